// Stacks of script variables: lookups by block, pushes and pops, index forms, saved stacks.
#include "zaririvo_lib/ScriptScope.h"

#include "zaririvo_lib/ScriptBasicTypes.h"
#include "zaririvo_lib/ScriptClassTable.h"
#include "zaririvo_lib/ScriptReference.h"
#include "zaririvo_lib/scriptvarct.h"
#include "kmgen_lib/csb.h"

#include <cstring>
#include <mutex>
#include <type_traits>
#include <unordered_set>

// Keeps owned script values as plain stack entries, found by name from the top down or by index,
// and lets finished calls leave their frames behind for reuse. Pushes stop at m_limit, the
// capacity or the lowest kept frame's limit, and makeRoom must clear the way before anything is
// written past it. Where a value slot is handed out or rebound, the entry is marked and
// m_replacedEnd raised, so that the fast frame paths no longer take its value for one the call
// made. Saving writes the entries bottom first and loading pushes them in that order.
CScriptScope::CScriptScope(CScriptThread* owner, CScriptClassTable* classes)
    : m_owner(owner), m_classes(classes)
{
}

CScriptScope::~CScriptScope()
{
    // EntryArray's destructor frees kept and set-aside frames and the array itself, but not the
    // values and copied names of live entries, so those must go here.
    clear();
}

void CScriptScope::EntryArray::grow(size_t wanted)
{
    // Kept frames lie past m_size and the copy below moves only m_size entries, so their values
    // would leak if they were not freed first. None being left, the limit can become the whole new
    // capacity.
    dropKeptFrames(SIZE_MAX);
    auto* data = static_cast<Entry*>(::operator new(wanted * sizeof(Entry)));
    if (m_size)
        std::memcpy(static_cast<void*>(data), static_cast<const void*>(m_data), m_size * sizeof(Entry));
    ::operator delete(m_data);
    m_data = data;
    m_capacity = wanted;
    m_limit = wanted;
}

void CScriptScope::EntryArray::makeRoom(size_t more)
{
    // A block opened in a leaf function lands where a deeper call kept its frame: that frame's
    // values serve the next new frame of the same entries. One entry displaces only the frame's
    // marker entry (a frame of one entry has nothing to wait in place); more set the frame aside.
    if (more == 1 && m_keptCount != 0) {
        // For a frame of 3 kept at 10 with 10 entries on the stack, one push saves entry 10 in
        // head and moves the limit to 11, so entries 11 and 12 keep their values. A second push
        // finds size 11 at that limit and drops the frame.
        KeptFrame& lowest = m_kept[m_keptCount - 1];
        if (lowest.start == m_size && lowest.limit == lowest.start && lowest.count > 1) {
            lowest.head = m_data[m_size];
            lowest.limit = lowest.start + 1;
            m_limit = lowest.limit;
            return;
        }
    }
    dropKeptFrames(m_size + more, true);
    // Dropping the frames may already have made enough room. Otherwise a full array of 16 asked
    // for one more grows to 32, which also frees the kept frames further up.
    if (m_capacity - m_size < more)
        grow(std::max(m_size + more, m_capacity < 16 ? size_t(16) : 2 * m_capacity));
}

void CScriptScope::EntryArray::dropKeptFrames(size_t end, bool setAside)
{
    // The list holds the highest frame first, so taking from its end meets the lowest one first
    // and can stop at the first that starts at or past end.
    while (m_keptCount != 0 && m_kept[m_keptCount - 1].start < end) {
        const KeptFrame frame = m_kept[--m_keptCount];
        // The frame's marker entry, in place or displaced.
        const Entry head = frame.limit != frame.start ? frame.head : m_data[frame.start];
        // A frame longer than 32 entries, or one that finds all 4 slots in use, is destroyed
        // instead.
        if (setAside && frame.count <= kAsideEntries && m_asideCount < kMaxAsideFrames) {
            if (!m_aside)
                m_aside = static_cast<Entry*>(::operator new(kMaxAsideFrames * kAsideEntries * sizeof(Entry)));
            Entry* const to = m_aside + m_asideCount++ * kAsideEntries;
            std::memcpy(static_cast<void*>(to), static_cast<const void*>(m_data + frame.start),
                        frame.count * sizeof(Entry));
            // The bytes copied from the frame's first slot may belong to the entry that displaced
            // the marker, so the true marker is written over them.
            to[0] = head;
            continue;
        }
        // Stops above entry 0: the marker's value is destroyed through head, because its slot in
        // place may now hold a live entry.
        for (uint32_t i = frame.count; i-- > 1;)
            destroyMade(m_data[frame.start + i].value, m_data[frame.start + i].made);
        destroyMade(head.value, head.made);
    }
    m_limit = m_keptCount != 0 ? m_kept[m_keptCount - 1].limit : m_capacity;
}

// Leaves m_size alone: the caller must have reserved count entries beforehand and must count them
// afterwards.
bool CScriptScope::EntryArray::copyAsideFrame(uint32_t key, size_t count)
{
    for (uint32_t slot = m_asideCount; slot-- > 0;) {
        Entry* const frame = m_aside + slot * kAsideEntries;
        if (frameKey(frame[0]) != key)
            continue;
        std::memcpy(static_cast<void*>(m_data + m_size), static_cast<const void*>(frame), count * sizeof(Entry));
        // The values now belong to the copy, so the slot must be forgotten or they would be
        // destroyed twice. The last slot fills the gap: with three in use and slot 0 taken, slot 2
        // moves to slot 0 and two remain.
        if (slot != --m_asideCount) {
            const Entry* const last = m_aside + m_asideCount * kAsideEntries;
            std::memcpy(static_cast<void*>(frame), static_cast<const void*>(last), last[0].frameSize * sizeof(Entry));
        }
        return true;
    }
    return false;
}

void CScriptScope::EntryArray::dropAsideFrames()
{
    for (; m_asideCount != 0; --m_asideCount) {
        const Entry* const frame = m_aside + (m_asideCount - 1) * kAsideEntries;
        for (uint32_t i = frame[0].frameSize; i-- > 0;)
            destroyMade(frame[i].value, frame[i].made);
    }
    ::operator delete(m_aside);
    m_aside = nullptr;
}

void CScriptScope::EntryArray::makeKeptList()
{
    m_kept = std::make_unique<KeptFrame[]>(kMaxKeptFrames);
}

// Checks everything before changing anything, so that on -1 the stack and its references are
// untouched.
int32_t CScriptScope::keepFoundMadeFrame(uint16_t functionKind)
{
    Entry* const entries = m_entries.data();
    const size_t size = m_entries.size();
    size_t at = size;
    bool references = false;
    while (at > 0 && (entries[at - 1].made == MADE_INT || entries[at - 1].made == MADE_REFERENCE)) {
        if (entries[at - 1].value->getRefCount() != 0)
            return -1;
        references |= entries[at - 1].made == MADE_REFERENCE;
        --at;
    }
    if (at == 0)
        return -1;
    const Entry& marker = entries[--at];
    // The size test rejects a frame that gained or lost entries: a marker at 5 with frameSize 3
    // needs a stack of 8, and one more int on top gives 9 - 5 = 4.
    if (marker.made != MADE_MARKER || !marker.functionName || marker.frameTag == 0 || size - at != marker.frameSize ||
        marker.value->getFlags() != functionKind || marker.value->getRefCount() != 0 || !m_entries.canKeepFrame())
        return -1;
    if (references)
        for (size_t i = size; i-- > at + 1;)
            if (entries[i].made == MADE_REFERENCE)
                static_cast<CScriptReference*>(entries[i].value)->detach();
    leaveFrame(at);
    m_entries.keepFrame(at);
    return static_cast<int32_t>(at);
}

// Names are compared by address, not text, so a tag is shared only by frames built from the same
// shared names. A tag is the form's index plus one, which leaves 0 for untagged; the table is
// common to all scopes and never shrinks.
uint16_t CScriptScope::frameTag(const FrameEntry* entries, size_t count)
{
    static std::mutex guard;
    static std::vector<std::vector<std::pair<const char*, Made>>> tagged;
    std::vector<std::pair<const char*, Made>> form;
    for (size_t i = 0; i < count; ++i)
        form.emplace_back(entries[i].m_entry.text, entries[i].m_entry.made);
    const std::lock_guard<std::mutex> lock(guard);
    for (size_t i = 0; i < tagged.size(); ++i)
        if (tagged[i] == form)
            return static_cast<uint16_t>(i + 1);
    if (tagged.size() >= UINT16_MAX)
        return 0;
    tagged.push_back(std::move(form));
    return static_cast<uint16_t>(tagged.size());
}

void CScriptScope::EntryArray::erase(size_t index)
{
    // The frames below lose entries: none of them is kept or taken for one pushed in one step.
    for (size_t i = 0; i < m_size; ++i) {
        m_data[i].frameTag = 0;
        m_data[i].frameSize = 0;
    }
    // The ranges overlap, hence memmove. Removing index 1 of 5 moves 3 entries down; the caller
    // has already freed the name and still holds the value.
    std::memmove(static_cast<void*>(m_data + index), static_cast<const void*>(m_data + index + 1),
                 (m_size - index - 1) * sizeof(Entry));
    --m_size;
}

void CScriptScope::pushNamed(const char* entryName, CScriptValue* entryValue)
{
    static_assert(std::is_trivially_copyable_v<Entry>, "entries are moved as bytes");
    const char* shared = nullptr;
    // The address test spares the text comparison. Only an exact spelling is shared: a function
    // marker name in other case is copied, yet still flagged as the function marker's.
    if (entryName == BLOCK_BEGIN || entryName == FUNCTION_BLOCK_BEGIN)
        shared = entryName;
    else if (entryName[0] == '_' && std::strcmp(entryName, BLOCK_BEGIN) == 0)
        shared = BLOCK_BEGIN;
    else if (entryName[0] == '_' && std::strcmp(entryName, FUNCTION_BLOCK_BEGIN) == 0)
        shared = FUNCTION_BLOCK_BEGIN;
    const bool function = isFunctionMarkerName(entryName);
    if (shared) {
        m_entries.emplace_back(shared, entryValue, markerStateOf(entryValue), function);
        return;
    }
    const size_t size = std::strlen(entryName) + 1;
    // Guards the copy while emplace_back may allocate and throw; the entry takes it over only once
    // ownsName is set.
    auto copy = std::make_unique<char[]>(size);
    std::memcpy(copy.get(), entryName, size);
    Entry& entry = m_entries.emplace_back(copy.get(), entryValue, markerStateOf(entryValue), function);
    entry.ownsName = true;
    copy.release();
}

const char* CScriptScope::lastingName(const char* name)
{
    // Names come from compiled code; the bounds keep a stream of ever new names (generated
    // scripts) from growing the pool without end.
    constexpr size_t kMaxNames = 1 << 16;
    constexpr size_t kMaxLength = 255;
    struct Pool
    {
        std::mutex lock;
        std::unordered_set<std::string> names;
    };
    // Never freed: stacks that outlive everything else may still name their entries with it.
    static Pool* const pool = new Pool;
    if (!name || std::strlen(name) > kMaxLength)
        return nullptr;
    std::lock_guard<std::mutex> guard(pool->lock);
    auto found = pool->names.find(name);
    if (found != pool->names.end())
        return found->c_str();
    // Checked after the search, so a full pool still answers for names it already holds.
    if (pool->names.size() >= kMaxNames)
        return nullptr;
    // The set's elements stay at their address when it rehashes, so the pointer remains valid as
    // the pool grows.
    return pool->names.emplace(name).first->c_str();
}

int32_t CScriptScope::findVariable(const char* name, bool onlyCurrentBlock) const
{
    if (!name)
        return SCRIPT_NONE;
    // Searching from the top makes an inner variable hide an outer one of the same name.
    for (int32_t i = getCount() - 1; i >= 0; --i) {
        if (onlyCurrentBlock && isBlockMarker(m_entries[i]))
            return SCRIPT_NONE;
        // Names from the pool are often the very same pointer.
        // Names that fold to the same first letter agree in it after setting bit 5.
        const char* entryName = m_entries[i].name();
        // Setting bit 5 only rules names out: '@' and '`' also become equal, so ScriptStrICmp has
        // the last word.
        if (entryName != name && ((static_cast<unsigned char>(entryName[0]) | 0x20) !=
                                      (static_cast<unsigned char>(name[0]) | 0x20) ||
                                  ScriptStrICmp(entryName, name) != 0))
            continue;
        // With entries a, marker, b, the name b gives 2, while a has no marker at or below it and
        // gives SCRIPT_LOOSE_INDEX + 0.
        for (int32_t j = i; j >= 0; --j) {
            if (isBlockMarker(m_entries[j]))
                return i;
        }
        return SCRIPT_LOOSE_INDEX + i;
    }
    return SCRIPT_NONE;
}

bool CScriptScope::declare(const char* name, CScriptValue* value, bool allowDuplicate)
{
    if (!name || !value)
        return false;
    // Only the current block counts, so a variable may be declared again in an inner block.
    if (!allowDuplicate && findVariable(name, true) != SCRIPT_NONE)
        return false;
    pushNamed(name, value);
    return true;
}

// Takes the topmost match in any block. Entries above it move down one place, so indices obtained
// for them earlier no longer fit.
bool CScriptScope::remove(const char* name)
{
    int32_t pos = positionOf(findVariable(name, false));
    if (pos < 0)
        return false;
    CScriptValue* value = m_entries[pos].value;
    freeName(m_entries[pos]);
    m_entries.erase(static_cast<size_t>(pos));
    // Released after the entry is gone, so that the stack never holds a value already given up.
    if (value)
        value->release();
    return true;
}

int32_t CScriptScope::positionOf(int32_t index) const
{
    if (isLooseIndex(index))
        index -= SCRIPT_LOOSE_INDEX;
    return (index >= 0 && index < getCount()) ? index : -1;
}

CScriptValue* CScriptScope::getValue(const char* name) const
{
    return getValue(findVariable(name, false));
}

CScriptValue* CScriptScope::getValue(int32_t index) const
{
    int32_t pos = positionOf(index);
    return pos < 0 ? nullptr : m_entries[pos].value;
}

const char* CScriptScope::getName(int32_t index) const
{
    int32_t pos = positionOf(index);
    return pos < 0 ? nullptr : m_entries[pos].name();
}

// The address points into the entry array, so it must not be used after a push that may grow the
// array.
CScriptValue** CScriptScope::getValuePlace(int32_t index)
{
    int32_t pos = positionOf(index);
    if (pos < 0)
        return nullptr;
    // The caller may put any value there.
    m_entries[pos].marker = MARKER_ASK;
    // From here on popTop must use the virtual release, since the class of the value is no longer
    // known.
    m_entries[pos].made = MADE_ELSEWHERE;
    // Replacing entry 4 sets this to at least 5: frames starting at 5 or above still count as
    // pushed, those starting lower do not.
    m_replacedEnd = std::max(m_replacedEnd, static_cast<size_t>(pos) + 1);
    return &m_entries[pos].value;
}

int32_t CScriptScope::getCompiledPosition(int32_t compiledIndex) const
{
    // With 5 entries, compiled index 0 is position 4, index 4 is position 0, and 5 falls outside.
    // The 64-bit sum keeps extreme indices from overflowing.
    int64_t pos = isLooseIndex(compiledIndex) ? compiledIndex - SCRIPT_LOOSE_INDEX
                                              : int64_t(getCount()) - 1 - compiledIndex;
    if (pos >= 0 && pos < getCount())
        return static_cast<int32_t>(pos);
    ScriptRaiseError("CScriptScope; variable index 0x%08X lies outside the stack of %d entries...",
                     static_cast<uint32_t>(compiledIndex), getCount());
    return -1;
}

bool CScriptScope::bindReference(int32_t compiledIndex, CScriptValue* target)
{
    int32_t pos = getCompiledPosition(compiledIndex);
    // A bad index has raised an error by now; a null target fails silently.
    if (pos < 0 || !target)
        return false;
    CScriptValue* old = m_entries[pos].value;
    m_entries[pos].value = new CScriptReference(target, -1);
    m_entries[pos].marker = MARKER_ASK;
    m_entries[pos].made = MADE_ELSEWHERE;
    m_replacedEnd = std::max(m_replacedEnd, static_cast<size_t>(pos) + 1);
    // The old value goes only after the slot holds the reference, so the entry never points at a
    // released value.
    if (old)
        old->release();
    return true;
}

CScriptValue* CScriptScope::topBlock() const
{
    for (size_t i = m_entries.size(); i-- > 0;) {
        if (isBlockMarker(m_entries[i]))
            return m_entries[i].value;
    }
    return nullptr;
}

CScriptValue* CScriptScope::topFunctionBlock() const
{
    for (size_t i = m_entries.size(); i-- > 0;) {
        // The name alone is not enough: an ordinary value pushed under the function marker's name
        // is passed over.
        if (m_entries[i].functionName && isBlockMarker(m_entries[i]))
            return m_entries[i].value;
    }
    return nullptr;
}

// Without a marker this empties the whole stack before answering -1.
int32_t CScriptScope::popBlock()
{
    while (!m_entries.empty()) {
        if (isBlockMarker(m_entries.back())) {
            // A compile-time marker has no integer to return to.
            CScriptValue* marker = m_entries.back().value;
            // Read before dropTop, which may destroy the marker.
            int32_t result = marker->isCompileTimeVar() ? -1 : marker->getValue();
            dropTop();
            return result;
        }
        dropTop();
    }
    return -1;
}

int32_t CScriptScope::popBlockAt(int32_t position)
{
    // Leaves the marker at position as the top entry, which the next lines rely on; position must
    // therefore be that of a block marker.
    popAbove(position);
    CScriptValue* marker = m_entries.back().value;
    const int32_t result = marker->isCompileTimeVar() ? -1 : ScriptReadInt(marker);
    dropTop();
    return result;
}

void CScriptScope::clear()
{
    while (!m_entries.empty())
        dropTop();
    // Nothing is left for these two to describe. Kept frames past the end are not freed here and
    // can still serve later calls.
    m_frameAt = kNoFrame;
    m_replacedEnd = 0;
}

bool CScriptScope::describeEntry(int32_t index, CScriptStackEntryView& view) const
{
    int32_t pos = positionOf(index);
    if (pos < 0 || !m_entries[pos].value)
        return false;
    CScriptValue* value = m_entries[pos].value;
    view.name = m_entries[pos].name();
    view.className = value->getClassName();
    view.isReference = value->isReference();
    CScriptValue* designated = view.isReference ? value->getReferencedVar() : value;
    // A reference without a target, as load leaves it, shows its own flags.
    view.flags = designated ? designated->getFlags() : value->getFlags();
    view.text = ScriptValueDisplayText(value);
    return true;
}

bool CScriptScope::save(km::_datastream& stream) const
{
    CScriptSaveIdentities numbering;
    stream.writeString("stack");
    stream.writeLong(0);
    stream.writeLong(getCount());
    bool ok = true;
    for (const Entry& entry : m_entries) {
        stream.writeString(entry.name());
        stream.writeString(entry.value->isReference() ? "reference" : entry.value->getClassName());
        // saveRecord stands first so that it runs for each entry even after a failure; the stream
        // then still has as many records as the count announced.
        ok = entry.value->saveRecord(stream) && ok;
    }
    return ok;
}

bool CScriptScope::load(km::_datastream& stream)
{
    int32_t format = 0;
    int32_t count = 0;
    if (!stream.checkMark("stack") || !stream.readLong(format))
        return false;
    if (format != 0)
        return true;
    if (!stream.readLong(count))
        return false;
    for (int32_t i = 0; i < count; ++i) {
        char name[MAX_SAVED_NAME + 1];
        char typeName[MAX_SAVED_NAME + 1];
        if (!stream.readStringTo(name) || !stream.readStringTo(typeName))
            return false;
        CScriptValue* value = nullptr;
        // References need no class table; without one, any other type name ends in the error
        // below.
        if (std::strcmp(typeName, "reference") == 0)
            value = new CScriptReference();
        else if (m_classes)
            value = m_classes->createValue(m_classes->find(typeName), name);
        if (!value) {
            ScriptRaiseError("CScriptScope::load; variable '%s' of unknown class '%s'...", name, typeName);
            return false;
        }
        // Pushed before its record is read, so the stack already owns the value if reading fails.
        // Entries loaded up to then stay on the stack.
        pushNamed(name, value);
        if (!value->loadRecord(stream))
            return false;
    }
    return true;
}

// A stack of named script variables with block markers: a thread's stack or the compile scope.
#pragma once
#include "zaririvo_lib/ScriptBasicTypes.h"
#include "zaririvo_lib/ScriptCommon.h"
#include "zaririvo_lib/ScriptReference.h"
#include "zaririvo_lib/ScriptValue.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace km {
class _datastream;
}

// What the debugger's stack view shows for one entry.
struct CScriptStackEntryView
{
    std::string name;
    std::string className;
    bool isReference = false;
    // The flags of the value a reference designates (of the value itself otherwise).
    uint16_t flags = 0;
    std::string text;
};

// Variable indices: SCRIPT_NONE for no variable; SCRIPT_LOOSE_INDEX + i for entry i when no block
// marker lies at or below it; plain i otherwise. Compiled code keeps locals as their distance from
// the top of the stack instead.
class CScriptScope
{
public:
    // What a call made with new for its frame, exactly of that class: such an entry's value goes
    // back to its recycler without the virtual release when nothing references it any more.
    enum Made : uint8_t {
        MADE_ELSEWHERE,
        // A CScriptIntValue.
        MADE_INT,
        // A CScriptReference made with its target, which is no block marker.
        MADE_REFERENCE,
        // A CScriptBlockValue, pushed under BLOCK_BEGIN or FUNCTION_BLOCK_BEGIN.
        MADE_MARKER,
    };

private:
    // Blocks and calls push a marker each and calls their parameters: those names (the two marker
    // constants, lasting names) are shared, not copied. Whether an entry is a block marker is
    // known when it is pushed, except for references, whose target decides (and may change with a
    // relink); a slot handed out for replacement asks its value from then on.
    enum MarkerState : uint8_t { MARKER_NO, MARKER_YES, MARKER_ASK };
    // Plain data, so that pushing and popping an entry (every block and call does several) is a few
    // stores; an entry that owns a copy of its name frees it where it leaves the stack.
    struct Entry
    {
        Entry(const char* sharedName, CScriptValue* entryValue, MarkerState state, bool function)
            : value(entryValue), text(sharedName), marker(state), functionName(function)
        {
        }
        const char* name() const { return text; }

        CScriptValue* value;
        // A shared name, or a copy the entry owns (ownsName).
        const char* text;
        MarkerState marker = MARKER_ASK;
        // The name is the function marker's, ignoring case.
        bool functionName = false;
        // Reset whenever the value may be replaced.
        Made made = MADE_ELSEWHERE;
        bool ownsName = false;
        // A function's marker pushed with its frame in one step (pushFrame): the entries of the
        // frame as pushed (see frameTag) and their count, the marker included; 0 for other entries.
        uint8_t frameSize = 0;
        // Such a marker: how far below it lay the marker of the frame pushed in one step before it
        // (see m_frameAt), 0 when that was not known or lay too far. Written with the others, so that
        // a push writes the entry's last word whole.
        uint8_t frameLink = 0;
        uint16_t frameTag = 0;
    };
    static_assert(sizeof(void*) != 8 || sizeof(Entry) == 24, "entries stay three words");
    // valueSlots is the entries' address.
    static_assert(offsetof(Entry, value) == 0);
    // An entry's four one-byte fields, read as one word: what pushBlockMarker writes there is
    // kBlockMarkerFlags.
    static_assert(offsetof(Entry, functionName) == offsetof(Entry, marker) + 1 &&
                  offsetof(Entry, made) == offsetof(Entry, marker) + 2 &&
                  offsetof(Entry, ownsName) == offsetof(Entry, marker) + 3 && sizeof(MarkerState) == 1 &&
                  sizeof(Made) == 1 && sizeof(bool) == 1 &&
                  std::endian::native == std::endian::little);
    static uint32_t entryFlags(const Entry& entry)
    {
        uint32_t flags;
        std::memcpy(&flags, reinterpret_cast<const char*>(&entry) + offsetof(Entry, marker), sizeof flags);
        return flags;
    }
    static constexpr uint32_t kBlockMarkerFlags = MARKER_YES | (0u << 8) | (MADE_ELSEWHERE << 16) | (0u << 24);
    // A frame's marker entry: its size and tag read as one word (the link between them left out).
    static_assert(offsetof(Entry, frameLink) == offsetof(Entry, frameSize) + 1 &&
                  offsetof(Entry, frameTag) == offsetof(Entry, frameSize) + 2 && sizeof(Entry::frameTag) == 2);
    static uint32_t frameKey(const Entry& entry)
    {
        uint32_t word;
        std::memcpy(&word, reinterpret_cast<const char*>(&entry) + offsetof(Entry, frameSize), sizeof word);
        return word & 0xFFFF00FFu;
    }
    static uint32_t frameKey(uint16_t tag, size_t count) { return uint32_t(count) | (uint32_t(tag) << 16); }
public:
    // Names of the markers that the statement execution pushes for a block and a function body.
    static constexpr const char* BLOCK_BEGIN = "___blockbegin";
    static constexpr const char* FUNCTION_BLOCK_BEGIN = "__funcblockbegin";
    // Longest entry or type name a saved stack may hold.
    static constexpr int32_t MAX_SAVED_NAME = 4095;
    // The bytes of a saved empty stack: its mark, format and count.
    static constexpr int32_t MIN_SAVED_STACK = 7 + 4 + 4;

    // classes creates the values of a loaded stack (the owner thread's context's class table).
    explicit CScriptScope(CScriptThread* owner = nullptr, CScriptClassTable* classes = nullptr);
    virtual ~CScriptScope();
    CScriptScope(const CScriptScope&) = delete;
    CScriptScope& operator=(const CScriptScope&) = delete;

    virtual bool save(km::_datastream& stream) const;
    // Pushes the saved entries; references come back without target, to be relinked by the caller
    // (CScriptReference::relink). False, with a raised error, on data it cannot read.
    virtual bool load(km::_datastream& stream);

    int32_t findVariable(const char* name, bool onlyCurrentBlock) const;
    // Takes over value when pushed; false (value stays the caller's) for a null value or a name
    // already declared in the current block, unless duplicates are allowed.
    bool declare(const char* name, CScriptValue* value, bool allowDuplicate);
    // Pushes a value under a name from lastingName (shared, not copied), with no check for
    // duplicates; takes over the value.
    void declareLasting(const char* lastingName, CScriptValue* value)
    {
        m_entries.emplace_back(lastingName, value, markerStateOf(value), isFunctionMarkerName(lastingName));
    }
    // declareLasting for a value that is no block marker and never becomes one: an int, or a
    // reference made with its target (only loaded references are relinked) to no marker.
    void declareLastingPlain(const char* lastingName, CScriptValue* value)
    {
        m_entries.emplace_back(lastingName, value, MARKER_NO, false);
    }
    // Pushes a value the caller made (see Made) under a shared name (a marker constant or a name
    // from lastingName), with no check for duplicates; takes over the value.
    void pushMade(const char* sharedName, CScriptValue* value, Made made)
    {
        Entry& entry = m_entries.emplace_back(sharedName, value, made == MADE_MARKER ? MARKER_YES : MARKER_NO,
                                              sharedName == FUNCTION_BLOCK_BEGIN);
        entry.made = made;
    }
    // One entry of a frame that a call pushes in one step (pushFrame): a shared name (a marker
    // constant or a name from lastingName) and what made the value it gets when pushed.
    class FrameEntry
    {
    public:
        FrameEntry(const char* sharedName, Made made)
            : m_entry(sharedName, nullptr, made == MADE_MARKER ? MARKER_YES : MARKER_NO,
                      sharedName == FUNCTION_BLOCK_BEGIN)
        {
            m_entry.made = made;
        }

        // Marks the function's marker entry of a frame (the first entry) with the frame's tag.
        void setFrameTag(uint16_t tag) { m_entry.frameTag = tag; }

    private:
        friend class CScriptScope;
        Entry m_entry;
    };
    // The tag of a frame's entries (names and what made their values), the same for every frame of
    // the same entries; 0 (such frames are never kept) once too many different frames were tagged.
    static uint16_t frameTag(const FrameEntry* entries, size_t count);
    // pushMade of count entries at once: values[i] under entries[i].
    [[gnu::always_inline]] void pushFrame(const FrameEntry* entries, CScriptValue* const* values, size_t count)
    {
        reserveMore(count);
        Entry* to = m_entries.data() + m_entries.size();
        for (size_t i = 0; i < count; ++i) {
            Entry* entry = new (to + i) Entry(entries[i].m_entry);
            entry->value = values[i];
        }
        to[0].frameSize = static_cast<uint8_t>(count);
        enteredFrame(to[0]);
        m_entries.grown(count);
    }
    // Pops the top entry: a value a call made (see Made) that nothing references goes back to
    // its recycler at once, any other value is released.
    [[gnu::always_inline]] void popTop()
    {
        Entry& top = m_entries.back();
        CScriptValue* value = top.value;
        const Made made = top.made;
        freeName(top);
        m_entries.pop_back();
        if (made != MADE_ELSEWHERE && value->getRefCount() <= 0) [[likely]] {
            destroyMade(value, made);
            return;
        }
        if (value)
            value->release();
    }
    // Room for `more` entries beyond the present ones.
    void reserveMore(size_t more)
    {
        if (m_entries.room() < more)
            m_entries.makeRoom(more);
    }
    // A copy of the name that lives until the process ends, so that the entries of every stack can
    // share it; null for names the pool does not take (too long, or the pool is full): copy those.
    static const char* lastingName(const char* name);
    // Pushes a block marker under BLOCK_BEGIN or FUNCTION_BLOCK_BEGIN; takes over the marker.
    void pushMarker(const char* markerName, CScriptValue* marker)
    {
        const bool function = markerName == FUNCTION_BLOCK_BEGIN ||
                              (markerName != BLOCK_BEGIN && isFunctionMarkerName(markerName));
        m_entries.emplace_back(markerName, marker, MARKER_YES, function);
    }
    // pushMarker under BLOCK_BEGIN, for the line loop's blocks.
    [[gnu::always_inline]] void pushBlockMarker(CScriptValue* marker)
    {
        m_entries.emplace_back(BLOCK_BEGIN, marker, MARKER_YES, false);
    }
    bool remove(const char* name);

    CScriptValue* getValue(const char* name) const;
    // By bottom index or loose index; null outside the entries.
    CScriptValue* getValue(int32_t index) const;
    const char* getName(int32_t index) const;
    // The entry's value slot, so it can be replaced; null outside the entries.
    CScriptValue** getValuePlace(int32_t index);
    static bool isLooseIndex(int32_t index)
    {
        return index >= SCRIPT_LOOSE_INDEX && index < SCRIPT_LOOSE_INDEX_END;
    }
    // The entry position of an index stored in compiled code, or -1 when it lies outside the
    // stack (the error is raised: running code must not reach past its stack).
    int32_t getCompiledPosition(int32_t compiledIndex) const;
    // Reads values at compiled indices of a stack that does not change meanwhile; null outside
    // the stack, without raising (the caller goes on through valueAtCompiledIndex, which raises).
    class CompiledReader;
    CScriptValue* peekAtCompiledIndex(int32_t compiledIndex) const;
    // The value at a compiled index; null (the error raised as above) outside the stack.
    CScriptValue* valueAtCompiledIndex(int32_t compiledIndex) const
    {
        const int64_t pos = isLooseIndex(compiledIndex) ? int64_t(compiledIndex) - SCRIPT_LOOSE_INDEX
                                                        : int64_t(m_entries.size()) - 1 - compiledIndex;
        if (pos >= 0 && pos < int64_t(m_entries.size()))
            return m_entries[static_cast<size_t>(pos)].value;
        getCompiledPosition(compiledIndex);
        return nullptr;
    }

    // Replaces the value of the entry at a compiled index by a reference to target (by-reference
    // arguments and reference assignment); false when the index lies outside the stack.
    bool bindReference(int32_t compiledIndex, CScriptValue* target);

    CScriptValue* topBlock() const;
    CScriptValue* topFunctionBlock() const;
    // Pops down to and including the topmost block marker; its integer, or -1 without marker (and
    // for the markers of a compile scope).
    int32_t popBlock();
    // The entry position of the topmost block marker, -1 without one; with popBlockAt, a block is
    // closed in one scan of the stack.
    int32_t topBlockPosition() const
    {
        for (int32_t i = getCount() - 1; i >= 0; --i)
            if (isBlockMarker(m_entries[static_cast<size_t>(i)]))
                return i;
        return -1;
    }
    // The value of the entry at a position in [0, getCount()).
    CScriptValue* valueAtPosition(int32_t position) const { return m_entries[static_cast<size_t>(position)].value; }
    // Whether findVariable(name, true) finds a name (not null): the entries above the topmost block
    // marker are read in place.
    bool isDeclaredInCurrentBlock(const char* name) const
    {
        for (size_t i = m_entries.size(); i-- > 0;) {
            const Entry& entry = m_entries[i];
            if (isBlockMarker(entry))
                return false;
            const char* entryName = entry.name();
            if (entryName == name || (((static_cast<unsigned char>(entryName[0]) | 0x20) ==
                                       (static_cast<unsigned char>(name[0]) | 0x20)) &&
                                      ScriptStrICmp(entryName, name) == 0))
                return true;
        }
        return false;
    }
    // Whether the entry at a position in [0, getCount()) is a block marker.
    bool isBlockMarkerAt(int32_t position) const { return isBlockMarker(m_entries[static_cast<size_t>(position)]); }
    // The entry position of the marker topFunctionBlock answers, -1 without one. Below the entries
    // pushed since the last frame pushed in one step (see m_frameAt) that frame's marker answers,
    // without a look at the frame's values.
    int32_t topFunctionBlockPosition() const
    {
        const size_t frame = m_frameAt;
        const Entry* const entries = m_entries.data();
        size_t i = m_entries.size();
        if (frame < i && entries[frame].made == MADE_MARKER && entries[frame].frameSize != 0 &&
            m_replacedEnd <= frame && i - frame >= entries[frame].frameSize) [[likely]] {
            for (const size_t end = frame + entries[frame].frameSize; i > end; --i)
                if (entries[i - 1].functionName && isBlockMarker(entries[i - 1]))
                    break;
            const int32_t found = static_cast<int32_t>(i > frame + entries[frame].frameSize ? i - 1 : frame);
            assert(found == scanFunctionBlockPosition());
            return found;
        }
        return scanFunctionBlockPosition();
    }
    // topFunctionBlockPosition, looking at every entry from the top down.
    int32_t scanFunctionBlockPosition() const
    {
        for (int32_t i = getCount() - 1; i >= 0; --i) {
            const Entry& entry = m_entries[static_cast<size_t>(i)];
            if (entry.functionName && isBlockMarker(entry))
                return i;
        }
        return -1;
    }
    // What popBlock does when topBlockPosition answered position (not -1).
    int32_t popBlockAt(int32_t position);
    // Pops the entries above position, top first, as popAbove does, after handing each block
    // marker among them to leave (a callable taking the marker); a marker for which leave answers
    // true is taken over by it instead of being freed. The values a call made that nothing
    // references are freed in one pass, the stack's size written once.
    template <typename Leave> [[gnu::always_inline]] void popFrameAbove(int32_t position, Leave&& leave)
    {
        const size_t keep = static_cast<size_t>(position) + 1;
        Entry* const entries = m_entries.data();
        size_t size = m_entries.size();
        while (size > keep) {
            Entry& top = entries[size - 1];
            CScriptValue* value = top.value;
            // Such entries share their names.
            if (top.made == MADE_INT && value->getRefCount() <= 0) [[likely]] {
                auto* number = static_cast<CScriptIntValue*>(value);
                number->CScriptIntValue::~CScriptIntValue();
                CScriptIntValue::operator delete(number, sizeof(CScriptIntValue));
                --size;
                continue;
            }
            if (top.made == MADE_REFERENCE && value->getRefCount() <= 0) {
                auto* reference = static_cast<CScriptReference*>(value);
                reference->CScriptReference::~CScriptReference();
                CScriptReference::operator delete(reference, sizeof(CScriptReference));
                --size;
                continue;
            }
            m_entries.resize(size);
            if (isBlockMarker(top) && leave(value)) {
                freeName(top);
                m_entries.pop_back();
            } else {
                popTop();
            }
            size = m_entries.size();
        }
        m_entries.resize(size);
    }
    // Pops the block markers above position pushed as pushBlockMarker pushes them, top first, while
    // take (a callable taking the marker) takes them over; whether entries are left above position.
    template <typename Take> [[gnu::always_inline]] bool popBlockMarkersAbove(int32_t position, Take&& take)
    {
        const size_t keep = static_cast<size_t>(position) + 1;
        const Entry* const entries = m_entries.data();
        size_t size = m_entries.size();
        while (size > keep && entryFlags(entries[size - 1]) == kBlockMarkerFlags && take(entries[size - 1].value))
            --size;
        m_entries.resize(size);
        return size > keep;
    }
    // A return from the frame pushed in one step that m_frameAt names, when its values are as pushed
    // and only block markers pushed as pushBlockMarker pushes them lie above it: those markers are
    // taken top first while take (a callable taking the marker) takes them over, and when none is
    // left the frame's marker position is answered (the frame is then the top block). -1
    // otherwise, with the markers taken so far off the stack (the caller goes on the general way:
    // none of them was a function's marker).
    template <typename Take> [[gnu::always_inline]] int32_t returnFrameOnTop(Take&& take)
    {
        const size_t at = m_frameAt;
        const Entry* const entries = m_entries.data();
        const size_t size = m_entries.size();
        if (at >= size || entries[at].made != MADE_MARKER || entries[at].frameTag == 0 || m_replacedEnd > at)
            [[unlikely]]
            return -1;
        // A tagged marker was pushed with its frame's size.
        const size_t end = at + entries[at].frameSize;
        if (size < end) [[unlikely]]
            return -1;
        size_t top = size;
        while (top > end && entryFlags(entries[top - 1]) == kBlockMarkerFlags && take(entries[top - 1].value))
            --top;
        m_entries.resize(top);
        if (top != end) [[unlikely]]
            return -1;
        assert(static_cast<int32_t>(at) == scanFunctionBlockPosition());
        return static_cast<int32_t>(at);
    }
    // keepFrame for the frame returnFrameOnTop answered, whose function's marker nothing references.
    bool keepFrameOnTop(int32_t position)
    {
        const size_t at = static_cast<size_t>(position);
        if (!m_entries.canKeepFrame() || !letFrameGo(at, m_entries.size()))
            return false;
        // m_replacedEnd lies at or below the frame.
        const uint8_t link = m_entries.data()[at].frameLink;
        m_frameAt = link != 0 ? at - link : kNoFrame;
        m_entries.keepFrame(at);
        return true;
    }
    // The function frame a call made, closed in one pass: when the entries above the topmost block
    // marker are all values a call made (see Made) that nothing references, and that marker is a
    // function marker a call made whose flags are functionKind and which nothing references, the
    // values are freed and the marker is taken off and handed over. Null, with nothing done,
    // otherwise.
    CScriptValue* takeMadeFrame(uint16_t functionKind)
    {
        Entry* const entries = m_entries.data();
        const size_t size = m_entries.size();
        size_t at = size;
        while (at > 0 && (entries[at - 1].made == MADE_INT || entries[at - 1].made == MADE_REFERENCE)) {
            if (entries[at - 1].value->getRefCount() > 0)
                return nullptr;
            --at;
        }
        if (at == 0 || entries[at - 1].made != MADE_MARKER || !entries[at - 1].functionName)
            return nullptr;
        CScriptValue* marker = entries[at - 1].value;
        if (marker->getFlags() != functionKind || marker->getRefCount() != 0)
            return nullptr;
        for (size_t i = size; i > at; --i) {
            CScriptValue* value = entries[i - 1].value;
            if (entries[i - 1].made == MADE_INT) {
                auto* number = static_cast<CScriptIntValue*>(value);
                number->CScriptIntValue::~CScriptIntValue();
                CScriptIntValue::operator delete(number, sizeof(CScriptIntValue));
            } else {
                auto* reference = static_cast<CScriptReference*>(value);
                reference->CScriptReference::~CScriptReference();
                CScriptReference::operator delete(reference, sizeof(CScriptReference));
            }
        }
        leaveFrame(at - 1);
        m_entries.resize(at - 1);
        return marker;
    }
    // Frames kept in place: when a function leaves a frame a call made and nothing references its
    // values, its entries stay past the last entry with their values, so that the next call that
    // pushes the same entries at the same place takes them instead of making new values. They are
    // no entries of the stack (not counted, read, shown or saved); whatever is pushed over them
    // sets them aside or frees them first (see EntryArray::makeRoom).
    // Takes the entries from position on (a function's marker pushed with its frame in one step,
    // then the frame's values, all as the call made them) off the stack and keeps them so, their
    // references letting their targets go, when nothing references the values. False otherwise,
    // with the references above the first value still referenced let go (the caller frees the frame).
    bool keepFrame(int32_t position);
    // A function leaves the frame pushed in one step whose marker lies at position, which the caller
    // then keeps or frees with every entry above it (keepFrame does it itself).
    void leaveFrame(size_t position)
    {
        const uint8_t link = m_entries.data()[position].frameLink;
        m_frameAt = link != 0 ? position - link : kNoFrame;
        m_replacedEnd = std::min(m_replacedEnd, position);
    }
    // Pushes the frame kept right past the last entry when it has the tag and count given (see
    // frameTag): the slots of its values (in entry order, see keptValue) for the caller to make ready
    // as new ones. Null, with nothing done, otherwise.
    [[gnu::always_inline]] const char* pushKeptFrame(uint16_t tag, size_t count)
    {
        // The marker entry of a kept frame tells its tag and count (see frameKey).
        if (!m_entries.keptFrameAtEnd() || frameKey(m_entries.data()[m_entries.size()]) != frameKey(tag, count))
            return nullptr;
        Entry* const to = m_entries.data() + m_entries.size();
        enteredFrame(to[0]);
        m_entries.takeKeptFrame(count);
        return reinterpret_cast<const char*>(&to[0].value);
    }
    // Pushes a frame with the tag and count given that a push set aside when it reached the frame
    // kept in its place (see EntryArray::makeRoom): the slots of its values as pushKeptFrame answers
    // them. Null, with nothing pushed, without such a frame.
    const char* pushAsideFrame(uint16_t tag, size_t count)
    {
        if (!m_entries.hasAsideFrames())
            return nullptr;
        reserveMore(count);
        if (!m_entries.copyAsideFrame(frameKey(tag, count), count))
            return nullptr;
        Entry* const to = m_entries.data() + m_entries.size();
        enteredFrame(to[0]);
        m_entries.grown(count);
        return reinterpret_cast<const char*>(&to[0].value);
    }
    // pushKeptFrame for the frame kept right past the last entry whose marker entry a push displaced
    // (see EntryArray::makeRoom).
    const char* pushDisplacedFrame(uint16_t tag, size_t count)
    {
        if (!m_entries.restoreDisplacedHead(frameKey(tag, count)))
            return nullptr;
        Entry* const to = m_entries.data() + m_entries.size();
        enteredFrame(to[0]);
        m_entries.takeKeptFrame(count);
        return reinterpret_cast<const char*>(&to[0].value);
    }
    // The value in slot i of the slots pushKeptFrame answered.
    static CScriptValue* keptValue(const char* slots, size_t i)
    {
        return *reinterpret_cast<CScriptValue* const*>(slots + i * sizeof(Entry));
    }
    // What closing the function's block does to a frame pushed in one step whose entries are all
    // still as the call made them (see takeMadeFrame) and referenced by nothing: kept as keepFrame
    // keeps it; the position of its marker, -1 otherwise (see keepFrame).
    int32_t keepMadeFrame(uint16_t functionKind);
    // The marker of the frame keepMadeFrame just kept at position.
    CScriptValue* keptMarker(int32_t position) const { return m_entries.data()[position].value; }
    // The position of the last entry of the frame pushed in one step whose function's marker lies
    // at position (see Entry::frameSize), position itself for any other marker.
    int32_t frameEnd(int32_t position) const
    {
        const Entry& marker = m_entries[static_cast<size_t>(position)];
        return marker.frameTag != 0 ? position + marker.frameSize - 1 : position;
    }
    // Pops the entries above position, so that the block marker there is the top entry.
    void popAbove(int32_t position)
    {
        popFrameAbove(position, [](CScriptValue*) { return false; });
    }
    // The top entry's value when that entry is a block marker; null otherwise.
    CScriptValue* topEntryMarker() const
    {
        return !m_entries.empty() && isBlockMarker(m_entries.back()) ? m_entries.back().value : nullptr;
    }
    // Takes the top entry (a block marker, see topEntryMarker) off and hands its value over instead
    // of releasing it.
    [[gnu::always_inline]] CScriptValue* takeTopMarker()
    {
        CScriptValue* marker = m_entries.back().value;
        freeName(m_entries.back());
        m_entries.pop_back();
        return marker;
    }
    // A loop's marker between its closing line and its opening line: the top entry, when it is a
    // block marker pushed under BLOCK_BEGIN as pushBlockMarker pushes it, is taken off while its
    // bytes stay where they are (true); false, with nothing done, for any other top entry.
    // putBackLifted counts that entry again when the stack has the size it had then and nothing
    // was pushed since (the first push would have overwritten it); false otherwise, and the marker
    // stays off the stack.
    [[gnu::always_inline]] bool liftTopMarker()
    {
        const Entry& top = m_entries.back();
        if (top.text != BLOCK_BEGIN || entryFlags(top) != kBlockMarkerFlags)
            return false;
        m_entries.pop_back();
        return true;
    }
    [[gnu::always_inline]] bool putBackLifted(const CScriptValue* marker, int32_t liftedCount)
    {
        if (getCount() != liftedCount || m_entries.data()[m_entries.size()].value != marker)
            return false;
        m_entries.grown(1);
        return true;
    }
    void clear();

    int32_t getCount() const { return static_cast<int32_t>(m_entries.size()); }
    // The entries' value slots as compiled expressions read them: the first entry's slot (where
    // the first entry is or would be; null before any entry was pushed) and the distance in bytes
    // from one entry's slot to the next one's.
    const char* valueSlots() const
    {
        return reinterpret_cast<const char*>(m_entries.data());
    }
    static constexpr size_t valueSlotStride() { return sizeof(Entry); }
    // The bytes from the first entry's slot to one past the last entry's.
    size_t valueSlotBytes() const
    {
        return static_cast<size_t>(reinterpret_cast<const char*>(m_entries.data() + m_entries.size()) -
                                   reinterpret_cast<const char*>(m_entries.data()));
    }
    CScriptThread* getOwnerThread() const { return m_owner; }
    CScriptClassTable* getClassTable() const { return m_classes; }
    bool describeEntry(int32_t index, CScriptStackEntryView& view) const;

private:
    // The entries, grown by doubling; pushing into room is inlined where blocks and calls push.
    class EntryArray
    {
    public:
        EntryArray() = default;
        EntryArray(const EntryArray&) = delete;
        EntryArray& operator=(const EntryArray&) = delete;
        ~EntryArray()
        {
            dropKeptFrames(SIZE_MAX);
            dropAsideFrames();
            ::operator delete(m_data);
        }

        size_t size() const { return m_size; }
        bool empty() const { return m_size == 0; }
        size_t capacity() const { return m_capacity; }
        void reserve(size_t wanted)
        {
            if (wanted > m_capacity)
                grow(wanted);
        }
        template <typename... Args> [[gnu::always_inline]] Entry& emplace_back(Args&&... args)
        {
            if (m_size == m_limit) [[unlikely]]
                makeRoom(1);
            return *new (m_data + m_size++) Entry(std::forward<Args>(args)...);
        }
        // Entries that can be pushed before a kept frame or the capacity is reached.
        size_t room() const { return m_limit - m_size; }
        // Room for `more` entries: the kept frames in the way are freed, the array grown.
        void makeRoom(size_t more);
        // Keeps the entries from `start` on (see CScriptScope::keepFrame) and drops them.
        [[gnu::always_inline]] void keepFrame(size_t start)
        {
            if (!m_kept) [[unlikely]]
                makeKeptList();
            KeptFrame& kept = m_kept[m_keptCount++];
            kept.start = static_cast<uint32_t>(start);
            kept.count = static_cast<uint32_t>(m_size - start);
            kept.limit = static_cast<uint32_t>(start);
            m_size = start;
            m_limit = start;
        }
        // Whether a frame is kept right past the last entry: the limit is the lowest kept frame's
        // start, or the capacity without one.
        bool keptFrameAtEnd() const { return m_size == m_limit && m_limit != m_capacity; }
        // Counts the entries of that frame (count of them) again as the last ones.
        void takeKeptFrame(size_t count)
        {
            m_size += count;
            m_limit = --m_keptCount != 0 ? m_kept[m_keptCount - 1].limit : m_capacity;
        }
        // Puts back the marker entry of the frame kept right past the last entry whose marker entry
        // one push displaced (see makeRoom), when that entry has the key given (see frameKey), so
        // that takeKeptFrame can take the frame: false, with nothing done, otherwise.
        bool restoreDisplacedHead(uint32_t key)
        {
            if (m_keptCount == 0)
                return false;
            KeptFrame& lowest = m_kept[m_keptCount - 1];
            if (lowest.start != m_size || lowest.limit == lowest.start || frameKey(lowest.head) != key)
                return false;
            m_data[m_size] = lowest.head;
            lowest.limit = lowest.start;
            return true;
        }
        bool canKeepFrame() const { return m_keptCount < kMaxKeptFrames; }
        // Kept frames that a push reached are set aside whole (their entries copied out, a few at
        // most), so that a later frame of the same entries can take their values.
        bool hasAsideFrames() const { return m_asideCount != 0; }
        // Copies a frame set aside whose marker entry has the key (see frameKey) and count given past
        // the last entry, within the room made for it, and forgets it there: false, with nothing
        // done, without one.
        bool copyAsideFrame(uint32_t key, size_t count);
        void pop_back() { --m_size; }
        // Counts `count` entries built in place past the last one (within the capacity).
        void grown(size_t count) { m_size += count; }
        // Drops the entries from `size` on (their values already dealt with).
        void resize(size_t size) { m_size = size; }
        Entry& back() { return m_data[m_size - 1]; }
        const Entry& back() const { return m_data[m_size - 1]; }
        Entry& front() { return m_data[0]; }
        const Entry& front() const { return m_data[0]; }
        Entry& operator[](size_t index) { return m_data[index]; }
        const Entry& operator[](size_t index) const { return m_data[index]; }
        Entry* data() { return m_data; }
        const Entry* data() const { return m_data; }
        const Entry* begin() const { return m_data; }
        const Entry* end() const { return m_data + m_size; }
        // Removes the entry at index, moving the ones above it down.
        void erase(size_t index);

    private:
        void grow(size_t wanted);
        // Frees the kept frames that start below `end`, or sets them aside (see hasAsideFrames).
        void dropKeptFrames(size_t end, bool setAside = false);
        void dropAsideFrames();
        [[gnu::noinline]] void makeKeptList();

        // A kept frame's first entry, its marker, may lie in `head` instead of in place: a single
        // entry pushed where the frame starts (a block opened in a leaf function, over the frame of a
        // deeper call) takes only that slot, and the frame's other entries wait in place for the
        // next frame of the same entries there. `limit` is where pushes meet the frame: its start,
        // or one past it while its marker entry is displaced.
        struct KeptFrame
        {
            uint32_t start = 0;
            uint32_t count = 0;
            uint32_t limit = 0;
            Entry head{nullptr, nullptr, MARKER_NO, false};
        };
        static constexpr uint32_t kMaxKeptFrames = 64;

        Entry* m_data = nullptr;
        size_t m_size = 0;
        size_t m_capacity = 0;
        // The capacity, or the lowest kept frame's limit (see KeptFrame).
        size_t m_limit = 0;
        // The kept frames, the highest first (each starts at or past the end of the one before it).
        std::unique_ptr<KeptFrame[]> m_kept;
        uint32_t m_keptCount = 0;
        // Frames set aside: slot i holds the entries of one from m_aside[i * kAsideEntries] on, its
        // count in its marker entry; the last set aside is the last slot in use.
        static constexpr uint32_t kMaxAsideFrames = 4;
        static constexpr uint32_t kAsideEntries = 32;
        uint32_t m_asideCount = 0;
        Entry* m_aside = nullptr;
    };
    // Destroys a value the scope made itself (not MADE_ELSEWHERE) that nothing references: what its
    // release does, without the virtual calls.
    [[gnu::always_inline]] static void destroyMade(CScriptValue* value, Made made)
    {
        switch (made) {
        case MADE_INT: {
            auto* number = static_cast<CScriptIntValue*>(value);
            number->CScriptIntValue::~CScriptIntValue();
            CScriptIntValue::operator delete(number, sizeof(CScriptIntValue));
            return;
        }
        case MADE_MARKER: {
            auto* marker = static_cast<CScriptBlockValue*>(value);
            marker->CScriptBlockValue::~CScriptBlockValue();
            CScriptBlockValue::operator delete(marker, sizeof(CScriptBlockValue));
            return;
        }
        default: {
            auto* reference = static_cast<CScriptReference*>(value);
            reference->CScriptReference::~CScriptReference();
            CScriptReference::operator delete(reference, sizeof(CScriptReference));
            return;
        }
        }
    }
    // Pushes an entry under any name: the marker constants are shared, other names copied.
    void pushNamed(const char* entryName, CScriptValue* entryValue);
    static void freeName(const Entry& entry)
    {
        if (entry.ownsName)
            delete[] entry.text;
    }

    static bool isBlockMarker(const Entry& entry)
    {
        return entry.marker == MARKER_YES || (entry.marker == MARKER_ASK && ScriptIsBlockMarker(entry.value));
    }
    static bool isFunctionMarkerName(const char* name)
    {
        // Case folding leaves '_' as it is: most names differ at once.
        return name[0] == '_' && ScriptStrICmp(name, FUNCTION_BLOCK_BEGIN) == 0;
    }
    static MarkerState markerStateOf(const CScriptValue* value)
    {
        if (!value)
            return MARKER_NO;
        if (CScriptReference::isReferenceValue(value))
            return MARKER_ASK;
        return value->isBlockMarker() ? MARKER_YES : MARKER_NO;
    }
    int32_t positionOf(int32_t index) const;
    void dropTop() { popTop(); }
    // A frame pushed in one step gets its marker at the last entry's place: it remembers where the
    // frame before it started.
    [[gnu::always_inline]] void enteredFrame(Entry& marker)
    {
        const size_t at = m_entries.size();
        const size_t below = at - m_frameAt;
        marker.frameLink = below < 256 ? static_cast<uint8_t>(below) : 0;
        m_frameAt = at;
    }
    // Whether the entries in (at, end) all hold values a call made (MADE_INT, MADE_REFERENCE).
    bool frameAsMade(size_t at, size_t end) const
    {
        for (size_t i = at + 1; i < end; ++i)
            if (m_entries[i].made != MADE_INT && m_entries[i].made != MADE_REFERENCE)
                return false;
        return true;
    }
    // Top first, as popping them would: the references among the entries in (at, end) let their
    // targets go, until a value that something references (false).
    [[gnu::always_inline]] bool letFrameGo(size_t at, size_t end)
    {
        const Entry* const marker = m_entries.data() + at;
        for (const Entry* entry = m_entries.data() + end; --entry != marker;) {
            CScriptValue* value = entry->value;
            if (entry->made == MADE_REFERENCE) {
                // A reference designates another's target, never a reference: nothing references
                // one a call made.
                assert(value->getRefCount() == 0);
                static_cast<CScriptReference*>(value)->detach();
            } else if (value->getRefCount() != 0) {
                return false;
            }
        }
        return true;
    }
    // keepMadeFrame when the frame on top is not the one m_frameAt names: its marker is searched.
    [[gnu::noinline]] int32_t keepFoundMadeFrame(uint16_t functionKind);

    // No frame, for m_frameAt: far above any entry, so that a link to it is never made.
    static constexpr size_t kNoFrame = size_t(1) << 62;

    EntryArray m_entries;
    CScriptThread* m_owner;
    CScriptClassTable* m_classes;
    // Where the last frame pushed in one step starts (its marker), as far as the pushes and leaves of
    // such frames tell: a guess, which is checked before use (the marker must still lie there and the
    // frame's values must be as pushed), so a stack changed in any other way only costs a search.
    size_t m_frameAt = kNoFrame;
    // One past the highest entry whose value was replaced (getValuePlace, bindReference) since the
    // entries above it were last left by a frame: the entries from there on hold what was pushed.
    size_t m_replacedEnd = 0;
};

class CScriptScope::CompiledReader
{
public:
    explicit CompiledReader(const CScriptScope& scope)
        : m_entries(scope.m_entries.data()), m_bytes(scope.m_entries.size() * sizeof(Entry))
    {
    }
    // Locals, counted from the top, are the common case; sizes in bytes spare a division.
    CScriptValue* peek(int32_t compiledIndex) const
    {
        if (!isLooseIndex(compiledIndex)) [[likely]] {
            const uint64_t below = (uint64_t(uint32_t(compiledIndex)) + 1) * sizeof(Entry);
            if (below > m_bytes)
                return nullptr;
            return entryAt(m_bytes - below).value;
        }
        const uint64_t at = uint64_t(compiledIndex - SCRIPT_LOOSE_INDEX) * sizeof(Entry);
        return at < m_bytes ? entryAt(at).value : nullptr;
    }

private:
    const Entry& entryAt(uint64_t offset) const
    {
        return *reinterpret_cast<const Entry*>(reinterpret_cast<const char*>(m_entries) + offset);
    }

    const Entry* m_entries;
    uint64_t m_bytes;
};

[[gnu::always_inline]] inline int32_t CScriptScope::keepMadeFrame(uint16_t functionKind)
{
    const Entry* const entries = m_entries.data();
    const size_t size = m_entries.size();
    const size_t at = m_frameAt;
    // The frame m_frameAt names is the top block when it ends at the last entry with its values as
    // pushed.
    if (at >= size || size - at != entries[at].frameSize || entries[at].made != MADE_MARKER ||
        m_replacedEnd > at) [[unlikely]]
        return keepFoundMadeFrame(functionKind);
    const Entry& marker = entries[at];
    if (marker.frameTag == 0 || marker.value->getFlags() != functionKind || marker.value->getRefCount() != 0 ||
        !m_entries.canKeepFrame() || !letFrameGo(at, size))
        return -1;
    leaveFrame(at);
    m_entries.keepFrame(at);
    return static_cast<int32_t>(at);
}

[[gnu::always_inline]] inline bool CScriptScope::keepFrame(int32_t position)
{
    const size_t at = static_cast<size_t>(position);
    const size_t size = m_entries.size();
    const Entry& marker = m_entries.data()[at];
    if (marker.frameTag == 0 || size - at != marker.frameSize || !m_entries.canKeepFrame() ||
        marker.made != MADE_MARKER || marker.value->getRefCount() != 0)
        return false;
    if (m_replacedEnd > at && !frameAsMade(at, size)) [[unlikely]]
        return false;
    if (!letFrameGo(at, size))
        return false;
    leaveFrame(at);
    m_entries.keepFrame(at);
    return true;
}

inline CScriptValue* CScriptScope::peekAtCompiledIndex(int32_t compiledIndex) const
{
    return CompiledReader(*this).peek(compiledIndex);
}

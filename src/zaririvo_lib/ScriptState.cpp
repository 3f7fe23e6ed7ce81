// Saved script state: the context, thread and loose-variable records, and relinking after a load.
#include "zaririvo_lib/ScriptArray.h"
#include "zaririvo_lib/ScriptClassInstance.h"
#include "zaririvo_lib/ScriptCommon.h"
#include "zaririvo_lib/ScriptContext.h"
#include "zaririvo_lib/ScriptReference.h"
#include "zaririvo_lib/ScriptThread.h"
#include "zaririvo_lib/ScriptValue.h"
#include "kmgen_lib/StoredRecord.h"
#include "kmgen_lib/_file.h"
#include "kmgen_lib/csb.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

constexpr int32_t CONTEXT_RECORD_VERSION = 0;
constexpr int32_t THREAD_RECORD_VERSION = 1;
constexpr const char* LOOSE_OWNER_TEXT = "<loose ref'd var>";
constexpr const char* DIRECT_CODE_NAME = "<direct>";
constexpr int32_t MAX_CLASS_NAME = 4095;

namespace rec = km::rec;

// The context's run values behind its mark and version.
struct SavedRunValues
{
    int32_t param1 = 0;
    int32_t param2 = 0;
    int32_t runTime = 0;
    uint16_t flags = 0;
    float sliceFactor = 0.0f;
    uint32_t parentThreadId = 0; // 0: no parent thread
};
constexpr auto kRunValuesRecord = rec::record<SavedRunValues>(
    "script", rec::field("lThreadParam1", &SavedRunValues::param1),
    rec::field("lThreadParam2", &SavedRunValues::param2), rec::field("lRunTime", &SavedRunValues::runTime),
    rec::field("wFlags", &SavedRunValues::flags), rec::field("fSliceFactor", &SavedRunValues::sliceFactor),
    rec::field("parentThreadId", &SavedRunValues::parentThreadId));
static_assert(kRunValuesRecord.size == 22);

// A codepart's source file time behind its name, in two halves.
struct SavedWriteTime
{
    uint32_t low = 0;
    uint32_t high = 0;
};
constexpr auto kWriteTimeRecord = rec::record<SavedWriteTime>(
    "codepart time", rec::field("low", &SavedWriteTime::low), rec::field("high", &SavedWriteTime::high));

constexpr auto kLockPairRecord = rec::record<CScriptLockPair>(
    "lock pair", rec::field("lThreadId", &CScriptLockPair::lThreadId), rec::field("lKey", &CScriptLockPair::lKey));

// A thread's numbers between its name and its stack; records of version 0 end before the priority.
template <class... Newer> constexpr auto threadRecord(Newer... newer)
{
    return rec::record<CScriptThread>(
        "thread", rec::field("lParam1", &CScriptThread::lParam1), rec::field("lParam2", &CScriptThread::lParam2),
        rec::field("lFlags", &CScriptThread::lFlags), rec::field("lSleep", &CScriptThread::lSleep),
        rec::field("lLineBase", &CScriptThread::lLineBase), rec::as<uint32_t>("lId", &CScriptThread::lId),
        rec::field("sCallDepth", &CScriptThread::sCallDepth),
        rec::field("sAtonceDepth", &CScriptThread::sAtonceDepth), rec::field("lLine", &CScriptThread::lLine),
        newer...);
}
constexpr auto kThreadRecordV0 = threadRecord();
constexpr auto kThreadRecord = threadRecord(rec::field("fPriority", &CScriptThread::fPriority));
static_assert(kThreadRecord.size == 36);

// A saved mark: its length and its characters.
constexpr int32_t markBytes(const char* mark)
{
    return 2 + static_cast<int32_t>(std::char_traits<char>::length(mark));
}

// The fewest bytes one record of each list can take, to refuse counts the data cannot hold
// before anything is made for them.
constexpr int32_t MIN_CODEPART_RECORD = markBytes("") + kWriteTimeRecord.size;
constexpr int32_t MIN_LOCK_PAIR_RECORD = kLockPairRecord.size;
// Marks, version, empty name, the numbers, and an empty stack.
constexpr int32_t MIN_THREAD_RECORD = markBytes("thread") + 4 + markBytes("") + kThreadRecordV0.size +
                                      markBytes("thread/stack") + CScriptScope::MIN_SAVED_STACK;
// An empty class name and the smallest variable record.
constexpr int32_t MIN_LOOSE_RECORD = markBytes("") + CScriptValue::MIN_SAVED_RECORD;

// Loaded thread ids stay far below the end of the number range, so the ids handed out after a
// load can never wrap around.
constexpr int32_t MAX_LOADED_THREAD_ID = 0x3FFFFFFF;

std::string codepartText(const CScriptCodepart& part)
{
    return part.strFolder + "\\" + part.strName;
}

// The source file's last write, from its status so read-only files have one too; 0 for direct
// code and for files that cannot be found.
uint64_t codepartWriteTime(const CScriptCodepart& part)
{
    if (part.strFolder.empty() && part.strName == DIRECT_CODE_NAME)
        return 0;
    const std::string path = part.strFolder.empty() ? part.strName : codepartText(part);
    return km::GetFileWriteTime(path.c_str());
}

int32_t bytesLeft(const km::_datastream& stream)
{
    return stream.getCapacity() - stream.getPos();
}

int32_t readCount(km::_datastream& stream, const char* what, int32_t minRecord)
{
    int32_t count = 0;
    stream.readLong(count);
    if (count < 0 || static_cast<int64_t>(count) * minRecord > bytesLeft(stream))
        ScriptRaiseError("CScriptContext::load; %d %s do not fit the %d bytes left...", count, what,
                         bytesLeft(stream));
    return count;
}

// The values a value holds as its own (members of a class instance, elements of an array).
// References hold none.
void appendHeld(CScriptValue* value, std::vector<CScriptValue*>& out)
{
    if (!value || value->isReference())
        return;
    if (auto* instance = dynamic_cast<CScriptClassInstance*>(value)) {
        for (int32_t i = 0; i < instance->getMemberCount(); ++i)
            if (CScriptValue* member = instance->getMemberVar(i))
                out.push_back(member);
    } else if (auto* array = dynamic_cast<CScriptArray*>(value)) {
        for (int32_t i = 0; i < array->getCount(); ++i)
            out.push_back(array->elementAt(i));
    }
}

// Calls visit on the value and on everything it holds, depth first, without recursion.
template <class Visit> void walkTree(CScriptValue* root, Visit&& visit)
{
    std::vector<CScriptValue*> pending{root};
    while (!pending.empty()) {
        CScriptValue* value = pending.back();
        pending.pop_back();
        if (!value)
            continue;
        visit(value);
        appendHeld(value, pending);
    }
}

template <class Visit> void walkStacks(const CScriptContext& context, Visit&& visit)
{
    for (int32_t t = 0; t < context.threadList.getCount(); ++t) {
        const CScriptScope& stack = context.threadList.get(t)->stack;
        for (int32_t i = 0; i < stack.getCount(); ++i)
            walkTree(stack.getValue(i), visit);
    }
}

// The loose variables a save writes: the released but still referenced variables that
// references in the threads' stacks designate, once each, in the order they are met.
std::vector<CScriptValue*> collectLoose(const CScriptContext& context)
{
    std::vector<CScriptValue*> loose;
    std::unordered_set<CScriptValue*> seen;
    auto note = [&](CScriptValue* value) {
        if (!value->isReference())
            return;
        CScriptValue* target = value->getReferencedVar();
        if (target && (target->getFlags() & CScriptValue::FLAG_LOOSE) && seen.insert(target).second)
            loose.push_back(target);
    };
    walkStacks(context, note);
    // References held inside loose variables keep further ones alive.
    for (size_t i = 0; i < loose.size(); ++i) {
        std::vector<CScriptValue*> held;
        appendHeld(loose[i], held);
        for (CScriptValue* value : held)
            walkTree(value, note);
    }
    return loose;
}

// What one load has made, and how it is linked or taken apart again.
class CScriptStateLoad
{
public:
    explicit CScriptStateLoad(CScriptContext& context) : m_context(context) {}
    ~CScriptStateLoad()
    {
        for (CScriptValue* value : m_loose)
            value->release();
    }

    void readRecord(km::_datastream& stream, CScriptContext* parent);
    // Every reference gets the variable with its saved identity (none when it is unknown) and
    // counts are rebuilt from the links; loose variables no reference reaches are dropped.
    void relink(CScriptContext* parent);
    // After a refusal: the half-read values lose their saved counts, so that dropping the
    // threads deletes them.
    void disarm();

private:
    void readCodeparts(km::_datastream& stream);
    void readLockQueue(km::_datastream& stream);
    void readThreads(km::_datastream& stream);
    void readLoose(km::_datastream& stream);
    // Every value this load made, loose variables included, with what they hold.
    std::vector<CScriptValue*> loadedValues() const;

    CScriptContext& m_context;
    std::vector<CScriptValue*> m_loose;
};

void CScriptStateLoad::readRecord(km::_datastream& stream, CScriptContext* parent)
{
    int32_t version = 0;
    stream.checkMark("script");
    stream.readLong(version);
    if (version != CONTEXT_RECORD_VERSION)
        ScriptRaiseError("CScriptContext::load; script state of version %d cannot be read...", version);

    SavedRunValues saved;
    rec::readRecord(stream, kRunValuesRecord, saved);
    if (!std::isfinite(saved.sliceFactor))
        ScriptRaiseError("CScriptContext::load; the slice factor is not a number...");
    m_context.lThreadParam1 = saved.param1;
    m_context.lThreadParam2 = saved.param2;
    m_context.lRunTime = saved.runTime;
    // Whether the context is compiled is a fact of this context, not of the saved one.
    m_context.wFlags = static_cast<uint16_t>((saved.flags & ~CScriptContext::FLAG_COMPILED) |
                                             (m_context.wFlags & CScriptContext::FLAG_COMPILED));
    m_context.fSliceFactor = saved.sliceFactor;
    m_context.fSliceScale = 1.0f;
    if (saved.parentThreadId != 0 && parent) {
        m_context.pParentThread = parent->threadList.findById(static_cast<int32_t>(saved.parentThreadId));
        m_context.pSavedGlobalThread = g_pCurrentThread;
        if (m_context.pParentThread)
            m_context.classTable.inheritFrom(m_context.pParentThread->pContext);
    }

    readCodeparts(stream);
    readLockQueue(stream);
    readThreads(stream);
    readLoose(stream);
}

void CScriptStateLoad::readCodeparts(km::_datastream& stream)
{
    int16_t count = 0;
    stream.checkMark("script/codeparts");
    stream.readShort(count);
    const auto expected = static_cast<int32_t>(m_context.codeparts.size());
    if (count != expected)
        ScriptRaiseError("savegame corruption: %d codeparts found => %d expected", count, expected);
    for (const auto& part : m_context.codeparts) {
        km::_string saved;
        SavedWriteTime time;
        stream.readStringTo(saved);
        rec::readRecord(stream, kWriteTimeRecord, time);
        const std::string current = codepartText(*part);
        if (current != saved.c_str())
            ScriptRaiseError("savegame corruption: codepart-name mismatch '%s' => '%s' expected..",
                             saved.c_str(), current.c_str());
        if (codepartWriteTime(*part) != (static_cast<uint64_t>(time.high) << 32 | time.low))
            ScriptRaiseError("savegame corruption: out-of-date codepart found '%s'..", current.c_str());
    }
}

void CScriptStateLoad::readLockQueue(km::_datastream& stream)
{
    stream.checkMark("script/lockqueue");
    const int32_t count = readCount(stream, "lock-queue pairs", MIN_LOCK_PAIR_RECORD);
    for (int32_t i = 0; i < count; ++i) {
        CScriptLockPair pair;
        rec::readRecord(stream, kLockPairRecord, pair);
        m_context.lockQueue.push_back(pair);
    }
}

void CScriptStateLoad::readThreads(km::_datastream& stream)
{
    stream.checkMark("script/threads");
    const int32_t count = readCount(stream, "threads", MIN_THREAD_RECORD);
    for (int32_t i = 0; i < count; ++i) {
        if (!m_context.threadList.create(nullptr)->load(stream))
            ScriptRaiseError("CScriptContext::load; thread %d of %d could not be read...", i, count);
    }
}

void CScriptStateLoad::readLoose(km::_datastream& stream)
{
    stream.checkMark("vars/loose");
    const int32_t count = readCount(stream, "loose variables", MIN_LOOSE_RECORD);
    for (int32_t i = 0; i < count; ++i) {
        char className[MAX_CLASS_NAME + 1];
        stream.readStringTo(className);
        // The record's length is not stored: a value that cannot be made cannot be skipped.
        CScriptValue* value =
            m_context.classTable.createValue(m_context.classTable.find(className), LOOSE_OWNER_TEXT);
        if (!value)
            ScriptRaiseError("CScriptContext::load; loose variable of unknown class '%s'...", className);
        m_loose.push_back(value);
        if (!value->loadRecord(stream))
            ScriptRaiseError("CScriptContext::load; loose variable %d of class '%s' could not be read...", i,
                             className);
    }
}

std::vector<CScriptValue*> CScriptStateLoad::loadedValues() const
{
    std::vector<CScriptValue*> values;
    auto add = [&values](CScriptValue* value) { values.push_back(value); };
    for (CScriptValue* value : m_loose)
        walkTree(value, add);
    walkStacks(m_context, add);
    return values;
}

void CScriptStateLoad::disarm()
{
    constexpr uint16_t OWNERSHIP = CScriptValue::FLAG_LOOSE | CScriptValue::FLAG_DELETE_ON_LAST;
    // The saved counts and ownership flags describe the saving run's references; here only the
    // links made below count, so a damaged count can neither keep a value alive nor free one early.
    for (CScriptValue* value : loadedValues()) {
        value->setRefCount(0);
        value->setFlags(static_cast<uint16_t>(value->getFlags() & ~OWNERSHIP));
    }
    for (CScriptValue* value : m_loose)
        value->setFlags(static_cast<uint16_t>(value->getFlags() | OWNERSHIP));
}

void CScriptStateLoad::relink(CScriptContext* parent)
{
    disarm();
    // Later entries win: loose variables, then the parents' stacks, then this context's stacks.
    std::unordered_map<uint32_t, CScriptValue*> byIdentity;
    auto enter = [&byIdentity](CScriptValue* value) {
        if (value->getSaveIdentity() != 0)
            byIdentity[value->getSaveIdentity()] = value;
    };
    for (CScriptValue* value : m_loose)
        walkTree(value, enter);
    std::vector<CScriptContext*> parents;
    for (CScriptContext* p = parent; p; p = p->getParentContext())
        parents.push_back(p);
    for (auto it = parents.rbegin(); it != parents.rend(); ++it)
        walkStacks(**it, enter);
    walkStacks(m_context, enter);

    for (CScriptValue* value : loadedValues()) {
        auto* reference = dynamic_cast<CScriptReference*>(value);
        if (!reference)
            continue;
        auto found = byIdentity.find(reference->getTargetIdentity());
        CScriptValue* target = found == byIdentity.end() ? nullptr : found->second;
        // A reference never designates a reference, and a count must not wrap.
        if (target && (target->isReference() || target->getRefCount() == INT16_MAX))
            target = nullptr;
        reference->relink(target);
        if (target)
            target->setRefCount(static_cast<int16_t>(target->getRefCount() + 1));
    }

    // The loose variables belong to their references now; one that nothing designates has no
    // owner left and goes at once.
    for (CScriptValue* value : m_loose)
        value->release();
    m_loose.clear();
}

} // namespace

bool CScriptThread::save(km::_datastream& stream) const
{
    stream.writeString("thread");
    stream.writeLong(THREAD_RECORD_VERSION);
    stream.writeString(strName);
    rec::writeRecord(stream, kThreadRecord, *this);
    stream.writeString("thread/stack");
    return stack.save(stream);
}

bool CScriptThread::load(km::_datastream& stream)
{
    int32_t version = 0;
    if (!stream.checkMark("thread") || !stream.readLong(version))
        return false;
    if (version != 0 && version != THREAD_RECORD_VERSION) {
        ScriptRaiseError("CScriptThread::load; thread record of version %d cannot be read...", version);
        return false;
    }
    km::_string name;
    fPriority = 1.0f; // a record of version 0 has none
    const bool ok = stream.readStringTo(name) && (version == THREAD_RECORD_VERSION
                                                      ? rec::readRecord(stream, kThreadRecord, *this)
                                                      : rec::readRecord(stream, kThreadRecordV0, *this));
    if (!ok)
        return false;
    if (lId <= 0 || lId > MAX_LOADED_THREAD_ID || !std::isfinite(fPriority)) {
        ScriptRaiseError("CScriptThread::load; thread '%s' with id %u and priority %g cannot be run...",
                         name.c_str(), static_cast<uint32_t>(lId), static_cast<double>(fPriority));
        return false;
    }
    strName = name;
    if (lId + 1 >= g_lNextThreadId)
        g_lNextThreadId = lId + 1;
    return stream.checkMark("thread/stack") && stack.load(stream);
}

bool CScriptContext::save(km::_datastream& stream)
{
    CScriptSaveIdentities numbering;
    bool ok = true;
    if (CScriptContext* parent = getParentContext())
        ok = parent->save(stream);
    if (codeparts.size() > static_cast<size_t>(INT16_MAX)) {
        set("CScriptContext::save; %zu codeparts do not fit the saved state...", codeparts.size());
        return false;
    }

    SavedRunValues run;
    run.param1 = lThreadParam1;
    run.param2 = lThreadParam2;
    run.runTime = lRunTime;
    run.flags = wFlags;
    run.sliceFactor = fSliceFactor;
    run.parentThreadId = pParentThread ? static_cast<uint32_t>(pParentThread->lId) : 0u;
    stream.writeString("script");
    stream.writeLong(CONTEXT_RECORD_VERSION);
    rec::writeRecord(stream, kRunValuesRecord, run);

    stream.writeString("script/codeparts");
    stream.writeShort(static_cast<int16_t>(codeparts.size()));
    for (const auto& part : codeparts) {
        const uint64_t time = codepartWriteTime(*part);
        stream.writeString(codepartText(*part).c_str());
        rec::writeRecord(stream, kWriteTimeRecord, SavedWriteTime{static_cast<uint32_t>(time), static_cast<uint32_t>(time >> 32)});
    }

    stream.writeString("script/lockqueue");
    stream.writeLong(static_cast<int32_t>(lockQueue.size()));
    for (const CScriptLockPair& pair : lockQueue)
        rec::writeRecord(stream, kLockPairRecord, pair);

    stream.writeString("script/threads");
    stream.writeLong(threadList.getCount());
    for (int32_t i = 0; i < threadList.getCount(); ++i)
        ok = threadList.get(i)->save(stream) && ok;

    const std::vector<CScriptValue*> loose = collectLoose(*this);
    stream.writeString("vars/loose");
    stream.writeLong(static_cast<int32_t>(loose.size()));
    for (CScriptValue* value : loose) {
        stream.writeString(value->getClassName());
        ok = value->saveRecord(stream) && ok;
    }
    if (!ok)
        set("CScriptContext::save; a variable could not be written...");
    return ok;
}

bool CScriptContext::load(km::_datastream& stream)
{
    const bool outerTry = km::_exception::isTryOpen();
    // The parent's threads are replaced below: the link to one of them is found again by id.
    CScriptContext* parent = getParentContext();
    pParentThread = nullptr;
    pRunningThread = nullptr;
    lockQueue.clear();
    threadList.clear();
    CScriptStateLoad state(*this);
    try {
        // Every refusal below ends the load at once instead of reading on misaligned.
        km::_exception::TryScope scope;
        if (parent && !parent->load(stream))
            ScriptRaiseError("CScriptContext::load; the parent context's state was refused...");
        state.readRecord(stream, parent);
    } catch (const km::_exception& error) {
        state.disarm();
        threadList.clear();
        lockQueue.clear();
        set("%s", error.c_str());
        if (outerTry)
            throw;
        return false;
    }
    state.relink(parent);
    return true;
}

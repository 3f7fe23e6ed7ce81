// The value base: release protocol, default operations, shared saved record, save identities.
#include "zaririvo_lib/ScriptValue.h"

#include "zaririvo_lib/ScriptClassTable.h"
#include "zaririvo_lib/ScriptNumbers.h"
#include "kmgen_lib/StoredRecord.h"
#include "kmgen_lib/csb.h"

void CScriptValue::release()
{
    if (m_refCount <= 0) {
        delete this;
        return;
    }
    // References still designate it: the last one to go deletes it.
    if (!isReference())
        m_flags |= FLAG_LOOSE;
    m_flags |= FLAG_DELETE_ON_LAST;
}

bool CScriptValue::getClassInfo(CScriptClassInfo* info)
{
    if (info) {
        info->name.clear();
        info->members.reset();
    }
    return false;
}

bool CScriptValue::setMemberFloatValue(int32_t member, float value)
{
    return setMemberValue(member, ScriptFloatToInt(value));
}

float CScriptValue::getMemberFloatValue(int32_t member) const
{
    return static_cast<float>(getMemberValue(member));
}

bool CScriptValue::assignFrom(CScriptValue* source)
{
    if (!source)
        return false;
    if (isFloat())
        return setFloatValue(source->getFloatValue());
    return setValue(source->getValue());
}

namespace {

// The head of every variable record, declared once for writing and reading.
struct SavedHead
{
    int32_t identity = 0;
    uint16_t flags = 0;
    int16_t refCount = 0;
};
constexpr auto kHeadRecord = km::rec::record<SavedHead>(
    "variable", km::rec::field("identity", &SavedHead::identity), km::rec::field("flags", &SavedHead::flags),
    km::rec::field("refCount", &SavedHead::refCount));
// "8" as saved: its length and its character.
constexpr int32_t kMarkBytes = 2 + 1;
static_assert(kHeadRecord.size + 2 * kMarkBytes == CScriptValue::MIN_SAVED_RECORD);

} // namespace

bool CScriptValue::saveRecord(km::_datastream& stream) const
{
    const SavedHead head{static_cast<int32_t>(CScriptSaveIdentities::of(this)), m_flags, m_refCount};
    km::rec::writeRecord(stream, kHeadRecord, head);
    stream.writeString("8");
    bool ok = save(stream);
    stream.writeString("8");
    return ok;
}

void CScriptValue::saveEmptyRecord(km::_datastream& stream)
{
    km::rec::writeRecord(stream, kHeadRecord, SavedHead{});
    stream.writeString("8");
    stream.writeString("8");
}

bool CScriptValue::skipEmptyRecord(km::_datastream& stream)
{
    SavedHead head;
    return km::rec::readRecord(stream, kHeadRecord, head) && stream.checkMark("8") && stream.checkMark("8");
}

bool CScriptValue::loadRecord(km::_datastream& stream)
{
    // Values nest only as deep as declared classes hold arrays and instances; saved data that
    // nests deeper is damaged and refused before the loader's recursion runs out of stack.
    static int32_t depth = 0;
    if (depth >= MAX_LOAD_DEPTH) {
        ScriptRaiseError("CScriptValue::load; saved values nest deeper than %d levels...", MAX_LOAD_DEPTH);
        return false;
    }
    struct Nesting
    {
        Nesting() { ++depth; }
        ~Nesting() { --depth; }
    } nesting;

    SavedHead head;
    if (!km::rec::readRecord(stream, kHeadRecord, head))
        return false;
    m_flags = head.flags;
    m_refCount = head.refCount;
    if (!stream.checkMark("8") || !load(stream))
        return false;
    m_saveIdentity = static_cast<uint32_t>(head.identity);
    return stream.checkMark("8");
}

// The numbering of the save operation that is running, if any (the main thread saves).
CScriptSaveIdentities::Numbering* CScriptSaveIdentities::s_open = nullptr;

CScriptSaveIdentities::CScriptSaveIdentities()
{
    if (s_open)
        return;
    m_owned = std::make_unique<Numbering>();
    s_open = m_owned.get();
}

CScriptSaveIdentities::~CScriptSaveIdentities()
{
    if (m_owned)
        s_open = nullptr;
}

uint32_t CScriptSaveIdentities::of(const CScriptValue* value)
{
    if (!value || !s_open)
        return 0;
    auto [it, added] = s_open->ids.try_emplace(value, s_open->next);
    if (added)
        ++s_open->next;
    return it->second;
}

// "session": members read from the record, the record saved and loaded whole.
#include "gamescript/ScriptVarSession.h"

#include "kmgen_lib/csb.h"
#include "zaririvo_lib/ScriptCommon.h"

// Presents a session record to scripts as eight members, six numbers and two texts. Numbers are
// read straight from the record, while the texts are handed out as string values that m_texts
// supplies for this object. Saving and loading convert the whole record to and from one block of
// fixed size.
bool CScriptVarSession::registerMembers(CScriptClassInfo* info)
{
    const int32_t text = GameScriptStringClass();
    // Runs parallel to the names below and to the Member enum: places 2 and 3 are the texts. A
    // member moved in one of the three must move in all.
    const int32_t classes[] = {SCRIPT_NONE, SCRIPT_NONE, text,        text,
                               SCRIPT_NONE, SCRIPT_NONE, SCRIPT_NONE, SCRIPT_NONE};
    GameScriptDefineMembers(info,
                            {"lUIDSession", "lVersion", "strHostIP", "strSessionName", "lConnectedClients",
                             "lMaxClients", "lPortNo", "sFlags"},
                            nullptr, classes);
    return true;
}

int32_t CScriptVarSession::getMemberValue(int32_t member) const
{
    switch (member) {
    case M_UID:
        return m_record.lUIDSession;
    case M_VERSION:
        return m_record.lVersion;
    case M_HOSTIP:
    case M_NAME:
        // A text member stands for its text: never a null text.
        return 1;
    case M_CONNECTED:
        return m_record.lConnectedClients;
    case M_MAX:
        return m_record.lMaxClients;
    case M_PORT:
        return SessionInfoPort(m_record);
    case M_FLAGS:
        return m_record.sFlags;
    default:
        return 0;
    }
}

float CScriptVarSession::getMemberFloatValue(int32_t member) const
{
    // The id counts as unsigned here: a stored -1 reads as about 4294967296.0, while
    // getMemberValue gives -1.
    if (member == M_UID)
        return static_cast<float>(static_cast<uint32_t>(m_record.lUIDSession));
    if (member == M_HOSTIP || member == M_NAME)
        return 0.0f;
    return static_cast<float>(getMemberValue(member));
}

CScriptValue* CScriptVarSession::getMemberVar(int32_t member)
{
    if (member != M_HOSTIP && member != M_NAME)
        return nullptr;
    return m_texts.get(*this, member);
}

const char* CScriptVarSession::textMemberField(int32_t member, size_t& fieldSize) const
{
    if (member == M_HOSTIP) {
        // The size goes out with the pointer because the text lives in a fixed array of the
        // record. For other members fieldSize is left untouched.
        fieldSize = sizeof m_record.strHostIP;
        return m_record.strHostIP;
    }
    if (member == M_NAME) {
        fieldSize = sizeof m_record.strSessionName;
        return m_record.strSessionName;
    }
    return nullptr;
}

bool CScriptVarSession::save(km::_datastream& stream) const
{
    uint8_t bytes[kSessionInfoRecordSize];
    WriteSessionInfo(m_record, bytes);
    stream.writeBlock(bytes, static_cast<int32_t>(sizeof bytes));
    return true;
}

bool CScriptVarSession::load(km::_datastream& stream)
{
    // The size is tested first because ReadSessionInfo works directly on the bytes at the cursor.
    // The stream moves on only after the record was accepted, so a failed load leaves it at the
    // start of the record.
    if (!stream.fits(static_cast<int32_t>(kSessionInfoRecordSize)))
        return false;
    if (!ReadSessionInfo(m_record, stream.getCursor(), kSessionInfoRecordSize))
        return false;
    stream.skip(static_cast<int32_t>(kSessionInfoRecordSize));
    return true;
}

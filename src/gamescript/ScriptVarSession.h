// The script class "session": one session's record, read-only to scripts, filled by the session
// functions, copied by "=", saved as its 160 bytes.
#pragma once
#include "gamescript/GameScriptValue.h"
#include "gamescript/SessionInfoRecord.h"

// Holds one session record that scripts can read and assign as a whole but not change by member,
// since every member setter refuses. Program code fills it through the non-const record(). Text
// members are served by m_texts, with this class as the owner that tells where each text lies.
class CScriptVarSession : public CGameScriptCompound<CScriptVarSession>, public CGameScriptTextOwner
{
public:
    // The numbers follow the order of the names in registerMembers.
    enum Member : int32_t {
        M_UID,
        M_VERSION,
        M_HOSTIP,
        M_NAME,
        M_CONNECTED,
        M_MAX,
        M_PORT,
        M_FLAGS,
    };

    static bool registerMembers(CScriptClassInfo* info);

    const char* getClassName() const override { return "session"; }
    bool getClassInfo(CScriptClassInfo* info) override { return registerMembers(info); }
    bool setMemberValue(int32_t, int32_t) override { return false; }
    bool setMemberFloatValue(int32_t, float) override { return false; }
    int32_t getMemberValue(int32_t member) const override;
    float getMemberFloatValue(int32_t member) const override;
    CScriptValue* getMemberVar(int32_t member) override;
    bool save(km::_datastream& stream) const override;
    bool load(km::_datastream& stream) override;

    const char* textMemberField(int32_t member, size_t& fieldSize) const override;
    bool setTextMember(int32_t, const char*) override { return false; }

    // Copies the record alone; m_texts stays with its own object.
    void copyData(const CScriptVarSession& other) { m_record = other.m_record; }
    const SessionInfoRecord& record() const { return m_record; }
    SessionInfoRecord& record() { return m_record; }

private:
    SessionInfoRecord m_record = InitialSessionInfo();
    CGameScriptTextMembers m_texts;
};

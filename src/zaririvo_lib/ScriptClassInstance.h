// The value of a class declared in script code: one member variable per member of its class.
#pragma once
#include "zaririvo_lib/ScriptValue.h"

#include <vector>

class CScriptClassInstance : public CScriptValue
{
public:
    // The factory entered in the record of every script-declared class.
    static CScriptValue* create(const char* initText, CScriptClassTable* table, CScriptClassInfo* info,
                                int32_t classIndex);

    explicit CScriptClassInstance(CScriptClassInfo* info) : m_info(info) {}
    ~CScriptClassInstance() override;

    const char* getClassName() const override;
    bool isClassInstance() const override { return true; }
    bool setMemberValue(int32_t member, int32_t value) override;
    int32_t getMemberValue(int32_t member) const override;
    bool setMemberFloatValue(int32_t member, float value) override;
    float getMemberFloatValue(int32_t member) const override;
    CScriptValue* getMemberVar(int32_t member) override;
    bool save(km::_datastream& stream) const override;
    bool load(km::_datastream& stream) override;
    // Member by member from another instance of the same class; false for anything else.
    bool assignFrom(CScriptValue* source) override;

    int32_t getMemberCount() const { return static_cast<int32_t>(m_members.size()); }
    CScriptClassInfo* getInfo() const { return m_info; }

private:
    CScriptValue* member(int32_t index) const;

    // Owned; a slot is null when its member's class could not be created.
    std::vector<CScriptValue*> m_members;
    CScriptClassInfo* m_info;
};

// The compile-time image of a declared variable: its class, but no value.
#pragma once
#include "zaririvo_lib/ScriptValue.h"

// Lives in the compile scope while a context compiles. Asking it for a value is a fault of the
// library: every such operation reports an assertion and answers the neutral result.
class CScriptVarCT : public CScriptValue
{
public:
    CScriptVarCT() { setKind(KIND_COMPILE_TIME); }
    CScriptVarCT(CScriptClassInfo* info, int32_t classIndex);

    // No reference counting at compile time: released means deleted.
    void release() override { delete this; }

    int32_t getValue() const override;
    bool setValue(int32_t value) override;
    bool isFloat() const override;
    float getFloatValue() const override;
    bool setFloatValue(float value) override;
    bool isString() const override;
    bool getClassInfo(CScriptClassInfo* info) override;
    const char* getClassName() const override;
    bool isArray() const override;
    bool isReference() const override;
    bool isClassInstance() const override { return false; }
    bool isBlockMarker() const override { return m_isBlock; }
    CScriptValue* getReferencedVar() override;
    CScriptValue* getArrayElement(int32_t index) override;
    CScriptValue* addArrayElement() override;
    bool deleteArrayElement(int32_t index) override;
    int32_t getElementClassIndex() const override;
    CScriptValue* doElementCreation() override;
    bool setMemberValue(int32_t member, int32_t value) override;
    int32_t getMemberValue(int32_t member) const override;
    bool setMemberFloatValue(int32_t member, float value) override;
    float getMemberFloatValue(int32_t member) const override;
    CScriptValue* getMemberVar(int32_t member) override;
    const char* getText() const override;
    bool setText(const char* text) override;
    bool assignFrom(CScriptValue* source) override;

    CScriptClassInfo* getInfo() const { return m_info; }
    bool isBlock() const { return m_isBlock; }

private:
    CScriptClassInfo* m_info = nullptr;
    bool m_isBlock = false;
};

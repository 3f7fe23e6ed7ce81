// The script class "pfc": a prepared call of a script function, kept to be entered later.
#pragma once
#include "zaririvo_lib/ScriptValue.h"

class CScriptParamPfc;

// Entering a prepared call in a thread belongs to the statement execution, which installs it.
using ScriptPreparedCallRunner = bool (*)(CScriptThread* thread, CScriptParamPfc* call);
void SetScriptPreparedCallRunner(ScriptPreparedCallRunner runner);

// Prepared calls are named in saved state by their place among the prepared calls of the
// context's compiled lines (from 1, in line order); 0 names none. A context compiled from the
// same sources finds the same call under the same number.
int32_t ScriptPreparedCallId(CScriptContext* context, const CScriptParamPfc* call);
CScriptParamPfc* ScriptPreparedCallById(CScriptContext* context, int32_t id);

// Holds a prepared call it does not own (the compiled line does), or none. Its number is the
// call's place in the context (see above), so "p = pfunc(@f())" hands the call over by number
// and "if (p)" tells whether one is held; a number that names no prepared call is refused.
class CScriptPfc : public CScriptValue
{
public:
    static CScriptValue* create(const char* initText, CScriptClassTable* table, CScriptClassInfo* info,
                                int32_t classIndex);
    // Registers "pfc.call".
    static bool registerMembers(CScriptFunctionTable& functions);
    // The function "pfunc": hands over the prepared call of its argument by number.
    static bool pfunc(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind);

    explicit CScriptPfc(CScriptClassTable* table = nullptr) : m_table(table) {}

    int32_t getValue() const override { return m_id; }
    // 0 drops the call; another number must name a prepared call of the context.
    bool setValue(int32_t value) override;
    float getFloatValue() const override { return static_cast<float>(m_id); }
    bool setFloatValue(float value) override;
    const char* getClassName() const override { return "pfc"; }
    bool assignFrom(CScriptValue* source) override;
    // The record is the call's number; a call that cannot be named saves 0.
    bool save(km::_datastream& stream) const override;
    // A number the context does not know leaves the value without call.
    bool load(km::_datastream& stream) override;

    CScriptParamPfc* getPreparedCall() const { return m_call; }
    // A call the context does not hold gets the number 0.
    void setPreparedCall(CScriptParamPfc* call);

private:
    CScriptContext* context() const;

    CScriptParamPfc* m_call = nullptr;
    int32_t m_id = 0;
    CScriptClassTable* m_table;
};

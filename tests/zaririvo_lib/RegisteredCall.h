// Calls of registered functions built by hand: a call line with literal and variable arguments.
#pragma once
#include "zaririvo_lib/ScriptContext.h"
#include "zaririvo_lib/ScriptLine.h"
#include "zaririvo_lib/ScriptParam.h"
#include "zaririvo_lib/ScriptThread.h"
#include "zaririvo_lib/ScriptValue.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>

// A variable argument that designates a value the test owns.
class FakeVarParam : public CScriptParam
{
public:
    explicit FakeVarParam(CScriptValue* value) : m_value(value) {}

    int32_t getLong() override { return m_value->getValue(); }
    bool setLong(int32_t value) override { return m_value->setValue(value); }
    float getFloat() override { return m_value->getFloatValue(); }
    bool isFloat() const override { return m_value->isFloat(); }
    bool isVariable() const override { return true; }
    CScriptValue* getVariable(CScriptScope*) override { return m_value; }
    const char* getTypeName() const override { return "var"; }
    const char* getText() override { return m_value->getText(); }
    bool setText(const char* text) override { return m_value->setText(text); }

private:
    CScriptValue* m_value;
};

// One argument of a hand-made call: an int or float literal, a text literal or a variable.
struct CallArg
{
    CallArg(int v) : param(new CScriptParamValue(static_cast<int32_t>(v))) {}
    CallArg(float v) : param(new CScriptParamValue(v)) {}
    CallArg(const char* text) : param(new CScriptParamText(text)) {}
    CallArg(CScriptValue* variable) : param(new FakeVarParam(variable)) {}
    CallArg(CScriptValue& variable) : param(new FakeVarParam(&variable)) {}

    CScriptParam* param;
};

// Runs the callback registered under name in the context, as the statement execution would.
class RegisteredCall
{
public:
    RegisteredCall(CScriptContext& context, const char* name, std::initializer_list<CallArg> args)
        : m_context(context), m_name(name)
    {
        m_line.pContext = &context;
        for (const CallArg& arg : args)
            m_line.addParam(arg.param);
    }

    bool run(CScriptValue* object, int16_t kind = SFC_EXECUTE)
    {
        ScriptFunctionCallback callback = m_context.functionTable.getCallback(m_name.c_str());
        EXPECT_NE(callback, nullptr) << m_name;
        return callback && callback(object, &m_context, &m_line, kind);
    }
    bool check() { return run(nullptr, SFC_CHECK); }
    // The result after running on the object.
    int32_t result(CScriptValue* object)
    {
        m_line.lResult = 0xDEADBEEF;
        EXPECT_TRUE(run(object)) << m_name;
        return m_line.getResultLong();
    }
    float floatResult(CScriptValue* object)
    {
        EXPECT_TRUE(run(object)) << m_name;
        return m_line.getResultFloat();
    }
    const char* textResult(CScriptValue* object)
    {
        EXPECT_TRUE(run(object)) << m_name;
        return m_line.getResultText();
    }
    CScriptLine& line() { return m_line; }

private:
    CScriptContext& m_context;
    std::string m_name;
    CScriptLine m_line;
};

// The usage text a registered function gives, or null.
inline const char* UsageOf(CScriptContext& context, const char* name)
{
    return context.functionTable.getUsage(context.functionTable.find(name));
}

// Makes a thread of the context the running one while it lives (element access needs one).
class RunningThread
{
public:
    explicit RunningThread(CScriptContext& context) : m_current(context.threadList.create("test")) {}

private:
    CurrentThreadScope m_current;
};

// Hand-built compiled lines for the execution tests: a context, its lines, a hand-driven clock.
#pragma once
#include "zaririvo_lib/ScriptContext.h"
#include "zaririvo_lib/ScriptFuncCall.h"
#include "zaririvo_lib/ScriptLine.h"
#include "zaririvo_lib/ScriptParam.h"
#include "zaririvo_lib/ScriptThread.h"
#include "RegisteredCall.h"
#include "kmgen_lib/HighResTimer.h"
#include "platform/Clock.h"

#include <atomic>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Outside a FakeClock the script tests read a clock that moves one microsecond per reading (see
// StepClock.cpp), so slices, sleeps and limits depend on the script alone, not on machine load.
inline void InstallStepTestClock()
{
    static std::atomic<uint64_t> now{1000000};
    platform::SetClockOverride([] { return now.fetch_add(1) + 1; });
    km::InitHighResTimer();
}

// The counter the scheduler reads, moved only by the test (and by the "advance" function).
class FakeClock
{
public:
    FakeClock()
    {
        platform::SetClockOverride([this] { return m_now; });
        km::InitHighResTimer();
    }
    ~FakeClock() { InstallStepTestClock(); }
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    void advance(uint64_t microseconds) { m_now += microseconds; }

private:
    uint64_t m_now = 1000000;
};

// A parameter computed by the test: conditions, counters and side effects without a compiler.
class LambdaParam : public CScriptParam
{
public:
    explicit LambdaParam(std::function<int32_t()> value) : m_value(std::move(value)) {}
    int32_t getLong() override { return m_value(); }
    float getFloat() override { return static_cast<float>(m_value()); }
    const char* getTypeName() const override { return "expression"; }

private:
    std::function<int32_t()> m_value;
};

// An expression holding operands, as the stepper walks it: itself first, then every operand.
class SumParam : public CScriptParam
{
public:
    explicit SumParam(std::initializer_list<CScriptParam*> operands)
    {
        for (CScriptParam* operand : operands)
            m_operands.emplace_back(operand);
    }
    int32_t getLong() override
    {
        int32_t sum = 0;
        for (auto& operand : m_operands)
            sum += operand->getLong();
        return sum;
    }
    const char* getTypeName() const override { return "expression"; }
    void forEach(ScriptParamVisitor visitor, void* user) override
    {
        visitor(this, user);
        for (auto& operand : m_operands)
            operand->forEach(visitor, user);
    }
    void clearCache() override
    {
        for (auto& operand : m_operands)
            operand->clearCache();
    }

private:
    std::vector<std::unique_ptr<CScriptParam>> m_operands;
};

// The lines of one context, added in execution order. Every line counts as compiled.
class FakeProgram
{
public:
    // What the registered test functions saw, in order: (thread id, argument).
    std::vector<std::pair<int32_t, int32_t>> trace;
    FakeClock* clock = nullptr;

    FakeProgram()
    {
        context.registerFunction("trace", traceFunction, false);
        context.registerFunction("advance", advanceFunction, false);
        context.registerFunction("fail", failFunction, false);
        context.registerFunction("raise", raiseFunction, false);
        context.registerFunction("pause", pauseFunction, false);
        current() = this;
    }
    ~FakeProgram() { current() = nullptr; }
    FakeProgram(const FakeProgram&) = delete;
    FakeProgram& operator=(const FakeProgram&) = delete;

    CScriptContext context{0};

    int32_t line(int32_t code, std::initializer_list<CScriptParam*> params = {})
    {
        auto* line = new CScriptLine;
        fill(line, code, params);
        line->lIndex = context.lineTable.getCount();
        line->lSourceLine = line->lIndex;
        context.lineTable.append(line);
        return line->lIndex;
    }
    // A call of a registered function standing as a statement line.
    int32_t call(const char* function, std::initializer_list<CScriptParam*> params = {})
    {
        return line(SSC_EXPRESSION, {callParam(function, params)});
    }
    // The call parameter of a registered function.
    CScriptParamLine* callParam(const char* function, std::initializer_list<CScriptParam*> params = {})
    {
        auto* call = new CScriptParamLine(context.functionTable.find(function), &context);
        fill(call, call->lCode, params);
        return call;
    }
    // The call parameter of the script function defined on the line.
    CScriptParamLine* scriptCall(int32_t definition, std::initializer_list<CScriptParam*> arguments = {})
    {
        auto* call = new CScriptParamLine(SSC_CALLFUNCTION, &context);
        fill(call, SSC_CALLFUNCTION, {});
        call->addParam(new CScriptParamValue(definition));
        for (CScriptParam* argument : arguments)
            call->addParam(argument);
        return call;
    }
    // A statement line whose expression holds a call of a script function.
    int32_t scriptCallLine(CScriptParam* expression)
    {
        const int32_t index = line(SSC_EXPRESSION, {expression});
        context.lineTable.get(index)->wFlags |= CScriptLine::FLAG_HAS_SCRIPT_CALL;
        return index;
    }
    // "function name(type name, ...)": (class name, parameter name) pairs.
    int32_t function(const char* name, std::initializer_list<std::pair<const char*, const char*>> params = {})
    {
        auto* line = new CScriptLine;
        fill(line, SSC_FUNCTION, {new CScriptParamText(name)});
        for (const auto& [type, parameter] : params) {
            line->addParam(new CScriptParamText(type));
            line->addParam(new CScriptParamValue(context.classTable.find(type)));
            line->addParam(new CScriptParamText(parameter));
        }
        line->lIndex = context.lineTable.getCount();
        context.lineTable.append(line);
        context.labelTable.add(CScriptLabelTable::KIND_FUNCTION, name, line->lIndex);
        return line->lIndex;
    }
    int32_t open() { return line(SSC_BLOCKOPEN); }
    int32_t close() { return line(SSC_BLOCKCLOSE); }
    // Appends the end-of-code line and marks the context compiled.
    void finish()
    {
        line(SSC_ENDOFCODE);
        context.wFlags |= CScriptContext::FLAG_COMPILED;
    }

    static CScriptParam* value(int32_t v) { return new CScriptParamValue(v); }
    static CScriptParam* lambda(std::function<int32_t()> f) { return new LambdaParam(std::move(f)); }

    // The arguments traced by one thread, in order.
    std::vector<int32_t> tracedBy(int32_t threadId) const
    {
        std::vector<int32_t> out;
        for (const auto& [id, argument] : trace)
            if (id == threadId)
                out.push_back(argument);
        return out;
    }
    std::vector<int32_t> traced() const
    {
        std::vector<int32_t> out;
        for (const auto& entry : trace)
            out.push_back(entry.second);
        return out;
    }

    static FakeProgram*& current()
    {
        static FakeProgram* program = nullptr;
        return program;
    }

private:
    void fill(CScriptLine* line, int32_t code, std::initializer_list<CScriptParam*> params)
    {
        line->lCode = code;
        line->pContext = &context;
        line->wFlags |= CScriptLine::FLAG_PASS1_DONE | CScriptLine::FLAG_PASS2_DONE;
        for (CScriptParam* param : params)
            line->addParam(param);
    }

    static int32_t argument(CScriptLine* line)
    {
        return line->getParam(0) ? line->getParam(0)->getLong() : 0;
    }
    static bool traceFunction(CScriptValue*, CScriptContext*, CScriptLine* line, int16_t kind)
    {
        if (kind == SFC_EXECUTE)
            current()->trace.emplace_back(g_pCurrentThread ? g_pCurrentThread->lId : -1, argument(line));
        return true;
    }
    static bool advanceFunction(CScriptValue*, CScriptContext*, CScriptLine* line, int16_t kind)
    {
        if (kind == SFC_EXECUTE && current()->clock)
            current()->clock->advance(static_cast<uint64_t>(argument(line)));
        if (kind == SFC_EXECUTE)
            current()->trace.emplace_back(g_pCurrentThread ? g_pCurrentThread->lId : -1, -argument(line));
        return true;
    }
    static bool failFunction(CScriptValue*, CScriptContext*, CScriptLine* line, int16_t kind)
    {
        if (kind != SFC_EXECUTE)
            return true;
        line->set("boom %d", argument(line));
        return false;
    }
    static bool raiseFunction(CScriptValue*, CScriptContext*, CScriptLine* line, int16_t kind)
    {
        if (kind == SFC_EXECUTE)
            ScriptRaiseError("kaboom %d", argument(line));
        return true;
    }
    static bool pauseFunction(CScriptValue*, CScriptContext* context, CScriptLine*, int16_t kind)
    {
        if (kind == SFC_EXECUTE)
            context->setPaused(true, false);
        return true;
    }
};

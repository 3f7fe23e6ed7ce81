// A compiled statement: statement codes, parameters, flags, the result cell and the call of a function.
#pragma once
#include "zaririvo_lib/ScriptCommon.h"
#include "zaririvo_lib/ScriptParam.h"
#include "kmgen_lib/_exception.h"
#include "kmgen_lib/_string.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CScriptExpression;
struct CScriptCodeStep;
class CScriptParam;
class CScriptParamLine;
struct CScriptCallPlan;
class CScriptLabelTable;
struct CScriptCodepart;

// Statement codes. A code outside this set is the index of a registered function (call lines).
constexpr int32_t SSC_EMPTY = 0x10000000;
constexpr int32_t SSC_DECLARATION = 0x10000001;
constexpr int32_t SSC_EXPRESSION = 0x10000002;
constexpr int32_t SSC_BLOCKOPEN = 0x10000003;
constexpr int32_t SSC_BLOCKOPEN_FUNCTION = 0x10000004;
constexpr int32_t SSC_BLOCKCLOSE = 0x10000005;
constexpr int32_t SSC_INCLUDE = 0x10000006;
constexpr int32_t SSC_DEFINE = 0x10000007;
constexpr int32_t SSC_VDEFINE = 0x10000008;
constexpr int32_t SSC_SKIPIF = 0x10000009;
constexpr int32_t SSC_BREAKPOINT = 0x1000000a;
constexpr int32_t SSC_IF = 0x10000010;
constexpr int32_t SSC_ELSE = 0x10000011;
constexpr int32_t SSC_WHILE = 0x10000012;
constexpr int32_t SSC_FOR = 0x10000013;
constexpr int32_t SSC_FUNCTION = 0x10000015;
constexpr int32_t SSC_CALLFUNCTION = 0x10000016;
constexpr int32_t SSC_ENDOFCODE = 0x10000017;
constexpr int32_t SSC_SWITCH = 0x10000018;
constexpr int32_t SSC_CASE = 0x10000019;
constexpr int32_t SSC_BREAK = 0x1000001a;
constexpr int32_t SSC_ATONCE = 0x1000001b;
constexpr int32_t SSC_PROTOTYPE = 0x1000001c;
constexpr int32_t SSC_CALLFUNCTIONPROTOTYPE = 0x1000001d;
constexpr int32_t SSC_RETURN = 0x1000001e;
constexpr int32_t SSC_CLASS = 0x1000001f;
constexpr int32_t SSC_LOCK = 0x10000020;
constexpr int32_t SSC_CONTINUE = 0x10000021;
constexpr int32_t SSC_SKIP = 0x10000030;

// The statement codes as bits above SSC_EMPTY.
constexpr uint64_t kScriptStatementCodeBits = 0x10003FFEF07FFull;

inline bool ScriptIsStatementCode(int32_t code)
{
    const uint32_t bit = static_cast<uint32_t>(code) - static_cast<uint32_t>(SSC_EMPTY);
    return bit < 64 && ((kScriptStatementCodeBits >> bit) & 1) != 0;
}

// Statements whose work the compiler did: running them only moves on to the next line.
inline bool ScriptIsInertStatement(int32_t code)
{
    switch (code) {
    case SSC_EMPTY:
    case SSC_INCLUDE:
    case SSC_DEFINE:
    case SSC_VDEFINE:
    case SSC_SKIPIF:
    case SSC_BREAKPOINT:
    case SSC_ATONCE:
    case SSC_PROTOTYPE:
        return true;
    default:
        return false;
    }
}

// Results of CScriptLine::execute for the line stepper.
constexpr int16_t SLR_NEXT = 0;
constexpr int16_t SLR_NEXT_NOCHECK = 3;
constexpr int16_t SLR_YIELD = 4;
constexpr int16_t SLR_ERROR = 0x100;
constexpr int16_t SLR_END = 0x1000;

// A parameter of a function definition as calls take it: the name without '&' and "[]".
struct CScriptFunctionParam
{
    std::string name;
    bool byReference = false;
    int32_t classIndex = SCRIPT_NONE;
    // The name as stack entries share it (CScriptScope::lastingName); null: entries copy it.
    const char* lastingName = nullptr;
    // An earlier parameter has the same name (ignoring case).
    bool repeatsName = false;
};

// The error text holds the line's last compile or run-time error.
class CScriptLine : public km::_errorText
{
public:
    static constexpr uint16_t FLAG_SEVERE = 0x0001;
    static constexpr uint16_t FLAG_FLOAT_RESULT = 0x0002;
    static constexpr uint16_t FLAG_BREAK_SELECTED = 0x0004;
    static constexpr uint16_t FLAG_BREAK_ALL = 0x0008;
    static constexpr uint16_t FLAG_HAS_SCRIPT_CALL = 0x0010;
    // Set by a registered function: the time slice ends after this call line.
    static constexpr uint16_t FLAG_YIELD = 0x0040;
    static constexpr uint16_t FLAG_PASS1_DONE = 0x1000;
    static constexpr uint16_t FLAG_PASS2_DONE = 0x8000;

    CScriptLine();
    CScriptLine(const CScriptLine&) = delete;
    CScriptLine& operator=(const CScriptLine&) = delete;
    ~CScriptLine() override;

    // Pass 1: recognises the statement and builds the parameters. Pass 2: block structure,
    // preprocessor, declarations, labels; it fixes the line's index, codepart and source line
    // (given 0-based). Both leave the error text set and the parameters deleted when they fail;
    // FLAG_SEVERE then stops the compile.
    bool compile_pass1(const char* statement, CScriptContext* context, CScriptScope* scope);
    bool compile_pass2(CScriptContext* context, CScriptScope* scope, int32_t index, CScriptCodepart* codepart,
                       int32_t sourceLine);

    // Runs the line in the current thread; an SLR_ result. A registered function's call answers
    // SLR_ERROR when its callback fails, with the message in this line's error text.
    int16_t execute()
    {
        if (!(wFlags & FLAG_PASS2_DONE))
            return failNotCompiled();
        lResult = 0;
        if (resultText.hasText())
            resultText.clear();
        return ScriptIsStatementCode(lCode) ? executeStatement() : executeCall();
    }
    // Runs the line as execute() does, in the thread that is the current one; the statements
    // loops run most (expressions, conditions, loops, plain blocks) skip the general dispatch.
    int16_t executeStep(CScriptThread* thread);
    // After executeStep: the line can only have changed variables, the stack's blocks and the
    // thread's line (it reaches no registered or script function), so the checks a slice makes
    // after other lines need not be made (except for a call depth of 0, where the thread may end).
    bool isPureStep() const { return (m_stepKind & STEP_PURE) != 0; }
    // How executeStep runs the line (STEP_PURE set for pure lines), decided at the first call.
    uint8_t stepKind()
    {
        if (!m_stepKind)
            m_stepKind = findStepKind();
        return m_stepKind;
    }
    static constexpr uint8_t STEP_PURE = 0x80;
    // How runPlainLines runs the line, decided at the first ask: PLAIN_NONE for lines it leaves to
    // the general loop, else the step kind, with PLAIN_CLEAR_CACHES when emptying the line's caches
    // takes more than countRun. A pure line's result cell and text stay empty, so they are emptied
    // once, when the line is decided.
    uint8_t plainStep() { return m_plainStep ? m_plainStep : findPlainStep(); }
    // 0 while the line is not decided yet.
    uint8_t knownPlainStep() const { return m_plainStep; }
    static constexpr uint8_t PLAIN_NONE = 1;
    static constexpr uint8_t PLAIN_CLEAR_CACHES = 0x40;
    // A line whose calls all reach registered functions that stay in the line loop
    // (CScriptFunctionInfo::inLineLoop) and no script function: the loop runs it as the line
    // stepper does (executeStep) instead of leaving for the general loop.
    static constexpr uint8_t PLAIN_CALLS = 0x20;
    // With the step kind of an expression, condition or loop line whose calls are all members with
    // a direct routine (ScriptReachesOnlyIntMembers): without a deadline the loop runs it as a pure
    // line (the calls count and keep their values themselves, and never fail); with one, as a
    // PLAIN_CALLS line, so that the slice looks at the clock after it.
    static constexpr uint8_t PLAIN_DIRECT_CALLS = 0x80;
    // Empties the cache cells of a line whose caches are cells only (see plainStep).
    void countRun() { ++m_cacheRuns; }
    // For runPlainLines, found when the line is decided (null for parameters of other kinds): the
    // expression of a condition (evaluated in integers whatever its type) and the expression of an
    // expression statement or a loop's step (evaluated in its own type).
    CScriptExpression* plainCondition() const { return m_plainCondition; }
    CScriptExpression* plainDropped() const { return m_plainDropped; }
    // Their programs (CScriptExpression::conditionSteps, droppedSteps), null without one.
    const CScriptCodeStep* conditionSteps() const { return m_conditionSteps; }
    const CScriptCodeStep* droppedSteps() const { return m_droppedSteps; }
    // A case line whose values are all integer literals: the values in the order runCase tries
    // them (null for any other line).
    const std::vector<int32_t>* caseConstants() const
    {
        return m_caseConstants.empty() ? nullptr : &m_caseConstants;
    }
    // A declaration line's names as its run finds them once (see runDeclaration).
    std::vector<const char*>& declaredNames() { return m_declaredNames; }
    // Resolves every parameter and binds a call of a prototyped function to its definition.
    // A prototype without definition raises "prototyped function '%s' could not be found".
    bool resolve(CScriptLabelTable* labels);
    // Deletes every parameter (every failing compile path ends here).
    void failCompile();
    // Empties the cached values of every parameter and of the object parameter, as each execution
    // of the line starts with; the caches are gathered at the first call after the parameters
    // changed.
    void clearParamCaches()
    {
        if (m_caches && m_caches->params.empty())
            ++m_cacheRuns;
        else
            clearParamCachesSlow();
    }
    // The parameters of a function definition line (type, class index and name per parameter
    // after the function's name), read at the first call after the parameters changed.
    const std::vector<CScriptFunctionParam>& getFunctionParams();
    // The one call of a script-defined function among the parameters (the object parameter
    // included), null when the line holds none or several; found at the first ask after the
    // parameters changed.
    CScriptParamLine* soleScriptCall()
    {
        if (!m_soleScriptCallKnown)
            findSoleScriptCall();
        return m_soleScriptCall;
    }
    // A call line's plan (ScriptFuncCall.h), dropped whenever the parameters change.
    std::unique_ptr<CScriptCallPlan>& callPlan() { return m_callPlan; }

    int32_t getParamCount() const { return static_cast<int32_t>(params.size()); }
    // Null outside the parameters.
    CScriptParam* getParam(int32_t index) const
    {
        if (index < 0 || index >= getParamCount())
            return nullptr;
        return params[static_cast<size_t>(index)].get();
    }
    void addParam(CScriptParam* param);

    // The result of a registered function: an int32, or the bits of a float for functions that
    // return floats. A function that hands over a text stores it with setResultText.
    void setResultLong(int32_t value) { lResult = static_cast<uint32_t>(value); }
    void setResultFloat(float value);
    int32_t getResultLong() const { return static_cast<int32_t>(lResult); }
    float getResultFloat() const;
    void setResultText(const char* text) { resultText.assign(text); }
    const char* getResultText() const { return resultText.getText(); }
    bool isFloatResult() const { return (wFlags & FLAG_FLOAT_RESULT) != 0; }

    int32_t lIndex = -1;
    CScriptCodepart* pCodepart = nullptr;
    int32_t lSourceLine = -1;
    uint16_t wFlags = 0;
    std::vector<std::unique_ptr<CScriptParam>> params;
    int32_t lCode = SSC_EMPTY;
    std::unique_ptr<CScriptParam> pObjectParam;
    CScriptContext* pContext = nullptr;
    uint32_t lResult = 0;
    km::_string resultText;
    // A block opening line: the lines from it to its closing line, found at the first jump over
    // the block (0 until then).
    int32_t lBlockSpan = 0;

private:
    void clearParamCachesSlow();
    void gatherCaches();
    uint8_t findPlainStep();
    int16_t failNotCompiled();
    int16_t executeCall();
    int16_t executeStatement();

    // What the run gathers from the parameters; dropped whenever they change.
    void forgetRunData();

    std::unique_ptr<CScriptCacheList> m_caches;
    // Counts the clearings of the gathered cells (see CScriptCachedValue).
    uint64_t m_cacheRuns = 1;
    std::unique_ptr<std::vector<CScriptFunctionParam>> m_functionParams;
    void findSoleScriptCall();
    CScriptParamLine* m_soleScriptCall = nullptr;
    bool m_soleScriptCallKnown = false;
    // How executeStep runs the line, decided at its first step; dropped with the run data.
    uint8_t m_stepKind = 0;
    uint8_t m_plainStep = 0;
    CScriptExpression* m_plainCondition = nullptr;
    CScriptExpression* m_plainDropped = nullptr;
    const CScriptCodeStep* m_conditionSteps = nullptr;
    const CScriptCodeStep* m_droppedSteps = nullptr;
    std::vector<int32_t> m_caseConstants;
    std::vector<const char*> m_declaredNames;
    uint8_t findStepKind() const;
    uint8_t findEvaluatingStepKind() const;
    std::unique_ptr<CScriptCallPlan> m_callPlan;
};

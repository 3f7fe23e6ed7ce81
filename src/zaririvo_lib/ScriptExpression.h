// Compiled expressions: operands joined by the operators of one precedence level, calls, evaluation.
#pragma once
#include "zaririvo_lib/ScriptBasicTypes.h"
#include "zaririvo_lib/ScriptParam.h"
#include "zaririvo_lib/ScriptThread.h"
#include "kmgen_lib/_exception.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// The first step of a compiled expression program (ScriptExpressionCode.cpp): each step gets the
// running stack's value slots, where they end and the program's registers, and calls the next in
// tail position; the last returns the value's bits.
struct CScriptCodeStep
{
    uint64_t (*fn)(const CScriptCodeStep* step, const char* slots, const char* end, uint32_t* registers);
    // The first step's: the stack entries the variables the program names need. A program runs
    // only when they are all there (and the thread has a context: elements need one), so every
    // raise of a read outside the stack comes from the general evaluation.
    uint32_t needed = 0;
};

// The program that fits no stack: runners that must not test for null run it where there is none.
inline constexpr CScriptCodeStep kScriptNoCodeSteps{nullptr, UINT32_MAX};

inline bool ScriptCodeFits(const CScriptCodeStep* first, const CScriptScope& stack)
{
    return static_cast<uint32_t>(stack.getCount()) >= first->needed;
}

inline bool ScriptCodeMayRun(const CScriptCodeStep* first, const CScriptThread* thread)
{
    return thread->pContext && ScriptCodeFits(first, thread->stack);
}

// Runs a program on the stack; registers enough for every program.
inline uint32_t ScriptRunCodeSteps(const CScriptCodeStep* first, const CScriptScope& stack)
{
    uint32_t registers[32];
    const char* slots = stack.valueSlots();
    return static_cast<uint32_t>(first->fn(first, slots, slots + stack.valueSlotBytes(), registers));
}

// Operator codes, in the order of the operator table.
enum ScriptOperator : int32_t {
    SOP_ADD = 0,
    SOP_SUB,
    SOP_MUL,
    SOP_DIV,
    SOP_MOD,
    SOP_MUL_NEG,
    SOP_DIV_NEG,
    SOP_MOD_NEG,
    SOP_EQUAL,
    SOP_NOT_EQUAL,
    SOP_GREATER,
    SOP_GREATER_EQUAL,
    SOP_LESS,
    SOP_LESS_EQUAL,
    SOP_ASSIGN,
    SOP_AND,
    SOP_OR,
    SOP_XOR,
    SOP_COMMA,
    SOP_ADD_ASSIGN,
    SOP_SUB_ASSIGN,
    SOP_MUL_ASSIGN,
    SOP_DIV_ASSIGN,
    SOP_MOD_ASSIGN,
    SOP_AND_ASSIGN,
    SOP_OR_ASSIGN,
    SOP_XOR_ASSIGN,
    SOP_INCREMENT,
    SOP_DECREMENT,
    SOP_LOGICAL_AND,
    SOP_LOGICAL_OR,
    SOP_IN_LIST,
    SOP_REFERENCE,
};

// Parsed once by the constructor; the error text says why when the parse failed. The value is
// computed at most once per execution of the line that holds it (the line clears the cache).
class CScriptExpression : public CScriptParam, public km::_errorText
{
public:
    static constexpr uint16_t FLAG_VALID = 0x01;
    static constexpr uint16_t FLAG_FLOAT = 0x02;
    static constexpr uint16_t FLAG_FLOAT_EVAL = 0x04;
    static constexpr uint16_t FLAG_NOT = 0x08;
    static constexpr uint16_t FLAG_COMPLEMENT = 0x10;
    // Deeper nesting is refused, so that no script text can exhaust the stack.
    static constexpr int32_t MAX_NESTING = 255;

    // Without a context calls are not recognised.
    CScriptExpression(const char* text, CScriptContext* context, CScriptScope* scope);
    ~CScriptExpression() override;

    bool isValid() const { return (m_flags & FLAG_VALID) != 0; }
    uint16_t getFlags() const { return m_flags; }
    int32_t getOperandCount() const { return static_cast<int32_t>(m_operands.size()); }
    CScriptParam* getOperand(int32_t i) const { return m_operands[static_cast<size_t>(i)].get(); }
    // The operator between operand i and operand i + 1.
    int32_t getOperator(int32_t i) const { return m_operators[static_cast<size_t>(i)]; }

    int32_t getLong() override { return evalLong(); }
    // getLong without the virtual call. A running thread inside a km try (where every raise ends
    // the line) evaluates through the expression's compiled form, or returns the value kept for
    // this line run.
    int32_t evalLong()
    {
        if (codeRuns()) {
            if (m_cache.has())
                return cv_getLong();
            return runCodeLong(true);
        }
        return getLongSlow();
    }
    // evalLong for the condition or statement of a line that reaches no function, evaluated once
    // per run of that line: nothing reads the value again in the line run, so it is not kept.
    int32_t evalPlain()
    {
        if (!codeRuns())
            return evalLong();
        if (m_plainSteps && ScriptCodeMayRun(m_plainSteps, g_pCurrentThread))
            return static_cast<int32_t>(ScriptRunCodeSteps(m_plainSteps, g_pCurrentThread->stack));
        return runPlainLong();
    }
    // evalPlain for the thread the line loop runs (the current thread, inside a km try, with a
    // context), its stack given: the plain program runs without those checks, through a run
    // chosen when it was prepared (a program of one step runs that step's own, which sets up no
    // second call).
    int32_t evalPlainOn(const CScriptScope& stack) { return m_plainRun(this, stack); }
    // The same for a statement whose value is dropped: evaluated in its own type, as a float
    // expression must not be cut to an integer on the way.
    void evalPlainDropped()
    {
        if (!(m_flags & FLAG_FLOAT)) {
            evalPlain();
        } else if (codeRuns()) {
            if (m_floatSteps && ScriptCodeMayRun(m_floatSteps, g_pCurrentThread))
                ScriptRunCodeSteps(m_floatSteps, g_pCurrentThread->stack);
            else
                runCodeFloat(false);
        } else {
            getFloat();
        }
    }
    // The programs of a running line's condition (what evalPlain answers) and of a statement whose
    // value is dropped (evaluated in its own type), prepared now; null without one. A program runs
    // through ScriptRunCodeSteps only for a current thread inside a km try and when
    // ScriptCodeFits says so.
    const CScriptCodeStep* conditionSteps()
    {
        if (m_codeState[CODE_PLAIN] == CODE_UNPREPARED)
            prepareCode(CODE_PLAIN);
        return m_plainSteps;
    }
    const CScriptCodeStep* droppedSteps()
    {
        if (!(m_flags & FLAG_FLOAT))
            return conditionSteps();
        codeFor(CODE_FLOAT);
        return m_floatSteps;
    }
    float getFloat() override
    {
        if (codeRuns()) {
            if (m_cache.has())
                return cv_getFloat();
            return runCodeFloat(true);
        }
        return getFloatSlow();
    }
    bool isFloat() const override { return (m_flags & FLAG_FLOAT) != 0; }
    bool resolve(CScriptLabelTable* labels) override;
    const char* getTypeName() const override { return "expression"; }
    void forEach(ScriptParamVisitor visitor, void* user) override;
    void clearCache() override;
    void collectCaches(CScriptCacheList& list) override;
    int32_t cv_getLong() override { return m_cache.getLong(m_cachedFloat); }
    float cv_getFloat() override { return m_cache.getFloat(m_cachedFloat); }
    void cv_setLong(int32_t value) override;
    void cv_setFloat(float value) override;
    bool cv_hasCv() override { return m_cache.has(); }
    // A parenthesised operand stands for its text: "(\"abc\")" is the text abc.
    const char* getText() override;

    // The operand parameter for a text: literal, text, variable, nested expression (when allowed)
    // or label; null with the reason in error (empty when there is none to give).
    static CScriptParam* makeOperand(const char* text, std::string& error, CScriptContext* context,
                                     CScriptScope* scope, bool allowExpression);
    // Whether expressions prepare their compiled form (on by default). Off, every evaluation goes
    // through evaluate(): tests compare both ways. An expression keeps what it prepared before.
    static void setCompiledForm(bool on) { s_compiledForm = on; }

    // Whether the text parses; the parse error otherwise.
    static bool tryExpression(const char* text, CScriptContext* context, CScriptScope* scope,
                              std::string& error);

private:
    bool parse(std::string text);
    bool fail(const char* fmt, ...) KM_PRINTF(2, 3);
    bool failNotValid();
    // 1 the text was a call and is compiled, 0 it is no call, -1 the call failed.
    int32_t parseCall(const std::string& text);
    bool parseScriptCall(const std::string& function, const std::string& text, bool prepared);
    bool parseRegisteredCall(int32_t function, const std::string& text, std::unique_ptr<CScriptParam> object);
    // Appends the call's arguments; with a definition, checks their number and types against it.
    bool addArguments(CScriptLine* call, const std::string& text, CScriptLine* definition,
                      const std::string& function);
    bool checkArgument(CScriptLine* definition, int32_t i, CScriptParam* argument, const std::string& text,
                       const std::string& function);
    bool splitOperators(const std::string& text);
    bool makeOperands(const std::string& text, const std::string& whole);
    void typeResult();

    struct IntNumbers;
    struct FloatNumbers;

    // The compiled form (ScriptExpressionCode.cpp): per number type, one program of steps that
    // makes the reads, writes and raises evaluate() makes, built at the first run in that type.
    struct Code;
    struct CodeBuilder;
    struct CodeSteps;
    struct CodeDelete
    {
        void operator()(Code* code) const;
    };
    enum CodeState : uint8_t { CODE_UNPREPARED, CODE_NONE, CODE_READY };
    // The programs: integer and float evaluation (evaluate()'s value), and what evalPlain answers
    // (the value of getLong, flags and float evaluation included).
    enum CodeMode : int32_t { CODE_INT, CODE_FLOAT, CODE_PLAIN };
    static bool codeRuns() { return g_pCurrentThread && km::_exception::isTryOpen(); }
    // Null when the expression has no program in the mode.
    const Code* codeFor(int32_t mode)
    {
        return m_codeState[mode] == CODE_READY ? m_code[mode].get() : prepareCode(mode);
    }
    const Code* prepareCode(int32_t mode);
    // getLong's and getFloat's value through the program (through evaluate() without one), kept
    // for the line run or not.
    int32_t runCodeLong(bool keep);
    float runCodeFloat(bool keep);
    // evalPlain's value through the plain program, or through evaluate() without one.
    int32_t runPlainLong();
    // The same through evaluate().
    int32_t treeLong(bool keep);
    float treeFloat(bool keep);
    // The flags applied to the value of a run, which is kept or not.
    int32_t finishLongRun(int32_t v, bool keep)
    {
        if (m_flags & (FLAG_COMPLEMENT | FLAG_NOT)) {
            if (m_flags & FLAG_COMPLEMENT)
                v = ~v;
            if (m_flags & FLAG_NOT)
                v = (v == 0) ? 1 : 0;
        }
        if (keep) {
            m_cache.setLong(v);
            m_cachedFloat = false;
        }
        return v;
    }
    float finishFloat(float v, bool keep);
    static bool mayHoldText(CScriptParam* param);
    static constexpr const char* kIntDivideByZero = "integer divide by zero...";
    int32_t getLongSlow();
    float getFloatSlow();

    // One evaluator over the number type: int32_t with wrap-around or float.
    template <class Numbers> std::optional<typename Numbers::Value> evaluate();
    std::optional<int32_t> evaluateLong();
    std::optional<float> evaluateFloat();
    template <class Numbers> typename Numbers::Value inList(typename Numbers::Value v, CScriptParam* list);
    bool assignTyped(CScriptParam* target, CScriptParam* source);
    bool textsCompared(int32_t i, bool& equal);
    void assignReference(CScriptParam* target, CScriptParam* source);

    std::string m_source;
    std::vector<std::unique_ptr<CScriptParam>> m_operands;
    uint16_t m_flags = 0;
    std::vector<int32_t> m_operators;
    CScriptCachedValue m_cache;
    bool m_cachedFloat = false;
    CScriptContext* m_context;
    CScriptScope* m_scope;
    // The characters of the precedence level the text was split at; null without operators.
    const char* m_level = nullptr;
    static inline bool s_compiledForm = true;
    std::unique_ptr<Code, CodeDelete> m_code[3];
    CodeState m_codeState[3] = {CODE_UNPREPARED, CODE_UNPREPARED, CODE_UNPREPARED};
    // The first steps of the plain program and of the float program, once prepared.
    const CScriptCodeStep* m_plainSteps = nullptr;
    const CScriptCodeStep* m_floatSteps = nullptr;
    // evalPlainOn's program: the plain program, or one that never fits any stack.
    const CScriptCodeStep* m_plainEntry = &kScriptNoCodeSteps;
    // evalPlainOn's run: any program (or evalPlain without one), or the run of a program's only step.
    using PlainRun = int32_t (*)(CScriptExpression* expression, const CScriptScope& stack);
    static int32_t plainRunAny(CScriptExpression* expression, const CScriptScope& stack);
    PlainRun m_plainRun = &plainRunAny;
};

// The integer of a line's condition or expression: one call, no virtual dispatch for expressions.
inline int32_t ScriptEvalLong(CScriptParam* param)
{
    return param->isExpression() ? static_cast<CScriptExpression*>(param)->evalLong() : param->getLong();
}

// Evaluates a parameter whose value is not used (an expression statement, a loop's step) in its
// own type, as a float expression must not be cut to an integer on the way.
inline void ScriptEvalDropped(CScriptParam* param)
{
    if (param->isExpression()) {
        auto* expression = static_cast<CScriptExpression*>(param);
        if (!(expression->getFlags() & CScriptExpression::FLAG_FLOAT)) {
            expression->evalLong();
            return;
        }
    }
    if (param->isFloat())
        param->getFloat();
    else
        ScriptEvalLong(param);
}

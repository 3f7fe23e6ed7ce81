// Compiled expressions: operands joined by the operators of one precedence level, calls, evaluation.
#pragma once
#include "zaririvo_lib/ScriptBasicTypes.h"
#include "zaririvo_lib/ScriptParam.h"
#include "kmgen_lib/_exception.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

extern CScriptThread* g_pCurrentThread;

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
    // getLong without the virtual call: a valid integer expression evaluated by a running thread
    // goes straight to its program (or to the kept value of this line run).
    int32_t evalLong()
    {
        if (m_fastRun && g_pCurrentThread) {
            if (m_cache.has())
                return cv_getLong();
            return m_fastRun(*this);
        }
        if (m_flatState == FLAT_READY && g_pCurrentThread) {
            if (m_cache.has())
                return cv_getLong();
            int32_t v = 0;
            return runFlat(v) ? finishLong(v) : 0;
        }
        return getLongSlow();
    }
    // evalLong for the condition or statement of a line that reaches no function, evaluated once
    // per run of that line: nothing reads the value again in the line run, so it is not kept.
    int32_t evalPlain()
    {
        if (m_fastPlain && g_pCurrentThread)
            return m_fastPlain(*this);
        return evalLong();
    }
    float getFloat() override;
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

    // The integer evaluation of a running thread runs a flat program built at its first run: the
    // operand tree with every nested expression that allows it inlined, constants and whole
    // stack variables read without a virtual call. Expressions it cannot express keep evaluate.
    struct FlatOp
    {
        uint8_t op = 0;
        // The operator of an operator step, or the comparison of a text step.
        uint8_t code = 0;
        // The step's target (first operand of its expression) is a whole stack variable.
        bool targetIsVar = false;
        // Where an operator step takes its right operand: the value stack, the constant or the
        // whole stack variable in right.
        uint8_t rightKind = 0;
        int32_t right = 0;
        // A constant, a stack index (of the pushed variable, or of the target), or the step the
        // program goes on at when the step finishes its expression early.
        int32_t number = 0;
        int32_t jump = 0;
        // The depth of the value stack at the start of the step's expression.
        int32_t base = 0;
        // The operand a push reads; the target of an assignment or a text comparison's left side.
        CScriptParam* param = nullptr;
        // The right side of a typed assignment or of a text comparison.
        CScriptParam* source = nullptr;
    };
    struct FlatBuilder;
    enum FlatState : uint8_t { FLAT_UNPREPARED, FLAT_UNUSED, FLAT_READY };
    void prepareFlat();
    bool emitFlat(FlatBuilder& builder, bool top);
    // False when a zero divisor ended the evaluation without value.
    bool runFlat(int32_t& result);

    // Expressions of integer constants, int variables and int array elements (no calls, no texts)
    // also get a tree of steps made for each operator and operand kind. A run first finds every
    // variable it names on the stack; when one is missing or of another kind the run takes the
    // flat program, so the tree's steps raise nothing but a zero divisor and a missing element,
    // and nothing they do can change the stack under them.
    struct Fast;
    struct FastNode;
    struct FastRun;
    struct FastProgram;
    struct FastDelete
    {
        void operator()(FastProgram* program) const;
    };
    void prepareFast();
    // getLong's value (kept for the line run) through the tree, or through the flat program when
    // a variable is not as the tree expects.
    int32_t runFastLong();
    static int32_t runFastLongOf(CScriptExpression& e) { return e.runFastLong(); }
    // Keeps the top expression's value for the line run, its flags applied.
    int32_t keepLong(int32_t v)
    {
        if (m_flags & (FLAG_COMPLEMENT | FLAG_NOT))
            return finishLong(v);
        m_cache.setLong(v);
        m_cachedFloat = false;
        return v;
    }
    static bool mayHoldText(CScriptParam* param);
    static constexpr const char* kIntDivideByZero = "integer divide by zero...";
    int32_t getLongSlow();
    // Applies the complement and not flags and caches the value.
    int32_t finishLong(int32_t v);

    // One evaluator over the number type: int32_t with wrap-around or float.
    template <class Numbers> std::optional<typename Numbers::Value> evaluate();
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
    FlatState m_flatState = FLAT_UNPREPARED;
    std::vector<FlatOp> m_flat;
    std::unique_ptr<FastProgram, FastDelete> m_fast;
    // runFastLong, or a runner of its own for a tree of one step on one variable.
    int32_t (*m_fastRun)(CScriptExpression&) = nullptr;
    // The same without keeping the value (evalPlain).
    int32_t (*m_fastPlain)(CScriptExpression&) = nullptr;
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

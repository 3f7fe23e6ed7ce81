// Expressions: evaluation of the compiled operands, written once over the script number types.
#include "zaririvo_lib/ScriptExpression.h"

#include "zaririvo_lib/ScriptBasicTypes.h"
#include "zaririvo_lib/ScriptIntOperators.h"
#include "zaririvo_lib/ScriptNumbers.h"
#include "zaririvo_lib/ScriptParamVar.h"
#include "zaririvo_lib/ScriptReference.h"
#include "zaririvo_lib/ScriptThread.h"

#include <cmath>
#include <optional>
#include <vector>

// The arithmetic of 32-bit script integers: wrap-around, and "%-" keeps the remainder's sign.
struct CScriptExpression::IntNumbers
{
    using Value = int32_t;
    static constexpr const char* kDivideByZero = kIntDivideByZero;
    static Value get(CScriptParam* p) { return p->getLong(); }
    static void set(CScriptParam* p, Value v) { p->setLong(v); }
    static Value fromInt(int32_t v) { return v; }
    static int32_t toInt(Value v) { return v; }
    static Value add(Value a, Value b) { return ScriptAdd(a, b); }
    static Value sub(Value a, Value b) { return ScriptSub(a, b); }
    static Value mul(Value a, Value b) { return ScriptMul(a, b); }
    static Value div(Value a, Value b) { return ScriptDiv(a, b); }
    static Value mod(Value a, Value b) { return ScriptMod(a, b); }
    static Value neg(Value a) { return ScriptNeg(a); }
    static Value modNeg(Value a, Value b) { return ScriptMod(a, b); }
};

// Single-precision arithmetic; the bitwise and logical operators work on the truncated integers.
struct CScriptExpression::FloatNumbers
{
    using Value = float;
    static constexpr const char* kDivideByZero = "float divide by zero...";
    static Value get(CScriptParam* p) { return p->getFloat(); }
    static void set(CScriptParam* p, Value v) { p->setFloat(v); }
    static Value fromInt(int32_t v) { return static_cast<float>(v); }
    static int32_t toInt(Value v) { return ScriptFloatToInt(v); }
    static Value add(Value a, Value b) { return a + b; }
    static Value sub(Value a, Value b) { return a - b; }
    static Value mul(Value a, Value b) { return a * b; }
    // evaluate turns a zero divisor away before calling this, so no infinity comes from dividing
    // by zero.
    static Value div(Value a, Value b) { return a / b; }
    // fmod gives the remainder the sign of the dividend: -7 and 3 leave -1, 7 and -3 leave 1.
    static Value mod(Value a, Value b) { return std::fmod(a, b); }
    static Value neg(Value a) { return -a; }
    // Here the remainder is negated, unlike in IntNumbers: 7 and 3 give -1.0.
    static Value modNeg(Value a, Value b) { return -std::fmod(a, b); }
};

// The cell and m_cachedFloat must change together, because the flag tells later reads which number
// type the cell holds.
void CScriptExpression::cv_setLong(int32_t value)
{
    m_cache.setLong(value);
    m_cachedFloat = false;
}

void CScriptExpression::cv_setFloat(float value)
{
    m_cache.setFloat(value);
    m_cachedFloat = true;
}

int32_t CScriptExpression::getLongSlow()
{
    if (!isValid())
        return 0;
    // This test comes before the cache and the integer run because the number type changes the
    // result: 1 / 2 * 4 is 2 in floats but 0 in integers. The truncation happens once, on the
    // finished value.
    if (m_flags & FLAG_FLOAT_EVAL)
        return ScriptFloatToInt(getFloat());
    // A kept value also keeps the side effects from repeating: an increment inside the expression
    // runs once, until clearCache empties the cell.
    if (m_cache.has())
        return cv_getLong();
    return treeLong(true);
}

float CScriptExpression::getFloatSlow()
{
    if (!isValid())
        return 0.0f;
    // A value kept by an earlier integer read answers here too, so the operands are not run again
    // in floats.
    if (m_cache.has())
        return cv_getFloat();
    return treeFloat(true);
}

int32_t CScriptExpression::treeLong(bool keep)
{
    if (!isValid())
        return 0;
    std::optional<int32_t> result = evaluate<IntNumbers>();
    // A zero divisor: no value, and nothing kept.
    if (!result)
        return 0;
    return finishLongRun(*result, keep);
}

float CScriptExpression::treeFloat(bool keep)
{
    if (!isValid())
        return 0.0f;
    std::optional<float> result = evaluate<FloatNumbers>();
    // Returning before finishFloat leaves the flags out, so FLAG_NOT cannot turn the failed 0 into
    // 1. With nothing kept, the next read evaluates again and raises the error again.
    if (!result)
        return 0.0f;
    return finishFloat(*result, keep);
}

float CScriptExpression::finishFloat(float v, bool keep)
{
    // The complement goes first, then the not. With both flags 5.0 becomes -6.0 and then 0.0,
    // while -1.0 becomes 0.0 and then 1.0.
    if (m_flags & FLAG_COMPLEMENT)
        v = static_cast<float>(~ScriptFloatToInt(v));
    if (m_flags & FLAG_NOT)
        v = (v == 0.0f) ? 1.0f : 0.0f;
    // The kept value already has the flags applied, so a read from the cache must not apply them a
    // second time.
    if (keep)
        cv_setFloat(v);
    return v;
}

// Operators 8 and 9 between two texts compare the texts' identity, as the scripts expect:
// a text equals only itself.
bool CScriptExpression::textsCompared(int32_t i, bool& equal)
{
    // Only at the first operator is the running value still the left operand itself. In "a == b ==
    // c" the second comparison has the 0 or 1 of the first on its left, which has no text.
    if (i != 1)
        return false;
    const char* left = m_operands[0]->getText();
    const char* right = left ? m_operands[1]->getText() : nullptr;
    if (!left || !right)
        return false;
    equal = left == right;
    return true;
}

// "=" into a text or a compound value copies the source's text or content; false leaves the
// assignment to the number views.
bool CScriptExpression::assignTyped(CScriptParam* target, CScriptParam* source)
{
    if (!target->isVarAccess())
        return false;
    auto* var = static_cast<CScriptParamVar*>(target);
    CScriptValue* value = nullptr;
    int32_t member = -1;
    // A member other than -1 means the access reaches a part of the value, and the copy below
    // works on whole values only.
    if (!var->findValue(nullptr, value, member) || member != -1)
        return false;
    // Values of every class but the simple numbers (arrays, class instances, serial buffers, maps,
    // timers...) copy their content from a whole variable; numbers go through the number views.
    if (value->isPlainNumber())
        return false;
    const bool text = value->isString();
    if (source->isVarAccess()) {
        auto* sourceVar = static_cast<CScriptParamVar*>(source);
        CScriptValue* from = nullptr;
        int32_t fromMember = -1;
        if (sourceVar->findValue(nullptr, from, fromMember) && fromMember == -1) {
            value->assignFrom(from);
            return true;
        }
    }
    // From here on the source is not a whole variable, and only a text can still take something
    // from it, through getText.
    if (!text)
        return false;
    if (const char* sourceText = source->getText()) {
        // The copy keeps the characters alive during setText, even if the source text points into
        // the target's own buffer.
        std::string copy = sourceText;
        value->setText(copy.c_str());
        return true;
    }
    return false;
}

template <class N> typename N::Value CScriptExpression::inList(typename N::Value v, CScriptParam* list)
{
    auto* expression = list->isExpression() ? static_cast<CScriptExpression*>(list) : nullptr;
    // A not or complement turns the whole parenthesis into one number, so such an expression is
    // compared as a single value.
    bool isList =
        expression && expression->isValid() && !(expression->m_flags & (FLAG_NOT | FLAG_COMPLEMENT));
    // One operator other than a comma makes the operand an ordinary value: "2 + 3" is matched as
    // 5, not as the elements 2 and 3.
    for (int32_t code : isList ? expression->m_operators : std::vector<int32_t>())
        isList = isList && code == SOP_COMMA;
    if (!isList)
        return N::fromInt(N::get(list) == v ? 1 : 0);
    bool found = false;
    // The read stands left of the "||" so that the elements after a match are evaluated too, with
    // their side effects. Swapping the two sides would stop reading at the first match.
    for (auto& element : expression->m_operands)
        found = (N::get(element.get()) == v) || found;
    return N::fromInt(found ? 1 : 0);
}

// 'a -> b': the stack entry of a now designates b's variable.
void CScriptExpression::assignReference(CScriptParam* target, CScriptParam* source)
{
    auto* left = target->isVarAccess() ? static_cast<CScriptParamVar*>(target) : nullptr;
    auto* right = source->isVarAccess() ? static_cast<CScriptParamVar*>(source) : nullptr;
    if (!left || !right) {
        ScriptRaiseError("reference assignments needs 2 vars (one on the left side, one on the right side), "
                         "what did you think ???...");
        return;
    }
    if (!g_pCurrentThread)
        return;
    CScriptValue* value = nullptr;
    int32_t member = -1;
    if (!right->findValue(nullptr, value, member))
        return;
    CScriptScope& stack = g_pCurrentThread->stack;
    // Only the variable index of the left side counts; a path behind it is not looked at.
    int32_t pos = stack.getCompiledPosition(left->getVariableIndex());
    CScriptValue** place = pos < 0 ? nullptr : stack.getValuePlace(pos);
    if (!place)
        return;
    // The old entry is released only after the new reference is in place, so the stack never
    // points at a released value.
    CScriptValue* old = *place;
    *place = new CScriptReference(value, member);
    if (old)
        old->release();
}

// Runs the operands strictly from left to right with one running value and no precedence; grouping
// comes from operands that are expressions themselves. The result is empty only after a zero
// divisor, and assignments made before it stay done.
template <class N> std::optional<typename N::Value> CScriptExpression::evaluate()
{
    using Value = typename N::Value;
    if (m_operands.empty())
        return Value(0);
    CScriptParam* first = m_operands[0].get();
    Value v = N::get(first);
    // The compound assignments: the new value of the left operand from its current one.
    auto assign = [&](Value value) {
        N::set(first, value);
        // Reading back makes the result what the target really holds, which can differ from the
        // number written if it stores another type.
        return N::get(first);
    };
    for (size_t i = 1; i < m_operands.size(); ++i) {
        CScriptParam* operand = m_operands[i].get();
        const int32_t code = m_operators[i - 1];
        bool equal = false;
        if (code == SOP_IN_LIST) {
            v = inList<N>(v, operand);
            continue;
        }
        if (code == SOP_REFERENCE) {
            assignReference(first, operand);
            v = N::get(first);
            continue;
        }
        // This must come before the operand is read as a number below, or a text or compound
        // source would be reduced to one.
        if (code == SOP_ASSIGN && assignTyped(first, operand)) {
            v = N::get(first);
            continue;
        }
        if ((code == SOP_EQUAL || code == SOP_NOT_EQUAL) && textsCompared(static_cast<int32_t>(i), equal)) {
            // The same text under SOP_NOT_EQUAL gives true == false, so 0; different texts give
            // false == false, so 1.
            v = N::fromInt(equal == (code == SOP_EQUAL) ? 1 : 0);
            continue;
        }
        // The right operand is read whatever the operator, so the logical ones do not
        // short-circuit: "0 && i++" still increments i.
        const Value o = N::get(operand);
        const bool divides = code == SOP_DIV || code == SOP_MOD || code == SOP_DIV_NEG ||
                             code == SOP_MOD_NEG || code == SOP_DIV_ASSIGN || code == SOP_MOD_ASSIGN;
        if (divides && o == Value(0)) {
            ScriptRaiseError(N::kDivideByZero);
            return std::nullopt;
        }
        const int32_t vi = N::toInt(v);
        const int32_t oi = N::toInt(o);
        switch (code) {
        case SOP_ADD:
            v = N::add(v, o);
            break;
        case SOP_SUB:
            v = N::sub(v, o);
            break;
        case SOP_MUL:
            v = N::mul(v, o);
            break;
        case SOP_DIV:
            v = N::div(v, o);
            break;
        case SOP_MOD:
            v = N::mod(v, o);
            break;
        case SOP_MUL_NEG:
            v = N::neg(N::mul(v, o));
            break;
        case SOP_DIV_NEG:
            v = N::neg(N::div(v, o));
            break;
        case SOP_MOD_NEG:
            v = N::modNeg(v, o);
            break;
        case SOP_EQUAL:
            v = N::fromInt(v == o);
            break;
        case SOP_NOT_EQUAL:
            v = N::fromInt(v != o);
            break;
        case SOP_GREATER:
            v = N::fromInt(v > o);
            break;
        case SOP_GREATER_EQUAL:
            v = N::fromInt(v >= o);
            break;
        case SOP_LESS:
            v = N::fromInt(v < o);
            break;
        case SOP_LESS_EQUAL:
            v = N::fromInt(v <= o);
            break;
        case SOP_ASSIGN:
            v = assign(o);
            break;
        case SOP_AND:
            v = N::fromInt(vi & oi);
            break;
        case SOP_OR:
            v = N::fromInt(vi | oi);
            break;
        case SOP_XOR:
            v = N::fromInt(vi ^ oi);
            break;
        // The running value stays, so "1, 2" yields 1; the right operand was read only for its
        // effects.
        case SOP_COMMA:
            break;
        case SOP_ADD_ASSIGN:
            // The sum starts from the left operand's current value, not from the running one. With
            // a = 1, b = 2 and c = 3, "a + b += c" stores 4 in a and yields 4.
            v = assign(N::add(N::get(first), o));
            break;
        case SOP_SUB_ASSIGN:
            v = assign(N::sub(N::get(first), o));
            break;
        case SOP_MUL_ASSIGN:
            v = assign(N::mul(N::get(first), o));
            break;
        case SOP_DIV_ASSIGN:
            v = assign(N::div(N::get(first), o));
            break;
        // These four read the left operand through its integer view, also in a float expression.
        case SOP_MOD_ASSIGN:
            v = assign(N::mod(N::fromInt(first->getLong()), o));
            break;
        case SOP_AND_ASSIGN:
            v = assign(N::fromInt(first->getLong() & oi));
            break;
        case SOP_OR_ASSIGN:
            v = assign(N::fromInt(first->getLong() | oi));
            break;
        case SOP_XOR_ASSIGN:
            v = assign(N::fromInt(first->getLong() ^ oi));
            break;
        // The second operand is read but its value is not used, and the result is the new value: 4
        // yields 5.
        case SOP_INCREMENT:
            v = assign(N::add(N::get(first), N::fromInt(1)));
            break;
        case SOP_DECREMENT:
            v = assign(N::sub(N::get(first), N::fromInt(1)));
            break;
        case SOP_LOGICAL_AND:
            // The test uses the integer views, so in a float expression 0.5 counts as false.
            v = N::fromInt((vi != 0 && oi != 0) ? 1 : 0);
            break;
        case SOP_LOGICAL_OR:
            v = N::fromInt((vi != 0 || oi != 0) ? 1 : 0);
            break;
        default:
            break;
        }
    }
    return v;
}

// The raw run: flags are not applied and nothing is kept in this expression's cache, and the
// caller sees a zero divisor as an empty result.
std::optional<int32_t> CScriptExpression::evaluateLong()
{
    return evaluate<IntNumbers>();
}

std::optional<float> CScriptExpression::evaluateFloat()
{
    return evaluate<FloatNumbers>();
}

// Whether the parameter may stand for a text when its getText is asked.
bool CScriptExpression::mayHoldText(CScriptParam* param)
{
    if (param->isExpression()) {
        auto* expression = static_cast<CScriptExpression*>(param);
        return expression->isValid() && expression->getOperandCount() == 1 &&
               !(expression->getFlags() & (CScriptExpression::FLAG_NOT | CScriptExpression::FLAG_COMPLEMENT));
    }
    // Anything but a literal value counts as a possible text, so the answer errs towards yes.
    return dynamic_cast<CScriptParamValue*>(param) == nullptr;
}

bool CScriptExpression::resolve(CScriptLabelTable* labels)
{
    bool all = true;
    // The call stands left of the "&&" so that the remaining operands are resolved even after one
    // has failed.
    for (auto& operand : m_operands)
        all = operand->resolve(labels) && all;
    return all;
}

void CScriptExpression::forEach(ScriptParamVisitor visitor, void* user)
{
    visitor(this, user);
    for (auto& operand : m_operands)
        operand->forEach(visitor, user);
}

void CScriptExpression::clearCache()
{
    m_cache.clear();
    // Nested expressions keep values of their own; clearing only the outer one would rebuild it
    // from stale parts.
    for (auto& operand : m_operands)
        operand->clearCache();
}

void CScriptExpression::collectCaches(CScriptCacheList& list)
{
    // The list receives the cell's address, so it must not be used after this expression is gone.
    list.cells.push_back(&m_cache);
    for (auto& operand : m_operands)
        operand->collectCaches(list);
}

const char* CScriptExpression::getText()
{
    // A single operand without flags passes its text through; an operator or a flag makes the
    // result a number, which has none.
    if (!isValid() || m_operands.size() != 1 || (m_flags & (FLAG_NOT | FLAG_COMPLEMENT)))
        return nullptr;
    return m_operands[0]->getText();
}

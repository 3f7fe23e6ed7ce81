// The meaning of each operator on script integers, written once for every integer evaluator.
#pragma once
#include "zaririvo_lib/ScriptExpression.h"
#include "zaririvo_lib/ScriptNumbers.h"

#include <cstdint>

// Defines the result of each script operator on 32-bit integers as templates chosen by operator
// code, so an evaluator that knows the operator at compile time pays for no switch. Operators that
// assign nothing go through ScriptIntApplied, assigning ones through ScriptIntAssigned, and the
// Any variants dispatch a run-time code to the same templates through the two operator lists. None
// of them tests the divisor: a caller has to use ScriptOperatorDivides, or its own knowledge of
// the code, to refuse a zero right operand beforehand.
constexpr bool ScriptOperatorDivides(int32_t code)
{
    return code == SOP_DIV || code == SOP_MOD || code == SOP_DIV_NEG || code == SOP_MOD_NEG ||
           code == SOP_DIV_ASSIGN || code == SOP_MOD_ASSIGN;
}

// Relies on the order of the operator codes: everything from SOP_ADD_ASSIGN to SOP_DECREMENT must
// be an assignment, while SOP_ASSIGN lies outside that test and is compared by itself.
constexpr bool ScriptOperatorAssigns(int32_t code)
{
    return code == SOP_ASSIGN || (code >= SOP_ADD_ASSIGN && code <= SOP_DECREMENT);
}

// The value of "v Op o" for an operator that assigns nothing; the caller refuses a zero divisor.
template <int32_t Op> inline int32_t ScriptIntApplied(int32_t v, int32_t o)
{
    // Both operands are already evaluated here, so the logical operators can't skip the right one.
    // The NEG forms negate product and quotient but not the remainder, which agrees with C
    // arithmetic on a negated right operand: 7 * -2 is -14, 7 / -2 is -3, yet 7 % -2 is 1, just
    // like 7 % 2. An operator without a branch of its own compiles silently and behaves like the
    // comma, so a new one needs its branch here as well as its entry in the list.
    if constexpr (Op == SOP_ADD)
        return ScriptAdd(v, o);
    else if constexpr (Op == SOP_SUB)
        return ScriptSub(v, o);
    else if constexpr (Op == SOP_MUL)
        return ScriptMul(v, o);
    else if constexpr (Op == SOP_DIV)
        return ScriptDiv(v, o);
    else if constexpr (Op == SOP_MOD || Op == SOP_MOD_NEG)
        return ScriptMod(v, o);
    else if constexpr (Op == SOP_MUL_NEG)
        return ScriptNeg(ScriptMul(v, o));
    else if constexpr (Op == SOP_DIV_NEG)
        return ScriptNeg(ScriptDiv(v, o));
    else if constexpr (Op == SOP_EQUAL)
        return v == o;
    else if constexpr (Op == SOP_NOT_EQUAL)
        return v != o;
    else if constexpr (Op == SOP_GREATER)
        return v > o;
    else if constexpr (Op == SOP_GREATER_EQUAL)
        return v >= o;
    else if constexpr (Op == SOP_LESS)
        return v < o;
    else if constexpr (Op == SOP_LESS_EQUAL)
        return v <= o;
    else if constexpr (Op == SOP_AND)
        return v & o;
    else if constexpr (Op == SOP_OR)
        return v | o;
    else if constexpr (Op == SOP_XOR)
        return v ^ o;
    else if constexpr (Op == SOP_LOGICAL_AND)
        return (v != 0 && o != 0) ? 1 : 0;
    else if constexpr (Op == SOP_LOGICAL_OR)
        return (v != 0 || o != 0) ? 1 : 0;
    else
        return v; // the comma: the left value stays
}

// The new value of an assignment's target from its current value and the right operand.
template <int32_t Op> inline int32_t ScriptIntAssigned(int32_t current, int32_t o)
{
    // SOP_ASSIGN ignores the current value, and increment and decrement ignore o: with current 5
    // and o 9, SOP_INCREMENT gives 6. The last branch takes every code not named above it, so an
    // assignment added without a branch would decrement.
    if constexpr (Op == SOP_ASSIGN)
        return o;
    else if constexpr (Op == SOP_ADD_ASSIGN)
        return ScriptAdd(current, o);
    else if constexpr (Op == SOP_SUB_ASSIGN)
        return ScriptSub(current, o);
    else if constexpr (Op == SOP_MUL_ASSIGN)
        return ScriptMul(current, o);
    else if constexpr (Op == SOP_DIV_ASSIGN)
        return ScriptDiv(current, o);
    else if constexpr (Op == SOP_MOD_ASSIGN)
        return ScriptMod(current, o);
    else if constexpr (Op == SOP_AND_ASSIGN)
        return current & o;
    else if constexpr (Op == SOP_OR_ASSIGN)
        return current | o;
    else if constexpr (Op == SOP_XOR_ASSIGN)
        return current ^ o;
    else if constexpr (Op == SOP_INCREMENT)
        return ScriptAdd(current, 1);
    else
        return ScriptSub(current, 1);
}

// X(op) for every operator that assigns nothing, and for every assigning one.
#define KM_SCRIPT_INT_OPERATORS(X)                                                                           \
    X(SOP_ADD)                                                                                               \
    X(SOP_SUB) X(SOP_MUL) X(SOP_DIV) X(SOP_MOD) X(SOP_MUL_NEG) X(SOP_DIV_NEG) X(SOP_MOD_NEG) X(SOP_EQUAL)    \
        X(SOP_NOT_EQUAL) X(SOP_GREATER) X(SOP_GREATER_EQUAL) X(SOP_LESS) X(SOP_LESS_EQUAL) X(SOP_AND)        \
            X(SOP_OR) X(SOP_XOR) X(SOP_COMMA) X(SOP_LOGICAL_AND) X(SOP_LOGICAL_OR)
// Must name the same operators that ScriptOperatorAssigns accepts. One left out would reach the
// default of ScriptIntAssignedAny and act as a plain assignment.
#define KM_SCRIPT_INT_ASSIGNMENTS(X)                                                                         \
    X(SOP_ASSIGN)                                                                                            \
    X(SOP_ADD_ASSIGN) X(SOP_SUB_ASSIGN) X(SOP_MUL_ASSIGN) X(SOP_DIV_ASSIGN) X(SOP_MOD_ASSIGN)                \
        X(SOP_AND_ASSIGN) X(SOP_OR_ASSIGN) X(SOP_XOR_ASSIGN) X(SOP_INCREMENT) X(SOP_DECREMENT)

// The same for an operator code known only at run time; other codes leave v (or o) as it is.
inline int32_t ScriptIntAppliedAny(int32_t code, int32_t v, int32_t o)
{
    switch (code) {
// Defined only around this switch, because the next function needs the same macro name with the
// other template. An operator listed twice would be a duplicate case label and fail to compile.
#define KM_CASE(op)                                                                                          \
    case op:                                                                                                 \
        return ScriptIntApplied<op>(v, o);
        KM_SCRIPT_INT_OPERATORS(KM_CASE)
#undef KM_CASE
    default:
        // An assigning code ends up here too: SOP_ADD_ASSIGN with 5 and 3 gives 5, not 8, so
        // callers must separate the two groups first.
        return v;
    }
}

inline int32_t ScriptIntAssignedAny(int32_t code, int32_t current, int32_t o)
{
    switch (code) {
#define KM_CASE(op)                                                                                          \
    case op:                                                                                                 \
        return ScriptIntAssigned<op>(current, o);
        KM_SCRIPT_INT_ASSIGNMENTS(KM_CASE)
#undef KM_CASE
    default:
        // A code that assigns nothing stores the right operand: SOP_ADD with current 5 and o 3
        // gives 3.
        return o;
    }
}

// Expressions: the compiled form a running thread evaluates, one program of steps per number type.
#include "zaririvo_lib/ScriptExpression.h"

#include "zaririvo_lib/ScriptArray.h"
#include "zaririvo_lib/ScriptBasicTypes.h"
#include "zaririvo_lib/ScriptContext.h"
#include "zaririvo_lib/ScriptFuncCall.h"
#include "zaririvo_lib/ScriptFunctionTable.h"
#include "zaririvo_lib/ScriptIntOperators.h"
#include "zaririvo_lib/ScriptNumbers.h"
#include "zaririvo_lib/ScriptParamVar.h"
#include "zaririvo_lib/ScriptReference.h"
#include "zaririvo_lib/ScriptScope.h"
#include "zaririvo_lib/ScriptThread.h"

#include <algorithm>
#include <array>
#include <bit>
#include <type_traits>
#include <cmath>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// A program is the operand tree of one expression evaluated in one number type, as evaluate()
// walks it: every nested expression, element index and flag inlined, each step one operator with
// its operands fused in (a constant, a whole stack variable, a register). Steps read and write the
// values they reach without virtual calls when those are int or float cells and through the
// values' own operations otherwise, so a program makes the reads, writes and raises evaluate()
// makes, in the same order. Programs run only inside a km try: every raise ends the line, so no
// step goes on after one. What a program cannot express runs through evaluate(): operands that are
// no constant, variable, element or expression (calls, texts of other kinds, member paths) are
// asked for their number, and nodes with lists, references or assignments into what is no variable
// or element are evaluated whole; a node whose target or compared variable turns out to hold no
// number is handed over whole before anything of it has run.

namespace {

enum Mode : uint8_t { MI, MF };
enum Src : uint8_t { SK, SV, SR };

constexpr int32_t kMaxRegisters = 32;
// A variable's place is its slot's byte offset: locals from the stack's end (negative), globals
// from its start.
constexpr int64_t kStride = static_cast<int64_t>(CScriptScope::valueSlotStride());
// Stacks deeper than this are left to evaluate(), which bounds what a program that finds its stack
// shrunk copies (see resume).
constexpr int64_t kMaxPlaces = int64_t(1) << 16;

using StepFn = uint64_t (*)(const CScriptCodeStep* step, const char* slots, const char* end, uint32_t* regs);

// A step: its function (CScriptCodeStep), its code and operands. Registers hold an integer's or a
// float's bits.
struct Op : CScriptCodeStep
{
    uint16_t code = 0;
    uint8_t dst = 0;
    // The operator of a generic step, the flags a step applies, or a step's variant.
    uint8_t sub = 0;
    // Operands: a constant's bits, a variable's place (see placeOf) or a register; a jump's target.
    int32_t a = 0;
    int32_t b = 0;
    // The variable a step writes, checks or indexes.
    int32_t c = 0;
    // The array a binary step with an element operand indexes.
    int32_t d = 0;
    // The expression (or parameter) a step hands to the general evaluation; a member call's line.
    void* p = nullptr;
    // A member call's direct routine (CScriptIntMember).
    const void* q = nullptr;
};

enum FixedCode : uint16_t {
    // Returns register 0.
    OC_END,
    OC_MOVE_IK,
    OC_MOVE_IV,
    OC_MOVE_FK,
    OC_MOVE_FV,
    // R[dst].i = the float R[a] cut to an integer.
    OC_TO_INT,
    // The complement and not flags (sub) of a nested expression.
    OC_FLAGS_I,
    OC_FLAGS_F,
    // R[dst] = the number parameter p answers; the second pair then goes on at a.
    OC_FALLBACK_I,
    OC_FALLBACK_F,
    OC_FALLBACK_ON_I,
    OC_FALLBACK_ON_F,
    // R[dst] = evaluate() of expression p; sub 1: then on at a.
    OC_DELEGATE_I,
    OC_DELEGATE_F,
    // Variable c holds something that takes a typed assignment, or compares as a text: on at a.
    OC_CHECK_ASSIGN,
    OC_CHECK_TEXT,
    // Array variable c holds no value: on at a (sub 0: the element reads 0 into R[dst]).
    OC_GUARD_NULL,
    // Reads the place of variable c (raises outside the stack).
    OC_TARGET_VAR,
    // The element a (sub: SV or SR) of array c, read before the right side of its assignment: on
    // at b when the array holds no value or (sub bit kTyped) the element takes a typed assignment;
    // p: the index expression to keep its value for the general evaluation.
    OC_ELEM_TARGET,
    // A call of a registered member with a direct routine: call p, object the variable c, routine
    // q. Enter: the value the call keeps for the line run, when it has one, goes into R[dst], on at
    // a; an object the routine does not take hands the call to its general run (on at b); else
    // R[dst] and R[dst + 1] hold the object. The arguments then go into R[a] on (in the order the
    // member reads them), and run calls the routine: R[dst] = its result, kept by the call.
    OC_CALL_ENTER_I,
    OC_CALL_ENTER_F,
    OC_CALL_RUN_I,
    OC_CALL_RUN_F,
    // The same call when its arguments only read (the sub of them are in R[a] on already): a value
    // the call keeps is taken, an object the routine does not take hands the call to its general
    // run (on at b), else the routine runs.
    OC_CALL_I,
    OC_CALL_F,
    OC_FIXED_COUNT
};

constexpr uint8_t kTyped = 0x80;
// An element assignment whose target a step looked for before the right side ran.
constexpr uint8_t kWalked = 0x40;
// A binary step whose value "=" stores into variable c (the assignment step folded in).
constexpr uint8_t kStore = 0x01;

constexpr int32_t kOperatorSlots = SOP_IN_LIST;

constexpr uint16_t binCode(int32_t mode, int32_t sop, int32_t left, int32_t right)
{
    return static_cast<uint16_t>(OC_FIXED_COUNT + ((mode * kOperatorSlots + sop) * 3 + left) * 3 + right);
}
constexpr uint16_t kAssignBase = binCode(2, 0, 0, 0);
constexpr uint16_t assignCode(int32_t mode, int32_t sop, int32_t source)
{
    return static_cast<uint16_t>(kAssignBase + (mode * kOperatorSlots + sop) * 3 + source);
}
constexpr uint16_t kTextBase = assignCode(2, 0, 0);
constexpr uint16_t textCode(int32_t mode, bool notEqual, int32_t right)
{
    return static_cast<uint16_t>(kTextBase + (mode * 2 + (notEqual ? 1 : 0)) * 3 + right);
}
constexpr uint16_t kElementBase = textCode(2, false, 0);
constexpr uint16_t elementCode(int32_t mode, int32_t index)
{
    return static_cast<uint16_t>(kElementBase + mode * 3 + index);
}
constexpr uint16_t kElementAssignBase = elementCode(2, 0);
constexpr uint16_t elementAssignCode(int32_t mode, int32_t index, int32_t source)
{
    return static_cast<uint16_t>(kElementAssignBase + (mode * 3 + index) * 3 + source);
}
constexpr uint16_t kElementBinaryBase = elementAssignCode(2, 0, 0);
// A binary step whose right operand is element (index: the variable b) of array d, its left one a
// variable or a register.
constexpr uint16_t elementBinaryCode(int32_t mode, int32_t sop, int32_t left)
{
    return static_cast<uint16_t>(kElementBinaryBase + (mode * kOperatorSlots + sop) * 2 + (left == SR ? 1 : 0));
}
constexpr uint16_t kCodeCount = elementBinaryCode(2, 0, SV);

constexpr bool divides(int32_t code)
{
    return ScriptOperatorDivides(code);
}

constexpr bool assigns(int32_t code)
{
    return ScriptOperatorAssigns(code);
}

// ---- values ----

inline int32_t intCell(const CScriptValue* v)
{
    return static_cast<const CScriptIntValue*>(v)->cell();
}

inline void setIntCell(CScriptValue* v, int32_t n)
{
    static_cast<CScriptIntValue*>(v)->setCell(n);
}

inline float floatCell(const CScriptValue* v)
{
    return static_cast<const CScriptFloatValue*>(v)->cell();
}

inline void setFloatCell(CScriptValue* v, float f)
{
    static_cast<CScriptFloatValue*>(v)->setCell(f);
}

// The cell a whole-value reference designates, else null.
inline CScriptValue* referencedCell(CScriptValue* v)
{
    if (!v->isScriptReference())
        return nullptr;
    const auto* reference = static_cast<const CScriptReference*>(v);
    CScriptValue* target = reference->getTarget();
    if (!target || reference->getMemberIndex() != -1 || target->cellKind() == CScriptValue::CELL_NONE)
        return nullptr;
    return target;
}

// A variable whose text is null (so "==" compares numbers) and which "=" fills through its number
// views: no value, a cell, or a whole-value reference to a cell.
inline bool holdsNumber(CScriptValue* v)
{
    return !v || v->cellKind() != CScriptValue::CELL_NONE || referencedCell(v);
}

// The integer and float views of a variable, as getLong and getFloat of its access read them.
[[gnu::noinline]] int32_t readIntSlow(CScriptValue* v)
{
    if (!v)
        return 0;
    if (v->isFloatCell())
        return ScriptFloatToInt(floatCell(v));
    if (CScriptValue* cell = referencedCell(v))
        return cell->isIntCell() ? intCell(cell) : ScriptFloatToInt(floatCell(cell));
    return v->getValue();
}

[[gnu::always_inline]] inline int32_t readInt(CScriptValue* v)
{
    if (v && v->isIntCell()) [[likely]]
        return intCell(v);
    return readIntSlow(v);
}

[[gnu::noinline]] float readFloatSlow(CScriptValue* v)
{
    if (!v)
        return 0.0f;
    if (v->isIntCell())
        return static_cast<float>(intCell(v));
    if (CScriptValue* cell = referencedCell(v))
        return cell->isFloatCell() ? floatCell(cell) : static_cast<float>(intCell(cell));
    return v->getFloatValue();
}

[[gnu::always_inline]] inline float readFloat(CScriptValue* v)
{
    if (v && v->isFloatCell()) [[likely]]
        return floatCell(v);
    return readFloatSlow(v);
}

template <Mode M> inline auto readValue(CScriptValue* v)
{
    if constexpr (M == MI)
        return readInt(v);
    else
        return readFloat(v);
}

// Stores a number into a variable and reads it back, as an assignment's set and get do.
[[gnu::noinline]] int32_t storeIntSlow(CScriptValue* v, int32_t n)
{
    if (!v)
        return 0;
    CScriptValue* cell = v->cellKind() != CScriptValue::CELL_NONE ? v : referencedCell(v);
    if (!cell) {
        v->setValue(n);
        return v->getValue();
    }
    if (cell->isIntCell()) {
        setIntCell(cell, n);
        return n;
    }
    const float f = static_cast<float>(n);
    setFloatCell(cell, f);
    return ScriptFloatToInt(f);
}

[[gnu::noinline]] float storeFloatSlow(CScriptValue* v, float f)
{
    if (!v)
        return 0.0f;
    CScriptValue* cell = v->cellKind() != CScriptValue::CELL_NONE ? v : referencedCell(v);
    if (!cell) {
        v->setFloatValue(f);
        return v->getFloatValue();
    }
    if (cell->isFloatCell()) {
        setFloatCell(cell, f);
        return f;
    }
    const int32_t n = ScriptFloatToInt(f);
    setIntCell(cell, n);
    return static_cast<float>(n);
}

// ---- operators ----

template <int32_t Op> inline float floatApplied(float v, float o)
{
    if constexpr (Op == SOP_ADD)
        return v + o;
    else if constexpr (Op == SOP_SUB)
        return v - o;
    else if constexpr (Op == SOP_MUL)
        return v * o;
    else if constexpr (Op == SOP_DIV)
        return v / o;
    else if constexpr (Op == SOP_MOD)
        return std::fmod(v, o);
    else if constexpr (Op == SOP_MUL_NEG)
        return -(v * o);
    else if constexpr (Op == SOP_DIV_NEG)
        return -(v / o);
    else if constexpr (Op == SOP_MOD_NEG)
        return -std::fmod(v, o);
    else if constexpr (Op == SOP_EQUAL)
        return v == o ? 1.0f : 0.0f;
    else if constexpr (Op == SOP_NOT_EQUAL)
        return v != o ? 1.0f : 0.0f;
    else if constexpr (Op == SOP_GREATER)
        return v > o ? 1.0f : 0.0f;
    else if constexpr (Op == SOP_GREATER_EQUAL)
        return v >= o ? 1.0f : 0.0f;
    else if constexpr (Op == SOP_LESS)
        return v < o ? 1.0f : 0.0f;
    else if constexpr (Op == SOP_LESS_EQUAL)
        return v <= o ? 1.0f : 0.0f;
    else if constexpr (Op == SOP_AND)
        return static_cast<float>(ScriptFloatToInt(v) & ScriptFloatToInt(o));
    else if constexpr (Op == SOP_OR)
        return static_cast<float>(ScriptFloatToInt(v) | ScriptFloatToInt(o));
    else if constexpr (Op == SOP_XOR)
        return static_cast<float>(ScriptFloatToInt(v) ^ ScriptFloatToInt(o));
    else if constexpr (Op == SOP_LOGICAL_AND)
        return (ScriptFloatToInt(v) != 0 && ScriptFloatToInt(o) != 0) ? 1.0f : 0.0f;
    else if constexpr (Op == SOP_LOGICAL_OR)
        return (ScriptFloatToInt(v) != 0 || ScriptFloatToInt(o) != 0) ? 1.0f : 0.0f;
    else
        return v; // the comma: the left value stays
}

// The new value of a float assignment's target. "%=", "&=", "|=" and "^=" read the target through
// its integer view, as evaluate() does.
inline float floatAssigned(int32_t code, CScriptValue* target, float o)
{
    switch (code) {
    case SOP_ASSIGN:
        return o;
    case SOP_ADD_ASSIGN:
        return readFloat(target) + o;
    case SOP_SUB_ASSIGN:
        return readFloat(target) - o;
    case SOP_MUL_ASSIGN:
        return readFloat(target) * o;
    case SOP_DIV_ASSIGN:
        return readFloat(target) / o;
    case SOP_MOD_ASSIGN:
        return std::fmod(static_cast<float>(readInt(target)), o);
    case SOP_AND_ASSIGN:
        return static_cast<float>(readInt(target) & ScriptFloatToInt(o));
    case SOP_OR_ASSIGN:
        return static_cast<float>(readInt(target) | ScriptFloatToInt(o));
    case SOP_XOR_ASSIGN:
        return static_cast<float>(readInt(target) ^ ScriptFloatToInt(o));
    case SOP_INCREMENT:
        return readFloat(target) + 1.0f;
    default:
        return readFloat(target) - 1.0f;
    }
}

// An assignment into a variable (or element) target: its new value from the current one, stored,
// and read back.
template <Mode M, int32_t Operator> [[gnu::always_inline]] inline auto assigned(CScriptValue* target, auto o)
{
    if constexpr (M == MI) {
        if (target && target->isIntCell()) [[likely]] {
            int32_t n = o;
            if constexpr (Operator != SOP_ASSIGN)
                n = ScriptIntAssigned<Operator>(intCell(target), o);
            setIntCell(target, n);
            return n;
        }
        return storeIntSlow(target,
                            Operator == SOP_ASSIGN ? o : ScriptIntAssignedAny(Operator, readInt(target), o));
    } else {
        if (target && target->isFloatCell()) [[likely]] {
            const float f = Operator == SOP_ASSIGN ? o : floatAssigned(Operator, target, o);
            setFloatCell(target, f);
            return f;
        }
        return storeFloatSlow(target, floatAssigned(Operator, target, o));
    }
}

template <Mode M> inline auto assignedAny(int32_t code, CScriptValue* target, auto o)
{
    if constexpr (M == MI)
        return storeIntSlow(target, code == SOP_ASSIGN ? o : ScriptIntAssignedAny(code, readInt(target), o));
    else
        return storeFloatSlow(target, floatAssigned(code, target, o));
}

[[gnu::noinline, gnu::cold]] void raiseDivide(Mode mode)
{
    ScriptRaiseError(mode == MI ? "integer divide by zero..." : "float divide by zero...");
}

// ---- running ----

// Every step gets the stack's value slots and their end (reloaded after anything that may change
// the stack) and the registers, does its work and calls the next step in tail position; the last
// one returns register 0.
#define KM_STEP_ARGS                                                                                         \
    const CScriptCodeStep *step, [[maybe_unused]] const char *slots, [[maybe_unused]] const char *end,       \
        uint32_t *regs
#define KM_NEXT return op[1].fn(op + 1, slots, end, regs)
// The step as what it is.
#define KM_OP const Op* op = static_cast<const Op*>(step)
#define KM_JUMP(to) return op[to].fn(op + (to), slots, end, regs)

// The raise of a read outside the stack (as the access's read raises it).
[[gnu::noinline, gnu::cold]] CScriptValue* outside(int32_t place)
{
    const int32_t index = place < 0 ? static_cast<int32_t>(-place / kStride - 1)
                                    : static_cast<int32_t>(place / kStride) + SCRIPT_LOOSE_INDEX;
    return g_pCurrentThread->stack.valueAtCompiledIndex(index);
}

[[gnu::always_inline]] inline CScriptValue* varAt(int32_t place, const char* slots, const char* end)
{
    const uint64_t bytes = static_cast<uint64_t>(end - slots);
    const int64_t at = int64_t(place) + (int64_t(bytes) & int64_t(place >> 31));
    if (uint64_t(at) >= bytes) [[unlikely]]
        return outside(place);
    return *reinterpret_cast<CScriptValue* const*>(slots + at);
}

#define KM_VAR(place) varAt(place, slots, end)

template <Mode M, Src S>
[[gnu::always_inline]] inline auto operandOf(int32_t x, const char* slots, const char* end,
                                             const uint32_t* regs)
{
    if constexpr (S == SK) {
        if constexpr (M == MI)
            return x;
        else
            return std::bit_cast<float>(x);
    } else if constexpr (S == SR) {
        if constexpr (M == MI)
            return static_cast<int32_t>(regs[x]);
        else
            return std::bit_cast<float>(regs[x]);
    } else {
        return readValue<M>(varAt(x, slots, end));
    }
}

#define KM_OPERAND(M, S, x) operandOf<M, S>(x, slots, end, regs)

// A number of the mode as a register holds it (converted to the mode first).
template <Mode M> [[gnu::always_inline]] inline uint32_t valueBits(auto value)
{
    if constexpr (M == MI)
        return static_cast<uint32_t>(static_cast<int32_t>(value));
    else
        return std::bit_cast<uint32_t>(static_cast<float>(value));
}

// Stores a number of the mode into a register.
template <Mode M> [[gnu::always_inline]] inline void put(uint32_t* regs, int32_t reg, auto value)
{
    regs[reg] = valueBits<M>(value);
}

// Element n of an array value, as a running access walks to it; the walk's raise when there is none.
[[gnu::always_inline]] inline CScriptValue* elementOf(CScriptValue* array, int32_t n)
{
    if (array->isScriptArray()) {
        if (CScriptValue* element = static_cast<CScriptArray*>(array)->elementAt(n)) [[likely]]
            return element;
    }
    return CScriptParamVar::runningElement(array, n);
}

template <Mode M> using Number = std::conditional_t<M == MI, int32_t, float>;

// An operator on two numbers of the mode.
template <Mode M, int32_t Operator> [[gnu::always_inline]] inline Number<M> appliedAs(Number<M> v, Number<M> o)
{
    if constexpr (M == MI)
        return ScriptIntApplied<Operator>(v, o);
    else
        return floatApplied<Operator>(v, o);
}

// The same for an operator known only at run time.
template <Mode M> inline Number<M> appliedAny(int32_t code, Number<M> v, Number<M> o)
{
    if constexpr (M == MI) {
        return ScriptIntAppliedAny(code, v, o);
    } else {
        switch (code) {
#define KM_CASE(op)                                                                                          \
    case op:                                                                                                 \
        return floatApplied<op>(v, o);
            KM_SCRIPT_INT_OPERATORS(KM_CASE)
#undef KM_CASE
        default:
            return v;
        }
    }
}

// The value at a place the program names. A program starts only when every place it names lies
// on the stack, and after a step that may have changed the stack it goes on with slots that answer
// null for every place no longer there (see resume), so the fast steps read without a bound check.
[[gnu::always_inline]] inline CScriptValue* fastValue(int32_t place, const char* slots, const char* end)
{
    const char* base = place < 0 ? end : slots;
    return *reinterpret_cast<CScriptValue* const*>(base + place);
}

// The same for a step whose places are all locals (Lc): read from the stack's end, whatever the
// place's sign says.
template <bool Lc>
[[gnu::always_inline]] inline CScriptValue* placeValue(int32_t place, const char* slots, const char* end)
{
    if constexpr (Lc)
        return *reinterpret_cast<CScriptValue* const*>(end + place);
    else
        return fastValue(place, slots, end);
}

// The cell a value is or designates as a whole-value reference; null for anything else.
[[gnu::always_inline]] inline CScriptValue* cellOf(CScriptValue* v)
{
    if (!v) [[unlikely]]
        return nullptr;
    if (v->cellKind() != CScriptValue::CELL_NONE) [[likely]]
        return v;
    return referencedCell(v);
}

// The cell a place's value is or designates as a whole-value reference; null for anything else.
template <bool Lc = false>
[[gnu::always_inline]] inline CScriptValue* fastCell(int32_t place, const char* slots, const char* end)
{
    return cellOf(placeValue<Lc>(place, slots, end));
}

// The cell kind a number of the mode is kept in.
template <Mode M> constexpr CScriptValue::Cell kModeCell = M == MI ? CScriptValue::CELL_INT : CScriptValue::CELL_FLOAT;

// A cell's number view in the mode, as getValue and getFloatValue answer it.
template <Mode M> [[gnu::always_inline]] inline Number<M> cellValue(const CScriptValue* cell)
{
    if constexpr (M == MI) {
        if (cell->isIntCell()) [[likely]]
            return intCell(cell);
        return ScriptFloatToInt(floatCell(cell));
    } else {
        if (cell->isFloatCell()) [[likely]]
            return floatCell(cell);
        return static_cast<float>(intCell(cell));
    }
}

// Stores a number into a cell and reads it back, as setValue (setFloatValue) and getValue
// (getFloatValue) do.
template <Mode M> [[gnu::always_inline]] inline Number<M> storeCell(CScriptValue* cell, Number<M> n)
{
    if constexpr (M == MI) {
        if (cell->isIntCell()) [[likely]] {
            setIntCell(cell, n);
            return n;
        }
        const float f = static_cast<float>(n);
        setFloatCell(cell, f);
        return ScriptFloatToInt(f);
    } else {
        if (cell->isFloatCell()) [[likely]] {
            setFloatCell(cell, n);
            return n;
        }
        const int32_t i = ScriptFloatToInt(n);
        setIntCell(cell, i);
        return static_cast<float>(i);
    }
}

// The new value of an assignment into a cell from its current one.
template <Mode M, int32_t Operator>
[[gnu::always_inline]] inline Number<M> cellAssigned(const CScriptValue* cell, Number<M> o)
{
    if constexpr (Operator == SOP_ASSIGN) {
        return o;
    } else if constexpr (M == MI) {
        return ScriptIntAssigned<Operator>(cellValue<MI>(cell), o);
    } else {
        // "%=", "&=", "|=" and "^=" read the target through its integer view.
        if constexpr (Operator == SOP_ADD_ASSIGN)
            return cellValue<MF>(cell) + o;
        else if constexpr (Operator == SOP_SUB_ASSIGN)
            return cellValue<MF>(cell) - o;
        else if constexpr (Operator == SOP_MUL_ASSIGN)
            return cellValue<MF>(cell) * o;
        else if constexpr (Operator == SOP_DIV_ASSIGN)
            return cellValue<MF>(cell) / o;
        else if constexpr (Operator == SOP_MOD_ASSIGN)
            return std::fmod(static_cast<float>(cellValue<MI>(cell)), o);
        else if constexpr (Operator == SOP_AND_ASSIGN)
            return static_cast<float>(cellValue<MI>(cell) & ScriptFloatToInt(o));
        else if constexpr (Operator == SOP_OR_ASSIGN)
            return static_cast<float>(cellValue<MI>(cell) | ScriptFloatToInt(o));
        else if constexpr (Operator == SOP_XOR_ASSIGN)
            return static_cast<float>(cellValue<MI>(cell) ^ ScriptFloatToInt(o));
        else if constexpr (Operator == SOP_INCREMENT)
            return cellValue<MF>(cell) + 1.0f;
        else
            return cellValue<MF>(cell) - 1.0f;
    }
}

template <Mode M> inline Number<M> cellAssignedAny(int32_t code, const CScriptValue* cell, Number<M> o)
{
    switch (code) {
#define KM_CASE(op)                                                                                          \
    case op:                                                                                                 \
        return cellAssigned<M, op>(cell, o);
        KM_SCRIPT_INT_ASSIGNMENTS(KM_CASE)
#undef KM_CASE
    default:
        return o;
    }
}

// The cell of the mode's kind a value is or designates as a whole-value reference (as functions
// hand their results back through reference parameters); null for anything else.
template <Mode M> [[gnu::always_inline]] inline CScriptValue* modeCellOf(CScriptValue* v)
{
    if (!v) [[unlikely]]
        return nullptr;
    if (v->cellKind() == kModeCell<M>) [[likely]]
        return v;
    if (!v->isScriptReference())
        return nullptr;
    const auto* reference = static_cast<const CScriptReference*>(v);
    CScriptValue* target = reference->getTarget();
    if (target && reference->getMemberIndex() == -1 && target->cellKind() == kModeCell<M>) [[likely]]
        return target;
    return nullptr;
}

// A cell's number in the mode when the cell (or the cell a whole-value reference designates) keeps
// that mode's number, looked at first: the other cells take the longer way.
template <Mode M> [[gnu::always_inline]] inline bool valueOf(CScriptValue* v, Number<M>& out)
{
    if (CScriptValue* same = modeCellOf<M>(v)) [[likely]] {
        if constexpr (M == MI)
            out = intCell(same);
        else
            out = floatCell(same);
        return true;
    }
    const CScriptValue* cell = cellOf(v);
    if (!cell) [[unlikely]]
        return false;
    out = cellValue<M>(cell);
    return true;
}

// The number of a cell of the mode's kind.
template <Mode M> [[gnu::always_inline]] inline Number<M> modeNumber(const CScriptValue* cell)
{
    if constexpr (M == MI)
        return intCell(cell);
    else
        return floatCell(cell);
}

// An operand read without a call: false for anything but a constant, a register or a cell. A step
// on locals (Lc) takes only a cell of the mode's kind (itself or behind a whole-value reference):
// the other cells, which its variables almost never hold, go to its general twin, so the step
// keeps no code (and no registers) for them.
template <Mode M, Src S, bool Lc = false>
[[gnu::always_inline]] inline bool fastOperand(int32_t x, const char* slots, const char* end,
                                               const uint32_t* regs, Number<M>& out)
{
    if constexpr (S == SV && Lc) {
        const CScriptValue* same = modeCellOf<M>(placeValue<true>(x, slots, end));
        if (!same) [[unlikely]]
            return false;
        out = modeNumber<M>(same);
    } else if constexpr (S == SV) {
        return valueOf<M>(placeValue<Lc>(x, slots, end), out);
    } else {
        out = operandOf<M, S>(x, slots, end, regs);
    }
    return true;
}

} // namespace

struct CScriptExpression::Code
{
    // The program's steps up to the end step, then the nodes handed over when their checks fail.
    std::vector<Op> ops;
    // Reads or writes elements, which need the thread's context.
    bool elements = false;

    // The program's head as ScriptRunCodeSteps calls it.
    const CScriptCodeStep* head() const
    {
        static_assert(kMaxRegisters == 32, "ScriptRunCodeSteps gives every program 32 registers");
        return ops.data();
    }
    // The program's value: an integer's or a float's bits.
    uint32_t run(const CScriptThread* thread) const { return ScriptRunCodeSteps(head(), thread->stack); }
};

void CScriptExpression::CodeDelete::operator()(Code* code) const
{
    delete code;
}

// The steps, with access to the expressions they hand over.
struct CScriptExpression::CodeSteps
{
    static uint32_t delegated(void* node, Mode mode)
    {
        auto* e = static_cast<CScriptExpression*>(node);
        if (mode == MI)
            return static_cast<uint32_t>(e->evaluateLong().value_or(0));
        return std::bit_cast<uint32_t>(e->evaluateFloat().value_or(0.0f));
    }

    // After a step that may have run anything: the stack as it is now. When it no longer holds every
    // place the program names, the program goes on over a copy of its slots with room around them
    // that reads as no value, so a fast step finds null where the stack ends and hands the read to
    // its general twin, which raises as the read outside the stack raises.
    static uint64_t resume(const Op* to, uint32_t* regs)
    {
        const CScriptScope& stack = g_pCurrentThread->stack;
        const uint64_t bytes = stack.valueSlotBytes();
        const char* slots = stack.valueSlots();
        if (bytes >= uint64_t(to->needed) * kStride) [[likely]]
            return to->fn(to, slots, slots + bytes, regs);
        return resumeShrunk(to, regs, slots, bytes);
    }

    [[gnu::noinline, gnu::cold]] static uint64_t resumeShrunk(const Op* to, uint32_t* regs, const char* slots,
                                                              uint64_t bytes)
    {
        const size_t room = size_t(to->needed) * kStride;
        std::vector<char> copy(room + bytes + room, 0);
        for (uint64_t at = 0; at < bytes; at += kStride)
            std::memcpy(copy.data() + room + at, slots + at, sizeof(CScriptValue*));
        const char* start = copy.data() + room;
        return to->fn(to, start, start + bytes, regs);
    }

    static uint64_t end(KM_STEP_ARGS)
    {
        (void)step;
        return regs[0];
    }

    template <Mode M, Src S> [[gnu::noinline]] static uint64_t moveRef(KM_STEP_ARGS)
    {
        KM_OP;
        put<M>(regs, op->dst, KM_OPERAND(M, S, op->a));
        KM_NEXT;
    }

    static uint64_t toInt(KM_STEP_ARGS)
    {
        KM_OP;
        regs[op->dst] = static_cast<uint32_t>(ScriptFloatToInt(std::bit_cast<float>(regs[op->a])));
        KM_NEXT;
    }

    static uint64_t flagsInt(KM_STEP_ARGS)
    {
        KM_OP;
        int32_t v = static_cast<int32_t>(regs[op->dst]);
        if (op->sub & FLAG_COMPLEMENT)
            v = ~v;
        if (op->sub & FLAG_NOT)
            v = v == 0 ? 1 : 0;
        regs[op->dst] = static_cast<uint32_t>(v);
        KM_NEXT;
    }

    static uint64_t flagsFloat(KM_STEP_ARGS)
    {
        KM_OP;
        float v = std::bit_cast<float>(regs[op->dst]);
        if (op->sub & FLAG_COMPLEMENT)
            v = static_cast<float>(~ScriptFloatToInt(v));
        if (op->sub & FLAG_NOT)
            v = v == 0.0f ? 1.0f : 0.0f;
        regs[op->dst] = std::bit_cast<uint32_t>(v);
        KM_NEXT;
    }

    template <Mode M> static uint64_t fallback(KM_STEP_ARGS)
    {
        KM_OP;
        auto* param = static_cast<CScriptParam*>(op->p);
        if constexpr (M == MI)
            regs[op->dst] = static_cast<uint32_t>(param->getLong());
        else
            regs[op->dst] = std::bit_cast<uint32_t>(param->getFloat());
        return resume(op + 1, regs);
    }

    template <Mode M> static uint64_t fallbackOn(KM_STEP_ARGS)
    {
        KM_OP;
        auto* param = static_cast<CScriptParam*>(op->p);
        if constexpr (M == MI)
            regs[op->dst] = static_cast<uint32_t>(param->getLong());
        else
            regs[op->dst] = std::bit_cast<uint32_t>(param->getFloat());
        return resume(op + op->a, regs);
    }

    template <Mode M> static uint64_t delegate(KM_STEP_ARGS)
    {
        KM_OP;
        regs[op->dst] = delegated(op->p, M);
        return resume(op + (op->sub ? op->a : 1), regs);
    }

    static uint64_t check(KM_STEP_ARGS)
    {
        KM_OP;
        if (!holdsNumber(KM_VAR(op->c)))
            KM_JUMP(op->a);
        KM_NEXT;
    }

    static uint64_t guardNull(KM_STEP_ARGS)
    {
        KM_OP;
        if (!KM_VAR(op->c)) {
            if (op->sub == 0)
                regs[op->dst] = static_cast<uint32_t>(0);
            KM_JUMP(op->a);
        }
        KM_NEXT;
    }

    static uint64_t targetVar(KM_STEP_ARGS)
    {
        KM_OP;
        KM_VAR(op->c);
        KM_NEXT;
    }

    static uint64_t elementTarget(KM_STEP_ARGS)
    {
        KM_OP;
        if (CScriptValue* array = KM_VAR(op->c)) {
            const int32_t n =
                (op->sub & ~kTyped) == SV ? readInt(KM_VAR(op->a)) : static_cast<int32_t>(regs[op->a]);
            CScriptValue* element = elementOf(array, n);
            if (!(op->sub & kTyped) || holdsNumber(element))
                KM_NEXT;
            if (op->p) {
                // The index ran here: the general evaluation reads the value it keeps.
                auto* index = static_cast<CScriptExpression*>(op->p);
                index->m_cache.setLong(n);
                index->m_cachedFloat = false;
            }
        }
        KM_JUMP(op->b);
    }

    // The general binary step, the twin of every fast binary step of its mode: it reads the
    // operator and the operands' sources from the step's code, as it runs only when a fast step
    // meets what it does not handle. Both operands are read (left first), then a division by 0
    // raises; otherwise the result goes to the register, assigned to the step's variable first when
    // the step stores (read after the operands).
    template <Mode M> [[gnu::always_inline]] static Number<M> operandAny(int32_t source, int32_t x, const char* slots,
                                                                         const char* end, const uint32_t* regs)
    {
        switch (source) {
        case SK:
            return KM_OPERAND(M, SK, x);
        case SR:
            return KM_OPERAND(M, SR, x);
        default:
            return KM_OPERAND(M, SV, x);
        }
    }

    template <Mode M, bool Store>
    [[gnu::always_inline]] static bool putAppliedRef(const Op* op, int32_t code, Number<M> v, Number<M> o,
                                                     const char* slots, const char* end, uint32_t* regs)
    {
        if (divides(code) && o == 0) [[unlikely]] {
            raiseDivide(M);
            return false;
        }
        const Number<M> r = appliedAny<M>(code, v, o);
        if constexpr (Store)
            put<M>(regs, op->dst, assigned<M, SOP_ASSIGN>(KM_VAR(op->c), r));
        else
            put<M>(regs, op->dst, r);
        return true;
    }

    template <Mode M, bool Store> [[gnu::noinline]] static uint64_t binaryRef(KM_STEP_ARGS)
    {
        KM_OP;
        const int32_t at = op->code - binCode(M, 0, SK, SK);
        const Number<M> v = operandAny<M>(at / 3 % 3, op->a, slots, end, regs);
        const Number<M> o = operandAny<M>(at % 3, op->b, slots, end, regs);
        if (!putAppliedRef<M, Store>(op, at / 9, v, o, slots, end, regs))
            return 0;
        KM_NEXT;
    }

    template <Mode M, int32_t Operator, Src R> [[gnu::noinline]] static uint64_t assignRef(KM_STEP_ARGS)
    {
        KM_OP;
        CScriptValue* target = KM_VAR(op->c);
        if (op->sub & kTyped) {
            if (!holdsNumber(target)) [[unlikely]] {
                regs[op->dst] = delegated(op->p, M);
                return resume(op + 1, regs);
            }
        }
        const auto o = KM_OPERAND(M, R, op->b);
        if constexpr (divides(Operator)) {
            if (o == 0) [[unlikely]] {
                raiseDivide(M);
                return 0;
            }
        }
        put<M>(regs, op->dst, assigned<M, Operator>(target, o));
        KM_NEXT;
    }

    template <Mode M, bool NotEqual, Src R> [[gnu::noinline]] static uint64_t textRef(KM_STEP_ARGS)
    {
        KM_OP;
        CScriptValue* first = KM_VAR(op->a);
        if (!holdsNumber(first)) [[unlikely]] {
            regs[op->dst] = delegated(op->p, M);
            return resume(op + 1, regs);
        }
        const auto v = readValue<M>(first);
        const auto o = KM_OPERAND(M, R, op->b);
        const bool equal = v == o;
        if constexpr (M == MI)
            regs[op->dst] = static_cast<uint32_t>((equal != NotEqual) ? 1 : 0);
        else
            regs[op->dst] = std::bit_cast<uint32_t>((equal != NotEqual) ? 1.0f : 0.0f);
        KM_NEXT;
    }

    template <Mode M, Src I> [[gnu::noinline]] static uint64_t elementRef(KM_STEP_ARGS)
    {
        KM_OP;
        CScriptValue* array = KM_VAR(op->c);
        if (!array) [[unlikely]] {
            put<M>(regs, op->dst, 0);
            KM_NEXT;
        }
        const int32_t n = KM_OPERAND(MI, I, op->a);
        put<M>(regs, op->dst, readValue<M>(elementOf(array, n)));
        KM_NEXT;
    }

    template <Mode M, Src I, Src S> [[gnu::noinline]] static uint64_t elementAssignRef(KM_STEP_ARGS)
    {
        KM_OP;
        // The target's first look (unless a step made it before the right side ran), the right
        // side, the zero divisor, then the look that writes.
        const int32_t code = op->sub & ~kWalked;
        CScriptValue* array = nullptr;
        CScriptValue* element = nullptr;
        const bool looked = !(op->sub & kWalked);
        if (looked) {
            array = KM_VAR(op->c);
            if (array)
                element = elementOf(array, KM_OPERAND(MI, I, op->a));
        }
        const auto o = KM_OPERAND(M, S, op->b);
        if (divides(code) && o == 0) [[unlikely]] {
            raiseDivide(M);
            return 0;
        }
        if (!looked) {
            array = KM_VAR(op->c);
            if (array)
                element = elementOf(array, KM_OPERAND(MI, I, op->a));
        }
        if (!array) [[unlikely]] {
            put<M>(regs, op->dst, 0);
            KM_NEXT;
        }
        if (code == SOP_ASSIGN)
            put<M>(regs, op->dst, assigned<M, SOP_ASSIGN>(element, o));
        else
            put<M>(regs, op->dst, assignedAny<M>(code, element, o));
        KM_NEXT;
    }

    // ---- the same steps for the cells they meet almost always, making no call: anything else
    // (a place outside the stack, a value that is no cell, a zero divisor, a missing element)
    // goes to the step above, which has read and written nothing yet.

#define KM_REF(name) return name(step, slots, end, regs)
// A step's value: into its register, then on to the next step; the last step before the end
// returns it at once (the end step stays, for the jumps to it and the general twins).
#define KM_DONE(M, value)                                                                                    \
    do {                                                                                                     \
        if constexpr (Last) {                                                                                \
            return valueBits<M>(value);                                                                      \
        } else {                                                                                             \
            put<M>(regs, op->dst, value);                                                                    \
            KM_NEXT;                                                                                         \
        }                                                                                                    \
    } while (0)

    template <Mode M, Src S, bool Lc = false, bool Last = false> static uint64_t move(KM_STEP_ARGS)
    {
        KM_OP;
        Number<M> v;
        if (!fastOperand<M, S, Lc>(op->a, slots, end, regs, v)) [[unlikely]]
            KM_REF((moveRef<M, S>));
        KM_DONE(M, v);
    }

    // The left operand of a binary step; a storing step with a variable on the left keeps its cell
    // when that keeps the mode's number (else null), which it stores into when it assigns to that
    // same variable (nothing between the read and the store changes what the place holds).
    template <Mode M, Src L, bool Store, bool Lc = false>
    [[gnu::always_inline]] static bool leftOperand(const Op* op, const char* slots, const char* end,
                                                   const uint32_t* regs, Number<M>& out, CScriptValue*& cell)
    {
        if constexpr (Store && L == SV) {
            CScriptValue* v = placeValue<Lc>(op->a, slots, end);
            if (CScriptValue* same = modeCellOf<M>(v)) [[likely]] {
                cell = same;
                if constexpr (M == MI)
                    out = intCell(same);
                else
                    out = floatCell(same);
                return true;
            }
            cell = nullptr;
            if constexpr (Lc)
                return false;
            const CScriptValue* other = cellOf(v);
            if (!other) [[unlikely]]
                return false;
            out = cellValue<M>(other);
            return true;
        } else {
            return fastOperand<M, L, Lc>(op->a, slots, end, regs, out);
        }
    }

    // Stores a number into a value that is or designates a cell and reads it back; false (nothing
    // stored) for any other value. A cell of the number's own kind is looked at first.
    template <Mode M, bool Lc = false> [[gnu::always_inline]] static bool storedInto(CScriptValue* v, Number<M>& n)
    {
        if (CScriptValue* same = modeCellOf<M>(v)) [[likely]] {
            if constexpr (M == MI)
                setIntCell(same, n);
            else
                setFloatCell(same, n);
            return true;
        }
        if constexpr (Lc)
            return false;
        CScriptValue* cell = cellOf(v);
        if (!cell) [[unlikely]]
            return false;
        n = storeCell<M>(cell, n);
        return true;
    }

    // The store of a binary step into its variable c: into the cell of its left operand when that
    // is the same variable.
    template <Mode M, Src L, bool Lc>
    [[gnu::always_inline]] static bool storeResult(const Op* op, CScriptValue* left, const char* slots,
                                                   const char* end, Number<M>& r)
    {
        if constexpr (L == SV) {
            if (op->c == op->a && left) {
                if constexpr (M == MI)
                    setIntCell(left, r);
                else
                    setFloatCell(left, r);
                return true;
            }
        }
        return storedInto<M, Lc>(placeValue<Lc>(op->c, slots, end), r);
    }

    template <Mode M, int32_t Operator, Src L, Src R, bool Store, bool Lc = false, bool Last = false>
    static uint64_t binary(KM_STEP_ARGS)
    {
        KM_OP;
        Number<M> v;
        Number<M> o;
        CScriptValue* left = nullptr;
        if (!leftOperand<M, L, Store, Lc>(op, slots, end, regs, v, left) ||
            !fastOperand<M, R, Lc>(op->b, slots, end, regs, o)) [[unlikely]]
            KM_REF((binaryRef<M, Store>));
        if constexpr (divides(Operator)) {
            if (o == 0) [[unlikely]]
                KM_REF((binaryRef<M, Store>));
        }
        Number<M> r = appliedAs<M, Operator>(v, o);
        if constexpr (Store) {
            if (!storeResult<M, L, Lc>(op, left, slots, end, r)) [[unlikely]]
                KM_REF((binaryRef<M, Store>));
        }
        KM_DONE(M, r);
    }

    // The element step and the binary step after it in one: the element read first, then the left
    // operand, as the two steps read them.
    template <Mode M, bool Store> [[gnu::noinline]] static uint64_t elementBinaryRef(KM_STEP_ARGS)
    {
        KM_OP;
        const int32_t at = op->code - elementBinaryCode(M, 0, SV);
        Number<M> o = 0;
        if (CScriptValue* array = KM_VAR(op->d))
            o = readValue<M>(elementOf(array, KM_OPERAND(MI, SV, op->b)));
        const Number<M> v = at % 2 ? KM_OPERAND(M, SR, op->a) : KM_OPERAND(M, SV, op->a);
        if (!putAppliedRef<M, Store>(op, at / 2, v, o, slots, end, regs))
            return 0;
        KM_NEXT;
    }

    template <Mode M, int32_t Operator, Src L, bool Store, bool Last = false>
    static uint64_t elementBinary(KM_STEP_ARGS)
    {
        KM_OP;
        CScriptValue* array = fastValue(op->d, slots, end);
        int32_t n = 0;
        if (!array || !array->isScriptArray() || !fastOperand<MI, SV>(op->b, slots, end, regs, n)) [[unlikely]]
            KM_REF((elementBinaryRef<M, Store>));
        CScriptValue* element = static_cast<CScriptArray*>(array)->elementAt(n);
        Number<M> v;
        CScriptValue* left = nullptr;
        if (!element || element->cellKind() == CScriptValue::CELL_NONE ||
            !leftOperand<M, L, Store>(op, slots, end, regs, v, left)) [[unlikely]]
            KM_REF((elementBinaryRef<M, Store>));
        const Number<M> o = cellValue<M>(element);
        if constexpr (divides(Operator)) {
            if (o == 0) [[unlikely]]
                KM_REF((elementBinaryRef<M, Store>));
        }
        Number<M> r = appliedAs<M, Operator>(v, o);
        if constexpr (Store) {
            if (!storeResult<M, L, false>(op, left, slots, end, r)) [[unlikely]]
                KM_REF((elementBinaryRef<M, Store>));
        }
        KM_DONE(M, r);
    }

    template <Mode M, int32_t Operator, Src R, bool Lc = false, bool Last = false>
    static uint64_t assign(KM_STEP_ARGS)
    {
        KM_OP;
        CScriptValue* target = placeValue<Lc>(op->c, slots, end);
        Number<M> o;
        if (!fastOperand<M, R, Lc>(op->b, slots, end, regs, o)) [[unlikely]]
            KM_REF((assignRef<M, Operator, R>));
        if constexpr (divides(Operator)) {
            if (o == 0) [[unlikely]]
                KM_REF((assignRef<M, Operator, R>));
        }
        if (CScriptValue* same = modeCellOf<M>(target)) [[likely]] {
            const Number<M> n = cellAssigned<M, Operator>(same, o);
            if constexpr (M == MI)
                setIntCell(same, n);
            else
                setFloatCell(same, n);
            KM_DONE(M, n);
        }
        if constexpr (Lc)
            KM_REF((assignRef<M, Operator, R>));
        target = cellOf(target);
        if (!target) [[unlikely]]
            KM_REF((assignRef<M, Operator, R>));
        KM_DONE(M, storeCell<M>(target, cellAssigned<M, Operator>(target, o)));
    }

    template <Mode M, bool NotEqual, Src R, bool Last = false> static uint64_t text(KM_STEP_ARGS)
    {
        KM_OP;
        CScriptValue* first = fastCell(op->a, slots, end);
        Number<M> o;
        if (!first || !fastOperand<M, R>(op->b, slots, end, regs, o)) [[unlikely]]
            KM_REF((textRef<M, NotEqual, R>));
        const bool equal = cellValue<M>(first) == o;
        KM_DONE(M, (equal != NotEqual) ? 1 : 0);
    }

    template <Mode M, Src I, bool Last = false> static uint64_t element(KM_STEP_ARGS)
    {
        KM_OP;
        CScriptValue* array = fastValue(op->c, slots, end);
        int32_t n = 0;
        if (!array || !array->isScriptArray() || !fastOperand<MI, I>(op->a, slots, end, regs, n))
            [[unlikely]]
            KM_REF((elementRef<M, I>));
        CScriptValue* element = static_cast<CScriptArray*>(array)->elementAt(n);
        if (!element || element->cellKind() == CScriptValue::CELL_NONE) [[unlikely]]
            KM_REF((elementRef<M, I>));
        KM_DONE(M, cellValue<M>(element));
    }

    template <Mode M, Src I, Src S, bool Last = false> static uint64_t elementAssign(KM_STEP_ARGS)
    {
        KM_OP;
        CScriptValue* array = fastValue(op->c, slots, end);
        int32_t n = 0;
        Number<M> o;
        if (!array || !array->isScriptArray() || !fastOperand<MI, I>(op->a, slots, end, regs, n) ||
            !fastOperand<M, S>(op->b, slots, end, regs, o)) [[unlikely]]
            KM_REF((elementAssignRef<M, I, S>));
        const int32_t code = op->sub & ~kWalked;
        CScriptValue* element = static_cast<CScriptArray*>(array)->elementAt(n);
        if (!element || element->cellKind() == CScriptValue::CELL_NONE || (divides(code) && o == 0))
            [[unlikely]]
            KM_REF((elementAssignRef<M, I, S>));
        KM_DONE(M, storeCell<M>(element, cellAssignedAny<M>(code, element, o)));
    }

#undef KM_REF
#undef KM_DONE

    // ---- calls of registered members with a direct routine: the object found as the call line
    // finds it, the arguments read as the member reads them, the routine run as the callback runs
    // it (the registered call counted, the result set and, inside an expression, kept for the line
    // run).

    // The object as the call line finds it.
    static CScriptValue* callObject(CScriptValue* object)
    {
        if (CScriptReference::isReferenceValue(object))
            return object->getReferencedVar();
        if (object && !object->isStringValue() && !object->isPlainNumber() && object->isReference())
            return object->getReferencedVar();
        return object;
    }

    // The call's value as the routine or the call keeps it: R[dst], and on.
    template <Mode M> [[gnu::always_inline]] static void callDone(const Op* op, uint32_t* regs, int32_t result)
    {
        auto* call = static_cast<CScriptParamLine*>(op->p);
        call->lResult = static_cast<uint32_t>(result);
        if (call->resultText.hasText()) [[unlikely]]
            call->resultText.clear();
        call->CScriptParamLine::cv_setLong(result);
        put<M>(regs, op->dst, result);
    }

    template <Mode M> [[gnu::noinline]] static uint64_t callRef(KM_STEP_ARGS)
    {
        KM_OP;
        auto* call = static_cast<CScriptParamLine*>(op->p);
        if (call->CScriptParamLine::cv_hasCv()) {
            put<M>(regs, op->dst, call->cv_getLong());
            KM_NEXT;
        }
        CScriptValue* object = callObject(KM_VAR(op->c));
        const auto* member = static_cast<const CScriptIntMember*>(op->q);
        if (!object || !(call->wFlags & CScriptLine::FLAG_PASS2_DONE) || !member->takes(object))
            KM_JUMP(op->b);
        ++g_ulRegisteredCalls;
        callDone<M>(op, regs, member->run(object, regs + op->a, op->sub));
        KM_NEXT;
    }

    template <Mode M> static uint64_t callFused(KM_STEP_ARGS)
    {
        KM_OP;
        auto* call = static_cast<CScriptParamLine*>(op->p);
        const auto* member = static_cast<const CScriptIntMember*>(op->q);
        CScriptValue* object = fastValue(op->c, slots, end);
        if (CScriptReference::isReferenceValue(object))
            object = static_cast<CScriptReference*>(object)->getTarget();
        if (!object || typeid(*object) != *member->type || call->CScriptParamLine::cv_hasCv() ||
            !(call->wFlags & CScriptLine::FLAG_PASS2_DONE)) [[unlikely]]
            return callRef<M>(step, slots, end, regs);
        ++g_ulRegisteredCalls;
        callDone<M>(op, regs, member->run(object, regs + op->a, op->sub));
        KM_NEXT;
    }

    template <Mode M> static uint64_t callEnter(KM_STEP_ARGS)
    {
        KM_OP;
        auto* call = static_cast<CScriptParamLine*>(op->p);
        if (call->CScriptParamLine::cv_hasCv()) [[unlikely]] {
            put<M>(regs, op->dst, call->cv_getLong());
            KM_JUMP(op->a);
        }
        CScriptValue* object = callObject(KM_VAR(op->c));
        const auto* member = static_cast<const CScriptIntMember*>(op->q);
        if (!object || !(call->wFlags & CScriptLine::FLAG_PASS2_DONE) ||
            (typeid(*object) != *member->type && !member->takes(object))) [[unlikely]]
            KM_JUMP(op->b);
        // Counted before the arguments run, as the call line counts it.
        ++g_ulRegisteredCalls;
        std::memcpy(regs + op->dst, &object, sizeof object);
        KM_NEXT;
    }

    template <Mode M> static uint64_t callRun(KM_STEP_ARGS)
    {
        KM_OP;
        const auto* member = static_cast<const CScriptIntMember*>(op->q);
        CScriptValue* object;
        std::memcpy(&object, regs + op->dst, sizeof object);
        callDone<M>(op, regs, member->run(object, regs + op->a, op->b));
        KM_NEXT;
    }

    template <bool Last> static StepFn stepOf(const Op& op);
    template <bool Last> static StepFn localStepOf(const Op& op);

    // evalPlainOn's run of a plain program whose only step (before the end step) is Step: the step
    // called with the stack's slots at once, or the run of any program when the stack lacks places.
    template <StepFn Step> static int32_t plainRunOne(CScriptExpression* expression, const CScriptScope& stack)
    {
        const CScriptCodeStep* first = expression->m_plainEntry;
        if (!ScriptCodeFits(first, stack)) [[unlikely]]
            return plainRunAny(expression, stack);
        uint32_t regs[kMaxRegisters];
        const char* slots = stack.valueSlots();
        return static_cast<int32_t>(Step(first, slots, slots + stack.valueSlotBytes(), regs));
    }
    // The run for a plain program: a step of its own for one integer arithmetic or comparison step
    // on locals and constants (the arguments of calls such as "n - 1"), plainRunAny otherwise.
    static PlainRun plainRunOf(const Code& code);
};

#undef KM_STEP_ARGS
#undef KM_NEXT
#undef KM_JUMP
#undef KM_VAR
#undef KM_OPERAND

#define KM_CODE_SOURCES(X, m, code)                                                                          \
    X(m, code, SK, SK)                                                                                       \
    X(m, code, SK, SV)                                                                                       \
    X(m, code, SK, SR) X(m, code, SV, SK) X(m, code, SV, SV) X(m, code, SV, SR) X(m, code, SR, SK)           \
        X(m, code, SR, SV) X(m, code, SR, SR)
#define KM_CODE_BINARY(X, m)                                                                                 \
    KM_CODE_SOURCES(X, m, SOP_ADD)                                                                           \
    KM_CODE_SOURCES(X, m, SOP_SUB)                                                                           \
    KM_CODE_SOURCES(X, m, SOP_MUL)                                                                           \
    KM_CODE_SOURCES(X, m, SOP_DIV)                                                                           \
    KM_CODE_SOURCES(X, m, SOP_MOD)                                                                           \
    KM_CODE_SOURCES(X, m, SOP_MUL_NEG)                                                                       \
    KM_CODE_SOURCES(X, m, SOP_DIV_NEG)                                                                       \
    KM_CODE_SOURCES(X, m, SOP_MOD_NEG)                                                                       \
    KM_CODE_SOURCES(X, m, SOP_EQUAL)                                                                         \
    KM_CODE_SOURCES(X, m, SOP_NOT_EQUAL)                                                                     \
    KM_CODE_SOURCES(X, m, SOP_GREATER)                                                                       \
    KM_CODE_SOURCES(X, m, SOP_GREATER_EQUAL)                                                                 \
    KM_CODE_SOURCES(X, m, SOP_LESS)                                                                          \
    KM_CODE_SOURCES(X, m, SOP_LESS_EQUAL)                                                                    \
    KM_CODE_SOURCES(X, m, SOP_AND)                                                                           \
    KM_CODE_SOURCES(X, m, SOP_OR)                                                                            \
    KM_CODE_SOURCES(X, m, SOP_XOR)                                                                           \
    KM_CODE_SOURCES(X, m, SOP_COMMA)                                                                         \
    KM_CODE_SOURCES(X, m, SOP_LOGICAL_AND)                                                                   \
    KM_CODE_SOURCES(X, m, SOP_LOGICAL_OR)
#define KM_CODE_ASSIGN_SOURCES(X, m, code) X(m, code, SK) X(m, code, SV) X(m, code, SR)
#define KM_CODE_ASSIGNMENTS(X, m)                                                                            \
    KM_CODE_ASSIGN_SOURCES(X, m, SOP_ASSIGN)                                                                 \
    KM_CODE_ASSIGN_SOURCES(X, m, SOP_ADD_ASSIGN)                                                             \
    KM_CODE_ASSIGN_SOURCES(X, m, SOP_SUB_ASSIGN)                                                             \
    KM_CODE_ASSIGN_SOURCES(X, m, SOP_MUL_ASSIGN)                                                             \
    KM_CODE_ASSIGN_SOURCES(X, m, SOP_DIV_ASSIGN)                                                             \
    KM_CODE_ASSIGN_SOURCES(X, m, SOP_MOD_ASSIGN)                                                             \
    KM_CODE_ASSIGN_SOURCES(X, m, SOP_AND_ASSIGN)                                                             \
    KM_CODE_ASSIGN_SOURCES(X, m, SOP_OR_ASSIGN)                                                              \
    KM_CODE_ASSIGN_SOURCES(X, m, SOP_XOR_ASSIGN)                                                             \
    KM_CODE_ASSIGN_SOURCES(X, m, SOP_INCREMENT)                                                              \
    KM_CODE_ASSIGN_SOURCES(X, m, SOP_DECREMENT)

// The function of a step: by its code, and for a binary step whether it stores its value; Last:
// the variant that returns its value instead of going on to the end step.
template <bool Last> StepFn CScriptExpression::CodeSteps::stepOf(const Op& op)
{
    static constexpr auto table = [] {
        std::array<StepFn, kCodeCount> t{};
        t[OC_END] = &end;
        t[OC_MOVE_IK] = &move<MI, SK, false, Last>;
        t[OC_MOVE_IV] = &move<MI, SV, false, Last>;
        t[OC_MOVE_FK] = &move<MF, SK, false, Last>;
        t[OC_MOVE_FV] = &move<MF, SV, false, Last>;
        t[OC_TO_INT] = &toInt;
        t[OC_FLAGS_I] = &flagsInt;
        t[OC_FLAGS_F] = &flagsFloat;
        t[OC_FALLBACK_I] = &fallback<MI>;
        t[OC_FALLBACK_F] = &fallback<MF>;
        t[OC_FALLBACK_ON_I] = &fallbackOn<MI>;
        t[OC_FALLBACK_ON_F] = &fallbackOn<MF>;
        t[OC_DELEGATE_I] = &delegate<MI>;
        t[OC_DELEGATE_F] = &delegate<MF>;
        t[OC_CHECK_ASSIGN] = &check;
        t[OC_CHECK_TEXT] = &check;
        t[OC_GUARD_NULL] = &guardNull;
        t[OC_TARGET_VAR] = &targetVar;
        t[OC_ELEM_TARGET] = &elementTarget;
        t[OC_CALL_ENTER_I] = &callEnter<MI>;
        t[OC_CALL_ENTER_F] = &callEnter<MF>;
        t[OC_CALL_RUN_I] = &callRun<MI>;
        t[OC_CALL_RUN_F] = &callRun<MF>;
        t[OC_CALL_I] = &callFused<MI>;
        t[OC_CALL_F] = &callFused<MF>;
#define KM_CASE(m, code, l, r) t[binCode(m, code, l, r)] = &binary<m, code, l, r, false, false, Last>;
        KM_CODE_BINARY(KM_CASE, MI)
        KM_CODE_BINARY(KM_CASE, MF)
#undef KM_CASE
#define KM_CASE(m, code, r) t[assignCode(m, code, r)] = &assign<m, code, r, false, Last>;
        KM_CODE_ASSIGNMENTS(KM_CASE, MI)
        KM_CODE_ASSIGNMENTS(KM_CASE, MF)
#undef KM_CASE
#define KM_CASE(m, ne, r) t[textCode(m, ne, r)] = &text<m, ne, r, Last>;
        KM_CASE(MI, false, SK)
        KM_CASE(MI, false, SV)
        KM_CASE(MI, true, SK)
        KM_CASE(MI, true, SV)
        KM_CASE(MF, false, SK)
        KM_CASE(MF, false, SV)
        KM_CASE(MF, true, SK)
        KM_CASE(MF, true, SV)
#undef KM_CASE
#define KM_CASE(m, i) t[elementCode(m, i)] = &element<m, i, Last>;
        KM_CASE(MI, SK)
        KM_CASE(MI, SV)
        KM_CASE(MI, SR)
        KM_CASE(MF, SK)
        KM_CASE(MF, SV)
        KM_CASE(MF, SR)
#undef KM_CASE
#define KM_CASE(m, i, s) t[elementAssignCode(m, i, s)] = &elementAssign<m, i, s, Last>;
        KM_CASE(MI, SV, SK)
        KM_CASE(MI, SV, SV)
        KM_CASE(MI, SV, SR)
        KM_CASE(MI, SR, SK)
        KM_CASE(MI, SR, SV)
        KM_CASE(MI, SR, SR)
        KM_CASE(MF, SV, SK)
        KM_CASE(MF, SV, SV)
        KM_CASE(MF, SV, SR)
        KM_CASE(MF, SR, SK)
        KM_CASE(MF, SR, SV)
        KM_CASE(MF, SR, SR)
#undef KM_CASE
        return t;
    }();
    static constexpr auto stores = [] {
        std::array<StepFn, kAssignBase> t{};
#define KM_CASE(m, code, l, r) t[binCode(m, code, l, r)] = &binary<m, code, l, r, true, false, Last>;
        KM_CODE_BINARY(KM_CASE, MI)
        KM_CODE_BINARY(KM_CASE, MF)
#undef KM_CASE
        return t;
    }();
    // Binary steps with an element operand (left: a variable or a register), without and with the
    // store.
    static constexpr auto elementBinaries = [] {
        std::array<std::array<StepFn, kCodeCount - kElementBinaryBase>, 2> t{};
#define KM_CASE(m, code, l, r)                                                                               \
    if constexpr (r == SK && (l == SV || l == SR)) {                                                           \
        t[0][elementBinaryCode(m, code, l) - kElementBinaryBase] = &elementBinary<m, code, l, false, Last>;         \
        t[1][elementBinaryCode(m, code, l) - kElementBinaryBase] = &elementBinary<m, code, l, true, Last>;          \
    }
        KM_CODE_BINARY(KM_CASE, MI)
        KM_CODE_BINARY(KM_CASE, MF)
#undef KM_CASE
        return t;
    }();
    if (op.code >= kElementBinaryBase && op.code < kCodeCount)
        return elementBinaries[op.sub == kStore ? 1 : 0][op.code - kElementBinaryBase];
    if (op.code >= binCode(MI, 0, SK, SK) && op.code < kAssignBase && op.sub == kStore)
        return stores[op.code];
    return op.code < table.size() ? table[op.code] : nullptr;
}

// The function of a step whose places are all locals (placesLocal), for the steps that have such
// a variant (moves, assignments, and the binary steps of the arithmetic and comparison operators
// that read a variable or store); null otherwise.
template <bool Last> StepFn CScriptExpression::CodeSteps::localStepOf(const Op& op)
{
    // [store][code]
    static constexpr auto table = [] {
        std::array<std::array<StepFn, kTextBase>, 2> t{};
        t[0][OC_MOVE_IV] = &move<MI, SV, true, Last>;
        t[0][OC_MOVE_FV] = &move<MF, SV, true, Last>;
#define KM_CASE(m, code, l, r)                                                                               \
    if constexpr (code <= SOP_MOD || (code >= SOP_EQUAL && code <= SOP_LESS_EQUAL)) {                  \
        if constexpr (l == SV || r == SV)                                                                    \
            t[0][binCode(m, code, l, r)] = &binary<m, code, l, r, false, true, Last>;                         \
        if constexpr (l != SK || r != SK)                                                                    \
            t[1][binCode(m, code, l, r)] = &binary<m, code, l, r, true, true, Last>;                          \
    }
        KM_CODE_BINARY(KM_CASE, MI)
        KM_CODE_BINARY(KM_CASE, MF)
#undef KM_CASE
#define KM_CASE(m, code, r) t[0][assignCode(m, code, r)] = &assign<m, code, r, true, Last>;
        KM_CODE_ASSIGNMENTS(KM_CASE, MI)
        KM_CODE_ASSIGNMENTS(KM_CASE, MF)
#undef KM_CASE
        return t;
    }();
    if (op.code >= kTextBase)
        return nullptr;
    const bool store = op.code >= binCode(MI, 0, SK, SK) && op.code < kAssignBase && op.sub == kStore;
    return table[store ? 1 : 0][op.code];
}

CScriptExpression::PlainRun CScriptExpression::CodeSteps::plainRunOf(const Code& code)
{
    struct Run
    {
        StepFn step;
        PlainRun run;
    };
    static constexpr Run runs[] = {
#define KM_PAIR(code, l, r)                                                                                  \
    {&binary<MI, code, l, r, false, true, true>, &plainRunOne<&binary<MI, code, l, r, false, true, true>>},
#define KM_RUN(code) KM_PAIR(code, SV, SK) KM_PAIR(code, SK, SV) KM_PAIR(code, SV, SV)
        KM_RUN(SOP_ADD) KM_RUN(SOP_SUB) KM_RUN(SOP_MUL) KM_RUN(SOP_DIV) KM_RUN(SOP_MOD) KM_RUN(SOP_EQUAL)
        KM_RUN(SOP_NOT_EQUAL) KM_RUN(SOP_GREATER) KM_RUN(SOP_GREATER_EQUAL) KM_RUN(SOP_LESS)
        KM_RUN(SOP_LESS_EQUAL)
#undef KM_RUN
#undef KM_PAIR
    };
    if (code.ops.size() == 2 && code.ops[1].code == OC_END)
        for (const Run& candidate : runs)
            if (candidate.step == code.ops[0].fn)
                return candidate.run;
    return &plainRunAny;
}

#undef KM_CODE_SOURCES
#undef KM_CODE_BINARY
#undef KM_CODE_ASSIGN_SOURCES
#undef KM_CODE_ASSIGNMENTS

// ---- building ----

namespace {

struct Operand
{
    Src src = SK;
    int32_t value = 0;
};

bool isPlainVar(CScriptParam* param)
{
    return param->isVarAccess() && static_cast<CScriptParamVar*>(param)->isPlain();
}

// "name[index]" of a whole variable: the index expression, else null.
CScriptExpression* simpleIndex(CScriptParam* param)
{
    if (!param->isVarAccess())
        return nullptr;
    auto* access = static_cast<CScriptParamVar*>(param);
    const CScriptVarPath* path = access->getPath();
    if (access->isPlain() || !path || path->getCount() != 1 || path->getMember(0) != -1)
        return nullptr;
    return path->getIndex(0);
}

bool isLeaf(CScriptParam* param)
{
    return isPlainVar(param) || dynamic_cast<CScriptParamValue*>(param) ||
           dynamic_cast<CScriptParamText*>(param) || dynamic_cast<CScriptParamLabel*>(param);
}

} // namespace

struct CScriptExpression::CodeBuilder
{
    std::vector<Op> ops;
    // A node handed to evaluate() when its check fails: the check, and where the node's steps end.
    struct Tail
    {
        size_t check;
        CScriptExpression* node;
        Mode mode;
        uint8_t reg;
        size_t resume;
        // A call handed to its own getLong or getFloat instead of a node.
        CScriptParam* call = nullptr;
    };
    std::vector<Tail> tails;
    int32_t registers = 0;
    bool elements = false;
    bool failed = false;
    // A step emitted so far may change the stack.
    bool stackChanged = false;
    // The stack entries the places named need.
    int64_t needed = 0;

    size_t emit(uint16_t code, int32_t reg)
    {
        if (reg >= kMaxRegisters) {
            failed = true;
            reg = 0;
        }
        registers = std::max(registers, reg + 1);
        Op op;
        op.code = code;
        op.dst = static_cast<uint8_t>(reg);
        ops.push_back(op);
        return ops.size() - 1;
    }

    // A variable's place (see kStride).
    bool placeOf(CScriptParam* param, int32_t& place)
    {
        const int32_t index = static_cast<CScriptParamVar*>(param)->getVariableIndex();
        const bool global = CScriptScope::isLooseIndex(index);
        const int64_t slot = global ? int64_t(index) - SCRIPT_LOOSE_INDEX : int64_t(index);
        if (slot < 0 || slot >= kMaxPlaces) {
            failed = true;
            return false;
        }
        place = static_cast<int32_t>(global ? slot * kStride : -(slot + 1) * kStride);
        needed = std::max(needed, slot + 1);
        return true;
    }

    static bool constant(CScriptParam* param, Mode mode, int32_t& bits)
    {
        if (!dynamic_cast<CScriptParamValue*>(param) && !dynamic_cast<CScriptParamText*>(param) &&
            !dynamic_cast<CScriptParamLabel*>(param))
            return false;
        bits = mode == MI ? param->getLong() : std::bit_cast<int32_t>(param->getFloat());
        return true;
    }

    // Whether evaluating the parameter may write, raise or run anything beyond reading variables.
    static bool mayHaveEffects(CScriptParam* param)
    {
        int32_t bits = 0;
        if (isPlainVar(param) || constant(param, MI, bits))
            return false;
        if (!param->isExpression())
            return true;
        auto* e = static_cast<CScriptExpression*>(param);
        if (!e->isValid())
            return false;
        for (size_t i = 0; i < e->m_operands.size(); ++i) {
            if (i > 0) {
                const int32_t code = e->m_operators[i - 1];
                if (assigns(code) || code == SOP_IN_LIST || code == SOP_REFERENCE)
                    return true;
                // A zero divisor raises: only a constant other than zero in both views divides safely.
                int32_t asFloat = 0;
                CScriptParam* divisor = e->m_operands[i].get();
                if (divides(code) &&
                    !(constant(divisor, MI, bits) && bits != 0 && constant(divisor, MF, asFloat) &&
                      std::bit_cast<float>(asFloat) != 0.0f))
                    return true;
            }
            if (mayHaveEffects(e->m_operands[i].get()))
                return true;
        }
        return false;
    }

    // Whether evaluating the parameter may write a variable or an element or change the stack (what
    // a variable read before it must not see); raises are no writes.
    static bool mayWrite(CScriptParam* param)
    {
        int32_t bits = 0;
        if (isPlainVar(param) || constant(param, MI, bits))
            return false;
        if (CScriptExpression* index = simpleIndex(param))
            return mayWrite(index);
        if (!param->isExpression())
            return true;
        auto* e = static_cast<CScriptExpression*>(param);
        for (int32_t code : e->m_operators)
            if (assigns(code) || code == SOP_IN_LIST || code == SOP_REFERENCE)
                return true;
        for (const auto& operand : e->m_operands)
            if (mayWrite(operand.get()))
                return true;
        return false;
    }

    // Whether evaluating the parameter may run what changes the stack (a call, a list, a reference
    // assignment, a walk of members): an element with such an index is left to its access.
    static bool mayChangeStack(CScriptParam* param)
    {
        int32_t bits = 0;
        if (isPlainVar(param) || constant(param, MI, bits))
            return false;
        if (CScriptExpression* index = simpleIndex(param))
            return mayChangeStack(index);
        if (!param->isExpression())
            return true;
        auto* e = static_cast<CScriptExpression*>(param);
        for (int32_t code : e->m_operators)
            if (code == SOP_IN_LIST || code == SOP_REFERENCE)
                return true;
        for (const auto& operand : e->m_operands)
            if (mayChangeStack(operand.get()))
                return true;
        return false;
    }

    // What "=" with this right side would copy typed into a target that holds no number.
    static bool mayAssignTyped(CScriptParam* source) { return source->isVarAccess() || mayHoldText(source); }

    void delegate(CScriptExpression* e, Mode mode, int32_t reg)
    {
        const size_t at = emit(mode == MI ? OC_DELEGATE_I : OC_DELEGATE_F, reg);
        ops[at].p = e;
        stackChanged = true;
    }

    size_t tail(size_t check, CScriptExpression* e, Mode mode, int32_t reg)
    {
        stackChanged = true;
        tails.push_back(Tail{check, e, mode, static_cast<uint8_t>(reg), 0});
        return tails.size() - 1;
    }

    void move(Mode mode, const Operand& value, int32_t reg)
    {
        if (value.src == SR) {
            if (value.value != reg)
                failed = true;
            return;
        }
        const size_t at = emit(mode == MI ? (value.src == SK ? OC_MOVE_IK : OC_MOVE_IV)
                                          : (value.src == SK ? OC_MOVE_FK : OC_MOVE_FV),
                               reg);
        ops[at].a = value.value;
    }

    // The parameter's number in the mode, as the parameter's getLong or getFloat answers it: a
    // constant or variable as it is, anything else in register reg.
    Operand value(CScriptParam* param, Mode mode, int32_t reg)
    {
        Operand out;
        if (constant(param, mode, out.value)) {
            out.src = SK;
            return out;
        }
        if (isPlainVar(param)) {
            out.src = SV;
            placeOf(param, out.value);
            return out;
        }
        out.src = SR;
        out.value = reg;
        if (CScriptExpression* index = simpleIndex(param))
            element(static_cast<CScriptParamVar*>(param), index, mode, reg);
        else if (param->isExpression())
            asked(static_cast<CScriptExpression*>(param), mode, reg);
        else if (!param->isCallLine() || !memberCall(static_cast<CScriptParamLine*>(param), mode, reg))
            fallback(param, mode, reg);
        return out;
    }

    // The routine a call of a registered member runs directly with the arguments the call has
    // (CScriptIntMember), its object a whole variable and no argument changing the stack; null
    // for any other call.
    static const CScriptIntMember* directMember(CScriptParamLine* call)
    {
        if (!call->pContext || ScriptIsStatementCode(call->lCode) || !call->pObjectParam ||
            !isPlainVar(call->pObjectParam.get()) || (call->wFlags & CScriptLine::FLAG_FLOAT_RESULT))
            return nullptr;
        const CScriptFunctionInfo* info = call->pContext->functionTable.get(call->lCode);
        if (!info || !info->intMember || !info->inLineLoop || info->returnsFloat)
            return nullptr;
        const CScriptIntMember* member = info->intMember;
        const int32_t count = call->getParamCount();
        if (count >= 8 || !((member->counts >> count) & 1) || (count > 0 && member->first >= count))
            return nullptr;
        for (const auto& argument : call->params)
            if (mayChangeStack(argument.get()))
                return nullptr;
        return member;
    }

    // The call's number in the mode into register reg, as its getLong or getFloat answers it;
    // false, with nothing emitted, when it has no direct routine.
    bool memberCall(CScriptParamLine* call, Mode mode, int32_t reg)
    {
        const CScriptIntMember* member = directMember(call);
        const int32_t count = call->getParamCount();
        int32_t object = 0;
        if (!member || reg + 2 + count > kMaxRegisters || !placeOf(call->pObjectParam.get(), object))
            return false;
        bool effects = false;
        for (const auto& argument : call->params)
            effects = effects || mayHaveEffects(argument.get());
        if (!effects && !stackChanged) {
            // Arguments that only read (from places on the stack: no step before changed it) may
            // be read again by the general run, and raise nothing before the object is found.
            for (int32_t k = 0; k < count; ++k) {
                const int32_t at = reg + 1 + k;
                move(MI, value(call->getParam((member->first + k) % count), MI, at), at);
            }
            const size_t at = emit(mode == MI ? OC_CALL_I : OC_CALL_F, reg);
            ops[at].p = call;
            ops[at].q = member;
            ops[at].c = object;
            ops[at].a = reg + 1;
            ops[at].sub = static_cast<uint8_t>(count);
            generalRun(at, call, mode, reg);
            return true;
        }
        const size_t enter = emit(mode == MI ? OC_CALL_ENTER_I : OC_CALL_ENTER_F, reg);
        ops[enter].p = call;
        ops[enter].q = member;
        ops[enter].c = object;
        registers = std::max(registers, reg + 2);
        for (int32_t k = 0; k < count; ++k) {
            const int32_t at = reg + 2 + k;
            move(MI, value(call->getParam((member->first + k) % count), MI, at), at);
        }
        const size_t run = emit(mode == MI ? OC_CALL_RUN_I : OC_CALL_RUN_F, reg);
        ops[run].p = call;
        ops[run].q = member;
        ops[run].a = reg + 2;
        ops[run].b = count;
        ops[enter].a = static_cast<int32_t>(ops.size());
        generalRun(enter, call, mode, reg);
        return true;
    }

    // The call's general run when the step at `check` hands it over, then on after the steps so far.
    void generalRun(size_t check, CScriptParamLine* call, Mode mode, int32_t reg)
    {
        // The member only works on its object and arguments, which change no stack.
        Tail general{check, nullptr, mode, static_cast<uint8_t>(reg), ops.size()};
        general.call = call;
        tails.push_back(general);
    }

    void fallback(CScriptParam* param, Mode mode, int32_t reg)
    {
        const size_t at = emit(mode == MI ? OC_FALLBACK_I : OC_FALLBACK_F, reg);
        ops[at].p = param;
        stackChanged = true;
    }

    // The nested expression as its getLong (mode MI) or getFloat asks it: in its own evaluation
    // type, its flags applied.
    void asked(CScriptExpression* e, Mode mode, int32_t reg)
    {
        if (!e->isValid()) {
            move(mode, Operand{SK, 0}, reg);
            return;
        }
        const bool floatEval = mode == MI && (e->m_flags & FLAG_FLOAT_EVAL);
        node(e, floatEval ? MF : mode, reg);
        const uint8_t flags = static_cast<uint8_t>(e->m_flags & (FLAG_COMPLEMENT | FLAG_NOT));
        if (flags) {
            const size_t at = emit(floatEval || mode == MF ? OC_FLAGS_F : OC_FLAGS_I, reg);
            ops[at].sub = flags;
        }
        if (floatEval) {
            const size_t at = emit(OC_TO_INT, reg);
            ops[at].a = reg;
        }
    }

    // An element index: the index expression's getLong.
    Operand index(CScriptExpression* e, int32_t reg)
    {
        if (e->isValid() && e->m_operands.size() == 1 &&
            !(e->m_flags & (FLAG_COMPLEMENT | FLAG_NOT | FLAG_FLOAT_EVAL))) {
            CScriptParam* only = e->m_operands[0].get();
            Operand out;
            if (constant(only, MI, out.value)) {
                out.src = SK;
                return out;
            }
            if (isPlainVar(only)) {
                out.src = SV;
                placeOf(only, out.value);
                return out;
            }
        }
        asked(e, MI, reg);
        return Operand{SR, reg};
    }

    // "name[index]" of a whole array variable and a whole index variable: their places.
    bool plainElement(CScriptParam* param, int32_t& array, int32_t& index)
    {
        CScriptExpression* e = simpleIndex(param);
        if (!e || !e->isValid() || e->m_operands.size() != 1 ||
            (e->m_flags & (FLAG_COMPLEMENT | FLAG_NOT | FLAG_FLOAT_EVAL)) || !isPlainVar(e->m_operands[0].get()))
            return false;
        if (!placeOf(param, array) || !placeOf(e->m_operands[0].get(), index))
            return false;
        elements = true;
        return true;
    }

    void element(CScriptParamVar* access, CScriptExpression* indexExpression, Mode mode, int32_t reg)
    {
        // The access keeps the array it found while its index runs.
        if (mayChangeStack(indexExpression)) {
            fallback(access, mode, reg);
            return;
        }
        elements = true;
        int32_t array = 0;
        if (!placeOf(access, array))
            return;
        size_t guard = SIZE_MAX;
        if (mayHaveEffects(indexExpression)) {
            // The index runs only when the array is there.
            guard = emit(OC_GUARD_NULL, reg);
            ops[guard].c = array;
        }
        const Operand i = index(indexExpression, reg);
        const size_t at = emit(elementCode(mode, i.src), reg);
        ops[at].a = i.value;
        ops[at].c = array;
        if (guard != SIZE_MAX)
            ops[guard].a = static_cast<int32_t>(ops.size());
    }

    // evaluate() of the expression in the mode into register reg (without its flags).
    void node(CScriptExpression* e, Mode mode, int32_t reg)
    {
        if (e->m_operands.empty()) {
            move(mode, Operand{SK, 0}, reg);
            return;
        }
        bool anyAssign = false;
        for (int32_t code : e->m_operators) {
            if (code == SOP_IN_LIST || code == SOP_REFERENCE || code < 0 || code >= kOperatorSlots) {
                delegate(e, mode, reg);
                return;
            }
            anyAssign = anyAssign || assigns(code);
        }
        if (anyAssign)
            assignment(e, mode, reg);
        else
            chain(e, mode, reg);
    }

    void chain(CScriptExpression* e, Mode mode, int32_t reg)
    {
        const size_t count = e->m_operands.size();
        CScriptParam* first = e->m_operands[0].get();
        const bool textCheck = count >= 2 &&
                               (e->m_operators[0] == SOP_EQUAL || e->m_operators[0] == SOP_NOT_EQUAL) &&
                               mayHoldText(first);
        if (textCheck && !isPlainVar(first)) {
            delegate(e, mode, reg);
            return;
        }
        Operand v = value(first, mode, reg);
        std::vector<size_t> pending;
        for (size_t i = 1; i < count; ++i) {
            const int32_t code = e->m_operators[i - 1];
            CScriptParam* operand = e->m_operands[i].get();
            // A variable on the left is read before a right side that may write it.
            if (v.src == SV && mayWrite(operand)) {
                move(mode, v, reg);
                v = Operand{SR, reg};
            }
            bool fused = false;
            if (textCheck && i == 1) {
                if (count == 2 && isLeaf(operand) && !dynamic_cast<CScriptParamText*>(operand) &&
                    !dynamic_cast<CScriptParamLabel*>(operand)) {
                    fused = true;
                } else {
                    int32_t place = 0;
                    placeOf(first, place);
                    const size_t check = emit(OC_CHECK_TEXT, reg);
                    ops[check].c = place;
                    pending.push_back(tail(check, e, mode, reg));
                }
            }
            int32_t array = 0;
            int32_t index = 0;
            if (!fused && !textCheck && (v.src == SV || v.src == SR) && plainElement(operand, array, index)) {
                const size_t at = emit(elementBinaryCode(mode, code, v.src), reg);
                ops[at].a = v.value;
                ops[at].b = index;
                ops[at].d = array;
                v = Operand{SR, reg};
                continue;
            }
            const Operand o = value(operand, mode, reg + 1);
            size_t at;
            if (fused) {
                at = emit(textCode(mode, code == SOP_NOT_EQUAL, o.src), reg);
                ops[at].p = e;
            } else {
                at = emit(binCode(mode, code, v.src, o.src), reg);
            }
            ops[at].a = v.value;
            ops[at].b = o.value;
            v = Operand{SR, reg};
        }
        move(mode, v, reg);
        for (size_t t : pending)
            tails[t].resume = ops.size();
    }

    void assignment(CScriptExpression* e, Mode mode, int32_t reg)
    {
        const size_t count = e->m_operands.size();
        CScriptParam* first = e->m_operands[0].get();
        bool rightEffects = false;
        bool rightWrites = false;
        for (size_t i = 1; i < count; ++i) {
            const int32_t code = e->m_operators[i - 1];
            // Only the first "=" checks its target before the right side runs.
            if (!assigns(code) || (i > 1 && code == SOP_ASSIGN && mayAssignTyped(e->m_operands[i].get()))) {
                delegate(e, mode, reg);
                return;
            }
            rightEffects = rightEffects || mayHaveEffects(e->m_operands[i].get());
            rightWrites = rightWrites || mayWrite(e->m_operands[i].get());
        }
        const bool typed = e->m_operators[0] == SOP_ASSIGN && mayAssignTyped(e->m_operands[1].get());
        if (isPlainVar(first))
            assignVariable(e, mode, reg, typed, rightEffects);
        else if (CScriptExpression* indexExpression = simpleIndex(first))
            assignElement(e, indexExpression, mode, reg, typed, rightEffects, rightWrites);
        else
            delegate(e, mode, reg);
    }

    void assignVariable(CScriptExpression* e, Mode mode, int32_t reg, bool typed, bool rightEffects)
    {
        const size_t count = e->m_operands.size();
        int32_t target = 0;
        if (!placeOf(e->m_operands[0].get(), target))
            return;
        std::vector<size_t> pending;
        const bool fusedCheck = typed && count == 2 && isLeaf(e->m_operands[1].get());
        if (typed && !fusedCheck) {
            const size_t check = emit(OC_CHECK_ASSIGN, reg);
            ops[check].c = target;
            pending.push_back(tail(check, e, mode, reg));
        } else if (rightEffects && stackChanged) {
            // The target is read before the right side runs, which raises outside the stack first
            // (every place is there when the program starts, but may be gone after a step that
            // changed the stack).
            const size_t at = emit(OC_TARGET_VAR, reg);
            ops[at].c = target;
        }
        for (size_t i = 1; i < count; ++i) {
            const int32_t code = e->m_operators[i - 1];
            const Operand o = value(e->m_operands[i].get(), mode, reg);
            const size_t at = emit(assignCode(mode, code, o.src), reg);
            ops[at].b = o.value;
            ops[at].c = target;
            ops[at].p = e;
            if (i == 1 && fusedCheck)
                ops[at].sub = kTyped;
        }
        for (size_t t : pending)
            tails[t].resume = ops.size();
    }

    void assignElement(CScriptExpression* e, CScriptExpression* indexExpression, Mode mode, int32_t reg,
                       bool typed, bool rightEffects, bool rightWrites)
    {
        const size_t count = e->m_operands.size();
        const bool indexEffects = mayHaveEffects(indexExpression);
        // The general evaluation would read a float index's kept value through its float view, and
        // an access keeps the array it found while its index runs.
        if ((indexEffects && (indexExpression->m_flags & FLAG_FLOAT_EVAL)) ||
            mayChangeStack(indexExpression)) {
            delegate(e, mode, reg);
            return;
        }
        elements = true;
        int32_t array = 0;
        if (!placeOf(e->m_operands[0].get(), array))
            return;
        std::vector<size_t> pending;
        if (indexEffects) {
            const size_t guard = emit(OC_GUARD_NULL, reg);
            ops[guard].c = array;
            ops[guard].sub = 1;
            pending.push_back(tail(guard, e, mode, reg));
        }
        Operand i = index(indexExpression, reg + 1);
        // The index is read once, before a right side that may change it.
        if (i.src == SK || (i.src == SV && rightWrites)) {
            move(MI, i, reg + 1);
            i = Operand{SR, reg + 1};
        }
        if (typed || rightEffects) {
            const size_t at = emit(OC_ELEM_TARGET, reg);
            ops[at].c = array;
            ops[at].a = i.value;
            ops[at].sub = static_cast<uint8_t>(i.src | (typed ? kTyped : 0));
            ops[at].p = indexEffects ? indexExpression : nullptr;
            pending.push_back(tail(at, e, mode, reg));
        }
        for (size_t k = 1; k < count; ++k) {
            const Operand o = value(e->m_operands[k].get(), mode, reg + 2);
            const size_t at = emit(elementAssignCode(mode, i.src, o.src), reg);
            ops[at].sub =
                static_cast<uint8_t>(e->m_operators[k - 1] | ((typed || rightEffects) ? kWalked : 0));
            ops[at].a = i.value;
            ops[at].b = o.value;
            ops[at].c = array;
        }
        for (size_t t : pending)
            tails[t].resume = ops.size();
    }

    // Whether the step is "=" of register b into a variable, and the binary step before it computes
    // that register in the same number type.
    static bool foldsInto(const Op& binary, const Op& assignment)
    {
        for (int32_t m = MI; m <= MF; ++m)
            if (assignment.code == assignCode(m, SOP_ASSIGN, SR))
                return ((binary.code >= binCode(m, 0, SK, SK) && binary.code < binCode(m + 1, 0, SK, SK)) ||
                        (binary.code >= elementBinaryCode(m, 0, SV) && binary.code < elementBinaryCode(m + 1, 0, SV))) &&
                       binary.sub == 0 && binary.dst == assignment.b && assignment.b == assignment.dst &&
                       !(assignment.sub & kTyped);
        return false;
    }

    // Whether a move, binary or assignment step names variables and all of them are locals, which
    // it then reads from the stack's end.
    static bool placesLocal(const Op& op)
    {
        int32_t places[3];
        int32_t count = 0;
        if (op.code == OC_MOVE_IV || op.code == OC_MOVE_FV) {
            places[count++] = op.a;
        } else if (op.code >= binCode(MI, 0, SK, SK) && op.code < kAssignBase) {
            const int32_t pair = (op.code - binCode(MI, 0, SK, SK)) % 9;
            if (pair / 3 == SV)
                places[count++] = op.a;
            if (pair % 3 == SV)
                places[count++] = op.b;
            if (op.sub == kStore)
                places[count++] = op.c;
        } else if (op.code >= kAssignBase && op.code < kTextBase) {
            places[count++] = op.c;
            if ((op.code - kAssignBase) % 3 == SV)
                places[count++] = op.b;
        }
        for (int32_t i = 0; i < count; ++i)
            if (places[i] >= 0)
                return false;
        return count > 0;
    }

    // The program: the top expression's evaluate() in the mode, the end step, then the tails; an
    // "=" of a binary step's value folded into that step, and jumps made relative.
    std::unique_ptr<Code, CodeDelete> finish()
    {
        const size_t steps = emit(OC_END, 0);
        for (const Tail& t : tails) {
            const size_t at = t.call ? emit(t.mode == MI ? OC_FALLBACK_ON_I : OC_FALLBACK_ON_F, t.reg)
                                     : emit(t.mode == MI ? OC_DELEGATE_I : OC_DELEGATE_F, t.reg);
            ops[at].p = t.call ? static_cast<void*>(t.call) : static_cast<void*>(t.node);
            ops[at].sub = 1;
            ops[at].a = static_cast<int32_t>(t.resume);
            Op& check = ops[t.check];
            const bool second = check.code == OC_ELEM_TARGET || check.code == OC_CALL_ENTER_I ||
                                check.code == OC_CALL_ENTER_F || check.code == OC_CALL_I ||
                                check.code == OC_CALL_F;
            (second ? check.b : check.a) = static_cast<int32_t>(at);
        }
        if (failed || registers > kMaxRegisters)
            return nullptr;
        // The jumps of a step (a member call's entry has two).
        auto jumpOf = [](Op& op, int32_t which) -> int32_t* {
            switch (op.code) {
            case OC_CHECK_ASSIGN:
            case OC_CHECK_TEXT:
            case OC_GUARD_NULL:
                return which == 0 ? &op.a : nullptr;
            case OC_ELEM_TARGET:
            case OC_CALL_I:
            case OC_CALL_F:
                return which == 0 ? &op.b : nullptr;
            case OC_DELEGATE_I:
            case OC_DELEGATE_F:
                return which == 0 && op.sub ? &op.a : nullptr;
            case OC_FALLBACK_ON_I:
            case OC_FALLBACK_ON_F:
                return which == 0 ? &op.a : nullptr;
            case OC_CALL_ENTER_I:
            case OC_CALL_ENTER_F:
                return which == 0 ? &op.a : &op.b;
            default:
                return nullptr;
            }
        };
        std::vector<bool> target(ops.size() + 1, false);
        for (Op& op : ops)
            for (int32_t which = 0; which < 2; ++which)
                if (int32_t* jump = jumpOf(op, which))
                    target[static_cast<size_t>(*jump)] = true;
        std::vector<int32_t> moved(ops.size() + 1);
        std::vector<Op> kept;
        for (size_t k = 0; k < ops.size(); ++k) {
            moved[k] = static_cast<int32_t>(kept.size());
            const Op& op = ops[k];
            if (k < steps && !target[k] && !kept.empty() && foldsInto(kept.back(), op)) {
                kept.back().sub = kStore;
                kept.back().c = op.c;
            } else {
                kept.push_back(op);
            }
        }
        moved[ops.size()] = static_cast<int32_t>(kept.size());
        for (size_t k = 0; k < kept.size(); ++k) {
            for (int32_t which = 0; which < 2; ++which)
                if (int32_t* jump = jumpOf(kept[k], which))
                    *jump = moved[static_cast<size_t>(*jump)] - static_cast<int32_t>(k);
            // The step before the end step returns the program's value itself when it computes
            // register 0.
            const bool last = k + 1 == static_cast<size_t>(moved[steps]) && kept[k].dst == 0;
            if (placesLocal(kept[k]))
                kept[k].fn = last ? CodeSteps::localStepOf<true>(kept[k]) : CodeSteps::localStepOf<false>(kept[k]);
            else
                kept[k].fn = nullptr;
            if (!kept[k].fn)
                kept[k].fn = last ? CodeSteps::stepOf<true>(kept[k]) : CodeSteps::stepOf<false>(kept[k]);
            if (!kept[k].fn)
                return nullptr;
        }
        // Every step knows it: a step that resumes after the stack may have changed looks again.
        for (Op& op : kept)
            op.needed = static_cast<uint32_t>(needed);
        auto code = std::unique_ptr<Code, CodeDelete>(new Code);
        code->ops = std::move(kept);
        code->elements = elements;
        return code;
    }
};

const CScriptExpression::Code* CScriptExpression::prepareCode(int32_t mode)
{
    if (m_codeState[mode] == CODE_NONE)
        return nullptr;
    m_codeState[mode] = CODE_NONE;
    if (!isValid() || !s_compiledForm)
        return nullptr;
    const bool plain = mode == CODE_PLAIN;
    // The plain program of an integer expression without flags is its integer program.
    if (plain && !(m_flags & (FLAG_FLOAT_EVAL | FLAG_COMPLEMENT | FLAG_NOT))) {
        const Code* code = codeFor(MI);
        m_plainSteps = code ? code->head() : nullptr;
        if (m_plainSteps) {
            m_plainEntry = m_plainSteps;
            m_plainRun = CodeSteps::plainRunOf(*code);
        }
        return code;
    }
    CodeBuilder builder;
    if (plain)
        builder.asked(this, MI, 0);
    else
        builder.node(this, static_cast<Mode>(mode), 0);
    builder.move(plain ? MI : static_cast<Mode>(mode), Operand{SR, 0}, 0);
    // A program that only hands the whole expression over is no program.
    if (builder.ops.size() == 1 &&
        (builder.ops[0].code == OC_DELEGATE_I || builder.ops[0].code == OC_DELEGATE_F))
        return nullptr;
    m_code[mode] = builder.finish();
    if (!m_code[mode])
        return nullptr;
    m_codeState[mode] = CODE_READY;
    if (mode == MF)
        m_floatSteps = m_code[mode]->head();
    else if (plain) {
        m_plainEntry = m_plainSteps = m_code[mode]->head();
        m_plainRun = CodeSteps::plainRunOf(*m_code[mode]);
    }
    return m_code[mode].get();
}

int32_t CScriptExpression::runPlainLong()
{
    if (m_codeState[CODE_PLAIN] == CODE_UNPREPARED)
        prepareCode(CODE_PLAIN);
    const CScriptThread* thread = g_pCurrentThread;
    if (m_plainSteps && ScriptCodeMayRun(m_plainSteps, thread))
        return static_cast<int32_t>(ScriptRunCodeSteps(m_plainSteps, thread->stack));
    return (m_flags & FLAG_FLOAT_EVAL) ? ScriptFloatToInt(treeFloat(false)) : treeLong(false);
}

int32_t CScriptExpression::plainRunAny(CScriptExpression* expression, const CScriptScope& stack)
{
    // Without a plain program the entry's needs are never met.
    const CScriptCodeStep* steps = expression->m_plainEntry;
    if (ScriptCodeFits(steps, stack)) [[likely]]
        return static_cast<int32_t>(ScriptRunCodeSteps(steps, stack));
    return expression->evalPlain();
}

int32_t CScriptExpression::runCodeLong(bool keep)
{
    const bool floatEval = (m_flags & FLAG_FLOAT_EVAL) != 0;
    const Code* code = codeFor(floatEval ? MF : MI);
    const CScriptThread* thread = g_pCurrentThread;
    if (!code || !ScriptCodeMayRun(code->head(), thread))
        return floatEval ? ScriptFloatToInt(treeFloat(keep)) : treeLong(keep);
    const uint32_t bits = code->run(thread);
    if (floatEval)
        return ScriptFloatToInt(finishFloat(std::bit_cast<float>(bits), keep));
    return finishLongRun(static_cast<int32_t>(bits), keep);
}

float CScriptExpression::runCodeFloat(bool keep)
{
    const Code* code = codeFor(MF);
    const CScriptThread* thread = g_pCurrentThread;
    if (!code || !ScriptCodeMayRun(code->head(), thread))
        return treeFloat(keep);
    return finishFloat(std::bit_cast<float>(code->run(thread)), keep);
}

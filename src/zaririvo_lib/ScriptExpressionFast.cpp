// Expressions: the step trees of integer expressions over int variables and int array elements.
#include "zaririvo_lib/ScriptExpression.h"

#include "zaririvo_lib/ScriptArray.h"
#include "zaririvo_lib/ScriptBasicTypes.h"
#include "zaririvo_lib/ScriptIntOperators.h"
#include "zaririvo_lib/ScriptNumbers.h"
#include "zaririvo_lib/ScriptParamVar.h"
#include "zaririvo_lib/ScriptReference.h"
#include "zaririvo_lib/ScriptScope.h"
#include "zaririvo_lib/ScriptThread.h"

#include <deque>
#include <vector>

namespace {

// How a step finds an operand: a constant, a variable found at the start of the run, a step.
enum FastKind : uint8_t { FK_CONST, FK_VAR, FK_NODE };

// Where a zero divisor leads: a nested expression counts 0, the top one ends the run, and an
// element's index counts 0 without keeping it.
enum FastRole : uint8_t { ROLE_NESTED, ROLE_TOP, ROLE_INDEX };

// What a node does, for the linear program made from the tree.
enum FastShape : uint8_t {
    SHAPE_SINGLE,
    SHAPE_BINARY,
    SHAPE_ASSIGN_VAR,
    SHAPE_CHAIN,
    SHAPE_ELEMENT,
    SHAPE_ASSIGN_ELEMENT
};

// Most variables one tree may name; more keep the flat program.
constexpr int32_t kFastMaxSlots = 8;

constexpr bool dividesBy(int32_t code)
{
    return ScriptOperatorDivides(code);
}

constexpr bool isAssignOperator(int32_t code)
{
    return ScriptOperatorAssigns(code);
}

// Variables and elements reach the steps only after their check for an int cell.
inline int32_t cellOf(const CScriptValue* value)
{
    return static_cast<const CScriptIntValue*>(value)->cell();
}

inline void setCellOf(CScriptValue* value, int32_t number)
{
    static_cast<CScriptIntValue*>(value)->setCell(number);
}

template <int32_t Op> int32_t applied(int32_t v, int32_t o)
{
    return ScriptIntApplied<Op>(v, o);
}

template <int32_t Op> int32_t assigned(int32_t current, int32_t o)
{
    return ScriptIntAssigned<Op>(current, o);
}

int32_t appliedAny(int32_t code, int32_t v, int32_t o)
{
    return ScriptIntAppliedAny(code, v, o);
}

int32_t assignedAny(int32_t code, int32_t current, int32_t o)
{
    return ScriptIntAssignedAny(code, current, o);
}

#define KM_FAST_OPERATORS(X) KM_SCRIPT_INT_OPERATORS(X)
#define KM_FAST_ASSIGNMENTS(X) KM_SCRIPT_INT_ASSIGNMENTS(X)

// The linear program: the tree's steps in the order they run, each one operator with its
// operands fused into its code (a constant, a variable's cell, a register), the registers
// handed out by nesting depth. One loop runs it, with no call per step.
enum LinearOperand : uint8_t { LO_CONST, LO_VAR, LO_REG };

constexpr int32_t kLinearMaxRegisters = 16;

constexpr uint16_t linearBinary(int32_t code, int32_t left, int32_t right)
{
    return static_cast<uint16_t>(code * 9 + left * 3 + right);
}

constexpr uint16_t kLinearAssignBase = linearBinary(SOP_LOGICAL_OR + 1, 0, 0);

constexpr uint16_t linearAssign(int32_t code, int32_t right)
{
    return static_cast<uint16_t>(kLinearAssignBase + code * 3 + right);
}

enum LinearExtraCode : uint16_t {
    LIN_MOVE_CONST = linearAssign(SOP_DECREMENT + 1, 0),
    LIN_MOVE_VAR,
    LIN_COMPLEMENT,
    LIN_NOT,
    LIN_ELEMENT_CONST,
    LIN_ELEMENT_VAR,
    LIN_END,
};

enum LinearThen : uint8_t { THEN_STORE = 1, THEN_RETURN = 2 };

struct LinearStep;
using LinearFn = uint64_t (*)(const LinearStep* step, CScriptValue* const* vars, int32_t* regs);

struct LinearStep
{
    LinearFn fn = nullptr;
    uint16_t op = LIN_END;
    // The register the step leaves its value in.
    uint8_t reg = 0;
    // The variable an assignment writes, or the array an element read indexes.
    uint8_t target = 0;
    // An operator step that also writes its value into the variable target (the "=" that
    // followed it), and the last step, whose value is the run's.
    uint8_t then = 0;
    // Where a zero divisor leads: the step after the expression it ends (which counts 0), counted
    // from this step, or -1 when it ends the whole run.
    int32_t jump = -1;
    // Operands: a constant, a variable of the run or a register, as the code says.
    int32_t left = 0;
    int32_t right = 0;
};

// The value a slot of the run stands for, or null when the tree cannot take it.
CScriptValue* slotValue(CScriptValue* value, bool array, bool throughReference)
{
    if (!value)
        return nullptr;
    if (array ? value->isScriptArray() : value->isIntCell())
        return value;
    if (!throughReference || !value->isScriptReference())
        return nullptr;
    const auto* reference = static_cast<const CScriptReference*>(value);
    CScriptValue* target = reference->getTarget();
    if (!target || reference->getMemberIndex() != -1)
        return nullptr;
    return (array ? target->isScriptArray() : target->isIntCell()) ? target : nullptr;
}

} // namespace

// The variables of one run, found on the stack before the first step.
struct CScriptExpression::FastRun
{
    CScriptValue* vars[kFastMaxSlots];
    // A zero divisor ended the top expression, or the index being read.
    bool failed = false;
    bool indexFailed = false;
};

// One expression (or one element read) of the tree. Its operands are constants, variables of the
// run or further nodes; an expression of more than two operands keeps the rest as steps.
struct CScriptExpression::FastNode
{
    using Fn = int32_t (*)(const FastNode&, FastRun&);
    struct Step
    {
        uint8_t code = 0;
        uint8_t kind = FK_CONST;
        int32_t value = 0;
        const FastNode* node = nullptr;
    };

    Fn fn = nullptr;
    uint8_t code = 0;
    uint8_t shape = SHAPE_SINGLE;
    // A two-operand step of an operator that is no assignment (binary), which an "=" may fold in.
    bool binary = false;
    uint8_t leftKind = FK_CONST;
    uint8_t rightKind = FK_CONST;
    // The top expression's and an index's flags stay with their expression's own reads.
    uint8_t role = ROLE_NESTED;
    // The complement and not flags of a nested expression.
    uint16_t flags = 0;
    // A constant or a variable of the run (an element read: the array's variable).
    int32_t left = 0;
    int32_t right = 0;
    const FastNode* leftNode = nullptr;
    const FastNode* rightNode = nullptr;
    // An element read: the access and its index expression (which keeps its value per line run),
    // whose tree is part of this one.
    CScriptParamVar* access = nullptr;
    CScriptExpression* index = nullptr;
    const FastNode* indexNode = nullptr;
    // An assignment into an element: the right operand, for the typed assignment of the slow way.
    CScriptParam* source = nullptr;
    CScriptExpression* owner = nullptr;
    std::vector<Step> steps;
};

struct CScriptExpression::FastProgram
{
    struct Slot
    {
        int32_t index = 0;
        bool array = false;
        // The slot may stand for the int (or array) a whole-value reference designates: false for
        // the target of an "=" from a variable, which a reference copies through assignFrom.
        bool throughReference = true;
    };
    std::deque<FastNode> nodes;
    // Empty when the tree has steps the linear program does not take.
    std::vector<LinearStep> linear;
    Slot slots[kFastMaxSlots];
    // The slots in the linear program's order: the ints, then the arrays.
    Slot linearSlots[kFastMaxSlots];
    int32_t linearArrays = 0;
    int32_t slotCount = 0;
    const FastNode* root = nullptr;
};

void CScriptExpression::FastDelete::operator()(FastProgram* program) const
{
    delete program;
}

struct CScriptExpression::Fast
{
    template <uint8_t Kind> static int32_t fetch(int32_t value, const FastNode* node, FastRun& run)
    {
        if constexpr (Kind == FK_CONST)
            return value;
        else if constexpr (Kind == FK_VAR)
            return cellOf(run.vars[value]);
        else
            return node->fn(*node, run);
    }

    static int32_t fetchAny(uint8_t kind, int32_t value, const FastNode* node, FastRun& run)
    {
        if (kind == FK_CONST)
            return value;
        if (kind == FK_VAR)
            return cellOf(run.vars[value]);
        return node->fn(*node, run);
    }

    static int32_t finish(const FastNode& n, int32_t v)
    {
        if (n.flags) {
            if (n.flags & FLAG_COMPLEMENT)
                v = ~v;
            if (n.flags & FLAG_NOT)
                v = (v == 0) ? 1 : 0;
        }
        return v;
    }

    // A zero divisor ends its expression, which counts 0 without its flags; the top one ends the run.
    static int32_t divideByZero(const FastNode& n, FastRun& run)
    {
        ScriptRaiseError(kIntDivideByZero);
        if (n.role == ROLE_TOP)
            run.failed = true;
        else if (n.role == ROLE_INDEX)
            run.indexFailed = true;
        return 0;
    }

    template <uint8_t Kind> static int32_t single(const FastNode& n, FastRun& run)
    {
        return finish(n, fetch<Kind>(n.left, n.leftNode, run));
    }

    template <int32_t Op, uint8_t LeftKind, uint8_t RightKind>
    static int32_t binary(const FastNode& n, FastRun& run)
    {
        const int32_t v = fetch<LeftKind>(n.left, n.leftNode, run);
        const int32_t o = fetch<RightKind>(n.right, n.rightNode, run);
        if constexpr (dividesBy(Op)) {
            if (o == 0)
                return divideByZero(n, run);
        }
        return finish(n, applied<Op>(v, o));
    }

    // The target's own read comes first in every expression; an int cell has nothing to show then.
    template <int32_t Op, uint8_t RightKind> static int32_t assignVar(const FastNode& n, FastRun& run)
    {
        CScriptValue* target = run.vars[n.left];
        const int32_t o = fetch<RightKind>(n.right, n.rightNode, run);
        if constexpr (dividesBy(Op)) {
            if (o == 0)
                return divideByZero(n, run);
        }
        const int32_t v = assigned<Op>(cellOf(target), o);
        setCellOf(target, v);
        return finish(n, v);
    }

    // "x = a op b" in one step: the right side's operator step folded into the assignment.
    template <int32_t Op, uint8_t LeftKind, uint8_t RightKind>
    static int32_t assignBinary(const FastNode& n, FastRun& run)
    {
        const FastNode& b = *n.rightNode;
        const int32_t v = fetch<LeftKind>(b.left, b.leftNode, run);
        const int32_t o = fetch<RightKind>(b.right, b.rightNode, run);
        int32_t r;
        if constexpr (dividesBy(Op))
            r = o == 0 ? divideByZero(b, run) : applied<Op>(v, o);
        else
            r = applied<Op>(v, o);
        setCellOf(run.vars[n.left], r);
        return finish(n, r);
    }

    static int32_t chain(const FastNode& n, FastRun& run)
    {
        int32_t v = fetchAny(n.leftKind, n.left, n.leftNode, run);
        for (const FastNode::Step& step : n.steps) {
            const int32_t o = fetchAny(step.kind, step.value, step.node, run);
            if (o == 0 && dividesBy(step.code))
                return divideByZero(n, run);
            if (isAssignOperator(step.code)) {
                CScriptValue* target = run.vars[n.left];
                v = assignedAny(step.code, cellOf(target), o);
                setCellOf(target, v);
            } else {
                v = appliedAny(step.code, v, o);
            }
        }
        return finish(n, v);
    }

    // The element an element read reaches, when its index kept a value and it is there and an int
    // cell; null otherwise, for the slow way to go on from the index i as the access does.
    static CScriptValue* element(const FastNode& e, FastRun& run, int32_t& i)
    {
        CScriptExpression* index = e.index;
        if (index->m_cache.has()) {
            i = index->m_cache.getLong(index->m_cachedFloat);
        } else {
            i = e.indexNode->fn(*e.indexNode, run);
            if (run.indexFailed) {
                // A zero divisor: the index counts 0, and every further read of the access reads
                // it again.
                run.indexFailed = false;
                i = 0;
                return nullptr;
            }
            if (index->m_flags & (FLAG_COMPLEMENT | FLAG_NOT))
                i = index->finishLong(i);
            else
                index->m_cache.setLong(i);
            index->m_cachedFloat = false;
        }
        CScriptValue* value = static_cast<CScriptArray*>(run.vars[e.left])->elementAt(i);
        return value && value->isIntCell() ? value : nullptr;
    }

    // The rest of the access's read after its index.
    static int32_t elementReadSlow(const FastNode& e, FastRun& run, int32_t i)
    {
        const CScriptValue* value = CScriptParamVar::runningElement(run.vars[e.left], i);
        return value ? value->getValue() : 0;
    }

    static int32_t elementRead(const FastNode& n, FastRun& run)
    {
        int32_t i = 0;
        if (const CScriptValue* value = element(n, run, i))
            return cellOf(value);
        return elementReadSlow(n, run, i);
    }

    template <uint8_t RightKind> static int32_t assignElement(const FastNode& n, FastRun& run)
    {
        int32_t i = 0;
        CScriptValue* target = element(*n.leftNode, run, i);
        if (!target)
            return assignElementSlow<RightKind>(n, run, i);
        const int32_t o = fetch<RightKind>(n.right, n.rightNode, run);
        if (o == 0 && dividesBy(n.code))
            return divideByZero(n, run);
        const int32_t v = assignedAny(n.code, cellOf(target), o);
        setCellOf(target, v);
        return finish(n, v);
    }

    // The flat program's way through the access after the target's index i: the target's read,
    // typed assignment, right operand, write, read back.
    template <uint8_t RightKind> static int32_t assignElementSlow(const FastNode& n, FastRun& run, int32_t i)
    {
        CScriptParamVar* access = n.leftNode->access;
        elementReadSlow(*n.leftNode, run, i);
        if (n.code == SOP_ASSIGN && n.owner->assignTyped(access, n.source))
            return finish(n, access->getLong());
        const int32_t o = fetch<RightKind>(n.right, n.rightNode, run);
        if (o == 0 && dividesBy(n.code))
            return divideByZero(n, run);
        const int32_t current = n.code == SOP_ASSIGN ? 0 : access->getLong();
        access->setLong(assignedAny(n.code, current, o));
        return finish(n, access->getLong());
    }

    template <int32_t Op> static FastNode::Fn binaryFn(uint8_t left, uint8_t right)
    {
        static constexpr FastNode::Fn table[3][3] = {
            {&binary<Op, FK_CONST, FK_CONST>, &binary<Op, FK_CONST, FK_VAR>, &binary<Op, FK_CONST, FK_NODE>},
            {&binary<Op, FK_VAR, FK_CONST>, &binary<Op, FK_VAR, FK_VAR>, &binary<Op, FK_VAR, FK_NODE>},
            {&binary<Op, FK_NODE, FK_CONST>, &binary<Op, FK_NODE, FK_VAR>, &binary<Op, FK_NODE, FK_NODE>},
        };
        return table[left][right];
    }

    template <int32_t Op> static FastNode::Fn assignBinaryFn(uint8_t left, uint8_t right)
    {
        static constexpr FastNode::Fn table[3][3] = {
            {&assignBinary<Op, FK_CONST, FK_CONST>, &assignBinary<Op, FK_CONST, FK_VAR>,
             &assignBinary<Op, FK_CONST, FK_NODE>},
            {&assignBinary<Op, FK_VAR, FK_CONST>, &assignBinary<Op, FK_VAR, FK_VAR>,
             &assignBinary<Op, FK_VAR, FK_NODE>},
            {&assignBinary<Op, FK_NODE, FK_CONST>, &assignBinary<Op, FK_NODE, FK_VAR>,
             &assignBinary<Op, FK_NODE, FK_NODE>},
        };
        return table[left][right];
    }

    // "=" from a nested operator step without flags: the step folded in; else the plain "=".
    static FastNode::Fn pickAssignFrom(const FastNode& n)
    {
        const FastNode* b = n.rightKind == FK_NODE ? n.rightNode : nullptr;
        if (n.code != SOP_ASSIGN || !b || !b->binary || b->flags)
            return pickAssignVar(n.code, n.rightKind);
        switch (b->code) {
#define KM_CASE(op)                                                                                          \
    case op:                                                                                                 \
        return assignBinaryFn<op>(b->leftKind, b->rightKind);
            KM_FAST_OPERATORS(KM_CASE)
#undef KM_CASE
        default:
            return pickAssignVar(n.code, n.rightKind);
        }
    }

    template <int32_t Op> static FastNode::Fn assignVarFn(uint8_t right)
    {
        static constexpr FastNode::Fn table[3] = {&assignVar<Op, FK_CONST>, &assignVar<Op, FK_VAR>,
                                                  &assignVar<Op, FK_NODE>};
        return table[right];
    }

    static FastNode::Fn pickBinary(int32_t code, uint8_t left, uint8_t right)
    {
        switch (code) {
#define KM_CASE(op)                                                                                          \
    case op:                                                                                                 \
        return binaryFn<op>(left, right);
            KM_FAST_OPERATORS(KM_CASE)
#undef KM_CASE
        default:
            return nullptr;
        }
    }

    static FastNode::Fn pickAssignVar(int32_t code, uint8_t right)
    {
        switch (code) {
#define KM_CASE(op)                                                                                          \
    case op:                                                                                                 \
        return assignVarFn<op>(right);
            KM_FAST_ASSIGNMENTS(KM_CASE)
#undef KM_CASE
        default:
            return nullptr;
        }
    }

    static FastNode::Fn pickAssignElement(uint8_t right)
    {
        static constexpr FastNode::Fn table[3] = {&assignElement<FK_CONST>, &assignElement<FK_VAR>,
                                                  &assignElement<FK_NODE>};
        return table[right];
    }

    static FastNode::Fn pickSingle(uint8_t kind)
    {
        static constexpr FastNode::Fn table[3] = {&single<FK_CONST>, &single<FK_VAR>, &single<FK_NODE>};
        return table[kind];
    }

    // A tree of one step on an int variable and a constant ("i < 10", "i++", "i += 2") runs
    // without the general run's loop and call; anything unusual goes the general way.
    // The run's value: kept for the line run, or only its flags applied (see evalPlain).
    template <bool Keep> static int32_t done(CScriptExpression& e, int32_t v)
    {
        if constexpr (Keep) {
            return e.keepLong(v);
        } else {
            if (e.m_flags & (FLAG_COMPLEMENT | FLAG_NOT)) {
                if (e.m_flags & FLAG_COMPLEMENT)
                    v = ~v;
                if (e.m_flags & FLAG_NOT)
                    v = (v == 0) ? 1 : 0;
            }
            return v;
        }
    }

    template <int32_t Op, bool Keep> static int32_t runVarConst(CScriptExpression& e)
    {
        const FastProgram& program = *e.m_fast;
        const CScriptThread* thread = g_pCurrentThread;
        CScriptValue* value =
            thread->pContext ? thread->stack.peekAtCompiledIndex(program.slots[0].index) : nullptr;
        const int32_t o = program.root->right;
        if (!value || !value->isIntCell() || (dividesBy(Op) && o == 0))
            return e.runFastLong();
        int32_t v;
        if constexpr (isAssignOperator(Op)) {
            v = assigned<Op>(cellOf(value), o);
            setCellOf(value, v);
        } else {
            v = applied<Op>(cellOf(value), o);
        }
        return done<Keep>(e, v);
    }

    // The general run for a few variables, its loop unrolled; references go the general way.
    template <int32_t Slots> static int32_t runSlots(CScriptExpression& e)
    {
        const FastProgram& program = *e.m_fast;
        const CScriptThread* thread = g_pCurrentThread;
        if (!thread->pContext)
            return e.runFastLong();
        const CScriptScope::CompiledReader stack(thread->stack);
        FastRun run;
        for (int32_t s = 0; s < Slots; ++s) {
            const FastProgram::Slot& slot = program.slots[s];
            CScriptValue* value = stack.peek(slot.index);
            if (!value || !(slot.array ? value->isScriptArray() : value->isIntCell()))
                return e.runFastLong();
            run.vars[s] = value;
        }
        const int32_t v = program.root->fn(*program.root, run);
        return run.failed ? 0 : e.keepLong(v);
    }

    template <bool Keep> static int32_t (*pickRunner(const FastProgram& program))(CScriptExpression&)
    {
        const FastNode& root = *program.root;
        const bool twoOperands = root.fn != &chain && root.fn != pickSingle(root.leftKind);
        if (!twoOperands || program.slotCount != 1 || program.slots[0].array || root.leftKind != FK_VAR ||
            root.rightKind != FK_CONST) {
            if (!program.linear.empty()) {
                const int32_t arrays = program.linearArrays;
                switch (program.slotCount * 2 + (arrays > 1 ? 2 : arrays)) {
                case 0:
                    return &runLinear<0, 0, Keep>;
                case 2:
                    return &runLinear<1, 0, Keep>;
                case 3:
                    return &runLinear<0, 1, Keep>;
                case 4:
                    return &runLinear<2, 0, Keep>;
                case 5:
                    return &runLinear<1, 1, Keep>;
                case 6:
                    return &runLinear<3, 0, Keep>;
                case 7:
                    return &runLinear<2, 1, Keep>;
                default:
                    return &runLinearAny<Keep>;
                }
            }
            switch (program.slotCount) {
            case 1:
                return &runSlots<1>;
            case 2:
                return &runSlots<2>;
            case 3:
                return &runSlots<3>;
            default:
                return &runFastLongOf;
            }
        }
        switch (root.code) {
#define KM_CASE(op)                                                                                          \
    case op:                                                                                                 \
        return &runVarConst<op, Keep>;
            KM_FAST_OPERATORS(KM_CASE)
            KM_FAST_ASSIGNMENTS(KM_CASE)
#undef KM_CASE
        default:
            return &runFastLongOf;
        }
    }

    // ---- the linear program ----

    template <uint8_t Kind> static int32_t operand(int32_t x, CScriptValue* const* vars, const int32_t* regs)
    {
        if constexpr (Kind == LO_CONST)
            return x;
        else if constexpr (Kind == LO_VAR)
            return cellOf(vars[x]);
        else
            return regs[x];
    }


    // A step's outcome: the run's value with kLinearDone set, or 0 when a zero divisor ended the
    // run without value. Each step goes on by calling the next one in tail position.
    static constexpr uint64_t kLinearDone = uint64_t(1) << 32;

    static uint64_t linearValue(int32_t v) { return kLinearDone | static_cast<uint32_t>(v); }

    static uint64_t linearNext(const LinearStep* step, CScriptValue* const* vars, int32_t* regs)
    {
        return step->fn(step, vars, regs);
    }

    [[gnu::noinline]] static uint64_t linearZero(const LinearStep* step, CScriptValue* const* vars, int32_t* regs)
    {
        ScriptRaiseError(kIntDivideByZero);
        if (step->jump < 0)
            return 0;
        regs[step->reg] = 0;
        return linearNext(step + step->jump, vars, regs);
    }

    template <int32_t Op, uint8_t L, uint8_t R>
    static uint64_t linearBinaryStep(const LinearStep* step, CScriptValue* const* vars, int32_t* regs)
    {
        const int32_t o = operand<R>(step->right, vars, regs);
        if constexpr (dividesBy(Op)) {
            if (o == 0)
                return linearZero(step, vars, regs);
        }
        const int32_t v = applied<Op>(operand<L>(step->left, vars, regs), o);
        regs[step->reg] = v;
        if (step->then) {
            if (step->then & THEN_STORE)
                setCellOf(vars[step->target], v);
            if (step->then & THEN_RETURN)
                return linearValue(v);
        }
        return linearNext(step + 1, vars, regs);
    }

    template <int32_t Op, uint8_t R>
    static uint64_t linearAssignStep(const LinearStep* step, CScriptValue* const* vars, int32_t* regs)
    {
        const int32_t o = operand<R>(step->right, vars, regs);
        if constexpr (dividesBy(Op)) {
            if (o == 0)
                return linearZero(step, vars, regs);
        }
        CScriptValue* target = vars[step->target];
        const int32_t v = assigned<Op>(cellOf(target), o);
        setCellOf(target, v);
        regs[step->reg] = v;
        if (step->then)
            return linearValue(v);
        return linearNext(step + 1, vars, regs);
    }

    template <uint8_t Kind> static uint64_t linearMoveStep(const LinearStep* step, CScriptValue* const* vars, int32_t* regs)
    {
        regs[step->reg] = operand<Kind>(step->left, vars, regs);
        return linearNext(step + 1, vars, regs);
    }

    template <bool Complement> static uint64_t linearFlagStep(const LinearStep* step, CScriptValue* const* vars, int32_t* regs)
    {
        const int32_t v = regs[step->reg];
        regs[step->reg] = Complement ? ~v : (v == 0 ? 1 : 0);
        return linearNext(step + 1, vars, regs);
    }

    // The slow way of an element read: the access's own errors for a missing element or index.
    [[gnu::noinline]] static uint64_t linearElementSlow(const LinearStep* step, CScriptValue* const* vars,
                                                        int32_t* regs, int32_t i)
    {
        const CScriptValue* value = CScriptParamVar::runningElement(vars[step->target], i);
        regs[step->reg] = value ? value->getValue() : 0;
        return linearNext(step + 1, vars, regs);
    }

    template <uint8_t Kind> static uint64_t linearElementStep(const LinearStep* step, CScriptValue* const* vars, int32_t* regs)
    {
        const int32_t i = operand<Kind>(step->left, vars, regs);
        const CScriptValue* value = static_cast<const CScriptArray*>(vars[step->target])->elementAt(i);
        if (!value || !value->isIntCell())
            return linearElementSlow(step, vars, regs, i);
        regs[step->reg] = cellOf(value);
        return linearNext(step + 1, vars, regs);
    }

    static uint64_t linearEndStep(const LinearStep*, CScriptValue* const*, int32_t* regs)
    {
        return linearValue(regs[0]);
    }

    template <int32_t Op> static LinearFn linearBinaryFn(int32_t form)
    {
        static constexpr LinearFn table[9] = {
            &linearBinaryStep<Op, LO_CONST, LO_CONST>, &linearBinaryStep<Op, LO_CONST, LO_VAR>,
            &linearBinaryStep<Op, LO_CONST, LO_REG>,   &linearBinaryStep<Op, LO_VAR, LO_CONST>,
            &linearBinaryStep<Op, LO_VAR, LO_VAR>,     &linearBinaryStep<Op, LO_VAR, LO_REG>,
            &linearBinaryStep<Op, LO_REG, LO_CONST>,   &linearBinaryStep<Op, LO_REG, LO_VAR>,
            &linearBinaryStep<Op, LO_REG, LO_REG>,
        };
        return table[form];
    }

    template <int32_t Op> static LinearFn linearAssignFn(int32_t right)
    {
        static constexpr LinearFn table[3] = {&linearAssignStep<Op, LO_CONST>, &linearAssignStep<Op, LO_VAR>,
                                              &linearAssignStep<Op, LO_REG>};
        return table[right];
    }

    // The function that runs a step of the given code.
    static LinearFn linearFn(uint16_t op)
    {
        if (op < kLinearAssignBase) {
            switch (op / 9) {
#define KM_CASE(code)                                                                                        \
    case code:                                                                                               \
        return linearBinaryFn<code>(op % 9);
                KM_FAST_OPERATORS(KM_CASE)
#undef KM_CASE
            default:
                return nullptr;
            }
        }
        if (op < LIN_MOVE_CONST) {
            switch ((op - kLinearAssignBase) / 3) {
#define KM_CASE(code)                                                                                        \
    case code:                                                                                               \
        return linearAssignFn<code>((op - kLinearAssignBase) % 3);
                KM_FAST_ASSIGNMENTS(KM_CASE)
#undef KM_CASE
            default:
                return nullptr;
            }
        }
        switch (op) {
        case LIN_MOVE_CONST:
            return &linearMoveStep<LO_CONST>;
        case LIN_MOVE_VAR:
            return &linearMoveStep<LO_VAR>;
        case LIN_COMPLEMENT:
            return &linearFlagStep<true>;
        case LIN_NOT:
            return &linearFlagStep<false>;
        case LIN_ELEMENT_CONST:
            return &linearElementStep<LO_CONST>;
        case LIN_ELEMENT_VAR:
            return &linearElementStep<LO_VAR>;
        default:
            return &linearEndStep;
        }
    }

    // Runs the steps on the run's variables; false when a zero divisor ended the run.
    static bool runLinearSteps(const LinearStep* steps, CScriptValue* const* vars, int32_t& result)
    {
        int32_t regs[kLinearMaxRegisters];
        const uint64_t outcome = steps->fn(steps, vars, regs);
        result = static_cast<int32_t>(static_cast<uint32_t>(outcome));
        return (outcome & kLinearDone) != 0;
    }

    // Finds the run's variables (a whole-value reference stands for its int or array) and runs
    // the linear program; anything unusual goes the general way. The ints come first.
    template <int32_t Ints, int32_t Arrays, bool Keep> static int32_t runLinear(CScriptExpression& e)
    {
        const FastProgram& program = *e.m_fast;
        const CScriptThread* thread = g_pCurrentThread;
        if (!thread->pContext)
            return e.runFastLong();
        const CScriptScope::CompiledReader stack(thread->stack);
        CScriptValue* vars[Ints + Arrays > 0 ? Ints + Arrays : 1];
        if constexpr (Ints + Arrays == 0)
            vars[0] = nullptr;
        for (int32_t s = 0; s < Ints + Arrays; ++s) {
            const FastProgram::Slot& slot = program.linearSlots[s];
            CScriptValue* value = stack.peek(slot.index);
            if (!value || !(s < Ints ? value->isIntCell() : value->isScriptArray())) {
                value = slotValue(value, s >= Ints, slot.throughReference);
                if (!value)
                    return e.runFastLong();
            }
            vars[s] = value;
        }
        int32_t v = 0;
        if (!runLinearSteps(program.linear.data(), vars, v))
            return 0;
        return done<Keep>(e, v);
    }

    template <bool Keep> static int32_t runLinearAny(CScriptExpression& e)
    {
        const FastProgram& program = *e.m_fast;
        const CScriptThread* thread = g_pCurrentThread;
        if (!thread->pContext)
            return e.runFastLong();
        const CScriptScope::CompiledReader stack(thread->stack);
        CScriptValue* vars[kFastMaxSlots];
        for (int32_t s = 0; s < program.slotCount; ++s) {
            const FastProgram::Slot& slot = program.linearSlots[s];
            vars[s] = slotValue(stack.peek(slot.index), slot.array, slot.throughReference);
            if (!vars[s])
                return e.runFastLong();
        }
        int32_t v = 0;
        if (!runLinearSteps(program.linear.data(), vars, v))
            return 0;
        return done<Keep>(e, v);
    }

    // ---- building ----

    static int32_t slot(FastProgram& program, int32_t index, bool array)
    {
        for (int32_t s = 0; s < program.slotCount; ++s)
            if (program.slots[s].index == index && program.slots[s].array == array)
                return s;
        if (program.slotCount >= kFastMaxSlots)
            return -1;
        program.slots[program.slotCount].index = index;
        program.slots[program.slotCount].array = array;
        return program.slotCount++;
    }

    static bool isPlainVar(CScriptParam* param)
    {
        return param->isVarAccess() && static_cast<CScriptParamVar*>(param)->isPlain();
    }

    // 'name[index]' of a whole variable, with an index expression that has a tree of its own.
    static bool isElementAccess(CScriptParam* param)
    {
        if (!param->isVarAccess())
            return false;
        auto* var = static_cast<CScriptParamVar*>(param);
        const CScriptVarPath* path = var->getPath();
        if (var->getVariableIndex() == -1 || !path || path->getCount() != 1 || !path->getIndex(0) ||
            path->getMember(0) != -1)
            return false;
        CScriptExpression* index = path->getIndex(0);
        if (index->m_flatState == FLAT_UNPREPARED && index->isValid() && !(index->m_flags & FLAG_FLOAT_EVAL))
            index->prepareFlat();
        return index->m_fast != nullptr;
    }

    static const FastNode* elementNode(FastProgram& program, CScriptParamVar* var)
    {
        const int32_t s = slot(program, var->getVariableIndex(), true);
        if (s < 0)
            return nullptr;
        FastNode& n = program.nodes.emplace_back();
        n.fn = &elementRead;
        n.shape = SHAPE_ELEMENT;
        n.left = s;
        n.access = var;
        n.index = var->getPath()->getIndex(0);
        n.indexNode = expression(program, n.index, ROLE_INDEX);
        return n.indexNode ? &n : nullptr;
    }

    static bool operand(FastProgram& program, CScriptParam* param, uint8_t& kind, int32_t& value,
                        const FastNode*& node)
    {
        if (isPlainVar(param)) {
            value = slot(program, static_cast<CScriptParamVar*>(param)->getVariableIndex(), false);
            kind = FK_VAR;
            return value >= 0;
        }
        kind = FK_NODE;
        if (isElementAccess(param))
            node = elementNode(program, static_cast<CScriptParamVar*>(param));
        else if (param->isExpression())
            node = expression(program, static_cast<CScriptExpression*>(param), ROLE_NESTED);
        else if (auto* literal = dynamic_cast<CScriptParamValue*>(param); literal && !literal->isFloat()) {
            kind = FK_CONST;
            value = literal->getLong();
            return true;
        }
        return node != nullptr;
    }

    // The node of an expression, or null when something in it needs the flat program's way: texts
    // that may compare by identity, typed assignments, targets other than an int variable or
    // element, calls, floats, lists and references.
    static const FastNode* expression(FastProgram& program, CScriptExpression* e, uint8_t role)
    {
        if (!e->isValid() || (e->m_flags & FLAG_FLOAT_EVAL) || e->m_operands.empty())
            return nullptr;
        const size_t count = e->m_operands.size();
        CScriptParam* first = e->m_operands[0].get();
        for (size_t i = 1; i < count; ++i) {
            const int32_t code = e->m_operators[i - 1];
            if (code < SOP_ADD || code > SOP_LOGICAL_OR)
                return nullptr;
            // An int variable holds no text; anything else that may is compared the flat way.
            if (i == 1 && (code == SOP_EQUAL || code == SOP_NOT_EQUAL) && mayHoldText(first) &&
                !isPlainVar(first))
                return nullptr;
            if (isAssignOperator(code) && !isPlainVar(first) && !(count == 2 && isElementAccess(first)))
                return nullptr;
        }
        FastNode& n = program.nodes.emplace_back();
        n.role = role;
        n.flags = role != ROLE_NESTED ? 0 : static_cast<uint16_t>(e->m_flags & (FLAG_COMPLEMENT | FLAG_NOT));
        n.owner = e;
        if (!operand(program, first, n.leftKind, n.left, n.leftNode))
            return nullptr;
        if (count == 1) {
            n.fn = pickSingle(n.leftKind);
            return &n;
        }
        for (size_t i = 1; i < count; ++i)
            if (n.leftKind == FK_VAR && e->m_operators[i - 1] == SOP_ASSIGN &&
                e->m_operands[i]->isVarAccess())
                program.slots[n.left].throughReference = false;
        if (count == 2) {
            const int32_t code = e->m_operators[0];
            n.code = static_cast<uint8_t>(code);
            if (!operand(program, e->m_operands[1].get(), n.rightKind, n.right, n.rightNode))
                return nullptr;
            if (!isAssignOperator(code)) {
                n.fn = pickBinary(code, n.leftKind, n.rightKind);
                n.binary = true;
                n.shape = SHAPE_BINARY;
            } else if (n.leftKind == FK_VAR) {
                n.fn = pickAssignFrom(n);
                n.shape = SHAPE_ASSIGN_VAR;
            } else {
                n.shape = SHAPE_ASSIGN_ELEMENT;
                n.source = e->m_operands[1].get();
                n.fn = pickAssignElement(n.rightKind);
            }
            return n.fn ? &n : nullptr;
        }
        n.fn = &chain;
        n.shape = SHAPE_CHAIN;
        for (size_t i = 1; i < count; ++i) {
            FastNode::Step step;
            step.code = static_cast<uint8_t>(e->m_operators[i - 1]);
            if (!operand(program, e->m_operands[i].get(), step.kind, step.value, step.node))
                return nullptr;
            n.steps.push_back(step);
        }
        return &n;
    }

    // ---- building the linear program ----

    struct LinearBuilder
    {
        std::vector<LinearStep> steps;
        bool hasElement = false;
        // A zero divisor may end the whole run.
        bool topMayFail = false;
    };

    struct LinearValue
    {
        uint8_t kind = LO_CONST;
        int32_t value = 0;
    };

    // Whether running the node may write a variable or an element.
    static bool writes(const FastNode* n)
    {
        if (!n)
            return false;
        if (n->shape == SHAPE_ASSIGN_VAR || n->shape == SHAPE_ASSIGN_ELEMENT)
            return true;
        for (const FastNode::Step& step : n->steps)
            if (isAssignOperator(step.code) || writes(step.node))
                return true;
        return writes(n->leftNode) || writes(n->rightNode) || writes(n->indexNode);
    }

    static void push(LinearBuilder& b, uint16_t op, int32_t reg, int32_t left = 0, int32_t right = 0,
                     int32_t target = 0)
    {
        LinearStep step;
        step.op = op;
        step.reg = static_cast<uint8_t>(reg);
        step.left = left;
        step.right = right;
        step.target = static_cast<uint8_t>(target);
        b.steps.push_back(step);
    }

    // An operand as the step reads it: a constant or variable as it is, a node into register reg.
    static bool linearOperand(LinearBuilder& b, uint8_t kind, int32_t value, const FastNode* node, int32_t reg,
                              LinearValue& out)
    {
        if (kind == FK_CONST || kind == FK_VAR) {
            out.kind = kind == FK_CONST ? LO_CONST : LO_VAR;
            out.value = value;
            return true;
        }
        out.kind = LO_REG;
        out.value = reg;
        return linearNode(b, *node, reg);
    }

    // A step that divides by something that may be zero; its jump is set when its node ends.
    static void markDivision(std::vector<size_t>& divisions, const LinearBuilder& b, int32_t code,
                             const LinearValue& right)
    {
        if (dividesBy(code) && !(right.kind == LO_CONST && right.value != 0))
            divisions.push_back(b.steps.size() - 1);
    }

    // Appends the steps that leave the node's value in register reg.
    static bool linearNode(LinearBuilder& b, const FastNode& n, int32_t reg)
    {
        if (reg >= kLinearMaxRegisters - 1)
            return false;
        std::vector<size_t> divisions;
        LinearValue left;
        LinearValue right;
        switch (n.shape) {
        case SHAPE_ELEMENT: {
            // Only an index that is a constant or a variable: it reads the same on every look.
            const FastNode* index = n.indexNode;
            if (index->shape != SHAPE_SINGLE || index->leftKind == FK_NODE || index->flags ||
                (n.index->m_flags & (FLAG_COMPLEMENT | FLAG_NOT)))
                return false;
            push(b, index->leftKind == FK_CONST ? LIN_ELEMENT_CONST : LIN_ELEMENT_VAR, reg, index->left, 0, n.left);
            b.hasElement = true;
            return true;
        }
        case SHAPE_SINGLE:
            if (n.leftKind == FK_NODE) {
                if (!linearNode(b, *n.leftNode, reg))
                    return false;
            } else {
                push(b, n.leftKind == FK_CONST ? LIN_MOVE_CONST : LIN_MOVE_VAR, reg, n.left);
            }
            break;
        case SHAPE_BINARY:
            // A variable on the left is read before the right side runs, which may write it.
            if (n.leftKind == FK_VAR && n.rightKind == FK_NODE && writes(n.rightNode)) {
                push(b, LIN_MOVE_VAR, reg, n.left);
                left.kind = LO_REG;
                left.value = reg;
            } else if (!linearOperand(b, n.leftKind, n.left, n.leftNode, reg, left)) {
                return false;
            }
            if (!linearOperand(b, n.rightKind, n.right, n.rightNode, reg + 1, right))
                return false;
            push(b, linearBinary(n.code, left.kind, right.kind), reg, left.value, right.value);
            markDivision(divisions, b, n.code, right);
            break;
        case SHAPE_ASSIGN_VAR:
            if (!linearOperand(b, n.rightKind, n.right, n.rightNode, reg, right))
                return false;
            push(b, linearAssign(n.code, right.kind), reg, 0, right.value, n.left);
            markDivision(divisions, b, n.code, right);
            break;
        case SHAPE_CHAIN:
            if (n.leftKind == FK_NODE) {
                if (!linearNode(b, *n.leftNode, reg))
                    return false;
            } else {
                push(b, n.leftKind == FK_CONST ? LIN_MOVE_CONST : LIN_MOVE_VAR, reg, n.left);
            }
            for (const FastNode::Step& step : n.steps) {
                if (!linearOperand(b, step.kind, step.value, step.node, reg + 1, right))
                    return false;
                if (isAssignOperator(step.code))
                    push(b, linearAssign(step.code, right.kind), reg, 0, right.value, n.left);
                else
                    push(b, linearBinary(step.code, LO_REG, right.kind), reg, reg, right.value);
                markDivision(divisions, b, step.code, right);
            }
            break;
        default:
            return false;
        }
        if (n.flags & FLAG_COMPLEMENT)
            push(b, LIN_COMPLEMENT, reg);
        if (n.flags & FLAG_NOT)
            push(b, LIN_NOT, reg);
        // A zero divisor ends this node, which counts 0 without its flags; the top one ends the run.
        for (size_t at : divisions) {
            if (n.role == ROLE_TOP) {
                b.steps[at].jump = -1;
                b.topMayFail = true;
            } else if (n.role == ROLE_NESTED) {
                b.steps[at].jump = static_cast<int32_t>(b.steps.size());
            } else {
                return false;
            }
        }
        return true;
    }

    // The linear program of the tree, or an empty one when a step is not expressible. An element's
    // index keeps no value of its own here, so a run that may end without value (which a second
    // read would repeat) keeps its element reads in the tree.
    // An "=" from the register an operator step just filled becomes part of that step, and the
    // step before the end returns the run's value itself; steps a zero divisor leads to stay.
    static void fuseLinear(std::vector<LinearStep>& steps)
    {
        std::vector<bool> reached(steps.size() + 1, false);
        for (const LinearStep& step : steps)
            if (step.jump >= 0)
                reached[static_cast<size_t>(step.jump)] = true;
        std::vector<LinearStep> fused;
        std::vector<int32_t> moved(steps.size() + 1, 0);
        for (size_t i = 0; i < steps.size(); ++i) {
            moved[i] = static_cast<int32_t>(fused.size());
            const LinearStep& step = steps[i];
            if (i > 0 && !reached[i] && step.op == linearAssign(SOP_ASSIGN, LO_REG) && !fused.empty() &&
                fused.back().op < kLinearAssignBase && fused.back().reg == step.right && step.reg == step.right &&
                !fused.back().then) {
                fused.back().then = THEN_STORE;
                fused.back().target = step.target;
                continue;
            }
            fused.push_back(step);
        }
        moved[steps.size()] = static_cast<int32_t>(fused.size());
        for (LinearStep& step : fused)
            if (step.jump >= 0)
                step.jump = moved[static_cast<size_t>(step.jump)];
        // The end step stays for the jumps that reach it.
        const size_t end = fused.size() - 1;
        if (end > 0 && fused[end - 1].op < LIN_MOVE_CONST) {
            bool endReached = false;
            for (const LinearStep& step : fused)
                endReached = endReached || step.jump == static_cast<int32_t>(end);
            if (!endReached)
                fused[end - 1].then |= THEN_RETURN;
        }
        steps = std::move(fused);
    }

    static void linearProgram(FastProgram& program)
    {
        LinearBuilder b;
        if (!linearNode(b, *program.root, 0) || (b.hasElement && b.topMayFail))
            return;
        push(b, LIN_END, 0);
        fuseLinear(b.steps);
        int32_t order[kFastMaxSlots];
        int32_t count = 0;
        for (int32_t pass = 0; pass < 2; ++pass)
            for (int32_t s = 0; s < program.slotCount; ++s)
                if (program.slots[s].array == (pass == 1)) {
                    order[s] = count;
                    program.linearSlots[count++] = program.slots[s];
                    program.linearArrays += pass;
                }
        for (LinearStep& step : b.steps) {
            if (step.op < kLinearAssignBase) {
                const int32_t form = step.op % 9;
                if (form / 3 == LO_VAR)
                    step.left = order[step.left];
                if (form % 3 == LO_VAR)
                    step.right = order[step.right];
            } else if (step.op < LIN_MOVE_CONST) {
                step.target = static_cast<uint8_t>(order[step.target]);
                if ((step.op - kLinearAssignBase) % 3 == LO_VAR)
                    step.right = order[step.right];
            } else if (step.op == LIN_MOVE_VAR) {
                step.left = order[step.left];
            } else if (step.op == LIN_ELEMENT_CONST || step.op == LIN_ELEMENT_VAR) {
                step.target = static_cast<uint8_t>(order[step.target]);
                if (step.op == LIN_ELEMENT_VAR)
                    step.left = order[step.left];
            }
        }
        for (size_t i = 0; i < b.steps.size(); ++i) {
            LinearStep& step = b.steps[i];
            step.fn = linearFn(step.op);
            if (step.jump >= 0)
                step.jump -= static_cast<int32_t>(i);
        }
        program.linear = std::move(b.steps);
    }

};

#undef KM_FAST_OPERATORS
#undef KM_FAST_ASSIGNMENTS

void CScriptExpression::prepareFast()
{
    std::unique_ptr<FastProgram, FastDelete> program(new FastProgram);
    program->root = Fast::expression(*program, this, ROLE_TOP);
    if (!program->root)
        return;
    Fast::linearProgram(*program);
    m_fastRun = Fast::pickRunner<true>(*program);
    m_fastPlain = Fast::pickRunner<false>(*program);
    m_fast = std::move(program);
}

int32_t CScriptExpression::runFastLong()
{
    const FastProgram& program = *m_fast;
    const CScriptThread* thread = g_pCurrentThread;
    FastRun run;
    // Without a context an array answers its first element for every index.
    bool complete = thread->pContext != nullptr;
    const CScriptScope::CompiledReader stack(thread->stack);
    for (int32_t s = 0; complete && s < program.slotCount; ++s) {
        const FastProgram::Slot& slot = program.slots[s];
        run.vars[s] = slotValue(stack.peek(slot.index), slot.array, slot.throughReference);
        complete = run.vars[s] != nullptr;
    }
    int32_t v = 0;
    if (!complete)
        return runFlat(v) ? finishLong(v) : 0;
    v = program.root->fn(*program.root, run);
    return run.failed ? 0 : keepLong(v);
}

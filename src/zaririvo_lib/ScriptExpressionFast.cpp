// Expressions: the step trees of integer expressions over int variables and int array elements.
#include "zaririvo_lib/ScriptExpression.h"

#include "zaririvo_lib/ScriptArray.h"
#include "zaririvo_lib/ScriptBasicTypes.h"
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

// Most variables one tree may name; more keep the flat program.
constexpr int32_t kFastMaxSlots = 8;

constexpr bool dividesBy(int32_t code)
{
    return code == SOP_DIV || code == SOP_MOD || code == SOP_DIV_NEG || code == SOP_MOD_NEG ||
           code == SOP_DIV_ASSIGN || code == SOP_MOD_ASSIGN;
}

constexpr bool isAssignOperator(int32_t code)
{
    return code == SOP_ASSIGN || (code >= SOP_ADD_ASSIGN && code <= SOP_DECREMENT);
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
template <int32_t Op> int32_t assigned(int32_t current, int32_t o)
{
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

// Calls F<Op> for an operator code known only at run time (chains, element targets).
#define KM_FAST_OPERATORS(X)                                                                                 \
    X(SOP_ADD)                                                                                               \
    X(SOP_SUB) X(SOP_MUL) X(SOP_DIV) X(SOP_MOD) X(SOP_MUL_NEG) X(SOP_DIV_NEG) X(SOP_MOD_NEG) X(SOP_EQUAL)    \
        X(SOP_NOT_EQUAL) X(SOP_GREATER) X(SOP_GREATER_EQUAL) X(SOP_LESS) X(SOP_LESS_EQUAL) X(SOP_AND)        \
            X(SOP_OR) X(SOP_XOR) X(SOP_COMMA) X(SOP_LOGICAL_AND) X(SOP_LOGICAL_OR)
#define KM_FAST_ASSIGNMENTS(X)                                                                               \
    X(SOP_ASSIGN)                                                                                            \
    X(SOP_ADD_ASSIGN) X(SOP_SUB_ASSIGN) X(SOP_MUL_ASSIGN) X(SOP_DIV_ASSIGN) X(SOP_MOD_ASSIGN)                \
        X(SOP_AND_ASSIGN) X(SOP_OR_ASSIGN) X(SOP_XOR_ASSIGN) X(SOP_INCREMENT) X(SOP_DECREMENT)

int32_t appliedAny(int32_t code, int32_t v, int32_t o)
{
    switch (code) {
#define KM_CASE(op)                                                                                          \
    case op:                                                                                                 \
        return applied<op>(v, o);
        KM_FAST_OPERATORS(KM_CASE)
#undef KM_CASE
    default:
        return v;
    }
}

int32_t assignedAny(int32_t code, int32_t current, int32_t o)
{
    switch (code) {
#define KM_CASE(op)                                                                                          \
    case op:                                                                                                 \
        return assigned<op>(current, o);
        KM_FAST_ASSIGNMENTS(KM_CASE)
#undef KM_CASE
    default:
        return o;
    }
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
    Slot slots[kFastMaxSlots];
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
    template <int32_t Op> static int32_t runVarConst(CScriptExpression& e)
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
        return e.keepLong(v);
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

    static int32_t (*pickRunner(const FastProgram& program))(CScriptExpression&)
    {
        const FastNode& root = *program.root;
        const bool twoOperands = root.fn != &chain && root.fn != pickSingle(root.leftKind);
        if (!twoOperands || program.slotCount != 1 || program.slots[0].array || root.leftKind != FK_VAR ||
            root.rightKind != FK_CONST) {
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
        return &runVarConst<op>;
            KM_FAST_OPERATORS(KM_CASE)
            KM_FAST_ASSIGNMENTS(KM_CASE)
#undef KM_CASE
        default:
            return &runFastLongOf;
        }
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
            } else if (n.leftKind == FK_VAR) {
                n.fn = pickAssignFrom(n);
            } else {
                n.source = e->m_operands[1].get();
                n.fn = pickAssignElement(n.rightKind);
            }
            return n.fn ? &n : nullptr;
        }
        n.fn = &chain;
        for (size_t i = 1; i < count; ++i) {
            FastNode::Step step;
            step.code = static_cast<uint8_t>(e->m_operators[i - 1]);
            if (!operand(program, e->m_operands[i].get(), step.kind, step.value, step.node))
                return nullptr;
            n.steps.push_back(step);
        }
        return &n;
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
    m_fastRun = Fast::pickRunner(*program);
    m_fast = std::move(program);
}

namespace {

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

// Statement execution: block markers, conditions, loops, switches, locks, calls and unwinding.
#include "zaririvo_lib/ScriptExecute.h"

#include "zaririvo_lib/ScriptBasicTypes.h"
#include "zaririvo_lib/ScriptBinding.h"
#include "zaririvo_lib/ScriptBlockLeave.h"
#include "zaririvo_lib/ScriptContext.h"
#include "zaririvo_lib/ScriptExpression.h"
#include "zaririvo_lib/ScriptFuncCall.h"
#include "zaririvo_lib/ScriptLine.h"
#include "zaririvo_lib/ScriptParam.h"
#include "zaririvo_lib/ScriptParamVar.h"
#include "zaririvo_lib/ScriptClassTable.h"
#include "zaririvo_lib/ScriptExpression.h"
#include "zaririvo_lib/ScriptReference.h"
#include "zaririvo_lib/ScriptThread.h"

#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr int16_t kMaxCallDepth = INT16_MAX - 1;

// The plain line loop's helpers are inlined into it: a loop pass runs a few of them.
#define SCRIPT_LOOP_INLINE [[gnu::always_inline]] inline

// A missing expression (an empty list) counts as 0.
SCRIPT_LOOP_INLINE int32_t evalLong(CScriptLine* line, int32_t index)
{
    CScriptParam* param = line->getParam(index);
    if (!param)
        return 0;
    return param->isExpression() ? static_cast<CScriptExpression*>(param)->evalLong() : param->getLong();
}

SCRIPT_LOOP_INLINE void evalDropped(CScriptLine* line, int32_t index)
{
    CScriptParam* param = line->getParam(index);
    if (!param)
        return;
    if (param->isExpression()) {
        auto* expression = static_cast<CScriptExpression*>(param);
        if (!(expression->getFlags() & CScriptExpression::FLAG_FLOAT)) {
            expression->evalLong();
            return;
        }
    }
    ScriptEvalDropped(param);
}

bool isFunctionMarkerName(const char* name)
{
    return name && ScriptStrICmp(name, CScriptScope::FUNCTION_BLOCK_BEGIN) == 0;
}

CScriptValue* newMarker(uint16_t kind, int32_t target)
{
    auto* marker = new CScriptBlockValue;
    marker->setFlags(kind);
    marker->setCell(target);
    return marker;
}

bool enterBlock(CScriptThread* thread, CScriptLine* line)
{
    if (thread->sCallDepth >= kMaxCallDepth) {
        line->set("blocks and calls nested too deep (%d)...", static_cast<int>(thread->sCallDepth));
        return false;
    }
    ++thread->sCallDepth;
    return true;
}

// Whether a loop block lies inside the current function (break and continue must not leave it).
bool hasLoopInFunction(const CScriptScope& stack)
{
    for (int32_t i = stack.getCount() - 1; i >= 0; --i) {
        const CScriptValue* value = stack.getValue(i);
        if (!ScriptIsBlockMarker(value))
            continue;
        if (value->getFlags() & CScriptThread::BLOCK_LOOP)
            return true;
        if (isFunctionMarkerName(stack.getName(i)))
            return false;
    }
    return false;
}

// Pops blocks until the marker that stop() accepts has been popped; its integer.
template <typename Stop> int32_t unwind(CScriptThread* thread, Stop stop)
{
    int32_t target = -1;
    while (CScriptValue* marker = thread->stack.topBlock()) {
        const bool last = stop(marker);
        ScriptLeaveMarker(thread, marker);
        target = thread->stack.popBlock();
        if (last)
            break;
    }
    return target;
}

void jumpToTarget(CScriptThread* thread, int32_t target)
{
    thread->jumpTo(target);
    thread->setLineBase(target);
}

// jumpToTarget, without its calls for a line of the own table.
inline void jumpToLine(CScriptThread* thread, int32_t target)
{
    if (target >= 0 && target < thread->pContext->lineTable.getCount()) {
        thread->lLine = target;
        thread->lFlags |= CScriptThread::FLAG_LINE_SET;
        thread->lLineBase = 0;
    } else {
        jumpToTarget(thread, target);
    }
}

// The names a declaration line declares ("[]" removed), found once: shared names from the pool, or
// null when one of them is not taken there (the line then copies its names on every run).
const std::vector<const char*>* declaredNames(CScriptLine* line)
{
    std::vector<const char*>& names = line->declaredNames();
    if (names.empty()) {
        for (int32_t i = 2; i < line->getParamCount(); ++i) {
            const char* text = line->getParam(i)->getText();
            std::string name(text ? text : "");
            for (size_t at = name.find("[]"); at != std::string::npos; at = name.find("[]"))
                name.erase(at, 2);
            const char* lasting = CScriptScope::lastingName(name.c_str());
            // The markers' names keep the declaration's own path.
            if (!lasting || ScriptStrICmp(lasting, CScriptScope::BLOCK_BEGIN) == 0 ||
                ScriptStrICmp(lasting, CScriptScope::FUNCTION_BLOCK_BEGIN) == 0) {
                names.clear();
                names.push_back(nullptr);
                break;
            }
            names.push_back(lasting);
        }
        if (names.empty())
            names.push_back(nullptr);
    }
    return names.front() ? &names : nullptr;
}

int16_t runDeclaration(CScriptLine* line, CScriptThread* thread)
{
    const int32_t classIndex = evalLong(line, 1);
    CScriptClassTable& classes = thread->pContext->classTable;
    if (const std::vector<const char*>* names = declaredNames(line)) {
        const CScriptClassInfo* info = classes.get(classIndex);
        const bool plainInt = info && info->factory == &CScriptIntValue::create;
        for (const char* name : *names) {
            if (thread->stack.isDeclaredInCurrentBlock(name))
                continue;
            if (plainInt) {
                // What the class's factory makes, pushed so that popping it frees it directly.
                auto* value = new CScriptIntValue;
                value->setClassIndex(classIndex);
                thread->stack.pushMade(name, value, CScriptScope::MADE_INT);
                continue;
            }
            CScriptValue* value = classes.createValue(classIndex, name);
            if (!value) {
                line->set("cannot create variable '%s' of class %d...", name, classIndex);
                return SLR_ERROR;
            }
            thread->stack.declareLasting(name, value);
        }
        return SLR_NEXT;
    }
    for (int32_t i = 2; i < line->getParamCount(); ++i) {
        const char* text = line->getParam(i)->getText();
        std::string name(text ? text : "");
        for (size_t at = name.find("[]"); at != std::string::npos; at = name.find("[]"))
            name.erase(at, 2);
        if (thread->stack.findVariable(name.c_str(), true) != SCRIPT_NONE)
            continue;
        CScriptValue* value = classes.createValue(classIndex, name.c_str());
        if (!value) {
            line->set("cannot create variable '%s' of class %d...", name.c_str(), classIndex);
            return SLR_ERROR;
        }
        thread->stack.declare(name.c_str(), value, true);
    }
    return SLR_NEXT;
}

// A kept marker made ready for a new block.
inline CScriptValue* reuseMarker(CScriptValue* marker, uint16_t kind, int32_t target)
{
    marker->setFlags(kind);
    marker->setClassIndex(SCRIPT_NONE);
    marker->setSaveIdentity(0);
    static_cast<CScriptBlockValue*>(marker)->setCell(target);
    return marker;
}

// Opens a block of a kind without switch value: plain, loop, atonce or lock.
int16_t pushBlock(CScriptLine* line, CScriptThread* thread, uint16_t kind, int32_t target)
{
    if (!enterBlock(thread, line))
        return SLR_ERROR;
    if (kind == CScriptThread::BLOCK_ATONCE)
        ++thread->sAtonceDepth;
    CScriptValue* marker = thread->takeSpareMarker();
    marker = marker ? reuseMarker(marker, kind, target) : newMarker(kind, target);
    thread->stack.pushMarker(CScriptScope::BLOCK_BEGIN, marker);
    return SLR_NEXT;
}

// Opens a plain or loop block on a marker the thread kept (below the call depth limit).
SCRIPT_LOOP_INLINE void openKeptBlock(CScriptThread* thread, CScriptValue* marker, uint16_t kind, int32_t target)
{
    ++thread->sCallDepth;
    thread->stack.pushBlockMarker(reuseMarker(marker, kind, target));
}

// The marker of a plain or loop block that is the top entry (no variable declared in it), which
// the thread keeps when the block closes; null for any other top. A block value (no reference, no
// compile-time marker) carries the plain-number tag.
SCRIPT_LOOP_INLINE CScriptValue* keptMarker(CScriptValue* marker)
{
    if (!marker || !marker->isPlainNumber() || (marker->getFlags() & ~CScriptThread::BLOCK_LOOP) != 0 ||
        marker->getRefCount() != 0)
        return nullptr;
    return marker;
}

SCRIPT_LOOP_INLINE CScriptValue* keptTopMarker(CScriptThread* thread)
{
    return keptMarker(thread->stack.topEntryMarker());
}

// Closes the block of a marker from keptTopMarker, which goes to the thread's kept markers.
SCRIPT_LOOP_INLINE void closeKeptBlock(CScriptThread* thread, CScriptValue* marker)
{
    --thread->sCallDepth;
    const int32_t target = static_cast<CScriptBlockValue*>(marker)->cell();
    const bool loop = marker->getFlags() != 0;
    thread->keepSpareMarker(thread->stack.takeTopMarker());
    if (target == -1)
        return;
    if (loop)
        thread->lFlags |= CScriptThread::FLAG_LOOP_CONTINUE;
    jumpToLine(thread, target);
}

// A plain or loop block whose marker is the top entry: the marker is kept for the next block.
// False, with nothing done, for any other block.
inline bool closePlainBlock(CScriptThread* thread)
{
    CScriptValue* marker = keptTopMarker(thread);
    if (!marker)
        return false;
    closeKeptBlock(thread, marker);
    return true;
}

// jumpOverBlock for a block of the own table whose span is known; the general one otherwise.
inline void skipBlock(CScriptThread* thread)
{
    const CScriptLineTable& table = thread->pContext->lineTable;
    const int32_t open = thread->lLine + 1;
    if (open > 0 && open < table.getCount()) {
        const CScriptLine* line = table.ownLine(open);
        const int32_t after = open + line->lBlockSpan + 1;
        if (line->lCode == SSC_BLOCKOPEN && line->lBlockSpan > 0 && after < table.getCount()) {
            thread->lLine = after;
            thread->lFlags |= CScriptThread::FLAG_LINE_SET;
            return;
        }
    }
    jumpOverBlock(thread);
}

int16_t openBlock(CScriptLine* line, CScriptThread* thread)
{
    const CScriptLine* before =
        line->lIndex > 0 && line->pContext ? line->pContext->lineTable.get(line->lIndex - 1) : nullptr;
    uint16_t kind = 0;
    int32_t target = -1;
    switch (before ? before->lCode : SSC_EMPTY) {
    case SSC_WHILE:
    case SSC_FOR:
        kind = CScriptThread::BLOCK_LOOP;
        target = thread->lLine - 1;
        break;
    case SSC_SWITCH:
        kind = CScriptThread::BLOCK_SWITCH;
        target = evalLong(const_cast<CScriptLine*>(before), 0);
        break;
    case SSC_ATONCE:
        kind = CScriptThread::BLOCK_ATONCE;
        break;
    case SSC_LOCK:
        kind = CScriptThread::BLOCK_LOCK;
        break;
    default:
        break;
    }
    return pushBlock(line, thread, kind, target);
}

int16_t closeBlockBelow(CScriptLine* line, CScriptThread* thread);

// A closing line after ScriptCloseMadeFrame answered target: the line it goes on with, or the general
// close of the block when no frame was closed.
int16_t endCloseMadeFrame(CScriptLine* line, CScriptThread* thread, int64_t target)
{
    if (target == SCRIPT_NO_MADE_FRAME)
        return closeBlockBelow(line, thread);
    if (target != -1)
        jumpToLine(thread, static_cast<int32_t>(target));
    return SLR_NEXT;
}

int16_t closeBlock(CScriptLine* line, CScriptThread* thread)
{
    if (closePlainBlock(thread))
        return SLR_NEXT;
    if (const int64_t target = ScriptCloseMadeFrame(thread); target != SCRIPT_NO_MADE_FRAME)
        return endCloseMadeFrame(line, thread, target);
    // A switch block with its marker on top: nothing to jump to, and the marker is kept.
    CScriptValue* top = thread->stack.topEntryMarker();
    if (top && top->isPlainNumber() && top->getFlags() == CScriptThread::BLOCK_SWITCH && top->getRefCount() == 0) {
        --thread->sCallDepth;
        thread->keepSpareMarker(thread->stack.takeTopMarker());
        return SLR_NEXT;
    }
    return closeBlockBelow(line, thread);
}

// closeBlock for a block whose marker is neither the top entry nor that of a frame
// ScriptCloseMadeFrame closes.
int16_t closeBlockBelow(CScriptLine* line, CScriptThread* thread)
{
    const int32_t at = thread->stack.topBlockPosition();
    if (at < 0) {
        line->set("'}' without an open block...");
        return SLR_ERROR;
    }
    CScriptValue* marker = thread->stack.valueAtPosition(at);
    if (marker->getFlags() == CScriptThread::BLOCK_FUNCTION && marker->isPlainNumber() && marker->getRefCount() == 0) {
        // A function's frame: its marker is kept for the next block or call.
        ScriptLeaveMarker(thread, marker);
        const int32_t target = static_cast<CScriptBlockValue*>(marker)->cell();
        thread->stack.popAbove(at);
        thread->keepSpareMarker(thread->stack.takeTopMarker());
        if (target != -1)
            jumpToLine(thread, target);
        return SLR_NEXT;
    }
    // The marker is the innermost block: it tells whether a loop is closing.
    const bool loop = (marker->getFlags() & CScriptThread::BLOCK_LOOP) != 0;
    const bool isSwitch = (marker->getFlags() & CScriptThread::BLOCK_SWITCH) != 0;
    ScriptLeaveMarker(thread, marker);
    const int32_t target = thread->stack.popBlockAt(at);
    if (target != -1 && !isSwitch) {
        if (loop)
            thread->lFlags |= CScriptThread::FLAG_LOOP_CONTINUE;
        jumpToLine(thread, target);
    }
    return SLR_NEXT;
}

// The value of the switch line before a switch block's opening line, as openBlock takes it.
SCRIPT_LOOP_INLINE int32_t switchValue(CScriptLine* open, const CScriptLineTable& table, int32_t at,
                                       CScriptThread* thread)
{
    const CScriptCodeStep* steps = open->conditionSteps();
    if (steps && ScriptCodeFits(steps, thread->stack)) [[likely]]
        return static_cast<int32_t>(ScriptRunCodeSteps(steps, thread->stack));
    return evalLong(table.ownLine(at - 1), 0);
}

// The innermost block's marker, which holds a switch value for the case lines inside it.
SCRIPT_LOOP_INLINE const CScriptValue* switchMarker(CScriptThread* thread)
{
    const CScriptValue* marker = thread->stack.topEntryMarker();
    return marker ? marker : thread->stack.topBlock();
}

// Whether a case line's values hold the switch value of the marker (read as `value`), as runCase
// compares them; never without a marker.
SCRIPT_LOOP_INLINE bool caseMatches(CScriptLine* line, const CScriptValue* marker, int32_t value)
{
    if (!marker)
        return false;
    if (const std::vector<int32_t>* constants = line->caseConstants()) {
        for (const int32_t constant : *constants)
            if (constant == value)
                return true;
        return false;
    }
    for (int32_t i = line->getParamCount() - 1; i >= 0; --i)
        if (evalLong(line, i) == value)
            return true;
    return false;
}

// After a false condition skipped its block: an "else" reached there is stepped over.
SCRIPT_LOOP_INLINE void passElse(CScriptThread* thread)
{
    const CScriptLineTable& table = thread->pContext->lineTable;
    const int32_t reached = thread->lLine;
    if (reached >= 0 && reached < table.getCount()) {
        // What nextLine does at an "else" of the own table.
        if (table.ownLine(reached)->lCode == SSC_ELSE && reached + 1 < table.getCount()) {
            thread->lLine = reached + 1;
            thread->lFlags |= CScriptThread::FLAG_LINE_SET;
        }
        return;
    }
    const CScriptLine* other = thread->currentLine();
    if (other && other->lCode == SSC_ELSE)
        thread->nextLine();
}

SCRIPT_LOOP_INLINE int16_t runIf(CScriptLine* line, CScriptThread* thread)
{
    if (evalLong(line, 0) == 0) {
        skipBlock(thread);
        passElse(thread);
        return SLR_NEXT;
    }
    for (int32_t i = 1; i < line->getParamCount(); ++i)
        evalLong(line, i);
    return SLR_NEXT;
}

SCRIPT_LOOP_INLINE int16_t runWhile(CScriptLine* line, CScriptThread* thread)
{
    if (evalLong(line, 0) != 0) {
        for (int32_t i = 1; i < line->getParamCount(); ++i)
            evalDropped(line, i);
    } else {
        skipBlock(thread);
    }
    thread->lFlags &= ~CScriptThread::FLAG_LOOP_CONTINUE;
    return SLR_NEXT;
}

SCRIPT_LOOP_INLINE int16_t runFor(CScriptLine* line, CScriptThread* thread)
{
    evalDropped(line, (thread->lFlags & CScriptThread::FLAG_LOOP_CONTINUE) ? 2 : 0);
    if (evalLong(line, 1) == 0)
        skipBlock(thread);
    thread->lFlags &= ~CScriptThread::FLAG_LOOP_CONTINUE;
    return SLR_NEXT;
}

// Global code passes over function definitions; the first one reached enters the start label's.
int16_t runFunctionLine(CScriptLine* line, CScriptThread* thread)
{
    CScriptContext* context = thread->pContext;
    if (context->lStartLabel == -1 || (context->wFlags & CScriptContext::FLAG_START_LABEL_REACHED)) {
        jumpOverBlock(thread);
        return SLR_NEXT;
    }
    if (!enterBlock(thread, line))
        return SLR_ERROR;
    thread->stack.pushMarker(CScriptScope::FUNCTION_BLOCK_BEGIN, newMarker(0, 0));
    jumpToTarget(thread, context->lStartLabel + 2);
    context->wFlags |= CScriptContext::FLAG_START_LABEL_REACHED;
    return SLR_NEXT;
}

int16_t runCase(CScriptLine* line, CScriptThread* thread)
{
    if (const CScriptValue* marker = thread->stack.topBlock()) {
        const int32_t value = marker->getValue();
        for (int32_t i = line->getParamCount() - 1; i >= 0; --i)
            if (evalLong(line, i) == value)
                return SLR_NEXT;
    }
    jumpOverBlock(thread);
    return SLR_NEXT_NOCHECK;
}

bool isLoopMarker(const CScriptValue* marker)
{
    return (marker->getFlags() & CScriptThread::BLOCK_LOOP) != 0;
}

int16_t runBreak(CScriptLine* line, CScriptThread* thread)
{
    if (!hasLoopInFunction(thread->stack)) {
        line->set("break outside a loop...");
        return SLR_ERROR;
    }
    jumpToTarget(thread, unwind(thread, isLoopMarker));
    jumpOverBlock(thread);
    return SLR_NEXT;
}

int16_t runContinue(CScriptLine* line, CScriptThread* thread)
{
    if (!hasLoopInFunction(thread->stack)) {
        line->set("continue outside a loop...");
        return SLR_ERROR;
    }
    const int32_t target = unwind(thread, isLoopMarker);
    if (target != -1)
        thread->lFlags |= CScriptThread::FLAG_LOOP_CONTINUE;
    jumpToTarget(thread, target);
    return SLR_NEXT;
}

// A return line after ScriptLeaveFunction answered target: goes on there.
int16_t endReturn(CScriptLine* line, CScriptThread* thread, int64_t target)
{
    if (target == SCRIPT_RETURN_AT_DEPTH_0)
        return SLR_NEXT;
    if (target == SCRIPT_RETURN_OUTSIDE) {
        line->set("return outside a function...");
        return SLR_ERROR;
    }
    jumpToLine(thread, static_cast<int32_t>(target));
    return SLR_NEXT;
}

int16_t runReturn(CScriptLine* line, CScriptThread* thread)
{
    return endReturn(line, thread, ScriptLeaveFunction(thread));
}

int16_t runLock(CScriptLine* line, CScriptThread* thread)
{
    const int32_t key = evalLong(line, 0);
    CScriptContext* context = thread->pContext;
    if (!(thread->lFlags & CScriptThread::FLAG_WAITING))
        lockQueueAppend(context, thread->lId, key);
    if (lockQueueIsFirst(context, key, thread->lId)) {
        thread->lFlags &= ~CScriptThread::FLAG_WAITING;
        return SLR_NEXT;
    }
    thread->jumpTo(thread->lLine);
    thread->lFlags |= CScriptThread::FLAG_WAITING;
    return SLR_NEXT;
}

// Releases the first `count` parameter values unless the call took them over. Evaluating an
// argument can raise a script error, which unwinds through the call.
struct ParametersGuard
{
    CScriptValue** values;
    int32_t count = 0;
    ~ParametersGuard()
    {
        for (int32_t i = 0; i < count; ++i)
            values[i]->release();
    }
};

// The caller's variable an argument names, or null when it is no variable access. A whole
// variable is read straight from the current thread's stack.
CScriptValue* argumentVariable(CScriptParam* argument)
{
    if (argument->isVarAccess() && g_pCurrentThread) {
        auto* access = static_cast<CScriptParamVar*>(argument);
        if (access->isPlain())
            return g_pCurrentThread->stack.valueAtCompiledIndex(access->getVariableIndex());
    }
    return argument->isVariable() ? argument->getVariable(nullptr) : nullptr;
}

// A new value of the parameter's class. Int and bool values are made without the class's
// factory (plainInt tells so).
CScriptValue* newParameterValue(const CScriptFunctionParam& declared, CScriptClassTable& classes,
                                bool& plainInt)
{
    const CScriptClassInfo* info = classes.get(declared.classIndex);
    plainInt = info && info->factory == &CScriptIntValue::create;
    if (!plainInt)
        return classes.createValue(declared.classIndex, declared.name.c_str());
    auto* value = new CScriptIntValue;
    value->setClassIndex(declared.classIndex);
    return value;
}

// The parameter variable of argument i: a copy for a by-value parameter, a reference to the
// caller's variable for a by-reference one. Null, with the call's error text, on failure.
CScriptValue* makeParameter(CScriptLine* call, const CScriptFunctionParam& declared, int32_t i,
                            CScriptClassTable& classes)
{
    CScriptParam* argument = call->getParam(i + 1);
    CScriptValue* variable = argumentVariable(argument);
    CScriptValue* designated = variable ? ScriptDesignatedValue(variable) : nullptr;
    if (declared.byReference) {
        if (!designated) {
            call->set("expected a variable for parameter '%s'...", declared.name.c_str());
            return nullptr;
        }
        return new CScriptReference(designated, -1);
    }
    bool plainInt = false;
    CScriptValue* value = newParameterValue(declared, classes, plainInt);
    if (!value) {
        call->set("cannot create parameter '%s' of class %d...", declared.name.c_str(), declared.classIndex);
        return nullptr;
    }
    const bool wholeVariable = designated && designated->getClassIndex() == declared.classIndex;
    if (plainInt && wholeVariable && designated->isIntCell()) {
        // The copy that assignFrom makes into an int, without its virtual calls.
        static_cast<CScriptIntValue*>(value)->setCell(ScriptReadInt(designated));
        return value;
    }
    ParametersGuard guard{&value, 1};
    if (wholeVariable)
        value->assignFrom(designated);
    else if (value->isString())
        value->setText(argument->getText());
    else if (argument->isFloat())
        value->setFloatValue(argument->getFloat());
    else
        value->setValue(argument->getLong());
    guard.count = 0;
    return value;
}

// The parameter of a planned argument when its quick form applies: a variable's form reads the
// caller's stack without raising and changes nothing, a value's form evaluates the argument as
// makeParameter does; null leaves the argument to makeParameter (nothing was evaluated then).
// `plain` tells whether the value is no block marker and never becomes one (see
// declareLastingPlain).
CScriptValue* makePlannedParameter(CScriptLine* call, int32_t i, const CScriptCallPlan::Argument& planned,
                                   const CScriptFunctionParam& declared, bool& plain)
{
    if (planned.kind == CScriptCallPlan::ARG_INT_FROM_VALUE) {
        // makeParameter's copy of a value that is no variable into a new int. The argument is read
        // once in the line's run, so an expression's value need not be kept.
        CScriptParam* argument = call->getParam(i + 1);
        auto* value = new CScriptIntValue;
        value->setClassIndex(declared.classIndex);
        CScriptValue* owned = value;
        ParametersGuard guard{&owned, 1};
        value->setCell(argument->isExpression() ? static_cast<CScriptExpression*>(argument)->evalPlain()
                                                : argument->getLong());
        guard.count = 0;
        plain = true;
        return value;
    }
    CScriptValue* variable = g_pCurrentThread->stack.peekAtCompiledIndex(planned.compiledIndex);
    CScriptValue* designated = variable ? ScriptDesignatedValue(variable) : nullptr;
    if (!designated)
        return nullptr;
    if (planned.kind == CScriptCallPlan::ARG_REFERENCE_TO_VAR) {
        plain = !designated->isBlockMarker();
        return new CScriptReference(designated, -1);
    }
    if (designated->getClassIndex() != declared.classIndex || !designated->isIntCell())
        return nullptr;
    auto* value = new CScriptIntValue;
    value->setClassIndex(declared.classIndex);
    value->setCell(ScriptReadInt(designated));
    plain = true;
    return value;
}

// Pushes a parameter under its name; a name repeated in the parameter list keeps the first.
void declareParameter(CScriptScope& stack, const CScriptFunctionParam& declared, CScriptValue* value, bool plain)
{
    if (declared.lastingName && !declared.repeatsName) {
        if (plain)
            stack.declareLastingPlain(declared.lastingName, value);
        else
            stack.declareLasting(declared.lastingName, value);
    } else if (!stack.declare(declared.name.c_str(), value, false)) {
        value->release();
    }
}

void captureGlobals(CScriptThread* from, CScriptThread* target)
{
    for (int32_t i = 0; i < from->stack.getCount(); ++i) {
        CScriptValue* value = from->stack.getValue(i);
        if (ScriptIsBlockMarker(value))
            break;
        const char* name = from->stack.getName(i);
        if (value && target->stack.findVariable(name, true) == SCRIPT_NONE)
            target->stack.declare(name, new CScriptReference(value, -1), true);
    }
}

} // namespace

void jumpOverBlock(CScriptThread* thread)
{
    CScriptLine* open = thread->followingLine();
    if (!open || open->lCode != SSC_BLOCKOPEN) {
        ScriptRaiseError("jumpOverBlock() called at non-blockopen - instruction...");
        return;
    }
    // Lines of the own table do not change while the script runs: the span found once holds.
    const int32_t openIndex = thread->lLine + 1;
    if (open->lBlockSpan > 0 && openIndex >= 0) {
        if (!thread->jumpTo(openIndex + open->lBlockSpan + 1))
            ScriptRaiseError("jumpOverBlock() found no end of the block...");
        return;
    }
    CScriptLineTable& lines = thread->pContext->lineTable;
    int16_t depth = 0;
    for (int32_t i = openIndex;; ++i) {
        const CScriptLine* line = lines.get(i);
        if (!line) {
            ScriptRaiseError("jumpOverBlock() found no end of the block...");
            return;
        }
        if (line->lCode == SSC_BLOCKOPEN)
            ++depth;
        else if (line->lCode == SSC_BLOCKCLOSE)
            --depth;
        if (depth == 0) {
            if (openIndex >= 0 && open->pContext == thread->pContext)
                open->lBlockSpan = i - openIndex;
            if (!thread->jumpTo(i + 1))
                ScriptRaiseError("jumpOverBlock() found no end of the block...");
            return;
        }
    }
}

namespace {

// The definition line a call names for the target thread; null, with the call's error text, when
// there is none or the arguments do not match its parameters.
CScriptLine* findDefinition(CScriptLine* call, CScriptThread* target, int32_t& definitionIndex)
{
    CScriptParam* first = call->getParam(0);
    definitionIndex = (first ? first->getLong() : 0) + target->lLineBase;
    CScriptLine* definition = target->pContext->lineTable.get(definitionIndex);
    if (!first || !definition || definition->lCode != SSC_FUNCTION) {
        call->set("no function definition at line %d...", definitionIndex);
        return nullptr;
    }
    const int32_t count = static_cast<int32_t>(definition->getFunctionParams().size());
    if (call->getParamCount() - 1 != count) {
        call->set("wrong number of arguments: %d expected...", count);
        return nullptr;
    }
    return definition;
}

bool isIntClass(CScriptClassTable& classes, int32_t classIndex)
{
    const CScriptClassInfo* info = classes.get(classIndex);
    return info && info->factory == &CScriptIntValue::create;
}

void findPrologue(CScriptCallPlan& plan);

// The plan of a call whose definition was just found for the target thread; null when the
// definition lies outside the call's own line table.
CScriptCallPlan* makePlan(CScriptLine* call, CScriptThread* target, CScriptLine* definition,
                          int32_t definitionIndex)
{
    if (!call->pContext || definition->pContext != call->pContext)
        return nullptr;
    auto plan = std::make_unique<CScriptCallPlan>();
    plan->context = target->pContext;
    plan->lineBase = target->lLineBase;
    plan->definitionIndex = definitionIndex;
    plan->definition = definition;
    const std::vector<CScriptFunctionParam>& declared = definition->getFunctionParams();
    for (size_t i = 0; i < declared.size(); ++i) {
        CScriptCallPlan::Argument planned;
        planned.classIndex = declared[i].classIndex;
        CScriptParam* argument = call->getParam(static_cast<int32_t>(i) + 1);
        if (argument->isVarAccess() && static_cast<CScriptParamVar*>(argument)->isPlain()) {
            planned.compiledIndex = static_cast<CScriptParamVar*>(argument)->getVariableIndex();
            if (declared[i].byReference)
                planned.kind = CScriptCallPlan::ARG_REFERENCE_TO_VAR;
            else if (isIntClass(target->pContext->classTable, declared[i].classIndex))
                planned.kind = CScriptCallPlan::ARG_INT_FROM_VAR;
        } else if (!declared[i].byReference && !argument->isFloat() &&
                   (argument->isExpression() || dynamic_cast<CScriptParamValue*>(argument)) &&
                   isIntClass(target->pContext->classTable, declared[i].classIndex)) {
            planned.kind = CScriptCallPlan::ARG_INT_FROM_VALUE;
        }
        plan->arguments.push_back(planned);
    }
    plan->sharedNames = declared.size() <= CScriptCallPlan::MAX_QUICK;
    for (size_t i = 0; i < declared.size(); ++i)
        if (!declared[i].lastingName || declared[i].repeatsName)
            plan->sharedNames = false;
    plan->quick = plan->sharedNames;
    for (size_t i = 0; i < declared.size(); ++i)
        if (plan->arguments[i].kind == CScriptCallPlan::ARG_GENERAL ||
            plan->arguments[i].kind == CScriptCallPlan::ARG_INT_FROM_VALUE)
            plan->quick = false;
    findPrologue(*plan);
    plan->compiled = plan->sharedNames;
    for (size_t i = 0; i < declared.size(); ++i)
        if (plan->arguments[i].kind == CScriptCallPlan::ARG_GENERAL)
            plan->compiled = false;
    if (plan->compiled) {
        plan->frame.emplace_back(CScriptScope::FUNCTION_BLOCK_BEGIN, CScriptScope::MADE_MARKER);
        for (size_t i = 0; i < declared.size(); ++i)
            plan->frame.emplace_back(declared[i].lastingName,
                                     plan->arguments[i].kind == CScriptCallPlan::ARG_REFERENCE_TO_VAR
                                         ? CScriptScope::MADE_REFERENCE
                                         : CScriptScope::MADE_INT);
        for (const CScriptCallPlan::Declaration& declaration : plan->prologue)
            for (const char* name : declaration.names)
                plan->frame.emplace_back(name, CScriptScope::MADE_INT);
        plan->frameTag = CScriptScope::frameTag(plan->frame.data(), plan->frame.size());
        plan->frame.front().setFrameTag(plan->frameTag);
        plan->frameClasses.push_back(SCRIPT_NONE);
        for (const CScriptFunctionParam& parameter : declared)
            plan->frameClasses.push_back(parameter.classIndex);
        for (const CScriptCallPlan::Declaration& declaration : plan->prologue)
            plan->frameClasses.insert(plan->frameClasses.end(), declaration.names.size(), declaration.classIndex);
        plan->argumentCount = static_cast<uint32_t>(declared.size());
        for (size_t i = 0; i < declared.size(); ++i)
            if (plan->arguments[i].kind == CScriptCallPlan::ARG_REFERENCE_TO_VAR)
                plan->referenceArguments |= 1u << i;
        plan->madeWith.push_back(static_cast<uint8_t>(1 + declared.size()));
        for (const CScriptCallPlan::Declaration& declaration : plan->prologue) {
            plan->prologueLines.push_back(declaration.line);
            plan->madeWith.push_back(static_cast<uint8_t>(plan->madeWith.back() + declaration.names.size()));
        }
    }
    call->callPlan() = std::move(plan);
    return call->callPlan().get();
}

// Makes the frame of a quick plan (CScriptCallPlan::quick) whose values were all made as planned
// and are plain, below the call depth limit.
SCRIPT_LOOP_INLINE void enterQuickFrame(const CScriptCallPlan& plan, CScriptThread* target, int32_t returnTo, CScriptValue** values)
{
    const std::vector<CScriptFunctionParam>& declared = plan.definition->getFunctionParams();
    const size_t count = declared.size();
    ++target->sCallDepth;
    CScriptScope& stack = target->stack;
    stack.reserveMore(count + 1);
    // A kept marker is a block value made as newMarker makes one (see closePlainBlock).
    CScriptValue* marker = target->takeSpareMarker();
    marker = marker ? reuseMarker(marker, CScriptThread::BLOCK_FUNCTION, returnTo)
                    : newMarker(CScriptThread::BLOCK_FUNCTION, returnTo);
    stack.pushMade(CScriptScope::FUNCTION_BLOCK_BEGIN, marker, CScriptScope::MADE_MARKER);
    jumpToLine(target, plan.definitionIndex + 2);
    for (size_t i = 0; i < count; ++i)
        stack.pushMade(declared[i].lastingName, values[i],
                       plan.arguments[i].kind == CScriptCallPlan::ARG_REFERENCE_TO_VAR ? CScriptScope::MADE_REFERENCE
                                                                                       : CScriptScope::MADE_INT);
}

// Makes the frame of a quick plan (CScriptCallPlan::quick) whose arguments are whole variables
// and enters the callee when every argument is as planned; false, with nothing changed, otherwise
// (the general steps then run: reading the variables changed nothing).
bool enterQuickCall(const CScriptCallPlan& plan, CScriptThread* target, int32_t returnTo)
{
    if (target->sCallDepth >= kMaxCallDepth)
        return false;
    const std::vector<CScriptFunctionParam>& declared = plan.definition->getFunctionParams();
    const size_t count = declared.size();
    CScriptValue* values[CScriptCallPlan::MAX_QUICK];
    const CScriptScope::CompiledReader caller(g_pCurrentThread->stack);
    size_t made = 0;
    for (; made < count; ++made) {
        const CScriptCallPlan::Argument& planned = plan.arguments[made];
        CScriptValue* designated = ScriptDesignatedValue(caller.peek(planned.compiledIndex));
        if (!designated)
            break;
        if (planned.kind == CScriptCallPlan::ARG_REFERENCE_TO_VAR) {
            if (designated->isBlockMarker())
                break;
            values[made] = new CScriptReference(designated, -1);
        } else {
            const int32_t classIndex = declared[made].classIndex;
            if (!designated->isIntCell() || designated->getClassIndex() != classIndex)
                break;
            auto* number = new CScriptIntValue;
            number->setClassIndex(classIndex);
            number->setCell(ScriptReadInt(designated));
            values[made] = number;
        }
    }
    if (made < count) {
        while (made > 0)
            values[--made]->release();
        return false;
    }
    enterQuickFrame(plan, target, returnTo, values);
    return true;
}

// A planned argument as a compiled call reads it before any value of the frame is made: the
// number of a by-value int, the designated variable of a by-reference parameter.
union ArgumentRead
{
    int32_t number;
    CScriptValue* designated;
};

// The parameter value of argument i read as planned: a plain value (see declareLastingPlain).
inline CScriptValue* newReadParameter(const CScriptCallPlan& plan, size_t i, const ArgumentRead& read)
{
    const CScriptCallPlan::Argument& planned = plan.arguments[i];
    if (planned.kind == CScriptCallPlan::ARG_REFERENCE_TO_VAR)
        return new CScriptReference(read.designated, -1);
    auto* number = new CScriptIntValue;
    number->setClassIndex(planned.classIndex);
    number->setCell(read.number);
    return number;
}

// Makes the parameters of a call from argument `start` on and enters the callee; the arguments
// before `start` were read as planned (reads). quickPlan as for enterFunction.
bool makeFrame(CScriptLine* call, CScriptThread* target, const CScriptCallPlan* plan, CScriptLine* definition,
               int32_t definitionIndex, int32_t returnTo, const ArgumentRead* reads, int32_t start,
               const CScriptCallPlan** quickPlan)
{
    const std::vector<CScriptFunctionParam>& declared = definition->getFunctionParams();
    const int32_t count = static_cast<int32_t>(declared.size());

    // Arguments read the caller's stack by compiled position, so all of them are taken before
    // the callee's frame changes it.
    CScriptValue* local[8];
    bool localPlain[8];
    std::unique_ptr<CScriptValue*[]> heap;
    std::unique_ptr<bool[]> heapPlain;
    CScriptValue** values = local;
    bool* plain = localPlain;
    if (count > 8) {
        heap = std::make_unique<CScriptValue*[]>(static_cast<size_t>(count));
        heapPlain = std::make_unique<bool[]>(static_cast<size_t>(count));
        values = heap.get();
        plain = heapPlain.get();
    }
    CScriptClassTable& classes = target->pContext->classTable;
    const CScriptCallPlan::Argument* planned = plan && g_pCurrentThread ? plan->arguments.data() : nullptr;
    // Whether the frame can be made at once: every value made as planned and plain, under a shared
    // name of its own.
    bool quick = planned && plan->sharedNames;
    ParametersGuard made{values};
    for (int32_t i = 0; i < start; ++i) {
        values[i] = newReadParameter(*plan, static_cast<size_t>(i), reads[i]);
        plain[i] = true;
        made.count = i + 1;
    }
    for (int32_t i = start; i < count; ++i) {
        const CScriptFunctionParam& parameter = declared[static_cast<size_t>(i)];
        CScriptValue* value = nullptr;
        bool isPlain = false;
        if (planned && planned[i].kind != CScriptCallPlan::ARG_GENERAL)
            value = makePlannedParameter(call, i, planned[i], parameter, isPlain);
        if (!value) {
            quick = false;
            if (!(value = makeParameter(call, parameter, i, classes)))
                return false;
        }
        quick = quick && isPlain;
        plain[i] = isPlain;
        values[i] = value;
        made.count = i + 1;
    }

    if (quick && target->sCallDepth < kMaxCallDepth) {
        made.count = 0;
        enterQuickFrame(*plan, target, returnTo, values);
        if (quickPlan)
            *quickPlan = plan;
        return true;
    }
    if (!enterBlock(target, call))
        return false;
    made.count = 0; // the callee's frame takes them over
    target->stack.pushMarker(CScriptScope::FUNCTION_BLOCK_BEGIN,
                             newMarker(CScriptThread::BLOCK_FUNCTION, returnTo));
    jumpToLine(target, definitionIndex + 2);
    for (int32_t i = 0; i < count; ++i)
        declareParameter(target->stack, declared[static_cast<size_t>(i)], values[i], plain[i]);
    return true;
}

// callScriptFunction; quickPlan (when not null) receives the plan whose quick frame the call made,
// and stays as it is when the frame was made otherwise.
bool enterFunction(CScriptLine* call, CScriptThread* target, bool capture, const CScriptCallPlan** quickPlan)
{
    if (!call || !target || !target->pContext)
        return false;
    if (capture && g_pCurrentThread)
        captureGlobals(g_pCurrentThread, target);
    const int32_t returnTo = target->lLine + 1;
    CScriptCallPlan* plan = call->callPlan().get();
    int32_t definitionIndex = 0;
    CScriptLine* definition = nullptr;
    if (plan && plan->context == target->pContext && plan->lineBase == target->lLineBase) {
        definitionIndex = plan->definitionIndex;
        definition = plan->definition;
    } else {
        definition = findDefinition(call, target, definitionIndex);
        if (!definition)
            return false;
        plan = makePlan(call, target, definition, definitionIndex);
    }
    if (plan && plan->quick && g_pCurrentThread && enterQuickCall(*plan, target, returnTo)) {
        if (quickPlan)
            *quickPlan = plan;
        return true;
    }
    return makeFrame(call, target, plan, definition, definitionIndex, returnTo, nullptr, 0, quickPlan);
}

} // namespace

bool callScriptFunction(CScriptLine* call, CScriptThread* target, bool capture)
{
    return enterFunction(call, target, capture, nullptr);
}

bool ScriptEnterPreparedCall(CScriptThread* thread, CScriptParamPfc* call)
{
    return call && call->lCode == SSC_CALLFUNCTION && callScriptFunction(call, thread, false);
}

// Puts back the failed-call slot a statement found and makes a registered function's failure
// inside the statement the statement's error.
static int16_t endStatementRun(CScriptLine* line, CScriptLine* outerFailure, int16_t result)
{
    CScriptLine* failed = ScriptExchangeFailedCall(outerFailure);
    if (failed && result != SLR_ERROR) {
        line->set("%s", failed->get());
        result = SLR_ERROR;
    }
    return result;
}

// Statement lines run in the current thread.
int16_t CScriptLine::executeStatement()
{
    CScriptThread* thread = g_pCurrentThread;
    if (!thread || !thread->pContext) {
        set("statement 0x%08X cannot be run outside a script thread...", static_cast<uint32_t>(lCode));
        return SLR_ERROR;
    }
    // A registered function failing inside an expression is an error of the statement.
    CScriptLine* outerFailure = ScriptExchangeFailedCall(nullptr);
    int16_t result;
    switch (lCode) {
    case SSC_DECLARATION:
        result = runDeclaration(this, thread);
        break;
    case SSC_EXPRESSION:
        evalDropped(this, 0);
        result = SLR_NEXT;
        break;
    case SSC_BLOCKOPEN:
        result = openBlock(this, thread);
        break;
    case SSC_BLOCKOPEN_FUNCTION:
        set("calling SSC_BLOCKOPEN_FUNCTION, yikes...");
        ScriptRaiseError("calling SSC_BLOCKOPEN_FUNCTION, yikes...");
        result = SLR_ERROR;
        break;
    case SSC_BLOCKCLOSE:
        result = closeBlock(this, thread);
        break;
    case SSC_IF:
        result = runIf(this, thread);
        break;
    case SSC_ELSE:
    case SSC_CLASS:
        skipBlock(thread);
        result = SLR_NEXT;
        break;
    case SSC_WHILE:
        result = runWhile(this, thread);
        break;
    case SSC_FOR:
        result = runFor(this, thread);
        break;
    case SSC_FUNCTION:
        result = runFunctionLine(this, thread);
        break;
    case SSC_CALLFUNCTION:
        result = callScriptFunction(this, thread, false) ? SLR_NEXT : SLR_ERROR;
        break;
    case SSC_CALLFUNCTIONPROTOTYPE:
        set("calling unresolved SSC_CALLFUNCTIONPROTOTYPE, yikes...");
        ScriptRaiseError("calling unresolved SSC_CALLFUNCTIONPROTOTYPE, yikes...");
        result = SLR_ERROR;
        break;
    case SSC_ENDOFCODE:
        result = SLR_END;
        break;
    case SSC_SWITCH:
        result = SLR_NEXT_NOCHECK;
        break;
    case SSC_CASE:
        result = runCase(this, thread);
        break;
    case SSC_BREAK:
        result = runBreak(this, thread);
        break;
    case SSC_CONTINUE:
        result = runContinue(this, thread);
        break;
    case SSC_RETURN:
        result = runReturn(this, thread);
        break;
    case SSC_LOCK:
        result = runLock(this, thread);
        break;
    case SSC_SKIP:
        thread->lFlags |= CScriptThread::FLAG_YIELD_MARK;
        result = SLR_NEXT;
        break;
    default:
        result = ScriptIsInertStatement(lCode) ? SLR_NEXT : executeCall();
        break;
    }
    return endStatementRun(this, outerFailure, result);
}

namespace {

// How CScriptLine::executeStep runs a line.
enum StepKind : uint8_t {
    STEP_UNKNOWN,
    STEP_GENERAL,
    STEP_NOTHING,
    STEP_OPEN_PLAIN,
    STEP_OPEN_LOOP,
    STEP_CLOSE,
    // A switch line: its value is taken by the block's opening line, which comes next without a look
    // at the clock.
    STEP_SWITCH,
    // A declaration whose parameters are names and the class's number (nothing to evaluate), and
    // the statements that leave blocks: they change only the stack and the thread's line.
    STEP_DECLARE,
    STEP_RETURN,
    STEP_BREAK,
    STEP_CONTINUE,
    // The kinds from here on evaluate parameters, so they take failed calls over.
    STEP_EXPRESSION,
    STEP_IF,
    STEP_WHILE,
    STEP_FOR,
    STEP_ELSE,
    // The line's work is one call of a script function whose arguments reach no function: the
    // call runs first (as the line stepper runs a pending call) and the line ends with it.
    STEP_CALL,
    // A switch block's opening line (it evaluates the switch line's value), and a case line.
    STEP_OPEN_SWITCH,
    STEP_CASE,
};

// The integer an expression of one integer literal (without flags) always gives; null otherwise.
const int32_t* intLiteral(const CScriptParam* param)
{
    if (!param || !param->isExpression())
        return nullptr;
    const auto* expression = static_cast<const CScriptExpression*>(param);
    if (!expression->isValid() || expression->getOperandCount() != 1 ||
        (expression->getFlags() & (CScriptExpression::FLAG_NOT | CScriptExpression::FLAG_COMPLEMENT |
                                   CScriptExpression::FLAG_FLOAT_EVAL)))
        return nullptr;
    const auto* literal = dynamic_cast<const CScriptParamValue*>(expression->getOperand(0));
    return literal && !literal->isFloat() ? literal->intValue() : nullptr;
}

// Notes in `user` (a bool) whether evaluating the parameter may run a call.
void notePure(CScriptParam* param, void* user)
{
    bool& pure = *static_cast<bool*>(user);
    if (!pure || param->isExpression())
        return;
    if (param->isVarAccess()) {
        if (const CScriptVarPath* path = static_cast<CScriptParamVar*>(param)->getPath())
            for (int32_t step = 0; step < path->getCount(); ++step)
                if (CScriptExpression* index = path->getIndex(step))
                    index->forEach(notePure, user);
        return;
    }
    const char* type = param->getTypeName();
    pure = std::strcmp(type, "value") == 0 || std::strcmp(type, "string") == 0 || std::strcmp(type, "label") == 0;
}

// Notes in `user` (a bool) whether evaluating the parameter may run anything but registered
// functions that stay in the line loop.
void noteInLineLoop(CScriptParam* param, void* user)
{
    bool& fits = *static_cast<bool*>(user);
    if (!fits || param->isExpression())
        return;
    if (param->isVarAccess()) {
        if (const CScriptVarPath* path = static_cast<CScriptParamVar*>(param)->getPath())
            for (int32_t step = 0; step < path->getCount(); ++step)
                if (CScriptExpression* index = path->getIndex(step))
                    index->forEach(noteInLineLoop, user);
        return;
    }
    const char* type = param->getTypeName();
    if (std::strcmp(type, "line") == 0) {
        // Its object and arguments are visited after it.
        const auto* call = static_cast<const CScriptParamLine*>(param);
        const CScriptFunctionInfo* info =
            call->pContext && !ScriptIsStatementCode(call->lCode) && (call->wFlags & CScriptLine::FLAG_PASS2_DONE)
                ? call->pContext->functionTable.get(call->lCode)
                : nullptr;
        fits = info && info->inLineLoop;
        return;
    }
    fits = std::strcmp(type, "value") == 0 || std::strcmp(type, "string") == 0 || std::strcmp(type, "label") == 0;
}

bool paramsArePure(const CScriptLine* line)
{
    bool pure = true;
    for (const auto& param : line->params)
        param->forEach(notePure, &pure);
    if (line->pObjectParam)
        line->pObjectParam->forEach(notePure, &pure);
    return pure;
}

// The declarations that open the plan's function and that a quick frame can make (see
// CScriptCallPlan::prologue): lines the line loop runs as STEP_DECLARE alone, of an int class
// given as a number, whose names are lasting and new to the frame, as runDeclaration finds them.
void findPrologue(CScriptCallPlan& plan)
{
    const std::vector<CScriptFunctionParam>& declared = plan.definition->getFunctionParams();
    if (declared.size() > CScriptCallPlan::MAX_QUICK)
        return;
    std::vector<const char*> frame;
    for (const CScriptFunctionParam& parameter : declared) {
        if (!parameter.lastingName || parameter.repeatsName)
            return;
        frame.push_back(parameter.lastingName);
    }
    const CScriptLineTable& table = plan.context->lineTable;
    CScriptClassTable& classes = const_cast<CScriptContext*>(plan.context)->classTable;
    for (int32_t at = plan.definitionIndex + 2; at > 1 && at < table.getCount(); ++at) {
        CScriptLine* line = table.ownLine(at);
        if (line->lCode != SSC_DECLARATION || line->plainStep() != STEP_DECLARE)
            return;
        const auto* number = dynamic_cast<const CScriptParamValue*>(line->getParam(1));
        const int32_t* classIndex = number ? number->intValue() : nullptr;
        if (!classIndex || !isIntClass(classes, *classIndex))
            return;
        const std::vector<const char*>* names = declaredNames(line);
        if (!names || 1 + frame.size() + names->size() > CScriptCallPlan::MAX_FRAME)
            return;
        for (const char* name : *names) {
            for (const char* taken : frame)
                if (taken == name || ScriptStrICmp(taken, name) == 0)
                    return;
            frame.push_back(name);
        }
        plan.prologue.push_back({line, *classIndex, *names});
    }
}

// Makes the prologue of a function just entered with a quick frame (the thread stands on its first
// declaration) as the line loop would run its lines one by one, while the slice has lines left;
// the index of the last line made, or -1 for none.
SCRIPT_LOOP_INLINE int32_t makePrologue(const CScriptCallPlan& plan, CScriptThread* thread, int32_t& left)
{
    int32_t last = -1;
    int32_t at = plan.definitionIndex + 2;
    CScriptScope& stack = thread->stack;
    for (const CScriptCallPlan::Declaration& declaration : plan.prologue) {
        if (left == 0 || declaration.line->knownPlainStep() != STEP_DECLARE)
            break;
        --left;
        declaration.line->countRun();
        stack.reserveMore(declaration.names.size());
        for (const char* name : declaration.names) {
            auto* value = new CScriptIntValue;
            value->setClassIndex(declaration.classIndex);
            stack.pushMade(name, value, CScriptScope::MADE_INT);
        }
        last = at++;
    }
    return last;
}

// Makes the values of the first `made` entries of a compiled plan's frame, taken whole where a frame
// of the same entries was kept (slots, see CScriptScope::pushKeptFrame), ready as new ones would be:
// the marker reset, the references designating what was read, the ints' class and cell.
SCRIPT_LOOP_INLINE void readyKeptFrame(const CScriptCallPlan& plan, const char* slots, const ArgumentRead* reads,
                                       size_t count, size_t made, int32_t returnTo)
{
    const int32_t* classes = plan.frameClasses.data();
    const uint32_t references = plan.referenceArguments;
    reuseMarker(CScriptScope::keptValue(slots, 0), CScriptThread::BLOCK_FUNCTION, returnTo);
    for (size_t i = 0; i < count; ++i) {
        CScriptValue* value = CScriptScope::keptValue(slots, i + 1);
        if (references & (1u << i)) {
            static_cast<CScriptReference*>(value)->attach(reads[i].designated);
        } else {
            auto* number = static_cast<CScriptIntValue*>(value);
            number->setClassIndex(classes[i + 1]);
            number->setCell(reads[i].number);
        }
    }
    for (size_t i = 1 + count; i < made; ++i) {
        auto* number = static_cast<CScriptIntValue*>(CScriptScope::keptValue(slots, i));
        number->setClassIndex(classes[i]);
        number->setCell(0);
    }
}

// Pushes the first `made` entries of a compiled plan's frame (see enterCompiledCall) on new values,
// or on the values of a frame of the same entries that a push set aside, made ready as the values of
// a kept frame are (CScriptScope::pushAsideFrame).
[[gnu::noinline]] void pushMadeFrame(const CScriptCallPlan& plan, CScriptThread* thread, const ArgumentRead* reads,
                                     size_t made, int32_t returnTo)
{
    const size_t count = plan.arguments.size();
    const int32_t* classes = plan.frameClasses.data();
    if (const char* aside = thread->stack.pushAsideFrame(plan.frameTag, made)) {
        readyKeptFrame(plan, aside, reads, count, made, returnTo);
        return;
    }
    CScriptValue* values[CScriptCallPlan::MAX_FRAME];
    // A kept marker is a block value made as newMarker makes one (see closePlainBlock).
    CScriptValue* marker = thread->takeSpareMarker();
    values[0] = marker ? reuseMarker(marker, CScriptThread::BLOCK_FUNCTION, returnTo)
                       : newMarker(CScriptThread::BLOCK_FUNCTION, returnTo);
    for (size_t i = 0; i < count; ++i)
        values[i + 1] = newReadParameter(plan, i, reads[i]);
    for (size_t i = 1 + count; i < made; ++i) {
        auto* number = new CScriptIntValue;
        number->setClassIndex(classes[i]);
        values[i] = number;
    }
    thread->stack.pushFrame(plan.frame.data(), values, made);
}

// Pushes the first `made` entries of a compiled plan's frame (see enterCompiledCall) where no frame
// of the same entries was kept whole: on the values of one kept there whose marker entry a push
// displaced, else as pushMadeFrame pushes them.
[[gnu::noinline]] void pushNewFrame(const CScriptCallPlan& plan, CScriptThread* thread, const ArgumentRead* reads,
                                    size_t made, int32_t returnTo)
{
    if (const char* displaced = thread->stack.pushDisplacedFrame(plan.frameTag, made)) {
        readyKeptFrame(plan, displaced, reads, plan.argumentCount, made, returnTo);
        return;
    }
    pushMadeFrame(plan, thread, reads, made, returnTo);
}

// Enters the function of a compiled plan (CScriptCallPlan::compiled) made for the running thread,
// below the call depth limit, from a call whose arguments reach no function: the arguments are
// read in order, as makeFrame reads them, and the frame (the function's marker, the parameters
// and, while the slice has lines left, the prologue's ints, each declaration counted as its line)
// is pushed in one step. An argument not as planned hands the call to makeFrame from that argument
// on. prologueEnd receives the index of the last declaration made, -1 for none.
SCRIPT_LOOP_INLINE bool enterCompiledCall(CScriptLine* call, const CScriptCallPlan& plan, CScriptThread* thread,
                                          int32_t& left, int32_t& prologueEnd)
{
    const size_t count = plan.argumentCount;
    const int32_t returnTo = thread->lLine + 1;
    ArgumentRead reads[CScriptCallPlan::MAX_QUICK];
    CScriptScope& stack = thread->stack;
    for (size_t i = 0; i < count; ++i) {
        const CScriptCallPlan::Argument& planned = plan.arguments[i];
        if (planned.kind == CScriptCallPlan::ARG_INT_FROM_VALUE) {
            // The argument is read once in the line's run, so an expression's value need not be kept.
            CScriptParam* argument = call->getParam(static_cast<int32_t>(i) + 1);
            reads[i].number = argument->isExpression() ? static_cast<CScriptExpression*>(argument)->evalPlainOn(stack)
                                                       : argument->getLong();
            continue;
        }
        CScriptValue* designated = ScriptDesignatedValue(stack.peekAtCompiledIndex(planned.compiledIndex));
        const bool asPlanned =
            designated && (planned.kind == CScriptCallPlan::ARG_REFERENCE_TO_VAR
                               ? !designated->isBlockMarker()
                               : designated->isIntCell() && designated->getClassIndex() == planned.classIndex);
        if (!asPlanned) {
            prologueEnd = -1;
            return makeFrame(call, thread, &plan, plan.definition, plan.definitionIndex, returnTo, reads,
                             static_cast<int32_t>(i), nullptr);
        }
        if (planned.kind == CScriptCallPlan::ARG_REFERENCE_TO_VAR)
            reads[i].designated = designated;
        else
            reads[i].number = ScriptReadInt(designated);
    }
    ++thread->sCallDepth;
    // jumpToLine, whose check for a line of the own table also tells whether the prologue is there.
    const int32_t first = plan.definitionIndex + 2;
    bool atPrologue = true;
    if (static_cast<uint32_t>(first) < static_cast<uint32_t>(thread->pContext->lineTable.getCount())) [[likely]] {
        thread->lLine = first;
        thread->lFlags |= CScriptThread::FLAG_LINE_SET;
        thread->lLineBase = 0;
    } else {
        jumpToTarget(thread, first);
        atPrologue = thread->lLine == first && thread->lLineBase == 0;
    }
    // The prologue's declarations the slice has lines for, each counted as the line it is.
    size_t made = 1 + count;
    prologueEnd = -1;
    if (atPrologue) {
        CScriptLine* const* lines = plan.prologueLines.data();
        const size_t declarations = plan.prologueLines.size();
        // The slice has left >= 0 lines.
        const size_t most = std::min(declarations, static_cast<size_t>(left));
        size_t k = 0;
        while (k < most && lines[k]->knownPlainStep() == STEP_DECLARE) {
            lines[k]->countRun();
            ++k;
        }
        left -= static_cast<int32_t>(k);
        made = plan.madeWith[k];
        if (k != 0)
            prologueEnd = plan.definitionIndex + 1 + static_cast<int32_t>(k);
    }
    if (const char* kept = stack.pushKeptFrame(plan.frameTag, made)) {
        // A frame of the same entries kept in place.
        readyKeptFrame(plan, kept, reads, count, made, returnTo);
        return true;
    }
    pushNewFrame(plan, thread, reads, made, returnTo);
    return true;
}

// A STEP_CALL line after its caches were emptied: what the line stepper does with its pending
// call (CScriptLine::execute of the call, which reaches callScriptFunction), and the prologue of
// the function entered, each declaration counted as the line it is while the slice has lines left
// (left). prologueEnd receives the index of the last declaration made, -1 for none. A failure
// leaves its text in the call.
SCRIPT_LOOP_INLINE int16_t runCallStep(CScriptLine* line, CScriptThread* thread, int32_t& left, int32_t& prologueEnd)
{
    CScriptParamLine* call = line->soleScriptCall();
    call->lResult = 0;
    if (call->resultText.hasText())
        call->resultText.clear();
    prologueEnd = -1;
    const CScriptCallPlan* plan = call->callPlan().get();
    bool entered;
    if (plan && plan->compiled && plan->context == thread->pContext && plan->lineBase == thread->lLineBase &&
        thread->sCallDepth < kMaxCallDepth) {
        entered = enterCompiledCall(call, *plan, thread, left, prologueEnd);
    } else {
        const CScriptCallPlan* quick = nullptr;
        entered = enterFunction(call, thread, false, &quick);
        if (entered && quick && !quick->prologue.empty() && left > 0 &&
            thread->lLine == quick->definitionIndex + 2 && thread->lLineBase == 0)
            prologueEnd = makePrologue(*quick, thread, left);
    }
    call->cv_setLong(1);
    return entered ? SLR_NEXT : SLR_ERROR;
}

// The declaration and block-leaving steps, as the statement switch runs them.
inline int16_t runLeavingStep(uint8_t kind, CScriptLine* line, CScriptThread* thread)
{
    switch (kind) {
    case STEP_DECLARE:
        return runDeclaration(line, thread);
    case STEP_RETURN:
        return runReturn(line, thread);
    case STEP_BREAK:
        return runBreak(line, thread);
    default:
        return runContinue(line, thread);
    }
}

} // namespace

uint8_t CScriptLine::findStepKind() const
{
    if (!(wFlags & FLAG_PASS2_DONE))
        return STEP_GENERAL;
    if (wFlags & FLAG_HAS_SCRIPT_CALL) {
        const CScriptParamLine* call = const_cast<CScriptLine*>(this)->soleScriptCall();
        return call && call->lCode == SSC_CALLFUNCTION && (call->wFlags & FLAG_PASS2_DONE) && paramsArePure(call)
                   ? STEP_CALL | STEP_PURE
                   : STEP_GENERAL;
    }
    const uint8_t kind = findEvaluatingStepKind();
    if (kind != STEP_GENERAL)
        return paramsArePure(this) ? kind | STEP_PURE : kind;
    if (ScriptIsInertStatement(lCode))
        return STEP_NOTHING | STEP_PURE;
    switch (lCode) {
    case SSC_BLOCKCLOSE:
        return STEP_CLOSE | STEP_PURE;
    case SSC_SWITCH:
        return STEP_SWITCH | STEP_PURE;
    case SSC_DECLARATION:
        return paramsArePure(this) ? STEP_DECLARE | STEP_PURE : STEP_GENERAL;
    case SSC_RETURN:
        return STEP_RETURN | STEP_PURE;
    case SSC_BREAK:
        return STEP_BREAK | STEP_PURE;
    case SSC_CONTINUE:
        return STEP_CONTINUE | STEP_PURE;
    case SSC_BLOCKOPEN: {
        // The line before decides the block's kind once: lines do not change while scripts run.
        const CScriptLine* before = lIndex > 0 && pContext ? pContext->lineTable.get(lIndex - 1) : nullptr;
        switch (before ? before->lCode : SSC_EMPTY) {
        case SSC_WHILE:
        case SSC_FOR:
            return STEP_OPEN_LOOP | STEP_PURE;
        case SSC_SWITCH:
            return paramsArePure(before) ? STEP_OPEN_SWITCH | STEP_PURE : STEP_OPEN_SWITCH;
        case SSC_ATONCE:
        case SSC_LOCK:
            return STEP_GENERAL;
        default:
            return STEP_OPEN_PLAIN | STEP_PURE;
        }
    }
    default:
        return STEP_GENERAL;
    }
}

uint8_t CScriptLine::findEvaluatingStepKind() const
{
    switch (lCode) {
    case SSC_EXPRESSION:
        return STEP_EXPRESSION;
    case SSC_IF:
        return STEP_IF;
    case SSC_WHILE:
        return STEP_WHILE;
    case SSC_FOR:
        return STEP_FOR;
    case SSC_ELSE:
    case SSC_CLASS:
        return STEP_ELSE;
    case SSC_CASE:
        return STEP_CASE;
    default:
        return STEP_GENERAL;
    }
}

int16_t CScriptLine::executeStep(CScriptThread* thread)
{
    const uint8_t kind = m_stepKind & ~STEP_PURE;
    if (kind <= STEP_GENERAL || kind == STEP_CALL) {
        if (kind == STEP_UNKNOWN) {
            m_stepKind = findStepKind();
            return executeStep(thread);
        }
        // A call line whose call is not pending (it ran in this line run) runs as any line.
        return execute();
    }
    lResult = 0;
    if (resultText.hasText())
        resultText.clear();
    if (kind < STEP_EXPRESSION) {
        switch (kind) {
        case STEP_OPEN_PLAIN:
            return pushBlock(this, thread, 0, -1);
        case STEP_OPEN_LOOP:
            return pushBlock(this, thread, CScriptThread::BLOCK_LOOP, thread->lLine - 1);
        case STEP_CLOSE:
            return closeBlock(this, thread);
        case STEP_SWITCH:
            return SLR_NEXT_NOCHECK;
        case STEP_DECLARE:
        case STEP_RETURN:
        case STEP_BREAK:
        case STEP_CONTINUE:
            return runLeavingStep(kind, this, thread);
        default:
            return SLR_NEXT;
        }
    }
    // A registered function failing inside an expression is an error of the statement.
    CScriptLine* outerFailure = ScriptExchangeFailedCall(nullptr);
    int16_t result;
    switch (kind) {
    case STEP_EXPRESSION:
        evalDropped(this, 0);
        result = SLR_NEXT;
        break;
    case STEP_IF:
        result = runIf(this, thread);
        break;
    case STEP_WHILE:
        result = runWhile(this, thread);
        break;
    case STEP_FOR:
        result = runFor(this, thread);
        break;
    case STEP_OPEN_SWITCH:
        result = openBlock(this, thread);
        break;
    case STEP_CASE:
        result = runCase(this, thread);
        break;
    default:
        jumpOverBlock(thread);
        result = SLR_NEXT;
        break;
    }
    return endStatementRun(this, outerFailure, result);
}

namespace {

// Whether a line that is not pure runs in the line loop all the same (CScriptLine::PLAIN_CALLS):
// an expression, condition or loop line, or a call line, that reaches registered functions which
// stay in the line loop and nothing else.
bool callsStayInLineLoop(CScriptLine* line)
{
    if (!(line->wFlags & CScriptLine::FLAG_PASS2_DONE) || (line->wFlags & CScriptLine::FLAG_HAS_SCRIPT_CALL) ||
        !line->pContext)
        return false;
    const uint8_t kind = line->stepKind() & ~CScriptLine::STEP_PURE;
    if (kind == STEP_GENERAL) {
        if (ScriptIsStatementCode(line->lCode))
            return false;
        const CScriptFunctionInfo* info = line->pContext->functionTable.get(line->lCode);
        if (!info || !info->inLineLoop)
            return false;
    } else if (kind != STEP_EXPRESSION && kind != STEP_IF && kind != STEP_WHILE && kind != STEP_FOR) {
        return false;
    }
    bool fits = true;
    for (const auto& param : line->params)
        param->forEach(noteInLineLoop, &fits);
    if (line->pObjectParam)
        line->pObjectParam->forEach(noteInLineLoop, &fits);
    return fits;
}

// Whether an expression, condition or loop line's calls are all members with a direct routine
// (CScriptLine::PLAIN_DIRECT_CALLS).
bool callsAreIntMembers(CScriptLine* line)
{
    const uint8_t kind = line->stepKind();
    if ((kind & CScriptLine::STEP_PURE) || !(line->wFlags & CScriptLine::FLAG_PASS2_DONE) ||
        (line->wFlags & CScriptLine::FLAG_HAS_SCRIPT_CALL) || !line->pContext ||
        (kind != STEP_EXPRESSION && kind != STEP_IF && kind != STEP_WHILE && kind != STEP_FOR))
        return false;
    for (const auto& param : line->params)
        if (!ScriptReachesOnlyIntMembers(param.get()))
            return false;
    return !line->pObjectParam || ScriptReachesOnlyIntMembers(line->pObjectParam.get());
}

} // namespace

uint8_t CScriptLine::findPlainStep()
{
    const uint8_t kind = stepKind();
    uint8_t plain = PLAIN_NONE;
    const bool direct = callsAreIntMembers(this);
    if (direct ||
        ((kind & STEP_PURE) && (!(wFlags & FLAG_HAS_SCRIPT_CALL) || (kind & ~STEP_PURE) == STEP_CALL))) {
        plain = kind & ~STEP_PURE;
        if (!m_caches)
            gatherCaches();
        if (!m_caches->params.empty())
            plain |= PLAIN_CLEAR_CACHES;
        // Only a registered function's call fills them.
        lResult = 0;
        resultText.clear();
        const uint8_t kind = plain & ~PLAIN_CLEAR_CACHES;
        const CScriptLine* before =
            kind == STEP_OPEN_SWITCH && lIndex > 0 && pContext ? pContext->lineTable.get(lIndex - 1) : nullptr;
        CScriptParam* condition = kind == STEP_FOR                          ? getParam(1)
                                  : kind == STEP_IF || kind == STEP_WHILE   ? getParam(0)
                                  : before                                  ? before->getParam(0)
                                                                            : nullptr;
        if (condition && condition->isExpression()) {
            m_plainCondition = static_cast<CScriptExpression*>(condition);
            m_conditionSteps = m_plainCondition->conditionSteps();
        }
        CScriptParam* dropped = kind == STEP_FOR ? getParam(2) : kind == STEP_EXPRESSION ? getParam(0) : nullptr;
        if (dropped && dropped->isExpression()) {
            m_plainDropped = static_cast<CScriptExpression*>(dropped);
            m_droppedSteps = m_plainDropped->droppedSteps();
        }
        if (kind == STEP_CASE) {
            for (int32_t i = getParamCount() - 1; i >= 0; --i) {
                const int32_t* literal = intLiteral(getParam(i));
                if (!literal) {
                    m_caseConstants.clear();
                    break;
                }
                m_caseConstants.push_back(*literal);
            }
        }
        if (direct)
            plain |= PLAIN_DIRECT_CALLS;
    }
    if (plain == PLAIN_NONE && callsStayInLineLoop(this))
        plain = PLAIN_CALLS;
    m_plainStep = plain;
    return plain;
}

namespace {

// How the loop runs a line: its plain step, with the loop's own codes for lines with calls of
// registered functions and lines whose caches need more than a count.
enum PlainHandler : uint8_t {
    HANDLER_CALLS = STEP_CASE + 1,
    HANDLER_CLEAR_CACHES,
    HANDLER_DIRECT_CALLS,
    HANDLER_COUNT,
};

uint8_t plainHandler(uint8_t step)
{
    if (step == CScriptLine::PLAIN_CALLS)
        return HANDLER_CALLS;
    if (step & CScriptLine::PLAIN_DIRECT_CALLS)
        return HANDLER_DIRECT_CALLS;
    if (step & CScriptLine::PLAIN_CLEAR_CACHES)
        return HANDLER_CLEAR_CACHES;
    return step;
}

// Fills the loop's record of a line at its first run there; the line's plain step.
uint8_t decideRun(CScriptLineRun& record, const CScriptLineTable& table, int32_t at)
{
    CScriptLine* line = table.ownLine(at);
    const uint8_t step = line->plainStep();
    const uint8_t kind = step & ~(CScriptLine::PLAIN_CLEAR_CACHES | CScriptLine::PLAIN_DIRECT_CALLS);
    record.line = line;
    if (step != CScriptLine::PLAIN_NONE && !(step & CScriptLine::PLAIN_CALLS)) {
        const CScriptCodeStep* steps = kind == STEP_EXPRESSION ? line->droppedSteps() : line->conditionSteps();
        const CScriptCodeStep* loopSteps = kind == STEP_FOR ? line->droppedSteps() : nullptr;
        record.steps = steps ? steps : &kScriptNoCodeSteps;
        record.loopSteps = loopSteps ? loopSteps : &kScriptNoCodeSteps;
        if (const std::vector<int32_t>* constants = line->caseConstants()) {
            record.caseValues = constants->data();
            record.caseCount = static_cast<int32_t>(constants->size());
        }
        record.extras = (kind == STEP_IF || kind == STEP_WHILE) && line->getParamCount() > 1;
    }
    record.handler = plainHandler(step);
    record.step = step;
    return step;
}

// The condition of a line the loop runs, evaluated in integers whatever its type: through its
// program when the program's variables are on the stack (the loop runs in a km try for the current
// thread), else as the expression's plain evaluation does.
SCRIPT_LOOP_INLINE int32_t recordCondition(const CScriptLineRun& record, int32_t index, const CScriptScope& stack)
{
    const CScriptCodeStep* steps = record.steps;
    if (ScriptCodeFits(steps, stack)) [[likely]]
        return static_cast<int32_t>(ScriptRunCodeSteps(steps, stack));
    CScriptExpression* condition = record.line->plainCondition();
    return condition ? condition->evalPlain() : evalLong(record.line, index);
}

// A statement whose value is dropped (evaluated in its own type), its program given, the same way.
SCRIPT_LOOP_INLINE void recordDropped(const CScriptCodeStep* steps, CScriptLine* line, int32_t index,
                                      const CScriptScope& stack)
{
    if (ScriptCodeFits(steps, stack)) [[likely]]
        ScriptRunCodeSteps(steps, stack);
    else if (CScriptExpression* dropped = line->plainDropped())
        dropped->evalPlainDropped();
    else
        evalDropped(line, index);
}

// Where a line that passes over its block goes the first time (skipBlock, and passElse after an if
// line), kept in its record; the thread's line and line-set flag stay as they were.
[[gnu::noinline]] int32_t firstPass(CScriptLineRun& record, CScriptThread* thread, int32_t at, bool ifLine)
{
    skipBlock(thread);
    if (ifLine)
        passElse(thread);
    const int32_t target = thread->lLine;
    thread->lLine = at;
    thread->lFlags &= ~CScriptThread::FLAG_LINE_SET;
    if (target > at && target < thread->pContext->lineTable.getCount())
        record.skipTo = target;
    return target;
}

SCRIPT_LOOP_INLINE int32_t passTarget(CScriptLineRun& record, CScriptThread* thread, int32_t at, bool ifLine)
{
    const int32_t known = record.skipTo;
    return known > 0 ? known : firstPass(record, thread, at, ifLine);
}

// What a for or while line evaluates, counted, as runFor and runWhile evaluate it (a for line
// coming back from its closing line runs its step first, else its start): whether it enters its
// block.
SCRIPT_LOOP_INLINE bool loopLineHolds(CScriptLineRun& record, uint8_t step, CScriptThread* thread, bool again)
{
    CScriptLine* line = record.line;
    line->countRun();
    CScriptScope& stack = thread->stack;
    if (step == STEP_FOR) {
        if (again)
            recordDropped(record.loopSteps, line, 2, stack);
        else
            evalDropped(line, 0);
        return recordCondition(record, 1, stack) != 0;
    }
    const bool enters = recordCondition(record, 0, stack) != 0;
    if (enters && record.extras)
        for (int32_t i = 1; i < line->getParamCount(); ++i)
            evalDropped(line, i);
    return enters;
}

// A for or while line of the loop, counted and run as runFor and runWhile run it: true when it
// enters its block, false when it passes over it to `next`.
SCRIPT_LOOP_INLINE bool loopLineEnters(CScriptLineRun& record, uint8_t step, CScriptThread* thread, int32_t at,
                                       int32_t& next)
{
    const bool enters =
        loopLineHolds(record, step, thread, (thread->lFlags & CScriptThread::FLAG_LOOP_CONTINUE) != 0);
    if (!enters)
        next = passTarget(record, thread, at, false);
    thread->lFlags &= ~CScriptThread::FLAG_LOOP_CONTINUE;
    return enters;
}

// The line after the block that follows a line of the own table, as skipBlock finds it (the span
// kept as jumpOverBlock keeps it); -1 when no block follows or the table ends first.
int32_t blockEndAfter(const CScriptLineTable& table, int32_t at)
{
    const int32_t count = table.getCount();
    const int32_t openIndex = at + 1;
    if (openIndex <= 0 || openIndex >= count)
        return -1;
    CScriptLine* open = table.ownLine(openIndex);
    if (open->lCode != SSC_BLOCKOPEN)
        return -1;
    if (open->lBlockSpan <= 0) {
        int16_t depth = 0;
        for (int32_t i = openIndex; i < count; ++i) {
            const int32_t code = table.ownLine(i)->lCode;
            if (code == SSC_BLOCKOPEN)
                ++depth;
            else if (code == SSC_BLOCKCLOSE)
                --depth;
            if (depth == 0) {
                open->lBlockSpan = i - openIndex;
                break;
            }
        }
        if (open->lBlockSpan <= 0)
            return -1;
    }
    const int32_t after = openIndex + open->lBlockSpan + 1;
    return after < count ? after : -1;
}

// Makes the chain of case lines that starts at a decided case line of integer literals and hands
// it to those of its lines that have none yet; false, and the line marked, when the line's block
// cannot be passed.
[[gnu::noinline]] bool makeCaseChain(CScriptLineTable& table, CScriptLineRun* runs, int32_t at)
{
    auto chain = std::make_unique<CScriptCaseChain>();
    std::vector<std::vector<int32_t>> values;
    for (int32_t line = at;;) {
        const int32_t after = blockEndAfter(table, line);
        if (after < 0)
            break;
        const CScriptLineRun& record = runs[line];
        chain->lines.push_back(line);
        chain->after.push_back(after);
        values.emplace_back(record.caseValues, record.caseValues + record.caseCount);
        CScriptLineRun& following = runs[after];
        if (following.step == 0)
            decideRun(following, table, after);
        if (following.step != STEP_CASE || !following.caseValues)
            break;
        line = after;
    }
    if (chain->lines.empty()) {
        runs[at].chainAt = -1;
        return false;
    }
    chain->index(values);
    const CScriptCaseChain* kept = table.keepCaseChain(std::move(chain));
    for (size_t i = 0; i < kept->lines.size(); ++i) {
        CScriptLineRun& record = runs[kept->lines[i]];
        if (!record.chain) {
            record.chain = kept;
            record.chainAt = static_cast<int32_t>(i);
        }
    }
    return true;
}

// Whether a case line of integer literals holds the value.
SCRIPT_LOOP_INLINE bool caseHolds(const CScriptLineRun& record, int32_t value)
{
    for (int32_t i = 0; i < record.caseCount; ++i)
        if (record.caseValues[i] == value)
            return true;
    return false;
}

// What a raise inside the plain loop needs to know. While the loop's own steps run a line, the
// thread's line is that line's index and `left` the count after it: the line is found from the
// records. The general steps and the deciding of a line name what runs themselves (`named`).
struct PlainLoopState
{
    int32_t left = 0;
    bool named = false;
    // With `named`: the line while it runs (null for none), its index, and the script call it
    // runs first.
    int32_t at = 0;
    CScriptLine* running = nullptr;
    CScriptLine* calling = nullptr;
    // A loop's marker between its closing line and its opening line; a raise leaves it kept.
    CScriptValue* reopened = nullptr;
    // The same, lifted off the stack (CScriptScope::liftTopMarker) while the call depth still
    // counts its block and the loop-continue flag is not set: a raise leaves the thread as the
    // closing line leaves it.
    CScriptValue* lifted = nullptr;

    // The general steps run `line` (index `index`): a raise names it.
    void name(int32_t index, CScriptLine* line)
    {
        named = true;
        at = index;
        running = line;
    }
};

// A loop's closing line runs its loop line at once with the loop's marker lifted off the stack,
// whose entry stays in place: when the line enters its block and the slice has the opening line
// left, the same entry counts again, as the opening line would push it (the call depth has counted
// the block all along); else the marker is kept for the next block. `at` is the loop line. True
// when the loop goes on at `at`; false when it ends, the thread going on at `next`.
SCRIPT_LOOP_INLINE bool loopGoesOnLifted(CScriptThread* thread, CScriptLineRun* runs, PlainLoopState& state,
                                         uint8_t loopStep, int32_t& at, int32_t& left, int32_t& next)
{
    CScriptScope& stack = thread->stack;
    const int32_t lifted = stack.getCount();
    CScriptLineRun& record = runs[at];
    // After the line: the marker and the loop line read back from the state and `at`.
    if (loopLineHolds(record, loopStep, thread, true)) {
        CScriptValue* const kept = state.lifted;
        thread->lFlags &= ~CScriptThread::FLAG_LOOP_CONTINUE;
        state.lifted = nullptr;
        if (left > 0 && runs[at + 1].step == STEP_OPEN_LOOP && stack.putBackLifted(kept, lifted)) {
            kept->setClassIndex(SCRIPT_NONE);
            kept->setSaveIdentity(0);
            --left;
            at += 2;
            return true;
        }
        --thread->sCallDepth;
        thread->keepSpareMarker(kept);
        ++at;
        return true;
    }
    next = passTarget(record, thread, at, false);
    thread->lFlags &= ~CScriptThread::FLAG_LOOP_CONTINUE;
    --thread->sCallDepth;
    thread->keepSpareMarker(state.lifted);
    state.lifted = nullptr;
    return false;
}

// The same with the marker taken off the stack (the block's depth no longer counted): the loop
// line runs as the loop's continuation and, when it enters its block and the slice has the opening
// line left, opens the block again on the same marker.
SCRIPT_LOOP_INLINE bool loopGoesOnReopened(CScriptThread* thread, CScriptLineRun* runs, PlainLoopState& state,
                                           CScriptValue* marker, uint8_t loopStep, int32_t& at, int32_t& left,
                                           int32_t& next)
{
    const int32_t target = at;
    thread->lFlags |= CScriptThread::FLAG_LOOP_CONTINUE;
    if (!loopLineEnters(runs[target], loopStep, thread, target, next)) {
        state.reopened = nullptr;
        thread->keepSpareMarker(marker);
        return false;
    }
    if (left > 0 && runs[target + 1].step == STEP_OPEN_LOOP && thread->sCallDepth < kMaxCallDepth) {
        --left;
        openKeptBlock(thread, marker, CScriptThread::BLOCK_LOOP, target);
        state.reopened = nullptr;
        at = target + 2;
        return true;
    }
    state.reopened = nullptr;
    thread->keepSpareMarker(marker);
    at = target + 1;
    return true;
}

// The lines run one after another from their records, each line's handler reached by one jump.
// Inside the loop the thread's line-set flag stays clear; `jumped` says whether the last line moved
// the thread itself, which is what the flag says after that line when the loop hands the thread
// back. The thread's line is stored when a line starts (a raise leaves the thread on the line that
// raised) and when the loop ends.
CScriptPlainRun runPlainLoop(CScriptThread* thread, CScriptSliceRun& run, PlainLoopState& state, const int32_t budget,
                             int16_t& ended)
{
    static_assert(STEP_UNKNOWN == 0 && STEP_GENERAL == 1 && STEP_NOTHING == 2 && STEP_OPEN_PLAIN == 3 &&
                  STEP_OPEN_LOOP == 4 && STEP_CLOSE == 5 && STEP_SWITCH == 6 && STEP_DECLARE == 7 &&
                  STEP_RETURN == 8 && STEP_BREAK == 9 && STEP_CONTINUE == 10 && STEP_EXPRESSION == 11 &&
                  STEP_IF == 12 && STEP_WHILE == 13 && STEP_FOR == 14 && STEP_ELSE == 15 && STEP_CALL == 16 &&
                  STEP_OPEN_SWITCH == 17 && STEP_CASE == 18 && HANDLER_COUNT == 22);
    static void* const handlers[HANDLER_COUNT] = {
        &&decide,     &&none,    &&general_step, &&open_plain, &&open_loop, &&close,      &&switch_line,
        &&leaving,    &&return_line, &&leaving,  &&leaving,    &&expression, &&if_line,  &&loop_line,
        &&loop_line,  &&else_line, &&call,       &&open_switch, &&case_line, &&calls,    &&clear_caches,
        &&direct_calls,
    };
    CScriptContext* context = thread->pContext;
    CScriptLineTable& table = context->lineTable;
    const int32_t count = table.getCount();
    CScriptLineRun* const runs = table.lineRuns();
    CScriptScope& stack = thread->stack;
    int32_t left = budget;
    int32_t at = thread->lLine;
    if (static_cast<uint32_t>(at) >= static_cast<uint32_t>(count))
        return CScriptPlainRun::General;
    // Every line clears these flags when it starts; nothing in the loop sets the second.
    thread->lFlags &= ~(CScriptThread::FLAG_LINE_SET | CScriptThread::FLAG_CLEARED_PER_LINE);
    bool jumped = false;
    // A line called registered functions while the slice has a deadline.
    bool lookAtClock = false;
    CScriptLineRun* record;
    CScriptLine* current;
    int16_t done;
    // Where an inline step moves the thread.
    int32_t next;

top:
    if (left <= 0)
        goto out;
    record = runs + at;
    --left;
    state.left = left;
    thread->lLine = at;
    goto* handlers[record->handler];

decide:
    // A line the loop has not met yet (and the end of the table's record, which is never decided).
    ++left;
    state.left = left;
    state.named = true;
    state.running = nullptr;
    if (at < count)
        decideRun(*record, table, at);
    state.named = false;
    if (record->step == 0)
        goto out;
    goto top;
none:
    ++left;
    goto out;

expression:
    current = record->line;
    current->countRun();
    recordDropped(record->steps, current, 0, stack);
    // An expression moves neither the thread nor its depth: the next line follows.
    next = at + 1;
    jumped = false;
    done = SLR_NEXT;
    if (thread->sCallDepth != 0) [[likely]] {
        at = next;
        goto top;
    }
    goto leave;

if_line:
    current = record->line;
    current->countRun();
    done = SLR_NEXT;
    if (recordCondition(*record, 0, stack) == 0) {
        next = passTarget(*record, thread, at, true);
        jumped = true;
        goto moved;
    }
    if (record->extras) [[unlikely]]
        for (int32_t i = 1; i < current->getParamCount(); ++i)
            evalLong(current, i);
    goto entered;

loop_line:
    current = record->line;
    done = SLR_NEXT;
    // The line's kind without the flags of the handlers that lead here.
    if (!loopLineEnters(*record, record->step & ~(CScriptLine::PLAIN_CLEAR_CACHES | CScriptLine::PLAIN_DIRECT_CALLS),
                        thread, at, next)) {
        jumped = true;
        goto moved;
    }
    goto entered;

else_line:
    current = record->line;
    current->countRun();
    done = SLR_NEXT;
    next = passTarget(*record, thread, at, false);
    jumped = true;
    goto moved;

open_plain:
open_loop: {
    // Opening lines, closing lines and case lines of literals evaluate nothing here: their caches
    // need no clearing (the general steps clear them before they read).
    const uint8_t step = record->step & ~(CScriptLine::PLAIN_CLEAR_CACHES | CScriptLine::PLAIN_DIRECT_CALLS);
    CScriptValue* marker = thread->sCallDepth < kMaxCallDepth ? thread->takeSpareMarker() : nullptr;
    if (!marker) [[unlikely]] {
        current = record->line;
        current->countRun();
        state.name(at, current);
        done = step == STEP_OPEN_PLAIN ? pushBlock(current, thread, 0, -1)
                                       : pushBlock(current, thread, CScriptThread::BLOCK_LOOP, at - 1);
        goto general;
    }
    if (step == STEP_OPEN_PLAIN)
        openKeptBlock(thread, marker, 0, -1);
    else
        openKeptBlock(thread, marker, CScriptThread::BLOCK_LOOP, at - 1);
    ++at;
    jumped = false;
    goto top;
}

close: {
    current = record->line;
    done = SLR_NEXT;
    CScriptValue* const top = stack.topEntryMarker();
    if (!top) {
        // A variable on top: a function's frame a call made closes in one pass and goes on at once
        // on a line of the own table, any other block through the general steps.
        current->countRun();
        const int64_t target = ScriptCloseMadeFrame(thread);
        if (static_cast<uint64_t>(target) < static_cast<uint64_t>(count) && thread->sCallDepth != 0) [[likely]] {
            thread->lLineBase = 0;
            at = static_cast<int32_t>(target);
            jumped = true;
            goto top;
        }
        state.name(at, current);
        done = endCloseMadeFrame(current, thread, target);
        goto general;
    }
    CScriptValue* marker = keptMarker(top);
    if (!marker) {
        // A switch block with its marker on top: nothing to jump to, and the marker is kept.
        CScriptValue* top = stack.topEntryMarker();
        if (top && top->isPlainNumber() && top->getFlags() == CScriptThread::BLOCK_SWITCH && top->getRefCount() == 0) {
            --thread->sCallDepth;
            thread->keepSpareMarker(stack.takeTopMarker());
            next = at + 1;
            jumped = false;
            goto moved;
        }
        current->countRun();
        state.name(at, current);
        done = closeBlock(current, thread);
        goto general;
    }
    const int32_t target = static_cast<CScriptBlockValue*>(marker)->cell();
    if (marker->getFlags() == 0 && target == -1) {
        --thread->sCallDepth;
        thread->keepSpareMarker(stack.takeTopMarker());
        if (thread->sCallDepth != 0) [[likely]] {
            ++at;
            jumped = false;
            goto top;
        }
        next = at + 1;
        jumped = false;
        goto leave;
    }
    // A loop's closing line goes back to its loop line, which runs at once when the slice has a
    // line left for it (the call depth stays above 0: the loop lies inside a block or function).
    // When the loop goes on, the block opens again on the same marker; meanwhile the marker is off
    // the stack, as the loop line expects.
    const uint8_t loopStep = static_cast<uint32_t>(target) < static_cast<uint32_t>(count) ? runs[target].step : 0;
    if (marker->getFlags() == 0 || (loopStep != STEP_FOR && loopStep != STEP_WHILE) || left == 0 ||
        thread->sCallDepth < 2) {
        state.name(at, current);
        closeKeptBlock(thread, marker);
        goto general;
    }
    const bool lifted = stack.liftTopMarker();
    if (lifted)
        state.lifted = marker;
    else {
        stack.takeTopMarker();
        state.reopened = marker;
        --thread->sCallDepth;
    }
    thread->lLineBase = 0;
    at = target;
    record = runs + target;
    current = record->line;
    --left;
    state.left = left;
    thread->lLine = target;
    if (lifted ? loopGoesOnLifted(thread, runs, state, loopStep, at, left, next)
               : loopGoesOnReopened(thread, runs, state, marker, loopStep, at, left, next)) {
        jumped = false;
        goto top;
    }
    jumped = true;
    goto moved;
}

switch_line:
    current = record->line;
    current->countRun();
    // The next line starts without a look at the clock.
    done = SLR_NEXT_NOCHECK;
    next = at + 1;
    jumped = false;
    goto moved;

open_switch: {
    current = record->line;
    current->countRun();
    const int32_t value = switchValue(current, table, at, thread);
    CScriptValue* marker = thread->sCallDepth < kMaxCallDepth ? thread->takeSpareMarker() : nullptr;
    if (!marker) [[unlikely]] {
        state.name(at, current);
        done = pushBlock(current, thread, CScriptThread::BLOCK_SWITCH, value);
        goto general;
    }
    openKeptBlock(thread, marker, CScriptThread::BLOCK_SWITCH, value);
    ++at;
    jumped = false;
    goto top;
}

case_line: {
    current = record->line;
    done = SLR_NEXT;
    const CScriptValue* marker = switchMarker(thread);
    if (!record->caseValues || !marker) {
        current->countRun();
        const int32_t value = marker ? ScriptReadInt(marker) : 0;
        if (caseMatches(current, marker, value))
            goto entered;
        next = passTarget(*record, thread, at, false);
        jumped = true;
        done = SLR_NEXT_NOCHECK;
        goto moved;
    }
    const int32_t value = ScriptReadInt(marker);
    if (record->chain || (record->chainAt == 0 && makeCaseChain(table, runs, at))) [[likely]] {
        // The chain tells the case line the value reaches; the lines passed on the way are
        // counted as line by line running counts them.
        const CScriptCaseChain& chain = *record->chain;
        const int32_t from = record->chainAt;
        const int32_t lines = static_cast<int32_t>(chain.lines.size());
        const int32_t reached = chain.find(value, from);
        if (reached == from)
            goto entered;
        const int32_t last = reached < lines ? reached : lines - 1;
        if (last - from > left) {
            // The slice ends on a case line that passes its block.
            const int32_t ends = from + left;
            left = 0;
            at = chain.lines[ends];
            current = runs[at].line;
            thread->lLine = at;
            next = chain.after[ends];
            jumped = true;
            done = SLR_NEXT_NOCHECK;
            goto moved;
        }
        left -= last - from;
        at = chain.lines[last];
        if (reached < lines) {
            current = runs[at].line;
            thread->lLine = at;
            goto entered;
        }
        next = chain.after[last];
        jumped = true;
        done = SLR_NEXT_NOCHECK;
        if (thread->sCallDepth != 0 && left > 0) [[likely]] {
            at = next;
            goto top;
        }
        current = runs[at].line;
        thread->lLine = at;
        goto moved;
    }
    // Case lines whose blocks the chain cannot pass: tried one by one while the slice has lines
    // left, each counted as a line of its own.
    while (!caseHolds(*record, value)) {
        next = passTarget(*record, thread, at, false);
        jumped = true;
        done = SLR_NEXT_NOCHECK;
        if (left == 0 || static_cast<uint32_t>(next) >= static_cast<uint32_t>(count))
            goto moved;
        CScriptLineRun* following = runs + next;
        if (following->step != STEP_CASE || !following->caseValues)
            goto moved;
        at = next;
        record = following;
        current = following->line;
        --left;
        state.left = left;
        thread->lLine = at;
    }
    done = SLR_NEXT;
    goto entered;
}

calls:
    // As the line stepper runs the line. A slice with a deadline looks at the clock after a line
    // that called registered functions, so the loop ends after it.
    current = record->line;
    state.name(at, current);
    current->countRun();
    current->clearParamCaches();
    done = current->executeStep(thread);
    lookAtClock = run.deadline != 0;
    goto general;

call: {
    current = record->line;
    state.name(at, current);
    current->countRun();
    state.calling = current->soleScriptCall();
    // The function's opening declarations are made with its frame, each counted as the line it is.
    int32_t last;
    done = runCallStep(current, thread, left, last);
    if (last < 0)
        goto general;
    state.calling = nullptr;
    current = table.ownLine(last);
    at = last;
    thread->lLine = last;
    thread->lFlags &= ~CScriptThread::FLAG_LINE_SET;
    goto general;
}

clear_caches:
    record->line->clearParamCaches();
    goto* handlers[record->step & ~CScriptLine::PLAIN_CLEAR_CACHES];

direct_calls:
    // A line whose calls are all members with a direct routine (CScriptLine::PLAIN_DIRECT_CALLS):
    // with a deadline a line with calls, else a line of its kind.
    if (run.deadline != 0)
        goto calls;
    if (record->step & CScriptLine::PLAIN_CLEAR_CACHES)
        record->line->clearParamCaches();
    goto* handlers[record->step & ~(CScriptLine::PLAIN_CLEAR_CACHES | CScriptLine::PLAIN_DIRECT_CALLS)];

return_line: {
    // A return that goes to a line of the own table goes on there at once.
    current = record->line;
    current->countRun();
    const int64_t target = ScriptLeaveFunction(thread);
    if (static_cast<uint64_t>(target) < static_cast<uint64_t>(count) && thread->sCallDepth != 0) [[likely]] {
        thread->lLineBase = 0;
        at = static_cast<int32_t>(target);
        jumped = true;
        goto top;
    }
    state.name(at, current);
    done = endReturn(current, thread, target);
    goto general;
}

leaving:
    // The declaration and block-leaving steps.
    current = record->line;
    state.name(at, current);
    current->countRun();
    done = runLeavingStep(record->step & ~(CScriptLine::PLAIN_CLEAR_CACHES | CScriptLine::PLAIN_DIRECT_CALLS), current,
                          thread);
    goto general;

general_step:
    // A line that does nothing.
    current = record->line;
    state.name(at, current);
    current->countRun();
    done = SLR_NEXT;
    goto general;

general : {
    // After the general steps, which leave the thread's line and flags as line by line running
    // does.
    CScriptLine* const finished = state.calling ? state.calling : current;
    state.named = false;
    state.calling = nullptr;
    // A line after which the next one starts without a look at the clock goes on here while the
    // slice has lines left before its next look.
    if ((done != SLR_NEXT && (done != SLR_NEXT_NOCHECK || left == 0)) || thread->sCallDepth == 0 || lookAtClock) {
        // The slice's checks after the line count it themselves.
        const int32_t ran = budget - left;
        run.linesToClockRead -= ran;
        run.lines -= ran - 1;
        return sliceEndsAfterLine(thread, run, at, finished, done, ended) ? CScriptPlainRun::Ended
                                                                          : CScriptPlainRun::Checked;
    }
    jumped = (thread->lFlags & CScriptThread::FLAG_LINE_SET) != 0;
    thread->lFlags &= ~CScriptThread::FLAG_LINE_SET;
    at = jumped ? thread->lLine : at + 1;
    if (static_cast<uint32_t>(at) > static_cast<uint32_t>(count))
        goto out;
    goto top;
}

entered:
    // The line at `at` entered its block: the block's opening line runs at once on a kept marker
    // when the slice has a line left for it.
    next = at + 1;
    jumped = false;
    if (thread->sCallDepth == 0) [[unlikely]]
        goto leave;
    at = next;
    if (left > 0) {
        const uint8_t openStep = runs[at].step;
        if ((openStep == STEP_OPEN_PLAIN || openStep == STEP_OPEN_LOOP) && thread->sCallDepth < kMaxCallDepth) {
            if (CScriptValue* marker = thread->takeSpareMarker()) {
                --left;
                if (openStep == STEP_OPEN_LOOP)
                    openKeptBlock(thread, marker, CScriptThread::BLOCK_LOOP, at - 1);
                else
                    openKeptBlock(thread, marker, 0, -1);
                ++at;
            }
        }
    }
    goto top;

moved:
    // An inline line finished without error and moves on to `next`.
    if (thread->sCallDepth != 0 && (done == SLR_NEXT || left > 0)) [[likely]] {
        at = next;
        goto top;
    }
leave : {
    // The slice's checks after the line, with the thread as the line leaves it.
    if (jumped) {
        thread->lLine = next;
        thread->lFlags |= CScriptThread::FLAG_LINE_SET;
    }
    const int32_t ran = budget - left;
    run.linesToClockRead -= ran;
    run.lines -= ran - 1;
    return sliceEndsAfterLine(thread, run, at, current, done, ended) ? CScriptPlainRun::Ended
                                                                     : CScriptPlainRun::Checked;
}

out:
    const int32_t ran = budget - left;
    if (ran == 0)
        return CScriptPlainRun::General;
    thread->lLine = at;
    if (jumped)
        thread->lFlags |= CScriptThread::FLAG_LINE_SET;
    run.linesToClockRead -= ran;
    run.lines -= ran;
    run.result = SLR_NEXT;
    if (run.lines == 0) {
        ended = SLR_NEXT;
        return CScriptPlainRun::Ended;
    }
    return CScriptPlainRun::Checked;
}

} // namespace

CScriptPlainRun runPlainLines(CScriptThread* thread, CScriptSliceRun& run, CScriptLine*& line,
                              CScriptLine*& executed, int32_t& index, int16_t& ended)
{
    static_assert(CScriptLine::PLAIN_NONE == STEP_GENERAL && STEP_CALL < CScriptLine::PLAIN_CLEAR_CACHES);
    const CScriptContext* context = thread->pContext;
    if (context->pDebugHook || thread != g_pCurrentThread || thread->sAtonceDepth != 0 || run.goOn ||
        (run.deadline != 0 && run.callsAtClockRead != g_ulRegisteredCalls))
        return CScriptPlainRun::General;
    // The lines the loop may run before the slice ends or reads the clock. Pure lines reach no
    // function, so the line table stays as it is.
    const int32_t budget =
        run.deadline != 0 && run.linesToClockRead < run.lines ? run.linesToClockRead : run.lines;
    PlainLoopState state;
    try {
        return runPlainLoop(thread, run, state, budget, ended);
    } catch (...) {
        CScriptLine* running = state.running;
        int32_t at = state.at;
        if (!state.named) {
            // One of the loop's own steps raised: the thread stands on its line.
            CScriptLineTable& table = thread->pContext->lineTable;
            at = thread->lLine;
            running = static_cast<uint32_t>(at) < static_cast<uint32_t>(table.getCount())
                          ? table.lineRuns()[at].line
                          : nullptr;
            state.calling = nullptr;
        }
        const int32_t ran = budget - state.left;
        run.linesToClockRead -= ran;
        // The line that raised is counted where the raise is handled.
        run.lines -= running ? ran - 1 : ran;
        if (running) {
            line = running;
            executed = state.calling;
            index = at;
        }
        if (state.reopened)
            thread->keepSpareMarker(state.reopened);
        if (state.lifted) {
            --thread->sCallDepth;
            thread->lFlags |= CScriptThread::FLAG_LOOP_CONTINUE;
            thread->keepSpareMarker(state.lifted);
        }
        throw;
    }
}

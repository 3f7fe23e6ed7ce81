// The "thread" type and the thread functions: sleep, priority, suspend, resume, create, kill, ids.
#include "zaririvo_lib/ScriptThreadFunctions.h"

#include "zaririvo_lib/ScriptBinding.h"
#include "zaririvo_lib/ScriptContext.h"
#include "zaririvo_lib/ScriptExecute.h"
#include "zaririvo_lib/ScriptFuncCall.h"
#include "zaririvo_lib/ScriptFunctionTable.h"
#include "zaririvo_lib/ScriptPfc.h"
#include "zaririvo_lib/ScriptReference.h"
#include "zaririvo_lib/ScriptThread.h"

namespace {

// A member call acts on the thread whose id the variable holds, a static call on the current one.
CScriptThread* actedThread(CScriptValue* object, CScriptContext* context, CScriptLine* line)
{
    // With no object and no running thread the result is null and the error text is already on the
    // line, so callers just return false.
    if (!object) {
        if (!g_pCurrentThread)
            line->set("no script thread is running...");
        return g_pCurrentThread;
    }
    // The variable holds an id, not a pointer, so it may outlive its thread; the lookup is made
    // anew on each call. The search goes on into the parent contexts' lists, so the thread found
    // may belong to another context than the calling one.
    const int32_t id = object->getValue();
    CScriptThread* thread = context->threadList.findById(id);
    if (!thread)
        line->set("thread %d doesn't exist...", id);
    return thread;
}

// The shape of every thread function without parameters.
template <typename Effect>
bool noParams(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind, Effect effect)
{
    // The effect runs only in the execute phase and only with a thread in hand, so the lambdas
    // passed in need no null test.
    switch (kind) {
    case SFC_CHECK:
        return ScriptCheckParams(nullptr, context, line, 0);
    case SFC_USAGE:
        return ScriptUsage("()");
    case SFC_EXECUTE:
        if (CScriptThread* thread = actedThread(object, context, line)) {
            effect(thread, line);
            return true;
        }
        return false;
    default:
        return false;
    }
}

bool threadSleep(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    switch (kind) {
    case SFC_CHECK:
        // Exactly two parameters select the balanced form; every other count is checked against
        // the one-parameter form.
        if (line->getParamCount() == 2)
            return ScriptCheckParams("value,value", context, line, 2);
        return ScriptCheckParams("value", context, line, 1);
    case SFC_USAGE:
        return ScriptUsage("(ms[,bSleepBalanced = false])");
    case SFC_EXECUTE: {
        CScriptThread* thread = actedThread(object, context, line);
        if (!thread)
            return false;
        const int32_t ms = line->getParam(0) ? line->getParam(0)->getLong() : 0;
        // Only the value 1 asks for balancing; 0, 2 or -1 give a plain sleep.
        const bool balanced = line->getParamCount() == 2 && line->getParam(1)->getLong() == 1;
        // The offset comes from the thread's own context, which can be a parent of the calling
        // one. With an offset of 30 and ms = 100 the thread gets 130. The assignment replaces what
        // was left of an earlier sleep instead of adding to it.
        thread->lSleep = balanced ? balancedSleepOffset(thread->pContext, thread->lId) + ms : ms;
        return true;
    }
    default:
        return false;
    }
}

bool threadSetPriorityFactor(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    switch (kind) {
    case SFC_CHECK:
        return ScriptCheckParams("*", context, line, 1);
    case SFC_USAGE:
        return ScriptUsage("(fPriorityFactor)");
    case SFC_EXECUTE: {
        CScriptThread* thread = actedThread(object, context, line);
        if (!thread)
            return false;
        // The factor is stored, not multiplied into the old one: 0.5 followed by 2.0 leaves 2.0. A
        // missing parameter gives the 1.0 a new thread starts with.
        thread->fPriority = line->getParam(0) ? line->getParam(0)->getFloat() : 1.0f;
        return true;
    }
    default:
        return false;
    }
}

bool threadSuspend(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    return noParams(object, context, line, kind, [](CScriptThread* thread, CScriptLine*) {
        // Only the flag changes; the line, the stack and the remaining sleep stay in the record
        // for a later resume.
        thread->lFlags &= ~CScriptThread::FLAG_ACTIVE;
    });
}

bool threadResume(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    return noParams(object, context, line, kind, [](CScriptThread* thread, CScriptLine*) {
        // This leaves FLAG_ENDED as it is, so a killed thread still reports isEnded() afterwards.
        thread->lFlags |= CScriptThread::FLAG_ACTIVE;
    });
}

bool threadKill(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    // Killing only changes flags and leaves the record in its list: the thread may be the one
    // executing this very line, and deleting it here would pull its stack away from under the
    // call.
    return noParams(object, context, line, kind, [](CScriptThread* thread, CScriptLine*) { thread->end(); });
}

bool threadGetId(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    return noParams(object, context, line, kind,
                    [](CScriptThread* thread, CScriptLine* call) { call->setResultLong(thread->lId); });
}

// The call line of a prepared call written with "@".
CScriptParamLine* preparedCall(CScriptParam* param)
{
    // A null parameter or one of another class makes the cast null. Prototype calls pass here,
    // while createThread accepts only SSC_CALLFUNCTION.
    auto* call = dynamic_cast<CScriptParamPfc*>(param);
    return call && (call->lCode == SSC_CALLFUNCTION || call->lCode == SSC_CALLFUNCTIONPROTOTYPE) ? call
                                                                                                 : nullptr;
}

// The call a thread starts with: written with "@", or held by a "pfc" variable.
CScriptParamLine* startingCall(CScriptParam* param)
{
    if (CScriptParamLine* call = preparedCall(param))
        return call;
    CScriptValue* variable = param && param->isVariable() ? param->getVariable(nullptr) : nullptr;
    // A variable of any type can arrive here, since the check phase lets all variables through;
    // one that isn't a "pfc" gives null.
    auto* pfc = dynamic_cast<CScriptPfc*>(variable ? ScriptDesignatedValue(variable) : nullptr);
    return pfc ? pfc->getPreparedCall() : nullptr;
}

bool createThread(CScriptValue* object, CScriptContext* context, CScriptLine* line)
{
    CScriptParamLine* call = startingCall(line->getParam(0));
    // This is the check that counts for variables, and it comes before a thread is made, so a
    // refusal here has nothing to undo.
    if (!call || call->lCode != SSC_CALLFUNCTION) {
        line->set("thread::create expects a valid function-call as first parameter...");
        return false;
    }
    CScriptThread* acting = actedThread(object, context, line);
    if (!acting)
        return false;
    // The new thread joins the acting thread's context, not necessarily the calling one: for a
    // member call on a parent context's thread it is created in the parent's list.
    CScriptThreadList& threads = acting->pContext->threadList;
    CScriptThread* created = threads.create(line->getParam(1) ? line->getParam(1)->getText() : nullptr);
    if (line->getParamCount() == 3 && line->getParam(2)->getLong() == 1)
        created->lFlags |= CScriptThread::FLAG_UNFREEZABLE;
    // Negative line indices are relative to this base, so the new thread starts with the one the
    // acting thread uses.
    created->lLineBase = acting->lLineBase;
    // On failure the reason stands on the prepared call's line and is copied to the executing
    // line, through "%s" so that a percent sign in it isn't read as a format. The half-made thread
    // is then removed by the last index, because create appends.
    if (!callScriptFunction(call, created, true)) {
        line->set("%s", call->get());
        threads.removeThread(threads.getCount() - 1);
        return false;
    }
    line->setResultLong(created->lId);
    return true;
}

bool threadCreate(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    switch (kind) {
    case SFC_CHECK:
        // The third parameter is optional; any count but three is held to the two-parameter form.
        if (line->getParamCount() == 3 ? !ScriptCheckParams("pfc,string, value", context, line, 3)
                                       : !ScriptCheckParams("pfc,string", context, line, 2))
            return false;
        // A "pfc" variable is known to hold a call only when the thread is created.
        if (!line->getParam(0)->isVariable() && !preparedCall(line->getParam(0))) {
            line->set("thread::create expects a valid function-call as first parameter...");
            return false;
        }
        return true;
    case SFC_USAGE:
        return ScriptUsage("(@pfc(),threadName[,bool bUnfreezable = false ])");
    case SFC_EXECUTE:
        return createThread(object, context, line);
    default:
        return false;
    }
}

bool threadIsAlive(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    switch (kind) {
    case SFC_CHECK:
        return ScriptCheckParams("value", context, line, 1);
    case SFC_USAGE:
        return ScriptUsage("(lThreadId)");
    case SFC_EXECUTE:
        // Tells whether the record is still in this context's list or a parent's. Flags aren't
        // looked at, so a suspended thread counts as well, and an unknown id gives 0 instead of an
        // error.
        line->setResultLong(context->threadList.findById(line->getParam(0)->getLong()) ? 1 : 0);
        return true;
    default:
        return false;
    }
}

struct ThreadFunction
{
    const char* name;
    ScriptFunctionCallback callback;
};

// Names here carry no prefix because they are registered under the type of the prototype. The
// callbacks are shared with kStatics and tell the two kinds of call apart by whether object is
// null.
constexpr ThreadFunction kMembers[] = {
    {"setPriorityFactor", threadSetPriorityFactor},
    {"sleep", threadSleep},
    {"suspend", threadSuspend},
    {"resume", threadResume},
    {"create", threadCreate},
    {"kill", threadKill},
    {"getid", threadGetId},
};

// isAlive has no member form: it takes the id as a parameter and ignores the object.
constexpr ThreadFunction kStatics[] = {
    {"thread::setPriorityFactor", threadSetPriorityFactor},
    {"thread::sleep", threadSleep},
    {"thread::suspend", threadSuspend},
    {"thread::resume", threadResume},
    {"thread::create", threadCreate},
    {"thread::kill", threadKill},
    {"thread::getid", threadGetId},
    {"thread::isAlive", threadIsAlive},
};

} // namespace

// The arguments are not used, since a new value needs nothing from them; the caller takes over the
// returned object.
CScriptValue* CScriptThreadValue::create(const char*, CScriptClassTable*, CScriptClassInfo*, int32_t)
{
    return new CScriptThreadValue;
}

bool RegisterScriptThreadFunctions(CScriptFunctionTable& functions)
{
    // Lives only until this function returns, so it can serve as the type's sample during
    // registration but its address must not be kept.
    CScriptThreadValue prototype;
    // The first refusal ends the registration with false; entries added before it are not taken
    // back here.
    for (const ThreadFunction& member : kMembers)
        if (!functions.addMember(member.name, &prototype, member.callback, false))
            return false;
    for (const ThreadFunction& function : kStatics)
        if (!functions.add(function.name, function.callback, false))
            return false;
    return true;
}

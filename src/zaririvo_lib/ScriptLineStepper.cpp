// The line stepper: breakpoints, the call-first rule, exceptions of a line and run-time errors.
#include "zaririvo_lib/ScriptContext.h"
#include "zaririvo_lib/ScriptDebugTarget.h"
#include "zaririvo_lib/ScriptFuncCall.h"
#include "zaririvo_lib/ScriptLine.h"
#include "zaririvo_lib/ScriptParam.h"
#include "zaririvo_lib/ScriptServices.h"
#include "zaririvo_lib/ScriptThread.h"
#include "kmgen_lib/_exception.h"

#include <cstring>
#include <exception>

namespace {

constexpr uint16_t kBreakpointBits = CScriptLine::FLAG_BREAK_SELECTED | CScriptLine::FLAG_BREAK_ALL;
constexpr const char kExceptionCaption[] = "zaRirivo - unhandled exception";

bool isSelectedThread(const CScriptDebugTarget& hook, const CScriptThread* thread)
{
    const CScriptContext* watched = hook.pContext ? hook.pContext : thread->pContext;
    return watched->threadList.findById(hook.lSelectedThread) == thread;
}

// Stops the thread before the line when a breakpoint or the run-to line asks for it.
bool stopsForDebugger(CScriptDebugTarget& hook, CScriptThread* thread, const CScriptLine* line)
{
    const uint16_t breakpoint = line->wFlags & kBreakpointBits;
    const bool selected = isSelectedThread(hook, thread);
    const bool atRunTo = selected && thread->lLine == hook.lRunToLine;
    if (breakpoint != CScriptLine::FLAG_BREAK_ALL &&
        !(breakpoint == CScriptLine::FLAG_BREAK_SELECTED && selected) && !atRunTo)
        return false;
    thread->pContext->sRunState = CScriptContext::RUNSTATE_PAUSED;
    hook.lSelectedThread = thread->lId;
    hook.bStopped = true;
    if (atRunTo)
        hook.lRunToLine = SCRIPT_NONE;
    return true;
}

bool isScriptCall(int32_t code)
{
    return code == SSC_CALLFUNCTION || code == SSC_CALLFUNCTIONPROTOTYPE;
}

void notePendingScriptCall(CScriptParam* param, void* user)
{
    if (!param->isCallLine())
        return;
    auto* call = static_cast<CScriptParamLine*>(param);
    if (isScriptCall(call->lCode) && !call->cv_hasCv())
        *static_cast<CScriptParamLine**>(user) = call;
}

// The last call of a script-defined function in the line that has not run yet.
CScriptParamLine* pendingScriptCall(CScriptLine* line)
{
    if (CScriptParamLine* sole = line->soleScriptCall())
        return isScriptCall(sole->lCode) && !sole->cv_hasCv() ? sole : nullptr;
    CScriptParamLine* found = nullptr;
    if (line->pObjectParam)
        line->pObjectParam->forEach(notePendingScriptCall, &found);
    for (auto& param : line->params)
        param->forEach(notePendingScriptCall, &found);
    return found;
}

const char* codepartName(const CScriptLine* line)
{
    return line->pCodepart ? line->pCodepart->strName.c_str() : "";
}

// Offers to step over a line that raised; true when the user lets the thread go on.
bool askToStepOver(const CScriptThread* thread, const CScriptLine* line, const km::_exception& error)
{
    km::_string message;
    if (error.hasText())
        message.format(".) map: '%s'\n.) thread '%s'\n.) codepart: '%s'\n.) line :%d\n\n%s\n\nIgnore this "
                       "error, and step "
                       "over line ?\n!!!CAUTION!!! stack & stuff can already be corrupted...",
                       ScriptCurrentMapName(), thread->strName.c_str(), codepartName(line), line->lSourceLine,
                       error.c_str());
    else
        message.format(
            ".) map: '%s'\n.) thread '%s'\n.) codepart: '%s'\n.) line :%d\n\nIgnore this error, and step "
            "over line ?\n!!!CAUTION!!! stack & stuff can already be corrupted...",
            ScriptCurrentMapName(), thread->strName.c_str(), codepartName(line), line->lSourceLine);
    km::WriteCrashLog(message.c_str());
    return km::MessageBoxHooked(message.c_str(), kExceptionCaption, platform::BoxButtons::YesNo,
                                platform::BoxIcon::Error) == platform::BoxAnswer::Yes;
}

// A fault that is no script error: nothing the thread did can be trusted to go on from.
void reportFault(CScriptThread* thread, CScriptLine* line, const char* what)
{
    km::_string message;
    message.format(".) thread '%s'\n.) codepart: '%s'\n.) line :%d\n\n%s\n\nThe thread was stopped.",
                   thread->strName.c_str(), codepartName(line), line->lSourceLine, what);
    km::WriteCrashLog(message.c_str());
    line->set("%s", what);
    thread->end();
}

} // namespace

int16_t runLine(CScriptThread* thread)
{
    CScriptContext* context = thread->pContext;
    const int32_t index = thread->lLine;
    CScriptLine* line = context->lineTable.get(index);
    if (!line)
        return 0;
    thread->lFlags &= ~CScriptThread::FLAG_LINE_SET;

    if (CScriptDebugTarget* hook = context->pDebugHook) {
        if (context->sRunState == CScriptContext::RUNSTATE_RUN) {
            if (stopsForDebugger(*hook, thread, line))
                return 0;
        } else if (context->sRunState == CScriptContext::RUNSTATE_RESUME) {
            context->sRunState = CScriptContext::RUNSTATE_RUN;
        }
    }

    // The line whose error text a failure leaves: the statement, or the call it entered first.
    CScriptLine* executed = line;
    int16_t result;
    try {
        km::_exception::TryScope scope;
        line->clearParamCaches();
        CScriptParamLine* call =
            (line->wFlags & CScriptLine::FLAG_HAS_SCRIPT_CALL) ? pendingScriptCall(line) : nullptr;
        thread->lFlags &= ~CScriptThread::FLAG_CLEARED_PER_LINE;
        if (call) {
            executed = call;
            result = call->execute();
            call->cv_setLong(1);
        } else {
            result = line->execute();
        }
    } catch (const km::_exception& error) {
        result = SLR_ERROR;
        if (askToStepOver(thread, line, error)) {
            result = 0;
        } else {
            context->sRunState = CScriptContext::RUNSTATE_PAUSED;
            executed->set("%s", error.c_str());
        }
    } catch (const std::exception& error) {
        reportFault(thread, executed, error.what());
        result = SLR_ERROR;
    } catch (...) {
        reportFault(thread, executed, "unknown exception");
        result = SLR_ERROR;
    }

    switch (result) {
    case SLR_NEXT:
    case SLR_NEXT_NOCHECK:
    case SLR_YIELD:
        if (!(thread->lFlags & CScriptThread::FLAG_LINE_SET))
            ++thread->lLine;
        // A thread ends with the function it was started in: the start label's function, or
        // the function a created thread runs.
        if (thread->sCallDepth == 0 && ((context->wFlags & CScriptContext::FLAG_START_LABEL_REACHED) ||
                                        thread != context->threadList.get(0)))
            thread->end();
        break;
    case SLR_ERROR:
        context->set("Script-Runtime-Error in line %d: %s", index + 1, executed->get());
        break;
    default:
        break;
    }
    return result;
}

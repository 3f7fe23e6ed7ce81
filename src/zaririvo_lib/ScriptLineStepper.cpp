// The line stepper: breakpoints, the call-first rule, exceptions of a line and run-time errors.
#include "zaririvo_lib/ScriptContext.h"
#include "zaririvo_lib/ScriptDebugTarget.h"
#include "zaririvo_lib/ScriptFuncCall.h"
#include "zaririvo_lib/ScriptLine.h"
#include "zaririvo_lib/ScriptParam.h"
#include "zaririvo_lib/ScriptServices.h"
#include "zaririvo_lib/ScriptThread.h"
#include "kmgen_lib/HighResTimer.h"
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

// What a raised km error leaves: the line stepped over (0), or the run paused on it.
int16_t lineRaised(CScriptThread* thread, CScriptLine* line, CScriptLine* executed, const km::_exception& error)
{
    if (askToStepOver(thread, line, error))
        return 0;
    thread->pContext->sRunState = CScriptContext::RUNSTATE_PAUSED;
    executed->set("%s", error.c_str());
    return SLR_ERROR;
}

// The line's own work: its caches emptied, then the call it holds first or the statement.
// `executed` becomes the call when one is entered, so a failure names it. The slice loop runs
// statements through CScriptLine::executeStep, runLine through the general CScriptLine::execute.
template <bool Step> int16_t stepLine(CScriptThread* thread, CScriptLine* line, CScriptLine*& executed)
{
    line->clearParamCaches();
    if (line->wFlags & CScriptLine::FLAG_HAS_SCRIPT_CALL) {
        if (CScriptParamLine* call = pendingScriptCall(line)) {
            thread->lFlags &= ~CScriptThread::FLAG_CLEARED_PER_LINE;
            executed = call;
            const int16_t result = call->execute();
            call->cv_setLong(1);
            return result;
        }
    }
    thread->lFlags &= ~CScriptThread::FLAG_CLEARED_PER_LINE;
    return Step ? line->executeStep(thread) : line->execute();
}

// A thread ends with the function it was started in: the start label's function, or the
// function a created thread runs. Called after a line that left the thread at call depth 0.
inline void endWithStartFunction(CScriptThread* thread)
{
    CScriptContext* context = thread->pContext;
    if ((context->wFlags & CScriptContext::FLAG_START_LABEL_REACHED) || thread != context->threadList.get(0))
        thread->end();
}

// Moves past a finished line, ends the thread with its function and turns a failure into the
// context's run-time error.
inline int16_t finishLine(CScriptThread* thread, int32_t index, const CScriptLine* executed, int16_t result)
{
    CScriptContext* context = thread->pContext;
    switch (result) {
    case SLR_NEXT:
    case SLR_NEXT_NOCHECK:
    case SLR_YIELD:
        if (!(thread->lFlags & CScriptThread::FLAG_LINE_SET))
            ++thread->lLine;
        if (thread->sCallDepth == 0)
            endWithStartFunction(thread);
        break;
    case SLR_ERROR:
        context->set("Script-Runtime-Error in line %d: %s", index + 1, executed->get());
        break;
    default:
        break;
    }
    return result;
}

// What the slice does after a line; true when the slice ends, with its result in `ended`.
inline bool sliceEndsAfter(CScriptThread* thread, CScriptSliceRun& run, int16_t result, int16_t& ended)
{
    run.result = result;
    ended = result;
    if (result == SLR_ERROR || result == SLR_YIELD)
        return true;
    if (result == SLR_END) {
        thread->end();
        ended = 0;
        return true;
    }
    if (result == SLR_NEXT_NOCHECK)
        run.goOn = true;
    if (thread->sAtonceDepth > 0) {
        // Sleeping is ignored inside "atonce".
        thread->lSleep = 0;
        run.goOn = true;
    } else if (thread->lFlags & CScriptThread::FLAG_YIELD_MARK) {
        return true;
    }
    if (thread->lSleep != 0 || (thread->lFlags & CScriptThread::FLAG_WAITING))
        return true;
    return --run.lines == 0;
}

// The lines of a slice inside one km try. A line of the own table runs here without a try of its
// own; `line`, `executed` and `index` name it until it has finished, so a raise can be handled
// exactly as runLine handles it. Lines with a debugger attached, or of a parent's table, go
// through runLine.
int16_t runLinesInTry(CScriptThread* thread, CScriptSliceRun& run, CScriptLine*& line, CScriptLine*& executed,
                      int32_t& index)
{
    CScriptContext* context = thread->pContext;
    const CScriptLineTable& table = context->lineTable;
    while ((thread->lFlags & CScriptThread::FLAG_ACTIVE) && context->sRunState != CScriptContext::RUNSTATE_PAUSED) {
        if (run.deadline != 0 && !run.goOn && thread->sAtonceDepth == 0 &&
            (run.linesToClockRead <= 0 || run.callsAtClockRead != g_ulRegisteredCalls)) {
            if (km::GetHighResTicks() > run.deadline)
                return SLICE_TIME_UP;
            run.linesToClockRead = SLICE_LINES_PER_CLOCK_READ;
            run.callsAtClockRead = g_ulRegisteredCalls;
        }
        int16_t ended;
        const int32_t at = thread->lLine;
        CScriptLine* next = at >= 0 && at < table.getCount() ? table.ownLine(at) : nullptr;
        if (next && next->plainStep() != CScriptLine::PLAIN_NONE) {
            switch (runPlainLines(thread, run, line, executed, index, ended)) {
            case CScriptPlainRun::Ended:
                return ended;
            case CScriptPlainRun::Checked:
                continue;
            case CScriptPlainRun::General:
                break;
            }
        }
        --run.linesToClockRead;
        run.goOn = false;
        int16_t result;
        if (context->pDebugHook || at < 0 || at >= table.getCount() || thread != g_pCurrentThread) {
            result = runLine(thread);
        } else {
            index = at;
            line = table.get(at);
            executed = line;
            thread->lFlags &= ~CScriptThread::FLAG_LINE_SET;
            result = finishLine(thread, at, executed, stepLine<true>(thread, line, executed));
            line = nullptr;
            executed = nullptr;
        }
        if (sliceEndsAfter(thread, run, result, ended))
            return ended;
    }
    return run.result;
}

} // namespace

bool sliceEndsAfterLine(CScriptThread* thread, CScriptSliceRun& run, int32_t index, CScriptLine* line,
                        int16_t result, int16_t& ended)
{
    return sliceEndsAfter(thread, run, finishLine(thread, index, line, result), ended);
}

int16_t runLines(CScriptThread* thread, CScriptSliceRun& run)
{
    for (;;) {
        CScriptLine* line = nullptr;
        CScriptLine* executed = nullptr;
        int32_t index = 0;
        int16_t result;
        try {
            km::_exception::TryScope scope;
            return runLinesInTry(thread, run, line, executed, index);
        } catch (const km::_exception& error) {
            if (!line)
                throw;
            result = lineRaised(thread, line, executed ? executed : line, error);
        } catch (const std::exception& error) {
            if (!line)
                throw;
            reportFault(thread, executed ? executed : line, error.what());
            result = SLR_ERROR;
        } catch (...) {
            if (!line)
                throw;
            reportFault(thread, executed ? executed : line, "unknown exception");
            result = SLR_ERROR;
        }
        int16_t ended;
        if (sliceEndsAfter(thread, run, finishLine(thread, index, executed ? executed : line, result), ended))
            return ended;
    }
}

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
        result = stepLine<false>(thread, line, executed);
    } catch (const km::_exception& error) {
        result = lineRaised(thread, line, executed, error);
    } catch (const std::exception& error) {
        reportFault(thread, executed, error.what());
        result = SLR_ERROR;
    } catch (...) {
        reportFault(thread, executed, "unknown exception");
        result = SLR_ERROR;
    }
    return finishLine(thread, index, executed, result);
}

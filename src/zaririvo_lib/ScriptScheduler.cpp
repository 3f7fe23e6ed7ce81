// The scheduling cycle of a context's threads: priority shares of a time budget, sleeping, slices.
#include "zaririvo_lib/ScriptContext.h"
#include "zaririvo_lib/ScriptLine.h"
#include "zaririvo_lib/ScriptThread.h"
#include "kmgen_lib/HighResTimer.h"

#include <cmath>

namespace {

// Bounds every slice in the run and resume states, also one without deadline.
constexpr int32_t kLinesPerSlice = 5000000;

bool countsInPrioritySum(const CScriptThread& thread)
{
    return thread.lSleep == 0 && (thread.lFlags & CScriptThread::FLAG_ACTIVE) &&
           !(thread.lFlags & CScriptThread::FLAG_WAITING);
}

// A share no clock reaches: the slice has no deadline, so it never reads the clock.
constexpr uint64_t kUnboundedBudget = UINT64_MAX;

// Counter ticks of the thread's share; never negative, so a strange priority cannot lift the
// deadline out of reach. A share of 9e18 ticks or more (an infinite slice factor) is unbounded.
uint64_t sliceBudget(const CScriptThread& thread, const CScriptContext& context, float prioritySum)
{
    if (prioritySum == 0.0f)
        return 0;
    const double ticks =
        static_cast<double>(thread.fPriority / prioritySum * context.fSliceScale * context.fSliceFactor) *
        km::GetTicksPerMs();
    if (!(ticks > 0.0))
        return 0;
    if (ticks >= 9.0e18)
        return kUnboundedBudget;
    return static_cast<uint64_t>(static_cast<int64_t>(ticks));
}

int32_t positiveModulo(int64_t value, int64_t divisor)
{
    return static_cast<int32_t>(((value % divisor) + divisor) % divisor);
}

} // namespace

uint32_t g_ulRegisteredCalls = 0;

int16_t CScriptThreadList::schedule(int32_t milliseconds)
{
    CScriptContext* context = m_owner;
    float prioritySum = 0.0f;
    for (auto& thread : m_threads)
        if (countsInPrioritySum(*thread))
            prioritySum += thread->fPriority;

    for (int32_t d = 0; d < getCount(); ++d) {
        const int32_t e = positiveModulo(static_cast<int64_t>(context->lScheduleStart) + d, getCount());
        CScriptThread* thread = m_threads[static_cast<size_t>(e)].get();
        context->pRunningThread = thread;
        if (thread->lSleep > 0) {
            thread->lSleep = thread->lSleep > milliseconds ? thread->lSleep - milliseconds : 0;
            continue;
        }
        const int16_t stateBefore = context->sRunState;
        int16_t result;
        {
            CurrentThreadScope current(thread);
            const uint64_t budget = sliceBudget(*thread, *context, prioritySum);
            // A computed deadline is never 0, which means "no deadline".
            uint64_t deadline = 0;
            if (budget != kUnboundedBudget) {
                deadline = km::GetHighResTicks() + budget;
                if (deadline == 0)
                    deadline = 1;
            }
            result = runSlice(thread, deadline);
        }
        if (result == SLR_ERROR)
            return SLR_ERROR;
        if (context->sRunState == CScriptContext::RUNSTATE_PAUSED &&
            stateBefore != CScriptContext::RUNSTATE_PAUSED) {
            context->lScheduleStart = e;
            break;
        }
    }

    for (int32_t i = 0; i < getCount();) {
        if (m_threads[static_cast<size_t>(i)]->isEnded() && removeThread(i))
            continue;
        ++i;
    }
    if (context->sRunState == CScriptContext::RUNSTATE_SINGLE_STEP)
        context->sRunState = CScriptContext::RUNSTATE_PAUSED;
    else if (context->sRunState == CScriptContext::RUNSTATE_RESUME)
        context->sRunState = CScriptContext::RUNSTATE_RUN;
    return 0;
}

int16_t runSlice(CScriptThread* thread, uint64_t deadline)
{
    if (!(thread->lFlags & CScriptThread::FLAG_ACTIVE))
        return 0;
    CScriptContext* context = thread->pContext;
    int32_t lines;
    switch (context->sRunState) {
    case CScriptContext::RUNSTATE_SINGLE_STEP:
        lines = 1;
        thread->lSleep = 0;
        break;
    case CScriptContext::RUNSTATE_RUN:
    case CScriptContext::RUNSTATE_RESUME:
        lines = kLinesPerSlice;
        break;
    default:
        return 0;
    }

    // Reading the clock costs more than most lines: see SLICE_LINES_PER_CLOCK_READ.
    CScriptSliceRun run;
    run.deadline = deadline;
    run.lines = lines;
    run.callsAtClockRead = g_ulRegisteredCalls;
    return runLines(thread, run);
}

int32_t balancedSleepOffset(CScriptContext* context, int32_t threadId)
{
    const int32_t period = context->lBalancePeriod;
    const int32_t slots = context->lBalanceSlots;
    if (period <= 0 || slots <= 0)
        return 0;
    const int32_t slotTime = (period / slots) * positiveModulo(threadId, slots);
    const int32_t now = positiveModulo(context->lRunTime, period);
    return now < slotTime ? slotTime - now : period + slotTime - now;
}

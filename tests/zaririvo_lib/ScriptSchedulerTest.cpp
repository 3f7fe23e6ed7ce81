// The scheduler on a hand-driven clock: priority budgets, sleeping, locks, atonce, skip, pauses.
#include "FakeProgram.h"

#include "zaririvo_lib/ScriptReference.h"
#include "zaririvo_lib/ScriptThreadFunctions.h"

#include <gtest/gtest.h>

namespace {

// A thread placed on a line; threads other than the main one run inside a function frame.
CScriptThread* placeThread(FakeProgram& program, const char* name, int32_t line)
{
    CScriptThreadList& threads = program.context.threadList;
    CScriptThread* thread = threads.create(name);
    thread->lLine = line;
    // The count already includes the new thread, so the first thread placed keeps depth 0 and acts
    // as the main one. The order of placeThread calls therefore matters.
    if (threads.getCount() > 1)
        thread->sCallDepth = 1;
    return thread;
}

int32_t countOf(const std::vector<int32_t>& values, int32_t value)
{
    return static_cast<int32_t>(std::count(values.begin(), values.end(), value));
}

} // namespace

TEST(ScriptScheduler, SlicesShareTheBudgetByPriority)
{
    FakeProgram program;
    FakeClock clock;
    // Connects the clock to "advance", so that each call moves the time by its argument in
    // microseconds and leaves the negated argument in the trace.
    program.clock = &clock;
    // The loop never ends by itself, so only the time budget can stop a slice.
    program.line(SSC_WHILE, {FakeProgram::value(1)});
    program.open();
    program.call("advance", {FakeProgram::value(100)});
    program.close();
    program.finish();
    CScriptThread* slow = placeThread(program, "slow", 0);
    CScriptThread* fast = placeThread(program, "fast", 0);
    // The weights are now 1 and 3, so the threads get 1/4 and 3/4 of the cycle's budget.
    fast->fPriority = 3.0f;
    program.context.sRunState = CScriptContext::RUNSTATE_RUN;

    // 2 ms per cycle: 0.5 ms and 1.5 ms. The slice ends at the first line whose start lies past
    // the deadline, so each thread makes one step of 100 us more than its share.
    EXPECT_EQ(program.context.tick(16), 0);
    // Steps start at 0, 100, ... 500 us. A start exactly on the deadline still runs, which makes
    // 6; with 1500 us it is 16.
    EXPECT_EQ(countOf(program.tracedBy(slow->lId), -100), 6);
    EXPECT_EQ(countOf(program.tracedBy(fast->lId), -100), 16);

    program.context.setSliceScale(0.5f);
    // The trace grows over all ticks, so it is emptied before counting the second cycle.
    program.trace.clear();
    program.context.tick(16);
    // Half the budget leaves 250 and 750 us. Starts at 0, 100 and 200 fit the first share, starts
    // at 0 to 700 the second; neither deadline falls on a step, so there is no extra one.
    EXPECT_EQ(countOf(program.tracedBy(slow->lId), -100), 3);
    EXPECT_EQ(countOf(program.tracedBy(fast->lId), -100), 8);
}

TEST(ScriptScheduler, PlainLinesOverrunTheDeadlineByABoundedCount)
{
    FakeProgram program;
    FakeClock clock;
    // Each pass of the loop is four lines; its body moves the clock without calling a function.
    int32_t passes = 0;
    program.line(SSC_WHILE, {FakeProgram::value(1)});
    program.open();
    program.line(SSC_EXPRESSION, {FakeProgram::lambda([&] {
                     ++passes;
                     clock.advance(1000);
                     return 0;
                 })});
    program.close();
    program.finish();
    placeThread(program, "busy", 0);
    program.context.sRunState = CScriptContext::RUNSTATE_RUN;

    // The 2 ms budget is gone after the second pass; the slice notices within the next
    // SLICE_LINES_PER_CLOCK_READ lines, never later.
    EXPECT_EQ(program.context.tick(16), 0);
    // More than two passes shows that the clock is not read before every plain line.
    EXPECT_GT(passes, 2);
    // The bound in lines: two passes of 4 use up the budget, then come the lines until the next
    // clock read, then up to 4 more because passes are counted whole.
    EXPECT_LE(passes * 4, 2 * 4 + SLICE_LINES_PER_CLOCK_READ + 4);
}

TEST(ScriptScheduler, SleepCountsDownInCycleMilliseconds)
{
    FakeProgram program;
    FakeClock clock;
    program.call("trace", {FakeProgram::value(1)});
    program.finish();
    CScriptThread* thread = placeThread(program, "sleeper", 0);
    thread->lSleep = 100;
    program.context.sRunState = CScriptContext::RUNSTATE_RUN;

    // Each tick takes off its 40 ms: 100, 60, 20, then 0 rather than -20. The tick that reaches 0
    // still runs no line; the thread goes on in the following one.
    for (int32_t expected : {60, 20, 0}) {
        program.context.tick(40);
        EXPECT_EQ(thread->lSleep, expected);
        EXPECT_TRUE(program.trace.empty());
    }
    program.context.tick(40);
    EXPECT_EQ(program.traced(), std::vector<int32_t>{1});
}

TEST(ScriptScheduler, BalancedSleepWakesInTheThreadsSlot)
{
    CScriptContext context(0);
    struct Case
    {
        int32_t id;
        int32_t runTime;
        int32_t offset;
    };
    // Slots of 250 ms in a period of 2000 ms; a thread exactly at its slot waits a whole period.
    for (const Case& c :
         {Case{11, 1900, 850}, Case{3, 750, 2000}, Case{0, 0, 2000}, Case{1, 100, 150}, Case{9, 4100, 150}}) {
        context.lRunTime = c.runTime;
        EXPECT_EQ(balancedSleepOffset(&context, c.id), c.offset) << c.id << " at " << c.runTime;
    }
    // Without slots there is nothing to align to, so the offset is 0 and a balanced sleep adds
    // nothing.
    context.lBalanceSlots = 0;
    EXPECT_EQ(balancedSleepOffset(&context, 11), 0);
}

TEST(ScriptScheduler, SleepFunctionBalancesOnRequest)
{
    FakeProgram program;
    FakeClock clock;
    // The second argument asks for balancing; the calls without it sleep for the plain time.
    program.call("thread::sleep", {FakeProgram::value(40), FakeProgram::value(1)});
    program.call("thread::sleep", {FakeProgram::value(40)});
    program.call("thread::sleep", {FakeProgram::value(0)});
    program.call("trace", {FakeProgram::value(1)});
    program.finish();
    CScriptThread* thread = placeThread(program, "t", 0);
    program.context.sRunState = CScriptContext::RUNSTATE_RUN;
    program.context.lRunTime = 1900;
    // Computed before the tick, while the run time is 1900. The offset depends on that time, so
    // the call must see the same value and not one already moved on by the tick's 10 ms.
    const int32_t balanced = balancedSleepOffset(&program.context, thread->lId) + 40;

    program.context.tick(10);
    EXPECT_EQ(thread->lSleep, balanced);
    // Cleared by hand, so that the next tick runs the next line instead of counting the sleep
    // down.
    thread->lSleep = 0;
    program.context.tick(10);
    EXPECT_EQ(thread->lSleep, 40);
    thread->lSleep = 0;
    // Sleeping 0 ms goes on in the same slice.
    program.context.tick(10);
    EXPECT_EQ(program.traced(), std::vector<int32_t>{1});
}

TEST(ScriptScheduler, SecondThreadWaitsAtTheLockUntilTheFirstLeavesItsBlock)
{
    FakeProgram program;
    FakeClock clock;
    const int32_t lockLine = program.line(SSC_LOCK, {FakeProgram::value(5)});
    program.open();
    program.call("trace", {FakeProgram::value(1)});
    // Sleeping inside the block ends the slice while the lock is still held, which is what makes
    // the second thread meet a taken lock.
    program.call("thread::sleep", {FakeProgram::value(10)});
    program.close();
    program.call("trace", {FakeProgram::value(2)});
    program.finish();
    // Both threads start on the lock line; the one placed first has its slice first and gets the
    // lock.
    CScriptThread* first = placeThread(program, "first", 0);
    CScriptThread* second = placeThread(program, "second", 0);
    program.context.sRunState = CScriptContext::RUNSTATE_RUN;
    CScriptContext& context = program.context;

    context.tick(10);
    EXPECT_EQ(program.tracedBy(first->lId), std::vector<int32_t>{1});
    EXPECT_TRUE(second->lFlags & CScriptThread::FLAG_WAITING);
    // The queue holds the owner as well as the waiting thread, hence two entries.
    ASSERT_EQ(context.lockQueue.size(), 2u);

    // The waiting thread repeats the lock line once per cycle without queueing again.
    context.tick(10);
    EXPECT_EQ(second->lLine, lockLine);
    EXPECT_TRUE(program.tracedBy(second->lId).empty());
    EXPECT_EQ(context.lockQueue.size(), 2u);

    // The first thread's sleep ran out in the second tick, so it now leaves the block and frees
    // the lock. The second thread's slice comes later in the same cycle: it takes the lock, traces
    // 1 and falls asleep inside the block. The one remaining entry is therefore its own.
    context.tick(10);
    EXPECT_EQ(program.tracedBy(first->lId), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(program.tracedBy(second->lId), std::vector<int32_t>{1});
    EXPECT_FALSE(second->lFlags & CScriptThread::FLAG_WAITING);
    ASSERT_EQ(context.lockQueue.size(), 1u);
    EXPECT_EQ(context.lockQueue[0].lThreadId, second->lId);
}

TEST(ScriptScheduler, AtonceRunsPastTheDeadlineAndCancelsSleep)
{
    FakeProgram program;
    FakeClock clock;
    program.clock = &clock;
    program.line(SSC_ATONCE);
    program.open();
    for (int i = 0; i < 3; ++i)
        program.call("advance", {FakeProgram::value(1000)});
    // A sleep in the middle of the block: the step after it shows whether the slice went on.
    program.call("thread::sleep", {FakeProgram::value(50)});
    program.call("advance", {FakeProgram::value(1000)});
    program.close();
    const int32_t after = program.call("trace", {FakeProgram::value(7)});
    program.finish();
    CScriptThread* thread = placeThread(program, "t", 0);
    program.context.sRunState = CScriptContext::RUNSTATE_RUN;

    program.context.tick(10);
    // All four steps of 1000 us ran in one tick, including the one behind the sleep. The sleep
    // neither ended the slice nor remained set after the block.
    EXPECT_EQ(countOf(program.traced(), -1000), 4);
    EXPECT_EQ(thread->lSleep, 0);
    EXPECT_EQ(thread->sAtonceDepth, 0);
    // Out of the block the time check applies again.
    EXPECT_EQ(thread->lLine, after);
    EXPECT_EQ(countOf(program.traced(), 7), 0);
    program.context.tick(10);
    EXPECT_EQ(countOf(program.traced(), 7), 1);
}

TEST(ScriptScheduler, SkipLeavesOneLinePerCycle)
{
    FakeProgram program;
    FakeClock clock;
    program.line(SSC_SKIP);
    program.call("trace", {FakeProgram::value(1)});
    program.call("trace", {FakeProgram::value(2)});
    program.finish();
    placeThread(program, "t", 0);
    program.context.sRunState = CScriptContext::RUNSTATE_RUN;

    // The first tick is used up by the skip line itself. Its effect lasts beyond that line: each
    // later tick runs one trace and stops, although the budget would allow both.
    program.context.tick(10);
    EXPECT_TRUE(program.trace.empty());
    program.context.tick(10);
    EXPECT_EQ(program.traced(), std::vector<int32_t>{1});
    program.context.tick(10);
    EXPECT_EQ(program.traced(), (std::vector<int32_t>{1, 2}));
}

TEST(ScriptScheduler, KilledThreadIsAliveUntilTheEndOfItsCycle)
{
    FakeProgram program;
    FakeClock clock;
    CScriptThreadList& threads = program.context.threadList;
    CScriptThread* main = placeThread(program, "_mainThread", 0);
    CScriptThread* victim = placeThread(program, "victim", 4);
    const int32_t victimId = victim->lId;
    program.call("trace", {program.callParam("thread::isAlive", {FakeProgram::value(victimId)})});
    program.call("thread::sleep", {FakeProgram::value(5)});
    program.call("trace", {program.callParam("thread::isAlive", {FakeProgram::value(victimId)})});
    program.call("thread::kill");
    program.call("thread::kill");
    program.finish();
    program.context.sRunState = CScriptContext::RUNSTATE_RUN;
    // Starts the cycle with the thread at index 1, so the victim is already killed when the main
    // thread asks about it.
    program.context.lScheduleStart = 1;

    program.context.tick(10);
    // The killed thread still answers as alive within this cycle; it is taken out of the list only
    // when the cycle ends, as the count below shows.
    EXPECT_EQ(program.traced(), std::vector<int32_t>{1});
    EXPECT_EQ(threads.getCount(), 1);
    // This tick only counts the 5 ms sleep down to 0. The second question is asked in the third
    // tick and gets 0.
    program.context.tick(10);
    // The main thread is only made inactive: it stays in the list, ended.
    EXPECT_EQ(program.context.tick(10), SLR_END);
    EXPECT_EQ(program.traced(), (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(threads.getCount(), 1);
    EXPECT_TRUE(main->isEnded());
    EXPECT_FALSE(main->lFlags & CScriptThread::FLAG_ACTIVE);
}

TEST(ScriptScheduler, MemberFunctionsActOnTheThreadTheVariableNames)
{
    FakeProgram program;
    FakeClock clock;
    CScriptThreadValue handle;
    // Gives the call an object to act on. Every call built this way refers to the same handle, so
    // changing the handle's id later redirects all of them.
    auto onHandle = [&](CScriptParamLine* call) {
        call->pObjectParam = std::make_unique<FakeVarParam>(&handle);
        return call;
    };
    const int32_t suspend = program.line(SSC_EXPRESSION, {onHandle(program.callParam("thread.suspend"))});
    program.line(SSC_EXPRESSION,
                 {onHandle(program.callParam("thread.setPriorityFactor", {FakeProgram::value(4)}))});
    program.call("trace", {onHandle(program.callParam("thread.getid"))});
    program.finish();

    CScriptThread* main = placeThread(program, "_mainThread", 0);
    CScriptThread* other = placeThread(program, "other", 3);
    other->lFlags &= ~CScriptThread::FLAG_ACTIVE;
    handle.setValue(other->lId);
    program.context.sRunState = CScriptContext::RUNSTATE_RUN;
    program.context.tick(10);
    EXPECT_FALSE(other->lFlags & CScriptThread::FLAG_ACTIVE);
    EXPECT_FLOAT_EQ(other->fPriority, 4.0f);
    // The id traced is that of the thread named by the handle, not of the main thread that runs
    // the line.
    EXPECT_EQ(program.traced(), std::vector<int32_t>{other->lId});

    // An unknown id fails the statement that holds the call.
    handle.setValue(12345);
    main->lLine = suspend;
    // The main thread ran to its end in the tick before, so its flags are overwritten as a whole
    // to make it run again from the rewound line.
    main->lFlags = CScriptThread::FLAG_ACTIVE;
    EXPECT_EQ(program.context.tick(10), SLR_ERROR);
    EXPECT_STREQ(program.context.get(), "Script-Runtime-Error in line 1: thread 12345 doesn't exist...");
    EXPECT_EQ(main->lLine, suspend);
}

TEST(ScriptScheduler, PauseInTheThirdSliceStartsTheNextCycleWithIt)
{
    FakeProgram program;
    FakeClock clock;
    // The skip uses up the first cycle of the first two threads, so their traces appear only after
    // the pause and show the order of the next cycle.
    program.line(SSC_SKIP);
    program.call("trace", {FakeProgram::value(10)});
    program.finish();
    // The count before appending is the index of the next line, which is where the second thread
    // starts.
    const int32_t second = program.context.lineTable.getCount();
    program.line(SSC_SKIP);
    program.call("trace", {FakeProgram::value(20)});
    program.line(SSC_ENDOFCODE);
    const int32_t third = program.call("pause");
    program.call("trace", {FakeProgram::value(30)});
    program.line(SSC_ENDOFCODE);
    placeThread(program, "a", 0);
    placeThread(program, "b", second);
    placeThread(program, "c", third);
    CScriptContext& context = program.context;
    context.sRunState = CScriptContext::RUNSTATE_RUN;

    context.tick(10);
    EXPECT_EQ(context.sRunState, CScriptContext::RUNSTATE_PAUSED);
    // The paused slice belongs to index 2, and the schedule keeps that index instead of going back
    // to 0.
    EXPECT_EQ(context.lScheduleStart, 2);
    context.tick(10);
    EXPECT_TRUE(program.trace.empty());

    context.setPaused(false, false);
    EXPECT_EQ(context.sRunState, CScriptContext::RUNSTATE_RUN);
    context.tick(10);
    // Scheduling resumes at index 2 and wraps round to 0 and 1. The third thread goes on behind
    // its pause line, so it does not pause again.
    EXPECT_EQ(program.traced(), (std::vector<int32_t>{30, 10, 20}));
}

TEST(ScriptScheduler, SingleStepRunsOneLinePerThreadThenPauses)
{
    FakeProgram program;
    FakeClock clock;
    program.call("trace", {FakeProgram::value(1)});
    program.call("trace", {FakeProgram::value(2)});
    program.finish();
    CScriptThread* thread = placeThread(program, "t", 0);
    thread->lSleep = 500;
    program.context.sRunState = CScriptContext::RUNSTATE_SINGLE_STEP;

    // A sleeping thread counts down; the step after wakes it for its one line.
    program.context.tick(10);
    EXPECT_EQ(program.context.sRunState, CScriptContext::RUNSTATE_PAUSED);
    // Every step ends in the paused state, even one in which no line ran, so single stepping has
    // to be requested again for each tick.
    program.context.sRunState = CScriptContext::RUNSTATE_SINGLE_STEP;
    thread->lSleep = 0;
    program.context.tick(10);
    EXPECT_EQ(program.traced(), std::vector<int32_t>{1});
    EXPECT_EQ(program.context.sRunState, CScriptContext::RUNSTATE_PAUSED);
}

// Timers on a hand-driven game tick: one-shot and looped periods, advances, the saved record.
#include "zaririvo_lib/ScriptTimer.h"
#include "kmgen_lib/csb.h"

#include "zaririvo_lib/RaisedErrors.h"
#include "zaririvo_lib/RegisteredCall.h"

#include <gtest/gtest.h>

namespace {

// Drives a script timer with a game tick that the tests set by hand, so expiry, looping and saving
// are checked to the exact tick. The fixture installs a source that reads one shared counter and
// puts the counter at 1000 before each test. A test then moves the counter and calls process(),
// which is when the timer notices the time that has passed. The last test reaches the timer
// through its members as registered for scripts.
int32_t tickNow = 0;

class Timer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tickNow = 1000;
        // The lambda reads the global at each call, so moving tickNow is enough and the source
        // need not be installed again.
        SetScriptGameTickSource([] { return tickNow; });
    }
    void TearDown() override { SetScriptGameTickSource(nullptr); }
};

} // namespace

TEST_F(Timer, OneShotStopsAtItsFirstExpiry)
{
    CScriptTimer timer;
    EXPECT_FALSE(timer.isRunning());
    timer.init(100, false);
    tickNow += 50;
    EXPECT_FALSE(timer.process());
    EXPECT_EQ(timer.getHits(), 0);
    EXPECT_TRUE(timer.isRunning());
    // 250 ticks have now passed, room for two periods of 100, yet a one-shot timer counts one hit
    // and stops.
    tickNow += 200;
    EXPECT_TRUE(timer.process());
    EXPECT_EQ(timer.getHits(), 1);
    EXPECT_FALSE(timer.isRunning());
    EXPECT_FALSE(timer.process());
}

TEST_F(Timer, LoopedCountsEveryPeriodAndKeepsTheRemainder)
{
    CScriptTimer timer;
    timer.init(100, true);
    // 350 ticks hold three whole periods. The start moves on by 300, so 50 ticks already count
    // towards the fourth: 49 more are too few, and one more completes it.
    tickNow += 350;
    EXPECT_TRUE(timer.process());
    EXPECT_EQ(timer.getHits(), 3);
    EXPECT_EQ(timer.getStart(), tickNow - 50);
    tickNow += 49;
    EXPECT_FALSE(timer.process());
    tickNow += 1;
    EXPECT_TRUE(timer.process());
    EXPECT_EQ(timer.getHits(), 4);
}

TEST_F(Timer, AdvanceMovesTheStartBack)
{
    CScriptTimer timer;
    timer.init(100, true);
    tickNow += 50;
    // 50 ticks passed plus an advance of 60 make 110, one full period.
    EXPECT_TRUE(timer.process(60));
    EXPECT_EQ(timer.getHits(), 1);
}

TEST_F(Timer, WorksAcrossTheTickWrap)
{
    tickNow = INT32_MAX - 10;
    CScriptTimer timer;
    timer.init(100, true);
    // 10 ticks up to INT32_MAX, 1 over the wrap and 189 beyond it make 200. The value is assigned
    // because adding 200 to the signed counter would overflow.
    tickNow = INT32_MIN + 189; // 200 ms later
    EXPECT_TRUE(timer.process());
    EXPECT_EQ(timer.getHits(), 2);
}

TEST_F(Timer, SavedRecordKeepsHitsAndLoopedFlag)
{
    CScriptTimer timer;
    timer.init(100, true);
    tickNow += 250;
    timer.process();
    km::_datastream stream(64);
    ASSERT_TRUE(timer.save(stream));
    EXPECT_EQ(stream.getPos(), 4 + 4 + 2 + 4 + 1);

    CScriptTimer loaded;
    km::_datastream in(stream.getBuffer(), stream.getPos());
    ASSERT_TRUE(loaded.load(in));
    EXPECT_EQ(loaded.getStart(), timer.getStart());
    EXPECT_EQ(loaded.getPeriod(), 100);
    EXPECT_EQ(loaded.getHits(), 2);
    EXPECT_TRUE(loaded.isLooped());
    // Two hits used up 200 of the first 250 ticks. The 50 left over survive in the saved start, so
    // 100 more give 150 and one more hit.
    tickNow += 100;
    EXPECT_TRUE(loaded.process());
    EXPECT_EQ(loaded.getHits(), 3);
}

TEST_F(Timer, LoadRefusesAnotherRecordVersion)
{
    km::_datastream stream(64);
    stream.writeLong(5).writeLong(100).writeShort(1).writeLong(0).writeUChar(0);
    km::_datastream in(stream.getBuffer(), stream.getPos());
    RaisedErrors errors;
    CScriptTimer timer;
    EXPECT_FALSE(timer.load(in));
    EXPECT_FALSE(timer.isRunning());
    ASSERT_EQ(errors.texts().size(), 1u);
    EXPECT_NE(errors.texts()[0].find("version 1"), std::string::npos);
}

TEST_F(Timer, BoundMembers)
{
    CScriptContext context(0);
    CScriptTimer timer;
    RegisteredCall(context, "timer.init", {100}).run(&timer);
    EXPECT_EQ(RegisteredCall(context, "timer.isRunning", {}).result(&timer), 1);
    tickNow += 350;
    // No process call comes before this one: getHits itself brings the timer up to date and moves
    // the start on by 300.
    EXPECT_EQ(RegisteredCall(context, "timer.getHits", {}).result(&timer), 3);
    EXPECT_EQ(timer.getStart(), tickNow - 50);

    CScriptTimer once;
    // The second argument 0 makes a one-shot timer; the call above leaves it out and gets a looped
    // one.
    RegisteredCall(context, "timer.init", {100, 0}).run(&once);
    tickNow += 50;
    EXPECT_EQ(RegisteredCall(context, "timer.process", {60}).result(&once), 1);
    EXPECT_EQ(RegisteredCall(context, "timer.getHits", {}).result(&once), 1);
    EXPECT_EQ(RegisteredCall(context, "timer.isRunning", {}).result(&once), 0);

    RegisteredCall processTwo(context, "timer.process", {1, 2});
    EXPECT_FALSE(processTwo.check());
    EXPECT_STREQ(processTwo.line().get(), "1 parameters expected...");
    EXPECT_TRUE(RegisteredCall(context, "timer.process", {}).check());
    EXPECT_STREQ(UsageOf(context, "timer.getHits"), "()\t\t\t// also does automatically a process. ");
    EXPECT_STREQ(UsageOf(context, "timer.process"), "([lTix = 0])\t\t");
}

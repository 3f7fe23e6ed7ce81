// The game clock on the injectable clock: advance, set, pause and single steps, long stalls.
#include "services/GameClock.h"

#include "platform/Clock.h"
#include "services/ShellServices.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

class GameClockTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetGameClockForTests();
        platform::SetClockOverride([this] { return m_us; });
        UpdateGameClock(0); // takes the real-time base
    }
    void TearDown() override
    {
        platform::SetClockOverride({});
        ResetGameClockForTests();
    }
    void passMs(uint64_t ms) { m_us += ms * 1000; }
    // Far beyond the real clock's start, so the high-resolution timer never reads below it.
    uint64_t m_us = 1'000'000'000'000;
};

TEST_F(GameClockTest, AdvanceScalesRealTimeBySpeed)
{
    passMs(16);
    EXPECT_EQ(UpdateGameClock(0), 32);
    EXPECT_EQ(g_lGameTick, 32);
    EXPECT_EQ(g_lPrevGameTick, 0);
    EXPECT_EQ(g_lRealFrameMs, 16);
    speedFactor = 0.5f;
    passMs(5);
    EXPECT_EQ(UpdateGameClock(0), 2); // 2.5 truncated
    EXPECT_EQ(g_lFrameTicksCopy, 2);
    EXPECT_EQ(g_lAdvancedTick, 34);
    EXPECT_EQ(g_lAdvancedPrevTick, 32);
}

// A fixed step waits out the rest of its real milliseconds and counts exactly the step, so every run
// sees the same frame ticks; a late frame counts one step and does not catch up.
TEST_F(GameClockTest, AFixedStepCountsExactlyItsMillisecondsAndWaitsForThem)
{
    std::vector<uint32_t> slept;
    SetShellSleep([&](uint32_t ms) {
        slept.push_back(ms);
        passMs(ms);
    });
    SetFixedFrameStep(16);
    passMs(5);
    EXPECT_EQ(UpdateGameClock(0), 32);
    EXPECT_EQ(slept, std::vector<uint32_t>{11});
    passMs(40);
    EXPECT_EQ(UpdateGameClock(0), 32);
    EXPECT_EQ(g_lRealFrameMs, 16);
    passMs(16);
    EXPECT_EQ(UpdateGameClock(0), 32);
    EXPECT_EQ(slept.size(), 1u);
    EXPECT_EQ(g_lGameTick, 96);
    SetShellSleep(nullptr);
}

TEST_F(GameClockTest, PausedStandsStillAndASingleStepIsFortyTicksOnce)
{
    g_bPaused = true;
    passMs(100);
    EXPECT_EQ(UpdateGameClock(0), 0);
    EXPECT_EQ(g_lGameTick, 0);
    g_bSingleStep = true;
    passMs(100);
    EXPECT_EQ(UpdateGameClock(0), 40);
    EXPECT_FALSE(g_bSingleStep);
    passMs(100);
    EXPECT_EQ(UpdateGameClock(0), 0);
    EXPECT_EQ(g_lGameTick, 40);
}

TEST_F(GameClockTest, SetRestartsTheBaseSoOnlyLaterTimeCounts)
{
    passMs(10);
    UpdateGameClock(0);
    g_lFrameTicksCopy = 77;
    passMs(5000); // loading time
    UpdateGameClock(1);
    EXPECT_EQ(g_lFrameTicks, 0);
    EXPECT_EQ(g_lFrameTicksCopy, 77); // the copies keep their values
    g_lGameTick = 123456;
    passMs(10);
    EXPECT_EQ(UpdateGameClock(0), 20);
    EXPECT_EQ(g_lGameTick, 123476);
    EXPECT_EQ(g_lPrevGameTick, 123456);
}

TEST_F(GameClockTest, LongUptimeAndHugeStallsKeepTrueClampedDeltas)
{
    // Beyond 24.8 days of uptime the millisecond base no longer fits 31 bits.
    passMs(30ull * 24 * 3600 * 1000);
    UpdateGameClock(1);
    passMs(10);
    EXPECT_EQ(UpdateGameClock(0), 20);
    // A stall longer than int32 milliseconds clamps instead of overflowing.
    passMs(3'000'000'000ull);
    const int32_t delta = UpdateGameClock(0);
    EXPECT_EQ(g_lRealFrameMs, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(delta, std::numeric_limits<int32_t>::max());
}

} // namespace

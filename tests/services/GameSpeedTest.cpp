// Game speed steps, the speed message, the ready and start waits on a fake session, the sound thread.
#include "services/GameSpeed.h"

#include "platform/Clock.h"
#include "services/GameClock.h"
#include "services/Log.h"
#include "services/ShellServices.h"
#include "support/NetMsgCallbacks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// Drives the speed steps, the ready and start waits and the sound thread without real time or a
// real network. The fixture replaces the clock with the counter us and makes each shell sleep
// advance it, so a timeout passes as soon as the code under test has slept or a fake network
// callback has moved the counter. Each test fills in just the network or sound callbacks it needs
// and reads the results from recorded strings, counters and globals. Those globals and services
// are shared by the whole program, so they are reset both before and after each test.
class GameSpeedTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetShellServices();
        ResetGameClockForTests();
        speedIndex = kNormalSpeedIndex;
        startSignal = 0;
        // The counter is in microseconds while sleeps are in milliseconds, hence the factor of
        // 1000 in the sleep below.
        platform::SetClockOverride([this] { return us.load(); });
        SetShellSleep([this](uint32_t ms) {
            sleeps.push_back(ms);
            us += uint64_t(ms) * 1000;
        });
        GetShellNet().chatAddInfo = [this](const char* t) { chat.emplace_back(t); };
    }
    void TearDown() override
    {
        // The installed callbacks capture the fixture or a test's locals, so they must be gone
        // before the fixture is destroyed.
        ResetShellServices();
        SetShellSleep({});
        platform::SetClockOverride({});
        ResetGameClockForTests();
        speedIndex = kNormalSpeedIndex;
        startSignal = 0;
    }
    // Far beyond the real clock's start, so the high-resolution timer never reads below it.
    std::atomic<uint64_t> us{1'000'000'000'000};
    std::vector<uint32_t> sleeps;
    std::vector<std::string> chat;
};

TEST_F(GameSpeedTest, StepsWrapBothWays)
{
    SetGameSpeed(-1);
    EXPECT_EQ(speedFactor, 1.0f);
    // The chat shows half the factor: 1.0 is reported as 0.5, and 256.0 below as 128.0.
    EXPECT_EQ(chat.back(), "speed = 0.5...");
    for (int i = 0; i < 4; ++i)
        SetGameSpeed(-1);
    // The fourth step down reaches the 0.1 entry and the fifth wraps round to 256.0.
    EXPECT_EQ(speedFactor, 256.0f); // five steps down from normal
    EXPECT_EQ(chat.back(), "speed = 128.0...");
    SetGameSpeed(1);
    EXPECT_EQ(speedFactor, 0.1f);
    // A value written behind the table's back shows that a step of 0 reads the entry again.
    speedFactor = 9.0f;
    SetGameSpeed(0); // re-applies the current entry
    EXPECT_EQ(speedFactor, 0.1f);
}

TEST_F(GameSpeedTest, TheHostTellsTheClientsTheSpeed)
{
    std::vector<std::string> written;
    ShellNetServices& net = GetShellNet();
    testsupport::NetMsgCallbacks queued, immediate;
    queued.onI16 = [&](int16_t v) { written.push_back("s" + std::to_string(v)); };
    queued.onF32 = [&](float v) { written.push_back("f" + std::to_string(v)); };
    queued.onI32 = [&](int32_t v) { written.push_back("l" + std::to_string(v)); };
    testsupport::RouteShellNet(net, queued, immediate);
    g_lGameTick = 777;
    SetGameSpeedFactor(3.0f); // not hosting: nothing written
    EXPECT_TRUE(written.empty());
    net.isHost = [] { return true; };
    SetGameSpeedFactor(3.0f);
    EXPECT_EQ(written, (std::vector<std::string>{"s71", "f3.000000", "l777"}));
    // Setting a factor directly leaves the table index alone and says nothing in chat, unlike
    // SetGameSpeed.
    EXPECT_EQ(speedIndex, kNormalSpeedIndex);
    EXPECT_TRUE(chat.empty());
}

TEST_F(GameSpeedTest, ReadySignalClearsMarksAndCountsUp)
{
    std::vector<std::string> events;
    ShellNetServices& net = GetShellNet();
    net.setPlayerReady = [&](int32_t i, bool r) {
        events.push_back("ready" + std::to_string(i) + (r ? "1" : "0"));
    };
    testsupport::NetMsgCallbacks queued, immediate;
    immediate.onI16 = [&](int16_t v) { events.push_back("s" + std::to_string(v)); };
    immediate.onI32 = [&](int32_t v) { events.push_back("l" + std::to_string(v)); };
    testsupport::RouteShellNet(net, queued, immediate);
    net.sendImmediatePackage = [&] { events.push_back("send"); };
    readyCounter = 5;
    SendReadySignal();
    // Eight ready marks cleared, for players 0 to 7, then two values written and one send: 8 + 3 =
    // 11.
    ASSERT_EQ(events.size(), 11u);
    EXPECT_EQ(events[0], "ready00");
    EXPECT_EQ(events[7], "ready70");
    EXPECT_EQ(std::vector<std::string>(events.begin() + 8, events.end()),
              (std::vector<std::string>{"s7", "l5", "send"}));
    // The message carried the old value 5; the counter goes up by one for the next signal.
    EXPECT_EQ(readyCounter, 6);
}

TEST_F(GameSpeedTest, WaitForPlayersReady)
{
    ShellNetServices& net = GetShellNet();
    // Only the host (player 0) is active: no wait at all.
    net.isPlayerActive = [](int32_t i) { return i == 0; };
    int polls = 0;
    net.poll = [&] {
        ++polls;
        return 0;
    };
    EXPECT_TRUE(WaitForPlayersReady(1000));
    EXPECT_EQ(polls, 0);

    // Player 3 becomes ready after the third executed package.
    bool ready3 = false;
    int executed = 0;
    net.isPlayerActive = [](int32_t i) { return i == 0 || i == 3; };
    net.isPlayerReady = [&](int32_t i) { return i == 3 && ready3; };
    net.processIncoming = [&](bool one) {
        EXPECT_FALSE(one);
        // One millisecond per package, so the third arrives well inside the 1000 ms limit.
        us += 1000;
        if (++executed == 3)
            ready3 = true;
        return 1;
    };
    EXPECT_TRUE(WaitForPlayersReady(1000));
    EXPECT_EQ(executed, 3);

    // Never ready: false once the timeout has passed.
    ready3 = false;
    executed = -1000000;
    net.processIncoming = [&](bool) {
        // Each call costs 100 ms, so the 1000 ms limit runs out after about ten calls and the loop
        // ends.
        us += 100'000;
        return 0;
    };
    EXPECT_FALSE(WaitForPlayersReady(1000));
}

TEST_F(GameSpeedTest, WaitForStartSignal)
{
    ShellNetServices& net = GetShellNet();
    int polls = 0;
    net.poll = [&] {
        ++polls;
        return 0;
    };
    EXPECT_FALSE(WaitForStartSignal(0));
    // A zero timeout still polls once before giving up, and does not sleep.
    EXPECT_EQ(polls, 1);
    EXPECT_TRUE(sleeps.empty());

    polls = 0;
    net.processIncoming = [&](bool one) {
        EXPECT_TRUE(one);
        // The signal comes while the fourth poll's packages are handled, so there are just three
        // sleeps of 10 ms before it.
        if (polls == 4)
            startSignal = 1;
        return 0;
    };
    EXPECT_TRUE(WaitForStartSignal(1000));
    EXPECT_EQ(polls, 4);
    EXPECT_EQ(sleeps, (std::vector<uint32_t>{10, 10, 10}));

    startSignal = 0;
    polls = 0;
    net.processIncoming = [](bool) { return 0; };
    EXPECT_FALSE(WaitForStartSignal(25));
    EXPECT_EQ(polls, 4); // 25, 15, 5, then -5: four polls
}

TEST_F(GameSpeedTest, SoundThreadServicesStreamsAndStopsWhenAsked)
{
    // This sleep runs on the sound thread, so it leaves out the fixture's plain vector sleeps and
    // touches only the atomic counter.
    SetShellSleep([this](uint32_t ms) {
        us += uint64_t(ms) * 1000;
        std::this_thread::yield();
    });
    std::atomic<int> services{0};
    std::atomic<int32_t> lastElapsed{0};
    GetShellSound().serviceStreams = [&](int32_t ms) {
        lastElapsed = ms;
        ++services;
    };
    ASSERT_TRUE(StartStreamingSoundThread());
    EXPECT_TRUE(IsStreamingSoundThreadRunning());
    while (services.load() < 3) {
    }
    // The thread must end before this test returns, because its callback holds references to the
    // local counters.
    StopStreamingSoundThread(); // joined, never killed
    EXPECT_FALSE(IsStreamingSoundThreadRunning());
    EXPECT_EQ(lastElapsed.load(), 150);
}

} // namespace

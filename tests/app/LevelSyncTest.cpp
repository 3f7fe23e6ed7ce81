// The multiplayer start waits: a host alone passes at once, every barrier ends at tick 0, a
// client's first wait ends with the third ready request, and silent peers cost at most 60 s.
#include "app/LevelStart.h"
#include "net/Lobby.h"
#include "net/PlayerTable.h"
#include "kmgen_lib/HighResTimer.h"
#include "platform/Clock.h"
#include "platform/EventSource.h"
#include "services/FrameHooks.h"
#include "services/GameClock.h"
#include "services/GameSpeed.h"
#include "services/Log.h"
#include "services/ShellServices.h"
#include "support/ConsoleLog.h"
#include "support/NetMsgCallbacks.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

namespace {

using testsupport::CaptureConsoleLog;
using testsupport::ConsoleLog;

class LevelSyncTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetLevelStartForTests();
        ResetShellServices();
        ResetFrameHooks();
        ResetGameClockForTests();
        for (PlayerRecord& p : gPlayers)
            p = PlayerRecord{};
        gPlayers[0].bUsed = 1;
        net_syncReset();
        gNetSyncStarted = false;
        gNetReadyRequest = 0;
        gNetLevelStarted = false;
        startSignal = 0;
        // The fake clock goes on from the real one: the timer keeps its start from earlier tests.
        us = platform::MonotonicUs();
        platform::SetClockOverride([this] { return us; });
        SetShellSleep([this](uint32_t ms) { us += ms * 1000ull; });
        ShellNetServices& net = GetShellNet();
        net.isHost = [this] { return host; };
        net.isClient = [this] { return !host; };
        // The ids of the immediate package: every message there has none but its id.
        immediateSink.onI16 = [this](int16_t id) { sent.push_back(id); };
        testsupport::RouteShellNet(net, queuedSink, immediateSink);
        net.isPlayerActive = [](int32_t i) { return gPlayers[i].bUsed != 0; };
        net.isPlayerReady = [](int32_t i) { return gPlayers[i].bReady != 0; };
        net.setPlayerReady = [](int32_t i, bool ready) { gPlayers[i].bReady = ready; };
        // Every executed package costs a second of the clock; the test's script acts on it.
        net.processIncoming = [this](bool) {
            us += 1000000;
            if (onPackage)
                onPackage();
            return 0;
        };
        g_sLogMode = LOG_MODE_CONSOLE;
        log_open();
        log_setConsoleWriter(CaptureConsoleLog);
        ConsoleLog().clear();
    }
    void TearDown() override
    {
        log_setConsoleWriter(nullptr);
        platform::SetClockOverride(nullptr);
        SetShellSleep(nullptr);
        SetStartWaitEnd(nullptr);
        ResetShellServices();
        ResetFrameHooks();
        ResetLevelStartForTests();
        ResetGameClockForTests();
        for (PlayerRecord& p : gPlayers)
            p = PlayerRecord{};
    }
    // The clock the waits read.
    static double seconds() { return km::GetTimeMs() / 1000.0; }

    bool host = true;
    uint64_t us = 5000000;
    testsupport::NetMsgCallbacks queuedSink, immediateSink;
    std::vector<int16_t> sent;
    std::function<void()> onPackage;
};

TEST_F(LevelSyncTest, AHostAlonePassesEveryWaitAtOnceAndStartsAtTickZero)
{
    g_lGameTick = 777;
    const double before = seconds();
    HostSyncBarrier();
    EXPECT_EQ(g_lGameTick, 0);
    HostWaitForPlayers();
    HostStartLevel();
    EXPECT_LT(seconds() - before, 1.0);
    EXPECT_EQ(sent, (std::vector<int16_t>{NETMSG_SYNCREQUEST, NETMSG_SYNCDONE, NETMSG_REQUESTREADY,
                                          NETMSG_REQUESTREADY, NETMSG_REQUESTREADY, NETMSG_STARTLEVEL}));
    EXPECT_EQ(readyCounter, 3);
    EXPECT_NE(ConsoleLog().find("   ok. All players found...\n"), std::string::npos) << ConsoleLog();
    EXPECT_NE(ConsoleLog().find(std::string(61, '-') + "\n"), std::string::npos);
}

TEST_F(LevelSyncTest, ASilentClientIsDroppedAfterSixtySeconds)
{
    gPlayers[1].bUsed = 1;
    gPlayers[1].lSocket = 4;
    g_lGameTick = 99;
    const double before = km::GetTimeMs();
    HostSyncBarrier();
    // In milliseconds, as the wait reads its clock: seconds divided out round apart.
    EXPECT_GE(km::GetTimeMs() - before, 60000.0);
    EXPECT_LT(km::GetTimeMs() - before, 62000.0);
    EXPECT_NE(ConsoleLog().find("[E] player 1 did not answer the level start for 60 s, dropped\n"), std::string::npos)
        << ConsoleLog();
    EXPECT_EQ(g_lGameTick, 0) << "the others start without it";
}

TEST_F(LevelSyncTest, AClientWaitsForTheReleaseAndTheThirdReadyRequest)
{
    host = false;
    g_lGameTick = 50;
    int packages = 0;
    onPackage = [&] {
        if (++packages == 3) {
            g_lGameTick = 0; // the release (22) resets the tick
            gNetSyncStarted = true;
        }
    };
    ClientSyncBarrier();
    EXPECT_EQ(packages, 3);
    EXPECT_EQ(g_lGameTick, 0);

    // Ready requests 0 and 1 keep the client waiting; request 2 ends the first loop, then the
    // start message (its receiver sets both marks) ends the wait at once: the host's next barrier,
    // queued behind it, is left to the barrier that follows.
    packages = 0;
    onPackage = [&] {
        gNetReadyRequest = ++packages - 1;
        if (packages == 5) {
            gNetLevelStarted = true;
            startSignal = 1;
        }
    };
    ClientWaitForLevelStart();
    EXPECT_EQ(packages, 5);
    EXPECT_TRUE(gNetLevelStarted);
    EXPECT_NE(ConsoleLog().find("waiting for level start..."), std::string::npos) << ConsoleLog();
}

TEST_F(LevelSyncTest, AClientWhoseHostIsSilentLeavesTheSession)
{
    host = false;
    int left = 0;
    GetFrameHooks().net.leaveSession = [&] { ++left; };
    ClientSyncBarrier();
    EXPECT_EQ(left, 1);
    EXPECT_NE(ConsoleLog().find("[E] the host did not answer the level start for 60 s"), std::string::npos) << ConsoleLog();
}

// Ctrl+C during any wait of a multiplayer start ends it at once, whoever stays silent: a client
// leaves the session and the level (its start ends in the menu, then the exit), a host starts
// without the players it waited for. Later waits of the same start end at once too.
TEST_F(LevelSyncTest, CtrlCEndsEveryWaitAtOnce)
{
    ConnectLevelStartSteps(); // the program's own end of the waits, without its steps
    GetLevelStartSteps() = LevelStartSteps{};
    platform::InstallCloseSignalHandlers();
    struct Case
    {
        const char* wait;
        bool host;
        std::function<void()> run;
        int readyRequest; // the client's ready request already seen
    };
    const Case cases[] = {
        {"the host's sync barrier", true, HostSyncBarrier, 0},
        {"the wait for other players", true, HostWaitForPlayers, 0},
        {"the wait for ready players", true, HostStartLevel, 0},
        {"the client's sync barrier", false, ClientSyncBarrier, 0},
        {"the wait for the host's ready request", false, ClientWaitForLevelStart, 0},
        {"the wait for the level start", false, ClientWaitForLevelStart, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wait);
        host = c.host;
        gPlayers[1].bUsed = 1; // a client that never answers
        gPlayers[1].lSocket = 4;
        gNetReadyRequest = c.readyRequest;
        bool inSession = true;
        int left = 0;
        GetShellNet().isClient = [&] { return !host && inSession; };
        GetFrameHooks().net.leaveSession = [&] {
            ++left;
            inSession = false;
        };
        int packages = 0;
        onPackage = [&] {
            if (++packages == 3)
                std::raise(SIGINT);
        };
        ConsoleLog().clear();
        ClearLevelStartAbandoned();
        const double before = km::GetTimeMs();
        c.run();
        EXPECT_LT(km::GetTimeMs() - before, 10000.0) << "not the 60 s of a silent peer";
        EXPECT_NE(ConsoleLog().find(std::string("level start: ") + c.wait + " ends"), std::string::npos)
            << ConsoleLog();
        EXPECT_EQ(ConsoleLog().find("[E]"), std::string::npos) << ConsoleLog();
        EXPECT_EQ(left, c.host ? 0 : 1);
        EXPECT_EQ(LevelStartAbandoned(), !c.host) << "a client leaves the level it was starting";
        if (!c.host) {
            // The start's next barrier finds the session left and does not wait.
            ClientSyncBarrier();
            EXPECT_EQ(left, 1);
        }
        EXPECT_TRUE(platform::CloseSignalPending());
        platform::PumpWindowEvents(); // takes the signal, as the main loop's next pump does
        EXPECT_FALSE(platform::CloseSignalPending());
    }
    ClearLevelStartAbandoned();
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
}

} // namespace

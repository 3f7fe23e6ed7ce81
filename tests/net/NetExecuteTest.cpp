// net_process: when packages are due, which side runs which id, and the walk over a package.
#include "net/Lobby.h"
#include "net/NetExecute.h"
#include "net/NetObjects.h"
#include "net/PlayerTable.h"
#include "net/Session.h"
#include "services/GameSpeed.h"
#include "services/NetMsgIds.h"

#include "NetTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace nettest;

namespace {

class NetExecuteTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        shell.install();
        gHoldBack = false;
        gNetClientLatency = 0;
        gIsHost = false;
        gIsClient = true;
        // The packages come from connection 1, the connection of player 1.
        gPlayers[1].bUsed = 1;
        gPlayers[1].lSocket = 1;
    }
    void TearDown() override
    {
        gHoldBack = false;
        gNetClientLatency = 0;
        gIsHost = false;
        gIsClient = false;
        net_clearHandlers();
        gPlayers[1] = PlayerRecord{};
        TestShell::uninstall();
    }

    int Run(const Bytes& package) { return net_process(package.data(), static_cast<int32_t>(package.size()), 1); }

    TestShell shell;
};

TEST_F(NetExecuteTest, HeldBackPackagesRunWhenTheirTickIsDue)
{
    gNetClientLatency = 100;
    shell.speed = 2.0f;
    // Before the level starts everything runs at once.
    shell.tick = 0;
    EXPECT_EQ(Run(HitPackage(5000, 1)), 1);

    gHoldBack = true;
    shell.tick = 1199;
    EXPECT_EQ(Run(HitPackage(1000, 1)), 0);
    shell.tick = 1200;
    EXPECT_EQ(Run(HitPackage(1000, 1)), 1);
    // Immediate packages are always due.
    shell.tick = 0;
    EXPECT_EQ(Run(HitPackage(0, 1)), 1);
}

// A held-back package runs late by the ticks its stamp lies behind the due tick; a damaged stamp
// far behind the clock makes it as late as 32 bits reach, never a wrapped-around value.
TEST_F(NetExecuteTest, APackageIsLateByTheTicksItsStampLiesBehind)
{
    // The due tick is the clock less twice the latency of 100 (the speed factor is 2).
    gHoldBack = true;
    gNetClientLatency = 100;
    std::vector<int32_t> lateness;
    ASSERT_TRUE(net_setHandler(false, 58, [&lateness](const NetMsgContext& context, const uint8_t*, int32_t) {
        lateness.push_back(net_packageLateness(context));
    }));
    const struct
    {
        int32_t now, stamp, late;
    } cases[] = {{1300, 1000, 100}, {1200, 1000, 0}, {3968, INT32_MIN, INT32_MAX}, {-5000, INT32_MIN, INT32_MAX - 5199}};
    for (const auto& c : cases) {
        shell.tick = c.now;
        lateness.clear();
        EXPECT_EQ(Run(HitPackage(c.stamp, 1)), 1);
        EXPECT_EQ(lateness, std::vector<int32_t>{c.late}) << "now " << c.now << ", stamp " << c.stamp;
    }
}

TEST_F(NetExecuteTest, EachSideRunsOnlyItsOwnIds)
{
    std::vector<int16_t> ran;
    auto record = [&ran](const NetMsgContext&, const uint8_t* msg, int32_t) {
        ran.push_back(km::bytes::getI16(msg));
    };
    EXPECT_TRUE(net_setHandler(true, 200, record));
    EXPECT_FALSE(net_setHandler(true, 517, record)) << "517 is no host-side id";
    EXPECT_TRUE(net_setHandler(false, 517, record));
    EXPECT_FALSE(net_setHandler(false, 200, record)) << "200 is no client-side id";

    // 517 is a state message: it needs a current update object.
    net_mapClientObject(0, 0);
    net_setUpdateHostObject(0);
    const Bytes both = PackageBuilder().begin(0).i16(200).i16(0).i32(0).i16(5).i16(6).i16(517).i16(90).end().bytes;
    gIsHost = true;
    gIsClient = false;
    EXPECT_EQ(Run(both), 1);
    gIsHost = false;
    gIsClient = true;
    EXPECT_EQ(Run(both), 1);
    EXPECT_EQ(ran, (std::vector<int16_t>{200, 517}));
    net_resetClientObjNrs();
}

TEST_F(NetExecuteTest, UnhandledIdsAreSkippedWithALogLine)
{
    shell.netLogOn = true;
    shell.tick = 33;
    EXPECT_EQ(Run(PackageBuilder().begin(0).i16(52).i16(3).i16(0x0999).end().bytes), 1);
    EXPECT_EQ(shell.netLog, "\n[REC IMM.] @ ct:33\n"
                            "ri   NETMSG_DELETEOBJECT                 \n"
                            "NETMSG_DELETEOBJECT (52) skipped: not handled here yet\n"
                            "ri   0x0999 (unknown)\n"
                            "ri   NETMSG_PACKAGEEND                   \n");
}

// A package whose messages are not the layouts their rows declare runs nothing, not even the
// messages before the fault, and says so in the game log.
TEST_F(NetExecuteTest, AMessageOffItsDeclaredLayoutRefusesItsWholePackage)
{
    struct Case
    {
        const char* what;
        Bytes package;
    };
    const auto hit = [] { return PackageBuilder().begin(0).i16(NETMSG_OBJECTHIT).i16(1); };
    const std::vector<Case> cases = {
        {"a fixed message cut by the closing 31", hit().i16(NETMSG_KILLOBJECT).i16(1).end().bytes},
        {"a counted tail longer than the package", hit().i16(NETMSG_TALKTO).i16(1).i16(2).i16(40).i16(0).end().bytes},
        {"a negative count", hit().i16(NETMSG_TALKTO).i16(1).i16(2).i16(-1).end().bytes},
        {"bytes after the closing 31", hit().end().i16(NETMSG_OBJECTHIT).bytes},
        {"no closing 31", hit().bytes},
        {"shorter than its frame", PackageBuilder().begin(0).bytes},
    };
    int ran = 0;
    net_setHandler(false, NETMSG_OBJECTHIT, [&](const NetMsgContext&, const uint8_t*, int32_t) { ++ran; });
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        shell.gameLog.clear();
        EXPECT_EQ(Run(k.package), 1) << "a refused package is used up";
        EXPECT_EQ(ran, 0);
        EXPECT_NE(shell.gameLogText().find("[E] net_process: package of"), std::string::npos);
    }
    EXPECT_EQ(Run(hit().end().bytes), 1);
    EXPECT_EQ(ran, 1) << "the same message in a whole package runs";
}

TEST_F(NetExecuteTest, StartLevelHoldsBackLaterPackagesForGood)
{
    net_installLobby();
    gNetClientLatency = 100;
    shell.speed = 2.0f;
    shell.tick = 0;
    EXPECT_EQ(Run(PackageBuilder().begin(0).i16(NETMSG_STARTLEVEL).i32(0).end().bytes), 1);
    EXPECT_TRUE(gHoldBack);
    EXPECT_TRUE(gNetLevelStarted);
    // The start wait polls this signal and stops at the start message.
    EXPECT_EQ(startSignal, 1);
    EXPECT_EQ(Run(HitPackage(5000, 1)), 0);
    shell.tick = 5200;
    EXPECT_EQ(Run(HitPackage(5000, 1)), 1);
    gNetLevelStarted = false;
    startSignal = 0;
}

// The object store as the host's checks see it: live objects by number and uid, one set per player.
struct FakeStore : NetObjectStore
{
    mutable int asked = 0;
    bool isLive(int16_t objNr, int32_t uid) const override
    {
        ++asked;
        return objNr == 12 && uid == 66001;
    }
    int16_t firstObjectOfPlayerSet(int16_t player) const override { return player == 1 ? 12 : -1; }
};

TEST_F(NetExecuteTest, UpdateObjectFollowsTheHostNumberAcrossPackagesUntilFreed)
{
    net_resetClientObjNrs();
    std::vector<int16_t> applied;
    net_setHandler(false, 517, [&](const NetMsgContext&, const uint8_t*, int32_t) {
        applied.push_back(net_updateObject());
    });
    ASSERT_TRUE(net_mapClientObject(12, 40));
    EXPECT_EQ(Run(PackageBuilder().begin(0).i16(NETMSG_HOSTOBJUPDATE).i16(12).end().bytes), 1);
    EXPECT_EQ(Run(PackageBuilder().begin(0).i16(517).i16(90).end().bytes), 1);
    // Freed on the client: state messages are skipped until the next 500 names a mapped object.
    net_forgetClientObject(12);
    EXPECT_EQ(Run(PackageBuilder().begin(0).i16(517).i16(80).end().bytes), 1);
    ASSERT_TRUE(net_mapClientObject(13, 41));
    EXPECT_EQ(Run(PackageBuilder().begin(0).i16(NETMSG_HOSTOBJUPDATE).i16(13).i16(517).i16(70).end().bytes), 1);
    EXPECT_EQ(applied, (std::vector<int16_t>{40, 41}));
    net_resetClientObjNrs();
    EXPECT_EQ(net_updateHostObject(), -1);
}

TEST_F(NetExecuteTest, ObjectNumbersAreCheckedBeforeAnyLookup)
{
    net_resetClientObjNrs();
    shell.netLogOn = true;
    net_mapClientObject(7, 3);
    EXPECT_EQ(net_clientObject(7), 3);
    EXPECT_EQ(net_clientObject(8), -1);
    EXPECT_EQ(net_clientObject(8192), -1);
    EXPECT_EQ(net_clientObject(-1), -1);
    EXPECT_EQ(net_clientObjectForSetLong(9, 4), -1);
    EXPECT_FALSE(net_mapClientObject(8192, 1));
    EXPECT_EQ(shell.netLog, "hostobjnr 8 invalid...\n"
                            "hostobjnr 8192 invalid...\n"
                            "hostobjnr -1 invalid...\n"
                            "NETMSG_SETOBJLONG: hostobjnr 9 invalid, trying to set 4 ...\n");

    FakeStore store;
    net_setObjectStore(&store);
    EXPECT_TRUE(net_hostObjectValid(12, 66001));
    EXPECT_FALSE(net_hostObjectValid(12, 66002)) << "a stale uid";
    EXPECT_EQ(store.asked, 2);
    EXPECT_FALSE(net_hostObjectValid(8192, 66001));
    EXPECT_FALSE(net_hostObjectValid(-3, 66001));
    EXPECT_EQ(store.asked, 2) << "numbers outside the store never reach it";
    EXPECT_EQ(net_hostActingObject(1), 12);
    EXPECT_EQ(net_hostActingObject(2), -1);
    EXPECT_EQ(net_hostActingObject(8), -1);
    net_setObjectStore(nullptr);
    EXPECT_FALSE(net_hostObjectValid(12, 66001));
    net_resetClientObjNrs();
}

TEST_F(NetExecuteTest, HostRunsNothingFromAConnectionWithoutAPlayer)
{
    gIsHost = true;
    gIsClient = false;
    int ran = 0;
    net_setHandler(true, 8, [&](const NetMsgContext& c, const uint8_t*, int32_t) {
        ++ran;
        EXPECT_EQ(c.player, 1);
    });
    const Bytes ready = PackageBuilder().begin(0).i16(8).i16(1).end().bytes;
    EXPECT_EQ(Run(ready), 1);
    EXPECT_EQ(net_process(ready.data(), static_cast<int32_t>(ready.size()), 5), 1);
    EXPECT_EQ(ran, 1);
}

} // namespace

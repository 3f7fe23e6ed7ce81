// Prices: arithmetic with integer snapping, netting and filling; the players' input mode time-out;
// centring the local party's view inside the map.
#include "services/Price.h"

#include "map/MapLayers.h"
#include "net/PlayerTable.h"
#include "objects/MessageSplit.h"
#include "objects/ops/PlayerInputMode.h"
#include "objects/store/ObjectHooks.h"
#include "services/LocalParty.h"
#include "services/ShellServices.h"
#include "support/NetMsgCallbacks.h"
#include "support/ObjectWorld.h"

#include <cmath>
#include <limits>

using namespace km;

namespace {

CPrice P(float a, float b, float c, float d)
{
    CPrice p;
    p.amounts[0] = a, p.amounts[1] = b, p.amounts[2] = c, p.amounts[3] = d;
    return p;
}

// Compares exactly, without tolerance, so a result that only comes close to a whole number fails.
// That is what proves the snapping.
void ExpectPrice(const CPrice& p, float a, float b, float c, float d)
{
    EXPECT_EQ(p.amounts[0], a);
    EXPECT_EQ(p.amounts[1], b);
    EXPECT_EQ(p.amounts[2], c);
    EXPECT_EQ(p.amounts[3], d);
}

TEST(Price, ArithmeticSnapsNearIntegers)
{
    // 3 * 0.3333333 is 0.9999999 and must come out as exactly 1. The next line gets about
    // 0.49999995, which has no whole number near it and is kept.
    ExpectPrice(P(3, 6, 0, -3).multiply(0.3333333f), 1, 2, 0, -1);
    EXPECT_NEAR(P(1.5f, 0, 0, 0).multiply(0.3333333f).amounts[0], 0.5f, 1e-6f) << "no integer near";
    ExpectPrice(P(10, 2.0004f, 7, -3).divide(1.0f), 10, 2, 7, -3);
    // Dividing by 0 gives a price of zeros instead of infinities.
    ExpectPrice(P(10, 1, 7, 2).divide(0.0f), 0, 0, 0, 0);
    const CPrice third = P(1, 1, 1, 1).divide(3.0f);
    EXPECT_FALSE(std::isinf(third.amounts[0]) || std::isnan(third.amounts[0]));
    EXPECT_NEAR(third.amounts[0], 0.33333f, 1e-5f);
    ExpectPrice(P(1, 2, 3, 4).sum(P(4, 3, 2, 1)), 5, 5, 5, 5);
    ExpectPrice(P(1, 2, 3, 4).difference(P(4, 3, 2, 1)), -3, -1, 1, 3);
    ExpectPrice(P(1, 2, 3, 4).plusScalar(0.5f), 1.5f, 2.5f, 3.5f, 4.5f);
    CPrice a = P(1, 2, 3, 4);
    a.add(P(1, 1, 1, 1));
    // Subtracting may go below zero: 2 + 1 - 5 leaves -2. Only clampNonNegative raises it to 0.
    a.sub(P(0, 5, 0, 0));
    ExpectPrice(a, 2, -2, 4, 5);
    a.clampNonNegative();
    ExpectPrice(a, 2, 0, 4, 5);
    EXPECT_EQ(a.getMax(), 5.0f);
}

TEST(Price, NettingFillingAndComparing)
{
    CPrice target = P(80, 0, 100, 120), source = P(50, 30, 10, 5);
    // Works on each kind separately and in both directions. 80 takes 20 of the source's 50 to
    // reach 100; 120 is over the limit and hands 20 back, so the source goes from 5 to 25. The sum
    // of both prices stays the same.
    CPrice::fillUpTo(target, source, 100.0f);
    ExpectPrice(target, 100, 30, 100, 100);
    ExpectPrice(source, 30, 0, 10, 25);
    CPrice x = P(10, 5, 0, 7), y = P(4, 8, 0, 7);
    // Takes the smaller amount off both sides: 10 and 4 become 6 and 0, 5 and 8 become 0 and 3,
    // equal amounts vanish.
    CPrice::cancelOut(x, y);
    ExpectPrice(x, 6, 0, 0, 0);
    ExpectPrice(y, 0, 3, 0, 0);
    // isGE and isLE need all four kinds to hold and accept equality, while anyLess is content with
    // one kind but wants it strictly smaller.
    EXPECT_TRUE(P(1, 2, 3, 4).isGE(P(1, 2, 3, 4)));
    EXPECT_FALSE(P(1, 2, 3, 4).isGE(P(1, 2, 3, 5)));
    EXPECT_TRUE(P(1, 2, 3, 4).isLE(P(1, 2, 3, 5)));
    EXPECT_FALSE(P(1, 2, 3, 6).isLE(P(1, 2, 3, 5)));
    EXPECT_TRUE(P(1, 2, 3, 4).anyLess(P(0, 0, 0, 5)));
    EXPECT_FALSE(P(1, 2, 3, 4).anyLess(P(1, 2, 3, 4)));
}

// Works on the global player table, map layers and shell services, which are reset on both sides
// of a test. Queued messages are read from net.bytes; 16-bit values of the immediate package are
// collected in immediate.
class InputModes : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        ObjectWorld::SetUp();
        ResetShellServices();
        for (PlayerRecord& p : gPlayers)
            p = PlayerRecord{};
        immediateSink.onI16 = [this](int16_t v) { immediate.push_back(v); };
        testsupport::RouteShellNet(GetShellNet(), queuedSink, immediateSink);
    }
    void TearDown() override
    {
        ResetShellServices();
        for (PlayerRecord& p : gPlayers)
            p = PlayerRecord{};
        gMapLayers.clear();
        ObjectWorld::TearDown();
    }
    testsupport::NetMsgCallbacks queuedSink, immediateSink;
    std::vector<int16_t> immediate;
};

TEST_F(InputModes, ModeOneFallsBackAfterThirtySecondsOfFrames)
{
    SetPlayerInputMode(2, 1);
    EXPECT_EQ(gPlayers[2].sInputMode, 1);
    EXPECT_EQ(gPlayers[2].lInputModeTime, 0);
    // 1874 steps of 16 ms make 29984, one step short of the limit; the next one lands on 30000
    // exactly.
    for (int i = 0; i < 1874; ++i)
        UpdatePlayerInputModeTimer(2, 16);
    EXPECT_EQ(gPlayers[2].sInputMode, 1) << "29984 ms";
    UpdatePlayerInputModeTimer(2, 16);
    EXPECT_EQ(gPlayers[2].sInputMode, 0);
    EXPECT_EQ(gPlayers[2].lInputModeTime, 30000);
    // A larger first step caps at 30000; a timer above it is left alone.
    SetPlayerInputMode(3, 1);
    UpdatePlayerInputModeTimer(3, 45000);
    EXPECT_EQ(gPlayers[3].lInputModeTime, 30000);
    EXPECT_EQ(gPlayers[3].sInputMode, 0);
    // The mode falls back when the timer arrives at 30000. A timer already beyond that is not
    // touched, so the mode stays 1.
    gPlayers[4].lInputModeTime = 30001;
    gPlayers[4].sInputMode = 1;
    UpdatePlayerInputModeTimer(4, 16);
    EXPECT_EQ(gPlayers[4].sInputMode, 1);
    // Other modes only count.
    SetPlayerInputMode(5, 2);
    UpdatePlayerInputModeTimer(5, 30000);
    EXPECT_EQ(gPlayers[5].sInputMode, 2);
    // Players outside 0-7 change nothing.
    SetPlayerInputMode(8, 1);
    SetPlayerInputMode(-1, 1);
    UpdatePlayerInputModeTimer(8, 16);
    EXPECT_TRUE(immediate.empty()) << "only a client tells the host";
}

TEST_F(InputModes, AClientTellsTheHostInItsImmediatePackage)
{
    net.beClient();
    SetPlayerInputMode(1, 1);
    // The message number 18, followed by player and mode, both 1 here.
    EXPECT_EQ(immediate, (std::vector<int16_t>{18, 1, 1}));
    EXPECT_TRUE(net.bytes.empty());
}

TEST_F(InputModes, CentringHoldsTheViewInsideTheMap)
{
    ASSERT_TRUE(gMapLayers.create(2048, 1024, 0));
    ObjectViewRect view{0, 0, 640, 480, 1.0f};
    std::vector<std::pair<int32_t, int32_t>> origins;
    GetObjectHooks().shell.getView = [&] { return view; };
    GetObjectHooks().shell.setViewOrigin = [&](int32_t x, int32_t y) { origins.emplace_back(x, y); };
    net.beHost();
    net.local = 2;
    // The parameters are x, party, y. The origin is the centre minus half the view: 1000 - 320 =
    // 680 and 500 - 240 = 260.
    SetScrollCenterPos(1000, 2, 500);
    // Unclamped this would be 1680 and 760; the last origins that keep the view inside are 2048 -
    // 640 = 1408 and 1024 - 480 = 544.
    SetScrollCenterPos(2000, 2, 1000); // near the right and bottom edges
    SetScrollCenterPos(10, 2, 10);
    SetScrollCenterPos(1000, 3, 500); // another party's view: recorded only
    SetScrollCenterPos(1000, 9, 500); // no such party
    // The largest origin would now be 2048 - 4096, below zero, so x has to end at 0.
    view.w = 4096;                    // a view wider than the map
    SetScrollCenterPos(1000, 2, 500);
    const std::vector<std::pair<int32_t, int32_t>> want{{680, 260}, {1408, 544}, {0, 0}, {0, 260}};
    EXPECT_EQ(origins, want);
    const auto sent = objtest::SplitMessages(net.bytes);
    // Six calls give five messages, as party 9 does not exist, and four moves of the view, as
    // party 3 is not the local one. The message holds the requested centre and not the clamped
    // origin.
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(sent[3].id, 72);
    EXPECT_EQ(sent[3].i16(0), 3);
    EXPECT_EQ(sent[3].i32(2), 1000);
    EXPECT_EQ(sent[3].i32(6), 500);
}

// A level script centring the player's party in a single-player game moves the view; there is no
// session, so nothing is recorded and any other party's view stays.
TEST_F(InputModes, CentringThePlayersPartyInASinglePlayerGameMovesTheView)
{
    ASSERT_TRUE(gMapLayers.create(2048, 1024, 0));
    ObjectViewRect view{0, 0, 640, 480, 1.0f};
    std::vector<std::pair<int32_t, int32_t>> origins;
    GetObjectHooks().shell.getView = [&] { return view; };
    GetObjectHooks().shell.setViewOrigin = [&](int32_t x, int32_t y) { origins.emplace_back(x, y); };
    g_sLocalStartParty = 2;
    SetScrollCenterPos(1000, 3, 500);
    SetScrollCenterPos(1000, 2, 500);
    EXPECT_EQ(origins, (std::vector<std::pair<int32_t, int32_t>>{{680, 260}}));
    EXPECT_TRUE(net.bytes.empty());
}

} // namespace

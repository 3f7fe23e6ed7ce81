// Building placement and construction: the placement's energy, network and rally point with their
// messages, builders' points turned into progress with diminishing returns, the 32 energy stages
// and the finished building.
#include "units/BuildingConstruction.h"

#include "objects/store/GameEvents.h"
#include "objects/store/ObjectStore.h"
#include "services/GameClock.h"
#include "services/NetMsgIds.h"
#include "units/ComplexModels.h"
#include "support/BuildingTileSets.h"
#include "support/ByteBuilder.h"
#include "support/UnitWorld.h"
#include "units/BuildingRows.h"

#include <cmath>
#include <numeric>
#include <tuple>
#include <vector>

using namespace km;

namespace {

using Msg = testsupport::RawBytes;

constexpr int16_t ROW_HALL = 15;   // class 1, build time 32 s, recorder events
constexpr int16_t ROW_QUICK = 17;  // class 1, build time 0
constexpr int16_t ROW_MEMBER = 18; // class 5: no notice when finished
using unittest::ROW_BARRACK; // with a complex model of size 2

class Construction : public unittest::UnitWorld
{
protected:
    Construction()
    {
        using V = ItemDbValue;
        for (int16_t row : {ROW_HALL, ROW_QUICK, ROW_MEMBER})
            extraCells[row] = {{98, V::Int(1)}, {4, V::Int(32)}, {326, V::Int(unittest::kRecorderHandler)}};
        extraCells[ROW_QUICK][4] = V::Int(0);
        extraCells[ROW_MEMBER][98] = V::Int(5);
        extraCells[ROW_MEMBER][1] = V::Int(800);
    }
    void SetUp() override
    {
        UnitWorld::SetUp();
        net.local = 1; // notices are kept for the local party
        gGameEvents.clear();
    }
    void TearDown() override
    {
        gGameEvents.clear();
        GetConstructionHooks() = {};
        UnitWorld::TearDown();
    }
    // A building under construction with the maximum energy.
    _OBJECT* site(int16_t row = ROW_HALL, uint16_t maxEnergy = 1000)
    {
        _OBJECT* b = make(row, CMD_BUILDING, 1000.0f);
        b->usMaxEnergy = maxEnergy;
        b->usEnergy = 0;
        b->sReturnState = CMD_STOP;
        return b;
    }
    // One frame of the construction with the points delivered before it.
    static void step(_OBJECT* b, int32_t ms, int32_t points)
    {
        b->sBuildPoints = static_cast<int16_t>(b->sBuildPoints + points);
        frame(ms);
        AdvanceConstruction(b, nullptr);
    }
};

TEST_F(Construction, BuildersGiveDiminishingProgress)
{
    struct Case
    {
        int32_t ms;
        int32_t points;
        int32_t progress;
        int32_t pointsLeft;
    };
    const Case cases[] = {
        {1000, 300, 1750, 0},  // three builders: 1000 + 500 + 250
        {1000, 100, 1000, 0},  // one
        {2500, 200, 2000, 0},  // two seconds of one builder each
        {999, 300, 0, 300},    // no whole second yet
        {1000, 50, 0, 50},     // less than a builder's second
    };
    for (const Case& c : cases) {
        _OBJECT* b = site();
        step(b, c.ms, c.points);
        EXPECT_EQ(b->lBuildTime, c.progress) << c.ms << " ms, " << c.points << " points";
        EXPECT_EQ(b->sBuildPoints, c.pointsLeft) << c.ms << " ms, " << c.points << " points";
    }
    // A frame's rest counts toward the next second.
    _OBJECT* b = site();
    step(b, 600, 0);
    step(b, 600, 100);
    EXPECT_EQ(b->lBuildTime, 1000);
}

TEST_F(Construction, ThirtyOneSecondsOfAThirtyTwoSecondBuildFinishIt)
{
    _OBJECT* b = site();
    b->lAttrs3 |= ATTR3_UNDER_CONSTRUCTION;
    b->goid = GOID_UNDER_CONSTRUCTION | 77;
    b->lCmdFlags |= CMDFLAG_MARKS_BUILT;
    uint16_t last = 0;
    for (int32_t s = 1; s <= 30; ++s) {
        step(b, 1000, 100);
        EXPECT_EQ(b->sState, CMD_BUILDING) << "second " << s;
        EXPECT_GT(b->usEnergy, last) << "every stage adds energy";
        last = b->usEnergy;
    }
    EXPECT_EQ(std::count(unittest::Fired().begin(), unittest::Fired().end(), unittest::FiredEvent{b->sObjNr, EVENT_STAGE_PASSED}), 30);
    step(b, 1000, 100);
    EXPECT_EQ(b->sState, CMD_STOP);
    EXPECT_EQ(b->bSelectable, 1);
    EXPECT_EQ(b->goid, 77);
    EXPECT_TRUE(b->lCmdFlags & CMDFLAG_BUILT);
    EXPECT_FALSE(b->lAttrs3 & ATTR3_UNDER_CONSTRUCTION);
    EXPECT_TRUE(b->lAttrs3 & ATTR3_OPENS_FOG);
    EXPECT_EQ(b->ccBuild.position, -1);
    EXPECT_EQ(eventsOf(b).back(), EVENT_CONSTRUCTION_DONE);
    ASSERT_EQ(gGameEvents.records().size(), 1u);
    EXPECT_EQ(gGameEvents.records()[0].sKind, 2);
    EXPECT_EQ(gGameEvents.records()[0].sParam, ROW_HALL);
    // 75 % of the maximum plus one per stage at most.
    EXPECT_LE(b->usEnergy, 750 + 31);
    EXPECT_GE(b->usEnergy, 750);
}

TEST_F(Construction, PlacementStartsAtAQuarterAndFinishesWithinItsShare)
{
    net.beHost();
    _OBJECT* b = make(ROW_HALL, CMD_INIT_BUILD, 1000.0f);
    b->usMaxEnergy = 1000;
    b->sReturnState = CMD_STOP;
    g_lGameTick = 4321;
    net.bytes.clear();
    PlaceBuildingOnGrid(nullptr, b);
    EXPECT_EQ(b->lPlacedTime, 4321);
    EXPECT_EQ(b->sState, CMD_BUILDING);
    EXPECT_EQ(b->usEnergy, 250);
    EXPECT_EQ(b->sRallyMode, kRallyMapPoint);
    EXPECT_EQ(b->sRallyTarget, -1);
    const int32_t rally = static_cast<int32_t>((static_cast<uint32_t>(b->sRallyY) << 16) | static_cast<uint16_t>(b->sRallyX));
    auto expected = Msg()
                        .i16(NETMSG_HOSTOBJUPDATE).i16(b->sObjNr).i16(NETMSG_SETATTRS3).i32(b->lAttrs3)
                        .i16(NETMSG_HOSTOBJUPDATE).i16(b->sObjNr).i16(NETMSG_SETENERGY).i16(250)
                        .i16(NETMSG_SETOBJECTLONG).i16(b->sObjNr).u8(8).i32(rally)
                        .bytes;
    EXPECT_EQ(net.bytes, expected);

    // One builder's second: progress 1000 (message 152, an effect of kind 13), stage 1's energy.
    net.bytes.clear();
    step(b, 1000, 100);
    const int32_t stage1 = static_cast<int32_t>(1000 * ConstructionStageWeights()[1] * 0.75f + 1.0f);
    EXPECT_EQ(b->usEnergy, 250 + stage1);
    auto progress = Msg().i16(NETMSG_SETCURRBUILDSTATUS).i16(b->sObjNr).i32(1000).bytes;
    auto energy = Msg().i16(NETMSG_HOSTOBJUPDATE).i16(b->sObjNr).i16(NETMSG_SETENERGY).i16(250 + stage1).bytes;
    ASSERT_GE(net.bytes.size(), progress.size() + energy.size());
    EXPECT_EQ(std::vector<uint8_t>(net.bytes.begin(), net.bytes.begin() + progress.size()), progress);
    EXPECT_EQ(std::vector<uint8_t>(net.bytes.end() - energy.size(), net.bytes.end()), energy);

    for (int32_t s = 2; s <= 31; ++s)
        step(b, 1000, 100);
    EXPECT_EQ(b->sState, CMD_STOP);
    EXPECT_LE(b->usEnergy, 250 + 750 + 31);
    EXPECT_GT(b->usEnergy, 250 + 700);

    // The stage weights start at 0 and add up to 1.
    const auto& w = ConstructionStageWeights();
    EXPECT_EQ(w[0], 0.0f);
    EXPECT_NEAR(std::accumulate(w.begin(), w.end(), 0.0f), 1.0f, 1e-5f);
}

TEST_F(Construction, WithoutABuildTimeTheBuildingIsDoneAtOnce)
{
    _OBJECT* b = site(ROW_QUICK);
    step(b, 16, 0);
    EXPECT_EQ(b->sState, CMD_STOP);
    EXPECT_EQ(eventsOf(b), std::vector<int32_t>{EVENT_CONSTRUCTION_DONE});
    // A member (class 5) finishes without a notice and keeps the type's maximum.
    _OBJECT* m = site(ROW_MEMBER, 5);
    step(m, 31000, 3100);
    EXPECT_EQ(m->sState, CMD_STOP);
    EXPECT_TRUE(gGameEvents.records().size() == 1u) << "only the quick hall's notice";
    EXPECT_GT(m->usEnergy, 5);
}

} // namespace

// A builder's second of work adds its points; a long stall of many builders stops at the 16-bit
// limit instead of wrapping to a negative amount that would never build again.
TEST_F(Construction, BuildersPointsAddUpAndSaturate)
{
    _OBJECT* b = site();
    AddBuildPoints(b, 100);
    EXPECT_EQ(b->sBuildPoints, 100);
    b->sBuildPoints = 32700;
    AddBuildPoints(b, 100);
    EXPECT_EQ(b->sBuildPoints, 32767);
    AddBuildPoints(nullptr, 100);
}

// The groups whose units stand on a new building's site go to free spots around it, one spot
// each, none on the site nor on a unit of another group; the other units stay where they are.
TEST_F(Construction, GroupsOnTheSiteMoveToFreeSpotsAroundIt)
{
    extraCells[ROW_BARRACK] = {{98, ItemDbValue::Int(4)}};
    rewriteTypes();
    ResetComplexModels();
    testsupport::BuildingTileSets sets;
    sets.model("GROUP_HU_BARRACK", "01", 2);
    _OBJECT* barrack = make(ROW_BARRACK, CMD_INIT_BUILD, 1000.0f);
    barrack->fY = 1000.0f;
    auto unitAt = [](float x, float y) {
        _OBJECT* u = make(objtest::ROW_UNIT, CMD_STOP, x);
        u->fY = y;
        return u;
    };
    _OBJECT* onSite = unitAt(1000.0f, 1000.0f);
    _OBJECT* alsoOnSite = unitAt(1060.0f, 990.0f);
    unitAt(1400.0f, 1000.0f);                                      // beside the site
    _OBJECT* blocker = unitAt(1000.0f - 256.0f, 1000.0f - 256.0f); // on the first spot tried
    std::vector<std::tuple<_OBJECT*, int32_t, int32_t>> moves;
    auto record = [&](_OBJECT* main, int32_t x, int32_t y) { moves.emplace_back(main, x, y); };
    PlaceGroupsAround(barrack, record);
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(std::get<0>(moves[0]), onSite);
    EXPECT_EQ(std::get<0>(moves[1]), alsoOnSite);
    for (const auto& [main, x, y] : moves) {
        // Off the two-diamond site (256 x 128 around the building) and away from the blocker.
        EXPECT_TRUE(std::abs(x - 1000) >= 128 || std::abs(y - 1000) >= 64) << x << "," << y;
        EXPECT_GT(std::hypot(x - blocker->fX, y - blocker->fY), 64.0) << x << "," << y;
    }
    EXPECT_GT(std::abs(std::get<1>(moves[0]) - std::get<1>(moves[1])) +
                  std::abs(std::get<2>(moves[0]) - std::get<2>(moves[1])),
              64)
        << "one spot per group";

    // A type without a complex model has no site: nobody moves.
    moves.clear();
    _OBJECT* hall = make(ROW_HALL, CMD_INIT_BUILD, 1000.0f);
    hall->fY = 1000.0f;
    PlaceGroupsAround(hall, record);
    EXPECT_TRUE(moves.empty());
    ResetComplexModels();
}

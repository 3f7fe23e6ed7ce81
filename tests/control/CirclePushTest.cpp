// Circle push: squad circles of single units, formations and push-circle objects, the obstacles
// filed near a destination, the solver's stops, and the offset of a squad.
#include "control/CirclePush.h"
#include "control/PartyRelations.h"
#include "control/SectorGrid.h"
#include "objects/commands/CmdGroups.h"

#include "support/ObjectWorld.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

using namespace km;
using objtest::Reports;

namespace {

constexpr int16_t ROW_SOLDIER = 11; // formation type: circle 10, spacing limit 40, member spacing 100
constexpr int16_t ROW_BARE = 12;    // no circle
constexpr int16_t ROW_TIGHT = 13;   // formation type whose spacing limit is 0

class CirclePush : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        using V = ItemDbValue;
        extraCells[ROW_SOLDIER] = {{98, V::Int(3)}, {441, Floats({10.0f, 40.0f})}, {26, V::Int(100)},
                                   {31, Ints({1, 3, 5})}};
        extraCells[ROW_BARE] = {{98, V::Int(3)}};
        extraCells[ROW_TIGHT] = {{98, V::Int(3)}, {441, Floats({10.0f, 0.0f})}, {26, V::Int(100)},
                                 {31, Ints({1, 3, 5})}};
        extraCells[524][566] = Floats({1.0f, 1.0f});
        extraCells[524][451] = Floats({2.0f});
        ObjectWorld::SetUp();
        gPartyRelations.reset();
    }
    void TearDown() override
    {
        DestroyGlobalSectorGrids();
        gPartyRelations.reset();
        ObjectWorld::TearDown();
    }

    // n units of the row gathered into one command group of the given width.
    _OBJECT* squad(int16_t row, int32_t n, int16_t width, float x = 1000.0f, float y = 1000.0f, int16_t party = 1)
    {
        _OBJECT* leader = NewMain(party, row, x, y);
        for (int32_t i = 1; i < n; ++i)
            AppendCmdGroup(NewMain(party, row, x, y), leader, true, false, false);
        CCmdGroup::setAttr132(GetOrCreateCmdGroup(leader, &leader->cmdGroupMembership), width);
        return leader;
    }

    float circles[kMaxObstacleCircles][3] = {};
};

TEST_F(CirclePush, SquadCirclesOfSingleUnitsAndFormations)
{
    // A lone unit: one circle of its radius, scaled.
    _OBJECT* lone = NewMain(1, ROW_SOLDIER, 50.0f, 60.0f);
    ASSERT_EQ(CPushCircleFuncs::getSquadCircles(lone, circles, 90, 8, 50, 60, 1.5f), 1);
    EXPECT_FLOAT_EQ(circles[0][0], 50.0f);
    EXPECT_FLOAT_EQ(circles[0][1], 60.0f);
    EXPECT_FLOAT_EQ(circles[0][2], 15.0f);
    // A type without a circle writes none.
    EXPECT_EQ(CPushCircleFuncs::getSquadCircles(NewMain(1, ROW_BARE), circles, 90, 8, 0, 0, 1.0f), 0);

    // Seven members three wide: 3 x 3 slots, half width and depth 100, seven columns 33.3 apart
    // and five rows 50 apart; direction 90 lays the columns along x and the rows along +y, halved.
    _OBJECT* seven = squad(ROW_SOLDIER, 7, 3);
    ASSERT_EQ(CPushCircleFuncs::getSquadCircles(seven, circles, 90, 256, 1000, 1000, 1.0f), 35);
    struct Expect
    {
        int index;
        float x, y;
    } table[] = {{0, 900.0f, 1000.0f}, {4, 900.0f, 1100.0f}, {5, 900.0f + 100.0f / 3.0f, 1000.0f},
                 {17, 1000.0f, 1050.0f}, {34, 1100.0f, 1100.0f}};
    for (const Expect& e : table) {
        EXPECT_NEAR(circles[e.index][0], e.x, 0.01f) << e.index;
        EXPECT_NEAR(circles[e.index][1], e.y, 0.01f) << e.index;
        EXPECT_FLOAT_EQ(circles[e.index][2], 10.0f);
    }
    // Direction 0 turns the lattice a quarter: the columns now run along y (halved).
    ASSERT_EQ(CPushCircleFuncs::getSquadCircles(seven, circles, 0, 256, 1000, 1000, 1.0f), 35);
    EXPECT_NEAR(circles[0][0], 1000.0f, 0.01f);
    EXPECT_NEAR(std::fabs(circles[0][1] - 1000.0f), 50.0f, 0.01f);
}

TEST_F(CirclePush, ShallowFormationsGetTwoRows)
{
    // One row of three: depth 0, seven columns of two rows, both at 0.
    _OBJECT* row = squad(ROW_SOLDIER, 3, 3);
    ASSERT_EQ(CPushCircleFuncs::getSquadCircles(row, circles, 90, 256, 0, 0, 1.0f), 14);
    EXPECT_FLOAT_EQ(circles[0][1], 0.0f);
    EXPECT_FLOAT_EQ(circles[1][1], 0.0f);
    // Two rows of three with a spacing limit (60) above the half depth (50): five columns, rows at
    // 0 and 100 (50 on the map).
    _OBJECT* two = squad(ROW_SOLDIER, 6, 3);
    ASSERT_EQ(CPushCircleFuncs::getSquadCircles(two, circles, 90, 256, 0, 0, 1.5f), 10);
    EXPECT_FLOAT_EQ(circles[0][1], 0.0f);
    EXPECT_FLOAT_EQ(circles[1][1], 50.0f);
    // A spacing limit of 0 gives the narrowest lattice, three columns of two rows, not a fault.
    _OBJECT* tight = squad(ROW_TIGHT, 7, 3);
    ASSERT_EQ(CPushCircleFuncs::getSquadCircles(tight, circles, 90, 256, 0, 0, 1.0f), 6);
    EXPECT_FLOAT_EQ(circles[0][0], -100.0f);
    EXPECT_FLOAT_EQ(circles[5][0], 100.0f);
    EXPECT_TRUE(Reports().empty());
}

TEST_F(CirclePush, FullListsRaiseTheirTextsAndGiveNoCircles)
{
    _OBJECT* lone = NewMain(1, ROW_SOLDIER);
    circles[0][0] = 7.0f;
    EXPECT_EQ(CPushCircleFuncs::getSquadCircles(lone, circles, 90, 0, 1, 2, 1.0f), 0);
    _OBJECT* seven = squad(ROW_SOLDIER, 7, 3);
    EXPECT_EQ(CPushCircleFuncs::getSquadCircles(seven, circles, 90, 34, 1, 2, 1.0f), 0);
    ASSERT_EQ(Reports().size(), 2u);
    EXPECT_EQ(Reports()[0], "max. circles exceeded");
    EXPECT_EQ(Reports()[1], "circlePush(166) CPushCircleFuncs::getSquadCircles:\nmax. circles exceeded\nsGroup: " +
                                std::to_string(ROW_SOLDIER) + "\npos: (1,2)");
}

TEST_F(CirclePush, PushCircleObjectsGiveTheirOwnCirclesUnscaled)
{
    _OBJECT* wall = NewMain(0, kPushCircleObjectRow, 500.0f, 500.0f);
    ASSERT_TRUE(wall);
    wall->sCircleCount = 18;
    for (int8_t k = 0; k < 18; ++k) {
        wall->aCircles[k][0] = k;
        wall->aCircles[k][1] = static_cast<int8_t>(-k);
        wall->aCircles[k][2] = 2;
    }
    EXPECT_EQ(CPushCircleFuncs::getSquadCircles(wall, circles, 0, 17, 500, 500, 3.0f), 0);
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0], "circlePush(70) CPushCircleFuncs::getSquadCircles:\nmax. circles exceeded");
    ASSERT_EQ(CPushCircleFuncs::getSquadCircles(wall, circles, 0, 18, 500, 500, 3.0f), 18);
    EXPECT_FLOAT_EQ(circles[0][0], 500.0f);
    EXPECT_FLOAT_EQ(circles[0][2], 64.0f);
    EXPECT_FLOAT_EQ(circles[17][0], 500.0f + 17 * 32.0f);
    EXPECT_FLOAT_EQ(circles[17][1], 500.0f - 17 * 32.0f);
    EXPECT_FLOAT_EQ(circles[17][2], 64.0f);
}

TEST_F(CirclePush, SolverStopsWhenFreeOrWhenThePushTurnsBack)
{
    struct Case
    {
        const char* what;
        std::vector<std::array<float, 3>> obstacles;
        float endX;
        float overlap;
    } cases[] = {
        {"no overlap: no step", {{100.0f, 0.0f, 10.0f}}, 0.0f, 0.0f},
        {"one obstacle: pushed away until free", {{-20.0f, 0.0f, 20.0f}}, 40.0f, 0.0f},
        // The first step goes +x, the second meets the right wall and turns back 180 degrees: the
        // solver stops with that step made and the overlap of that pass.
        {"squeezed: stops at the reversal", {{-20.0f, 0.0f, 20.0f}, {45.0f, 0.0f, 20.0f}}, 0.0f, 25.0f},
    };
    for (const Case& c : cases) {
        float group[1][3] = {{0.0f, 0.0f, 10.0f}};
        float obstacles[4][3] = {};
        for (size_t i = 0; i < c.obstacles.size(); ++i)
            for (int k = 0; k < 3; ++k)
                obstacles[i][k] = c.obstacles[i][static_cast<size_t>(k)];
        PushCirclesApart(group, 1, obstacles, static_cast<int16_t>(c.obstacles.size()));
        EXPECT_NEAR(group[0][0], c.endX, 0.001f) << c.what;
        EXPECT_FLOAT_EQ(group[0][1], 0.0f) << c.what;
        EXPECT_FLOAT_EQ(fPushOverlap, c.overlap) << c.what;
    }
}

// Members on the obstacles' centres are pushed nowhere, so the one pass shows what was counted:
// the hit list fills at the first overlapping member of its last obstacle, and later obstacles
// and members add nothing.
TEST_F(CirclePush, TheHitListFillsAtItsLastObstaclesFirstMember)
{
    float group[3][3] = {{0.0f, 0.0f, 10.0f}, {0.0f, 0.0f, 10.0f}, {0.0f, 0.0f, 10.0f}};
    static float obstacles[300][3];
    for (auto& o : obstacles)
        o[0] = 0.0f, o[1] = 0.0f, o[2] = 10.0f;
    PushCirclesApart(group, 3, obstacles, 300);
    EXPECT_FLOAT_EQ(group[0][0], 0.0f);
    EXPECT_FLOAT_EQ(fPushOverlap, ((kMaxPushHits - 1) * 3 + 1) * 20.0f);
}

TEST_F(CirclePush, ObstaclesNearADestination)
{
    CreateGlobalSectorGrids(4096, 4096);
    CSectorGrid& objects = GetSectorGrid(SECTORS_OBJECTS);
    CSectorGrid& lastPos = GetSectorGrid(SECTORS_LASTPOS);
    _OBJECT* self = NewMain(1, ROW_SOLDIER, 1000.0f, 1000.0f);
    _OBJECT* friendly = NewMain(2, ROW_SOLDIER, 1100.0f, 1000.0f);
    _OBJECT* foes = squad(ROW_SOLDIER, 7, 3, 900.0f, 900.0f, 3);
    _OBJECT* wall = NewMain(0, kPushCircleObjectRow, 1200.0f, 1000.0f);
    wall->sCircleCount = 1;
    wall->aCircles[0][2] = 1;
    _OBJECT* far = NewMain(2, ROW_SOLDIER, 3000.0f, 3000.0f);
    for (_OBJECT* o : {self, friendly, wall, far})
        objects.addObjectRef(o);
    CCmdGroup::setLastPos(foes->cmdGroupMembership.pCmdGroup, 900, 900);
    lastPos.addGroupRef(foes);
    gPartyRelations.set(1, 3, 32);

    const int32_t box[4] = {500, 500, 1500, 1500};
    // The own goid is no obstacle; the far unit's cell lies outside the box.
    // The group at its last position comes first (the last-position grid leads in each cell),
    // scaled as a hostile group: radius and spacing limit doubled, 5 x 3 circles. The friendly
    // unit and the fixed obstacle keep their sizes.
    ASSERT_EQ(CPushCircleFuncs::getStaticCircles(box, circles, kMaxObstacleCircles, self->goid, 1, 0), 15 + 2);
    EXPECT_FLOAT_EQ(circles[0][2], 20.0f);
    EXPECT_FLOAT_EQ(circles[15][2], 10.0f);
    EXPECT_FLOAT_EQ(circles[16][2], 32.0f);
    // Without the party nothing is hostile; with the flag mobile units are left out.
    ASSERT_EQ(CPushCircleFuncs::getStaticCircles(box, circles, kMaxObstacleCircles, self->goid, 0, 0), 37);
    EXPECT_FLOAT_EQ(circles[0][2], 10.0f);
    EXPECT_EQ(CPushCircleFuncs::getStaticCircles(box, circles, kMaxObstacleCircles, self->goid, 1, 1), 2);
    EXPECT_TRUE(Reports().empty());

    // A full collection reports once and keeps what it has.
    std::vector<CSectorCell::Entry> many;
    for (int32_t key = 100000; key < 100000 + kMaxCollectedObstacles + 5; ++key)
        many.push_back({key, 1, nullptr});
    dynamic_cast<CSectorCell*>(objects.getCell(2, 2))->restore(many);
    CPushCircleFuncs::getStaticCircles(box, circles, kMaxObstacleCircles, self->goid, 1, 0);
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0], "circlePush(265) CPushCircleFuncs::getStaticCircles:\n: max. opsids exceeded");
}

TEST_F(CirclePush, SquadOffsetMovesAGroupOffAnObstacle)
{
    CreateGlobalSectorGrids(4096, 4096);
    _OBJECT* lone = NewMain(1, ROW_SOLDIER, 1000.0f, 1000.0f);
    GetSectorGrid(SECTORS_OBJECTS).addObjectRef(lone);
    // Nothing near: no offset, no overlap; the unit's own filing does not count.
    GetSquadPushOffset(lone, 90, 1000, 1000);
    EXPECT_EQ(sPushOffsetX, 0);
    EXPECT_EQ(sPushOffsetY, 0);
    EXPECT_FLOAT_EQ(fPushOverlap, 0.0f);
    // A type without a circle: a zero offset.
    GetSquadPushOffset(NewMain(1, ROW_BARE), 90, 1000, 1000);
    EXPECT_EQ(sPushOffsetX, 0);
    EXPECT_FLOAT_EQ(fPushOverlap, 0.0f);

    _OBJECT* rock = NewMain(0, kPushCircleObjectRow, 1000.0f, 1000.0f);
    rock->sCircleCount = 1;
    rock->aCircles[0][2] = 2; // radius 64
    GetSectorGrid(SECTORS_OBJECTS).addObjectRef(rock);
    _OBJECT* squadAt = squad(ROW_SOLDIER, 7, 3, 990.0f, 1000.0f);
    GetSquadPushOffset(squadAt, 90, 990, 1000);
    EXPECT_NE(sPushOffsetX, 0);
    EXPECT_FLOAT_EQ(fPushOverlap, 0.0f);
    EXPECT_TRUE(Reports().empty());
}

} // namespace

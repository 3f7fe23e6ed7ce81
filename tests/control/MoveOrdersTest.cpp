// Move orders: far moves cut into legs along the probe's route, the node sequence of one leg, the
// facing and width of formations, queued orders, dragged lines, and the formation's arrival point
// among obstacles and walls.
#include "control/CirclePush.h"
#include "control/GroupOrders.h"
#include "control/MoveOrders.h"
#include "control/RegionMap.h"
#include "control/SectorGrid.h"
#include "kmgen_lib/ProjectRand.h"
#include "kmgen_lib/geometry.h"
#include "objects/commands/CmdGroups.h"
#include "objects/commands/CmdNode.h"
#include "objects/commands/CmdProcess.h"
#include "objects/commands/Formation.h"

#include "control/CommandNodes.h"
#include "objects/ObjectModel.h"
#include "support/ObjectWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace km;

namespace {

using controltest::CommandNodes;

constexpr int16_t ROW_SQUAD = 11;  // formation type: widths 1, 3, 5; circle 10, spacing 100
constexpr int16_t ROW_SINGLE = 12; // moves alone, not in formation

class MoveOrders : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        using V = ItemDbValue;
        extraCells[ROW_SQUAD] = {{98, V::Int(3)},  {441, Floats({10.0f, 40.0f})}, {26, V::Int(100)},
                                 {31, Ints({1, 3, 5})}, {373, V::Int(48)}};
        extraCells[ROW_SINGLE] = {{98, V::Int(3)}, {441, Floats({10.0f, 40.0f})}, {373, V::Int(24)}};
        extraCells[524][566] = Floats({1.0f, 1.0f});
        extraCells[524][562] = V::Int(1000);
        ObjectWorld::SetUp();
        ResetMoveOrderHooks();
        // The probe walks a straight path of pathLength units along +x from where it stands.
        GetMoveOrderHooks().routeProbe = [this](_OBJECT* probe, int32_t, int32_t) {
            ++probes;
            if (pathLength <= 0)
                return;
            const int16_t sx = static_cast<int16_t>(probe->fX), sy = static_cast<int16_t>(probe->fY);
            const int16_t points[4] = {static_cast<int16_t>(sx + pathLength), sy, sx, sy};
            do_path_reserve(probe, 2);
            do_path_copyPoints(probe, points, 2);
        };
    }
    void TearDown() override
    {
        ResetMoveOrderHooks();
        DestroyGlobalSectorGrids();
        ObjectWorld::TearDown();
    }

    _OBJECT* squad(int16_t row, int32_t n, int16_t width, float x = 1000.0f, float y = 1000.0f)
    {
        _OBJECT* leader = NewMain(1, row, x, y);
        for (int32_t i = 1; i < n; ++i)
            AppendCmdGroup(NewMain(1, row, x + 10.0f * i, y), leader, true, false, false);
        CCmdGroup::setAttr132(GetOrCreateCmdGroup(leader, &leader->cmdGroupMembership), width);
        return leader;
    }
    static std::vector<const CCmdNode*> moves(const _OBJECT* obj)
    {
        std::vector<const CCmdNode*> out;
        for (const CCmdNode* n : CommandNodes(obj))
            if (n->sCmd == GROUPCMD_GO)
                out.push_back(n);
        return out;
    }

    int32_t pathLength = 0;
    int32_t probes = 0;
};

TEST_F(MoveOrders, FarMovesAreCutIntoLegsAlongTheProbeRoute)
{
    struct Leg
    {
        int32_t options;
        int32_t x; // offset of the leg end from the start; -1: the destination
    };
    struct Case
    {
        int32_t members;
        int32_t length;
        std::vector<Leg> legs;
    } cases[] = {
        {1, 3000, {{0, -1}}}, // a group of one: one leg, no probe
        {5, 3000, {{MOVEOPT_FIRST_LEG, 1000}, {MOVEOPT_MIDDLE_LEG, 2000}, {MOVEOPT_LAST_LEG, -1}}},
        {5, 1400, {{MOVEOPT_PATROL_CLOSE, -1}}},
        {5, 1600, {{MOVEOPT_FIRST_LEG, 1000}, {MOVEOPT_LAST_LEG, -1}}},
        {5, 800, {{MOVEOPT_PATROL_CLOSE, -1}}},
    };
    for (const Case& c : cases) {
        InitObjectStore();
        probes = 0;
        pathLength = c.length;
        _OBJECT* group = squad(ROW_SINGLE, c.members, 1, 200.0f, 1000.0f);
        CGroupOrders::addNewDestination(group, 0, 3200, 1000, 90);
        EXPECT_EQ(probes, c.members == 1 ? 0 : 1) << c.length;
        const std::vector<const CCmdNode*> go = moves(group);
        ASSERT_EQ(go.size(), c.legs.size()) << c.length;
        for (size_t i = 0; i < go.size(); ++i) {
            EXPECT_EQ(go[i]->sParamB, c.legs[i].options) << c.length << " leg " << i;
            EXPECT_EQ(go[i]->lCmdFlags & 0x280u, 0x280u);
            const int32_t x = c.legs[i].x >= 0 ? 200 + c.legs[i].x : 3200;
            EXPECT_EQ(go[i]->lDestX, x) << c.length << " leg " << i;
        }
    }
}

// Only the host routes orders: the probe of a far move takes nothing of the game's sequences, so
// the next object the host makes takes the uid, goid and random value a client gives it too.
TEST_F(MoveOrders, TheProbeOfAFarMoveLeavesTheGamesSequencesAsTheyWere)
{
    pathLength = 3000;
    _OBJECT* group = squad(ROW_SINGLE, 5, 1, 200.0f, 1000.0f);
    ProjectSeedRand(77);
    const uint32_t uid = gNextUid, random = ProjectRandState();
    const int32_t goid = gNextGoid;
    CGroupOrders::addNewDestination(group, 0, 3200, 1000, 90);
    ASSERT_EQ(probes, 1);
    EXPECT_EQ(gNextUid, uid);
    EXPECT_EQ(gNextGoid, goid);
    EXPECT_EQ(ProjectRandState(), random);
}

TEST_F(MoveOrders, UnreachableOrUnsplittableFarMoves)
{
    // The probe finds no path: nothing is added and the group keeps its orders.
    _OBJECT* group = squad(ROW_SINGLE, 5, 1, 200.0f, 1000.0f);
    CGroupCmdUtils::addSimpleCmd(GROUPCMD_WAIT, group, CMDNODE_MAIN | CMDNODE_LASTING);
    CGroupCmdUtils::commitCmd(group);
    pathLength = 0;
    CGroupOrders::addNewDestination(group, 0, 3200, 1000, 90);
    ASSERT_EQ(CommandNodes(group).size(), 1u);
    EXPECT_EQ(CommandNodes(group)[0]->sCmd, GROUPCMD_WAIT);

    // A leg length of 0 cannot split: one sequence.
    extraCells[524][562] = ItemDbValue::Int(0);
    rewriteTypes();
    pathLength = 3000;
    CGroupOrders::addNewDestination(group, 0, 3200, 1000, 90);
    const std::vector<const CCmdNode*> go = moves(group);
    ASSERT_EQ(go.size(), 1u);
    EXPECT_EQ(go[0]->sParamB, MOVEOPT_PATROL_CLOSE);
}

TEST_F(MoveOrders, OneLegOfAFormationTypeIsTheFullSequence)
{
    _OBJECT* group = squad(ROW_SQUAD, 3, 3);
    CGroupOrders::addNewDestinationEx(1000, group, 0, 1500, 0, 45);
    struct Expect
    {
        int16_t code;
        uint32_t flags;
        int16_t a;
    } table[] = {
        {GROUPCMD_ISINMOVEABLEOPMODE, 0, 0},
        {GROUPCMD_JMP_ONSTATE, 0xC, 2},
        {GROUPCMD_SWITCHALTMODE, 0x100, 0},
        {GROUPCMD_CONTINUE, 0, 0},
        {GROUPCMD_CONTINUE, 0xC2, 0},
        {GROUPCMD_WAITFOROTHERS, 0x100, 0},
        {GROUPCMD_RECOMPUTEFORMATION, 0x81E, 45},
        {GROUPCMD_ASSIGNGETROUTETIX, 0x804, 0},
        {GROUPCMD_GO, 0x2BC, 0},
        {GROUPCMD_WAITFORDISTANCE, 0x104, 48},
        {GROUPCMD_JMP_ONSTATE, 0xC, 3},
        {GROUPCMD_WAIT, 0x104, 10000},
        {GROUPCMD_JMP, 0x4, -4},
        {GROUPCMD_CONTINUE, 0x2000, 0},
    };
    const std::vector<const CCmdNode*> list = CommandNodes(group);
    ASSERT_EQ(list.size(), std::size(table));
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i]->sCmd, table[i].code) << i;
        EXPECT_EQ(list[i]->lCmdFlags, table[i].flags) << i;
        if (table[i].flags & CMDNODE_PARAM_A || table[i].code == GROUPCMD_SWITCHALTMODE) {
            EXPECT_EQ(list[i]->sParamA, table[i].a) << i;
        }
    }
    // The move keeps the options, width and facing; the group's last position and facing follow.
    const CCmdNode* go = list[8];
    EXPECT_EQ(go->sParamB, 0);
    EXPECT_EQ(go->sParamC, 3);
    EXPECT_EQ(go->sParamD, 45);
    EXPECT_EQ(go->lDestX, 1500);
    EXPECT_EQ(go->lDestY, 1000);
    const CCmdGroup* g = group->cmdGroupMembership.pCmdGroup;
    EXPECT_EQ(g->lLastX, 1500);
    EXPECT_EQ(g->lLastY, 1000);
    EXPECT_EQ(CCmdGroup::getDirection(g), 45);
    // The jump over the retry lands on the closing label.
    EXPECT_EQ(list[10]->sParamB, 0);
}

TEST_F(MoveOrders, FacingMinusOneLiesAcrossTheWay)
{
    struct Case
    {
        int32_t x, y, facing;
    } cases[] = {{1900, 1000, 0}, {1000, 1900, 270}, {100, 1000, 180}};
    for (const Case& c : cases) {
        InitObjectStore();
        _OBJECT* group = squad(ROW_SQUAD, 3, 3);
        int32_t cx = 0, cy = 0;
        CFormation::sf_getGroupCenter(group, &cx, &cy);
        const int32_t expect =
            (static_cast<int32_t>(GetAngleOfVector(static_cast<float>(c.x - cx), static_cast<float>(c.y - cy))) + 270) %
            360;
        EXPECT_NEAR(expect, c.facing, 3);
        CGroupOrders::addNewDestinationEx(c.y, group, 0, c.x, 0, -1);
        EXPECT_EQ(CCmdGroup::getDirection(group->cmdGroupMembership.pCmdGroup), expect) << c.x << "," << c.y;
        EXPECT_EQ(moves(group).at(0)->sParamD, expect);
    }
    // Keeping the facing takes the group's present one.
    InitObjectStore();
    _OBJECT* group = squad(ROW_SQUAD, 3, 3);
    CCmdGroup::setDirection(group->cmdGroupMembership.pCmdGroup, 123);
    CGroupOrders::addNewDestinationEx(1000, group, MOVEORDER_KEEP_FACING, 1500, 0, 45);
    EXPECT_EQ(moves(group).at(0)->sParamD, 123);
}

TEST_F(MoveOrders, QueuedOrdersPlanFromTheLastPositionNode)
{
    _OBJECT* group = squad(ROW_SINGLE, 3, 1);
    CGroupOrders::addNewDestinationEx(300, group, 0, 500, 0, 90);
    const size_t first = CommandNodes(group).size();
    CGroupOrders::addNewDestinationEx(700, group, MOVEORDER_QUEUE, 900, 0, 90);
    const std::vector<const CCmdNode*> list = CommandNodes(group);
    ASSERT_GT(list.size(), first);
    // The first order stays; the second's start node and move begin at the first's destination.
    const CCmdNode* start = nullptr;
    for (size_t i = first; i < list.size() && !start; ++i)
        if (list[i]->lCmdFlags == 0xC2)
            start = list[i];
    ASSERT_TRUE(start);
    EXPECT_EQ(start->lParamX, 500);
    EXPECT_EQ(start->lParamY, 300);
    ASSERT_EQ(moves(group).size(), 2u);
    EXPECT_EQ(moves(group)[1]->lParamX, 500);
    EXPECT_EQ(moves(group)[1]->lDestX, 900);
    EXPECT_EQ(moves(group)[1]->lDestY, 700);
}

TEST_F(MoveOrders, QueuedPatrolPointClosesTheLoopInstead)
{
    // A patrolling group whose order starts where it stands (1000, 1000): a queued point there
    // closes the loop.
    _OBJECT* group = squad(ROW_SINGLE, 3, 1);
    CGroupOrders::addNewDestinationEx(300, group, 0, 500, 0, 90);
    ForEachCmdMember(group, [](_OBJECT* m) { m->lCmdFlags |= CMDFLAG_PATROL; });
    const size_t before = CommandNodes(group).size();
    CGroupOrders::addNewDestinationEx(998, group, MOVEORDER_QUEUE, 1002, MOVEOPT_PATROL_CLOSE, 90);
    const std::vector<const CCmdNode*> list = CommandNodes(group);
    ASSERT_GT(list.size(), before);
    bool patrolJump = false;
    for (size_t i = before; i < list.size(); ++i) {
        patrolJump = patrolJump || list[i]->sCmd == GROUPCMD_JMP_PATROLBEGIN;
        EXPECT_NE(list[i]->lCmdFlags, 0xC2u) << "no new order start " << i;
    }
    EXPECT_TRUE(patrolJump);
    // Without the patrol flag the same point is an ordinary queued order.
    InitObjectStore();
    group = squad(ROW_SINGLE, 3, 1);
    CGroupOrders::addNewDestinationEx(300, group, 0, 500, 0, 90);
    CGroupOrders::addNewDestinationEx(998, group, MOVEORDER_QUEUE, 1002, MOVEOPT_PATROL_CLOSE, 90);
    EXPECT_EQ(moves(group).size(), 2u);
}

TEST_F(MoveOrders, DraggedLineSetsFacingAndWidth)
{
    struct Case
    {
        int32_t length;
        bool keepsWidth;
    } cases[] = {{130, true}, {131, false}, {600, false}};
    for (const Case& c : cases) {
        InitObjectStore();
        _OBJECT* group = squad(ROW_SQUAD, 5, 3);
        CGroupOrders::addFormationMove(group, 1000, 1000, 1000 + c.length, 1000);
        const int16_t computed = std::clamp<int16_t>(CFormation::sf_getRowLength(1000, 1000, 1000 + c.length, 1000, 5, 100), 1, 5);
        const int16_t width = c.keepsWidth ? 3 : computed;
        const std::vector<const CCmdNode*> go = moves(group);
        ASSERT_EQ(go.size(), 1u) << c.length;
        EXPECT_EQ(go[0]->sParamC, width) << c.length;
        EXPECT_EQ(go[0]->sParamD, 0) << c.length; // along +x: facing (90 + 270) mod 360
        EXPECT_EQ(go[0]->lDestX, 1000);
        EXPECT_EQ(go[0]->lCmdFlags & 0x2C2u, 0x2C2u);
    }
    // Without a group: nothing.
    _OBJECT* lone = NewMain(1, ROW_SQUAD);
    CGroupOrders::addFormationMove(lone, 0, 0, 500, 0);
    EXPECT_TRUE(CommandNodes(lone).empty());
}

TEST_F(MoveOrders, ArrivalPointFitsTheFormationBetweenObstacles)
{
    CreateGlobalSectorGrids(4096, 4096);
    auto rock = [](float x, float y, int8_t radius) {
        _OBJECT* r = NewMain(0, kPushCircleObjectRow, x, y);
        r->sCircleCount = 1;
        r->aCircles[0][2] = radius;
        GetSectorGrid(SECTORS_OBJECTS).addObjectRef(r);
        return r;
    };
    // A small rock at the edge of the formation: pushed a little, the offset is taken.
    rock(1130.0f, 1000.0f, 1); // radius 32 meets the column at +100 (radius 10)
    _OBJECT* group = squad(ROW_SQUAD, 5, 3, 1000.0f, 1000.0f);
    int16_t dx = 1000, dy = 1000;
    FindFreeDestinationNear(group, 90, 1000, 1000, dx, dy);
    EXPECT_LT(dx, 1000);
    EXPECT_LE(std::hypot(dx - 1000, dy - 1000), kAcceptOffset);
    EXPECT_EQ(CCmdGroup::getAttr132(group->cmdGroupMembership.pCmdGroup), 3);

    // Five abreast meet a large rock; three abreast fit where they stand.
    InitObjectStore();
    DestroyGlobalSectorGrids();
    CreateGlobalSectorGrids(4096, 4096);
    rock(2220.0f, 2000.0f, 2);
    group = squad(ROW_SQUAD, 5, 5, 2000.0f, 2000.0f);
    dx = 2000, dy = 2000;
    GetSquadPushOffset(group, 90, dx, dy);
    ASSERT_GT(std::hypot(sPushOffsetX, sPushOffsetY), kAcceptOffset);
    FindFreeDestinationNear(group, 90, 2000, 2000, dx, dy);
    EXPECT_EQ(CCmdGroup::getAttr132(group->cmdGroupMembership.pCmdGroup), 3);
    EXPECT_EQ(dx, 2000);
    EXPECT_EQ(dy, 2000);
}

TEST_F(MoveOrders, DestinationInAWalledPocketMovesToTheNearestReachedLink)
{
    // 48 x 48 cells, a closed ring of wall around cells 13-19 across four sectors.
    const int32_t cells = 48;
    std::vector<uint32_t> flags(static_cast<size_t>(cells * cells), 0);
    for (int32_t i = 12; i <= 20; ++i)
        for (int32_t j : {12, 20}) {
            flags[static_cast<size_t>(j * cells + i)] = CELL_IMPASSABLE;
            flags[static_cast<size_t>(i * cells + j)] = CELL_IMPASSABLE;
        }
    CRegionMap& map = GetSmallRegionMap();
    map.create(flags.data(), cells, cells, 256, 1);
    map.buildAll();
    map.buildLinks();
    _OBJECT* group = squad(ROW_SQUAD, 3, 3, 640.0f, 640.0f);
    ASSERT_FALSE(CanTravelByRegions(map, 640, 640, 256, 256));
    int16_t dx = 256, dy = 256;
    FindFreeDestinationNear(group, 90, 640, 640, dx, dy);
    EXPECT_TRUE(CanTravelByRegions(map, 640, 640, dx, dy)) << dx << "," << dy;
    // The nearest link outside the ring lies on a sector edge next to it.
    EXPECT_LE(std::hypot(dx - 256, dy - 256), 256.0) << dx << "," << dy;
    map.create(nullptr, 0, 0, 256, 1);
}

} // namespace

// Work orders: the node sequences of building, continuing, repairing, taking apart, harvesting
// and delivering; groups split into harvesters of their own; build orders refused before anything
// is paid or added; the work radius of the building.
#include "control/GroupOrders.h"
#include "control/MoveOrders.h"
#include "control/PartyRelations.h"
#include "control/WorkOrders.h"
#include "objects/commands/CmdGroups.h"
#include "objects/commands/CmdList.h"
#include "objects/commands/CmdNode.h"
#include "objects/commands/CmdProcess.h"
#include "objects/ObjectModel.h"
#include "objects/ops/ResNetwork.h"
#include "objects/store/ObjectRoutines.h"

#include "control/CommandNodes.h"
#include "support/ObjectWorld.h"

#include <gtest/gtest.h>

#include <vector>

using namespace km;

namespace {

// The row numbers index extraCells, which SetUp fills before the base fixture's own SetUp runs. A
// test object gets its behaviour by being created with one of these rows, so a cell changed there
// changes the expected numbers in the tests below.
constexpr int16_t ROW_HARVESTER = 11;
constexpr int16_t ROW_RESOURCE = 12;
constexpr int16_t ROW_STATION = 13; // docking offset (-32, -8)
constexpr int16_t ROW_BUILDING = 14; // work radius 100, cost 50
constexpr int16_t ROW_STORE = 15;    // storage 1000, main network
// Ties the station row to StationRequest: SetUp stores this number in the station's cell 362, and
// the requestRoutineOfHandler hook returns the routine for this number and null for others.
constexpr int32_t kStationRequest = 77;
using controltest::CommandNodes;
using controltest::Expect;
using controltest::ExpectCommandNodes;
using controltest::N;

// Answers request code 1 with the docking offset and every other code with none. The delivery test
// sees the offset added to the station's position: a station at (100, 600) gives the destination
// (68, 592).
RequestResult StationRequest(_OBJECT*, _OBJECT*, int32_t code, intptr_t)
{
    return code == 1 ? RequestResult::pair(-32, -8) : RequestResult::none();
}

// Fixture that lets orders run without real path finding or complex placement: SetUp puts lambdas
// into the hooks, and the tests steer them through the members reachable and placeable. The
// resource networks and the hooks are global, so they are reset both before and after each test.
class WorkOrders : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        using V = ItemDbValue;
        extraCells[ROW_HARVESTER] = {{98, V::Int(3)}};
        extraCells[ROW_RESOURCE] = {{98, V::Int(1)}, {1, V::Int(1000)}};
        extraCells[ROW_STATION] = {{98, V::Int(4)}, {362, V::Int(kStationRequest)}};
        extraCells[ROW_BUILDING] = {{98, V::Int(4)}, {441, V::Int(100)}, {83, V::Int(50)}};
        extraCells[ROW_STORE] = {{98, V::Int(4)}, {117, V::Int(1000)}, {107, V::Int(1)}};
        ObjectWorld::SetUp();
        // The resets come before the lambdas below are installed; run afterwards, they would
        // discard the replaced route probe.
        ResetMoveOrderHooks();
        ResetWorkOrderHooks();
        gResNetworks.clear();
        GetObjectHooks().types.requestRoutineOfHandler = [](int32_t n) -> RequestRoutine {
            return n == kStationRequest ? &StationRequest : nullptr;
        };
        // The probe finds a one-point path unless the test blocks the way.
        GetMoveOrderHooks().routeProbe = [this](_OBJECT* probe, int32_t x, int32_t y) {
            // Leaving without reserving a path is how a blocked way is simulated: the probe object
            // simply gets no points.
            if (!reachable)
                return;
            // Path points are 16-bit here, so test coordinates have to stay within the int16_t
            // range.
            const int16_t point[2] = {static_cast<int16_t>(x), static_cast<int16_t>(y)};
            do_path_reserve(probe, 1);
            do_path_copyPoints(probe, point, 1);
        };
        GetObjectHooks().cmds.do_complex_createForBuild = [this](int32_t x, int32_t y, int16_t party,
                                                                 const char*, const char*, int16_t type) {
            ++complexes;
            // The hook receives the position first, while NewMain takes party and type first. A
            // null result stands for a complex that could not be placed.
            return placeable ? NewMain(party, type, static_cast<float>(x), static_cast<float>(y)) : nullptr;
        };
    }
    void TearDown() override
    {
        // The networks hold objects of this world as members, so they are emptied before the base
        // class takes the world down.
        gResNetworks.clear();
        ResetMoveOrderHooks();
        ResetWorkOrderHooks();
        ObjectWorld::TearDown();
    }

    // Makes n harvesters of party 1 in a row, 20 apart, joined to the first one, which is
    // returned. With n = 3 and the default position they stand at x = 400, 420 and 440; with n = 1
    // nothing is appended and the unit stays alone.
    _OBJECT* group(int32_t n, float x = 400.0f, float y = 400.0f)
    {
        _OBJECT* leader = NewMain(1, ROW_HARVESTER, x, y);
        for (int32_t i = 1; i < n; ++i)
            AppendCmdGroup(NewMain(1, ROW_HARVESTER, x + 20.0f * i, y), leader, true, false, false);
        return leader;
    }
    // Party 1's main network holding the amount of the first resource kind.
    CResNetwork* network(float amount)
    {
        _OBJECT* store = NewMain(1, ROW_STORE, 900.0f, 900.0f);
        store->sState = 2;
        CResNetwork* n = gResNetworks.newNetwork();
        n->party = 1;
        n->addMember(store);
        // Sets the amount directly, so a test can compare the balance exactly after an order, such
        // as 200 - 50 = 150.
        n->amounts.amounts[0] = amount;
        return n;
    }

    // The probe lambda reads this through the captured fixture at each call, so a test can change
    // it after SetUp. The same holds for placeable.
    bool reachable = true;
    bool placeable = true;
    int32_t complexes = 0;
};

// Counted from their own positions, the two plain jumps both lead back to the first node: 4 - 4 =
// 0 and 8 - 8 = 0. Targets, destinations and ranges are not in the table; the test checks them by
// node index, so a changed order here needs those indices changed too.
const std::vector<Expect> kHarvest = {
    {GROUPCMD_GO_TORESOURCE, 0x4C2},      {GROUPCMD_WAITFORDISTANCE, 0x104, 1}, {GROUPCMD_JMP_ONSTATE, 0xC, 3, 0},
    {GROUPCMD_WAIT, 0x104, 10000},        {GROUPCMD_JMP, 0x4, -4},             {GROUPCMD_EXTRACT, 0x100},
    {GROUPCMD_JMP_ONSTATE, 0xC, 3, 0},    {GROUPCMD_WAIT, 0x104, 10000},       {GROUPCMD_JMP, 0x4, -8},
    {GROUPCMD_CONTINUE, 0},
};

// The test picks out node 5 (GO) and node 15 (GO_TOEXTRACTORSTATION) by position, so the two
// leading NOP nodes count. Nodes 8, 14 and 18 are the CONTINUE nodes with 0x2000, and the first
// two enclose the queue check and its wait of 4000.
const std::vector<Expect> kDeliver = {
    {GROUPCMD_NOP, 0},
    {GROUPCMD_NOP, 0},
    {GROUPCMD_CONTINUE, 0xC2},
    {GROUPCMD_ISINRANGE, 0x104, 500},
    {GROUPCMD_JMP_ONSTATE, 0xC, 3, 1},
    {GROUPCMD_GO, 0},
    {GROUPCMD_WAITFORDISTANCE, 0x104, 200},
    {GROUPCMD_QUEUEME, 0x100},
    {GROUPCMD_CONTINUE, 0x2000},
    {GROUPCMD_ISFIRSTINQUEUE, 0x100},
    {GROUPCMD_JMP_ONSTATE_LABEL, 0xC, 1, 1},
    {GROUPCMD_JMP_ONSTATE_LABEL, 0xC, 2, -1},
    {GROUPCMD_WAIT, 0x104, 4000},
    {GROUPCMD_JMP_LABEL, 0x4, -1},
    {GROUPCMD_CONTINUE, 0x2000},
    {GROUPCMD_GO_TOEXTRACTORSTATION, 0x4, 1},
    {GROUPCMD_WAITFORDISTANCE, 0x104, 0},
    {GROUPCMD_DELIVERRESOURCE, 0x100},
    {GROUPCMD_CONTINUE, 0x2000},
};

} // namespace

// Three harvesters ordered together end as three groups of one, the clicked one included, each
// with the whole sequence; delivery splits the same way and docks at the station's offset.
TEST_F(WorkOrders, HarvestAndDeliverySplitAGroupIntoHarvestersOfTheirOwn)
{
    _OBJECT* res = NewMain(0, ROW_RESOURCE, 700.0f, 300.0f);
    _OBJECT* station = NewMain(1, ROW_STATION, 100.0f, 600.0f);
    for (bool deliver : {false, true}) {
        _OBJECT* leader = group(3);
        std::vector<_OBJECT*> members;
        // The members are collected before the order, because the order breaks up the group and
        // the leader would no longer lead to the others.
        ForEachCmdMember(leader, [&](_OBJECT* m) { members.push_back(m); });
        // The order goes to the second member listed, to show that the whole group is served
        // whichever unit is clicked.
        _OBJECT* clicked = members[1];
        if (deliver)
            CGroupOrders::addExtractorToStation(clicked, station, 0);
        else
            CGroupOrders::addHarvest(clicked, res, 0);
        std::vector<const CCmdList*> lists;
        for (_OBJECT* m : members) {
            SCOPED_TRACE(deliver ? "delivery" : "harvest");
            // A unit on its own may be reported with size 0 or 1; both mean that it was split off.
            EXPECT_LE(GetCmdGroupSize(m), 1);
            ExpectCommandNodes(m, deliver ? kDeliver : kHarvest);
            lists.push_back(m->cmdGroupMembership.pCmdList);
            const std::vector<const CCmdNode*> got = CommandNodes(m);
            // An empty list has already failed in ExpectCommandNodes; skipping it keeps the
            // indexed checks below from reading past its end.
            if (got.empty())
                continue;
            if (deliver) {
                EXPECT_EQ(got[15]->hCmdTarget.getObject(), station);
                EXPECT_EQ(got[15]->lDestX, 100 - 32);
                EXPECT_EQ(got[15]->lDestY, 600 - 8);
                EXPECT_EQ(got[5]->lRange, 500);
            } else {
                EXPECT_EQ(got[0]->hCmdTarget.getObject(), res);
                EXPECT_EQ(got[0]->lDestX, 700);
                EXPECT_EQ(got[0]->lRange, 32);
                EXPECT_EQ(got[5]->hCmdTarget.getObject(), res);
            }
        }
        // Members sharing one list would each pass the node check above, so the list pointers
        // themselves are compared.
        EXPECT_NE(lists[0], lists[1]);
        EXPECT_NE(lists[1], lists[2]);
    }
}

// The build order creates the building, pays for it and stands off by the work radius: at least
// 128 for the build, that plus 128 for the continue order.
TEST_F(WorkOrders, BuildingOrdersStandOffByTheWorkRadius)
{
    CResNetwork* net = network(200.0f);
    _OBJECT* builder = group(1);
    _OBJECT* b = CGroupOrders::addBuildBuilding(builder, 0, ROW_BUILDING, 800, 400, false);
    ASSERT_TRUE(b);
    EXPECT_EQ(net->amounts.amounts[0], 150.0f);
    ExpectCommandNodes(builder, {
                                {GROUPCMD_CONTINUE, 0xC0},
                                {GROUPCMD_GO, 0x3C, 0, 0, 128, 192},
                                {GROUPCMD_WAITFORDISTANCE, 0x104, 1},
                                {GROUPCMD_JMP_ONSTATE, 0xC, 3, 0},
                                {GROUPCMD_WAIT, 0x104, 10000},
                                {GROUPCMD_JMP, 0x4, -4},
                                {GROUPCMD_WAIT, 0x104, 500},
                                {GROUPCMD_BUILDBUILDING, 0x104, ROW_BUILDING},
                                {GROUPCMD_WAIT, 0x104, 500},
                            });
    const std::vector<const CCmdNode*> built = CommandNodes(builder);
    ASSERT_EQ(built.size(), 9u);
    EXPECT_EQ(built[1]->hCmdTarget.getObject(), b);
    // The row's radius of 100 is raised to the minimum of 128. Builder and site share y = 400, so
    // the whole stand-off falls on x: 800 - 128 = 672.
    EXPECT_EQ(built[1]->lDestX, 800 - 128);
    EXPECT_EQ(built[7]->hCmdTarget.getObject(), b);

    _OBJECT* other = group(1, 300.0f, 400.0f);
    CGroupOrders::addContinueBuilding(other, b, 0);
    const std::vector<const CCmdNode*> cont = CommandNodes(other);
    ASSERT_EQ(cont.size(), 10u);
    EXPECT_EQ(cont[1]->sCmd, GROUPCMD_GO);
    // The continue order adds another 128 to the 128 of the build, so this unit, also at y = 400,
    // stops at 800 - 256 = 544.
    EXPECT_EQ(cont[1]->lDestX, 800 - 256);
    EXPECT_EQ(cont[7]->sCmd, GROUPCMD_BUILDBUILDING);
    EXPECT_EQ(cont[9]->sCmd, GROUPCMD_JMP_ONSTATE);
    // Counted from node 9, a step of -8 arrives at node 1, the GO checked above.
    EXPECT_EQ(cont[9]->sParamA, -8);
    EXPECT_EQ(cont[9]->sParamB, -1);
}

// Refused build orders change nothing: no payment, no building, no node.
TEST_F(WorkOrders, RefusedBuildOrdersPayAndAddNothing)
{
    struct Case
    {
        const char* what;
        float funds;
        bool reachable;
        bool placeable;
        // False makes the test add an entry for (100, 100), so the party has a list for this row
        // that lacks the ordered site (800, 400). True adds no entry, and the site is then not
        // limited.
        bool siteListed;
        bool placementPasses;
    } cases[] = {
        {"site not in the party's list", 200.0f, true, true, false, true},
        {"placement test fails", 200.0f, true, true, true, false},
        {"the probe finds no way", 200.0f, false, true, true, true},
        {"too little in the networks", 40.0f, true, true, true, true},
        {"the complex cannot be placed", 200.0f, true, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InitObjectStore();
        gResNetworks.clear();
        // Drops the site entry left by the first case, which would otherwise refuse the later
        // orders as well and hide the condition each of them is meant to test.
        g_Parties[1] = PartyRecord{};
        CResNetwork* net = network(c.funds);
        if (!c.siteListed)
            party_addBuildingRestriction(g_Parties[1], ROW_BUILDING, 100, 100);
        // The lambda refers to the current case, which lives in the array until the test ends;
        // each round installs a new one and TearDown removes the last.
        GetWorkOrderHooks().checkComplexPlacement = [&c](int16_t, int32_t, int32_t) { return c.placementPasses; };
        reachable = c.reachable;
        placeable = c.placeable;
        _OBJECT* builder = group(1);
        EXPECT_FALSE(CGroupOrders::addBuildBuilding(builder, 0, ROW_BUILDING, 800, 400, false));
        EXPECT_EQ(net->amounts.amounts[0], c.funds);
        EXPECT_TRUE(CommandNodes(builder).empty());
    }
}

// The no-payment flag builds without paying and without taking a free unit.
TEST_F(WorkOrders, NoPaymentFlagTakesNeitherFundsNorFreeUnits)
{
    // The funds of 10 are below the cost of 50, so neither order in this test could succeed by
    // paying from the network.
    CResNetwork* net = network(10.0f);
    party_addFreeUnit(1, ROW_BUILDING);
    _OBJECT* builder = group(1);
    EXPECT_TRUE(CGroupOrders::addBuildBuilding(builder, 0, ROW_BUILDING, 800, 400, true));
    EXPECT_EQ(net->amounts.amounts[0], 10.0f);
    EXPECT_EQ(party_countFreeUnits(1, ROW_BUILDING), 1);
    // Without the flag the free unit pays.
    EXPECT_TRUE(CGroupOrders::addBuildBuilding(builder, 0x20, ROW_BUILDING, 900, 400, false));
    // The balance stays at 10 while the count of free units falls from 1 to 0, which shows that
    // the free unit covered the cost.
    EXPECT_EQ(net->amounts.amounts[0], 10.0f);
    EXPECT_EQ(party_countFreeUnits(1, ROW_BUILDING), 0);
}

// The repair loop and the deconstruction as the tables give them.
TEST_F(WorkOrders, RepairAndDeconstructionSequences)
{
    _OBJECT* target = NewMain(1, ROW_BUILDING, 800.0f, 400.0f);
    _OBJECT* repairer = group(1);
    CGroupOrders::addRepairUnit(repairer, target, 0);
    ExpectCommandNodes(repairer, {
                                 {GROUPCMD_CONTINUE, 0x20C2},
                                 {GROUPCMD_SETDESTINATION_TOMOSTDAMAGEDOBJECT, 0x3C, 2, -128, 8, 2},
                                 {GROUPCMD_JMP_ONSTATE_LABEL, 0xC, 1, -1},
                                 {GROUPCMD_GO, 0x403C, 0, 0, 128, 192},
                                 {GROUPCMD_WAITFORDISTANCE, 0x104, 1},
                                 {GROUPCMD_JMP_ONSTATE, 0xC, 3, 0},
                                 {GROUPCMD_WAIT, 0x104, 10000},
                                 {GROUPCMD_JMP, 0x4, -4},
                                 {GROUPCMD_WAIT, 0x104, 500},
                                 {GROUPCMD_REPAIRUNIT, 0x100},
                                 {GROUPCMD_WAIT, 0x104, 500},
                                 {GROUPCMD_JMP_LABEL, 0x4, -1},
                                 {GROUPCMD_CONTINUE, 0x2000},
                             });
    // The goid is only known at run time, so it is checked here and not in the table, which stops
    // at the fourth parameter of this node.
    EXPECT_EQ(CommandNodes(repairer)[1]->lParamE, target->goid);

    _OBJECT* worker = group(1, 400.0f, 100.0f);
    // The expected nodes match kHarvest except at 0, a plain GO, and at 5, DECONSTRUCT in place of
    // EXTRACT; both jumps again count back to node 0.
    CGroupOrders::addDeconstruct(worker, target, 0);
    ExpectCommandNodes(worker, {
                               {GROUPCMD_GO, 0x4C2},
                               {GROUPCMD_WAITFORDISTANCE, 0x104, 1},
                               {GROUPCMD_JMP_ONSTATE, 0xC, 3, 0},
                               {GROUPCMD_WAIT, 0x104, 10000},
                               {GROUPCMD_JMP, 0x4, -4},
                               {GROUPCMD_DECONSTRUCT, 0x100},
                               {GROUPCMD_JMP_ONSTATE, 0xC, 3, 0},
                               {GROUPCMD_WAIT, 0x104, 10000},
                               {GROUPCMD_JMP, 0x4, -8},
                               {GROUPCMD_CONTINUE, 0},
                           });
    EXPECT_EQ(CommandNodes(worker)[0]->hCmdTarget.getObject(), target);
}

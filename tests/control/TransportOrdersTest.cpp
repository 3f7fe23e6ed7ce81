// Transport and area orders: boarding only the members a transporter takes, entering a hub, the
// pick-up at the middle of a route cell, the area attack's target list and area flag, and the
// short script orders appended behind a list without stopping it; the state jump's main-command
// offsets as the command step takes them.
#include "control/GroupOrders.h"
#include "control/MoveOrders.h"
#include "control/SectorGrid.h"
#include "objects/commands/CmdExecute.h"
#include "objects/commands/CmdGroups.h"
#include "objects/commands/CmdList.h"
#include "objects/commands/CmdNode.h"
#include "objects/events/ObjectTimers.h"
#include "objects/store/ObjectRoutines.h"

#include "control/CommandNodes.h"
#include "support/ObjectWorld.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace km;

namespace {

constexpr int16_t ROW_TROOPER = 11;
constexpr int16_t ROW_CARRIER = 12; // boarding distance 40, wait 700; docks at (-20, 30)
constexpr int16_t ROW_TARGET = 13;
constexpr int32_t kCarrierRequest = 78;
using controltest::CommandNodes;
using controltest::Expect;
using controltest::ExpectCommandNodes;
using controltest::N;

// The members the carrier takes: those whose number is in the set.
std::set<int16_t> g_taken;

RequestResult CarrierRequest(_OBJECT*, _OBJECT* other, int32_t code, intptr_t)
{
    if (code == 1)
        return RequestResult::pair(-20, 30);
    if (code == 8)
        return RequestResult::pair(-60, 90);
    if (code == 7)
        return RequestResult::number(other && g_taken.count(other->sObjNr) ? 1 : 0);
    return RequestResult::none();
}

class TransportOrders : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        using V = ItemDbValue;
        extraCells[ROW_TROOPER] = {{98, V::Int(3)}};
        extraCells[ROW_CARRIER] = {
            {98, V::Int(3)}, {346, Ints({4, 40, 700})}, {362, V::Int(kCarrierRequest)}};
        extraCells[ROW_TARGET] = {{98, V::Int(4)}};
        ObjectWorld::SetUp();
        ResetMoveOrderHooks();
        InstallSectorGrids();
        CreateGlobalSectorGrids(4096, 4096);
        g_taken.clear();
        GetObjectHooks().types.requestRoutineOfHandler = [](int32_t n) -> RequestRoutine {
            return n == kCarrierRequest ? &CarrierRequest : nullptr;
        };
    }
    void TearDown() override
    {
        DestroyGlobalSectorGrids();
        ResetMoveOrderHooks();
        ObjectWorld::TearDown();
    }

    std::vector<_OBJECT*> group(int32_t n, float x = 400.0f, float y = 400.0f)
    {
        std::vector<_OBJECT*> members{NewMain(1, ROW_TROOPER, x, y)};
        for (int32_t i = 1; i < n; ++i) {
            members.push_back(NewMain(1, ROW_TROOPER, x + 20.0f * i, y));
            AppendCmdGroup(members.back(), members.front(), true, false, false);
        }
        return members;
    }
};

} // namespace

// A group of four of which the carrier takes the second and fourth: those two leave and form a
// group led by the second, which gets the boarding sequence toward the docking point; the first
// and third keep their group and their orders.
TEST_F(TransportOrders, BoardingTakesOnlyTheAcceptedMembersInAGroupOfTheirOwn)
{
    _OBJECT* carrier = NewMain(1, ROW_CARRIER, 1000.5f, 600.9f);
    do_timer_start(carrier, 0, 500, true, false);
    std::vector<_OBJECT*> m = group(4);
    CGroupOrders::addWait(m[0], 300);
    const CCmdList* before = m[0]->cmdGroupMembership.pCmdList;
    g_taken = {m[1]->sObjNr, m[3]->sObjNr};

    CGroupOrders::addEnterTransporter(m[0], carrier, 0);

    EXPECT_FALSE(do_timer_isRunning(carrier, 0));
    EXPECT_EQ(GetCmdGroupSize(m[1]), 2);
    EXPECT_EQ(m[1]->cmdGroupMembership.pCmdGroupList, m[3]->cmdGroupMembership.pCmdGroupList);
    EXPECT_EQ(m[0]->cmdGroupMembership.pCmdGroupList, m[2]->cmdGroupMembership.pCmdGroupList);
    EXPECT_EQ(m[0]->cmdGroupMembership.pCmdList, before);
    ExpectCommandNodes(m[0], {{GROUPCMD_WAIT, 0x106, 300}});
    ExpectCommandNodes(m[1], {
                             {GROUPCMD_CONTINUE, 0xC2},
                             {GROUPCMD_ASSIGNGETROUTETIX, 0x804, 2},
                             {GROUPCMD_GO, 0x80},
                             {GROUPCMD_WAITFORDISTANCE, 0x104, 40},
                             {GROUPCMD_CASTEVENT, 0x104, 379},
                             {GROUPCMD_WAITFORDISTANCE, 0x104, 0},
                             {GROUPCMD_WAIT, 0x104, 700},
                             {GROUPCMD_ENTER, 0x100},
                         });
    EXPECT_EQ(m[3]->cmdGroupMembership.pCmdList, m[1]->cmdGroupMembership.pCmdList);
    const std::vector<const CCmdNode*> got = CommandNodes(m[1]);
    ASSERT_EQ(got.size(), 8u);
    EXPECT_EQ(got[0]->lDestX, 1000 - 20);
    EXPECT_EQ(got[0]->lDestY, 600 + 30);
    EXPECT_EQ(got[1]->lDestX, 980);
    EXPECT_EQ(got[2]->hCmdTarget.getObject(), carrier);
    EXPECT_EQ(got[2]->lDestX, 1000);
    EXPECT_EQ(got[2]->lDestY, 600);
    EXPECT_EQ(got[7]->hCmdTarget.getObject(), carrier);
}

// A carrier or hub that takes nobody gets nothing added and the group keeps its orders.
TEST_F(TransportOrders, NobodyTakenAddsNothing)
{
    _OBJECT* carrier = NewMain(1, ROW_CARRIER, 1000.0f, 600.0f);
    for (bool hub : {false, true}) {
        std::vector<_OBJECT*> m = group(2);
        CGroupOrders::addWait(m[0], 300);
        if (hub)
            CGroupOrders::addEnterHub(m[0], carrier, 0);
        else
            CGroupOrders::addEnterTransporter(m[0], carrier, 0);
        ExpectCommandNodes(m[0], {{GROUPCMD_WAIT, 0x106, 300}});
        EXPECT_EQ(GetCmdGroupSize(m[0]), 2);
    }
}

TEST_F(TransportOrders, EnteringAHubWalksToItsCentre)
{
    _OBJECT* hub = NewMain(1, ROW_CARRIER, 700.7f, 300.2f);
    std::vector<_OBJECT*> m = group(3);
    g_taken = {m[0]->sObjNr, m[1]->sObjNr, m[2]->sObjNr};
    CGroupOrders::addEnterHub(m[2], hub, 0);
    EXPECT_EQ(GetCmdGroupSize(m[0]), 3);
    ExpectCommandNodes(m[0], {
                             {GROUPCMD_CONTINUE, 0xC2},
                             {GROUPCMD_ASSIGNGETROUTETIX, 0x804, 1},
                             {GROUPCMD_GO, 0x80},
                             {GROUPCMD_WAITFORDISTANCE, 0x104, 50},
                             {GROUPCMD_ENTER, 0x100},
                         });
    const std::vector<const CCmdNode*> got = CommandNodes(m[0]);
    EXPECT_EQ(got[2]->hCmdTarget.getObject(), hub);
    EXPECT_EQ(got[2]->lDestX, 700);
    EXPECT_EQ(got[2]->lDestY, 300);
    EXPECT_EQ(got[4]->hCmdTarget.getObject(), hub);
}

// (100, 37) lies in the route cell whose middle is (104, 40); the carrier stops 128 short of it
// on its way from its base point and the pick-up node owns the list of the group's units.
TEST_F(TransportOrders, PickUpAtTheMiddleOfTheRouteCell)
{
    _OBJECT* carrier = NewMain(1, ROW_CARRIER, 104.0f, 600.0f);
    std::vector<_OBJECT*> m = group(3, 100.0f, 37.0f);
    int16_t bx = 0, by = 0;
    CGroupCmdUtils::getBasePos(carrier, &bx, &by);
    ASSERT_EQ(bx, 104) << "the carrier plans from its own point";
    ASSERT_GT(by, 40 + 128);
    CGroupOrders::addBeamUnitsUp(100, m[1], carrier, 37, 0);
    ExpectCommandNodes(carrier, {
                                {GROUPCMD_GO, 0x4C2},
                                {GROUPCMD_WAITFORDISTANCE, 0x104, 128},
                                {GROUPCMD_JMP_ONSTATE, 0xC, 3, 0},
                                {GROUPCMD_WAIT, 0x104, 10000},
                                {GROUPCMD_JMP, 0x4, -4},
                                {GROUPCMD_BEAMUNITSUP, 0},
                                {GROUPCMD_JMP_ONSTATE, 0xC, 4, 0},
                                {GROUPCMD_SETDESTINATION_TOFIRSTOBJECT, 0x1C, 1, -2, 128},
                                {GROUPCMD_GO_IMMEDIATE, 0},
                                {GROUPCMD_JMP, 0x4, -8},
                                {GROUPCMD_ISLASTCOMMAND, 0},
                                {GROUPCMD_JMP_ONSTATE, 0xC, 6, 0},
                                {GROUPCMD_GO_LAND, 0},
                                {GROUPCMD_WAITFORDISTANCE, 0x104, 128},
                                {GROUPCMD_JMP_ONSTATE, 0xC, 3, 0},
                                {GROUPCMD_WAIT, 0x104, 10000},
                                {GROUPCMD_JMP, 0x4, -4},
                                {GROUPCMD_CONTINUE, 0},
                            });
    const std::vector<const CCmdNode*> got = CommandNodes(carrier);
    ASSERT_EQ(got.size(), 18u);
    EXPECT_EQ(got[5]->lParamX, 104);
    EXPECT_EQ(got[5]->lParamY, 40);
    ASSERT_TRUE(got[5]->pCmdObjects);
    EXPECT_EQ(got[5]->pCmdObjects->lObjectCnt, 3);
    EXPECT_TRUE(got[5]->pCmdObjects->contains(m[0]));
    // Straight below the cell's middle: 128 short of it toward the carrier.
    EXPECT_EQ(got[0]->lDestX, 104);
    EXPECT_EQ(got[0]->lDestY, 40 + 128);
    EXPECT_EQ(got[12]->lParamX, got[0]->lDestX);
    EXPECT_EQ(got[12]->lDestY, got[0]->lDestY);
}

// Only the objects of the party and type row within the radius become targets; with the area
// flag the first node holds the circle, without it only a 0; nothing matching adds nothing.
TEST_F(TransportOrders, AreaAttackCollectsTheMatchingObjects)
{
    _OBJECT* hit1 = NewMain(2, ROW_TARGET, 1000.0f, 1000.0f);
    _OBJECT* hit2 = NewMain(2, ROW_TARGET, 1100.0f, 1000.0f);
    NewMain(3, ROW_TARGET, 1000.0f, 1050.0f);  // other party
    NewMain(2, ROW_TROOPER, 1000.0f, 1050.0f); // other row
    NewMain(2, ROW_TARGET, 1400.0f, 1000.0f);  // outside
    const std::vector<Expect> rest = {
        {GROUPCMD_JMP_ONSTATE, 0xC, 14, -1},
        {GROUPCMD_SETSECONDARYDESTINATION_TOFIRSTOBJECT, 0x1C, 1, -2, -128},
        {GROUPCMD_GO_ATTACKPOS, 0x2C2},
        {GROUPCMD_JMP_ONSTATE, 0xC, 3, 0},
        {GROUPCMD_CUTPATH, 0x4, 4000},
        {GROUPCMD_JMP, 0x4, -6},
        {GROUPCMD_WAITFORDISTANCE, 0x104, 1},
        {GROUPCMD_JMP_ONSTATE, 0xC, 3, 0},
        {GROUPCMD_WAIT, 0x104, 10000},
        {GROUPCMD_JMP, 0x4, -4},
        {GROUPCMD_CHECKFORFOE, 0},
        {GROUPCMD_ATTACK, 0x100},
        {GROUPCMD_WAIT, 0x104, 500},
        {GROUPCMD_JMP, 0x4, -14},
        {GROUPCMD_WAITFOROTHERS, 0x100},
        {GROUPCMD_CONTINUE, 0},
    };
    for (bool area : {false, true}) {
        SCOPED_TRACE(area ? "area" : "no area");
        std::vector<_OBJECT*> m = group(2);
        CGroupOrders::addNewTargets(m[0], 1000, 1000, 200, ROW_TARGET, 2, area, 0);
        std::vector<Expect> all = {area ? Expect{GROUPCMD_ASSIGNNEXTTARGET, 0x1E, 200, 1000, 1000}
                                        : Expect{GROUPCMD_ASSIGNNEXTTARGET, 0x6, 0}};
        all.insert(all.end(), rest.begin(), rest.end());
        ExpectCommandNodes(m[0], all);
        const CCmdNode* first = CommandNodes(m[0]).front();
        ASSERT_TRUE(first->pCmdObjects);
        EXPECT_EQ(first->pCmdObjects->lObjectCnt, 2);
        EXPECT_TRUE(first->pCmdObjects->contains(hit1));
        EXPECT_TRUE(first->pCmdObjects->contains(hit2));
        EXPECT_EQ(CommandNodes(m[0])[3]->lDestX, 1000);
    }
    std::vector<_OBJECT*> m = group(1);
    CGroupOrders::addWait(m[0], 300);
    CGroupOrders::addNewTargets(m[0], 1000, 1000, 200, ROW_TARGET, 4, true, 0x20);
    ExpectCommandNodes(m[0], {{GROUPCMD_WAIT, 0x106, 300}});
}

// The short orders land behind what the list holds; the group is not stopped.
TEST_F(TransportOrders, ShortOrdersAppendWithoutStopping)
{
    _OBJECT* other = NewMain(1, ROW_TROOPER, 50.0f, 50.0f);
    other->goid = 0x12345;
    struct Case
    {
        const char* what;
        void (*add)(_OBJECT* obj, _OBJECT* other);
        std::vector<Expect> nodes;
        size_t moveable = 0; // the nodes that make sure the group can move come first
    } cases[] = {
        {"fire trigger",
         [](_OBJECT* o, _OBJECT*) { CGroupOrders::addFireTrigger(o, 12); },
         {{GROUPCMD_FIRETRIGGER, 0x6, 12}}},
        {"wait",
         [](_OBJECT* o, _OBJECT*) { CGroupOrders::addWait(o, 2500); },
         {{GROUPCMD_WAIT, 0x106, 2500}}},
        {"jump without state",
         [](_OBJECT* o, _OBJECT*) { CGroupOrders::addJmpOnState(o, -2, N); },
         {{GROUPCMD_JMP_ONSTATE_MAINCMD, 0x6, -2}}},
        {"jump on state",
         [](_OBJECT* o, _OBJECT*) { CGroupOrders::addJmpOnState(o, 3, 1); },
         {{GROUPCMD_JMP_ONSTATE_MAINCMD, 0xE, 3, 1}}},
        {"end",
         [](_OBJECT* o, _OBJECT*) { CGroupOrders::addEndCommands(o); },
         {{GROUPCMD_ENDCOMMANDS, 0x102}}},
        {"wait for others",
         [](_OBJECT* o, _OBJECT*) { CGroupOrders::addWaitForOthers(o); },
         {{GROUPCMD_WAITFORDISTANCE, 0x104, 0}, {GROUPCMD_WAITFOROTHERS, 0x542}}},
        {"property",
         [](_OBJECT* o, _OBJECT*) { CGroupOrders::addSetDme(o, 7, N); },
         {{GROUPCMD_SETDME, 0x106, 7}}},
        {"property of a group",
         [](_OBJECT* o, _OBJECT*) { CGroupOrders::addSetDme(o, 7, 2); },
         {{GROUPCMD_SETDME, 0x10E, 7, 2}}},
        {"unload",
         [](_OBJECT* o, _OBJECT*) { CGroupOrders::addUnload(o); },
         {{GROUPCMD_SWITCHALTMODE, 0x106, 0},
          {GROUPCMD_WAITFORDISTANCE, 0x104, 0},
          {GROUPCMD_UNLOAD, 0x542}}},
        {"group to",
         [](_OBJECT* o, _OBJECT* q) { CGroupOrders::addGroupTo(o, q); },
         {{GROUPCMD_GROUPTO, 0x106, 0x2345, 0x1}},
         4},
        {"dodge",
         [](_OBJECT* o, _OBJECT*) { CGroupOrders::addDodgeBuildings(o); },
         {{GROUPCMD_ISLASTMOVEMENTMAINCOMMAND, 0x2},
          {GROUPCMD_JMP_ONSTATE_LABEL, 0xC, 1, 0},
          {GROUPCMD_WAITFOROTHERS, 0x100},
          {GROUPCMD_DODGEBUILDINGS, 0x800},
          {GROUPCMD_CONTINUE, 0x2000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<_OBJECT*> m = group(2);
        CGroupOrders::addWait(m[0], 300);
        m[0]->cmdGroupMembership.pCurrentCmd = m[0]->cmdGroupMembership.pCmdList->pFirst;
        c.add(m[0], other);
        EXPECT_EQ(CommandNodes(m[0]).front()->sParamA, 300);
        ExpectCommandNodes(m[0], c.nodes, 1 + c.moveable);
        EXPECT_EQ(m[0]->cmdGroupMembership.pCurrentCmd, m[0]->cmdGroupMembership.pCmdList->pFirst);
    }
}

// The jump node counts itself among the main commands: 1 and -1 stay on it, 2 reaches the next
// main command and -2 the one before; a state that does not match goes on.
TEST_F(TransportOrders, StateJumpOffsetsCountTheJumpNode)
{
    struct Case
    {
        int16_t offset;
        int16_t state;
        int32_t lands; // index of the node current afterwards; -1: not jumped
    } cases[] = {{1, 0, 2}, {2, 0, 3}, {-1, 0, 2}, {-2, 0, 1}, {2, 5, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        std::vector<_OBJECT*> m = group(1);
        CGroupOrders::addWait(m[0], 100);                       // 0 main
        CGroupCmdUtils::addWaitForTrigger(m[0], 3);             // 1 main
        CGroupOrders::addJmpOnState(m[0], c.offset, c.state);   // 2 main
        CGroupOrders::addFireTrigger(m[0], 3);                  // 3 main
        const std::vector<const CCmdNode*> list = CommandNodes(m[0]);
        CCmdNode* jump = const_cast<CCmdNode*>(list[2]);
        m[0]->cmdGroupMembership.pCurrentCmd = jump;
        m[0]->cmdGroupMembership.sCmdState = 0;
        const bool jumped = ExecuteCommand(m[0], jump);
        EXPECT_EQ(jumped, c.lands >= 0);
        if (c.lands >= 0) {
            EXPECT_EQ(m[0]->cmdGroupMembership.pCurrentCmd, list[static_cast<size_t>(c.lands)]);
        }
    }
}

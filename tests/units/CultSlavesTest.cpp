// The Cult slave: armed only while its group has a commander and it is not building, the click
// answers for hubs, transporters, sites and damaged units, a running slave that meets hostiles
// blows itself up among them, and the suicide order spreads the squad over the target's group.
#include "units/CultSlaves.h"

#include "kmgen_lib/PartyRelations.h"
#include "control/ClickHandlers.h"
#include "objects/commands/CmdGroups.h"
#include "objects/commands/CmdProcess.h"
#include "objects/store/ObjectSet.h"
#include "objects/events/ObjectTimers.h"
#include "objects/store/ObjectType.h"
#include "objects/FakeSectorGrids.h"
#include "objects/ops/GroupQueries.h"
#include "services/PartyRecord.h"
#include "units/ObjectEvents.h"
#include "units/ObjectStateOps.h"

#include "support/CellFlagMap.h"
#include "support/ObjectWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace km;

namespace {

constexpr int16_t ROW_SITE = 16; // a building slaves can build
constexpr int16_t ROW_SLAVER_FOE = 17;
constexpr int16_t kSlaveUpgrade = 50; // the upgrade that enables the slaves' suicide order

class CultSlaves : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        using V = ItemDbValue;
        extraCells[GROUP_CU_SLAVE] = {{98, V::Int(3)}, {1, V::Int(100)}, {37, Ints({ROW_SITE})}, {346, Ints({200, 30})},
                                      {355, V::Int(3)}, {94, V::Int(kSlaveUpgrade)}};
        extraCells[GROUP_CU_HUB] = {{98, V::Int(4)}, {1, V::Int(1000)}};
        extraCells[GROUP_CU_TRANSPORTER] = {{98, V::Int(3)}, {1, V::Int(500)}};
        extraCells[ROW_SITE] = {{98, V::Int(4)}, {1, V::Int(800)}};
        extraCells[ROW_SLAVER_FOE] = {{98, V::Int(3)}, {1, V::Int(100)}, {453, V::Int(1)}, {355, V::Int(3)}};
        ObjectWorld::SetUp();
        grids.install();
        for (int a = 0; a < 9; ++a)
            for (int b = 0; b < 9; ++b)
                relations[a * 9 + b] = a == b ? 16 : 1;
        relations[1 * 9 + 2] = relations[2 * 9 + 1] = 0;
        SetPartyRelationTable(9, relations);
    }
    void TearDown() override
    {
        SetPartyRelationTable(0, nullptr);
        ObjectWorld::TearDown();
    }
    static _OBJECT* make(int16_t row, float x, float y = 300.0f, int16_t party = 1)
    {
        _OBJECT* obj = NewMain(party, row, x, y);
        EXPECT_TRUE(obj);
        obj->sState = 2;
        return obj;
    }

    objtest::FakeSectorGrids grids{8, 8};
    uint8_t relations[81] = {};
};

} // namespace

TEST_F(CultSlaves, ArmedOnlyWithACommanderAndNotWhileBuilding)
{
    _OBJECT* slave = make(GROUP_CU_SLAVE, 300.0f);
    evtCuSlave(slave, EVENT_STARTED);
    EXPECT_TRUE(do_timer_isRunning(slave, 1));
    EXPECT_TRUE(do_timer_isRunning(slave, 4));
    evtCuSlave(slave, EVENT_TIMER_1);
    EXPECT_EQ(slave->sCurrentWeapon, 0) << "no commander";

    _OBJECT* commander = make(objtest::ROW_LEADER, 340.0f);
    AppendCmdGroup(slave, commander, true, true, false);
    ASSERT_EQ(GetCmdGroupLeader(slave), commander);
    evtCuSlave(slave, EVENT_TIMER_1);
    EXPECT_EQ(slave->sCurrentWeapon, GROUP_CU_SLAVE_WEAPON);
    evtCuSlave(slave, EVENT_BUILDING_ENTER);
    EXPECT_EQ(slave->sCurrentWeapon, 0) << "building puts it away";
    evtCuSlave(slave, EVENT_TIMER_1);
    EXPECT_EQ(slave->sCurrentWeapon, 0) << "and it stays away while building";
    evtCuSlave(slave, EVENT_BUILDING_LEAVE);
    evtCuSlave(slave, EVENT_TIMER_1);
    EXPECT_EQ(slave->sCurrentWeapon, GROUP_CU_SLAVE_WEAPON);
    ReleaseFromCmdGroup(slave);
    evtCuSlave(slave, EVENT_TIMER_1);
    EXPECT_EQ(slave->sCurrentWeapon, 0) << "the commander gone";
}

TEST_F(CultSlaves, ClickAnswers)
{
    _OBJECT* slave = make(GROUP_CU_SLAVE, 300.0f);
    _OBJECT* hub = make(GROUP_CU_HUB, 500.0f);
    _OBJECT* transporter = make(GROUP_CU_TRANSPORTER, 700.0f);
    _OBJECT* site = make(ROW_SITE, 900.0f);
    _OBJECT* damaged = make(ROW_SLAVER_FOE, 1100.0f);
    _OBJECT* foreign = make(GROUP_CU_HUB, 1300.0f, 300.0f, 2);
    site->lAttrs3 |= 1 << 8; // unfinished
    damaged->usEnergy = 50;
    auto answer = [&](_OBJECT* c) { return reqCuSlave(slave, c, REQ_CLICK_ORDER, 0).asInt(); };
    EXPECT_EQ(answer(hub), CLICK_ENTER_HUB);
    hub->usEnergy = 10;
    EXPECT_EQ(answer(hub), CLICK_REPAIR_OR_ENTER_HUB);
    EXPECT_EQ(answer(transporter), CLICK_ENTER_TRANSPORTER);
    transporter->usEnergy = 10;
    EXPECT_EQ(answer(transporter), CLICK_REPAIR_OR_ENTER_TRANSPORTER);
    EXPECT_EQ(answer(site), CLICK_CONTINUE_BUILDING);
    EXPECT_EQ(answer(damaged), CLICK_REPAIR_UNIT);
    EXPECT_EQ(answer(foreign), 0) << "another party's hub";
    hub->lAttrs3 |= 1 << 8;
    EXPECT_EQ(answer(hub), 0) << "an unfinished hub is no site of the slave's";
}

// A slave ordered to run (operating mode 1) hits itself when it meets hostiles within half its
// blast radius and, as it dies, blasts every hostile within the radius; one on its way and out
// of reach keeps running, and one killed while working blasts nothing.
TEST_F(CultSlaves, ARunningSlaveBlowsItselfUpAmongHostiles)
{
    testsupport::CellFlagMap open(128, 128); // the blast needs a clear line
    std::vector<_OBJECT*> blasted;
    const StateOpsServices saved = GetStateOpsServices();
    GetStateOpsServices().do_obj_hit = [&](_OBJECT* obj, int32_t, float) {
        blasted.push_back(obj);
        return true;
    };
    _OBJECT* runner = make(GROUP_CU_SLAVE, 300.0f);
    runner->sOperatingMode = 1;
    runner->sState = 20; // on its way: not idle
    runner->lCmdFlags |= 1 << 19;
    make(ROW_SLAVER_FOE, 300.0f, 900.0f, 2);
    evtCuSlave(runner, EVENT_TIMER_3);
    EXPECT_FALSE(runner->bDead || runner->usEnergy == 0) << "nothing hostile within 100";

    _OBJECT* slave = make(GROUP_CU_SLAVE, 1000.0f);
    slave->sOperatingMode = 1;
    slave->sState = 20;
    slave->lCmdFlags |= 1 << 19; // takes damage
    _OBJECT* near = make(ROW_SLAVER_FOE, 1080.0f, 300.0f, 2);
    _OBJECT* inBlast = make(ROW_SLAVER_FOE, 1000.0f, 460.0f, 2);
    make(ROW_SLAVER_FOE, 1000.0f, 700.0f, 2); // 400 away
    make(objtest::ROW_UNIT, 1020.0f, 300.0f, 1); // its own side
    evtCuSlave(slave, EVENT_TIMER_3);
    EXPECT_EQ(slave->usEnergy, 0) << "a hostile 80 away is within half of 200";
    evtCuSlave(slave, EVENT_KILLED);
    std::vector<_OBJECT*> expected{near, inBlast};
    std::sort(blasted.begin(), blasted.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(blasted, expected) << "hostiles within 200 only";

    blasted.clear();
    _OBJECT* working = make(GROUP_CU_SLAVE, 1500.0f);
    make(ROW_SLAVER_FOE, 1520.0f, 300.0f, 2);
    evtCuSlave(working, EVENT_KILLED);
    EXPECT_TRUE(blasted.empty()) << "a working slave does not blast";
    GetStateOpsServices() = saved;
}

// The suicide order needs the slave type's upgrade and a commander; without any target it answers
// 0, and a squad sent at a group of three spreads over its members in turn.
TEST_F(CultSlaves, TheSuicideOrderSpreadsTheSquadOverTheTargetsGroup)
{
    _OBJECT* commander = make(objtest::ROW_LEADER, 300.0f);
    std::vector<_OBJECT*> slaves;
    for (int i = 0; i < 4; ++i) {
        slaves.push_back(make(GROUP_CU_SLAVE, 340.0f + 40.0f * static_cast<float>(i)));
        AppendCmdGroup(slaves.back(), commander, true, true, false);
    }
    EXPECT_EQ(reqCuSlave(slaves[0], nullptr, REQ_SQUAD_ACTION, 0).asInt(), 1) << "no upgrade: nothing happens";
    EXPECT_EQ(slaves[0]->sOperatingMode, 0);
    g_Parties[1].upgradeStates.assign(1200, 0);
    g_Parties[1].upgradeStates[kSlaveUpgrade] = 2;
    EXPECT_EQ(reqCuSlave(slaves[0], nullptr, REQ_SQUAD_ACTION, 0).asInt(), 0) << "no target";

    std::vector<_OBJECT*> foes;
    for (int i = 0; i < 3; ++i) {
        foes.push_back(make(ROW_SLAVER_FOE, 1000.0f + 40.0f * static_cast<float>(i), 600.0f, 2));
        if (i > 0)
            AppendCmdGroup(foes.back(), foes.front(), true, true, false);
    }
    SetAimedOnObject(foes[0], commander);
    EXPECT_EQ(reqCuSlave(slaves[0], nullptr, REQ_SQUAD_ACTION, 0).asInt(), 1);
    std::vector<_OBJECT*> aims;
    for (_OBJECT* s : slaves) {
        EXPECT_EQ(s->sOperatingMode, 1);
        EXPECT_FALSE(s->bSelectable);
        EXPECT_TRUE(do_timer_isRunning(s, 3));
        aims.push_back(GetAimedOnObject(s));
    }
    const std::vector<_OBJECT*> group = GroupMembers(foes[0]);
    ASSERT_EQ(group.size(), 3u);
    EXPECT_EQ(aims, (std::vector<_OBJECT*>{group[0], group[1], group[2], group[0]}));
    g_Parties[1].upgradeStates.clear();
}

// The route server counts a request's time from the moment it is queued: a suicide run ordered
// late in the game is due within its short delay, not after the whole game time so far.
TEST_F(CultSlaves, ASuicideRunLateInTheGameIsDueWithinItsDelay)
{
    std::vector<int32_t> times;
    SectorGridHooks& hooks = GetObjectHooks().sectors;
    const auto savedQueue = hooks.queueRequest;
    hooks.queueRequest = [&times](const ObjRouteRequest& r) { times.push_back(r.lTime); };
    const int32_t savedTick = g_lGameTick;
    g_lGameTick = 600000;

    _OBJECT* commander = make(objtest::ROW_LEADER, 300.0f);
    std::vector<_OBJECT*> slaves;
    for (int i = 0; i < 3; ++i) {
        slaves.push_back(make(GROUP_CU_SLAVE, 340.0f + 40.0f * static_cast<float>(i)));
        AppendCmdGroup(slaves.back(), commander, true, true, false);
    }
    _OBJECT* foe = make(ROW_SLAVER_FOE, 1000.0f, 600.0f, 2);
    SetAimedOnObject(foe, commander);
    g_Parties[1].upgradeStates.assign(1200, 0);
    g_Parties[1].upgradeStates[kSlaveUpgrade] = 2;
    EXPECT_EQ(reqCuSlave(slaves[0], nullptr, REQ_SQUAD_ACTION, 0).asInt(), 1);

    ASSERT_FALSE(times.empty());
    for (int32_t t : times) {
        EXPECT_LT(t, kSlaveMaxRouteDelayMs);
        EXPECT_GE(t, -RouteRequestLead(slaves[0]));
    }
    g_Parties[1].upgradeStates.clear();
    g_lGameTick = savedTick;
    hooks.queueRequest = savedQueue;
}

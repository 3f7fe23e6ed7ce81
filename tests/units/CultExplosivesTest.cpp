// The Cult explosives and homing missiles: fuses that blow up on a fixed tick, blasts that reach
// hostiles only (and none from an unarmed siege machine), the siege machine's shield, the air
// mine's action modes, and missiles that turn one step at a time toward their target.
#include "units/CultExplosives.h"

#include "kmgen_lib/PartyRelations.h"
#include "kmgen_lib/geometry.h"
#include "objects/commands/CmdGroups.h"
#include "objects/FakeSectorGrids.h"
#include "objects/MessageSplit.h"
#include "objects/store/ObjectSet.h"
#include "objects/events/ObjectTimers.h"
#include "units/ObjectEvents.h"
#include "units/ObjectStateOps.h"

#include "support/CellFlagMap.h"
#include "support/UnitWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace km;

namespace {

constexpr int16_t ROW_SIEGE = 12;
constexpr int16_t ROW_WALLMINE = 13;
constexpr int16_t ROW_BLAST_FOE = 14;
constexpr int16_t ROW_SCOUT_MISSILE = 15; // steers every 100 ms, then every 400 ms (scout missile)
constexpr int16_t ROW_AIRMINE = 16;

class CultExplosives : public unittest::UnitWorld
{
protected:
    void SetUp() override
    {
        using V = ItemDbValue;
        const V recorder = V::Int(unittest::kRecorderHandler);
        extraCells[ROW_SIEGE] = {{98, V::Int(3)}, {1, V::Int(100)}, {346, Ints({200, 50})}, {326, recorder}};
        extraCells[ROW_WALLMINE] = {
            {98, V::Int(1)}, {1, V::Int(100)}, {346, Ints({200, 50})}, {326, recorder}};
        extraCells[ROW_BLAST_FOE] = {{98, V::Int(3)}, {1, V::Int(100)}};
        extraCells[ROW_SCOUT_MISSILE] = {{98, V::Int(2)}, {346, Ints({100, 400})}};
        extraCells[ROW_AIRMINE] = {{98, V::Int(1)}, {326, recorder}};
        UnitWorld::SetUp();
        grids.install();
        for (int a = 0; a < 9; ++a)
            for (int b = 0; b < 9; ++b)
                relations[a * 9 + b] = a == b ? '+' : '!';
        SetPartyRelationTable(9, relations);
        saved = GetStateOpsServices();
        GetStateOpsServices().do_obj_hit = [this](_OBJECT* obj, int32_t, float) {
            blasted.push_back(obj);
            return true;
        };
    }
    void TearDown() override
    {
        GetStateOpsServices() = saved;
        SetPartyRelationTable(0, nullptr);
        UnitWorld::TearDown();
    }
    static _OBJECT* unit(int16_t row, float x, float y = 300.0f, int16_t party = 1)
    {
        _OBJECT* obj = NewMain(party, row, x, y);
        EXPECT_TRUE(obj);
        obj->sState = 2;
        obj->lCmdFlags |= 1 << 19; // damageable
        return obj;
    }
    static int count(const std::vector<int32_t>& events, int32_t event)
    {
        return static_cast<int>(std::count(events.begin(), events.end(), event));
    }

    testsupport::CellFlagMap open{128, 128}; // blasts need a clear line
    objtest::FakeSectorGrids grids{8, 8};
    uint8_t relations[81] = {};
    StateOpsServices saved;
    std::vector<_OBJECT*> blasted;
};

} // namespace

// Armed through the special action, each device waits for its timer 1, then burns its fuse every
// tick of timer 0 and hits itself when the fuse comes down to 1.
TEST_F(CultExplosives, AFuseBlowsUpOnItsFixedTick)
{
    struct Case
    {
        int16_t row;
        RequestRoutine request;
        EventRoutine event;
        int ticks;
    } cases[] = {{ROW_SIEGE, &reqCuSiegemachine, &evtCuSiegemachine, 10},
                 {ROW_WALLMINE, &reqCuWallmine, &evtCuWallmine, 3}};
    for (const Case& c : cases) {
        _OBJECT* device = unit(c.row, 300.0f);
        device->usEnergy = 100;
        EXPECT_EQ(c.request(device, nullptr, REQ_ACTION_STATUS, 0).asInt(), 1);
        c.request(device, nullptr, REQ_ACTION_DO, 0);
        EXPECT_TRUE(do_timer_isRunning(device, 1)) << c.row;
        c.event(device, EVENT_TIMER_1);
        EXPECT_TRUE(do_timer_isRunning(device, 0)) << c.row;
        int ticks = 0;
        while (device->usEnergy > 0 && ticks < 20) {
            c.event(device, EVENT_TIMER_0);
            ++ticks;
        }
        EXPECT_EQ(ticks, c.ticks) << c.row;
    }
}

// The blast reaches hostiles within the radius and nothing of the device's own party; an unarmed
// siege machine is only wrecked, a wall mine always blasts.
TEST_F(CultExplosives, BlastsReachHostilesOnlyAndNeedAnArmedSiegeMachine)
{
    _OBJECT* foe = unit(ROW_BLAST_FOE, 1100.0f, 300.0f, 2);
    unit(ROW_BLAST_FOE, 1000.0f, 600.0f, 2); // 300 away
    unit(ROW_BLAST_FOE, 1050.0f, 300.0f, 1); // its own side
    _OBJECT* siege = unit(ROW_SIEGE, 1000.0f);
    evtCuSiegemachine(siege, EVENT_KILLED);
    EXPECT_TRUE(blasted.empty()) << "fuse 0";
    EXPECT_EQ(count(eventsOf(siege), EVENT_TYPE_359), 0);
    siege->sCnt[kFuseSlot] = 1;
    evtCuSiegemachine(siege, EVENT_KILLED);
    EXPECT_EQ(blasted, std::vector<_OBJECT*>{foe});
    EXPECT_EQ(count(eventsOf(siege), EVENT_TYPE_359), 1);

    blasted.clear();
    _OBJECT* mine = unit(ROW_WALLMINE, 1000.0f, 320.0f);
    evtCuWallmine(mine, EVENT_KILLED);
    EXPECT_EQ(blasted, std::vector<_OBJECT*>{foe}) << "unarmed, and still a blast";
}

// Arming an armed wall mine keeps its fuse and only raises 356 again; the siege machine's action
// arms every unarmed member of its group with 11 and leaves an armed one's fuse alone.
TEST_F(CultExplosives, ArmingArmedDevicesKeepsTheirFuses)
{
    _OBJECT* mine = unit(ROW_WALLMINE, 300.0f);
    reqCuWallmine(mine, nullptr, REQ_ACTION_DO, 0);
    do_timer_stop(mine, 1, false);
    evtCuWallmine(mine, EVENT_TIMER_0);
    ASSERT_EQ(mine->sCnt[kFuseSlot], 3);
    reqCuWallmine(mine, nullptr, REQ_ACTION_DO, 0);
    EXPECT_EQ(mine->sCnt[kFuseSlot], 3);
    EXPECT_FALSE(do_timer_isRunning(mine, 1)) << "not armed anew";
    EXPECT_EQ(count(eventsOf(mine), EVENT_TYPE_356), 2);

    _OBJECT* a = unit(ROW_SIEGE, 500.0f);
    _OBJECT* b = unit(ROW_SIEGE, 540.0f);
    AppendCmdGroup(b, a, true, true, false);
    b->sCnt[kFuseSlot] = 5;
    reqCuSiegemachine(a, nullptr, REQ_ACTION_DO, 0);
    EXPECT_EQ(a->sCnt[kFuseSlot], kSiegeFuse);
    EXPECT_EQ(b->sCnt[kFuseSlot], 5);
    EXPECT_FALSE(do_timer_isRunning(b, 1));
}

// The siege machine heading along +y (direction 0) shields with 25 across it and 70 along it (y
// halved on the map),
// against hostile shots only and never for parameter 1.
TEST_F(CultExplosives, TheSiegeMachineShieldsAgainstHostileShots)
{
    _OBJECT* siege = unit(ROW_SIEGE, 1000.0f, 1000.0f);
    siege->sDDir = 0;
    struct Case
    {
        int16_t party;
        float x1, y1, x2, y2;
        intptr_t param;
        int32_t want;
    } cases[] = {
        {2, 1000.0f, 950.0f, 1000.0f, 1050.0f, 0, 1},  // through the middle
        {2, 960.0f, 1030.0f, 1040.0f, 1030.0f, 0, 1},  // across the long segment's end (70, y halved)
        {2, 960.0f, 1040.0f, 1040.0f, 1040.0f, 0, 0},  // beyond it
        {2, 1020.0f, 950.0f, 1020.0f, 1050.0f, 0, 1},  // across the short segment only
        {2, 1030.0f, 950.0f, 1030.0f, 1050.0f, 0, 0},  // beyond its reach of 25
        {1, 1000.0f, 950.0f, 1000.0f, 1050.0f, 0, -1}, // its own party's shot
        {2, 1000.0f, 950.0f, 1000.0f, 1050.0f, 1, -1}, // parameter 1
    };
    for (const Case& c : cases) {
        _OBJECT* shot = NewMain(c.party, objtest::ROW_SHOT, c.x2, c.y2);
        ASSERT_TRUE(shot);
        shot->lnMove = CLine3D(c.x1, 2.0f * c.y1, 0.0f, c.x2, 2.0f * c.y2, 0.0f);
        const RequestResult answer = reqCuSiegemachine(siege, shot, REQ_SHOT_BLOCKED, c.param);
        if (c.want < 0)
            EXPECT_TRUE(answer.isNone()) << c.x1 << "," << c.y1;
        else
            EXPECT_EQ(answer.asInt(), c.want) << c.x1 << "," << c.y1;
    }
}

TEST_F(CultExplosives, TheAirMinesActionModes)
{
    _OBJECT* mine = unit(ROW_AIRMINE, 300.0f);
    mine->lAttrs4 |= 1 << 19;
    evtCuAirmine(mine, EVENT_STARTED);
    EXPECT_EQ(mine->sActionMode, AIRMINE_READY);
    EXPECT_FALSE(mine->lAttrs4 & (1 << 19));
    struct Step
    {
        int32_t event;
        int16_t mode;
        bool freeAim;
    } steps[] = {{EVENT_AIM_LOCKED, AIRMINE_AIMED, false},
                 {EVENT_TYPE_357, AIRMINE_FREE_AIM, true},
                 {EVENT_SHOT_LAUNCHED, AIRMINE_FIRED, false},
                 {EVENT_TYPE_396, AIRMINE_READY, false}};
    for (const Step& s : steps) {
        evtCuAirmine(mine, s.event);
        EXPECT_EQ(mine->sActionMode, s.mode) << s.event;
        EXPECT_EQ((mine->lAttrs4 & (1 << 19)) != 0, s.freeAim) << s.event;
    }
    mine->lAttrs3 |= (1 << 8) | (1 << 6); // unfinished, its aim locked
    evtCuAirmine(mine, EVENT_AIM_LOCKED);
    EXPECT_EQ(mine->sActionMode, AIRMINE_READY);
    EXPECT_FALSE(mine->lAttrs3 & (1 << 6)) << "an unfinished mine lets go of its aim";
}

// A missile leaves along its muzzle's diagonal, told to the clients; from its steering timer on it
// turns one direction step per tick toward its target and keeps its heading once the target is
// gone. The scout's missile, on course, steers at its second period.
TEST_F(CultExplosives, MissilesHomeInOneStepAtATime)
{
    net.beHost();
    for (int16_t muzzle = 0; muzzle < 4; ++muzzle) {
        _OBJECT* m = unit(ROW_SCOUT_MISSILE, 200.0f + 10.0f * muzzle, 300.0f);
        m->sMuzzleIndex = muzzle;
        net.bytes.clear();
        evtCuAirmineW1(m, EVENT_STARTED);
        const int16_t dir = static_cast<int16_t>(muzzle * 8 + 4);
        EXPECT_EQ(m->sDDir, dir);
        EXPECT_EQ(m->sADir, dir);
        EXPECT_FLOAT_EQ(m->fFlightVel[0], GetDir32Sin(dir));
        EXPECT_FLOAT_EQ(m->fFlightVel[1], 2.0f * GetDir32Cos(dir));
        EXPECT_EQ(net.bytes, le16({NETMSG_SETWEAPONDATA, m->sObjNr, 200 + 10 * muzzle, 300, dir}));
        EXPECT_TRUE(do_timer_isRunning(m, 2));
    }

    _OBJECT* missile = unit(ROW_SCOUT_MISSILE, 500.0f, 500.0f);
    _OBJECT* target = unit(ROW_BLAST_FOE, 900.0f, 500.0f, 2); // along +x: direction 8
    missile->sMuzzleIndex = 0;
    evtCuScoutW2(missile, EVENT_STARTED);
    evtCuScoutW2(missile, EVENT_TIMER_2);
    EXPECT_EQ(missile->timers[3].period, 100);
    EXPECT_EQ(missile->sCnt[0], 1);
    SetObjectTarget(missile, target);
    std::vector<int16_t> headings;
    for (int tick = 0; tick < 5; ++tick) {
        evtCuScoutW2(missile, EVENT_TIMER_3);
        headings.push_back(missile->sDDir);
    }
    EXPECT_EQ(headings, (std::vector<int16_t>{5, 6, 7, 8, 8}));
    EXPECT_EQ(missile->sCnt[0], 2);
    EXPECT_EQ(missile->timers[3].period, 400) << "the second period once on course";

    target->fX = 500.0f; // behind the missile now, and dead
    target->fY = 100.0f;
    target->bDead = 1;
    evtCuScoutW2(missile, EVENT_TIMER_3);
    EXPECT_EQ(missile->sDDir, 8) << "no live target: the heading stays";
    EXPECT_FLOAT_EQ(missile->fFlightVel[0], GetDir32Sin(8));
}

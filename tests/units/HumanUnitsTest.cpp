// Human units: tanks tick out of step, the build bot drops a partner that takes off and a repair
// target that drives away cancels the repair for the group, the bomb lays its carpet in pairs,
// the gunship switches back when worn down, and the artillery locks its aim on a ground point,
// waits charged for a loaded silo and fires it.
#include "units/HumanUnits.h"

#include "kmgen_lib/geometry.h"
#include "objects/combat/Aiming.h"
#include "objects/ops/CombatHooks.h"
#include "objects/commands/CmdGroups.h"
#include "objects/events/EventLines.h"
#include "objects/events/ObjectTimers.h"
#include "objects/ops/ObjectOps.h"
#include "objects/ops/ObjectUtilities.h"
#include "objects/ops/StateSync.h"
#include "objects/combat/WeaponStep.h"
#include "services/GameClock.h"
#include "units/FireControl.h"
#include "units/ObjectEvents.h"

#include "support/ObjectWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace km;

namespace {

constexpr int16_t ROW_TANK = 11;
constexpr int16_t ROW_BOT = 12;     // repairs with 5 a second
constexpr int16_t ROW_BOMB = 13;    // spacing 50, width 120, 300 ms between pairs
constexpr int16_t ROW_GUNSHIP = 15; // wears 10 a second, back at 30 %
constexpr int16_t ROW_ARTILLERY = 16;
constexpr int16_t ROW_DEPOT = 17;   // needs repair, may be serviced
constexpr int16_t ROW_GROUND_GUN = 18; // aims at ground points from 0 to 800 away
constexpr int32_t kArtilleryEvents = 2;

class HumanUnits : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        using V = ItemDbValue;
        extraCells[ROW_TANK] = {{98, V::Int(3)}, {346, Ints({300})}};
        extraCells[ROW_BOT] = {{98, V::Int(3)}, {442, V::Int(5)}, {6, V::Int(0)}};
        extraCells[ROW_BOMB] = {{98, V::Int(2)}, {346, Ints({50, 120, 300})}};
        extraCells[GROUP_HU_BOMB_DAMAGER] = {{98, V::Int(6)}};
        extraCells[ROW_GUNSHIP] = {{98, V::Int(3)}, {1, V::Int(100)}, {346, Ints({10, 30})}};
        extraCells[ROW_ARTILLERY] = {
            {98, V::Int(3)}, {348, V::Int(1000)}, {346, Ints({4, 1, 2})}, {326, V::Int(kArtilleryEvents)}};
        extraCells[ROW_GROUND_GUN] = {{98, V::Int(2)}, {327, V::Int(4)}, {129, Floats({0.0f, 800.0f})}};
        extraCells[ROW_DEPOT] = {{98, V::Int(4)}, {1, V::Int(400)}, {453, V::Int(1)}};
        extraCells[kSiloGroup] = {{98, V::Int(4)}};
        ObjectWorld::SetUp();
        ResetTankPhase();
        GetObjectHooks().types.eventRoutineOfHandler = [](int32_t n) -> EventRoutine {
            return n == kArtilleryEvents ? &evtHuArtillery : nullptr;
        };
    }
    void TearDown() override
    {
        ResetCombatHooks();
        ResetTankPhase();
        ObjectWorld::TearDown();
    }
    static _OBJECT* make(int16_t row, float x, float y = 300.0f, int16_t party = 1)
    {
        _OBJECT* obj = NewMain(party, row, x, y);
        EXPECT_TRUE(obj);
        obj->sState = 2;
        return obj;
    }
    static std::vector<_OBJECT*> ofRow(int16_t row)
    {
        std::vector<_OBJECT*> out;
        for (CObjectList::Node* n = gObjectList->first(); n; n = n->pNext)
            if (static_cast<_OBJECT*>(n->pObj)->sGroup == row)
                out.push_back(static_cast<_OBJECT*>(n->pObj));
        return out;
    }
};

} // namespace

// Each tank started shifts the phase by 100 ms, so that successive tanks do not search together;
// a new level starts the phase at 0 again.
TEST_F(HumanUnits, TanksStartTheirTimersOutOfStep)
{
    _OBJECT* a = make(ROW_TANK, 100.0f);
    _OBJECT* b = make(ROW_TANK, 200.0f);
    evtHuHTank(a, EVENT_STARTED);
    evtHuHTank(b, EVENT_STARTED);
    EXPECT_EQ(a->timers[0].position, 0);
    EXPECT_EQ(b->timers[0].position, 100);
    EXPECT_EQ(b->timers[1].position, 50);
    EXPECT_EQ(GetTankPhase(), 200);
    ResetTankPhase();
    _OBJECT* c = make(ROW_TANK, 300.0f);
    evtHuHTank(c, EVENT_STARTED);
    EXPECT_EQ(c->timers[0].position, 0);
}

// A build bot repairing a partner that takes off drops it and rewinds; a partner that drives 513
// away cancels the repair for every member of the repairing group.
TEST_F(HumanUnits, RepairEndsWhenThePartnerTakesOffOrDrivesAway)
{
    _OBJECT* partner = make(ROW_DEPOT, 150.0f);
    _OBJECT* bot = make(ROW_BOT, 100.0f);
    bot->sState = 7;
    bot->hBuildTarget.set(partner);
    partner->sObjHeight = partner->sObjHeightWanted = 200;
    evtHuBuildBot(bot, EVENT_TICK_SLOW);
    EXPECT_FALSE(bot->hBuildTarget.isSet());

    partner->sObjHeight = partner->sObjHeightWanted = 0;
    _OBJECT* leader = make(ROW_BOT, 100.0f, 600.0f);
    _OBJECT* second = make(ROW_BOT, 120.0f, 600.0f);
    Group({leader, second});
    for (_OBJECT* m : {leader, second}) {
        m->sState = 7;
        m->lCmdFlags = 0;
        m->hBuildTarget.set(partner);
        do_timer_start(m, 2, 1000, true, false);
    }
    partner->fX = 100.0f;
    partner->fY = 600.0f + 513.0f;
    partner->usEnergy = 100;
    evtHuBuildBot(leader, EVENT_TICK_SLOW);
    for (_OBJECT* m : {leader, second}) {
        EXPECT_EQ(m->sState, 2);
        EXPECT_NE(m->lCmdFlags & (1 << 17), 0);
        EXPECT_FALSE(do_timer_isRunning(m, 2));
    }
}

// A bomb with spacing 50 and width 120 lays two pairs: one at the impact point at once, one 50 to
// each side 300 ms later.
TEST_F(HumanUnits, ABombLaysItsCarpetInPairs)
{
    _OBJECT* bomb = make(ROW_BOMB, 400.0f, 300.0f, 2);
    bomb->sDDir = 0; // flying along +y: the carpet lies across, along x
    evtHuBomberBomb2(bomb, EVENT_HIT_PLAIN);
    const std::vector<_OBJECT*> damagers = ofRow(GROUP_HU_BOMB_DAMAGER);
    ASSERT_EQ(damagers.size(), 4u);
    std::vector<int32_t> xs;
    for (const _OBJECT* d : damagers) {
        EXPECT_EQ(d->sParty, 0);
        EXPECT_NEAR(d->fY, 300.0f, 0.5f);
        xs.push_back(static_cast<int32_t>(std::lround(d->fX)));
        const bool atImpact = std::lround(d->fX) == 400;
        EXPECT_EQ(d->timers[0].period, atImpact ? 1 : 300) << d->fX;
    }
    std::sort(xs.begin(), xs.end());
    EXPECT_EQ(xs, (std::vector<int32_t>{350, 400, 400, 450}));
}

// A gunship in its alternate mode wears 10 a second and switches back once it is at 30 of 100.
TEST_F(HumanUnits, AGunshipSwitchesBackWhenWornDown)
{
    bool switched = false;
    GetObjectHooks().cmds.hasAltModeUpgrade = [](_OBJECT*) { return true; };
    _OBJECT* ship = make(ROW_GUNSHIP, 100.0f);
    ship->usEnergy = ship->usMaxEnergy = 100;
    for (int second = 1; second <= 7 && !switched; ++second) {
        evtHuGunship(ship, EVENT_TIMER_0);
        switched = (ship->lAttrs3 & (1 << 12)) != 0;
        EXPECT_EQ(switched, ship->usEnergy <= 30) << ship->usEnergy;
    }
    EXPECT_TRUE(switched);
    EXPECT_EQ(ship->usEnergy, 30);
}

// The held artillery group charges over frames; without a loaded silo it stays charged, and the
// first silo loaded fires at the next step (269, slot 5, value 1), taking the artillery's aim.
TEST_F(HumanUnits, ArtilleryWaitsChargedForALoadedSilo)
{
    net.beHost();
    _OBJECT* silo = make(kSiloGroup, 900.0f);
    silo->sSiloState = kSiloIdle;
    g_Parties[1].sResNetwork = 0;
    GetObjectHooks().resnet.members = [silo](int16_t) { return std::vector<_OBJECT*>{silo}; };
    _OBJECT* gun = make(ROW_ARTILLERY, 100.0f);
    gun->sOperatingMode = 1;
    gun->lAttrs3 |= ATTR3_AIMPOS_LOCKED | (1 << 19); // aim locked and held
    gun->fAimX = 700.0f;
    gun->fAimY2 = 800.0f;
    g_lFrameTicks = 400;
    for (int i = 0; i < 4; ++i)
        evtHuArtillery(gun, EVENT_TICK_SLOW);
    EXPECT_EQ(gun->sCnt[0], 1000);
    EXPECT_EQ(silo->sSiloState, kSiloIdle);

    silo->sSiloState = kSiloLoaded;
    net.bytes.clear();
    evtHuArtillery(gun, EVENT_TICK_SLOW);
    EXPECT_EQ(silo->sSiloState, 1);
    EXPECT_EQ(silo->fAimX, 700.0f);
    EXPECT_EQ(silo->fAimY2, 800.0f);
    EXPECT_NE(silo->lCmdFlags & (1 << 30), 0);
    EXPECT_EQ(gun->sCnt[0], 400);
    const std::vector<uint8_t> expected = {13, 1, static_cast<uint8_t>(silo->sObjNr),
                                           static_cast<uint8_t>(silo->sObjNr >> 8), 5, 1, 0, 0, 0};
    EXPECT_EQ(net.bytes, expected);
}

// The deployed artillery's turret turns onto its ground point (down and to the side: the turn's own
// direction, y doubled, is the one that locks) and the lock starts the lock-on time. Locked, the
// aim is fixed: the standing group is held while the order lasts, charges and fires the loaded
// silo at the locked point, and the point stays. Once the order is released the turret still rests
// on it, and the group fires the next rocket there.
TEST_F(HumanUnits, ArtilleryLocksOnItsGroundPointAndFiresTheLoadedSilo)
{
    GetCombatHooks().turretStep = TurnTurret;
    _OBJECT* silo = make(kSiloGroup, 900.0f);
    silo->sSiloState = kSiloLoaded;
    g_Parties[1].sResNetwork = 0;
    GetObjectHooks().resnet.members = [silo](int16_t) { return std::vector<_OBJECT*>{silo}; };
    _OBJECT* gun = make(ROW_ARTILLERY, 100.0f);
    gun->sOperatingMode = 1;
    gun->sCurrentWeapon = ROW_GROUND_GUN;
    gun->sAimTurnTime = 100;
    gun->sADir = gun->sADWanted = 16;
    gun->lAttrs3 |= 1 << 19; // stopped: its speed is held
    do_obj_setGroundTarget(450, gun, 1, 400, false);
    g_lFrameTicks = 100;
    auto step = [gun] {
        do_timer_update(gun, g_lFrameTicks);
        do_unit_weaponStep(gun);
        do_event_fire(gun, EVENT_TICK_SLOW, false);
    };
    int steps = 0;
    while (!(gun->lAttrs3 & ATTR3_AIMPOS_LOCKED) && steps < 40) {
        step();
        ++steps;
    }
    ASSERT_TRUE(gun->lAttrs3 & ATTR3_AIMPOS_LOCKED) << "direction " << gun->sADir;
    EXPECT_EQ(gun->sADir, GetAimDirection(gun));
    EXPECT_NE(GetAimDirection(gun), VectorToDir32(300.0f, 150.0f))
        << "the point lies off the halved-y direction";
    EXPECT_TRUE(do_timer_isRunning(gun, 1)) << "the lock-on time runs";
    const float aimX = gun->fAimX, aimY2 = gun->fAimY2;
    // The lock holds the aim: the standing group is held, charges for 1 s and fires.
    for (int i = 0; i < 11 && silo->sSiloState == kSiloLoaded; ++i)
        step();
    EXPECT_TRUE(do_obj_isHeld(gun));
    for (int order = 0; order < 2; ++order) {
        SCOPED_TRACE(order == 0 ? "the order stands" : "the order is lifted");
        EXPECT_TRUE(gun->lAttrs3 & ATTR3_AIMPOS_LOCKED) << "the turret rests on the point";
        EXPECT_EQ(silo->sSiloState, kSiloIdle) << "fired";
        EXPECT_EQ(silo->fAimX, aimX);
        EXPECT_EQ(silo->fAimY2, aimY2);
        EXPECT_NE(silo->lCmdFlags & (1 << 30), 0);
        EXPECT_EQ(gun->fAimX, aimX) << "a locked point is not drawn anew";
        if (order == 1)
            break;
        silo->sSiloState = kSiloLoaded;
        silo->lCmdFlags = 0;
        do_obj_setGroundTarget(450, gun, 0, 400, false);
        for (int i = 0; i < 11 && silo->sSiloState == kSiloLoaded; ++i)
            step();
    }
}

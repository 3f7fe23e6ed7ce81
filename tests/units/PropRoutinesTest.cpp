// Effects, props and shot blockers: the snares' stagger and what a catch does once and every
// cycle, the toxic area's settings, damage, lifetime and values, pods that weaken their kin and
// burst one after the other, the plasma effect's hit, and the shot blocker that spares no party.
#include "units/PropRoutines.h"

#include "kmgen_lib/OpsIdGrid.h"
#include "kmgen_lib/PartyRelations.h"
#include "map/MapLayers.h"
#include "objects/events/ObjectGpe.h"
#include "objects/events/ObjectTimers.h"
#include "objects/FakeSectorGrids.h"
#include "objects/MessageSplit.h"
#include "objects/ops/ObjectOps.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectSet.h"
#include "units/ComplexModels.h"
#include "units/GhostBuilding.h"
#include "units/ObjectEvents.h"
#include "units/ObjectStateOps.h"

#include "support/BuildingTileSets.h"
#include "support/CellFlagMap.h"
#include "support/UnitWorld.h"
#include "units/BuildingRows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace km;

namespace {

constexpr int16_t ROW_SNARE = 12;    // reach 200
using unittest::ROW_BARRACK; // a complex building of footprint size 1
constexpr int16_t ROW_TOXIC = 13;    // radius 150, lives 3000 ms, damage 9
constexpr int16_t ROW_SETTINGS = 14; // radius 100, damage 4, lives 1500 ms, intensity 0.5
constexpr int16_t ROW_PROP_VICTIM = 15;   // column 468 of 2
constexpr int16_t ROW_SPARED = 17;   // column 468 of 1
constexpr int16_t ROW_POD = 18;      // blast 300 / 40, bleeds below 50 by 200 / 10
constexpr int16_t ROW_BLOCKER = 19;
using unittest::ROW_HQ; // what a hub's site needs within 200
constexpr int32_t kPodEvents = 9;

std::vector<int16_t>& Bursts()
{
    static std::vector<int16_t> bursts;
    return bursts;
}

// The pod's routine, with the end of each burst (its event 359) noted in order.
bool PodEvents(_OBJECT* obj, int32_t event)
{
    if (event == EVENT_TYPE_359)
        Bursts().push_back(obj->sObjNr);
    return evtPropPod(obj, event);
}

class PropRoutines : public unittest::UnitWorld
{
protected:
    void SetUp() override
    {
        using V = ItemDbValue;
        const V recorder = V::Int(unittest::kRecorderHandler);
        extraCells[ROW_SNARE] = {{98, V::Int(6)}, {346, Ints({200})}, {326, recorder}};
        extraCells[ROW_BARRACK] = {{98, V::Int(4)}, {1, V::Int(500)}, {326, recorder}};
        extraCells[ROW_TOXIC] = {{98, V::Int(6)}, {346, Ints({150, 3000, 9})}, {468, V::Int(1)}};
        extraCells[ROW_SETTINGS] = {{478, Floats({100.0f, 4.0f, 1500.0f, 0.5f})}};
        extraCells[ROW_PROP_VICTIM] = {{98, V::Int(3)}, {1, V::Int(100)}, {468, V::Int(2)}};
        extraCells[ROW_SPARED] = {{98, V::Int(3)}, {1, V::Int(100)}, {468, V::Int(1)}};
        extraCells[ROW_POD] = {{98, V::Int(5)},
                               {1, V::Int(100)},
                               {346, Ints({300, 40})},
                               {348, Ints({50, 200})},
                               {326, V::Int(kPodEvents)}};
        extraCells[ROW_BLOCKER] = {{98, V::Int(6)}};
        extraCells[GROUP_CU_HUB] = {{98, V::Int(4)}};
        extraCells[ROW_HQ] = {{98, V::Int(1)}};
        UnitWorld::SetUp();
        GetObjectHooks().types.eventRoutineOfHandler = [](int32_t n) -> EventRoutine {
            if (n == kPodEvents)
                return &PodEvents;
            return n == unittest::kRecorderHandler ? &unittest::RecordEvent : nullptr;
        };
        Bursts().clear();
        grids.install();
        ResetComplexModels();
        gMapLayers.clear();
        gMapLayers.create(4096, 4096, 0);
        ResetSnareStagger();
        for (int a = 0; a < 9; ++a)
            for (int b = 0; b < 9; ++b)
                relations[a * 9 + b] = a == b ? '+' : '!';
        SetPartyRelationTable(9, relations);
    }
    void TearDown() override
    {
        SetPartyRelationTable(0, nullptr);
        ResetComplexModels();
        gMapLayers.clear();
        DeleteOpsIdGrid();
        ResetSnareStagger();
        UnitWorld::TearDown();
    }
    static _OBJECT* at(int16_t row, float x, float y, int16_t party = 1)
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

    testsupport::BuildingTileSets sets;
    testsupport::CellFlagMap open{256, 256}; // blasts need a clear line
    objtest::FakeSectorGrids grids{16, 16};
    uint8_t relations[81] = {};
};

} // namespace

// The snares of a level start 250 ms apart, the first at once, and the 21st at once again.
TEST_F(PropRoutines, TheSnaresStartTheirCyclesStaggered)
{
    std::vector<int32_t> starts;
    for (int i = 0; i < 21; ++i) {
        _OBJECT* snare = at(ROW_SNARE, 100.0f + 10.0f * i, 100.0f);
        evtPropSnare(snare, EVENT_STARTED);
        starts.push_back(do_timer_isRunning(snare, 0) ? 0 : snare->timers[1].period);
    }
    EXPECT_EQ(starts[0], 0);
    EXPECT_EQ(starts[1], 250);
    EXPECT_EQ(starts[19], 4750);
    EXPECT_EQ(starts[20], 0);
    ResetSnareStagger();
    EXPECT_EQ(GetSnareStagger(), 0);
}

// A building whose footprint lies within the snare's reach (the y distance counted twice) is
// caught every cycle: event 450 and the renewed 6 s effect each time, the snared mark, its event
// 448 and the message once. Out of reach, the snare lets go.
TEST_F(PropRoutines, ASnaredBuildingIsMarkedOnceAndRenewedEveryCycle)
{
    sets.model("GROUP_HU_BARRACK", "01", 1);
    ASSERT_EQ(GetComplexDiamondSize(ROW_BARRACK), 1);
    net.beHost();
    _OBJECT* snare = at(ROW_SNARE, 1000.0f, 1000.0f);
    _OBJECT* caught = at(ROW_BARRACK, 1150.0f, 1000.0f);
    _OBJECT* steep = at(ROW_BARRACK, 1000.0f, 1120.0f); // 120 down counts as 240
    _OBJECT* unfinished = at(ROW_BARRACK, 900.0f, 1000.0f);
    unfinished->lAttrs3 |= 1 << 8;
    net.bytes.clear();
    for (int cycle = 0; cycle < 3; ++cycle)
        evtPropSnare(snare, EVENT_TIMER_0);
    const std::vector<int32_t> events = eventsOf(caught);
    EXPECT_EQ(count(events, EVENT_SNARED_450), 3);
    EXPECT_EQ(count(events, EVENT_SNARED_448), 1);
    EXPECT_TRUE(caught->lAttrs4 & (1 << 29));
    EXPECT_TRUE(ObjectGpeHas(caught, GPE_ATTR29));
    for (_OBJECT* o : {steep, unfinished})
        EXPECT_TRUE(eventsOf(o).empty()) << o->sObjNr;
    int attrs = 0, effects = 0;
    for (const objtest::SentMessage& m : objtest::SplitMessages(net.bytes)) {
        attrs += m.id == NETMSG_SETATTRS4;
        if (m.id == NETMSG_GPE_ADD) {
            ++effects;
            EXPECT_EQ(m.i16(0), caught->sObjNr);
            EXPECT_EQ(m.i16(2), 3);
            EXPECT_EQ(m.i32(4), 6000);
            EXPECT_EQ(m.i32(8), 0);
            EXPECT_EQ(m.i16(12), 0);
        }
    }
    EXPECT_EQ(attrs, 1);
    EXPECT_EQ(effects, 3);
    EXPECT_EQ(count(eventsOf(snare), EVENT_TYPE_356), 1);

    caught->fX = 1400.0f;
    evtPropSnare(snare, EVENT_TIMER_0);
    EXPECT_EQ(count(eventsOf(snare), EVENT_TYPE_359), 1);
    EXPECT_EQ(snare->sCnt[kSnareStateSlot], 0);
}

// Its own settings or a settings row; every second it hits what stands within its radius and
// takes poison; it dies with its lifetime unless that is -1. Its colour and value follow the
// intensity, and an intensity of 0 gives no value.
TEST_F(PropRoutines, TheToxicAreaPoisonsForItsLifetime)
{
    struct Case
    {
        int16_t settings;
        int32_t life; // column 346 [1]
        int16_t radius, damage, intensity;
        bool expires;
        int32_t value;
        uint32_t colour;
    } cases[] = {
        {0, 3000, 150, 9, 100, true, 125, 0xff005020u},
        {0, -1, 150, 9, 100, false, 125, 0xff005020u},
        {ROW_SETTINGS, 3000, 100, 4, 50, true, 250, 0xff002810u},
    };
    for (const Case& c : cases) {
        extraCells[ROW_TOXIC][346] = Ints({150, c.life, 9});
        rewriteTypes();
        _OBJECT* area = at(ROW_TOXIC, 1000.0f, 1000.0f);
        area->sCnt[kToxicSettingsSlot] = c.settings;
        evtToxicArea(area, EVENT_STARTED);
        EXPECT_EQ(area->sCnt[kToxicRadiusSlot], c.radius);
        EXPECT_EQ(area->sCnt[kToxicDamageSlot], c.damage);
        EXPECT_EQ(area->sCnt[kToxicIntensitySlot], c.intensity);
        EXPECT_EQ(do_timer_isRunning(area, 1), c.expires) << c.settings << "/" << c.life;
        EXPECT_TRUE(area->lAttrs3 & (1 << 9));
        EXPECT_EQ(reqToxicArea(area, nullptr, REQUEST_OBJECT_VALUE, 1).asInt(), c.value);
        EXPECT_EQ(static_cast<uint32_t>(reqToxicArea(area, nullptr, REQUEST_OBJECT_VALUE, 0).asInt()),
                  c.colour);
        area->bDead = 1;
    }
    _OBJECT* area = at(ROW_TOXIC, 2000.0f, 2000.0f);
    evtToxicArea(area, EVENT_STARTED);
    _OBJECT* victim = at(ROW_PROP_VICTIM, 2100.0f, 2000.0f);
    _OBJECT* spared = at(ROW_SPARED, 2050.0f, 2000.0f);
    _OBJECT* far = at(ROW_PROP_VICTIM, 2200.0f, 2000.0f);
    const uint16_t full = victim->usEnergy;
    evtToxicArea(area, EVENT_TIMER_0);
    EXPECT_EQ(victim->usEnergy, full - 9);
    EXPECT_EQ(spared->usEnergy, full);
    EXPECT_EQ(far->usEnergy, full);
    evtToxicArea(area, EVENT_TIMER_1);
    EXPECT_TRUE(area->bDead || area->bDeleteMark);

    area->sCnt[kToxicIntensitySlot] = 0;
    EXPECT_TRUE(reqToxicArea(area, nullptr, REQUEST_OBJECT_VALUE, 1).isNone()) << "no division by 0";
}

// Killing a pod blasts the hostiles around it and weakens its kin of the type down to the
// threshold; they bleed on their own ticks, die and burst in turn.
TEST_F(PropRoutines, KillingAPodWeakensItsKinWhichBleedAndBurstInTurn)
{
    std::vector<_OBJECT*> blasted;
    const StateOpsServices saved = GetStateOpsServices();
    GetStateOpsServices().do_obj_hit = [&](_OBJECT* obj, int32_t, float) {
        blasted.push_back(obj);
        return true;
    };
    _OBJECT* first = at(ROW_POD, 1000.0f, 1000.0f);
    _OBJECT* kin = at(ROW_POD, 1200.0f, 1000.0f);
    _OBJECT* farKin = at(ROW_POD, 1600.0f, 1000.0f);
    _OBJECT* foe = at(ROW_PROP_VICTIM, 1100.0f, 1000.0f, 2);
    evtPropPod(first, EVENT_STARTED);
    EXPECT_TRUE(do_timer_isRunning(first, 0));
    const uint16_t full = farKin->usEnergy;
    ASSERT_GT(full, 50);
    first->usEnergy = 0;
    do_obj_kill(first, false);
    EXPECT_EQ(blasted, std::vector<_OBJECT*>{foe});
    EXPECT_EQ(kin->usEnergy, 50) << "down to the threshold";
    EXPECT_EQ(farKin->usEnergy, full) << "beyond the blast";
    EXPECT_EQ(Bursts(), std::vector<int16_t>{first->sObjNr});

    int ticks = 0;
    while (!kin->bDead && ticks < 10) {
        evtPropPod(kin, EVENT_TIMER_0);
        ++ticks;
    }
    EXPECT_EQ(ticks, 3) << "20 a tick from 50";
    EXPECT_EQ(Bursts().size(), 2u);
    GetStateOpsServices() = saved;
}

// A pod that a pod's blast kills bursts after that blast is over, not inside it.
TEST_F(PropRoutines, PodsKilledByABlastBurstAfterIt)
{
    const StateOpsServices saved = GetStateOpsServices();
    GetStateOpsServices().do_obj_hit = [](_OBJECT* obj, int32_t, float) {
        obj->usEnergy = 0;
        do_obj_kill(obj, false);
        return true;
    };
    _OBJECT* a = at(ROW_POD, 1000.0f, 1000.0f, 1);
    _OBJECT* b = at(ROW_POD, 1100.0f, 1000.0f, 2);
    _OBJECT* c = at(ROW_POD, 1200.0f, 1000.0f, 3);
    do_obj_kill(a, false);
    EXPECT_EQ(Bursts(), (std::vector<int16_t>{a->sObjNr, b->sObjNr, c->sObjNr}));
    GetStateOpsServices() = saved;
}

// The plasma effect hits its parent once after its delay and is removed 5 s later.
TEST_F(PropRoutines, ThePlasmaEffectBurnsItsParentOnce)
{
    _OBJECT* parent = at(ROW_PROP_VICTIM, 1000.0f, 1000.0f);
    _OBJECT* plasma = at(ROW_TOXIC, 1000.0f, 1000.0f);
    plasma->hParent.set(parent);
    plasma->sCnt[kEffectValueSlot] = 30;
    const uint16_t full = parent->usEnergy;
    evtPlasmaEffect(plasma, EVENT_STARTED);
    EXPECT_FALSE(plasma->bSelectable);
    EXPECT_GE(plasma->timers[2].period, 150 - 250);
    EXPECT_LT(plasma->timers[2].period, 150 + 250);
    evtPlasmaEffect(plasma, EVENT_TIMER_2);
    EXPECT_EQ(parent->usEnergy, full - 30);
    EXPECT_TRUE(do_timer_isRunning(plasma, 0));
    evtPlasmaEffect(plasma, EVENT_TIMER_0);
    EXPECT_TRUE(plasma->bDeleteMark);
    EXPECT_EQ(reqEmpWeapon(plasma, nullptr, REQUEST_OBJECT_VALUE, 1).asInt(), 30);
    EXPECT_TRUE(reqEmpWeapon(plasma, nullptr, REQUEST_OBJECT_VALUE, 0).isNone());
}

// The shot blocker's segment of 128 either way across its heading stops every party's shots.
TEST_F(PropRoutines, AShotBlockerStopsItsOwnPartysShotsToo)
{
    _OBJECT* blocker = at(ROW_BLOCKER, 1000.0f, 1000.0f, 1);
    blocker->sDDir = 0; // the segment runs along x
    evtShotblocker(blocker, EVENT_STARTED);
    EXPECT_TRUE(blocker->lAttrs3 & (1 << 28));
    struct Case
    {
        int16_t party;
        float x;
        int32_t want;
    } cases[] = {{1, 1000.0f, 1}, {2, 1100.0f, 1}, {1, 1120.0f, 1}, {1, 1140.0f, 0}};
    for (const Case& c : cases) {
        _OBJECT* shot = NewMain(c.party, objtest::ROW_SHOT, c.x, 1050.0f);
        shot->lnMove = CLine3D(c.x, 2.0f * 950.0f, 0.0f, c.x, 2.0f * 1050.0f, 0.0f);
        EXPECT_EQ(reqShotblocker(blocker, shot, REQ_SHOT_BLOCKED, 1).asInt(), c.want)
            << c.party << " at " << c.x;
    }
}

// A ghost of a hub stays while a class-1 anchor stands near its site and vanishes on the next
// check once the anchor is gone.
TEST_F(PropRoutines, AGhostVanishesOnceItsSiteNoLongerFits)
{
    sets.model("GROUP_CU_HUB", "01", 1);
    _OBJECT* anchor = at(ROW_HQ, 1100.0f, 1000.0f);
    anchor->bSelectable = 1;
    _OBJECT* ghost = at(ROW_BLOCKER, 1000.0f, 1000.0f);
    ghost->sCnt[kGhostTypeSlot] = GROUP_CU_HUB;
    evtGhostBuilding(ghost, EVENT_STARTED);
    EXPECT_EQ(ghost->timers[0].period, 250);
    evtGhostBuilding(ghost, EVENT_TIMER_0);
    EXPECT_FALSE(ghost->bDeleteMark);
    anchor->bSelectable = 0;
    evtGhostBuilding(ghost, EVENT_TIMER_0);
    EXPECT_TRUE(ghost->bDeleteMark);
}

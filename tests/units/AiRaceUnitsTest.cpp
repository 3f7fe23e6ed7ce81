// The AI race's shields: a module absorbs as many hits as it has charges and stays out of the
// shot-blocker grid until it has recharged, turns toward a hostile shot crossing its diagonals;
// the lab's shield research installs the shields; a trooper's front shield absorbs what comes at
// its front (both sector ends included, across the wrap through 360) and lets the rest through.
#include "units/AiRaceUnits.h"

#include "control/ClickHandlers.h"
#include "control/SectorGrid.h"
#include "kmgen_lib/PartyRelations.h"
#include "kmgen_lib/geometry.h"
#include "map/FogOfWarMap.h"
#include "objects/combat/Damage.h"
#include "objects/events/ObjectGpe.h"
#include "objects/events/EventLines.h"
#include "objects/store/ObjectSet.h"
#include "objects/events/ObjectTimers.h"
#include "objects/ops/StateSync.h"
#include "units/HandlerTable.h"
#include "units/ObjectEvents.h"
#include "units/ObjectHit.h"

#include "support/AiRaceRows.h"
#include "support/ObjectWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <functional>
#include <vector>

using namespace km;
using namespace testsupport;

namespace {

struct Raised
{
    int16_t objNr;
    int32_t event;
    bool operator==(const Raised&) const = default;
};
std::vector<Raised> g_raised;
constexpr int16_t kArmourRow = 20;            // takes damage kind 0 in full
constexpr int16_t kGreedyHeavyRow = 21;       // heals 1e30 per point drained
constexpr int16_t kFarSightedStalkerRow = 22; // reveals a million around itself
// The binding's own lookup, which the recorder hands every event on to.
std::function<EventRoutine(int32_t)> g_realEvents;

bool RecordAndRun(_OBJECT* obj, int32_t event)
{
    g_raised.push_back({obj->sObjNr, event});
    const EventRoutine routine = g_realEvents ? g_realEvents(g_ItemDb.getInt(obj->sGroup, 326)) : nullptr;
    return routine ? routine(obj, event) : true;
}

class AiRaceUnits : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        for (const auto& [row, cells] : AiRaceRows())
            extraCells[static_cast<size_t>(row)] = cells;
        extraCells[objtest::ROW_SHOT][138] = ItemDbValue::Int(0);
        extraCells[AI_ROW_TROOPER][144] = ItemDbValue::Int(kArmourRow);
        extraCells[AI_ROW_MODULE][144] = ItemDbValue::Int(kArmourRow);
        extraCells[kArmourRow][145] = ItemDbValue::Float(1.0f);
        extraCells[kGreedyHeavyRow] = extraCells[AI_ROW_HEAVY];
        extraCells[kGreedyHeavyRow][346] =
            ItemDbValue::List({ItemDbValue::Int(200), ItemDbValue::Int(5), ItemDbValue::Float(1e30f)});
        extraCells[kFarSightedStalkerRow] = extraCells[AI_ROW_STALKER];
        extraCells[kFarSightedStalkerRow][346] = IntList({50, 1000000});
        extraCells[objtest::ROW_UNIT][144] = ItemDbValue::Int(kArmourRow);
        // Plain units answer true to every event; the recorder sees them.
        extraCells[objtest::ROW_UNIT][326] = Handler("fn:(bool)evtAIHaymakerToxicShot(_OBJECT*,long)");
        ObjectWorld::SetUp();
        InstallObjectTypeHandlers();
        InstallAiRaceUnits();
        g_realEvents = GetObjectHooks().types.eventRoutineOfHandler;
        GetObjectHooks().types.eventRoutineOfHandler = [](int32_t) -> EventRoutine { return &RecordAndRun; };
        InstallSectorGrids();
        CreateGlobalSectorGrids(4096, 4096);
        relations.fill(0); // every two parties hostile
        for (int p = 0; p < 9; ++p)
            relations[static_cast<size_t>(p * 9 + p)] = 16;
        SetPartyRelationTable(9, relations.data());
        g_raised.clear();
    }
    void TearDown() override
    {
        SetPartyRelationTable(0, nullptr);
        DestroyGlobalSectorGrids();
        ForgetHandlerRoutines();
        g_realEvents = nullptr;
        ObjectWorld::TearDown();
    }

    static _OBJECT* make(int16_t row, float x, float y, int16_t party = 1)
    {
        _OBJECT* obj = NewMain(party, row, x, y);
        EXPECT_TRUE(obj);
        obj->sState = 2;
        obj->lCmdFlags |= CMDFLAG_TAKES_DAMAGE;
        obj->usEnergy = obj->usMaxEnergy = 100;
        return obj;
    }
    // A shot of the party flying from (x1, y1) to (x2, y2) on the map (its flight line counts y twice).
    static _OBJECT* shot(float x1, float y1, float x2, float y2, int16_t party = 2)
    {
        _OBJECT* s = NewMain(party, objtest::ROW_SHOT, x2, y2);
        EXPECT_TRUE(s);
        s->lnMove = CLine3D(x1, 2.0f * y1, 0.0f, x2, 2.0f * y2, 0.0f);
        return s;
    }
    static bool inShieldGrid(const _OBJECT* obj)
    {
        const SectorPos at = GetSectorFilingPos(obj);
        const CSectorObjectSet* set = GetSectorGrid(SECTORS_SHARED).getObjectSetAt(at.x, at.y);
        if (!set)
            return false;
        const auto& members = set->members();
        return std::any_of(members.begin(), members.end(),
                           [obj](const CObjHandle& h) { return h.getObject() == obj; });
    }
    static int count(const _OBJECT* obj, int32_t event)
    {
        return static_cast<int>(std::count(g_raised.begin(), g_raised.end(), Raised{obj->sObjNr, event}));
    }

    std::array<uint8_t, 81> relations{};
};

} // namespace

// With the shield upgrade a finished module installs its shield; after the recharge it holds 3
// charges and stands in the shot-blocker grid. Three splash hits are absorbed (494 each, no
// damage), the third drops the shield and takes it out of the grid, the fourth hit does damage,
// and the next recharge puts it back.
TEST_F(AiRaceUnits, AModuleAbsorbsItsChargesThenDropsItsShieldUntilTheRecharge)
{
    g_Parties[1].upgradeStates.assign(1000, 0);
    g_Parties[1].upgradeStates[UPGRADE_AI_SHIELD] = 2;
    _OBJECT* module = make(AI_ROW_MODULE, 1000.0f, 1000.0f);
    do_event_fire(module, EVENT_BUILT, false);
    EXPECT_EQ(module->sCnt[0], 1) << "shield installed";
    EXPECT_FALSE(inShieldGrid(module));
    do_timer_update(module, 3000);
    EXPECT_EQ(module->sCnt[1], 1);
    EXPECT_EQ(module->sCnt[2], 3);
    EXPECT_TRUE(inShieldGrid(module));

    for (int hit = 1; hit <= 3; ++hit) {
        do_obj_hit(30, 0, nullptr, module, 2, 1.0f);
        EXPECT_EQ(module->usEnergy, 100) << "hit " << hit;
        EXPECT_EQ(count(module, EVENT_HIT_ABSORBED), hit);
        EXPECT_EQ(inShieldGrid(module), hit < 3) << "hit " << hit;
    }
    EXPECT_EQ(module->sCnt[1], 0);
    EXPECT_EQ(count(module, EVENT_TYPE_357), 1);
    do_obj_hit(30, 0, nullptr, module, 2, 1.0f);
    EXPECT_EQ(module->usEnergy, 70);
    EXPECT_EQ(count(module, EVENT_HIT_ABSORBED), 3);

    do_timer_update(module, 2999);
    EXPECT_FALSE(inShieldGrid(module));
    do_timer_update(module, 1);
    EXPECT_TRUE(inShieldGrid(module));
    EXPECT_EQ(module->sCnt[2], 3);

    // Not operational any more: the shield drops (358) and the recharge stops.
    do_event_fire(module, EVENT_NOT_OPERATIONAL, false);
    EXPECT_FALSE(inShieldGrid(module));
    EXPECT_EQ(count(module, EVENT_TYPE_358), 1);
    EXPECT_FALSE(do_timer_isRunning(module, 0));
}

// The lab's shield research reaches the party's finished modules only.
TEST_F(AiRaceUnits, TheShieldResearchInstallsTheShieldsOfThePartysFinishedModules)
{
    _OBJECT* lab = make(AI_ROW_LAB, 500.0f, 500.0f);
    _OBJECT* finished = make(AI_ROW_MODULE, 600.0f, 500.0f);
    _OBJECT* unfinished = make(AI_ROW_MODULE, 700.0f, 500.0f);
    unfinished->lAttrs3 |= 1 << 8;
    _OBJECT* foreign = make(AI_ROW_MODULE, 800.0f, 500.0f, 2);
    lab->sBuildExtra = 980;
    do_event_fire(lab, 389, false);
    EXPECT_EQ(finished->sCnt[0], 0) << "another research";
    lab->sBuildExtra = UPGRADE_AI_SHIELD;
    do_event_fire(lab, 389, false);
    EXPECT_EQ(finished->sCnt[0], 1);
    EXPECT_TRUE(do_timer_isRunning(finished, 0));
    EXPECT_EQ(unfinished->sCnt[0], 0);
    EXPECT_EQ(foreign->sCnt[0], 0);
}

// A hostile shot whose line crosses one of the module's diagonals turns all four directions toward
// the point 100 back from the line's end, and the host tells the clients (108: object, direction).
TEST_F(AiRaceUnits, AModuleTurnsTowardAHostileShotCrossingItsDiagonals)
{
    net.beHost();
    _OBJECT* module = make(AI_ROW_MODULE, 1000.0f, 1000.0f);
    struct Case
    {
        const char* what;
        float x1, y1, x2, y2;
        int16_t party;
        intptr_t param;
        int32_t answer;
    };
    const Case cases[] = {
        {"along +x through the centre", 700.0f, 1000.0f, 1300.0f, 1000.0f, 2, 0, 1},
        {"parameter 1", 700.0f, 1000.0f, 1300.0f, 1000.0f, 2, 1, 0},
        {"own party", 700.0f, 1000.0f, 1300.0f, 1000.0f, 1, 0, 0},
        {"passes above the diagonals' ends", 700.0f, 960.0f, 1300.0f, 960.0f, 2, 0, 0},
        {"stops short", 700.0f, 1000.0f, 900.0f, 1000.0f, 2, 0, 0},
    };
    for (const Case& c : cases) {
        _OBJECT* s = shot(c.x1, c.y1, c.x2, c.y2, c.party);
        module->sDDir = module->sADir = 3;
        net.bytes.clear();
        EXPECT_EQ(reqAiModule(module, s, REQ_SHOT_BLOCKED, c.param).asInt(), c.answer) << c.what;
        EXPECT_EQ(net.bytes.empty(), c.answer == 0) << c.what;
    }
    // The first case's point 100 back from the end is (1200, 1000): straight along +x, direction 8.
    _OBJECT* s = shot(700.0f, 1000.0f, 1300.0f, 1000.0f);
    net.bytes.clear();
    ASSERT_EQ(reqAiModule(module, s, REQ_SHOT_BLOCKED, 0).asInt(), 1);
    for (int16_t d : {module->sDDir, module->sDDWanted, module->sADir, module->sADWanted})
        EXPECT_EQ(d, 8);
    const std::vector<uint8_t> expected = {
        108, 0, static_cast<uint8_t>(module->sObjNr), static_cast<uint8_t>(module->sObjNr >> 8), 8, 0};
    EXPECT_EQ(net.bytes, expected);

    // Requests 61 and 62 while the shield is down and up.
    EXPECT_EQ(reqAiModule(module, nullptr, REQ_ABSORB_HIT_2, 0).asInt(), 0);
    module->sCnt[1] = 1;
    EXPECT_EQ(reqAiModule(module, nullptr, REQ_ABSORB_HIT_2, 0).asInt(), 1);
    EXPECT_EQ(reqAiModule(module, nullptr, REQ_ABSORB_HIT_1, 0).asInt(), 0);
    EXPECT_EQ(reqAiModule(module, nullptr, REQ_ABSORB_HIT_1, 5).asInt(), 1);
}

// The trooper faces direction 0 (its shield along direction 8, angle 90): lines whose angle lies
// from 100 to 260 come at its front. Facing direction 16 the sector runs from 280 through 360 to 80.
TEST_F(AiRaceUnits, ATroopersShieldFacesLinesComingAtItsFront)
{
    _OBJECT* trooper = make(AI_ROW_TROOPER, 1000.0f, 1000.0f);
    trooper->sOperatingMode = 1;
    do_event_fire(trooper, EVENT_MODE_APPLIED, false);
    ASSERT_TRUE(inShieldGrid(trooper));
    struct Case
    {
        int16_t facing;
        int angle;
        bool faces;
    };
    const Case cases[] = {
        {0, 180, true},   {0, 100, true},  {0, 260, true},   {0, 99, false},  {0, 261, false},
        {0, 0, false},    {0, 90, false},  {16, 0, true},    {16, 280, true}, {16, 80, true},
        {16, 279, false}, {16, 81, false}, {16, 180, false},
    };
    for (const Case& c : cases) {
        trooper->sDDir = c.facing;
        const float dx = SinDeg(static_cast<float>(c.angle)) * 100.0f;
        const float dy = CosDeg(static_cast<float>(c.angle)) * 100.0f;
        const CLine3D flight(1000.0f - dx, 2000.0f - dy, 0.0f, 1000.0f, 2000.0f, 0.0f);
        EXPECT_EQ(
            reqAiTrooper(trooper, nullptr, REQ_ABSORB_HIT_1, reinterpret_cast<intptr_t>(&flight)).asInt(),
            c.faces ? 1 : 0)
            << "facing " << c.facing << ", line at " << c.angle;
    }
    EXPECT_EQ(reqAiTrooper(trooper, nullptr, REQ_ABSORB_HIT_1, 0).asInt(), 0) << "a hit without its line";
}

// A shot hitting the trooper from the front is absorbed through its flight line; one from behind
// does damage. Two absorbed hits use up the charges: the shield drops and returns after 4000 ms.
TEST_F(AiRaceUnits, ATroopersShieldAbsorbsFrontHitsUntilItsChargesAreSpent)
{
    _OBJECT* trooper = make(AI_ROW_TROOPER, 1000.0f, 1000.0f);
    trooper->sOperatingMode = 1;
    do_event_fire(trooper, EVENT_MODE_APPLIED, false);
    EXPECT_EQ(trooper->sCnt[0], 2);
    _OBJECT* front = shot(1000.0f, 1100.0f, 1000.0f, 950.0f);
    _OBJECT* back = shot(1000.0f, 900.0f, 1000.0f, 1050.0f);
    for (_OBJECT* s : {front, back}) {
        s->sDamage = 10;
        s->hTarget.set(trooper);
    }
    ApplyHitDamage(back, nullptr, 1000, 1000, trooper, false);
    EXPECT_EQ(trooper->usEnergy, 90) << "from behind";
    ApplyHitDamage(front, nullptr, 1000, 1000, trooper, false);
    EXPECT_EQ(trooper->usEnergy, 90) << "from the front";
    EXPECT_EQ(trooper->sCnt[0], 1);
    ApplyHitDamage(front, nullptr, 1000, 1000, trooper, false);
    EXPECT_EQ(trooper->sCnt[0], 0);
    EXPECT_FALSE(inShieldGrid(trooper));
    EXPECT_EQ(count(trooper, EVENT_TYPE_359), 1);
    ApplyHitDamage(front, nullptr, 1000, 1000, trooper, false);
    EXPECT_EQ(trooper->usEnergy, 80) << "shield down";
    do_timer_update(trooper, 4000);
    EXPECT_TRUE(inShieldGrid(trooper));
    EXPECT_EQ(trooper->sCnt[0], 2);
    EXPECT_EQ(count(trooper, EVENT_TYPE_358), 1);

    // Request 60: the shield segment reaches 25 to both sides; a front shot past its end passes, and
    // so does one of the trooper's own party.
    EXPECT_EQ(reqAiTrooper(trooper, front, REQ_SHOT_BLOCKED, 0).asInt(), 1);
    EXPECT_EQ(reqAiTrooper(trooper, back, REQ_SHOT_BLOCKED, 0).asInt(), 0);
    EXPECT_EQ(reqAiTrooper(trooper, shot(1030.0f, 1100.0f, 1030.0f, 900.0f), REQ_SHOT_BLOCKED, 0).asInt(), 0);
    EXPECT_EQ(reqAiTrooper(trooper, front, REQ_SHOT_BLOCKED, 1).asInt(), 0);
    EXPECT_EQ(reqAiTrooper(trooper, shot(1000.0f, 1100.0f, 1000.0f, 950.0f, 1), REQ_SHOT_BLOCKED, 0).asInt(), 0)
        << "the own party's shot";

    // Back in mode 0 the shield is down and nothing is absorbed.
    trooper->sOperatingMode = 0;
    do_event_fire(trooper, EVENT_MODE_APPLIED, false);
    EXPECT_FALSE(inShieldGrid(trooper));
    EXPECT_EQ(reqAiTrooper(trooper, nullptr, REQ_ABSORB_HIT_2, 0).asInt(), 0);
}

// Every second the heavy unit hits the hostiles within 200 by 5 and heals half of what it drained,
// never above its maximum; a factor beyond every energy clamps before it becomes a number.
TEST_F(AiRaceUnits, TheHeavyUnitDrainsTheHostilesAroundIt)
{
    struct Case
    {
        int16_t row;
        uint16_t energy;
        uint16_t expected;
    };
    const Case cases[] = {
        {AI_ROW_HEAVY, 50, 55},     // two victims: 0.5 x 5 x 2
        {AI_ROW_HEAVY, 99, 100},    // at most the maximum
        {kGreedyHeavyRow, 10, 100}, // 1e30 per point drained
    };
    for (const Case& c : cases) {
        _OBJECT* heavy = make(c.row, 1000.0f, 1000.0f);
        heavy->usEnergy = c.energy;
        _OBJECT* near = make(objtest::ROW_UNIT, 1150.0f, 1000.0f, 2);
        _OBJECT* near2 = make(objtest::ROW_UNIT, 1000.0f, 1190.0f, 3);
        _OBJECT* far = make(objtest::ROW_UNIT, 1250.0f, 1000.0f, 2);
        _OBJECT* own = make(objtest::ROW_UNIT, 1050.0f, 1000.0f, 1);
        do_event_fire(heavy, EVENT_TIMER_0, false);
        EXPECT_EQ(heavy->usEnergy, c.expected) << "row " << c.row << " from " << c.energy;
        EXPECT_EQ(near->usEnergy, 95);
        EXPECT_EQ(near2->usEnergy, 95);
        EXPECT_EQ(far->usEnergy, 100);
        EXPECT_EQ(own->usEnergy, 100);
        for (_OBJECT* o : {heavy, near, near2, far, own})
            o->bDeleteMark = o->bDead = 1, o->fX = -5000.0f;
    }
}

// Once a second a plate heals its party's units standing on the ground inside its ellipse of
// 128 x 64, nobody else; 356 comes with the first healing and 359 when nobody is left to heal.
TEST_F(AiRaceUnits, APlateHealsOnlyItsOwnGroundUnitsInsideItsEllipse)
{
    net.beHost();
    _OBJECT* plate = make(AI_ROW_PLATE, 1000.0f, 1000.0f);
    struct Case
    {
        const char* what;
        int16_t row;
        float x, y;
        int16_t party;
        int16_t height;
        bool healed;
    };
    const Case cases[] = {
        {"on the plate", objtest::ROW_UNIT, 1000.0f, 1000.0f, 1, 0, true},
        {"at the ellipse's side", objtest::ROW_UNIT, 1120.0f, 1000.0f, 1, 5, true},
        {"60 below: 120 with y counted twice", objtest::ROW_UNIT, 1000.0f, 1060.0f, 1, 0, true},
        {"70 below: outside", objtest::ROW_UNIT, 1000.0f, 1070.0f, 1, 0, false},
        {"lifted above 5", objtest::ROW_UNIT, 1000.0f, 1000.0f, 1, 6, false},
        {"another party", objtest::ROW_UNIT, 1000.0f, 1000.0f, 2, 0, false},
        {"a building", AI_ROW_MODULE, 1050.0f, 1000.0f, 1, 0, false},
    };
    std::vector<_OBJECT*> units;
    for (const Case& c : cases) {
        _OBJECT* u = make(c.row, c.x, c.y, c.party);
        u->usEnergy = 50;
        u->sObjHeight = c.height;
        units.push_back(u);
    }
    do_event_fire(plate, EVENT_OPERATIONAL, false);
    do_timer_update(plate, 999);
    EXPECT_EQ(units[0]->usEnergy, 50) << "not before a second";
    do_timer_update(plate, 1001);
    for (size_t i = 0; i < units.size(); ++i)
        EXPECT_EQ(units[i]->usEnergy, cases[i].healed ? 70 : 50) << cases[i].what;
    EXPECT_EQ(count(plate, EVENT_TYPE_356), 1);
    EXPECT_TRUE(ObjectGpeHas(plate, 131));

    for (_OBJECT* u : units)
        u->fX += 1000.0f;
    do_timer_update(plate, 1000);
    EXPECT_EQ(count(plate, EVENT_TYPE_359), 1);
    do_timer_update(plate, 1000);
    EXPECT_EQ(count(plate, EVENT_TYPE_359), 1) << "only once";

    // The order a selected unit gets for a click on the plate.
    EXPECT_EQ(reqAiPlate(plate, units[0], REQ_OFFERED_ORDER, 0),
              RequestResult::orderRoutine(CLICK_GROUND_ORDER));
    EXPECT_EQ(reqAiPlate(plate, units[5], REQ_OFFERED_ORDER, 0), RequestResult::orderRoutine(CLICK_OBJECT));
    EXPECT_EQ(reqAiPlate(plate, units[6], REQ_OFFERED_ORDER, 0), RequestResult::orderRoutine(CLICK_OBJECT));
}

// A hit drone uncovers its party's fog around itself and the host tells the clients (199: party,
// x, y, radius, hold time); a radius beyond the map is cut to the map. Single player sends nothing.
TEST_F(AiRaceUnits, AHitStalkerDroneOpensItsPartysFog)
{
    CFogOfWarMap fog;
    fog.create(32, 2048, 2048);
    _OBJECT* drone = make(AI_ROW_STALKER, 1000.0f, 700.0f);
    g_Parties[1].pFogOfWar = &fog; // after the party's first object, which sets its record up
    ASSERT_TRUE(fog.isCovered(1000.0f, 700.0f));
    do_event_fire(drone, EVENT_HIT_PLAIN + 2, false);
    EXPECT_FALSE(fog.isCovered(1000.0f, 700.0f));
    EXPECT_EQ(fog.coverAt(fog.cellColumn(1000.0f) + 2, fog.cellRow(700.0f)), 0) << "300: two cells of 128";
    EXPECT_EQ(fog.coverAt(fog.cellColumn(1000.0f) + 3, fog.cellRow(700.0f)), 255);
    EXPECT_TRUE(net.bytes.empty());

    net.beHost();
    struct Case
    {
        int16_t row;
        int16_t radius;
    };
    for (const Case c : {Case{AI_ROW_STALKER, 300}, Case{kFarSightedStalkerRow, 2112}}) {
        _OBJECT* d = make(c.row, 1000.0f, 700.0f, 1);
        net.bytes.clear();
        do_event_fire(d, EVENT_HIT_PLAIN, false);
        const std::vector<uint8_t> expected = {199,
                                               0,
                                               1,
                                               0,
                                               0xe8,
                                               3,
                                               0,
                                               0,
                                               0xbc,
                                               2,
                                               0,
                                               0,
                                               static_cast<uint8_t>(c.radius),
                                               static_cast<uint8_t>(c.radius >> 8),
                                               50,
                                               0};
        EXPECT_EQ(net.bytes, expected) << "row " << c.row;
    }
    g_Parties[1].pFogOfWar = nullptr;
}

// In mode 0 the reaper aims freely 500 ms after its aim locks and gives it up a second after the
// lock is released while it stands; in mode 1 it burns itself every second while locked, paused
// while the lock is released.
TEST_F(AiRaceUnits, TheReaperAimsFreelyAfterALockAndBurnsItselfInItsAlternateMode)
{
    _OBJECT* reaper = make(AI_ROW_REAPER, 1000.0f, 1000.0f);
    constexpr int32_t kFreeAim = 1 << 19;
    do_event_fire(reaper, EVENT_STARTED, false);
    do_event_fire(reaper, EVENT_AIM_LOCKED, false);
    EXPECT_EQ(reaper->sCnt[0], 1);
    EXPECT_EQ(count(reaper, EVENT_TYPE_356), 1);
    do_event_fire(reaper, 292, false);
    EXPECT_EQ(count(reaper, EVENT_TYPE_396), 1) << "cycle ended while aiming";
    do_timer_update(reaper, 500);
    EXPECT_NE(reaper->lAttrs4 & kFreeAim, 0);
    do_event_fire(reaper, EVENT_AIM_RELEASED, false);
    do_timer_update(reaper, 5000);
    EXPECT_EQ(reaper->lAttrs4 & kFreeAim, 0) << "standing: gives up";
    EXPECT_EQ(count(reaper, EVENT_TYPE_359), 1);
    do_timer_update(reaper, 1000);
    EXPECT_EQ(reaper->sCnt[0], 0);

    reaper->sOperatingMode = 1;
    do_event_fire(reaper, EVENT_MODE_APPLIED, false);
    EXPECT_NE(reaper->lAttrs4 & kFreeAim, 0);
    do_event_fire(reaper, EVENT_AIM_LOCKED, false);
    do_timer_update(reaper, 2000);
    EXPECT_EQ(reaper->usEnergy, 80);
    do_event_fire(reaper, EVENT_AIM_RELEASED, false);
    do_timer_update(reaper, 3000);
    EXPECT_EQ(reaper->usEnergy, 80) << "paused";
    do_event_fire(reaper, EVENT_AIM_LOCKED, false);
    do_timer_update(reaper, 1000);
    EXPECT_EQ(reaper->usEnergy, 70);
}

// A droneship in its alternate mode works on the building it aims at every second: 3333 a second
// reaches 9999 on the third and finishes the building on the fourth, not at 9999.
TEST_F(AiRaceUnits, TheDroneshipFinishesABuildingOnTheTickItsValuePasses9999)
{
    _OBJECT* ship = make(AI_ROW_DRONESHIP, 1000.0f, 1000.0f);
    _OBJECT* site = make(AI_ROW_LAB, 1100.0f, 1000.0f);
    ship->sOperatingMode = 1;
    ship->hAimedOn.set(site);
    do_event_fire(ship, EVENT_AIM_LOCKED, false);
    for (int second = 1; second <= 3; ++second) {
        do_timer_update(ship, 1000);
        EXPECT_EQ(ObjectGpeGetValue(site, 129), 3333 * second);
        EXPECT_EQ(site->lAttrs4 & (1 << 25), 0) << "second " << second;
    }
    EXPECT_EQ(count(site, 438), 1) << "only while no drone works on it";
    do_timer_update(ship, 1000);
    EXPECT_NE(site->lAttrs4 & (1 << 25), 0);
    EXPECT_EQ(count(site, 439), 1);
    do_timer_update(ship, 1000);
    EXPECT_EQ(ObjectGpeGetValue(site, 129), 13332) << "a finished building gets only the mark";

    do_event_fire(ship, EVENT_STARTS_MOVING, false);
    EXPECT_FALSE(do_timer_isRunning(ship, 0));
    ship->sOperatingMode = 0;
    do_event_fire(ship, EVENT_AIM_LOCKED, false);
    EXPECT_FALSE(do_timer_isRunning(ship, 0)) << "mode 0";
}

// Skimmers tick out of step on their own phase; one that acts for itself links to a node of its
// party and drops the link when it joins another's squad; fired in mode 1, it burns out 3 s later.
TEST_F(AiRaceUnits, SkimmersLinkLikeTanksAndBurnOutAfterFiring)
{
    ResetSkimmerPhase();
    _OBJECT* a = make(AI_ROW_SKIMMER, 1000.0f, 1000.0f);
    _OBJECT* b = make(AI_ROW_SKIMMER, 3000.0f, 1000.0f);
    do_event_fire(a, EVENT_STARTED, false);
    do_event_fire(b, EVENT_STARTED, false);
    EXPECT_EQ(b->timers[0].position, 100);
    EXPECT_EQ(GetSkimmerPhase(), 200);
    ResetSkimmerPhase();
    EXPECT_EQ(GetSkimmerPhase(), 0);

    _OBJECT* node = make(objtest::ROW_BUILDING, 1200.0f, 1000.0f);
    a->sOperatingMode = 1;
    do_event_fire(a, EVENT_TIMER_0, false);
    EXPECT_EQ(a->sCnt[0], 1);
    EXPECT_EQ(a->hBuildTarget.getObject(), node);
    EXPECT_NE(a->lAttrs4 & (1 << 19), 0);
    _OBJECT* leader = make(AI_ROW_SKIMMER, 1010.0f, 1000.0f);
    Group({leader, a});
    do_event_fire(a, EVENT_TIMER_1, false);
    EXPECT_EQ(a->sCnt[0], 0) << "no longer acting for itself";
    EXPECT_EQ(a->lAttrs4 & (1 << 19), 0);
    do_event_fire(a, EVENT_TIMER_0, false);
    EXPECT_EQ(a->sCnt[0], 0);

    b->sOperatingMode = 1;
    do_event_fire(b, EVENT_SHOT_LAUNCHED, false);
    do_timer_update(b, 2999);
    EXPECT_EQ(b->usEnergy, 100);
    do_timer_update(b, 1);
    EXPECT_EQ(b->usEnergy, 0);
}

// The second weapon's shot takes the size of its parent's squad: 7 damage more per member
// (saturating in its 16-bit word), and the float and integer values the data base asks for.
TEST_F(AiRaceUnits, TheSkimmersSecondWeaponGrowsWithTheSquad)
{
    _OBJECT* parent = make(AI_ROW_SKIMMER, 1000.0f, 1000.0f);
    Group({parent, make(AI_ROW_SKIMMER, 1010.0f, 1000.0f), make(AI_ROW_SKIMMER, 1020.0f, 1000.0f)});
    struct Case
    {
        int16_t damage;
        int16_t expected;
    };
    for (const Case c : {Case{100, 121}, Case{32760, 32767}}) {
        _OBJECT* s = make(AI_ROW_SKIMMER_W2, 1000.0f, 1000.0f);
        s->hParent.set(parent);
        s->sDamage = c.damage;
        do_event_fire(s, EVENT_STARTED, false);
        EXPECT_EQ(s->sDamage, c.expected);
        EXPECT_FLOAT_EQ(reqAiSkimmerW2(s, nullptr, REQUEST_OBJECT_VALUE, 0).asFloat(), 3 * 0.25f + 0.4f);
        EXPECT_EQ(reqAiSkimmerW2(s, nullptr, REQUEST_OBJECT_VALUE, 1).asInt(), 3);
        EXPECT_EQ(reqAiSkimmerW2(s, nullptr, REQUEST_OBJECT_VALUE, 2).asInt(), 1);
        EXPECT_EQ(reqAiSkimmerW2(s, nullptr, REQUEST_OBJECT_VALUE, 3).asInt(), 1);
    }
    _OBJECT* orphan = make(AI_ROW_SKIMMER_W2, 1000.0f, 1000.0f);
    do_event_fire(orphan, EVENT_STARTED, false);
    EXPECT_NE(orphan->bDeleteMark, 0);
}

namespace {

bool Contains(const std::vector<uint8_t>& bytes, std::vector<int16_t> shorts, int32_t tail = INT32_MIN)
{
    std::vector<uint8_t> seq;
    for (int16_t v : shorts) {
        seq.push_back(static_cast<uint8_t>(v));
        seq.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
    }
    if (tail != INT32_MIN)
        for (int i = 0; i < 4; ++i)
            seq.push_back(static_cast<uint8_t>(static_cast<uint32_t>(tail) >> (8 * i)));
    return std::search(bytes.begin(), bytes.end(), seq.begin(), seq.end()) != bytes.end();
}

} // namespace

// An open teleporter lets one carried unit out per period at its own place and sends it to the
// rally point; the host tells the clients where it stands (451), its state bits (500 + 519) and
// that no activation is pending (500 + 514, counter 3). Single player records nothing.
TEST_F(AiRaceUnits, ATeleporterLetsItsUnitsOutAndSendsThemToTheRallyPoint)
{
    for (const bool host : {true, false}) {
        if (host)
            net.beHost();
        else
            net = objtest::FakeNet{};
        _OBJECT* gate = make(AI_ROW_TELEPORTER, 1000.0f, 1000.0f);
        gate->sRallyX = 1500;
        gate->sRallyY = 1200;
        std::vector<_OBJECT*> units;
        for (int i = 0; i < 2; ++i) {
            _OBJECT* u = make(objtest::ROW_UNIT, 3000.0f + 50.0f * static_cast<float>(i), 3000.0f);
            do_obj_setActive(false, u, false);
            do_col_add(u, gate, 0, false);
            units.push_back(u);
        }
        do_event_fire(gate, EVENT_STARTED, false);
        EXPECT_EQ(gate->sCnt[1], 1) << "the gate opens";
        net.bytes.clear();
        do_timer_update(gate, 500);
        do_timer_update(gate, 500);
        EXPECT_EQ(do_col_getCount(0, gate), 0);
        for (_OBJECT* u : units) {
            EXPECT_EQ(u->fX + u->sOffsetX, 1000.0f);
            EXPECT_EQ(u->fY + u->sOffsetY, 1000.0f);
            EXPECT_EQ(u->lAttrs3 & ATTR3_INACTIVE, 0);
            EXPECT_NE(u->lCmdFlags & CMDFLAG_TAKES_DAMAGE, 0);
            EXPECT_EQ(u->ptDestination[0], 1500);
            EXPECT_EQ(u->ptDestination[1], 1200);
            EXPECT_EQ(count(u, EVENT_SET_DOWN), 1);
            if (host) {
                EXPECT_TRUE(Contains(
                    net.bytes, {451, u->sObjNr, static_cast<int16_t>(u->fX), static_cast<int16_t>(u->fY)}))
                    << u->sObjNr;
                EXPECT_TRUE(Contains(net.bytes, {500, u->sObjNr, 519}));
            }
        }
        EXPECT_EQ(count(gate, EVENT_TYPE_356), 2);
        if (host)
            EXPECT_TRUE(Contains(net.bytes, {500, gate->sObjNr, 514, 3, 0}));
        else
            EXPECT_TRUE(net.bytes.empty());
        do_timer_update(gate, 500);
        EXPECT_EQ(gate->sCnt[0], 0) << "empty now";
        EXPECT_EQ(count(gate, EVENT_TYPE_358), 1);
    }
}

// Requests 20 and 21 of the teleporter: the activation is available while it operates and none is
// pending; taking it toggles the gate and marks it pending for the clients too.
TEST_F(AiRaceUnits, ATeleporterActivationWaitsUntilThePendingOneIsDone)
{
    net.beHost();
    _OBJECT* gate = make(AI_ROW_TELEPORTER, 1000.0f, 1000.0f);
    EXPECT_EQ(reqAiTeleporter(gate, nullptr, REQ_ACTION_STATUS, 0).asInt(), 1);
    net.bytes.clear();
    reqAiTeleporter(gate, nullptr, REQ_ACTION_DO, 0);
    EXPECT_EQ(gate->sCnt[1], 1) << "toggled open";
    EXPECT_EQ(gate->sCnt[2], 1);
    EXPECT_TRUE(Contains(net.bytes, {500, gate->sObjNr, 514, 3, 1}));
    EXPECT_EQ(reqAiTeleporter(gate, nullptr, REQ_ACTION_STATUS, 0).asInt(), 0);
    reqAiTeleporter(gate, nullptr, REQ_ACTION_DO, 0);
    EXPECT_EQ(gate->sCnt[1], 1) << "not toggled again";
    gate->sState = 41; // under construction: not operatable
    gate->sCnt[2] = 0;
    EXPECT_EQ(reqAiTeleporter(gate, nullptr, REQ_ACTION_STATUS, 0).asInt(), 0);
}

// Every 5 s the dominator gives its party's ground units within 300 its draw mode (975 on the
// host), 5 x 4 energy and the healing mark.
TEST_F(AiRaceUnits, TheDominatorPulsesOverItsPartysGroundUnits)
{
    net.beHost();
    _OBJECT* dominator = make(AI_ROW_DOMINATOR, 1000.0f, 1000.0f);
    _OBJECT* near = make(objtest::ROW_UNIT, 1200.0f, 1000.0f);
    _OBJECT* lifted = make(objtest::ROW_UNIT, 1100.0f, 1000.0f);
    lifted->sObjHeight = 6;
    _OBJECT* far = make(objtest::ROW_UNIT, 1400.0f, 1000.0f);
    _OBJECT* enemy = make(objtest::ROW_UNIT, 1100.0f, 1000.0f, 2);
    for (_OBJECT* u : {near, lifted, far, enemy})
        u->usEnergy = 50;
    do_event_fire(dominator, EVENT_BUILT, false);
    net.bytes.clear();
    do_timer_update(dominator, 4999);
    EXPECT_EQ(near->usEnergy, 50);
    do_timer_update(dominator, 1);
    EXPECT_EQ(near->usEnergy, 70);
    EXPECT_TRUE(ObjectGpeHas(near, 131));
    EXPECT_TRUE(Contains(net.bytes, {975, near->sObjNr, 341, AI_ROW_DOMINATOR}));
    for (_OBJECT* u : {lifted, far, enemy}) {
        EXPECT_EQ(u->usEnergy, 50) << u->sObjNr;
        EXPECT_FALSE(Contains(net.bytes, {975, u->sObjNr}));
    }
}

// The enhancer offers 1009 in forms 2 and 3, 1010 in forms 1 and 2, 1011 in forms 1 and 3; while a
// change is under way it offers nothing, and the change ends in form 1, 3 or 2 (busy cleared, 514
// counter 2 on the host).
TEST_F(AiRaceUnits, TheEnhancerChangesFormByTheActionTaken)
{
    net.beHost();
    _OBJECT* enhancer = make(AI_ROW_ENHANCER, 1000.0f, 1000.0f);
    do_event_fire(enhancer, EVENT_STARTED, false);
    EXPECT_EQ(enhancer->sCnt[0], 1);
    struct Case
    {
        int16_t form;
        int32_t action;
        bool offered;
        int16_t after;
    };
    const Case cases[] = {
        {1, 1009, false, 0}, {2, 1009, true, 1}, {3, 1009, true, 1},  {1, 1010, true, 3}, {2, 1010, true, 3},
        {3, 1010, false, 0}, {1, 1011, true, 2}, {2, 1011, false, 0}, {3, 1011, true, 2},
    };
    for (const Case& c : cases) {
        enhancer->sCnt[0] = c.form;
        EXPECT_EQ(reqAiEnhancer(enhancer, nullptr, REQ_ACTION_STATUS, c.action).asInt(), c.offered ? 1 : 0)
            << "form " << c.form << ", action " << c.action;
        if (!c.offered)
            continue;
        reqAiEnhancer(enhancer, nullptr, REQ_ACTION_DO, c.action);
        for (int32_t action : {1009, 1010, 1011})
            EXPECT_EQ(reqAiEnhancer(enhancer, nullptr, REQ_ACTION_STATUS, action).asInt(), 0) << "busy";
        net.bytes.clear();
        do_event_fire(enhancer, EVENT_TYPE_359, false);
        EXPECT_EQ(enhancer->sCnt[0], c.after) << "form " << c.form << ", action " << c.action;
        EXPECT_EQ(enhancer->sCnt[1], 0);
        EXPECT_TRUE(Contains(net.bytes, {500, enhancer->sObjNr, 514, 2, 0}));
    }
}

// The class default routines: what a unit, building, class-2 and class-6 object run and draw each
// step, the start delay, the fade and wide borders, and the host's step event.
#include "units/ClassDefaults.h"
#include "units/HandlerTable.h"

#include "support/UnitWorld.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace km;
using objtest::ROW_BUILDING;
using objtest::ROW_COMPLEX;
using objtest::ROW_NEUTRAL;
using objtest::ROW_PART;
using objtest::ROW_SHOT;
using objtest::ROW_UNIT;
using unittest::Drawn;
using unittest::Refused;

namespace {

// Lives at namespace scope because the pointSet hook returns a span over it, and a span only
// points at its data.
const TypePoint kSmokePoint{0.0f, 0.0f, 0.0f};

// Gives the shot and unit rows the extra cells these tests need, then swaps two hooks of the
// finished world: one supplies a smoke point, the other counts puffs instead of making effect
// objects.
class ClassDefaults : public unittest::UnitWorld
{
protected:
    void SetUp() override
    {
        // The start delay of the shot row in milliseconds. With frames of 500 ms a shot is held at
        // 500 and 1000 and is first processed when its time reaches 1500.
        extraCells[ROW_SHOT][422] = km::ItemDbValue::Int(1500);
        // The host step's line starts timer 0 with a period of 700 ms.
        extraCells[ROW_UNIT][350] = Ints({0, 9, 0, 0, 700, 0, 0});
        UnitWorld::SetUp();
        // Only the key SmokeDps yields a point; any other key gets an empty span, so no other
        // point-driven effect can add to the result.
        GetObjectHooks().types.pointSet = [](int16_t, const char* key) {
            return std::string(key) == "SmokeDps" ? std::span<const TypePoint>(&kSmokePoint, 1)
                                                  : std::span<const TypePoint>{};
        };
        // Counts calls of the smoke kind only and reports success, so a test can read the number
        // of puffs without an effect object appearing in the world.
        GetObjectStepHooks().AddOtao = [this](int32_t, float, float, int32_t kind) {
            puffs += kind == OTAO_SMOKE_KIND;
            return true;
        };
    }
    // The hook receives the kind as a sign-extended 32-bit number. The cast turns 0x8007 into
    // -32761 to match it; the plain literal 32775 would never compare equal.
    static constexpr int32_t OTAO_SMOKE_KIND = static_cast<int16_t>(0x8007);
    int puffs = 0;
};

// Walks a placed unit through two host steps: the first leaves the init state and sends the start
// events, the second finds nothing to do and marks it idle.
TEST_F(ClassDefaults, PlacedUnitStartsAndIdlesOnTheHostStep)
{
    _OBJECT* unit = make(ROW_UNIT, CMD_INIT_YOURSELF);
    frame(40);
    ProcessDefaultUnit(unit);
    EXPECT_EQ(unit->sState, CMD_STOP);
    EXPECT_EQ(unit->bSelectable, 1);
    // The list is compared as a whole, so the order counts too: the slow tick reaches the event
    // routine before the started event does.
    EXPECT_EQ(eventsOf(unit), (std::vector<int32_t>{EVENT_TICK_SLOW, EVENT_STARTED, EVENT_OFF_GROUND_TINT}));
    ProcessDefaultUnit(unit);
    EXPECT_TRUE(unit->lFlags & FLAG_IDLE);
    EXPECT_EQ(unit->sState, CMD_STOP);
}

// Timer 0 with period 700 is the visible trace of column 350. It is reset between the steps, so a
// started timer can only come from the step just run.
TEST_F(ClassDefaults, HostStepRunsColumn350UnlessTheRoutineRefuses)
{
    _OBJECT* unit = make(ROW_UNIT, CMD_STOP);
    ProcessDefaultUnit(unit);
    EXPECT_EQ(unit->timers[0].period, 700) << "the lines run every host step";
    unit->timers[0].reset();
    Refused() = {EVENT_TICK_SLOW};
    ProcessDefaultUnit(unit);
    EXPECT_FALSE(unit->timers[0].isStarted()) << "false from the routine suppresses the lines";

    // Without any event routine the lines run as well.
    GetObjectHooks().types.eventRoutineOfHandler = nullptr;
    // Refused still holds the slow tick here, but with no event routine to ask nobody can refuse,
    // and the timer starts again.
    ProcessDefaultUnit(unit);
    EXPECT_EQ(unit->timers[0].period, 700);

    // A client runs no host step.
    unit->timers[0].reset();
    // Back in the init state, the unit would move on to CMD_STOP in a host step, as the first test
    // shows. On a client both the state and the timer must stay untouched.
    unit->sState = CMD_INIT_YOURSELF;
    net.beClient();
    ProcessDefaultUnit(unit);
    EXPECT_FALSE(unit->timers[0].isStarted());
    EXPECT_EQ(unit->sState, CMD_INIT_YOURSELF);
}

// All hooks append to one list, so the check covers the order across the four calls as well as
// which hooks ran.
TEST_F(ClassDefaults, ObjectModelStepsRunWhenThere)
{
    std::vector<std::string> calls;
    ClassDefaultHooks& hooks = GetClassDefaultHooks();
    hooks.do_obj_processDefault = [&](_OBJECT*) { calls.push_back("object"); };
    hooks.do_unit_processDefault = [&](_OBJECT*) { calls.push_back("unit"); };
    hooks.do_bldg_processDefault = [&](_OBJECT*) { calls.push_back("building"); };
    hooks.do_obj_processTicking = [&](_OBJECT*) { calls.push_back("ticking"); };
    _OBJECT* unit = make(ROW_UNIT, CMD_INIT_YOURSELF);
    ProcessDefaultUnit(unit);
    ProcessTestUnit(unit);
    ProcessDefaultBuilding(make(ROW_BUILDING, CMD_INIT_YOURSELF));
    ProcessDefaultClass6(make(ROW_NEUTRAL));
    EXPECT_EQ(calls, (std::vector<std::string>{"object", "unit", "object", "unit", "building", "ticking"}));
    // Without the unit hook the default routine itself moves a unit from init to CMD_STOP; with
    // the hook installed it must leave the state alone.
    EXPECT_EQ(unit->sState, CMD_INIT_YOURSELF) << "the unit step owns the states then";
}

TEST_F(ClassDefaults, StartDelayHoldsProcessingAndDrawing)
{
    int processed = 0;
    GetClassDefaultHooks().do_obj_processByState = [&processed](_OBJECT*) { ++processed; };
    _OBJECT* shot = make(ROW_SHOT, CMD_GO);
    shot->fFogFade = 1.0f;
    frame(500);
    // Two frames of 500 ms bring the state time to 500 and 1000, both short of 1500, so neither
    // processing nor drawing may happen yet.
    for (int step = 1; step <= 2; ++step) {
        ProcessDefaultClass2(shot);
        DrawDefaultClass2(shot);
        EXPECT_EQ(processed, 0) << "step " << step;
        EXPECT_TRUE(Drawn().empty()) << "step " << step;
    }
    ProcessDefaultClass2(shot);
    EXPECT_EQ(processed, 1) << "processed in the step that reaches 1500";
    EXPECT_EQ(shot->lStateTime, 1500);
    DrawDefaultClass2(shot);
    const std::string nr = std::to_string(shot->sObjNr);
    EXPECT_EQ(Drawn(), (std::vector<std::string>{"layer 200", "fog " + nr, "unit " + nr}));
    ProcessDefaultClass2(shot);
    // The time stays at 1500 instead of going to 2000: once the delay is over, this routine adds
    // no more frame time, while processing goes on.
    EXPECT_EQ(shot->lStateTime, 1500);
    EXPECT_EQ(processed, 2);
    Drawn().clear();
    shot->sState = CMD_NEW_TARGET;
    DrawDefaultClass2(shot);
    EXPECT_TRUE(Drawn().empty()) << "a shot waiting for its launch is not drawn";
}

TEST_F(ClassDefaults, UnitWithoutFadeIsNotDrawnButSmokesAndSetsItsDepth)
{
    _OBJECT* unit = make(ROW_UNIT, CMD_STOP);
    unit->usEnergy = 10;
    unit->bVisibleTo[0] = 1;
    // A fade of 0 suppresses the unit's own drawing, yet the layer and fade steps still run and
    // the smoke puff is still made.
    unit->fFogFade = 0.0f;
    frame(60);
    DrawDefaultUnit(unit);
    const std::string nr = std::to_string(unit->sObjNr);
    EXPECT_EQ(Drawn(), (std::vector<std::string>{"layer 194", "fade " + nr}));
    EXPECT_EQ(puffs, 1);

    Drawn().clear();
    unit->fFogFade = 0.5f;
    // With the column 96 answer forced to true, the order line follows the unit; the earlier list
    // had neither.
    GetClassDefaultHooks().do_obj_isAttr96Type = [](_OBJECT*) { return true; };
    DrawDefaultUnit(unit);
    EXPECT_EQ(Drawn(), (std::vector<std::string>{"layer 194", "fade " + nr, "unit " + nr, "order " + nr}));

    Drawn().clear();
    unit->fX = 1200.0f; // 200 past the view
    DrawDefaultUnit(unit);
    // The unit is moved back into view, so only this flag can keep the second call from drawing.
    // The single check below covers both calls.
    gObjectDrawingOff = true;
    unit->fX = 100.0f;
    DrawDefaultUnit(unit);
    EXPECT_TRUE(Drawn().empty());
}

// Each case places a building right of the view, whose edge is at 1000, and compares the whole
// drawing list. ROW_BUILDING is drawn 700 past the edge but not 800 past it; ROW_PART is drawn at
// 100 but not at 200.
TEST_F(ClassDefaults, BuildingBordersFollowColumn96)
{
    struct Case
    {
        int16_t row;
        float x;
        std::vector<std::string> drawn; // with # for the object number
    };
    const std::vector<Case> cases = {
        {ROW_BUILDING, 1700.0f, {"layer 200", "order #"}},        // 700 off, column 96
        {ROW_COMPLEX, 1760.0f, {"layer 200", "order #", "time #"}}, // column 107 adds the time line
        {ROW_BUILDING, 1800.0f, {}},                                // 800 off
        {ROW_PART, 1100.0f, {"layer 200"}},                        // no column 96: border 128
        {ROW_PART, 1200.0f, {}},
    };
    for (const Case& c : cases) {
        Drawn().clear();
        _OBJECT* building = make(c.row, CMD_STOP, c.x);
        DrawDefaultBuilding(building);
        std::vector<std::string> expected;
        for (std::string s : c.drawn) {
            // The object number is known only after make, so the placeholder is filled in here;
            // one # per line is enough, as only the first is replaced.
            if (const size_t at = s.find('#'); at != std::string::npos)
                s.replace(at, 1, std::to_string(building->sObjNr));
            expected.push_back(s);
        }
        EXPECT_EQ(Drawn(), expected) << "row " << c.row << " at " << c.x;
        // Holds for the cases outside the border as well, where nothing was drawn.
        EXPECT_FLOAT_EQ(building->fFogFade, 1.0f);
    }
}

TEST_F(ClassDefaults, ClassSixDrawsWithTheSecondFogFade)
{
    _OBJECT* obj = make(ROW_NEUTRAL, CMD_STOP);
    // The replacement writes into the same list as the drawing steps, which proves that this fade
    // runs after the layer is set and before the object is drawn.
    GetClassDefaultHooks().do_fog_fadeObjectB = [](_OBJECT* o) {
        Drawn().push_back("fogB");
        o->fFogFade = 1.0f;
    };
    DrawDefaultClass6(obj);
    EXPECT_EQ(Drawn(), (std::vector<std::string>{"layer 200", "fogB", "unit " + std::to_string(obj->sObjNr)}));
}

TEST_F(ClassDefaults, TestUnitDrawsWithoutFadeAndAnswersEveryEvent)
{
    _OBJECT* unit = make(ROW_UNIT, CMD_STOP);
    DrawTestUnit(unit);
    EXPECT_EQ(Drawn(), (std::vector<std::string>{"layer 194", "unit " + std::to_string(unit->sObjNr)}));
    EXPECT_TRUE(evtTestUnit(unit, 295));
}

TEST_F(ClassDefaults, RegisteredUnderTheirHandlerNames)
{
    InstallClassDefaults();
    EXPECT_EQ(GetClassDefaultProcessRoutine(3, 0), &ProcessDefaultUnit);
    EXPECT_EQ(GetClassDefaultDrawRoutine(5), &DrawDefaultBuilding);
    EXPECT_EQ(GetClassDefaultProcessRoutine(2, 0), &ProcessDefaultClass2);
    EXPECT_EQ(GetClassDefaultDrawRoutine(6), &DrawDefaultClass6);
    EXPECT_EQ(FindObjectRoutine("ProcessTestUnit"), &ProcessTestUnit);
    EXPECT_EQ(GetObjectHandlerIndex(&ProcessDefaultUnit), 293);
    EXPECT_EQ(GetObjectHandlerIndex(&DrawDefaultClass6), 300);
    // Goes from name to number and from number to routine, so both lookups have to agree on the
    // same entry.
    EXPECT_EQ(GetEventRoutineOfHandler(GetHandlerNumberOfName("fn:(bool)evtTestUnit(_OBJECT*,long)")), &evtTestUnit);
    ForgetHandlerRoutines();
}

} // namespace

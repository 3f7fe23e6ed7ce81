// The conventions of the types' event and request routines: a refused event runs no lines, the
// value callbacks answer object words and request 40, the squad checks, timer events and the shot
// blocker search over the shared sector grid.
#include "control/SectorGrid.h"
#include "objects/events/EventLines.h"
#include "units/ObjectEvents.h"

#include "support/UnitWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace km;
using objtest::ROW_BUILDING;
using objtest::ROW_SHOT;
using objtest::ROW_UNIT;

namespace {

// Fires events at objects, asks them for values and permissions, and searches for what stops a
// shot. Requests are answered by TestRequest, which the fixture ties to the unit type through a
// handler number in the type's data; the building type gets none and serves as the case without a
// routine. Objects asked whether they block a shot are noted in g_asked, so a test can tell an
// object that refused from one that was not consulted. Sector grids, refused events and the
// current object are shared state that tests set and put back.
constexpr int32_t kEventRequestHandler = 2;
std::vector<int16_t> g_asked;

// Request 40 answers value 1500 as a number and 1600 as a float; the squad checks answer by their
// parameter; request 60 is answered by objects right of x = 500.
RequestResult TestRequest(_OBJECT* self, _OBJECT*, int32_t code, intptr_t param)
{
    switch (code) {
    case REQUEST_OBJECT_VALUE:
        if (param == 1500)
            return RequestResult::number(77);
        if (param == 1600)
            return RequestResult::real(2.5f);
        return RequestResult::none();
    case REQ_SQUAD_ACTIVE: {
        static const RequestResult answers[] = {RequestResult::none(), RequestResult::number(1),
                                                RequestResult::number(0), RequestResult::number(-1)};
        // The parameter is the index of the wanted answer and must lie within 0 to 3.
        return answers[param];
    }
    case REQ_SHOT_BLOCKED:
        // Noted before the answer is formed, so objects that do not block appear as well.
        g_asked.push_back(self->sObjNr);
        return RequestResult::number(self->fX > 500.0f ? 1 : 0);
    default: return RequestResult::none();
    }
}

class ObjectEvents : public unittest::UnitWorld
{
protected:
    void SetUp() override
    {
        extraCells[ROW_UNIT][362] = km::ItemDbValue::Int(kEventRequestHandler);
        extraCells[ROW_UNIT][440] = Ints({0, 9, 0, 0, 300, 0, 0}); // starts timer 0
        UnitWorld::SetUp();
        // Set after the base SetUp, so that the hooks it prepares do not replace this one. It
        // turns the number in the type's cell into a routine, and null means the type answers no
        // requests.
        GetObjectHooks().types.requestRoutineOfHandler = [](int32_t n) -> RequestRoutine {
            return n == kEventRequestHandler ? &TestRequest : nullptr;
        };
        g_asked.clear();
    }
    void TearDown() override
    {
        // The grid refers to objects of the world, so it goes before the world does.
        DestroyGlobalSectorGrids();
        UnitWorld::TearDown();
    }
};

TEST_F(ObjectEvents, RefusedEventRunsNoLines)
{
    _OBJECT* unit = make(ROW_UNIT, CMD_STOP);
    unittest::Refused() = {440};
    EXPECT_FALSE(do_event_fire(unit, 440, false));
    EXPECT_FALSE(unit->timers[0].isStarted());
    unittest::Refused().clear();
    do_event_fire(unit, 440, false);
    // The same event now starts the timer with period 300, which proves that the refusal stopped
    // it before and not a missing line.
    EXPECT_EQ(unit->timers[0].period, 300);
}

TEST_F(ObjectEvents, ValueCallbacksAnswerObjectWordsAndRequest40)
{
    _OBJECT* unit = make(ROW_UNIT, CMD_STOP);
    unit->clrTint[0] = 0x11223344u;
    unit->lAcquireValue = 9;
    EXPECT_EQ(do_event_getObjectValue(1000), 0) << "no current object";
    do_event_setCurrentObject(unit);
    EXPECT_EQ(do_event_getObjectValue(1000), 0x11223344);
    EXPECT_EQ(do_event_getObjectValue(1010), 0x11223344);
    EXPECT_EQ(do_event_getObjectValue(2000), 9);
    // Value 1500 is not a word of the object, so the question goes to its request routine; 1501
    // gets no answer there and falls back to 0.
    EXPECT_EQ(do_event_getObjectValue(1500), 77);
    EXPECT_EQ(do_event_getObjectValue(1501), 0);
    EXPECT_FLOAT_EQ(do_event_getObjectFloat(1600), 2.5f);
    EXPECT_FLOAT_EQ(do_event_getObjectFloat(1500), 0.0f) << "an int answer is no float";
    do_event_setCurrentObject(make(ROW_BUILDING, CMD_STOP));
    EXPECT_FLOAT_EQ(do_event_getObjectFloat(1600), 0.0f) << "no request routine";
    // The current object is global and would otherwise outlast the world it belongs to.
    do_event_setCurrentObject(nullptr);
}

TEST_F(ObjectEvents, SquadChecksAllowZeroOneAndNoRoutine)
{
    _OBJECT* unit = make(ROW_UNIT, CMD_STOP);
    EXPECT_TRUE(SquadCheckAllows(unit, REQ_SQUAD_ACTIVE, 0)) << "no answer";
    EXPECT_TRUE(SquadCheckAllows(unit, REQ_SQUAD_ACTIVE, 1));
    EXPECT_TRUE(SquadCheckAllows(unit, REQ_SQUAD_ACTIVE, 2));
    // Index 3 answers -1, the one answer of the four that forbids. Having no answer counts as
    // consent, like 0 and 1.
    EXPECT_FALSE(SquadCheckAllows(unit, REQ_SQUAD_ACTIVE, 3));
    EXPECT_TRUE(SquadCheckAllows(make(ROW_BUILDING, CMD_STOP), REQ_SQUAD_ACTIVE, 3));
    EXPECT_EQ(TimerEvent(0), 328);
    EXPECT_EQ(TimerEvent(6), 535);
    // Timers 0 to 6 have an event; a number past them gives 0.
    EXPECT_EQ(TimerEvent(7), 0);
}

TEST_F(ObjectEvents, ShotBlockerIsTheFirstShieldNearTheFlightLine)
{
    _OBJECT* shot = make(ROW_SHOT, CMD_GO);
    shot->lnMove = CLine3D(100.0f, 200.0f, 0.0f, 300.0f, 200.0f, 0.0f);
    EXPECT_EQ(do_shot_findBlocker(shot, 0), nullptr) << "no sector grid";
    CreateGlobalSectorGrids(2048, 1024);
    CSectorGrid& shared = GetSectorGrid(SECTORS_SHARED);
    _OBJECT* open = make(ROW_UNIT, CMD_STOP, 400.0f);    // answers 0
    // The line ends at x = 300, so the search reaches 300 + 256 = 556: 540 is inside, 1500 is not.
    _OBJECT* shield = make(ROW_UNIT, CMD_STOP, 540.0f);  // within 256 of the line's box
    _OBJECT* far = make(ROW_UNIT, CMD_STOP, 1500.0f);    // answers, but far away
    _OBJECT* plain = make(ROW_BUILDING, CMD_STOP, 450.0f); // no request routine
    for (_OBJECT* obj : {open, shield, far, plain})
        shared.addObject(obj);
    EXPECT_EQ(do_shot_findBlocker(shot, 5), shield);
    EXPECT_EQ(std::count(g_asked.begin(), g_asked.end(), far->sObjNr), 0);
    EXPECT_EQ(std::count(g_asked.begin(), g_asked.end(), plain->sObjNr), 0);
    // Moved to 450, the shield is still within reach but answers 0, since only objects right of
    // 500 block.
    shield->fX = 450.0f;
    g_asked.clear();
    EXPECT_EQ(do_shot_findBlocker(shot, 5), nullptr);
    EXPECT_EQ(g_asked.size(), 2u) << "both routines were asked";

    // A flight line far off the map is looked for at the map's edge, whatever its ends convert to.
    shield->fX = 540.0f;
    shot->lnMove = CLine3D(1.0e10f, 200.0f, 0.0f, 2.0e10f, 200.0f, 0.0f);
    // The search stays at the right edge, 2048, and reaches back to 1792, well past the shield at
    // 540.
    EXPECT_EQ(do_shot_findBlocker(shot, 5), nullptr);
    shot->lnMove = CLine3D(-2.0e10f, 200.0f, 0.0f, -1.0e10f, 200.0f, 0.0f);
    EXPECT_EQ(do_shot_findBlocker(shot, 5), nullptr);
    shot->lnMove = CLine3D(-1.0e10f, 200.0f, 0.0f, 1.0e10f, 200.0f, 0.0f);
    // The object at 1500 would block too, so this also checks that the shield is the one found
    // first.
    EXPECT_EQ(do_shot_findBlocker(shot, 5), shield) << "a line across the whole map passes the shield";
}

} // namespace

// The default shot process: waiting shots, states that only advance the draw-mode effect, first
// hits along the motion line and passing shots.
#include "objects/tick/ShotProcess.h"

#include "objects/ops/CombatHooks.h"
#include "objects/tick/DefaultTick.h"
#include "objects/events/ObjectTimers.h"
#include "objects/ops/ObjectOps.h"
#include "objects/combat/ShotFlight.h"
#include "objects/store/ObjectSet.h"
#include "services/GameClock.h"
#include "support/ObjectWorld.h"

#include <vector>

using namespace km;
using V = km::ItemDbValue;

namespace {

constexpr int16_t ROW_FIRST_HIT = 60; // straight, hit mode 2
constexpr int16_t ROW_PASSING = 61;   // straight, hit mode 3
constexpr int16_t ROW_MORTAR = 62;    // arc (flight kind 5)

// Replaces the effect step and the collection hit with recorders, so a test sees which objects the
// shot process chose without the consequences of a real hit. The straight rows have a corridor of
// 1000, far more than the single steps flown here.
class ShotProcess : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        extraCells[ROW_FIRST_HIT] = {{98, V::Int(2)},
                                     {2, V::Int(5000)},
                                     {327, V::Int(0)},
                                     {138, V::Int(2)},
                                     {128, Ints({1000})},
                                     {129, Floats({0.0f, 1000.0f})},
                                     {530, Floats({0.0f, 0.5f})}};
        extraCells[ROW_PASSING] = {{98, V::Int(2)},  {2, V::Int(5000)},   {327, V::Int(0)},
                                   {138, V::Int(3)}, {128, Ints({1000})}, {129, Floats({0.0f, 1000.0f})}};
        extraCells[ROW_MORTAR] = {{98, V::Int(2)}, {327, V::Int(5)}};
        ObjectWorld::SetUp();
        g_lFrameTicks = 16;
        GetDefaultTickHooks().do_dme_advance = [this](_OBJECT*) { ++dmeSteps; };
        GetCombatHooks().HitCollectionObject = [this](_OBJECT*, _OBJECT* obj, int32_t) {
            hits.push_back(obj);
        };
    }
    void TearDown() override
    {
        // The effect hook holds a pointer to this fixture, so it is removed while the fixture
        // still exists.
        ResetDefaultTickHooks();
        ObjectWorld::TearDown();
    }
    // Takes y in plain units and doubles it for the start and the aim. The shot flies along x at
    // constant y, aimed 500 units ahead.
    _OBJECT* Flying(int16_t row, float x, float y)
    {
        _OBJECT* shot = NewMain(1, row, x, y);
        const float start[3] = {x, 2.0f * y, 0.0f}, dir[3] = {1.0f, 0.0f, 0.0f};
        std::copy(start, start + 3, shot->fShotStart);
        std::copy(dir, dir + 3, shot->fShotDir);
        shot->fAimX = x + 500.0f;
        shot->fAimY2 = 2.0f * y;
        do_unit_acquireTargets(shot);
        return shot;
    }
    int dmeSteps = 0;
    std::vector<_OBJECT*> hits;
};

// State 7 stands for the states without flight handling: the effect advances by one step and the
// shot keeps its place.
TEST_F(ShotProcess, OtherStatesOnlyAdvanceTheDrawModeEffect)
{
    _OBJECT* shot = Flying(ROW_FIRST_HIT, 100.0f, 100.0f);
    shot->sState = 7;
    const float x = shot->fX;
    do_obj_processByState(shot);
    EXPECT_EQ(dmeSteps, 1);
    EXPECT_EQ(shot->fX, x);
}

// The aim is copied from the launcher on each pass while the shot waits. Once the parent no longer
// resolves, the last copied values stay in force.
TEST_F(ShotProcess, AWaitingArcShotCopiesItsLaunchersAimAndKeepsItWhenTheLauncherIsGone)
{
    _OBJECT* launcher = NewMain(1, objtest::ROW_UNIT);
    launcher->fAimX = 321.0f;
    launcher->fAimY2 = 654.0f;
    launcher->fAimHeight = 7.0f;
    _OBJECT* shot = NewMain(1, ROW_MORTAR);
    shot->sState = STATE_SHOT_WAITING_LAUNCH;
    shot->hParent.set(launcher);
    do_obj_processByState(shot);
    EXPECT_EQ(shot->fAimX, 321.0f);
    EXPECT_EQ(shot->fAimHeight, 7.0f);
    EXPECT_EQ(shot->sState, STATE_SHOT_WAITING_LAUNCH) << "the host launches it";
    do_obj_kill(launcher, true);
    // do_obj_kill leaves the object readable, so its number can still be passed on here; after
    // this call the launcher pointer must not be used.
    FreeObject(launcher->sObjNr, gObjectList, gObjectPool);
    do_obj_processByState(shot);
    EXPECT_EQ(shot->fAimY2, 654.0f);
    // The same waiting state is handled differently by role: as host the shot went on waiting, as
    // client it goes straight to flying.
    net.beClient();
    do_obj_processByState(shot);
    EXPECT_EQ(shot->sState, STATE_SHOT_FLYING) << "a client starts the flight itself";
}

// One step carries the shot from x 100 to 116 at doubled y 200. The near unit's hit point is 105 +
// 5 = 110 and 2 * 106 - 12 = 200, right on that line; the far one's, at x 405, is not reached and
// its entry stays. The shot itself flies on without a target.
TEST_F(ShotProcess, AFirstHitShotHitsTheObjectsOnItsLineOnce)
{
    _OBJECT* shot = Flying(ROW_FIRST_HIT, 100.0f, 100.0f);
    _OBJECT* near = NewMain(2, objtest::ROW_UNIT, 105.0f, 106.0f);
    _OBJECT* far = NewMain(2, objtest::ROW_UNIT, 400.0f, 106.0f);
    do_col_add(near, shot, 0, false);
    do_col_add(far, shot, 0, false);
    do_obj_processByState(shot);
    EXPECT_EQ(hits, (std::vector<_OBJECT*>{near}));
    EXPECT_EQ(shot->sHitCount, 1);
    EXPECT_EQ(do_col_getCount(0, shot), 1) << "the hit entry leaves the collection";
    EXPECT_FALSE(shot->hTarget.isSet());
    EXPECT_FALSE(shot->bDeleteMark);
}

// With an empty collection a passing shot is marked for deletion in its first pass.
TEST_F(ShotProcess, APassingShotWithNothingToPassGoesAtOnce)
{
    _OBJECT* shot = Flying(ROW_PASSING, 100.0f, 100.0f);
    do_obj_processByState(shot);
    EXPECT_TRUE(shot->bDeleteMark);
}

// Even with a radius of 40 the unit ahead, with its hit point at x 605, is out of reach of the
// step. Its entry therefore remains when the shot is deleted, while the entry that was hit is
// gone.
TEST_F(ShotProcess, APassingShotHitsAndLeavesOnlyTestedEntries)
{
    extraCells[objtest::ROW_UNIT][467] = V::Int(2);
    extraCells[objtest::ROW_UNIT][35] = V::Float(40.0f);
    rewriteTypes();
    _OBJECT* shot = Flying(ROW_PASSING, 100.0f, 100.0f);
    _OBJECT* on = NewMain(2, objtest::ROW_UNIT, 105.0f, 106.0f);
    _OBJECT* ahead = NewMain(2, objtest::ROW_UNIT, 600.0f, 106.0f);
    do_col_add(on, shot, 0, false);
    do_col_add(ahead, shot, 0, false);
    do_obj_processByState(shot);
    EXPECT_EQ(hits, (std::vector<_OBJECT*>{on}));
    EXPECT_TRUE(shot->bDeleteMark);
    EXPECT_EQ(do_col_getCount(0, shot), 1);
}

int32_t g_offsetReads = 0;
// Answers each hooked offset with 0 and counts how often it was asked.
int32_t CountOffsetRead(int16_t)
{
    ++g_offsetReads;
    return 0;
}

// Objects of several types in one collection: each is tested at its own type's hit point, and
// offsets held by hook cells are asked again for every object tested.
TEST_F(ShotProcess, EachObjectIsTestedAtItsOwnTypesHitPoint)
{
    constexpr int16_t ROW_AWAY = 63, ROW_HOOKED = 64;
    extraCells[ROW_AWAY] = {{98, V::Int(3)}, {9, Ints({300, 0})}};
    extraCells[ROW_HOOKED] = {{98, V::Int(3)}, {9, V::List({V::IntHook(3), V::IntHook(4)})}};
    rewriteTypes();
    g_ItemDb.setIntValueHook(CountOffsetRead);
    _OBJECT* shot = Flying(ROW_FIRST_HIT, 100.0f, 100.0f);
    std::vector<_OBJECT*> expected;
    // The types alternate so that an offset kept from the object tested before would give a wrong
    // result. ROW_AWAY moves the hit point 300 to the right, to x 406, off the step from 100 to
    // 116.
    const int16_t rows[] = {ROW_AWAY, objtest::ROW_UNIT, ROW_AWAY, objtest::ROW_UNIT, ROW_HOOKED, ROW_HOOKED};
    for (int16_t row : rows) {
        _OBJECT* obj = NewMain(2, row, 106.0f, 106.0f);
        do_col_add(obj, shot, 0, false);
        if (row != ROW_AWAY)
            expected.insert(expected.begin(), obj);
    }
    // Reset here so that reads made while setting up the objects do not count.
    g_offsetReads = 0;
    do_obj_processByState(shot);
    g_ItemDb.setIntValueHook(nullptr);
    EXPECT_EQ(hits, expected);
    // Two hooked objects with two offset cells each make four reads; a result shared between them
    // would give two.
    EXPECT_EQ(g_offsetReads, 4);
    EXPECT_EQ(do_col_getCount(0, shot), 2) << "the objects pushed off the line stay";
}

} // namespace

// A shield across the flight step ends the shot there, before it hits anything on its line: the
// shield becomes its target and takes the impact. Lobbed shots ask with 1 (they fly over walls);
// a client never asks.
TEST_F(ShotProcess, AShieldAcrossTheFlightStepEndsTheShotBeforeItHits)
{
    std::vector<int32_t> asked;
    _OBJECT* wall = NewMain(2, objtest::ROW_BUILDING, 110.0f, 100.0f);
    int impacts = 0;
    GetCombatHooks().ProcessObjectHit = [&](_OBJECT*, int32_t, int32_t, int32_t, bool hit, bool) {
        impacts += hit ? 1 : 0;
    };
    // Returns the wall without any geometry, so the test covers what the process does with a
    // blocker, not how one is found.
    GetCombatHooks().do_shot_findBlocker = [&](_OBJECT*, int32_t param) {
        asked.push_back(param);
        return wall;
    };
    _OBJECT* shot = Flying(ROW_FIRST_HIT, 100.0f, 100.0f);
    // Placed like the near unit of the first-hit test, where it is hit, so the empty hit list
    // shows that the shield is dealt with first.
    _OBJECT* near = NewMain(2, objtest::ROW_UNIT, 105.0f, 106.0f);
    do_col_add(near, shot, 0, false);
    do_obj_processByState(shot);
    EXPECT_TRUE(hits.empty());
    EXPECT_EQ(shot->hTarget.getObject(), wall);
    EXPECT_EQ(impacts, 1);
    EXPECT_TRUE(shot->bDeleteMark);

    _OBJECT* mortar = Flying(ROW_MORTAR, 100.0f, 300.0f);
    do_obj_processByState(mortar);
    // The straight shot asked with 0 and the mortar with 1, one question for each pass.
    EXPECT_EQ(asked, (std::vector<int32_t>{0, 1}));

    net.beClient();
    _OBJECT* seen = Flying(ROW_FIRST_HIT, 100.0f, 500.0f);
    do_obj_processByState(seen);
    EXPECT_EQ(asked.size(), 2u);
    // The two impacts come from the straight shot and the mortar as host; the client's shot adds
    // neither a question nor an impact.
    EXPECT_EQ(impacts, 2);
}

// The weapon step and shot flight: staggered fire slots, readiness, loaded weapons, falling,
// arcing and straight flight with their ends and hits, and bouncing fragments.
#include "objects/combat/ShotFlight.h"

#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/PartyRelations.h"
#include "objects/ops/CombatHooks.h"
#include "objects/events/EventLines.h"
#include "objects/MessageSplit.h"
#include "objects/store/ObjectSet.h"
#include "objects/combat/WeaponStep.h"
#include "services/GameClock.h"
#include "objects/RecordedEvents.h"
#include "support/ObjectWorld.h"

#include <vector>

using namespace km;
using V = km::ItemDbValue;

namespace {

constexpr int16_t ROW_STRAIGHT = 50; // flight kind 0, corridor width 100
constexpr int16_t ROW_FALLING = 51;  // flight kind 2, gravity 100
constexpr int16_t ROW_ARCING = 52;   // flight kind 5, gravity 1000, events at 500 and 300
constexpr int16_t ROW_FRAGMENT = 53; // rest slide 5
constexpr int16_t ROW_LOADED = 54;   // class 5, three shots a cycle of 200 ms

// One call of the ProcessObjectHit hook, with its arguments kept as they came.
struct Impact
{
    int32_t x, y, z;
    bool hit, ground;
};

using objtest::FiredEvents;
using objtest::WatchFired;

// Puts the rows for the flight kinds into the object world and records fired events and impacts,
// so tests can call single flight steps and look at what came out. The recorded y is a plain
// coordinate, while shot starts and aims hold it doubled.
class Flight : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        // The cells are filled in before ObjectWorld::SetUp; tests that change cells afterwards
        // call rewriteTypes() themselves.
        extraCells[ROW_STRAIGHT] = {{98, V::Int(2)},
                                    {2, V::Int(5000)},
                                    {327, V::Int(0)},
                                    {128, Ints({1000, 1000, 1})},
                                    {129, Floats({0.0f, 100.0f})},
                                    {35, V::Float(4.0f)}};
        extraCells[ROW_FALLING] = {{98, V::Int(2)}, {2, V::Int(5000)}, {327, V::Int(2)}, {14, V::Int(100)}};
        extraCells[ROW_ARCING] = {{98, V::Int(2)},    {2, V::Int(30000)}, {327, V::Int(5)},
                                  {14, V::Int(1000)}, {370, V::Int(500)}, {371, V::Int(300)}};
        extraCells[ROW_FRAGMENT] = {{98, V::Int(6)}, {510, Floats({5.0f, 5.0f})}};
        extraCells[ROW_LOADED] = {{327, V::Int(5)}, {128, Ints({100, 1000, 3, 200})}};
        extraCells[objtest::ROW_UNIT][35] = V::Float(6.0f);
        ObjectWorld::SetUp();
        g_lFrameTicks = 16;
        // The event list is shared between tests, so it must start empty for Count() to see this
        // test's events alone.
        FiredEvents().clear();
        gEventFireWatcher = WatchFired;
        GetCombatHooks().ProcessObjectHit = [this](_OBJECT*, int32_t x, int32_t y, int32_t z, bool hit,
                                                   bool ground) {
            impacts.push_back({x, y, z, hit, ground});
        };
    }
    void TearDown() override
    {
        gEventFireWatcher = nullptr;
        ObjectWorld::TearDown();
    }
    // Takes y and its direction in doubled units, hence the y2 / 2 for the object's own position.
    // The aim lies 1000 times the direction away from the start, and it must be in place before
    // do_unit_acquireTargets runs.
    _OBJECT* Shot(int16_t row, float x, float y2, float z, float dx, float dy2, float dz)
    {
        _OBJECT* shot = NewMain(1, row, x, y2 / 2.0f);
        const float start[3] = {x, y2, z}, dir[3] = {dx, dy2, dz};
        std::copy(start, start + 3, shot->fShotStart);
        std::copy(dir, dir + 3, shot->fShotDir);
        // Start height and vertical direction are held twice in the object, so both copies get the
        // same value.
        shot->fShotStartHeightCopy = z;
        shot->fShotDirZCopy = dz;
        shot->fAimX = x + 1000.0f * dx;
        shot->fAimY2 = y2 + 1000.0f * dy2;
        do_unit_acquireTargets(shot);
        return shot;
    }
    int Count(int32_t event) const
    {
        int n = 0;
        for (int32_t e : FiredEvents())
            n += e == event;
        return n;
    }
    std::vector<Impact> impacts;
};

// With a period of 1000 ms, slots 0, 1 and 2 get their moments 0, 50 and 100 ms into it. For slot
// 1 the moment is 1050: the tick from 1033 to 1049 misses it, the tick from 1039 to 1055 contains
// it.
TEST_F(Flight, GroupMembersFireStaggeredInsideTheWeaponPeriod)
{
    extraCells[objtest::ROW_WEAPON][128] = Ints({1, 1000, 1});
    rewriteTypes();
    CObjectList* group = CObjectList::create();
    struct Case
    {
        int16_t slot;
        int32_t moment;
    } cases[] = {{0, 0}, {1, 50}, {2, 100}};
    for (const Case& c : cases) {
        _OBJECT* unit = NewMain(1, objtest::ROW_UNIT);
        group->insert(unit);
        // Insertion is paired with setting the unit's own group pointer by hand.
        unit->cmdGroupMembership.pCmdGroupList = group;
        unit->sFormationSlot = c.slot;
        EXPECT_FALSE(do_unit_isFireSlot(unit, 1000 + c.moment - 1, 1000 + c.moment - 17)) << c.slot;
        EXPECT_TRUE(do_unit_isFireSlot(unit, 1000 + c.moment + 5, 1000 + c.moment - 11)) << c.slot;
        // The moment lies 11 ms after the start of the tick, and the sequence value is one more
        // than that.
        EXPECT_EQ(unit->sFireSeq, 12) << "the moment inside the tick";
        // The pointer is cleared so that no unit still refers to the group once it is destroyed.
        unit->cmdGroupMembership.pCmdGroupList = nullptr;
    }
    group->destroy();
}

// A period of zero offers no moments to spread the slots over, so even slot 4 fires at once.
// Outside a group the fire order decides instead, and a successful query uses it up.
TEST_F(Flight, APeriodOfZeroFiresAtOnceAndALoneUnitNeedsAnOrder)
{
    extraCells[objtest::ROW_WEAPON][128] = Ints({1, 0, 3});
    rewriteTypes();
    // Three shots over zero milliseconds must give 0, not the infinity of a plain float division.
    EXPECT_EQ(do_weapon_getShotsPerSecond(objtest::ROW_WEAPON), 0.0f);
    CObjectList* group = CObjectList::create();
    _OBJECT* unit = NewMain(1, objtest::ROW_UNIT);
    group->insert(unit);
    unit->cmdGroupMembership.pCmdGroupList = group;
    unit->sFormationSlot = 4;
    EXPECT_TRUE(do_unit_isFireSlot(unit, 777, 700));
    unit->cmdGroupMembership.pCmdGroupList = nullptr;
    group->destroy();

    // Cleared explicitly so that the refusal below does not depend on the flags a new unit starts
    // with.
    unit->lCmdFlags &= ~CMDFLAG_FIRE_ORDER;
    EXPECT_FALSE(do_unit_isFireSlot(unit, 777, 700));
    unit->lCmdFlags |= CMDFLAG_FIRE_ORDER;
    EXPECT_TRUE(do_unit_isFireSlot(unit, 777, 700));
    EXPECT_FALSE(unit->lCmdFlags & CMDFLAG_FIRE_ORDER) << "the order is consumed";
}

// Rule 0 lets a moving unit fire. Rule 1 needs it to stand still and drops the aim when it moves.
// Rule 7 refuses even a standing unit but leaves its aim alone.
TEST_F(Flight, ReadinessRulesAndTheFiringTest)
{
    _OBJECT* unit = NewMain(1, objtest::ROW_UNIT);
    _OBJECT* foe = NewMain(2, objtest::ROW_UNIT, 300.0f);
    const uint8_t hostile[81] = {};
    // The 81 entries form a 9 by 9 table, one for each ordered pair of parties.
    SetPartyRelationTable(9, hostile);
    int tests = 0;
    GetCombatHooks().firingTest = [&](_OBJECT*) { return ++tests, true; };
    struct Case
    {
        int32_t rule;
        float speed;
        bool ready;
        bool keepsAim;
    } cases[] = {
        {0, 5.0f, true, true}, {1, 0.0f, true, true}, {1, 5.0f, false, false}, {7, 0.0f, false, true}};
    for (const Case& c : cases) {
        extraCells[objtest::ROW_WEAPON][421] = V::Int(c.rule);
        rewriteTypes();
        // The aim is set anew for each case, because the moving unit under rule 1 loses it.
        SetAimedOnObject(foe, unit);
        unit->fSpeed = c.speed;
        EXPECT_EQ(do_unit_weaponStep(unit), c.ready) << c.rule << " " << c.speed;
        EXPECT_EQ(unit->hAimedOn.getObject() == foe, c.keepsAim) << c.rule << " " << c.speed;
    }
    // Four cases but two calls: the firing test is asked just for the two that come out ready.
    EXPECT_EQ(tests, 2);
    SetPartyRelationTable(0, nullptr);
}

// The reload order starts a cycle of three shots, 200 ms apart. sLoaded counts 1, 2 and then
// returns to 0 with the last shot.
TEST_F(Flight, ALoadedWeaponCyclesItsShots)
{
    _OBJECT* unit = NewMain(1, objtest::ROW_UNIT);
    unit->sCurrentWeapon = ROW_LOADED;
    unit->lAttrs4 |= ATTR4_LOADED_WEAPON;
    unit->lCmdFlags |= CMDFLAG_RELOAD_ORDER | CMDFLAG_FIRE_ORDER;
    EXPECT_TRUE(do_unit_weaponStep(unit));
    EXPECT_EQ(unit->sLoaded, 1);
    EXPECT_FALSE(unit->lCmdFlags & (CMDFLAG_RELOAD_ORDER | CMDFLAG_FIRE_ORDER));
    std::vector<int16_t> loaded;
    // 40 steps of 16 ms cover 640 ms, enough to show that nothing more is fired after the shot at
    // about 400 ms, as no new reload order was given.
    for (int i = 0; i < 40; ++i)
        if (do_unit_weaponStep(unit))
            loaded.push_back(unit->sLoaded);
    EXPECT_EQ(loaded, (std::vector<int16_t>{2, 0})) << "every 200 ms, then the cycle is empty";
}

// From height 10 at 500 units a second downwards, a 16 ms tick takes about 8 units. The first step
// ends near 2 and reports no end; the second would go below zero, so the height is set to 0 and
// the impact counts as ground, not as a hit.
TEST_F(Flight, AFallingShotImpactsAtGroundLevel)
{
    _OBJECT* shot = Shot(ROW_FALLING, 100.0f, 200.0f, 10.0f, 0.0f, 0.0f, -1.0f);
    shot->fFlightVel[2] = -500.0f;
    EXPECT_FALSE(do_shot_flyBallistic(shot));
    EXPECT_TRUE(do_shot_flyBallistic(shot));
    ASSERT_EQ(impacts.size(), 1u);
    EXPECT_EQ(impacts[0].z, 0);
    EXPECT_TRUE(impacts[0].ground);
    EXPECT_FALSE(impacts[0].hit);
    EXPECT_EQ(shot->fHeight, 0.0f);
    EXPECT_TRUE(shot->bDeleteMark);
}

// At the top the shot is moved over its aim and comes down there, so the impact lies at x 900 and
// y 1200 / 2 = 600, although it was launched straight up from x 100.
TEST_F(Flight, AnArcingShotTurnsOnceAtItsTopAboveTheTarget)
{
    // Run as host because the test also reads the message sent about the move.
    net.beHost();
    _OBJECT* shot = Shot(ROW_ARCING, 100.0f, 200.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    shot->fAimX = 900.0f;
    shot->fAimY2 = 1200.0f;
    shot->fFlightVel[2] = 1000.0f;
    int ticks = 0;
    // The flight step returns true when the shot has ended; the limit of 2000 ticks stops the loop
    // if that never happens.
    while (!do_shot_flyArc(shot) && ++ticks < 2000) {
    }
    EXPECT_EQ(Count(EVENT_ARC_TOP), 1);
    EXPECT_EQ(Count(EVENT_ARC_UP), 1);
    EXPECT_EQ(Count(EVENT_ARC_DOWN), 1);
    ASSERT_EQ(impacts.size(), 1u);
    EXPECT_EQ(impacts[0].x, 900);
    EXPECT_EQ(impacts[0].y, 600);
    const auto sent = objtest::SplitMessages(net.bytes);
    int moves = 0;
    for (const auto& m : sent)
        if (m.id == 451) {
            ++moves;
            EXPECT_EQ(m.i16(2), 900);
            EXPECT_EQ(m.i16(4), 600);
        }
    // Exactly one move message may go out, and it must carry the same point as the impact.
    EXPECT_EQ(moves, 1);
}

// The corridor of 100 gives a limit of 120. At 16 units a tick the shot has flown 112 before its
// last step and 128 after it. Running out of range marks it for deletion without reporting an
// impact.
TEST_F(Flight, AStraightShotEndsAtOnePointTwoTimesItsCorridor)
{
    _OBJECT* shot = Shot(ROW_STRAIGHT, 100.0f, 200.0f, 0.0f, 1.0f, 0.0f, 0.0f);
    float flownBefore = 0.0f;
    int ticks = 0;
    while (!shot->bDeleteMark && ++ticks < 100) {
        // Kept from before the step, so that after the loop it shows the last distance at which
        // the shot was still flying.
        flownBefore = shot->fFlown;
        do_shot_flyStraight(shot);
    }
    EXPECT_LT(flownBefore, 120.0f);
    EXPECT_GE(shot->fFlown, 120.0f);
    EXPECT_TRUE(impacts.empty());
}

// The shot's radius 4 and the unit's 6 add up to 10. Starting 60 units short and moving 16 a tick,
// it stands 44, 28 and 12 units before the hit point, then 4 beyond it, which is the first
// distance within 10.
TEST_F(Flight, AStraightShotHitsItsTargetOnTheWay)
{
    _OBJECT* target = NewMain(2, objtest::ROW_UNIT, 150.0f, 100.0f);
    // The hit point of a unit lies 5 to the right of its position and 12 less in doubled y.
    const float tx = target->fX + 5.0f, ty2 = 2.0f * target->fY - 12.0f;
    _OBJECT* shot = Shot(ROW_STRAIGHT, tx - 60.0f, ty2, 0.0f, 1.0f, 0.0f, 0.0f);
    SetObjectTargetByNumber(shot, target->sObjNr);
    bool ended = false;
    for (int i = 0; i < 10 && !ended; ++i)
        ended = do_shot_flyStraight(shot);
    ASSERT_EQ(impacts.size(), 1u);
    EXPECT_TRUE(impacts[0].hit);
    EXPECT_NEAR(impacts[0].x, tx + 4.0f, 1.0f) << "the first position within both radii";
    EXPECT_TRUE(shot->bDeleteMark);
}

// The bounce factor 0.5 reverses and halves the vertical speed. From -1 that leaves 0.5 and the
// fragment flies on; from -0.15 it would leave 0.075, too little, so the fragment lands with
// vertical speed 0.
TEST_F(Flight, AFragmentBouncesOrLandsAndSlidesToAStop)
{
    struct Case
    {
        float vz;
        float after;
        bool landed;
    } cases[] = {{-1.0f, 0.5f, false}, {-0.15f, 0.0f, true}};
    for (const Case& c : cases) {
        _OBJECT* f = NewMain(1, ROW_FRAGMENT);
        f->sCnt[0] = 1;
        f->fBounce = 0.5f;
        f->lLifeMs = 100000;
        // Just above the ground, so the first step already reaches it.
        f->fFlightPos[2] = 0.001f;
        f->fFlightVel[0] = 1.0f;
        f->fFlightVel[2] = c.vz;
        f->sTopSpeed = 10;
        do_obj_moveAccelerated(f);
        EXPECT_FLOAT_EQ(f->fFlightVel[2], c.after) << c.vz;
        EXPECT_EQ(f->bLanded != 0, c.landed) << c.vz;
        if (c.landed) {
            EXPECT_EQ(f->sTopSpeed, 0);
            // The rest slide of 5 in the row becomes a negative acceleration that slows the landed
            // fragment down.
            EXPECT_FLOAT_EQ(f->fFlightAccel, -5.0f);
        }
    }
}

// The heading 0.6, 0.8 has length 1 and must come through unchanged when the spread is zero, while
// the vertical speed goes from -5 to 5 * 0.5 = 2.5.
TEST_F(Flight, ABounceSpreadOfZeroKeepsTheHeading)
{
    _OBJECT* f = NewMain(1, ROW_FRAGMENT);
    f->fBounce = 0.5f;
    f->lLifeMs = 100000;
    f->fFlightSpeed = 10.0f;
    f->sTopSpeed = 10;
    f->fFlightPos[2] = 0.01f;
    f->fFlightVel[0] = 0.6f;
    f->fFlightVel[1] = 0.8f;
    f->fFlightVel[2] = -5.0f;
    f->sBounceSpread = 0;
    do_obj_moveAccelerated(f);
    EXPECT_FLOAT_EQ(f->fFlightVel[0], 0.6f);
    EXPECT_FLOAT_EQ(f->fFlightVel[1], 0.8f);
    EXPECT_FLOAT_EQ(f->fFlightVel[2], 2.5f);
}

// A launched fragment ends at its lifetime; a ticking object that was never launched (a push
// circle standing in the level) keeps its place and lives on.
TEST_F(Flight, ALaunchedFragmentEndsAtItsLifetimeAndAStandingObjectStays)
{
    // With 32 ms ticks the launched fragment reaches 64 ms in its second tick, past its 50 ms. The
    // standing object keeps the lifetime and speed it was created with and must last all 100
    // ticks.
    for (const bool launched : {false, true}) {
        _OBJECT* f = NewMain(1, ROW_FRAGMENT);
        f->fX = 300.0f;
        f->fY = 200.0f;
        if (launched) {
            f->lLifeMs = 50;
            f->fFlightVel[0] = 1.0f;
            f->bLanded = 1;
        }
        g_lFrameTicks = 32;
        bool ended = false;
        for (int i = 0; i < 100 && !ended; ++i)
            ended = do_obj_moveAccelerated(f);
        EXPECT_EQ(ended, launched) << launched;
        EXPECT_EQ(f->bDeleteMark != 0, launched) << launched;
        if (!launched) {
            EXPECT_EQ(f->fX, 300.0f);
            EXPECT_EQ(f->fY, 200.0f);
        }
    }
}

} // namespace

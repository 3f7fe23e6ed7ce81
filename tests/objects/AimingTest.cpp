// Aim points with hit points and map bounds, aim turning, and the target test with range, arc and
// the line of fire.
#include "objects/combat/Aiming.h"

#include "map/MapLayers.h"
#include "objects/combat/FirePositions.h"
#include "objects/motion/Ballistics.h"
#include "objects/store/ObjectType.h"
#include "services/GameClock.h"
#include "support/ObjectWorld.h"

#include <cstring>
#include <vector>

using namespace km;
using V = km::ItemDbValue;

namespace {

// Fixture with one unit row and one weapon row, whose cells sit in extraCells and reach the types
// at the base set-up or through rewriteTypes. Tests place units with Unit, switch the weapon with
// rewriteWeapon or hand a unit a ready aim point with AimAt, then call the aiming code directly
// and read the result from the unit's fields.
class Aim : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        // Both rows are filled before the base set-up; a change made after it takes effect through
        // rewriteTypes.
        weaponCells(0, 1);
        extraCells[objtest::ROW_UNIT][7] = V::Int(2); // firing arc
        ObjectWorld::SetUp();
        ASSERT_TRUE(gMapLayers.create(2048, 2048, 0));
    }
    void TearDown() override
    {
        gMapLayers.clear();
        ObjectWorld::TearDown();
    }
    // The weapon of ROW_UNIT: range 50-300, shot speed 100, attacks ground and air.
    void weaponCells(int32_t kind, int32_t aimMode)
    {
        // Assigning the whole row drops cells a test added by itself, such as 134 in the lead
        // test, so those have to be added after this call.
        extraCells[objtest::ROW_WEAPON] = {{98, V::Int(2)},        {2, V::Int(100)},
                                           {417, V::Int(aimMode)}, {469, V::Int(2)},
                                           {327, V::Int(kind)},    {129, Floats({50.0f, 300.0f})}};
    }
    void rewriteWeapon(int32_t kind, int32_t aimMode)
    {
        weaponCells(kind, aimMode);
        rewriteTypes();
    }
    _OBJECT* Unit(int16_t party, float x, float y)
    {
        _OBJECT* obj = NewMain(party, objtest::ROW_UNIT, x, y);
        // Seen by every party, so that missing sight does not refuse a target by accident;
        // TargetTestRefusals takes the sight away on purpose.
        for (uint8_t& v : obj->bVisibleTo)
            v = 1;
        return obj;
    }
    // Puts the aim point at an offset from the firing point (y offset in map units).
    static void AimAt(_OBJECT* obj, float dx, float dy)
    {
        // Firing and aim points keep y doubled, hence the factor 2: a dy of 100 adds 200 to
        // fAimY2. The flag has to be set as well, because a turret without it does not turn.
        float fx = 0.0f, fy2 = 0.0f;
        GetFiringPoint(obj, fx, fy2);
        obj->fAimX = fx + dx;
        obj->fAimY2 = fy2 + 2.0f * dy;
        obj->lAttrs3 |= ATTR3_AIM_SET;
    }
};

TEST_F(Aim, RangeEndsAreExcluded)
{
    _OBJECT* a = Unit(1, 100.0f, 100.0f);
    // Attacker and targets share type and y, so the distance is the difference in x: 400 - 100 =
    // 300 is the range itself and fails. At x 110 the target is 10 away, under the minimum of 50,
    // which only the probe may ignore.
    struct Case
    {
        float x;
        bool probe;
        bool inRange;
    } cases[] = {
        {400.0f, false, false},                       // exactly at the range
        {399.5f, false, true},                        // 299.5 truncated
        {150.0f, false, false},                       // exactly at the minimum: too close
        {151.0f, false, true},  {110.0f, true, true}, // a probe needs only to be below the range
        {400.0f, true, false},
    };
    for (const Case& c : cases) {
        _OBJECT* t = Unit(2, c.x, 100.0f);
        if (c.probe)
            t->lAttrs4 |= ATTR4_PROBE;
        EXPECT_EQ(IsTargetInRange(a, t), c.inRange) << "target at x " << c.x << (c.probe ? " (probe)" : "");
    }
    // A target 100 units away lies well within 50-300, so the refusal can only come from the
    // missing weapon.
    a->sCurrentWeapon = 0;
    EXPECT_FALSE(IsTargetInRange(a, Unit(2, 200.0f, 100.0f))) << "no weapon, no range";
}

TEST_F(Aim, StandingAttackerPassesTheArcAndAMovingOneKeepsToIt)
{
    _OBJECT* a = Unit(1, 500.0f, 500.0f);
    a->sDDir = 16;          // facing -y
    AimAt(a, 0.0f, 100.0f); // +y: direction 0, 16 steps away
    EXPECT_TRUE(IsAimInArc(a));
    // Hull and aim point stay as they were; the speed alone turns the answer from true to false.
    a->fSpeed = 2.0f;
    EXPECT_FALSE(IsAimInArc(a));
    a->sDDir = 2;
    EXPECT_TRUE(IsAimInArc(a)) << "two steps is within an arc of 2";
    // Directions wrap at 32, so 29 is three steps from 0 the short way round, one more than the
    // arc allows.
    a->sDDir = 29;
    EXPECT_FALSE(IsAimInArc(a));
}

TEST_F(Aim, AimPointsOnTheMapBorderAreAcceptedAndBeyondNot)
{
    _OBJECT* a = Unit(1, 1900.0f, 500.0f);
    _OBJECT* t = Unit(2, 2048.0f - 5.0f, 500.0f); // anchor at x 2048
    EXPECT_TRUE(CalcAimPoint(a, t));
    EXPECT_TRUE(a->lAttrs3 & ATTR3_AIM_SET);
    EXPECT_FLOAT_EQ(a->fAimX, 2048.0f);
    // The anchor moves to 2049, one past the width of 2048. The flag left by the successful call
    // must go too, or the unit would keep an aim point it was just refused.
    t->fX += 1.0f;
    EXPECT_FALSE(CalcAimPoint(a, t));
    EXPECT_FALSE(a->lAttrs3 & ATTR3_AIM_SET);
}

TEST_F(Aim, AimHeightModeOfTheWeapon)
{
    _OBJECT* a = Unit(1, 100.0f, 100.0f);
    _OBJECT* t = Unit(2, 200.0f, 100.0f);
    t->sObjHeight = 10;
    ASSERT_TRUE(CalcAimPoint(a, t));
    // The aim lies one below the target's height: 10 - 1 = 9.
    EXPECT_FLOAT_EQ(a->fAimHeight, 9.0f);
    rewriteWeapon(0, 2);
    ASSERT_TRUE(CalcAimPoint(a, t));
    EXPECT_FLOAT_EQ(a->fAimHeight, 0.0f) << "mode 2 aims at ground level";
    rewriteWeapon(0, 0);
    EXPECT_FALSE(CalcAimPoint(a, t)) << "mode 0 never aims";
    EXPECT_FALSE(a->lAttrs3 & ATTR3_AIM_SET);
}

TEST_F(Aim, NearestHitPointWinsAndEqualDistancesTakeTheFirst)
{
    // Type points are in tenths of a map unit: 100 is 10 units to the side, and the third values
    // 50 and 80 are heights of 5 and 8. The array is static because the hook hands out spans over
    // it and its lambda captures nothing.
    static const TypePoint points[] = {{100.0f, 0.0f, 50.0f}, {-100.0f, 0.0f, 80.0f}};
    GetObjectHooks().types.pointSet = [](int16_t row, const char* key) {
        return row == objtest::ROW_UNIT && std::strcmp(key, "HitPts") == 0
                   ? std::span<const TypePoint>(points)
                   : std::span<const TypePoint>{};
    };
    _OBJECT* t = Unit(2, 500.0f, 300.0f);
    _OBJECT* a = Unit(1, 500.0f, 500.0f); // straight below: both points 10 units aside
    ASSERT_TRUE(CalcAimPoint(a, t));
    // The target's anchor is at x 505, so the points lie at 515 and 495, equally far from the
    // attacker's 505. The tie goes to index 0, which is kept in sObjNrCopy.
    EXPECT_EQ(a->sObjNrCopy, 0);
    EXPECT_FLOAT_EQ(a->fAimX, 515.0f);
    EXPECT_FLOAT_EQ(a->fAimHeight, -1.0f + 5.0f);
    // The attacker's anchor is now at 485: 495 is 10 aside and 515 is 30, so the second point wins
    // and brings its own height of 8.
    a->fX = 480.0f;
    ASSERT_TRUE(CalcAimPoint(a, t));
    EXPECT_EQ(a->sObjNrCopy, 1);
    EXPECT_FLOAT_EQ(a->fAimX, 495.0f);
    EXPECT_FLOAT_EQ(a->fAimHeight, -1.0f + 8.0f);
}

// Shot points by key for the unit type; the test sets what each key holds.
std::vector<TypePoint> g_shotPoints, g_shotPointsMode1, g_pivot;

// Replaces the point lookup with one that reads the three vectors above at each call, so a test
// can change them without installing it again. Both callers run it after InstallTypePointSets, so
// that this lookup is the one in force.
void FakeShotPoints()
{
    GetObjectHooks().types.pointSet = [](int16_t row, const char* key) -> std::span<const TypePoint> {
        if (row != objtest::ROW_UNIT)
            return {};
        if (std::strcmp(key, "ShotDps") == 0)
            return g_shotPoints;
        if (std::strcmp(key, "ShotDps_om1") == 0)
            return g_shotPointsMode1;
        if (std::strcmp(key, "ShotPivot") == 0)
            return g_pivot;
        return {};
    };
}

TEST_F(Aim, MuzzleDistanceByOperatingModeAndMuzzle)
{
    InstallTypePointSets();
    FakeShotPoints();
    // The distance is the second value of the chosen shot point less that of the pivot, divided by
    // ten: (120 - 20) / 10 = 10. With two points, muzzle 3 wraps to index 1 and gives 30 / 10 = 3.
    // Mode 1 prefers its own list and falls back to the common one, while mode 2 gives 0 although
    // both lists are filled.
    struct Case
    {
        const char* what;
        std::vector<TypePoint> shot, shotMode1, pivot;
        int16_t mode, muzzle;
        float distance;
    } cases[] = {
        {"no shot points", {}, {}, {}, 0, 0, 0.0f},
        {"depth in map units", {{5.0f, 120.0f, 9.0f}}, {}, {}, 0, 0, 12.0f},
        {"less the pivot's depth", {{5.0f, 120.0f, 9.0f}}, {}, {{0.0f, 20.0f, 0.0f}}, 0, 0, 10.0f},
        {"the muzzle wraps", {{0.0f, 10.0f, 0.0f}, {0.0f, 30.0f, 0.0f}}, {}, {}, 0, 3, 3.0f},
        {"mode 1 has its own", {{0.0f, 10.0f, 0.0f}}, {{0.0f, 50.0f, 0.0f}}, {}, 1, 0, 5.0f},
        {"mode 1 falls back", {{0.0f, 10.0f, 0.0f}}, {}, {}, 1, 0, 1.0f},
        {"other modes have none", {{0.0f, 10.0f, 0.0f}}, {{0.0f, 50.0f, 0.0f}}, {}, 2, 0, 0.0f},
    };
    _OBJECT* a = Unit(1, 100.0f, 100.0f);
    for (const Case& c : cases) {
        g_shotPoints = c.shot;
        g_shotPointsMode1 = c.shotMode1;
        g_pivot = c.pivot;
        a->sOperatingMode = c.mode;
        a->sMuzzleIndex = c.muzzle;
        EXPECT_FLOAT_EQ(GetObjectHooks().types.getMuzzleDistance(a), c.distance) << c.what;
    }
    // The vectors are globals and would carry over into the next test. The pivot needs no
    // clearing, as the last case leaves it empty.
    g_shotPoints.clear();
    g_shotPointsMode1.clear();
}

TEST_F(Aim, TheLeadStartsTheShotAtTheMuzzle)
{
    // Added to the existing row and written with rewriteTypes; rewriteWeapon would rebuild the row
    // and lose the cell.
    extraCells[objtest::ROW_WEAPON][134] = V::Float(1.0f);
    rewriteTypes();
    InstallTypePointSets();
    FakeShotPoints();
    g_shotPoints = {{0.0f, 400.0f, 0.0f}};
    _OBJECT* a = Unit(1, 100.0f, 100.0f);
    _OBJECT* t = Unit(2, 250.0f, 100.0f);
    // The target drives along +y, across the line of fire, so the aim point has to run ahead of
    // it.
    t->fSpeed = 3.0f;
    t->vDir[0] = 0.0f;
    t->vDir[1] = 1.0f;
    float fx = 0.0f, fy2 = 0.0f;
    GetFiringPoint(a, fx, fy2);
    const float tx = static_cast<float>(t->sOffsetX) + t->fX, ty2 = (static_cast<float>(t->sOffsetY) + t->fY) * 2.0f;
    float mx = 0.0f, my2 = 0.0f, time = 0.0f;
    // The expected lead is worked out separately: the shot point's 400 tenths are 40 units, passed
    // negated as the start of the shot, and the target's y is doubled like that of the firing
    // point.
    ASSERT_TRUE(CalcInterceptPointEx(fx, fy2, 100.0f, -40.0f, tx, ty2, 0.0f, 1.0f, 3.0f, mx, my2, &time));
    ASSERT_TRUE(CalcAimPoint(a, t));
    EXPECT_FLOAT_EQ(a->fAimX, mx);
    EXPECT_FLOAT_EQ(a->fAimY2, my2);
    EXPECT_FLOAT_EQ(a->fAimTime, time);
    const float withMuzzle = a->fAimTime;
    // Without shot points the muzzle distance is 0, so an unchanged time would mean that
    // CalcAimPoint ignores it.
    g_shotPoints.clear();
    ASSERT_TRUE(CalcAimPoint(a, t));
    EXPECT_NE(a->fAimTime, withMuzzle) << "a muzzle 40 units ahead changes the lead";
}

TEST_F(Aim, LineOfFireOutcomesByWeaponKind)
{
    // The last two columns are the verdicts for weapon kinds 0 and 3. They differ only at the high
    // step, which kind 0 refuses and kind 3 accepts; a blocked line stops both and a small step
    // neither.
    struct Case
    {
        TileTraceResult trace;
        LineOfFire outcome;
        bool direct;
        bool indirect;
    } cases[] = {
        {{1, 40, 0, 10, 10}, LOF_FREE, true, true},
        {{0, 0, 0, 0, 0}, LOF_BLOCKED, false, false},
        {{0, 50, 0, 10, 60}, LOF_BLOCKED, false, false}, // a ridge between the ends
        {{0, 50, 0, 60, 60}, LOF_SMALL_STEP, true, true},
        {{0, -100, 0, -100, 0}, LOF_SMALL_STEP, true, true},
        {{0, 150, 0, 150, 150}, LOF_HIGH_STEP, false, true},
    };
    struct Ends
    {
        int32_t x1, y1, x2, y2;
    } ends{};
    TileTraceResult answer;
    // The hook refers to the locals ends and answer: a changed answer shows at the next trace, but
    // the hook may not be called once this test body has returned.
    GetObjectHooks().types.traceTileLine = [&](int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool, bool) {
        ends = {x1, y1, x2, y2};
        return answer;
    };
    _OBJECT* a = Unit(1, 100.0f, 300.0f);
    _OBJECT* t = Unit(2, 100.0f, 100.0f);
    for (int32_t kind : {0, 3}) {
        rewriteWeapon(kind, 1);
        for (const Case& c : cases) {
            answer = c.trace;
            EXPECT_EQ(CheckLineOfFire(a, t), c.outcome) << "height difference " << c.trace.heightDiff;
            EXPECT_EQ(IsValidTarget(a, t), kind == 0 ? c.direct : c.indirect)
                << "kind " << kind << ", height difference " << c.trace.heightDiff;
        }
    }
    // The trace runs from the smaller cell row: the ends were swapped, so the sign turns.
    answer = {0, 80, 0, 80, 80};
    CheckLineOfFire(a, t);
    // Cells are 16 units high, so the target's y of 100 is in row 6 and the attacker's 300 in row
    // 18. The trace therefore starts at the target, and the 80 it reports becomes -80 for the
    // attacker.
    EXPECT_EQ(ends.y1, 100 / 16);
    EXPECT_EQ(ends.y2, 300 / 16);
    EXPECT_FLOAT_EQ(a->fAimHeightDiff, -80.0f);
    // Fired from the smaller row the ends keep their order, and so does the sign.
    CheckLineOfFire(t, a);
    EXPECT_FLOAT_EQ(t->fAimHeightDiff, 80.0f);

    rewriteWeapon(1, 1);
    // This answer made kind 0 refuse the target in the table above, so the two acceptances below
    // cannot come from the trace.
    answer = {0, 0, 0, 0, 0};
    EXPECT_TRUE(IsValidTarget(a, t)) << "kind 1 needs no line trace";
    rewriteWeapon(0, 1);
    t->sObjHeight = t->sObjHeightWanted = 64;
    EXPECT_TRUE(IsValidTarget(a, t)) << "airborne targets need no line trace";
}

TEST_F(Aim, TargetTestRefusals)
{
    _OBJECT* a = Unit(1, 100.0f, 100.0f);
    _OBJECT* t = Unit(2, 200.0f, 100.0f);
    EXPECT_TRUE(IsValidTarget(a, t));
    // Party 1 is the attacker's. Each condition is undone before the next is tried, so that each
    // refusal has a single cause.
    t->bVisibleTo[1] = 0;
    EXPECT_FALSE(IsValidTarget(a, t)) << "unseen by the attacker's party";
    a->lAttrs4 |= ATTR4_PROBE;
    EXPECT_TRUE(IsValidTarget(a, t)) << "a special attacker needs no sight";
    a->lAttrs4 &= ~ATTR4_PROBE;
    t->bVisibleTo[1] = 1;
    t->bDead = 1;
    EXPECT_FALSE(IsValidTarget(a, t));
    t->bDead = 0;
    t->lAttrs4 |= ATTR4_PROBE;
    EXPECT_TRUE(IsValidTarget(a, t));
    EXPECT_FALSE(a->lAttrs3 & ATTR3_AIM_SET) << "a probe target leaves no aim point behind";
}

TEST_F(Aim, HullFixedWeaponsTurnTheHullOrFollowWithinTheArc)
{
    g_lFrameTicks = 250;
    _OBJECT* a = Unit(1, 500.0f, 500.0f);
    // In this test -1 marks a weapon without a turning time of its own; its aim then turns at the
    // hull's period of 100.
    a->sAimTurnTime = -1;
    a->sDriveTurnTime = 100;
    AimAt(a, 100.0f, 0.0f); // +x: direction 8
    CalcAimDirection(a);
    EXPECT_EQ(a->sDDWanted, 8) << "a standing unit turns its hull";

    a->fSpeed = 1.0f;
    // Direction 8 is one step from the hull's 7 and so within the arc of 2. The 250 ticks hold two
    // periods of 100: the aim goes from 5 to 7 and 50 stay in the timer.
    a->sDDWanted = a->sDDir = 7;
    a->sADir = 5;
    CalcAimDirection(a);
    EXPECT_EQ(a->sADWanted, 8);
    EXPECT_EQ(a->sADir, 7) << "two full turning periods: two steps";
    EXPECT_EQ(a->lAimTurnTimer, 50);

    // The hull at 2 is six steps from direction 8. The aim jumps to the hull at once, without
    // waiting for turning periods.
    a->sDDWanted = a->sDDir = 2;
    CalcAimDirection(a);
    EXPECT_EQ(a->sADir, 2) << "outside the arc the aim follows the hull";
    EXPECT_EQ(a->sADWanted, 2);
}

TEST_F(Aim, TurretsTurnOneStepPerPeriod)
{
    g_lFrameTicks = 60;
    _OBJECT* a = Unit(1, 500.0f, 500.0f);
    a->sAimTurnTime = 100;
    a->lAimTurnTimer = 0;
    a->sADir = 0;
    AimAt(a, 100.0f, 0.0f);
    // The first 60 ticks are short of a period. The second call brings 120, which pays for one
    // step and leaves 20.
    CalcAimDirection(a);
    EXPECT_EQ(a->sADir, 0);
    CalcAimDirection(a);
    EXPECT_EQ(a->sADir, 1);
    EXPECT_EQ(a->sADWanted, 8);
    EXPECT_EQ(a->lAimTurnTimer, 20);
    a->lAttrs3 &= ~ATTR3_AIM_SET;
    // Two more calls would bring the timer from 20 to 140, enough for another step, so the still
    // direction is due to the missing aim point.
    CalcAimDirection(a);
    CalcAimDirection(a);
    EXPECT_EQ(a->sADir, 1) << "no aim point, no turning";
}

} // namespace

// Aim point with lead, aim direction, and the target test with range, arc and line of fire.
#include "objects/combat/Aiming.h"

#include "kmgen_lib/geometry.h"
#include "map/MapLayers.h"
#include "objects/motion/Ballistics.h"
#include "objects/ops/ObjectPredicates.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectStore.h"
#include "objects/store/ObjectType.h"
#include "objects/combat/WeaponFire.h"
#include "services/GameClock.h"
#include "services/GameData.h"

#include <cmath>
#include <cstdlib>

namespace km {

namespace {

// Decides whether an attacker can fire at a target, and where it has to aim. IsValidTarget is the
// full test: visibility, range and weapon come first, then CalcAimPoint stores the lead point in
// the attacker, and the reach and arc tests read it from there. CalcAimDirection turns the weapon
// towards the stored point, but only while ATTR3_AIM_SET is up. Aim heights on the map are kept as
// doubled y and must be halved before they are compared with map sizes or ranges.
constexpr int16_t COL_SHOT_SPEED = 2;
constexpr int16_t COL_ARC = 7;
constexpr int16_t COL_LEAD = 134;
constexpr int16_t COL_DEPLOYED_AIM = 353;
constexpr int16_t COL_AIM_HEIGHT_MODE = 417;
constexpr float kNoHitPoint = 10000.0f;
constexpr int32_t kReachSlack = 32;
constexpr int32_t kSmallStep = 100;

int32_t WeaponCol(const _OBJECT* obj, int16_t column, int16_t index = 0)
{
    return g_ItemDb.getInt(obj->sCurrentWeapon, column, index);
}

bool Standing(const _OBJECT* obj)
{
    return obj->fSpeed == 0.0f;
}

int16_t ArcOf(const _OBJECT* obj)
{
    return static_cast<int16_t>(GetObjectTypeInt(obj, COL_ARC));
}

bool IsClass4or5(const _OBJECT* obj)
{
    const int32_t cls = obj ? GetObjectTypeInt(obj, COL_CLASS) : 0;
    return cls == 4 || cls == 5;
}

// Both parts lose their fraction before the root is taken: (3.9, 4.9) counts as (3, 4) and gives
// 5.
int32_t TruncDistance(float dx, float dy)
{
    const float tx = std::trunc(dx), ty = std::trunc(dy);
    return ClampedInt(std::sqrt(tx * tx + ty * ty));
}

} // namespace

void GetFiringPoint(const _OBJECT* attacker, float& x, float& y2)
{
    const PivotOffsets pivot = GetPivotOffsets(attacker);
    x = static_cast<float>(pivot.x) + attacker->fX;
    // Pivot and position are added before doubling: y 100 with pivot -10 gives 180.
    y2 = (static_cast<float>(pivot.y) + attacker->fY) * 2.0f;
}

int16_t GetAimDirection(const _OBJECT* obj)
{
    float fx = 0.0f, fy2 = 0.0f;
    GetFiringPoint(obj, fx, fy2);
    return VectorToDir32(obj->fAimX - fx, obj->fAimY2 - fy2);
}

bool CalcAimPoint(_OBJECT* attacker, const _OBJECT* target)
{
    if (!attacker || !target)
        return false;
    // A failure only takes the flag down. Coordinates from an earlier aim stay in the object, so
    // readers must test the flag first.
    auto fail = [attacker] {
        attacker->lAttrs3 &= ~ATTR3_AIM_SET;
        return false;
    };
    float fx = 0.0f, fy2 = 0.0f;
    GetFiringPoint(attacker, fx, fy2);

    // The hit point nearest the firing point; equal distances keep the earlier entry.
    float hx = ObjectAnchorX(target), hy2 = ObjectAnchorY(target) * 2.0f;
    // A type without hit points, or with none nearer than this limit, is aimed at by its anchor,
    // with index 0 and no extra height.
    float best = kNoHitPoint;
    int16_t chosen = 0;
    const TypePoint* chosenPoint = nullptr;
    const auto& pointSet = GetObjectHooks().types.pointSet;
    const std::span<const TypePoint> hitPoints =
        pointSet ? pointSet(target->sGroup, "HitPts") : std::span<const TypePoint>{};
    for (size_t i = 0; i < hitPoints.size(); ++i) {
        const HitPointOffsets o = GetHitPointOffsets(target, static_cast<int32_t>(i));
        const float px = static_cast<float>(o.x) + target->fX;
        const float py2 = static_cast<float>(o.yDoubled) + target->fY * 2.0f;
        const float d = std::sqrt((px - fx) * (px - fx) + (py2 - fy2) * (py2 - fy2));
        if (d < best) {
            best = d;
            hx = px;
            hy2 = py2;
            chosen = static_cast<int16_t>(i);
            chosenPoint = &hitPoints[i];
        }
    }

    const auto& muzzle = GetObjectHooks().types.getMuzzleDistance;
    const float speed = static_cast<float>(WeaponCol(attacker, COL_SHOT_SPEED));
    const float launch = -(muzzle ? muzzle(attacker) : 0.0f);
    // The lead grows with the target's speed and is 0 for a standing target.
    const float lead = g_ItemDb.getFloat(attacker->sCurrentWeapon, COL_LEAD) * target->fSpeed;
    float mx = 0.0f, my2 = 0.0f, time = 0.0f;
    if (!CalcInterceptPointEx(fx, fy2, speed, launch, hx, hy2, target->vDir[0], target->vDir[1], lead, mx,
                              my2, &time))
        return fail();
    const float mapW = static_cast<float>(gMapLayers.width), mapH = static_cast<float>(gMapLayers.height);
    // Written as a negated range test so that a NaN coordinate fails too. The lead point must lie
    // on the map, even if the target itself does.
    if (!(mx >= 0.0f && mx <= mapW && my2 / 2.0f >= 0.0f && my2 / 2.0f <= mapH))
        return fail();

    attacker->fAimX = mx;
    attacker->fAimY2 = my2;
    attacker->fAimTime = time;
    attacker->sObjNrCopy = chosen;
    // The z of the hit point counts in tenths: a target at height 21 with z 50 is aimed at height
    // 25.
    attacker->fAimHeight =
        static_cast<float>(target->sObjHeight - 1) + (chosenPoint ? chosenPoint->z / 10.0f : 0.0f);
    const int32_t mode = WeaponCol(attacker, COL_AIM_HEIGHT_MODE);
    // Mode 0 ends without a valid aim although the fields above are already written; mode 2 aims
    // at height 0.
    if (mode == 0)
        return fail();
    if (mode == 2)
        attacker->fAimHeight = 0.0f;
    attacker->lAttrs3 |= ATTR3_AIM_SET;
    return true;
}

void CalcAimDirection(_OBJECT* obj)
{
    if (!obj || !(obj->lAttrs3 & ATTR3_AIM_SET))
        return;
    if (!(obj->lAttrs4 & ATTR4_AIM_DEPLOYED) && GetObjectTypeInt(obj, COL_DEPLOYED_AIM) != 0)
        return;
    const int16_t d = GetAimDirection(obj);
    // A standing object without a path turns its whole hull to the aim. A moving one may only turn
    // the aim, and only while that lies within the arc around its wanted driving direction.
    if (obj->sAimTurnTime == -1) {
        // The weapon is fixed to the hull.
        if (Standing(obj) && obj->sPathPoints == 0) {
            obj->sDDWanted = d;
            return;
        }
        const int16_t arc = ArcOf(obj);
        if (arc == -1 || GetDir32Distance(obj->sDDWanted, d) <= arc) {
            obj->sADWanted = d;
            if (obj->sDriveTurnTime > 0) {
                obj->lAimTurnTimer += g_lFrameTicks;
                // Each full turn time gives one step and the rest is kept: with a turn time of 50,
                // 120 ticks turn two steps and leave 20. The test for a positive time above keeps
                // this loop from running forever.
                while (obj->lAimTurnTimer >= obj->sDriveTurnTime) {
                    obj->lAimTurnTimer -= obj->sDriveTurnTime;
                    obj->sADir = TurnDir32(obj->sADir, d, 1, true);
                }
            }
        } else {
            // Outside the arc the aim returns to the direction of the hull at once.
            obj->sADWanted = obj->sADir = obj->sDDir;
        }
        return;
    }
    if (obj->sAimTurnTime > 0) {
        obj->lAimTurnTimer += g_lFrameTicks;
        if (obj->lAimTurnTimer >= obj->sAimTurnTime) {
            // Unlike the loop above, a long frame gives a single step here: 120 ticks at a turn
            // time of 50 turn one step and keep 20.
            obj->lAimTurnTimer %= obj->sAimTurnTime;
            obj->sADir = TurnDir32(obj->sADir, d, 1, true);
            obj->sADWanted = d;
        }
    } else {
        // No turning time: the aim follows at once.
        obj->sADir = obj->sADWanted = d;
    }
}

bool IsTargetInRange(const _OBJECT* attacker, const _OBJECT* target)
{
    if (!attacker || !target || attacker->sCurrentWeapon == 0)
        return false;
    const int32_t d = TruncDistance(ObjectAnchorX(target) - ObjectAnchorX(attacker),
                                    ObjectAnchorY(target) - ObjectAnchorY(attacker));
    const int32_t range = static_cast<int16_t>(ClampedInt(GetWeaponAttr129(attacker)));
    // The distance must lie strictly between the weapon's near limit and its range: with 50 and
    // 300, 51 to 299 pass. Probe targets skip the near limit.
    if (d >= range)
        return false;
    if (target->lAttrs4 & ATTR4_PROBE)
        return true;
    return static_cast<float>(d) > g_ItemDb.getFloat(attacker->sCurrentWeapon, COL_RANGE, 0);
}

bool IsAimInArc(const _OBJECT* attacker)
{
    const int16_t arc = ArcOf(attacker);
    // A standing attacker can turn its hull to the aim, so the arc limits only a moving one; -1
    // means no limit.
    if (Standing(attacker) || arc == -1)
        return true;
    return GetDir32Distance(GetAimDirection(attacker), attacker->sDDir) <= arc;
}

bool IsAimWithinReach(const _OBJECT* attacker)
{
    float fx = 0.0f, fy2 = 0.0f;
    GetFiringPoint(attacker, fx, fy2);
    // The doubled y is halved so that both parts use map units. The lead point can lie farther
    // away than the target, so 32 units beyond the maximum still pass: a range of 300 reaches to
    // 332.
    const float dx = attacker->fAimX - fx, dy = (attacker->fAimY2 - fy2) / 2.0f;
    return std::sqrt(dx * dx + dy * dy) <=
           static_cast<float>(do_weapon_getMaxRange(attacker->sCurrentWeapon) + kReachSlack);
}

LineOfFire CheckLineOfFire(_OBJECT* attacker, const _OBJECT* target)
{
    // The trace works in cells of 16 map units. Without a target it runs to the stored aim point,
    // which must then be set.
    int32_t x1 = ClampedInt(attacker->fX) / 16, y1 = ClampedInt(attacker->fY) / 16;
    int32_t x2 = 0, y2 = 0;
    if (target) {
        x2 = ClampedInt(target->fX) / 16;
        y2 = ClampedInt(target->fY) / 16;
    } else {
        x2 = ClampedInt(attacker->fAimX) / 16;
        y2 = ClampedInt(attacker->fAimY2 / 2.0f) / 16;
    }
    bool solid1 = IsClass4or5(attacker), solid2 = IsClass4or5(target);
    // The line is always traced from the smaller y, or the smaller x in the same row, so a pair of
    // cells gives the same trace whoever shoots.
    const bool swapped = y2 < y1 || (y2 == y1 && x2 < x1);
    if (swapped) {
        std::swap(x1, x2);
        std::swap(y1, y2);
        std::swap(solid1, solid2);
    }
    const auto& trace = GetObjectHooks().types.traceTileLine;
    if (!trace) {
        // Without a terrain tracer every line counts as free.
        attacker->fAimHeightDiff = 0.0f;
        return LOF_FREE;
    }
    const TileTraceResult r = trace(x1, y1, x2, y2, solid1, solid2);
    // A swapped line measures the height from the target's side, so the sign is turned back to the
    // attacker's view.
    const int32_t d = swapped ? -r.heightDiff : r.heightDiff;
    attacker->fAimHeightDiff = static_cast<float>(d);
    if (r.code == 1)
        return LOF_FREE;
    // The terrain's running height sum peaks above both the start and the end: a ridge between.
    const bool ridge = r.highestSum > r.zeroSum && r.highestSum > r.lastSum;
    // A line that is not free although both ends are level is blocked by something between them.
    if (d == 0 || ridge)
        return LOF_BLOCKED;
    // A difference of 100 is still a small step, 101 a high one, and the sign does not matter.
    return std::abs(d) <= kSmallStep ? LOF_SMALL_STEP : LOF_HIGH_STEP;
}

bool IsValidTarget(_OBJECT* attacker, _OBJECT* target)
{
    if (!attacker || !target || target->bDead)
        return false;
    const bool probe = (target->lAttrs4 & ATTR4_PROBE) != 0;
    // Its destructor runs at every return below, also the successful ones, so testing a probe
    // never leaves an aim behind in the attacker.
    struct ClearAimForProbe
    {
        _OBJECT* attacker;
        bool probe;
        ~ClearAimForProbe()
        {
            if (probe)
                attacker->lAttrs3 &= ~ATTR3_AIM_SET;
        }
    } clearAfter{attacker, probe};

    if (!(attacker->lAttrs4 & ATTR4_PROBE)) {
        const int16_t party = attacker->sParty;
        // The party is checked before it indexes the visibility table. Attackers that are probes
        // themselves skip this test.
        if (party < 0 || party >= kParties || !target->bVisibleTo[party])
            return false;
    }
    if (!IsTargetInRange(attacker, target))
        return false;
    if (!do_obj_canBeAttackedBy(target, attacker->sCurrentWeapon))
        return false;
    const int32_t kind = WeaponCol(attacker, COL_WEAPON_KIND);
    // Weapons of kind 2 need no aim point, so they are accepted before one is calculated.
    if (kind == 2)
        return true;
    if (!CalcAimPoint(attacker, target))
        return false;
    // This must follow CalcAimPoint, since both tests read the point it has just stored.
    if (!probe && (!IsAimWithinReach(attacker) || !IsAimInArc(attacker)))
        return false;
    // Terrain is not tested when either side is in the air, nor for kinds 1 and 5.
    if (do_obj_isAirborne(attacker) || do_obj_isAirborne(target))
        return true;
    if (kind == 1 || kind == 5)
        return true;
    // Kind 3 and kinds above 6 can fire over a high step. A blocked line stops them as well.
    const bool indirect = kind == 3 || kind > 6;
    switch (CheckLineOfFire(attacker, target)) {
    case LOF_FREE:
    case LOF_SMALL_STEP:
        return true;
    case LOF_HIGH_STEP:
        return indirect;
    default:
        return false;
    }
}

} // namespace km

// Shot flight: a new shot's start (corridor targets, pierce mark, direction, fog fade), falling,
// arcing and straight flight with their hit tests, and fragments that bounce and slide to a stop.
#include "objects/combat/ShotFlight.h"

#include "kmgen_lib/NetServices.h"
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/ProjectRand.h"
#include "kmgen_lib/geometry.h"
#include "net/NetMessages.h"
#include "objects/ops/CombatHooks.h"
#include "objects/events/EventLines.h"
#include "objects/store/ObjectHooks.h"
#include "objects/ops/ObjectOps.h"
#include "objects/queries/ObjectQueries.h"
#include "objects/store/ObjectScratch.h"
#include "objects/store/ObjectSet.h"
#include "objects/store/ObjectStore.h"
#include "objects/events/ObjectTimers.h"
#include "objects/store/ObjectType.h"
#include "objects/ops/ObjectUtilities.h"
#include "objects/ops/SquadActions.h"
#include "objects/combat/WeaponFire.h"
#include "objects/combat/WeaponStep.h"
#include "services/GameClock.h"
#include "services/GameData.h"
#include "services/NetMsgIds.h"
#include "services/PartyRecord.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace km {

namespace {

// Sets up a newly fired shot, then moves shots and fragments one frame per call.
// do_unit_acquireTargets places the shot, derives its velocity from direction and speed and fills
// its collision entries; afterwards one of the flight functions advances fFlightPos each frame and
// passes impacts to ProcessHit. fFlightPos holds y doubled, so SetFlightScreenFields has to follow
// a move to bring the map fields back in step. Objects that end here are only marked through
// bDeleteMark.
constexpr int16_t COL_LAYER_HEIGHT = 416;  // of the settings row, value 1
constexpr int32_t kCorridorAll = 50;       // kind 2: objects a passing shot may hit
constexpr int32_t kCorridorNearest = 8;    // kind 3: candidates for the first target
constexpr int32_t kCorridorCollected = 80; // kind 3: objects it may hit
// Seconds per slice, 2 ms, in which a straight shot's acceleration is applied, so that the
// distance flown hardly depends on the frame length.
constexpr float kSubstep = 0.002f;
// A rebound no faster than this counts as landed; without such a floor a fragment would keep
// making ever smaller bounces.
constexpr float kLandedSpeed = 0.1f;
// Height is divided by this to find how far a point is lifted on the map: height 100 lifts it by
// about 85.
constexpr float kScreenLift = 1.176f;
constexpr int32_t ATTR4_HAS_COMMANDER = 1 << 26;
constexpr int32_t ATTR3_AGE_BY_ORDER = 1 << 30;

// Frame length in seconds; 40 ticks give 0.04.
float Dt()
{
    return static_cast<float>(g_lFrameTicks) / 1000.0f;
}

int32_t TypeInt(const _OBJECT* obj, int16_t column, int16_t index = 0)
{
    return g_ItemDb.getInt(obj->sGroup, column, index);
}

float TypeFloat(const _OBJECT* obj, int16_t column, int16_t index = 0)
{
    return g_ItemDb.getFloat(obj->sGroup, column, index);
}

// Clients skip what this guards: the corridors, the range end and hit test of straight flight, and
// the jump of an arcing shot onto its aim point.
bool SimulatingSide()
{
    return !ObjIsClient();
}

// Takes y doubled, as flight positions hold it, and halves it for the hook. Without a hook nothing
// is reported and the callers carry on as usual.
void ProcessHit(_OBJECT* shot, float x, float y2, float z, bool hit, bool ground)
{
    if (const auto& process = GetCombatHooks().ProcessObjectHit)
        process(shot, ClampedInt(x), ClampedInt(y2 / 2.0f), ClampedInt(z), hit, ground);
}

// Ends a falling or arcing shot on the ground.
bool LandShot(_OBJECT* shot)
{
    // The last move went below the ground, so the height is put back to 0 before the screen fields
    // are derived from it.
    shot->fFlightPos[2] = 0.0f;
    SetFlightScreenFields(shot);
    ProcessHit(shot, shot->fFlightPos[0], shot->fFlightPos[1], 0.0f, false, true);
    shot->bDeleteMark = 1;
    return true;
}

// Whether the type passes the layer test of column-474 weapons.
bool PassesLayerTest(int16_t row)
{
    const int32_t b = g_ItemDb.getInt(row, COL_LAYER_B);
    return b == 0 || b == 2 || g_ItemDb.getInt(row, COL_LAYER) == 0;
}

// The corridor ahead of the shot's start along its flight line: w map units long.
void CollectCorridor(const _OBJECT* shot, CObjectList* list, int32_t limit)
{
    const float sx = shot->fLineStart[0], sy = shot->fLineStart[1];
    // The line start is in map units while the aim's y is doubled, hence the halving.
    float ux = shot->fAimX - sx, uy = shot->fAimY2 / 2.0f - sy;
    const float length = std::sqrt(ux * ux + uy * uy);
    // An aim point right on the start leaves the direction at zero, so the corridor shrinks to the
    // start point instead of dividing by zero.
    if (length > 0.0f)
        ux /= length, uy /= length;
    // The range sets the length, not the distance to the aim: from (100, 100) toward (100, 200)
    // with range 50 the corridor ends at (100, 150).
    const float w = TypeFloat(shot, COL_RANGE, 1);
    CollectObjectsInFloatRect(list, sx, sy, sx + ux * w, sy + uy * w, 0, limit);
}

// The smallest distance (y counted twice) from the start point to the object's hit points.
float HitPointDistance(const _OBJECT* shot, const _OBJECT* obj)
{
    // Also the upper limit of the result, returned when each point lies farther away.
    float best = 10000.0f;
    const auto& set = GetObjectHooks().types.pointSet;
    const std::span<const TypePoint> points = set ? set(obj->sGroup, "HitPts") : std::span<const TypePoint>{};
    // A type without listed points is still measured once, with offset index 0.
    const int32_t n = points.empty() ? 1 : static_cast<int32_t>(points.size());
    for (int32_t i = 0; i < n; ++i) {
        const HitPointOffsets o = GetHitPointOffsets(obj, i);
        const float dx = obj->fX + o.x - shot->fLineStart[0];
        // A point 30 to the side and 20 down gives sqrt(30 * 30 + 40 * 40) = 50.
        const float dy = 2.0f * (obj->fY + o.y - shot->fLineStart[1]);
        best = std::min(best, std::sqrt(dx * dx + dy * dy));
    }
    return best;
}

// Swaps the shot's single target for collision entries with the objects ahead. While the target
// stays cleared, do_shot_flyStraight skips its target test for this shot.
void PassingCorridor(_OBJECT* shot)
{
    // A shot aimed this high keeps its target and gets no corridor.
    if (shot->fAimHeight >= g_ItemDb.getFloat(ITEMDB_SETTINGS_ROW, COL_LAYER_HEIGHT, 1))
        return;
    // Has to be read before the next line clears the handle.
    _OBJECT* former = shot->hTarget.getObject();
    SetObjectTargetByNumber(shot, -1);
    CObjectList* list = GetNextFreeObjectPtrs();
    if (!list)
        return;
    // From here on the list is held, so each way out has to unlock it.
    LockAndClearObjectPtrs(__LINE__, list, __FILE__);
    CollectCorridor(shot, list, kCorridorAll);
    for (CObjectList::Node* n = list->first(); n; n = n->pNext)
        do_col_add(static_cast<_OBJECT*>(n->pObj), shot, 0, false);
    UnlockObjectPtrs(list);
    // The former target is added separately because the corridor may miss it or reach its limit
    // first; its last argument is true, unlike that of the others.
    if (former)
        do_col_add(former, shot, 0, true);
}

// Collects twice: a short list to find the nearest suitable target, whose distance goes to the
// parent, then a longer one for the collision entries.
void PiercingCorridor(_OBJECT* shot)
{
    SetObjectTargetByNumber(shot, -1);
    _OBJECT* parent = shot->hParent.getObject();
    CObjectList* list = GetNextFreeObjectPtrs();
    if (!list)
        return;
    LockAndClearObjectPtrs(__LINE__, list, __FILE__);
    CollectCorridor(shot, list, kCorridorNearest);
    std::vector<std::pair<float, _OBJECT*>> near;
    for (CObjectList::Node* n = list->first(); n; n = n->pNext) {
        auto* obj = static_cast<_OBJECT*>(n->pObj);
        const float dx = obj->fX + obj->sOffsetX - shot->fLineStart[0];
        const float dy = obj->fY + obj->sOffsetY - shot->fLineStart[1];
        // The squared distance is enough for sorting. Here y counts once, whereas HitPointDistance
        // counts it twice.
        near.emplace_back(dx * dx + dy * dy, obj);
    }
    // Stable, so of equally near objects the one collected first stays in front.
    std::stable_sort(near.begin(), near.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // Reset first, so the parent is left with 0 when no candidate qualifies.
    if (parent)
        do_obj_setAcquireValue(0, parent);
    for (const auto& [key, obj] : near) {
        const int32_t layer = g_ItemDb.getInt(obj->sGroup, COL_LAYER);
        // Objects on these layers are passed over as target only; the second collection can still
        // enter them.
        if (layer == 0 || layer == 1)
            continue;
        SetObjectTargetByNumber(shot, obj->sObjNr);
        if (parent)
            do_obj_setAcquireValue(static_cast<int32_t>(HitPointDistance(shot, obj)), parent);
        break;
    }
    // The same locked list is used again and must be emptied, or the first candidates would remain
    // in it.
    list->clear();
    CollectCorridor(shot, list, kCorridorCollected);
    for (CObjectList::Node* n = list->first(); n; n = n->pNext)
        do_col_add(static_cast<_OBJECT*>(n->pObj), shot, 0, false);
    UnlockObjectPtrs(list);
}

// The z step of a fragment before landing: gravity, the apex event and the share s of the step
// that stays above the ground (1 when it does not reach it).
float FragmentFall(_OBJECT* f, float step, bool& ground)
{
    float& vz = f->fFlightVel[2];
    const float before = vz;
    vz -= f->fGravity * Dt();
    // The sign changes in one frame per rise, so the event fires once at each top and again after
    // a bounce that rises anew.
    if (before > 0.0f && vz <= 0.0f)
        do_event_fire(f, EVENT_ARC_TOP, false);
    // The step is frame time in velocity form and speed times frame time in direction form;
    // gravity above uses the plain frame time in both.
    const float z = f->fFlightPos[2], z2 = z + step * vz;
    if (z2 < 0.0f && vz <= 0.0f) {
        ground = true;
        // From height 3 a fall of 12 would end at -9; the share is 1 - 9 / 12 = 0.25, which brings
        // the fragment exactly to the ground.
        const float span = std::fabs(z2 - z);
        return span > 0.0f ? 1.0f - std::fabs(z2) / span : 0.0f;
    }
    return 1.0f;
}

float RandomRest(const _OBJECT* f)
{
    const float a = TypeFloat(f, COL_FRAGMENT_REST, 0);
    // A single value is used as it stands and draws no random number.
    if (g_ItemDb.getCount(f->sGroup, COL_FRAGMENT_REST) < 2)
        return a;
    const float b = TypeFloat(f, COL_FRAGMENT_REST, 1);
    // The draw runs from 0 to 999 and is divided by 999, so both ends can occur: between 2 and 6 a
    // draw of 333 gives about 3.33.
    return b == a ? a : a + (b - a) * static_cast<float>(ProjectRand() % 1000) / 999.0f;
}

// Ground contact: the fragment stops, bounces or lands and slides; true when it ended.
bool FragmentGround(_OBJECT* f, bool directionForm)
{
    if (f->bStopOnGround) {
        f->bDeleteMark = 1;
        return true;
    }
    float& vz = f->fFlightVel[2];
    // With bounce 0.4 a fall at -0.5 returns as 0.2 and bounces on, while -0.2 returns as 0.08 and
    // counts as landed.
    vz = -vz * f->fBounce;
    if (std::fabs(vz) <= kLandedSpeed) {
        vz = 0.0f;
        f->bLanded = 1;
        const float rest = std::fabs(RandomRest(f));
        // The sign opposes the present speed, and with the top speed at 0 Accelerate slows the
        // slide without ever reversing it.
        f->fFlightAccel = f->fFlightSpeed >= 0.0f ? -rest : rest;
        f->sTopSpeed = 0;
    } else if (directionForm && f->sBounceSpread > 0) {
        const int32_t b = f->sBounceSpread;
        const float heading = GetAngleOfVector(f->fFlightVel[0], f->fFlightVel[1]);
        // Turns the heading by an offset in steps of two degrees: a spread of 3 gives -2, 0 or 2.
        // Adding 360 keeps the sum positive for spreads up to 360.
        const float turned = (heading < 0.0f ? 0.0f : heading) + 360.0f - static_cast<float>(b) +
                             static_cast<float>(2 * (ProjectRand() % b) + 1);
        // Heading 0 points along +y. The horizontal part gets unit length, since the speed is kept
        // apart in fFlightSpeed.
        f->fFlightVel[0] = SinDeg(turned);
        f->fFlightVel[1] = CosDeg(turned);
    }
    return false;
}

// Speed toward sTopSpeed by the acceleration, not past it.
void Accelerate(_OBJECT* f)
{
    const float top = static_cast<float>(f->sTopSpeed);
    const float next = f->fFlightSpeed + f->fFlightAccel * Dt();
    // Speed 90 with top 100 and a gain of 20 stops at 100. The inner max and min leave a speed
    // that is already beyond the top unchanged instead of pulling it back at once.
    f->fFlightSpeed = f->fFlightAccel > 0.0f ? std::min(next, std::max(top, f->fFlightSpeed))
                                             : std::max(next, std::min(top, f->fFlightSpeed));
}

bool Lifetime(_OBJECT* f)
{
    f->lElapsedMs += g_lFrameTicks;
    // Reaching the limit already counts: with a lifetime of 1000 and 40 ms frames the mark is set
    // in the 25th frame. A lifetime of 0 ends at the first call.
    if (f->lElapsedMs < f->lLifeMs)
        return false;
    f->bDeleteMark = 1;
    return true;
}

} // namespace

// Flight position (200, 300, 40) with offsets 16 and 10 gives fX 184, fY 150 - 10 = 140 and height
// 40.
void SetFlightScreenFields(_OBJECT* obj)
{
    obj->fX = obj->fFlightPos[0] - static_cast<float>(obj->sOffsetX);
    obj->fY = obj->fFlightPos[1] / 2.0f - static_cast<float>(obj->sOffsetY);
    obj->fHeight = obj->fFlightPos[2];
    // Clamped before narrowing, because converting a float beyond the 16-bit range is undefined.
    obj->sObjHeight = static_cast<int16_t>(std::clamp(obj->fFlightPos[2], -32768.0f, 32767.0f));
}

float do_shot_getSpeedFactor(const _OBJECT*)
{
    return 1.0f;
}

// Expects y in map units, so a caller halves the flight position's y. hit can be null:
// do_shot_flyStraight passes the shot's missing target when it strikes the ground.
void do_shot_hitEffect(_OBJECT* hit, _OBJECT* shot, float x, float y)
{
    if (const auto& effect = GetCombatHooks().shotHitEffect)
        effect(hit, shot, x, y);
}

// Needs fShotStart, fShotDir, the aim, the parent and the target set beforehand. The order
// matters: the screen fields feed fLineStart, which the corridors read, and the speed must be
// final before the velocity is built.
void do_unit_acquireTargets(_OBJECT* shot)
{
    if (!shot)
        return;
    std::copy(shot->fShotStart, shot->fShotStart + 3, shot->fFlightPos);
    SetFlightScreenFields(shot);
    shot->fShotHeight = shot->fFlightPos[2];
    shot->fLineStart[0] = shot->fX + shot->sOffsetX;
    shot->fLineStart[1] = shot->fY + shot->sOffsetY;
    shot->lElapsedMs = 0;
    shot->fFlown = 0.0f;
    shot->bDescending = 0;
    // The speed is cut to a whole number within 16 bits: 12.7 becomes 12.
    shot->fFlightSpeed = static_cast<float>(static_cast<int16_t>(std::clamp(
        TypeFloat(shot, COL_WEAPON_SHOTS, 0) * do_shot_getSpeedFactor(shot), -32768.0f, 32767.0f)));
    _OBJECT* parent = shot->hParent.getObject();
    if (_OBJECT* target = shot->hTarget.getObject()) {
        const int32_t layer = g_ItemDb.getInt(target->sGroup, COL_LAYER_B);
        // Besides the type and the target's layer, the parent must be the first object of its
        // squad; shots of other members do not get the mark here.
        if (TypeInt(shot, COL_PIERCE) >= 1 && (layer == 1 || layer == 2) && !do_gpe_hasKind6(target) &&
            parent && do_obj_isFirstSquadObject(parent))
            shot->sPierce = 1;
        // Only the presence of the column counts, not its value. Set before the velocity is built,
        // speed 1 makes such a shot creep toward a target that fails the layer test.
        if (g_ItemDb.getCount(shot->sGroup, COL_LAYER_WEAPON) > 0 && !PassesLayerTest(target->sGroup))
            shot->fFlightSpeed = 1.0f;
    }
    for (int i = 0; i < 3; ++i)
        shot->fFlightVel[i] = shot->fShotDir[i] * shot->fFlightSpeed;
    if (SimulatingSide()) {
        const int32_t kind = TypeInt(shot, COL_DAMAGE_KIND);
        if (kind == 2)
            PassingCorridor(shot);
        else if (kind == 3)
            PiercingCorridor(shot);
    }
    shot->sState = STATE_SHOT_FLYING;
    shot->fNormalSpeed =
        g_ItemDb.getCount(shot->sGroup, COL_GRAVITY) > 0 ? 0.0f : TypeFloat(shot, COL_TOP_SPEED);
    // The y part is halved so that the angle is the one seen on the map.
    const float angle = GetAngleOfVector(shot->fFlightVel[0], shot->fFlightVel[1] / 2.0f);
    const int32_t index = angle < 0.0f ? 0 : static_cast<int32_t>(angle / 5.625f) % 64;
    // Folds 64 steps into 32 so that each direction lies in the middle of its pair: steps 63 and 0
    // give 0, steps 1 and 2 give 1. An angle of 90 degrees is step 16 and gives 17 / 2 = 8.
    shot->sADir = static_cast<int16_t>(((index + 1) % 64) / 2);
    do_event_fire(shot, EVENT_SHOT_STARTED, false);
    shot->fFogFade = 1.0f;
    const NetServices* net = GetNetServices();
    // Without net services party 0 counts as the local one; the range test below protects the
    // party array.
    const int16_t local = net ? net->localParty() : 0;
    const auto& covered = GetObjectHooks().fog.isCovered;
    if (local >= 0 && local < kPartyCount && g_Parties[local].pFogOfWar && covered) {
        const float px = shot->fFlightPos[0];
        // The fog is looked up where the shot appears, not where it is above the ground: doubled y
        // 400 at height 117.6 gives 200 - 100 = 100.
        const float py = shot->fFlightPos[1] / 2.0f - shot->fFlightPos[2] / kScreenLift;
        if (covered(g_Parties[local].pFogOfWar, ClampedInt(px), ClampedInt(py)))
            shot->fFogFade = 0.0f;
    }
}

bool do_shot_flyBallistic(_OBJECT* shot)
{
    const float dt = Dt();
    const int32_t g = TypeInt(shot, COL_GRAVITY);
    if (g != 0) {
        const float bound = static_cast<float>(GetGroupTopSpeed(shot));
        // Falling is limited to the top speed: at -95 with gravity 50 and 0.2 s the result would
        // be -105 and is held at -100 for a bound of 100.
        shot->fFlightVel[2] = std::max(shot->fFlightVel[2] - static_cast<float>(g) * dt, -bound);
    }
    for (int i = 0; i < 3; ++i)
        shot->fFlightPos[i] += shot->fFlightVel[i] * dt;
    SetFlightScreenFields(shot);
    // Height exactly 0 still counts as flying; only a position below it lands.
    if (shot->fFlightPos[2] >= 0.0f)
        return false;
    return LandShot(shot);
}

// Flies in two phases: up to kArcTopHeight, then, moved over the aim point, down to the ground.
// bDescending tells them apart.
bool do_shot_flyArc(_OBJECT* shot)
{
    const float dt = Dt();
    const float g = static_cast<float>(TypeInt(shot, COL_GRAVITY));
    const float bound = static_cast<float>(GetGroupTopSpeed(shot));
    float& vz = shot->fFlightVel[2];
    // The gravity column speeds the shot up in both phases, upward while it climbs and downward
    // after the turn.
    vz = shot->bDescending ? std::max(vz - g * dt, -bound) : std::min(vz + g * dt, bound);
    const float before = shot->fFlightPos[2];
    for (int i = 0; i < 3; ++i)
        shot->fFlightPos[i] += shot->fFlightVel[i] * dt;
    const float z = shot->fFlightPos[2];
    if (!shot->bDescending) {
        const float up = TypeFloat(shot, COL_ARC_UP_EVENT_HEIGHT);
        // True only in the frame that crosses the height, so the event does not repeat on the way
        // up.
        if (before < up && z >= up)
            do_event_fire(shot, EVENT_ARC_UP, false);
        if (z >= static_cast<float>(kArcTopHeight)) {
            // The climbing speed becomes the falling speed.
            vz = -vz;
            shot->bDescending = 1;
            if (SimulatingSide()) {
                do_event_fire(shot, EVENT_ARC_TOP, false);
                // fAimY2 is doubled like the flight position and is copied as it is; the message
                // below carries map units and halves it.
                shot->fFlightPos[0] = shot->fAimX;
                shot->fFlightPos[1] = shot->fAimY2;
                if (ObjIsHost()) {
                    // Clients do not make the jump themselves, so they need the position from the
                    // host, or their copy would come down near where it rose.
                    net_post(NetMsg<NETMSG_SETPOSITION_IMM>{
                        .objNr = shot->sObjNr,
                        .x = static_cast<int16_t>(ClampedInt(shot->fAimX)),
                        .y = static_cast<int16_t>(ClampedInt(shot->fAimY2 / 2.0f))});
                }
            }
        }
    } else {
        const float down = TypeFloat(shot, COL_ARC_DOWN_EVENT_HEIGHT);
        // The mirrored crossing test; it does not run in the frame of the turn itself.
        if (before > down && z <= down)
            do_event_fire(shot, EVENT_ARC_DOWN, false);
    }
    SetFlightScreenFields(shot);
    if (shot->fFlightPos[2] >= 0.0f)
        return false;
    return LandShot(shot);
}

// Moves along fShotDir by a length, not by fFlightVel, and tracks the height for ground contact
// apart from the position, in fShotStartHeightCopy and fShotDirZCopy. A false result means no
// impact, even when the range has just ended the shot.
bool do_shot_flyStraight(_OBJECT* shot)
{
    const float dt = Dt();
    float& speed = shot->fFlightSpeed;
    const float bound = static_cast<float>(GetGroupTopSpeed(shot));
    const int32_t a = TypeInt(shot, COL_GRAVITY);
    float length = 0.0f;
    if (a != 0 && speed < bound) {
        float left = dt;
        // A 5 ms frame takes two slices of 2 ms here and the remaining 1 ms after the loop.
        while (left > kSubstep) {
            length += speed * kSubstep;
            speed = std::min(bound, speed + static_cast<float>(a) * kSubstep);
            left -= kSubstep;
        }
        length += speed * left;
        speed = std::min(bound, speed + static_cast<float>(a) * left);
    } else {
        length = speed * dt;
    }
    float* dir = shot->fShotDir;
    const float h = shot->fShotStartHeightCopy;
    float& slope = shot->fShotDirZCopy;
    float h2 = h + length * slope;
    float s = 1.0f;
    bool ground = false;
    if (h2 < 0.0f && slope <= 0.0f) {
        const float span = std::fabs(h2 - h);
        // From height 10 to -30 the share is 1 - 30 / 40 = 0.25, so the move below stops at ground
        // contact.
        s = span > 0.0f ? 1.0f - std::fabs(h2) / span : 0.0f;
        h2 = 0.0f;
        ground = true;
    }
    const float old[3] = {shot->fFlightPos[0], shot->fFlightPos[1], shot->fFlightPos[2]};
    float pos[3];
    for (int i = 0; i < 3; ++i)
        pos[i] = old[i] + s * length * dir[i];
    // Distance flown is measured flat in map units, with y halved and height left out, to compare
    // with the range.
    const float sx = s * length * dir[0], sy = s * length * dir[1] / 2.0f;
    const float step = std::sqrt(sx * sx + sy * sy);
    shot->fFlown += step;
    if (shot->fShotArc != 0.0f) {
        // Applied after this frame's move, so the bend shows from the next frame on. Both slopes
        // have to change alike, or position and ground contact would drift apart.
        dir[2] += step * shot->fShotArc;
        slope += step * shot->fShotArc;
    }
    if (SimulatingSide()) {
        // Without a range of its own the shot flies 20 percent beyond the weapon's range: 500
        // gives 600.
        const float range = g_ItemDb.getInt(shot->sGroup, COL_STRAIGHT_RANGE) != 0
                                ? TypeFloat(shot, COL_STRAIGHT_RANGE)
                                : 1.2f * TypeFloat(shot, COL_RANGE, 1);
        // Leaves before the new position is stored and without reporting a hit: the shot just
        // disappears.
        if (shot->fFlown >= range) {
            shot->bDeleteMark = 1;
            return false;
        }
    }
    std::copy(pos, pos + 3, shot->fFlightPos);
    shot->fShotStartHeightCopy = h2;
    shot->fShotHeight = pos[2];
    SetFlightScreenFields(shot);
    if (!SimulatingSide())
        return false;

    float hitAt[3] = {pos[0], pos[1], pos[2]};
    bool hit = false;
    _OBJECT* target = shot->hTarget.getAliveObject();
    if (!(shot->lAttrs3 & ATTR3_SHOT_NO_HIT_TEST) && target) {
        // The shot's number selects the point; both lookups must use the same number so that
        // offset and height belong together.
        const HitPointOffsets o = GetHitPointOffsets(target, shot->sObjNrCopy);
        const TypePoint* entry = GetTypeDirTableEntry(target, shot->sObjNrCopy);
        // The point in flight space: y is doubled and the entry's z counts in tenths, so z 120 on
        // a target at height 30 gives 12 + 30 - 1 = 41.
        const float point[3] = {
            target->fX + static_cast<float>(o.x), 2.0f * target->fY + static_cast<float>(o.yDoubled),
            (entry ? entry->z / 10.0f : 0.0f) + static_cast<float>(target->sObjHeight) - 1.0f};
        const float r = TypeFloat(shot, COL_HIT_RADIUS) + TypeFloat(target, COL_HIT_RADIUS);
        const float dx = pos[0] - point[0], dy = pos[1] - point[1], dz = pos[2] - point[2];
        // The end point alone is not enough, as a fast shot can pass the target within one frame;
        // the stretch flown is therefore tested too.
        if (std::sqrt(dx * dx + dy * dy + dz * dz) <= r) {
            hit = true;
        } else if (IsPointNearRay3D(point, old, pos, r)) {
            PointOnRayAtDistance3D(point, old, pos, hitAt);
            hit = true;
        }
        // For these classes touching the ground counts as a hit even when the point is out of
        // reach.
        if (ground && do_obj_isClass4or5(target))
            hit = true;
    }
    if (!hit && !ground)
        return false;
    // The hook is given only the shot, so this has to run before the target is cleared below.
    ProcessHit(shot, hitAt[0], hitAt[1], hitAt[2], hit, ground);
    if (TypeInt(shot, COL_DAMAGE_KIND) == 2) {
        do_shot_hitEffect(target, shot, hitAt[0], hitAt[1] / 2.0f);
        // A passing shot flies on after a hit; clearing the target keeps it from hitting the same
        // one each frame. Only the ground ends it, though the result is true in both cases.
        if (hit)
            SetObjectTargetByNumber(shot, -1);
        shot->bDeleteMark = ground ? 1 : 0;
    } else {
        shot->bDeleteMark = 1;
    }
    return true;
}

// Velocity form: fFlightVel already contains the speed, so the step is the bare frame time.
bool do_debris_fly(_OBJECT* f)
{
    const float dt = Dt();
    float* v = f->fFlightVel;
    const float speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    bool ground = false;
    float s = 1.0f;
    if (!f->bLanded)
        s = FragmentFall(f, dt, ground);
    for (int i = 0; i < 3; ++i)
        f->fFlightPos[i] += dt * s * v[i];
    if (ground) {
        // Rounding can leave the shortened step slightly below the ground.
        f->fFlightPos[2] = std::max(f->fFlightPos[2], 0.0f);
        if (FragmentGround(f, false)) {
            SetFlightScreenFields(f);
            return true;
        }
    }
    const bool ended = Lifetime(f);
    // Stored only now, because FragmentGround reads the earlier value for the direction of
    // braking; Accelerate then works on the real length of the velocity.
    f->fFlightSpeed = speed;
    if (f->fFlightAccel != 0.0f && f->fFlightSpeed != static_cast<float>(f->sTopSpeed)) {
        Accelerate(f);
        // One factor for all three parts keeps the direction: slowing from 50 to 45 scales by 0.9.
        // A resting fragment is left out, as it would divide by zero.
        if (speed > 0.0f)
            for (int i = 0; i < 3; ++i)
                v[i] *= f->fFlightSpeed / speed;
    }
    SetFlightScreenFields(f);
    return ended;
}

bool do_obj_moveAccelerated(_OBJECT* f)
{
    if (!f)
        return false;
    // A ticking object that was never launched (no lifetime, no heading: a push circle or a shape
    // standing in the level) has no flight: it neither jumps to the flight's origin nor ends.
    if (f->lLifeMs <= 0 && f->fFlightVel[0] == 0.0f && f->fFlightVel[1] == 0.0f && f->fFlightVel[2] == 0.0f)
        return false;
    // A non-zero sCnt[0] selects the velocity form; below, fFlightVel is a direction and
    // fFlightSpeed its scale.
    if (f->sCnt[0] != 0)
        return do_debris_fly(f);
    // Uses the speed from before this frame's acceleration.
    const float step = f->fFlightSpeed * Dt();
    if (f->fFlightAccel != 0.0f && static_cast<int32_t>(f->fFlightSpeed) != f->sTopSpeed)
        Accelerate(f);
    bool ground = false;
    float s = 1.0f;
    if (!f->bLanded)
        s = FragmentFall(f, step, ground);
    const float mx = step * s * f->fFlightVel[0], my = step * s * f->fFlightVel[1],
                mz = step * s * f->fFlightVel[2];
    f->fFlightPos[0] += mx;
    f->fFlightPos[1] += my;
    f->fFlightPos[2] += mz;
    // Measured in flight space, with height and doubled y, unlike the flat distance of straight
    // shots.
    f->fFlown += std::sqrt(mx * mx + my * my + mz * mz);
    // Happens once, as the distance is cleared: the fragment takes a random heading in whole
    // degrees and a fifth of its speed, 50 becoming 10.
    if (f->fTurnDistance != 0.0f && f->fFlown >= f->fTurnDistance) {
        f->fTurnDistance = 0.0f;
        const float heading = static_cast<float>(ProjectRand() % 360);
        f->fFlightVel[0] = SinDeg(heading);
        f->fFlightVel[1] = CosDeg(heading);
        f->fFlightSpeed /= 5.0f;
        f->fFlown = -20000.0f;
    }
    if (ground) {
        f->fFlightPos[2] = std::max(f->fFlightPos[2], 0.0f);
        if (FragmentGround(f, true)) {
            SetFlightScreenFields(f);
            return true;
        }
    }
    const bool ended = Lifetime(f);
    SetFlightScreenFields(f);
    return ended;
}

// Either source is enough, so the parent's attribute bit still answers when no hook is installed.
bool do_obj_parentHasAttr102(const _OBJECT* obj)
{
    const _OBJECT* parent = obj ? obj->hParent.getObject() : nullptr;
    if (!parent)
        return false;
    const auto& commander = GetCombatHooks().do_group_hasCommander;
    return (commander && commander(parent)) || (parent->lAttrs4 & ATTR4_HAS_COMMANDER) != 0;
}

bool do_obj_testAge(_OBJECT* obj, int32_t now)
{
    if (!obj)
        return false;
    if (obj->lAttrs3 & ATTR3_AGE_BY_ORDER) {
        if (!(obj->lCmdFlags & CMDFLAG_FIRE_ORDER))
            return false;
        // The order is used up, so the next call returns false until a new one is given.
        obj->lCmdFlags &= ~CMDFLAG_FIRE_ORDER;
        return true;
    }
    // Passes the end and the start of the current frame, so the slot is judged over the frame's
    // whole span.
    return do_unit_isFireSlot(obj, now, now - g_lFrameTicks);
}

} // namespace km

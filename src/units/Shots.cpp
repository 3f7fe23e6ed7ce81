// Shots of the registered shot types: launch, flight, hits, and the clients' copies.
#include "units/Shots.h"

#include "kmgen_lib/geometry.h"
#include "net/NetObjects.h"
#include "net/NetShell.h"
#include "objects/ops/CombatHooks.h"
#include "objects/events/EventLines.h"
#include "objects/combat/ShotFlight.h"
#include "objects/ops/SquadActions.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectStore.h"
#include "objects/store/ObjectType.h"
#include "objects/combat/WeaponFire.h"
#include "objects/combat/WeaponStep.h"
#include "services/GameClock.h"
#include "services/GameData.h"
#include "units/HandlerTable.h"

#include <algorithm>
#include <cmath>

namespace km {

namespace {

// Moves shots from launch to impact. A shot waits in state 22 until its process routine launches
// it into state 3, and from then on each call flies one step. The world position in fFlightPos is
// what flight advances; screen position and height are derived from it after every move. Only the
// host or a single player decides hits, grounding and range, while a client just moves its copy,
// which it builds from the host's message after checking the message's numbers.
constexpr float kScreenLift = 1.176f;
constexpr int16_t STATE_WAITING = 22;
constexpr int16_t STATE_FLYING = 3;

bool Simulating()
{
    return !ObjIsClient();
}

// Converting a float outside the target's range is undefined, so the value is clamped first: 40000
// becomes 32767. The fraction is cut toward zero.
int16_t Trunc16(float v)
{
    return static_cast<int16_t>(std::clamp(v, -32768.0f, 32767.0f));
}

// The screen position and height follow the world position.
void PlaceFromWorld(_OBJECT* shot)
{
    const float* w = shot->fFlightPos;
    shot->fX = w[0] - static_cast<float>(shot->sOffsetX);
    shot->fShotHeight = w[2];
    // With this column set, fY stays at the ground point and the height is kept apart in fHeight.
    // Otherwise the height is worked into fY: a height of 117.6 moves it up by 100.
    if (g_ItemDb.getInt(shot->sGroup, COL_HEIGHT_KEEPS_SCREEN) != 0) {
        shot->fHeight = w[2];
        shot->fY = w[1] / 2.0f - static_cast<float>(shot->sOffsetY);
        shot->sObjHeight = Trunc16(w[2]);
    } else {
        shot->fY = w[1] / 2.0f - w[2] / kScreenLift - static_cast<float>(shot->sOffsetY);
        shot->sOffsetY = Trunc16(w[2] / kScreenLift);
    }
}

// The target's hit point for the shot (x, y doubled, height) and the hit radius of both.
void TargetPoint(const _OBJECT* shot, const _OBJECT* target, float point[3], float& radius)
{
    const HitPointOffsets o = GetHitPointOffsets(target, shot->sObjNrCopy);
    const TypePoint* entry = GetTypeDirTableEntry(target, shot->sObjNrCopy);
    point[0] = target->fX + static_cast<float>(o.x);
    // Map y is half of world y, so it is doubled to be comparable with fFlightPos.
    point[1] = 2.0f * target->fY + static_cast<float>(o.yDoubled);
    // The table's z is in tenths: object height 20 and z 150 give 20 - 1 + 15 = 34. Without an
    // entry nothing is added.
    point[2] = static_cast<float>(target->sObjHeight) - 1.0f + (entry ? entry->z / 10.0f : 0.0f);
    radius = g_ItemDb.getFloat(shot->sGroup, COL_HIT_RADIUS) + g_ItemDb.getFloat(target->sGroup, COL_HIT_RADIUS);
}

void Hit(_OBJECT* shot, const float at[3], bool hit, bool ground)
{
    // The hook is optional; the shot is marked for deletion either way, so callers must return
    // after a hit instead of testing further.
    if (const auto& process = GetCombatHooks().ProcessObjectHit)
        process(shot, ClampedInt(at[0]), ClampedInt(at[1]), ClampedInt(at[2]), hit, ground);
    shot->bDeleteMark = 1;
}

void LogDropped(const char* why, int32_t value)
{
    NetLogPrintf("NETMSG_ADDSHOTOBJECT: %s %d, message skipped\n", why, value);
}

} // namespace

void LaunchShot(_OBJECT* shot)
{
    // Must come first: the line start below is built from the screen position and offsets set
    // here.
    PlaceFromWorld(shot);
    shot->fLineStart[0] = shot->fX + static_cast<float>(shot->sOffsetX);
    shot->fLineStart[1] = shot->fY + static_cast<float>(shot->sOffsetY);
    shot->fFlown = 0.0f;
    shot->sDamage = static_cast<int16_t>(g_ItemDb.getInt(shot->sGroup, COL_WEAPON_SHOTS, 0));
    shot->sState = STATE_FLYING;
    // A type with acceleration starts from rest and gains speed in FlyShot; the others keep their
    // cruise speed for the whole flight.
    shot->fFlightSpeed = g_ItemDb.getInt(shot->sGroup, COL_ACCELERATION) != 0
                             ? 0.0f
                             : g_ItemDb.getFloat(shot->sGroup, COL_CRUISE_SPEED);
    const int16_t dir64 = VectorToDir64(shot->fShotDir[0], shot->fShotDir[1]);
    // Folds 64 directions into 32, odd ones rounding up: 1 and 2 give 1, 3 gives 2, and 63 wraps
    // to 0. A negative result from the vector falls back to 0.
    shot->sADir = dir64 < 0 ? 0 : static_cast<int16_t>(((dir64 + 1) % 64) / 2);
    do_event_fire(shot, EVENT_SHOT_STARTED, false);
}

void PrepareShotFromShooter(_OBJECT* shot)
{
    shot->sDamage = static_cast<int16_t>(g_ItemDb.getInt(shot->sGroup, COL_WEAPON_SHOTS, 0));
    if (const _OBJECT* shooter = shot->hParent.getObject()) {
        // Adding salvo - 1 steps back by one without going negative: in a salvo of 3, shooter
        // index 0 gives 2 and index 1 gives 0.
        const int32_t salvo = g_ItemDb.getInt(shot->sGroup, COL_WEAPON_SHOTS, 2);
        // The shooter's index already names the next shot of a running salvo.
        shot->sSalvoIndex =
            salvo > 1 ? static_cast<int16_t>((shooter->sSalvoIndex + salvo - 1) % salvo) : int16_t{0};
        shot->sTypeParam = do_obj_isFirstSquadObject(shooter) ? 1 : 0;
    }
}

void FlyShot(_OBJECT* shot)
{
    const float t = static_cast<float>(g_lFrameTicks) / 1000.0f;
    float& speed = shot->fFlightSpeed;
    if (const int32_t a = g_ItemDb.getInt(shot->sGroup, COL_ACCELERATION); a != 0)
        speed = std::min(speed + t * static_cast<float>(a), static_cast<float>(GetGroupTopSpeed(shot)));
    float* vel = shot->fShotDir;
    float& altitude = shot->fShotStartHeightCopy;
    float& altitudeRate = shot->fShotDirZCopy;
    // The altitude is tracked apart from the world height, with its own rate; it alone decides
    // when the shot reaches the ground.
    float alt = altitude + t * speed * altitudeRate;
    float f = 1.0f;
    bool grounded = false;
    if (alt < 0.0f) {
        // A step that does not lower the altitude grounds the shot where it starts.
        const float span = std::fabs(alt - altitude);
        // The share of the step flown before the ground is met: from altitude 10 to -5 it is 1 -
        // 5/15, so two thirds of the move is made.
        f = span > 0.0f ? 1.0f - std::fabs(alt) / span : 0.0f;
        alt = 0.0f;
        grounded = true;
    }
    const float old[3] = {shot->fFlightPos[0], shot->fFlightPos[1], shot->fFlightPos[2]};
    const float pos[3] = {old[0] + f * t * vel[0] * speed, old[1] + f * t * vel[1] * speed,
                          old[2] + t * speed * f * vel[2]};
    const float dx = pos[0] - old[0], dy = pos[1] - old[1];
    // Distance is measured with y halved, as on the map: dx 30 and dy 80 count as 50. Range,
    // tracer limits and arc all use this measure.
    const float step = std::sqrt(dx * dx + (dy / 2.0f) * (dy / 2.0f));
    shot->fFlown += step;
    // The arc bends both rates by the same amount per distance flown, and only after this step's
    // move was computed, so it takes effect from the next step.
    if (shot->fShotArc != 0.0f) {
        vel[2] += step * shot->fShotArc;
        altitudeRate += step * shot->fShotArc;
    }
    // Out of range the shot vanishes without a hit, and its position is not updated. A client does
    // not apply this limit.
    if (Simulating() && shot->fFlown >= kShotRange) {
        shot->bDeleteMark = 1;
        return;
    }
    std::copy(pos, pos + 3, shot->fFlightPos);
    altitude = alt;
    PlaceFromWorld(shot);
    if (!Simulating())
        return;

    if (shot->lAttrs3 & ATTR3_SHOT_NO_HIT_TEST) {
        if (grounded)
            Hit(shot, pos, false, true);
        return;
    }
    // Only the shot's own living target is tested here; with none left, the shot flies on until
    // ground or range ends it.
    _OBJECT* target = shot->hTarget.getAliveObject();
    if (target) {
        float point[3], r = 0.0f;
        TargetPoint(shot, target, point, r);
        const float ex = pos[0] - point[0], ey = pos[1] - point[1], ez = pos[2] - point[2];
        if (std::sqrt(ex * ex + ey * ey + ez * ez) <= r) {
            Hit(shot, pos, true, grounded);
            return;
        }
        // A fast shot can jump past its target: at speed 1000 a step of 100 ms covers 100 units.
        // So the path between the old and new position is tested too, and the hit is placed on
        // that path.
        if (IsPointNearRay3D(point, old, pos, r)) {
            float at[3];
            PointOnRayAtDistance3D(point, old, pos, at);
            Hit(shot, at, true, grounded);
            return;
        }
    }
    // Tested last, so a shot that meets target and ground in one step counts as a target hit.
    if (grounded)
        Hit(shot, pos, false, true);
}

// States other than waiting and flying are left untouched.
void ProcessMGShot(_OBJECT* shot)
{
    if (!shot)
        return;
    if (shot->sState == STATE_WAITING) {
        LaunchShot(shot);
        FlyShot(shot);
    } else if (shot->sState == STATE_FLYING) {
        FlyShot(shot);
    }
}

void ProcessTestShot(_OBJECT* shot)
{
    ProcessMGShot(shot);
}

_OBJECT* CreateShotFromMessage(int16_t shooterHostNr, int16_t shotHostNr, int16_t typeRow, const float values[9],
                               int32_t attrs3, int16_t direction, int16_t elapsed)
{
    const int16_t shooterNr = net_clientObject(shooterHostNr);
    if (shooterNr < 0)
        return nullptr;
    // Must precede the table lookup below, which uses the number as its index.
    if (shotHostNr < 0 || shotHostNr >= kMaxHostObjects) {
        LogDropped("shot number", shotHostNr);
        return nullptr;
    }
    // An old mapping does not block the number if its slot is free or its object is already marked
    // for deletion.
    const int16_t mapped = gClientObjNrs[shotHostNr];
    if (mapped >= 0 && mapped < kMainObjects && gObjectArray[mapped].uid != 0xffffffffu &&
        !gObjectArray[mapped].bDeleteMark) {
        LogDropped("shot number still in use", shotHostNr);
        return nullptr;
    }
    if (typeRow <= 0 || typeRow >= g_ItemDb.getRowCount()) {
        LogDropped("type row", typeRow);
        return nullptr;
    }
    if (!std::all_of(values, values + 9, [](float v) { return std::isfinite(v); })) {
        LogDropped("value not finite for shot", shotHostNr);
        return nullptr;
    }
    _OBJECT* shooter = &gObjectArray[shooterNr];
    // Cleared once the checks have passed, even if the creation below then fails.
    shooter->lCmdFlags &= ~CMDFLAG_FIRE_ORDER;
    _OBJECT* shot = CreateObject(shooter->sParty, typeRow, 0.0f, 0.0f, UseTypeRoutine, UseTypeRoutine, kFromType,
                                 kFromType, kFromType, gObjectList, gObjectPool);
    if (!shot)
        return nullptr;
    std::copy(values, values + 3, shot->fShotStart);
    std::copy(values, values + 3, shot->fFlightPos);
    std::copy(values + 3, values + 6, shot->fShotDir);
    shot->fShotArc = values[6];
    shot->fShotDirZCopy = values[7];
    shot->fShotStartHeightCopy = values[8];
    shot->lAttrs3 = attrs3;
    // Brings any direction into 0 to 31, negative ones included: -1 becomes 31 and 33 becomes 1.
    shot->sDDir = shot->sADir = static_cast<int16_t>(((direction % 32) + 32) % 32);
    shot->lAccumTime = elapsed;
    shot->hParent.set(shooter);
    shot->sHostObjNr = shotHostNr;
    net_mapClientObject(shotHostNr, shot->sObjNr);
    shot->fX = values[0] - static_cast<float>(shot->sOffsetX);
    shot->fY = values[1] / 2.0f - static_cast<float>(shot->sOffsetY);
    shot->fShotHeight = shot->fHeight = values[2];
    shot->sObjHeight = Trunc16(values[2]);
    // Left waiting, so the next processing launches the copy and sets its speed, which is not
    // among the sent values.
    shot->sState = STATE_WAITING;
    if (const auto& acquire = GetObjectHooks().later.do_unit_acquireTargets)
        acquire(shot);
    return shot;
}

bool AddShotFromHost(const uint8_t* body, int32_t length)
{
    AddShotMessage msg;
    if (!ReadAddShotMessage(body, length, msg)) {
        LogDropped("bad body of length", length);
        return false;
    }
    // The order is fixed by the indices CreateShotFromMessage reads: position 0 to 2, direction 3
    // to 5, arc 6, altitude rate 7, altitude 8.
    const float values[9] = {msg.world[0], msg.world[1], msg.world[2], msg.vel[0],         msg.vel[1],
                             msg.vel[2],   msg.curve,    msg.altitudeRate, msg.altitude};
    return CreateShotFromMessage(msg.shooterNr, static_cast<int16_t>(msg.shotNr), msg.typeRow, values, msg.attrs3,
                                 static_cast<int16_t>(msg.direction), msg.elapsed) != nullptr;
}

void RegisterShotRoutines()
{
    RegisterHandlerRoutine("ProcessMGShot", &ProcessMGShot);
    RegisterHandlerRoutine("ProcessTestShot", &ProcessTestShot);
}

} // namespace km

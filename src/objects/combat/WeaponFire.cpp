// Firing, ground aiming, warm-up, armour factors and the weapon figures on a scratch target.
#include "objects/combat/WeaponFire.h"

#include "kmgen_lib/NetServices.h"
#include "kmgen_lib/ProjectRand.h"
#include "kmgen_lib/geometry.h"
#include "net/NetMessages.h"
#include "objects/combat/Aiming.h"
#include "objects/events/EventLines.h"
#include "objects/store/ObjectHooks.h"
#include "objects/combat/ObjectInfo.h"
#include "objects/ops/ObjectPredicates.h"
#include "objects/store/ObjectSet.h"
#include "objects/store/ObjectStore.h"
#include "objects/store/ObjectType.h"
#include "objects/combat/ShotMessage.h"
#include "services/DebugSwitches.h"
#include "services/GameClock.h"
#include "services/GameData.h"

#include <algorithm>
#include <cmath>

namespace km {

namespace {

// Turns an attacker's aim into a flying shot and answers questions about weapons and armour from
// the item data base. Firing creates the shot, rolls for a hit, computes its launch, announces it
// when this side is the host, and then raises the events and restarts the warm-up. The damage
// figures have no target parameter: they read one static scratch object whose type must be set
// beforehand and stays until it is set again. Shot starts and aim points carry Y at twice the
// scale of fY, which is why it is halved or doubled throughout.
constexpr float kPi = 3.1415926535f;
constexpr float kScreenLift = 1.176f;
constexpr int16_t STATE_SHOT_WAITING = 22;
constexpr int32_t kTestShotMarker = 0x61a80007;
// Indexed by the shooter's sFireSlot, and not in ascending order: slot 0 raises 366 and slot 3
// raises 369.
constexpr int32_t kFireSlotEvents[6] = {366, 365, 364, 369, 368, 367};
constexpr int16_t COL_SHOT_CLASS = COL_CLASS;
constexpr int16_t COL_SPACING = 26;
constexpr int16_t COL_SPREAD = 31;
constexpr int16_t COL_ARMOUR_KIND3 = 525;

const CItemDb& Db()
{
    return g_ItemDb;
}

float Settings(int16_t column)
{
    return Db().getFloat(ITEMDB_SETTINGS_ROW, column);
}

// The hit chance of a shot at the target: upward shots at some types and ground factors.
float HitChance(const _OBJECT* shooter, int16_t w, const _OBJECT* target)
{
    float h = 1.0f;
    if (!target)
        return h;
    if (shooter->fAimHeightDiff > 0.0f && Db().getInt(w, COL_WEAPON_KIND) != 6 &&
        TypeHasColumn(target->sGroup, COL_UPHILL_PENALTY))
        h = Settings(SET_UPHILL_HIT_CHANCE);
    // Multiplies instead of replacing, so both reductions can apply: 0.5 uphill and 0.5 for ground
    // give 0.25.
    if (TypeHasColumn(w, COL_GROUND_FACTOR) && Db().getInt(target->sGroup, COL_LAYER) == 0)
        h *= Settings(SET_GROUND_HIT_FACTOR);
    return h;
}

// The launch: direction toward the aim point and, with an arc, the lift coefficient.
void SetFlight(_OBJECT* shot, int16_t w, const float start[3])
{
    const float vx = shot->fAimX - start[0], vy2 = shot->fAimY2 - start[1], vz = shot->fAimHeight - start[2];
    // Y is halved for the distance and doubled again in the direction. With vx 30 and vy2 80 the
    // distance is 50 and the direction 0.6, 1.6.
    const float d = std::sqrt(vx * vx + (vy2 / 2.0f) * (vy2 / 2.0f));
    float dir[3] = {0.0f, 0.0f, 0.0f};
    // A shot aimed at its own start keeps a zero direction, which avoids the division by zero.
    if (d > 0.0f) {
        dir[0] = vx / d;
        dir[1] = (vy2 / 2.0f) / d * 2.0f;
        dir[2] = vz / d;
    }
    float k = 0.0f;
    if (TypeHasColumn(w, COL_WEAPON_ARC) && d > 0.0f) {
        const float lo = Db().getFloat(w, COL_RANGE, 0), hi = Db().getFloat(w, COL_RANGE, 1);
        float t = 0.0f;
        // Equal range limits would divide by zero, so the interpolation becomes a switch between
        // its two ends.
        if (hi != lo)
            t = std::clamp((d - lo) / (hi - lo), 0.0f, 1.0f);
        else
            t = d < lo ? 0.0f : 1.0f;
        const float a0 = Db().getFloat(w, COL_WEAPON_ARC, 0), a1 = Db().getFloat(w, COL_WEAPON_ARC, 1);
        const float a = static_cast<float>(ClampedInt(a0 + (a1 - a0) * t));
        // A positive arc gives a negative coefficient, so the subtraction below steepens the
        // launch. With d 100 and a 20, k is -0.008 and the vertical direction gains 0.4.
        k = -a / ((d / 2.0f) * (d / 2.0f));
        dir[2] -= k * d / 2.0f;
    }
    std::copy(start, start + 3, shot->fShotStart);
    std::copy(dir, dir + 3, shot->fShotDir);
    shot->fShotArc = k;
    shot->fShotDirZCopy = dir[2];
    shot->fShotStartHeightCopy = start[2];
}

void SendShot(const _OBJECT* shooter, const _OBJECT* shot)
{
    // Needs SetFlight to have run, since start, direction, curve and altitude are read from the
    // shot. The facing and the sequence number come from the shooter.
    AddShotMessage msg;
    msg.shooterNr = shooter->sObjNr;
    msg.shotNr = static_cast<uint16_t>(shot->sObjNr);
    msg.typeRow = shot->sGroup;
    std::copy(shot->fShotStart, shot->fShotStart + 3, msg.world);
    std::copy(shot->fShotDir, shot->fShotDir + 3, msg.vel);
    msg.curve = shot->fShotArc;
    msg.altitudeRate = shot->fShotDirZCopy;
    msg.altitude = shot->fShotStartHeightCopy;
    msg.attrs3 = shot->lAttrs3;
    msg.direction = static_cast<uint16_t>(shooter->sADir);
    msg.elapsed = shooter->sFireSeq;
    WriteAddShotMessage(msg);
}

void PlaceShot(_OBJECT* shot, const float start[3])
{
    shot->fShotHeight = start[2];
    shot->fX = start[0] - static_cast<float>(shot->sOffsetX);
    // Rows with this column keep their height in separate fields and stay at the ground position.
    // Other shots have the height folded into Y: start Y 400 at height 117.6 gives 200 - 100 =
    // 100, before the offset.
    if (TypeHasColumn(shot->sGroup, COL_SHOT_AT_GROUND)) {
        shot->fHeight = start[2];
        shot->fY = start[1] / 2.0f - static_cast<float>(shot->sOffsetY);
        // Clamped before the cast, so a great height stays at the int16 limit instead of wrapping.
        shot->sObjHeight = static_cast<int16_t>(std::clamp(std::lround(start[2]), -32768L, 32767L));
    } else {
        shot->fY = start[1] / 2.0f - start[2] / kScreenLift - static_cast<float>(shot->sOffsetY);
    }
}

} // namespace

// The order of steps matters: the aim is copied before SetFlight reads it, the flight is complete
// before it is sent, and the fire slot is used before the hook for the next position runs. Does
// nothing for a null shooter, weapon 0 or a probe.
void do_weapon_fire(_OBJECT* shooter)
{
    const int16_t w = shooter ? shooter->sCurrentWeapon : 0;
    if (w == 0 || (shooter->lAttrs4 & ATTR4_PROBE))
        return;
    const int32_t kind = Db().getInt(w, COL_WEAPON_KIND);
    // Other weapon kinds fire without a target object, so they skip the hit roll and leave
    // sLastTargetNr alone.
    _OBJECT* target = (kind == 0 || kind == 1 || kind == 6) ? shooter->hAimedOn.getObject() : nullptr;

    _OBJECT* shot = CreateObject(shooter->sParty, w, shooter->fX, shooter->fY, UseTypeRoutine, UseTypeRoutine,
                                 kFromType, kFromType, kFromType, gObjectList, gObjectPool);
    // When no shot can be created, the shooter keeps its age, reload time and fire slot, and no
    // event is raised.
    if (!shot)
        return;
    shot->hParent.set(shooter);
    shot->sObjNrCopy = shooter->sObjNrCopy;
    shot->sState = STATE_SHOT_WAITING;

    const float h = HitChance(shooter, w, target);
    // A chance of 1 or more draws no random number. With 0.25, rolls from 0 to 2500 hit. On a miss
    // the shot still flies to the aim point, but is not given the target.
    if (h >= 1.0f || h * 10000.0f >= static_cast<float>(ProjectRand() % 10000)) {
        if (target)
            SetObjectTargetByNumber(shot, target->sObjNr);
    }

    shot->sFireSlot = shooter->sFireSlot;
    TypePoint muzzle;
    const auto& frameBox = GetObjectHooks().types.getObjectFrameBox;
    // Without the hook, or when it fails, the shot starts at the shooter's own position with no
    // muzzle offset.
    if (!frameBox || !frameBox(shooter, shooter->sADir, muzzle))
        muzzle = TypePoint{};
    // The muzzle offset counts in tenths and Y is doubled: fY 100, offset 0 and muzzle Y 50 give
    // 200 - 5 = 195.
    const float start[3] = {
        shooter->fX + muzzle.x / 10.0f + static_cast<float>(GetTypeOffsetXAdjusted(shooter)),
        (static_cast<float>(GetTypeOffsetYAdjusted(shooter)) + shooter->fY) * 2.0f - muzzle.y / 10.0f,
        shooter->fHeight + muzzle.z / 10.0f,
    };
    shot->sDDir = shot->sADir = shooter->sADir;

    if (g_debugSwitches.bTestShots) {
        if (const auto& marker = GetObjectHooks().later.AddOtao)
            marker(kTestShotMarker, ClampedInt(shooter->fAimX), ClampedInt(shooter->fAimY2 / 2.0f), 0);
    }

    shot->fAimX = shooter->fAimX;
    shot->fAimY2 = shooter->fAimY2;
    shot->fAimHeight = shooter->fAimHeight;
    shot->fAimTime = shooter->fAimTime;
    // The two lowest bits are rebuilt: bit 0 marks an aim height of exactly zero. This comes
    // before SendShot, which puts lAttrs3 into the message.
    shot->lAttrs3 &= ~3;
    if (shot->fAimHeight == 0.0f)
        shot->lAttrs3 |= 1;
    SetFlight(shot, w, start);

    if (ObjIsHost()) {
        SendShot(shooter, shot);
        shot->lNetFlags |= NETFLAG_ANNOUNCED;
    }
    PlaceShot(shot, start);

    if (target && target->sObjNr != shooter->sLastTargetNr)
        shooter->sLastTargetNr = target->sObjNr;

    do_event_fire(shooter, EVENT_FIRED, false);
    if (shooter->sLoaded == 1) {
        shooter->lReloadTime = 0;
        if (ObjIsHost()) {
            net_post(NetMsg<NETMSG_RESETRELOADTIX>{.objNr = shooter->sObjNr});
        }
    }
    shot->sLoaded = shooter->sLoaded;
    // The check keeps the table index in range; a shooter with another slot raises only the
    // general fire event.
    if (shooter->sFireSlot >= 0 && shooter->sFireSlot < 6)
        do_event_fire(shooter, kFireSlotEvents[shooter->sFireSlot], false);

    // Called only after the shot and the slot event have used the present slot.
    if (const auto& next = GetObjectHooks().types.nextFirePosition)
        next(shooter);
    // Sends the shooter back to the start of do_weapon_warmUp.
    shooter->lAge = 0;
    // Receives the shot, not the shooter, once its aim, flight and position are set.
    if (const auto& acquire = GetObjectHooks().later.do_unit_acquireTargets)
        acquire(shot);
}

// Answers whether the shooter has a ground aim point it can use, drawing one only when needed. A
// point already set is kept while it lies within the group's radius, so the aim doesn't jump on
// each call.
bool do_weapon_aimAtGround(_OBJECT* shooter)
{
    const CCmdGroup* group = shooter ? shooter->cmdGroupMembership.pCmdGroup : nullptr;
    const int16_t w = shooter ? shooter->sCurrentWeapon : 0;
    const float radius = group ? static_cast<float>(group->sGroundTargetRadius) : 0.0f;
    // A radius of 0 means no ground target. It also covers a missing group, which makes the use of
    // group below valid.
    if (w == 0 || radius == 0.0f)
        return false;
    const float cx = static_cast<float>(group->sGroundTargetX),
                cy = static_cast<float>(group->sGroundTargetY);
    const float px = shooter->fX + static_cast<float>(GetTypeOffsetXAdjusted(shooter));
    const float py = shooter->fY + static_cast<float>(GetTypeOffsetYAdjusted(shooter));
    const float d = std::sqrt((cx - px) * (cx - px) + (cy - py) * (cy - py));
    if (!(d >= Db().getFloat(w, COL_RANGE, 0) && d <= Db().getFloat(w, COL_RANGE, 1))) {
        // Out of range, the aim is given up, so a new point is drawn when the shooter is back in
        // range.
        shooter->lAttrs3 &= ~ATTR3_AIM_SET;
        return false;
    }
    const float ax = shooter->fAimX - cx, ay = shooter->fAimY2 / 2.0f - cy;
    if ((shooter->lAttrs3 & ATTR3_AIM_SET) && std::sqrt(ax * ax + ay * ay) <= radius)
        return true;
    shooter->lAttrs3 |= ATTR3_AIM_SET;
    // The draw runs from -127 to 127 and is scaled to the radius: 63 with radius 50 gives 24.8.
    // The Y part is added at the doubled scale and so shifts the point half as far.
    const float ox = static_cast<float>(ProjectRand() % 255 - 127) / 127.0f * radius;
    const float oy = static_cast<float>(ProjectRand() % 255 - 127) / 127.0f * radius;
    shooter->fAimX = cx + ox;
    shooter->fAimY2 = 2.0f * cy + oy;
    shooter->fAimHeight = 0.0f;
    return true;
}

void do_weapon_warmUp(_OBJECT* shooter)
{
    if (!shooter)
        return;
    const int16_t w = shooter->sCurrentWeapon;
    // Element 3 enables the warm-up and gives a ready time of twice its value, which a non-zero
    // element 4 replaces. With element 3 at 10 and 6 ticks a frame, the age runs 6, 12, 18, 24 and
    // the ready event comes on the fourth call. If element 3 is 0, no event is raised, whatever
    // element 4 holds.
    const int32_t t = Db().getInt(w, COL_WEAPON_SHOTS, 3);
    const int32_t override = Db().getCount(w, COL_WEAPON_SHOTS) > 4 ? Db().getInt(w, COL_WEAPON_SHOTS, 4) : 0;
    const int32_t ready = override != 0 ? override : 2 * t;
    if (t != 0 && shooter->lAge < ready) {
        shooter->lAge += g_lFrameTicks;
        if (shooter->lAge >= ready)
            do_event_fire(shooter, EVENT_WEAPON_READY, false);
        return;
    }
    // Past the ready time the age keeps counting (idle above 7999), held below the int range.
    if (shooter->lAge < INT32_MAX - g_lFrameTicks)
        shooter->lAge += g_lFrameTicks;
}

// ---- armour ----

float do_type_getArmourValue(int16_t armourRow, int32_t damageKind)
{
    static constexpr int16_t kColumns[4] = {145, 146, 147, COL_ARMOUR_KIND3};
    // An unknown kind gives 0, which cancels the hit factor but is neutral in the target score,
    // where 1 is added to it.
    if (damageKind < 0 || damageKind > 3)
        return 0.0f;
    return Db().getFloat(armourRow, kColumns[damageKind]);
}

int32_t do_type_getDamageKind(int16_t weaponRow)
{
    return Db().getInt(weaponRow, COL_DAMAGE_KIND);
}

float do_type_getArmourForWeapon(int16_t armourRow, int16_t weaponRow)
{
    return do_type_getArmourValue(armourRow, do_type_getDamageKind(weaponRow));
}

// Each of the three modes affects a single damage kind; every other pairing, and kind 3 in any
// mode, gives 0. The masked value is compared for equality, so a group with two mode bits set
// matches none.
float do_cg_getModeFactor(const _OBJECT* obj, int32_t kind)
{
    const CCmdGroup* group = obj ? obj->cmdGroupMembership.pCmdGroup : nullptr;
    if (!group)
        return 0.0f;
    const uint32_t mode = group->lAttrs & CMDGROUP_MODE_MASK;
    if (mode == 0x20000 && kind == 1)
        return Settings(SET_MODE_FACTOR_KIND1);
    if (mode == 0x40000 && kind == 2)
        return Settings(SET_MODE_FACTOR_KIND2);
    if (mode == 0x80000 && kind == 0)
        return Settings(SET_MODE_FACTOR_KIND0);
    return 0.0f;
}

float do_obj_getKindFactor(int32_t kind, const _OBJECT* obj)
{
    if (!obj || kind < 0 || kind > 3)
        return 0.0f;
    const int16_t armour = static_cast<int16_t>(GetObjectTypeInt(obj, COL_ARMOUR_ROW));
    // The mode factor is the share taken off the armour value: 0.8 with factor 0.25 gives 0.6. An
    // object without a group keeps the full value.
    return do_type_getArmourValue(armour, kind) * (1.0f - do_cg_getModeFactor(obj, kind));
}

float do_obj_getArmourKindFactor(const _OBJECT* obj, int16_t weaponRow)
{
    return do_obj_getKindFactor(do_type_getDamageKind(weaponRow), obj);
}

// ---- row accessors ----

int32_t do_weapon_getMaxRange(int16_t weaponRow)
{
    return Db().getInt(weaponRow, COL_RANGE, 1);
}

int32_t do_weapon_getMinRange(int16_t weaponRow)
{
    return Db().getInt(weaponRow, COL_RANGE, 0);
}

int32_t do_weapon_getMidRange(int16_t weaponRow)
{
    // Integer division drops the half: 50 and 125 give 87.
    return (do_weapon_getMaxRange(weaponRow) + do_weapon_getMinRange(weaponRow)) / 2;
}

float do_weapon_getKindMultiplier(int32_t damageKind)
{
    switch (damageKind) {
    case 1:
        return 2.0f;
    case 2:
        return 1.5f;
    case 3:
        return 3.0f;
    default:
        return 1.0f;
    }
}

// ---- attackability ----

bool do_type_passesLayerTest(int16_t typeRow)
{
    const int32_t b = Db().getInt(typeRow, COL_LAYER_B);
    // Passing one of the tests is enough: a type with COL_LAYER_B 1 passes with COL_LAYER 0 and
    // fails with COL_LAYER 3.
    return b == 0 || b == 2 || Db().getInt(typeRow, COL_LAYER) == 0;
}

bool do_obj_canBeAttackedBy(const _OBJECT* obj, int16_t weaponRow)
{
    // Only rows of class 2 can attack, so passing a row of any other class answers false before
    // its attack column is read.
    if (!obj || Db().getInt(weaponRow, COL_SHOT_CLASS) != 2)
        return false;
    if (TypeHasColumn(weaponRow, COL_LAYER_WEAPON) && !do_type_passesLayerTest(obj->sGroup))
        return false;
    switch (Db().getInt(weaponRow, COL_ATTACKS)) {
    case 0:
        return !do_obj_isAirborne(obj);
    case 1:
        return do_obj_isAirborne(obj);
    case 2:
        return true;
    case 3:
        return do_obj_isAttr96Type(obj);
    // Unknown attack values match no target.
    default:
        return false;
    }
}

// ---- figures on the scratch target ----

namespace {

constexpr int16_t kScratchFlyingHeight = 128;

_OBJECT& Scratch()
{
    static _OBJECT scratch;
    return scratch;
}

} // namespace

// The only place that clears the whole scratch object; do_weapon_setScratchTarget changes four
// fields and leaves the others as they were.
void ResetWeaponScratch()
{
    Scratch() = _OBJECT{};
    Scratch().sObjNr = -1;
}

// The pointer leads to the shared object, so a later call changes what an earlier caller still
// holds.
_OBJECT* do_weapon_setScratchTarget(int16_t typeRow, int16_t party, float x, float y)
{
    _OBJECT& s = Scratch();
    s.sGroup = typeRow;
    s.sParty = party;
    s.fX = x;
    s.fY = y;
    return &s;
}

bool do_type_canBeAttackedBy(int16_t typeRow, int16_t weaponRow)
{
    _OBJECT& s = Scratch();
    // The new type stays on the scratch object after the answer, so damage figures asked for next
    // refer to this type.
    s.sGroup = typeRow;
    return do_obj_canBeAttackedBy(&s, weaponRow);
}

float do_weapon_getHitFactor(int16_t weaponRow, bool ignoreArmour)
{
    const _OBJECT& t = Scratch();
    const int16_t armour = static_cast<int16_t>(GetObjectTypeInt(&t, COL_ARMOUR_ROW));
    // The armour value is a multiplier here: 0.5 for a weapon of kind 1 gives 0.5 * 2 = 1.
    // Ignoring armour starts from 1 instead.
    float f = ignoreArmour ? 1.0f : do_type_getArmourForWeapon(armour, weaponRow);
    if (TypeHasColumn(weaponRow, COL_LAYER_WEAPON) && !do_type_passesLayerTest(t.sGroup))
        return 0.0f;
    if (TypeHasColumn(weaponRow, COL_GROUND_FACTOR) && Db().getInt(t.sGroup, COL_LAYER) == 0)
        f *= Settings(SET_GROUND_HIT_FACTOR);
    return f * do_weapon_getKindMultiplier(do_type_getDamageKind(weaponRow));
}

// Answers only the damage that comes on top of direct hits, as the sum of a plasma and a toxic
// part; either is 0 when the weapon lacks the column or the scratch type's layer doesn't fit.
float do_weapon_getDamagePerSecond(int16_t weaponRow)
{
    const int16_t t = Scratch().sGroup;
    float bonus = 0.0f;
    const int32_t layer = Db().getInt(t, COL_LAYER);
    const float plasma = Db().getFloat(weaponRow, COL_PLASMA, 0);
    if ((layer == 1 || layer == 2) && plasma > 0.0f) {
        // A target type without spacing gets no spread bonus instead of a division by zero.
        const float c = Db().getFloat(t, COL_SPACING, 0);
        float spread = 1.0f;
        // The spread is the area of a circle of the plasma radius over the square of the spacing:
        // radius 20 and spacing 10 give about 12.57. A type with 0 in COL_SPREAD counts once.
        if (Db().getInt(t, COL_SPREAD) != 0)
            spread = c != 0.0f ? plasma * plasma * kPi / (c * c) : 0.0f;
        const int16_t armour = static_cast<int16_t>(Db().getInt(t, COL_ARMOUR_ROW));
        bonus = do_stat_getWeaponValue(3, weaponRow) * do_type_getArmourValue(armour, 2) * spread;
    }
    const int32_t layerB = Db().getInt(t, COL_LAYER_B);
    const float toxic = Db().getFloat(weaponRow, COL_TOXIC, 0);
    const float e = Db().getFloat(t, COL_SPREAD, 0);
    // Unlike the plasma part this ignores armour. Radius 10 and spread 20 give 1.57 times the
    // weapon value; the test on e prevents a division by zero.
    if ((layerB == 0 || layerB == 2) && toxic > 0.0f && e != 0.0f)
        bonus += do_stat_getWeaponValue(2, weaponRow) * 2.0f * toxic * toxic * kPi / (e * e);
    return bonus;
}

// Both parts read the scratch type, so it must be set first. Armour and kind multiplier scale the
// direct part only.
float do_weapon_getTotalDamagePerSecond(int16_t weaponRow)
{
    return do_stat_getWeaponValue(0, weaponRow) * do_weapon_getHitFactor(weaponRow, false) +
           do_weapon_getDamagePerSecond(weaponRow);
}

// Here obj is the attacker and the scratch object the target. The weapon, position and flags are
// lent for one test and put back, so the caller sees obj unchanged in them.
bool do_weapon_canTarget(int16_t weaponRow, int32_t flags, float x, float y, _OBJECT* obj)
{
    if (!obj)
        return false;
    _OBJECT& target = Scratch();
    const int32_t savedFlags = target.lAttrs4;
    const int16_t savedWeapon = obj->sCurrentWeapon;
    const float savedX = obj->fX, savedY = obj->fY;
    int16_t sectorX[SECTOR_GRID_COUNT], sectorY[SECTOR_GRID_COUNT];
    // The sector arrays aren't set here, but are saved as well so that anything the test writes
    // into them is undone.
    std::copy(std::begin(obj->sSectorX), std::end(obj->sSectorX), sectorX);
    std::copy(std::begin(obj->sSectorY), std::end(obj->sSectorY), sectorY);
    target.lAttrs4 = flags;
    obj->sCurrentWeapon = weaponRow;
    obj->fX = x;
    obj->fY = y;
    const bool valid = IsValidTarget(obj, &target);
    obj->fX = savedX;
    obj->fY = savedY;
    obj->sCurrentWeapon = savedWeapon;
    std::copy(sectorX, sectorX + SECTOR_GRID_COUNT, obj->sSectorX);
    std::copy(sectorY, sectorY + SECTOR_GRID_COUNT, obj->sSectorY);
    target.lAttrs4 = savedFlags;
    return valid;
}

// The reverse of do_weapon_canTarget: obj is the target, and the shooter is made up from a weapon
// row, a party and a position.
bool do_weapon_canTargetFrom(int16_t weaponRow, bool flying, int16_t party, float x, float y, _OBJECT* obj,
                             const float* destX, const float* destY)
{
    if (!obj)
        return false;
    // A fresh shooter every time: nothing of an earlier question leaks into the next.
    static _OBJECT shooter;
    shooter = _OBJECT{};
    shooter.sObjNr = -1;
    // No unit type is given, so the weapon row serves as the shooter's type too.
    shooter.sGroup = weaponRow;
    shooter.sCurrentWeapon = weaponRow;
    shooter.sParty = party;
    shooter.fX = x;
    shooter.fY = y;
    shooter.sObjHeight = shooter.sObjHeightWanted = flying ? kScratchFlyingHeight : 0;
    const float savedX = obj->fX, savedY = obj->fY;
    // Both coordinates are needed to move the target; otherwise it is tested where it stands. The
    // offsets are taken off first: destination 300 with offset 20 puts fX at 280.
    if (destX && destY) {
        obj->fX = *destX - static_cast<float>(obj->sOffsetX);
        obj->fY = *destY - static_cast<float>(obj->sOffsetY);
    }
    const bool valid = IsValidTarget(&shooter, obj);
    obj->fX = savedX;
    obj->fY = savedY;
    return valid;
}

} // namespace km

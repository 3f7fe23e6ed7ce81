// The weapon step of units and buildings: the aimed-on check, readiness, staggered fire inside a
// group's weapon period, and the firing routines by weapon class.
#include "objects/combat/WeaponStep.h"

#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/PartyRelations.h"
#include "objects/combat/Aiming.h"
#include "objects/ops/CombatHooks.h"
#include "objects/ops/SquadActions.h"
#include "objects/store/ObjectSet.h"
#include "objects/store/ObjectStore.h"
#include "objects/store/ObjectType.h"
#include "objects/combat/WeaponFire.h"
#include "services/GameClock.h"
#include "services/GameData.h"

#include <cmath>

namespace km {

namespace {

// A period is cut into 20 steps by integer division, so a period of 1990 ms gives steps of 99 ms,
// and one below 20 gives steps of 0, which puts every formation slot at the start of the period.
constexpr int32_t kSlotsPerPeriod = 20;

int32_t WeaponInt(const _OBJECT* unit, int16_t column, int16_t index = 0)
{
    return g_ItemDb.getInt(unit->sCurrentWeapon, column, index);
}

bool Standing(const _OBJECT* unit)
{
    return unit->fSpeed == 0.0f && unit->fNormalSpeed == 0.0f;
}

// Every member of the unit's group (or the unit alone) is at rest.
bool GroupAtRest(const _OBJECT* unit)
{
    const auto& atRest = GetCombatHooks().do_obj_isAtRest;
    // Without the hook the answer is false, so weapons with readiness 2 stay unready.
    if (!atRest)
        return false;
    const CObjectList* list = unit->cmdGroupMembership.pCmdGroupList;
    if (!list || list->lObjectCnt == 0)
        return atRest(unit);
    for (const CObjectList::Node* n = list->first(); n; n = n->pNext)
        if (!atRest(static_cast<const _OBJECT*>(n->pObj)))
            return false;
    return true;
}

// Modes 1 and 2 drop the aimed-on object as soon as the unit itself moves. In mode 2 a standing
// unit whose group still moves is not ready either, but it keeps its aimed-on object.
bool Ready(_OBJECT* unit)
{
    switch (WeaponInt(unit, COL_READINESS)) {
    case 0:
        return true;
    case 1:
        if (Standing(unit))
            return true;
        ClearAimedOnObject(unit);
        return false;
    case 2:
        if (Standing(unit))
            return GroupAtRest(unit);
        ClearAimedOnObject(unit);
        return false;
    default:
        return false;
    }
}

// The aimed-on object stays only while it is a foe (or the group's chosen target) and visible.
bool KeepsAimedOn(_OBJECT* unit)
{
    _OBJECT* aimed = unit->hAimedOn.getAliveObject();
    // A missing aimed-on object does not end the step, since classes 4 and 5 work without one.
    if (!aimed)
        return true;
    const int16_t party = WeaponInt(unit, COL_AIMED_ORIGIN_PARTY) != 0 ? aimed->sOrigParty : aimed->sParty;
    const CCmdGroup* group = unit->cmdGroupMembership.pCmdGroup;
    // The group's choice overrides the party relation only; an object invisible to foes is dropped
    // even when it was chosen.
    const bool chosen = group && group->lPreferredTargetGoid == aimed->goid;
    if ((!IsPartyRelationHostile(unit->sParty, party) && !chosen) ||
        (aimed->lAttrs3 & ATTR3_INVISIBLEFORFOE)) {
        ClearAimedOnObject(unit);
        return false;
    }
    return true;
}

// The reload cycle of loaded weapons: the cycle clock counts to element 3 of column 128 and moves
// the loaded counter on.
bool ReloadCycle(_OBJECT* unit)
{
    const int32_t shots = WeaponInt(unit, COL_WEAPON_SHOTS, 2);
    if (shots <= 1 || unit->sLoaded <= 0)
        return false;
    const int32_t period = GetWeaponAttr128At3(unit);
    if (period <= 0)
        return false;
    unit->lLoadTime += g_lFrameTicks;
    if (unit->lLoadTime < period)
        return false;
    // The remainder carries over, so the rhythm does not drift with the frame length: a clock of
    // 130 against a period of 100 goes on from 30. One call moves the counter by one step at most,
    // even if the frame spans several periods.
    unit->lLoadTime %= period;
    unit->sLoaded = static_cast<int16_t>((unit->sLoaded + 1) % shots);
    return true;
}

bool LoadedWeaponActive(const _OBJECT* unit)
{
    return (unit->lAttrs4 & ATTR4_LOADED_WEAPON) && !(unit->lAttrs4 & ATTR4_LOADING_BLOCKED) &&
           unit->sCurrentWeapon != 0;
}

} // namespace

int32_t GetWeaponAttr128At3(const _OBJECT* obj)
{
    return obj ? g_ItemDb.getInt(obj->sCurrentWeapon, COL_WEAPON_SHOTS, 3) : 0;
}

float do_weapon_getShotsPerSecond(int16_t weaponRow)
{
    const int32_t period = g_ItemDb.getInt(weaponRow, COL_WEAPON_SHOTS, 1);
    if (period == 0)
        return 0.0f;
    // The period is in milliseconds: an element 2 of 3 over a period of 1500 gives 3 / 1.5 = 2.
    return static_cast<float>(g_ItemDb.getInt(weaponRow, COL_WEAPON_SHOTS, 2)) /
           (static_cast<float>(period) / 1000.0f);
}

bool do_unit_isFireSlot(_OBJECT* unit, int32_t now, int32_t windowStart)
{
    if (!unit || unit->sCurrentWeapon == 0)
        return false;
    const CObjectList* list = unit->cmdGroupMembership.pCmdGroupList;
    if (!list || list->lObjectCnt == 0) {
        // A unit without a group list has nobody to alternate with, so its fire order alone
        // decides. The order is used up here and gives one slot.
        if (!(unit->lCmdFlags & CMDFLAG_FIRE_ORDER))
            return false;
        unit->lCmdFlags &= ~CMDFLAG_FIRE_ORDER;
        return true;
    }
    // A period of 0 or less has no slots to spread over: every member's moment is now.
    const int32_t period = WeaponInt(unit, COL_WEAPON_SHOTS, 1);
    // Start of the current period plus the member's share of it. With period 2000, now 4130 and
    // formation slot 1 this is 4000 + 1 * 100 = 4100. The sum is 64 bits wide so that a large slot
    // number cannot overflow it.
    const int64_t slot = period > 0
                             ? static_cast<int64_t>(now) - now % period +
                                   static_cast<int64_t>(unit->sFormationSlot) * (period / kSlotsPerPeriod)
                             : now;
    // The window excludes its start and includes now, so windows that follow each other without a
    // gap catch a moment once.
    if (slot < static_cast<int64_t>(windowStart) + 1 || slot > now)
        return false;
    // For a slot at 4100 and a window start of 4090 this stores 11; the smallest possible value is
    // 2.
    unit->sFireSeq = static_cast<int16_t>(slot - windowStart + 1);
    return true;
}

bool do_unit_fireClass0(_OBJECT* unit)
{
    // A shot marked earlier is counted here, before any early return, and the mark is cleared so
    // that it counts once.
    if (unit->bPendingShotMark) {
        ++unit->sObjNrCopy;
        unit->bPendingShotMark = 0;
    }
    const bool inactive = (unit->lAttrs3 & ATTR3_INACTIVE) != 0;
    // An inactive unit also loses its aimed-on object; a unit that merely has none only loses the
    // aim flag.
    if (inactive || !unit->hAimedOn.getObject()) {
        unit->lAttrs3 &= ~ATTR3_AIM_SET;
        if (inactive)
            ClearAimedOnObject(unit);
        return false;
    }
    // Without the firing test no shot is released. The aim direction is computed only after the
    // test has passed.
    const auto& test = GetCombatHooks().firingTest;
    if (!test || !test(unit))
        return false;
    CalcAimDirection(unit);
    return true;
}

namespace {

// A turret locked on a point inside its ground circle has its aim fixed: the lock keeps the point,
// and no aim point is left to turn toward.
bool LockedInsideGroundCircle(const _OBJECT* unit)
{
    const CCmdGroup* group = unit->cmdGroupMembership.pCmdGroup;
    if (!(unit->lAttrs3 & ATTR3_AIMPOS_LOCKED) || !group || group->sGroundTargetRadius == 0)
        return false;
    const float dx = unit->fAimX - static_cast<float>(group->sGroundTargetX);
    // fAimY2 is halved to match the scale of the circle's centre. With centre (100, 200), radius
    // 50, fAimX 130 and fAimY2 480 the offsets are 30 and 40, the distance is 50, and the point
    // still counts as inside.
    const float dy = unit->fAimY2 / 2.0f - static_cast<float>(group->sGroundTargetY);
    return std::sqrt(dx * dx + dy * dy) <= static_cast<float>(group->sGroundTargetRadius);
}

} // namespace

// Only steers the aim and returns false on every path, so the weapon step never reports a shot for
// class 4. The lock is tested first because do_weapon_aimAtGround may draw a new point, which a
// locked turret must not get.
bool do_unit_fireClass4(_OBJECT* unit)
{
    if (unit->lAttrs3 & ATTR3_INACTIVE)
        return false;
    const bool aims = WeaponInt(unit, COL_GROUND_FIRST_ONLY) == 0 || do_obj_isFirstSquadObject(unit);
    if (aims && LockedInsideGroundCircle(unit))
        unit->lAttrs3 &= ~ATTR3_AIM_SET;
    else if (aims && do_weapon_aimAtGround(unit))
        CalcAimDirection(unit);
    else
        unit->lAttrs3 &= ~ATTR3_AIM_SET;
    return false;
}

bool do_unit_fireClass5(_OBJECT* unit)
{
    if (!LoadedWeaponActive(unit))
        return false;
    if (unit->lCmdFlags & CMDFLAG_RELOAD_ORDER) {
        // A reload order starts the cycle at 1 and releases the first shot at once. It also
        // swallows a waiting fire order.
        unit->lCmdFlags &= ~(CMDFLAG_RELOAD_ORDER | CMDFLAG_FIRE_ORDER);
        unit->sLoaded = 1;
        return true;
    }
    return ReloadCycle(unit);
}

// A fire order together with a reload order starts the cycle without looking at the target. A fire
// order alone starts it only when the aimed-on object is the group's preferred object or, if there
// is none, belongs to its preferred type. Otherwise the fire order stays set for a later step,
// while a cycle already running goes on.
bool do_unit_fireClass2(_OBJECT* unit)
{
    if (!LoadedWeaponActive(unit))
        return false;
    bool holds = false;
    _OBJECT* aimed = unit->hAimedOn.getObject();
    if ((unit->lCmdFlags & CMDFLAG_FIRE_ORDER) && (unit->lCmdFlags & CMDFLAG_RELOAD_ORDER)) {
        holds = true;
    } else if (unit->lCmdFlags & CMDFLAG_FIRE_ORDER) {
        if (const auto& prepare = GetCombatHooks().prepareFiring)
            prepare(unit);
        // Read again because the preparation may have changed the aimed-on object.
        aimed = unit->hAimedOn.getObject();
        const CCmdGroup* group = unit->cmdGroupMembership.pCmdGroup;
        if (!aimed) {
            holds = false;
        } else if (_OBJECT* preferred = CCmdGroup::getPreferredTargetObject(group)) {
            holds = preferred == aimed;
            if (!holds)
                ClearAimedOnObject(unit);
        } else {
            holds =
                group && group->sPreferredTargetGroup != 0 && group->sPreferredTargetGroup == aimed->sGroup;
        }
    } else if (aimed && !IsValidTarget(unit, aimed)) {
        ClearAimedOnObject(unit);
    }
    unit->lCmdFlags &= ~CMDFLAG_RELOAD_ORDER;
    if (holds) {
        unit->lCmdFlags &= ~CMDFLAG_FIRE_ORDER;
        unit->sLoaded = 1;
        return true;
    }
    return ReloadCycle(unit);
}

// The order matters: a target that must be dropped ends the step before anything turns or fires,
// and the turret moves even if the weapon is not ready. Readiness comes next, then the routine of
// the class.
bool do_unit_weaponStep(_OBJECT* unit)
{
    if (!unit || !KeepsAimedOn(unit))
        return false;
    // While the unit drives without a set aim, the wanted aim direction follows the wanted drive
    // direction.
    if (WeaponInt(unit, COL_AIM_MODE) != 3 && !(unit->lAttrs3 & ATTR3_AIM_SET) && unit->fSpeed > 0.0f)
        unit->sADWanted = unit->sDDWanted;
    if (unit->sCurrentWeapon == 0)
        return false;
    if (const auto& turret = GetCombatHooks().turretStep)
        turret(unit);
    const int32_t cls = WeaponInt(unit, COL_WEAPON_KIND);
    // Classes 3 and 5 skip the readiness test, and with it the loss of the aimed-on object that a
    // moving unit would suffer there.
    const bool ready = cls == 3 || cls == 5 || Ready(unit);
    switch (cls) {
    case 0:
    case 1:
    case 6:
        if (!ready)
            return false;
        // Must run before do_unit_fireClass0, which gives up when no aimed-on object is set.
        if (const auto& prepare = GetCombatHooks().prepareFiring)
            prepare(unit);
        return do_unit_fireClass0(unit);
    case 2:
        return ready && do_unit_fireClass2(unit);
    case 4:
        if (ready)
            do_unit_fireClass4(unit);
        return false;
    case 5:
        return do_unit_fireClass5(unit);
    default:
        return false;
    }
}

} // namespace km

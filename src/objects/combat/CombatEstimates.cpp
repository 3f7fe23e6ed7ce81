// Combat estimates: probes that sum the damage of the foes that meet them, the danger they rate for
// a unit type, the value of a unit moving to a probe against a list of targets, and a short battle
// simulation that compares two squads.
#include "objects/combat/CombatEstimates.h"

#include "kmgen_lib/geometry.h"
#include "map/MapLayers.h"
#include "objects/ops/CombatHooks.h"
#include "objects/combat/Damage.h"
#include "objects/events/ObjectTimers.h"
#include "objects/combat/ObjectInfo.h"
#include "objects/ops/ObjectOps.h"
#include "objects/ops/ObjectUtilities.h"
#include "objects/combat/SimBattle.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectSet.h"
#include "objects/store/ObjectStore.h"
#include "objects/store/ObjectType.h"
#include "objects/combat/WeaponFire.h"
#include "services/GameClock.h"
#include "services/GameData.h"

#include <cmath>
#include <cstdio>

namespace km {

namespace {

constexpr int16_t COL_ALT_WEAPON = 153;
constexpr int16_t COL_OPERATED = 353;
// The age test in do_stat_getReferencePosition is strict, so a group aged exactly 12000 ms still
// counts as moving.
constexpr int32_t kSettledMs = 12000;
// Travel time in seconds taken when the speed is zero or negative. It is multiplied by the
// involatility like a real time, so an involatility of 0.1 costs 2000 points.
constexpr float kNoTravel = 20000.0f;
constexpr uint32_t kLineBlockBit = 0x80000000u;
constexpr int32_t kNoLinePoint = 0x7fffffff;
constexpr int32_t CMDFLAG_ALWAYS_SHOWN = 1 << 31;
constexpr int16_t kFlyingHeight = 100;
constexpr float kScreenLift = 1.176f;

bool HasColumn(int16_t row, int16_t column)
{
    return g_ItemDb.getCount(row, column) > 0;
}

// Offset of the weapon's family inside a class block of afProbeDamage: 6, 3 or 0. The column 474
// family is tested first and wins for a weapon that has both columns. The class offset is added on
// top, so an air weapon of the 474 family uses slots 9 + 6 = 15 to 17.
int32_t FamilyOffset(int16_t w)
{
    if (HasColumn(w, COL_LAYER_WEAPON))
        return kProbeFamily474;
    return HasColumn(w, COL_GROUND_FACTOR) ? kProbeFamily470 : 0;
}

// Slots 0, 1 and 2 of a triple meet armour values 0, 2 and 1. This crossing undoes the one in
// kSlots of do_stat_addWeaponDamage, so the two orders may only change together.
float Dot(const float* t, int16_t armour)
{
    return t[0] * do_type_getArmourValue(armour, 0) + t[1] * do_type_getArmourValue(armour, 2) +
           t[2] * do_type_getArmourValue(armour, 1);
}

bool PassesLayerTest(int16_t row)
{
    const int32_t b = g_ItemDb.getInt(row, COL_LAYER_B);
    return b == 0 || b == 2 || g_ItemDb.getInt(row, COL_LAYER) == 0;
}

// The link shield protects only while at least one link exists; with no set or an empty one the
// object can be attacked although the flag is on.
bool Attackable(const _OBJECT* t)
{
    if (!(t->lCmdFlags & CMDFLAG_TAKES_DAMAGE))
        return false;
    return !(t->lCmdFlags & CMDFLAG_SHIELDED_BY_LINKS) || !t->pResLinks || t->pResLinks->size() == 0;
}

// The damage call takes only the weapon, so the scratch target must be set right before it. This
// overwrites whatever scratch target the caller had set; a null target stands for party 0 at the
// origin.
float TotalDps(int16_t w, const _OBJECT* target, int16_t row)
{
    if (target)
        do_weapon_setScratchTarget(row, target->sParty, target->fX, target->fY);
    else
        do_weapon_setScratchTarget(row, 0, 0.0f, 0.0f);
    return do_weapon_getTotalDamagePerSecond(w);
}

// Sums up a whole squad in one record for the simulation. Where a group hook is not installed, the
// object's own row or own energy takes its place.
CSimUnit SquadRecord(_OBJECT* obj, bool hostile)
{
    const CombatHooks& hooks = GetCombatHooks();
    CSimUnit u;
    u.sGroup = hooks.do_group_getMainGroup ? hooks.do_group_getMainGroup(obj) : obj->sGroup;
    u.sMembers = static_cast<int16_t>(GetCmdGroupSize(obj));
    u.fEnergy = static_cast<float>(hooks.do_group_getEnergy ? hooks.do_group_getEnergy(obj) : obj->usEnergy);
    u.sWeaponNormal = obj->sCurrentWeapon;
    u.bFlying = u.bFlyingNormal = obj->sObjHeight > kFlyingHeight ? 1 : 0;
    u.bHostile = hostile ? 1 : 0;
    return u;
}

} // namespace

// The probe is an ordinary object of the row that is then altered: marked as a probe, made
// unselectable and immune, and given empty damage sums for do_stat_addTargetDamage to fill.
_OBJECT* do_obj_createProbe(int32_t x, int32_t y, int16_t row, int16_t party, int16_t mode)
{
    // The upper bounds are exclusive: with a width of 1024, x = 1023 is accepted and 1024 gives
    // null.
    if (x < 0 || y < 0 || x >= gMapLayers.width || y >= gMapLayers.height)
        return nullptr;
    _OBJECT* probe = CreateObject(party, row, static_cast<float>(x), static_cast<float>(y), nullptr, nullptr,
                                  kFromType, kFromType, kFromType, gObjectList, gObjectPool);
    if (!probe)
        return nullptr;
    probe->lAttrs4 |= ATTR4_PROBE;
    // Without the damage flag do_obj_hit fires its hit event and returns before any energy is
    // taken.
    probe->lCmdFlags &= ~(CMDFLAG_TAKES_DAMAGE | CMDFLAG_ALWAYS_SHOWN);
    std::fill(std::begin(probe->afProbeDamage), std::end(probe->afProbeDamage), 0.0f);
    probe->bSelectable = 0;
    probe->sCurrentWeapon = 0;
    probe->sOperatingMode = mode;
    // Registered last, when the mark, the empty sums and the mode are already in place. Without
    // the hook the probe still exists but is in no probe sector.
    if (const auto& add = GetObjectHooks().sectors.addObject)
        add(SECTORS_PROBES, party, probe);
    return probe;
}

// Adds to one slot of the three floats at triple; the caller picks the class and family by the
// pointer it passes.
void do_stat_addWeaponDamage(int16_t weaponRow, float* triple, float factor)
{
    const int32_t kind = g_ItemDb.getInt(weaponRow, COL_DAMAGE_KIND);
    // Damage kind to slot: kind 1 goes to slot 2, while kinds 2 and 3 share slot 1. A kind outside
    // 0 to 3 adds nothing.
    static constexpr int32_t kSlots[4] = {0, 2, 1, 1};
    if (kind < 0 || kind > 3)
        return;
    triple[kSlots[kind]] += do_weapon_getKindMultiplier(kind) * do_stat_getWeaponValue(0, weaponRow) * factor;
}

void do_stat_addTargetDamage(_OBJECT* probe, _OBJECT* attacker)
{
    if (!probe || !attacker)
        return;
    // List 0 of the probe remembers who was counted. A second call for the same attacker changes
    // nothing, even if it has switched weapons since.
    const CObjectSet* counted = do_col_getList(0, probe);
    if (counted && counted->contains(attacker->sObjNr))
        return;
    do_col_add(attacker, probe, 0, false);
    const int16_t w = attacker->sCurrentWeapon;
    const int32_t family = FamilyOffset(w);
    // 0 fills the ground sums, 1 the air sums and 2 both; another value leaves the class sums
    // alone.
    switch (g_ItemDb.getInt(w, COL_ATTACKS)) {
    case 0:
        do_stat_addWeaponDamage(w, probe->afProbeDamage + family, 1.0f);
        break;
    case 1:
        do_stat_addWeaponDamage(w, probe->afProbeDamage + kProbeAir + family, 1.0f);
        break;
    case 2:
        do_stat_addWeaponDamage(w, probe->afProbeDamage + family, 1.0f);
        do_stat_addWeaponDamage(w, probe->afProbeDamage + kProbeAir + family, 1.0f);
        break;
    default:
        break;
    }
    // These two sums are not split by class or family and grow whatever the switch did.
    // do_stat_rateGroup does not read them.
    probe->afProbeDamage[kProbePlasma] += do_stat_getWeaponValue(3, w);
    probe->afProbeDamage[kProbeToxic] += do_stat_getWeaponValue(2, w);
}

// Adds the three weapon families of one class, each weighted by the row's armour: the plain family
// in full, the 474 family only if the row passes the layer test, and the 470 family scaled
// according to whether the row has the layer column.
float do_stat_rateGroup(const _OBJECT* probe, int16_t groupRow, bool flying)
{
    if (!probe)
        return 0.0f;
    const float* sums = probe->afProbeDamage;
    const int16_t armour = static_cast<int16_t>(g_ItemDb.getInt(groupRow, COL_ARMOUR_ROW));
    const int32_t cls = flying ? kProbeAir : 0;
    const float s474 = PassesLayerTest(groupRow) ? Dot(sums + cls + kProbeFamily474, armour) : 0.0f;
    const bool layered = HasColumn(groupRow, COL_LAYER);
    float s470 = 0.0f;
    if (flying) {
        const float f = g_ItemDb.getFloat(ITEMDB_SETTINGS_ROW, SET_GROUND_HIT_FACTOR);
        s470 = Dot(sums + kProbeAir + kProbeFamily470, armour) * (layered ? 1.0f : f);
    } else if (layered) {
        s470 = Dot(sums + kProbeFamily470, armour);
    } else {
        // On the ground the factor applies to slot 2 alone. With sums of 10, 20 and 30, armour
        // values of 1 and a factor of 2 this gives 60 + 20 + 10 = 90, where a layered row gets 60.
        const float* t = sums + kProbeFamily470;
        const float f = static_cast<float>(g_ItemDb.getInt(ITEMDB_SETTINGS_ROW, SET_GROUND_HIT_FACTOR));
        s470 = t[2] * do_type_getArmourValue(armour, 1) * f + t[1] * do_type_getArmourValue(armour, 2) +
               t[0] * do_type_getArmourValue(armour, 0);
    }
    return s474 + s470 + Dot(sums + cls, armour);
}

void do_stat_getReferencePosition(const _OBJECT* obj, float& x, float& y)
{
    // The object's own centre is the fallback: it stands if the hooks below are not installed.
    x = obj->fX + obj->sOffsetX;
    y = obj->fY + obj->sOffsetY;
    const CombatHooks& hooks = GetCombatHooks();
    const CCmdGroup* group = obj->cmdGroupMembership.pCmdGroup;
    // An attribute time of 0 means not settled, whatever age is reported.
    if (group && group->lAttribTime != 0 && CCmdGroup::getAttribAge(group) > kSettledMs) {
        if (hooks.do_group_getCenter)
            hooks.do_group_getCenter(obj, x, y);
        return;
    }
    if (hooks.do_group_getLastDestination)
        hooks.do_group_getLastDestination(obj, x, y);
    else if (hooks.do_group_getCenter)
        hooks.do_group_getCenter(obj, x, y);
}

// Rates sending the unit's squad to the probe: picks the target its weapon hurts most, then sets
// the squad's damage against the risk at the probe and the time to get there.
TargetEvaluation do_stat_evaluateTargets(_OBJECT* unit, int32_t mode, _OBJECT* probe,
                                         std::span<_OBJECT* const> targets, float speed, float involatility,
                                         float pushDx, float pushDy, bool debug)
{
    TargetEvaluation result;
    if (!unit) {
        // The goid tells the empty results apart: 0 for no unit, -1 when no target was chosen or
        // the probe cannot be reached.
        result.bestGoid = 0;
        return result;
    }
    const int32_t n = GetCmdGroupSize(unit);
    float x = 0.0f, y = 0.0f;
    do_stat_getReferencePosition(unit, x, y);
    const int16_t w = mode == 0   ? static_cast<int16_t>(g_ItemDb.getInt(unit->sGroup, COL_WEAPON))
                      : mode == 1 ? static_cast<int16_t>(g_ItemDb.getInt(unit->sGroup, COL_ALT_WEAPON))
                                  : int16_t(0);
    const bool flying = do_mode_isFlyingGroup(unit->sGroup, static_cast<int16_t>(mode));
    const int32_t px = probe ? ClampedInt(probe->fX + probe->sOffsetX) : 0;
    const int32_t py = probe ? ClampedInt(probe->fY + probe->sOffsetY) : 0;
    const float rate = do_stat_rateGroup(probe, unit->sGroup, flying);
    // Flying squads skip the path test. For the others an unreachable probe ends the rating before
    // any target is looked at.
    if (!flying && !do_map_canTravel(ClampedInt(x), ClampedInt(y), px, py, unit->sGroup))
        return {-10000, -1, -1};
    const float risk = do_mode_getSquadSuicideDps(static_cast<int16_t>(mode), n, unit->sGroup) + rate;

    float best = 0.0f;
    for (_OBJECT* t : targets) {
        if (!t || !Attackable(t))
            continue;
        float tx = 0.0f, ty = 0.0f;
        do_stat_getReferencePosition(t, tx, ty);
        // Tests the shot as it would be on arrival: the target at its reference position, the
        // shooter at the probe. Offsets are taken off because both calls expect positions without
        // them. TotalDps below then moves the scratch target to where the target stands now.
        do_weapon_setScratchTarget(t->sGroup, t->sParty, tx - t->sOffsetX, ty - t->sOffsetY);
        if (!do_weapon_canTarget(w, t->lAttrs4, static_cast<float>(px) - unit->sOffsetX,
                                 static_cast<float>(py) - unit->sOffsetY, unit))
            continue;
        float d = TotalDps(w, t, t->sGroup);
        const int16_t row = t->sGroup;
        // These weights steer only the choice of target: 10 damage per second against row 33 ranks
        // as 50 and beats an unweighted 40.
        if (row == 20 || row == 332 || row == 685)
            d *= 1.2f;
        else if (row == 33 || row == 331 || row == 683)
            d *= 5.0f;
        if (HasColumn(row, COL_OPERATED))
            d *= do_obj_isOperatable(t) ? 0.7f : 1.3f;
        // The comparison is strict, so the first of equal targets wins and one that would take no
        // damage is not chosen.
        if (d > best) {
            best = d;
            result.bestGroup = row;
            result.bestGoid = t->goid;
        }
    }
    // Computed afresh for the chosen row without the weights above, times the squad size.
    const float gain =
        result.bestGroup != 0
            ? static_cast<float>(n) * TotalDps(w, nullptr, static_cast<int16_t>(result.bestGroup))
            : 0.0f;
    float secs = kNoTravel;
    if (speed > 0.0f) {
        const float ddx = static_cast<float>(px) - (x - pushDx), ddy = static_cast<float>(py) - (y - pushDy);
        secs = std::sqrt(ddx * ddx + ddy * ddy) / speed;
    }
    // With a gain of 50, a risk of 30, 6 seconds and an involatility of 2 the base is 50 - 30 - 12
    // = 8. The bonuses for a gain above zero and above the risk make it 1208, and the line bonus
    // 1708.
    float value = gain - risk - secs * involatility;
    if (gain > 0.0f)
        value += 1000.0f;
    if (gain > risk)
        value += 200.0f;
    int32_t lx = 0, ly = 0;
    do_map_checkLine(ClampedInt(x), ClampedInt(y), px, py, kLineBlockBit, lx, ly);
    if (lx == kNoLinePoint)
        value += 500.0f;
    if (debug && probe)
        if (const auto& text = GetDamageHooks().addRisingText) {
            char line[128];
            std::snprintf(line, sizeof line, "\\r%.2f;\\g%.2f;secs:%.2f;\\b=%.2f", static_cast<double>(risk),
                          static_cast<double>(gain), static_cast<double>(secs), static_cast<double>(value));
            text(px, ClampedInt(static_cast<float>(py) - probe->fHeight / kScreenLift), line);
        }
    result.value = ClampedInt(std::trunc(value));
    return result;
}

// Squad a enters as the friendly side and b as the hostile one. A tie favours a, and a missing
// squad gives true.
bool do_stat_compareBattle(_OBJECT* a, _OBJECT* b)
{
    if (!a || !b)
        return true;
    CSimBattle battle;
    battle.fSlowFactor = 0.25f;
    battle.bFirstCheck = 1;
    battle.addUnit(SquadRecord(a, false));
    battle.addUnit(SquadRecord(b, true));
    // Two sides that deal no damage would step for ever: after the bound the shares so far decide.
    battle.runUntilDecided(5000, kCompareBattleSteps);
    return battle.getLossRatio(1) <= battle.getLossRatio(2);
}

} // namespace km

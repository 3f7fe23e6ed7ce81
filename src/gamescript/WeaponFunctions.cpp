// Script queries of unit types and weapons (price, factory, batch, supply, aim, range, damage,
// targeting, mode figures) and the tuning setters, which accept their arguments and change
// nothing: every figure comes from the item data base.
#include "gamescript/GameScriptFunctions.h"
#include "gamescript/GameScriptValue.h"
#include "gamescript/ScriptVarObject.h"
#include "gamescript/ScriptVarPrice.h"
#include "objects/ops/ObjectUtilities.h"
#include "objects/combat/SimBattle.h"
#include "objects/store/ObjectType.h"
#include "objects/combat/WeaponFire.h"
#include "services/GameData.h"

#include <optional>

namespace {

// Answers script questions about unit types and weapons from item data base cells or from the km
// combat routines, and binds each answer to its script name through the macros at the end. Type
// arguments pass through ScriptTypeRow on the way, whichever source is asked. Nothing is kept
// between calls, and the one thing written is the price object a script hands in. The setters
// share a stub that takes no arguments, so scripts that tune weapons run on with the figures
// unchanged.
constexpr int16_t COL_FACTORY = 20;
constexpr int16_t COL_BATCH = 27;
constexpr int16_t COL_SUPPLY = 29;
// Holds more than one element per row; GetRange picks element 1.
constexpr int16_t COL_RANGES = 129;
constexpr int16_t COL_AIM_MODE = 338;

// The element defaults to 0, which suits the single-figure columns, so only a column with several
// elements needs the third argument.
int32_t Cell(int32_t row, int16_t column, int16_t element = 0)
{
    return g_ItemDb.getInt(ScriptTypeRow(row), column, element);
}

// The cost travels back in the price object and the return value is 0 either way, so the result
// says nothing about whether a price was written.
int32_t GetPrice(CScriptVarPrice* price, int32_t group)
{
    // Without a price object the cost is not even looked up.
    if (price)
        price->price = km::GetTypeCost(ScriptTypeRow(group));
    return 0;
}

int32_t GetParentFactory(int32_t group)
{
    return Cell(group, COL_FACTORY);
}

int32_t GetBuiltUnitsAtOnce(int32_t group)
{
    return Cell(group, COL_BATCH);
}

int32_t GetSupplyPoints(int32_t group)
{
    return Cell(group, COL_SUPPLY);
}

int32_t GetAimMode(int32_t weapon)
{
    return Cell(weapon, COL_AIM_MODE);
}

int32_t GetRange(int32_t weapon)
{
    // Leaving out the 1 would still compile and would quietly read element 0 of the same column.
    return Cell(weapon, COL_RANGES, 1);
}

// Works from the two type rows alone, so no placed unit is needed and the answer comes back as a
// float.
float GetDamagePerSecond(int32_t weapon, int32_t attacked)
{
    return km::SimDamageRate(ScriptTypeRow(weapon), ScriptTypeRow(attacked));
}

int32_t CanTarget(int32_t weapon, int32_t flying, int32_t party, int32_t x, int32_t y,
                  CScriptVarObject* target, std::optional<int32_t> destX, std::optional<int32_t> destY)
{
    // A missing target and one whose object is no longer live both end up as null here, and both
    // answer 0 before the weapon is considered.
    km::_OBJECT* obj = target ? target->liveObject() : nullptr;
    if (!obj)
        return 0;
    // Script coordinates are whole numbers, while the targeting routine takes floats.
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    // The destination counts only as a pair: with just one of the two coordinates the check falls
    // through to the call without a destination.
    if (destX && destY) {
        const float dx = static_cast<float>(*destX), dy = static_cast<float>(*destY);
        return km::do_weapon_canTargetFrom(ScriptTypeRow(weapon), flying != 0, ScriptTypeRow(party), fx, fy,
                                           obj, &dx, &dy)
                   ? 1
                   : 0;
    }
    return km::do_weapon_canTargetFrom(ScriptTypeRow(weapon), flying != 0, ScriptTypeRow(party), fx, fy, obj)
               ? 1
               : 0;
}

float GetSquadSuicideDps(int32_t group, int32_t mode, int32_t squadSize)
{
    // The km routine wants mode, squad size, group, while the script passes group, mode, squad
    // size. The parameters are plain integers here, so a mix-up would not be caught by the
    // compiler.
    return km::do_mode_getSquadSuicideDps(ScriptTypeRow(mode), squadSize, ScriptTypeRow(group));
}

int32_t IsNormalWeaponMode(int32_t group, int32_t mode)
{
    return km::do_mode_isNormalWeaponMode(ScriptTypeRow(group), ScriptTypeRow(mode)) ? 1 : 0;
}

// The setters: the figures are the data base's, so a script's tuning changes nothing.
int32_t Accepted()
{
    // A script that tests the result of a setter sees 1 whatever it passed.
    return 1;
}

// Answers 0 for every pair of weapon and target group, without a look at the data base.
int32_t CannotAttack()
{
    return 0;
}

// Stands in for the argument patterns of the other bindings, because the list of target groups is
// open-ended. Six leading figures and at least one target group make the minimum of 7: a call with
// 6 arguments is refused, one with 9 names three target groups.
bool CheckTargetParams(CScriptContext*, CScriptLine* line)
{
    if (line->getParamCount() < 7) {
        // The reason is left on the script line before the check fails.
        line->set("at least 7 parameters expected...");
        return false;
    }
    return true;
}

} // namespace

// Each binding gives the script name, the function, the parameter text and then the argument
// patterns. Optional arguments need a pattern of their own: canTarget lists one with six entries
// and one with eight, in step with the paired destination in CanTarget. A changed parameter list
// must be changed in the text and the patterns too.
GAME_SCRIPT_FUNCTION(gsf_unitType_getPrice, GetPrice, "(price, sGroup)", "price,value")
GAME_SCRIPT_FUNCTION(gsf_unitType_getParentFactory, GetParentFactory, "(sGroup)", "value")
GAME_SCRIPT_FUNCTION(gsf_unitType_getBuiltUnitsAtOnce, GetBuiltUnitsAtOnce, "(sGroup)", "value")
GAME_SCRIPT_FUNCTION(gsf_unittype_getSupplyPoints, GetSupplyPoints, "(sGroup)", "value")
GAME_SCRIPT_FUNCTION(gsf_weapon_getAimMode, GetAimMode,
                     "(sWeaponGroup)\t\t\t// returns WA_NONE,WA_DIRECT,WA_ARC,WA_BOMB", "*")
GAME_SCRIPT_FUNCTION(gsf_weapon_getRange, GetRange, "(sWeaponGroup)", "*")
GAME_SCRIPT_FUNCTION(gsf_weapon_getDamagePerSecond, GetDamagePerSecond, "(sWeaponGroup,sAttackedGroup)",
                     "*,*")
GAME_SCRIPT_FUNCTION(gsf_weapon_canTarget, CanTarget,
                     "(sWeaponGroup, bFlying, sParty, sX, sY, object [,sDestX ,sDestY])", "*,*,*,*,*,object&",
                     "*,*,*,*,*,object&,*,*")
GAME_SCRIPT_FUNCTION(gsf_mode_getSquadSuicideDps, GetSquadSuicideDps, "(sGroup,sMode,sSquadSize)", "*,*,*")
GAME_SCRIPT_FUNCTION(gsf_mode_isNormalWeaponMode, IsNormalWeaponMode, "(sGroup,sMode)", "*,*")

GAME_SCRIPT_FUNCTION(gsf_weapons_setParams, Accepted,
                     "(sWeaponGroup, sDamage, sReloadTime, sBurstShots, sShootRate)", "*,*,*,*,*")
GAME_SCRIPT_FUNCTION(gsf_weapons_setRanges, Accepted,
                     "(sWeaponGroup, sMinRange, sMaxRange[, fMaxRangeIncWhenStanding])", "*,*,*", "*,*,*,*")
GAME_SCRIPT_FUNCTION(gsf_weapons_setHeightParams, Accepted,
                     "(sWeaponGroup, sShootUpPixelsMin, sShootUpPixelsMax[, sArcUpPixels])", "*,*,*",
                     "*,*,*,*")
GAME_SCRIPT_FUNCTION(gsf_weapons_setMissParams, Accepted, "(sWeaponGroup, sMaxMissX, sMaxMissY)", "*,*,*")
GAME_SCRIPT_FUNCTION(gsf_weapons_setShotPrediction, Accepted, "(sWeaponGroup, fFactor)", "*,*")
GAME_SCRIPT_FUNCTION(gsf_weapons_setHeightAimingMalus, Accepted, "(sWeaponGroup, fReloadFactor)", "*,*")
GAME_SCRIPT_FUNCTION(gsf_weapons_setGroundExplosion, Accepted, "(sWeaponGroup, sGroundExplosionRange)", "*,*")
GAME_SCRIPT_FUNCTION(gsf_weapons_setAttribs, Accepted, "(sWeaponGroup, sAttribs)", "*,*")
GAME_SCRIPT_FUNCTION(gsf_weapons_setGroundTargetRange, Accepted, "(x,y)", "*,*")
GAME_SCRIPT_FUNCTION(gsf_weapons_setHeightRanges, Accepted, "(sWeaponGroup,sMinHeight,sMaxHeight)", "*,*,*")
GAME_SCRIPT_FUNCTION_CHECK(gsf_weapon2targets_setParams, Accepted,
                           "(sWeaponGroup, sHitMissAttribs, fDamageFactor, fHitAccStanding, fHitAccMoving, "
                           "fAimingMalusFactor, sTargetGroup [, sTargetGroup...])",
                           CheckTargetParams)
GAME_SCRIPT_FUNCTION(gsf_weapon2targets_canAttack, CannotAttack, "(sWeaponGroup, sTargetGroup)", "*,*")
GAME_SCRIPT_FUNCTION(gsf_altMode_setFlags, Accepted, "(sGroup, sAttribs)", "*,*")
GAME_SCRIPT_FUNCTION(
    gsf_altMode_setChanges, Accepted,
    "(sGroup,sNewWeapon,sNewMaxSpeed,sNewChangeDriveDirectionSpeed, sNewChangeAimDirectionSpeed)",
    "*,*,*,*,*")
GAME_SCRIPT_FUNCTION(gsf_altMode_setAnimParams, Accepted, "(sGroup, sAnimCnt, sTotalAnimDelay)", "*,*,*")
GAME_SCRIPT_FUNCTION(gsf_altMode_setDelayToAM, Accepted, "(sGroup, sMinDelay, sMaxDelay)", "*,*,*")
GAME_SCRIPT_FUNCTION(gsf_altMode_setDelayFromAM, Accepted, "(sGroup, sMinDelay, sMaxDelay)", "*,*,*")
GAME_SCRIPT_FUNCTION(gsf_altMode_setChanges2, Accepted,
                     "(sGroup, sGroupForSightRange, sStandingSightRangeShift)", "*,*,*")

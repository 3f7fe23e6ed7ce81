// Firing a shot, aiming into a ground circle, the weapon warm-up, armour factors, and the weapon
// figures and target tests computed against a scratch target record.
#pragma once
#include "objects/record/Object.h"
#include "services/NetMsgIds.h"

#include <cstdint>

namespace km {

// Weapon and type columns of the firing and the figures.
enum WeaponColumn : int16_t {
    COL_WEAPON_KIND = 327,    // 0, 1 and 6 aim at the aimed-on object; 2 needs no aim
    COL_WEAPON_SHOTS = 128,   // [0] shots, [1] reload ms, [2] damage, [3] warm-up ms, [4] override
    COL_WEAPON_ARC = 130,     // [0], [1] arc heights at the minimum and maximum range
    COL_DAMAGE_KIND = 138,    // 0-3
    COL_ARMOUR_ROW = 144,     // of a type
    COL_SHOT_AT_GROUND = 249, // the shot starts at ground level
    COL_UPHILL_PENALTY = 378, // of the target type: upward shots may miss
    COL_LAYER = 467,          // of a type
    COL_LAYER_B = 468,        // of a type
    COL_ATTACKS = 469,        // 0 ground, 1 air, 2 both, 3 column-96 types
    COL_GROUND_FACTOR = 470,
    COL_PLASMA = 473,
    COL_LAYER_WEAPON = 474,
    COL_TOXIC = 478,
};
// Settings row columns.
constexpr int16_t SET_UPHILL_HIT_CHANCE = 374;
constexpr int16_t SET_GROUND_HIT_FACTOR = 477;
constexpr int16_t SET_MODE_FACTOR_KIND0 = 488;
constexpr int16_t SET_MODE_FACTOR_KIND1 = 978;
constexpr int16_t SET_MODE_FACTOR_KIND2 = 980;
// Events raised on the shooter.
constexpr int32_t EVENT_WEAPON_READY = 292;
constexpr int32_t EVENT_FIRED = 303;

// Creates and launches one shot of the current weapon; nothing without a weapon, for an object that
// never fires (lAttrs4 bit 24) or when the store refuses the shot.
void do_weapon_fire(_OBJECT* shooter);
// Keeps or draws an aim point inside the group's ground circle while its centre is within the
// weapon's range; false (aim cleared) outside it, without a weapon or without a circle.
bool do_weapon_aimAtGround(_OBJECT* shooter);
// Advances lAge by the frame time; event 292 once when it reaches the weapon's ready time.
void do_weapon_warmUp(_OBJECT* shooter);

// The armour factor of the object against a damage kind 0-3 (0 for other kinds or no object),
// less the command group's reduction for that kind.
float do_obj_getKindFactor(int32_t kind, const _OBJECT* obj);
float do_cg_getModeFactor(const _OBJECT* obj, int32_t kind);
float do_obj_getArmourKindFactor(const _OBJECT* obj, int16_t weaponRow);

// Row accessors.
int32_t do_weapon_getMaxRange(int16_t weaponRow);
int32_t do_weapon_getMinRange(int16_t weaponRow);
int32_t do_weapon_getMidRange(int16_t weaponRow);
float do_weapon_getKindMultiplier(int32_t damageKind);
int32_t do_type_getDamageKind(int16_t weaponRow);
// Column 145, 146, 147 or 525 of an armour row for kind 0-3; 0 for other kinds.
float do_type_getArmourValue(int16_t armourRow, int32_t damageKind);
float do_type_getArmourForWeapon(int16_t armourRow, int16_t weaponRow);

// Whether the weapon can attack the object at all (class-2 weapons only; layers; air or ground).
bool do_obj_canBeAttackedBy(const _OBJECT* obj, int16_t weaponRow);
bool do_type_canBeAttackedBy(int16_t typeRow, int16_t weaponRow);

// The scratch target of the figures: one record, filled with a type row, party and position.
_OBJECT* do_weapon_setScratchTarget(int16_t typeRow, int16_t party, float x, float y);
// Zeroes the scratch record (level start).
void ResetWeaponScratch();
float do_weapon_getHitFactor(int16_t weaponRow, bool ignoreArmour);
float do_weapon_getDamagePerSecond(int16_t weaponRow);
float do_weapon_getTotalDamagePerSecond(int16_t weaponRow);
// Whether the object, standing at (x, y) with the weapon, could take the scratch target (its
// lAttrs4 replaced by the flags for the call); the object's weapon, position and sector filing
// are as before afterwards.
bool do_weapon_canTarget(int16_t weaponRow, int32_t flags, float x, float y, _OBJECT* obj);
// Whether a unit of the weapon's row for the party, standing at map point (x, y) and airborne when
// flying, could fire at the object; with a destination the object is tested as if it stood at
// that map point and is put back afterwards.
bool do_weapon_canTargetFrom(int16_t weaponRow, bool flying, int16_t party, float x, float y, _OBJECT* obj,
                             const float* destX = nullptr, const float* destY = nullptr);

// The layer test: true when the type's column 468 is 0 or 2, or its column 467 is 0.
bool do_type_passesLayerTest(int16_t typeRow);

} // namespace km

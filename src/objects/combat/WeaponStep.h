// The weapon step of units and buildings: the aimed-on check, readiness, staggered fire inside a
// group's weapon period, and the firing routines by weapon class.
#pragma once
#include "objects/record/Object.h"

#include <cstdint>

namespace km {

// Weapon columns of the step.
constexpr int16_t COL_AIM_MODE = 338;          // 3: the aim does not follow the drive direction
constexpr int16_t COL_READINESS = 421;         // 0 always, 1 standing, 2 the group at rest
constexpr int16_t COL_GROUND_FIRST_ONLY = 433; // class 4: only the squad's first object aims
constexpr int16_t COL_AIMED_ORIGIN_PARTY = 434;
// lCmdFlags bits of the fire and reload orders.
constexpr int32_t CMDFLAG_FIRE_ORDER = 1 << 13;
constexpr int32_t CMDFLAG_RELOAD_ORDER = 1 << 30;
// lAttrs4 bits of the loaded weapons (classes 2 and 5).
constexpr int32_t ATTR4_LOADED_WEAPON = 1 << 19;
constexpr int32_t ATTR4_LOADING_BLOCKED = 1 << 27;

// One step of the unit's weapon; true when it is ready to fire a shot now.
bool do_unit_weaponStep(_OBJECT* unit);
// Whether the unit's staggered slot falls inside (window start, now]; stores the moment inside
// the tick in sFireSeq.
bool do_unit_isFireSlot(_OBJECT* unit, int32_t now, int32_t windowStart);
bool do_unit_fireClass0(_OBJECT* unit);
bool do_unit_fireClass2(_OBJECT* unit);
bool do_unit_fireClass4(_OBJECT* unit);
bool do_unit_fireClass5(_OBJECT* unit);
// Element 3 of the current weapon's column 128 (the reload cycle of loaded weapons).
int32_t GetWeaponAttr128At3(const _OBJECT* obj);
// Shots per second of a weapon row; 0 when its period is 0.
float do_weapon_getShotsPerSecond(int16_t weaponRow);

} // namespace km

// Aiming: where to aim at a target (leading it), turning the aim toward that point, and whether an
// object is a valid target at all (visible, in range, attackable, in the arc, not behind terrain).
#pragma once
#include "objects/record/Object.h"

#include <cstdint>

namespace km {

// lAttrs3 bit 27: the aim point is set.
constexpr int32_t ATTR3_AIM_SET = 1 << 27;
// lAttrs4 bit 19 also allows types that aim only when deployed to aim.
constexpr int32_t ATTR4_AIM_DEPLOYED = ATTR4_CLASS3_COL108;

// Outcomes of the line of fire.
enum LineOfFire : int32_t {
    LOF_FREE = 0,       // the tile trace found the line free
    LOF_BLOCKED = 1,    // no height difference, or the terrain rises between the ends
    LOF_SMALL_STEP = 2, // a height difference of at most 100
    LOF_HIGH_STEP = 3,  // more than 100: only indirect fire passes
};

// The firing point (x, doubled y) of the attacker's "ShotPivot".
void GetFiringPoint(const _OBJECT* attacker, float& x, float& y2);
// The 32-step direction from the firing point to the aim point: where the aim turns to.
int16_t GetAimDirection(const _OBJECT* obj);

// Stores the aim point (x, doubled y), flight time, aim height and chosen hit point and sets
// lAttrs3 bit 27; false (bit 27 cleared) when no meeting point lies inside the map or the weapon
// does not aim (column 417 of 0).
bool CalcAimPoint(_OBJECT* attacker, const _OBJECT* target);
// Turns the aim (or, for hull-fixed weapons of a standing unit, the hull) toward the aim point.
void CalcAimDirection(_OBJECT* obj);
bool IsValidTarget(_OBJECT* attacker, _OBJECT* target);

// The parts of the target test. Range: distance (differences truncated) below the weapon range and
// above its minimum (a probe target: below the range only); false without a weapon.
bool IsTargetInRange(const _OBJECT* attacker, const _OBJECT* target);
// The direction to the aim point lies within the firing arc (column 7) of the drive direction; a
// standing attacker or an arc of -1 always passes.
bool IsAimInArc(const _OBJECT* attacker);
// The aim point lies within the maximum range plus 32 of the firing point.
bool IsAimWithinReach(const _OBJECT* attacker);
// The line of fire from the attacker to the target (or, without one, to the aim point); sets
// fAimHeightDiff.
LineOfFire CheckLineOfFire(_OBJECT* attacker, const _OBJECT* target);

} // namespace km

// The impact of a shot: who it damages and by how much, its impact events, the side effects of its
// type (status effects, damage objects, a marker), the splash around the impact that the terrain
// may shield, the push of the damaged objects and the impact effects.
#pragma once
#include "objects/record/Object.h"

#include <cstdint>

namespace km {

// Shot-type columns of the impact.
constexpr int16_t COL_IMPACT_SPARKS = 85;     // count, spread
constexpr int16_t COL_IMPACT_RINGS = 86;      // count, spread
constexpr int16_t COL_IMPACT_DIRSPARKS = 87;  // count, spread: two direction sparks per count
constexpr int16_t COL_IMPACT_SMOKE = 88;      // count, spread
constexpr int16_t COL_IMPACT_EXPLOSIONS = 89; // count, spread
constexpr int16_t COL_SPLASH = 131;           // radius, factor (float)
constexpr int16_t COL_HIT_PUSH = 446;         // push strength (float)
constexpr int16_t COL_STATUS_AREA = 471;      // radius, kind-5 value, kind-6 value
constexpr int16_t COL_EXTRA_DAMAGE = 472;
constexpr int16_t COL_DAMAGE_OBJECTS = 473;   // radius, factor
constexpr int16_t COL_MARKER = 478;
constexpr int16_t COL_GPE4_AREA = 479;        // radius, state value
// Target-type column: the impact event of shots that hit the type (0: 322).
constexpr int16_t COL_IMPACT_EVENT = 163;
// Impact events on the shot.
constexpr int32_t EVENT_IMPACT = 322;
constexpr int32_t EVENT_IMPACT_ALT = 323;
constexpr int32_t EVENT_IMPACT_TAKEN = 324;
constexpr int32_t EVENT_IMPACT_ALT_TAKEN = 325;
// Events of a damaged object and of its group's leader.
constexpr int32_t EVENT_GROUP_HIT = 491;
constexpr int32_t EVENT_LEADER_ALARM = 358;
constexpr int16_t ROW_ALARM_LEADER = 351;
constexpr int16_t COL_ALARM_TIME = 347;
// Objects an impact leaves.
constexpr int16_t ROW_IMPACT_MARKER = 679;
constexpr int16_t ROW_DAMAGE_OBJECT = 993;
constexpr int16_t ROW_COMPLEX_DAMAGE_OBJECT = 1372;

// A shot hits at (x, world y doubled, z): a direct hit on its ordered target, the ground, or both.
// Runs on the host and in single player; marks the shot for deletion.
void ProcessObjectHit(_OBJECT* shot, int32_t x, int32_t y, int32_t z, bool hit, bool ground);
// Damages one object (null: the shot's ordered target) from the hit point (x -1: the shot's
// position); damage receives the damage. True when the object took the hit.
bool ApplyHitDamage(_OBJECT* shot, int16_t* damage, int32_t x, int32_t y, _OBJECT* target, bool splash);
// Columns 478, 471, 479, 473 and 472 of the shot's type; true when the extra damage was taken.
bool ApplyHitSideEffects(_OBJECT* target, _OBJECT* shot);
// The splash of column 131 onto the hostile objects around the shot that the terrain does not
// shield, the excluded object left out.
void ApplySplashDamage(_OBJECT* shot, _OBJECT* excluded);
// One "[W]" line per type whose column 128 has a salvo size but no reload time (its hits then
// pass the salvo size unscaled).
void WarnShotTypesWithoutReloadTime();

} // namespace km

// What the weapon step, the shot flight, the shot process and the squad actions need of areas
// built elsewhere: the object types' hit and firing routines, the group queries and the unit
// voices (effects come through the default tick's seams). An empty entry means that part is
// absent: nothing is hit, nothing is prepared, no group is at rest, no voice plays.
#pragma once
#include "objects/record/Object.h"

#include <cstdint>
#include <functional>

namespace km {

// Filled by InstallObjectSounds (objects/effects/ObjectSounds.cpp), InstallCombatGroupQueries
// (units/CombatBinding.cpp), InstallFireControl (units/CombatBinding.cpp).
struct CombatHooks
{
    // Object types and behaviours: the impact of a shot at a point (hit: the target was hit;
    // ground: the shot reached the ground), the hit of a first-hit shot on a collection member,
    // the shared turret step, the firing preparation and the firing test of a unit.
    std::function<void(_OBJECT* shot, int32_t x, int32_t y, int32_t z, bool hit, bool ground)>
        ProcessObjectHit;
    std::function<void(_OBJECT* shot, _OBJECT* obj, int32_t index)> HitCollectionObject;
    // The effect of a passing shot on an object it hit at a map point.
    std::function<void(_OBJECT* hit, _OBJECT* shot, float x, float y)> shotHitEffect;
    std::function<void(_OBJECT* unit)> turretStep;
    std::function<void(_OBJECT* unit)> prepareFiring;
    std::function<bool(_OBJECT* unit)> firingTest;
    // The first shielding object (a wall, a shot blocker) that stops the shot along its last flight
    // line; null when none does.
    std::function<_OBJECT*(_OBJECT* shot, int32_t param)> do_shot_findBlocker;
    // Group queries: the member at rest, a commander in the group, the group's main type row and
    // energy, its centre and last destination, a member stopping on the spot.
    std::function<bool(const _OBJECT* obj)> do_obj_isAtRest;
    std::function<bool(const _OBJECT* obj)> do_group_hasCommander;
    std::function<int16_t(const _OBJECT* obj)> do_group_getMainGroup;
    std::function<int32_t(const _OBJECT* obj)> do_group_getEnergy;
    std::function<bool(const _OBJECT* obj, float& x, float& y)> do_group_getCenter;
    std::function<bool(const _OBJECT* obj, float& x, float& y)> do_group_getLastDestination;
    std::function<void(_OBJECT* obj, int32_t steps)> do_obj_stopOnSpot;
    // A unit voice of the type for an event.
    std::function<void(int16_t row, int32_t event, _OBJECT* obj)> PlayUnitVoice;
};
CombatHooks& GetCombatHooks();
void ResetCombatHooks();

} // namespace km

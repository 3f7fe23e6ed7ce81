// The Human units' event and request routines: the heavy tank's links, the scout, the build bot's
// building and repairing with the automatic repair search, the anti-air unit, the bomber's carpet,
// the gunship's wear, the artillery firing a loaded silo and the troopers' display values.
#pragma once
#include "objects/record/Object.h"
#include "objects/store/ObjectRoutines.h"

#include <cstdint>

namespace km {

constexpr int16_t GROUP_HU_BOMB_DAMAGER = 420;

// The tanks' timer phase: one value per game, back to 0 at every level start and load so that
// two games in a row start alike.
void ResetTankPhase();
int32_t GetTankPhase();

// The automatic repair search of the build bot, the anti-air unit and the AI worker: the group's
// first member, once all members have settled, sends the group to repair the last object of its
// party within 512 that may be serviced and needs repair. True when it gave the order.
bool do_unit_findRepairTarget(_OBJECT* obj);
// Whether the object may enter (be serviced by) the container: not airborne, its type may be
// serviced (column 453), not already inside it, and of the container's race (column 355).
bool do_obj_canEnter(const _OBJECT* obj, const _OBJECT* container);
// Whether the type row is in the unit's list of buildable rows (column 37).
bool do_unit_canBuildRow(const _OBJECT* obj, int16_t row);

// The heavy tank's timers (the AI skimmer's too): the search every second, the link check every
// 500 ms and the alarm after 10 s, the first two preset to the phase, which then moves on by 100
// ms so that successive units tick out of step.
void StartTankTimers(_OBJECT* obj, int32_t& phase);
// The heavy tank's link to the nearest operatable network node or build bot of its party within
// column 346 (the AI skimmer links alike): the search links (356), the link holds while the
// partner lives, operates and stays within reach, and breaking it raises 359.
void SearchTankLink(_OBJECT* obj);
bool TankLinkHolds(_OBJECT* obj);
void BreakTankLink(_OBJECT* obj);

bool evtHuHTank(_OBJECT* obj, int32_t event);
bool evtHuScout(_OBJECT* obj, int32_t event);
bool evtHuHar(_OBJECT* obj, int32_t event);
bool evtHuBuildBot(_OBJECT* obj, int32_t event);
RequestResult reqHuBuildBot(_OBJECT* self, _OBJECT* other, int32_t code, intptr_t param);
bool evtHuAntiAir(_OBJECT* obj, int32_t event);
RequestResult reqHuAntiAir(_OBJECT* self, _OBJECT* other, int32_t code, intptr_t param);
bool evtHuBomber(_OBJECT* obj, int32_t event);
bool evtHuBomberBomb2(_OBJECT* obj, int32_t event);
bool evtHuBomberBomb2Damager(_OBJECT* obj, int32_t event);
bool evtHuGunship(_OBJECT* obj, int32_t event);
bool evtHuArtillery(_OBJECT* obj, int32_t event);
RequestResult reqHuArtillery(_OBJECT* self, _OBJECT* other, int32_t code, intptr_t param);
RequestResult reqHuTrooper(_OBJECT* self, _OBJECT* other, int32_t code, intptr_t param);
RequestResult reqHuTrooperWeapon(_OBJECT* self, _OBJECT* other, int32_t code, intptr_t param);
RequestResult reqHuHTrooperW1(_OBJECT* self, _OBJECT* other, int32_t code, intptr_t param);
RequestResult reqHuHTrooperW2(_OBJECT* self, _OBJECT* other, int32_t code, intptr_t param);

// What the build bot's work needs from the buildings: the construction and repair steps turn the
// points into progress and energy.
// Filled by InstallBuildingConstruction (units/BuildingConstruction.cpp).
struct HumanUnitHooks
{
    void (*addBuildPoints)(_OBJECT* building, int32_t points) = nullptr;
    void (*addRepairPoints)(_OBJECT* target, int32_t points, int32_t rate) = nullptr;
};
HumanUnitHooks& GetHumanUnitHooks();

// Registers the routines under their names; the AI worker gets the build bot's part.
void InstallHumanUnits();

} // namespace km

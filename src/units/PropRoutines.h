// The routines of objects that belong to no race: the plasma effect and the toxic area that damage
// what they burn or what stands in them, the EMP weapon's value, the shot blocker, the ghost
// building that vanishes once its site no longer fits, the map props (pods that bleed and blast
// in turn, snares that catch buildings) and the short-lived interface element.
#pragma once
#include "objects/record/Object.h"
#include "objects/store/ObjectRoutines.h"

#include <cstdint>

namespace km {

// Counter slots: the toxic area's optional settings row (given at creation), radius, damage and
// intensity in percent; the plasma effect's damage and the EMP weapon's value.
constexpr int32_t kToxicSettingsSlot = 0;
constexpr int32_t kToxicRadiusSlot = 1;
constexpr int32_t kToxicDamageSlot = 2;
constexpr int32_t kToxicIntensitySlot = 3;
constexpr int32_t kEffectValueSlot = 8;
// The snare's state: 0 idle, 1 holding.
constexpr int32_t kSnareStateSlot = 0;
// The most complex cells a building is tested with.
constexpr int32_t kMaxComplexCells = 64;
// Type rows the snares never catch.
constexpr int16_t GROUP_SNARE_IMMUNE_A = 909;
constexpr int16_t GROUP_SNARE_IMMUNE_B = 910;

// The map points of the object's complex cells: the n x n cells of its type's footprint (n the
// diamond size) laid on the map's diamond lattice in spiral order around its position less the
// type's snap offset. Their count, or 0 when the type has no footprint or capacity is too small.
int32_t do_complex_checkPlacement(const _OBJECT* obj, int32_t (*points)[2], int32_t capacity);

// The snares' start stagger: one value per game, back to 0 at every level start and load, so
// two games in a row start alike.
void ResetSnareStagger();
int32_t GetSnareStagger();

bool evtPlasmaEffect(_OBJECT* obj, int32_t event);
bool evtToxicArea(_OBJECT* obj, int32_t event);
RequestResult reqToxicArea(_OBJECT* self, _OBJECT* other, int32_t code, intptr_t param);
RequestResult reqEmpWeapon(_OBJECT* self, _OBJECT* other, int32_t code, intptr_t param);
bool evtShotblocker(_OBJECT* obj, int32_t event);
RequestResult reqShotblocker(_OBJECT* self, _OBJECT* other, int32_t code, intptr_t param);
bool evtGhostBuilding(_OBJECT* obj, int32_t event);
bool evtPropPod(_OBJECT* obj, int32_t event);
bool evtPropSnare(_OBJECT* obj, int32_t event);
bool evtInterfaceElement(_OBJECT* obj, int32_t event);
RequestResult reqInterfaceElement(_OBJECT* self, _OBJECT* other, int32_t code, intptr_t param);

// Registers the routines under their names (the destructible snare under the snare's).
void InstallPropRoutines();

} // namespace km

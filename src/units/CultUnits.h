// The Cult race's conversion and its smaller types: the cultists whose squad converts an enemy
// group to their party, the golgotha that marks hostile ground units around it, the reserve that
// moves the party's resource reserve between kinds, the doomwagon, cyborg and mutant, and the
// types whose behaviour lies entirely in their event lines.
#pragma once
#include "objects/record/Object.h"
#include "objects/store/ObjectRoutines.h"

#include <cstdint>

namespace km {

// The cultist's type row, whose draw-mode effect cells (341, 342) mark a group under conversion and
// a converted one, and the upgrade that lets the reserve move resources.
constexpr int16_t GROUP_CU_CULTIST = 707;
constexpr int16_t UPGRADE_CU_RESERVE = 1004;
// What the reserve moves at a time.
constexpr int32_t kReserveStep = 1000;

bool evtCuCultist(_OBJECT* obj, int32_t event);
RequestResult reqCuCultist(_OBJECT* self, _OBJECT* other, int32_t code, intptr_t param);
RequestResult reqCuCultistW2(_OBJECT* self, _OBJECT* other, int32_t code, intptr_t param);
bool evtCuGolgotha(_OBJECT* obj, int32_t event);
bool evtCuDoomwagon(_OBJECT* obj, int32_t event);
bool evtCuCyborg(_OBJECT* obj, int32_t event);
RequestResult reqCuCyborg(_OBJECT* self, _OBJECT* other, int32_t code, intptr_t param);
bool evtCuMutant(_OBJECT* obj, int32_t event);
RequestResult reqCuReserve(_OBJECT* self, _OBJECT* other, int32_t code, intptr_t param);

// Registers the routines under their names, with the types that do nothing in code.
void InstallCultUnits();

} // namespace km

// The Cult slave: it works like a Human build bot (building, repairing, the automatic repair
// search), carries its weapon only while its group has a commander, and as a squad can run at an
// enemy and blow itself up among the hostiles there.
#pragma once
#include "objects/record/Object.h"
#include "objects/store/ObjectRoutines.h"

#include <cstdint>

namespace km {

constexpr int16_t GROUP_CU_TRANSPORTER = 715;
constexpr int16_t GROUP_CU_SLAVE = 687;
constexpr int16_t GROUP_CU_SLAVE_WEAPON = 749;
// Counter slots: the first aim since the last move or reset, and "in a building's work".
constexpr int32_t kSlaveAimedSlot = 3;
constexpr int32_t kSlaveBuildingSlot = 4;
// A running slave's self-hit and the strength of its blast.
constexpr int32_t kSlaveSelfHit = 20000;
constexpr float kSlaveBlastStrength = 200.0f;
constexpr int32_t kSlaveMaxRouteDelayMs = 6000;

bool evtCuSlave(_OBJECT* obj, int32_t event);
RequestResult reqCuSlave(_OBJECT* self, _OBJECT* other, int32_t code, intptr_t param);

// Registers both routines under their names.
void InstallCultSlaves();

} // namespace km

// The Human buildings' event and request routines: the supply building, the rocket silo, the
// transmitter (also the AI radar and the Cult hook), the pylon (also the AI spike and the Cult
// reactor) and the wall.
#pragma once
#include "objects/record/Object.h"
#include "objects/store/ObjectRoutines.h"

#include <cstdint>

namespace km {

// The troopers a supply building serves.
constexpr int16_t ROW_SUPPLIED_TROOPER_A = 13;
constexpr int16_t ROW_SUPPLIED_TROOPER_B = 14;
constexpr int16_t kSiloLoading = 1020;

bool evtHuSupply(_OBJECT* obj, int32_t event);
bool evtHuSilo(_OBJECT* obj, int32_t event);
RequestResult reqHuSilo(_OBJECT* self, _OBJECT* other, int32_t code, intptr_t param);
bool evtHuTransmitter(_OBJECT* obj, int32_t event);
RequestResult reqHuTransmitter(_OBJECT* self, _OBJECT* other, int32_t code, intptr_t param);
bool evtAiRadar(_OBJECT* obj, int32_t event);
RequestResult reqAiRadar(_OBJECT* self, _OBJECT* other, int32_t code, intptr_t param);
bool evtCuHook(_OBJECT* obj, int32_t event);
RequestResult reqCuHook(_OBJECT* self, _OBJECT* other, int32_t code, intptr_t param);
bool evtHuPylon(_OBJECT* obj, int32_t event);
bool evtAiSpike(_OBJECT* obj, int32_t event);
bool evtCuReactor(_OBJECT* obj, int32_t event);
RequestResult reqCuReactor(_OBJECT* self, _OBJECT* other, int32_t code, intptr_t param);
bool evtHuWall(_OBJECT* obj, int32_t event);
RequestResult reqHuWall(_OBJECT* self, _OBJECT* other, int32_t code, intptr_t param);

// Whether the party may buy a silo rocket: it has a main network that holds the rocket's cost and
// an idle silo.
bool CanBuySiloRocket(int16_t party);

// Registers the routines under their names.
void InstallHumanBuildings();

} // namespace km

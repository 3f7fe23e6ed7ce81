// The Human buildings' event and request routines: the supply building, the rocket silo, the
// transmitter (also the AI radar and the Cult hook), the pylon (also the AI spike and the Cult
// reactor) and the wall.
#pragma once
#include "objects/Object.h"
#include "objects/ObjectRoutines.h"

#include <cstdint>

namespace km {

bool evtHuWall(_OBJECT* obj, int32_t event);
RequestResult reqHuWall(_OBJECT* self, _OBJECT* other, int32_t code, intptr_t param);

// Registers the routines under their names.
void InstallHumanBuildings();

} // namespace km

// The Cult devices that detonate or home in: the siege machine and the wall mine, armed by their
// special action and blowing up after a fuse (the siege machine also shields against shots), the
// air mine that launches from four muzzles, and the homing missiles of the air mine and the scout.
#pragma once
#include "objects/record/Object.h"
#include "objects/store/ObjectRoutines.h"

#include <cstdint>

namespace km {

// The fuse counter slot (0 = not armed), the fuses the special actions set and the self-hit that
// sets off the blast.
constexpr int32_t kFuseSlot = 8;
constexpr int16_t kSiegeFuse = 11;
constexpr int16_t kWallMineFuse = 4;
constexpr int32_t kFuseSelfHit = 20000;
constexpr float kExplosiveBlastStrength = 300.0f;
// The air mine's action modes.
constexpr int16_t AIRMINE_READY = 4;
constexpr int16_t AIRMINE_AIMED = 1030;
constexpr int16_t AIRMINE_FREE_AIM = 1031;
constexpr int16_t AIRMINE_FIRED = 1032;

// Every object hostile to the object's party within its type's column 346 [0] of its map point
// takes a blast of column 346 [1] from there; then the object's event 359.
void BlastHostilesAround(_OBJECT* obj);

bool evtCuSiegemachine(_OBJECT* obj, int32_t event);
RequestResult reqCuSiegemachine(_OBJECT* self, _OBJECT* other, int32_t code, intptr_t param);
bool evtCuWallmine(_OBJECT* obj, int32_t event);
RequestResult reqCuWallmine(_OBJECT* self, _OBJECT* other, int32_t code, intptr_t param);
bool evtCuAirmine(_OBJECT* obj, int32_t event);
bool evtCuAirmineW1(_OBJECT* obj, int32_t event);
bool evtCuScoutW2(_OBJECT* obj, int32_t event);

// Registers the routines under their names.
void InstallCultExplosives();

} // namespace km

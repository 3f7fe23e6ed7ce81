// The Cult spawn freak breeds escorts while it stands idle on passable ground; the spawns keep a
// place in front of it, take over its group's preferred target, attack hostiles that come within
// its weapon's reach, and die within 10 s of it.
#pragma once
#include "objects/record/Object.h"
#include "objects/store/ObjectRoutines.h"

#include <cstdint>

namespace km {

// The spawn type the freak breeds.
constexpr int16_t GROUP_CU_SPAWN = 854;

bool evtCuSpawnfreak(_OBJECT* obj, int32_t event);
bool evtCuSpawn(_OBJECT* obj, int32_t event);

// The score of a target candidate for a spawn at (x, y): 2^28 less the distance, raised by
// 0x4000000 for the preferred target object and by 0x20000000 for the preferred target row. Kept
// in the candidate's sort score; answers 1.
int32_t SpawnTargetScoreCallback(_OBJECT* obj, int32_t preferredObjNr, int32_t preferredRow, int32_t x,
                                 int32_t y);

// The best-scored hostile ground object within the radius of the freak's point for the spawn;
// null when there is none.
_OBJECT* ChooseSpawnTarget(_OBJECT* spawn, _OBJECT* freak, int32_t radius);

// The candidates a tick's spawns share are forgotten: at every level start and load, where object
// numbers and ids begin anew.
void ForgetSpawnTargets();

// Registers the routines under their names.
void InstallCultSpawns();

} // namespace km

// A level loaded without display by the level start's steps that tools run (levelinfo, gsrun):
// the object types' routines, the item data base, the level's ini, objects and data, the region
// maps and the sector grids; then its placed objects, unit movement and world ticks.
#pragma once
#include "control/RegionMap.h"
#include "objects/record/Object.h"

#include <array>
#include <cstdint>
#include <string>

struct HeadlessLevel
{
    std::string id;         // as the level list spells it
    std::string name;       // its display name
    int32_t index = -1;     // in the sorted level list
    int32_t count = 0;      // levels in the list
    std::array<km::PrepathingFigures, 2> regionMaps{};
};

// Loads level `id` of the installation in the current folder (named `folder` in the messages).
// defaultProcess, when given, is the process routine of types that name none. False with the
// reason in error ("the item data base '...' cannot be read", "no level '...' in the level list",
// "the level file '...' cannot be read", "the object file of '...' cannot be read").
bool LoadHeadlessLevel(const std::string& folder, const std::string& id, km::ObjectRoutine defaultProcess,
                       HeadlessLevel& level, std::string& error);
// The route grids and server and the move orders, so that ordered units walk.
void InstallHeadlessMovement(int32_t* frameCounterPeriods);
// One world tick of 16 ms: the game clock, the route server, the objects, the scheduled event lines.
void RunHeadlessWorldTick();
// Everything the load made, gone again.
void UnloadHeadlessLevel();

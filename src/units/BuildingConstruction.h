// Building placement and construction: a building entering play runs its model's insert nodes,
// joins its network and gets its rally point; under construction the builders' points become
// progress with diminishing returns per builder and the energy rises in 32 weighted stages.
#pragma once
#include "objects/record/Object.h"

#include <array>
#include <cstdint>
#include <functional>

namespace km {

class CTileGroup;

constexpr int32_t kConstructionStages = 32;
constexpr int32_t kLastConstructionStage = kConstructionStages - 1;
// Build points a builder delivers a second, and the progress (ms of build time) the first
// builder's second gives; each further builder gives half the one before.
constexpr int32_t kPointsPerBuilder = 100;
constexpr int32_t kFirstBuilderGain = 1000;
// The rally point's fall-back: left of and below the building.
constexpr int32_t kRallyOffsetX = -384;
constexpr int32_t kRallyOffsetY = 192;
constexpr int16_t kRallyMapPoint = 20;
constexpr int16_t kRallyComputing = 2;
constexpr uint8_t kRallySlot = 8;
// Bits and events of placement and construction.
constexpr int32_t CMDFLAG_JOINS_NETWORK = 1 << 4;
constexpr int32_t CMDFLAG_MARKS_BUILT = 1 << 26;
constexpr int32_t CMDFLAG_BUILT = 1 << 29;
constexpr int32_t ATTR3_UNDER_CONSTRUCTION = 1 << 8;
constexpr int32_t GOID_UNDER_CONSTRUCTION = 1 << 30;
constexpr int32_t EVENT_STAGE_PASSED = 361;
constexpr int32_t EVENT_CONSTRUCTION_DONE = 307;
constexpr int32_t kConstructionGpeKind = 13;
constexpr int32_t kConstructionGpeValue = 16000;

// The 32 stage weights i^1.2 / sum (w0 = 0, they add up to 1).
const std::array<float, kConstructionStages>& ConstructionStageWeights();

// Runs "c_insert" (with a model), stores the tile position in ptDestination and restarts the
// 1000 ms and 4000 ms cycle counters.
void StartInsertSequence(_OBJECT* obj, CTileGroup* model);
// The first placement in state 1 or 40 (host and single player).
void PlaceBuildingOnGrid(CTileGroup* model, _OBJECT* obj);
// State 41: turns delivered build points into progress, energy stages and, at stage 31, the
// finished building.
void AdvanceConstruction(_OBJECT* obj, CTileGroup* model);

// A client's copy of a building whose construction the host finished (its attribute word lost
// bit 8): the model's "c_delete_bc" shows the finished building in the client's map as the host's
// end of the construction did in its own.
void ShowFinishedConstruction(_OBJECT* obj);

// What placement needs of the group operations: command groups standing on the site move aside.
// Filled by InstallBuildingConstruction (units/BuildingConstruction.cpp).
struct ConstructionHooks
{
    std::function<void(_OBJECT* building)> do_group_placeAround;
};
ConstructionHooks& GetConstructionHooks();

// Moves the command groups whose units stand on the building's site (the diamonds of its complex
// model) to free spots around it: for each group, in the order its first unit comes in the object
// list, the first of the 5 x 5 offsets around the building (steps of half a diamond width times
// the size, rows then columns) that lies off the site, inside the map and clear of other groups'
// units and of the spots given before. The mover sends the group's main object there (by default
// the game's move order). Airborne and carried units stay; a type without a footprint moves none.
using GroupMover = std::function<void(_OBJECT* main, int32_t x, int32_t y)>;
void PlaceGroupsAround(_OBJECT* building, const GroupMover& move = {});

// A builder's points of a second of work, saturating at the 16-bit limit.
void AddBuildPoints(_OBJECT* building, int32_t points);

// Fills the building process's placement, insert and construction seams and the builders' work.
void InstallBuildingConstruction();

} // namespace km

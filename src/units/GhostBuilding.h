// Ghost buildings and tile-group fade-out: a planned building drawn shaded from its complex
// model's "c_display", and the object that fades a placed tile group out of the map in 32 steps
// and then removes it.
#pragma once
#include "objects/record/Object.h"

#include <cstdint>
#include <functional>

namespace km {

class CTileGroup;

constexpr int32_t kFadeSteps = 32;
// The shading mode the ghost is drawn in (the min-tile shade override 80).
constexpr int32_t kGhostShadeMode = 2;
// sCnt slot of a ghost holding the planned type row.
constexpr int32_t kGhostTypeSlot = 7;

// The ghost's drawing: a tile group drawn shaded at a map position with its sub-groups (modes 1
// and 2 of the tile-group preview, which InstallGhostBuildings puts here).
// Filled by InstallGhostBuildings (units/GhostBuilding.cpp).
struct GhostBuildingHooks
{
    std::function<void(CTileGroup* group, int16_t tileSet, int32_t x, int32_t y, int32_t mode)> DrawTileGroupShaded;
};
GhostBuildingHooks& GetGhostBuildingHooks();

// Draw routine of GROUP_DUMMY_GHOSTBUILDING.
void DrawGhostBuilding(_OBJECT* obj);
// Process routine of the fade-out object.
void ProcessGroupFadeOut(_OBJECT* obj);
// The fade-out object at the group box's top-left (map pixels); null when none could be made.
_OBJECT* CreateGroupFadeOut(CTileGroup* group, int32_t x, int32_t y, int32_t durationMs, int32_t placeValue,
                            int32_t boxWidth, int32_t boxHeight);

// A ghost of the planned type at the map point (what the script function makes); the host tells
// the clients with message 49. Null when no object could be made.
_OBJECT* AddGhostBuilding(int16_t row, int32_t x, int32_t y);
constexpr int16_t GROUP_DUMMY_GHOSTBUILDING = 926;

// Registers both routines and fills the map's FADEOUTGROUP slot.
void InstallGhostBuildings();

} // namespace km

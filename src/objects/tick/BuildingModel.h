// Building models: a type's tile group in the tile sets with the building's own tiles per colour
// type and its control nodes, the tile layers a building keeps in the map, and the ground of a
// building complex.
#pragma once
#include "objects/record/Object.h"
#include "services/NetMsgIds.h"

#include <array>
#include <cstdint>
#include <vector>

namespace km {

class CTileGroup;
struct _TILE;

constexpr int32_t kBuildingTileLayers = 3;
// Colour modes of placed tiles: construction fades in over 32 steps; party-coloured tiles.
constexpr int16_t kConstructionShade = 0x60;
constexpr int16_t kPartyShade = static_cast<int16_t>(0xFF80);

// The model of a type: its tile group, the tile set holding it, and per tile layer the tiles of
// the layer's animation frames.
struct BuildingTypeModel
{
    CTileGroup* model = nullptr;
    int16_t tileSet = -1;
    bool searched = false;
    std::array<std::vector<_TILE*>, kBuildingTileLayers> layerTiles;
};
// The type's model record, resolved on first use ("Complex_" + the type's name across the tile
// sets, its layer frames from the model's groups "c_layer0" to "c_layer2"); null for a row outside
// the data base.
BuildingTypeModel* GetBuildingTypeModel(int16_t row);
// Forgets every resolved model (tile sets loaded or released).
void ResetBuildingTypeModels();

// The object's colour type code; "01" is stored when it is empty.
const char* do_obj_getCTypeCode(_OBJECT* obj);

// Runs the node of the model (falling back to the tile set's "c_default" with the model's
// "c_controls" as context) once from time 0 at the building; 0 when the building's own tiles or
// the node are not in the model.
int32_t do_ctrl_runModelNode(_OBJECT* obj, CTileGroup* model, const char* node, int16_t tileSet);
int32_t do_ctrl_runNode(_OBJECT* obj, const char* node);
// One frame of "c_destroy"; a missing or ended node leaves the building in state 2, dead.
void do_ctrl_runDestroy(_OBJECT* obj, CTileGroup* model, int16_t tileSet);
// Runs "c_delete" and takes the tiles of all layers out of the map; the host records 60.
void do_obj_deleteTiles(_OBJECT* obj);

// Puts the wanted frame's tile of the list over the placed one (in, replaced or out) at the
// building's tile cell and makes it the placed frame; nothing for a dead object, equal frames or
// a cell outside the map.
void do_model_placeTiles(_OBJECT* obj, int16_t& placed, int16_t wanted, const std::vector<_TILE*>& tiles,
                         int16_t tileSet);
void do_model_placeTilesStep(_OBJECT* obj, int32_t layer, int16_t tileSet);
// Every layer that animates or whose placed frame lags behind its wanted frame.
void do_model_updateLayers(_OBJECT* obj);
// The colour mode the building's tiles take now (-1 none).
int16_t do_model_colourMode(const _OBJECT* obj, const _TILE* tile);

// A removal request of the command runner: with a name equal to the request's group the
// object's tile of that index goes, without a name the requested group.
void do_model_placeNamedTiles(const char* name, _OBJECT* obj, int32_t index);
// Step 2 of a building's tick: serves a pending removal request (state 2); true when the tick
// ends here (any pending request).
bool do_model_serveTileRequest();

// The shading passes (modes) a complex's ground gets for a count: mode 7 once with the flag,
// else 3 per 4 units, then 2 per 2, then 1.
std::vector<int32_t> ComplexShadePasses(int32_t count, bool flag);
// Lays the ground of the building's complex; the host records 47.
void do_complex_startBuild(_OBJECT* obj, int32_t count, bool flag);

// Fills the effect actions' tile seams with the model routines.
void InstallBuildingModels();

} // namespace km

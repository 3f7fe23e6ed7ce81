// The tile sets of the demo level: the terrain set and the three building sets the level start
// always loads, drawn here and written through the game's tile set writer.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace km {
class CTileGroupList;
}

namespace demo {

// The terrain set the demo level names, below "GFX\".
constexpr const char* kTerrainTileSet = "DemoTerrain.tsn";

// Tile numbers of the terrain set (64 x 64 pixels each, two map cells square).
enum TerrainTile : int32_t {
    TERRAIN_GROUND = 1,
    TERRAIN_ROCK = 2,
    TERRAIN_CLIFF = 3,
    TERRAIN_WATER = 4,
    TERRAIN_SHORE = 5,   // ground with water at its edge: passable, drawn between both
    TERRAIN_BOULDER = 6, // the rock tile with push circles, which keep units off its middle
};
constexpr int32_t kTerrainTileSide = 64;

// Cell attribute bit of ground units' impassable cells.
constexpr uint32_t kImpassableCell = 0x80000000u;
// Cell attribute bit of tiles that cannot be placed on impassable cells (the building check tile).
constexpr uint32_t kBuildBlockedCell = 0x20000000u;

struct TerrainKind
{
    const char* name; // as the level layout names it
    int32_t tile;
    bool passable;
};
// The terrain kinds in tile number order.
const std::vector<TerrainKind>& TerrainKinds();

// The building types of each race with a model in its set ("Complex_<type name>").
struct BuildingModel
{
    const char* tileSet;  // "HumanBuildings.tsn", ...
    const char* typeName; // "GROUP_HU_BARRACK", ...
    const char* variant;  // the complex type code group, "CTYPE_<two characters>"
};
const std::vector<BuildingModel>& BuildingModels();

// Empty when the set holds the type's model with what the building code reads: a top-level
// "Complex_<type name>" with a variant "CTYPE_<code>" holding "c_snap" (1, 4, 8, 12 or 16 tiles),
// "c_objects" with a group of the type's name, "c_display" and "c_default" or "c_initbuild";
// otherwise the reason.
std::string CheckBuildingModel(const km::CTileGroupList& groups, const char* typeName);

// Writes "GFX/DemoTerrain.tsn" and the three building sets below the demo folder.
bool WriteDemoTileSets(const std::string& demoDir, std::string* error);

} // namespace demo

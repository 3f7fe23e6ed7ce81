// The level list, the level ini, the level data load that fills the tile set slots, the party
// start resources, the sector grid sizes, the party clean-up at level end.
#pragma once
#include "map/Tiles.h"
#include "map/SectorGridId.h"
#include "services/PartyRecord.h"
#include "services/Price.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace km {

constexpr int32_t kMaxLevels = 1316;
// Level ids (the ini's path below "Levels" without ".ini", e.g. "multi\\arena") and display names;
// null beyond the count. The index is the level number network messages carry.
extern char* gLevelIds[kMaxLevels];
extern char* gLevelNames[kMaxLevels];

// Appends the levels below the folder ("Levels\\") in sorted listing order, so every machine
// builds the same list; beyond kMaxLevels the rest is left out with a "[W]" line.
void BuildLevelList(const char* folder, int32_t& count);
// Stable insertion sort of the ids without regard to letter case; names move with their ids.
void SortLevelList(int32_t count);
// Frees the list (tests and a second build).
void ClearLevelList();
// The number of entries the start-up's list holds.
extern int32_t gLevelCount;

// Fills the start-up's steps this subsystem owns: the level list ("Levels\\", sorted), the tile
// set slot links and the party records (each only when no other owner filled it), the fog of war
// services and the map's render pass.
void InstallLevelStartupSteps();

// Level settings of the running level.
extern int32_t gMaxTechPoints;
extern int32_t gChipOccurence;
extern char gLevelScript[256];
extern char gLevelAddGfx[256];
extern char gLevelEnabledGroups[256];
extern char gLevelViewableGroups[256];
extern std::string gLevelPath; // "Levels\\" plus the level id

// The view's layout values the shell reads, from the screen width W and height H.
struct ViewLayout
{
    int32_t doubleWidth = 0;     // 2W
    int32_t negDoubleWidth = 0;  // -2W
    int32_t halfWidth = 0;       // W / 2
    int32_t panelHalfWidth = 0;  // (W - 240) / 2
    int32_t panelHeight = 0;     // H - 240
};

// The fine-grid strides of the route code, from the map's cells (c by r).
struct RouteStrides
{
    int32_t cells = 0;     // c x r
    int32_t down = 0;      // 4c
    int32_t up = 0;        // -4c
    int32_t downRight = 0; // 4c + 4
    int32_t twoDown = 0;   // 8c
    int32_t downLeft2 = 0; // 4c - 8
};

// What the level code needs of the shell, the resource networks and the route code. An empty
// entry means that subsystem is not there: nothing is called and nothing pretends to work.
// Filled by InstallResNetworks (objects/ops/ResNetwork.cpp), ConnectLevelStart
// (app/LevelStartConnect.cpp), ConnectGameFrameSteps (app/GameFrameSteps.cpp),
// InstallObjectTypeHandlers (units/HandlerTable.cpp), InstallSectorGrids (control/SectorGrid.cpp),
// InstallRouteServer (control/RouteServer.cpp).
struct LevelHooks
{
    // The screen size in pixels.
    std::function<std::pair<int32_t, int32_t>()> screenSize;
    std::function<void(const ViewLayout&)> setViewLayout;
    // The current level id (the shell's gCurrentLevel).
    std::function<std::string()> currentLevel;
    // Adds a price to the party's resource network (clamped and logged there).
    std::function<void(int16_t party, const CPrice& price)> addResources;
    std::function<void(const RouteStrides&)> setRouteStrides;
    // The shell's objects-loaded flag, read in its next game frame.
    std::function<void()> setObjectsLoaded;
    // The program's type-name table: the number of type rows and the name of a row (null or
    // empty for none). Empty entries fall back to the object model's type names and the item
    // data base's row count.
    std::function<int32_t()> typeCount;
    std::function<const char*(int16_t row)> typeName;
    // Makes the sector grids for a map of that size and drops them again (the unit control's
    // grids); none: the level has no grids.
    std::function<void(int32_t mapWidth, int32_t mapHeight)> createSectorGrids;
    std::function<void()> destroySectorGrids;
};
LevelHooks& GetLevelHooks();
void ResetLevelHooks();

// Reads the six settings of section "General" of "Levels\\<id>.ini", sets gLevelPath and the
// view layout. A number that does not parse keeps the previous value.
void LoadLevelIni(const char* levelId);
// The setting "script" of that ini as LoadLevelIni puts it into gLevelScript, read without loading.
std::string LevelScriptSetting(const std::string& levelId);
// Parses "G500 R200 ..." into a price; the letters G, R, B and V/Y in price order.
CPrice ParsePartyResources(const char* text);
void ApplyPartyStartResources(const char* text, int16_t party);
void LoadLevelPartyResources();

constexpr const char* kBuildingTileSets[3] = {"HumanBuildings.tsn", "AIBuildings.tsn", "CultBuildings.tsn"};

// Loads the level's tile sets into the slots (skipping the load when the same sets are loaded in
// the same order), sizes the map from the ".lvd", reads the ".act", makes the view fog map and
// recomputes the map's grids. levelPath is "Levels\\<id>". False when the ".lvd" gives no map size
// (the map then stays empty and the level cannot be played).
bool LoadLevelData(const char* levelPath);
// Whether the ".lvd" can start a level, read without changing anything: a map size the map takes
// and every tile set it names inside "GFX" and readable; false with the reason.
bool CheckLevelData(const char* levelPath, std::string& reason);
// The collected tile set names of a ".lvd" (bare names, case-insensitive duplicates folded,
// building sets appended) and the slot pairs (p, q) of the folded names.
struct LevelTileSetNames
{
    std::vector<std::string> names;
    std::vector<std::pair<int32_t, int32_t>> pairs;
};
LevelTileSetNames CollectLevelTileSets(const char* levelPath);
// Releases every loaded tile set (and the tile group references into them).
void ReleaseTileSets();
// The path of the first slot in use whose tile set could not be loaded (the slot stays taken but
// empty); empty when every one loaded.
std::string FirstUnloadedTileSet();
// The first global min-tile number of each slot.
extern int32_t gTileSetFirstNumbers[kTileSetSlots];

// Sector grids: (w / 256 + 1) columns by (h / 256 + 1) rows of 256-unit cells.
struct SectorGridSize
{
    int32_t columns = 0;
    int32_t rows = 0;
};
SectorGridSize GetSectorGridSize(int32_t mapWidth, int32_t mapHeight);
struct SectorGridLayout
{
    SectorGridId id;
    const char* saveName;
    int16_t instances;
    bool countedCells; // counted cells; object sets otherwise
};
extern const SectorGridLayout kSectorGridLayouts[SECTOR_GRID_COUNT];
// Through the level hooks' sector-grid makers; nothing without them.
void CreateSectorGrids(int32_t mapWidth, int32_t mapHeight);
void DestroySectorGrids();

// Level end: parties 1-8 lose their fog map and second object, then all nine records are reset.
void ReleasePartyObjects();
void ResetParties();

} // namespace km

// The headless level load that levelinfo and gsrun share.
#include "app/HeadlessLevel.h"

#include "control/MoveOrders.h"
#include "control/RouteServer.h"
#include "control/SectorGrid.h"
#include "map/FogOfWarMap.h"
#include "map/Level.h"
#include "map/LevelObjects.h"
#include "map/MapLayers.h"
#include "map/TileActionData.h"
#include "map/Tiles.h"
#include "objects/events/EventLines.h"
#include "objects/data/GameDataLoading.h"
#include "objects/ObjectModel.h"
#include "objects/tick/ObjectProcess.h"
#include "objects/store/GameEvents.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectStore.h"
#include "objects/tick/WorldTick.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/TextCase.h"
#include "services/GameClock.h"
#include "units/ClassDefaults.h"
#include "units/DefaultTickBinding.h"
#include "units/HandlerTable.h"
#include "units/ObjectStateOps.h"

using namespace km;

namespace {

// Loads a level without a window, gives its units movement, advances its world and takes it down
// again. LoadHeadlessLevel has to succeed first, because the movement and the ticks work on the
// global map, object store and grids it sets up; for the same reason one level is loaded at a
// time. The counter behind s_frameCounterPeriods belongs to the caller and must outlive the ticks
// that write to it.
int32_t* s_frameCounterPeriods = nullptr;
// Milliseconds carried over from the last whole 40 ms period; below 40 between ticks.
int32_t s_frame40 = 0;

} // namespace

// A failure returns at once and undoes none of the steps before it. When a level file is the
// cause, the id, name, index and count in level are already filled in.
bool LoadHeadlessLevel(const std::string& folder, const std::string& id, ObjectRoutine defaultProcess,
                       HeadlessLevel& level, std::string& error)
{
    InstallObjectTypeHandlers();
    InstallClassDefaults();
    InstallDefaultTick();
    if (!platform::IsReadableFile(platform::NativePath("tkdb.idb")) || !LoadItemDb()) {
        error = "the item data base '" + folder + "/tkdb.idb' cannot be read";
        return false;
    }

    int32_t count = 0;
    BuildLevelList("Levels\\", count);
    SortLevelList(count);
    int32_t index = -1;
    // The index doubles as the stop condition: the first id that matches, whatever its case, ends
    // the search.
    for (int32_t i = 0; i < count && index < 0; ++i)
        if (platform::EqualNoCase(gLevelIds[i], id))
            index = i;
    if (index < 0) {
        error = "no level '" + id + "' in the level list";
        return false;
    }
    level.id = gLevelIds[index];
    level.name = gLevelNames[index];
    level.index = index;
    level.count = count;
    const std::string levelPath = "Levels\\" + level.id;
    // Checked up front because nothing below reports a failure of LoadLevelData.
    for (const char* extension : {".lvd", ".OBD"})
        if (!platform::IsReadableFile(platform::NativePath(levelPath + extension))) {
            error = "the level file '" + levelPath + extension + "' cannot be read";
            return false;
        }

    InitObjectStore();
    LinkTileSetSlots();
    InstallFogOfWarServices();
    InstallObjectFogQueries();
    // The routine is captured by value and returned whatever the arguments are; with a null
    // defaultProcess the hook keeps what it had.
    if (defaultProcess)
        GetObjectHooks().types.defaultProcessRoutine = [defaultProcess](int32_t, int32_t) { return defaultProcess; };
    InstallSectorGrids();

    // The level start's steps that exist, in its order.
    LoadLevelIni(level.id.c_str());
    if (LoadLevelObjects(levelPath.c_str(), &gOpsTable, 2) != 0) {
        error = "the object file of '" + levelPath + "' cannot be read";
        return false;
    }
    LoadLevelData(levelPath.c_str());
    // The tile actions have to be in the map layers before the region maps are built from them.
    gTileActionData.applyToMap(gMapLayers);
    level.regionMaps = BuildRegionMaps(gMapLayers);
    // Travel questions (scripts' fast path checks, the probes' reach) read these maps.
    InstallRegionMaps();
    CreateSectorGrids(gMapLayers.width, gMapLayers.height);
    // The object file is read a second time, now with 1 instead of 2, once the map layers and
    // sector grids exist. Only the first read's result is checked.
    LoadLevelObjects(levelPath.c_str(), &gOpsTable, 1);
    return true;
}

// The pointer is kept, not the value, so each query sees the count of the latest tick. Null is
// allowed: the query then answers 0 and the tick writes nothing.
void InstallHeadlessMovement(int32_t* frameCounterPeriods)
{
    CreateLevelRouteGrids();
    InstallRouteServer();
    GetRouteServerHooks().markFootprint = [](const _OBJECT* obj, _mrb& grid, uint32_t value) {
        MarkObjectFootprint(obj, grid, value, 0);
    };
    InstallMoveOrders();
    s_frameCounterPeriods = frameCounterPeriods;
    GetWorldTickServices().frameCounterPeriods = [] { return s_frameCounterPeriods ? *s_frameCounterPeriods : 0; };
}

void RunHeadlessWorldTick()
{
    g_lPrevGameTick = g_lGameTick;
    g_lGameTick += 16;
    g_lFrameTicks = 16;
    // Whole 40 ms periods are counted and the rest is carried over: ticks of 16 ms give 0, 0, 1
    // (48, 8 left), 0 (24), 1 (40, 0 left), so five ticks make two periods in 80 ms.
    s_frame40 += 16;
    if (s_frameCounterPeriods)
        *s_frameCounterPeriods = s_frame40 / 40;
    s_frame40 %= 40;
    GetRouteServer().run(g_lFrameTicks);
    WorldTick();
    // Set again so that the scheduled events get 16 ms whatever the world tick left here.
    g_lFrameTicks = 16;
    do_event_runScheduled(g_lFrameTicks);
    gGameEvents.expire();
}

// The objects go first, while the sector grids, type data and tile sets are still there.
void UnloadHeadlessLevel()
{
    DeleteAllObjects();
    DestroySectorGrids();
    ClearLevelObjects(&gOpsTable);
    ReleaseTileSets();
    gMapLayers.clear();
    ClearLevelList();
}

/*
 * Joins the modules a level and the game program need, mostly through their install functions and
 * partly by filling hook slots directly. The functions put into hooks here run later, when the
 * level start, the route server or the main window calls them, so they look up the global map at
 * that time.
 */
#include "app/LevelServices.h"

#include "app/GameDataSteps.h"
#include "app/LevelStart.h"
#include "app/MainLoop.h"
#include "app/MainMenuConnect.h"
#include "app/MainWindow.h"
#include "app/StartupSteps.h"
#include "control/CmdListMirror.h"
#include "control/MoveOrders.h"
#include "control/PartyRelations.h"
#include "control/RegionMap.h"
#include "control/RouteServer.h"
#include "control/SectorGrid.h"
#include "control/SelectionGroups.h"
#include "map/Level.h"
#include "map/MapLayers.h"
#include "map/MapRenderPass.h"
#include "objects/tick/ObjectProcess.h"
#include "objects/PlacedObjects.h"
#include "units/ClassDefaults.h"
#include "units/DefaultTickBinding.h"
#include "units/HandlerTable.h"
#include "units/ObjectListSorting.h"
#include "units/ObjectStateOps.h"
#include "units/PickMarkerBoxes.h"

void InstallLevelServices()
{
    km::InstallObjectTypeHandlers();
    km::InstallClassDefaults();
    km::InstallDefaultTick();
    km::InstallObjectListSorts();
    km::InstallPartyRelations();
    km::InstallSectorGrids();
    km::InstallSelectionGroups();
    km::InstallCmdListMirror();
    km::InstallRegionMaps();
    km::InstallRouteServer();
    km::InstallMoveOrders();
    // The hook has no fourth argument, so the footprint is marked with a fixed 0 there.
    km::GetRouteServerHooks().markFootprint = [](const km::_OBJECT* obj, km::_mrb& grid, uint32_t value) {
        km::MarkObjectFootprint(obj, grid, value, 0);
    };
    // CallLevelHook skips an empty slot with one log warning, so a hook dropped here shows as a
    // missing step and not as a crash.
    GetLevelStartHooks().createRouteAndBlockGrids = km::CreateLevelRouteGrids;
    GetLevelStartHooks().createPlacedObjects = km::CreatePlacedObjects;
    km::InstallObjectStateOps();
    // The figures BuildRegionMaps returns are dropped; the map layers must be loaded by the time
    // this runs.
    GetLevelStartHooks().buildRegionTables = [] { km::BuildRegionMaps(km::gMapLayers); };
    GetLevelStartHooks().sendFullObject = [](km::_OBJECT* obj) { km::SendFullObject(obj); };
    GetMainWindowHooks().refreshTerrainCache = km::RefreshTerrainCacheAtCamera;
    km::InstallPickMarkerServices();
    km::InstallObjectFogQueries();
}

// A new step belongs at the position where it has to run, between the window and the main loop.
void InstallGameProgramSteps()
{
    InstallMainWindow();
    InstallGameDataStartupSteps();
    InstallShellStartupSteps();
    km::InstallMainMenuShellHooks();
    km::InstallLevelStartupSteps();
    InstallMainLoop();
}

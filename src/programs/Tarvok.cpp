// Tarvok: the game program. Its folder is the installation it plays.
#include "app/GameDataSteps.h"
#include "app/AppMain.h"
#include "app/CommandLine.h"
#include "app/LevelServices.h"
#include "app/LevelStart.h"
#include "services/CrashHandler.h"
#include "app/MainLoop.h"
#include "app/MainMenuConnect.h"
#include "app/MainWindow.h"
#include "gfx/StandardGfx.h"
#include "app/StartupSteps.h"
#include "control/CmdListMirror.h"
#include "control/PartyRelations.h"
#include "control/RegionMap.h"
#include "control/MoveOrders.h"
#include "control/RouteServer.h"
#include "control/SectorGrid.h"
#include "control/SelectionGroups.h"
#include "gamescript/DebugFunctions.h"
#include "gui/MainMenu.h"
#include "map/Level.h"
#include "map/MapLayers.h"
#include "map/MapRenderPass.h"
#include "units/ClassDefaults.h"
#include "objects/effects/Effects.h"
#include "objects/tick/ObjectProcess.h"
#include "objects/PlacedObjects.h"
#include "units/HandlerTable.h"
#include "units/ObjectListSorting.h"
#include "units/DefaultTickBinding.h"
#include "units/ObjectStateOps.h"
#include "units/PickMarkerBoxes.h"
#include "units/TileTrace.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // Lines on standard output reach a pipe or a file as they are written: a tool reading them
    // sees them at once, and a killed game loses none.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::vector<std::string> arguments(argv + 1, argv + argc);
    InstallLevelServices();
    GetDebugFunctionHooks().setTraceTestPoint = [](int16_t point, int32_t x, int32_t y) {
        km::SetTraceTestPoint(point, x, y);
    };
    // The script's markers are effects of the spawner.
    GetDebugFunctionHooks().addMarker = [](int32_t x, int32_t y, int16_t kind, int32_t packed) {
        return km::AddOtao(static_cast<uint32_t>(packed), x, y, kind);
    };
    GetDebugFunctionHooks().addTextMarker = [](int32_t x, int32_t y, const std::string& text) {
        return km::AddOtaoText(text.c_str(), x, y);
    };
    if (std::find(arguments.begin(), arguments.end(), "--help") != arguments.end()) {
        std::fputs(CommandLineHelp(), stdout);
        return 0;
    }
    InstallGameProgramSteps();
    // What nobody caught below ends the game as a fault does: the crash report, then the end,
    // without running the clean-up of a state nobody knows.
    try {
        return AppMain(argc > 0 ? argv[0] : "Tarvok", arguments);
    } catch (const std::exception& e) {
        ReportUnhandledException(e.what());
    } catch (...) {
        ReportUnhandledException("an exception of unknown type");
    }
    std::_Exit(1);
}

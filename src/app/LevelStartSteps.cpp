// The level start's steps on this program's subsystems.
#include "app/AppMain.h"
#include "app/GameControl.h"
#include "app/LevelStart.h"
#include "app/MainLoop.h"
#include "app/MainWindow.h"
#include "app/SaveGamePhase.h"
#include "app/ServiceConnections.h"
#include "objects/data/ObjectGfxDefs.h"
#include "app/ShellScripts.h"
#include "control/Selection.h"
#include "control/SelectionGroups.h"
#include "gamescript/GameScriptContexts.h"
#include "kmgen_lib/HighResTimer.h"
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/_exception.h"
#include "map/Level.h"
#include "map/LevelObjects.h"
#include "map/MapLayers.h"
#include "map/TerrainBlockCache.h"
#include "map/TileActionData.h"
#include "net/Lobby.h"
#include "net/NetObjects.h"
#include "net/Replay.h"
#include "net/Session.h"
#include "objects/store/ObjectStore.h"
#include "objects/store/ObjectType.h"
#include "platform/EventSource.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "services/CommandLineSettings.h"
#include "services/EventDispatcher.h"
#include "services/FrameHooks.h"
#include "services/GameClock.h"
#include "services/GameSpeed.h"
#include "services/Log.h"
#include "gui/Illustrations.h"
#include "services/MouseCommands.h"
#include "services/MouseInput.h"
#include "services/NetMsgIds.h"
#include "services/NetMsgTypes.h"
#include "services/PartyRecord.h"
#include "services/ScreenState.h"
#include "services/ShellRoutines.h"
#include "services/ShellServices.h"
#include "services/ShellState.h"
#include "units/HandlerTable.h"
#include "units/AiRaceUnits.h"
#include "units/CultSpawns.h"
#include "units/HumanUnits.h"
#include "units/PropRoutines.h"
#include "zaririvo_lib/ScriptContext.h"

#include <algorithm>
#include <optional>
#include <cstring>
#include <vector>

namespace {

constexpr int16_t kMapObjectRow = 81;

std::string LevelPath()
{
    return "Levels\\" + g_strLevelName;
}

int32_t ElapsedMs(double since)
{
    return static_cast<int32_t>(km::GetTimeMs() - since);
}

// A level that cannot be played (its object file, a tile set or its script broken or missing) is
// left at once: the error goes to the log and the session stops, which takes a player back to the
// menu and a dedicated server to its next session. The rest of the start runs on harmlessly.
bool s_levelAbandoned = false;

void AbandonLevel(const std::string& reason)
{
    log_printf("[E] level start: %s; the level is left\n", reason.c_str());
    StopLevelStart();
}

// The level a save names is outside input: its files lie inside "Levels", and its ".lvd" must be
// one a level can start from.
bool LevelInstalled(const std::string& level, std::string& reason)
{
    const std::string path = "Levels\\" + level;
    for (const char* extension : {".lvd", ".OBD"}) {
        const std::optional<std::string> file =
            level.empty() ? std::nullopt
                          : platform::ResolvePath(level + extension, platform::NativePath("Levels"),
                                                  platform::PathScope::Confined);
        if (!file || !platform::IsReadableFile(*file)) {
            reason = "the level file '" + path + extension + "' cannot be read";
            return false;
        }
    }
    return km::CheckLevelData(path.c_str(), reason);
}

void LoadObjects(int32_t mode)
{
    if (km::LoadLevelObjects(LevelPath().c_str(), &km::gOpsTable, mode) != 0)
        AbandonLevel("the object file '" + LevelPath() + ".OBD' cannot be read");
    MarkPartiesInUse();
}

void ReleaseParties()
{
    km::ReleasePartyObjects();
    bFormationDrag = bAreaDrag = bDragRectPending = 0;
    mouse_resetState();
    modifierKeys = 0;
}

void ClearLevelViewState()
{
    CallStep(GetFrameHooks().level.clearLevelState);
    CallStep(GetFrameHooks().gui.clearPanels);
    CallStep(GetFrameHooks().view.cinescopeReset);
    g_cinescope.reset();
    ClearIllustrations();
}

void ResetLevelState()
{
    std::fill(std::begin(gClientObjNrs), std::end(gClientObjNrs), int16_t(-1));
    ResetObjectTables();
    // The tanks' and skimmers' timer phases and the snares' stagger start alike in every game, and
    // no spawn keeps candidates of the world before.
    km::ResetTankPhase();
    km::ResetSkimmerPhase();
    km::ResetSnareStagger();
    km::ForgetSpawnTargets();
    ResetWorldPhase();
    ClearLevelViewState();
    readyCounter = 0;
    gNetReadyRequest = 0;
    startSignal = 0;
    gNetLevelStarted = false;
    g_bPaused = false;
    g_bMiniMapTransformCached = 0;
    g_lLevelStartWait = 1;
    g_lMiniMapShown = 1;
    s_levelAbandoned = false;
}

void ReadLevelData()
{
    log_printf("reading level-data...");
    const double start = km::GetTimeMs();
    const bool sized = km::LoadLevelData(LevelPath().c_str());
    km::gTileActionData.applyToMap(km::gMapLayers);
    log_printf("    ok. (%d ms)\n", ElapsedMs(start));
    if (!sized)
        AbandonLevel("the level file '" + LevelPath() + ".lvd' gives no map size");
    else if (const std::string missing = km::FirstUnloadedTileSet(); !missing.empty())
        AbandonLevel("the tile set '" + missing + "' cannot be loaded");
}

void RunPrepathing()
{
    log_printf("prepathing...");
    AnnounceLoadProgress(2);
    const double start = km::GetTimeMs();
    CallLevelHook(GetLevelStartHooks().buildRegionTables, "prepathing");
    log_printf("    ok. (%d ms)\n", ElapsedMs(start));
}

void CreateSectorGridsAndParties()
{
    km::CreateSectorGrids(km::gMapLayers.width, km::gMapLayers.height);
    ResetPartiesForLevel();
    for (PartyRecord& p : g_Parties)
        p.sResNetwork = -1;
}

void PrepareObjectGfx()
{
    ResetTypeGfxFlags();
    log_printf("preparing object-gfx (step 1)...  ");
    AnnounceLoadProgress(3);
    LoadAllTypeGfx();
    log_printf("   ok.\n");
    CallStep(GetLevelStartSteps().menuFrames);
    g_bObjectGfxPrepared = true;
}

void CreateLevelObjects()
{
    CallLevelHook(GetLevelStartHooks().createPlacedObjects, "placed objects");
    ShellNetServices& net = GetShellNet();
    if (!net.isHost())
        return;
    // Each value goes with the message that sets it on the clients.
    for (int16_t i = 0; i < kPartyCount; ++i) {
        NetMsg<NETMSG_SETPARTYSUPPLY>{.party = i, .value = g_Parties[i].sSupplyUsed}.write(net.queued());
        NetMsg<NETMSG_SETPARTYSUPPLYBOUND>{.party = i, .value = g_Parties[i].sSupplyReserved}.write(
            net.queued());
    }
}

void CreateMapObject()
{
    // A client's map object made before the host's objects arrived went with the host's full
    // resend, and its number may now belong to one of them: forget it rather than free that one.
    if (const int16_t number = g_sShellObjects[0]; number >= 0) {
        const km::_OBJECT* map = km::MainObject(number);
        if (!map || map->sGroup != kMapObjectRow || !km::gObjectList->contains(map))
            g_sShellObjects[0] = -1;
    }
    FreeShellObjects();
    // Only a machine that draws makes the map object (a dedicated server does not): it takes a
    // cosmetic uid, so a client's next game uid stays the host's.
    const bool cosmetic = km::gAllocCosmetic;
    km::gAllocCosmetic = true;
    km::_OBJECT* map = km::CreateObject(0, kMapObjectRow, 0.0f, 0.0f, nullptr, km::FindObjectRoutine("DrawMap"),
                                        km::kFromType, km::kFromType, km::kFromType, km::gObjectList,
                                        km::gObjectPool);
    km::gAllocCosmetic = cosmetic;
    g_sShellObjects[0] = map ? map->sObjNr : int16_t(-1);
    CreateInfoPanelObject();
}

void CompileLevelScript()
{
    if (IsDedicated())
        ShowProgressText("%s", "Initializing & compiling AI...");
    log_printf("init & compiling AI...");
    AnnounceLoadProgress(5);
    const double start = km::GetTimeMs();
    if (InitGameScript(LevelPath().c_str())) {
        char text[64];
        std::snprintf(text, sizeof text, "   ok. (%d ms)\n", ElapsedMs(start));
        ShowLevelText(text);
    } else {
        ShowLevelText("   failed:\n");
        const char* error = g_gameScript && g_gameScript->get() ? g_gameScript->get() : "";
        log_printf("%s\n", error);
        // Without its script the level never ends its start wait: it could only hang.
        AbandonLevel(std::string("the level script cannot run: ") + error);
    }
    CallStep(GetLevelStartSteps().menuFrames);
}

void EnterGameState()
{
    g_sGameState = GAMESTATE_GAME;
    if (!IsDedicated())
        CallLevelHook(GetLevelStartHooks().installGameMouseCallbacks, "game mouse set");
    bDebuggerOpen = false;
}

void ReleaseUserInteraction()
{
    if (!g_bUserInteraction)
        return;
    if (LevelStartIsClient())
        DeselectAll();
    CallLevelHook(GetLevelStartHooks().clearOrderMenu, "order menu");
    CallStep(GetFrameHooks().units.enableUserInteraction, false);
    g_bUserInteraction = 0;
}

void PrecacheMinTiles()
{
    log_printf("precaching...");
    AnnounceLoadProgress(4);
    const double start = km::GetTimeMs();
    const int32_t cached = GetLevelStartHooks().precacheMinTiles ? GetLevelStartHooks().precacheMinTiles() : 0;
    log_printf(" %d mts cached - (%d ms)\n", cached, ElapsedMs(start));
    CallStep(GetLevelStartSteps().menuFrames);
}

} // namespace

void ConnectLevelStartSteps()
{
    LevelStartSteps& s = GetLevelStartSteps();
    const LevelStartHooks& h = GetLevelStartHooks();
    s.show = ShowLevelText;
    s.setLoadProgress = SetLoadProgress;
    // The loading screen's frames between steps; a dedicated server draws none and has no menu.
    s.menuFrames = [] {
        if (g_sGameState != GAMESTATE_GAME && !IsDedicated()) {
            MenuFrame(false);
            MenuFrame(false);
        }
    };
    s.levelInstalled = LevelInstalled;
    s.scriptStateReadable = [](const std::string& level, km::_datastream& state, std::string& reason) {
        return CheckGameScriptState(("Levels\\" + level).c_str(), km::LevelScriptSetting(level), state, reason);
    };
    // A start that waits for others ends at once on Ctrl+C or when the replay it plays has ended.
    SetStartWaitEnd([] { return platform::CloseSignalPending() || (css_isReplaying() && replay_nextTick() < 0); });
    s.releasePartyObjects = ReleaseParties;
    s.resetLevelState = ResetLevelState;
    s.loadLevelIni = [] { km::LoadLevelIni(g_strLevelName.c_str()); };
    s.loadLevelPlacements = [] { LoadObjects(2); };
    s.runLoadAtGameStart = [] {
        if (g_loadScript && g_loadScript->execute("Load_AtGameStart") != 0)
            log_printf("%s\n", g_loadScript->get() ? g_loadScript->get() : "");
    };
    s.applyTileActions = [] { km::gTileActionData.applyToMap(km::gMapLayers); };
    s.readLevelData = ReadLevelData;
    s.runPrepathing = RunPrepathing;
    s.prepareMinTileColours = [] {
        PrepareTileSetTextures();
        CheckTileSetTextures();
    };
    s.createSectorGridsAndParties = CreateSectorGridsAndParties;
    s.createLevelMiniMap = [&h] { CallLevelHook(h.createMiniMap, "mini map"); };
    s.createLevelGrids = [&h] { CallLevelHook(h.createRouteAndBlockGrids, "route and block grids"); };
    s.loadLevelShapes = [] { LoadObjects(1); };
    s.prepareObjectGfx = PrepareObjectGfx;
    s.createLevelObjects = CreateLevelObjects;
    s.addLevelPushCircles = sm_addLevelPushCircles;
    s.hostSyncBarrier = HostSyncBarrier;
    s.clientSyncBarrier = ClientSyncBarrier;
    s.hostResendObjects = HostResendObjects;
    s.createMapObject = CreateMapObject;
    s.restartGameScript = sm_restartGameScript;
    s.compileLevelScript = CompileLevelScript;
    s.enterGameState = EnterGameState;
    s.resetGroupSlots = [&h] {
        CallLevelHook(h.clearControlGroups, "control groups");
        km::cui_resetGroupSlots();
    };
    s.clearSelectionGroups = [] {
        km::ResetSelection();
        km::cui_clearGroups();
    };
    s.releaseUserInteraction = ReleaseUserInteraction;
    s.hostWaitForPlayers = HostWaitForPlayers;
    s.hostStartLevel = HostStartLevel;
    s.clientWaitForLevelStart = ClientWaitForLevelStart;
    s.resetTerrainCache = km::CTerrainBlockCache::reset;
    s.clearCacheTextures = [] { CallStep(GetFrameHooks().gfx.clearCaches); };
    s.precacheMinTiles = PrecacheMinTiles;
    s.clearLevelViewState = ClearLevelViewState;
    s.deleteAllObjects = km::DeleteAllObjects;
    s.reloadMapAndTileActions = [] { km::gTileActionData.applyToMap(km::gMapLayers); };
    s.loadLevelAllObjects = [&h] {
        km::LoadLevelObjects(LevelPath().c_str(), &km::gOpsTable, 0);
        CallLevelHook(h.createPlacedObjects, "placed objects");
    };
}

bool LevelStartAbandoned()
{
    return s_levelAbandoned;
}

void AbandonLevelStart(const std::string& reason)
{
    AbandonLevel(reason);
}

void StopLevelStart()
{
    if (s_levelAbandoned)
        return;
    s_levelAbandoned = true;
    GetEventDispatcher().postInts(EVENT_GAME_CONTROL, GCC_STOPSESSION, 0, 0);
}

void ClearLevelStartAbandoned()
{
    s_levelAbandoned = false;
}

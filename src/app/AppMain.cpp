// The start-up sequence of the game program.
#include "app/AppMain.h"

#include "app/CommandLine.h"
#include "app/LevelStart.h"
#include "app/SettingsLoading.h"
#include "app/ShellEvents.h"
#include "app/WorldStateChecksum.h"
#include "gamescript/GameScriptContexts.h"
#include "gamescript/GameScriptDataBases.h"
#include "gfx/DisplayModeList.h"
#include "kmgen_lib/_exception.h"
#include "kmgen_lib/_file.h"
#include "kmgen_lib/_rtmMgr.h"
#include "kmgen_lib/DedicatedLog.h"
#include "kmgen_lib/HighResTimer.h"
#include "kmgen_lib/PairList.h"
#include "kmgen_lib/ProjectRand.h"
#include "kmgen_lib/SlotLock.h"
#include "kmgen_lib/SysHelpers.h"
#include "kmgen_lib/textItemDb.h"
#include "net/Multiplayer.h"
#include "net/NetShell.h"
#include "objects/ops/ResNetwork.h"
#include "objects/tick/WorldTick.h"
#include "platform/EventSource.h"
#include "platform/FaultInjection.h"
#include "platform/FileReplace.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "services/CrashHandler.h"
#include "services/GameClock.h"
#include "services/GameData.h"
#include "services/GameSpeed.h"
#include "services/KeyBindings.h"
#include "services/Log.h"
#include "services/SavedGames.h"
#include "services/ShellRoutines.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <string>

int16_t g_sGameState = GAMESTATE_MENU;
km::_cyclicCounter g_ccClientViewReport;
km::_cyclicCounter g_ccFrame40;

namespace {

constexpr const char kInstallKey[] = "software\\kalmund\\Tarvok";
constexpr const char kInstallValue[] = "Path";
constexpr int32_t kMeasureHistory = 200;
constexpr size_t kPendingPairCapacity = 1024;
constexpr int16_t kDedicatedLogSize = 5000;

std::function<void()> s_progressRedraw;
std::unique_ptr<CDisplayModeList> s_displayModes;
// The first step before the command line that could not run; reported once no tool mode ran.
const char* s_missingEarlyStep = nullptr;
// "[E] start-up" lines so far.
int s_startupErrors = 0;

void StartupError(const char* step)
{
    const std::string text = std::string(step) + " is not available in this build";
    ReportStartupError(text.c_str());
}

void StartupFailed(const char* step)
{
    const std::string text = std::string(step) + " failed";
    ReportStartupError(text.c_str());
}

// Runs a step that another subsystem installs; false (reported) when it is missing.
bool Run(const char* step, const std::function<void()>& hook)
{
    if (!hook) {
        StartupError(step);
        return false;
    }
    hook();
    return true;
}

// A step that fails says so in one start-up line: its own, or "<failed> failed" (the step's name
// unless given) when it reported none.
bool Run(const char* step, const std::function<bool()>& hook, const char* failed = nullptr)
{
    if (!hook) {
        StartupError(step);
        return false;
    }
    const int reported = s_startupErrors;
    if (hook())
        return true;
    if (s_startupErrors == reported)
        StartupFailed(failed ? failed : step);
    return false;
}

void RunEarly(const char* step, const std::function<void()>& hook)
{
    if (hook)
        hook();
    else if (!s_missingEarlyStep)
        s_missingEarlyStep = step;
}

void LoadTextDataBase(bool ok, const char* file)
{
    if (!ok)
        log_printf("[W] text data base '%s' could not be read\n", file);
}

// The general texts in English first, then the settings' language over them, then its map texts.
void LoadTextDataBases(const char* language)
{
    char path[64];
    LoadTextDataBase(g_TextDb.parseTextFile("lng\\en\\tdb_general.txt", true), "lng\\en\\tdb_general.txt");
    std::snprintf(path, sizeof path, "lng\\%s\\tdb_general.txt", language);
    LoadTextDataBase(g_TextDb.parseTextFile_overwriteExisting(path, true), path);
    std::snprintf(path, sizeof path, "lng\\%s\\tdb_maps.txt", language);
    LoadTextDataBase(g_TextDb.parseTextFile_append(path, true), path);
    LoadTextDataBase(g_MiscTextDb.parseTextFile("misc\\tdb_misc.txt", true), "misc\\tdb_misc.txt");
    SetGameScriptDataBases(&g_ItemDb, &g_TextDb, &g_MiscTextDb);
}

bool LoadSettingsStep(const CDisplayModeList* displayModes)
{
    if (LoadSettings(displayModes))
        return true;
    StartupFailed("LoadSettings (the item data base)");
    return false;
}

void InstallNetShellHooks()
{
    NetShellHooks hooks = GetNetShellHooks();
    hooks.isDedicated = [] { return GetCommandLine().lDedicated != 0; };
    // Queued packages carry the level tick they were sent at, and a client executes one once its
    // own clock has passed that tick by its latency. Outside a running level (a server's lobby, the
    // start barriers, which reset the clock) they carry 0 and run as they come: a lobby tick would
    // hold a client's package for as long as the lobby had lasted.
    hooks.gameTick = [] { return LevelClockRunning() ? g_lGameTick : 0; };
    // Replays store the game tick their records arrived at and hand them out by it.
    hooks.replayTick = [] { return g_lGameTick; };
    hooks.setGameTick = [](int32_t tick) {
        UpdateGameClock(tick);
        if (tick == 0)
            g_lGameTick = g_lPrevGameTick = 0;
    };
    hooks.showProgressText = [](const char* text) { ShowProgressText("%s", text); };
    // The network's own failure lines (a dropped connection, a refused package) belong in the game log.
    hooks.gameLog = [](const char* text) { log_printf("%s", text); };
    // The network log ("TKNetLog.txt", -lnf and its kin) takes the message lines while it is on.
    hooks.netLogOn = [] { return g_sNetLogMode != LOG_MODE_OFF; };
    hooks.netLog = [](const char* text) { log_netPrintf("%s", text); };
    // Ctrl+C ends the join's wait as it ends the level start's.
    hooks.exitRequested = [] { return platform::CloseSignalPending(); };
    SetNetShellHooks(hooks);
}

bool InitNormalMode()
{
    if (!g_pDisplayModes || !g_pDisplayModes->build()) {
        StartupFailed("the display device enumeration");
        return false;
    }
    if (!LoadSettingsStep(g_pDisplayModes))
        return false;
    LoadTextDataBases(g_Settings.szLanguage);
    if (!Run("the main window", GetStartupHooks().createMainWindow))
        return false;
    InitShellBindings();
    if (!GetStartupHooks().startGraphicsEngine) {
        StartupError("the graphics engine");
        return false;
    }
    if (GetStartupHooks().startGraphicsEngine(g_bFullScreen))
        return true;
    StartupFailed("the graphics engine");
    return false;
}

bool InitDedicatedMode()
{
    if (!Run("the main window", GetStartupHooks().createMainWindow))
        return false;
    if (!LoadSettingsStep(nullptr))
        return false;
    InitShellBindings();
    return true;
}

} // namespace

void ReportStartupError(const char* text)
{
    ++s_startupErrors;
    log_printf("[E] start-up: %s\n", text);
    std::fprintf(stderr, "[E] start-up: %s\n", text);
}

void CheckInstallPathValue(const std::string& programFolder)
{
    const km::_string value = km::ReadRegistryString(platform::RegistryRoot::LocalMachine, kInstallKey, kInstallValue);
    if (value.length() > 0)
        return;
    // A developer's build folder is no installation.
    for (const char* marker : {"Tarvok_fast.exe", "Debug.exe"})
        if (km::FileExists((programFolder + "/" + marker).c_str()))
            return;
    km::WriteRegistryString(programFolder.c_str(), platform::RegistryRoot::LocalMachine, kInstallKey, kInstallValue);
}

bool InitApplication(const std::vector<std::string>& arguments)
{
    RunEarly("the party colours", GetStartupHooks().updatePartyColors);
    RunEarly("the level list", GetStartupHooks().buildLevelList);
    if (ParseCommandLine(arguments) != 0)
        return false;
    log_open();
    InstallNetShellHooks();
    InstallClientStateTrace();
    GetStateChecksumHooks().partyResources = [](int16_t party) { return km::gResNetworks.getPartyTotal(party); };
    // A fixed frame step makes headless runs on two machines count the same ticks.
    if (const char* step = std::getenv("KM_FIXED_FRAME_MS"); step && std::atoi(step) > 0)
        SetFixedFrameStep(std::min(std::atoi(step), 1000));
    if (s_missingEarlyStep) {
        StartupError(s_missingEarlyStep);
        return false;
    }
    const bool dedicated = GetCommandLine().lDedicated != 0;
    if (!g_pDisplayModes) {
        s_displayModes = std::make_unique<CDisplayModeListD3D9>();
        g_pDisplayModes = s_displayModes.get();
    }
    InitSinCosTables();
    // The script contexts exist before the object references listen to the game script.
    CreateGameScriptContexts();
    if (!Run("the party records", GetStartupHooks().resetParties) ||
        !Run("the object reference listener", GetStartupHooks().connectObjRefListener))
        return false;
    if (!(dedicated ? InitDedicatedMode() : InitNormalMode()))
        return false;
    if (!Run("the tile-set slots", GetStartupHooks().bindTileSetSlots))
        return false;
    ChoosePixelFormat(dedicated);
    if (!Run("the load script", GetStartupHooks().initLoadScript, "the load script \"scripts\\loadGfx.script\"") ||
        !Run("the shadow drawing routine", GetStartupHooks().installShadowRoutine))
        return false;
    if (!dedicated) {
        if (!Run("the sprite tables", GetStartupHooks().clearSpriteTables))
            return false;
        if (!StartStreamingSoundThread()) {
            StartupFailed("the streaming sound thread");
            return false;
        }
        if (g_bFullScreen && !Run("the main window", GetStartupHooks().restoreMainWindow))
            return false;
        ApplyScreenSettings();
        if (!Run("the standard graphics", GetStartupHooks().loadStandardGraphics) ||
            !Run("the graphics engine's frame set-up", GetStartupHooks().prepareEngineForFrames))
            return false;
        g_sGameState = GAMESTATE_MENU;
        if (!Run("the menu mouse callbacks", GetStartupHooks().installMenuMouseCallbacks))
            return false;
    } else {
        km::DedicatedLogCreate(kDedicatedLogSize);
        if (!Run("the dedicated session", GetStartupHooks().hostDedicatedSession))
            return false;
        net_resetPackage();
        net_resetImmPackage();
    }
    return Run("the console view", GetStartupHooks().createConsoleView);
}

bool PrepareApplication(const std::string& programPath, const std::vector<std::string>& arguments,
                        bool inProgramFolder)
{
    CheckInstallPathValue(km::GetModuleFolder().c_str());
    km::InitHighResTimer();
    km::InitSlotTable();
    km::ProjectSeedRand(static_cast<uint32_t>(km::GetHighResTicks()));
    km::PairList().reserve(kPendingPairCapacity);
    km::_rtmMgr::getInstance().setHistoryLength(kMeasureHistory);
    g_ccFrame40.init(40, true);
    g_ccClientViewReport.init(500, true);
    GetWorldTickServices().frameCounterPeriods = [] { return static_cast<int32_t>(g_ccFrame40.wraps); };
    RefreshSavedGamesList();
    SetDefaultKeyBindings();
    LoadUserKeys("user.keys");
    km::_exception::setErrorHook(ReportKmException);
    RunEarly("the layout-frame text elements", GetStartupHooks().installFrameElementCreator);
    RegisterShellEventHandlers();
    InstallExceptionTranslator();
    if (inProgramFolder)
        km::SetCurrentDirToExe();
    // What a write cut short by a crash or a kill left beside the files kept between runs.
    for (const std::string& kept : {platform::NativePath("Tarvok.ini"), platform::NativePath("user.keys"),
                                    platform::RegistryFilePath()})
        platform::RemoveStaleTemporaryFiles(kept);
    platform::RemoveStaleTemporaryFilesIn(platform::NativePath("savegames"));
    const std::string commandLine = JoinCommandLine(programPath, arguments);
    SetCrashCommandLine(commandLine.c_str());
    ReadRevisions(commandLine.c_str(), &g_lRevisionFolder, &g_lRevisionExecutable);
    platform::ThrowIfInjected("Tarvok");
    return InitApplication(arguments);
}

int AppMain(const std::string& programPath, const std::vector<std::string>& arguments)
{
    const bool ready = PrepareApplication(programPath, arguments, true);
    if (ready && Run("the main loop", GetStartupHooks().runMainLoop))
        return 0;
    // The logs keep what this run wrote; the script contexts go before the static destructors.
    log_flush();
    log_netFlush();
    DestroyGameScriptContexts();
    RemoveExceptionTranslator();
    return 1;
}

void ShowProgressText(const char* format, const char* text)
{
    char line[2000];
    std::snprintf(line, sizeof line, format, text);
    km::DedicatedLogAppend(line);
    if (s_progressRedraw)
        s_progressRedraw();
}

void ShowProgressValue(const char* format, int32_t value)
{
    char line[2000];
    std::snprintf(line, sizeof line, format, value);
    km::DedicatedLogAppend(line);
    if (s_progressRedraw)
        s_progressRedraw();
}

void ShowProgressValues(const char* format, int32_t a, int32_t b)
{
    char line[2000];
    std::snprintf(line, sizeof line, format, a, b);
    km::DedicatedLogAppend(line);
    if (s_progressRedraw)
        s_progressRedraw();
}

void SetProgressRedraw(std::function<void()> redraw)
{
    s_progressRedraw = std::move(redraw);
}

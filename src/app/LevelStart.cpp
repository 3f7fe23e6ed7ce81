// The three level start sequences (StartMap, LoadSavedGame, RestartMap) over the step table.
#include "app/LevelStart.h"

#include "app/AppMain.h"
#include "app/CommandLine.h"
#include "app/GameControl.h"
#include "gamescript/GameScriptContexts.h"
#include "gamescript/ScriptVarSaveable.h"
#include "map/TileActionData.h"
#include "objects/store/ObjectStore.h"
#include "objects/store/ObjectType.h"
#include "kmgen_lib/ChunkFile.h"
#include "kmgen_lib/HighResTimer.h"
#include "kmgen_lib/_exception.h"
#include "services/FrameHooks.h"
#include "services/Log.h"
#include "services/ShellServices.h"
#include "zaririvo_lib/ScriptContext.h"

#include <atomic>
#include <cstdio>
#include <set>
#include <string>

std::string g_strLoadedLevel;
bool g_bSameLevel = false;
bool g_bObjectGfxPrepared = false;
bool g_bRestartGameScript = false;
uint32_t g_lLevelStartTime = 0;
uint32_t g_lLevelReadyTime = 0;

namespace {

LevelStartSteps s_steps;
LevelStartHooks s_hooks;
std::set<std::string> s_missingLogged;
// Published by the main thread for the session's listener thread.
std::atomic<bool> s_hasLoadedLevel{false};
bool s_levelClockRunning = false;

void Step(const std::function<void()>& step)
{
    if (step)
        step();
}

// An announced step: the dedicated log and the game log get the text, the loading screen the
// progress.
void Announce(const char* text)
{
    if (s_steps.show)
        s_steps.show(text);
}

} // namespace

void AnnounceLoadProgress(int32_t value)
{
    if (s_steps.setLoadProgress)
        s_steps.setLoadProgress(value);
    Step(s_steps.menuFrames);
}

void ShowLevelText(const char* text)
{
    if (IsDedicated())
        ShowProgressText("%s", text);
    log_printf("%s", text);
}

LevelStartSteps& GetLevelStartSteps()
{
    return s_steps;
}

LevelStartHooks& GetLevelStartHooks()
{
    return s_hooks;
}

void CallLevelHook(const std::function<void()>& hook, const char* what)
{
    if (hook) {
        hook();
        return;
    }
    if (s_missingLogged.insert(what).second)
        log_printf("[W] level start: %s is not part of this build yet, skipped\n", what);
}

bool LevelStartIsHost()
{
    return GetShellNet().isHost();
}

bool LevelStartIsClient()
{
    const ShellNetServices& net = GetShellNet();
    return net.isClient() && !net.isHost();
}

bool IsLevelDataLoaded(const std::string& level)
{
    if (level == g_strLoadedLevel)
        return true;
    g_strLoadedLevel = level;
    s_hasLoadedLevel.store(!level.empty());
    return false;
}

bool HasLoadedLevel()
{
    return s_hasLoadedLevel.load();
}

bool LevelClockRunning()
{
    return s_levelClockRunning;
}

void StartMap(const std::string& level, int16_t party)
{
    const bool dedicated = IsDedicated();
    const bool host = LevelStartIsHost();
    const bool client = LevelStartIsClient();
    char text[320];
    std::snprintf(text, sizeof text, "Starting map '%s'...\n", level.c_str());
    Announce(text);
    AnnounceLoadProgress(1);
    s_levelClockRunning = false;
    g_bSameLevel = IsLevelDataLoaded(level);
    g_strLevelName = level;
    g_sLocalStartParty = party;
    // The new level script's saveable variables register into an empty list.
    SaveableList_clear(g_saveableList);
    // A single-player game has no start synchronisation to seed its game numbers: its level draws
    // them from the same seed at every start, so two runs of the same start play alike (the
    // start-up's seed from the clock would make every run differ).
    if (!host && !client)
        SeedLevelRandom();
    const LevelStartSteps& s = s_steps;
    Step(s.releasePartyObjects);
    Step(s.resetLevelState);
    Step(s.loadLevelIni);
    Step(s.clearTriggers);
    Step(s.loadLevelPlacements);
    Step(s.runLoadAtGameStart);
    Step(g_bSameLevel ? s.applyTileActions : s.readLevelData);
    if (!client)
        Step(s.runPrepathing);
    if (!dedicated)
        Step(s.prepareMinTileColours);
    Step(s.createSectorGridsAndParties);
    if (!dedicated)
        Step(s.createLevelMiniMap);
    Step(s.createLevelGrids);
    Step(s.loadLevelShapes);
    if (!g_bSameLevel && !dedicated && !g_bObjectGfxPrepared)
        Step(s.prepareObjectGfx);
    if (!client) {
        Step(s.createLevelObjects);
        Step(s.addLevelPushCircles);
        if (host)
            Step(s.hostSyncBarrier);
    }
    if (client)
        Step(s.clientSyncBarrier);
    if (host)
        Step(s.hostResendObjects);
    if (!dedicated)
        Step(s.createMapObject);
    // The same level's data is reused; its script is restarted only while it is still compiled:
    // the end of a level (leaving it, a win, a loss) cleared it, and a start after that compiles it.
    const bool scriptKept = g_bSameLevel && g_gameScript && g_gameScript->isCompiled();
    Step(scriptKept ? s.restartGameScript : s.compileLevelScript);
    Step(s.enterGameState);
    Step(s.resetGroupSlots);
    Step(s.releaseUserInteraction);
    Step(s.clearSelectionGroups);
    if (host || client) {
        AnnounceLoadProgress(6);
        if (host) {
            Step(s.hostSyncBarrier);
            Step(s.hostWaitForPlayers);
            Step(s.hostStartLevel);
        } else {
            Step(s.clientSyncBarrier);
            Step(s.clientWaitForLevelStart);
            Step(s.loadLevelShapes);
            if (!dedicated)
                Step(s.createMapObject);
        }
    }
    Step(s.resetTerrainCache);
    if (host)
        Step(s.hostSyncBarrier);
    if (client)
        Step(s.clientSyncBarrier);
    g_lLevelStartTime = static_cast<uint32_t>(km::GetTimeMs());
    Step(s.clearCacheTextures);
    if (!dedicated)
        Step(s.precacheMinTiles);
    g_lLevelReadyTime = static_cast<uint32_t>(km::GetTimeMs());
    s_levelClockRunning = true;
    AnnounceLoadProgress(0);
}

bool LoadSavedGame(const std::string& path)
{
    char text[320];
    std::snprintf(text, sizeof text, "loading save game '%s'...\n", path.c_str());
    Announce(text);
    AnnounceLoadProgress(1);
    km::CChunkFile file;
    if (!file.open(path.c_str(), 4)) {
        log_printf(
            "[E] loading save game '%s': the file is not a save game or cannot be read; nothing changed\n",
            path.c_str());
        return false;
    }
    if (!s_hooks.readSaveGame) {
        log_printf("[E] loading save game '%s': save games cannot be read in this build, nothing changed\n",
                   path.c_str());
        return false;
    }
    // The loaded script's saveable variables register into an empty list; a refused file leaves
    // the running level's list as it was, or its variables would be missing from its next save.
    SaveableList running;
    running.swap(g_saveableList);
    ClearLevelStartAbandoned();
    if (!s_hooks.readSaveGame(file, path.c_str())) {
        // A load that failed once the running level had ended leaves nothing running: the list it
        // kept names variables of a script that is gone.
        if (LevelStartAbandoned())
            SaveableList_clear(g_saveableList);
        else
            g_saveableList.swap(running);
        return false;
    }
    // The loaded level goes on from its saved tick as a started level runs from tick 0; a refused
    // file left whatever ran before as it was.
    s_levelClockRunning = true;
    return true;
}

void RestartMap(CScriptContext* context)
{
    if (context)
        context->setPaused(true, true);
    const LevelStartSteps& s = s_steps;
    Step(s.clearLevelViewState);
    Step(s.deleteAllObjects);
    Step(s.reloadMapAndTileActions);
    Step(s.createSectorGridsAndParties);
    Step(s.loadLevelAllObjects);
    Step(s.addLevelPushCircles);
    g_bRestartGameScript = true;
}

void SetLoadProgress(int32_t value)
{
    const FrameHooks::Gui& gui = GetFrameHooks().gui;
    if (!gui.mainMenuGuiExists || !gui.mainMenuGuiExists())
        return;
    static CScriptContext* s_context = new CScriptContext(0); // lives until the program ends
    CScriptContext& line = *s_context;
    char text[64];
    std::snprintf(text, sizeof text, "menu_setLoadProgress (%d);", value);
    line.reset();
    CScriptContext* parent = gui.menuGuiContext ? gui.menuGuiContext() : nullptr;
    if (parent) {
        if (parent->threadList.getCount() > 0)
            line.setParent(parent->threadList.get(0));
        line.classTable.inheritFrom(parent);
    }
    line.clearScript();
    if (!line.addDirectCode(text) || !line.compile()) {
        log_printf("%s\n", line.get() ? line.get() : "");
        return;
    }
    if (line.execute(nullptr) != 0)
        log_printf("%s\n", line.get() ? line.get() : "");
}

void sm_restartGameScript()
{
    CScriptContext* game = g_gameScript;
    const char* label = LevelStartIsClient() ? "main_client" : "main";
    if (game && game->start(label, CScriptContext::RUNSTATE_RESUME))
        return;
    log_printf("[E] sm_restartGameScript: %s\n", game && game->get() ? game->get() : "");
}

namespace {

void ReportPushCircle(const char* what)
{
    char text[256];
    std::snprintf(text, sizeof text, "%s(%d) %s:\n%s", ".\\saveGame", __LINE__, "sm_addLevelPushCircles", what);
    if (km::_exception::isTryOpen()) {
        if (km::_exception::ErrorHook hook = km::_exception::getErrorHook())
            hook(km::_string(text), false);
    } else {
        km::_exception::raise(km::_string(text));
    }
}

// One circle as three signed bytes; false when it does not fit (it would land elsewhere).
bool PackCircle(const km::PushCircle& c, const km::_OBJECT& obj, int8_t out[3])
{
    const int32_t v[3] = {static_cast<int32_t>((c.x - obj.fX) / 32.0f), static_cast<int32_t>((c.y - obj.fY) / 32.0f),
                          c.radius / 32};
    for (int i = 0; i < 3; ++i) {
        if (v[i] < -128 || v[i] > 127)
            return false;
        out[i] = static_cast<int8_t>(v[i]);
    }
    return true;
}

} // namespace

void sm_addLevelPushCircles()
{
    constexpr int32_t kCapacity = 8192;
    static km::PushCircle s_circles[kCapacity];
    const int32_t count = km::gTileActionData.getAllPushCircles(s_circles, kCapacity, kMaxPushCircles);
    AddPushCircleObjects(s_circles, count);
}

void AddPushCircleObjects(const km::PushCircle* entries, int32_t count)
{
    km::_OBJECT* current = nullptr;
    bool pending = false;
    bool warnedOrphans = false;
    for (int32_t i = 0; i < count; ++i) {
        const km::PushCircle& c = entries[i];
        if (c.radius == -1) {
            pending = true;
            current = nullptr;
            continue;
        }
        if (pending) {
            pending = false;
            current = km::CreateObject(0, kPushCircleRow, c.x, c.y, km::UseTypeRoutine, km::UseTypeRoutine, km::kFromType, km::kFromType,
                                       km::kFromType, km::gObjectList, km::gObjectPool);
            if (current) {
                current->sCircleCount = 0;
                km::GetOrCreateCmdGroup(current, &current->cmdGroupMembership);
            }
        }
        if (!current) {
            if (!warnedOrphans)
                log_printf("[W] sm_addLevelPushCircles: circles before the first group have no object, skipped\n");
            warnedOrphans = true;
            continue;
        }
        int8_t packed[3];
        if (current->sCircleCount >= kMaxPushCircles || !PackCircle(c, *current, packed)) {
            ReportPushCircle("pushcircle/object limit hit..");
            continue;
        }
        std::copy(packed, packed + 3, current->aCircles[current->sCircleCount]);
        ++current->sCircleCount;
    }
}

void ResetLevelStartForTests()
{
    s_steps = LevelStartSteps{};
    s_hooks = LevelStartHooks{};
    s_missingLogged.clear();
    g_strLoadedLevel.clear();
    s_hasLoadedLevel.store(false);
    s_levelClockRunning = false;
    g_bSameLevel = false;
    g_bObjectGfxPrepared = false;
    g_bRestartGameScript = false;
    g_sLocalStartParty = 1;
    g_lLevelStartTime = g_lLevelReadyTime = 0;
}

// The game-script step and the seams the level start fills: frame hooks, session and lobby.
#include "app/AppMain.h"
#include "app/GameControl.h"
#include "app/LevelStart.h"
#include "app/ShellScripts.h"
#include "control/SelectionGroups.h"
#include "gamescript/GameFlow.h"
#include "gamescript/GameScriptContexts.h"
#include "kmgen_lib/csb.h"
#include "map/Level.h"
#include "net/Lobby.h"
#include "net/Session.h"
#include "platform/TextCase.h"
#include "services/EventDispatcher.h"
#include "services/FrameHooks.h"
#include "services/GameClock.h"
#include "services/ShellState.h"
#include "services/Log.h"
#include "zaririvo_lib/ScriptContext.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

void sm_runGameScript()
{
    CScriptContext* game = g_gameScript;
    if (game) {
        // A slice ends at a real-time deadline, so how far a script gets in a frame would depend on
        // the machine's load; runs on a fixed frame step must repeat exactly (a replay, a peer's
        // trace), so there a slice runs until its thread waits. Saves keep the ordinary factor.
        const float factor = speedFactor / 2.0f;
        game->setSliceFactor(FixedFrameStep() > 0 ? std::numeric_limits<float>::infinity() : factor);
        game->tick(g_bPaused ? 10 : g_lFrameTicks);
        game->setSliceFactor(factor);
    }
    StepExtraScripts(g_lFrameTicks);
    if (g_bRestartGameScript) {
        DeleteExtraScripts();
        sm_restartGameScript();
        g_bRestartGameScript = false;
    }
    if (TakeGameScriptReloadRequest()) {
        DeleteExtraScripts();
        InitGameScript(("Levels\\" + g_strLevelName).c_str());
        RestartMap(game);
    }
}

std::vector<std::string> ExecScriptText(const char* text)
{
    std::vector<std::string> answers;
    CScriptContext line(0);
    if (CScriptContext* parent = g_gameScript) {
        if (parent->threadList.getCount() > 0)
            line.setParent(parent->threadList.get(0));
        line.classTable.inheritFrom(parent);
    }
    line.clearScript();
    if (!line.addDirectCode(text) || !line.compile()) {
        answers.push_back(line.get() ? line.get() : "");
        log_printf("%s\n", answers.back().c_str());
        return answers;
    }
    if (line.execute(nullptr) != 0) {
        answers.push_back(line.get() ? line.get() : "");
        log_printf("%s\n", answers.back().c_str());
    }
    return answers;
}

void ConnectLevelStart()
{
    ConnectLevelStartSteps();
    FrameHooks::Level& level = GetFrameHooks().level;
    level.startMap = [](const std::string& name, const std::string& display, int16_t party) {
        g_strMapDisplayName = display;
        StartMap(name, party);
        return g_sGameState == GAMESTATE_GAME;
    };
    level.loadSavedGame = LoadSavedGame;
    level.restartMap = [](int32_t handle) { RestartMap(FindPostedScriptContext(handle)); };
    level.runGameScript = sm_runGameScript;
    level.levelScriptName = [] { return std::string(km::gLevelScript); };
    km::GetLevelHooks().currentLevel = [] { return g_strLevelName; };
    GetGameFlowHooks().loadLevelPartyResources = km::LoadLevelPartyResources;

    SessionHooks session;
    session.hasCurrentMap = HasLoadedLevel;
    // A lost connection is the game script's to handle (a client that lost its host leaves the
    // session): without a running game script there is nobody to tell.
    session.connectionLostTo = [](int16_t player) {
        if (!g_gameScript)
            return;
        char line[48];
        std::snprintf(line, sizeof line, "onConnectionLostTo (%d);", player);
        ExecScriptText(line);
    };
    // A dedicated server whose last client left ends its session, level and all, and hosts the
    // next one: otherwise it would play on alone with nobody let in again.
    session.postStopSession = [] { GetEventDispatcher().postInts(EVENT_GAME_CONTROL, GCC_STOPSESSION, 0, 0); };
    SetSessionHooks(session);

    LobbyHooks lobby = GetLobbyHooks();
    lobby.isListedLevel = [](const char* file) {
        for (int32_t i = 0; i < km::gLevelCount; ++i)
            if (km::gLevelIds[i] && platform::EqualNoCase(km::gLevelIds[i], file))
                return true;
        return false;
    };
    lobby.postStartSession = [](const char* file, const char* name) {
        km::_datastream command(static_cast<int32_t>(4 + 2 + std::strlen(file) + 2 + std::strlen(name)));
        command.writeLong(GCC_STARTMAP).writeString(file).writeString(name);
        GetEventDispatcher().post(EVENT_GAME_CONTROL, command);
    };
    lobby.resetGameClock = ResetGameTick;
    lobby.removeSelectionGroup = km::cui_removeSelectionGroup;
    lobby.runScriptLine = ExecScriptText;
    SetLobbyHooks(lobby);
}

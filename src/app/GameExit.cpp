// The exit sequence, the Escape key of a replay, the menu's sound and the console view.
#include "app/GameExit.h"

#include "app/AppMain.h"
#include "app/CommandLine.h"
#include "app/MainWindow.h"
#include "gamescript/GameScriptContexts.h"
#include "gfx/GfxEngine.h"
#include "gfx/TxtRendererGfx.h"
#include "kmgen_lib/_file.h"
#include "kmgen_lib/_txtWnd.h"
#include "kmgen_lib/DedicatedLog.h"
#include "gfx/ResPtrList.h"
#include "media/GameSoundManager.h"
#include "media/SoundDevice.h"
#include "net/Session.h"
#include "objects/store/ObjectStore.h"
#include "platform/Paths.h"
#include "platform/Window.h"
#include "services/CrashHandler.h"
#include "services/EventDispatcher.h"
#include "services/GameSpeed.h"
#include "services/Log.h"
#include "zaririvo_lib/ScriptDebugViews.h"

#include <cstdio>
#include <cstdlib>
#include <thread>

// Writes what the dedicated log got since the window last showed it (DedicatedWindow.cpp).
void WriteDedicatedPendingLog();

namespace {

constexpr int32_t kCommandStopGame = 3;
constexpr uint32_t kUnitVoiceGroup = 0x60000000;
constexpr uint32_t kPartyVoiceGroup = 0x70000000;

GameExitHooks s_hooks;
bool s_exiting = false;
// The console's main thread, where typed lines run; looked up again before each message.
CScriptThread* s_consoleThread = nullptr;
std::thread::id s_mainThread;

void Run(const std::function<void()>& step)
{
    if (step)
        step();
}

CGfxEngine* Engine()
{
    const MainWindowHooks& hooks = GetMainWindowHooks();
    return hooks.gfxEngine ? hooks.gfxEngine() : nullptr;
}

// Log mode 1 shows the log in the console view; lines from other threads go to standard error,
// since the view belongs to the main thread.
void WriteToConsoleView(const char* text)
{
    if (g_pConsoleView && std::this_thread::get_id() == s_mainThread)
        g_pConsoleView->appendText(text);
    else
        std::fputs(text, stderr);
}

void EndProcess(int code)
{
    if (s_hooks.endProcess) {
        s_hooks.endProcess(code);
        return;
    }
    // The script contexts go before the static destructors.
    DestroyGameScriptContexts();
    RemoveExceptionTranslator();
    std::exit(code);
}

} // namespace

GameExitHooks& GetGameExitHooks()
{
    return s_hooks;
}

std::string QuickSaveFilePath()
{
    std::string path = km::GetModuleFolder().c_str();
    path += "/savegames/q0.sg";
    return path;
}

bool IsGameExiting()
{
    return s_exiting;
}

void GameExit(int exitCode)
{
    // A close message or a signal that arrives while the exit runs must not start it again.
    if (s_exiting)
        return;
    s_exiting = true;
    const bool dedicated = GetCommandLine().lDedicated != 0;
    MainWindowHooks& window = GetMainWindowHooks();

    std::remove(QuickSaveFilePath().c_str()); // a missing quick save is no error
    if (window.guiExists && window.guiExists())
        Run(window.guiDelete);
    CGameSoundManager& sound = GetGameSoundManager();
    Run(s_hooks.clearUnitVoices);
    sound.releaseGroup(kUnitVoiceGroup);
    Run(s_hooks.clearPartyVoices);
    sound.releaseGroup(kPartyVoiceGroup);
    DeleteConsoleView();
    Run(window.chatDeleteInput);

    log_printf("\n\n** Entering GameExit()...\n*******************************\n");
    if (dedicated) {
        log_printf("Freeing dedicated log...\n");
        WriteDedicatedPendingLog();
        km::DedicatedLogFree();
    }
    css_leaveSession();
    if (s_hooks.deleteAllObjects)
        s_hooks.deleteAllObjects();
    else
        km::DeleteAllObjects();

    log_printf("Releasing gfx caches...\n");
    if (CGfxEngine* engine = Engine())
        engine->freePureGfxCaches();
    if (s_hooks.clearGfxResources) {
        s_hooks.clearGfxResources();
    } else {
        km::gResGfx.clear();
        km::gResG3D.clear();
    }
    log_printf("Unloading dynamic gfx...\n");
    Run(s_hooks.unloadDynamicGfx);
    log_printf("Unloading standard gfx...\n");
    Run(s_hooks.unloadStandardGfx);
    log_printf("Unloading standard 3d gfx...\n");
    Run(s_hooks.unloadStandard3dGfx);
    log_printf("Deleting route map...\n");
    Run(s_hooks.deleteRouteMap);
    log_printf("Deleting add map...\n");
    Run(s_hooks.deleteAddMap);
    if (!dedicated)
        log_printf("Fade out and stop sounds...\n");
    // The sound thread stops at its flag and is joined before any slot goes; it is never killed
    // while it might hold the sound manager's lock.
    StopStreamingSoundThread();
    sound.releaseGroup(0);
    // The output closes before the process ends, so its audio thread stops with nothing left to
    // play, and a silent output says what it mixed.
    ReleaseSoundDevice();
    log_printf("ReleaseCDSound()...\n");
    log_printf("ClipCursor()...\n");
    platform::ConfineCursorToWindow(nullptr);
    log_printf("Updating logs()...\n");
    log_flush();
    log_netFlush();
    EndProcess(exitCode);
}

void ProcessEscapeKey()
{
    if (g_bReplayFeedingInput) {
        // The recorded Escape only repeats the stop; the live state stays as it is.
        GetEventDispatcher().postInts(EVENT_GAME_CONTROL, kCommandStopGame, 0, 0);
        return;
    }
    log_flush();
    log_netFlush();
    log_printf("ProcessEscapeKey() called...\n");
    GetEventDispatcher().postInts(EVENT_GAME_CONTROL, kCommandStopGame, 0, 0);
    if (s_hooks.clearGfxCaches) {
        s_hooks.clearGfxCaches();
    } else if (CGfxEngine* engine = Engine()) {
        engine->gfxCachesClear();
        engine->gfxCachesMinTileClear();
    }
    if (s_hooks.enterMenuState) {
        s_hooks.enterMenuState();
    } else {
        g_sGameState = GAMESTATE_MENU;
        Run(GetStartupHooks().installMenuMouseCallbacks);
    }
    RestoreMenuSound();
}

void RestoreMenuSound()
{
    CGameSoundManager& m = GetGameSoundManager();
    m.fadeInStream(0, 1000);
    m.fadeOutStream(1, 100);
    m.fadeOutStream(2, 100);
    m.fadeOutStream(4, 100);
    m.setSfxVolumeFactor(1.0f);
    m.setVoiceVolumeFactor(1.0f);
    m.setMusicVolumeFactor(1.0f);
    // Each fade is also recorded for the players while this machine hosts (message 808).
    m.music_fadeTo(m.getVolMusic(), 1000);
    m.voice_fadeTo(m.getVolVoice(), 1000);
    m.sfx_fadeTo(m.getVolSFX(), 1000);
}

bool CreateConsoleView()
{
    static CTxtRendererGfx renderer;
    km::SetTextRenderer(&renderer);
    DeleteConsoleView();
    km::CFont* font = s_hooks.findFont ? s_hooks.findFont("fnt_small") : nullptr;
    g_pConsoleView = new CDbgConsoleView(font, nullptr);
    UpdateConsoleViewThread();
    g_pConsoleView->setThreadHolder(&s_consoleThread);
    s_mainThread = std::this_thread::get_id();
    log_setConsoleWriter(WriteToConsoleView);
    return true;
}

void UpdateConsoleViewThread()
{
    s_consoleThread = g_consoleScript ? g_consoleScript->threadList.get(0) : nullptr;
}

void DeleteConsoleView()
{
    delete g_pConsoleView;
    g_pConsoleView = nullptr;
    bDebuggerOpen = false;
}

void ResetGameExitForTests()
{
    s_exiting = false;
    s_hooks = GameExitHooks{};
}

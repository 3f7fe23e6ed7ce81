// Connects the main window to the start-up and to the subsystems that exist: the session, the
// chat, the crash report and the dedicated log's redraw.
#include "app/ReplayInput.h"
#include "app/AppMain.h"
#include "app/GameControl.h"
#include "app/GameExit.h"
#include "app/MainLoop.h"
#include "app/LevelStart.h"
#include "app/MainWindow.h"
#include "gamescript/SettingsFunctions.h"
#include "gfx/GameGfxEngine.h"
#include "kmgen_lib/ShellServices.h"
#include "net/Chat.h"
#include "net/Replay.h"
#include "net/Session.h"
#include "net/Socket.h"
#include "platform/EventSource.h"
#include "services/CrashHandler.h"
#include "services/FrameHooks.h"
#include "services/Log.h"
#include "zaririvo_lib/ScriptDebugViews.h"

namespace pf = platform;

namespace {

CGfxEngine* s_engine = nullptr;

// The dedicated log's lines show at once: the window repaints and every waiting message runs.
void RedrawProgress()
{
    if (!hMainWnd)
        return;
    pf::InvalidateAppWindow(hMainWnd);
    pf::PumpWindowEvents();
    pf::WindowMessage m;
    while (pf::PeekWindowMessage(m))
        pf::DispatchWindowMessage(m);
}

} // namespace

void InstallMainWindow()
{
    // The options screen's resolution change restarts the graphics on the main window.
    GetSettingsScriptHooks().applyVideoSettings = [](bool fullScreen, const VideoSettings& record) {
        SwitchDisplayMode(hMainWnd, fullScreen, record, true);
    };
    StartupHooks& start = GetStartupHooks();
    start.createMainWindow = [] {
        if (!CreateMainWindow())
            return false;
        // SIGINT and SIGTERM close the window like its close box: the exit runs in order.
        pf::InstallCloseSignalHandlers();
        return true;
    };
    start.startGraphicsEngine = [](bool fullScreen) {
        if (!s_engine)
            s_engine = new CGameGfxEngine;
        return SwitchDisplayMode(hMainWnd, fullScreen, fullScreen ? g_VideoSettingsFullScreen : g_VideoSettingsWindow,
                                 true);
    };
    start.restoreMainWindow = [] { pf::ShowAppWindow(hMainWnd, true); };
    start.createConsoleView = [] { CreateConsoleView(); };
    if (!start.hostDedicatedSession)
        start.hostDedicatedSession = [] { return css_hostSession(-1, "dedicated session", 4); };
    SetProgressRedraw(RedrawProgress);
    SetCrashWindowHook([] { SetWindowedStyle(false, hMainWnd); });

    MainWindowHooks& hooks = GetMainWindowHooks();
    if (!hooks.gfxEngine) {
        // The program's one engine, made when the graphics start (never on a dedicated server or
        // in a tool mode). It lives until the process ends.
        hooks.gfxEngine = [] { return s_engine; };
    }
    hooks.replayPlaying = [] { return css_isReplaying(); };
    hooks.replayRecording = [] { return css_isRecording(); };
    hooks.replayRecordInput = [](const uint8_t* bytes, int32_t length) { replay_recordPackage(length, bytes); };
    InstallReplayInputReceiver();
    hooks.sessionSocketOpen = [] {
        CCSSession* session = css_isInSession() ? css_getSession(0) : nullptr;
        return session && session->tcpSocket() && session->tcpSocket()->isOpen();
    };
    hooks.chatHandleKey = [](uint32_t message, uintptr_t wParam) {
        return chat_handleKey(static_cast<uint32_t>(wParam), message);
    };
    hooks.chatDeleteInput = [] { chat_getInput().clear(); };
    hooks.framesPerSecond = [] { return static_cast<int32_t>(km::MeasuredFrameRate); };
    hooks.userInteractionEnabled = [] { return g_bUserInteraction != 0; };
    hooks.endLevelAfterLeaving = EndLevelForDebugWindows;

    FrameHooks& frame = GetFrameHooks();
    frame.window.showMainWindow = [](bool show) { pf::ShowAppWindow(hMainWnd, show); };
    // Command 30: the engine starts again on the main window with the script's values; a game's
    // mini map is made anew for the new engine.
    frame.window.restartGraphicsEngine = [](const GfxEngineInitRequest& request) {
        VideoSettings mode;
        mode.lWidth = request.width;
        mode.lHeight = request.height;
        mode.lSkipFrames = request.value5;
        mode.lRefreshRate = request.value6;
        mode.lVsync = request.value7 ? 1 : 0;
        mode.lBitDepth = request.value8;
        if (!SwitchDisplayMode(hMainWnd, request.fullScreen, mode, false))
            return false;
        if (g_sGameState == GAMESTATE_GAME)
            CallStep(GetLevelStartHooks().createMiniMap);
        return true;
    };
    // The console view draws itself while an overlay shows it.
    frame.window.drawConsoleView = [](int32_t layer) {
        if (!g_pConsoleView || !(bConsoleOpen || bDebuggerOpen) || !g_pConsoleView->getPainter())
            return;
        if (CGfxEngine* engine = GetMainWindowHooks().gfxEngine ? GetMainWindowHooks().gfxEngine() : nullptr)
            engine->setLayer(static_cast<int16_t>(layer));
        g_pConsoleView->getPainter()->paint();
    };
}

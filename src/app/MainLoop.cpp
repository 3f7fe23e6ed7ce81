// The main loop and the two frames, in their fixed order of steps.
#include "app/MainLoop.h"
#include "app/InputScript.h"
#include "app/WorldStateChecksum.h"

#include "app/AppMain.h"
#include "app/CommandLine.h"
#include "app/GameControl.h"
#include "app/ServiceConnections.h"
#include "app/ShellEvents.h"
#include "app/ShellScripts.h"
#include "gamescript/GameScriptContexts.h"
#include "gfx/GfxEngine.h"
#include "kmgen_lib/_rtmMgr.h"
#include "kmgen_lib/HighResTimer.h"
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/ProjectRand.h"
#include "kmgen_lib/ShellServices.h"
#include "net/Chat.h"
#include "objects/ObjectModel.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectScratch.h"
#include "objects/store/ObjectStore.h"
#include "objects/tick/WorldTick.h"
#include "platform/EventSource.h"
#include "platform/KeyState.h"
#include "platform/Window.h"
#include "services/ColorFade.h"
#include "services/DebugSwitches.h"
#include "services/EventDispatcher.h"
#include "services/GameClock.h"
#include "services/Log.h"
#include "services/MouseInput.h"
#include "services/SeamCheck.h"
#include "services/Settings.h"
#include "services/ShellServices.h"
#include "services/ShortcutSet.h"
#include "zaririvo_lib/ScriptLine.h"

#include <cmath>
#include <memory>
#include <new>
#include <string>

// Runs the program pass by pass. A pass feeds scripted input, empties the window messages and then
// runs a frame: the menu's or the game's by game state, or the game's in every case on a dedicated
// server. Both frames run queued commands, move time on through g_lFrameTicks and g_lRealFrameMs,
// and draw through hooks between a begin and an end step. Commands act on a frame through shared
// flags, such as the one that skips its rest or the one that starts the quit fade. InstallMainLoop
// has to run first, as it connects the services and hooks and registers the loop as a start-up
// step.
uint8_t g_bSkipRestOfFrame = 0;
// While this is set, both frames advance the screen fade a second time by frame ticks, and call
// ExitProgram once the fade is opaque black.
uint8_t g_bQuitting = 0;
uint8_t g_bUserInteraction = 1;
bool g_bFirstMenuFrame = true;
bool g_bMapDisplay = false;
bool g_bTimedNotice = false;
double g_dTimedNoticeMs = 0;
int16_t g_sDbgRecordRects = 0;
int16_t g_sDbgHideHoverInfo = 0;
uint8_t g_bDbgMapEffects = 0;
// Starts above kPulseMax, so the first AdvanceLoadingPulse clamps it to 128 and the pulse begins
// at its brightest, falling.
float g_fLoadingPulse = 255.0f;
km::RandomTable g_FrameRandomTable;
CTripleFade g_InfoPanels[2];
km::_OBJECT* g_pHoverObject = nullptr;
// -1 marks an empty place; any other value is an object number that FreeShellObjects gives back to
// the store.
int16_t g_sShellObjects[3] = {-1, -1, -1};

namespace {

constexpr int32_t kInactiveSleepMs = 100;
constexpr int32_t kSlowLoopSleepMs = 250;
// A frame of a window without a display takes at least this long, as on a 60 Hz screen.
constexpr double kHeadlessFrameMs = 1000.0 / 60.0;
constexpr int32_t kDedicatedSleepMs = 5;
// Counted in frame ticks, and used by the menu and the game frame with an accumulator each.
constexpr int32_t kListenerPeriod = 100;
constexpr int32_t kMiniMapPeriod = 6000;
constexpr double kTimedNoticeMs = 2000;
constexpr double kDedicatedRefreshMs = 500;
constexpr float kPulseMax = 128.0f;
constexpr int32_t kPulsePeriod = 2000;
constexpr int32_t kShellScratchLists = 9;
constexpr int32_t kCameraRecordId = 2001;
constexpr float kDuckEffects = 0.15f;
constexpr float kDuckMusic = 0.25f;
constexpr const char kMenuUpdateLine[] = "menu_update ();";

// Voice sets by kind 1, 2 and 3.
constexpr int32_t kVoiceSetBase[4] = {-1, 0, 40, 20};

double s_loopStartMs = 0;
// -1 means that no pass has been timed yet, so the first pass gives no frame rate.
int32_t s_lastLoopMs = -1;
bool s_loopEnded = false;
bool s_introPending = true;
bool s_scriptsStarted = false;
int32_t s_listenerAcc = 0;
int32_t s_gameListenerAcc = 0;
int32_t s_miniMapAcc = 0;
float s_pulseAcc = 0;
bool s_pulseRising = false;
// Far enough in the past that the first call refreshes the window at once.
double s_lastDedicatedRefresh = -1e18;
// Negative until the first real-time menu step, which then counts zero elapsed time instead of the
// whole time since the clock's start.
double s_lastMenuStepMs = -1;
// No camera position recorded yet; the extreme value makes the first comparison differ, so the
// first position is written.
int32_t s_lastCameraX = INT32_MIN;
int32_t s_lastCameraY = INT32_MIN;

// The compiled "menu_update ();" line, kept for the run; recompiled on request.
std::unique_ptr<CScriptContext> s_menuUpdateLine;
// Stays set until a MenuUpdateStep finds the GUI context, so a request made before the GUI exists
// is not lost.
bool s_menuUpdateRequested = false;

// Voice queue state.
km::_cyclicCounter s_voiceCounter;
// The playing state that the duck factors were last set for; VoiceQueueStep sets them again only
// when it changes.
bool s_voicePlaying = false;
int32_t s_currentSound = -1;

// Created on the first ClearObjectTables and kept from then on; later calls only empty them.
km::CObjectList* s_shellScratch[kShellScratchLists] = {};

bool InSession()
{
    const ShellNetServices& net = GetShellNet();
    return net.isHost() || net.isClient();
}

// Four bytes holding the command or voice kind, the key by which the dispatcher's queued events
// are picked out, for example 31 for game control command 31.
km::_datastream Prefix(int32_t value)
{
    km::_datastream prefix(4);
    prefix.writeLong(value);
    return prefix;
}

// Game control commands 31 and 30 that a frame would run twice keep only the last one.
void DropDuplicateEngineCommands()
{
    CEventDispatcher& d = GetEventDispatcher();
    d.dropDuplicates(EVENT_GAME_CONTROL, Prefix(31));
    d.dropDuplicates(EVENT_GAME_CONTROL, Prefix(30));
}

// Places the listener at the centre of the view rather than at its corner: with the camera at
// (100, 200) and a 1024 by 768 screen it stands at (612, 584).
void UpdateListener()
{
    GetShellSound().setListener(km::CameraPositionX + CGfxEngine::s_lScreenWidth / 2,
                                km::CameraPositionY + CGfxEngine::s_lScreenHeight / 2);
}

// Two clocks work together here: the accumulator decides when a new rise starts, and real
// milliseconds decide how far the value moves. A 20 ms frame moves it by 2, so a full sweep
// between 0 and 128 takes 1280 ms.
void AdvanceLoadingPulse()
{
    // Dividing by the speed factor keeps the period from changing with the game speed. A factor of
    // zero is taken as 1, which avoids a division by zero.
    s_pulseAcc += static_cast<float>(g_lFrameTicks) / (speedFactor != 0.0f ? speedFactor : 1.0f);
    if (s_pulseAcc >= static_cast<float>(kPulsePeriod)) {
        // The remainder is carried over, so the period does not drift; fmod also copes with a
        // frame longer than a whole period.
        s_pulseAcc = std::fmod(s_pulseAcc, static_cast<float>(kPulsePeriod));
        s_pulseRising = true;
    }
    const float step = static_cast<float>(g_lRealFrameMs) / 10.0f;
    if (s_pulseRising) {
        g_fLoadingPulse += step;
        if (g_fLoadingPulse >= kPulseMax) {
            g_fLoadingPulse = kPulseMax;
            s_pulseRising = false;
        }
    } else {
        g_fLoadingPulse -= step;
    }
    g_fLoadingPulse = std::fmax(0.0f, std::fmin(kPulseMax, g_fLoadingPulse));
}

// The first thread of a context, or null when there is no context or it has no thread yet; the
// callers then leave their new context without a parent.
CScriptThread* MainThreadOf(CScriptContext* context)
{
    return context && context->threadList.getCount() > 0 ? context->threadList.get(0) : nullptr;
}

// The "rf" script: a context of its own below the thread that carries the game's registrations
// (the console's own context has no parent here), run once to its end.
void RunStartScript(const std::string& file)
{
    auto context = std::make_unique<CScriptContext>(0);
    context->setParent(GameRegistrationsThread());
    // The steps short-circuit: a file that does not load is not compiled, and one that does not
    // compile is not executed. Whichever step fails, the one log line below prints the text the
    // context holds.
    if (!context->loadScriptFile(file.c_str(), platform::PathScope::Trusted) || !context->compile() ||
        context->execute(nullptr) != 0)
        log_printf("[E] start script '%s': %s\n", file.c_str(), context->get());
}

void RunPendingCommandLineWork()
{
    CommandLineSettings& cl = GetCommandLine();
    if (!cl.strReplayFile.empty()) {
        // The name is copied and the setting cleared before the call. TickShellScripts comes here
        // on every menu frame, so a setting still filled would start the same work again, and the
        // copy keeps the text alive after the clear.
        const std::string file = cl.strReplayFile;
        cl.strReplayFile.clear();
        CallStep(GetFrameHooks().net.replaySession, file.c_str());
    }
    if (!cl.strStartScript.empty()) {
        const std::string file = cl.strStartScript;
        cl.strStartScript.clear();
        RunStartScript(file);
    }
}

// Steps 19 and 20 of the menu frame: the console's and the menu's threads, then what waited for
// the console script to end.
void TickShellScripts()
{
    // The console's context ticks before the menu's. Either may be null, and an error in one is
    // logged without keeping the other from its tick.
    for (CScriptContext* context :
         {static_cast<CScriptContext*>(g_consoleScript), static_cast<CScriptContext*>(g_menuScript)}) {
        if (!context)
            continue;
        context->setSliceScale(100.0f);
        if (context->tick(g_lFrameTicks) == SLR_ERROR)
            log_printf("%s\n", context->get());
    }
    // A console script that does not exist counts as ended, so the command line's work does not
    // wait for it.
    if (!g_consoleScript || !g_consoleScript->isRunning())
        RunPendingCommandLineWork();
}

// Hands over to the exit hook if there is one. Otherwise it only sets the flag that RunMainLoop
// tests between passes, so the caller still runs on after this returns.
void ExitProgram()
{
    if (GetFrameHooks().window.gameExit) {
        GetFrameHooks().window.gameExit();
        return;
    }
    log_printf("[W] no exit sequence in this build: the main loop ends\n");
    s_loopEnded = true;
}

void RefreshDedicatedWindow()
{
    const double now = km::GetTimeMs();
    // A dedicated server's frames can follow each other every few milliseconds; the window is
    // invalidated at most once in 500 ms.
    if (now - s_lastDedicatedRefresh < kDedicatedRefreshMs)
        return;
    s_lastDedicatedRefresh = now;
    if (platform::WindowHandle window = platform::GetMainWindow())
        platform::InvalidateAppWindow(window);
}

void RecordCameraForReplay()
{
    const FrameHooks::Net& net = GetFrameHooks().net;
    if (!net.isRecordingReplay || !net.isRecordingReplay())
        return;
    // Only a changed position is recorded, so a resting camera adds nothing to the replay.
    if (km::CameraPositionX == s_lastCameraX && km::CameraPositionY == s_lastCameraY)
        return;
    // Ten bytes: two for the record id and four for each coordinate. The length passed to the hook
    // below must grow with any field added here.
    km::csb record(10);
    record.writeShort(static_cast<int16_t>(kCameraRecordId));
    record.writeLong(km::CameraPositionX);
    record.writeLong(km::CameraPositionY);
    CallStep(net.recordReplayInput, record.getBuffer(), 10);
    s_lastCameraX = km::CameraPositionX;
    s_lastCameraY = km::CameraPositionY;
}

void UpdateInfoPanels()
{
    const FrameHooks& h = GetFrameHooks();
    const InfoTriple none;
    // Without the hook the default triple becomes the target, so the panel has a defined value in
    // either case.
    const InfoTriple selected = h.units.selectedTriple ? h.units.selectedTriple() : none;
    const InfoTriple hovered = h.units.hoveredTriple ? h.units.hoveredTriple() : none;
    // The panels stand on either side of the screen's middle: at a width of 1024 they start at 320
    // and 560. They are placed again each time, so a changed screen size takes effect at once.
    g_InfoPanels[0].sX = static_cast<int16_t>(CGfxEngine::s_lScreenWidth / 2 - 192);
    g_InfoPanels[1].sX = static_cast<int16_t>(CGfxEngine::s_lScreenWidth / 2 + 48);
    g_InfoPanels[0].setTarget(selected.a, selected.b, selected.c);
    g_InfoPanels[1].setTarget(hovered.a, hovered.b, hovered.c);
    for (int32_t i = 0; i < 2; ++i) {
        g_InfoPanels[i].update(g_lFrameTicks);
        if (!g_bPaused && g_InfoPanels[i].sState != CTripleFade::IDLE)
            CallStep(h.hud.drawInfoPanel, i, g_InfoPanels[i].sX, g_InfoPanels[i].shown,
                     g_InfoPanels[i].alpha());
    }
}

// The menu-script step of a paused game or the forced GUI runs on real time.
void MenuUpdateStepOnRealTime()
{
    const double now = km::GetTimeMs();
    if (s_lastMenuStepMs < 0)
        s_lastMenuStepMs = now;
    // MenuUpdateStep hands g_lFrameTicks to the main menu, so the global is replaced for that one
    // call and then put back; the chat update later in the same frame needs the game's own value.
    // With a speed factor of 2, 20 ms of real time become 40 ticks.
    const int32_t saved = g_lFrameTicks;
    g_lFrameTicks = static_cast<int32_t>((now - s_lastMenuStepMs) * speedFactor);
    s_lastMenuStepMs = now;
    MenuUpdateStep();
    g_lFrameTicks = saved;
}

void UserInteractionSwitch()
{
    const bool black = g_screenFade.getColor() == CColorFade::kOpaqueBlack;
    const FrameHooks::Units& units = GetFrameHooks().units;
    // The switch keeps the flag itself (it acts only on a change); without one the flag is set here.
    const auto turn = [&units](bool on) {
        if (units.enableUserInteraction)
            units.enableUserInteraction(on);
        else
            g_bUserInteraction = on ? 1 : 0;
    };
    // Interaction is on only while no level start waits and the screen is not opaque black; either
    // of the two turns it off. The current flag is tested first, so the hook is called on a change
    // and not in every frame.
    if (!g_bUserInteraction && !g_lLevelStartWait && !black)
        turn(true);
    else if (g_bUserInteraction && (g_lLevelStartWait || black))
        turn(false);
}

void RenderNormalGameFrame()
{
    const FrameHooks& h = GetFrameHooks();
    CallStep(h.units.updateOrderMenuState);
    // HUD objects stand at screen positions, where the click step finds them too.
    if (h.units.findClickableObjectAt)
        SetHoverObject(MouseState.sX, MouseState.sY, &g_pHoverObject);
    // Render targets of the view's own (the terrain blocks) are drawn before the pipe records.
    if (!g_lLevelStartWait)
        CallStep(h.view.prepareGameView);
    // The frame's pipe and scene open in every frame, also while the level start waits: the
    // overlays of a paused game draw then too, and a draw outside a scene fails.
    CallStep(h.gfx.beginGameFrame);
    if (!g_lLevelStartWait) {
        CallStep(h.view.renderGameView);
        CallStep(h.gui.drawScriptDialogs);
    }
    if (!g_lLevelStartWait) {
        // Without the hook the bars count as out, so the panels are drawn.
        const bool barsOut = h.view.cinescopeOut ? h.view.cinescopeOut() : true;
        if (barsOut && g_sDbgHideHoverInfo == 0)
            CallStep(h.hud.drawResourceInfo);
        if (barsOut)
            UpdateInfoPanels();
        if (g_screenFade.isVisible())
            CallStep(h.gfx.fillScreen, g_screenFade.getColor(), 113);
        if (!g_bPaused) {
            CallStep(h.gui.drawGameLog);
            CallStep(h.hud.drawIllustrations);
            CallStep(h.dev.drawDebugViews);
        }
    }
    UserInteractionSwitch();
    // This block goes with the player's ability to act. A paused game or the forced GUI opens it
    // too, as the menu must draw even when interaction is off.
    if (g_bUserInteraction || g_bPaused || g_bForceGUI) {
        CallStep(h.hud.drawReplayFeedback);
        CallStep(h.hud.drawDestinationMarkers);
        const bool barsOut = h.view.cinescopeOut ? h.view.cinescopeOut() : true;
        if (!g_lLevelStartWait && barsOut) {
            CallStep(h.units.drawMapObjects);
            CallStep(h.hud.drawHudObjects);
        }
        // The menu replaces the game screen and the text box here; the two are not drawn in the
        // same frame.
        if (g_bPaused || g_bForceGUI)
            MenuUpdateStepOnRealTime();
        else {
            CallStep(h.hud.drawGameScreen);
            CallStep(h.hud.drawObjectTextBox);
        }
        // ModifierActionStep refreshed this bit earlier in the same game frame, so the cursor and
        // markers follow the key without a frame's delay.
        if (km::ModifierKeyState & MODKEY_ACTION_661) {
            CallStep(h.hud.updateMouseCursor);
            CallStep(h.hud.drawCommandQueueMarkers);
            if (g_debugSwitches.bCommandQueue)
                CallStep(h.dev.drawCommandQueue);
        }
        CallStep(h.hud.drawChat);
        chat_draw();
        chat_update(g_lFrameTicks);
    }
    CallStep(h.units.expireGameEvents);
    if (g_lDebugFlags & DEBUG_VERTEX_POOL_NAMES)
        CallStep(h.dev.drawVertexPoolStats);
    CallStep(h.dev.drawFrameCounter);
    if (g_debugSwitches.sGfxCacheView != 0)
        CallStep(h.dev.drawCacheStatistics);
    // Closes what beginGameFrame opened. Nothing between the two returns early, and a new early
    // return would leave the frame open.
    CallStep(h.gfx.endGameFrame);
}

// Host and client both send their immediate package, but only the host also sends the queued one.
// Outside a session nothing is sent.
void SendNetworkPackages()
{
    ShellNetServices& net = GetShellNet();
    if (!net.isClient() && !net.isHost())
        return;
    net.sendImmediatePackage();
    if (net.isHost())
        CallStep(GetFrameHooks().net.sendQueuedPackageToAll);
}

void ShortcutStep()
{
    if (bConsoleOpen || bDebuggerOpen)
        return;
    // Typing a chat line must not trigger game shortcuts, so these three sets rest in chat mode,
    // while the confirm shortcuts below still run.
    if (!gChatMode) {
        g_GameShortcuts.process(g_lFrameTicks);
        g_CursorShortcuts.process(g_lFrameTicks);
        g_DeveloperShortcuts.process(g_lFrameTicks);
    }
    // Tested again because the sets above have run in between: if one of their shortcuts opened
    // the console or the debugger, the confirm shortcuts stay quiet in this same step.
    if (!bConsoleOpen && !bDebuggerOpen)
        g_ConfirmShortcuts.process(g_lFrameTicks);
}

// Rebuilds both bits from the current key state in every game frame, so releasing a key clears its
// bit without a separate release event.
void ModifierActionStep()
{
    const auto setBit = [](uint32_t bit, bool on) {
        if (on)
            km::ModifierKeyState |= bit;
        else
            km::ModifierKeyState &= ~bit;
    };
    setBit(MODKEY_ACTION_662, g_ModifierQueryShortcuts.isActionPressed(662));
    setBit(MODKEY_ACTION_661, g_ModifierQueryShortcuts.isActionPressed(661));
}

} // namespace

// ---- the loop ----

void RunMainLoopPass()
{
    // Scripted input goes in before the window events are pumped, so it is there for this pass's
    // frame.
    FeedInputScript();
    platform::PumpWindowEvents();
    platform::WindowMessage message;
    const FrameHooks::Window& window = GetFrameHooks().window;
    while (platform::PeekWindowMessage(message, platform::kFirstKeyMessage, platform::kLastKeyMessage)) {
        // A key that a dialog takes is not dispatched further. Without the hook every key goes on
        // to the window.
        if (window.offerKeyToDialogs &&
            window.offerKeyToDialogs(message.message, message.wParam, message.lParam))
            continue;
        platform::DispatchWindowMessage(message);
    }
    // Messages are drained by kind: keys first, then mouse messages up to the middle button's
    // double click, then the rest. A key is therefore handled before a mouse message that arrived
    // earlier in the same pass.
    while (
        platform::PeekWindowMessage(message, platform::kFirstMouseMessage, platform::kMessageMButtonDblClk))
        platform::DispatchWindowMessage(message);
    while (platform::PeekWindowMessage(message))
        platform::DispatchWindowMessage(message);

    const double passStartMs = km::GetTimeMs();
    km::_rtmMgr& rtm = km::_rtmMgr::getInstance();
    // Read once before the frame, so timing is switched off again below even if the frame itself
    // changes the pause or single-step flag.
    const bool measure = g_bPaused && g_bSingleStep;
    if (measure)
        rtm.enabled = true;
    FrameTick();
    const int32_t now = static_cast<int32_t>(km::GetTimeMs() - s_loopStartMs);
    // Two passes within the same millisecond would divide by zero, so the old rate is kept. A gap
    // of 16 ms gives 62.5, stored as 62.
    if (s_lastLoopMs >= 0 && now != s_lastLoopMs)
        km::MeasuredFrameRate = static_cast<float>(static_cast<int32_t>(1000.0 / (now - s_lastLoopMs)));
    s_lastLoopMs = now;
    if (measure)
        rtm.enabled = false;
    if ((g_lDebugFlags & DEBUG_SLOW_LOOP) && (!g_bPaused || measure))
        ShellSleep(kSlowLoopSleepMs);
    if (!IsDedicated())
        PaceHeadlessFrame(passStartMs);
}

void PaceHeadlessFrame(double startMs)
{
    // On a screen the presentation waits for the display; a headless window has none, and its
    // frames would follow each other as fast as the processor allows with nobody to see them.
    if (platform::HasWindowDisplay())
        return;
    // A fixed frame step paces the frames itself: the game clock waits out the rest of each step,
    // and a second wait here would stretch a short step to the screen's frame.
    if (FixedFrameStep() > 0)
        return;
    const double spentMs = km::GetTimeMs() - startMs;
    // The rest is cut to whole milliseconds: 5.2 ms of work leaves 11.47 and sleeps 11. A clock
    // that stepped back gives a negative time and no sleep.
    const uint32_t restMs =
        spentMs >= 0 && spentMs < kHeadlessFrameMs ? static_cast<uint32_t>(kHeadlessFrameMs - spentMs) : 0;
    if (restMs > 0)
        ShellSleep(restMs);
}

void RunMainLoop()
{
    s_loopStartMs = km::GetTimeMs();
    // Pass times are relative to s_loopStartMs, so a value from an earlier run would not fit the
    // new start.
    s_lastLoopMs = -1;
    s_loopEnded = false;
    while (!s_loopEnded)
        RunMainLoopPass();
}

void FrameTick()
{
    // A dedicated server has no menu frames, so it runs the game frame whatever the game state
    // says.
    if (IsDedicated()) {
        GameFrame();
        return;
    }
    if (g_bTimedNotice && km::GetTimeMs() - g_dTimedNoticeMs >= kTimedNoticeMs)
        g_bTimedNotice = false;
    if (g_sGameState == GAMESTATE_MENU)
        MenuFrame(true);
    else if (g_sGameState == GAMESTATE_GAME)
        GameFrame();
}

// ---- the menu frame ----

void MenuFrame(bool pollNetwork)
{
    const FrameHooks& h = GetFrameHooks();
    CallStep(h.view.runCommandFile);
    // An inactive window skips commands, network and drawing, but the clock is still updated on
    // every skipped frame.
    if (!bAppActive) {
        ShellSleep(kInactiveSleepMs);
        UpdateGameClock(0);
        return;
    }
    if (s_introPending) {
        // Cleared before the call, so a menu frame run from inside the playback would not start
        // the videos again.
        s_introPending = false;
        PlayIntroVideos();
    }
    CEventDispatcher& events = GetEventDispatcher();
    DropDuplicateEngineCommands();
    events.processQueue(EVENT_GAME_CONTROL);
    events.processQueue(EVENT_GUI_SOUND);
    if (!bConsoleOpen && !bDebuggerOpen && !gChatMode)
        g_DeveloperShortcuts.process(g_lFrameTicks);
    events.processQueue(EVENT_KEY_COMMAND);
    // A command run above can end the frame here. The flag is used up, so it skips one frame only,
    // and the clock, drawing and scripts wait for the next.
    if (g_bSkipRestOfFrame) {
        g_bSkipRestOfFrame = 0;
        return;
    }
    if (!IsDedicated()) {
        s_listenerAcc += g_lFrameTicks;
        if (s_listenerAcc >= kListenerPeriod) {
            // The remainder is kept: 90 ticks plus 30 make 120, which updates the listener and
            // leaves 20. A very long frame still gives one update.
            s_listenerAcc %= kListenerPeriod;
            UpdateListener();
        }
    }
    // A caller that passes false gets a full menu frame which leaves the network messages unread.
    if (pollNetwork && InSession()) {
        ShellNetServices& net = GetShellNet();
        while (net.poll() != 0) {
        }
        while (net.processIncoming(true) != 0) {
        }
    }
    UpdateGameClock(0);
    // The mouse's timers run in the menu too: without them every second press on the spot would
    // count as a double click and never reach a button.
    mouse_tick(g_lRealFrameMs);
    GetShellSound().update(2 * g_lRealFrameMs, static_cast<int32_t>(km::GetTimeMs()));
    g_screenFade.advance(g_lRealFrameMs);
    AdvanceLoadingPulse();

    CallStep(h.gfx.beginMenuFrame);
    // False means that the compiled menu line failed; the frame then shows the loading screen with
    // its pulse instead of the menu.
    if (MenuUpdateStep()) {
        CallStep(h.dev.layoutConsoleWindowMenu);
        CallStep(h.hud.drawVersionText);
    } else {
        CallStep(h.gfx.fillScreen, 0u, 110);
        CallStep(h.data.drawLoadingScreen, g_fLoadingPulse);
    }
    CallStep(h.window.drawConsoleView, 4);
    // Stays 0 unless the program is quitting, so a screen that is black for another reason cannot
    // pass the exit test below.
    uint32_t fade = 0;
    if (g_bQuitting) {
        g_screenFade.advance(g_lFrameTicks);
        fade = g_screenFade.getColor();
        if (fade >> 24)
            CallStep(h.gfx.fillScreen, fade, 113);
    }
    CallStep(h.gfx.endMenuFrame);
    // Tested after the frame has ended, so the fully black picture is completed before the program
    // goes.
    if (g_bQuitting && fade == CColorFade::kOpaqueBlack) {
        ExitProgram();
        // ExitProgram may only have ended the loop; the scripts and the loading below must not
        // start any more.
        if (s_loopEnded)
            return;
    }
    if (!s_scriptsStarted) {
        s_scriptsStarted = true;
        InitConsoleScript(false);
        InitMenuScript(true);
    }
    TickShellScripts();
    // The first menu frame has been drawn by now, so the long loading of sounds, voices and
    // graphics happens with a picture already on the screen.
    if (g_bFirstMenuFrame) {
        g_bFirstMenuFrame = false;
        CallStep(h.data.loadSounds);
        CallStep(h.data.loadVoices, static_cast<const char*>(g_Settings.szLanguageVoice));
        CallStep(h.data.loadTypeGraphics);
    }
}

// Only leaves a note. The line is compiled in the next MenuUpdateStep that finds a GUI context, so
// this may be called before the GUI exists.
void RequestMenuUpdate()
{
    s_menuUpdateRequested = true;
}

bool MenuUpdateStep()
{
    const FrameHooks& h = GetFrameHooks();
    if (s_menuUpdateRequested) {
        CScriptContext* gui = h.gui.menuGuiContext ? h.gui.menuGuiContext() : nullptr;
        if (gui) {
            s_menuUpdateRequested = false;
            s_menuUpdateLine = std::make_unique<CScriptContext>(0);
            if (CScriptThread* parent = MainThreadOf(gui))
                s_menuUpdateLine->setParent(parent);
            // A line that does not compile is dropped and not tried again until the next request.
            // The step then goes on to the main menu without it.
            if (!s_menuUpdateLine->addDirectCode(kMenuUpdateLine) || !s_menuUpdateLine->compile()) {
                log_printf("%s\n", s_menuUpdateLine->get());
                s_menuUpdateLine.reset();
            }
        }
    }
    // A line that fails while running is kept, so the next frame tries it again, and the main menu
    // is not run in this one.
    if (s_menuUpdateLine && s_menuUpdateLine->execute(nullptr) != 0) {
        log_printf("%s\n", s_menuUpdateLine->get());
        return false;
    }
    // Reloads the menu script in developer mode. The caches and the old GUI go first, then the old
    // script's content, and only then is the script set up anew.
    if (IsDeveloperModeUnlocked() && platform::IsVirtualKeyDown(0x11) && platform::IsVirtualKeyDown('L')) {
        if (h.gui.mainMenuGuiExists && h.gui.mainMenuGuiExists()) {
            CallStep(h.gfx.clearCaches);
            CallStep(h.gui.deleteMainMenuGui);
        }
        if (g_menuScript)
            g_menuScript->clearScript();
        InitMenuScript(true);
    }
    CallStep(h.gui.runMainMenu, g_lFrameTicks);
    return true;
}

// Compiles and runs one line in a context of its own that lasts for this call. It hangs below the
// menu script's main thread when there is one, and each failure is logged without reaching the
// caller.
void RunMenuScriptLine(const char* text)
{
    CScriptContext line(0);
    if (CScriptThread* parent = MainThreadOf(g_menuScript))
        line.setParent(parent);
    if (!line.addDirectCode(text) || !line.compile()) {
        log_printf("%s\n", line.get());
        return;
    }
    if (line.execute(nullptr) != 0)
        log_printf("%s\n", line.get());
}

// ---- the game frame ----

void GameFrame()
{
    const FrameHooks& h = GetFrameHooks();
    const bool dedicated = IsDedicated();
    CallStep(h.view.runCommandFile);
    if (!bAppActive) {
        ShellSleep(kInactiveSleepMs);
        UpdateGameClock(0);
        return;
    }
    // Returns before the clock, network and commands, so in this debug mode the frame only draws.
    if (g_lDebugFlags & DEBUG_RENDER_ONLY) {
        CallStep(h.view.renderGameFramePipe);
        return;
    }
    if (dedicated)
        RefreshDedicatedWindow();
    // Comes before all the steps below, as they measure their work by the ticks and milliseconds
    // it sets.
    UpdateGameClock(0);
    g_ccFrame40.advance(g_lFrameTicks);
    CallStep(h.view.setRecordDrawnRects, g_sDbgRecordRects != 0);
    mouse_tick(g_lRealFrameMs);
    ShellNetServices& net = GetShellNet();
    if (InSession()) {
        net.poll();
        while (net.poll() != 0) {
        }
        net.processIncoming(false);
        if (net.isClient() && g_ccClientViewReport.advance(g_lFrameTicks) > 0)
            CallStep(h.view.reportClientView);
    }
    CEventDispatcher& events = GetEventDispatcher();
    DropDuplicateEngineCommands();
    events.processQueue(EVENT_GAME_CONTROL);
    events.processQueue(EVENT_GUI_SOUND);
    events.processQueue(EVENT_VOICE_FILTER);
    ShortcutStep();
    ModifierActionStep();
    // Stands after the shortcuts and the modifier bits, so a key command that a shortcut queues
    // runs in the same frame and finds the bits up to date.
    events.processQueue(EVENT_KEY_COMMAND);
    VoiceQueueStep(g_lFrameTicks);
    if (g_bSkipRestOfFrame) {
        g_bSkipRestOfFrame = 0;
        return;
    }
    CallStep(h.units.updatePlayerInputModeTimer, g_lFrameTicks);
    CallStep(h.units.removeDeadFromControlGroups);
    CallStep(h.view.updatePartiesAndMusic);
    CallStep(h.view.applyCameraToView);
    CallStep(h.view.followSelection);
    RecordCameraForReplay();
    // The game script rests only when the game is paused and no time has passed; a single step of
    // a paused game has ticks and so runs it.
    if (!(g_bPaused && g_lFrameTicks == 0))
        CallStep(h.level.runGameScript);
    if (!dedicated)
        CallStep(h.view.refreshFogOfWar);
    CallStep(h.units.runRouteServer, g_lFrameTicks);
    CallStep(h.view.cinescopeStep, g_lFrameTicks);
    CallStep(h.gui.updatePanels, g_lFrameTicks);
    g_screenFade.advance(g_lRealFrameMs);
    // A quit from a running level fades as the menu's does: by real and game frame time.
    if (g_bQuitting)
        g_screenFade.advance(g_lFrameTicks);
    km::RandomTable_advance(g_FrameRandomTable, g_lFrameTicks);
    // Kept in a variable because the steps up to the trace below may change the wait flag; the
    // trace must follow whether the world really ticked.
    const bool worldTicked = !g_lLevelStartWait && g_lFrameTicks != 0;
    if (worldTicked)
        WorldTick();
    if (!dedicated) {
        s_gameListenerAcc += g_lFrameTicks;
        if (s_gameListenerAcc >= kListenerPeriod) {
            s_gameListenerAcc %= kListenerPeriod;
            UpdateListener();
        }
    }
    GetShellSound().update(2 * g_lRealFrameMs, static_cast<int32_t>(km::GetTimeMs()));
    CallStep(h.units.runScheduledEvents);
    if (g_bUserInteraction || g_bPaused)
        CallStep(h.view.edgeScrollStep);
    if (dedicated) {
        CallStep(h.units.drawServerObjects);
    } else {
        RenderNormalGameFrame();
    }
    // After everything that records into this tick's packages: a client that executed them then
    // holds the state traced here. A client traces a tick once all its packages ran.
    if (worldTicked && !net.isClient())
        TraceWorldState();
    else if (worldTicked)
        NoteClientFrameEnd();
    // Comes after the scripts, the world tick and the scheduled events, so what they recorded
    // leaves in the same frame.
    SendNetworkPackages();
    if (!dedicated) {
        CallStep(h.view.endOfFrameEngineWork);
        s_miniMapAcc += g_lFrameTicks;
        if (s_miniMapAcc >= kMiniMapPeriod) {
            s_miniMapAcc %= kMiniMapPeriod;
            CallStep(h.view.refreshMiniMap);
        }
    } else if (FixedFrameStep() == 0) {
        // A fixed step waits out the rest of the frame by itself. Sleeping besides would lengthen
        // every frame whose work left less than the sleep of its step, and a server's clock, which
        // does not catch up, would fall behind its clients' until its packages reached them late.
        ShellSleep(kDedicatedSleepMs);
    }
    // The quit command leaves the game state as it is, so the game frame ends the program as the
    // menu frame does once the fade is opaque (also on a dedicated server, which has no menu frames).
    if (g_bQuitting && g_screenFade.getColor() == CColorFade::kOpaqueBlack)
        ExitProgram();
}

// ---- hover, panels, voices ----

void SetHoverObject(int32_t x, int32_t y, km::_OBJECT** slot)
{
    const FrameHooks::Units& units = GetFrameHooks().units;
    km::_OBJECT* found = units.findClickableObjectAt ? units.findClickableObjectAt(x, y) : nullptr;
    km::_OBJECT* previous = *slot;
    *slot = found;
    // The slot already holds the new object when the handlers run. The old object's leave handler
    // comes before the new one's enter handler, and an unchanged object gets neither.
    if (found == previous)
        return;
    if (previous && previous->pfnMouseLeave)
        previous->pfnMouseLeave(previous);
    if (found && found->pfnMouseEnter)
        found->pfnMouseEnter(found);
}

// Takes a new target without a jump from one content to another. From rest it is shown at once and
// fades in; when another triple is fully shown, that one fades out first and update brings in the
// new one.
void CTripleFade::setTarget(int16_t a, int16_t b, int16_t c)
{
    const InfoTriple next{a, b, c};
    if (next == target)
        return;
    target = next;
    switch (sState) {
    case IDLE:
        shown = target;
        sState = FADING_IN;
        counter.period = kFadeMs;
        break;
    case SHOWN:
        sState = FADING_OUT;
        counter.period = kFadeMs;
        break;
    case FADING_IN: {
        const int32_t reached = counter.position < 0 ? 0 : counter.position;
        sState = FADING_OUT;
        counter.period = kFadeMs - std::min(reached, kFadeMs);
        break;
    }
    // A fade-out under way is left to finish: only the target changed, and update picks up the
    // latest one at the end. Returning here also keeps the counter from restarting.
    default:
        return;
    }
    counter.position = 0;
    counter.looped = false;
}

// Moves the fade on when its counter completes a period. A change from one triple to another goes
// through a full fade-out with the old content, then a fade-in with the new. One call makes at
// most one such step, however long the frame.
void CTripleFade::update(int32_t ms)
{
    if (counter.advance(ms) == 0)
        return;
    if (sState == FADING_IN) {
        sState = SHOWN;
    } else if (sState == FADING_OUT) {
        sState = IDLE;
        // A target whose first value is 0 means nothing to show, so the panel stays idle after
        // fading out.
        if (target.a != 0) {
            shown = target;
            sState = FADING_IN;
            counter.period = kFadeMs;
            counter.position = 0;
            counter.looped = false;
        }
    }
}

float CTripleFade::alpha() const
{
    // Clamped to 0 to 1, as the counter's position can be negative before it has started. A
    // quarter of the way through a fade-in gives 0.25.
    const float progress = counter.period > 0
                               ? std::fmin(1.0f, std::fmax(0.0f, static_cast<float>(counter.position) /
                                                                     static_cast<float>(kFadeMs)))
                               : 1.0f;
    switch (sState) {
    case SHOWN:
        return 1.0f;
    case FADING_IN:
        return progress;
    case FADING_OUT:
        return std::fmax(0.0f,
                         static_cast<float>(counter.period - counter.position) / static_cast<float>(kFadeMs));
    default:
        return 0.0f;
    }
}

bool PlayWeightedSound(int32_t kind, int32_t index)
{
    // Guards the index into kVoiceSetBase. Kind 2 with index 3 asks for set 43.
    if (kind < 1 || kind > 3)
        return false;
    const FrameHooks::Data& data = GetFrameHooks().data;
    const WeightedSoundSet* set =
        data.weightedSoundSet ? data.weightedSoundSet(kVoiceSetBase[kind] + index) : nullptr;
    if (!set)
        return false;
    // Only positive weights count, here and in the search below, or the two would disagree.
    // Weights 5, 0 and 3 sum to 8: picks 0 to 4 take the first sound and 5 to 7 the third.
    int32_t sum = 0;
    for (int32_t i = 0; i < 10; ++i)
        if (set->weight[i] > 0)
            sum += set->weight[i];
    // A set without any positive weight has nothing to play, and the remainder below would divide
    // by zero.
    if (sum <= 0)
        return false;
    // Machines that load no voices (a dedicated server, "nosound") draw nothing here: the pick must
    // not come from the game's sequence.
    const int32_t pick = km::DrawRand() % sum;
    int32_t running = 0;
    for (int32_t i = 0; i < 10; ++i) {
        if (set->weight[i] <= 0)
            continue;
        running += set->weight[i];
        if (running > pick) {
            s_currentSound = set->sound[i];
            GetShellSound().play(s_currentSound);
            return true;
        }
    }
    return false;
}

// -1 stands for no voice picked so far, in which case the sound service is not asked.
bool IsCurrentSoundPlaying()
{
    return s_currentSound >= 0 && GetShellSound().isPlaying(s_currentSound);
}

// Runs its work only when the 1000-tick counter turns over, not in every frame. The queue is left
// alone while a voice plays, so voices do not talk over each other.
void VoiceQueueStep(int32_t frameMs)
{
    if (!s_voiceCounter.isStarted())
        s_voiceCounter.init(1000, true);
    if (s_voiceCounter.advance(frameMs) == 0)
        return;
    CEventDispatcher& events = GetEventDispatcher();
    const bool playing = IsCurrentSoundPlaying();
    if (!playing) {
        // If any voice of kinds 1 to 4 waits, all waiting ones of kinds 5 to 7 are thrown away.
        // Doing this once is enough, hence the break.
        for (int32_t urgent : {4, 2, 3, 1}) {
            if (events.isQueued(EVENT_VOICE, Prefix(urgent))) {
                for (int32_t minor : {5, 6, 7})
                    events.removeQueued(EVENT_VOICE, Prefix(minor));
                break;
            }
        }
        for (int32_t kind : {5, 1, 3, 2, 4})
            events.dropDuplicates(EVENT_VOICE, Prefix(kind));
        // Takes a single voice event, so the others wait for a later turn.
        events.processOne(EVENT_VOICE);
    }
    // The state was read before the queue ran, so a voice started in this step lowers effects and
    // music at the next turn if it still plays. The first turn that finds it finished sets both
    // factors back to 1.
    if (playing != s_voicePlaying) {
        GetShellSound().setDuckFactors(playing ? kDuckEffects : 1.0f, playing ? kDuckMusic : 1.0f);
        s_voicePlaying = playing;
    }
}

// ---- object tables ----

void FreeShellObjects()
{
    // Each number is set to -1 after its object is freed, so a second call frees nothing twice.
    for (int16_t& number : g_sShellObjects) {
        if (number != -1)
            km::FreeObject(number, km::gObjectList, km::gObjectPool);
        number = -1;
    }
}

void ResetObjectTables()
{
    // The shell's objects are freed while the list and pool that hold them still stand; afterwards
    // their numbers would mean nothing.
    FreeShellObjects();
    km::InitObjectStore();
}

void ClearObjectTables()
{
    FreeShellObjects();
    km::DeleteAllObjects();
    for (km::CObjectList*& list : s_shellScratch) {
        if (!list)
            list = km::CObjectList::create(km::kMainObjects, 0);
        // A lock left over from earlier use is taken off first, so the call below can claim the
        // list afresh.
        list->flags &= ~km::CObjectList::Locked;
        km::LockAndClearObjectPtrs(__LINE__, list, __FILE__);
    }
}

// ---- start-up ----

void InstallMainLoop()
{
    // Connects services and frame hooks, then only stores functions for later; no frame runs
    // during the installation.
    ConnectShellServicesToSubsystems();
    ConnectFrameHooksToSubsystems();
    ShellEventHooks& events = GetShellEventHooks();
    events.gameControl = ProcessGameControlCommand;
    events.keyCommand = ProcessKeyCommand;
    StartupHooks& startup = GetStartupHooks();
    startup.initLoadScript = InitLoadScript;
    startup.runMainLoop = [] {
        // Every step the frames go through is filled by now: the empty ones are named once.
        if (const std::string empty = EmptySeamSlotsLine(km::CheckObjectHooks().empty()); !empty.empty())
            log_printf("%s", empty.c_str());
        RunMainLoop();
        // Only a program without its exit sequence gets here: keep what the logs hold.
        log_flush();
        log_netFlush();
        // The script contexts go last, after the loop has ended and the logs are written out.
        DestroyGameScriptContexts();
    };
}

// Puts the loop's flags, timers and voice state back to their start values. A new static variable
// in the loop needs a line here too, or one test's state reaches the next.
void ResetMainLoopForTests()
{
    bAppActive = 1;
    bConsoleOpen = false;
    bDebuggerOpen = false;
    developerUnlockCount = 0;
    g_bSkipRestOfFrame = 0;
    g_bQuitting = 0;
    g_lLevelStartWait = 0;
    g_bForceGUI = 0;
    g_bUserInteraction = 1;
    gChatMode = 0;
    g_bFirstMenuFrame = true;
    g_bMapDisplay = false;
    g_bTimedNotice = false;
    g_fLoadingPulse = 255.0f;
    g_InfoPanels[0] = CTripleFade{};
    g_InfoPanels[1] = CTripleFade{};
    g_pHoverObject = nullptr;
    // The numbers are only forgotten; unlike FreeShellObjects this gives no object back to the
    // store.
    for (int16_t& number : g_sShellObjects)
        number = -1;
    s_loopStartMs = 0;
    s_lastLoopMs = -1;
    s_loopEnded = false;
    s_introPending = true;
    s_scriptsStarted = false;
    s_listenerAcc = 0;
    s_gameListenerAcc = 0;
    s_miniMapAcc = 0;
    s_pulseAcc = 0;
    s_pulseRising = false;
    s_lastDedicatedRefresh = -1e18;
    s_lastMenuStepMs = -1;
    s_lastCameraX = INT32_MIN;
    s_lastCameraY = INT32_MIN;
    s_menuUpdateLine.reset();
    s_menuUpdateRequested = false;
    s_voiceCounter = km::_cyclicCounter{};
    s_voicePlaying = false;
    s_currentSound = -1;
}

// The main window and its procedures: routing by mode, the input, sizing and activation handlers,
// the display-mode switch and the debugger overlays.
#include "app/MainWindow.h"

#include "app/AppMain.h"
#include "app/CommandLine.h"
#include "app/GameExit.h"
#include "gfx/DisplayModeList.h"
#include "gfx/GfxEngine.h"
#include "kmgen_lib/csb.h"
#include "platform/Clipboard.h"
#include "platform/EventSource.h"
#include "platform/KeyState.h"
#include "services/EventDispatcher.h"
#include "services/GameClock.h"
#include "services/GameSpeed.h"
#include "services/KeyBindings.h"
#include "services/Log.h"
#include "services/MouseInput.h"
#include "zaririvo_lib/ScriptDebugViews.h"

#include <exception>

namespace pf = platform;

// Receives the main window's messages and turns them into GUI keys, modifier bits, mouse map
// positions, display-mode commands and debugger input. MainWndProc sends live messages to a small
// playback handler while a replay runs; otherwise it records them if asked and routes them by
// dedicated mode and g_sGameState. The menu and game handlers both run CommonInputHandler first
// for shared state, then offer the message to the debugger views, and use the platform default
// only if nobody claimed it. Other parts of the program are reached through the hooks table, whose
// entries may be empty.
platform::WindowHandle hMainWnd = nullptr;
// Client size from the last size message; it is zero until one arrives and can be zero again for a
// minimised window.
int32_t lClientWidth = 0;
int32_t lClientHeight = 0;
bool bInSizeMove = false;
int32_t bAppActive = 1;
int16_t debugObjectNr = 0;
// Map position under the mouse, refreshed by mouse-move messages only, so scrolling the camera
// with a still mouse leaves the old value.
int16_t g_sMouseMapX = 0;
int16_t g_sMouseMapY = 0;
// Must be true while recorded messages are passed to MainWndProc; otherwise they would be taken
// for live input and end in ReplayPlaybackProc.
bool g_bReplayFeedingInput = false;

// The dedicated server's procedure (DedicatedWindow.cpp).
intptr_t DedicatedWndProc(pf::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
intptr_t CommonInputHandler(pf::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

namespace {

constexpr const char kClassName[] = "kmGameClass";
constexpr const char kTitle[] = "Tarvok v1.06";
constexpr const char kDedicatedTitle[] = "Tarvok v1.06 - ded.Server";
constexpr int32_t kCommandDisplayMode = 31;
// Type number at the head of each recorded input, written before the message itself.
constexpr int16_t kReplayInputType = 2000;
constexpr int32_t kEscapeKeyAction = 653; // the key command that runs the menu script's Escape
// Has to match the cases of ViewAt (0 to 5) and the Ctrl+1 to Ctrl+6 range in
// DebuggerViews_dispatch.
constexpr int32_t kViewCount = 6;

MainWindowHooks s_hooks;
// The first activation in full screen after start-up only clears this; later ones check the device.
bool s_firstActivation = true;
// Kept while the debugger is closed, so stepping with Tab goes on from the view focused last.
int32_t s_currentView = 0;

// An empty hook counts as a "no", so the window also works before the other parts have filled
// their hooks.
bool Ask(const std::function<bool()>& f)
{
    return f && f();
}

bool Dedicated()
{
    return GetCommandLine().lDedicated != 0;
}

// The view of a debugger index: 0 source, 1 threads, 2 script files, 3 stack, 4 expressions, 5 console.
km::_txtWnd* ViewAt(int32_t index)
{
    switch (index) {
    case 0: return g_DebuggerViews.source;
    case 1: return g_DebuggerViews.threads;
    case 2: return g_DebuggerViews.scriptFiles;
    case 3: return g_DebuggerViews.stack;
    case 4: return g_DebuggerViews.expressions;
    case 5: return g_pConsoleView;
    default: return nullptr;
    }
}

// False when the view is absent, has no input object, or its input does not take the message.
bool ViewHandles(km::_txtWnd* view, pf::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    return view && view->getInput() && view->getInput()->handleMessage(window, message, wParam, lParam);
}

// Posts the switch as a game control command instead of calling SwitchDisplayMode in the middle of
// a window message. The reader has to take the fields in exactly this order: command, full screen,
// width, height, last.
void PostDisplayModeCommand(bool fullScreen, int32_t width, int32_t height, bool last)
{
    km::_datastream data(16);
    data.writeLong(kCommandDisplayMode);
    data.writeBool(fullScreen);
    data.writeLong(width);
    data.writeLong(height);
    data.writeBool(last);
    GetEventDispatcher().post(EVENT_GAME_CONTROL, data);
}

void RecordReplayInput(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    // Only the low 16 bits of wParam are kept (a wheel's delta is lost), as replays store them.
    km::_datastream data(12);
    // The record is 2 + 4 + 2 + 4 = 12 bytes: type, message, low half of wParam, low 32 bits of
    // lParam. A wParam of 0x00780004 is stored as 4. Changing a width or the order would make
    // existing replays unreadable.
    data.writeShort(kReplayInputType);
    data.writeLong(static_cast<int32_t>(message));
    data.writeShort(static_cast<int16_t>(wParam & 0xFFFF));
    data.writeLong(static_cast<int32_t>(lParam));
    if (s_hooks.replayRecordInput)
        s_hooks.replayRecordInput(data.getBuffer(), data.getPos());
}

// The F-keys of the source view: it takes the key as if it had the keyboard.
void PassToSourceView(pf::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    km::_txtWnd* source = g_DebuggerViews.source;
    if (!source)
        return;
    // The active flag is lent for this one message and taken back only if the view did not have it
    // before, so the focus chosen by DebuggerViews_focus stays as it was. bDebuggerOpen is not
    // asked, so the keys reach the view with the debugger closed as well.
    const bool hadFocus = (source->getFlags() & km::TXTF_ACTIVE) != 0;
    source->setFlags(km::TXTF_ACTIVE);
    ViewHandles(source, window, message, wParam, lParam);
    if (!hadFocus)
        source->clearFlags(km::TXTF_ACTIVE);
}

// Sends the modifier bits as they stand at the call. CommonInputHandler posts a key before its
// switch updates them, so the press of Shift itself arrives without the Shift bit.
void PostGuiKey(int32_t key)
{
    if (s_hooks.guiPostKeyDown)
        s_hooks.guiPostKeyDown(key, modifierKeys);
}

void PostGuiChar(int32_t character)
{
    if (s_hooks.guiPostChar)
        s_hooks.guiPostChar(character, modifierKeys);
}

void Paste(pf::WindowHandle window)
{
    std::string text;
    if (!pf::ClipboardGetText(text))
        return;
    const bool overlay = bDebuggerOpen || bConsoleOpen;
    // Read as unsigned so that bytes above 127 stay positive: 0xE4 is sent as 228, not as -28.
    // With an overlay open the characters go through the message queue and reach the views by
    // DebuggerViews_dispatch; without one they go straight to the GUI.
    for (unsigned char c : text) {
        if (overlay)
            pf::PostWindowMessage(window, pf::kMessageChar, c, 0);
        else
            PostGuiChar(c);
    }
}

void ToggleFullScreenByKeyboard()
{
    g_bFullScreen = !g_bFullScreen;
    // A reference to the stored record, not a copy: the reset below changes the settings
    // themselves. The flag is flipped first, since it decides which of the two records is used.
    VideoSettings& mode = g_bFullScreen ? g_VideoSettingsFullScreen : g_VideoSettingsWindow;
    // A size the adapter does not offer: the whole record goes back to the defaults (1024 x 768).
    if (g_bFullScreen && !displayModes_isVideoModeValid(g_pDisplayModes, 0, mode.lWidth, mode.lHeight, -1))
        mode = VideoSettings{};
    PostDisplayModeCommand(g_bFullScreen, mode.lWidth, mode.lHeight, true);
    // The toggle is pressed with Alt held. Clearing the bits keeps a release that gets lost during
    // the switch from leaving a modifier stuck.
    modifierKeys = 0;
}

// Keeps bAppActive current and, in full screen, holds the cursor in the window while the program
// is active. A device that needs a reset is rebuilt here on return to the program. The dedicated
// server skips all of it, so its bAppActive stays 1.
void ActivationHandler(pf::WindowHandle window, uintptr_t active)
{
    if (Dedicated())
        return;
    bAppActive = static_cast<int32_t>(active);
    if (active) {
        // In a window, activation changes nothing but the flag: the cursor stays free and the
        // device is not checked.
        if (!g_bFullScreen)
            return;
        pf::ConfineCursorToWindow(window);
        if (s_firstActivation)
            s_firstActivation = false;
        else if (Ask(s_hooks.deviceNeedsReset))
            SwitchDisplayMode(window, g_bFullScreen, g_VideoSettingsFullScreen, true);
        return;
    }
    if (g_bFullScreen)
        pf::ConfineCursorToWindow(nullptr);
    // Keys released while another program has the focus send no message here, so held modifiers
    // would otherwise stay set.
    modifierKeys = 0;
}

// Returns 1 for a message it has dealt with and 0 for the rest. Activation gives 0 although it is
// handled, so the menu and game handlers test for that message themselves.
intptr_t SizingHandler(pf::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    switch (message) {
    case pf::kMessageSize:
        // The low word is the width and the high word the height: lParam 0x03000400 gives 1024 x
        // 768.
        lClientWidth = static_cast<uint16_t>(lParam & 0xFFFF);
        lClientHeight = static_cast<uint16_t>((lParam >> 16) & 0xFFFF);
        log_printf("(i) [WM] size\n");
        if (wParam == pf::kSizeRestored)
            log_printf("(i) [WM] restored\n");
        if (wParam == pf::kSizeMaximized) {
            log_printf("(i) [WM] maximized\n");
            PostDisplayModeCommand(g_bFullScreen, lClientWidth, lClientHeight, false);
        }
        return 1;
    case pf::kMessageClose:
        GameExit();
        return 1;
    case pf::kMessageActivateApp:
        ActivationHandler(window, wParam);
        return 0;
    case pf::kMessageEnterSizeMove:
        // The size messages of a drag only update the client size; the mode command follows once,
        // when the drag ends, so the device is not rebuilt at every step.
        bInSizeMove = true;
        return 1;
    case pf::kMessageExitSizeMove:
        log_printf("(i) [WM] EXITSIZEMOVE\n");
        bInSizeMove = false;
        // A minimised window has no size to switch to.
        if (lClientWidth > 0 && lClientHeight > 0 && !pf::IsAppWindowMinimized(window))
            PostDisplayModeCommand(g_bFullScreen, lClientWidth, lClientHeight, true);
        return 1;
    default:
        return 0;
    }
}

intptr_t MenuStateProc(pf::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    // Runs before any early return, because modifier bits, client size and bAppActive have to
    // follow the messages even when a debugger view takes them afterwards.
    const intptr_t common = CommonInputHandler(window, message, wParam, lParam);
    if (message == pf::kMessageActivateApp)
        return 0;
    if (DebuggerViews_dispatch(window, message, wParam, lParam))
        return 0;
    // The menu polls no game keys: Escape reaches the menu script as the game's key set sends it,
    // so it leaves a sub-screen.
    if (message == pf::kMessageKeyDown && wParam == pf::VK_ESCAPE && !bDebuggerOpen && !bConsoleOpen)
        GetEventDispatcher().postInts(EVENT_KEY_COMMAND, kEscapeKeyAction, 0, 0);
    // Tested only now: a message claimed by the common handler is still offered to the views and
    // the Escape rule, and only the platform default is left out.
    if (common)
        return 0;
    return pf::DefaultWindowMessage(window, message, wParam, lParam);
}

// Claims all key presses and releases, so in the game none of them reach the platform default.
intptr_t GameKeyHandler(uint32_t message, uintptr_t wParam)
{
    switch (message) {
    case pf::kMessageKeyDown:
    case pf::kMessageSysKeyDown: {
        const auto key = static_cast<int32_t>(wParam);
        // For letters and digits the virtual key code equals the ASCII character, which is why the
        // key can be passed to the bindings as a char. Other keys, and letters without a binding,
        // go on to the debug key hook.
        const bool letterOrDigit = (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9');
        if (letterOrDigit && IsDeveloperModeUnlocked() &&
            g_KeyBindings.dispatch(static_cast<char>(key), static_cast<int32_t>(modifierKeys)))
            return 1;
        if (s_hooks.debugKeyCommand)
            s_hooks.debugKeyCommand(message, wParam);
        return 1;
    }
    case pf::kMessageKeyUp:
    case pf::kMessageSysKeyUp:
        return 1;
    default:
        return 0;
    }
}

intptr_t GameStateProc(pf::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    // Chat comes before everything else: a message it takes changes no modifier bit and reaches
    // neither the views nor the key bindings.
    if (s_hooks.chatHandleKey && s_hooks.chatHandleKey(message, wParam))
        return 0;
    const intptr_t common = CommonInputHandler(window, message, wParam, lParam);
    if (message == pf::kMessageActivate || message == pf::kMessageActivateApp)
        return 0;
    if (DebuggerViews_dispatch(window, message, wParam, lParam))
        return 0;
    const intptr_t keys = GameKeyHandler(message, wParam);
    if (keys || common)
        return 0;
    return pf::DefaultWindowMessage(window, message, wParam, lParam);
}

// Live messages while a replay plays back: only the window, Escape, speed, pause and full screen.
intptr_t ReplayPlaybackProc(pf::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (SizingHandler(window, message, wParam, lParam))
        return 1;
    // Read from the keyboard, not from modifierKeys: live messages skip CommonInputHandler here,
    // so those bits follow the replay's recorded input instead.
    const bool shift = pf::IsVirtualKeyDown(pf::VK_SHIFT);
    if (message == pf::kMessageKeyDown) {
        switch (wParam) {
        case pf::VK_ESCAPE:
            ProcessEscapeKey();
            return 1;
        case 'V':
            SetGameSpeed(shift ? -1 : 1);
            break;
        case 'P':
            if (shift) {
                // Shift+P asks for a single step and leaves g_bPaused alone; P without Shift
                // toggles the pause.
                g_bSingleStep = true;
                break;
            }
            g_bPaused = !g_bPaused;
            // Works on the new pause state. Pausing passes false when user interaction is off,
            // resuming passes true when it is on, and the other two combinations leave the buttons
            // alone.
            if (g_bPaused && !Ask(s_hooks.userInteractionEnabled))
                mouse_resetButtons(false);
            else if (!g_bPaused && Ask(s_hooks.userInteractionEnabled))
                mouse_resetButtons(true);
            g_KeyBindings.dispatch('P', 0);
            break;
        default:
            break;
        }
    } else if (message == pf::kMessageSysKeyDown && wParam == pf::VK_RETURN) {
        g_bFullScreen = !g_bFullScreen;
        // Switches at once instead of posting a command as ToggleFullScreenByKeyboard does, and
        // takes the stored size without asking the display mode list.
        SwitchDisplayMode(window, g_bFullScreen, g_bFullScreen ? g_VideoSettingsFullScreen : g_VideoSettingsWindow,
                          true);
        if (s_hooks.refreshTerrainCache)
            s_hooks.refreshTerrainCache();
        modifierKeys = 0;
    }
    return pf::DefaultWindowMessage(window, message, wParam, lParam);
}

intptr_t RoutedProc(pf::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    // Asked before the game state, so a dedicated server uses its own procedure whatever state it
    // is in. States other than the menu range and the game get the platform default.
    if (Dedicated())
        return DedicatedWndProc(window, message, wParam, lParam);
    if (g_sGameState >= 0 && g_sGameState <= GAMESTATE_MENU)
        return MenuStateProc(window, message, wParam, lParam);
    if (g_sGameState == GAMESTATE_GAME)
        return GameStateProc(window, message, wParam, lParam);
    return pf::DefaultWindowMessage(window, message, wParam, lParam);
}

} // namespace

// Returns the live table, so each part can fill in its own entries at start-up. The code here
// checks an entry before calling it, so unset ones are simply skipped.
MainWindowHooks& GetMainWindowHooks()
{
    return s_hooks;
}

// The part of the input that menu and game share. A result of 1 only tells the caller to leave out
// the platform default; it does not stop the caller's own handling of the message.
intptr_t CommonInputHandler(pf::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    intptr_t result = mouse_handleMessage(message, wParam, window, lParam);
    // Joined with |= so that both handlers see the message, whatever the first one answered.
    result |= SizingHandler(window, message, wParam, lParam);
    // Alt is polled at every message, so its bit corrects itself even if its own press or release
    // was never delivered. Shift and Ctrl are followed by their messages alone.
    if (pf::IsVirtualKeyDown(pf::VK_MENU))
        modifierKeys |= km::MODKEY_ALT;
    else
        modifierKeys &= ~static_cast<uint32_t>(km::MODKEY_ALT);
    // Taken before the switch, so the Ctrl+Tab that opens or closes an overlay is still treated by
    // the state before the press.
    const bool overlay = bDebuggerOpen || bConsoleOpen;
    const auto key = static_cast<int32_t>(wParam);

    switch (message) {
    case pf::kMessageSetCursor:
        pf::ShowSystemCursor(false);
        return pf::DefaultWindowMessage(window, message, wParam, lParam);
    case pf::kMessageKeyDown:
        if (!overlay) {
            // The characters of the press follow as their own messages.
            const pf::WindowMessage* current = pf::CurrentWindowMessage();
            // The message being handled need not be the one last taken from the queue, for
            // instance when a replay feeds it. Translating the wrong one would produce another
            // key's characters, so an equal message is rebuilt from the arguments.
            if (current && current->message == message && current->wParam == wParam) {
                pf::TranslateKeyMessage(*current);
            } else {
                pf::WindowMessage rebuilt;
                rebuilt.window = window;
                rebuilt.message = message;
                rebuilt.wParam = wParam;
                rebuilt.lParam = lParam;
                pf::TranslateKeyMessage(rebuilt);
            }
            PostGuiKey(key);
        }
        switch (key) {
        case pf::VK_TAB:
            // Each Ctrl+Tab moves one step round the ring: closed, debugger, console, closed. Ctrl
            // must have been pressed first, as its bit comes from its own key message.
            if ((modifierKeys & km::MODKEY_CTRL) && IsDeveloperModeUnlocked()) {
                if (bDebuggerOpen) {
                    bDebuggerOpen = false;
                    bConsoleOpen = true;
                } else if (bConsoleOpen) {
                    bConsoleOpen = false;
                } else {
                    bDebuggerOpen = true;
                }
            }
            break;
        case pf::VK_SHIFT:
            modifierKeys |= km::MODKEY_SHIFT;
            break;
        case pf::VK_CONTROL:
            modifierKeys |= km::MODKEY_CTRL;
            break;
        case pf::VK_END:
        case pf::VK_HOME:
        case pf::VK_LEFT:
        case pf::VK_UP:
        case pf::VK_RIGHT:
        case pf::VK_DOWN:
        case pf::VK_DELETE:
            // The GUI sees these once: on the general path without an overlay, here with one.
            if (overlay)
                PostGuiKey(key);
            break;
        case 'V':
            if (modifierKeys & km::MODKEY_CTRL)
                Paste(window);
            break;
        // F5, F10 and F11. F10 stands again under the system keys, because the platform can
        // deliver it as either kind.
        case pf::VK_F1 + 4:
        case pf::VK_F10:
        case pf::VK_F1 + 10:
            PassToSourceView(window, message, wParam, lParam);
            break;
        default:
            break;
        }
        return 1;
    case pf::kMessageKeyUp:
        if (key == pf::VK_SHIFT)
            modifierKeys &= ~static_cast<uint32_t>(km::MODKEY_SHIFT);
        else if (key == pf::VK_CONTROL)
            modifierKeys &= ~static_cast<uint32_t>(km::MODKEY_CTRL);
        return 1;
    case pf::kMessageChar:
        if (!overlay)
            PostGuiChar(key);
        break;
    case pf::kMessageSysKeyDown:
        // Posted even with an overlay open, unlike plain keys. The result stays what the mouse and
        // sizing handlers gave, so in the menu a system key can still reach the platform default.
        PostGuiKey(key);
        switch (key) {
        case pf::VK_RETURN:
            ToggleFullScreenByKeyboard();
            break;
        case pf::VK_SHIFT:
            modifierKeys |= km::MODKEY_SHIFT;
            break;
        case pf::VK_CONTROL:
            modifierKeys |= km::MODKEY_CTRL;
            break;
        case pf::VK_MENU:
            modifierKeys |= km::MODKEY_ALT;
            break;
        case pf::VK_F10:
            PassToSourceView(window, message, wParam, lParam);
            break;
        default:
            break;
        }
        break;
    case pf::kMessageSysKeyUp:
        if (key == pf::VK_SHIFT)
            modifierKeys &= ~static_cast<uint32_t>(km::MODKEY_SHIFT);
        else if (key == pf::VK_CONTROL)
            modifierKeys &= ~static_cast<uint32_t>(km::MODKEY_CTRL);
        else if (key == pf::VK_MENU)
            modifierKeys &= ~static_cast<uint32_t>(km::MODKEY_ALT);
        result = 1;
        break;
    case pf::kMessageMouseMove:
        // Camera position plus the mouse's place on the screen: camera 300 and mouse 40 give map
        // position 340. The sum is cut to 16 bits.
        g_sMouseMapX = static_cast<int16_t>(km::CameraPositionX + MouseState.sX);
        g_sMouseMapY = static_cast<int16_t>(km::CameraPositionY + MouseState.sY);
        return 1;
    default:
        break;
    }
    return result;
}

// Leaves hMainWnd and the platform's main window set on success. On false the start-up has no
// window to go on with; the reason has been reported or logged.
bool CreateMainWindow()
{
    const bool dedicated = Dedicated();
    // Without a display the game would run unseen until killed: say what runs without one.
    if (!dedicated && !pf::HeadlessRequested() && !pf::HasWindowDisplay()) {
        ReportStartupError("no display for the game's window; without one run the dedicated server "
                           "(-ds:<session name>, Ctrl+C ends it), a tool mode (-sc:<script file>, --help lists "
                           "them) or set KM_HEADLESS=1");
        return false;
    }
    // The class has to exist before the window is created, since it ties the window to MainWndProc
    // by its name.
    pf::RegisterWindowClass(MainWndProc, nullptr, kClassName);
    pf::WindowHandle window = nullptr;
    if (dedicated) {
        window = pf::CreateAppWindow(kDedicatedTitle, kClassName, g_Settings.lScreenPosX, g_Settings.lScreenPosY,
                                     480, 480, pf::WindowVisible | pf::WindowResizable, 0);
    } else {
        // Starts small and without a frame; SetWindowedStyle is what adds the frame and the stored
        // window size.
        window = pf::CreateAppWindow(kTitle, kClassName, 0, 0, 320, 240, pf::WindowVisible | pf::WindowBorderless,
                                     0);
    }
    if (!window) {
        log_printf("[E] the main window could not be created\n");
        return false;
    }
    hMainWnd = window;
    pf::SetMainWindow(window);
    return true;
}

intptr_t MainWndProc(pf::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    // Messages can arrive while CreateAppWindow is still running, before it has returned the
    // handle, so the first message sets it.
    if (!hMainWnd)
        hMainWnd = window;
    if (Ask(s_hooks.replayPlaying) && !g_bReplayFeedingInput)
        return ReplayPlaybackProc(window, message, wParam, lParam);
    // Recorded before routing, so the replay holds the message even if a handler swallows it or
    // throws.
    if (Ask(s_hooks.replayRecording))
        RecordReplayInput(message, wParam, lParam);
    try {
        return RoutedProc(window, message, wParam, lParam);
    } catch (...) {
        // The crash report must be seen: out of full screen, out of the way.
        SetWindowedStyle(false, window);
        pf::ShowAppWindow(window, false);
        // Passed on unchanged: this level only clears the screen and does not recover from the
        // error.
        throw;
    }
}

// Frees the device, changes the window, then builds the device for the new size. Returns false
// only if the device could not be made; without an engine it changes just the window and returns
// true.
bool SwitchDisplayMode(pf::WindowHandle window, bool fullScreen, const VideoSettings& mode, bool adjustStyle)
{
    CGfxEngine* engine = s_hooks.gfxEngine ? s_hooks.gfxEngine() : nullptr;
    // The device goes first, as it presents into the window that is about to change; init below
    // makes it anew with the window's presenter.
    if (engine)
        engine->free();
    if (adjustStyle)
        SetWindowedStyle(fullScreen, window);
    // Full screen covers the desktop at its own size; the frames of the mode are scaled into it.
    pf::SetAppWindowFullScreen(window, fullScreen);
    bool ok = true;
    if (engine) {
        const int32_t r = engine->init(pf::GetAppWindowPresenter(window), fullScreen, mode.lWidth, mode.lHeight,
                                       static_cast<int16_t>(mode.lSkipFrames), 0, mode.lVsync != 0,
                                       static_cast<int16_t>(mode.lBitDepth), 3);
        ok = r >= 0;
        if (!ok)
            log_printf("[E] the graphics device could not be made in %d x %d\n", mode.lWidth, mode.lHeight);
    }
    // These hooks run even when the device could not be made, so they must cope with that state.
    if (s_hooks.afterDisplayModeChange)
        s_hooks.afterDisplayModeChange();
    if (s_hooks.refreshTerrainCache)
        s_hooks.refreshTerrainCache();
    // The existence check comes first because the menu's reload hook hands its manager pointer on
    // as it is.
    if (Ask(s_hooks.guiExists) && s_hooks.guiReloadResolutionImages)
        s_hooks.guiReloadResolutionImages(mode.lWidth, mode.lHeight);
    return ok;
}

// Does nothing for full screen or a null window. Full screen is left before the frame, size and
// position are set, so that they apply to the normal window.
void SetWindowedStyle(bool fullScreen, pf::WindowHandle window)
{
    if (fullScreen || !window)
        return;
    pf::SetAppWindowFullScreen(window, false);
    pf::SetAppWindowFramed(window, true);
    pf::ResizeAppWindow(window, g_VideoSettingsWindow.lWidth, g_VideoSettingsWindow.lHeight);
    pf::MoveAppWindow(window, 0, 0);
    pf::ShowAppWindow(window, true);
}

void DebuggerViews_focus(int32_t index)
{
    if (!bDebuggerOpen)
        return;
    // All six views must exist before focus moves; the loops below use them without a check.
    for (int32_t i = 0; i < kViewCount; ++i)
        if (!ViewAt(i))
            return;
    // -1 means next and -2 previous, both wrapping: from 5, next is (5 + 1) % 6 = 0; from 0,
    // previous is (0 + 5) % 6 = 5. Adding 5 instead of subtracting 1 keeps the value from going
    // negative.
    if (index == -1)
        index = (s_currentView + 1) % kViewCount;
    else if (index == -2)
        index = (s_currentView + kViewCount - 1) % kViewCount;
    if (index < 0 || index >= kViewCount)
        return;
    // Cleared on every view first, so exactly one of the six is active afterwards.
    for (int32_t i = 0; i < kViewCount; ++i)
        ViewAt(i)->clearFlags(km::TXTF_ACTIVE);
    s_currentView = index;
    ViewAt(index)->setFlags(km::TXTF_ACTIVE);
}

intptr_t DebuggerViews_dispatch(pf::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (!bDebuggerOpen && !bConsoleOpen)
        return 0;
    // Focus moves before the message is handed out, so the newly active view sees this same key.
    // Tab counts only without Ctrl, since Ctrl+Tab has just switched the overlay itself.
    if (bDebuggerOpen && message == pf::kMessageKeyDown) {
        const bool ctrl = (modifierKeys & km::MODKEY_CTRL) != 0;
        if (wParam == pf::VK_TAB && !ctrl)
            DebuggerViews_focus((modifierKeys & km::MODKEY_SHIFT) ? -2 : -1);
        else if (ctrl && wParam >= '1' && wParam <= '6')
            DebuggerViews_focus(static_cast<int32_t>(wParam - '1'));
    }
    UpdateConsoleViewThread();
    intptr_t result = ViewHandles(g_pConsoleView, window, message, wParam, lParam) ? 1 : 0;
    if (bDebuggerOpen) {
        // No early exit: each view gets the message even if another has taken it, and the result
        // is 1 if at least one did.
        for (km::_txtWnd* view : {static_cast<km::_txtWnd*>(g_DebuggerViews.stack),
                                  static_cast<km::_txtWnd*>(g_DebuggerViews.threads),
                                  static_cast<km::_txtWnd*>(g_DebuggerViews.source),
                                  static_cast<km::_txtWnd*>(g_DebuggerViews.scriptFiles),
                                  static_cast<km::_txtWnd*>(g_DebuggerViews.expressions)})
            result |= ViewHandles(view, window, message, wParam, lParam) ? 1 : 0;
    }
    return result;
}

// Drops the hooks as well, so whoever filled them, such as InstallMainMenuShellHooks, has to run
// again. The full-screen flag and the stored video settings are not touched.
void ResetMainWindowState()
{
    hMainWnd = nullptr;
    lClientWidth = lClientHeight = 0;
    bInSizeMove = false;
    bAppActive = 1;
    bDebuggerOpen = bConsoleOpen = false;
    developerUnlockCount = 0;
    debugObjectNr = 0;
    g_sMouseMapX = g_sMouseMapY = 0;
    g_bReplayFeedingInput = false;
    g_DebuggerViews = ScriptDebuggerViews{};
    modifierKeys = 0;
    s_firstActivation = true;
    s_currentView = 0;
    s_hooks = MainWindowHooks{};
}

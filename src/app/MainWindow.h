// The game's one window: its creation, the procedure that routes every message by mode (replay,
// dedicated server, menu, game), the display-mode switch and the debugger overlays.
#pragma once
#include "kmgen_lib/ShellServices.h"
#include "platform/Window.h"
#include "services/Settings.h"
#include "services/ShellState.h"

#include <cstdint>
#include <functional>
#include <string>

namespace km {
class CFont;
class _mrb;
class _txtWnd;
} // namespace km
class CGfxEngine;
class CDbgConsoleView;
class CDbgSourceView;
class CDbgThreadsView;
class CDbgScriptFilesView;
class CDbgStackView;
class CDbgExpressionsView;

// Window state (main thread only).
extern platform::WindowHandle hMainWnd;
// Bit 0 Ctrl, bit 1 Alt, bit 2 Shift (km::MODKEY_*); the text windows read the same word.
inline uint32_t& modifierKeys = km::ModifierKeyState;
// The display mode in force is g_bFullScreen; the two mode records are g_VideoSettingsFullScreen
// and g_VideoSettingsWindow (Settings.h).
extern int32_t lClientWidth;
extern int32_t lClientHeight;
extern bool bInSizeMove;
extern int32_t bAppActive;
// The object the object-info window shows, 0 to 8191.
extern int16_t debugObjectNr;
// The mouse's map position: the view origin plus the mouse position.
extern int16_t g_sMouseMapX;
extern int16_t g_sMouseMapY;
// True while the replay player feeds a recorded message back through MainWndProc.
extern bool g_bReplayFeedingInput;


// What the window code calls of subsystems it does not own. An empty member is a subsystem that
// is not there: its step does nothing (and answers "no").
// Filled by InstallMainWindow (app/MainWindowSetup.cpp), ConnectDebugViews (app/DebugViews.cpp),
// ConnectGameMouse (app/GameMouse.cpp), InstallMainMenuShellHooks (app/MainMenuConnect.cpp),
// InstallLevelServices (app/LevelServices.cpp).
struct MainWindowHooks
{
    // The main-menu GUI manager.
    std::function<void(int32_t key, uint32_t modifiers)> guiPostKeyDown;
    std::function<void(int32_t character, uint32_t modifiers)> guiPostChar;
    std::function<bool()> guiExists;
    std::function<void(int32_t width, int32_t height)> guiReloadResolutionImages;
    std::function<void()> guiDelete;
    // The chat input line: true when it took the message.
    std::function<bool(uint32_t message, uintptr_t wParam)> chatHandleKey;
    std::function<void()> chatDeleteInput;
    // Replays.
    std::function<bool()> replayPlaying;
    std::function<bool()> replayRecording;
    std::function<void(const uint8_t* bytes, int32_t length)> replayRecordInput;
    // The flag that enables the player's orders (client user interaction).
    std::function<bool()> userInteractionEnabled;
    // The developer keys.
    std::function<void(uint32_t message, uintptr_t key)> debugKeyCommand;
    // The graphics engine the display mode applies to.
    std::function<CGfxEngine*()> gfxEngine;
    // True when the graphics device was lost or asks for a reset.
    std::function<bool()> deviceNeedsReset;
    // After the device was made again: the engine's game callback, the mini map, the vertex pools.
    std::function<void()> afterDisplayModeChange;
    // Re-renders the terrain block cache at the view origin when one is set.
    std::function<void()> refreshTerrainCache;
    // The dedicated server's Escape: the session's socket is open, and the level ends.
    std::function<bool()> sessionSocketOpen;
    std::function<void()> endLevelAfterLeaving;
    // The statistics of the dedicated window.
    std::function<int32_t()> framesPerSecond;
    std::function<int32_t()> liveObjectCount;
    std::function<int32_t()> sightObjectCount;
    std::function<int32_t()> queuedRouteRequests;
    // The debug windows' rasters (16-bit cells), null while there is none.
    std::function<km::_mrb*()> addMapGrid;
    std::function<km::_mrb*()> routeMapGrid;
    // The type name of an item data base row.
    std::function<std::string(int16_t row)> typeName;
};
MainWindowHooks& GetMainWindowHooks();

// Makes the window code the start-up's window, graphics, console view (and, when nothing else
// provides it, dedicated session) steps, and connects it to the session, the chat, the crash
// report and the dedicated log. The program calls it before AppMain.
void InstallMainWindow();

// Registers "kmGameClass" and creates the main window: the dedicated server's framed 480 x 480
// window at "ScreenPosX"/"ScreenPosY", else the 320 x 240 game window. False when it could not be
// created.
bool CreateMainWindow();
intptr_t MainWndProc(platform::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Makes the graphics device again in the given mode; adjustStyle gives the window its frame first.
bool SwitchDisplayMode(platform::WindowHandle window, bool fullScreen, const VideoSettings& mode,
                       bool adjustStyle);
// The windowed frame and the window record's size; nothing for full screen.
void SetWindowedStyle(bool fullScreen, platform::WindowHandle window);

// Focuses one debugger view (0 source, 1 threads, 2 script files, 3 stack, 4 expressions,
// 5 console); -1 the next, -2 the previous one. Nothing unless the debugger is open with all six.
void DebuggerViews_focus(int32_t index);
// Offers a message to the open overlay's views; non-zero when one took it.
intptr_t DebuggerViews_dispatch(platform::WindowHandle window, uint32_t message, uintptr_t wParam,
                                intptr_t lParam);

// The dedicated window's statistics block, as painted.
std::string DedicatedStatisticsText();
// Writes what the dedicated window shows on a terminal: the log text that is new since the last
// call, and the statistics block when at least 10 s passed since it was last written (nowMs on
// the platform clock). Returns what it wrote.
std::string DedicatedConsoleOutput(uint32_t nowMs);

// The three debug windows of the dedicated server (null while closed; never on a headless
// display).
enum class DebugWindow { RouteMap, AddMap, ObjectInfo };
platform::WindowHandle GetDebugWindow(DebugWindow which);
// The object-info window's text, and its keys: numpad + and - step the object (modulo 8192).
std::string ObjectInfoText();
bool ObjectInfoKey(uintptr_t key);

// Back to the start values: no window, no overlay, no modifier, no hooks (tests).
void ResetMainWindowState();
void ResetDedicatedWindowForTests();

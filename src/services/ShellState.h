// The shell's state that scripts and subsystems read and set: the game control command codes, the
// running level's names, the level-start wait, the forced GUI, the console and debugger overlays
// with the script debugger's views and target, developer mode and the display-mode list. The
// program's top owns what acts on them (app/GameControl.h, MainLoop.h, MainWindow.h).
#pragma once
#include <cstdint>
#include <string>

class CDisplayModeList;
class CScriptDebugTarget;
class CDbgConsoleView;
class CDbgSourceView;
class CDbgThreadsView;
class CDbgScriptFilesView;
class CDbgStackView;
class CDbgExpressionsView;

// Game control commands: class-0 events that start, stop, load, save and quit between frames.
enum GameControlCode : int32_t {
    GCC_STARTMAP = 1,
    GCC_STARTMAP_SESSION = 2,
    GCC_STOPSESSION = 3,
    GCC_LOADGAME = 10,
    GCC_LOADGAME_ALT = 11,
    GCC_QUIT = 20,
    GCC_GFXENGINE_INIT = 30,
    GCC_GFXENGINE_SWITCHFS = 31,
    GCC_PAUSE = 32,
    GCC_SETSPEED = 33,
    GCC_KILLSESSION = 34,
    GCC_LEAVESESSION = 35,
    GCC_RESTARTMAP = 36,
    GCC_STOREGAME = 37,
    GCC_MAINMENUGUI = 38,
    GCC_SHOWWINDOW = 40,
    GCC_HIDEWINDOW = 41,
    GCC_SETSCRIPTTIME = 50,
    GCC_DUMPSCRIPT = 51,
};

// The running level's name and its map display name; empty while no level runs (the level start
// sets them).
extern std::string g_strLevelName;
extern std::string g_strMapDisplayName;

extern int32_t g_lLevelStartWait; // from level start until the level script's initend
extern uint8_t g_bForceGUI;       // the main-menu GUI shows over the running game

// At most one overlay is open: the debugger (console and the five views) or the console alone.
extern bool bDebuggerOpen;
extern bool bConsoleOpen;
// Raised by the developer-unlock key action; letters, digits and the overlay key work once it
// reaches the threshold.
extern int16_t developerUnlockCount;
constexpr int16_t kDeveloperUnlockThreshold = 3;
bool IsDeveloperModeUnlocked();

// The script debugger's five views; the debugger's creation fills them and clears them again.
struct ScriptDebuggerViews
{
    CDbgSourceView* source = nullptr;
    CDbgThreadsView* threads = nullptr;
    CDbgScriptFilesView* scriptFiles = nullptr;
    CDbgStackView* stack = nullptr;
    CDbgExpressionsView* expressions = nullptr;
};
extern ScriptDebuggerViews g_DebuggerViews;
// The console view "dbgConsole" (CreateConsoleView).
extern CDbgConsoleView* g_pConsoleView;
// The script debugger's target while the debugger exists, else null.
CScriptDebugTarget* GetScriptDebugTarget();
void SetScriptDebugTarget(CScriptDebugTarget* target);

// The display-mode list, made by the start-up when absent (not enumerated until the normal start).
extern CDisplayModeList* g_pDisplayModes;

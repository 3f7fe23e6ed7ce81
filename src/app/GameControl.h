// Game control commands: class-0 events that start, stop, load, save and quit between frames.
#pragma once
#include <cstdint>
#include <string>

namespace km {
class _datastream;
}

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

// The class-0 handler. Every argument is read checked: a payload that is short or malformed is
// dropped with one "[W]" line and changes nothing. Always 0.
int32_t ProcessGameControlCommand(int32_t eventClass, km::_datastream& data);
// Ends the running level; false (and nothing done) when none runs.
bool EndLevel();
// Back to game state 10 with the menu's mouse callbacks.
void EnterMenuState();
// The debug windows' level end: sounds, session, view, object tables, level objects, menu
// script, caches and overlays, then the menu state.
void EndLevelForDebugWindows();

// A save name from a script as "savegames\\<name>": relative, inside the folder "savegames" (an
// optional leading "savegames\\" is accepted). False for anything else.
bool ConfineSaveGameName(const char* name, std::string& confined);

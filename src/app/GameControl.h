// Game control commands: class-0 events that start, stop, load, save and quit between frames.
#pragma once
#include "services/ShellState.h"

#include <cstdint>
#include <string>

namespace km {
class _datastream;
}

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

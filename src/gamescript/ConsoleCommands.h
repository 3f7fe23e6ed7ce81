// The developer console's commands: listings, console window control, running a script file,
// formatted printing, data base and sound reloads, debug switches, breakpoints, the main window
// and operating-system commands.
#pragma once
#include "gamescript/GameScriptBinding.h"

#include <string>

GAME_SCRIPT_CALLBACK(gsf_con_info);
GAME_SCRIPT_CALLBACK(gsf_con_setlines);
GAME_SCRIPT_CALLBACK(gsf_con_setmaxlines);
GAME_SCRIPT_CALLBACK(gsf_con_showcmds);
GAME_SCRIPT_CALLBACK(gsf_con_showmembers);
GAME_SCRIPT_CALLBACK(gsf_con_clear);
GAME_SCRIPT_CALLBACK(gsf_con_exit);
GAME_SCRIPT_CALLBACK(gsf_con_execscript);
GAME_SCRIPT_CALLBACK(gsf_cprint);
GAME_SCRIPT_CALLBACK(gsf_dbgHasIdbChanged);
GAME_SCRIPT_CALLBACK(gsf_dbgreloadidb);
GAME_SCRIPT_CALLBACK(gsf_dbgHasTdbChanged);
GAME_SCRIPT_CALLBACK(gsf_dbgreloadtdb);
GAME_SCRIPT_CALLBACK(gsf_dbgreloadsounds);
GAME_SCRIPT_CALLBACK(gsf_dbgsetvar);
GAME_SCRIPT_CALLBACK(gsf_dbggetvar);
GAME_SCRIPT_CALLBACK(gsf_dbgsetbreakMs);
GAME_SCRIPT_CALLBACK(gsf_dbgsetbreak);
GAME_SCRIPT_CALLBACK(gsf_dbggotoLine);
// Defined beside the model loader, whose argument forms it shares.
GAME_SCRIPT_CALLBACK(gsf_dbgReloadG3D);
GAME_SCRIPT_CALLBACK(gsf_wndActivate);
GAME_SCRIPT_CALLBACK(gsf_system);


// The most characters cprint writes; the rest of a longer text is cut.
constexpr size_t kConsolePrintMax = 16383;
// The rule line under the headings of the console's listings and its banner.
constexpr const char kConsoleRuleLine[] = "----------------------------------------\n";

// Writes a text of any length to the game log in pieces that fit its lines.
void LogLongText(const std::string& text);

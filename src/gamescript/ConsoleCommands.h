// The developer console's commands: listings, console window control, running a script file,
// formatted printing, data base and sound reloads, debug switches, breakpoints, the main window
// and operating-system commands.
#pragma once
#include "zaririvo_lib/ScriptFunctionTable.h"

#include <string>

#define CONSOLE_COMMAND(name)                                                                                \
    bool name(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)

CONSOLE_COMMAND(gsf_con_info);
CONSOLE_COMMAND(gsf_con_setlines);
CONSOLE_COMMAND(gsf_con_setmaxlines);
CONSOLE_COMMAND(gsf_con_showcmds);
CONSOLE_COMMAND(gsf_con_showmembers);
CONSOLE_COMMAND(gsf_con_clear);
CONSOLE_COMMAND(gsf_con_exit);
CONSOLE_COMMAND(gsf_con_execscript);
CONSOLE_COMMAND(gsf_cprint);
CONSOLE_COMMAND(gsf_dbgHasIdbChanged);
CONSOLE_COMMAND(gsf_dbgreloadidb);
CONSOLE_COMMAND(gsf_dbgHasTdbChanged);
CONSOLE_COMMAND(gsf_dbgreloadtdb);
CONSOLE_COMMAND(gsf_dbgreloadsounds);
CONSOLE_COMMAND(gsf_dbgsetvar);
CONSOLE_COMMAND(gsf_dbggetvar);
CONSOLE_COMMAND(gsf_dbgsetbreakMs);
CONSOLE_COMMAND(gsf_dbgsetbreak);
CONSOLE_COMMAND(gsf_dbggotoLine);
// Defined beside the model loader, whose argument forms it shares.
CONSOLE_COMMAND(gsf_dbgReloadG3D);
CONSOLE_COMMAND(gsf_wndActivate);
CONSOLE_COMMAND(gsf_system);

#undef CONSOLE_COMMAND

// The most characters cprint writes; the rest of a longer text is cut.
constexpr size_t kConsolePrintMax = 16383;
// The rule line under the headings of the console's listings and its banner.
constexpr const char kConsoleRuleLine[] = "----------------------------------------\n";

// Writes a text of any length to the game log in pieces that fit its lines.
void LogLongText(const std::string& text);

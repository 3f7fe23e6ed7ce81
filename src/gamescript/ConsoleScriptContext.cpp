// The console context's registrations.
#include "gamescript/ConsoleScriptContext.h"

#include "gamescript/ConsoleCommands.h"
#include "gamescript/GameScriptBinding.h"

namespace {

// Maps console command names to their callbacks and adds them to a script context's function table
// while that context is being constructed. The same constant table is what consoleRows hands out,
// so the rows a caller sees and the commands registered come from one source. A new command needs
// a row here and a callback declared in ConsoleCommands.h.
constexpr GameFunctionRow kConsole[] = {
    {"con_info", gsf_con_info, false},
    {"con_setlines", gsf_con_setlines, false},
    {"con_setmaxlines", gsf_con_setmaxlines, false},
    {"con_showcmds", gsf_con_showcmds, false},
    {"con_showmembers", gsf_con_showmembers, false},
    {"con_clear", gsf_con_clear, false},
    {"con_exit", gsf_con_exit, false},
    {"con_execscript", gsf_con_execscript, false},
    {"cprint", gsf_cprint, false},
    {"dbgHasIdbChanged", gsf_dbgHasIdbChanged, false},
    {"dbgreloadidb", gsf_dbgreloadidb, false},
    {"dbgHasTdbChanged", gsf_dbgHasTdbChanged, false},
    {"dbgreloadtdb", gsf_dbgreloadtdb, false},
    {"dbgreloadsounds", gsf_dbgreloadsounds, false},
    {"dbgsetvar", gsf_dbgsetvar, false},
    {"dbggetvar", gsf_dbggetvar, false},
    {"dbgsetbreakMs", gsf_dbgsetbreakMs, false},
    {"dbgsetbreak", gsf_dbgsetbreak, false},
    {"dbggotoLine", gsf_dbggotoLine, false},
    {"dbgReloadG3D", gsf_dbgReloadG3D, false},
    {"wndActivate", gsf_wndActivate, false},
    {"system", gsf_system, false},
};

} // namespace

std::span<const GameFunctionRow> CConsoleScriptContext::consoleRows()
{
    return kConsole;
}

CConsoleScriptContext::CConsoleScriptContext()
{
    // The base constructor has already run, so these rows go in after its registrations, in table
    // order.
    for (const GameFunctionRow& row : kConsole)
        functionTable.add(row.name, row.callback, row.returnsFloat);
}

CConsoleScriptContext::~CConsoleScriptContext() = default;

// The console context's registrations.
#include "gamescript/ConsoleScriptContext.h"

#include "gamescript/GameScriptBinding.h"

namespace {

#define PH &GamePlaceholder<FAM_CONSOLE>

constexpr GameFunctionRow kConsole[] = {
    {"con_info", PH, false},         {"con_setlines", PH, false},    {"con_setmaxlines", PH, false},
    {"con_showcmds", PH, false},     {"con_showmembers", PH, false}, {"con_clear", PH, false},
    {"con_exit", PH, false},         {"con_execscript", PH, false},  {"cprint", PH, false},
    {"dbgHasIdbChanged", PH, false}, {"dbgreloadidb", PH, false},    {"dbgHasTdbChanged", PH, false},
    {"dbgreloadtdb", PH, false},     {"dbgreloadsounds", PH, false}, {"dbgsetvar", PH, false},
    {"dbggetvar", PH, false},        {"dbgsetbreakMs", PH, false},   {"dbgsetbreak", PH, false},
    {"dbggotoLine", PH, false},      {"dbgReloadG3D", PH, false},    {"wndActivate", PH, false},
    {"system", PH, false},
};

#undef PH

} // namespace

std::span<const GameFunctionRow> CConsoleScriptContext::consoleRows()
{
    return kConsole;
}

CConsoleScriptContext::CConsoleScriptContext()
{
    for (const GameFunctionRow& row : kConsole)
        functionTable.add(row.name, row.callback, row.returnsFloat);
}

CConsoleScriptContext::~CConsoleScriptContext() = default;

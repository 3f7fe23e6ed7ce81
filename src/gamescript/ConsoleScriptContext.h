// The context of the developer console and the menu script: the game context plus the console's
// commands.
#pragma once
#include "gamescript/GameScriptContext.h"

class CConsoleScriptContext : public CGameScriptContext
{
public:
    CConsoleScriptContext();
    ~CConsoleScriptContext() override;

    // The console's commands in registration order, after every game registration.
    static std::span<const GameFunctionRow> consoleRows();
};

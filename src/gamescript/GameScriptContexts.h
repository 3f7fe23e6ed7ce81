// The program's five script contexts, made and destroyed in a fixed order, and their linking.
#pragma once
#include "gamescript/ConsoleScriptContext.h"
#include "gamescript/GameScriptContext.h"

// Null until CreateGameScriptContexts and again after DestroyGameScriptContexts.
extern CGameScriptContext* g_loadScript;
extern CConsoleScriptContext* g_menuScript;
extern CConsoleScriptContext* g_consoleScript;
extern CConsoleScriptContext* g_serverIdleScript;
extern CScriptContext* g_gameScript;

// Makes the contexts in the order load, menu, console, server idle, game, and adds the include
// folder "Scripts\\include" to the game, console and load contexts. Does nothing when they exist.
void CreateGameScriptContexts();
// Destroys them children first (game, menu), then server idle, console and load.
void DestroyGameScriptContexts();

// Makes the main thread of the console context (of the server idle context for the game script
// on a dedicated server) the parent of the menu and game contexts. False, and nothing linked,
// when that context has no main thread yet.
bool LinkGameScriptContexts(bool dedicatedServer);

// The shell's script contexts (load, menu, console, game with its debugger), the key commands and
// the intro videos.
#pragma once
#include "services/ShellState.h"

#include <cstdint>
#include <string>

namespace km {
class _datastream;
}
class CScriptContext;
class CScriptDebugTarget;
class CScriptThread;

bool InitLoadScript();
bool InitMenuScript(bool startMain);
bool InitConsoleScript(bool skipInit);
bool InitGameScript(const char* levelFilePath);
// Whether the level at `levelFilePath` ("Levels\\<id>") with its script setting `levelScript` could
// take the saved script state at the stream's position: the script is compiled and takes the state
// in contexts of their own, so the running game's scripts stay as they are. False with the reason.
bool CheckGameScriptState(const char* levelFilePath, const std::string& levelScript, km::_datastream& state,
                          std::string& reason);
void ResetGameScript();
void CreateScriptDebugger();
void DestroyScriptDebugger();
// The views' count of the game script's debugger (0 or 5); its target is GetScriptDebugTarget
// (services/ShellState.h).
int32_t GetScriptDebuggerViewCount();
// The dummy parent of the forced game script variant.
CScriptContext* GetDummyParentScript();
// A thread that runs for the whole program in a context carrying the game's registrations: a
// plain context hung below it (the level script, the "rf" start script) calls game functions.
CScriptThread* GameRegistrationsThread();

// The class-50 handler: the low 16 bits of the payload's first value are the action.
int32_t ProcessKeyCommand(int32_t eventClass, km::_datastream& data);
// The developer-unlock action counts developerUnlockCount (MainWindow.h) up to its threshold,
// which opens the console and unlocks developer mode.

void PlayIntroVideos();
// Plays one video; returns the play time it ended at (past the length, or past it after Escape).
int32_t PlayIntroVideo(const char* file);
constexpr int32_t kIntroEscapeAfterMs = 1000;

// Back to the start values (tests).
void ResetShellScriptsForTests();

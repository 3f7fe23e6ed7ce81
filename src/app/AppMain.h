// The program's start-up: the process-wide preparations, the command line, the logs, settings,
// data bases, window, graphics and load script, then the main loop.
#pragma once
#include "kmgen_lib/_cyclicCounter.h"
#include "services/ShellState.h"
#include "services/StartupHooks.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CDisplayModeList;

// Game state: 10 outside a game (menus, loading), 30 in a game.
constexpr int16_t GAMESTATE_MENU = 10;
constexpr int16_t GAMESTATE_GAME = 30;
extern int16_t g_sGameState;


// Frame counters: the client's view report every 500 ms, and the 40-ms counter whose wraps in a
// frame the world tick reads. Both loop from position 0.
extern km::_cyclicCounter g_ccClientViewReport;
extern km::_cyclicCounter g_ccFrame40;

// Reads the registry value "Path" of the installation; when it is empty and neither "Debug.exe"
// nor "Tarvok_fast.exe" lies in the program's folder, writes that folder as the value.
void CheckInstallPathValue(const std::string& programFolder);

// The whole start-up: returns 1 when a tool mode ran or a step failed; does not return once the
// main loop runs. The arguments come without the program's name.
int AppMain(const std::string& programPath, const std::vector<std::string>& arguments);
// True when the program is ready for the main loop; false after a tool mode or a failed step.
bool InitApplication(const std::vector<std::string>& arguments);
// AppMain up to the main loop: the game ready for it (true) in the program's folder, or with
// inProgramFolder false in the current folder (a program that runs the game inside its own
// process, frame by frame).
bool PrepareApplication(const std::string& programPath, const std::vector<std::string>& arguments,
                        bool inProgramFolder);

// One "[E] start-up: <text>" line in the log and on stderr, for a step that fails and knows why
// (the start-up then adds no line of its own for that step).
void ReportStartupError(const char* text);

// The dedicated server's log window: formats with printf rules into 2000 bytes, appends to the
// dedicated log and redraws the window. Callers check the dedicated flag first.
void ShowProgressText(const char* format, const char* text);
void ShowProgressValue(const char* format, int32_t value);
void ShowProgressValues(const char* format, int32_t a, int32_t b);
// The window's redraw and message pump after each line; installed by the window code.
void SetProgressRedraw(std::function<void()> redraw);

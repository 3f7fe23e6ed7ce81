// The one way out of the program, the Escape key of a replay and the console view.
#pragma once
#include <functional>
#include <string>

namespace km {
class CFont;
}

// What the exit sequence releases of subsystems it does not own; an empty member is skipped.
// Filled by InstallGameDataStartupSteps (app/GameDataSteps.cpp), ConnectFrameHooksToSubsystems
// (app/FrameHooksConnect.cpp).
struct GameExitHooks
{
    std::function<void()> clearUnitVoices;
    std::function<void()> clearPartyVoices;
    std::function<void()> deleteAllObjects;
    // The named resource lists of graphics, fonts and 3D graphics.
    std::function<void()> clearGfxResources;
    std::function<void()> unloadDynamicGfx;
    std::function<void()> unloadStandardGfx;
    std::function<void()> unloadStandard3dGfx;
    std::function<void()> deleteRouteMap;
    std::function<void()> deleteAddMap;
    // The caches of the graphics engine (Escape during a replay): pure gfx and min tiles.
    std::function<void()> clearGfxCaches;
    // Game state 10 with the menu's mouse callbacks.
    std::function<void()> enterMenuState;
    // The font the console view writes with.
    std::function<km::CFont*(const char* name)> findFont;
    // Ends the process; std::exit by default (tests record the code instead).
    std::function<void(int code)> endProcess;
};
GameExitHooks& GetGameExitHooks();

// Releases everything in a fixed order, logging each step, and ends the process with the exit
// code (0 for every normal end; a start-up that fails in the first frames gives 1). A second call
// while the first runs (a close or a signal during the exit) returns at once.
void GameExit(int exitCode = 0);
bool IsGameExiting();
// "<program folder>/savegames/q0.sg".
std::string QuickSaveFilePath();

// Escape during a replay: stops the game through command 3 and goes back to the menu's state and
// sound; a recorded Escape that the replay feeds back only posts the command.
void ProcessEscapeKey();
// Menu music back in, the other streams out, the volume factors and fades back to the settings.
void RestoreMenuSound();
// (Re)creates the console view on the debug console's script context with the font "fnt_small".
bool CreateConsoleView();
// Deletes the console view (exit, tests).
void DeleteConsoleView();
// Typed lines run on the console script's main thread, which a restart of that script replaces.
void UpdateConsoleViewThread();

// Lets GameExit run again (tests).
void ResetGameExitForTests();

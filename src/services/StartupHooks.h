// The start-up steps other subsystems own: the program's start runs them in its order, each
// subsystem installs its own before the start.
#pragma once
#include <functional>

// Start-up steps that belong to subsystems which install them when they exist. A step left empty
// stops a normal start with an "[E]" line naming it (steps before the command line is read stop
// the start right after it, so the tool modes still run). Bool steps report success.
// Filled by InstallMainWindow (app/MainWindowSetup.cpp), InstallShellStartupSteps
// (app/StartupSteps.cpp), InstallMainMenuShellHooks (app/MainMenuConnect.cpp),
// InstallGameDataStartupSteps (app/GameDataSteps.cpp), InstallMainLoop (app/MainLoop.cpp),
// InstallLevelStartupSteps (map/LevelList.cpp).
struct StartupHooks
{
    // Before the command line is read.
    std::function<void()> installFrameElementCreator; // text elements of the layout-frame mark-up
    std::function<void()> updatePartyColors;          // shade and dark colours of parties 0 to 8
    std::function<void()> buildLevelList;             // "Levels\\", sorted by name
    // After the logs are open.
    std::function<void()> resetParties;               // the 9 party records
    std::function<void()> connectObjRefListener;      // the object references hear the game script
    std::function<bool()> createMainWindow;
    std::function<bool(bool fullScreen)> startGraphicsEngine;
    std::function<void()> bindTileSetSlots;
    std::function<bool()> initLoadScript;             // "Load_AtAppStart" of "scripts\\loadGfx.script"
    std::function<void()> installShadowRoutine;
    std::function<void()> clearSpriteTables;
    std::function<void()> restoreMainWindow;
    std::function<bool()> loadStandardGraphics;       // graphics, fonts, then the 3D graphics
    std::function<void()> prepareEngineForFrames;     // object sprite routine, clip, texel biases
    std::function<void()> installMenuMouseCallbacks;
    std::function<bool()> hostDedicatedSession;       // "dedicated session", 4 players, port -1
    std::function<void()> createConsoleView;          // "dbgConsole" on the console's context
    std::function<void()> runMainLoop;                // never returns once installed
};
StartupHooks& GetStartupHooks();

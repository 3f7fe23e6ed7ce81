// The program fills the services' seams from its subsystems here.
#pragma once

// The shell's network and sound sides from the program's session and sound manager (the
// program's start-up).
void ConnectShellServicesToSubsystems();
// The frame steps whose owners exist (main menu, window code, exit sequence, data loading); the
// program's InstallMainLoop calls it.
void ConnectFrameHooksToSubsystems();
// The object render pass in the game frame, the game view it places objects in, and the shell's
// answers to the selection overlays.
void ConnectObjectRendering();
// The developer's views over the game view (the resource network links of switch 528).
void ConnectDebugViews();
// The frame steps' `gfx` group on the primary graphics engine.
void ConnectGfxFrameSteps();
// The camera, scrolling, centring and the cut-scene bars in the game frame and for the object model.
void ConnectGameView();
// The script library's events and the graphics sub-API's log lines go through the dispatcher
// (class-20 strings).
void ConnectEventDispatcherServices();
// The game log panels and the conversation panel in the game frame, the clean-up, save games and
// the font-size keys.
void ConnectGameLogPanels();
// The HUD's type popups in the game frame, the order menu's frames and the unit info icons of the
// rich text.
void ConnectHudPanels();
// Makes the interface object that draws the unit info panel (its draw routine is the one of
// handler slot 144), unless the interface list holds one already.
void CreateInfoPanelObject();

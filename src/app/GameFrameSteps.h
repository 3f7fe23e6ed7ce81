// The game frame's view steps around the world tick: the game view in its drawing order, the map
// shapes' vertex pools, the highlights, the fog of war, the mini map, the party and music update,
// the client's view report and the developer command file.
#pragma once
#include <cstdint>
#include <functional>

// The whole game view inside the frame's scene: map view at the camera, terrain, highlighted main
// objects, debug panel, fog of war, group highlight and cut-scene bars.
void RenderGameView();
// Debug flag 0x40: only the map-shape objects, through the pipe, on a dark screen.
void RenderGameFramePipe();

// Pools 1 ("VCP_MAPSHAPE_STATIC") and 2 ("VCP_MAPSHAPE_DYNAMIC") sized for the level's map
// shapes, which are built into them. Nothing while no map is loaded.
void CreateMapShapePools();
// Each pool's vertex counters at the top of the screen.
void DrawVertexPoolStats();
// The HUD objects and the mission-timer banner.
void DrawHudObjects();
// A box around the objects of g_lHighlightGoid.
void DrawGroupHighlight();
// Discs at (x, y) of radius r for each of count points of three floats.
void DrawPointMarkers(int32_t count, const float* points);

// The selection (or with none the object under the mouse, its selection group or command group)
// drawn highlighted for the main objects' pass, and cleared after it.
void HighlightSelection();
void UnhighlightSelection();
void DrawFogOfWarStep();

// The party records advance; the music turns tense while the local party is under attack.
void UpdatePartiesAndMusic();
// A client tells the host which part of the map it shows (message 221).
void SendClientViewRect();
// Runs and deletes "cmd.script" of the working folder, checked once a second while developer mode
// is unlocked.
void RunCommandFile();
// The fog overlay and the tiles of the mini map, every 6000 ms of game time.
void RefreshMiniMap();
// The level's mini map: its rasters, its picture of the map, its tiles and its fog.
void CreateLevelMiniMap();

// What later parts of the program do when the HUD panel changes: the file transfers end, and mode
// 6 hands the mouse to the captured mode's callbacks.
// Filled by ConnectGameFrameSteps (app/GameFrameSteps.cpp).
struct GameViewHooks
{
    std::function<void()> fileTransferCleanup;
    std::function<void()> enterCapturedMouse;
};
GameViewHooks& GetGameViewHooks();

// The HUD panel's mode (1 to 6), its x position and the state byte the slides show.
extern int32_t g_lHudPanelMode;
extern int32_t g_lHudPanelX;
extern uint8_t g_ucHudPanelState;
// Sets the HUD panel's mode (1 to 6): its place, offset and icon, and its two slides' targets.
void SetHudPanelMode(int32_t mode);

// Fills the game frame's view steps and the level start's mini map (the program's start-up).
void ConnectGameFrameSteps();
// Counters and flags back to their start (tests).
void ResetGameFrameStepsForTests();

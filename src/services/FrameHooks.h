// The steps of the frames and the game control commands that belong to other areas of the program.
//
// Shared seam: each area fills its own group once it exists (usually where it installs its start-up
// step). A step left empty is skipped: the frame goes on without it and nothing pretends to have
// drawn or loaded. Tests put recording fakes here and check the order of the steps.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

class CScriptContext;
class CScriptDebugTarget;
namespace km {
struct _OBJECT;
class CFont;
} // namespace km

// The eight values of a graphics restart (command 30). The window handle that scripts pass first
// is never used: the engine restarts on the main window.
struct GfxEngineInitRequest
{
    bool fullScreen = false;
    int32_t width = 0;
    int32_t height = 0;
    int32_t value5 = 0;
    int32_t value6 = 0;
    bool value7 = false;
    int32_t value8 = 0;
};

// An info panel's triple: object type row, party and a third value; (0, 0, 0) shows nothing.
struct InfoTriple
{
    int16_t a = 0;
    int16_t b = 0;
    int16_t c = 0;
    bool operator==(const InfoTriple&) const = default;
};

// Ten (weight, sound id) pairs of one weighted voice set.
struct WeightedSoundSet
{
    int16_t weight[10] = {};
    int16_t sound[10] = {};
};

// Filled by ConnectFrameHooksToSubsystems (app/FrameHooksConnect.cpp) and the Connect steps it
// calls; each group names its own. services/SeamCheck.h lists every slot.
struct FrameHooks
{
    // The main window and the debug windows (window code).
    // Filled by InstallMainWindow (app/MainWindowSetup.cpp) and ConnectFrameHooksToSubsystems.
    struct Window
    {
        // Offers a key message to the open modeless dialogs; true when one took it.
        // No owner yet (services/SeamCheck.cpp says why).
        std::function<bool(uint32_t message, uintptr_t wParam, intptr_t lParam)> offerKeyToDialogs;
        // GameExit: ends the process in the program; in tests it returns.
        std::function<void()> gameExit;
        // Commands 40 and 41: show (raise and focus) or hide the main window.
        std::function<void(bool show)> showMainWindow;
        // Command 30: frees the graphics engine and starts it again on the main window with the
        // values, then the object sprite routine and the mini map; false when it failed.
        std::function<bool(const GfxEngineInitRequest&)> restartGraphicsEngine;
        // Command 31 (SwitchDisplayMode): restarts the graphics on the main window with the
        // full-screen video settings, the full-screen byte and the switch flag.
        std::function<void(bool fullScreen, bool switchFlag)> switchDisplayMode;
        // The debug console view draws itself on the layer.
        std::function<void(int32_t layer)> drawConsoleView;
        // The debugger owner of the game script is registered with (non-null) or removed from
        // (null) the debug console.
        std::function<void(CScriptDebugTarget*)> setConsoleDebugTarget;
        // The font of the debug text windows (the script debugger's views).
        std::function<km::CFont*()> debugFont;
    } window;

    // The graphics engine's frame (pipe, scene, fills) and the screen size.
    // Filled by ConnectGfxFrameSteps (app/GfxFrameSteps.cpp).
    struct Gfx
    {
        // Begins the pipe and a scene and clips to the screen.
        std::function<void()> beginMenuFrame;
        // Ends the scene, flushes, ends the pipe, unlocks the caches, replays and resets the pipe.
        std::function<void()> endMenuFrame;
        // The game frame's pipe and scene: every drawing of a game frame is recorded between these
        // two and replayed into one scene when the frame ends (a draw outside a scene fails).
        std::function<void()> beginGameFrame;
        // Ends the scene and the pipe, collects and sorts the deferred min tiles, replays the pipe
        // and finishes the layers.
        std::function<void()> endGameFrame;
        // Fills the whole screen with the colour in the draw mode (110 black fill, 113 blend).
        std::function<void(uint32_t colour, int32_t drawMode)> fillScreen;
        // Releases every pure-gfx cache texture (before a GUI manager goes).
        std::function<void()> clearCaches;
        // The intro video's 1024 x 1024 texture and its target: true when it could be made.
        std::function<bool()> openIntroVideoTarget;
        std::function<void()> closeIntroVideoTarget;
    } gfx;

    // The game view: rendering, camera, command file and the in-game frame steps.
    // Filled by ConnectGameFrameSteps (app/GameFrameSteps.cpp), ConnectGameView
    // (app/GameViewConnect.cpp), ConnectGameMouse (app/GameMouse.cpp) and InstallMapRenderPass
    // (map/MapRenderPass.cpp).
    struct View
    {
        std::function<void()> runCommandFile;             // a pending "cmd.script"
        std::function<void()> renderGameFramePipe;        // debug flag 0x40
        std::function<void(bool on)> setRecordDrawnRects; // engine flag bit 31
        std::function<void()> reportClientView;           // a client, every 500 ms
        std::function<void()> updatePartiesAndMusic;
        std::function<void()> applyCameraToView;
        std::function<void()> followSelection;
        std::function<void()> refreshFogOfWar;
        std::function<void(int32_t ms)> cinescopeStep;
        std::function<void()> cinescopeReset;
        std::function<bool()> cinescopeOut; // the bars are out, no instant bars
        std::function<void()> edgeScrollStep;
        std::function<void(int32_t dx, int32_t dy)> scrollView; // key actions 4096-4099
        std::function<void(int32_t x, int32_t y)> centerView;
        // Before the game frame's pipe opens (not while the level start waits): what renders into
        // textures of its own, as the terrain blocks that scrolled in or changed.
        std::function<void()> prepareGameView;
        // The whole game view in its order, inside the game frame's scene: map view at the camera,
        // caches, terrain, objects, fog, highlights, bars.
        std::function<void()> renderGameView;
        std::function<void()> endOfFrameEngineWork; // viewer, flush, pool discards
        std::function<void()> refreshMiniMap;       // every 6000 ms of game time
        std::function<void()> refreshTerrainCache;  // the whole block cache at the camera
    } view;

    // The pointer layer and the HUD.
    // Filled by ConnectHudPanels (app/HudPanelsConnect.cpp), ConnectPointerDrawing
    // (app/PointerDrawing.cpp), ConnectSelection (app/GameMouse.cpp), ConnectGameFrameSteps and
    // ConnectFrameHooksToSubsystems.
    struct Hud
    {
        std::function<void()> drawVersionText;
        std::function<void()> drawResourceInfo; // the object under the mouse
        std::function<void(int32_t panel, int32_t x, const InfoTriple& shown, float alpha)> drawInfoPanel;
        std::function<void()> drawIllustrations;
        std::function<void()> drawReplayFeedback;
        std::function<void()> drawDestinationMarkers;
        std::function<void()> drawHudObjects;
        std::function<void()> drawGameScreen;
        // The object text box: its mouse test and its drawing, after the pointer.
        std::function<void()> drawObjectTextBox;
        std::function<void()> updateMouseCursor; // no owner yet (services/SeamCheck.cpp)
        // The first selected object's queued orders as dotted paths (while the append key is held).
        std::function<void()> drawCommandQueueMarkers;
        std::function<void()> drawChat; // window step, lines, update
    } hud;

    // Developer views and the frame counters.
    // Filled by ConnectDebugViews (app/DebugViews.cpp), ConnectGameFrameSteps and ConnectSelection.
    struct DevViews
    {
        std::function<void()> layoutConsoleWindowMenu;
        std::function<void()> drawDebugViews; // views, grids, traces, consoles
        std::function<void()> drawFrameCounter;
        std::function<void()> drawCacheStatistics;
        std::function<void()> drawCommandQueue; // of the first selected object
        std::function<void()> drawVertexPoolStats;
    } dev;

    // Level start, save games and the game-script step.
    // Filled by ConnectLevelStart (app/LevelStartConnect.cpp), ConnectSaveGames (app/SaveGame.cpp),
    // ConnectFrameHooksToSubsystems and InstallMapRenderPass.
    struct Level
    {
        // StartMap for the party; false when the level could not start.
        std::function<bool(const std::string& level, const std::string& displayName, int16_t party)> startMap;
        std::function<bool(const std::string& saveName)> loadSavedGame;
        std::function<bool(const std::string& file, const std::string& description)> saveGame;
        std::function<void(int32_t value)> restartMap;
        std::function<void()> runGameScript; // sm_runGameScript
        // Runs one line in the game script and answers its result text.
        // No owner yet (services/SeamCheck.cpp says why).
        std::function<std::string(const char* line)> runGameScriptLine;
        // Deletes the objects the game script created, last first, and empties their list.
        // No owner yet (services/SeamCheck.cpp says why).
        std::function<void()> deleteScriptObjects;
        // Everything a level leaves behind, in its order: dialogs, parties, objects, sectors,
        // type resources, sounds, caches, references, drawing objects, map layers.
        std::function<void()> releaseLevel;
        // The remaining level state: groups, selection, game log, events, relations, triggers,
        // node systems, sector grid and resource networks.
        std::function<void()> clearLevelState;
        // The level script's name (as the level start named it), empty for none.
        std::function<std::string()> levelScriptName;
        // Session, view, overlays; no owner yet (services/SeamCheck.cpp says why).
        std::function<void()> debugWindowsReset;
    } level;

    // Objects, object types and unit control.
    // Filled by ConnectFrameHooksToSubsystems, ConnectHudPanels, ConnectGameFrameSteps,
    // ConnectObjectRendering (app/ObjectRenderConnect.cpp), ConnectControlGroups and
    // ConnectSelection (app/GameMouse.cpp), InstallRouteServer (control/RouteServer.cpp) and
    // InstallOrderMenu (units/OrderMenu.cpp).
    struct Units
    {
        std::function<void(int32_t ms)> updatePlayerInputModeTimer;
        std::function<void()> removeDeadFromControlGroups;
        std::function<void(int32_t ms)> runRouteServer;
        std::function<void()> runScheduledEvents;
        std::function<void()> drawServerObjects;
        std::function<void()> updateOrderMenuState;
        std::function<void(bool on)> enableUserInteraction; // cui_enable
        std::function<km::_OBJECT*(int32_t x, int32_t y)> findClickableObjectAt;
        // The info panels: the selection's and the hovered object's triples.
        std::function<InfoTriple()> selectedTriple;
        std::function<InfoTriple()> hoveredTriple;
        std::function<void()> expireGameEvents;
        std::function<void(bool pause)> setPause;      // do_game_setPause
        std::function<void(int32_t action)> keyAction; // actions 601-689 on the selection
        std::function<void()> drawMapObjects;
    } units;

    // The GUI: main menu, panels, dialogs.
    // Filled by ConnectFrameHooksToSubsystems, ConnectHudPanels and ConnectGameLogPanels
    // (app/GameLogConnect.cpp).
    struct Gui
    {
        std::function<void(int32_t ms)> runMainMenu; // RunMainMenu
        // The main-menu GUI manager's script context; null while no manager exists.
        std::function<CScriptContext*()> menuGuiContext;
        std::function<bool()> mainMenuGuiExists;
        std::function<void()> deleteMainMenuGui;
        // Clears the image caches, deletes the manager, makes a new one, loads "GUI\\main_menu.txt"
        // and shows its panels.
        std::function<void()> rebuildMainMenuGui;
        std::function<void(int32_t ms)> updatePanels; // game log and game dialog
        std::function<void()> drawGameLog;            // logs and the speaker icon
        std::function<void()> clearPanels;            // game clean-up: logs and dialog empty
        std::function<void()> closeScriptDialogs;
        // The script dialog windows over the game view, at the end of the view step.
        std::function<void()> drawScriptDialogs;
    } gui;

    // Game data: the loading screen, sounds, voices and type graphics.
    // Filled by InstallGameDataStartupSteps (app/GameDataSteps.cpp) and
    // ConnectFrameHooksToSubsystems.
    struct Data
    {
        std::function<void(float pulse)> drawLoadingScreen;
        std::function<void()> loadSounds;
        std::function<void(const char* language)> loadVoices; // unit voices, then party voices
        std::function<void()> loadTypeGraphics;
        // The weighted voice set by number, null when there is none.
        std::function<const WeightedSoundSet*(int32_t set)> weightedSoundSet;
    } data;

    // The network's replay and session steps that the frames and commands use.
    // Filled by ConnectShellServicesToSubsystems (app/ShellServicesConnect.cpp).
    struct Net
    {
        std::function<bool()> isRecordingReplay;
        std::function<void(const uint8_t* data, int32_t length)> recordReplayInput;
        std::function<void(const char* file)> replaySession; // start replaying, reset packages
        std::function<void()> leaveSession;
        std::function<void()> sendQueuedPackageToAll;
        std::function<void()> clearLocalSessionFlag;
        std::function<int16_t()> localPlayer;
        std::function<void()> resetPackages;
    } net;
};

FrameHooks& GetFrameHooks();
// Every step empty again (tests).
void ResetFrameHooks();

// Calls the step when it is filled.
template <class F, class... A> inline void CallStep(const F& step, A&&... args)
{
    if (step)
        step(std::forward<A>(args)...);
}

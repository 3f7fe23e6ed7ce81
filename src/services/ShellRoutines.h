// The screen fade, the angle tables, and small party and selection routines of the shell.
#pragma once
#include "kmgen_lib/_cyclicCounter.h"
#include "kmgen_lib/csb.h"
#include "services/ColorFade.h"

#include <cstdint>
#include <functional>

namespace km {
struct _OBJECT;
}
class CFogOfWarMap;

// The angle tables are the library's (SinDeg, GetDir32Sin, ...); this builds them now.
void InitSinCosTables();
float SinTable(int degree);
float CosTable(int degree);
float Sin32(int direction);
float Cos32(int direction);

// What the party and selection routines need of the map, unit control and the object model.
struct ShellGameServices
{
    // The party relation matrix.
    std::function<void()> relationReset = [] {};
    std::function<int16_t()> relationCount = [] { return int16_t(0); };
    std::function<uint8_t(int32_t, int32_t)> relationGet = [](int32_t, int32_t) { return uint8_t(0); };
    std::function<void(int32_t, int32_t, uint8_t)> relationSet = [](int32_t, int32_t, uint8_t) {};
    // Fog-of-war maps of the map subsystem.
    std::function<CFogOfWarMap*(int32_t width, int32_t height, uint8_t initial)> createFogMap =
        [](int32_t, int32_t, uint8_t) -> CFogOfWarMap* { return nullptr; };
    std::function<void(CFogOfWarMap*)> deleteFogMap = [](CFogOfWarMap*) {};
    std::function<int32_t()> mapWidthTiles = [] { return 0; };
    std::function<int32_t()> mapHeightTiles = [] { return 0; };
    // An object's two party fields.
    std::function<int16_t(const km::_OBJECT*, bool secondParty)> objectParty = [](const km::_OBJECT*, bool) {
        return int16_t(0);
    };
    // Selection: order menu page, client deselect, unlock, order menu clear, click handling.
    std::function<void()> deselectAll = [] {};
    std::function<bool()> userInteractionOn = [] { return false; };
    std::function<void(km::_OBJECT*)> handleSelectClick = [](km::_OBJECT*) {};
    // Box hooks around message boxes (dialog-box mode of the device).
    std::function<void(bool entering)> dialogBoxMode = [](bool) {};
    // Hands the terrain block cache the map layers and the table of loaded tile sets; the cache
    // belongs to the map and renders the ground from them.
    std::function<void()> bindTerrainCache = [] {};
    // Tile-set textures: the engine's min-tile texture mode and the loaded tile sets' 4444 images.
    std::function<int32_t()> minTileTextureMode = [] { return 0; };
    std::function<void()> convertTileSetsTo4444 = [] {};
    std::function<void()> checkTileSets4444 = [] {};
};
ShellGameServices& GetShellGame();

void party_enableFow(int16_t party, bool on);
void ResetPartiesForLevel();
void DeselectAll();
void SelectClickedObject(km::_OBJECT* obj);
// The message boxes get the main window and go into the device's dialog-box mode while they
// show; the terrain block cache gets the map layers and the loaded tile sets.
void InitShellBindings();

// Level start: the 4444 tile images when the engine's min-tile texture mode asks for them.
void PrepareTileSetTextures();
void CheckTileSetTextures();

// One zeroed graphics-loaded flag per item data base row.
void ResetTypeGfxFlags();
uint8_t* GetTypeGfxFlags();
int32_t GetTypeGfxFlagCount();

// HUD state that the start script's end resets.
extern float g_fHudPanelOffset;
extern float g_fHudOffset;
extern float g_fHudSlidePos[2];
extern float g_fHudSlideTarget[2];
extern int32_t g_lHudPanelRestore;
extern int32_t g_lHudPanelIcon;
extern int32_t g_lHudShownIcon;
extern uint32_t g_lHudState;
void ResetHudState();

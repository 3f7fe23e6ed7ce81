// The developer's numbered debug switches: one variable each, read by the code they steer and set
// by number from the debug console.
#pragma once
#include <cstdint>
#include <functional>
#include <span>

// Each field is read where its drawing aid, trace or test behaviour lives; the console reaches
// them only through the table below.
struct DebugSwitches
{
    int16_t sTune0 = 0;              // 0: free tuning value added into drawing
    int16_t sTune1 = 0;              // 1: the second one
    uint8_t bFogOfWar = 1;           // 3: objects fade by visibility and the fog is drawn
    int32_t lTileDataGrid = 0;       // 5: the map's tile data grid over the view
    int32_t lDebugValueGrid = 0;     // 256: the map's debug value grid over the view
    uint8_t bObjectEvents = 0;       // 257: object debug panel and object event handling
    uint8_t bRasterImages = 0;       // 258: two map raster images at the lower right
    uint8_t bRouteDebug = 0;         // 260: route planning of objects
    uint8_t bRouteRequests = 0;      // 261: pending route requests in a text window
    uint8_t bPanel512 = 0;           // 512: object debug panel
    uint8_t bTileLineTraces = 0;     // 513: tile line traces
    uint8_t bTestShots = 0;          // 514: test shots
    int16_t sObjectPanelMode = 0;    // 515: object debug panel 0 off, 1 and 2 two views
    uint8_t bCommandQueue = 0;       // 516: command queue of the selected object
    uint8_t bPanelWeapons = 0;       // 517: object debug panel weapon information
    uint8_t bPanel518 = 0;           // 518: object debug panel
    uint8_t bIgnoreHits = 0;         // 519: hits on objects are ignored
    uint8_t bOpsIdGrid = 0;          // 520: the opsid grid
    uint8_t bTileInfo = 0;           // 521: tile and layer information at the cursor
    uint8_t bResNetworkLinks = 0;    // 528: resource network links
    uint8_t bDeferredMinTiles = 0;   // 529: deferred min-tile flushing
    int16_t sGfxCacheView = 0;       // 530: cache statistics and the cached textures (list 1-3)
    uint8_t bFogCover = 0;           // 531: the fog-of-war cells covered for the local party
    uint8_t bPanel532 = 0;           // 532: object debug panel
    uint8_t bTriggerList = 0;        // 533: the triggers in a text window
    uint8_t bPanelHitPoints = 0;     // 535: object debug panel hit points of the type
    uint8_t bShapesWithoutModel = 0; // 536: 3D shapes drawn without their model
    int16_t sEventLineTrace = 0;     // 537: event-line trace
    int16_t sDamageLog = 0;          // 538: damage log lines (1 and 2 two forms)
    int16_t sReloadIdbGfx = 0;       // 539: dbgreloadidb reloads graphics instead of keeping them
    int16_t sWindowKeys = 0;         // 540: the main window's key handling
    int16_t sFrame541 = 0;           // 541: the in-game frame
    int16_t sEmissionRate = 100;     // 542: effect emission rate in percent
    int16_t sCmdListTrace = 0;       // 543: command-list traces of "array.object"
    int16_t sMapDrawing544 = 0;      // 544: the map drawing
    int16_t sExtraPass = 0;          // 545: extra rendering pass (1 frame counter, 2 statistics)
    int16_t sTopStateFlag = 0;       // 548: the graphics engine's top state flag every frame
    int16_t sDrawOptions = 4;        // 550: drawing option flags of the frame and the engine
    int32_t lDrawMask = 0;           // 551: drawing mask of layers and overlays
    int16_t sProfilerX = 50;         // 552: profiler overlay position in percent
    int16_t sProfilerY = 50;         // 553
    int16_t sSectorGridView = 0;     // 768: a sector grid (1-6), push circles (7), region maps (8, 9)
};
extern DebugSwitches g_debugSwitches;

// The debug drawing flag word: the loop, the object ticks, the map drawing and the engine's
// drawing aids each read their own bits.
extern uint32_t g_lDebugFlags;

enum class DebugSwitchWidth : uint8_t { Byte, Short, Long };

// One switch: its number, width and field (exactly one member pointer is set, by width).
struct DebugSwitchRow
{
    int16_t number;
    DebugSwitchWidth width;
    uint8_t DebugSwitches::*byteField;
    int16_t DebugSwitches::*shortField;
    int32_t DebugSwitches::*longField;
};
std::span<const DebugSwitchRow> DebugSwitchTable();

// Stores the value in the switch's field: a byte switch stores 1 for any non-zero value, a 16-bit
// one the low 16 bits. False, and nothing changes, for a number without a switch.
bool SetDebugSwitch(int32_t number, int32_t value);
// The field's value (bytes as 0 or 1, 16-bit values sign-extended); 0 without a switch.
int32_t GetDebugSwitch(int32_t number);

// What setting the emission-rate switch tells the object model: the emitters' rate factor
// (value / 100). Empty until the object model installs it.
void SetEmitterRateFactorHook(std::function<void(float factor)> hook);

// Every switch back to its start value, the hook removed (tests).
void ResetDebugSwitches();

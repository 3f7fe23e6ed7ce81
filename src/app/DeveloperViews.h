// The developer's views over a running level: frame statistics, raster previews and the debug
// information views, each drawn while its numbered debug switch is on.
//
// The views read the game through DeveloperViewSources and write their texts through
// DeveloperViewText, so each can be driven by fakes. An empty source draws nothing for its view.
// Lines, boxes and images go straight to the primary graphics engine.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CFogOfWarMap;
struct GfxMinTile;
namespace km {
class _mrb;
}

// A temporary framed text window: made, filled, drawn and destroyed within one call.
struct DeveloperTextWindow
{
    const char* font = nullptr;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t lines = 0; // lines the window keeps (0: its own default)
};

struct DeveloperViewText
{
    // System font at a character cell (6 x 8 pixels), white, draw mode 4.
    std::function<void(int32_t column, int32_t row, const char* text)> debugText;
    // At a pixel position in the named font (null: the system font), white, draw mode 4, with the
    // draw effect and its parameter switched on for the text (effect 0: none).
    std::function<void(const char* font, int32_t x, int32_t y, const char* text, int32_t effect,
                       intptr_t parameter)>
        text;
    // A debug text box: rows separated by ';'.
    std::function<void(int32_t x, int32_t y, const char* text)> textBox;
    std::function<void(const DeveloperTextWindow& window, const std::string& text)> textWindow;
};
DeveloperViewText& GetDeveloperViewText();
// The engine's debug texts, fonts and text windows.
void ConnectDeveloperViewText();

struct DeveloperTraffic
{
    int32_t bytes = 0;    // sent in all packages
    int32_t packages = 0; // queued packages sent
};

struct DeveloperTrigger
{
    int16_t id = 0;
    int16_t owner = 0;
    bool fired = false;
};

struct DeveloperRouteRequest
{
    uint16_t kind = 0; // the opcode word, flags included
    int32_t time = 0;
    bool live = false;    // the object still carries the request's uid
    int32_t goid = 0;     // of the live object
    int16_t objectNr = 0; // as the request stored it
};

struct DeveloperCell
{
    int32_t x = 0;
    int32_t y = 0;
};

// One layer's min tile at a cell.
struct DeveloperMinTile
{
    uint16_t number = 0;
    uint8_t flagValue = 0;
    uint16_t recordFlags = 0;
    GfxMinTile* tile = nullptr; // what drawMinTileShaded draws; null draws nothing
};

// A member of a sector cell as the sector-grid views show it.
struct DeveloperSectorMember
{
    enum State : uint8_t { Live, Removed, Gone };
    int32_t a = 0; // first member value (object number or opsid)
    int32_t b = 0; // second member value (goid or reference count)
    int16_t typeRow = 0;
    State state = Live;
};

struct DeveloperSectorCell
{
    int32_t count = 0; // what the fill is measured by
    std::vector<DeveloperSectorMember> members;
};

// One of the grids views 1 to 6 draw: its geometry and the cells of a window of it, row by row.
struct DeveloperSectorGrid
{
    int32_t cellWidth = 0;
    int32_t cellHeight = 0;
    int32_t firstColumn = 0;
    int32_t firstRow = 0;
    int32_t columns = 0; // of the window
    int32_t rows = 0;
    std::vector<DeveloperSectorCell> cells;
};

struct DeveloperViewSources
{
    // Frame statistics.
    std::function<int32_t()> framesPerSecond;
    std::function<int32_t()> maskTileCount;
    std::function<int32_t()> frameTicks;
    std::function<int32_t()> heldTextBytes;
    std::function<int32_t()> liveObjects;
    std::function<int32_t()> partyObjects; // of the visibility list, not dead
    std::function<bool()> inNetworkGame;   // a client or a host
    std::function<DeveloperTraffic()> traffic;
    // Milliseconds of the level start (0: none taken) and now, on one clock.
    std::function<uint32_t()> levelStartMs;
    std::function<uint32_t()> nowMs;
    std::function<int32_t()> gameBeginTick;
    std::function<int32_t()> currentTick;
    // The two raster maps of the preview (null: none), 16-bit cells.
    std::function<const km::_mrb*(int32_t which)> rasterMap;

    // The information views.
    std::function<std::vector<DeveloperTrigger>()> triggers;
    std::function<std::vector<DeveloperRouteRequest>()> routeRequests;
    std::function<std::vector<DeveloperCell>()> markedCells; // 16-pixel units
    // The name of a route request kind (the opcode word with its flags cleared); null: unnamed.
    std::function<const char*(int32_t kind)> routeKindName;
    std::function<void(int32_t viewX, int32_t viewY)> networkLinks;
    std::function<void()> opsIdGrid;
    // The line tracer keeps its traces for the view only while the view is on.
    std::function<void(bool on)> recordLineTraces;
    std::function<void()> lineTraces;
    // The tile data grid: values, columns and rows (false: none).
    std::function<bool(const uint32_t** values, int32_t* columns, int32_t* rows)> tileDataGrid;
    std::function<CFogOfWarMap*()> localFog;
    // The map layers: their count, a layer's min tile at a cell (false outside the layer or where
    // it has none), and the cell's top min tile triple.
    std::function<int32_t()> layerCount;
    std::function<bool(int32_t layer, int32_t column, int32_t row, DeveloperMinTile* out)> minTileAt;
    std::function<void(int32_t column, int32_t row, int16_t out[3])> topMinTile;
    // Views 1 to 6 of the sector grids: the cells meeting the box of map units (false: no grid);
    // a party's colour for view 1.
    std::function<bool(int32_t view, int32_t party, int32_t left, int32_t top, int32_t right, int32_t bottom,
                       DeveloperSectorGrid* out)>
        sectorGrid;
    std::function<uint32_t(int32_t party)> partyColour;
    // View 7: the static push circles meeting the box of map units; views 8 and 9: a region map.
    std::function<void(int32_t left, int32_t top, int32_t right, int32_t bottom)> staticPushCircles;
    std::function<void(int32_t which, int32_t left, int32_t top, int32_t right, int32_t bottom)> regionMap;
};
DeveloperViewSources& GetDeveloperViewSources();
// The running game's structures.
void ConnectDeveloperViewSources();

// The views. Each reads its switch where the frame leaves the decision to it.
void DrawFpsLine(int32_t row);
void DrawStatisticsOverlay();
void DrawRasterPreview();
// Frees the preview's images (level end, tests).
void ReleaseRasterPreview();
void DrawDebugViews();
void DrawMinTileInfo();
void DrawTriggerList();
void DrawRouteQueueList();
void DrawTileDataGrid();
void DrawSectorGridView();
void DrawFogCoverGrid();
void DrawLineTraces();
void DrawFrameCounter();
void DrawCacheStatistics();
// List 1: every pure-gfx cache texture; 2: the min-tile cache textures of the plain kind; 3: those
// of the alpha kinds. Thumbnails scroll while the left button drags them.
void DrawTextureCacheViewer(int32_t list);
// The debug console and the script debugger's views over the game and over the menu.
void LayoutConsoleWindows();
void LayoutConsoleWindowMenu();

// The whole of the game frame's developer step: the views above in the frame's order, then the
// console windows' layout.
void DrawGameFrameDeveloperViews();
// After the frame's replay: the texture-cache viewer while switch 530 selects a list.
void DrawEndOfFrameDeveloperViews();

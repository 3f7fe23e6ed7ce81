// What the developer's views read of the running game, and the engine's texts they write with.
#include "app/DeveloperViews.h"

#include "app/GameExit.h"
#include "app/GameFrameSteps.h"
#include "app/LevelStart.h"
#include "app/MainWindow.h"
#include "control/CirclePush.h"
#include "control/RegionMap.h"
#include "control/RouteServer.h"
#include "control/SectorGrid.h"
#include "gfx/GfxDrawUtils.h"
#include "gfx/GfxEngine.h"
#include "gfx/StandardGfx.h"
#include "gfx/Font.h"
#include "kmgen_lib/HighResTimer.h"
#include "kmgen_lib/MapServices.h"
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/OpsIdGrid.h"
#include "kmgen_lib/ShellServices.h"
#include "kmgen_lib/StrDupMem.h"
#include "kmgen_lib/_txtSplit.h"
#include "map/MapLayers.h"
#include "map/MinTiles.h"
#include "map/Tiles.h"
#include "net/Multiplayer.h"
#include "objects/store/ObjectSet.h"
#include "objects/store/ObjectStore.h"
#include "objects/ops/PartyColors.h"
#include "objects/ops/ResNetwork.h"
#include "objects/commands/Triggers.h"
#include "services/GameClock.h"
#include "services/PartyRecord.h"
#include "services/ShellServices.h"
#include "units/NameTables.h"
#include "units/TileTrace.h"

#include <algorithm>

namespace {

// A null name stands for the system font, which is itself null until one has been set, for
// instance by ConnectDeveloperViewText. Named fonts go through the findFont hook, and without a
// hook the answer is null, so both callers test the result before they draw.
km::CFont* FindFont(const char* name)
{
    if (!name)
        return GfxDrawUtils().systemFont;
    const GameExitHooks& hooks = GetGameExitHooks();
    return hooks.findFont ? hooks.findFont(name) : nullptr;
}

// Font, draw mode and colour are set on the shared engine and stay as set here after the call. An
// effect of 0 means none. A text that lacks its engine, font or string is dropped silently.
void EngineText(const char* fontName, int32_t x, int32_t y, const char* text, int32_t effect,
                intptr_t parameter)
{
    CGfxEngine* engine = CGfxEngine::primary();
    km::CFont* font = FindFont(fontName);
    if (!engine || !font || !text)
        return;
    engine->setFont(font);
    engine->setDrawMode(4);
    engine->setColor(0xFFFFFFFF);
    if (effect)
        engine->setDrawEffect(effect, parameter);
    // The engine steps a line down at each '\n' by itself.
    engine->drawText(text, x, y);
    // The effect is engine state too, so it is taken back here; otherwise it would carry over to
    // whatever is drawn next.
    if (effect)
        engine->setDrawEffect(0, 0);
}

// The window is built on the stack for this one call, filled, painted once and destroyed, so
// nothing such as a scroll position carries over from one frame to the next.
void EngineTextWindow(const DeveloperTextWindow& layout, const std::string& text)
{
    km::CFont* font = FindFont(layout.font);
    if (!font || !CGfxEngine::primary())
        return;
    km::_txtConsoleWnd window(font, true);
    // A line count of 0 keeps the window's own default.
    if (layout.lines > 0)
        window.area.lines.setCount(layout.lines);
    window.setX(layout.x);
    window.setY(layout.y);
    window.setWidth(layout.width);
    window.setHeight(layout.height);
    window.appendText(text.c_str());
    if (window.getPainter())
        window.getPainter()->paint();
}

// Nodes without an object and objects already flagged dead are skipped, so the number can be lower
// than the length of the list.
int32_t CountPartyObjects()
{
    int32_t n = 0;
    if (!km::gPartyObjects)
        return 0;
    for (const km::CObjectList::Node* node = km::gPartyObjects->first(); node; node = node->pNext)
        if (const auto* obj = static_cast<const km::_OBJECT*>(node->pObj); obj && !obj->bDead)
            ++n;
    return n;
}

// The result is a copy, so the view can walk it without touching the live trigger list.
std::vector<DeveloperTrigger> Triggers()
{
    std::vector<DeveloperTrigger> out;
    // The trigger list keeps no owner party: every trigger shows 0.
    for (const km::CTriggerEntry& entry : km::gTriggers.entries)
        out.push_back({entry.id, 0, entry.fired != 0});
    return out;
}

std::vector<DeveloperRouteRequest> RouteRequests()
{
    std::vector<DeveloperRouteRequest> out;
    for (const km::CRouteRequest& request : km::GetRouteServer().queue()) {
        DeveloperRouteRequest line;
        line.kind = request.opcode;
        line.time = request.time;
        // The number is stored for each request, whether or not its object still exists. A handle
        // that no longer resolves leaves live and goid at their defaults, and DrawRouteQueueList
        // then prints this number instead of the goid.
        line.objectNr = request.object.sObjNr;
        if (const km::_OBJECT* obj = request.object.getObject()) {
            line.live = true;
            line.goid = obj->goid;
        }
        out.push_back(line);
    }
    return out;
}

// False means that this layer holds no tile at the cell, and out is then left untouched. LayersAt
// takes the first false as the top of the cell's stack.
bool MinTileAt(int32_t layer, int32_t column, int32_t row, DeveloperMinTile* out)
{
    const km::CMapLayers& map = km::gMapLayers;
    uint8_t shade = 0;
    const uint16_t number = map.getMinTileAt(layer, column, row, &shade);
    if (number == km::kNoMinTile)
        return false;
    out->number = number;
    out->flagValue = shade;
    // The map's own slot table goes first; the global tile table serves when the map has none. A
    // null record still counts as a layer, with flags 0 and a null tile that DrawMinTileInfo does
    // not draw.
    km::_MINTILE* record = km::GetTilePtr(number, map.minTileSlots ? map.minTileSlots : km::gMinTiles);
    out->recordFlags = record ? record->uFlags : 0;
    out->tile = record;
    return true;
}

// The three states are told apart by what the handle or key still leads to: no object is Gone, an
// object with a delete mark is Removed, any other is Live. The type row is filled just for the
// last two, so readers must check the state before using it.
DeveloperSectorMember MemberOf(const km::_OBJECT* obj, int32_t a, int32_t b)
{
    DeveloperSectorMember m;
    m.a = a;
    m.b = b;
    if (!obj)
        m.state = DeveloperSectorMember::Gone;
    else {
        m.typeRow = obj->sGroup;
        m.state = obj->bDeleteMark ? DeveloperSectorMember::Removed : DeveloperSectorMember::Live;
    }
    return m;
}

// The two kinds of cell are told apart by their dynamic type. A null cell fails both casts and
// comes back without members, as does a cell of another class.
DeveloperSectorCell CellOf(const km::CDeletable* cell)
{
    DeveloperSectorCell out;
    if (const auto* set = dynamic_cast<const km::CSectorObjectSet*>(cell)) {
        out.count = set->getCount();
        for (const km::CObjHandle& member : set->members())
            out.members.push_back(MemberOf(member.getObject(), member.sObjNr, 0));
    } else if (const auto* counted = dynamic_cast<const km::CSectorCell*>(cell)) {
        out.count = counted->getEntryCount();
        // These entries hold keys rather than handles, so each is looked up in the uid map. The
        // key is kept as the member's number even when the lookup finds nothing.
        for (const km::CSectorCell::Entry& entry : counted->entries())
            out.members.push_back(MemberOf(km::gObjectUidMap.getObject(entry.key), entry.key, entry.count));
    }
    return out;
}

// The grids of views 1 to 6: the party grids, then shields, transmitters, opsids, opsids by their
// groups' last positions and probes; only the cells meeting the box are read.
bool SectorGridOf(int32_t view, int32_t party, int32_t left, int32_t top, int32_t right, int32_t bottom,
                  DeveloperSectorGrid* out)
{
    // Indexed by view - 1. SectorLook keeps its titles and colours in the same order, so a change
    // here must be made there too.
    static const km::SectorGridId kGrids[6] = {km::SECTORS_PARTY,   km::SECTORS_SHARED,  km::SECTORS_TYPE,
                                               km::SECTORS_OBJECTS, km::SECTORS_LASTPOS, km::SECTORS_PROBES};
    if (view < 1 || view > 6)
        return false;
    const km::CSectorGrid& grid = km::GetSectorGrid(kGrids[view - 1], static_cast<int16_t>(party));
    // Besides turning away grids not yet created, this protects the divisions below from a cell
    // size of 0.
    if (!grid.bCreated || grid.lCellWidth <= 0 || grid.lCellHeight <= 0)
        return false;
    out->cellWidth = grid.lCellWidth;
    out->cellHeight = grid.lCellHeight;
    // The box becomes a range of cells clamped to the grid. With cells 256 wide and a box from 300
    // to 1324, the first column is 300 / 256 = 1 and the end is 1324 / 256 + 1 = 6, which gives 5
    // columns, 1 to 5, on a grid of at least 6.
    out->firstColumn = std::clamp(left / grid.lCellWidth, 0, grid.lColumns);
    out->firstRow = std::clamp(top / grid.lCellHeight, 0, grid.lRows);
    out->columns = std::clamp(right / grid.lCellWidth + 1, 0, grid.lColumns) - out->firstColumn;
    out->rows = std::clamp(bottom / grid.lCellHeight + 1, 0, grid.lRows) - out->firstRow;
    // A box whose right or bottom lies before its left or top would give a negative size.
    out->columns = std::max(0, out->columns);
    out->rows = std::max(0, out->rows);
    out->cells.clear();
    // Cells are stored row by row, and FillSectorCells finds them again as row * columns + column,
    // so the order of the two loops matters.
    for (int32_t row = 0; row < out->rows; ++row)
        for (int32_t column = 0; column < out->columns; ++column)
            out->cells.push_back(CellOf(grid.getCell(out->firstColumn + column, out->firstRow + row)));
    return true;
}

// The game view draws the circles as its point markers: dark discs at their map positions.
void DrawStaticPushCircles(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    // The buffer takes 1024 circles of three floats each, 12 KB, and is static to stay off the
    // stack. Each call overwrites it.
    constexpr int16_t kRoom = 1024;
    static float circles[kRoom][3];
    const int32_t box[4] = {left, top, right, bottom};
    const int16_t n = km::CPushCircleFuncs::getStaticCircles(box, circles, kRoom, -1, km::ObjLocalParty(), 0);
    DrawPointMarkers(n, &circles[0][0]);
}

void DrawRegionMap(int32_t which, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    CGfxEngine* engine = CGfxEngine::primary();
    if (!engine)
        return;
    // Which is 0 for the small map; any other value takes the large one. DrawSectorGridView passes
    // 0 for view 8 and 1 for view 9.
    const km::CRegionMap& map = which == 0 ? km::GetSmallRegionMap() : km::GetLargeRegionMap();
    engine->setDrawMode(111);
    engine->setLineWidth(1);
    // The map hands over its lines in map coordinates, so the callback subtracts the box's top
    // left corner to bring them onto the screen.
    map.debugDraw(1, left, top, right, bottom,
                  [engine, left, top](float x1, float y1, float x2, float y2, uint32_t colour) {
                      engine->setColor(colour);
                      engine->drawLine(static_cast<int32_t>(x1) - left, static_cast<int32_t>(y1) - top,
                                       static_cast<int32_t>(x2) - left, static_cast<int32_t>(y2) - top);
                  });
}

// The last copied trace as a side view in the bottom left corner, clear of the statistics block
// and the min-tile strip.
void DrawLastLineTrace()
{
    CGfxEngine* engine = CGfxEngine::primary();
    if (!engine)
        return;
    constexpr float kWidth = 300.0f, kHeight = 100.0f;
    const float top = static_cast<float>(CGfxEngine::s_lScreenHeight) - kHeight - 10.0f;
    engine->setDrawMode(111);
    engine->setLineWidth(1);
    // The profile is laid out in screen coordinates from the start, so this callback subtracts no
    // camera position, unlike the one in DrawRegionMap.
    km::DrawTraceProfile(10.0f, top, kWidth, kHeight,
                         [engine](float x1, float y1, float x2, float y2, uint32_t colour) {
                             engine->setColor(colour);
                             engine->drawLine(static_cast<int32_t>(x1), static_cast<int32_t>(y1),
                                              static_cast<int32_t>(x2), static_cast<int32_t>(y2));
                         });
}

// The map's cell flag grid: one 32-bit word per 16-pixel cell.
bool TileDataGrid(const uint32_t** values, int32_t* columns, int32_t* rows)
{
    // The grid is read as 32-bit words, so one with another cell size is refused. The outputs are
    // written on success alone, and the pointer refers to the grid's own memory, not to a copy.
    const km::_mrb* grid = km::GetMapCellFlagGrid();
    if (!grid || grid->getBytesPerCell() != 4 || !grid->getData() || grid->getWidth() <= 0 ||
        grid->getHeight() <= 0)
        return false;
    *values = reinterpret_cast<const uint32_t*>(grid->getData());
    *columns = grid->getWidth();
    *rows = grid->getHeight();
    return true;
}

} // namespace

// Fills the text sink through which the views write. A system font that is already set is kept.
void ConnectDeveloperViewText()
{
    // The debug texts are written in the standard system font; its record lives for the whole run
    // and draws once the standard graphics bound its glyphs.
    if (!GfxDrawUtils().systemFont)
        GfxDrawUtils().systemFont = &GetStandardFont(FNT_SYSTEM);
    DeveloperViewText& text = GetDeveloperViewText();
    text.debugText = gfx_drawDebugText;
    text.text = EngineText;
    text.textBox = [](int32_t x, int32_t y, const char* box) { gfx_drawDebugTextBox(x, y, box, 0); };
    text.textWindow = EngineTextWindow;
}

// Most entries are functions that read the game's globals when a view asks, so the values are
// those of the moment of drawing, and objects such as the object list may be created after this
// call.
void ConnectDeveloperViewSources()
{
    DeveloperViewSources& s = GetDeveloperViewSources();
    s.framesPerSecond = [] { return static_cast<int32_t>(km::MeasuredFrameRate); };
    s.frameTicks = [] { return g_lFrameTicks; };
    s.heldTextBytes = km::StrDupMemByteCount;
    s.liveObjects = [] { return km::gObjectList ? km::gObjectList->lObjectCnt : 0; };
    s.partyObjects = CountPartyObjects;
    s.inNetworkGame = [] { return GetShellNet().isClient() || GetShellNet().isHost(); };
    s.traffic = [] { return DeveloperTraffic{net_bytesSent(), net_packagesSent()}; };
    s.levelStartMs = [] { return g_lLevelStartTime; };
    s.nowMs = [] { return static_cast<uint32_t>(km::GetTimeMs()); };
    s.currentTick = [] { return g_lGameTick; };
    // The debug windows' two rasters, the route map first, as their owners fill them.
    s.rasterMap = [](int32_t which) -> const km::_mrb* {
        // The hooks are fetched anew on each call, so a hook set later is picked up. A missing one
        // gives null, which MakePreview turns down.
        const MainWindowHooks& hooks = GetMainWindowHooks();
        const auto& grid = which == 0 ? hooks.routeMapGrid : hooks.addMapGrid;
        return grid ? grid() : nullptr;
    };
    s.triggers = Triggers;
    s.routeRequests = RouteRequests;
    s.routeKindName = [](int32_t kind) { return km::RouteCmdNames().getName(kind); };
    s.networkLinks = [](int32_t x, int32_t y) { km::gResNetworks.drawLinks(x, y); };
    s.opsIdGrid = km::DrawOpsIdGrid;
    s.recordLineTraces = [](bool on) { km::gTraceDebug = on; };
    s.lineTraces = DrawLastLineTrace;
    s.tileDataGrid = TileDataGrid;
    s.layerCount = [] { return static_cast<int32_t>(km::gMapLayers.layers.size()); };
    s.minTileAt = MinTileAt;
    s.topMinTile = [](int32_t column, int32_t row, int16_t out[3]) {
        km::gMapLayers.getTopMinTile(column, row, out);
    };
    s.sectorGrid = SectorGridOf;
    s.partyColour = km::GetPartyColor;
    s.staticPushCircles = DrawStaticPushCircles;
    s.regionMap = DrawRegionMap;
    // The party number is checked before it indexes the party table. A null result makes
    // DrawFogCoverGrid draw nothing.
    s.localFog = []() -> CFogOfWarMap* {
        const int16_t party = km::ObjLocalParty();
        return party >= 0 && party < kPartyCount ? g_Parties[party].pFogOfWar : nullptr;
    };
}

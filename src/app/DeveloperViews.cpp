// The developer's views: what each draws and where, from the sources and into the text sink.
#include "app/DeveloperViews.h"

#include "gfx/GfxEngine.h"
#include "gfx/GfxSet.h"
#include "gfx/PureGfx.h"
#include "kmgen_lib/SharedHelpers.h"
#include "kmgen_lib/ShellServices.h"
#include "kmgen_lib/_mrb.h"
#include "kmgen_lib/_string.h"
#include "map/FogOfWarMap.h"
#include "services/DebugSwitches.h"
#include "services/MouseInput.h"
#include "services/ShellState.h"
#include "zaririvo_lib/ScriptDebugViews.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

namespace {

// Both records start out empty and are filled from outside through the two getters below. An empty
// member means that the view or value is not available, so each use tests it first or goes through
// Ask.
DeveloperViewText s_text;
DeveloperViewSources s_sources;

constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr int32_t kMinTileSize = 32;
// Grid lines run this many pixels from the screen's top or left edge instead of being cut to the
// screen size.
constexpr int32_t kGridLineLength = 2000;
// The most characters the min-tile box is given: its rows grow by one entry per layer, and a cell
// of very many layers would otherwise widen it past any screen.
constexpr size_t kTextBoxLimit = 1023;

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...)
{
    // One call yields at most 255 characters, so longer texts are put together from several calls.
    // vsnprintf returns the length the full text would have had, hence the min: a text of 300
    // characters returns 300, but 255 are taken from the buffer.
    char buffer[256];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return n < 0 ? std::string()
                 : std::string(buffer, std::min<size_t>(static_cast<size_t>(n), sizeof buffer - 1));
}

// Calls a source if it is connected and otherwise returns the fallback. The fallback also sets the
// result type, which is why callers write 0u for times and 0 for counts.
template <class R, class F, class... A> R Ask(const F& source, R fallback, A&&... args)
{
    return source ? source(std::forward<A>(args)...) : fallback;
}

void DebugText(int32_t column, int32_t row, const std::string& text)
{
    if (s_text.debugText)
        s_text.debugText(column, row, text.c_str());
}

void Text(const char* font, int32_t x, int32_t y, const std::string& text, int32_t effect = 0,
          intptr_t parameter = 0)
{
    if (s_text.text)
        s_text.text(font, x, y, text.c_str(), effect, parameter);
}

// ViewX and ViewY give the map point at the screen's top left corner. Subtracting them turns a map
// position into a screen position, and adding them to the mouse position does the reverse.
int32_t ViewX()
{
    return km::CameraPositionX;
}
int32_t ViewY()
{
    return km::CameraPositionY;
}

// Mode and colour remain set on the engine afterwards, so code that draws next with its own
// colours must set them again.
void FillRect(CGfxEngine& engine, int16_t mode, uint32_t colour, int32_t x1, int32_t y1, int32_t x2,
              int32_t y2)
{
    engine.setDrawMode(mode);
    engine.setColor(colour);
    engine.drawRect(nullptr, x1, y1, x2, y2);
}

// Grid lines every cell width and height from the map's origin, as far as the screen shows them.
void DrawGridLines(CGfxEngine& engine, int16_t mode, int32_t cellWidth, int32_t cellHeight, int32_t originX,
                   int32_t originY)
{
    // A cell size of 0 would divide by zero below.
    if (cellWidth <= 0 || cellHeight <= 0)
        return;
    engine.setDrawMode(mode);
    engine.setColor(0xFF808080);
    engine.setLineWidth(1);
    // Lines are counted from the origin, and the first is the last one at or before the screen's
    // left or top edge. With cells 256 wide, origin 0 and the camera at 1000, the first column is
    // 3, drawn at 768 - 1000 = -232, and the next falls at 24. The max with 0 keeps lines from
    // being drawn before the origin.
    const int32_t vx = ViewX() - originX, vy = ViewY() - originY;
    const int32_t firstColumn = std::max(0, vx / cellWidth);
    const int32_t firstRow = std::max(0, vy / cellHeight);
    for (int32_t c = firstColumn; c * cellWidth - vx <= CGfxEngine::s_lScreenWidth; ++c)
        engine.drawLine(c * cellWidth - vx, 0, c * cellWidth - vx, kGridLineLength);
    for (int32_t r = firstRow; r * cellHeight - vy <= CGfxEngine::s_lScreenHeight; ++r)
        engine.drawLine(0, r * cellHeight - vy, kGridLineLength, r * cellHeight - vy);
}

// ---- raster previews ----

struct RasterPreview
{
    // The image is the copy made by MakePreview, and the tiles are cut from it for drawHugeImage.
    PureGfx* image = nullptr;
    CGfxSet tiles;
};
RasterPreview s_preview[2];

// The tiles go first because they were cut from the image. The pointer is cleared so that a second
// call does not free the same image again.
void FreePreview(RasterPreview& preview)
{
    preview.tiles.clear();
    pureGfx_free(preview.image);
    preview.image = nullptr;
}

// A 16-bit copy of the raster cut into 32-pixel tiles; false for a raster that is no 16-bit image.
bool MakePreview(RasterPreview& preview, const km::_mrb* raster)
{
    if (!raster || raster->getBytesPerCell() != 2 || !raster->getData())
        return false;
    const int32_t w = raster->getWidth(), h = raster->getHeight();
    // pureGfx_create is given 16-bit sizes, so a larger raster is refused rather than cut short by
    // the casts.
    if (w <= 0 || h <= 0 || w > INT16_MAX || h > INT16_MAX)
        return false;
    const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 2;
    uint8_t* data = pureGfx_allocData(bytes);
    if (!data)
        return false;
    // Copying in one block takes the raster's rows to follow each other without padding, two bytes
    // a cell.
    std::memcpy(data, raster->getData(), bytes);
    preview.image = pureGfx_create(2, static_cast<int16_t>(w), static_cast<int16_t>(h), data);
    // If cutting fails, the image stays in the preview, and the next ReleaseRasterPreview frees
    // it.
    return preview.image && preview.tiles.cutImage(preview.image, 32, nullptr, false);
}

// ---- min-tile information ----

int32_t LayersAt(int32_t column, int32_t row, int32_t layerCount, DeveloperMinTile* tiles)
{
    // Counts upward from layer 0 and stops at the first layer without a tile, so tiles in layers
    // 0, 1 and 3 count as 2. The array may be null when just the count is wanted; otherwise it
    // needs room for layerCount entries. The caller must have checked that minTileAt is connected.
    int32_t n = 0;
    DeveloperMinTile tile;
    while (n < layerCount && s_sources.minTileAt(n, column, row, &tile)) {
        if (tiles)
            tiles[n] = tile;
        ++n;
    }
    return n;
}

// Cells with more layers than the map drawing can afford glow red, brighter the more they hold.
void DrawLayerGlow(CGfxEngine& engine, int32_t layerCount)
{
    constexpr int32_t kCrowded = 16;
    // No cell can hold more layers than the map has, so a map with few layers spares the walk over
    // each cell on the screen.
    if (layerCount <= kCrowded)
        return;
    const int32_t vx = ViewX(), vy = ViewY();
    const int32_t first = std::max(0, vx / kMinTileSize), top = std::max(0, vy / kMinTileSize);
    const int32_t last = (vx + CGfxEngine::s_lScreenWidth) / kMinTileSize;
    const int32_t bottom = (vy + CGfxEngine::s_lScreenHeight) / kMinTileSize;
    for (int32_t row = top; row <= bottom; ++row)
        for (int32_t column = first; column <= last; ++column) {
            const int32_t n = LayersAt(column, row, layerCount, nullptr);
            if (n <= kCrowded)
                continue;
            // The red grows with the count and is full from 128 layers on: 17 layers give 17 * 255
            // / 128 = 33, and 64 give 127.
            const uint32_t red = static_cast<uint32_t>(std::min(255, n * 255 / 128));
            const int32_t x = column * kMinTileSize - vx, y = row * kMinTileSize - vy;
            // The fill stops short of the 32-pixel cell, which leaves a narrow gap so that
            // neighbouring cells can be told apart.
            FillRect(engine, 111, 0xFF000000u | red << 16, x, y, x + 29, y + 29);
        }
}

// ---- sector grids ----

constexpr int32_t kPushCircleRow = 903;

// The factors are the amounts of red, green and blue added for each object counted in a cell;
// Channel does the sum.
struct SectorGridLook
{
    const char* title;
    float factor[3];
    bool memberLists; // opsid members instead of object numbers
};

// The rows follow the view numbers 1 to 6, the same order as the grid ids in SectorGridOf. View 1
// has zeros because DrawSectorGridView puts in factors made from the party colour. Other numbers
// give null.
const SectorGridLook* SectorLook(int32_t view)
{
    static const SectorGridLook looks[6] = {
        {"partyObjectSectors", {0, 0, 0}, false},
        {"shieldObjectSectors", {0.1f, 0.1f, 0.1f}, false},
        {"transmitterObjectSectors", {0.1f, 0.1f, 0.0f}, false},
        {"opsIdSectors", {0.01f, 0.01f, 0.01f}, true},
        {"opsIdObjectSectors_lastPos", {0.01f, 0.01f, 0.01f}, true},
        {"probeObjects", {0.01f, 0.01f, 0.01f}, false},
    };
    return view >= 1 && view <= 6 ? &looks[view - 1] : nullptr;
}

// Without member lists the text is the live objects' numbers, such as "12,15,40", and it is empty
// when none is live. With them it starts with the cell's count and goes on with one entry a
// member, whatever its state.
std::string SectorCellText(const DeveloperSectorCell& cell, bool memberLists)
{
    std::string text;
    if (!memberLists) {
        for (const DeveloperSectorMember& m : cell.members)
            if (m.state == DeveloperSectorMember::Live)
                text += (text.empty() ? "" : ",") + std::to_string(m.a);
        return text;
    }
    text = Format("[[%d]]\n", cell.count);
    int32_t shown = 0;
    for (const DeveloperSectorMember& m : cell.members) {
        // Push circles are left out of the list although the count above still includes them. A
        // Gone member has no type row to compare, so its state is tested first.
        if (m.state != DeveloperSectorMember::Gone && m.typeRow == kPushCircleRow)
            continue;
        // Member 57 held twice reads "57(x2)[120]," while live with type row 120, "57(x2)[XXX],"
        // once marked for deletion, and "57(x2)," when its object is gone.
        if (m.state == DeveloperSectorMember::Live)
            text += Format("%d(x%d)[%d],", m.a, m.b, m.typeRow);
        else if (m.state == DeveloperSectorMember::Removed)
            text += Format("%d(x%d)[XXX],", m.a, m.b);
        else
            text += Format("%d(x%d),", m.a, m.b);
        // Breaks the line after each third entry. Skipped push circles do not get here, so they
        // leave no short lines.
        if (++shown % 3 == 0)
            text += "\n";
    }
    return text;
}

// Clamping comes before the cast because a float outside the range of a byte has no defined
// conversion. With a factor of 15.9375, 4 objects give 63, and 16 reach 255.
uint8_t Channel(int32_t count, float factor)
{
    return static_cast<uint8_t>(std::clamp(static_cast<float>(count) * factor, 0.0f, 255.0f));
}

void FillSectorCells(CGfxEngine& engine, const DeveloperSectorGrid& grid, const float factor[3],
                     bool memberLists)
{
    const int32_t vx = ViewX(), vy = ViewY();
    for (int32_t row = 0; row < grid.rows; ++row)
        for (int32_t column = 0; column < grid.columns; ++column) {
            const size_t index =
                static_cast<size_t>(row) * static_cast<size_t>(grid.columns) + static_cast<size_t>(column);
            // The source decides how many cells it delivers; if there are fewer than rows *
            // columns, drawing ends here instead of reading past the vector.
            if (index >= grid.cells.size())
                return;
            const DeveloperSectorCell& cell = grid.cells[index];
            if (cell.count <= 0)
                continue;
            // The grid holds just the cells near the screen, so the first column and row must be
            // added back before the cell's map position can be worked out.
            const int32_t x = (grid.firstColumn + column) * grid.cellWidth - vx;
            const int32_t y = (grid.firstRow + row) * grid.cellHeight - vy;
            const uint32_t colour = 0xFF000000u | uint32_t{Channel(cell.count, factor[0])} << 16 |
                                    uint32_t{Channel(cell.count, factor[1])} << 8 |
                                    Channel(cell.count, factor[2]);
            FillRect(engine, 111, colour, x, y, x + grid.cellWidth - 1, y + grid.cellHeight - 1);
            const std::string text = SectorCellText(cell, memberLists);
            if (!text.empty())
                Text(nullptr, x + 2, y + 2, text);
        }
}

} // namespace

// Returns the record itself, not a copy, so that ConnectDeveloperViewText can fill it in place.
DeveloperViewText& GetDeveloperViewText()
{
    return s_text;
}

DeveloperViewSources& GetDeveloperViewSources()
{
    return s_sources;
}

// ---- frame statistics ----

void DrawFpsLine(int32_t row)
{
    if (bConsoleOpen || bDebuggerOpen)
        return;
    DebugText(
        0, row,
        Format("FPS: %d   MTs: %d", Ask(s_sources.framesPerSecond, 0), Ask(s_sources.maskTileCount, 0)));
}

void DrawStatisticsOverlay()
{
    DrawFpsLine(1);
    Text(nullptr, 0, 16, Format("%d", Ask(s_sources.frameTicks, 0)));
    Text(nullptr, 0, 24, Format("0X%08X", 0u));
    Text(nullptr, 0, 32, Format("StrDupMem: %d", Ask(s_sources.heldTextBytes, 0)));
    Text(nullptr, 120, 8, Format("objects: %d", Ask(s_sources.liveObjects, 0)));
    Text(nullptr, 120, 16, Format("partyObjects: %d", Ask(s_sources.partyObjects, 0)));
    if (Ask(s_sources.inNetworkGame, false)) {
        const DeveloperTraffic traffic = Ask(s_sources.traffic, DeveloperTraffic{});
        DebugText(0, 7, Format("BYTES, PACKAGE SENT: %d, %d", traffic.bytes, traffic.packages));
        // Guards the average below against a division by zero before the first package is sent.
        if (traffic.packages > 0) {
            DebugText(0, 8, Format("AVG. PACKAGE-SIZE:   %d", traffic.bytes / traffic.packages));
            // Without a level start, or before a millisecond passed, there is no rate to show.
            const uint32_t start = Ask(s_sources.levelStartMs, 0u), now = Ask(s_sources.nowMs, 0u);
            if (start != 0 && now > start)
                DebugText(0, 9,
                          Format("PACKAGES/SEC:        %.02f",
                                 traffic.packages / (static_cast<double>(now - start) / 1000.0)));
        }
    }
    Text(nullptr, 0, 104, Format("lGameBeginTick:%d", Ask(s_sources.gameBeginTick, 0)));
    Text(nullptr, 0, 128, Format("  lCurrentTick:%10d", Ask(s_sources.currentTick, 0)));
}

// Called at the start of each DrawRasterPreview, so the copies from the last drawing stay in
// memory until the next one or until someone calls this.
void ReleaseRasterPreview()
{
    for (RasterPreview& preview : s_preview)
        FreePreview(preview);
}

void DrawRasterPreview()
{
    // The previews are rebuilt on each call, since the rasters may have changed since the last
    // one.
    ReleaseRasterPreview();
    CGfxEngine* engine = CGfxEngine::primary();
    if (!engine || !s_sources.rasterMap)
        return;
    bool made[2] = {};
    for (int32_t i = 0; i < 2; ++i)
        made[i] = MakePreview(s_preview[i], s_sources.rasterMap(i));
    engine->setDrawMode(7);
    engine->setColor(kWhite);
    const int32_t sw = CGfxEngine::s_lScreenWidth, sh = CGfxEngine::s_lScreenHeight;
    // The second picture stands to the left of the first, so it needs the first one's width, or 0
    // if there is none. On a screen 1024 wide with two pictures of 128, the first starts at 891
    // and the second at 758, which leaves 5 pixels between them.
    const int32_t firstWidth = made[0] ? s_preview[0].image->sWidth : 0;
    if (made[0])
        engine->drawHugeImage(&s_preview[0].tiles, static_cast<float>(sw - firstWidth - 5),
                              static_cast<float>(sh - s_preview[0].image->sHeight - 5), false);
    if (made[1])
        engine->drawHugeImage(&s_preview[1].tiles,
                              static_cast<float>(sw - s_preview[1].image->sWidth - firstWidth - 10),
                              static_cast<float>(sh - s_preview[1].image->sHeight - 5), false);
}

// ---- the information views ----

void DrawDebugViews()
{
    // The switches are independent, so several views can show at once, and those further down draw
    // over the earlier ones. The two sources called directly are tested here; the Draw functions
    // test their own.
    const DebugSwitches& d = g_debugSwitches;
    if (d.bRasterImages)
        DrawRasterPreview();
    if (d.bTriggerList)
        DrawTriggerList();
    if (d.bOpsIdGrid && s_sources.opsIdGrid)
        s_sources.opsIdGrid();
    if (d.bResNetworkLinks && s_sources.networkLinks)
        s_sources.networkLinks(ViewX(), ViewY());
    if (d.bTileInfo)
        DrawMinTileInfo();
    if (d.bRouteRequests)
        DrawRouteQueueList();
}

void DrawMinTileInfo()
{
    CGfxEngine* engine = CGfxEngine::primary();
    if (!engine || !s_sources.minTileAt || !s_sources.layerCount)
        return;
    const int32_t layerCount = std::max(0, s_sources.layerCount());
    // The mouse position is moved into the map and then divided into cells: mouse x 100 with the
    // camera at 1000 gives 1100 / 32 = column 34.
    const int32_t column = (MouseState.sX + ViewX()) / kMinTileSize;
    const int32_t row = (MouseState.sY + ViewY()) / kMinTileSize;
    // Sized for the tallest possible stack, of which LayersAt fills the first entries, as many as
    // it returns.
    std::vector<DeveloperMinTile> tiles(static_cast<size_t>(layerCount));
    const int32_t layers = LayersAt(column, row, layerCount, tiles.data());

    engine->setDrawMode(111);
    engine->setColor(0xFF00FF00);
    engine->setLineWidth(1);
    // The backdrop reaches one pixel past the strip of tiles on each side. Three layers cover x 10
    // to 105, and the rectangle runs from 9 to 106.
    engine->drawRect(nullptr, 9, 299, layers * kMinTileSize + 10, 332);
    // No layer has the index -1, so without the topMinTile source neither of the marks below is
    // written.
    int16_t top[3] = {-1, -1, -1};
    if (s_sources.topMinTile)
        s_sources.topMinTile(column, row, top);
    std::string m, e, a;
    for (int32_t j = 0; j < layers; ++j) {
        const DeveloperMinTile& tile = tiles[static_cast<size_t>(j)];
        const int32_t x = 10 + kMinTileSize * j;
        m += Format("%5d,", tile.number);
        e += Format("%5d,", tile.flagValue);
        a += Format(" %04X,", tile.recordFlags);
        // Tiles with flag 0x10 or without a record are not drawn, but they keep their place in the
        // strip and their numbers in the text.
        if (!(tile.recordFlags & 0x10) && tile.tile)
            engine->drawMinTileShaded(tile.tile, x, 300, tile.flagValue, 1.0f, false);
        if (j == top[2])
            Text(nullptr, x, 335, "hgt");
        if (j == top[1])
            Text(nullptr, x, 350, "lo");
        // Flag 0x80 is shown as a blue frame around the tile, drawn after it so that the tile does
        // not cover it.
        if (tile.recordFlags & 0x80) {
            engine->setDrawMode(110);
            engine->setColor(0xFF0000FF);
            engine->drawFrame(x, 300, x + kMinTileSize - 1, 300 + kMinTileSize - 1);
        }
    }
    std::string box = Format("\\BMinTile-Info                 ;\\b;Layers@Mouse (%d/%d): %d;tot.Layers: %d;",
                             column, row, layers, layerCount);
    box += "m:" + m + ";e:" + e + ";a:" + a;
    // Each layer adds at least 18 characters, six to each of the three lists. At 60 layers the
    // entries alone take 1080, so the end of the last list, the record flags, is cut off.
    if (box.size() > kTextBoxLimit)
        box.resize(kTextBoxLimit);
    if (s_text.textBox)
        s_text.textBox(8, 200, box.c_str());
    // The glow covers the whole visible map and does not depend on the cell under the mouse.
    DrawLayerGlow(*engine, layerCount);
}

void DrawTriggerList()
{
    if (!s_sources.triggers || !s_text.textWindow)
        return;
    std::string text;
    // A line reads "id:12 ow:0 - fired", or ends after the owner if the trigger has not fired.
    for (const DeveloperTrigger& t : s_sources.triggers())
        text += Format("id:%d ow:%d", t.id, t.owner) + (t.fired ? " - fired" : "") + "\n";
    s_text.textWindow({"fnt_ingame", 100, 100, 100, 300, 0}, text);
}

void DrawRouteQueueList()
{
    // The list and the cell marks below have separate sources, so a missing one skips its own part
    // and not the whole function.
    if (s_sources.routeRequests && s_text.textWindow) {
        std::string text;
        // The name is looked up with the low 11 bits of the kind masked off, so 0x1805 and 0x1800
        // show the same name. Live requests end in the object's goid, the others in three stars
        // and the stored object number.
        for (const DeveloperRouteRequest& r : s_sources.routeRequests()) {
            // A kind the name table does not know still gets its line.
            const char* name = s_sources.routeKindName ? s_sources.routeKindName(r.kind & 0xF800) : nullptr;
            if (!name)
                name = "?";
            text += r.live ? Format("%30s %5d oid:%d\n", name, r.time, r.goid)
                           : Format("%30s %5d ***%5d\n", name, r.time, r.objectNr);
        }
        s_text.textWindow({"fnt_small", 50, 50, 600, CGfxEngine::s_lScreenHeight - 100, 500}, text);
    }
    CGfxEngine* engine = CGfxEngine::primary();
    if (!engine || !s_sources.markedCells)
        return;
    for (const DeveloperCell& cell : s_sources.markedCells()) {
        // Cells here are 16 pixels wide, and the mark is centred on the cell's top left corner.
        // Cell 10 with the camera at 100 lies at 60, so the mark spans 57 to 63.
        const int32_t x = cell.x * 16 - ViewX(), y = cell.y * 16 - ViewY();
        FillRect(*engine, 111, 0xFF641400, x - 3, y - 3, x + 3, y + 3);
    }
}

void DrawTileDataGrid()
{
    if (!g_debugSwitches.lTileDataGrid || !s_sources.tileDataGrid)
        return;
    const uint32_t* values = nullptr;
    int32_t columns = 0, rows = 0;
    // The negative camera position is where the map's origin falls on the screen, so the values
    // scroll along with the map.
    if (s_sources.tileDataGrid(&values, &columns, &rows) && values)
        km::DrawDebugValueGrid(values, 0xFFFFFFFFu, columns, rows, -ViewX(), -ViewY(), 1.0f);
}

void DrawSectorGridView()
{
    // Values 1 to 6 choose a sector grid, 7 the push circles, 8 and 9 the region maps. Other
    // values, 0 among them, find no entry in SectorLook and draw nothing.
    const int32_t view = g_debugSwitches.sSectorGridView;
    const int32_t vx = ViewX(), vy = ViewY();
    const int32_t right = vx + CGfxEngine::s_lScreenWidth, bottom = vy + CGfxEngine::s_lScreenHeight;
    if (view == 7) {
        if (s_sources.staticPushCircles)
            s_sources.staticPushCircles(vx, vy, right, bottom);
        return;
    }
    if (view == 8 || view == 9) {
        if (s_sources.regionMap)
            s_sources.regionMap(view - 8, vx, vy, right, bottom);
        return;
    }
    const SectorGridLook* look = SectorLook(view);
    CGfxEngine* engine = CGfxEngine::primary();
    if (!look || !engine || !s_sources.sectorGrid)
        return;
    // View 1 lays the eight parties' grids over each other, each in its party's colour.
    const int32_t parties = view == 1 ? 8 : 1;
    // Records whether some party had a grid. The lines are drawn once, with the first grid found,
    // because repeating them for each party would paint them over the cells already filled; the
    // title appears just when there was a grid.
    bool drawn = false;
    for (int32_t party = 0; party < parties; ++party) {
        DeveloperSectorGrid grid;
        if (!s_sources.sectorGrid(view, party, vx, vy, right, bottom, &grid))
            continue;
        if (!drawn)
            DrawGridLines(*engine, 112, grid.cellWidth, grid.cellHeight, 0, 0);
        drawn = true;
        // A copy, since the look's own factors are shared constants and view 1 replaces them for
        // each party.
        float factor[3] = {look->factor[0], look->factor[1], look->factor[2]};
        if (view == 1) {
            const uint32_t colour = Ask(s_sources.partyColour, kWhite, party);
            // Takes red, green and blue from the colour in turn and divides by 16, so a channel of
            // 0xFF is full at 16 objects. The colour 0xFFFF8000 gives the factors 15.9375, 8 and
            // 0.
            for (int32_t i = 0; i < 3; ++i)
                factor[i] = static_cast<float>((colour >> (16 - 8 * i)) & 0xFF) / 16.0f;
        }
        FillSectorCells(*engine, grid, factor, look->memberLists);
    }
    if (drawn)
        Text(nullptr, CGfxEngine::s_lScreenWidth / 2 - 100, 10, look->title);
}

void DrawFogCoverGrid()
{
    CGfxEngine* engine = CGfxEngine::primary();
    // The fog map is asked for just while its switch is on.
    CFogOfWarMap* fog = g_debugSwitches.bFogCover && s_sources.localFog ? s_sources.localFog() : nullptr;
    // A cell size below 1 would become 0 in the conversion below and then be divided by.
    if (!engine || !fog || fog->fCellWidth < 1.0f || fog->fCellHeight < 1.0f)
        return;
    const auto cw = static_cast<int32_t>(fog->fCellWidth), ch = static_cast<int32_t>(fog->fCellHeight);
    // Cell (c, r) of the map covers the map points from ((c - 1) x width, (r - 1) x height).
    DrawGridLines(*engine, 111, cw, ch, -cw, -ch);
    // The cells are filled in the grid's additive grey without a texture: the textured additive
    // mode would draw whatever texture was bound last into them.
    engine->setDrawMode(111);
    const int32_t vx = ViewX(), vy = ViewY();
    // Cell c starts at (c - 1) * cw, so the cell at the screen's edge is found by adding one width
    // before dividing. With cells 64 wide and the camera at 200, (200 + 64) / 64 = 4, and cell 4
    // starts at 192.
    const int32_t first = std::max(0, (vx + cw) / cw), top = std::max(0, (vy + ch) / ch);
    // Limited to the fog map's own cells, so isCovered is not asked about points beyond its last
    // column or row when the screen reaches past them.
    const int32_t last = std::min(fog->getWidth() - 1, (vx + CGfxEngine::s_lScreenWidth) / cw + 1);
    const int32_t bottom = std::min(fog->getHeight() - 1, (vy + CGfxEngine::s_lScreenHeight) / ch + 1);
    for (int32_t row = top; row <= bottom; ++row)
        for (int32_t column = first; column <= last; ++column) {
            const int32_t x = (column - 1) * cw, y = (row - 1) * ch;
            // The cover is asked for at a point 10 pixels in from the cell's corner, not on the
            // edge it shares with its neighbours.
            if (fog->isCovered(static_cast<float>(x + 10), static_cast<float>(y + 10)))
                engine->drawRect(nullptr, x - vx, y - vy, x - vx + cw - 1, y - vy + ch - 1);
        }
}

void DrawLineTraces()
{
    const bool on = g_debugSwitches.bTileLineTraces != 0;
    // Passed on in each call, off as well as on, because otherwise recording would go on after the
    // switch was turned off.
    if (s_sources.recordLineTraces)
        s_sources.recordLineTraces(on);
    if (on && s_sources.lineTraces)
        s_sources.lineTraces();
}

void DrawFrameCounter()
{
    // Mode 1 shows just the frame rate in the top right corner, mode 2 the whole statistics block.
    const int16_t mode = g_debugSwitches.sExtraPass;
    if (mode != 1 && mode != 2)
        return;
    CGfxEngine* engine = CGfxEngine::primary();
    // Inside the game frame's recording its scene is already open; a scene of its own is needed
    // only outside one.
    const bool ownScene =
        engine && !engine->isRecording() && !(CGfxEngine::s_ulSharedFlags & CGfxEngine::SF_SCENE);
    if (ownScene)
        engine->sceneBegin();
    if (mode == 1)
        Text("fnt_dialog", CGfxEngine::s_lScreenWidth - 25, 5,
             Format("%d", Ask(s_sources.framesPerSecond, 0)), CGfxEngine::EFFECT_SHADOWTEXT, 2);
    else
        DrawStatisticsOverlay();
    // Closes the scene just if it was opened above; one that belongs to the game frame is left for
    // its owner to end.
    if (ownScene)
        engine->sceneEnd();
}

void DrawCacheStatistics()
{
    CGfxEngine* engine = CGfxEngine::primary();
    if (engine)
        Text(nullptr, 200, 10, engine->logCacheStats().c_str(), CGfxEngine::EFFECT_OUTLINE, 0);
}

namespace {

constexpr int32_t kThumbSize = 64;
// The distance from one thumbnail to the next, which leaves 4 pixels between them.
constexpr int32_t kThumbPitch = 68;

bool s_viewerDragging = false;
int32_t s_viewerDragStart = 0;
int32_t s_viewerScroll = 0;

// Splits the min-tile caches between the viewer's lists: list 3 takes the kinds named here, list 2
// the rest.
bool AlphaKind(int16_t kind)
{
    return kind == CT_ALPHA1555 || kind == CT_ALPHA4444 || kind == CT_ALPHA8888;
}

void FollowViewerDrag()
{
    // The mouse is measured in map coordinates, so a camera that moves during the drag scrolls the
    // list too.
    const int32_t y = MouseState.sY + ViewY();
    if (!MouseState.bDown[0]) {
        s_viewerDragging = false;
        return;
    }
    if (!s_viewerDragging) {
        s_viewerDragging = true;
        s_viewerDragStart = y;
    }
    // The scroll is worked out from the start of the drag instead of being added up: 20 pixels
    // down move the list by 100. It keeps its value after the release, and the next press starts
    // again from 0.
    s_viewerScroll = (y - s_viewerDragStart) * 5;
}

// Windows that do not exist are skipped, and sizes are held to at least 1, since a split near the
// screen's edge can leave a column with no width.
void Place(km::_txtWnd* window, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (!window)
        return;
    window->setX(x);
    window->setY(y);
    window->setWidth(std::max(1, width));
    window->setHeight(std::max(1, height));
}

} // namespace

void DrawTextureCacheViewer(int32_t list)
{
    CGfxEngine* engine = CGfxEngine::primary();
    if (!engine || list < 1 || list > 3)
        return;
    // The pointers are borrowed from the engine's caches and used within this call alone.
    std::vector<CGfxCache*> shown;
    if (list == 1)
        for (const auto& cache : engine->pureGfxCaches())
            shown.push_back(cache.get());
    else
        for (const auto& cache : engine->minTileCaches())
            if (AlphaKind(cache->sKind) == (list == 3))
                shown.push_back(cache.get());
    FollowViewerDrag();
    // A screen narrower than one thumbnail still shows them, one a row.
    const int32_t columns = std::max(1, CGfxEngine::s_lScreenWidth / kThumbPitch);
    const int32_t top = CGfxEngine::s_lScreenHeight / 4 + s_viewerScroll;
    for (size_t i = 0; i < shown.size(); ++i) {
        CGfxCache& cache = *shown[i];
        // Thumbnails fill the rows from left to right. A screen 1024 wide has 15 columns, so
        // number 17 lands in column 2 of the second row, at x = 136 and y = top + 68.
        const int32_t x = static_cast<int32_t>(i % static_cast<size_t>(columns)) * kThumbPitch;
        const int32_t y = top + static_cast<int32_t>(i / static_cast<size_t>(columns)) * kThumbPitch;
        const int16_t mode = cache.sKind == CT_NORMAL ? 7 : 6;
        engine->setDrawMode(mode);
        engine->setColor(kWhite);
        engine->drawRectSized(&cache.texture, x, y, kThumbSize, kThumbSize);
        // The usage value is written under the thumbnail and also colours its frame, without its
        // lowest byte: 0x12345678 gives the colour 0xFF123456, so caches with different usage tend
        // to differ at a glance.
        const uint32_t key = cache.ulUsage;
        // The frame in a plain colour mode: the thumbnail's mode would texture it with the cache.
        engine->setDrawMode(110);
        engine->setColor(0xFF000000u | key >> 8);
        engine->drawFrame(x, y, x + kThumbSize - 1, y + kThumbSize - 1);
        Text(nullptr, x, y + kThumbSize - 8, Format("%08X", key));
    }
}

namespace {

// The width share of the debugger's left column; a press on the split and a drag move it.
float s_split = 0.5f;
bool s_splitDragging = false;
// The button's state at the last call, needed to tell a fresh press from a button that is being
// held.
bool s_buttonWasDown = false;

void FollowSplitDrag(int32_t screenWidth)
{
    constexpr int32_t kGrip = 3;
    const bool down = MouseState.bDown[0] != 0;
    const bool pressed = down && !s_buttonWasDown;
    // Stored before the early return below, so that a release is remembered and the next press
    // counts as new.
    s_buttonWasDown = down;
    if (!down) {
        s_splitDragging = false;
        return;
    }
    const auto split = static_cast<int32_t>(static_cast<float>(screenWidth) * s_split);
    // The drag begins just with a press within 3 pixels of the split; a button pressed elsewhere
    // and moved across it does not take hold. With a width of 1024 and a share of 0.5, that is x
    // from 509 to 515.
    if (pressed && std::abs(MouseState.sX - split) <= kGrip)
        s_splitDragging = true;
    // The share is kept as a fraction, so the split holds its relative place when the screen width
    // changes. The width test avoids a division by zero.
    if (s_splitDragging && screenWidth > 0)
        s_split = std::clamp(static_cast<float>(MouseState.sX) / static_cast<float>(screenWidth), 0.0f, 1.0f);
}

// A thread that stopped (breakpoint, run-to line, single step) is shown where it stands.
void FollowWatchedThread()
{
    CDbgSourceView* source = g_DebuggerViews.source;
    CScriptDebugTarget* target = source ? source->getTarget() : nullptr;
    if (!target || !target->bStopped)
        return;
    // Cleared at once so that each stop is followed a single time. If it stayed set, the views
    // would jump back to the stopped line on each frame and could not be scrolled.
    target->bStopped = false;
    if (CDbgThreadsView* threads = g_DebuggerViews.threads) {
        const int32_t row = threads->findThreadRow(target->lSelectedThread);
        // A negative row means that the thread is not in the list; the source view is still moved
        // to its line.
        if (row >= 0) {
            threads->area.setHighlight(row);
            threads->area.ensureVisible(row);
        }
    }
    source->showThreadLine();
}

} // namespace

void LayoutConsoleWindows()
{
    const int32_t sw = CGfxEngine::s_lScreenWidth, sh = CGfxEngine::s_lScreenHeight;
    // With the console alone open, it takes the upper half of the screen across its full width.
    if (bConsoleOpen && !bDebuggerOpen) {
        Place(g_pConsoleView, 0, 0, sw, sh / 2);
        return;
    }
    if (!bDebuggerOpen) {
        // A drag must not live on after the debugger closes, or the split would still be held when
        // it opens again.
        s_splitDragging = false;
        return;
    }
    FollowWatchedThread();
    FollowSplitDrag(sw);
    // The source and the console on the left of the split, threads, expressions and stack on its
    // right.
    const auto left =
        std::clamp(static_cast<int32_t>(static_cast<float>(sw) * s_split), 1, std::max(1, sw - 1));
    // The source view takes 70 percent of the height and the console the remainder. At 768 lines
    // that is 537 and 231.
    const auto upper = static_cast<int32_t>(static_cast<float>(sh) * 0.7f);
    Place(g_DebuggerViews.source, 0, 0, left, upper);
    Place(g_pConsoleView, 0, upper, left, sh - upper);
    Place(g_DebuggerViews.threads, left, 0, sw - left, sh / 4);
    // Heights are taken as differences between the rounded edges, so the three windows leave no
    // gap. At 770 lines they are 192, 385 and 193, which add up to 770 again.
    Place(g_DebuggerViews.expressions, left, sh / 4, sw - left, sh * 3 / 4 - sh / 4);
    Place(g_DebuggerViews.stack, left, sh * 3 / 4, sw - left, sh - sh * 3 / 4);
}

void LayoutConsoleWindowMenu()
{
    // With the debugger open, this puts the console over the full width of the upper half instead
    // of its place in the debugger's left column.
    if (bDebuggerOpen)
        Place(g_pConsoleView, 0, 0, CGfxEngine::s_lScreenWidth, CGfxEngine::s_lScreenHeight / 2);
}

// The order decides what covers what, with the sector grids over the information views and the fog
// over both. DrawLineTraces has to run even while its switch is off, since it also passes that
// state on.
void DrawGameFrameDeveloperViews()
{
    DrawDebugViews();
    DrawTileDataGrid();
    DrawSectorGridView();
    DrawFogCoverGrid();
    DrawLineTraces();
    LayoutConsoleWindows();
}

void DrawEndOfFrameDeveloperViews()
{
    const int16_t list = g_debugSwitches.sGfxCacheView;
    CGfxEngine* engine = CGfxEngine::primary();
    if (list == 0 || !engine)
        return;
    // As in DrawFrameCounter, a scene is opened here just when neither a recording nor a shared
    // scene is under way, and it is closed again below.
    const bool ownScene = !engine->isRecording() && !(CGfxEngine::s_ulSharedFlags & CGfxEngine::SF_SCENE);
    if (ownScene)
        engine->sceneBegin();
    // Values other than 1 to 3 are turned away inside the viewer.
    DrawTextureCacheViewer(list);
    if (ownScene)
        engine->sceneEnd();
}

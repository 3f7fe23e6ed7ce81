// The terrain block cache: ring slots, the state grid, the dirty list, block rendering and drawing.
#include "map/TerrainBlockCache.h"

#include "gfx/GfxEngine.h"
#include "kmgen_lib/_mrb.h"
#include "map/MapHooks.h"
#include "map/MapLayers.h"
#include "map/MinTiles.h"
#include "services/DebugSwitches.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace km {

namespace {

// Keeps the ground as pre-rendered block textures, so a frame repaints only queued blocks and then
// draws a grid of rectangles. All methods share one state: the origin in map pixels, a ring of
// texture slots, a flag grid and a dirty list. Scrolling, refreshing and marking queue blocks,
// precacheDirty uploads their min-tiles while the list is still filled, renderDirtyBlocks empties
// it into the textures, and draw shows them. Flags are addressed relative to the origin's block,
// so the queue should be rendered before the origin moves to another block.
constexpr int32_t B = CTerrainBlockCache::kBlockSize;
constexpr int16_t kTexturePool = 1; // render targets
constexpr int32_t kMaxLayersRead = 128;
constexpr uint32_t kEmptyGrey = 0xFF808080;
constexpr int32_t kClipAnywhere = 0x40000000;
// The layer index above which the layer debug variable shades min-tiles.
constexpr int32_t kDebugLayerFrom = 20;

// The texture lists are indexed by SlotOf, but state is indexed by position relative to the
// origin's block. map and minTiles are borrowed, and destroy leaves them set.
struct CacheState
{
    int32_t blocksX = 0;
    int32_t blocksY = 0;
    int32_t originX = CTerrainBlockCache::kUnplaced;
    int32_t originY = CTerrainBlockCache::kUnplaced;
    std::vector<kmgTexture> textures;
    std::vector<kmgTexture> emptyList;
    std::unique_ptr<_mrb> state;
    std::vector<CTerrainBlockCache::Block> dirty;
    CMapLayers* map = nullptr;
    CMinTiles* minTiles = nullptr;
    int64_t rendered = 0;
};

CacheState& S()
{
    static CacheState state;
    return state;
}

kmgapi* Api()
{
    CGfxEngine* engine = CGfxEngine::primary();
    return engine ? &engine->subApi() : nullptr;
}

bool IsSixteenBitScreen(kmgapi& api)
{
    const int32_t f = api.screen_getFormat();
    return f == KMG_FMT_R5G6B5 || f == KMG_FMT_X1R5G5B5 || f == KMG_FMT_A1R5G5B5;
}

// A fresh block is a fixed grey until its first render, so every run shows the same.
void FillGrey(kmgapi& api, kmgTexture& texture, bool sixteenBit)
{
    void* bits = nullptr;
    if (api.texture_open(&texture, &bits) < 0 || !bits)
        return;
    // Mid-grey in either format: 0x8410 holds 16, 32 and 16 in its 5-, 6- and 5-bit channels.
    if (sixteenBit)
        std::fill_n(static_cast<uint16_t*>(bits), B * B, uint16_t(0x8410));
    else
        std::fill_n(static_cast<uint32_t*>(bits), B * B, kEmptyGrey);
    api.texture_close();
}

// Wraps absolute block coordinates into the ring, so a block keeps its slot while the view
// scrolls. With blocksX 12, block 12 shares column 0 with block 0, and block -1 lands in column
// 11. The ring size must not be zero, because FloorMod divides by it.
int32_t SlotOf(int32_t blockX, int32_t blockY)
{
    const CacheState& s = S();
    return FloorMod(blockY, s.blocksY) * s.blocksX + FloorMod(blockX, s.blocksX);
}

// Null covers a missing map, a layer out of range and an empty cell. A table given to
// setMinTileTable takes precedence over the map's own slots.
_MINTILE* TileAt(int32_t layer, int32_t cellX, int32_t cellY, uint8_t* shade)
{
    const CacheState& s = S();
    if (!s.map || layer < 0 || static_cast<size_t>(layer) >= s.map->layers.size())
        return nullptr;
    const uint16_t number = s.map->layers[static_cast<size_t>(layer)]->getCell(cellX, cellY, shade);
    if (number == kNoMinTile)
        return nullptr;
    return GetTilePtr(number, s.minTiles ? s.minTiles : s.map->minTileSlots);
}

// The layers holding a min-tile at the cell, from the bottom up to the first empty one.
int32_t OccupiedLayers(int32_t cellX, int32_t cellY)
{
    const CacheState& s = S();
    if (!s.map)
        return 0;
    const int32_t n = std::min<int32_t>(static_cast<int32_t>(s.map->layers.size()), kMaxLayersRead);
    int32_t count = 0;
    while (count < n && s.map->layers[static_cast<size_t>(count)]->getCell(cellX, cellY) != kNoMinTile)
        ++count;
    return count;
}

void RenderCell(CGfxEngine& engine, int32_t cellX, int32_t cellY, int32_t x, int32_t y)
{
    const CacheState& s = S();
    const int32_t count = OccupiedLayers(cellX, cellY);
    if (count == 0) {
        engine.setColor(kEmptyGrey);
        engine.setDrawMode(110);
        engine.drawRect(nullptr, x, y, x + 31, y + 31);
        return;
    }
    // Layers below the top-most opaque unshaded one are hidden by it.
    int16_t top[3];
    s.map->getTopMinTile(cellX, cellY, top);
    // With four occupied layers and top[1] at 2, layers 2 and 3 are drawn. An index outside the
    // occupied range falls back to 0, so nothing is skipped.
    const int32_t first = top[1] >= 0 && top[1] < count ? top[1] : 0;
    const bool debugLayers = g_debugSwitches.sMapDrawing544 != 0;
    for (int32_t layer = first; layer < count; ++layer) {
        uint8_t shade = 0;
        _MINTILE* tile = TileAt(layer, cellX, cellY, &shade);
        if (!tile || (tile->uFlags & MTF_EMPTY))
            continue;
        const int16_t code = debugLayers && layer > kDebugLayerFrom ? CTerrainBlockCache::kDebugLayerShade
                                                                    : static_cast<int16_t>(shade);
        engine.drawMinTileShaded(tile, x, y, code, 1.0f, false);
    }
}

} // namespace

void CTerrainBlockCache::create(int32_t viewWidth, int32_t viewHeight)
{
    destroy();
    CacheState& s = S();
    // The two extra blocks cover the division's remainder and a view that starts inside a block. A
    // width of 650 gives 650 / 64 + 2 = 12; with the origin 63 pixels into a block, the view ends
    // 713 pixels from that block's edge, inside the twelfth block.
    s.blocksX = std::max(viewWidth, 0) / B + 2;
    s.blocksY = std::max(viewHeight, 0) / B + 2;
    const size_t slots = static_cast<size_t>(s.blocksX) * static_cast<size_t>(s.blocksY);
    s.textures.assign(slots, kmgTexture{});
    s.emptyList.assign(slots, kmgTexture{});
    if (kmgapi* api = Api()) {
        const bool sixteen = IsSixteenBitScreen(*api);
        const int32_t format = static_cast<int32_t>(sixteen ? 3 : 4); // R5G6B5 or X8R8G8B8
        for (kmgTexture& t : s.textures)
            if (api->texture_create(&t, kTexturePool, B, B, format) >= 0)
                FillGrey(*api, t, sixteen);
    }
    s.state = std::make_unique<_mrb>(s.blocksX, s.blocksY, 1);
    s.dirty.clear();
    gChangedCells.clear();
    s.originX = s.originY = kUnplaced;
}

void CTerrainBlockCache::destroy()
{
    CacheState& s = S();
    if (kmgapi* api = Api()) {
        for (kmgTexture& t : s.textures)
            api->texture_release(&t);
        for (kmgTexture& t : s.emptyList)
            api->texture_release(&t);
    }
    s.textures.clear();
    s.emptyList.clear();
    s.blocksX = s.blocksY = 0;
    s.state.reset();
    s.dirty.clear();
    gChangedCells.clear();
}

// Clears the flags but leaves the dirty list, which refreshAll empties on the next scrollTo. Until
// then the origin's block is -32000 / 64 = -500, so markBlockDirty turns away blocks near the map.
void CTerrainBlockCache::reset()
{
    CacheState& s = S();
    s.originX = s.originY = kUnplaced;
    if (s.state)
        s.state->rect_fill(0, 0, s.blocksX - 1, s.blocksY - 1, 0);
}

// Flags, list and origin are set before the loop because markBlockDirty reads them: a flag left at
// 1 would keep its block out of the queue, and an old origin would reject blocks of the new view.
void CTerrainBlockCache::refreshAll(int32_t x, int32_t y)
{
    CacheState& s = S();
    if (s.state)
        s.state->rect_fill(0, 0, s.blocksX - 1, s.blocksY - 1, 0);
    s.dirty.clear();
    s.originX = x;
    s.originY = y;
    for (int32_t i = 0; i < s.blocksX; ++i)
        for (int32_t j = 0; j < s.blocksY; ++j)
            markBlockDirty(FloorDiv(x, B) + i, FloorDiv(y, B) + j);
}

// Queues the blocks that enter the ring. A move inside the same block queues nothing and still
// returns true, since the offsets used by draw change. With blocksX 12, moving from block 0 to
// block 1 keeps the textures of blocks 1 to 11 and queues block 12, which takes over the slot of
// block 0.
bool CTerrainBlockCache::scrollTo(int32_t x, int32_t y)
{
    CacheState& s = S();
    if (s.originX == kUnplaced && s.originY == kUnplaced) {
        refreshAll(x, y);
        return true;
    }
    if (x == s.originX && y == s.originY)
        return false;
    const int32_t oldX = FloorDiv(s.originX, B), oldY = FloorDiv(s.originY, B);
    s.originX = x;
    s.originY = y;
    const int32_t newX = FloorDiv(x, B), newY = FloorDiv(y, B);
    if (newX == oldX && newY == oldY)
        return true;
    for (int32_t i = 0; i < s.blocksX; ++i)
        for (int32_t j = 0; j < s.blocksY; ++j) {
            const int32_t bx = newX + i, by = newY + j;
            const bool wasShown = bx >= oldX && bx < oldX + s.blocksX && by >= oldY && by < oldY + s.blocksY;
            if (!wasShown)
                markBlockDirty(bx, by);
        }
    return true;
}

// Queues a block once: its flag stays 1 until renderDirtyBlocks clears it, and repeated marks
// return early. Blocks outside the ring are dropped, as scrollTo queues them when they come into
// view.
void CTerrainBlockCache::markBlockDirty(int32_t blockX, int32_t blockY)
{
    CacheState& s = S();
    if (!s.state)
        return;
    const int64_t i = int64_t(blockX) - FloorDiv(s.originX, B), j = int64_t(blockY) - FloorDiv(s.originY, B);
    if (i < 0 || j < 0 || i >= s.blocksX || j >= s.blocksY)
        return;
    if (s.state->cell_get(static_cast<int32_t>(i), static_cast<int32_t>(j)) == 1)
        return;
    s.state->cell_set(static_cast<int32_t>(i), static_cast<int32_t>(j), 1);
    s.dirty.push_back({static_cast<int16_t>(blockX), static_cast<int16_t>(blockY)});
}

void CTerrainBlockCache::markRectDirty(int32_t cellX, int32_t cellY, int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0)
        return;
    // Blocks beyond the ring are not queued anyway: the loops stop one ring past the start.
    auto floor2 = [](int64_t v) { return v >= 0 ? v / 2 : -((1 - v) / 2); };
    // A block is two cells wide, and halving rounds down so that cell -1 belongs to block -1.
    // Cells 3 to 6 (cellX 3, width 4) touch blocks 1 to 3. The 64-bit sum keeps the last cell from
    // overflowing.
    const int64_t bx0 = floor2(cellX), by0 = floor2(cellY);
    const int64_t bx1 = std::min(floor2(int64_t(cellX) + width - 1), bx0 + S().blocksX);
    const int64_t by1 = std::min(floor2(int64_t(cellY) + height - 1), by0 + S().blocksY);
    for (int64_t bx = bx0; bx <= bx1; ++bx)
        for (int64_t by = by0; by <= by1; ++by)
            markBlockDirty(static_cast<int32_t>(bx), static_cast<int32_t>(by));
}

// Cell 3 starts at pixel 96 and so marks block 1. The set is emptied even for cells outside the
// ring, because their blocks are rendered from the current map once they scroll in.
void CTerrainBlockCache::markChangedCells()
{
    for (const CTileCellSet::Cell& c : gChangedCells.cells())
        markBlockDirty(FloorDiv(32 * c.x, B), FloorDiv(32 * c.y, B));
    gChangedCells.clear();
}

// Has to run before renderDirtyBlocks, which takes the list away. Block b covers cells 2 * b and 2
// * b + 1 on each axis.
void CTerrainBlockCache::precacheDirty()
{
    for (const Block& b : S().dirty)
        precacheArea(2 * b.x, 2 * b.y, 2, 2);
}

void CTerrainBlockCache::precacheArea(int32_t cellX, int32_t cellY, int32_t width, int32_t height)
{
    CGfxEngine* engine = CGfxEngine::primary();
    if (!engine || !S().map)
        return;
    kmgapi& api = engine->subApi();
    for (int32_t cx = cellX; cx < cellX + width; ++cx)
        for (int32_t cy = cellY; cy < cellY + height; ++cy) {
            const int32_t count = OccupiedLayers(cx, cy);
            for (int32_t layer = 0; layer < count; ++layer) {
                _MINTILE* tile = TileAt(layer, cx, cy, nullptr);
                if (!tile || !tile->pPixels || (tile->uFlags & MTF_EMPTY))
                    continue;
                if (engine->cacheMinTile(tile) && !api.vc_isValid(&tile->quad))
                    engine->uploadMinTile(tile);
            }
        }
}

void CTerrainBlockCache::renderDirtyBlocks()
{
    CacheState& s = S();
    const int32_t ox = FloorDiv(s.originX, B), oy = FloorDiv(s.originY, B);
    // The list is taken first: rendering never queues, but the list must not move under us.
    const std::vector<Block> blocks = std::move(s.dirty);
    s.dirty.clear();
    for (const Block& b : blocks) {
        const int32_t i = b.x - ox, j = b.y - oy;
        if (!s.state)
            break;
        s.state->cell_set(i, j, 0); // outside the grid this only sets the error word
        // A queued block may have scrolled out of the ring since; rendering it would overwrite the
        // visible block that now shares its slot.
        if (i >= 0 && j >= 0 && i < s.blocksX && j < s.blocksY)
            renderBlock(b.y, b.x);
    }
}

// Draws a block's four cells into its ring slot; block 5 covers cells 10 and 11, at pixels 0 and
// 32. The parameters come as y, x, unlike markBlockDirty. While the engine is recording, the
// texture keeps its old picture.
void CTerrainBlockCache::renderBlock(int32_t blockY, int32_t blockX)
{
    CacheState& s = S();
    CGfxEngine* engine = CGfxEngine::primary();
    if (!engine || s.textures.empty() || engine->isRecording())
        return;
    kmgTexture& texture = s.textures[static_cast<size_t>(SlotOf(blockX, blockY))];
    kmgapi& api = engine->subApi();
    if (!texture.texture || api.renderTexture_open(&texture) < 0)
        return;
    engine->setDrawMode(110);
    engine->sceneBegin();
    engine->pushClipRect(0, 0, B, B, kClipAnywhere);
    // The slot may still hold another block's picture, and tiles flagged MTF_EMPTY paint nothing,
    // so the old pixels are wiped first.
    engine->setColor(0);
    engine->drawRect(nullptr, 0, 0, B - 1, B - 1);
    for (int32_t i = 0; i < 2; ++i)
        for (int32_t j = 0; j < 2; ++j)
            RenderCell(*engine, 2 * blockX + i, 2 * blockY + j, 32 * i, 32 * j);
    engine->sceneEnd();
    api.renderTexture_close();
    // The screen's viewport only fits once the screen is the target again.
    engine->popClipRect(kClipAnywhere);
    engine->setDrawMode(110);
    ++s.rendered;
}

void CTerrainBlockCache::draw()
{
    CacheState& s = S();
    CGfxEngine* engine = CGfxEngine::primary();
    if (!engine || s.blocksX == 0 || s.originX == kUnplaced)
        return;
    std::vector<kmgTexture>& list = (g_lDebugFlags & kDebugEmptyList) ? s.emptyList : s.textures;
    engine->setColor(0xFFFFFFFF);
    engine->setDrawMode(7);
    const int32_t ox = FloorDiv(s.originX, B), oy = FloorDiv(s.originY, B);
    // For an origin of -10 the first block is -1 and the offset 54, so that block is drawn at -54
    // and its last ten pixels show at the screen edge.
    const int32_t dx = FloorMod(s.originX, B), dy = FloorMod(s.originY, B);
    for (int32_t i = 0; i < s.blocksX; ++i)
        for (int32_t j = 0; j < s.blocksY; ++j)
            engine->drawRectSized(&list[static_cast<size_t>(SlotOf(ox + i, oy + j))], B * i - dx, B * j - dy,
                                  B, B);
}

// Stores the pointer without queuing anything: rendered textures keep the previous map's picture
// until their blocks are queued again, for example by reset and the next scrollTo.
void CTerrainBlockCache::setMap(CMapLayers* map)
{
    S().map = map;
}

void CTerrainBlockCache::setMinTileTable(CMinTiles* table)
{
    S().minTiles = table;
}

// ---- debug drawings ----

void CTerrainBlockCache::drawCellRect(int32_t, int32_t, int32_t screenX, int32_t screenY)
{
    if (CGfxEngine* engine = CGfxEngine::primary()) {
        engine->setColor(kEmptyGrey);
        engine->setDrawMode(110);
        engine->drawRect(nullptr, screenX, screenY, screenX + 31, screenY + 31);
    }
}

void CTerrainBlockCache::drawCellMinTile(int32_t layer, int32_t cellX, int32_t cellY, int32_t screenX,
                                         int32_t screenY, int16_t shade)
{
    CGfxEngine* engine = CGfxEngine::primary();
    _MINTILE* tile = TileAt(layer, cellX, cellY, nullptr);
    if (engine && tile && !(tile->uFlags & MTF_EMPTY))
        engine->drawMinTileShaded(tile, screenX, screenY, shade, 1.0f, false);
}

void CTerrainBlockCache::drawEmptyListCell(int32_t cellX, int32_t cellY, int32_t screenX, int32_t screenY)
{
    CacheState& s = S();
    CGfxEngine* engine = CGfxEngine::primary();
    if (!engine || s.emptyList.empty())
        return;
    // A cell is half a block: its quarter of the block's texture.
    engine->drawRectSized(&s.emptyList[static_cast<size_t>(SlotOf(FloorDiv(cellX, 2), FloorDiv(cellY, 2)))],
                          screenX, screenY, 32, 32);
}

// ---- state ----

int32_t CTerrainBlockCache::blocksX()
{
    return S().blocksX;
}
int32_t CTerrainBlockCache::blocksY()
{
    return S().blocksY;
}
int32_t CTerrainBlockCache::originX()
{
    return S().originX;
}
int32_t CTerrainBlockCache::originY()
{
    return S().originY;
}
const std::vector<CTerrainBlockCache::Block>& CTerrainBlockCache::dirtyList()
{
    return S().dirty;
}
uint32_t CTerrainBlockCache::stateAt(int32_t i, int32_t j)
{
    CacheState& s = S();
    if (!s.state || i < 0 || j < 0 || i >= s.blocksX || j >= s.blocksY)
        return 0;
    return s.state->cell_get(i, j);
}
kmgTexture* CTerrainBlockCache::textureOf(int32_t blockX, int32_t blockY)
{
    CacheState& s = S();
    return s.textures.empty() ? nullptr : &s.textures[static_cast<size_t>(SlotOf(blockX, blockY))];
}
int64_t CTerrainBlockCache::renderedBlocks()
{
    return S().rendered;
}

} // namespace km

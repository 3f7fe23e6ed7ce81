// The terrain block cache: the ground rendered once into 64-pixel block textures around the view,
// re-rendered only where it scrolls in or changes.
#pragma once
#include "gfx/kmgapi.h"

#include <cstdint>
#include <vector>

namespace km {

class CMapLayers;
class CMinTiles;

// One set of global state with free operations; the graphics engine creates and destroys it with
// the display, the game frame drives it. Blocks are named by absolute block coordinates
// (map pixel / 64, rounded down) and live in a ring of blocks-x x blocks-y texture slots.
class CTerrainBlockCache
{
public:
    static constexpr int32_t kBlockSize = 64;
    static constexpr int32_t kUnplaced = -32000;
    // Engine debug flag: draw the second (empty) list instead of the blocks.
    static constexpr uint32_t kDebugEmptyList = 0x1000;
    // Shade code of the layers above 20 while the layer debug variable is set.
    static constexpr int16_t kDebugLayerShade = static_cast<int16_t>(0xFFA0);

    struct Block
    {
        int16_t x;
        int16_t y;
        bool operator==(const Block&) const = default;
    };

    // Sizes both lists for a view (in pixels), makes the block textures (a fixed grey until their
    // first render) and the state grid, empties the dirty list and the changed cells.
    static void create(int32_t viewWidth, int32_t viewHeight);
    static void destroy();
    // Unplaced: the next scrollTo renders everything.
    static void reset();
    static void refreshAll(int32_t x, int32_t y);
    // Moves the origin; true when it moved (or the cache was unplaced and is now filled).
    static bool scrollTo(int32_t x, int32_t y);
    static void markChangedCells();
    static void precacheDirty();
    static void precacheArea(int32_t cellX, int32_t cellY, int32_t width, int32_t height);
    static void renderDirtyBlocks();
    static void renderBlock(int32_t blockY, int32_t blockX);
    static void draw();
    static void markBlockDirty(int32_t blockX, int32_t blockY);
    static void markRectDirty(int32_t cellX, int32_t cellY, int32_t width, int32_t height);
    static void setMap(CMapLayers* map);
    static void setMinTileTable(CMinTiles* table);

    // ---- debug drawings ----
    static void drawCellRect(int32_t cellX, int32_t cellY, int32_t screenX, int32_t screenY);
    static void drawCellMinTile(int32_t layer, int32_t cellX, int32_t cellY, int32_t screenX, int32_t screenY,
                                int16_t shade);
    static void drawEmptyListCell(int32_t cellX, int32_t cellY, int32_t screenX, int32_t screenY);

    // ---- state ----
    static int32_t blocksX();
    static int32_t blocksY();
    static int32_t originX();
    static int32_t originY();
    static const std::vector<Block>& dirtyList();
    // 1 while the block at ring position (i, j) is queued; 0 otherwise or outside.
    static uint32_t stateAt(int32_t i, int32_t j);
    // The texture of a block's ring slot; null without a cache.
    static kmgTexture* textureOf(int32_t blockX, int32_t blockY);
    // Blocks rendered since the cache was created.
    static int64_t renderedBlocks();
};

// Rounds toward minus infinity, so views left of or above the map keep their blocks in order.
inline int32_t FloorDiv(int32_t a, int32_t b)
{
    const int32_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}
inline int32_t FloorMod(int32_t a, int32_t b)
{
    return a - FloorDiv(a, b) * b;
}

} // namespace km

// What the 2D engine reads and writes of a map min tile, and how it reaches the map's layers.
#pragma once
#include "gfx/kmgapi.h"

#include <cstdint>
#include <memory>

class CGfxCacheMinTile;

// The engine's part of a 32 x 32 min tile. The map's min-tile record derives from it. A tile owns
// its pixels; the engine only reads them and fills the cache fields while the tile sits in a
// min-tile cache texture. A tile is neither copied nor moved: caches and recorded draws hold its
// address.
struct GfxMinTile
{
    GfxMinTile() = default;
    // A tile still in a cache leaves it (through the primary engine) when it goes.
    ~GfxMinTile();
    GfxMinTile(const GfxMinTile&) = delete;
    GfxMinTile& operator=(const GfxMinTile&) = delete;

    // Leaves the min-tile cache it sits in (through the primary engine); the cache fields are
    // reset, so the next draw caches and uploads the pixels again. Call it before the pixels change
    // or go while the tile stays.
    void leaveCache();

    // Attribute bits (the high byte of the flag word).
    static constexpr uint8_t kAttr4444 = 0x01;
    static constexpr uint8_t kAttrNoShade = 0x02;
    static constexpr uint8_t kAttrDarken = 0x04;
    static constexpr uint8_t kAttrDeferFirst = 0x08;
    static constexpr uint8_t kAttr1555 = 0x40;
    static constexpr uint8_t kAttrFlaggedLayer = 0x80;
    // A height byte of this value marks a tile that draws nothing.
    static constexpr uint8_t kNoHeight = 143;

    kmgTexture* pCacheTexture = nullptr; // null while not cached
    kmgVC quad;
    CGfxCacheMinTile* pCache = nullptr;
    int16_t sCacheSlot = -1;
    uint16_t uFlags = 0;                 // low byte: signed height; high byte: attributes
    std::unique_ptr<uint16_t[]> pPixels; // 32 x 32 pixels, row by row; null for a shade-only tile

    uint8_t heightByte() const { return static_cast<uint8_t>(uFlags & 0xFF); }
    int8_t height() const { return static_cast<int8_t>(uFlags & 0xFF); }
    uint8_t attributes() const { return static_cast<uint8_t>(uFlags >> 8); }
};

// The map's layers as the deferred min-tile pass reads them. Cells are 32-pixel map cells. The
// map subsystem installs its implementation with CGfxEngine::setMapSource before each frame.
class GfxMapSource
{
public:
    virtual ~GfxMapSource() = default;
    // The layers' per-cell value: negative means no layering, the low byte is a signed height.
    virtual int16_t cellValue(int32_t column, int32_t row) = 0;
    // Layers holding a tile at the cell, counted from the bottom up to the first empty one.
    virtual int32_t countLayersAt(int32_t column, int32_t row) = 0;
    // Index from the bottom of the highest flagged layer at the cell; 0 when there is none.
    virtual int32_t getFlaggedLayerAt(int32_t column, int32_t row) = 0;
    // The min tile of a layer at the cell (null when there is none) and the cell's flag value,
    // which shades the tile.
    virtual GfxMinTile* minTileAt(int32_t layer, int32_t column, int32_t row, int16_t* flagValue) = 0;
};

namespace km {

// The min-tile transparency setting: 0 keeps 1555 min-tiles, 1 turns them into 4444 at level
// start, non-zero checks the 4444 ones. The engine's texture budget reads it too.
extern int16_t sMinTileTransparency;

} // namespace km

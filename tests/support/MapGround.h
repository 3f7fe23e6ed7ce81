// A small min-tile map for drawing tests, drawn through the terrain block cache as the game frame
// draws it: 20 x 12 cells of four opaque grounds, each min-tile with a light corner mark, and over
// every fifth cell a second layer whose left half is open.
#pragma once
#include "gfx/GfxEngine.h"
#include "map/MapLayers.h"
#include "map/MinTiles.h"
#include "map/Tiles.h"
#include "map/TerrainBlockCache.h"

#include <gtest/gtest.h>

#include <memory>

namespace testsupport {

class MapGround
{
public:
    // The engine needs a min-tile cache of 256 x 256.
    void create(int32_t viewWidth, int32_t viewHeight)
    {
        buildGround();
        km::CTerrainBlockCache::setMap(&map);
        km::CTerrainBlockCache::setMinTileTable(slots.get());
        km::CTerrainBlockCache::create(viewWidth, viewHeight);
        km::gChangedCells.clear();
    }
    void destroy()
    {
        km::CTerrainBlockCache::destroy();
        km::CTerrainBlockCache::setMap(nullptr);
        km::CTerrainBlockCache::setMinTileTable(nullptr);
        map.clear();
    }

    // The frame's steps before its pipe records, with the view at (x, y): the blocks that came into
    // view or changed are rendered. The ground is then drawn in the pipe by
    // CTerrainBlockCache::draw.
    static void renderBlocks(CGfxEngine& engine, int32_t x, int32_t y)
    {
        km::CTerrainBlockCache::scrollTo(x, y);
        km::CTerrainBlockCache::markChangedCells();
        km::CTerrainBlockCache::precacheDirty();
        engine.gfxCachesUnlock();
        km::CTerrainBlockCache::renderDirtyBlocks();
    }

    std::unique_ptr<km::CMinTiles[]> slots = std::make_unique<km::CMinTiles[]>(km::kTileSetSlots);
    km::CMapLayers map;

private:
    void buildGround()
    {
        map.setMinTileSlotTable(slots.get());
        ASSERT_TRUE(map.create(640, 384, 0));
        const uint16_t grounds[4] = {minTile(0x8D26, true), minTile(0x9E0C, true), minTile(0xA94A, true),
                                     minTile(0x8A5F, true)};
        const uint16_t road = minTile(0xC631, false);
        for (int32_t row = 0; row < map.cellsY; ++row)
            for (int32_t column = 0; column < map.cellsX; ++column) {
                map.placeMinTile(grounds[(column / 2 + row) % 4], column, row);
                if ((column + 2 * row) % 5 == 0)
                    map.placeMinTile(road, column, row);
            }
    }
    uint16_t minTile(uint16_t pixel, bool opaque)
    {
        auto record = std::make_unique<km::_MINTILE>();
        record->uFlags = opaque ? km::MTF_OPAQUE : 0;
        record->pPixels = std::make_unique<uint16_t[]>(km::kMinTilePixels);
        for (int32_t y = 0; y < km::kMinTileSize; ++y)
            for (int32_t x = 0; x < km::kMinTileSize; ++x) {
                uint16_t p = pixel;
                if (opaque && x < 4 && y < 4)
                    p = 0xFFFF;
                if (!opaque && x < km::kMinTileSize / 2)
                    p = 0;
                record->pPixels[y * km::kMinTileSize + x] = p;
            }
        slots[0].entries.push_back(std::move(record));
        return static_cast<uint16_t>(slots[0].count++);
    }
};

} // namespace testsupport

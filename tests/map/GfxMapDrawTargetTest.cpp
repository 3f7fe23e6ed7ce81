// The map's tiles on the engine: a golden image of one tile drawn with a shade code and the editor
// frames on a small software frame buffer, and a small map's layers reaching the engine's deferred
// min-tile pass.
#include "gfx/EngineTestSupport.h"

#include "map/GfxMapDrawTarget.h"
#include "gfx/GfxUtility.h"
#include "map/MapLayers.h"
#include "map/MapLayersGfxSource.h"
#include "support/TileSetFixture.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

using gfxtest::EngineFixture;

namespace {

constexpr int kTargetWidth = 69;
constexpr int kTargetHeight = 37;

class GfxMapDrawTarget : public EngineFixture
{
protected:
    GfxMapDrawTarget() : EngineFixture(kTargetWidth, kTargetHeight, true) {}
    void SetUp() override
    {
        EngineFixture::SetUp();
        SetGfxPixelFormat(2);
        engine.gfxCachesMinTileCreate(2, CT_NORMAL, 64, 64);
        engine.sceneBegin();
        engine.setDrawMode(7);
        engine.setColor(0xFF000000);
        engine.drawRect(nullptr, 0, 0, kTargetWidth - 1, kTargetHeight - 1);
        km::SetMapDrawTarget(&target);
    }
    void TearDown() override
    {
        km::SetMapDrawTarget(nullptr);
        engine.sceneEnd();
    }
    uint32_t px(int x, int y) const { return gfxtest::Recorder()->frameBuffer().at(x, y) & 0xFFFFFF; }

    CGfxMapDrawTarget target{engine};
};

// A 64 x 32 tile at (2, 2): a white min-tile and a blue one, shade code 8 (mode 0, darkness 8),
// the tile selected, its second min-tile marked, drawn with the frame and the editor marks.
TEST_F(GfxMapDrawTarget, TileWithShadeCodeAndEditorFrames)
{
    // The tile first lays a dark rectangle 0x200000 over x 2-66, y 2-34 (corners inclusive). Shade
    // code 8 blends each min-tile with alpha 255 - 8 x 8 = 191 over it: red 255 x 191/255 +
    // 32 x 64/255 = 199, green and blue 191. Every mark and frame is added (mode 111): the height
    // marker 0x202080, the marked min-tile's frame 0x400000, the tile frame 0x101010 and the
    // selection frame 0x008000 twice (once as the selection, once as the closing frame), so green
    // saturates on every frame edge. A frame's edges cover the pixels they span from the smaller
    // corner on: its top-left corner is lit by two edges, its bottom-right corner by none.
    const std::map<char, uint32_t> legend = {
        {'.', 0x000000}, // background
        {'r', 0x200000}, // the dark rectangle, left bare only at its bottom-right corner
        {'W', 0xC7BFBF}, // white min-tile: 0xFFFFFF x 191 + 0x200000 x 64
        {'B', 0x0800BF}, // blue min-tile: 0x0000FF x 191 + 0x200000 x 64
        {'w', 0xE7DFFF}, // height marker on white: W + 0x202080
        {'b', 0x2820FF}, // height marker on blue: B + 0x202080
        {'f', 0xD7FFCF}, // tile frame on white: W + 0x101010 + 2 x 0x008000
        {'F', 0xE7FFDF}, // its top-left corner: W + 2 x 0x101010 + 4 x 0x008000
        {'g', 0x30FF10}, // tile frame on the dark rectangle
        {'G', 0x70FF10}, // tile frame and the marked min-tile's frame on the dark rectangle
        {'S', 0x4800BF}, // the marked min-tile's frame on blue: B + 0x400000
        {'s', 0x58FFCF}, // both frames on blue: B + 0x400000 + 0x101010 + 2 x 0x008000
        {'C', 0x98FFCF}, // the marked min-tile's top-left corner: s + 0x400000
    };
    const char* golden[] = {
        ".....................................................................", //
        ".....................................................................", //
        "..FfffffffffffffffffffffffffffffffCsssssssssssssssssssssssssssssssG..", //
        "..fWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWSBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBG..", //
        "..fWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWSBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBG..", //
        "..fWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWSBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBG..", //
        "..fWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWSBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBG..", //
        "..fWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWSBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBG..", //
        "..fWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWSBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBG..", //
        "..fWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWSBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBG..", //
        "..fWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWSBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBG..", //
        "..fWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWSBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBG..", //
        "..fWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWSBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBG..", //
        "..fWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWSBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBG..", //
        "..fWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWSBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBG..", //
        "..fWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWSBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBG..", //
        "..fWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWSBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBG..", //
        "..fWWWWWWWWWWWWWWwwwWWWWWWWWWWWWWWSBBBBBBBBBBBBBBbbbBBBBBBBBBBBBBBG..", //
        "..fWWWWWWWWWWWWWWwwwWWWWWWWWWWWWWWSBBBBBBBBBBBBBBbbbBBBBBBBBBBBBBBG..", //
        "..fWWWWWWWWWWWWWWwwwWWWWWWWWWWWWWWSBBBBBBBBBBBBBBbbbBBBBBBBBBBBBBBG..", //
        "..fWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWSBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBG..", //
        "..fWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWSBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBG..", //
        "..fWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWSBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBG..", //
        "..fWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWSBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBG..", //
        "..fWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWSBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBG..", //
        "..fWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWSBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBG..", //
        "..fWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWSBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBG..", //
        "..fWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWSBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBG..", //
        "..fWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWSBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBG..", //
        "..fWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWSBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBG..", //
        "..fWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWSBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBG..", //
        "..fWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWSBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBG..", //
        "..fWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWSBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBG..", //
        "..fWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWSBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBG..", //
        "..ggggggggggggggggggggggggggggggggGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGr..", //
        ".....................................................................", //
        ".....................................................................", //
    };

    testsupport::TileSetFixture set;
    km::_TILE* tile = set.addImageTile(0, 0, 64, 32, testsupport::TileSetFixture::k0555,
                                       [](int x, int) { return uint16_t(x < 32 ? 0x7FFF : 0x001F); });
    tile->ulFlags = 0x08000000u | km::TF_SELECTED;
    tile->minTileAttribs[1] |= km::MTF_SELECTED;
    engine.beginPipe();
    km::DrawTile(&set.tiles, tile, 2, 2, km::TDF_FRAME | km::TDF_MARKS);
    engine.endPipe();
    engine.finishFrame();

    for (int y = 0; y < kTargetHeight; ++y) {
        std::string row;
        for (int x = 0; x < kTargetWidth; ++x) {
            char c = '?';
            for (const auto& [key, colour] : legend)
                if (px(x, y) == colour)
                    c = key;
            row += c;
        }
        EXPECT_EQ(row, golden[y]) << "row " << y;
    }
    EXPECT_EQ(km::gMinTileShade, 0);
}

// Erasing the pixels of a min-tile that keeps its cell attributes takes it out of the engine's
// cache, so it is not drawn from the cache texture with pixels it no longer has.
TEST_F(GfxMapDrawTarget, AnErasedMinTileThatStaysLeavesTheCache)
{
    testsupport::TileSetFixture set;
    km::_TILE* tile = set.addImageTile(0, 0, 32, 32, testsupport::TileSetFixture::k0555,
                                       testsupport::OpaquePattern, 0, [](int, int) { return 0x00200000u; });
    km::_MINTILE* record = set.table.at(tile->minTileIndex[0]);
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(engine.cacheMinTile(record));
    km::EraseMinTile(tile, &set.table, 0, true);
    ASSERT_EQ(set.table.at(tile->minTileIndex[0]), record) << "the record stays for its cell attributes";
    EXPECT_EQ(record->pPixels, nullptr);
    EXPECT_EQ(record->pCacheTexture, nullptr);
    EXPECT_EQ(record->sCacheSlot, -1);
    for (const auto& cache : engine.minTileCaches())
        for (GfxMinTile* cached : cache->tiles)
            EXPECT_NE(cached, record);
}

// A small map drawn through the engine's deferred min-tile pass: an object over three columns and
// two rows of cells, and the layers in front of it drawn after it, lowest depth first.
class GfxMapLayers : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        engine.gfxCachesMinTileCreate(1, CT_NORMAL, 256, 256);
        map.setMinTileSlotTable(slots.get());
        map.setTileSlotTable(nullptr);
        ASSERT_TRUE(map.create(128, 96, 0)); // 4 x 3 cells
        engine.setMapSource(&source);
        engine.createMaskBuffer(8, 8);
        engine.clearMaskBuffer(true);
    }
    void TearDown() override
    {
        engine.setMapSource(nullptr);
        map.clear();
    }

    // A plain opaque min-tile with pixels; its global number is also its slot in the cache texture.
    uint16_t minTile(int8_t height, uint16_t flags = km::MTF_OPAQUE)
    {
        auto record = std::make_unique<km::_MINTILE>();
        record->uFlags = static_cast<uint16_t>(flags | static_cast<uint8_t>(height));
        record->pPixels = std::make_unique<uint16_t[]>(km::kMinTilePixels);
        std::fill_n(record->pPixels.get(), km::kMinTilePixels, uint16_t(0xFFFF));
        slots[0].entries.push_back(std::move(record));
        return static_cast<uint16_t>(slots[0].count++);
    }
    // "n<number> (x,y)" for a min-tile draw (known by its cache slot), with the texture factor it
    // was drawn with; the box for anything else.
    std::vector<std::string> draws() const
    {
        std::vector<std::string> out;
        uint32_t factor = 0;
        char text[96];
        for (const gfxtest::GfxCall& c : api.calls) {
            if (c.kind == gfxtest::GfxCall::Factor)
                factor = c.argb;
            if (c.kind != gfxtest::GfxCall::Draw)
                continue;
            if (c.maxX() - c.minX() == 32 && c.maxY() - c.minY() == 32 && !c.uvs.empty()) {
                const int slot = static_cast<int>(c.uvs[0][0] * 8) + 8 * static_cast<int>(c.uvs[0][1] * 8);
                std::snprintf(text, sizeof text, "n%d (%g,%g) %08X", slot, c.minX(), c.minY(), factor);
            } else {
                std::snprintf(text, sizeof text, "(%g,%g)-(%g,%g)", c.minX(), c.minY(), c.maxX(), c.maxY());
            }
            out.push_back(text);
        }
        return out;
    }

    std::unique_ptr<km::CMinTiles[]> slots = std::make_unique<km::CMinTiles[]>(km::kTileSetSlots);
    km::CMapLayers map;
    km::CMapLayersGfxSource source{map};
};

TEST_F(GfxMapLayers, LayersInFrontOfAnObjectAreDrawnOverItInDepthOrder)
{
    // Cell (1, 1): heights 0, 3 and 5, the top one placed with shade 0x25 (mode 1, darkness 5);
    // the opaque unshaded layer at height 3 hides the one below it.
    const uint16_t hidden = minTile(0), middle = minTile(3), shaded = minTile(5);
    const uint16_t alone = minTile(1), below = minTile(0, km::MTF_OPAQUE | km::MTF_BELOW), front = minTile(0);
    map.placeMinTile(hidden, 1, 1);
    map.placeMinTile(shaded, 1, 1);
    map.setPlacementShade(0x25);
    map.placeMinTile(shaded, 1, 1);
    map.setPlacementShade(0);
    map.removeMinTile(shaded, 1, 1); // the unshaded copy goes, the shaded one stays
    map.placeMinTile(middle, 1, 1);
    map.placeMinTile(alone, 2, 1);
    map.placeMinTile(below, 0, 1); // below the ground only: nothing stands in front
    map.placeMinTile(front, 1, 2);
    map.updateAllCells(); // as the level start does once the ground is placed
    for (int32_t number = 0; number < slots[0].count; ++number)
        ASSERT_TRUE(engine.cacheMinTile(slots[0].at(number))) << number;
    engine.gfxCachesUnlock();

    engine.beginPipe();
    engine.setLayer(10);
    engine.setFlags(CGfxEngine::F_MARKDRAWN);
    engine.setColor(0xFF00FF00);
    engine.drawRect(nullptr, 0, 32, 95, 95); // the object, over cells (0..2, 1..2)
    engine.clearFlags(CGfxEngine::F_MARKDRAWN);
    engine.setLayer(100);
    engine.endPipe();
    engine.flushLayers();
    engine.sortDeferredMinTiles();
    api.calls.clear();
    engine.finishFrame();
    engine.finishLayers();

    // Depths (height + 8 x row) x 4: alone 36, middle 44, shaded 52, front 64. The cell alone in
    // its stack draws plain; the shaded stack draws shade 0 (alpha 255) and then mode 1 (grey 215).
    char want[4][40];
    std::snprintf(want[0], sizeof want[0], "n%d (64,32) FFFFFFFF", alone);
    std::snprintf(want[1], sizeof want[1], "n%d (32,32) FFFFFFFF", middle);
    std::snprintf(want[2], sizeof want[2], "n%d (32,32) FFD7D7D7", shaded);
    std::snprintf(want[3], sizeof want[3], "n%d (32,64) FFFFFFFF", front);
    EXPECT_EQ(draws(), (std::vector<std::string>{"(0,32)-(96,96)", want[0], want[1], want[2], want[3]}));
    EXPECT_EQ(engine.maskBuffer()->cell_get(0, 1), 254u) << "a cell below the ground is examined once";
}

} // namespace

// The terrain block cache: ring sizes, what scrolling and changed cells queue, views left of and
// above the map, and the blocks rendered from the map's layers on the software back-end.
#include "gfx/EngineTestSupport.h"
#include "map/MapLayers.h"
#include "map/MinTiles.h"
#include "map/TerrainBlockCache.h"
#include "services/DebugSwitches.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace km;
using TBC = CTerrainBlockCache;

namespace {

// Fixture for the static terrain cache. The cache refers to the map and the min-tile slots owned
// here, so SetUp connects them and TearDown destroys the cache and disconnects both before the
// members go away.
class TerrainCache : public gfxtest::EngineFixture
{
protected:
    explicit TerrainCache(int width = 320, int height = 192) : EngineFixture(width, height, true) {}
    void SetUp() override
    {
        EngineFixture::SetUp();
        engine.gfxCachesMinTileCreate(1, CT_NORMAL, 256, 256);
        map.setMinTileSlotTable(slots.get());
        ASSERT_TRUE(map.create(640, 384, 0)); // 20 x 12 cells
        TBC::setMap(&map);
        TBC::setMinTileTable(slots.get());
        // Cells reported so far are dropped, so a test sees just the changes it makes itself.
        gChangedCells.clear();
    }
    void TearDown() override
    {
        TBC::destroy();
        TBC::setMap(nullptr);
        TBC::setMinTileTable(nullptr);
        map.clear();
        // The flags are global and one test switches a bit on, so they are put back for the next.
        g_lDebugFlags = 4;
        g_debugSwitches = DebugSwitches{};
    }

    uint16_t minTile(uint16_t pixel, uint16_t flags = MTF_OPAQUE)
    {
        auto record = std::make_unique<_MINTILE>();
        record->uFlags = flags;
        record->pPixels = std::make_unique<uint16_t[]>(kMinTilePixels);
        std::fill_n(record->pPixels.get(), kMinTilePixels, pixel);
        slots[0].entries.push_back(std::move(record));
        // The number returned is the record's index: 0 for the first call, 1 for the second. The
        // count has to grow together with the entries.
        return static_cast<uint16_t>(slots[0].count++);
    }
    // The frame's steps before the pipe, then the cache drawn on the screen.
    void frame(int32_t x, int32_t y)
    {
        // Scrolling and changed cells both add to the dirty list, so they come before the steps
        // that work through it. A block queued after renderDirtyBlocks would show its old picture
        // in this frame.
        TBC::scrollTo(x, y);
        TBC::markChangedCells();
        TBC::precacheDirty();
        engine.gfxCachesUnlock();
        TBC::renderDirtyBlocks();
        engine.sceneBegin();
        TBC::draw();
        engine.sceneEnd();
    }
    // The mask drops the alpha byte, so pixels compare with plain 24-bit colours.
    uint32_t px(int x, int y) const { return gfxtest::Recorder()->frameBuffer().at(x, y) & 0xFFFFFF; }
    static std::vector<TBC::Block> Sorted(std::vector<TBC::Block> b)
    {
        // The queue's order is not part of what is tested; sorting by x, then y, gives fixed first
        // and last blocks.
        std::sort(b.begin(), b.end(), [](auto l, auto r) { return l.x != r.x ? l.x < r.x : l.y < r.y; });
        return b;
    }

    std::unique_ptr<CMinTiles[]> slots = std::make_unique<CMinTiles[]>(kTileSetSlots);
    CMapLayers map;
};

} // namespace

TEST_F(TerrainCache, RingCoversTheViewWithOneBlockOfMargin)
{
    const struct
    {
        int32_t w, h, bx, by;
    } rows[] = {{1024, 768, 18, 14}, {1056, 800, 18, 14}, {320, 192, 7, 5}, {63, 0, 2, 2}, {-5, 64, 2, 3}};
    // Blocks are 64 pixels wide, and the ring has the whole blocks of the view plus two: 1056 / 64
    // = 16, so 18. A size of 63, 0 or less still gives 2.
    for (const auto& r : rows) {
        TBC::create(r.w, r.h);
        EXPECT_EQ(TBC::blocksX(), r.bx) << r.w;
        EXPECT_EQ(TBC::blocksY(), r.by) << r.h;
        // A new ring has no origin, which is why the first scroll queues every block.
        EXPECT_EQ(TBC::originX(), TBC::kUnplaced);
    }
    TBC::destroy();
    EXPECT_EQ(TBC::blocksX(), 0);
    EXPECT_EQ(TBC::textureOf(0, 0), nullptr);
}

TEST_F(TerrainCache, ScrollingQueuesOnlyWhatComesIntoView)
{
    TBC::create(1024, 768);
    EXPECT_TRUE(TBC::scrollTo(0, 0));
    EXPECT_EQ(TBC::dirtyList().size(), 18u * 14u);
    EXPECT_EQ(TBC::stateAt(17, 13), 1u);
    TBC::renderDirtyBlocks();
    EXPECT_TRUE(TBC::dirtyList().empty());
    EXPECT_EQ(TBC::stateAt(17, 13), 0u);

    // The view moves from columns 0 to 17 to columns 1 to 18, so column 18 alone is new, with its
    // 14 rows.
    EXPECT_TRUE(TBC::scrollTo(64, 0));
    ASSERT_EQ(TBC::dirtyList().size(), 14u) << "one new column";
    for (const TBC::Block& b : TBC::dirtyList())
        EXPECT_EQ(b.x, 18);
    TBC::renderDirtyBlocks();

    EXPECT_TRUE(TBC::scrollTo(74, 0));
    EXPECT_TRUE(TBC::dirtyList().empty()) << "within the same blocks only the drawing shifts";
    EXPECT_FALSE(TBC::scrollTo(74, 0)) << "the same origin again";

    // Three blocks down brings in three rows of 18 blocks.
    EXPECT_TRUE(TBC::scrollTo(74, 64 * 3));
    EXPECT_EQ(TBC::dirtyList().size(), 3u * 18u);
}

TEST_F(TerrainCache, ViewsLeftOfAndAboveTheMapRoundDown)
{
    TBC::create(128, 128); // 4 x 4
    // The origin is rounded down, not towards zero: -10 / 64 gives block -1 and -70 / 64 gives -2.
    // Four blocks each way then end at 2 and 1.
    TBC::scrollTo(-10, -70);
    const auto all = Sorted(TBC::dirtyList());
    ASSERT_EQ(all.size(), 16u);
    EXPECT_EQ(all.front(), (TBC::Block{-1, -2}));
    EXPECT_EQ(all.back(), (TBC::Block{2, 1}));
    TBC::renderDirtyBlocks();
    TBC::scrollTo(-74, -70);
    ASSERT_EQ(TBC::dirtyList().size(), 4u);
    for (const TBC::Block& b : TBC::dirtyList())
        EXPECT_EQ(b.x, -2);
    // Blocks a ring apart share a slot; negative blocks find theirs too.
    EXPECT_EQ(TBC::textureOf(-2, -2), TBC::textureOf(2, 2));
    EXPECT_NE(TBC::textureOf(-2, -2), TBC::textureOf(-1, -2));
}

TEST_F(TerrainCache, ChangedCellsQueueTheirBlockOnce)
{
    TBC::create(320, 192);
    TBC::scrollTo(0, 0);
    TBC::renderDirtyBlocks();
    // A block is 2 x 2 cells, so (5, 7) and (4, 6) both fall into block (2, 3), which is queued
    // once.
    gChangedCells.add(5, 7);
    gChangedCells.add(4, 6);
    gChangedCells.add(100, 100); // outside the ring
    TBC::markChangedCells();
    EXPECT_EQ(TBC::dirtyList(), (std::vector<TBC::Block>{{2, 3}}));
    EXPECT_TRUE(gChangedCells.cells().empty());
    TBC::renderDirtyBlocks();

    TBC::markRectDirty(1, 1, 3, 2); // cells 1..3 x 1..2: blocks 0..1 x 0..1
    EXPECT_EQ(TBC::dirtyList().size(), 4u);
    TBC::renderDirtyBlocks();
    // A rectangle without width queues nothing, and neither does one whose right edge would pass
    // the largest int32_t.
    TBC::markRectDirty(0, 0, 0, 5);
    TBC::markRectDirty(INT32_MAX - 1, 0, INT32_MAX, 1);
    EXPECT_TRUE(TBC::dirtyList().empty());
}

TEST_F(TerrainCache, ResetRendersEveryBlockAtTheNextScroll)
{
    TBC::create(320, 192);
    frame(0, 0);
    const int64_t first = TBC::renderedBlocks();
    // The shift of 10 pixels stays within the same blocks, so the counter must not move; after the
    // reset all 7 x 5 are rendered again.
    frame(10, 10);
    EXPECT_EQ(TBC::renderedBlocks(), first) << "nothing new in view";
    TBC::reset();
    frame(10, 10);
    EXPECT_EQ(TBC::renderedBlocks() - first, 7 * 5);
}

TEST_F(TerrainCache, BlocksShowTheTopOpaqueLayerAndGreyForEmptyCells)
{
    const uint16_t red = minTile(0xFC00), green = minTile(0x83E0), hollow = minTile(0x801F, MTF_EMPTY);
    // Each placement in the same cell goes on top of the earlier ones, so the order of these calls
    // decides what shows.
    map.placeMinTile(red, 0, 0);
    map.placeMinTile(green, 0, 0); // opaque on top: hides the red
    map.placeMinTile(red, 1, 0);
    map.placeMinTile(hollow, 1, 0); // no pixels to draw: the red below shows
    map.placeMinTile(red, 2, 1);
    TBC::create(320, 192);
    frame(0, 0);
    // Turns a 16-bit tile pixel into the same form that px returns.
    auto argb = [](uint16_t p) {
        return platform::render::ToArgb(platform::render::PixelFormat::A1R5G5B5, p) & 0xFFFFFF;
    };
    EXPECT_EQ(px(5, 5), argb(0x83E0));
    EXPECT_EQ(px(40, 5), argb(0xFC00));
    EXPECT_EQ(px(70, 5), 0x808080u) << "no min-tile: grey";
    EXPECT_EQ(px(70, 40), argb(0xFC00));

    // A scroll of 10 pixels moves the picture, not the blocks.
    frame(10, 32);
    // Screen (60, 8) is now map pixel (70, 40), the red cell (2, 1); (60, 40) is (70, 72), an
    // empty cell.
    EXPECT_EQ(px(60, 8), argb(0xFC00));
    EXPECT_EQ(px(60, 40), 0x808080u);

    // Under the debug flag the second, empty list is drawn instead of the blocks.
    g_lDebugFlags |= TBC::kDebugEmptyList;
    // The view has not moved, so no block is queued and the different pixel comes from the drawing
    // alone.
    frame(10, 32);
    EXPECT_NE(px(60, 8), argb(0xFC00));
}

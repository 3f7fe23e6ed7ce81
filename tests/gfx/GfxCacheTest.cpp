// Texture caches: shelf placement, full-size images, capacity, the min-tile grid, the choice of a
// cache to recycle, usage, uploads (also of damaged run-length images), uncaching and the budget.
#include "EngineTestSupport.h"

#include "kmgen_lib/_mrb.h"
#include "kmgen_lib/_string.h"

using gfxtest::EngineFixture;
using gfxtest::ImagePtr;
using gfxtest::solidImage;

namespace {

class GfxCache : public EngineFixture
{
protected:
    CGfxCachePureGfx& pureGfxCache(size_t i) { return *engine.pureGfxCaches()[i]; }

    // Looks the image up in its cache's position table. The image must be in a cache, since
    // neither link is checked.
    std::pair<int16_t, int16_t> slotOf(const PureGfx* image)
    {
        return image->pCache->positions[image->sCacheSlot];
    }

    // Owns the test images, because the caches hold plain pointers to them. The vector may grow
    // freely: that moves the owners but not the images, so pointers returned by make stay valid.
    std::vector<ImagePtr> images;
    PureGfx* make(int16_t w, int16_t h, uint16_t format = PGA_FORMAT16BIT | PGA_FORMAT0555)
    {
        images.push_back(solidImage(w, h));
        images.back()->uFormat = format;
        return images.back().get();
    }
};

TEST_F(GfxCache, ShelvesPlaceImagesOnMultiplesOfFour)
{
    engine.gfxCachesCreate(1, CT_NORMAL, 256, 256);
    std::vector<std::pair<int16_t, int16_t>> got;
    // With a border of one pixel on each side an image of 30 takes 32. Eight of them fill the 256
    // pixel row and the ninth opens the next shelf at y = 32.
    for (int i = 0; i < 9; ++i)
        got.push_back(slotOf(engine.cachePureGfx(make(30, 30))->pImage));
    EXPECT_EQ(got, (std::vector<std::pair<int16_t, int16_t>>{
                       {0, 0}, {32, 0}, {64, 0}, {96, 0}, {128, 0}, {160, 0}, {192, 0}, {224, 0}, {0, 32}}));

    engine.gfxCachesClear();
    PureGfx* a = make(29, 29);
    PureGfx* b = make(29, 29);
    engine.cachePureGfx(a);
    engine.cachePureGfx(b);
    // 29 plus the border is 31, which is rounded up to 32.
    EXPECT_EQ(slotOf(b), (std::pair<int16_t, int16_t>{32, 0}));
    // A taller image raises the row's bottom; the next row starts below it.
    PureGfx* tall = make(10, 50);
    engine.cachePureGfx(tall);
    engine.cachePureGfx(make(200, 10));
    EXPECT_EQ(pureGfxCache(0).sRowBottom, 52 + 12);
    EXPECT_EQ(slotOf(images.back().get()), (std::pair<int16_t, int16_t>{0, 52}));
}

TEST_F(GfxCache, AtlasRectangleHasTheBorderAndTheBiases)
{
    // Width and height differ, so a mix-up of the two divisors would show.
    engine.gfxCachesCreate(1, CT_NORMAL, 256, 128);
    PureGfx* first = make(30, 30);
    PureGfx* image = make(10, 20);
    engine.cachePureGfx(first);
    engine.cachePureGfx(image);
    // The biases are set after both images were placed and must still count. Their order is left,
    // right, top, bottom.
    CGfxEngine::setTexelBiases(0.5f, 0.25f, 0.125f, 1.0f);
    const float* r = pureGfx_getAtlasRect(image);
    ASSERT_NE(r, nullptr);
    // The second slot starts at x = 32, and the picture begins one pixel inside it, at 33, and
    // ends at 33 + 10 = 43.
    EXPECT_FLOAT_EQ(r[0], 33 / 256.0f + 0.5f);
    EXPECT_FLOAT_EQ(r[1], 1 / 128.0f + 0.125f);
    EXPECT_FLOAT_EQ(r[2], 43 / 256.0f + 0.25f);
    EXPECT_FLOAT_EQ(r[3], 21 / 128.0f + 1.0f);
    EXPECT_EQ(pureGfx_getAtlasRect(make(3, 3)), nullptr);
}

// With its border this image would need 258 pixels. An image of exactly the cache's size is
// therefore placed without one, and its rectangle runs from 0 to 1.
TEST_F(GfxCache, AnImageOfTheCacheSizeFillsItAlone)
{
    engine.gfxCachesCreate(1, CT_NORMAL, 256, 256);
    PureGfx* small = make(30, 30);
    engine.cachePureGfx(small);
    PureGfx* whole = make(256, 256);
    auto& cache = pureGfxCache(0);
    // The image is refused while another one is present; add then empties the cache to make room.
    ASSERT_TRUE(cache.fits(whole) == false);
    cache.add(whole, true);
    EXPECT_EQ(small->pCacheEntry, nullptr); // the cache was emptied for it
    EXPECT_EQ(slotOf(whole), (std::pair<int16_t, int16_t>{0, 0}));
    const float* r = pureGfx_getAtlasRect(whole);
    EXPECT_EQ((std::vector<float>{r[0], r[1], r[2], r[3]}), (std::vector<float>{0, 0, 1, 1}));
    // Nothing may share its texture afterwards.
    EXPECT_FALSE(cache.fits(make(8, 8)));
    // The reverse case: a small image drives out the one that filled the cache.
    cache.add(images.back().get(), true);
    EXPECT_EQ(whole->pCacheEntry, nullptr);
}

TEST_F(GfxCache, The129thImageClearsTheCache)
{
    engine.gfxCachesCreate(1, CT_NORMAL, 256, 256);
    auto& cache = pureGfxCache(0);
    // Each slot takes 8 by 8 pixels, so 128 of them fill just four rows of 32. What stops the next
    // image is the number of slots and not the space.
    for (int i = 0; i < 128; ++i)
        cache.add(make(6, 6), true);
    EXPECT_EQ(cache.sCount, 128);
    EXPECT_FALSE(cache.fits(make(6, 6)));
    // Adding to a full cache does not fail: it clears everything, and the new image starts again
    // at the origin. All earlier images lose their entry.
    cache.add(images.back().get(), true);
    EXPECT_EQ(cache.sCount, 1);
    EXPECT_EQ(slotOf(images.back().get()), (std::pair<int16_t, int16_t>{0, 0}));
    EXPECT_EQ(images.front()->pCacheEntry, nullptr);
}

TEST_F(GfxCache, ImagesGoToTheCacheOfTheirKind)
{
    engine.gfxCachesCreate(1, CT_NORMAL, 64, 64);
    engine.gfxCachesCreate(1, CT_ALPHA4444, 64, 64);
    engine.gfxCachesCreate(1, CT_ALPHA8888, 64, 64);
    // For these images 1555 counts as the normal kind, so the statistics below show no 1555 cache
    // in use.
    EXPECT_EQ(engine.cachePureGfx(make(4, 4, PGA_FORMAT16BIT | PGA_FORMAT1555))->pImage->pCache->sKind,
              CT_NORMAL);
    EXPECT_EQ(engine.cachePureGfx(make(4, 4, PGA_FORMAT16BIT | PGA_FORMAT4444))->pImage->pCache->sKind,
              CT_ALPHA4444);
    images.push_back(ImagePtr(pureGfx_create(4, 4, 4, nullptr)));
    images.back()->uFormat = PGA_FORMAT32BIT;
    EXPECT_EQ(engine.cachePureGfx(images.back().get())->pImage->pCache->sKind, CT_ALPHA8888);
    // Compares the whole text, so column widths and line ends count as well.
    EXPECT_EQ(engine.logCacheStats().c_str(), std::string("pg_normal:    1, mt_normal:    0\n"
                                                          "pg_a1555 :    0, mt_a1555 :    0\n"
                                                          "pg_a4444 :    1, mt_a4444 :    0\n"
                                                          "pg_a8888 :    1\n"));
}

TEST_F(GfxCache, RecyclingTakesTheLeastUsedCacheNotUsedThisFrame)
{
    engine.gfxCachesCreate(4, CT_NORMAL, 64, 64);
    PureGfx* probe = make(8, 8);
    // In the first case cache 0 has the lowest usage, 1, but was used this frame. Of the remaining
    // 9, 5 and 7 the 5 wins, which is cache 2.
    const struct
    {
        const char* what;
        uint32_t usage[4];
        bool usedThisFrame[4];
        int want; // -1: none
    } cases[] = {
        {"lowest usage wins", {1, 9, 5, 7}, {true, false, false, false}, 2},
        {"earlier cache wins a tie", {9, 5, 5, 5}, {false, false, false, false}, 1},
        {"a cache used in the frame is never chosen", {0, 0, 0, 0}, {true, true, true, false}, 3},
        {"none left", {0, 0, 0, 0}, {true, true, true, true}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (int i = 0; i < 4; ++i) {
            auto& cache = pureGfxCache(i);
            // Raises the count without adding images, so that fits refuses the probe and the
            // choice has to go through recycling.
            cache.sCount = cache.sCapacity; // full
            cache.ulUsage = c.usage[i];
            // An entry in this log marks the cache as used in the current frame, whatever its
            // total usage is. The log must be empty before the case sets its own marks.
            cache.usageLog.clear();
            if (c.usedThisFrame[i])
                cache.noteUse(0);
        }
        CGfxCachePureGfx* got = engine.gfxCachesFindBest(probe);
        EXPECT_EQ(got, c.want < 0 ? nullptr : &pureGfxCache(c.want));
    }
}

TEST_F(GfxCache, AFullFamilyIsRefilledWithTheImagesOfTheFrame)
{
    engine.gfxCachesCreate(1, CT_NORMAL, 64, 64);
    PureGfx* old = make(40, 40);
    engine.cachePureGfx(old);
    engine.gfxCachesUnlock(); // a new frame: the old image is not in use
    // The old image takes 42 pixels, rounded to 44, and this one needs 22 more. 66 is over 64 both
    // across and down, so the cache is recycled and the old image leaves.
    PureGfx* used = make(20, 20);
    engine.cachePureGfx(used);
    PureGfx* big = make(40, 40);
    // No room and no unused cache: everything is emptied and the frame's images are placed again.
    EXPECT_EQ(engine.cachePureGfx(big), nullptr);
    EXPECT_NE(used->pCacheEntry, nullptr);
    EXPECT_EQ(old->pCacheEntry, nullptr);
    EXPECT_FALSE(engine.flags() & CGfxEngine::F_CACHING);
}

TEST_F(GfxCache, UsageGrowsSaturatesAndAges)
{
    engine.gfxCachesCreate(1, CT_NORMAL, 64, 64);
    PureGfx* image = make(16, 8);
    engine.cachePureGfx(image);
    auto& cache = pureGfxCache(0);
    cache.ulUsage = 0;
    EXPECT_TRUE(engine.gfxCachesUsageNotify(image));
    EXPECT_EQ(cache.ulUsage, 8u);
    // Adding 8 here would wrap to 7 and make the busiest cache look like the least used one, the
    // first to be recycled.
    cache.ulUsage = 0xFFFFFFFF;
    engine.gfxCachesUsageNotify(image);
    EXPECT_EQ(cache.ulUsage, 0xFFFFFFFFu);
    EXPECT_FALSE(engine.gfxCachesUsageNotify(make(2, 2)));

    // The product is cut to a whole number, so 1 * 0.99 drops to 0 and small counts do die out.
    // The large value depends on float arithmetic: 0.99f lies slightly above 0.99, and 2^28 times
    // it is 265751104, where exact decimals would give 265751101.
    for (auto [before, after] : {std::pair<uint32_t, uint32_t>{100, 99}, {1, 0}, {0x10000000, 0xFD70A40}}) {
        cache.ulUsage = before;
        engine.gfxCachesUsageDecrease(0.99f);
        EXPECT_EQ(cache.ulUsage, after) << before;
    }
    // Clearing also resets the usage, so the next image does not inherit the old total, and it
    // detaches the images that were inside.
    cache.clear();
    EXPECT_EQ(cache.ulUsage, CGfxCache::kUsageAfterClear);
    EXPECT_EQ(image->pCacheEntry, nullptr);
}

TEST_F(GfxCache, MinTilesFillTheirGridInOrder)
{
    engine.gfxCachesMinTileCreate(1, CT_NORMAL, 512, 256);
    auto& cache = *engine.minTileCaches()[0];
    // Cells are 32 pixels square: 512 / 32 = 16 columns times 256 / 32 = 8 rows.
    EXPECT_EQ(cache.sCapacity, 128);
    std::vector<GfxMinTile> tiles(129);
    for (int i = 0; i < 18; ++i)
        ASSERT_TRUE(engine.cacheMinTile(&tiles[i]));
    EXPECT_EQ(tiles[17].sCacheSlot, 17);
    int32_t x, y;
    // Slots run along the rows: 17 is column 17 % 16 = 1 and row 17 / 16 = 1, hence (32, 32).
    cache.cellOrigin(17, &x, &y);
    EXPECT_EQ(x, 32);
    EXPECT_EQ(y, 32);
    EXPECT_EQ(tiles[17].pCacheTexture, &cache.texture);
    api.calls.clear();
    // The tile's quad points at its cell.
    engine.drawMinTile(&tiles[17], 0, 0, 1);
    const auto draws = api.draws();
    ASSERT_EQ(draws.size(), 1u);
    // Min tiles have no border, so the coordinates are the exact cell edges, 32 and 64 of 512,
    // unlike the one pixel inset of other images.
    EXPECT_FLOAT_EQ(draws[0].uvs[0][0], 32 / 512.0f);
    EXPECT_FLOAT_EQ(draws[0].uvs[0][1], 32 / 256.0f);
    EXPECT_FLOAT_EQ(draws[0].uvs[3][0], 64 / 512.0f);

    // Kinds follow the attribute byte.
    GfxMinTile alpha;
    alpha.uFlags = 0x4000;
    EXPECT_EQ(CGfxCacheMinTile::kindOf(&alpha), CT_ALPHA1555);
    alpha.uFlags = 0x4100;
    EXPECT_EQ(CGfxCacheMinTile::kindOf(&alpha), CT_ALPHA4444);
    // A tile is refused when its kind has no cache, even though the normal cache still has free
    // cells.
    EXPECT_FALSE(engine.cacheMinTile(&alpha)); // no cache of that kind

    // The second call returns false because the first one already cut the link between tile and
    // cache.
    EXPECT_TRUE(engine.uncacheMinTile(&tiles[3]));
    EXPECT_FALSE(engine.uncacheMinTile(&tiles[3]));
    // Collapsing is refused for a min-tile cache with a message box and a false result. The text
    // is compared exactly.
    EXPECT_FALSE(cache.collapse());
    EXPECT_EQ(boxes.texts.back(), "Assertion failed: GfxCacheMinTile, CGfxCacheMinTile::collapse, line 284");
}

TEST_F(GfxCache, AMinTileThatLeftItsCacheNeverDrawsFromItsOldSlot)
{
    engine.gfxCachesMinTileCreate(1, CT_NORMAL, 64, 64);
    GfxMinTile kept, other;
    ASSERT_TRUE(engine.cacheMinTile(&kept));
    // All three links must go together. A texture pointer or slot left behind would let the tile
    // draw whatever is placed in that cell next.
    EXPECT_TRUE(engine.uncacheMinTile(&kept));
    EXPECT_EQ(kept.pCacheTexture, nullptr);
    EXPECT_EQ(kept.pCache, nullptr);
    EXPECT_EQ(kept.sCacheSlot, -1);
    // After a clear the other tile takes slot 0; the kept one must be cached again elsewhere.
    engine.gfxCachesMinTileClear();
    ASSERT_TRUE(engine.cacheMinTile(&other));
    ASSERT_TRUE(engine.cacheMinTile(&kept));
    EXPECT_EQ(other.sCacheSlot, 0);
    EXPECT_EQ(kept.sCacheSlot, 1);
}

TEST_F(GfxCache, UncachedImagesLeaveTheirSlot)
{
    engine.gfxCachesCreate(2, CT_NORMAL, 64, 64);
    PureGfx* image = make(8, 8);
    engine.cachePureGfx(image);
    EXPECT_TRUE(engine.uncachePureGfx(image));
    EXPECT_FALSE(engine.uncachePureGfx(image));
    // Freeing a gfx set takes its tiles out of the primary engine's caches.
    {
        // The set owns the tile, and clear destroys it. A cache that still listed it would keep a
        // pointer to freed memory.
        CGfxSet set;
        auto tile = solidImage(8, 8);
        PureGfx* raw = tile.get();
        ASSERT_TRUE(set.set(0, tile.release()));
        engine.cachePureGfx(raw);
        set.clear();
        for (auto& c : engine.pureGfxCaches())
            for (PureGfx* p : c->images)
                EXPECT_NE(p, raw);
    }
}

// ---- uploads ----

class GfxUpload : public EngineFixture
{
protected:
    // Fills the target before an upload, so cells that were not written can be recognised. Test
    // pixels must not use this value.
    static constexpr uint16_t kSentinel = 0xABCD;
    void SetUp() override
    {
        EngineFixture::SetUp();
        // The raster works directly on the vector's memory, so uploads appear in cells at once.
        // The vector must not be resized while the raster is in use.
        target.data_setStatic(cells.data(), 2, 16, 16);
        std::fill(cells.begin(), cells.end(), kSentinel);
    }
    // Counts changed cells outside the given rectangle. What happens inside is ignored, since
    // damaged images may leave anything there.
    int changedOutside(int x, int y, int w, int h) const
    {
        int n = 0;
        for (int cy = 0; cy < 16; ++cy)
            for (int cx = 0; cx < 16; ++cx) {
                const bool inside = cx >= x && cx < x + w && cy >= y && cy < y + h;
                n += !inside && cells[cy * 16 + cx] != kSentinel;
            }
        return n;
    }
    std::vector<uint16_t> cells = std::vector<uint16_t>(256);
    km::_mrb target;
};

TEST_F(GfxUpload, KeyedCopyAddsTheHotSpotAndSkipsTransparentPixels)
{
    auto image = gfxtest::image16(3, 2, {1, 0, 3, 4, 5, 0});
    image->sHotX = 2;
    image->sHotY = 1;
    ASSERT_TRUE(engine.uploadPureGfx(4, 4, target, image.get()));
    // The hot spot (2, 1) is added to (4, 4), so the first pixel lands at column 6, row 5. The 0
    // beside it leaves the target as it was.
    EXPECT_EQ(cells[5 * 16 + 6], 1);
    EXPECT_EQ(cells[5 * 16 + 7], kSentinel);
    EXPECT_EQ(cells[6 * 16 + 8], kSentinel);
    EXPECT_EQ(cells[6 * 16 + 7], 5);
    EXPECT_FALSE(engine.uploadPureGfx(0, 0, target, nullptr));
}

TEST_F(GfxUpload, CompressedImagesDecodeLikeTheirPlainForm)
{
    // The rows begin and end with transparent pixels in different ways, and the last one has a
    // single opaque pixel, so runs of both sorts meet the row ends.
    const std::vector<uint16_t> pixels = {0, 2, 3, 0, 0, 6, 7, 8, 9, 0, 0, 0};
    auto plain = gfxtest::image16(4, 3, pixels);
    auto packed = gfxtest::image16(4, 3, pixels);
    pureGfx_compress(packed.get());
    ASSERT_TRUE(packed->isCompressed());
    // The three positions are cut at the left edge, not cut, and cut at the right edge, where 14 +
    // 4 passes 16. With y = -1 the top row is also lost in each, so the decoder has to step over a
    // hidden row correctly.
    for (int x : {-2, 3, 14}) {
        std::vector<uint16_t> a(256, kSentinel), b(256, kSentinel);
        km::_mrb ta, tb;
        ta.data_setStatic(a.data(), 2, 16, 16);
        tb.data_setStatic(b.data(), 2, 16, 16);
        engine.uploadPureGfx(x, -1, ta, plain.get());
        engine.uploadPureGfx(x, -1, tb, packed.get());
        EXPECT_EQ(a, b) << x;
    }
}

TEST_F(GfxUpload, DamagedRunLengthImagesNeverWriteOutsideTheirRectangle)
{
    auto source = gfxtest::image16(4, 3, std::vector<uint16_t>(12, 0x1234));
    pureGfx_compress(source.get());
    const auto words = gfxtest::wordsOf(source.get());
    // Word 0 is the first row's word and word 1 its first run, where the lowest bit separates
    // opaque from transparent. Each case replaces a single word of an otherwise sound image.
    const struct
    {
        const char* what;
        size_t index;
        uint32_t value;
    } damage[] = {
        {"huge opaque run", 1, 0xFFFFFFFF},
        {"huge transparent run", 1, 0xFFFFFFFE},
        {"row word too long", 0, 0x7FFFFFF0},
        {"row word shorter than a word", 0, 2},
        {"missing end word", words.size() - 1, 4 * 3},
    };
    for (const auto& d : damage) {
        SCOPED_TRACE(d.what);
        std::fill(cells.begin(), cells.end(), kSentinel);
        // Made anew for each case, because the damage is written into the image's own data.
        auto image = gfxtest::image16(4, 3, std::vector<uint16_t>(12, 0x1234));
        pureGfx_compress(image.get());
        reinterpret_cast<uint32_t*>(image->pData)[d.index] = d.value;
        engine.uploadPureGfx(6, 6, target, image.get());
        EXPECT_EQ(changedOutside(6, 6, 4, 3), 0);
        // Cut off halfway: reads stop at the block's end.
        std::fill(cells.begin(), cells.end(), kSentinel);
        // Six bytes end in the middle of the second 32-bit word, so the reader has to check that a
        // whole word remains before it reads one.
        image->lSize = 6;
        engine.uploadPureGfx(6, 6, target, image.get());
        EXPECT_EQ(changedOutside(6, 6, 4, 3), 0);
    }
}

class GfxUploadToTexture : public EngineFixture
{
protected:
    GfxUploadToTexture() : EngineFixture(64, 64, true) {}
};

TEST_F(GfxUploadToTexture, TilesOfHugeImagesRepeatTheirEdgesIntoTheBorder)
{
    engine.gfxCachesCreate(1, CT_NORMAL, 16, 16);
    auto& cache = *engine.pureGfxCaches()[0];
    const uint16_t a = 0x8001, b = 0x8002, c = 0x8003, d = 0x8004;
    // PGA_TILE is what asks for the repeated edges. Without them, filtering at a tile's rim could
    // blend in the empty border and show seams between neighbours.
    auto tile = gfxtest::image16(2, 2, {a, b, c, d}, PGA_FORMAT16BIT | PGA_FORMAT1555 | PGA_TILE);
    engine.cachePureGfx(tile.get());
    engine.gfxCachesUnlock();
    const auto& surface = cache.texture.texture->surface;
    auto at = [&](int x, int y) { return surface.at(x, y); };
    auto argb = [](uint16_t p) {
        return platform::render::ToArgb(platform::render::PixelFormat::A1R5G5B5, p);
    };
    // The image at (1, 1), its left column copied left, its top and bottom rows (from one pixel
    // left of it) copied up and down; the right edge gets nothing.
    const uint32_t want[4][4] = {{argb(a), argb(a), argb(b), 0},
                                 {argb(a), argb(a), argb(b), 0},
                                 {argb(c), argb(c), argb(d), 0},
                                 {argb(c), argb(c), argb(d), 0}};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(at(x, y), want[y][x]) << x << "," << y;
    EXPECT_FALSE(cache.isLocked());
}

// Checks the calculation alone, without engine or device. The 1 MB case shows the lower bound: a
// kind in use gets at least one cache, while 1555 stays at 0 because mode 1 has no such tiles.
TEST(GfxCacheBudget, MissingSettingsStillGiveCaches)
{
    const struct
    {
        const char* what;
        uint32_t memory;
        int32_t max;
        float usage;
        int16_t mode;
        GfxCacheBudget want;
    } cases[] = {
        {"64 MB at 0.8", 64u << 20, 64, 0.8f, 0, {237, 54, 54, 27}},
        {"a 128 MB device is limited to 64", 128u << 20, 64, 0.8f, 0, {237, 54, 54, 27}},
        {"missing keys read as 0", 128u << 20, 0, 0.0f, 0, {237, 54, 54, 27}},
        {"mode 3 puts every min tile in CT_NORMAL", 64u << 20, 64, 0.8f, 3, {237, 135, 0, 0}},
        {"almost no memory", 1u << 20, 64, 0.8f, 1, {1, 1, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The arguments are the device memory in bytes, the limit in MB, the share, the texture
        // size and the transparency mode. A limit or share of 0 falls back to 64 and 0.8.
        const GfxCacheBudget b = ComputeGfxCacheBudget(c.memory, c.max, c.usage, 256, 256, c.mode);
        EXPECT_EQ(b.pureGfxNormal, c.want.pureGfxNormal);
        EXPECT_EQ(b.minTileNormal, c.want.minTileNormal);
        EXPECT_EQ(b.minTile1555, c.want.minTile1555);
        EXPECT_EQ(b.minTile4444, c.want.minTile4444);
    }
}

} // namespace

// Image lists, gfx sets, cutting images into tiles and loading huge images from files.
#include "gfx/GfxSet.h"
#include "gfx/GfxTestSupport.h"
#include "gfx/GfxUtility.h"
#include "gfx/TGAUtility.h"
#include "kmgen_lib/_file.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace gfxtest;

namespace {

// Filled in call order and compared by address only, because the images behind these pointers may
// already be freed when a test looks at them.
std::vector<PureGfx*> g_uncached;

bool recordUncache(PureGfx* image)
{
    g_uncached.push_back(image);
    return true;
}

// ASSERT_TRUE returns from this helper alone, so after a failed write the calling test runs on and
// fails again at its load.
void writeTga(const std::string& path, const PureGfx* image)
{
    km::_file file;
    ASSERT_TRUE(file.open(path.c_str(), "wb"));
    ASSERT_TRUE(pureGfx_writeTGA(image, file));
}

// width x height 0555 pixels: value (x + 1) + 100 x y, so every pixel tells where it came from.
ImagePtr numbered(int16_t width, int16_t height)
{
    // At width 100 the values stay unique, since row 0 ends with 100 and row 1 starts with 101. No
    // value is 0, so no source pixel counts as transparent, and the largest value used here, 6000,
    // fits in 15 bits.
    std::vector<uint16_t> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back(static_cast<uint16_t>(x + 1 + 100 * y));
    return image16(width, height, pixels);
}

} // namespace

TEST(GfxSet, SlotsGrowAndRefuseOverwrites)
{
    CPureGfxList list;
    PureGfx* first = pureGfx_create(2, 1, 1, nullptr);
    // Setting slot 5 of an empty list grows it to six slots, with 0 to 4 left null. The list takes
    // over the image, so first has no ImagePtr. A refused set leaves the image with the caller,
    // which is why second has one.
    EXPECT_TRUE(list.set(5, first));
    EXPECT_EQ(list.size(), 6);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(list.get(i), nullptr);
    ImagePtr second(pureGfx_create(2, 1, 1, nullptr));
    EXPECT_FALSE(list.set(5, second.get()));
    EXPECT_EQ(list.get(5), first);
    EXPECT_FALSE(list.set(-1, second.get()));
    EXPECT_EQ(list.get(-1), nullptr);
    EXPECT_EQ(list.get(6), nullptr);
}

TEST(GfxSet, ClearingASetTakesItsImagesOutOfTheCaches)
{
    SetPureGfxUncacheHook(recordUncache);
    g_uncached.clear();
    {
        CPureGfxList list;
        list.set(0, pureGfx_create(2, 1, 1, nullptr));
        list.clear();
        EXPECT_EQ(list.size(), 0);
        // The plain list frees its images without calling the hook. The report comes from CGfxSet
        // alone.
        EXPECT_TRUE(g_uncached.empty());

        CGfxSet set;
        PureGfx* a = pureGfx_create(2, 1, 1, nullptr);
        PureGfx* b = pureGfx_create(2, 1, 1, nullptr);
        set.set(0, a);
        set.set(2, b);
        set.clear();
        // The report follows slot order, and the empty slot 1 adds no entry.
        EXPECT_EQ(g_uncached, (std::vector<PureGfx*>{a, b}));
        g_uncached.clear();
        // The destructor clears too.
        auto* owned = new CGfxSet;
        owned->set(0, pureGfx_create(2, 1, 1, nullptr));
        // The pointer has to be fetched before the delete, as the set can't be asked for it
        // afterwards.
        PureGfx* d = owned->get(0);
        delete owned;
        EXPECT_EQ(g_uncached, std::vector<PureGfx*>{d});
    }
    // The hook is global, so it must not stay installed for later tests. The inner scope ends
    // first, which lets the list and the set be destroyed while the hook is still in place.
    SetPureGfxUncacheHook(nullptr);
}

TEST(GfxSet, CutsImagesIntoTiles)
{
    ImagePtr image = numbered(100, 60);
    CGfxSet set;
    // The tile count rounds up: 100 / 64 gives 2 columns and 60 / 64 gives 1 row. The right tile
    // holds source columns 64 to 99 and is padded from its column 36 on.
    ASSERT_TRUE(set.cutImage(image.get(), 64, nullptr, false));
    EXPECT_EQ(set.sColumns, 2);
    EXPECT_EQ(set.sRows, 1);
    EXPECT_EQ(set.sTileSize, 64);
    ASSERT_EQ(set.size(), 2);
    for (int i = 0; i < 2; ++i) {
        const PureGfx* tile = set.get(i);
        // 0x41 is the format pureGfx_create gives a 2-byte image, and cutting adds the tile and
        // compression flags to it.
        EXPECT_EQ(tile->uFormat, PGA_TILE | PGA_COMPRESSED | 0x41);
        EXPECT_EQ(tile->sWidth, 64);
        EXPECT_EQ(tile->sHeight, 64);
    }
    const auto right = expand(set.get(1));
    EXPECT_EQ(right[0], 65);                  // (64, 0)
    EXPECT_EQ(right[35], 100);                // (99, 0)
    EXPECT_EQ(right[36], 0);                  // past the right edge
    EXPECT_EQ(right[59 * 64 + 1], 5900 + 66); // (65, 59)
    EXPECT_EQ(right[60 * 64], 0);             // past the bottom

    // The set still holds the first cut, which the new tiles must replace. With the last argument
    // true the padding becomes 1 instead of 0, so it is opaque in the stream.
    ASSERT_TRUE(set.cutImage(image.get(), 64, nullptr, true));
    const auto filled = expand(set.get(1));
    EXPECT_EQ(filled[36], 1);
    EXPECT_EQ(filled[60 * 64], 1);

    ImagePtr packed = numbered(4, 4);
    pureGfx_compress(packed.get());
    // A refused cut also drops the tiles of the cut before it.
    EXPECT_FALSE(set.cutImage(packed.get(), 2, nullptr, false));
    EXPECT_EQ(set.size(), 0);
    ImagePtr grey(pureGfx_create(1, 4, 4, nullptr));
    EXPECT_FALSE(set.cutImage(grey.get(), 2, nullptr, false));
    EXPECT_FALSE(set.cutImage(image.get(), 0, nullptr, false));
}

TEST(GfxSet, ContentRectangleOnAUniformBackground)
{
    std::vector<uint16_t> pixels(10 * 8, 0);
    for (int y = 2; y < 6; ++y)
        for (int x = 3; x < 7; ++x)
            pixels[y * 10 + x] = static_cast<uint16_t>(y * 10 + x);
    ImagePtr image = image16(10, 8, pixels);
    CGfxSet set;
    GfxContentRect rect;
    // Tiles are counted from the corner of the content, not of the image. Tile 3 is column 1, row
    // 1, so it starts at (3 + 2, 2 + 2) = (5, 4) and its first pixel is 4 x 10 + 5 = 45.
    ASSERT_TRUE(set.cutImage(image.get(), 2, &rect, false));
    EXPECT_EQ(rect.x, 3);
    EXPECT_EQ(rect.y, 2);
    EXPECT_EQ(rect.width, 4);
    EXPECT_EQ(rect.height, 4);
    EXPECT_EQ(set.sColumns, 2);
    EXPECT_EQ(set.sRows, 2);
    EXPECT_EQ(expand(set.get(3)), (std::vector<uint16_t>{45, 46, 55, 56}));
}

TEST(GfxSet, LoadsHugeImagesInWholeTiles)
{
    testsupport::TempDir dir;
    SetGfxPixelFormat(2);
    ImagePtr picture = numbered(100, 60);
    writeTga(dir / "wide.tga", picture.get());
    CGfxSet set;
    // Unlike cutImage, this rounds down: 100 / 64 is 1 column and 60 / 64 is 0 rows. The call
    // still succeeds, so true does not promise that there are tiles.
    EXPECT_TRUE(LoadHugeImage(set, (dir / "wide.tga").c_str(), 64, nullptr, nullptr, 0, false));
    EXPECT_EQ(set.sColumns, 1);
    EXPECT_EQ(set.sRows, 0);
    EXPECT_EQ(set.size(), 0);

    ImagePtr holes = image16(4, 2, {0, 1, 2, 3, 4, 5, 6, 0});
    writeTga(dir / "holes.tga", holes.get());
    // The fill turns 0 into 1, and the 1555 conversion then sets bit 15, giving 0x8001. Without
    // the fill these pixels would stay 0, because the conversion leaves transparent pixels alone.
    ASSERT_TRUE(LoadHugeImage(set, (dir / "holes.tga").c_str(), 2, nullptr, nullptr, 0, true));
    EXPECT_EQ(set.sColumns, 2);
    EXPECT_EQ(set.sRows, 1);
    EXPECT_EQ(set.get(0)->uFormat, PGA_TILE | PGA_COMPRESSED | PGA_FORMAT16BIT | PGA_FORMAT1555);
    EXPECT_EQ(expand(set.get(0)), (std::vector<uint16_t>{0x8001, 0x8001, 0x8004, 0x8005}));
    EXPECT_EQ(expand(set.get(1)), (std::vector<uint16_t>{0x8002, 0x8003, 0x8006, 0x8001}));

    // Device format 1 is 565, which has no alpha bit, so the filled pixel stays 1.
    SetGfxPixelFormat(1);
    ASSERT_TRUE(LoadHugeImage(set, (dir / "holes.tga").c_str(), 2, nullptr, nullptr, 0, true));
    EXPECT_EQ(expand(set.get(0))[0], 1);
    SetGfxPixelFormat(2);

    EXPECT_FALSE(LoadHugeImage(set, (dir / "missing.tga").c_str(), 2, nullptr, nullptr, 0, false));
    EXPECT_EQ(set.size(), 0);
}

TEST(GfxSet, HugeImageWithAlphaBecomes4444)
{
    testsupport::TempDir dir;
    SetGfxPixelFormat(1);
    // Colour: full red, green, blue and white; alpha: an 8-bit grey picture.
    ImagePtr colour = image16(4, 1, {0x7C00, 0x03E0, 0x001F, 0x7FFF});
    writeTga(dir / "c.tga", colour.get());
    ImagePtr alpha = imageBytes(1, 4, 1, {0xFF, 0x80, 0x1F, 0x00});
    writeTga(dir / "a.tga", alpha.get());
    ImagePtr narrow = imageBytes(1, 2, 1, {0xFF, 0xFF});
    writeTga(dir / "narrow.tga", narrow.get());

    CGfxSet set;
    // With an alpha file the tiles become 4444 whatever the device format is. Tile size 1 puts
    // pixel i in tile i.
    ASSERT_TRUE(LoadHugeImage(set, (dir / "c.tga").c_str(), 1, nullptr, (dir / "a.tga").c_str(), 0, false));
    ASSERT_EQ(set.size(), 4);
    // Alpha keeps its upper four bits without rounding: 0x1F gives 1. Alpha 0 leaves the colour in
    // place, as in 0x0FFF.
    const uint16_t expected[] = {0xFF00, 0x80F0, 0x100F, 0x0FFF};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(expand(set.get(i))[0], expected[i]) << i;
        EXPECT_EQ(set.get(i)->uFormat & 0x1F, PGA_FORMAT4444);
    }
    // The alpha picture is 2 pixels wide against 4, so the load fails and the earlier tiles are
    // gone.
    EXPECT_FALSE(
        LoadHugeImage(set, (dir / "c.tga").c_str(), 1, nullptr, (dir / "narrow.tga").c_str(), 0, false));
    EXPECT_EQ(set.size(), 0);
    SetGfxPixelFormat(2);
}

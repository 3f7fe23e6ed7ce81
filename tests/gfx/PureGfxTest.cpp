// The image record: creation, copies, the compressed stream and the tolerant comparison.
#include "gfx/PureGfx.h"
#include "gfx/GfxTestSupport.h"
#include "kmgen_lib/geometry.h"

#include <gtest/gtest.h>

using namespace gfxtest;

TEST(PureGfx, CreateSetsFlagsBySize)
{
    struct Case
    {
        int16_t bpp;
        uint16_t format;
    } cases[] = {{1, 0x20}, {2, 0x41}, {3, 0x80}, {4, 0}};
    for (const auto& c : cases) {
        ImagePtr image(pureGfx_create(c.bpp, 5, 3, nullptr));
        EXPECT_EQ(image->uFormat, c.format) << c.bpp;
        // lSize counts bytes, 15 pixels times the pixel size, while sRowLen counts pixels and is 5
        // for every size. The block starts zeroed, which image16 and imageBytes rely on when a
        // list is short.
        EXPECT_EQ(image->lSize, 15 * c.bpp);
        EXPECT_EQ(image->sRowLen, 5);
        for (int i = 0; i < image->lSize; ++i)
            ASSERT_EQ(image->pData[i], 0);
    }
    ImagePtr empty(pureGfx_create(0, 0, 0, nullptr));
    // An image without extents gets no data block, so pData must be checked before use.
    EXPECT_EQ(empty->pData, nullptr);
    EXPECT_EQ(empty->uFormat, 0);

    ImagePtr buffer(pureGfx_create8Bit(4, 3));
    // The buffer has two bytes for each of its 4 x 3 pixels, although its pixel size and format
    // stay 0.
    EXPECT_EQ(buffer->lSize, 24);
    EXPECT_EQ(buffer->sBpp, 0);
    EXPECT_EQ(buffer->uFormat, 0);
}

TEST(PureGfx, CompressesToTheRunStream)
{
    // A run word is twice the pixel count, plus 1 if the run is opaque. In "odd run then gap", 20
    // is a row of five words, 7 is three opaque pixels in two words, the upper half of the second
    // being 0, and 4 is two transparent pixels. The closing zero word counts in lSize.
    struct Case
    {
        const char* name;
        int16_t width, height;
        std::vector<uint16_t> pixels;
        std::vector<uint32_t> words;
    } cases[] = {
        {"transparent then pair", 3, 1, {0, 5, 7}, {16, 2, 5, 0x00070005, 0}},
        {"single opaque pixel", 1, 1, {9}, {12, 3, 9, 0}},
        {"fully transparent", 4, 2, {0, 0, 0, 0, 0, 0, 0, 0}, {8, 8, 8, 8, 0}},
        {"odd run then gap", 5, 1, {1, 2, 3, 0, 0}, {20, 7, 0x00020001, 3, 4, 0}},
        {"runs alternate", 4, 1, {4, 0, 0, 6}, {24, 3, 4, 4, 3, 6, 0}},
        {"two rows differ", 2, 2, {1, 1, 0, 2}, {12, 5, 0x00010001, 16, 2, 3, 2, 0}},
    };
    for (const auto& c : cases) {
        ImagePtr image = image16(c.width, c.height, c.pixels);
        image->uFormat |= PGA_TILE;
        pureGfx_compress(image.get());
        EXPECT_EQ(wordsOf(image.get()), c.words) << c.name;
        EXPECT_EQ(image->lSize, static_cast<int32_t>(c.words.size() * 4)) << c.name;
        EXPECT_EQ(image->uFormat, PGA_TILE | PGA_COMPRESSED | 0x41) << c.name;
        EXPECT_TRUE(pureGfx_checkCompressed(image.get())) << c.name;
        EXPECT_EQ(expand(image.get()), c.pixels) << c.name;
    }
}

TEST(PureGfx, WorstCaseRowsFitTheBound)
{
    // Lone opaque pixels between lone transparent ones cost the most; an odd width starts and ends
    // opaque, so such a row takes 6 x width + 6 bytes with its row word.
    struct Case
    {
        const char* name;
        int16_t width, height;
        // An opaque pixel on its own costs a run word and a pixel word, a transparent one a run
        // word. Width 7 has four opaque and three transparent runs: 4 x 8 + 3 x 4 + 4 for the row
        // word = 48 = 6 x 7 + 6. The final 4 bytes are the end word.
        size_t bytes;
    } cases[] = {
        {"solid column", 1, 68, 12 * 68 + 4},
        {"alternating odd width", 7, 40, (6 * 7 + 6) * 40 + 4},
        {"alternating even width", 8, 40, (6 * 8 + 4) * 40 + 4},
    };
    for (const auto& c : cases) {
        std::vector<uint16_t> pixels(static_cast<size_t>(c.width) * c.height);
        // Taking the column first makes each row start opaque. With i % 2 alone, odd widths would
        // flip the pattern on every second row.
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = i % c.width % 2 == 0 ? 0x7FFF : 0;
        ImagePtr image = image16(c.width, c.height, pixels);
        pureGfx_compress(image.get());
        EXPECT_EQ(static_cast<size_t>(image->lSize), c.bytes) << c.name;
        EXPECT_LE(c.bytes, pureGfx_compressBound(c.width, c.height)) << c.name;
        EXPECT_TRUE(pureGfx_checkCompressed(image.get())) << c.name;
        EXPECT_EQ(expand(image.get()), pixels) << c.name;
    }
}

TEST(PureGfx, CompressRefusesWrongImages)
{
    ErrorBoxes boxes;
    ImagePtr image = image16(3, 1, {0, 5, 7});
    pureGfx_compress(image.get());
    const auto once = wordsOf(image.get());
    // A second pass would read stream words as pixels, so an already compressed image must be
    // reported and left untouched.
    pureGfx_compress(image.get());
    EXPECT_EQ(wordsOf(image.get()), once);

    ImagePtr grey(pureGfx_create(1, 2, 2, nullptr));
    pureGfx_compress(grey.get());
    EXPECT_FALSE(grey->isCompressed());
    EXPECT_EQ(grey->lSize, 4);
    EXPECT_EQ(boxes.texts,
              (std::vector<std::string>{"pureGfx_compress: wrong format, expected uncompressed...",
                                        "pureGfx_compress: wrong format, expected 2 byte sized..."}));
}

TEST(PureGfx, CheckRefusesDamagedStreams)
{
    const std::vector<uint32_t> good{16, 2, 5, 0x00070005, 0};
    struct Case
    {
        const char* name;
        // Each stream breaks one rule for a 3 x 1 image. Run word 7 brings the row to 1 + 3 = 4
        // pixels. 0x7FFFFFFF claims over a billion pixels, so the size has to be checked before
        // anything is read. The zero-length case raises the row word to 20, so that the empty run
        // is its single error.
        std::vector<uint32_t> words;
    } cases[] = {
        {"no end word", {16, 2, 5, 0x00070005}},
        {"run past the width", {16, 2, 7, 0x00070005, 0}},
        {"pixels past the block", {8, 0x7FFFFFFF, 0}},
        {"row word past the block", {4000, 2, 5, 0x00070005, 0}},
        {"zero-length run", {20, 0, 2, 5, 0x00070005, 0}},
        {"data after the end", {16, 2, 5, 0x00070005, 0, 0}},
    };
    auto stream = [](const std::vector<uint32_t>& words) {
        ImagePtr image(pureGfx_create(2, 3, 1, nullptr));
        // The zeroed block is released before the image takes the new one. That one comes from
        // pureGfx_allocData because the image will free it later.
        image->freeData();
        uint8_t* block = pureGfx_allocData(words.size() * 4);
        std::memcpy(block, words.data(), words.size() * 4);
        image->takeData(block, static_cast<int32_t>(words.size() * 4));
        image->uFormat |= PGA_COMPRESSED;
        return image;
    };
    EXPECT_TRUE(pureGfx_checkCompressed(stream(good).get()));
    for (const auto& c : cases)
        EXPECT_FALSE(pureGfx_checkCompressed(stream(c.words).get())) << c.name;
    // The first of two rows takes the whole block: the second row's word is not there to read.
    ImagePtr twoRows = stream({16, 2, 5, 0x00070005});
    twoRows->sHeight = 2;
    EXPECT_FALSE(pureGfx_checkCompressed(twoRows.get()));
}

TEST(PureGfx, CopiesWholeOrRectangles)
{
    ErrorBoxes boxes;
    ImagePtr source = image16(3, 2, {1, 2, 3, 4, 5, 6});
    source->sHotX = 7;

    ImagePtr whole(pureGfx_copy(nullptr, source.get(), true));
    // Without a rectangle the compress argument has no effect here, and the hot spot is not
    // copied.
    EXPECT_FALSE(whole->isCompressed());
    EXPECT_EQ(pixelsOf(whole.get()), pixelsOf(source.get()));
    EXPECT_EQ(whole->sHotX, 0);

    const km::_rect pastRight(1, 0, 4, 1);
    ImagePtr right(pureGfx_copy(&pastRight, source.get(), false));
    // The copy takes the size of the rectangle, 4 x 2, even where that passes the source. Columns
    // 3 and 4 do not exist there and become 0.
    EXPECT_EQ(right->sWidth, 4);
    EXPECT_EQ(right->sHeight, 2);
    EXPECT_EQ(pixelsOf(right.get()), (std::vector<uint16_t>{2, 3, 0, 0, 5, 6, 0, 0}));

    // The part inside the source lands at the copy's corner.
    const km::_rect beforeLeft(-1, 1, 1, 1);
    ImagePtr left(pureGfx_copy(&beforeLeft, source.get(), false));
    // The rectangle covers columns -1 to 1 of row 1. Pixels 4 and 5 land in columns 0 and 1 rather
    // than 1 and 2, and the zero comes last.
    EXPECT_EQ(pixelsOf(left.get()), (std::vector<uint16_t>{4, 5, 0}));

    ImagePtr packed(pureGfx_copy(&pastRight, source.get(), true));
    EXPECT_TRUE(packed->isCompressed());
    EXPECT_EQ(expand(packed.get()), (std::vector<uint16_t>{2, 3, 0, 0, 5, 6, 0, 0}));

    const km::_rect unset;
    // An unset rectangle returns null without a box, while a compressed source returns null with
    // one, so a single message is expected.
    EXPECT_EQ(pureGfx_copy(&unset, source.get(), false), nullptr);
    EXPECT_EQ(pureGfx_copy(nullptr, packed.get(), false), nullptr);
    EXPECT_EQ(boxes.texts, std::vector<std::string>{"pureGfx_copy: expecting uncompressed data..."});
}

TEST(PureGfx, CompareTolerantChecksEachChannelInTheRectangle)
{
    const uint16_t masks[4] = {0x7C00, 0x03E0, 0x001F, 0};
    const uint16_t units[4] = {0x0400, 0x0020, 0x0001, 0};
    // The masks and steps are global and must be set before the comparison. Each step is the
    // lowest bit of its mask, and the fourth channel is unused with both at 0.
    pureGfx_setCompareChannels(masks, units);
    // 3 x 2 blocks; the rectangle is the right 2 x 2.
    const uint16_t a[] = {0x0000, 0x1084, 0x1084, 0x0000, 0x1084, 0x1084};
    struct Case
    {
        const char* name;
        uint16_t b[6];
        int expected;
    } cases[] = {
        {"equal", {0, 0x1084, 0x1084, 0, 0x1084, 0x1084}, 1},
        {"outside the rectangle", {0x7FFF, 0x1084, 0x1084, 0x7FFF, 0x1084, 0x1084}, 1},
        {"red within 5 steps", {0, 0x1084 + 5 * 0x400, 0x1084, 0, 0x1084, 0x1084}, 1},
        {"red 6 steps off", {0, 0x1084 + 6 * 0x400, 0x1084, 0, 0x1084, 0x1084}, 0},
        {"blue 6 steps off", {0, 0x1084, 0x1084, 0, 0x1084, 0x1084 + 6}, 0},
    };
    // Tolerance 5 is inclusive. The arguments after the blocks are left 1, top 0, width 2, height
    // 2 and a row length of 3 pixels, so column 0 is skipped in both rows.
    for (const auto& c : cases)
        EXPECT_EQ(pureGfx_compareTolerant(5, a, c.b, 1, 0, 2, 2, 3), c.expected) << c.name;
}

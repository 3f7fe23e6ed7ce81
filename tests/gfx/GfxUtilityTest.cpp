// Pixel-format conversions and the shadow-building image operations.
#include "gfx/GfxUtility.h"
#include "gfx/GfxTestSupport.h"
#include "kmgen_lib/color.h"

#include <gtest/gtest.h>

using namespace gfxtest;

namespace {

constexpr uint16_t k0555 = PGA_FORMAT16BIT | PGA_FORMAT0555;
constexpr uint16_t k1555 = PGA_FORMAT16BIT | PGA_FORMAT1555;
constexpr uint16_t k4444 = PGA_FORMAT16BIT | PGA_FORMAT4444;

uint16_t grey(int level)
{
    // 0x0421 is 1 in each 5-bit channel, so level 31 gives 0x7FFF. Levels must stay within 0 to
    // 31, or one channel spills into the next.
    return static_cast<uint16_t>(level * 0x0421);
}

} // namespace

TEST(GfxUtility, ConvertsFrom0555)
{
    using Converter = void (*)(PureGfx*);
    struct Case
    {
        const char* name;
        Converter convert;
        std::vector<uint16_t> in, out;
        uint16_t layout;
    } cases[] = {
        {"655",
         pureGfx_convert555to655,
         {0x7FFF, 0x0400, 0x03FF, 0},
         {0xFBFF, 0x0800, 0x03FF, 0},
         PGA_FORMAT0655},
        {"565",
         pureGfx_convert555to565,
         {0x7FFF, 0x0020, 0x001F, 0},
         {0xFFDF, 0x0040, 0x001F, 0},
         PGA_FORMAT0565},
        {"1555",
         pureGfx_convert555to1555,
         {0x7FFF, 0x0001, 0x1234, 0},
         {0xFFFF, 0x8001, 0x9234, 0},
         PGA_FORMAT1555},
    };
    // 655 moves red up one bit, so 0x0400 becomes 0x0800 while green and blue stay. 565 moves red
    // and green up, so 0x0020 becomes 0x0040. In both, the new lowest bit is 0, which is why white
    // gives 0xFBFF and 0xFFDF. 1555 sets bit 15 on pixels other than 0, and 0 stays transparent.
    for (const auto& c : cases) {
        ImagePtr plain = image16(2, 2, c.in, k0555 | PGA_TILE);
        ImagePtr packed = image16(2, 2, c.in, k0555 | PGA_TILE);
        // The packed copy is converted as a stream. The converter has to change the pixels inside
        // opaque runs and leave row and run words as they are, or expand would return other
        // pixels.
        pureGfx_compress(packed.get());
        c.convert(plain.get());
        c.convert(packed.get());
        EXPECT_EQ(pixelsOf(plain.get()), c.out) << c.name;
        EXPECT_EQ(expand(packed.get()), c.out) << c.name;
        // Conversion swaps the layout bits and keeps the tile and compression flags.
        EXPECT_EQ(plain->uFormat, PGA_TILE | PGA_FORMAT16BIT | c.layout) << c.name;
        EXPECT_EQ(packed->uFormat, PGA_TILE | PGA_COMPRESSED | PGA_FORMAT16BIT | c.layout) << c.name;
    }
}

TEST(GfxUtility, DitherTableMatchesTheChannelDither)
{
    // km::DitherChannel is the reference here. The table must agree with it for all 256 byte
    // values at 25 positions, for both 4-bit and 5-bit targets.
    for (int bits : {4, 5})
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 5; ++x)
                for (int value = 0; value < 256; ++value)
                    ASSERT_EQ(pureGfx_ditherByte(bits, value, x, y), km::DitherChannel(bits, 8, value, x, y))
                        << bits << " " << value << " at " << x << "," << y;
}

TEST(GfxUtility, DeviceFormatPicksTheConverter)
{
    const std::pair<int32_t, uint16_t> cases[] = {
        {0, PGA_FORMAT0655}, {1, PGA_FORMAT0565}, {2, PGA_FORMAT1555}, {7, PGA_FORMAT0555}};
    for (const auto& [id, layout] : cases) {
        // The format id is global state that pureGfx_convertToDeviceFormat reads at each call. Ids
        // 0, 1 and 2 pick a converter, while 7 matches none and leaves the image in 0555.
        SetGfxPixelFormat(id);
        ImagePtr image = image16(1, 1, {0x7FFF});
        pureGfx_convertToDeviceFormat(image.get());
        EXPECT_EQ(image->uFormat, PGA_FORMAT16BIT | layout) << id;
    }
    // The tests that change the format id put it back to 2, so that later tests do not depend on
    // the order in which they run.
    SetGfxPixelFormat(2);
}

TEST(GfxUtility, WrongLayoutsAreReportedAndLeftAlone)
{
    using Converter = void (*)(PureGfx*);
    struct Case
    {
        // A plain function pointer is enough, because the lambda in the table captures nothing and
        // converts to one. It supplies the two extra arguments of pureGfx_convert555Pixels.
        Converter convert;
        uint16_t format;
        const char* message;
    } cases[] = {
        {pureGfx_convert555to655, k1555, "pureGfx_convert555to655: wrong format, expected PGA_FORMAT0555"},
        {pureGfx_convert555to565, k4444, "pureGfx_convert555to565: wrong format, expected PGA_FORMAT0555"},
        {pureGfx_convert555to1555, k1555, "pureGfx_convert555to1555: wrong format, expected PGA_FORMAT0555"},
        {[](PureGfx* i) { pureGfx_convert555Pixels(i, 1, 2); }, k4444,
         "pureGfx_convert555Pixels: wrong format, expected PGA_FORMAT0555"},
        {pureGfx_convert1555to4444, k0555,
         "pureGfx_convert1555to4444: wrong format, expected PGA_FORMAT1555"},
        {pureGfx_check4444, k0555, "pureGfx_check4444: wrong format, expected PGA_FORMAT4444"},
        {pureGfx_check4444, k4444 | PGA_COMPRESSED,
         "pureGfx_check4444: wrong format, expected uncompressed..."},
    };
    for (const auto& c : cases) {
        // A fresh recorder for each case means that texts must hold exactly one message.
        ErrorBoxes boxes;
        // The format is a label on raw pixels, even in the compressed case, so a function must
        // check it before it reads any data. 0x5000 is a value that pureGfx_check4444 would raise
        // to 0x5001, so finding it unchanged shows that the refusal came first.
        ImagePtr image = image16(2, 1, {1, 0x5000}, c.format);
        c.convert(image.get());
        EXPECT_EQ(boxes.texts, std::vector<std::string>{c.message});
        EXPECT_EQ(image->uFormat, c.format) << c.message;
        EXPECT_EQ(pixelsOf(image.get()), (std::vector<uint16_t>{1, 0x5000})) << c.message;
    }
    // Other pixel sizes are passed over without a word.
    ErrorBoxes boxes;
    // A 1-byte image is a silent no-op for these converters, unlike a 2-byte image in the wrong
    // layout, which brings up a box.
    ImagePtr bytes(pureGfx_create(1, 2, 1, nullptr));
    pureGfx_convert555to655(bytes.get());
    pureGfx_convert1555to4444(bytes.get());
    EXPECT_TRUE(boxes.texts.empty());
    EXPECT_EQ(bytes->uFormat, PGA_FORMAT8BIT);
}

TEST(GfxUtility, Converts1555To4444)
{
    // Pixel 0 stays 0. Pixel 1 is opaque without bit 15, so it gets alpha 6 and its faint blue
    // falls to 0. 0x8000 is black with bit 15 and gets alpha 15. 0x4210 is level 16 of 31 in each
    // channel, about 7.7 of 15, hence the accepted range of 7 to 9.
    ImagePtr image = image16(4, 1, {0, 1, 0x8000, 0x4210}, k1555);
    pureGfx_convert1555to4444(image.get());
    const auto out = pixelsOf(image.get());
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 0x6000);
    EXPECT_EQ(out[2], 0xF000);
    // Without bit 15 the alpha is 6; a mid grey keeps a mid level in each 4-bit channel.
    EXPECT_EQ(out[3] >> 12, 6);
    for (int shift : {8, 4, 0}) {
        EXPECT_GE((out[3] >> shift) & 15, 7);
        EXPECT_LE((out[3] >> shift) & 15, 9);
    }
    EXPECT_EQ(image->uFormat, k4444);

    // Sixteen white pixels cover several positions, since the result may vary with x and y. 0xFEEE
    // is alpha 15 with every colour channel at 14.
    ImagePtr white = image16(4, 4, std::vector<uint16_t>(16, 0xFFFF), k1555);
    pureGfx_convert1555to4444(white.get());
    for (uint16_t p : pixelsOf(white.get()))
        EXPECT_GE(p, 0xFEEE);
}

TEST(GfxUtility, Check4444LiftsVisibleBlack)
{
    // 0x5000 is black with alpha 5, and it gets the smallest blue step. A pixel of 0 is fully
    // transparent and must stay 0, and 0x5001 already has a colour.
    ImagePtr image = image16(3, 1, {0x5000, 0x0000, 0x5001}, k4444);
    pureGfx_check4444(image.get());
    EXPECT_EQ(pixelsOf(image.get()), (std::vector<uint16_t>{0x5001, 0x0000, 0x5001}));
}

TEST(GfxUtility, Merges8BitAlphaInto0555)
{
    ImagePtr colour = image16(2, 1, {0, 0x7FFF});
    ImagePtr alpha = imageBytes(1, 2, 1, {0xF7, 0x3F});
    // The alpha map comes first and the colour image second, and the colour image is rewritten in
    // place. Alpha keeps its upper four bits: 0xF7 gives 15 and 0x3F gives 3. Black with alpha 15
    // becomes 0xF000.
    pureGfx_convert555to4444(alpha.get(), colour.get());
    const auto out = pixelsOf(colour.get());
    EXPECT_EQ(out[0], 0xF000);
    EXPECT_EQ(out[1] & 0xF000, 0x3000);
    EXPECT_GE(out[1] & 0x0FFF, 0x0EEE);
    EXPECT_EQ(colour->uFormat, k4444);

    struct Case
    {
        const char* name;
        int16_t alphaHeight;
        uint16_t colourFormat, alphaFormat;
        const char* message;
    } cases[] = {
        {"colour", 1, k1555, PGA_FORMAT8BIT,
         "pureGfx_convert555to4444: wrong format, expected PGA_FORMAT0555"},
        {"alpha", 1, k0555, k0555, "pureGfx_convert555to4444: wrong format, expected PGA_FORMAT8BIT"},
        {"packed", 1, k0555 | PGA_COMPRESSED, PGA_FORMAT8BIT,
         "pureGfx_convert555to4444: wrong format, expected both uncompressed"},
        {"extents", 2, k0555, PGA_FORMAT8BIT, "pureGfx_convert555to4444: extents mismatch"},
    };
    // In each case one condition is broken and the others hold, so the message names the check
    // that failed. The pixels must survive every refusal, so all checks have to come before the
    // first write.
    for (const auto& c : cases) {
        ErrorBoxes boxes;
        ImagePtr target = image16(2, 1, {1, 2}, c.colourFormat);
        ImagePtr map(pureGfx_create(1, 2, c.alphaHeight, nullptr));
        // This changes the label alone. The map keeps one byte per pixel even when it claims to be
        // 0555.
        map->uFormat = c.alphaFormat;
        pureGfx_convert555to4444(map.get(), target.get());
        EXPECT_EQ(boxes.texts, std::vector<std::string>{c.message}) << c.name;
        EXPECT_EQ(pixelsOf(target.get()), (std::vector<uint16_t>{1, 2})) << c.name;
    }
}

TEST(GfxUtility, WidensTo16Bit)
{
    struct Case
    {
        const char* name;
        int16_t bpp;
        std::vector<uint8_t> bytes;
        uint16_t pixel, format;
    } cases[] = {
        {"grey white", 1, {255}, 0x7FFF, k0555},
        {"grey dark", 1, {8}, 0x0421, k0555},
        {"rgb", 3, {255, 0, 8}, 0x7C01, k0555},
        {"bgra", 4, {0x10, 0x20, 0x30, 0xFF}, 0xF321, k4444},
    };
    for (const auto& c : cases) {
        // Three-byte pixels are read red first: 255, 0, 8 gives 31, 0, 1, which is 0x7C01.
        // Four-byte pixels are read blue first and keep the upper half of each byte: 0x10, 0x20,
        // 0x30, 0xFF gives 0xF321. Grey 8 becomes 8 / 8 = 1 in each channel.
        ImagePtr image = imageBytes(c.bpp, 1, 1, c.bytes);
        // The tile flag is added to the flags from pureGfx_create and has to survive the change of
        // pixel size.
        image->uFormat |= PGA_TILE;
        pureGfx_convertTo16Bit(image.get(), false);
        EXPECT_EQ(image->sBpp, 2) << c.name;
        EXPECT_EQ(image->lSize, 2) << c.name;
        EXPECT_EQ(pixelsOf(image.get())[0], c.pixel) << c.name;
        EXPECT_EQ(image->uFormat, c.format | PGA_TILE) << c.name;
    }
    // Dithering keeps black black and white near white.
    ImagePtr rgb = imageBytes(3, 2, 1, {0, 0, 0, 255, 255, 255});
    pureGfx_convertTo16Bit(rgb.get(), true);
    EXPECT_EQ(pixelsOf(rgb.get())[0], 0);
    // 0x7BDE is level 30 in each channel, one step below white.
    EXPECT_GE(pixelsOf(rgb.get())[1], 0x7BDE);
}

TEST(GfxUtility, Narrows0555ToAnAlphaMap)
{
    ImagePtr image = image16(3, 1, {0x0421, 0, 0x001F});
    pureGfx_convert555to8Bit(image.get());
    // A level v above 0 becomes 8v + 7, so 1 gives 0x0F and 31 gives 0xFF, while 0 stays 0. The
    // last pixel has blue alone and still reaches 0xFF, so the channels are not averaged.
    EXPECT_EQ(bytesOf(image.get()), (std::vector<uint8_t>{0x0F, 0x00, 0xFF}));
    EXPECT_EQ(image->sBpp, 1);
    EXPECT_EQ(image->uFormat, PGA_FORMAT8BIT);

    ImagePtr other = image16(1, 1, {5}, k1555);
    // A 1555 image is refused and keeps its two bytes per pixel.
    pureGfx_convert555to8Bit(other.get());
    EXPECT_EQ(other->sBpp, 2);
}

TEST(GfxUtility, RenderShadowMarksDarkPixels)
{
    // Reference from the white top-left pixel: brightness below 2 x 31 / 3 = 20 is shadow.
    ImagePtr shadow = image16(4, 1, {grey(31), grey(19), grey(20), 0});
    ImagePtr plain(CGfxUtility::pureGfx_createRenderShadow555(shadow.get(), nullptr, false, 0));
    // Level 19 is below 20 and is marked, while level 20 itself is not. Shadow is 0xFFFF and the
    // rest is 0.
    EXPECT_EQ(pixelsOf(plain.get()), (std::vector<uint16_t>{0, 0xFFFF, 0, 0xFFFF}));
    EXPECT_EQ(plain->uFormat, k0555);

    // A body whose first pixel is set fixes the reference at 25 (threshold 16), and its own
    // pixels are cut out of the shadow, marked grey on request.
    ImagePtr body = image16(4, 1, {9, 0, 0, 9});
    ImagePtr cut(CGfxUtility::pureGfx_createRenderShadow555(shadow.get(), body.get(), true, 0));
    // Level 19 was shadow under the threshold of 20 but is lit under 16. The last pixel is black
    // and would be shadow, but the body covers it. The grey mark 0x3DEF is level 15 in each
    // channel.
    EXPECT_EQ(pixelsOf(cut.get()), (std::vector<uint16_t>{0x3DEF, 0, 0, 0x3DEF}));
    ImagePtr unmarked(CGfxUtility::pureGfx_createRenderShadow555(shadow.get(), body.get(), false, 0));
    EXPECT_EQ(pixelsOf(unmarked.get()), (std::vector<uint16_t>{0, 0, 0, 0}));
}

TEST(GfxUtility, RenderShadowGrowsInsideTheFrame)
{
    std::vector<uint16_t> pixels(25, grey(31));
    pixels[12] = 0; // the centre of 5 x 5
    ImagePtr shadow = image16(5, 5, pixels);
    // The centre is two pixels from the edge, so a growth of 3 is more than enough to reach it.
    // The outermost rows and columns still stay 0, which leaves the 3 x 3 block.
    ImagePtr grown(CGfxUtility::pureGfx_createRenderShadow555(shadow.get(), nullptr, false, 3));
    const auto out = pixelsOf(grown.get());
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) {
            const bool inner = x >= 1 && x <= 3 && y >= 1 && y <= 3;
            EXPECT_EQ(out[y * 5 + x], inner ? 0xFFFF : 0) << x << "," << y;
        }
}

TEST(GfxUtility, RenderShadowRefusesWrongInput)
{
    ImagePtr shadow = image16(2, 1, {1, 2});
    ImagePtr packed = image16(2, 1, {1, 2});
    pureGfx_compress(packed.get());
    ImagePtr narrow = image16(1, 1, {1});
    ImagePtr wrongShadow = image16(2, 1, {1, 2}, k1555);
    struct Case
    {
        // These pointers are borrowed from the ImagePtr variables above, which outlive the table.
        const PureGfx* shadow;
        const PureGfx* source;
        const char* message;
    } cases[] = {
        {shadow.get(), packed.get(),
         "CGfxUtility::pureGfx_createRenderShadow555: original-pixelformat is wrong..."},
        {wrongShadow.get(), nullptr,
         "CGfxUtility::pureGfx_createRenderShadow555: shadow-pixelformat is wrong..."},
        {packed.get(), nullptr, "CGfxUtility::pureGfx_createRenderShadow555: shadow-pixelformat is wrong..."},
        {shadow.get(), narrow.get(),
         "CGfxUtility::pureGfx_createRenderShadow555: shadow & original extensions do not match..."},
    };
    for (const auto& c : cases) {
        ErrorBoxes boxes;
        // A refusal returns null, so there is no image to free here. The same packed image brings
        // a different message as source than as shadow.
        EXPECT_EQ(CGfxUtility::pureGfx_createRenderShadow555(c.shadow, c.source, true, 0), nullptr);
        EXPECT_EQ(boxes.texts, std::vector<std::string>{c.message});
    }
}

TEST(GfxUtility, MaskShrinkAndBorder)
{
    ImagePtr image = image16(2, 1, {0, 0x1234});
    ImagePtr mask(pureGfx_createMask(image.get()));
    EXPECT_EQ(pixelsOf(mask.get()), (std::vector<uint16_t>{0, 0xFFFF}));

    // 5 x 5 by 2: the last row and column fall away; channels average separately, bit 15 goes.
    std::vector<uint16_t> pixels(25, 0);
    pixels[0] = 0x8000 | (4 << 10) | (8 << 5) | 31;
    pixels[1] = (2 << 10) | 1;
    PureGfx* identity = nullptr;
    ImagePtr big = image16(5, 5, pixels);
    identity = big.get();
    // Shrinking changes the record in place, so pointers held elsewhere stay valid. Pixel data,
    // width, height and row length all change together.
    pureGfx_shrink(big.get(), 2);
    EXPECT_EQ(big.get(), identity);
    EXPECT_EQ(big->sWidth, 2);
    EXPECT_EQ(big->sHeight, 2);
    EXPECT_EQ(big->sRowLen, 2);
    // The first block averages red (4 + 2) / 4 = 1, green 8 / 4 = 2 and blue (31 + 1) / 4 = 8.
    // Fractions are dropped, and the two black pixels count in the division.
    EXPECT_EQ(pixelsOf(big.get()), (std::vector<uint16_t>{(1 << 10) | (2 << 5) | 8, 0, 0, 0}));

    // An unset minification (0) shrinks by 2 instead of dividing by zero.
    ImagePtr zero = image16(4, 2, std::vector<uint16_t>(8, 0x7FFF));
    pureGfx_shrink(zero.get(), 0);
    EXPECT_EQ(pixelsOf(zero.get()), (std::vector<uint16_t>{0x7FFF, 0x7FFF}));

    ImagePtr framed = image16(2, 1, {5, 6});
    framed->sHotX = 3;
    // One pixel is added on each side, so 2 x 1 becomes 4 x 3, or 12 pixels in 24 bytes. The hot
    // spot is not moved, although the old pixels now sit one further right and down.
    pureGfx_addBorder(framed.get());
    EXPECT_EQ(framed->sWidth, 4);
    EXPECT_EQ(framed->sHeight, 3);
    EXPECT_EQ(framed->lSize, 24);
    EXPECT_EQ(framed->sHotX, 3);
    EXPECT_EQ(pixelsOf(framed.get()), (std::vector<uint16_t>{0, 0, 0, 0, 0, 5, 6, 0, 0, 0, 0, 0}));
}

TEST(GfxUtility, CropsToTheContent)
{
    std::vector<uint16_t> pixels(20, 0); // 5 x 4
    pixels[1 * 5 + 2] = 7;
    pixels[2 * 5 + 3] = 8;
    ImagePtr image = image16(5, 4, pixels);
    image->sHotX = 10;
    image->sHotY = 20;
    km::_rect rect;
    EXPECT_TRUE(pureGfx_findContentRect(image.get(), rect));
    // The right and bottom edges are inclusive, so the width is 3 - 2 + 1 = 2.
    EXPECT_EQ(rect, km::_rect(2, 1, 3, 2));
    pureGfx_cropToContent(image.get());
    EXPECT_EQ(image->sWidth, 2);
    EXPECT_EQ(image->sHeight, 2);
    EXPECT_EQ(image->lSize, 8);
    // Cropping moves the hot spot by the left and top edges of the rectangle: 10 + 2 and 20 + 1.
    // Adding a border does not do this.
    EXPECT_EQ(image->sHotX, 12);
    EXPECT_EQ(image->sHotY, 21);
    EXPECT_EQ(pixelsOf(image.get()), (std::vector<uint16_t>{7, 0, 0, 8}));

    // An empty image reports (0, 0, 2, 1) and is cut to that.
    ImagePtr empty = image16(5, 4, std::vector<uint16_t>(20, 0));
    // The rectangle is written even when the result is false, so a caller must look at the return
    // value to tell an empty image from real content. With inclusive edges it is 3 x 2 pixels,
    // hence 12 bytes.
    EXPECT_FALSE(pureGfx_findContentRect(empty.get(), rect));
    EXPECT_EQ(rect, km::_rect(0, 0, 2, 1));
    pureGfx_cropToContent(empty.get());
    EXPECT_EQ(empty->sWidth, 3);
    EXPECT_EQ(empty->sHeight, 2);
    EXPECT_EQ(empty->lSize, 12);

    // ... unless the image is smaller than that rectangle.
    ImagePtr tiny = image16(1, 1, {0});
    pureGfx_cropToContent(tiny.get());
    // Cutting to 3 x 2 would read past this single pixel, so the image is left as it was.
    EXPECT_EQ(tiny->sWidth, 1);
    EXPECT_EQ(tiny->lSize, 2);
}

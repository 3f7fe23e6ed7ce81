// Pixel-format conversions of PureGfx images and the operations that build sprite shadows.
#include "gfx/GfxUtility.h"

#include "kmgen_lib/_exception.h"
#include "kmgen_lib/_mrb.h"
#include "kmgen_lib/color.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Converts PureGfx images between 16-bit layouts and other pixel sizes, and supplies the mask,
// shadow, shrink, border and crop steps for sprites. Layout converters check the current layout,
// rewrite the pixels through forEachPixel16 and change the format flags last, so the flags always
// tell how the pixels are to be read. Operations that change the size build a second image and
// move its block back with adoptPixels, so callers keep their pointer. A pixel value of 0 means
// transparent throughout. The device format below is the one piece of shared mutable state.
int32_t g_pixelFormat = 2;

// Calls fn(pixel, x, y) for every pixel of a 2-byte image; compressed images are walked flat, their
// pixels all at (0, 0).
template <typename Fn> void forEachPixel16(PureGfx* image, Fn fn)
{
    // Compressed pixels carry no position here, so a dithering callback uses the pattern cell of
    // (0, 0) for all of them. The callers check that sBpp is 2 before they get here.
    if (image->isCompressed()) {
        pureGfx_forEachCompressedPixel(image, [&](uint16_t& p) { fn(p, 0, 0); });
        return;
    }
    if (!pureGfx_hasPixels(image))
        return;
    uint16_t* pixels = image->pixels16();
    for (int32_t y = 0; y < image->sHeight; ++y) {
        // Rows are sRowLen pixels apart, which may be more than sWidth; pixels past the width are
        // left untouched.
        uint16_t* row = pixels + static_cast<size_t>(y) * image->sRowLen;
        for (int32_t x = 0; x < image->sWidth; ++x)
            fn(row[x], x, y);
    }
}

// Replaces the layout bits and keeps the flags outside the mask. An image without pixels is
// relabelled too, as the converters call this whether or not forEachPixel16 found anything.
void setLayout16(PureGfx* image, uint16_t layout)
{
    image->uFormat = static_cast<uint16_t>((image->uFormat & ~PGA_LAYOUTMASK) | PGA_FORMAT16BIT | layout);
}

// A 5-bit channel brought to 4 bits through the 8-bit ordered dither; the dither works on the 8-bit
// scale, so the channel is widened first.
int dither5to4(int value, int x, int y)
{
    // Copying the top bits into the low ones stretches the range fully: 31 becomes 255, 16 becomes
    // 132 and 0 stays 0. A plain shift would stop at 248.
    return pureGfx_ditherByte(4, (value << 3) | (value >> 2), x, y);
}

int reduce8(int value, int bits, bool dither, int x, int y)
{
    // Without dithering the low bits are cut off, so 200 at 5 bits becomes 25 and values below 8
    // become 0.
    return dither ? pureGfx_ditherByte(bits, value, x, y) : value >> (8 - bits);
}

// Levels of every byte value at every position of the 4 x 4 pattern.
using DitherTable = std::array<uint8_t, 16 * 256>;

DitherTable makeDitherTable(int bits)
{
    DitherTable table{};
    for (int pos = 0; pos < 16; ++pos)
        for (int value = 0; value < 256; ++value)
            table[pos * 256 + value] =
                static_cast<uint8_t>(km::DitherChannel(bits, 8, value, pos & 3, pos >> 2));
    return table;
}

// Average of the three 5-bit channels, 0 to 31, rounded down. The top bit is ignored.
int brightness555(uint16_t p)
{
    return (((p >> 10) & 31) + ((p >> 5) & 31) + (p & 31)) / 3;
}

// A fresh uncompressed image of the given size with the source's format and hot spot.
PureGfx* resized(const PureGfx* image, int16_t width, int16_t height)
{
    PureGfx* result = pureGfx_create(image->sBpp, width, height, nullptr);
    result->uFormat = image->uFormat;
    result->sHotX = image->sHotX;
    result->sHotY = image->sHotY;
    return result;
}

// Moves the pixel block and size of from into image, keeping image's identity.
void adoptPixels(PureGfx* image, PureGfx* from)
{
    image->takeData(from->pData, from->lSize);
    // The block now belongs to image, so the pointer is cleared before from is freed; otherwise
    // the pixels would go with it. Format, pixel size and hot spot are not carried over, which
    // fits images made by resized.
    from->pData = nullptr;
    image->sWidth = from->sWidth;
    image->sHeight = from->sHeight;
    image->sRowLen = from->sRowLen;
    pureGfx_free(from);
}

} // namespace

int pureGfx_ditherByte(int bits, int value, int x, int y)
{
    // Both tables are built on the first call and then only read.
    static const DitherTable table4 = makeDitherTable(4);
    static const DitherTable table5 = makeDitherTable(5);
    // Other depths and values outside a byte have no table entry and are computed directly.
    if ((bits != 4 && bits != 5) || value < 0 || value > 255)
        return km::DitherChannel(bits, 8, value, x, y);
    const DitherTable& table = bits == 4 ? table4 : table5;
    // The pattern repeats every 4 pixels, so only the low two bits of x and y count: (5, 2) is
    // position 9, and its levels start at entry 9 * 256.
    return table[((y & 3) << 2 | (x & 3)) * 256 + value];
}

void SetGfxPixelFormat(int32_t id)
{
    g_pixelFormat = id;
}

int32_t GetGfxPixelFormat()
{
    return g_pixelFormat;
}

void pureGfx_convertToDeviceFormat(PureGfx* image)
{
    // The converters report an image that is not 0555, so a caller has to test the layout first if
    // the image may already be converted, as LoadHugeImage does.
    switch (g_pixelFormat) {
    case 0:
        pureGfx_convert555to655(image);
        break;
    case 1:
        pureGfx_convert555to565(image);
        break;
    case 2:
        pureGfx_convert555to1555(image);
        break;
    default:
        break;
    }
}

void pureGfx_convert555to655(PureGfx* image)
{
    if (!image || image->sBpp != 2)
        return;
    if (!(image->uFormat & PGA_FORMAT0555)) {
        km::ErrorBox("pureGfx_convert555to655: wrong format, expected PGA_FORMAT0555");
        return;
    }
    // Red moves up one bit and gets a sixth, empty low bit; green and blue stay in place. 0x7FFF
    // becomes 0xFBFF, and 0 stays transparent.
    forEachPixel16(
        image, [](uint16_t& p, int, int) { p = static_cast<uint16_t>((p & 0x7C00) << 1 | (p & 0x03FF)); });
    setLayout16(image, PGA_FORMAT0655);
}

void pureGfx_convert555to565(PureGfx* image)
{
    if (!image || image->sBpp != 2)
        return;
    if (!(image->uFormat & PGA_FORMAT0555)) {
        km::ErrorBox("pureGfx_convert555to565: wrong format, expected PGA_FORMAT0555");
        return;
    }
    // Red and green move up together, which leaves the new lowest green bit empty. 0x7FFF becomes
    // 0xFFDF, and 0 stays 0.
    forEachPixel16(
        image, [](uint16_t& p, int, int) { p = static_cast<uint16_t>((p & 0x7FE0) << 1 | (p & 0x001F)); });
    setLayout16(image, PGA_FORMAT0565);
}

void pureGfx_convert555to1555(PureGfx* image)
{
    if (!image || image->sBpp != 2)
        return;
    if (!(image->uFormat & PGA_FORMAT0555)) {
        km::ErrorBox("pureGfx_convert555to1555: wrong format, expected PGA_FORMAT0555");
        return;
    }
    // A flat image also holds its transparent pixels, and these must stay 0 instead of turning
    // into opaque black 0x8000. In a compressed image each visited pixel gets the opaque bit
    // without that test.
    if (image->isCompressed())
        forEachPixel16(image, [](uint16_t& p, int, int) { p |= 0x8000; });
    else
        forEachPixel16(image, [](uint16_t& p, int, int) {
            if (p != 0)
                p |= 0x8000;
        });
    setLayout16(image, PGA_FORMAT1555);
}

void pureGfx_convert555Pixels(PureGfx* image, uint16_t from, uint16_t to)
{
    if (!image || image->sBpp != 2)
        return;
    if (!(image->uFormat & PGA_FORMAT0555)) {
        km::ErrorBox("pureGfx_convert555Pixels: wrong format, expected PGA_FORMAT0555");
        return;
    }
    // Compares the whole 16-bit value, so near shades are not touched. The layout stays 0555.
    forEachPixel16(image, [from, to](uint16_t& p, int, int) {
        if (p == from)
            p = to;
    });
}

void pureGfx_convert1555to4444(PureGfx* image)
{
    if (!image || image->sBpp != 2)
        return;
    if (!(image->uFormat & PGA_FORMAT1555)) {
        km::ErrorBox("pureGfx_convert1555to4444: wrong format, expected PGA_FORMAT1555");
        return;
    }
    forEachPixel16(image, [](uint16_t& p, int x, int y) {
        if (p == 0)
            return;
        // The value 1 is treated as a shadow pixel and becomes black with alpha 6 of 15. It has to
        // be caught before the general path, which would dither its blue level as a colour.
        if (p == 1) {
            p = 0x6000;
            return;
        }
        // Pixels without the opaque bit stay partly visible with alpha 6. The result can be pure
        // black such as 0xF000, which pureGfx_check4444 turns into 0xF001.
        const int alpha = (p & 0x8000) ? 15 : 6;
        const int r = dither5to4((p >> 10) & 31, x, y);
        const int g = dither5to4((p >> 5) & 31, x, y);
        const int b = dither5to4(p & 31, x, y);
        p = static_cast<uint16_t>(alpha << 12 | r << 8 | g << 4 | b);
    });
    setLayout16(image, PGA_FORMAT4444);
}

void pureGfx_check4444(PureGfx* image)
{
    if (!image || image->sBpp != 2)
        return;
    if (!(image->uFormat & PGA_FORMAT4444)) {
        km::ErrorBox("pureGfx_check4444: wrong format, expected PGA_FORMAT4444");
        return;
    }
    if (image->isCompressed()) {
        km::ErrorBox("pureGfx_check4444: wrong format, expected uncompressed...");
        return;
    }
    forEachPixel16(image, [](uint16_t& p, int, int) {
        // Fully transparent 0 is left out by the alpha test. The addition cannot carry, because
        // the twelve colour bits are 0 here.
        if ((p & 0x0FFF) == 0 && (p & 0xF000) != 0)
            p = static_cast<uint16_t>(p + 1);
    });
}

void pureGfx_convert555to4444(const PureGfx* alpha, PureGfx* colour)
{
    if (!alpha || !colour)
        return;
    if (!(colour->uFormat & PGA_FORMAT0555)) {
        km::ErrorBox("pureGfx_convert555to4444: wrong format, expected PGA_FORMAT0555");
        return;
    }
    if (!(alpha->uFormat & PGA_FORMAT8BIT)) {
        km::ErrorBox("pureGfx_convert555to4444: wrong format, expected PGA_FORMAT8BIT");
        return;
    }
    if (alpha->isCompressed() || colour->isCompressed()) {
        km::ErrorBox("pureGfx_convert555to4444: wrong format, expected both uncompressed");
        return;
    }
    if (alpha->sWidth != colour->sWidth || alpha->sHeight != colour->sHeight) {
        km::ErrorBox("pureGfx_convert555to4444: extents mismatch");
        return;
    }
    // Wrong layouts and sizes are reported above; a wrong pixel size or missing pixels end the
    // call silently. The callback relies on all these checks when it reads the alpha map.
    if (colour->sBpp != 2 || alpha->sBpp != 1 || !pureGfx_hasPixels(colour) || !pureGfx_hasPixels(alpha))
        return;
    forEachPixel16(colour, [alpha](uint16_t& p, int x, int y) {
        const int a = alpha->pData[static_cast<size_t>(y) * alpha->sRowLen + x];
        const int r = dither5to4((p >> 10) & 31, x, y);
        const int g = dither5to4((p >> 5) & 31, x, y);
        const int b = dither5to4(p & 31, x, y);
        // Alpha keeps its top four bits without dithering, so 0xB7 gives 0xB000, while the colours
        // are dithered. mergeAlpha in GfxSet.cpp builds the same layout but cuts the colours off
        // too.
        p = static_cast<uint16_t>((a & 0xF0) << 8 | r << 8 | g << 4 | b);
    });
    setLayout16(colour, PGA_FORMAT4444);
}

void pureGfx_convertTo16Bit(PureGfx* image, bool dither)
{
    if (!image || (image->uFormat & PGA_FORMAT16BIT))
        return;
    const int bpp = image->sBpp;
    if ((bpp != 1 && bpp != 3 && bpp != 4) || !pureGfx_hasPixels(image))
        return;
    const int32_t width = image->sWidth;
    const int32_t height = image->sHeight;
    const size_t size = static_cast<size_t>(width) * height * 2;
    auto* out = reinterpret_cast<uint16_t*>(pureGfx_allocData(size));
    for (int32_t y = 0; y < height; ++y) {
        // sRowLen counts pixels, so it is multiplied by the pixel size. The output rows are packed
        // without a gap, which is why sRowLen is set to the width afterwards.
        const uint8_t* in = image->pData + static_cast<size_t>(y) * image->sRowLen * bpp;
        uint16_t* row = out + static_cast<size_t>(y) * width;
        for (int32_t x = 0; x < width; ++x, in += bpp) {
            if (bpp == 1) {
                // Multiplying by 0x0421 puts the same 5-bit level into all three channels: grey
                // 200 becomes level 25 and pixel 0x6739. The dither flag has no effect on this
                // path.
                row[x] = static_cast<uint16_t>((in[0] >> 3) * 0x0421);
            } else if (bpp == 3) {
                // Three-byte pixels are read with red first, the four-byte ones below with blue
                // first.
                const int r = reduce8(in[0], 5, dither, x, y);
                const int g = reduce8(in[1], 5, dither, x, y);
                const int b = reduce8(in[2], 5, dither, x, y);
                row[x] = static_cast<uint16_t>(r << 10 | g << 5 | b);
            } else {
                const int b = reduce8(in[0], 4, dither, x, y);
                const int g = reduce8(in[1], 4, dither, x, y);
                const int r = reduce8(in[2], 4, dither, x, y);
                const int a = reduce8(in[3], 4, dither, x, y);
                row[x] = static_cast<uint16_t>(a << 12 | r << 8 | g << 4 | b);
            }
        }
    }
    // The old block is read until the loop ends, so it is replaced only now, and the flags follow
    // to match the new pixels.
    image->takeData(reinterpret_cast<uint8_t*>(out), static_cast<int32_t>(size));
    image->sBpp = 2;
    image->sRowLen = static_cast<int16_t>(width);
    image->uFormat =
        static_cast<uint16_t>((image->uFormat & ~(PGA_FORMAT8BIT | PGA_FORMAT24BIT | PGA_FORMAT32BIT)) |
                              PGA_FORMAT16BIT | (bpp == 4 ? PGA_FORMAT4444 : PGA_FORMAT0555));
}

void pureGfx_convert555to8Bit(PureGfx* image)
{
    if (!image || image->sBpp != 2 || (image->uFormat & 0x41) != 0x41 || !pureGfx_hasPixels(image))
        return;
    const int32_t width = image->sWidth;
    const int32_t height = image->sHeight;
    const size_t size = static_cast<size_t>(width) * height;
    uint8_t* out = pureGfx_allocData(size);
    for (int32_t y = 0; y < height; ++y) {
        const uint16_t* row = image->pixels16() + static_cast<size_t>(y) * image->sRowLen;
        for (int32_t x = 0; x < width; ++x)
            out[static_cast<size_t>(y) * width + x] =
                row[x] == 0 ? 0 : static_cast<uint8_t>((row[x] & 0x1F) << 3 | 7);
    }
    image->takeData(out, static_cast<int32_t>(size));
    image->sBpp = 1;
    image->sRowLen = static_cast<int16_t>(width);
    image->uFormat = static_cast<uint16_t>((image->uFormat & ~(0x01 | 0x20 | 0x40 | 0x80)) | PGA_FORMAT8BIT);
}

// The caller owns the returned image. The source frame is optional; without one the whole shadow
// picture is judged by brightness.
PureGfx* CGfxUtility::pureGfx_createRenderShadow555(const PureGfx* shadow, const PureGfx* source,
                                                    bool markSource, int32_t growCount)
{
    if (source && (!(source->uFormat & PGA_FORMAT16BIT) || source->isCompressed())) {
        km::ErrorBox("CGfxUtility::pureGfx_createRenderShadow555: original-pixelformat is wrong...");
        return nullptr;
    }
    if (!shadow || (shadow->uFormat & 0x41) != 0x41 || shadow->isCompressed()) {
        km::ErrorBox("CGfxUtility::pureGfx_createRenderShadow555: shadow-pixelformat is wrong...");
        return nullptr;
    }
    if (source && (source->sWidth != shadow->sWidth || source->sHeight != shadow->sHeight)) {
        km::ErrorBox(
            "CGfxUtility::pureGfx_createRenderShadow555: shadow & original extensions do not match...");
        return nullptr;
    }
    // The reads of pixel 0 below need both blocks to exist, so this check has to come first.
    if (!pureGfx_hasPixels(shadow) || shadow->sBpp != 2 || (source && (!pureGfx_hasPixels(source) || source->sBpp != 2)))
        return nullptr;
    const int32_t width = shadow->sWidth;
    const int32_t height = shadow->sHeight;
    PureGfx* result = pureGfx_create(2, static_cast<int16_t>(width), static_cast<int16_t>(height), nullptr);
    int reference = 25;
    // When the frame has a transparent corner, or there is no frame, the top-left pixel of the
    // shadow picture serves as its background brightness. Otherwise the fixed 25 applies.
    if (!source || source->pixels16()[0] == 0)
        reference = brightness555(shadow->pixels16()[0]);
    // The reference 25 gives 16, so brightness 15 is shadow and 16 is not. A white background of
    // 31 gives 20, and a black one gives 0, which finds no shadow at all.
    const int threshold = 2 * reference / 3;
    uint16_t* out = result->pixels16();
    for (int32_t y = 0; y < height; ++y) {
        const uint16_t* shadowRow = shadow->pixels16() + static_cast<size_t>(y) * shadow->sRowLen;
        const uint16_t* sourceRow =
            source ? source->pixels16() + static_cast<size_t>(y) * source->sRowLen : nullptr;
        for (int32_t x = 0; x < width; ++x) {
            uint16_t& p = out[static_cast<size_t>(y) * width + x];
            // The frame's own pixels win over the shadow test. The grey 0x3DEF has level 15 in
            // each channel and differs from both 0 and 0xFFFF, so marked pixels can still be told
            // apart from the shadow.
            if (sourceRow && sourceRow[x] != 0)
                p = markSource ? 0x3DEF : 0;
            else
                p = brightness555(shadowRow[x]) < threshold ? 0xFFFF : 0;
        }
    }
    // The clip leaves out the outermost ring of pixels, so the image needs at least 3 pixels each
    // way for a cell to remain inside. Each pass works on the result of the one before.
    if (growCount > 0 && width >= 3 && height >= 3) {
        km::_mrb raster;
        raster._mrb_static16(out, width, height);
        raster.clip_set(1, 1, width - 2, height - 2);
        // 1 never occurs in the result, so it can stand for the cells marked in this pass.
        for (int32_t i = 0; i < growCount; ++i)
            raster.outline_mark(0xFFFF, 1, 0);
    }
    return result;
}

PureGfx* pureGfx_createMask(const PureGfx* image)
{
    // Gives null for an image without pixels or with another pixel size. Otherwise the caller owns
    // the mask.
    if (!pureGfx_hasPixels(image) || image->sBpp != 2)
        return nullptr;
    PureGfx* mask = pureGfx_create(2, image->sWidth, image->sHeight, nullptr);
    for (int32_t y = 0; y < image->sHeight; ++y) {
        const uint16_t* row = image->pixels16() + static_cast<size_t>(y) * image->sRowLen;
        // Any non-zero value counts as a pixel, including 1.
        for (int32_t x = 0; x < image->sWidth; ++x)
            mask->pixels16()[static_cast<size_t>(y) * mask->sRowLen + x] = row[x] ? 0xFFFF : 0;
    }
    return mask;
}

void pureGfx_shrink(PureGfx* image, int32_t factor)
{
    if (!pureGfx_hasPixels(image) || image->sBpp != 2)
        return;
    if (factor < 1)
        factor = 2;
    // Only whole blocks are kept: a width of 101 with factor 2 gives 50, and the last column is
    // dropped.
    const int32_t width = image->sWidth / factor;
    const int32_t height = image->sHeight / factor;
    PureGfx* small = resized(image, static_cast<int16_t>(width), static_cast<int16_t>(height));
    const int32_t area = factor * factor;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            int32_t r = 0, g = 0, b = 0;
            for (int32_t dy = 0; dy < factor; ++dy) {
                const uint16_t* row =
                    image->pixels16() + static_cast<size_t>(y * factor + dy) * image->sRowLen + x * factor;
                for (int32_t dx = 0; dx < factor; ++dx) {
                    // The channels are read at their 0555 positions, so the image has to be in
                    // that layout.
                    r += (row[dx] >> 10) & 31;
                    g += (row[dx] >> 5) & 31;
                    b += row[dx] & 31;
                }
            }
            // Transparent pixels count as black in the average: red levels 31, 31, 0 and 0 give 62
            // / 4 = 15. The hot spot is passed on by resized without scaling.
            small->pixels16()[static_cast<size_t>(y) * width + x] =
                static_cast<uint16_t>((r / area) << 10 | (g / area) << 5 | (b / area));
        }
    }
    adoptPixels(image, small);
}

void pureGfx_addBorder(PureGfx* image)
{
    // The size limit keeps the enlarged width and height within int16_t.
    if (!pureGfx_hasPixels(image) || image->sBpp != 2 || image->sWidth > INT16_MAX - 2 ||
        image->sHeight > INT16_MAX - 2)
        return;
    PureGfx* framed =
        resized(image, static_cast<int16_t>(image->sWidth + 2), static_cast<int16_t>(image->sHeight + 2));
    for (int32_t y = 0; y < image->sHeight; ++y)
        std::memcpy(framed->pixels16() + static_cast<size_t>(y + 1) * framed->sRowLen + 1,
                    image->pixels16() + static_cast<size_t>(y) * image->sRowLen,
                    static_cast<size_t>(image->sWidth) * 2);
    adoptPixels(image, framed);
}

bool pureGfx_findContentRect(const PureGfx* image, km::_rect& rect)
{
    bool found = false;
    if (pureGfx_hasPixels(image) && image->sBpp == 2) {
        // The start values lie outside every image, so the first pixel found replaces all four.
        int32_t x1 = INT32_MAX, y1 = INT32_MAX, x2 = -1, y2 = -1;
        for (int32_t y = 0; y < image->sHeight; ++y) {
            const uint16_t* row = image->pixels16() + static_cast<size_t>(y) * image->sRowLen;
            for (int32_t x = 0; x < image->sWidth; ++x) {
                if (row[x] == 0)
                    continue;
                x1 = std::min(x1, x);
                x2 = std::max(x2, x);
                y1 = std::min(y1, y);
                // Rows are visited from top to bottom, so the latest row with a pixel is the
                // lowest one. The columns need min and max, because a later row can reach further
                // to either side.
                y2 = y;
                found = true;
            }
        }
        if (found)
            rect.set(x1, y1, x2, y2);
    }
    // The corners are inclusive, so the fallback is 3 pixels wide and 2 high.
    if (!found)
        rect.set(0, 0, 2, 1);
    return found;
}

void pureGfx_cropToContent(PureGfx* image)
{
    if (!pureGfx_hasPixels(image) || image->sBpp != 2)
        return;
    km::_rect rect;
    // The result is not tested: an image without content is cropped to the fallback rectangle, so
    // it shrinks to at most 3 x 2 pixels.
    pureGfx_findContentRect(image, rect);
    // The fallback rectangle of an empty image may reach past a tiny one.
    rect.x2 = std::min(rect.x2, static_cast<int32_t>(image->sWidth) - 1);
    rect.y2 = std::min(rect.y2, static_cast<int32_t>(image->sHeight) - 1);
    // Nothing to cut off, so the pixel block stays as it is and no copy is made.
    if (rect.x1 == 0 && rect.y1 == 0 && rect.x2 == image->sWidth - 1 && rect.y2 == image->sHeight - 1)
        return;
    PureGfx* cropped =
        resized(image, static_cast<int16_t>(rect.widthRaw()), static_cast<int16_t>(rect.heightRaw()));
    for (int32_t y = 0; y < cropped->sHeight; ++y)
        std::memcpy(cropped->pixels16() + static_cast<size_t>(y) * cropped->sRowLen,
                    image->pixels16() + static_cast<size_t>(y + rect.y1) * image->sRowLen + rect.x1,
                    static_cast<size_t>(cropped->sWidth) * 2);
    // adoptPixels leaves the hot spot alone, so it is corrected on image itself. Content from x 3
    // to 12 gives a width of 10 and adds 3 to sHotX.
    image->sHotX = static_cast<int16_t>(image->sHotX + rect.x1);
    image->sHotY = static_cast<int16_t>(image->sHotY + rect.y1);
    adoptPixels(image, cropped);
}

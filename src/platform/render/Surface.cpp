// ARGB surfaces and packed-format conversion.
#include "platform/render/Surface.h"

#include <algorithm>
#include <cstring>

namespace platform::render {

// Keeps pixels as 32-bit ARGB words and widens the packed 16- and 32-bit formats into them. A
// surface can hold its size alone and get its block later through allocate, filled with the value
// that at() reported until then. ConvertRows takes its pixel step from BytesPerPixel and its
// colours from ToArgb, so a new format has to be added to both.
int BytesPerPixel(PixelFormat format)
{
    switch (format) {
    case PixelFormat::X8R8G8B8:
    case PixelFormat::A8R8G8B8:
        return 4;
    default:
        return 2;
    }
}

bool HasAlpha(PixelFormat format)
{
    return format == PixelFormat::A1R5G5B5 || format == PixelFormat::A4R4G4B4 ||
           format == PixelFormat::A8R8G8B8;
}

// Negative sizes become 0. Every pixel is reset, even when the size stays the same.
void Surface::resize(int w, int h, bool alpha)
{
    width = std::max(w, 0);
    height = std::max(h, 0);
    hasAlpha = alpha;
    pixels.assign(static_cast<size_t>(width) * height, cleared());
}

void Surface::setSize(int w, int h, bool alpha)
{
    width = std::max(w, 0);
    height = std::max(h, 0);
    hasAlpha = alpha;
    // Dropping the block makes allocated() false, so the next allocate() starts from cleared
    // pixels.
    pixels.clear();
    pixels.shrink_to_fit();
}

void Surface::allocate()
{
    // Existing pixels are kept, so this may be called before every use.
    if (!allocated())
        pixels.assign(static_cast<size_t>(width) * height, cleared());
}

void Surface::fill(uint32_t argb)
{
    // Does nothing to a surface without a pixel block.
    std::fill(pixels.begin(), pixels.end(), hasAlpha ? argb : (argb | 0xFF000000u));
}

namespace {
uint32_t Expand5(uint32_t v)
{
    // Repeats the top bits below, so the full range is reached: 31 gives 248 | 7 = 255, and 16
    // gives 128 | 4 = 132.
    return (v << 3) | (v >> 2);
}
uint32_t Expand6(uint32_t v)
{
    return (v << 2) | (v >> 4);
}
uint32_t Pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    return a << 24 | r << 16 | g << 8 | b;
}
} // namespace

uint32_t ToArgb(PixelFormat format, uint32_t p)
{
    switch (format) {
    case PixelFormat::A1R5G5B5:
        return Pack((p & 0x8000) ? 255 : 0, Expand5((p >> 10) & 31), Expand5((p >> 5) & 31), Expand5(p & 31));
    case PixelFormat::X1R5G5B5:
        return Pack(255, Expand5((p >> 10) & 31), Expand5((p >> 5) & 31), Expand5(p & 31));
    case PixelFormat::A4R4G4B4:
        // Times 17 repeats the four bits: 0xA becomes 0xAA.
        return Pack(((p >> 12) & 15) * 17, ((p >> 8) & 15) * 17, ((p >> 4) & 15) * 17, (p & 15) * 17);
    case PixelFormat::R5G6B5:
        return Pack(255, Expand5((p >> 11) & 31), Expand6((p >> 5) & 63), Expand5(p & 31));
    case PixelFormat::X8R8G8B8:
        return p | 0xFF000000u;
    case PixelFormat::A8R8G8B8:
        return p;
    }
    return p;
}

// Rows are written straight into dst, so it must already have its size and pixel block.
void ConvertRows(PixelFormat format, const uint8_t* src, int rowBytes, Surface& dst)
{
    const int bpp = BytesPerPixel(format);
    for (int y = 0; y < dst.height; ++y) {
        const uint8_t* s = src + static_cast<size_t>(y) * rowBytes;
        uint32_t* d = dst.row(y);
        for (int x = 0; x < dst.width; ++x, s += bpp) {
            // Built byte by byte, lowest first, so neither the source's alignment nor the host's
            // byte order matters.
            uint32_t p = 0;
            if (bpp == 4)
                p = uint32_t(s[0]) | uint32_t(s[1]) << 8 | uint32_t(s[2]) << 16 | uint32_t(s[3]) << 24;
            else
                p = uint32_t(s[0]) | uint32_t(s[1]) << 8;
            d[x] = ToArgb(format, p);
        }
    }
}

} // namespace platform::render

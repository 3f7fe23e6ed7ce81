// A 32-bit ARGB pixel surface and the conversions from the packed texture formats into it.
#pragma once
#include "platform/render/RenderTypes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::render {

// Pixels as 0xAARRGGBB words, rows without gaps. A surface without alpha keeps 0xFF in the top byte.
struct Surface
{
    int width = 0;
    int height = 0;
    bool hasAlpha = true;
    std::vector<uint32_t> pixels;

    void resize(int w, int h, bool alpha);
    // A surface may carry its size before its pixel block exists (textures get theirs when first
    // written or drawn from); until then every pixel reads as the cleared value.
    void setSize(int w, int h, bool alpha);
    void allocate();
    bool allocated() const { return !pixels.empty(); }
    uint32_t cleared() const { return hasAlpha ? 0u : 0xFF000000u; }
    uint32_t* row(int y) { return pixels.data() + static_cast<size_t>(y) * width; }
    const uint32_t* row(int y) const { return pixels.data() + static_cast<size_t>(y) * width; }
    uint32_t at(int x, int y) const { return allocated() ? row(y)[x] : cleared(); }
    void fill(uint32_t argb);
};

// One texel of a packed format as ARGB; formats without alpha read as opaque.
uint32_t ToArgb(PixelFormat format, uint32_t packed);

// Converts packed rows (rowBytes apart) of the given format into the surface.
void ConvertRows(PixelFormat format, const uint8_t* src, int rowBytes, Surface& dst);

} // namespace platform::render

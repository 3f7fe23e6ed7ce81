// The sprite path's span kernels and the per-pixel blend arithmetic they share with the rasteriser.
#pragma once
#include "platform/render/RenderTypes.h"

#include <cstdint>

namespace platform::render {

// x * y / 255 per channel, rounded; exact for 0 and 255.
inline uint32_t Mul8(uint32_t a, uint32_t b)
{
    const uint32_t t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}

inline uint32_t Mul4(uint32_t x, uint32_t y)
{
    return Mul8(x >> 24, y >> 24) << 24 | Mul8((x >> 16) & 255, (y >> 16) & 255) << 16 |
           Mul8((x >> 8) & 255, (y >> 8) & 255) << 8 | Mul8(x & 255, y & 255);
}

// Every channel times one 8-bit factor / 255, rounded, two channels per multiply.
inline uint32_t ScalePacked(uint32_t c, uint32_t a)
{
    uint32_t rb = (c & 0x00FF00FFu) * a + 0x00800080u;
    rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    uint32_t ag = ((c >> 8) & 0x00FF00FFu) * a + 0x00800080u;
    ag = (ag + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
    return rb | ag;
}

inline uint32_t AddSaturate(uint32_t x, uint32_t y)
{
    uint32_t rb = (x & 0x00FF00FFu) + (y & 0x00FF00FFu);
    uint32_t ag = ((x >> 8) & 0x00FF00FFu) + ((y >> 8) & 0x00FF00FFu);
    const uint32_t rbOver = rb & 0x01000100u;
    const uint32_t agOver = ag & 0x01000100u;
    rb = (rb | (rbOver - (rbOver >> 8))) & 0x00FF00FFu;
    ag = (ag | (agOver - (agOver >> 8))) & 0x00FF00FFu;
    return rb | ag << 8;
}

template <Blend B> inline uint32_t BlendPixel(uint32_t src, uint32_t dst)
{
    if constexpr (B == Blend::None) {
        return src;
    } else if constexpr (B == Blend::Additive) {
        const uint32_t a = src >> 24;
        return a == 0 ? dst : AddSaturate(ScalePacked(src, a), dst);
    } else if constexpr (B == Blend::Darken) {
        return Mul4(dst, ~src);
    } else {
        const uint32_t a = src >> 24;
        if (a == 0)
            return dst;
        if (a == 255)
            return src;
        return ScalePacked(src, a) + ScalePacked(dst, 255 - a);
    }
}

// A point-sampled power-of-two texture as the span kernels read it.
struct SpanTexture
{
    const uint32_t* tex = nullptr;
    int shiftW = 0;               // log2 of the width
    uint32_t maskU = 0, maskV = 0; // width - 1, height - 1
    uint32_t alphaRef = 1;        // used when the kernel tests alpha
    uint32_t alphaOr = 0;         // ORed into every written pixel (targets without alpha)
};

// Instruction sets a kernel may use. Every level gives the same pixels.
enum class SpanSimd : uint8_t {
    Plain,
    Sse2,
    Avx2,
};

// The widest level this processor runs.
SpanSimd BestSpanSimd();

// Draws n pixels into dst, texel (U >> 32, V >> 32) for the first, stepping by (dU, dV) in 32.32;
// the coordinates wrap with the texture. k is the constant colour the texel is multiplied by.
using SpanFn = void (*)(const SpanTexture&, uint32_t* dst, int n, uint64_t U, uint64_t V, uint64_t dU, uint64_t dV,
                        uint32_t k);

// The kernel for a state; a level above BestSpanSimd() gives the best one.
SpanFn PickSpan(bool modulate, Blend blend, bool alphaTest, SpanSimd simd);

} // namespace platform::render

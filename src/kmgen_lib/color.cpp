// Colour arithmetic on 0xAARRGGBB values: scaling, blending, HSL, luminance, ordered dithering.
#include "kmgen_lib/color.h"

#include <algorithm>
#include <cmath>

namespace km {

// Unpacks 0xAARRGGBB values into float channels, computes on them, and packs the results back with
// every channel limited to 0-255. ColorScratch is shared global state: the scaling functions use
// slot 0, and ColorBlend fills slot 0 and then slot 1 before mixing them. The bilinear blend can
// reuse both slots because each inner blend hands on a packed integer, not a pointer into the
// scratch. The HSL and luminance functions work on separate floats, and dithering needs only its
// arguments and a pattern table.
float ColorScratch[2][4];

namespace {

enum { A, R, G, B };

uint32_t Channel(float v)
{
    // Written as a negated test so that NaN, which fails every comparison, also ends up as 0
    // instead of reaching the cast.
    if (!(v > 0.0f))
        return 0;
    if (v >= 255.0f)
        return 255;
    // The fraction is cut off, not rounded: 127.5 packs as 127.
    return static_cast<uint32_t>(v);
}

uint32_t Pack(float a, float r, float g, float b)
{
    return Channel(a) << 24 | Channel(r) << 16 | Channel(g) << 8 | Channel(b);
}

uint32_t PackSlot(const float* c)
{
    return Pack(c[A], c[R], c[G], c[B]);
}

// Pattern b of the ordered dither has b bits set; one row per nibble, column 0 in the high bit.
const uint8_t kDitherRows[17][4] = {
    {0x0, 0x0, 0x0, 0x0}, {0x8, 0x0, 0x0, 0x0}, {0x8, 0x0, 0x2, 0x0}, {0xA, 0x0, 0x2, 0x0},
    {0xA, 0x0, 0xA, 0x0}, {0xA, 0x4, 0xA, 0x0}, {0xA, 0x4, 0xA, 0x1}, {0xA, 0x5, 0xA, 0x1},
    {0xA, 0x5, 0xA, 0x5}, {0xA, 0xD, 0xA, 0x5}, {0xE, 0x5, 0xB, 0x5}, {0xE, 0x5, 0xB, 0xD},
    {0xF, 0x5, 0xF, 0x5}, {0xF, 0x5, 0xF, 0x7}, {0xF, 0xD, 0xF, 0x7}, {0xF, 0xD, 0xF, 0xF},
    {0xF, 0xF, 0xF, 0xF},
};

// One channel as a function of hue: it climbs from p to q over the first sixth, stays at q until
// one half, falls back to p by two thirds and stays there. One wrap step suffices because HslToRgb
// shifts a 0-1 hue by at most a third.
float HueToRgb(float p, float q, float t)
{
    if (t < 0.0f)
        t += 1.0f;
    if (t > 1.0f)
        t -= 1.0f;
    if (6.0f * t < 1.0f)
        return p + (q - p) * 6.0f * t;
    if (2.0f * t < 1.0f)
        return q;
    if (3.0f * t < 2.0f)
        return p + (q - p) * (2.0f / 3.0f - t) * 6.0f;
    return p;
}

} // namespace

void ColorToFloats(uint32_t colour, int slot)
{
    if (slot < 0 || slot > 1)
        return;
    float* c = ColorScratch[slot];
    c[A] = static_cast<float>(colour >> 24 & 0xFF);
    c[R] = static_cast<float>(colour >> 16 & 0xFF);
    c[G] = static_cast<float>(colour >> 8 & 0xFF);
    c[B] = static_cast<float>(colour & 0xFF);
}

uint32_t ColorScale(uint32_t colour, float f)
{
    ColorToFloats(colour, 0);
    const float* c = ColorScratch[0];
    return Pack(c[A] * f, c[R] * f, c[G] * f, c[B] * f);
}

uint32_t do_color_scaleRgb(uint32_t colour, float f)
{
    ColorToFloats(colour, 0);
    const float* c = ColorScratch[0];
    return Pack(c[A], c[R] * f, c[G] * f, c[B] * f);
}

uint32_t do_color_scaleAlpha(uint32_t colour, float f)
{
    ColorToFloats(colour, 0);
    const float* c = ColorScratch[0];
    return Pack(c[A] * f, c[R], c[G], c[B]);
}

float do_color_maxRgb(uint32_t colour)
{
    ColorToFloats(colour, 0);
    const float* c = ColorScratch[0];
    return std::max({c[R], c[G], c[B]});
}

uint32_t ColorBlend(uint32_t c1, uint32_t c2, float t)
{
    ColorToFloats(c1, 0);
    ColorToFloats(c2, 1);
    float out[4];
    for (int i = 0; i < 4; ++i)
        out[i] = (1.0f - t) * ColorScratch[0][i] + t * ColorScratch[1][i];
    return PackSlot(out);
}

// The upper side stays open, so s or t above 1 extrapolates. The inner results are already packed,
// so they are truncated and limited before t is applied.
uint32_t ColorBlendBilinear(uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float s, float t)
{
    s = std::max(s, 0.0f);
    t = std::max(t, 0.0f);
    return ColorBlend(ColorBlend(c1, c2, s), ColorBlend(c3, c4, s), t);
}

void ColorToRgbFloats(float out[3], uint32_t colour)
{
    out[0] = static_cast<float>(colour >> 16 & 0xFF) / 255.0f;
    out[1] = static_cast<float>(colour >> 8 & 0xFF) / 255.0f;
    out[2] = static_cast<float>(colour & 0xFF) / 255.0f;
}

// Alpha is set to 255, so a colour that went through ColorToRgbFloats comes back opaque.
uint32_t RgbFloatsToColor(float r, float g, float b)
{
    return Pack(255.0f, r * 255.0f, g * 255.0f, b * 255.0f);
}

float Luminance(float r, float g, float b)
{
    return 0.2126f * r + 0.7152f * g + 0.0722f * b;
}

void RgbToHsl(float& h, float& s, float& l, float r, float g, float b)
{
    float mn = std::min({r, g, b});
    float mx = std::max({r, g, b});
    l = (mx + mn) / 2.0f;
    // Greys have no hue, and leaving here keeps the divisions by d below from dividing by zero.
    if (mx == mn) {
        h = s = 0.0f;
        return;
    }
    float d = mx - mn;
    s = l < 0.5f ? d / (mx + mn) : d / (2.0f - mx - mn);
    float dr = ((mx - r) / 6.0f + d / 2.0f) / d;
    float dg = ((mx - g) / 6.0f + d / 2.0f) / d;
    float db = ((mx - b) / 6.0f + d / 2.0f) / d;
    if (r == mx)
        h = db - dg;
    else if (g == mx)
        h = 1.0f / 3.0f + dr - db;
    else
        h = 2.0f / 3.0f + dg - dr;
    // Hue is a circle. For r=1, g=0, b=0.5 the red branch gives 0.583 - 0.667 = -0.083, which
    // wraps to 0.917.
    if (h < 0.0f)
        h += 1.0f;
    if (h > 1.0f)
        h -= 1.0f;
}

void HslToRgb(float& r, float& g, float& b, float h, float s, float l)
{
    if (s == 0.0f) {
        r = g = b = l;
        return;
    }
    // p and q are the lowest and highest channel, placed evenly around l. With s=1 and l=0.5 they
    // are 0 and 1.
    float q = l < 0.5f ? l * (1.0f + s) : l + s - l * s;
    float p = 2.0f * l - q;
    r = HueToRgb(p, q, h + 1.0f / 3.0f);
    g = HueToRgb(p, q, h);
    b = HueToRgb(p, q, h - 1.0f / 3.0f);
}

// Splits the value into a level and a remainder, and the remainder decides how many of 16 pixels
// take the next level. For 5 bits and value 100, q is 12.11 and the remainder 0.109 gives bucket
// 2, so 2 pixels in each 4x4 tile become 13 and the others 12.
int16_t DitherChannel(int targetBits, int sourceBits, int value, int x, int y)
{
    (void)sourceBits; // the level count 2^(m - (m - k)) is 2^k whatever m is
    // 15 bits is the most whose top level, 32767, still fits the int16_t result.
    if (targetBits < 1 || targetBits > 15)
        return 0;
    const int levels = 1 << targetBits;
    const float step = 256.0f / static_cast<float>(levels - 1);
    const float v = static_cast<float>(std::max(value, 0));
    const float frac = std::fmod(v, step) / step;
    int bucket;
    if (frac < 0.03125f)
        bucket = 0;
    else if (frac >= 0.96875f)
        bucket = 16;
    else
        bucket = static_cast<int>((frac - 0.03125f) / 0.0625f + 1.0f);
    float q = v / step;
    // Positions wrap into the 4x4 pattern also when negative.
    const int row = y & 3;
    const int col = x & 3;
    if (kDitherRows[bucket][row] >> (3 - col) & 1)
        q += 1.0f;
    // Values of 256 and above would pass the top level, so the result is held at levels - 1.
    return static_cast<int16_t>(std::min(static_cast<int>(q), levels - 1));
}

} // namespace km

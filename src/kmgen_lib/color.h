// Colour arithmetic on 0xAARRGGBB values: scaling, blending, HSL, luminance, ordered dithering.
#pragma once
#include <cstdint>

namespace km {

// Two scratch colours (A, R, G, B as floats 0-255). ColorToFloats writes them; the scaling and
// blending operations unpack into them, so their contents change with every such call.
extern float ColorScratch[2][4];

// Unpacks into scratch slot 0 or 1 (other slots are ignored).
void ColorToFloats(uint32_t colour, int slot);
// Each channel times f, limited to 0-255.
uint32_t ColorScale(uint32_t colour, float f);
uint32_t do_color_scaleRgb(uint32_t colour, float f);
uint32_t do_color_scaleAlpha(uint32_t colour, float f);
float do_color_maxRgb(uint32_t colour);
// (1 - t) x c1 + t x c2 per channel. t is not limited; channels beyond 0-255 are limited when
// packed, so extrapolating never bleeds into the neighbouring channel.
uint32_t ColorBlend(uint32_t c1, uint32_t c2, float t);
// Blends c1-c2 and c3-c4 by s, then the two results by t; negative s and t count as 0.
uint32_t ColorBlendBilinear(uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float s, float t);
// r, g, b in 0-1.
void ColorToRgbFloats(float out[3], uint32_t colour);
uint32_t RgbFloatsToColor(float r, float g, float b);
float Luminance(float r, float g, float b);
// All channels in 0-1.
void RgbToHsl(float& h, float& s, float& l, float r, float g, float b);
void HslToRgb(float& r, float& g, float& b, float h, float s, float l);
// Quantises an m-bit channel value to k bits with a 4x4 ordered dither at pixel (x, y).
int16_t DitherChannel(int targetBits, int sourceBits, int value, int x, int y);

} // namespace km

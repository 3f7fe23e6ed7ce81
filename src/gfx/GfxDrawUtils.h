// Small drawing routines on the primary engine: debug texts and boxes, the message line, shadowed
// lines, line clipping, glyph-sprite texts, sprites in fixed draw modes, and 16-bit buffer copies.
#pragma once
#include "gfx/PureGfx.h"

#include <cstdint>

namespace km {
class CFont;
}

// What the routines read of the shell and of the sprite table; each stays empty until its owner
// sets it. Without a system font the debug texts measure and draw nothing.
struct GfxDrawUtilsContext
{
    km::CFont* systemFont = nullptr;
    // The view's left edge and its offsets, for texts placed by character cells.
    int32_t viewLeft = 0;
    int32_t viewOffsetX = 0;
    int32_t viewOffsetY = 0;
    bool messageLineSuppressed = false;
    // A sprite of the global sprite table by number; null when there is none.
    PureGfx* (*sprite)(int32_t index) = nullptr;
    // A 16-bit colour index as ARGB; without one the index is read as a 0555 pixel.
    uint32_t (*colorIndexToArgb)(uint16_t index) = nullptr;
};
GfxDrawUtilsContext& GfxDrawUtils();

constexpr int32_t ANIM_MIDCHARS = 18176;
constexpr int32_t ANIM_BIGCHARS = 18432;

void gfx_drawDebugText(int32_t column, int32_t row, const char* text);
// Rows are separated by ';'; a row beginning with a backslash loses its first two characters and,
// for B, G, R, b, g, r, gets a coloured band. Flags: 2 a green frame, 8 measure only. Returns
// width | height << 16.
uint32_t gfx_drawDebugTextBox(int32_t x, int32_t y, const char* text, int32_t flags);
void gfx_measureDebugTextBox(int32_t flags, const char* text, int32_t* width, int32_t* height);
uint32_t gfx_drawDebugTextBoxAt(int32_t flags, int32_t column, int32_t row, const char* text);
// Column -1 (with row -1) continues where the last call ended. Returns the column after the text.
int32_t gfx_drawMessageLine(int32_t column, const char* text, int32_t row);

void gfx_drawShadowedLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint16_t colorIndex);
// Right and bottom are exclusive. 1 when something of the line remains.
int32_t gfx_clipLineToRect(int32_t* x1, int32_t* y1, int32_t* x2, int32_t* y2, int32_t left, int32_t top,
                           int32_t right, int32_t bottom);
int16_t gfx_drawGlyphText(int32_t x, int32_t y, const char* text, bool big);

void gfx_drawPureGfxNone(PureGfx* image, int32_t x, int32_t y);
void gfx_drawPureGfxAddPoint(PureGfx* image, int32_t x, int32_t y);
void gfx_drawPureGfxSubPoint(PureGfx* image, int32_t x, int32_t y);
void gfx_drawPureGfxAddPointEven(int32_t x, PureGfx* image, int32_t y);
void gfx_drawPureGfxSubPointEven(int32_t x, PureGfx* image, int32_t y);
void gfx_drawPureGfxShadow(PureGfx* image, int32_t x, int32_t y);

// Copy a width x height rectangle of 16-bit pixels from (sx, sy) of the source to (dx, dy) of the
// destination, cut to both buffers. The pair form copies whole pixel pairs only (an odd last pixel
// of the cut width stays).
void gfx_blitClipped16(uint16_t* dst, int32_t dstWidth, int32_t dstHeight, int32_t dx, int32_t dy,
                       const uint16_t* src, int32_t srcWidth, int32_t srcHeight, int32_t sx, int32_t sy,
                       int32_t width, int32_t height);
void gfx_blitClippedPairs16(uint16_t* dst, int32_t dstWidth, int32_t dstHeight, int32_t dx, int32_t dy,
                            const uint16_t* src, int32_t srcWidth, int32_t srcHeight, int32_t sx, int32_t sy,
                            int32_t width, int32_t height);

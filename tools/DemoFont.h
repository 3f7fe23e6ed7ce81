// The demo installation's bitmap font: one design of 5 x 7 pixel glyphs (with two rows below the
// base line) for the codes 32-126, drawn at several scales, and the font files the game loads.
#pragma once
#include "tools/DemoCanvas.h"

#include <cstdint>
#include <string>
#include <vector>

namespace demo {

constexpr int kGlyphColumns = 5;
constexpr int kGlyphRows = 9; // 7 above the base line, 2 below
constexpr int kFirstGlyph = 32;
constexpr int kLastGlyph = 126;

struct FontStyle
{
    int scaleX = 1;
    int scaleY = 1;
    bool bold = false;
};

// Every glyph's design is 7 or 9 rows of five cells; false with the first code that is not.
bool CheckGlyphDesign(std::string* error);
// Cell (column, row) of a code's design; false outside the design or for codes without a glyph.
bool GlyphPixel(int code, int column, int row);
// The glyph drawn white on a transparent ground: full cell height, as wide as its pixels (digits
// keep the whole cell so that numbers line up; the space is three columns wide).
Canvas GlyphCanvas(int code, const FontStyle& style, uint32_t color = Rgb(255, 255, 255));
// Draws a text with the font onto a canvas at (x, y) (top of the cell); returns the width drawn.
int DrawText(Canvas& canvas, const std::string& text, int x, int y, const FontStyle& style, uint32_t color,
             int spacing = 1);
int TextWidth(const std::string& text, const FontStyle& style, int spacing = 1);

// The game's 23 fonts, each a file "GFX/fonts/<name>.fnt" with its style.
struct DemoFontFile
{
    const char* name;
    FontStyle style;
};
const std::vector<DemoFontFile>& DemoFonts();

// A font file: a chunk file whose "[TGAs]" holds "[CharSet]" with the glyph images in order, then
// one "[ftIdx]" per glyph holding a sub-chunk with its 16-bit character code.
bool WriteFontFile(const std::string& path, const FontStyle& style, std::string* error);
bool WriteDemoFonts(const std::string& demoDir, std::string* error);

} // namespace demo

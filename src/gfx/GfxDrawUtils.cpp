// Small drawing routines on the primary engine (debug texts, message line, lines, glyph sprites,
// fixed-mode sprites) and clipped copies between 16-bit pixel buffers.
#include "gfx/GfxDrawUtils.h"

#include "gfx/Font.h"
#include "gfx/GfxEngine.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF;

// Cursor of gfx_drawMessageLine, kept between calls so that a later call can carry on where the
// last one stopped. It counts character cells, not pixels.
struct MessageLine
{
    int32_t startColumn = 0;
    int32_t column = 0;
    int32_t row = 0;
};
MessageLine g_line;

// The end of the text closes a row just as a semicolon does: "a;b" gives two rows, "a;" gives "a"
// and an empty row, and an empty text gives one empty row. Only a null pointer gives none.
std::vector<std::string> SplitRows(const char* text)
{
    std::vector<std::string> rows;
    if (!text)
        return rows;
    std::string row;
    for (const char* p = text;; ++p) {
        if (*p == ';' || *p == 0) {
            rows.push_back(row);
            row.clear();
            if (*p == 0)
                break;
        } else {
            row += *p;
        }
    }
    return rows;
}

// The row's text without a leading backslash code.
const char* RowText(const std::string& row)
{
    if (row.empty() || row[0] != '\\')
        return row.c_str();
    // A row holding just the backslash has one character, so the skip is limited to its length and
    // ends at the terminator.
    return row.c_str() + std::min<size_t>(2, row.size());
}

// Zero means no band. The real colours have full alpha, so none of them can be mistaken for it.
uint32_t BandColor(char code)
{
    switch (code) {
    case 'B':
        return 0xFF0000FF;
    case 'G':
        return 0xFF00FF00;
    case 'R':
        return 0xFFFF0000;
    case 'b':
        return 0xFF000080;
    case 'g':
        return 0xFF008000;
    case 'r':
        return 0xFF800000;
    default:
        return 0;
    }
}

uint32_t IndexToArgb(uint16_t index)
{
    if (auto convert = GfxDrawUtils().colorIndexToArgb)
        return convert(index);
    // Without a converter the index is read as three 5-bit channels. Repeating the top bits at the
    // bottom spreads 0..31 over the full 0..255: 31 becomes 255 and 16 becomes 128 + 4 = 132.
    auto expand = [](uint32_t v) { return (v << 3) | (v >> 2); };
    return 0xFF000000u | expand((index >> 10) & 31) << 16 | expand((index >> 5) & 31) << 8 |
           expand(index & 31);
}

// Shared by the fixed-mode sprite functions below. The colour is set to white each time, so one
// left over from an earlier draw doesn't tint the sprite; colour and mode stay set afterwards.
void DrawSprite(PureGfx* image, int32_t x, int32_t y, int16_t mode, bool flag)
{
    CGfxEngine* e = CGfxEngine::primary();
    if (!e)
        return;
    e->setColor(kWhite);
    e->setDrawMode(mode);
    e->drawPureGfx(image, static_cast<float>(x), static_cast<float>(y), flag);
}

// Cuts a copy to both buffers; false when nothing is left.
bool ClipCopy(int32_t dstWidth, int32_t dstHeight, int32_t& dx, int32_t& dy, int32_t srcWidth,
              int32_t srcHeight, int32_t& sx, int32_t& sy, int32_t& width, int32_t& height)
{
    // Works in 64 bits, so shifting extreme positions can't overflow. The caller's values are
    // written only once something is left to copy.
    int64_t w = width, h = height, x0 = dx, y0 = dy, u0 = sx, v0 = sy;
    // A source start before the buffer moves the target by the same amount: source -2, target 0
    // and width 8 become source 0, target 2 and width 6.
    if (u0 < 0) {
        x0 -= u0;
        w += u0;
        u0 = 0;
    }
    if (v0 < 0) {
        y0 -= v0;
        h += v0;
        v0 = 0;
    }
    // Runs after the source correction, which may already have moved the target. Here the source
    // start moves along: target -3 skips three source pixels.
    if (x0 < 0) {
        u0 -= x0;
        w += x0;
        x0 = 0;
    }
    if (y0 < 0) {
        v0 -= y0;
        h += y0;
        y0 = 0;
    }
    w = std::min({w, int64_t(srcWidth) - u0, int64_t(dstWidth) - x0});
    h = std::min({h, int64_t(srcHeight) - v0, int64_t(dstHeight) - y0});
    if (w <= 0 || h <= 0)
        return false;
    dx = static_cast<int32_t>(x0);
    dy = static_cast<int32_t>(y0);
    sx = static_cast<int32_t>(u0);
    sy = static_cast<int32_t>(v0);
    width = static_cast<int32_t>(w);
    height = static_cast<int32_t>(h);
    return true;
}

// Widths count 16-bit pixels, hence the factor 2 for bytes. There is no bounds check, so the
// rectangle must come from ClipCopy, and the two areas must not overlap, as memcpy requires.
void CopyRows(uint16_t* dst, int32_t dstWidth, int32_t dx, int32_t dy, const uint16_t* src, int32_t srcWidth,
              int32_t sx, int32_t sy, int32_t width, int32_t height)
{
    for (int32_t r = 0; r < height; ++r)
        std::memcpy(dst + (static_cast<size_t>(dy) + r) * dstWidth + dx,
                    src + (static_cast<size_t>(sy) + r) * srcWidth + sx, static_cast<size_t>(width) * 2);
}

} // namespace

// The single context is created on the first call and shared by all the functions here; callers
// fill it in through the returned reference.
GfxDrawUtilsContext& GfxDrawUtils()
{
    static GfxDrawUtilsContext context;
    return context;
}

// The position is given in cells of 6 by 8 pixels: column 10, row 3 is drawn at 60, 24. Without an
// engine or a system font nothing is drawn.
void gfx_drawDebugText(int32_t column, int32_t row, const char* text)
{
    CGfxEngine* e = CGfxEngine::primary();
    if (!e || !GfxDrawUtils().systemFont)
        return;
    e->setColor(kWhite);
    e->setDrawMode(4);
    e->setFont(GfxDrawUtils().systemFont);
    e->drawText(text, column * 6, row * 8);
}

// Measures the rows first and then draws background, frame, bands and text, unless bit 8 of the
// flags asks for the size alone. The size comes back packed, width in the low 16 bits and height
// in the high 16: 120 by 16 is 0x00100078. Without a font it is 0; without an engine the size is
// still returned.
uint32_t gfx_drawDebugTextBox(int32_t x, int32_t y, const char* text, int32_t flags)
{
    km::CFont* font = GfxDrawUtils().systemFont;
    if (!font)
        return 0;
    const std::vector<std::string> rows = SplitRows(text);
    const int32_t rowHeight = font->sMaxHeight + font->sLineSpacing;
    int32_t width = 0;
    // Measures the text without its colour code, since the code isn't drawn.
    for (const std::string& row : rows)
        width = std::max(width, font->getTextWidth(-1, RowText(row)));
    const int32_t height = rowHeight * static_cast<int32_t>(rows.size());
    CGfxEngine* e = CGfxEngine::primary();
    if (!(flags & 8) && e) {
        e->setDrawMode(112);
        e->setColor(0xFF808080);
        e->drawRect(nullptr, x, y, x + width, y + height);
        if (flags & 2) {
            e->setLineWidth(1);
            e->setDrawMode(111);
            e->setColor(0xFF40FF00);
            e->drawFrame(x - 1, y - 1, x + width + 1, y + height + 1);
        }
        for (size_t r = 0; r < rows.size(); ++r) {
            const int32_t top = y + static_cast<int32_t>(r) * rowHeight;
            const std::string& row = rows[r];
            // A row such as "\Rtext" gets a red band behind it. A code with an unknown letter gets
            // no band, but RowText still leaves it out.
            if (row.size() >= 2 && row[0] == '\\')
                if (const uint32_t band = BandColor(row[1])) {
                    e->setDrawMode(111);
                    e->setColor(band);
                    e->drawRect(nullptr, x, top, x + width, top + rowHeight);
                }
            // The band has to be drawn before the text or it would cover it. It also changes mode
            // and colour, so both are set again for each row.
            e->setFont(font);
            e->setColor(0xFFFFFF00);
            e->setDrawMode(4);
            e->drawText(RowText(row), x, top);
        }
    }
    return static_cast<uint32_t>(width & 0xFFFF) | static_cast<uint32_t>(height) << 16;
}

// Bit 8 keeps gfx_drawDebugTextBox from drawing. Either output pointer may be null.
void gfx_measureDebugTextBox(int32_t flags, const char* text, int32_t* width, int32_t* height)
{
    const uint32_t size = gfx_drawDebugTextBox(0, 0, text, flags | 8);
    if (width)
        *width = static_cast<int32_t>(size & 0xFFFF);
    if (height)
        *height = static_cast<int32_t>(size >> 16);
}

uint32_t gfx_drawDebugTextBoxAt(int32_t flags, int32_t column, int32_t row, const char* text)
{
    const GfxDrawUtilsContext& v = GfxDrawUtils();
    // A flags value of -1 stands for the defaults. It must become 0, because -1 has all bits set,
    // including bit 8, and nothing would be drawn.
    return gfx_drawDebugTextBox(v.viewLeft + column * 6 + v.viewOffsetX + 32, row * 8 + v.viewOffsetY + 2,
                                text, flags == -1 ? 0 : flags);
}

// Writes text at a cell position and returns the column after it. Passing -1 for column or row
// continues at the kept cursor. "ab" and "cde" parted by a line break, from column 5 and row 2, go
// to rows 2 and 3, both at column 5, and the result is 8. While suppressed, it returns the given
// column and leaves the cursor alone.
int32_t gfx_drawMessageLine(int32_t column, const char* text, int32_t row)
{
    if (GfxDrawUtils().messageLineSuppressed)
        return column;
    if (column != -1 && row != -1) {
        g_line.startColumn = g_line.column = column;
        g_line.row = row;
    }
    if (!text)
        return g_line.column;
    CGfxEngine* e = CGfxEngine::primary();
    km::CFont* font = GfxDrawUtils().systemFont;
    const char* piece = text;
    while (true) {
        const char* end = std::strchr(piece, '\n');
        const size_t length = end ? static_cast<size_t>(end - piece) : std::strlen(piece);
        if (length > 0 && e && font) {
            const std::string part(piece, length);
            // Searching backwards from position 0 can match only at the start, so this tests for a
            // prefix. A tag further inside a line has no effect.
            const bool highlight = part.rfind("[E]", 0) == 0 || part.rfind("[W]", 0) == 0;
            e->setColor(kWhite);
            e->setDrawMode(4);
            e->setFont(font);
            if (highlight)
                e->pushDrawEffect(0x1000000, 0);
            e->drawText(part.c_str(), g_line.column * 6, g_line.row * 8);
            if (highlight)
                e->popDrawEffect();
        }
        if (!end) {
            // Advances by characters even when no engine or font was there to draw them, so the
            // cursor doesn't depend on the drawing.
            g_line.column += static_cast<int32_t>(length);
            return g_line.column;
        }
        ++g_line.row;
        g_line.column = g_line.startColumn;
        piece = end + 1;
    }
}

// The grey line goes first, one pixel right and down, so that the coloured line lies on top where
// the two cross.
void gfx_drawShadowedLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint16_t colorIndex)
{
    CGfxEngine* e = CGfxEngine::primary();
    if (!e)
        return;
    e->setLineWidth(1);
    e->setDrawMode(112);
    e->setColor(0xFF808080);
    e->drawLine(x1 + 1, y1 + 1, x2 + 1, y2 + 1);
    e->setDrawMode(111);
    e->setColor(IndexToArgb(colorIndex));
    e->drawLine(x1, y1, x2, y2);
}

// Returns 1 when part of the line is inside and moves the outer ends onto the edge; returns 0 and
// leaves the points untouched otherwise. Right and bottom are exclusive, so the last valid x is
// right - 1.
int32_t gfx_clipLineToRect(int32_t* x1, int32_t* y1, int32_t* x2, int32_t* y2, int32_t left, int32_t top,
                           int32_t right, int32_t bottom)
{
    auto inside = [&](int64_t x, int64_t y) { return left <= x && x < right && top <= y && y < bottom; };
    const bool in1 = inside(*x1, *y1), in2 = inside(*x2, *y2);
    if (in1 && in2)
        return 1;
    int64_t dx = int64_t(*x1) - *x2, dy = int64_t(*y1) - *y2;
    // A vertical or horizontal line has a zero difference, which would divide by zero. With 1
    // instead, (-10, 5) to (10, 5) clipped at left 0 still gives y = 5 + (-10 * 1) / -20 = 5 in
    // whole numbers.
    if (dx == 0)
        dx = 1;
    if (dy == 0)
        dy = 1;
    // Moves one end onto the rectangle along the line through the other end.
    auto clip = [&](int64_t& x, int64_t& y, int64_t ox, int64_t oy) {
        // X is settled first, and Y is then tested with the value this produced. For (-10, 0) to
        // (10, 20) and left 0, x becomes 0 and y becomes 20 + (-10 * -20) / -20 = 10.
        if (x < left) {
            x = left;
            y = oy + (x - ox) * dy / dx;
        } else if (x >= right) {
            x = int64_t(right) - 1;
            y = oy + (x - ox) * dy / dx;
        }
        if (y < top) {
            y = top;
            x = ox + (y - oy) * dx / dy;
        } else if (y >= bottom) {
            y = int64_t(bottom) - 1;
            x = ox + (y - oy) * dx / dy;
        }
    };
    int64_t ax = *x1, ay = *y1, bx = *x2, by = *y2;
    // Both ends are clipped against the original other end, since the caller's values are not
    // changed until the final check has passed.
    if (!in1)
        clip(ax, ay, *x2, *y2);
    if (!in2)
        clip(bx, by, *x1, *y1);
    // A line with both ends outside survives only where it really crosses the rectangle.
    if (!inside(ax, ay) || !inside(bx, by))
        return 0;
    *x1 = static_cast<int32_t>(ax);
    *y1 = static_cast<int32_t>(ay);
    *x2 = static_cast<int32_t>(bx);
    *y2 = static_cast<int32_t>(by);
    return 1;
}

// Draws each character as a sprite and returns the total advance in pixels. A missing sprite still
// takes up room, 15 pixels for big and 8 for small text, and without an engine these widths are
// used throughout.
int16_t gfx_drawGlyphText(int32_t x, int32_t y, const char* text, bool big)
{
    if (!text)
        return 0;
    CGfxEngine* e = CGfxEngine::primary();
    auto sprite = GfxDrawUtils().sprite;
    const int32_t base = big ? ANIM_BIGCHARS : ANIM_MIDCHARS;
    int32_t advance = 0;
    for (const char* p = text; *p; ++p) {
        // The cast to unsigned char keeps characters above 127 from becoming negative offsets
        // before the base.
        PureGfx* glyph = sprite ? sprite(base + static_cast<unsigned char>(*p)) : nullptr;
        if (glyph && e) {
            e->setDrawMode(4);
            e->setColor(kWhite);
            e->drawPureGfx(glyph, static_cast<float>(x + advance), static_cast<float>(y));
            advance += glyph->sWidth;
        } else {
            advance += big ? 15 : 8;
        }
    }
    return static_cast<int16_t>(advance);
}

void gfx_drawPureGfxNone(PureGfx* image, int32_t x, int32_t y)
{
    DrawSprite(image, x, y, 0, true);
}

void gfx_drawPureGfxAddPoint(PureGfx* image, int32_t x, int32_t y)
{
    DrawSprite(image, x, y, 4, false);
}

void gfx_drawPureGfxSubPoint(PureGfx* image, int32_t x, int32_t y)
{
    DrawSprite(image, x, y, 5, false);
}

void gfx_drawPureGfxAddPointEven(int32_t x, PureGfx* image, int32_t y)
{
    // Clearing the lowest bit rounds x down to an even number: 7 becomes 6 and -3 becomes -4.
    DrawSprite(image, x & ~1, y, 4, false);
}

void gfx_drawPureGfxSubPointEven(int32_t x, PureGfx* image, int32_t y)
{
    DrawSprite(image, x & ~1, y, 5, false);
}

void gfx_drawPureGfxShadow(PureGfx* image, int32_t x, int32_t y)
{
    if (CGfxEngine* e = CGfxEngine::primary())
        e->drawPureGfxShadow(image, x, y);
}

// Copies what remains of the rectangle after clipping to both buffers. With a null buffer or
// nothing left, the target stays unchanged.
void gfx_blitClipped16(uint16_t* dst, int32_t dstWidth, int32_t dstHeight, int32_t dx, int32_t dy,
                       const uint16_t* src, int32_t srcWidth, int32_t srcHeight, int32_t sx, int32_t sy,
                       int32_t width, int32_t height)
{
    if (!dst || !src || !ClipCopy(dstWidth, dstHeight, dx, dy, srcWidth, srcHeight, sx, sy, width, height))
        return;
    CopyRows(dst, dstWidth, dx, dy, src, srcWidth, sx, sy, width, height);
}

void gfx_blitClippedPairs16(uint16_t* dst, int32_t dstWidth, int32_t dstHeight, int32_t dx, int32_t dy,
                            const uint16_t* src, int32_t srcWidth, int32_t srcHeight, int32_t sx, int32_t sy,
                            int32_t width, int32_t height)
{
    if (!dst || !src || !ClipCopy(dstWidth, dstHeight, dx, dy, srcWidth, srcHeight, sx, sy, width, height))
        return;
    // Pairs are counted after clipping, so an odd remaining width loses its last column: 7 pixels
    // copy as 3 pairs, which is 6. A width of 1 copies nothing.
    const int32_t pairs = width / 2;
    if (pairs > 0)
        CopyRows(dst, dstWidth, dx, dy, src, srcWidth, sx, sy, pairs * 2, height);
}

// The demo font's design, its scaled glyph images and the font files.
#include "tools/DemoFont.h"

#include "gfx/TGAUtilityChunkFile.h"
#include "kmgen_lib/ChunkFile.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace demo {

namespace {

// Rows top to bottom separated by '/', '#' a set pixel; rows 8 and 9 (below the base line) only
// where a glyph reaches down. Codes 32 to 126 in order.
constexpr std::array<const char*, kLastGlyph - kFirstGlyph + 1> kDesign = {
    "...../...../...../...../...../...../.....",      // space (drawn three columns wide)
    "..#../..#../..#../..#../..#../...../..#..",      // !
    ".#.#./.#.#./...../...../...../...../.....",      // "
    ".#.#./#####/.#.#./.#.#./#####/.#.#./.....",      // #
    "..#../.####/#.#../.###./..#.#/####./..#..",      // $
    "##.../##..#/...#./..#../.#.../#..##/...##",      // %
    ".##../#..#./#.#../.#.../#.#.#/#..#./.##.#",      // &
    "..#../..#../...../...../...../...../.....",      // '
    "...#./..#../.#.../.#.../.#.../..#../...#.",      // (
    ".#.../..#../...#./...#./...#./..#../.#...",      // )
    "...../..#../#.#.#/.###./#.#.#/..#../.....",      // *
    "...../..#../..#../#####/..#../..#../.....",      // +
    "...../...../...../...../...../..#../..#../.#.../.....", // ,
    "...../...../...../#####/...../...../.....",      // -
    "...../...../...../...../...../...../..#..",      // .
    "....#/....#/...#./..#../.#.../#..../#....",      // /
    ".###./#...#/#..##/#.#.#/##..#/#...#/.###.",      // 0
    "..#../.##../..#../..#../..#../..#../.###.",      // 1
    ".###./#...#/....#/...#./..#../.#.../#####",      // 2
    "#####/...#./..#../...#./....#/#...#/.###.",      // 3
    "...#./..##./.#.#./#..#./#####/...#./...#.",      // 4
    "#####/#..../####./....#/....#/#...#/.###.",      // 5
    "..##./.#.../#..../####./#...#/#...#/.###.",      // 6
    "#####/....#/...#./..#../.#.../.#.../.#...",      // 7
    ".###./#...#/#...#/.###./#...#/#...#/.###.",      // 8
    ".###./#...#/#...#/.####/....#/...#./.##..",      // 9
    "...../...../..#../...../...../..#../.....",      // :
    "...../...../..#../...../...../..#../..#../.#.../.....", // ;
    "...#./..#../.#.../#..../.#.../..#../...#.",      // <
    "...../...../#####/...../#####/...../.....",      // =
    ".#.../..#../...#./....#/...#./..#../.#...",      // >
    ".###./#...#/....#/...#./..#../...../..#..",      // ?
    ".###./#...#/#.###/#.#.#/#.###/#..../.###.",      // @
    ".###./#...#/#...#/#####/#...#/#...#/#...#",      // A
    "####./#...#/#...#/####./#...#/#...#/####.",      // B
    ".###./#...#/#..../#..../#..../#...#/.###.",      // C
    "###../#..#./#...#/#...#/#...#/#..#./###..",      // D
    "#####/#..../#..../####./#..../#..../#####",      // E
    "#####/#..../#..../####./#..../#..../#....",      // F
    ".###./#...#/#..../#.###/#...#/#...#/.####",      // G
    "#...#/#...#/#...#/#####/#...#/#...#/#...#",      // H
    ".###./..#../..#../..#../..#../..#../.###.",      // I
    "..###/...#./...#./...#./...#./#..#./.##..",      // J
    "#...#/#..#./#.#../##.../#.#../#..#./#...#",      // K
    "#..../#..../#..../#..../#..../#..../#####",      // L
    "#...#/##.##/#.#.#/#.#.#/#...#/#...#/#...#",      // M
    "#...#/#...#/##..#/#.#.#/#..##/#...#/#...#",      // N
    ".###./#...#/#...#/#...#/#...#/#...#/.###.",      // O
    "####./#...#/#...#/####./#..../#..../#....",      // P
    ".###./#...#/#...#/#...#/#.#.#/#..#./.##.#",      // Q
    "####./#...#/#...#/####./#.#../#..#./#...#",      // R
    ".####/#..../#..../.###./....#/....#/####.",      // S
    "#####/..#../..#../..#../..#../..#../..#..",      // T
    "#...#/#...#/#...#/#...#/#...#/#...#/.###.",      // U
    "#...#/#...#/#...#/#...#/#...#/.#.#./..#..",      // V
    "#...#/#...#/#...#/#.#.#/#.#.#/#.#.#/.#.#.",      // W
    "#...#/#...#/.#.#./..#../.#.#./#...#/#...#",      // X
    "#...#/#...#/.#.#./..#../..#../..#../..#..",      // Y
    "#####/....#/...#./..#../.#.../#..../#####",      // Z
    ".###./.#.../.#.../.#.../.#.../.#.../.###.",      // [
    "#..../#..../.#.../..#../...#./....#/....#",      // backslash
    ".###./...#./...#./...#./...#./...#./.###.",      // ]
    "..#../.#.#./#...#/...../...../...../.....",      // ^
    "...../...../...../...../...../...../#####",      // _
    ".#.../..#../...../...../...../...../.....",      // `
    "...../...../.###./....#/.####/#...#/.####",      // a
    "#..../#..../#.##./##..#/#...#/#...#/####.",      // b
    "...../...../.###./#..../#..../#...#/.###.",      // c
    "....#/....#/.##.#/#..##/#...#/#...#/.####",      // d
    "...../...../.###./#...#/#####/#..../.###.",      // e
    "..##./.#..#/.#.../###../.#.../.#.../.#...",      // f
    "...../...../.####/#...#/#...#/#...#/.####/....#/.###.", // g
    "#..../#..../#.##./##..#/#...#/#...#/#...#",      // h
    "..#../...../.##../..#../..#../..#../.###.",      // i
    "...#./...../..##./...#./...#./...#./...#./#..#./.##..", // j
    "#..../#..../#..#./#.#../##.../#.#../#..#.",      // k
    ".##../..#../..#../..#../..#../..#../.###.",      // l
    "...../...../##.#./#.#.#/#.#.#/#.#.#/#.#.#",      // m
    "...../...../#.##./##..#/#...#/#...#/#...#",      // n
    "...../...../.###./#...#/#...#/#...#/.###.",      // o
    "...../...../####./#...#/#...#/#...#/####./#..../#....", // p
    "...../...../.####/#...#/#...#/#...#/.####/....#/....#", // q
    "...../...../#.##./##..#/#..../#..../#....",      // r
    "...../...../.####/#..../.###./....#/####.",      // s
    ".#.../.#.../###../.#.../.#.../.#..#/..##.",      // t
    "...../...../#...#/#...#/#...#/#..##/.##.#",      // u
    "...../...../#...#/#...#/#...#/.#.#./..#..",      // v
    "...../...../#...#/#...#/#.#.#/#.#.#/.#.#.",      // w
    "...../...../#...#/.#.#./..#../.#.#./#...#",      // x
    "...../...../#...#/#...#/#...#/#...#/.####/....#/.###.", // y
    "...../...../#####/...#./..#../.#.../#####",      // z
    "...##/..#../..#../##.../..#../..#../...##",      // {
    "..#../..#../..#../..#../..#../..#../..#..",      // |
    "##.../..#../..#../...##/..#../..#../##...",      // }
    "...../...../.#.../#.#.#/...#./...../.....",      // ~
};

bool IsDigit(int code)
{
    return code >= '0' && code <= '9';
}

// The columns a glyph occupies: [first, last] of its set pixels, the whole cell for digits.
void GlyphSpan(int code, int& first, int& last)
{
    // The start values are crossed on purpose: the first set pixel found replaces both, and a last
    // still at -1 after the scan means that the glyph has no pixel at all.
    first = kGlyphColumns;
    last = -1;
    for (int r = 0; r < kGlyphRows; ++r)
        for (int c = 0; c < kGlyphColumns; ++c)
            if (GlyphPixel(code, c, r)) {
                first = std::min(first, c);
                last = std::max(last, c);
            }
    // Digits give up the tight span so that numbers keep their width as they change: the 1 has
    // pixels only in columns 1 to 3, yet it gets 0 to 4 like the 8. A glyph without pixels gets
    // columns 0 to 2, which is the space, and also any code outside the design, since GlyphPixel
    // answers false for those.
    if (IsDigit(code) || last < 0) {
        first = 0;
        last = IsDigit(code) ? kGlyphColumns - 1 : 2;
    }
}

// How many pixels bold adds to the right of each stroke: half a design pixel, at least one. The
// gap between two strokes one design pixel apart stays open at every scale.
int BoldExtra(const FontStyle& style)
{
    // The division rounds down: scales 1, 2 and 3 all give 1, scale 5 gives 2 and scale 6 gives 3.
    // The result equals the scale only at scale 1, the one case where GlyphCanvas has to look a
    // second column ahead.
    return style.bold ? std::max(1, style.scaleX / 2) : 0;
}

} // namespace

// Tests each design string for the fixed row stride that GlyphPixel computes with; a row one
// character short would shift all the rows below it. Stops at the first bad glyph and names its
// code; error may be null.
bool CheckGlyphDesign(std::string* error)
{
    for (int code = kFirstGlyph; code <= kLastGlyph; ++code) {
        const std::string s = kDesign[static_cast<size_t>(code - kFirstGlyph)];
        // Rows of five cells with a separator between them take 6 * rows - 1 characters, so 41
        // characters give 42 / 6 = 7 rows and 53 give 9. The division also accepts lengths in
        // between, such as 43, which is why the next line compares the exact size as well.
        const size_t rows = (s.size() + 1) / (kGlyphColumns + 1);
        bool ok = (rows == 7 || rows == kGlyphRows) && s.size() == rows * (kGlyphColumns + 1) - 1;
        // Indices 5, 11, 17 and so on must hold the separator, every other index a cell. The loop
        // ends by itself at the first wrong character.
        for (size_t i = 0; ok && i < s.size(); ++i)
            ok = (i + 1) % (kGlyphColumns + 1) == 0 ? s[i] == '/' : (s[i] == '.' || s[i] == '#');
        if (!ok) {
            if (error)
                *error = "the design of glyph " + std::to_string(code) + " is not 7 or 9 rows of five cells";
            return false;
        }
    }
    return true;
}

// Any column, row or code outside the design counts as an empty pixel rather than an error.
// GlyphCanvas relies on this when it asks for neighbours to the right of the last column.
bool GlyphPixel(int code, int column, int row)
{
    if (code < kFirstGlyph || code > kLastGlyph || column < 0 || column >= kGlyphColumns || row < 0 ||
        row >= kGlyphRows)
        return false;
    const char* s = kDesign[static_cast<size_t>(code - kFirstGlyph)];
    // Each row is kGlyphColumns characters and one separator.
    const size_t at = static_cast<size_t>(row) * (kGlyphColumns + 1) + static_cast<size_t>(column);
    // Most designs have seven rows and simply end there, so rows 7 and 8 must read as empty. Row
    // 7, column 0 lies at index 42, but a 41-character string has its terminator at 41; walking up
    // from the start finds it before anything behind the string is read.
    for (size_t i = 0; i <= at; ++i)
        if (s[i] == 0)
            return false;
    return s[at] == '#';
}

// Draws one glyph cropped to its span, on a transparent ground. The height is that of all nine
// rows even when the lower two are empty, so glyphs drawn at the same y share a base line. A bold
// l at scale 2 by 2 covers design columns 1 to 3 and becomes 3 * 2 + 1 = 7 pixels wide and 18
// high.
Canvas GlyphCanvas(int code, const FontStyle& style, uint32_t color)
{
    int first = 0, last = 0;
    GlyphSpan(code, first, last);
    const int columns = last - first + 1;
    const int extra = BoldExtra(style);
    // The extra pixels leave room for a widened stroke in the last column. TextWidth repeats this
    // width formula without drawing, so the two must change together.
    Canvas glyph(columns * style.scaleX + extra, kGlyphRows * style.scaleY);
    for (int r = 0; r < kGlyphRows; ++r)
        for (int c = 0; c < columns; ++c) {
            // Here c counts from the left edge of the span, while the design is addressed by the
            // whole cell, hence the offset by first.
            if (!GlyphPixel(code, first + c, r))
                continue;
            // Bold widens a stroke into the free pixel beside it, unless a stroke follows right
            // after that pixel and the widening would close the gap (at the scale of one).
            const bool widen = extra > 0 && !GlyphPixel(code, first + c + 1, r) &&
                               (extra < style.scaleX || !GlyphPixel(code, first + c + 2, r));
            // For a row "#.#.#" at scale 1, columns 0 and 2 stay one pixel wide because a stroke
            // follows after the gap, and only column 4 grows. At scale 2 all three grow from two
            // pixels to three, which leaves one free pixel in each gap.
            glyph.fillRect(c * style.scaleX, r * style.scaleY, style.scaleX + (widen ? extra : 0), style.scaleY,
                           color);
        }
    return glyph;
}

// Spacing is counted in design pixels and grows with the horizontal scale. Two digits at scale 2,
// not bold, with spacing 1 measure 2 * (10 + 2) - 2 = 22.
int TextWidth(const std::string& text, const FontStyle& style, int spacing)
{
    int width = 0;
    // Text is read byte by byte: a line break or each byte of a multi-byte character takes the
    // width of a blank glyph, and nothing starts a new line.
    for (unsigned char ch : text) {
        int first = 0, last = 0;
        GlyphSpan(ch, first, last);
        width += (last - first + 1) * style.scaleX + BoldExtra(style) + spacing * style.scaleX;
    }
    // The last glyph has no neighbour, so its spacing is taken off again; empty text must stay at
    // 0 instead of going negative.
    return width > 0 ? width - spacing * style.scaleX : 0;
}

// The point (x, y) is the top left corner of the nine-row cell, not the base line.
int DrawText(Canvas& canvas, const std::string& text, int x, int y, const FontStyle& style, uint32_t color,
             int spacing)
{
    const int start = x;
    for (unsigned char ch : text) {
        const Canvas glyph = GlyphCanvas(ch, style, color);
        canvas.draw(glyph, x, y);
        x += glyph.width() + spacing * style.scaleX;
    }
    // Unlike TextWidth, this advance includes the spacing after the last glyph, 24 instead of 22
    // for two plain digits at scale 2 with spacing 1, so a caller can add it to x and continue the
    // line with another piece of text.
    return x - start;
}

// The table is built on the first call and lives until the program ends, so the reference stays
// valid. Several names share one style, such as fnt_ingame and fnt_dialog, and still get a file
// each.
const std::vector<DemoFontFile>& DemoFonts()
{
    static const std::vector<DemoFontFile> fonts = {
        {"fnt_system", {1, 1, true}},   {"fnt_small", {1, 1, false}},  {"fnt_tiny", {1, 1, false}},
        {"fnt_ingame", {2, 2, false}},  {"fnt_ingame_bold", {2, 2, true}}, {"fnt_dialog", {2, 2, false}},
        {"fnt_digital", {2, 3, true}},  {"fnt_ig0", {1, 1, false}},   {"fnt_ig1", {2, 2, false}},
        {"fnt_ig2", {2, 2, true}},      {"fnt_ig3", {3, 3, false}},   {"fnt_ig4", {3, 3, true}},
        {"fnt_ig5", {4, 4, false}},     {"fnt_ig6", {4, 4, true}},    {"fnt_ig7", {5, 5, false}},
        {"fnt_ig8", {5, 5, true}},      {"fnt_ig9", {2, 2, false}},   {"fnt_ig10", {1, 2, false}},
        {"fnt_ig11", {1, 2, true}},     {"fnt_ig12", {2, 3, false}},  {"fnt_ig13", {3, 4, false}},
        {"fnt_ig14", {6, 6, false}},    {"fnt_ig15", {6, 6, true}},
    };
    return fonts;
}

bool WriteFontFile(const std::string& path, const FontStyle& style, std::string* error)
{
    return WriteChunkFileAtomically(path, error, [&](km::CChunkFile& file) {
        // The order of calls shapes the tree: addSubChunk steps down a level, addChunk adds a
        // sibling on the current one. Once ok is false, the remaining steps are skipped.
        bool ok = file.addChunk("[TGAs]") && file.addSubChunk("[CharSet]");
        for (int code = kFirstGlyph; ok && code <= kLastGlyph; ++code) {
            char name[16];
            std::snprintf(name, sizeof name, "chr%03d", code);
            // Only the first glyph steps down into "[CharSet]"; the others follow as its siblings.
            // The temporary image lives until the end of the whole expression, so the pointer
            // handed to save stays valid during the call.
            ok = (code == kFirstGlyph ? file.addSubChunk(name) : file.addChunk(name)) &&
                 CTGAUtilityChunkFile::save(ToPureGfx(GlyphCanvas(code, style)).get(), file);
        }
        // Climbs from the glyph images to the level of "[CharSet]", so that the index chunks
        // become its siblings inside "[TGAs]".
        ok = ok && file.gotoParentChunk();
        // Runs over the same codes in the same order as the images: the A, code 65, is entry 33
        // counted from 0 in both lists. Each round ends back on the level of "[ftIdx]", ready for
        // the next one.
        for (int code = kFirstGlyph; ok && code <= kLastGlyph; ++code)
            ok = file.addChunk("[ftIdx]") && file.addSubChunk("code") &&
                 file.writeUInt16(static_cast<uint16_t>(code)) && file.gotoParentChunk();
        return ok;
    });
}

// The design is checked once before the first file, so a faulty glyph leaves all font files
// untouched. A later write failure ends the loop, but the fonts already written stay in place.
bool WriteDemoFonts(const std::string& demoDir, std::string* error)
{
    if (!CheckGlyphDesign(error))
        return false;
    for (const DemoFontFile& font : DemoFonts())
        if (!WriteFontFile(demoDir + "/GFX/fonts/" + font.name + ".fnt", font.style, error))
            return false;
    return true;
}

} // namespace demo

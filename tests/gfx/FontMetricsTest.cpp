// Font metrics: widths of spaces, tabs, missing glyphs and fixed-width fonts, text widths, and the
// metrics computed from glyph tables and glyph sets.
#include "GfxTestSupport.h"
#include "gfx/GfxSet.h"
#include "gfx/Font.h"

using gfxtest::ImagePtr;

namespace {

ImagePtr Glyph(int16_t w, int16_t h, int16_t hotX = 0, int16_t hotY = 0)
{
    ImagePtr g(pureGfx_create(2, w, h, nullptr));
    g->sHotX = hotX;
    g->sHotY = hotY;
    return g;
}

class FontMetrics : public ::testing::Test
{
protected:
    void SetUp() override
    {
        a = Glyph(9, 10, 0, 2);
        b = Glyph(3, 12, 1, 0);
        table[int('A')] = a.get();
        table[int('b')] = b.get();
        font.computeMetrics(table);
    }
    ImagePtr a, b;
    PureGfx* table[256] = {};
    km::CFont font;
};

TEST_F(FontMetrics, MetricsFromATable)
{
    EXPECT_EQ(font.sMaxHeight, 12);
    EXPECT_EQ(font.sMaxWidth, 9);
    EXPECT_EQ(font.sAverageWidth, 6);
    EXPECT_EQ(font.sDefaultWidth, 6);
    EXPECT_EQ(font.pGlyphTable, table);
    EXPECT_EQ(font.pGlyphSet, nullptr);
}

TEST_F(FontMetrics, CharacterWidths)
{
    const struct
    {
        int c;
        int16_t want;
    } cases[] = {
        {'A', 10},  // 9 + hot spot 0 + spacing 1
        {'b', 5},   // 3 + 1 + 1
        {' ', 5},   // half of 'A'
        {'\t', 28}, // 4 x (6 + 1)
        {'z', 7},   // missing: default 6 + spacing
        {200, 7},   // codes above 127 are characters like any other
    };
    for (const auto& c : cases)
        EXPECT_EQ(font.getCharWidth(c.c), c.want) << c.c;
}

TEST_F(FontMetrics, TextWidths)
{
    const struct
    {
        const char* text;
        int32_t length;
        int32_t want;
    } cases[] = {
        {"Ab", -1, 15}, {"Ab", 1, 10},   {"", -1, 0},      {"Ab", 0, 0},
        {"Ab", -7, 0},  {nullptr, 3, 0}, {"A\nb", -1, 22}, // a newline is measured like a character
        {"Ab", 50, 15},                                    // never past the terminator
    };
    for (const auto& c : cases)
        EXPECT_EQ(font.getTextWidth(c.length, c.text), c.want)
            << (c.text ? c.text : "(null)") << " " << c.length;
    font.sFixedWidth = 8;
    EXPECT_EQ(font.getTextWidth(-1, "A\tb"), 24);
}

TEST(FontMetricsEmpty, AnEmptyTableMeasuresSpacingOnly)
{
    PureGfx* table[256] = {};
    km::CFont font(table);
    EXPECT_EQ(font.sAverageWidth, 0);
    EXPECT_EQ(font.sDefaultWidth, 0);
    EXPECT_EQ(font.sMaxHeight, 0);
    EXPECT_EQ(font.getCharWidth('x'), 1);
    EXPECT_EQ(font.getGlyph('x'), nullptr);
}

TEST(FontMetricsSet, GlyphsOfASetAreAlignedToTheHighest)
{
    CGfxSet set;
    ASSERT_TRUE(set.set(0, Glyph(4, 10, 0, 3).release()));
    ASSERT_TRUE(set.set(1, Glyph(6, 8, 0, 5).release()));
    ASSERT_TRUE(set.set(3, Glyph(5, 9, 0, 4).release()));
    km::CFont font(&set);
    EXPECT_EQ(set.get(0)->sHotY, 0);
    EXPECT_EQ(set.get(1)->sHotY, 2);
    EXPECT_EQ(set.get(3)->sHotY, 1);
    EXPECT_EQ(font.sMaxHeight, 13 - 3);
    EXPECT_EQ(font.sAverageWidth, 5);
    EXPECT_EQ(font.pGlyphTable, nullptr);
    // The set wins inside its size; beyond it there is no table to fall back on.
    EXPECT_EQ(font.getGlyph(1), set.get(1));
    EXPECT_EQ(font.getGlyph(2), nullptr);
    EXPECT_EQ(font.getGlyph(4), nullptr);

    CGfxSet empty;
    km::CFont none(&empty);
    EXPECT_EQ(none.sMaxHeight, 0);
    EXPECT_EQ(none.sAverageWidth, 0);
    km::CFont nothing(static_cast<CGfxSet*>(nullptr));
    EXPECT_EQ(nothing.sMaxHeight, 0);
}

} // namespace

// The bitmap font record: defaults and the setters that lie with it.
#include "gfx/Font.h"

#include <gtest/gtest.h>

TEST(Font, EmptyConstructorAndResetGiveTheDefaults)
{
    km::CFont font;
    EXPECT_EQ(font.sCharSpacing, 1);
    EXPECT_EQ(font.sLineSpacing, 1);
    EXPECT_EQ(font.sFixedWidth, 0);
    EXPECT_EQ(font.usTabSize, 4);
    EXPECT_EQ(font.pGlyphTable, nullptr);
    EXPECT_EQ(font.pGlyphSet, nullptr);

    // Reset keeps the metric fields, which only a metric computation sets.
    font.sCharSpacing = 3;
    font.sLineSpacing = 0;
    font.sFixedWidth = 8;
    font.sMaxHeight = 12;
    font.pGlyphSet = reinterpret_cast<CGfxSet*>(&font);
    font.setTabSize(8);
    EXPECT_EQ(font.usTabSize, 8);
    font.resetMetrics();
    EXPECT_EQ(font.sCharSpacing, 1);
    EXPECT_EQ(font.sLineSpacing, 1);
    EXPECT_EQ(font.sFixedWidth, 0);
    EXPECT_EQ(font.usTabSize, 4);
    EXPECT_EQ(font.pGlyphSet, nullptr);
    EXPECT_EQ(font.sMaxHeight, 12);
}

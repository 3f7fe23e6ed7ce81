// The generated in-game interface pictures load as the load script loads them, under the names and
// at the sizes their readers draw them, and leave open what is drawn underneath them.
#include "tools/DemoHudArt.h"

#include "gamescript/ResourceFunctions.h"
#include "gfx/GfxList.h"
#include "gfx/GfxSet.h"
#include "gfx/GfxUtility.h"
#include "gfx/ResPtrList.h"
#include "gfx/TGAUtility.h"
#include "kmgen_lib/textItemDb.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <tuple>

#include "TestSourceDir.h"

namespace {

class DemoHudArt : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.entered());
        SetGfxPixelFormat(3); // keep 0555 as written
        km::gResGfx.clear();
        ASSERT_TRUE(demo::WriteHudArt(dir.path(), &error)) << error;
    }
    void TearDown() override
    {
        km::gResGfx.clear();
        GfxTab_clear();
        SetImageFolder("");
        SetGfxPixelFormat(2);
    }

    CGfxSet* load(const char* name)
    {
        if (!LoadGfxSection("GFX\\HUD.tgc", name, name, false))
            return nullptr;
        km::ResPtrEntry* entry = km::gResGfx.find(name);
        return entry ? dynamic_cast<CGfxSet*>(entry->resource) : nullptr;
    }

    testsupport::TempWorkDir dir;
    std::string error;
};

// Frame n of a generated set as drawn (before the file's 16-bit form, which keeps pixels from half
// coverage on).
const demo::Canvas& Frame(const char* set, size_t n)
{
    for (const demo::HudArtSet& s : demo::HudArtSets())
        if (std::string(s.name) == set)
            return s.frames.at(n);
    throw std::out_of_range(set);
}

bool Opaque(const demo::Canvas& image, int x, int y)
{
    return (image.at(x, y) >> 24) >= 128;
}

// True when no pixel of the rectangle is drawn.
bool Open(const demo::Canvas& image, int x0, int y0, int x1, int y1)
{
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (Opaque(image, x, y))
                return false;
    return true;
}

TEST_F(DemoHudArt, EverySetLoadsUnderItsNameWithItsFramesAtTheirSizes)
{
    // (name, frames, frame checked, its width and height)
    for (const auto& [name, frames, index, width, height] :
         {std::tuple{"guiframe", 12, 0, 256, 256}, {"guiframe", 12, 4, 256, 256}, {"guiframe", 12, 6, 26, 22},
          {"guiframe", 12, 11, 176, 252}, {"guiPrefTarget", 1, 0, 128, 64}, {"GUI_SmallIcons", 2, 1, 20, 20},
          {"tmline", 1, 0, 256, 256}, {"GUI_sg", 3, 2, 192, 100}, {"GUI_sgpt", 3, 2, 96, 36},
          {"GUI_sgwt", 5, 4, 32, 32}, {"GUI_sgat", 4, 3, 32, 32}, {"GUI_sgcl", 4, 3, 32, 32},
          {"GUI_sgty", 3, 2, 32, 32}, {"GUI_sgwm", 14, 11, 32, 32}, {"GUI_sgef", 8, 7, 24, 24},
          {"GUI_DialogIcon", 1, 0, 128, 128}, {"GUI_Icons128", 1, 0, 128, 128}}) {
        SCOPED_TRACE(std::string(name) + " " + std::to_string(index));
        km::gResGfx.clear();
        CGfxSet* set = load(name);
        ASSERT_NE(set, nullptr);
        ASSERT_EQ(set->size(), frames);
        ASSERT_NE(set->get(index), nullptr);
        EXPECT_EQ(set->get(index)->sWidth, width);
        EXPECT_EQ(set->get(index)->sHeight, height);
    }
    // The order menu asks for "guiFrame": the list finds it under any letter case.
    km::gResGfx.clear();
    ASSERT_NE(load("guiframe"), nullptr);
    EXPECT_NE(km::gResGfx.find("guiFrame"), nullptr);
}

TEST(DemoHudArtDesign, FramesDrawnOverOtherPicturesLeaveThemOpen)
{
    // The map panel's frame is drawn last at 32 up and left of the 192 x 192 map in the screen's
    // corner: its right and bottom edges end where the screen does, at 224.
    const demo::Canvas& panel = Frame("guiframe", 0);
    EXPECT_TRUE(Open(panel, 40, 40, 216, 216));
    EXPECT_TRUE(Opaque(panel, 24, 128));
    EXPECT_TRUE(Opaque(panel, 222, 128));
    EXPECT_TRUE(Opaque(panel, 128, 222));
    EXPECT_TRUE(Open(panel, 224, 0, 256, 256));
    EXPECT_TRUE(Open(panel, 0, 224, 256, 256));
    // The popup's rim is drawn after its icons (x + 21 and x + 67, 3 below the box at row 204) and
    // before its figures (row 242 on): both stay visible.
    for (int image : {4, 5}) {
        const demo::Canvas& rim = Frame("guiframe", image);
        EXPECT_TRUE(Open(rim, 21, 207, 53, 239)) << image;
        EXPECT_TRUE(Open(rim, 67, 207, 99, 239)) << image;
        EXPECT_TRUE(Open(rim, 110, 207, 246, 250)) << image;
        EXPECT_TRUE(Open(rim, 0, 0, 256, 170)) << image;
    }
    // Only the titled one has the title's plate.
    EXPECT_TRUE(Opaque(Frame("guiframe", 4), 150, 178));
    EXPECT_FALSE(Opaque(Frame("guiframe", 5), 150, 178));
}

// The placement preview draws the cell mark at each cell of the 128 x 64 lattice less 64: its
// diamond lies inside the cell's diamond, so two neighbours' marks never touch, and its middle is
// open over the ground.
TEST(DemoHudArtDesign, TheCellMarkOutlinesOneCellOfThePlacementLattice)
{
    const demo::Canvas& mark = Frame("GUI_Icons128", 0);
    for (const auto& [x, y] : {std::pair{64, 37}, {121, 64}, {64, 91}, {7, 64}})
        EXPECT_TRUE(Opaque(mark, x, y)) << x << "," << y;
    EXPECT_TRUE(Open(mark, 40, 56, 88, 72)) << "the middle";
    EXPECT_TRUE(Open(mark, 0, 0, 128, 32)) << "above the cell";
    EXPECT_TRUE(Open(mark, 0, 96, 128, 128)) << "below the cell";
    // Every drawn pixel lies inside the cell's diamond |dx| / 64 + |dy| / 32 <= 1.
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            if (Opaque(mark, x, y)) {
                ASSERT_LE(std::abs(x + 0.5 - 64) / 64 + std::abs(y + 0.5 - 64) / 32, 1.0) << x << "," << y;
            }
        }
}

TEST_F(DemoHudArt, TheInfoPanelsPiecesSpanItsWidthAndTheLineTextureHasEveryStyleBand)
{
    // The panel's left edge is 288 left of the middle and its strip is drawn piece by piece.
    CGfxSet* strip = load("GUI_sg");
    ASSERT_NE(strip, nullptr);
    int width = 0;
    for (int i = 0; i < strip->size(); ++i)
        width += strip->get(i)->sWidth;
    EXPECT_EQ(width, 2 * 288);
    // The link lines cut their styles from bands of an eighth across the texture.
    for (int band = 0; band < 8; ++band)
        EXPECT_FALSE(Open(Frame("tmline", 0), 0, band * 32, 256, band * 32 + 32)) << band;
}

TEST(DemoHudTexts, EveryTypeOfTheLevelHasATitleAndEveryInfoIconItsExplanation)
{
    km::CTextItemDb db;
    ASSERT_TRUE(db.parseTextFile((std::string(KM_TEST_SOURCE_DIR) + "/../../data/lng/en/tdb_general.txt").c_str(), true));
    // The types' texts stand at their row's number as column of item 5, the info icons' at column
    // 800 + icon of item 0: the column count must reach both.
    for (int16_t type : {1, 3, 7, 9, 13, 16, 19, 32, 324, 328, 334, 343, 489, 684, 687, 697, 699, 707, 709, 712,
                         852, 875, 1088}) {
        SCOPED_TRACE(type);
        EXPECT_STRNE(db.getString(5, type, 0), "");
    }
    EXPECT_STRNE(db.getString(5, 13, 2), "");
    // The deployed artillery describes its second mode.
    EXPECT_STRNE(db.getString(5, 7, 4), "");
    for (int16_t icon : {10, 11, 12, 13, 14, 20, 21, 22, 23, 30, 31, 32, 40, 41, 42, 60, 61}) {
        SCOPED_TRACE(icon);
        EXPECT_STRNE(db.getString(0, static_cast<int16_t>(800 + icon), 1), "");
        EXPECT_STRNE(db.getString(0, static_cast<int16_t>(800 + icon), 2), "");
    }
    // The menu's texts did not move.
    EXPECT_STREQ(db.getString(0, 12, 0), "Play");
}

} // namespace

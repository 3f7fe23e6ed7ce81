// Standard graphics: font binding with the width rules, the loading texts and the loading screen,
// and the standard lists loaded through "DynGFX.ini".
#include "support/GameDataFixture.h"
#include "app/GameDataSteps.h"
#include "app/AppMain.h"
#include "app/GameExit.h"
#include "app/SettingsLoading.h"
#include "gfx/StandardGfx.h"
#include "gfx/EngineTestSupport.h"
#include "gfx/GfxUtility.h"
#include "services/FrameHooks.h"
#include "services/Log.h"

#include "support/SpriteArchiveFixture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// A glyph set of `count` glyphs, glyph i of width 2 + i % 5 (glyph 48 gets its own width and hot spot).
CGfxSet* GlyphSet(int count, int16_t zeroWidth = 7, int16_t zeroHotX = 1)
{
    // Glyph 7 gets the width 2 + 7 % 5 = 4. Index 48 is the character '0', so a set of 48 glyphs,
    // 0 to 47, has none. The caller owns the returned set; the tests hand it to a list with
    // reset().
    auto* set = new CGfxSet;
    for (int i = 0; i < count; ++i) {
        const int16_t width = i == 48 ? zeroWidth : static_cast<int16_t>(2 + i % 5);
        PureGfx* glyph = pureGfx_create(2, width, 9, nullptr);
        glyph->sHotX = i == 48 ? zeroHotX : 0;
        set->set(i, glyph);
    }
    return set;
}

class FontTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The fonts keep pointers to the sets of the lists, which go with them.
        GetGameResourceHooks().findGfx = nullptr;
        // Has to follow the clearing of the finder: bound again without one, the fonts let go of
        // the sets before the lists member is destroyed, which happens after TearDown.
        BindStandardFonts();
    }
    datatest::FakeResourceLists lists;
};

TEST_F(FontTest, FontsBindToTheirGlyphSetsWithTheirWidthRules)
{
    // Ten glyphs run through the widths 2 to 6 twice, so the widest is 6, the fixed width checked
    // below.
    lists.gfx["fnt_small"].reset(GlyphSet(10));
    lists.gfx["fnt_digital"].reset(GlyphSet(48)); // no glyph for '0'
    lists.gfx["fnt_ig1"].reset(GlyphSet(60, 7, 1));
    lists.gfx["fnt_system"].reset(GlyphSet(60, 7, 1));
    BindStandardFonts();

    const km::CFont& small = *FindStandardFont("fnt_small");
    EXPECT_EQ(small.pGlyphSet, lists.gfx["fnt_small"].get());
    EXPECT_EQ(small.sFixedWidth, 6);
    EXPECT_EQ(small.sFixedWidth, small.sMaxWidth);

    const km::CFont& digital = *FindStandardFont("fnt_digital");
    // Without a '0' to measure, the default width falls back to the average width plus spacing.
    EXPECT_EQ(digital.sDefaultWidth, digital.sAverageWidth + digital.sCharSpacing);
    EXPECT_EQ(digital.sFixedWidth, 0);

    const km::CFont& ig1 = GetStandardFont(FNT_IG0 + 1);
    EXPECT_EQ(&ig1, FindStandardFont("fnt_ig1"));
    // Here glyph 48 exists: its width 7 and its hot spot 1 are added to the spacing.
    EXPECT_EQ(ig1.sDefaultWidth, ig1.sCharSpacing + 7 + 1);

    // A metrics-only font keeps the default width of its metrics.
    const km::CFont& system = GetStandardFont(FNT_SYSTEM);
    EXPECT_EQ(system.sDefaultWidth, system.sAverageWidth);

    // A font whose set is missing has empty metrics; the digit rule adds its spacing.
    const km::CFont& ig2 = *FindStandardFont("fnt_ig2");
    EXPECT_EQ(ig2.pGlyphSet, nullptr);
    EXPECT_EQ(ig2.sMaxHeight, 0);
    EXPECT_EQ(ig2.sDefaultWidth, ig2.sCharSpacing);
    EXPECT_EQ(FindStandardFont("fnt_ig16"), nullptr);
    EXPECT_STREQ(GetStandardFontName(FNT_IG15), "fnt_ig15");
}

TEST(LoadingTexts, TheTableRepeatsItsFirstMiddleAndLastTexts)
{
    std::map<std::string, int> counts;
    // Counting by text shows the repeats: three texts take 4 + 3 + 3 = 10 entries, and 16
    // different texts in all leave 13 others with at least one entry each.
    for (int16_t i = 0; i < kLoadingTextCount; ++i)
        ++counts[GetLoadingText(i)];
    EXPECT_EQ(counts["Loading..."], 4);
    EXPECT_EQ(counts["Loading. Almost there..."], 3);
    EXPECT_EQ(counts["Ol'skool for the win !"], 3);
    EXPECT_EQ(counts.size(), 16u);
    EXPECT_STREQ(GetLoadingText(23), "");
}

class LoadingScreenTest : public gfxtest::EngineFixture
{
};

TEST_F(LoadingScreenTest, OneTextPerRunDrawnWithTheInGameFont)
{
    // -1 means that no text has been chosen yet. Setting it makes the first draw choose, whatever
    // ran before.
    loadingTextIndex = -1;
    DrawLoadingScreen(engine);
    const int16_t chosen = loadingTextIndex;
    EXPECT_GE(chosen, 0);
    EXPECT_LT(chosen, kLoadingTextCount);
    EXPECT_EQ(engine.font(), FindStandardFont("fnt_ig1"));
    EXPECT_EQ(engine.color(0), 0xFFFFFFFFu);
    EXPECT_EQ(engine.drawEffect(), 0);
    // The choice stays for the run: five further draws keep the index instead of choosing again.
    for (int i = 0; i < 5; ++i) {
        DrawLoadingScreen(engine);
        EXPECT_EQ(loadingTextIndex, chosen);
    }
    loadingTextIndex = -1;
}

class StandardListsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.entered());
        log_close();
        g_sLogMode = LOG_MODE_CONSOLE;
        // The writer captures nothing, so it can reach only static storage; that is why s_log is a
        // static member and has to be cleared for each test.
        log_setConsoleWriter([](const char* text) { s_log.emplace_back(text); });
        s_log.clear();
        SetGfxPixelFormat(3);
        SetImageFolder("GFX\\");
    }
    // The lists and sprite tables are global, so sprites loaded by one test would otherwise show
    // up in the next.
    void TearDown() override
    {
        g_StandardGfxList.reset();
        g_Standard3DGfxList.reset();
        ClearSpriteTables();
        SetImageFolder("");
        GetGameResourceHooks().findGfx = nullptr;
        BindStandardFonts();
        log_setConsoleWriter(nullptr);
        log_close();
    }
    static inline std::vector<std::string> s_log;
    testsupport::TempWorkDir dir;
};

TEST_F(StandardListsTest, StandardAndDebugSectionsLoadIntoOneList)
{
    const auto menu = testsupport::MtuImage(testsupport::MakeFrameEntries("MENU", 0, 1, 0x100));
    const auto debug = testsupport::MtuImage(testsupport::MakeFrameEntries("DBG", 0, 0, 0x200));
    dir.write("GFX/menu.mtu", std::string(menu.begin(), menu.end()));
    dir.write("GFX/debug.mtu", std::string(debug.begin(), debug.end()));
    // ANIM_MENU starts at 6912 here: MENU frames 0 and 1 land on 6912 and 6913, and the debug
    // frame, with offset 5, on 6917. The 3D section loads MENU frame 1 into slot 512 of
    // ANIM_TEXTURES.
    dir.write("DynGFX.ini", "[STANDARD_GFX]\nLoad1=menu.mtu MENU 0 1 ANIM_MENU 0 NO_SHADOW\n"
                            "[DEBUG_GFX]\nLoad1=debug.mtu DBG 0 0 ANIM_MENU 5 UNCOMPRESSED\n"
                            "[STANDARD_GFX_3D]\nLoad1=menu.mtu MENU 1 1 ANIM_TEXTURES 0 LOAD_ON_3DCARD\n");
    ClearSpriteTables();
    LoadStandardGfx();
    LoadStandard3DGfx();
    EXPECT_EQ(g_StandardGfxList.files.size(), 2u);
    EXPECT_NE(GfxTab_get(0, 6912), nullptr);
    EXPECT_NE(GfxTab_get(0, 6913), nullptr);
    EXPECT_NE(GfxTab_get(0, 6917), nullptr);
    EXPECT_FALSE(GfxTab_get(0, 512)->isCompressed());
    EXPECT_GT(g_StandardGfxList.lMemBlockSize, 0);
    EXPECT_GT(g_Standard3DGfxList.lMemBlockSize, 0);
    EXPECT_EQ(s_log.front(), "Loading standard gfx...\n");
    // Unloading clears only the slots of the list it is given: 6912 is empty, while 512 stays
    // because it belongs to the 3D list.
    UnloadGFXList(g_StandardGfxList);
    EXPECT_EQ(GfxTab_get(0, 6912), nullptr);
    EXPECT_NE(GfxTab_get(0, 512), nullptr);
}

} // namespace

namespace {

// The start-up steps and the exit reach this code only through what the installer fills.
TEST_F(StandardListsTest, TheInstallerFillsTheStepsItOwns)
{
    // Whole copies of the four hook groups, taken before the installer overwrites entries, because
    // later tests share them.
    const StartupHooks startup = GetStartupHooks();
    const GameExitHooks exitHooks = GetGameExitHooks();
    const GameResourceHooks resources = GetGameResourceHooks();
    const FrameHooks frame = GetFrameHooks();
    InstallGameDataStartupSteps();

    const auto frames = testsupport::MtuImage(testsupport::MakeFrameEntries("M", 0, 0, 0x100));
    dir.write("GFX/m.mtu", std::string(frames.begin(), frames.end()));
    dir.write("DynGFX.ini", "[STANDARD_GFX]\nLoad1=m.mtu M 0 0 ANIM_MOUSE 0 NO_SHADOW\n");
    // Puts a sprite into slot 5 first; otherwise the slot would be empty anyway and the check
    // after the clearing would prove nothing.
    GfxTab_set(0, 5, pureGfx_create(2, 1, 1, nullptr));
    ASSERT_TRUE(GetStartupHooks().clearSpriteTables);
    GetStartupHooks().clearSpriteTables();
    EXPECT_EQ(GfxTab_get(0, 5), nullptr);
    ASSERT_TRUE(GetStartupHooks().loadStandardGraphics);
    EXPECT_TRUE(GetStartupHooks().loadStandardGraphics());
    EXPECT_NE(GfxTab_get(0, 768), nullptr);
    EXPECT_EQ(GetGameExitHooks().findFont("fnt_small"), &GetStandardFont(FNT_SMALL));
    GetGameExitHooks().unloadStandardGfx();
    EXPECT_EQ(GfxTab_get(0, 768), nullptr);
    EXPECT_TRUE(GetFrameHooks().data.loadSounds && GetFrameHooks().data.loadTypeGraphics &&
                GetFrameHooks().data.drawLoadingScreen);

    GetStartupHooks() = startup;
    GetGameExitHooks() = exitHooks;
    GetGameResourceHooks() = resources;
    GetFrameHooks() = frame;
    // The item database hook lies outside the four saved groups, so it is cleared on its own.
    SetLoadItemDbHook(nullptr);
}

} // namespace

// Keyboard shortcut functions over the shell's shortcut sets and "user.keys", and font::renderTo
// with a font the test gives glyphs of its own.
#include "GameFlowTestSupport.h"

#include "gfx/StandardGfx.h"
#include "gamescript/GameScriptDataBases.h"
#include "gamescript/SettingsFunctions.h"
#include "gfx/PureGfx.h"
#include "kmgen_lib/textItemDb.h"
#include "kmgen_lib/textItemDbWriter.h"
#include "platform/KeyState.h"
#include "services/KeyBindings.h"
#include "services/ShortcutSet.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

using namespace gameflowtest;

// Drives the shortcut and font calls from script programs and checks them against the binding
// sets, the user.keys file and a small raster array. Binding sets, key states, the language data
// base pointer and the standard fonts are process-wide, so each fixture prepares the ones it uses
// and puts them back before its own members are destroyed. The shortcut tests start from the
// default bindings and three key names, the font tests from glyphs with known pixels.
class ShortcutFunctions : public GameFlowTest
{
protected:
    void SetUp() override
    {
        GameFlowTest::SetUp();
        platform::ReleaseAllKeys();
        SetDefaultKeyBindings();
        // Names are stored under 1 and the key code. m_language gets them by parsing the written
        // file, so the write has to come first.
        km::CTextItemDbWriter names(256);
        names.setText(1, 0x11, "Ctrl");
        names.setText(1, 0x41, "A");
        names.setText(1, 0x42, "B");
        ASSERT_TRUE(names.write("lng.txt"));
        ASSERT_TRUE(m_language.parseTextFile("lng.txt", true));
        SetGameScriptDataBases(nullptr, &m_language, nullptr);
    }
    void TearDown() override
    {
        // The script side was given a pointer to m_language, so it is taken away before the
        // fixture and its data base are destroyed.
        SetGameScriptDataBases(nullptr, nullptr, nullptr);
        platform::ReleaseAllKeys();
        SetDefaultKeyBindings();
        GameFlowTest::TearDown();
    }

    // Gives a set as the bytes that save writes, so two states can be compared as a whole instead
    // of binding by binding.
    static std::vector<uint8_t> Stored(const CShortcutSet& set)
    {
        km::csb out;
        set.save(out);
        return std::vector<uint8_t>(out.getBuffer(), out.getBuffer() + out.getPos());
    }

    km::CTextItemDb m_language;
};

TEST_F(ShortcutFunctions, KeyNamesComeFromTheLanguageDataBaseSecondKeyFirst)
{
    // The low byte is the first key and the next byte the second, so 0x1141 reads Ctrl+A. In
    // 0x7F420041 the second byte is 0 and the upper half is ignored, which leaves A. 0x99 has no
    // name here and gives an empty text.
    EXPECT_EQ(Run("string s;\ns = shortcut::getString(65);\nprint(s, \"|\");\n"
                  "s = shortcut::getString(0x1141);\nprint(s, \"|\");\n"
                  "s = shortcut::getString(0x4211);\nprint(s, \"|\");\n"
                  "s = shortcut::getString(0x7F420041);\nprint(s, \"|\");\n"
                  "s = shortcut::getString(0x99);\nprint(s, \"|\");\n"),
              "A|Ctrl+A|B+Ctrl|A||");
}

TEST_F(ShortcutFunctions, SetForActionBindsTheFirstKeyAloneAndAlwaysWritesUserKeys)
{
    EXPECT_EQ(Run("print(shortcut::setForAction(605, 0x1141));"), "0 ");
    EXPECT_EQ(g_GameShortcuts.getForAction(605), 0x41u);
    EXPECT_EQ(g_GameShortcuts.getAssignedAction('T'), 0); // the default key let go
    EXPECT_EQ(g_GameShortcuts.getAssignedAction(0x4111), 0);
    ASSERT_TRUE(std::filesystem::exists("user.keys"));
    // Back to the defaults first, so that 0x41 on 605 can come from the file alone.
    SetDefaultKeyBindings();
    ASSERT_TRUE(LoadUserKeys("user.keys"));
    EXPECT_EQ(g_GameShortcuts.getForAction(605), 0x41u);

    EXPECT_EQ(Run("shortcut::setForAction(641, 0x51);"), "");
    EXPECT_EQ(g_ModifierQueryShortcuts.getForAction(641), 0x51u);
    EXPECT_EQ(g_ModifierQueryShortcuts.keyMask[0x51], 1);
    EXPECT_EQ(g_ModifierQueryShortcuts.keyMask[9], 0); // the mask follows the bindings

    // An action no set owns changes no binding, but the file is written all the same.
    std::filesystem::remove("user.keys");
    const CShortcutSet* sets[] = {&g_CursorShortcuts, &g_GameShortcuts, &g_ModifierQueryShortcuts,
                                  &g_ConfirmShortcuts};
    std::vector<std::vector<uint8_t>> before;
    for (const CShortcutSet* set : sets)
        before.push_back(Stored(*set));
    // 0x41 is still bound to 605 at this point, so equal bytes also show that an unowned action
    // doesn't take the key away from it.
    EXPECT_EQ(Run("shortcut::setForAction(609, 0x41);\nshortcut::setForAction(4096, 0x41);\n"), "");
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(Stored(*sets[i]), before[i]) << i;
    EXPECT_TRUE(std::filesystem::exists("user.keys"));
}

TEST_F(ShortcutFunctions, SetDefaultsRestoresTheTableAndWritesIt)
{
    EXPECT_EQ(Run("shortcut::setForAction(601, 0x59);\nprint(shortcut::getForAction(601));\n"
                  "print(shortcut::setDefaults());\nprint(shortcut::getForAction(601));\n"),
              "89 0 72 ");
    SetDefaultKeyBindings();
    // With the set emptied, H on 601 has to come from the file and not from the defaults in
    // memory.
    g_GameShortcuts.clear();
    ASSERT_TRUE(LoadUserKeys("user.keys"));
    EXPECT_EQ(g_GameShortcuts.getForAction(601), static_cast<uint32_t>('H'));
}

TEST_F(ShortcutFunctions, AFailedWriteOfUserKeysIsLogged)
{
    std::filesystem::create_directory("user.keys");
    EXPECT_EQ(Run("shortcut::setForAction(605, 0x41);"), "");
    EXPECT_NE(LogText().find("[E] the key bindings could not be written to \"user.keys\""), std::string::npos)
        << LogText();
}

TEST_F(ShortcutFunctions, LookupsSearchTheSetsInTheirOwnOrders)
{
    CShortcutSet* sets[] = {&g_CursorShortcuts, &g_GameShortcuts, &g_ModifierQueryShortcuts,
                            &g_ConfirmShortcuts};
    for (CShortcutSet* set : sets)
        set->clear();
    // Action 700 on the keys 'A' to 'D' in sets 1 to 4; key 'E' on the actions 801 to 804.
    for (int i = 0; i < 4; ++i) {
        km::CShortcutBinding byAction, byKey;
        byAction.set(static_cast<uint8_t>('A' + i), 700, 0);
        byKey.set('E', static_cast<uint16_t>(801 + i), 0);
        sets[i]->addBinding(byAction);
        sets[i]->addBinding(byKey);
    }
    // getForAction searches 1, 3, 2, 4; getAssignedAction 1, 2, 3, 4. Each step empties one set.
    const char* program = "print(shortcut::getForAction(700), shortcut::getAssignedAction(0x45));";
    EXPECT_EQ(Run(program), "65 801 ");
    sets[0]->clear();
    // Here the two orders part: the action is found in set 3 on C, which is 67, but the key in set
    // 2 as 802.
    EXPECT_EQ(Run(program), "67 802 ");
    sets[2]->clear();
    // Emptying set 3 moves just the action lookup, on to set 2 and B, which is 66.
    EXPECT_EQ(Run(program), "66 802 ");
    sets[1]->clear();
    EXPECT_EQ(Run(program), "68 804 ");
    sets[3]->clear();
    EXPECT_EQ(Run(program), "0 0 ");
}

TEST_F(ShortcutFunctions, GetPressedGivesOneHeldKeyOnly)
{
    const char* program = "print(shortcut::getPressed());";
    EXPECT_EQ(Run(program), "0 ");
    platform::SetKeyDown('G', true);
    EXPECT_EQ(Run(program), "71 ");
    platform::SetKeyDown(17, false);
    // G is still down, so two keys are held and the result is 0 rather than either of them.
    platform::SetKeyDown('H', true);
    EXPECT_EQ(Run(program), "0 ");
    platform::ReleaseAllKeys();
    platform::SetKeyDown(0xF0, true); // not a key the options screen reads
    EXPECT_EQ(Run(program), "0 ");
}

// font::renderTo with "fnt_ig0" holding two glyphs: 'A' (2 x 2, hot spot 1, 2) and character 200
// (1 x 1, hot spot 1, 1). 'A' advances the pen by 1 + 2 + 1; the line height is 4 + 1.
class FontRenderTo : public GameFlowTest
{
protected:
    void SetUp() override
    {
        GameFlowTest::SetUp();
        m_a.reset(glyph(2, 2, 1, 2, {0x1234, 0x7FFF, 0xFFFF, 0x0001}));
        m_high.reset(glyph(1, 1, 1, 1, {0x0055}));
        m_table[65] = m_a.get();
        m_table[200] = m_high.get();
        km::CFont* font = FindStandardFont("fnt_ig0");
        ASSERT_NE(font, nullptr);
        // The metrics are worked out from the glyph table, so both entries must be in place before
        // this call.
        font->computeMetrics(m_table);
    }
    void TearDown() override
    {
        // Empty fonts go in while m_table and its glyphs still exist, so the global font isn't
        // left pointing at destroyed members.
        for (const char* name : {"fnt_ig0", "fnt_tiny"})
            *FindStandardFont(name) = km::CFont();
        GameFlowTest::TearDown();
    }

    // The caller owns the result. Pixels are given row by row, at most w * h of them, since the
    // loop copies the whole list.
    static PureGfx* glyph(int16_t w, int16_t h, int16_t hotX, int16_t hotY, std::vector<uint16_t> pixels)
    {
        PureGfx* g = pureGfx_create(2, w, h, nullptr);
        for (size_t i = 0; i < pixels.size(); ++i)
            g->pixels16()[i] = pixels[i];
        g->sHotX = hotX;
        g->sHotY = hotY;
        return g;
    }

    std::unique_ptr<PureGfx> m_a, m_high;
    PureGfx* m_table[256] = {};
};

TEST_F(FontRenderTo, GlyphsLandAtTheirHotSpotsAndLineFeedsGoDownALine)
{
    const std::string cells =
        "int x;\nint y;\nfor (y = 1, y < 10, y++) { for (x = 1, x < 8, x++) { print(d.getValue(x, y)); } "
        "print(\"\\n\"); }\n";
    // The second A starts 4 columns on, so the glyphs fill columns 1 to 2 and 5 to 6. The line
    // feed takes the pen back to column 1 and 5 rows down, from row 2 to row 7. Pixels print as
    // signed 16-bit values: 0x1234 is 4660 and 0xFFFF is -1.
    EXPECT_EQ(Run("dimarray d;\nd.init(8, 10);\nprint(font::renderTo(7, d, \"AA\\nA\"));\nprint(\"\\n\");\n" +
                  cells),
              "0 \n"
              "0 0 0 0 0 0 0 \n"
              "4660 32767 0 0 4660 32767 0 \n"
              "-1 1 0 0 -1 1 0 \n"
              "0 0 0 0 0 0 0 \n"
              "0 0 0 0 0 0 0 \n"
              "0 0 0 0 0 0 0 \n"
              "4660 32767 0 0 0 0 0 \n"
              "-1 1 0 0 0 0 0 \n"
              "0 0 0 0 0 0 0 \n");
}

TEST_F(FontRenderTo, FontNumbersArraysAndTextsThatGiveNothing)
{
    struct Case
    {
        const char* source;
        const char* printed;
    };
    // In the cut-off case the first A covers columns 1 and 2 of rows 2 and 3, so (2, 3) holds its
    // last pixel, 1, and (3, 3) lies in the gap before the next glyph. The last two arrays, with
    // one and three dimensions, lose their old 5 although nothing is drawn.
    const Case cases[] = {
        // The empty text clears what the array held.
        {"d.init(4, 4);\nd.setValue(9, 1, 2);\nfont::renderTo(7, d, \"\");\nprint(d.getValue(1, 2));", "0 "},
        // Numbers outside 0 to 4 take "fnt_ig0"; "fnt_tiny" (0) has no glyphs here.
        {"d.init(4, 4);\nfont::renderTo(-3, d, \"A\");\nprint(d.getValue(1, 2));", "4660 "},
        {"d.init(4, 4);\nfont::renderTo(0, d, \"A\");\nprint(d.getValue(1, 2));", "0 "},
        // Characters above 127 index the glyphs as unsigned codes.
        {"d.init(4, 4);\nfont::renderTo(7, d, \"\xC8\");\nprint(d.getValue(1, 1));", "85 "},
        // A long text into a small array: what falls outside is cut off.
        {"d.init(4, 4);\nfont::renderTo(7, d, "
         "\"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\\nAAAAAAAAAAAAAAAA\\nAAAA\");\n"
         "print(d.getValue(1, 2), d.getValue(2, 3), d.getValue(3, 3));",
         "4660 1 0 "},
        // Arrays that are no raster stay all 0.
        {"d.init(6);\nd.setValue(5, 2);\nfont::renderTo(7, d, \"A\");\nprint(d.getValue(2));", "0 "},
        {"d.init(4, 4, 4);\nd.setValue(5, 1, 2, 1);\nfont::renderTo(7, d, \"A\");\nprint(d.getValue(1, 2, "
         "1));",
         "0 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(Run(std::string("dimarray d;\n") + c.source + "\n"), c.printed);
    }
}

} // namespace

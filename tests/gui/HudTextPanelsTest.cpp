// The one-text panels over the game view: where the object text box opens and when it closes,
// its opening animation, the type text box's change detection and the tooltip mark-up.
#include "gui/HudTextPanels.h"

#include "gfx/GfxEngine.h"
#include "gui/GuiElement.h"
#include "kmgen_lib/textItemDbWriter.h"
#include "services/DebugSwitches.h"
#include "services/GameData.h"
#include "services/MouseInput.h"
#include "services/PartyRecord.h"

#include "support/GuiCanvasRecorder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace km;

namespace {

// 200 pixels high; the root takes the box's width (400 plus the tuning value: 300 below).
constexpr const char* kBlock = "<blank fixwidth=300 fixheight=200/>";

// Gives each test the same starting state: a 1024 by 768 screen, a box width of 300 and a canvas
// that records drawing as text lines. Screen size, tuning value, mouse position, text database and
// party record are globals shared with other tests, so TearDown puts them back.
class HudTextPanels : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetGuiGlobals();
        g_gui.pCanvas = &canvas;
        g_debugSwitches.sTune0 = -100;
        savedW = CGfxEngine::s_lScreenWidth;
        savedH = CGfxEngine::s_lScreenHeight;
        CGfxEngine::s_lScreenWidth = 1024;
        CGfxEngine::s_lScreenHeight = 768;
    }
    void TearDown() override
    {
        CGfxEngine::s_lScreenWidth = savedW;
        CGfxEngine::s_lScreenHeight = savedH;
        MouseState.sX = MouseState.sY = 0;
        g_debugSwitches.sTune0 = 0;
        g_TextDb.clear();
        g_Parties[2] = PartyRecord{};
        ResetGuiGlobals();
    }
    // Matches a whole recorded line exactly, wherever it stands, so it proves neither order nor
    // count. Lines pile up until cleared.
    bool has(const std::string& line) const
    {
        return std::find(canvas.lines.begin(), canvas.lines.end(), line) != canvas.lines.end();
    }

    testsupport::GuiCanvasRecorder canvas;
    int32_t savedW = 0, savedH = 0;
};

TEST_F(HudTextPanels, TheTextBoxStaysOnScreen)
{
    struct Case
    {
        int32_t x, y;
        const char* markup;
        int16_t expectX, expectY, width, height;
    };
    // The box is centred on the given point, then kept 10 pixels from the screen edges. For
    // 500,400 that gives 500 - 150 = 350 and 400 - 100 = 300. For 5,5 the centred corner would be
    // negative, so it becomes 10,10. At 1200 pixels wide the right limit would be 1024 - 10 - 1200
    // = -186, and the left limit of 10 overrides it.
    const Case cases[] = {
        {5, 5, kBlock, 10, 10, 300, 200},
        {1020, 760, kBlock, 1024 - 10 - 300, 768 - 10 - 200, 300, 200},
        {500, 400, kBlock, 350, 300, 300, 200},
        // Larger than the screen: the left and top limits win.
        {500, 400, "<blank fixwidth=1200 fixheight=900/>", 10, 10, 1200, 900},
    };
    for (const Case& c : cases) {
        // Has to be set before open, which takes the width from it: 300 needs -100, and 1200 needs
        // 800.
        g_debugSwitches.sTune0 = static_cast<int16_t>(c.width - 400);
        CObjectTextBox box;
        box.open(c.markup, 2, c.x, c.y);
        EXPECT_EQ(box.sX, c.expectX) << c.x;
        EXPECT_EQ(box.sY, c.expectY) << c.x;
        EXPECT_EQ(box.sWidth, c.width);
        EXPECT_EQ(box.sHeight, c.height);
        EXPECT_EQ(box.mouseRect[2] - box.mouseRect[0], c.width);
    }
    g_debugSwitches.sTune0 = -100;
    CObjectTextBox box;
    box.open(kBlock, 2, 5, 5);
    // The anchor is the centre of the box after clamping, 10 + 150 and 10 + 100, not the requested
    // point 5,5.
    EXPECT_EQ(box.sAnchorX, 160);
    EXPECT_EQ(box.sAnchorY, 110);
}

// The pointer may stray a little from the box before it closes. The two checks only pin the
// tolerance between 20 and 30 pixels.
TEST_F(HudTextPanels, TheMouseClosesTheBoxOnlyWellOutside)
{
    CObjectTextBox box;
    box.open(kBlock, 2, 500, 400); // 350,300 to 650,500
    MouseState.sX = 670;
    MouseState.sY = 400;
    box.update(16);
    EXPECT_TRUE(box.hasRows()) << "20 pixels outside keeps it";
    MouseState.sY = 530;
    box.update(16);
    EXPECT_FALSE(box.hasRows()) << "30 pixels below closes it";
}

// Opening takes 500 ms. After 250 ms the 300 by 200 box is drawn at half size, 150 by 100, around
// its centre 500,400, with alpha 7F instead of FF. The pointer rests on the centre so that update
// does not close the box meanwhile.
TEST_F(HudTextPanels, TheBoxOpensFromItsCentreThenShowsItsText)
{
    CObjectTextBox box;
    box.open(kBlock, 2, 500, 400);
    MouseState.sX = 500;
    MouseState.sY = 400;
    box.update(250); // half open
    box.drawPanel();
    EXPECT_TRUE(has("rect 425,350,575,450"));
    EXPECT_TRUE(has("color 7F505050"));
    EXPECT_TRUE(has("color 7FFFFFFF")) << "the window frame at half opacity";
    EXPECT_FALSE(has("mode 52")) << "no text while opening";
    // Drops the half-open frame, so the checks below can only be met by the second drawing.
    canvas.lines.clear();
    box.update(250);
    box.drawPanel();
    EXPECT_TRUE(has("mode 52"));
    // Right and bottom are inclusive here: a box from 350 to 650 is drawn up to 649. The frames
    // below count their 2 and 4 pixels from these edges.
    EXPECT_TRUE(has("rect 350,300,649,499"));
    EXPECT_TRUE(has("frame 348,298,651,501")) << "the party frame 2 pixels out";
    EXPECT_TRUE(has("frame 346,296,653,503"));
    EXPECT_EQ(canvas.clipDepth, 0);
}

// The second fill repeats all arguments and builds nothing. Each of the last three changes one
// argument against the call before it, which adds one build each: 1 + 3 = 4.
TEST_F(HudTextPanels, EqualFillsBuildTheTextOnce)
{
    CTypeTextBox box;
    TypeTextBox_fill(box, 3, 2, 1, 2, 3, 4, 0);
    TypeTextBox_fill(box, 3, 2, 1, 2, 3, 4, 0);
    EXPECT_EQ(box.lBuilds, 1);
    EXPECT_EQ(box.bHighlightFrame, 0);
    TypeTextBox_fill(box, 3, 2, 1, 2, 3, 5, 0);
    TypeTextBox_fill(box, 4, 2, 1, 2, 3, 5, 0);
    TypeTextBox_fill(box, 4, 1, 1, 2, 3, 5, 0);
    EXPECT_EQ(box.lBuilds, 4);
}

TEST_F(HudTextPanels, TooltipMarkupOfAnInfoEntryAndOfPlainText)
{
    testsupport::TempDir dir;
    CTextItemDbWriter texts(820);
    // The five texts start at column 812. The second becomes the title and the third the general
    // text; the fifth follows for party 2, whose sRace is set to 1 below.
    texts.setList(0, 812, {"", "Armour", "Takes (+) less, ( ) same.", "", "Race one (-)."});
    const std::string file = dir.path() + "/texts.txt";
    ASSERT_TRUE(texts.write(file.c_str())) << texts.getErrorText();
    ASSERT_TRUE(g_TextDb.parseTextFile(file.c_str(), true));
    g_Parties[2].sRace = 1;
    const std::string separator = "<blank fixsize=2/><blank fixsize=1 custom=W/><blank fixsize=2/>";
    // A leading backslash selects an info entry by number. In its texts (+), (-) and ( ) turn into
    // icons 1295, 1296 and 1297. The comparison is exact, including the double space after
    // align=tl in the first text block.
    EXPECT_EQ(std::string(BuildHudTooltipMarkup("\\12", 2).c_str()),
              "<sfh><cf varwidth=1 custom=1 spacing=2>[f:1]Armour[/f]</cf></sfh>" + separator +
                  "<sfh><cf fixwidth=400 align=tl  spacing=2>[f:0]Takes [i:1295] less, [i:1297] same.[/f]</cf></sfh>" +
                  separator + "<sfh><cf fixwidth=400 align=tl spacing=2>[f:0]Race one [i:1296].[/f]</cf></sfh>");
    // Without the backslash the string itself is the text: no title, no separators, and (+) stays
    // as typed.
    EXPECT_EQ(std::string(BuildHudTooltipMarkup("Plain (+)", 2).c_str()),
              "<sfh><cf fixwidth=400 spacing=2>Plain (+)</cf></sfh>");
    // An entry beyond the text columns reads empty texts.
    EXPECT_NE(std::string(BuildHudTooltipMarkup("\\99999", 2).c_str()).find("[f:1][/f]"), std::string::npos);
}

} // namespace

// Drawing the game's rich text: backgrounds and bars of frames, words, icons, underlines and the
// debug outlines, at the panel's origin and scroll.
#include "HudTextFixture.h"

#include <memory>

namespace {

using guitest::HudTextWorld;
using Lines = std::vector<std::string>;

// Checks the rich-text drawing functions by the calls they make on a recording canvas, compared as
// text lines and not as pixels. The helpers build a frame, word or icon ready to draw, and a test
// then draws it and collects the lines with take(). Elements must be measured before they are
// drawn, and take() is called just before the draw under test so that earlier lines do not enter
// the comparison. Whole-list comparisons also fix the order of the calls, including those that put
// canvas state back.
class HudTextDraw : public HudTextWorld
{
protected:
    // Returns only the lines of this one background draw, as the record is emptied just before it.
    // A null style leaves custom unset, which is a different case from setting an empty string.
    Lines background(const char* custom, int16_t w, int16_t h, int x = 0, int y = 0)
    {
        km::_frame_blankFrame frame;
        if (custom)
            frame.custom_set(custom);
        // The size is written straight into the cached fields because this frame never goes
        // through layout.
        frame.sCachedWidth = w;
        frame.sCachedHeight = h;
        take();
        km::HudText_drawFrameBackground(&frame, x, y);
        return take();
    }

    std::unique_ptr<km::CHudTextElement> word(const char* text, bool underline, bool blink, int step = 0)
    {
        auto e = std::make_unique<km::CHudTextElement>();
        km::HudElement_measure(*e, &font(step), text, underline, blink, false);
        return e;
    }

    std::unique_ptr<km::CHudTextElement> icon(int16_t number, int16_t margin)
    {
        auto e = std::make_unique<km::CHudTextElement>();
        // Number and margin are set before measuring, so the measured element already has them. An
        // icon needs neither font nor text, hence the nulls.
        e->sIcon = number;
        e->sIconMargin = margin;
        km::HudElement_measure(*e, nullptr, nullptr, false, false, false);
        return e;
    }
};

TEST_F(HudTextDraw, BackgroundStylesFillTheFrameWithTheirGradient)
{
    struct Case
    {
        const char* custom;
        const char* mode;
        const char* gradient;
    };
    const Case cases[] = {
        {"0", "mode 52", "gradient FF404040 FF404040 FF404040 FF404040"},
        {"1", "mode 51", "gradient FF202020 FF202020 FF202020 FF202020"},
        {"2", "mode 51", "gradient 00000000 FF404040 00000000 FF404040"},
        {"W", "mode 51", "gradient FF404040 00000000 FF404040 00000000"},
        {"r", "mode 51", "gradient FF200000 FF100000 FF200000 FF100000"},
        {"B", "mode 51", "gradient FF000040 FF000010 FF000040 FF000010"},
        {"y", "mode 51", "gradient FF202000 FF101000 FF202000 FF101000"},
    };
    // The rectangle's far corner is inclusive: a 50 x 8 frame at (4, 6) ends at 4 + 50 - 1 = 53
    // and 6 + 8 - 1 = 13.
    for (const Case& c : cases)
        EXPECT_EQ(background(c.custom, 50, 8, 4, 6), (Lines{c.mode, c.gradient, "rect 4,6,53,13"}))
            << c.custom;
}

// Nothing at all may be recorded in these cases, not even a mode change.
TEST_F(HudTextDraw, UnknownOrMissingStylesDrawNothing)
{
    EXPECT_TRUE(background(nullptr, 50, 8).empty());
    EXPECT_TRUE(background("", 50, 8).empty());
    EXPECT_TRUE(background("x", 50, 8).empty());
}

TEST_F(HudTextDraw, TheBevelLightensTopAndLeftAndDarkensRightAndBottom)
{
    km::HudText_setOrigin(10, 20, 5); // the frame at (0, 10) is drawn at (10, 25)
    // The scroll is subtracted from y: 20 + 10 - 5 = 25, and the far corner is 10 + 50 - 1 = 59
    // and 25 + 8 - 1 = 32. After the gradient, both pairs of bevel lines use the same colour; only
    // the mode differs, 111 for top and left, 112 for right and bottom.
    const Lines lines = background("Gf", 50, 8, 0, 10);
    EXPECT_EQ(lines, (Lines{"mode 51", "gradient FF004000 FF001000 FF004000 FF001000", "rect 10,25,59,32",
                            "color FF404040", "linewidth 1", "mode 111", "line 10,25,59,25",
                            "line 10,25,10,32", "mode 112", "line 59,25,59,32", "line 10,32,59,32"}));
}

TEST_F(HudTextDraw, EnergyBarsAboveOneThousandDrawAFullBarAndAnInnerOne)
{
    // The first 1000 fills the width of 100, and the remaining 500 becomes an inner bar of 100 *
    // 500 / 1000 = 50 between rows 2 and 4.
    EXPECT_EQ(background("e1500", 100, 6), (Lines{"mode 111", "color FF320028", "rect 0,0,100,6",
                                                  "rect 0,2,50,4", "color FF202020", "frame 0,0,100,6"}));
    // Below 1000 there is no inner bar, and the outline shrinks with the fill: 100 * 250 / 1000 =
    // 25.
    EXPECT_EQ(background("e250", 100, 6),
              (Lines{"mode 111", "color FF320028", "rect 0,0,25,6", "color FF202020", "frame 0,0,25,6"}));
    // Entry 3 is the inner bar: 9999 becomes 2000, whose second 1000 fills the full 100. In the
    // next check entry 2 is the first bar, which is still recorded at zero width.
    EXPECT_EQ(background("e9999", 100, 6)[3], "rect 0,2,100,4") << "clamped to 2000";
    EXPECT_EQ(background("e-5", 100, 6)[2], "rect 0,0,0,6") << "clamped to 0";
}

TEST_F(HudTextDraw, ProgressBarsFillTheirShareInTwoGradients)
{
    // 15 % of the 100 pixels inside the margins; the upper third ends at 2.
    EXPECT_EQ(background("p150", 106, 9),
              (Lines{"mode 51", "gradient FF000080 FF000080 FF606080 FF606080", "rect 3,1,15,2",
                     "gradient FF606080 FF606080 FF000080 FF000080", "rect 3,3,15,6", "mode 111",
                     "color FF808080", "frame 3,1,15,6"}));
    EXPECT_TRUE(has(background("p5000", 106, 9), "frame 3,1,100,6")) << "clamped to 1000";
}

TEST_F(HudTextDraw, IconsTakeTheirTableColourModeAndMargin)
{
    auto plain = icon(3010, 0);
    auto grey = icon(3012, 0);
    auto grown = icon(3010, 3);
    auto map = icon(3, 2);
    // With this origin and scroll an element at (5, 20) lands at 100 + 5 = 105 and 50 + 20 - 10 =
    // 60. A margin moves the picture inwards on both axes, so a margin of 3 gives (108, 63).
    km::HudText_setOrigin(100, 50, 10);
    take();
    km::HudText_drawElement(plain.get(), 5, 20);
    // The closing "grow 0" puts the canvas state back, so a later image is not grown by accident.
    EXPECT_EQ(take(), (Lines{"mode 4", "color FFFFFFFF", "grow 0", "image sg10 at 105,60", "grow 0"}));
    km::HudText_drawElement(grey.get(), 5, 20);
    EXPECT_TRUE(has(take(), "color FFA0A0A0"));
    km::HudText_drawElement(grown.get(), 5, 20);
    EXPECT_EQ(take(), (Lines{"mode 1", "color FFFFFFFF", "grow 3", "image sg10 at 108,63", "grow 0"}))
        << "a margin draws the point mode filtered, grown by the margin";
    // Number 3 takes index 3 of GUI_MapMisc, while 3010 takes index 10 of GUI_sgmisc. At (0, 0)
    // with margin 2 the picture lands at 100 + 2 = 102 and 50 - 10 + 2 = 42.
    km::HudText_drawElement(map.get(), 0, 0);
    EXPECT_EQ(take(), (Lines{"mode 3", "color C4FFFFFF", "grow 2", "image map3 at 102,42", "grow 0"}));
    // The fixture registers no image for this number, so the draw must leave no trace.
    auto missing = icon(3999, 0);
    km::HudText_drawElement(missing.get(), 0, 0);
    EXPECT_TRUE(take().empty());
}

TEST_F(HudTextDraw, WordsAreWhiteAndBlinkingWordsAlternateEveryHalfSecond)
{
    auto plain = word("ab", false, false, 2);
    auto blinking = word("cd", false, true);
    take();
    km::HudText_drawElement(plain.get(), 3, 4);
    EXPECT_EQ(take(), (Lines{"font ig2", "mode 4", "color FFFFFFFF", "text 'ab' at 3,4"}));
    struct Case
    {
        uint32_t ms;
        const char* colour;
    };
    // The values 499 and 500 sit on either side of the colour change, and 1000 shows the first
    // colour coming back.
    for (const Case& c : {Case{0, "color FFFF4020"}, Case{499, "color FFFF4020"}, Case{500, "color FFFF0000"},
                          Case{1000, "color FFFF4020"}}) {
        clock = c.ms;
        km::HudText_drawElement(blinking.get(), 0, 0);
        // The effect is switched on before the text and cleared after it, so it does not carry
        // over to the next word.
        EXPECT_EQ(take(), (Lines{"font ig0", "mode 4", c.colour, "effect 0 10000000", "text 'cd' at 0,0",
                                 "effect 0 00000000"}))
            << c.ms;
    }
}

TEST_F(HudTextDraw, UnderlinesRunUnderTheWordAndItsGap)
{
    auto e = word("abc", true, false);
    e->gap_set(6);
    take();
    km::HudText_drawElement(e.get(), 10, 0);
    const int32_t bottom = e->height_get() - 1;
    // The line starts at the element's x of 10 and spans the gap of 6 as well as the measured
    // width. Using the getters keeps the test independent of the exact font metrics.
    const int32_t end = 10 + 6 + e->width_get();
    const Lines lines = take();
    // Guards the iterator arithmetic below, which would step before the beginning of a shorter
    // list.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(Lines(lines.end() - 4, lines.end()),
              (Lines{"linewidth 1", "mode 111", "color FF404040",
                     "line 10," + std::to_string(bottom) + "," + std::to_string(end) + "," +
                         std::to_string(bottom)}));
}

TEST_F(HudTextDraw, DebugSwitchReplacesBackgroundsAndElementsWithOutlines)
{
    SetDebugSwitch(550, 4 | 0x2000);
    // The outline ends at x + width - 2 and y + height - 2: here 48 and 6, and for the 30 x 10
    // frame at (2, 3) further down 30 and 11. An element's outline also starts one pixel in, at
    // (1, 1).
    EXPECT_EQ(background("Gf", 50, 8), (Lines{"color FF202000", "frame 0,0,48,6"}));
    auto e = word("ab", false, false);
    take();
    km::HudText_drawElement(e.get(), 0, 0);
    EXPECT_EQ(take(), (Lines{"color FF400000", "frame 1,1," + std::to_string(e->width_get() - 2) + "," +
                                                   std::to_string(e->height_get() - 2)}));
    km::_frame_blankFrame frame;
    frame.sCachedWidth = 30;
    frame.sCachedHeight = 10;
    km::HudText_drawFrameOutline(&frame, 2, 3);
    EXPECT_EQ(take(), (Lines{"color FF808000", "frame 2,3,30,11"}));
}

TEST_F(HudTextDraw, AFrameTreeDrawsItsWordsWithTheFontsOfTheirTags)
{
    km::_frame_rootFrame root;
    km::_frame::parse(&root, "<sfh custom=1><cf>[f:2]big[/f] small</cf></sfh>");
    // Layout must come before the visit, which passes each element's position to the callback.
    root.layout(200, 5000);
    take();
    // The lambda captures nothing, so it converts to a plain function pointer; the context
    // argument is unused and passed as null.
    km::_frame::visitContents(
        [](void*, km::_frameElement* e, int x, int y) { km::HudText_drawElement(e, x, y); }, nullptr, &root);
    const Lines lines = take();
    EXPECT_TRUE(has(lines, "font ig2"));
    EXPECT_TRUE(has(lines, "font ig0"));
    int texts = 0;
    for (const std::string& l : lines)
        texts += l.rfind("text ", 0) == 0;
    EXPECT_EQ(texts, 2);
}

} // namespace

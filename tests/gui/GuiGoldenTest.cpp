// Golden images of the widgets drawn through the engine's pipe onto a software frame buffer: a
// button in its three states with a caption on two lines, a label of several wrapped lines, a
// checked check box with its caption,
// a slider at half range, a two-line tooltip pushed in from the left edge, a focused input box
// with a selection, a list box with titles and a scroll bar, and an open drop-down list.
#include "gfx/EngineTestSupport.h"

#include "gfx/Font.h"
#include "gui/ButtonWidget.h"
#include "gui/DropDownListWidget.h"
#include "gui/GfxGuiCanvas.h"
#include "gui/InputBoxWidget.h"
#include "gui/ListBoxWidget.h"
#include "gui/SliderWidget.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <vector>

using gfxtest::EngineFixture;
using gfxtest::ImagePtr;

namespace {

constexpr int kCanvasWidth = 128, kCanvasHeight = 100;
constexpr uint32_t kWhite = 0xFFFFFF;

// The pixels of a predicate's bounding box; all -1 when none matches.
struct Box
{
    int left = -1, top = -1, right = -1, bottom = -1;
    bool operator==(const Box&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Box& b)
{
    return out << "[" << b.left << "," << b.top << " - " << b.right << "," << b.bottom << "]";
}

// A filled rect in one colour, grown on every side by the margin (negative: shrunk).
std::unique_ptr<km::GuiGfxElement> Rect(uint32_t argb, int32_t margin, int32_t width = 0)
{
    auto e = std::make_unique<km::GuiGfxElement>();
    e->iKind = km::kGfxRect;
    e->iDrawMode = km::kDrawModeAutoColor;
    e->color = km::GuiColorBlock{1, {argb, 0, 0, 0}};
    e->bFilled = true;
    e->iWidth = width;
    for (int32_t& x : e->extents)
        x = margin;
    return e;
}

class GuiGolden : public EngineFixture
{
protected:
    GuiGolden() : EngineFixture(kCanvasWidth, kCanvasHeight, true) {}

    void SetUp() override
    {
        EngineFixture::SetUp();
        engine.gfxCachesCreate(2, CT_NORMAL, 64, 64);
        // Every letter a white 4 x 8 block: 5 pixels a letter, 2 a blank; lines 20 apart.
        glyph = gfxtest::solidImage(4, 8, 0xFFFF);
        for (int c = 33; c < 127; ++c)
            table[c] = glyph.get();
        font.computeMetrics(table);
        font.sLineSpacing = 12;
        km::ResetGuiGlobals();
        km::g_gui.pCanvas = &canvas;
        km::g_gui.fonts[4] = &font;
        km::g_gui.fonts[km::kGuiTooltipFont] = &font;
    }
    void TearDown() override { km::ResetGuiGlobals(); }

    // Draws inside a recorded frame, as the GUI always does, and shows it.
    void frame(const std::function<void()>& draw)
    {
        engine.sceneBegin();
        engine.setDrawMode(7);
        engine.setColor(0xFF000000);
        engine.drawRect(nullptr, 0, 0, kCanvasWidth - 1, kCanvasHeight - 1);
        engine.beginPipe();
        draw();
        engine.endPipe();
        engine.finishFrame();
        engine.sceneEnd();
    }
    uint32_t px(int x, int y) const { return gfxtest::Recorder()->frameBuffer().at(x, y) & 0xFFFFFF; }
    Box find(const std::function<bool(uint32_t)>& match, int x0 = 0, int y0 = 0, int x1 = kCanvasWidth - 1,
             int y1 = kCanvasHeight - 1) const
    {
        Box b{INT_MAX, INT_MAX, -1, -1};
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                if (match(px(x, y))) {
                    b.left = std::min(b.left, x);
                    b.top = std::min(b.top, y);
                    b.right = std::max(b.right, x);
                    b.bottom = std::max(b.bottom, y);
                }
        return b.right < 0 ? Box{} : b;
    }
    static bool isWhite(uint32_t p) { return p == kWhite; }

    void useFont(km::CGuiElement& e)
    {
        e.font.iId = 4;
        e.font.color = km::GuiColorBlock{1, {0xFFFFFFFF, 0, 0, 0}};
    }

    km::GfxGuiCanvas canvas{engine};
    ImagePtr glyph;
    PureGfx* table[256] = {};
    km::CFont font;
};

} // namespace

TEST_F(GuiGolden, ButtonInItsThreeStatesWithATwoLineCaption)
{
    km::CButtonWidget button(4, 4, 60, 40, "b", "Start the game");
    useFont(button);
    button.addGfxElement(Rect(0xFF404040, 0), 0);
    const uint32_t looks[] = {0x0000A0, 0x00A000, 0xA00000};
    for (int32_t layer = 1; layer <= 3; ++layer)
        button.addGfxElement(Rect(0xFF000000 | looks[layer - 1], -4), layer);
    struct Case
    {
        const char* what;
        bool hovered, pressed;
        uint32_t look;
    };
    const Case cases[] = {{"normal", false, false, looks[0]},
                          {"hovered", true, false, looks[1]},
                          {"pressed", true, true, looks[2]}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        button.bHovered = c.hovered;
        button.bPressed = c.pressed;
        frame([&] { button.draw(nullptr); });
        // The background shows as a frame around the state's inset rect.
        EXPECT_EQ(px(5, 30), 0x404040u);
        EXPECT_EQ(px(10, 30), c.look);
        EXPECT_EQ(px(58, 40), c.look);
        EXPECT_EQ(px(100, 30), 0u);
        // "Start the" (42 wide) and "game" (20 wide), each centred; the lines 12 apart around
        // the middle of the button.
        EXPECT_EQ(find(isWhite, 0, 0, kCanvasWidth - 1, 17), (Box{13, 8, 53, 15}));
        EXPECT_EQ(find(isWhite, 0, 18, kCanvasWidth - 1, kCanvasHeight - 1), (Box{24, 20, 42, 27}));
    }
}

// A label's text of several lines stays inside the label: each line centred on its own, an empty
// line kept, a line too wide for the label wrapped at its blanks, the block from the top.
TEST_F(GuiGolden, LabelOfSeveralLinesWrapsInsideItsBox)
{
    km::CLabelWidget label(34, 4, 60, 92, "l", "ab cd\n\nefg hij klm nop qrs");
    useFont(label);
    label.iAlign = 0x02 | 0x08;
    frame([&] { label.draw(nullptr); });
    // "ab cd" 22 wide, "efg hij klm" 49 and "nop qrs" 32, each centred on x = 64; lines 20 apart.
    EXPECT_EQ(find(isWhite, 0, 0, kCanvasWidth - 1, 27), (Box{53, 8, 73, 15}));
    EXPECT_EQ(find(isWhite, 0, 28, kCanvasWidth - 1, 47), Box{});
    EXPECT_EQ(find(isWhite, 0, 48, kCanvasWidth - 1, 67), (Box{40, 48, 87, 55}));
    EXPECT_EQ(find(isWhite, 0, 68, kCanvasWidth - 1, kCanvasHeight - 1), (Box{48, 68, 78, 75}));
}

TEST_F(GuiGolden, CheckedCheckBoxWithItsCaption)
{
    km::CCheckBoxWidget box(4, 50, 12, 12, "c", "On");
    useFont(box);
    box.addGfxElement(Rect(0xFF404040, 0), 0);
    box.addGfxElement(Rect(0xFF0000A0, -2), 1);
    box.addGfxElement(Rect(0xFF00C000, -4), 4);
    box.bChecked = true;
    frame([&] { box.draw(nullptr); });
    EXPECT_EQ(px(5, 51), 0x404040u);
    EXPECT_EQ(px(7, 53), 0x0000A0u);
    EXPECT_EQ(find([](uint32_t p) { return p == 0x00C000; }), (Box{8, 54, 12, 58}));
    // The caption starts 8 + 4 pixels right of the box, centred on its middle.
    EXPECT_EQ(find(isWhite), (Box{28, 46, 36, 53}));

    box.bChecked = false;
    frame([&] { box.draw(nullptr); });
    EXPECT_EQ(find([](uint32_t p) { return p == 0x00C000; }), Box{});
}

TEST_F(GuiGolden, SliderAtHalfRange)
{
    km::CSliderWidget slider(4, 70, 100, 10, "s", 0, 100, 20);
    slider.iValue = 50;
    slider.addGfxElement(Rect(0xFF404040, 0), 1);
    slider.addGfxElement(Rect(0xFFE08000, 0), 2);
    frame([&] { slider.draw(nullptr); });
    // Half of the 80 pixels the knob can travel.
    EXPECT_EQ(find([](uint32_t p) { return p == 0xE08000; }).left, 44);
    EXPECT_EQ(find([](uint32_t p) { return p == 0xE08000; }).top, 70);
    EXPECT_EQ(px(30, 75), 0x404040u);
    EXPECT_EQ(px(54, 75), 0xE08000u);
    EXPECT_EQ(px(70, 75), 0x404040u);
}

TEST_F(GuiGolden, TwoLineTooltipPushedInFromTheLeftEdge)
{
    km::CButtonWidget button(0, 0, 100, 30, "b", "");
    button.strTooltip = "Tooltip first line\nnext";
    button.bHovered = true;
    // 84 + 16 wide: it would start left of the screen, so it starts at 16; two lines of 20 end
    // 10 above the pointer.
    frame([&] { button.drawTooltip(20, 90); });
    const Box box = find([](uint32_t p) { return p != 0; });
    EXPECT_EQ(box.left, 16);
    EXPECT_EQ(box.top, 40);
    EXPECT_GE(box.right, 115);
    EXPECT_LE(box.right, 116);
    EXPECT_GE(box.bottom, 79);
    EXPECT_LE(box.bottom, 80);
    // The light rim around a nearly black inside.
    const uint32_t rim = px(16, 60), inside = px(20, 55);
    EXPECT_GT(rim & 0xFF, inside & 0xFF);
    EXPECT_LT(inside & 0xFF, 0x10u);
    // Both lines in the tooltip's light blue from x = 24.
    auto text = [](uint32_t p) { return (p & 0xFF) > 0xD0 && ((p >> 16) & 0xFF) > 0x90; };
    EXPECT_EQ(find(text, 0, 0, kCanvasWidth - 1, 55), (Box{24, 40, 106, 47}));
    EXPECT_EQ(find(text, 0, 56, kCanvasWidth - 1, kCanvasHeight - 1), (Box{24, 60, 42, 67}));
}

TEST_F(GuiGolden, FocusedInputBoxWithASelectionScrolledLeft)
{
    km::CInputBoxWidget box(4, 4, 80, 20, "in", "abcdefghijklmnop", 40);
    useFont(box);
    box.addGfxElement(Rect(0xFF404040, 0), 0);
    box.addGfxElement(Rect(0xFF00C000, 0, 1), 3);
    box.addGfxElement(Rect(0xFF0000A0, 0, 1), 4);
    km::g_gui.pFocusedInputBox = &box;
    box.lCursor = 16;
    box.lSelAnchor = 16;
    box.lSelStart = 12;
    box.lSelEnd = 16;
    frame([&] { box.draw(nullptr); });
    // 80 pixels of text with the cursor after it: the text moves 12 left so the cursor stands 8
    // inside the right edge, and it is cut 4 inside the left edge.
    EXPECT_EQ(find(isWhite), (Box{8, 4, 74, 11}));
    // "mnop" selected: 20 pixels from 56, inside the box's clip; the cursor at 76.
    EXPECT_EQ(find([](uint32_t p) { return p == 0x0000A0; }), (Box{56, 4, 75, 23}));
    EXPECT_EQ(px(76, 20), 0x00C000u);
    EXPECT_EQ(px(50, 20), 0x404040u);
    EXPECT_EQ(px(5, 8), 0x404040u);
}

TEST_F(GuiGolden, ListBoxWithTitlesSortMarkSelectionHeadingAndScrollBar)
{
    km::CListBoxWidget list(0, 0, 120, 100, "list", 15);
    useFont(list);
    list.addGfxElement(Rect(0xFF202020, 0), 0);
    list.addGfxElement(Rect(0xFF404040, 0), 1);
    list.addGfxElement(Rect(0xFF0000A0, 0), 3);
    list.addGfxElement(Rect(0xFF606060, 0), 6);
    list.addGfxElement(Rect(0xFFC0C0C0, 0), 7);
    auto mark = Rect(0xFFE08000, 0, 8);
    mark->iHeight = 8;
    list.addGfxElement(std::move(mark), 10);
    list.addColumn("Ab", 60);
    list.addColumn("Cd", 40);
    for (const char* row : {"b", "a", "\\hHEAD", "c", "d", "e", "f", "g"}) {
        list.guiWidget_addCell(0, row, false);
        list.guiWidget_addCell(1, "x", false);
    }
    list.iSortedColumn = 0;
    list.guiWidget_setSelectedRow(1);
    frame([&] { list.draw(nullptr); });
    // Title row: the cells, the sort mark and the titles one pixel above the list's top.
    EXPECT_EQ(px(30, 15), 0x404040u);
    EXPECT_EQ(px(2, 2), 0xE08000u);
    EXPECT_EQ(find(isWhite, 0, 0, 127, 9), (Box{22, 0, 77, 6}));
    // The selected second row, 20 pixels high below the title row of 20.
    EXPECT_EQ(px(30, 55), 0x0000A0u);
    EXPECT_EQ(px(30, 35), 0x202020u);
    // The heading row: its text centred over the whole list, the band brightening the row.
    EXPECT_EQ(find(isWhite, 0, 60, 104, 67), (Box{54, 60, 72, 67}));
    EXPECT_EQ(px(30, 75), 0x404040u);
    // 8 rows of 20 in 100: the bar at the right, its knob (100 - 20) / 160 x 100 = 50 high.
    EXPECT_EQ(px(110, 25), 0xC0C0C0u);
    EXPECT_EQ(px(110, 75), 0x606060u);
    EXPECT_EQ(find([](uint32_t p) { return p == 0xC0C0C0; }).bottom, 50);
    // The last column was widened to fill the list.
    EXPECT_EQ(list.widths[1], 60);
}

TEST_F(GuiGolden, OpenDropDownListWithScrollBarAndHoveredItem)
{
    km::CDropDownListWidget drop(4, 4, 100, 20, "drop", 15);
    useFont(drop);
    drop.sMaxHeight = 60;
    drop.addGfxElement(Rect(0xFF202020, 0), 0);
    drop.addGfxElement(Rect(0xFF404040, 0), 1);
    drop.addGfxElement(Rect(0xFF0000A0, 0), 3);
    drop.addGfxElement(Rect(0xFF00A000, 0), 5);
    drop.addGfxElement(Rect(0xFF606060, 0), 8);
    drop.addGfxElement(Rect(0xFFC0C0C0, 0), 9);
    for (const char* item : {"one", "two", "three", "four", "five", "six"})
        drop.guiWidget_addItem(item);
    drop.layout(nullptr);
    drop.handleEvent(km::GuiEvent{km::kGuiMouseMove, 50, 10, 0});
    drop.handleEvent(km::GuiEvent{km::kGuiButtonDown, 50, 10, 0});
    drop.handleEvent(km::GuiEvent{km::kGuiButtonUp, 50, 10, 0});
    drop.handleEvent(km::GuiEvent{km::kGuiMouseMove, 50, 49, 0});
    ASSERT_TRUE(drop.bOpen);
    ASSERT_EQ(drop.iHovered, 1);
    frame([&] { drop.draw(nullptr); });
    // The box with the selected item's text.
    EXPECT_EQ(px(50, 20), 0x404040u);
    EXPECT_EQ(find(isWhite, 0, 0, 127, 20), (Box{8, 8, 21, 15}));
    // The list below it, clipped to its 60 pixels: the selected row, the hovered one, then the
    // background.
    EXPECT_EQ(px(50, 40), 0x0000A0u);
    EXPECT_EQ(px(50, 60), 0x00A000u);
    EXPECT_EQ(px(50, 80), 0x202020u);
    EXPECT_EQ(px(50, 90), 0u);
    // Six rows of 20 in 60: the knob 56 x 56 / 120 = 26 high at the top of the track.
    EXPECT_EQ(px(95, 30), 0xC0C0C0u);
    EXPECT_EQ(px(95, 70), 0x606060u);
    EXPECT_EQ(find([](uint32_t p) { return p == 0xC0C0C0; }), (Box{89, 26, 104, 52}));
}

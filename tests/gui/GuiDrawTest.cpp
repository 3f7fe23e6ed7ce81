// What GUI elements draw: layers by state, captions on one or two lines, the slider's knob, the
// tooltip box, rect modes and repeated huge images.
#include "GuiTestSupport.h"

#include "gfx/Font.h"
#include "gfx/GfxSet.h"
#include "gui/ButtonWidget.h"
#include "gui/SliderWidget.h"
#include "support/GuiCanvasRecorder.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using km::GuiGfxElement;
using Lines = std::vector<std::string>;

namespace {

// A filled rect of the element's size, grown by the margin on every side.
std::unique_ptr<GuiGfxElement> Rect(int32_t margin, int32_t width = 0)
{
    auto e = std::make_unique<GuiGfxElement>();
    e->iKind = km::kGfxRect;
    e->iDrawMode = km::kDrawModeAutoColor;
    e->bFilled = true;
    e->iWidth = width;
    for (int32_t& x : e->extents)
        x = margin;
    return e;
}

class GuiDraw : public ::testing::Test
{
protected:
    void SetUp() override
    {
        km::ResetGuiGlobals();
        km::g_gui.pCanvas = &canvas;
        for (km::CFont* f : {&font4, &font9}) {
            f->sMaxHeight = 12;
            f->sLineSpacing = 2; // lines of 14
        }
        km::g_gui.fonts[4] = &font4;
        km::g_gui.fonts[9] = &font9;
        canvas.names[&font4] = "ig4";
        canvas.names[&font9] = "ig9";
    }
    void TearDown() override { km::ResetGuiGlobals(); }

    testsupport::GuiCanvasRecorder canvas;
    km::CFont font4, font9;
};

} // namespace

TEST_F(GuiDraw, ButtonLooksFollowHoverAndPressWithATwoLineCaption)
{
    km::CButtonWidget button(10, 20, 100, 30, "b", "Start the game");
    button.font.iId = 4;
    for (int32_t layer = 0; layer < 4; ++layer)
        button.addGfxElement(Rect(layer), layer);
    const Lines caption = {"text 'Start the' at 24,25", "text 'game' at 44,31"};
    struct Case
    {
        const char* what;
        bool hovered, pressed;
        std::string stateRect;
    };
    const Case cases[] = {{"normal", false, false, "rect 9,19,111,51"},
                          {"hovered", true, false, "rect 8,18,112,52"},
                          {"pressed", true, true, "rect 7,17,113,53"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        canvas.lines.clear();
        button.bHovered = c.hovered;
        button.bPressed = c.pressed;
        button.draw(nullptr);
        EXPECT_EQ(canvas.drawn(), (Lines{"rect 10,20,110,50", c.stateRect, caption[0], caption[1]}));
    }

    // A caption that fits, or has no blank to break at, stays on one line.
    canvas.lines.clear();
    button.strCaption = "Startthegameplease";
    button.bHovered = button.bPressed = false;
    button.draw(nullptr);
    EXPECT_EQ(canvas.drawn().back(), "text 'Startthegameplease' at -12,28");
}

TEST_F(GuiDraw, CheckBoxSliderAndLabel)
{
    km::CCheckBoxWidget box(0, 0, 20, 20, "c", "Sound");
    box.font.iId = 4;
    box.addGfxElement(Rect(0), 0);
    box.addGfxElement(Rect(1), 1);
    box.addGfxElement(Rect(4), 4);
    box.bChecked = true;
    box.draw(nullptr);
    EXPECT_EQ(canvas.drawn(),
              (Lines{"rect 0,0,20,20", "rect -1,-1,21,21", "rect -4,-4,24,24", "text 'Sound' at 32,3"}));

    canvas.lines.clear();
    km::CSliderWidget slider(0, 0, 200, 20, "s", 0, 100, 20);
    slider.iValue = 50;
    slider.addGfxElement(Rect(0), 1);
    slider.addGfxElement(Rect(0, 5), 2);
    slider.draw(nullptr);
    // The knob rect takes the knob width and moves by the value.
    EXPECT_EQ(canvas.drawn(), (Lines{"rect 0,0,200,20", "rect 90,0,110,20"}));

    // A label starts in green with font 4.
    canvas.lines.clear();
    km::CLabelWidget label(0, 0, 100, 20, "l", "Hi");
    label.draw(nullptr);
    EXPECT_EQ(canvas.drawn(), Lines{"text 'Hi' at 4,3"});
    EXPECT_NE(std::find(canvas.lines.begin(), canvas.lines.end(), "color FF00FF00"), canvas.lines.end());
}

TEST_F(GuiDraw, TooltipBoxStaysOnTheScreen)
{
    km::CButtonWidget button(0, 0, 100, 30, "b", "");
    button.strTooltip = "first line\nsecond";
    button.bHovered = true;
    button.drawTooltip(20, 100);
    EXPECT_EQ(canvas.drawn(),
              (Lines{"rect 16,62,112,90", "rect 17,63,111,89", "text 'first line\\nsecond' at 24,62"}));
    EXPECT_EQ(canvas.lines[0], "mode 113");
    EXPECT_EQ(canvas.lines[1], "color 427B92AD");

    // Not hovered any more: nothing is drawn and the hovered element is forgotten.
    canvas.lines.clear();
    km::g_gui.pHovered = &button;
    button.bHovered = false;
    button.drawTooltip(20, 100);
    EXPECT_TRUE(canvas.lines.empty());
    EXPECT_EQ(km::g_gui.pHovered, nullptr);
}

// The box keeps off the element it belongs to, so its caption stays readable: above it, or below
// it at the top of the screen; a box that covers nothing of it stays where it was.
TEST_F(GuiDraw, TooltipLeavesItsElementUncovered)
{
    const struct
    {
        const char* what;
        int16_t top;
        int mouseX, mouseY;
        Lines drawn;
    } cases[] = {
        {"pointer on the lower half", 100, 150, 140,
         {"rect 89,68,185,96", "rect 90,69,184,95", "text 'first line\\nsecond' at 97,68"}},
        {"pointer at the top edge", 100, 150, 105,
         {"rect 89,67,185,95", "rect 90,68,184,94", "text 'first line\\nsecond' at 97,67"}},
        {"no room above", 10, 150, 40,
         {"rect 89,62,185,90", "rect 90,63,184,89", "text 'first line\\nsecond' at 97,62"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        canvas.lines.clear();
        km::CButtonWidget button(100, c.top, 200, 48, "b", "Caption");
        button.layout(nullptr); // where drawing puts it
        button.strTooltip = "first line\nsecond";
        button.bHovered = true;
        button.drawTooltip(c.mouseX, c.mouseY);
        EXPECT_EQ(canvas.drawn(), c.drawn);
    }
}

TEST_F(GuiDraw, RectModesFollowTheColourCount)
{
    km::CButtonWidget button(0, 0, 10, 10, "b", "");
    auto plain = Rect(0);
    plain->iDrawMode = 51;
    auto gradient = Rect(0);
    gradient->iDrawMode = 112;
    gradient->color = km::GuiColorBlock{2, {1, 2, 3, 4}};
    GuiGfxElement* p = plain.get();
    GuiGfxElement* g = gradient.get();
    button.addGfxElement(std::move(plain), 0);
    button.addGfxElement(std::move(gradient), 0);
    button.drawLayer(0, 0, 0);
    EXPECT_EQ(p->iDrawMode, 111);
    EXPECT_EQ(g->iDrawMode, 52);
    EXPECT_NE(
        std::find(canvas.lines.begin(), canvas.lines.end(), "gradient 00000001 00000002 00000003 00000004"),
        canvas.lines.end());
    EXPECT_EQ(canvas.lines.back(), "mode reset 110");

    // Rects of a layer share the largest size; a missing layer draws nothing.
    km::CButtonWidget other(0, 0, 10, 10, "o", "");
    other.addGfxElement(Rect(0, 30), 0);
    other.addGfxElement(Rect(0, 20), 0);
    other.layout(nullptr);
    canvas.lines.clear();
    other.drawLayer(0, 0, 0);
    EXPECT_EQ(canvas.drawn(), (Lines{"rect 0,0,30,10", "rect 0,0,30,10"}));
    canvas.lines.clear();
    other.drawLayer(7, 0, 0);
    EXPECT_TRUE(canvas.lines.empty());
}

TEST_F(GuiDraw, RepeatedHugeImagesTileTheElementAndStopOnBadSizes)
{
    CGfxSet set;
    set.sTileSize = 32;
    set.sColumns = 2;
    set.sRows = 1;
    canvas.names[&set] = "bg";
    km::g_gui.hugeImages.push_back({&set, false, "bg"});
    km::CButtonWidget button(0, 0, 100, 50, "b", "");
    auto tiled = std::make_unique<GuiGfxElement>();
    tiled->iKind = km::kGfxHugeImage;
    tiled->iIndex = 0;
    tiled->bRepeat = true;
    GuiGfxElement* e = tiled.get();
    button.addGfxElement(std::move(tiled), 0);
    button.draw(nullptr);
    EXPECT_EQ(canvas.drawn(),
              (Lines{"huge bg at 0,0", "huge bg at 64,0", "huge bg at 0,32", "huge bg at 64,32"}));

    // A long frame moves the offsets by whole tile runs without leaving them.
    km::g_gui.lFrameTime = 100000;
    e->fMoveX = 1.5f;
    canvas.lines.clear();
    button.draw(nullptr);
    EXPECT_GE(e->fX, 0.0f);
    EXPECT_LT(e->fX, 64.0f);

    for (float stretch : {0.0f, -1.0f, std::nanf("")}) {
        SCOPED_TRACE(stretch);
        e->fStretchX = stretch;
        canvas.lines.clear();
        button.draw(nullptr);
        EXPECT_TRUE(canvas.drawn().empty());
    }
    e->fStretchX = 1.0f;
    set.sTileSize = 0;
    canvas.lines.clear();
    button.draw(nullptr);
    EXPECT_TRUE(canvas.drawn().empty());
    set.sTileSize = 32;
}

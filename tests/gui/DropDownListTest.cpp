// The drop-down list: its metrics, opening and picking by press and release, the wheel and the
// knob, item operations, a disabled list, and drawing the open list.
#include "WidgetTestSupport.h"

#include "gui/DropDownListWidget.h"

#include <algorithm>
#include <string>
#include <vector>

using guitest::Ev;
using km::CDropDownListWidget;

namespace {

class DropDown : public guitest::WidgetTest
{
protected:
    // A 200 x 20 box at the origin; rows of 20 open below it from y = 20.
    void SetUp() override
    {
        WidgetTest::SetUp();
        // Font 4 gives the rows of 20 that the tests' coordinates assume; it is set before the
        // layout that works with it.
        list.font.iId = 4;
        list.layout(nullptr);
    }
    void Items(int n)
    {
        // The first item added also becomes the selected one, so tests that call this start with
        // row 0 selected.
        for (int i = 0; i < n; ++i)
            list.guiWidget_addItem(("item " + std::to_string(i)).c_str());
    }
    bool Press(int32_t x, int32_t y)
    {
        // The pointer is moved first so that the hover state matches the point of the press. Only
        // the press's own result is returned.
        list.handleEvent(Ev(km::kGuiMouseMove, x, y));
        return list.handleEvent(Ev(km::kGuiButtonDown, x, y));
    }
    // Sends no move, so a release elsewhere needs its own position, and hovering stays as the last
    // move left it.
    bool Release(int32_t x, int32_t y) { return list.handleEvent(Ev(km::kGuiButtonUp, x, y)); }

    // The 15 shows up in the drawing test as the scroll bar's width, from x = 185 to 200.
    CDropDownListWidget list{0, 0, 200, 20, "dd", 15};
};

} // namespace

TEST_F(DropDown, MetricsFollowItemsAndMaximumHeight)
{
    struct Case
    {
        const char* what;
        int items;
        int16_t maxHeight;
        int32_t fontId;
        int16_t listHeight;
        bool scrollBar;
        int16_t knob;
    };
    // The list takes the rows' total height up to the maximum: ten rows need 200 and get 150 with
    // a bar, five need 100 and fit. Negative maximums and rows without height end at 0, not below.
    const Case cases[] = {
        {"ten rows of 20 in 150", 10, 150, 4, 150, true, 106},
        {"five rows fit", 5, 150, 4, 100, false, 0},
        {"no items", 0, 150, 4, 0, false, 0},
        {"a maximum of 4 or less", 10, 4, 4, 4, false, 0},
        {"a negative maximum", 10, -10, 4, 0, false, 0},
        {"rows without height", 10, 150, 16, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CDropDownListWidget l(0, 0, 200, 20, "l", 15);
        l.font.iId = c.fontId;
        l.sMaxHeight = c.maxHeight;
        for (int i = 0; i < c.items; ++i)
            l.guiWidget_addItem("x");
        // This widget never had a layout call, so the metrics are computed by hand once font,
        // maximum and items are set.
        l.updateMetrics();
        EXPECT_EQ(l.sListHeight, c.listHeight);
        EXPECT_EQ(l.bScrollBarNeeded, c.scrollBar);
        if (c.scrollBar) {
            EXPECT_EQ(l.sKnobHeight, c.knob);
        }
        // Opened, nothing can be hit where the list has no rows, and drawing stays balanced.
        l.bOpen = true;
        EXPECT_EQ(l.itemAt(400), -1);
        // A wheel step, a press at the bar's place and a drag run in all cases, including those
        // with a height of 0, where a division by the height would fail.
        l.handleEvent(Ev(km::kGuiWheel, 10, 60, -1));
        l.handleEvent(Ev(km::kGuiButtonDown, 195, 60));
        l.handleEvent(Ev(km::kGuiMouseMove, 195, 90));
        l.draw(nullptr);
        EXPECT_EQ(canvas.clipDepth, 0);
        EXPECT_GE(l.sScroll, 0);
        // The scroll position has to stay between 0 and the list height, which is the range of the
        // knob's travel and not a pixel offset of the contents.
        EXPECT_LE(l.sScroll, std::max<int16_t>(l.sListHeight, 0));
    }
}

TEST_F(DropDown, OpeningAndPicking)
{
    StartMenuScript();
    Items(5);
    // Set after the items are in, so the initial selection cannot account for any printed text.
    list.setAction(km::kEventSelectionChange, "print(\"changed\");");
    EXPECT_EQ(list.iSelected, 0);

    struct Step
    {
        const char* what;
        bool press; // else a release
        int32_t y;
        // In the table this is false for presses and releases within the open list's area and true
        // for those on the box or elsewhere.
        bool result;
        bool open;
        int32_t selected;
        const char* printed;
    };
    // The steps form one chain, each starting from the state the last one left. At y = 65 the row
    // is (65 - 20) / 20 = 2, and at y = 140 it would be 6, past the five items. The action runs on
    // a change of selection only.
    const Step steps[] = {
        {"a press on the box opens", true, 5, true, true, 0, ""},
        {"the release on the box keeps it open", false, 5, true, true, 0, ""},
        {"a press on a row", true, 65, false, true, 0, ""},
        {"its release picks the row and closes", false, 65, false, false, 2, "changed"},
        {"open again", true, 5, true, true, 2, "changed"},
        {"", false, 5, true, true, 2, "changed"},
        {"re-picking the selected row", true, 65, false, true, 2, "changed"},
        {"runs nothing", false, 65, false, false, 2, "changed"},
        {"open again", true, 5, true, true, 2, "changed"},
        {"", false, 5, true, true, 2, "changed"},
        {"120 below the box is still in the list", true, 140, false, true, 2, "changed"},
        {"but row 6 does not exist", false, 140, false, false, 2, "changed"},
        {"open again", true, 5, true, true, 2, "changed"},
        {"", false, 5, true, true, 2, "changed"},
        {"a press elsewhere closes", true, 400, true, false, 2, "changed"},
        {"", false, 400, true, false, 2, "changed"},
        {"a press on the open box closes it", true, 5, true, true, 2, "changed"},
        {"", true, 5, true, false, 2, "changed"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(s.press ? Press(50, s.y) : Release(50, s.y), s.result);
        EXPECT_EQ(list.bOpen, s.open);
        EXPECT_EQ(list.iSelected, s.selected);
        EXPECT_EQ(printed, s.printed);
    }
}

TEST_F(DropDown, HoverWheelAndKnob)
{
    Items(10);
    Press(50, 5);
    Release(50, 5);
    // (45 - 20) / 20 gives row 1.
    list.handleEvent(Ev(km::kGuiMouseMove, 50, 45));
    EXPECT_EQ(list.iHovered, 1);
    // The selected row is never the hovered one; over the scroll bar nothing is.
    list.handleEvent(Ev(km::kGuiMouseMove, 50, 25));
    EXPECT_EQ(list.iHovered, -1);
    list.handleEvent(Ev(km::kGuiMouseMove, 50, 45));
    // x = 190 is within the bar, so the row beside it must lose its hover.
    list.handleEvent(Ev(km::kGuiMouseMove, 190, 45));
    EXPECT_TRUE(list.bOverScrollBar);
    EXPECT_EQ(list.iHovered, -1);

    // 750 / 10 per wheel event whatever its steps, within 0 and the list height.
    struct Wheel
    {
        int32_t steps;
        int16_t want;
    };
    // From 75 the next step down is held at 150, and a single step up returns to 75: the number of
    // steps counts for its sign only.
    for (const Wheel w : {Wheel{-1, 75}, Wheel{-4, 150}, Wheel{-1, 150}, Wheel{1, 75}, Wheel{3, 0}, Wheel{1, 0}}) {
        EXPECT_FALSE(list.handleEvent(Ev(km::kGuiWheel, 50, 60, w.steps)));
        EXPECT_EQ(list.sScroll, w.want);
    }
    // Outside the list the wheel does nothing.
    list.handleEvent(Ev(km::kGuiWheel, 50, 400, -1));
    EXPECT_EQ(list.sScroll, 0);

    // Dragged to the end the contents move up by 50: y = 25 is over row 2.
    list.handleEvent(Ev(km::kGuiMouseMove, 190, 73));
    EXPECT_FALSE(list.handleEvent(Ev(km::kGuiButtonDown, 190, 73)));
    EXPECT_TRUE(list.bDragging);
    // Grabbing the knob must not move it; only the distance dragged from this point counts.
    EXPECT_EQ(list.sScroll, 0);
    list.handleEvent(Ev(km::kGuiMouseMove, 190, 117));
    EXPECT_EQ(list.sScroll, 150);
    list.handleEvent(Ev(km::kGuiMouseMove, 190, 900));
    EXPECT_EQ(list.sScroll, 150);
    // Released far outside the list, the drag ends without closing it, unlike a press out there.
    list.handleEvent(Ev(km::kGuiButtonUp, 190, 900));
    EXPECT_FALSE(list.bDragging);
    EXPECT_TRUE(list.bOpen);
    EXPECT_EQ(list.itemAt(25), 2);
}

TEST_F(DropDown, ItemOperations)
{
    EXPECT_EQ(list.guiWidget_addItem(nullptr), -1);
    EXPECT_EQ(list.iSelected, -1);
    // The result is the new number of items, not the index: the first item returns 1 but sits at
    // 0.
    EXPECT_EQ(list.guiWidget_addItem("a"), 1);
    EXPECT_EQ(list.iSelected, 0);
    EXPECT_EQ(list.guiWidget_addItem("b"), 2);
    EXPECT_EQ(list.guiWidget_addItem("c"), 3);
    EXPECT_STREQ(list.guiWidget_getItemText(2), "c");
    EXPECT_EQ(list.guiWidget_getItemText(3), nullptr);
    EXPECT_EQ(list.guiWidget_getItemText(-1), nullptr);
    list.guiWidget_setItemText(1, "B");
    // An index past the end and a null text are both ignored.
    list.guiWidget_setItemText(7, "none");
    list.guiWidget_setItemText(0, nullptr);
    EXPECT_EQ(list.items, (std::vector<std::string>{"a", "B", "c"}));
    list.guiWidget_setSelected(2);
    // Index 3 is one past the end, so the selection stays at 2.
    list.guiWidget_setSelected(3);
    EXPECT_EQ(list.iSelected, 2);

    // Removing the selected last item leaves the index as it was: the box shows no text.
    EXPECT_TRUE(list.guiWidget_removeItem(2));
    EXPECT_EQ(list.iSelected, 2);
    list.draw(nullptr);
    EXPECT_TRUE(Lines("text").empty());
    // Two items are left, so index 2 is now out of range and nothing is removed.
    EXPECT_FALSE(list.guiWidget_removeItem(2));
    EXPECT_TRUE(list.guiWidget_removeItem(-4)); // the first
    EXPECT_EQ(list.items, std::vector<std::string>{"B"});
    // Clearing resets the selection to -1, which removing the selected item did not do.
    list.guiWidget_clearItems();
    EXPECT_TRUE(list.items.empty());
    EXPECT_EQ(list.iSelected, -1);
    EXPECT_FALSE(list.guiWidget_removeItem(0));
}

TEST_F(DropDown, ADisabledListStillSoundsAndRunsItsClickAction)
{
    StartMenuScript();
    Items(3);
    list.bDisabled = true;
    list.setAction(km::kEventMouseClick, "print(\"click\");");
    // The press makes its sound but must not open the list; the click action has run once the
    // release is through.
    Press(50, 5);
    EXPECT_FALSE(list.bOpen);
    Release(50, 5);
    EXPECT_EQ(printed, "click");
    EXPECT_EQ(guitest::RecordedSounds(), (std::vector<int32_t>{2, 1}));
    // It draws no background, only the selected text.
    list.addGfxElement(guitest::RectGfx(), 0);
    list.draw(nullptr);
    EXPECT_EQ(canvas.drawn(), std::vector<std::string>{"text 'item 0' at 4,4"});
}

TEST_F(DropDown, AnActionMayEmptyTheList)
{
    StartMenuScript();
    Items(4);
    // The hook empties the list from within its own selection change, while the release is still
    // being handled.
    guitest::Hook() = [&] { list.guiWidget_clearItems(); };
    list.setAction(km::kEventSelectionChange, "hook();");
    Press(50, 5);
    Release(50, 5);
    Press(50, 65);
    Release(50, 65);
    EXPECT_TRUE(list.items.empty());
    // The picked index 2 must not be written back after the action, as it would point into an
    // empty list.
    EXPECT_EQ(list.iSelected, -1);
    list.draw(nullptr);
    EXPECT_EQ(canvas.clipDepth, 0);
}

TEST_F(DropDown, DrawingTheOpenList)
{
    for (int32_t layer : {3, 4, 5, 8, 9})
        list.addGfxElement(guitest::RectGfx(), layer);
    Items(10);
    Press(50, 5);
    Release(50, 5);
    // Hovering is settled before the scroll position is set directly. No move follows, so row 1
    // stays hovered although it is no longer under the pointer.
    list.handleEvent(Ev(km::kGuiMouseMove, 50, 45));
    list.sScroll = 75;
    canvas.lines.clear();
    list.draw(nullptr);
    // Contents moved up by 75 x 50 / 150 = 25, less the 1 of the offset's start.
    const std::vector<std::string> drawn = canvas.drawn();
    EXPECT_EQ(drawn[0], "text 'item 0' at 4,4"); // the box
    EXPECT_EQ(drawn[1], "rect 0,-3,200,17");     // row 0, selected, layer 3
    EXPECT_EQ(drawn[2], "text 'item 0' at 4,-4");
    EXPECT_EQ(drawn[3], "rect 0,17,200,37"); // row 1, hovered, layer 5
    EXPECT_EQ(drawn[5], "rect 0,37,200,57"); // row 2, layer 4
    // The track beside the rows and the knob halfway down its travel: (150 - 106) x 75 / 150 + 2.
    EXPECT_EQ(drawn[drawn.size() - 2], "rect 185,22,200,172");
    // The knob's lower edge is 44 + 106 = 150.
    EXPECT_EQ(drawn.back(), "rect 185,44,200,150");
    // The box's clip is popped before the list's is pushed, so they do not nest. Row 0 spans -3 to
    // 17, wholly above the list's clip at 22, which keeps it from painting over the box.
    EXPECT_EQ(Lines("clip"), (std::vector<std::string>{"clip 0,0 200x20", "clip pop", "clip 0,22 201x151",
                                                      "clip pop"}));
}

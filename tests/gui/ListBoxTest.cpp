// The list box: cells with buffers, unique texts and split lines, sorting by titles, selection
// with its action, scrolling by wheel and knob, and drawing titles, escapes and the scroll bar.
#include "WidgetTestSupport.h"

#include "gui/ListBoxWidget.h"

#include <algorithm>
#include <string>
#include <vector>

using guitest::Ev;
using km::CListBoxWidget;
using Cells = std::vector<std::string>;

namespace {

class ListBox : public guitest::WidgetTest
{
protected:
    // 500 x 200 at the origin, laid out, in the font of line height 20.
    void SetUp() override
    {
        WidgetTest::SetUp();
        list.font.iId = 4;
        list.layout(nullptr);
    }
    void Rows(int32_t column, const Cells& texts)
    {
        for (const std::string& t : texts)
            list.guiWidget_addCell(column, t.c_str(), false);
    }
    // Moves onto the list, then presses and releases there.
    void Click(int32_t x, int32_t y)
    {
        list.handleEvent(Ev(km::kGuiMouseMove, x, y));
        list.handleEvent(Ev(km::kGuiButtonDown, x, y));
        list.handleEvent(Ev(km::kGuiButtonUp, x, y));
    }

    CListBoxWidget list{0, 0, 500, 200, "list", 15};
};

} // namespace

TEST_F(ListBox, CellsFollowBufferUniqueAndSplitRules)
{
    struct Case
    {
        const char* what;
        int32_t buffer;
        bool split;
        int32_t width; // of the one column; 0: no column entry
        std::vector<std::pair<std::string, bool>> adds; // text, unique
        Cells want;
        std::vector<int32_t> results;
    };
    const Case cases[] = {
        {"a buffer of 3 keeps the newest", 3, false, 0, {{"t1", false}, {"t2", false}, {"t3", false}, {"t4", false}},
         {"t2", "t3", "t4"}, {1, 1, 1, 1}},
        {"unique refuses an equal text, never an empty one", 0, false, 0,
         {{"a", true}, {"a", true}, {"A", true}, {"", true}, {"", true}}, {"a", "A", "", ""}, {1, -1, 1, 1, 1}},
        {"a column narrower than any character splits per character", 0, true, 12, {{"abc", false}},
         {"a", "b", "c"}, {1}},
        {"greedy pieces stay narrower than the column", 0, true, 32, {{"abcdefg", false}, {"xy", false}},
         {"ab", "cd", "ef", "g", "xy"}, {1, 1}},
        {"without a column entry the list's width counts", 0, true, 0, {{std::string(60, 'w'), false}},
         {std::string(59, 'w'), "w"}, {1}},
        {"no splitting without the flag", 0, false, 12, {{"abc", false}}, {"abc"}, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CListBoxWidget l(0, 0, 500, 200, "l", 15);
        l.font.iId = 4;
        l.layout(nullptr);
        l.iBuffer = c.buffer;
        l.bSplitLines = c.split;
        if (c.width)
            l.addColumn("only", c.width);
        std::vector<int32_t> results;
        for (const auto& [text, unique] : c.adds)
            results.push_back(l.guiWidget_addCell(0, text.c_str(), unique));
        EXPECT_EQ(l.columns.at(0), c.want);
        EXPECT_EQ(results, c.results);
    }
}

TEST_F(ListBox, CellOperationsAndTheSelection)
{
    // One column selects its first row at once; a list of several titled columns does not.
    EXPECT_EQ(list.guiWidget_addCell(0, "a", false), 1);
    EXPECT_EQ(list.iSelectedRow, 0);
    CListBoxWidget wide(0, 0, 500, 200, "w", 15);
    EXPECT_EQ(wide.addColumn("A", 100), 1);
    EXPECT_EQ(wide.iShowTitles, 0);
    EXPECT_EQ(wide.addColumn("B", 100), 2);
    EXPECT_EQ(wide.iShowTitles, 1);
    EXPECT_EQ(wide.addColumn(nullptr, 100), -1);
    EXPECT_EQ(wide.guiWidget_addCell(0, "x", false), 1);
    EXPECT_EQ(wide.iSelectedRow, -1);
    EXPECT_EQ(wide.guiWidget_addCell(2, "far", false), -1);
    EXPECT_EQ(wide.guiWidget_addCell(1, "y", false), 2);
    EXPECT_EQ(wide.guiWidget_addCell(1, nullptr, false), -1);
    EXPECT_EQ(wide.guiWidget_addCell(-1, "neg", false), -1);

    Rows(0, {"b", "c", "d"});
    EXPECT_EQ(list.guiWidget_getRowCount(0), 4);
    EXPECT_EQ(list.guiWidget_getRowCount(1), 0);
    EXPECT_STREQ(list.guiWidget_getCellText(0, 3), "d");
    EXPECT_EQ(list.guiWidget_getCellText(0, 4), nullptr);
    EXPECT_EQ(list.guiWidget_getCellText(1, 0), nullptr);
    list.guiWidget_setCellText(0, 3, "D");
    list.guiWidget_setCellText(0, 9, "none");
    list.guiWidget_setCellText(0, 0, nullptr);
    EXPECT_EQ(list.columns[0], (Cells{"a", "b", "c", "D"}));

    list.guiWidget_setSelectedRow(2);
    EXPECT_EQ(list.iSelectedRow, 2);
    list.guiWidget_setSelectedRow(4);
    list.guiWidget_setSelectedRow(-1);
    EXPECT_EQ(list.iSelectedRow, 2);
    // Removing another row keeps the selected index; removing the selected one clears it.
    EXPECT_TRUE(list.removeCell(0, 0));
    EXPECT_EQ(list.iSelectedRow, 2);
    EXPECT_FALSE(list.removeCell(0, 3));
    EXPECT_TRUE(list.guiWidget_removeRow(2));
    EXPECT_EQ(list.iSelectedRow, -1);
    EXPECT_EQ(list.columns[0], (Cells{"b", "c"}));
    // A row missing from a later column stops the removal there.
    wide.guiWidget_addCell(0, "x2", false);
    EXPECT_FALSE(wide.guiWidget_removeRow(1));
    EXPECT_EQ(wide.columns[0], Cells{"x"});
    wide.guiWidget_clearRows();
    EXPECT_TRUE(wide.columns.empty());
    EXPECT_EQ(wide.titles.size(), 2u);
    EXPECT_TRUE(wide.guiWidget_removeRow(0));
}

TEST_F(ListBox, SortingByTitlesKeepsTheSelectedRow)
{
    list.addColumn("Name", 100);
    list.addColumn("Id", 100);
    Rows(0, {"b", "a", "ab"});
    Rows(1, {"1", "2", "3"});
    list.guiWidget_setSelectedRow(0);

    // The first click sorts ascending, the second descending, another title ascending again.
    struct Step
    {
        int32_t x;
        Cells names;
        Cells ids;
        int32_t selected, sorted;
        bool descending;
    };
    const Step steps[] = {
        {50, {"a", "ab", "b"}, {"2", "3", "1"}, 2, 0, false},
        {50, {"b", "ab", "a"}, {"1", "3", "2"}, 0, 0, true},
        {150, {"b", "a", "ab"}, {"1", "2", "3"}, 0, 1, false},
        {150, {"ab", "a", "b"}, {"3", "2", "1"}, 2, 1, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.x);
        Click(s.x, 5);
        EXPECT_EQ(list.columns[0], s.names);
        EXPECT_EQ(list.columns[1], s.ids);
        EXPECT_EQ(list.iSelectedRow, s.selected);
        EXPECT_EQ(list.iSortedColumn, s.sorted);
        EXPECT_EQ(list.bSortDescending, s.descending);
    }
    // Past the last title: no column is sorted any more.
    Click(300, 5);
    EXPECT_EQ(list.iSortedColumn, -1);
    EXPECT_EQ(list.columns[0], (Cells{"ab", "a", "b"}));

    list.bNoSort = true;
    Click(50, 5);
    EXPECT_EQ(list.iSortedColumn, -1);

    // Bytes compare unsigned; columns of other lengths exchange only the cells they have.
    CListBoxWidget mixed(0, 0, 500, 200, "m", 15);
    for (const char* t : {"\xE9", "z", "A"})
        mixed.guiWidget_addCell(0, t, false);
    mixed.guiWidget_addCell(1, "only", false);
    mixed.sortByColumn(0, false);
    EXPECT_EQ(mixed.columns[0], (Cells{"A", "z", "\xE9"}));
    EXPECT_EQ(mixed.columns[1], Cells{"only"});
    mixed.sortByColumn(1, true);
    mixed.sortByColumn(5, true);
    EXPECT_EQ(mixed.columns[0], (Cells{"A", "z", "\xE9"}));
}

TEST_F(ListBox, PressingARowSelectsItAndRunsTheActionOnChange)
{
    StartMenuScript();
    Rows(0, {"a", "b", "c"});
    list.setAction(km::kEventSelectionChange, "print(\"changed\");");
    // Rows of 20 from the top (no titles with one column).
    Click(50, 45);
    EXPECT_EQ(list.iSelectedRow, 2);
    EXPECT_EQ(printed, "changed");
    Click(50, 45);
    EXPECT_EQ(printed, "changed");
    Click(50, 150); // below the rows
    EXPECT_EQ(list.iSelectedRow, 2);

    list.handleEvent(Ev(km::kGuiMouseMove, 50, 25));
    EXPECT_EQ(list.iHoveredRow, 1);
    list.handleEvent(Ev(km::kGuiMouseMove, 600, 25));
    EXPECT_EQ(list.iHoveredRow, -1);

    // An action that empties the list: nothing reads the old rows afterwards.
    guitest::Hook() = [&] { list.guiWidget_clearRows(); };
    list.setAction(km::kEventSelectionChange, "hook();");
    Click(50, 5);
    EXPECT_TRUE(list.columns.empty());
    EXPECT_EQ(list.iSelectedRow, -1);

    // onKey runs for every key, focus or not.
    list.setAction(km::kEventKey, "print(\"key\");");
    printed.clear();
    list.handleEvent(Ev(km::kGuiKeyDown, 65));
    list.handleEvent(Ev(km::kGuiKeyDown, 66));
    EXPECT_EQ(printed, "keykey");
}

TEST_F(ListBox, ScrollingByWheelAndKnob)
{
    for (int i = 0; i < 20; ++i)
        list.guiWidget_addCell(0, ("row " + std::to_string(i)).c_str(), false);
    EXPECT_TRUE(list.bScrollBarNeeded);
    EXPECT_EQ(list.sKnobHeight, 100);

    // 1000 / 20 rows per wheel event, whatever the number of steps, kept within 0 and 200.
    struct Wheel
    {
        int32_t steps;
        int16_t want;
    };
    for (const Wheel w : {Wheel{-1, 50}, Wheel{-3, 100}, Wheel{1, 50}, Wheel{1, 0}, Wheel{1, 0}, Wheel{-9, 50},
                          Wheel{-1, 100}, Wheel{-1, 150}, Wheel{-1, 200}, Wheel{-1, 200}}) {
        EXPECT_FALSE(list.handleEvent(Ev(km::kGuiWheel, 50, 50, w.steps)));
        EXPECT_EQ(list.sScroll, w.want);
    }
    // Scrolled to the end the rows moved up by 200: the pointer at 10 is over row 10.
    list.handleEvent(Ev(km::kGuiMouseMove, 50, 10));
    EXPECT_EQ(list.iHoveredRow, 10);
    EXPECT_EQ(list.rowAt(10), 10);

    // The knob: a press on the bar drags it, the pointer at the knob's middle.
    EXPECT_FALSE(list.handleEvent(Ev(km::kGuiButtonDown, 490, 100)));
    EXPECT_TRUE(list.bPressed);
    EXPECT_EQ(list.sScroll, 100);
    list.handleEvent(Ev(km::kGuiMouseMove, 490, 80));
    EXPECT_EQ(list.sScroll, 60);
    EXPECT_EQ(list.iHoveredRow, -1);
    list.handleEvent(Ev(km::kGuiMouseMove, 490, 900));
    EXPECT_EQ(list.sScroll, 200);
    list.handleEvent(Ev(km::kGuiButtonUp, 490, 900));
    EXPECT_FALSE(list.bPressed);
    list.handleEvent(Ev(km::kGuiMouseMove, 490, 0));
    EXPECT_EQ(list.sScroll, 200);
}

TEST_F(ListBox, DegenerateSizesHitNothingAndScrollNothing)
{
    struct Case
    {
        const char* what;
        float height;
        bool font;
    };
    for (const Case c : {Case{"no font", 200, false}, Case{"no height", 0, true}, Case{"negative height", -20, true}}) {
        SCOPED_TRACE(c.what);
        CListBoxWidget l(0, 0, 500, 200, "l", 15);
        l.font.iId = c.font ? 4 : 16;
        l.fDefHeight = c.height;
        l.layout(nullptr);
        for (int i = 0; i < 30; ++i)
            l.guiWidget_addCell(0, "r", false);
        EXPECT_FALSE(l.bScrollBarNeeded);
        EXPECT_EQ(l.rowAt(10), -1);
        l.handleEvent(Ev(km::kGuiWheel, 10, 0, -1));
        EXPECT_EQ(l.sScroll, 0);
        l.draw(nullptr);
        EXPECT_EQ(canvas.clipDepth, 0);
    }
    // A knob as tall as the list cannot be dragged.
    list.sKnobHeight = 200;
    list.bScrollBarNeeded = true;
    list.bPressed = true;
    list.handleEvent(Ev(km::kGuiMouseMove, 490, 50));
    EXPECT_EQ(list.sScroll, 0);
}

TEST_F(ListBox, DrawingWidensTheLastColumnAndMarksTheSortedTitle)
{
    list.addColumn("Name", 100);
    list.addColumn("Score", -30);
    list.addGfxElement(guitest::RectGfx(), 1);
    list.addGfxElement(guitest::RectGfx(0, 12, 12), 10);
    Rows(0, {"b", "a"});
    Rows(1, {"1", "2"});
    list.iSortedColumn = 0;
    list.sortByColumn(0, false);
    list.draw(nullptr);
    // 100 pixels and 30 percent of 500 leave 250: the second column grows by 50 percent.
    EXPECT_EQ(list.widths[1], -80);
    EXPECT_EQ(canvas.drawn(), (std::vector<std::string>{
                                  "rect 0,0,100,19",    // title cell 0
                                  "rect 0,0,12,12",     // its sort mark
                                  "text 'Name' at 22,-1", // indented by the mark
                                  "text 'a' at 8,20",
                                  "text 'b' at 8,40",
                                  "rect 101,0,501,19", // title cell 1, up to the list's right edge + 1
                                  "text 'Score' at 109,-1",
                                  "text '2' at 109,20",
                                  "text '1' at 109,40",
                              }));
    EXPECT_EQ(canvas.clipDepth, 0);
    EXPECT_EQ(canvas.lines.back(), "mode reset 110");
    // Drawn again, the width stays.
    list.draw(nullptr);
    EXPECT_EQ(list.widths[1], -80);
}

TEST_F(ListBox, CellEscapes)
{
    struct Case
    {
        const char* cell;
        std::vector<std::string> drawn;
        const char* mark; // a state line the escape sets, or null
    };
    const Case cases[] = {
        {"\\B0box", {"rect 0,1,500,18", "text 'box' at 230,0"}, "mode 112"},
        {"\\B2plain", {"text 'plain' at 8,0"}, nullptr},
        {"\\ccentre", {"text 'centre' at 218,0"}, nullptr},
        {"\\ggrey", {"text 'grey' at 8,0"}, "color FF707070"},
        {"\\hHead", {"text 'Head' at 238,0", "rect 0,0,500,20"}, "mode 111"},
        {"\\xsame", {"text '\\xsame' at 8,0"}, nullptr},
        {"\\", {"text '\\' at 8,0"}, nullptr},
        {"\\b0lower", {"text '\\b0lower' at 8,0"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cell);
        CListBoxWidget l(0, 0, 500, 200, "l", 15);
        l.font.iId = 4;
        l.font.colorGreyed = km::GuiColorBlock{1, {0xFF707070, 0, 0, 0}};
        l.addColumn("only", 500);
        l.guiWidget_addCell(0, c.cell, false);
        canvas.lines.clear();
        l.draw(nullptr);
        EXPECT_EQ(canvas.drawn(), c.drawn);
        if (c.mark) {
            EXPECT_NE(std::find(canvas.lines.begin(), canvas.lines.end(), c.mark), canvas.lines.end());
        }
        EXPECT_EQ(canvas.clipDepth, 0);
    }
}

TEST_F(ListBox, ScrollBarAndOnlyTheVisibleRowsAreDrawn)
{
    list.addGfxElement(guitest::RectGfx(), 6);
    list.addGfxElement(guitest::RectGfx(), 7);
    list.addGfxElement(guitest::RectGfx(), 12);
    for (int i = 0; i < 20; ++i)
        list.guiWidget_addCell(0, std::to_string(i).c_str(), false);
    list.sScroll = 100;
    list.draw(nullptr);
    std::vector<std::string> texts;
    for (const std::string& l : canvas.drawn())
        if (l.rfind("text", 0) == 0)
            texts.push_back(l.substr(6, l.find('\'', 6) - 6));
    // Rows 5 to 14 fill the list; a row beyond either edge may be drawn, nothing further.
    for (int i = 5; i <= 14; ++i)
        EXPECT_NE(std::find(texts.begin(), texts.end(), std::to_string(i)), texts.end()) << i;
    for (const char* far : {"0", "1", "2", "3", "17", "18", "19"})
        EXPECT_EQ(std::find(texts.begin(), texts.end(), far), texts.end()) << far;
    // The track, and the 100-pixel knob halfway down its 100 pixels of travel.
    const std::vector<std::string> drawn = canvas.drawn();
    EXPECT_EQ(drawn[drawn.size() - 2], "rect 485,0,500,200");
    EXPECT_EQ(drawn.back(), "rect 485,50,500,150");
    // Layer 12 only without a scroll bar.
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), "rect 0,0,500,200"), 0);
}

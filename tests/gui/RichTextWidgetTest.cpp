// The rich-text and game-log widgets: texts with line breaks, rebuilding on resize only, and the
// menu's log shown at its newest rows by every game-log widget.
#include "HudTextFixture.h"

#include "gui/GameLogPanels.h"
#include "gui/RichTextWidget.h"

namespace {

// A row of ten words: it wraps in a narrow widget.
constexpr const char* kLongRow = "<sfh><cf varwidth=1>aa bb cc dd ee ff gg hh ii jj</cf></sfh>";

// The menu's log is global state that outlives a widget, so it is emptied on both sides of each
// test; the row totals below count on starting from nothing.
class RichTextWidget : public guitest::HudTextWorld
{
protected:
    void SetUp() override
    {
        HudTextWorld::SetUp();
        km::ClearGameLogPanels();
    }
    void TearDown() override
    {
        km::ClearGameLogPanels();
        HudTextWorld::TearDown();
    }
    // Height of one unwrapped text row in font 0, the unit for the expected positions, heights and
    // scroll offsets.
    static int32_t line() { return font(0).sMaxHeight + font(0).sLineSpacing; }
};

TEST_F(RichTextWidget, BackslashNBreaksTheLine)
{
    // The literal holds a backslash followed by an n, not a line break; the widget has already
    // turned the pair into a real one when strText is read.
    km::CRichTextWidget w(10, 20, 300, 100, "notes", "<sfv><cf>one\\ntwo</cf></sfv>");
    EXPECT_EQ(w.strText, "<sfv><cf>one\ntwo</cf></sfv>");
    EXPECT_EQ(w.getType(), km::kGuiRichText);
    take();
    w.draw(nullptr);
    const auto lines = take();
    EXPECT_TRUE(has(lines, "text 'one' at 10,20"));
    EXPECT_TRUE(has(lines, "text 'two' at 10," + std::to_string(20 + line())));
    // The clip area is the widget's rectangle grown by 2 on each side: 10 - 2 = 8, 20 - 2 = 18,
    // 300 + 4 = 304, 100 + 4 = 104.
    EXPECT_TRUE(has(lines, "clip 8,18 304x104"));
    // A null text counts as empty and also drops the rows already built.
    km::guiWidget_setText(nullptr, &w);
    EXPECT_EQ(w.strText, "");
    EXPECT_FALSE(w.log.hasRows());
}

TEST_F(RichTextWidget, RowsAreBuiltAgainOnlyWhenTheSizeChanges)
{
    km::CRichTextWidget w(0, 0, 400, 100, "notes", kLongRow);
    w.draw(nullptr);
    ASSERT_EQ(w.log.rowHeights.size(), 1u);
    EXPECT_EQ(w.log.rowHeights[0], line());
    // The address of the first row's frame serves as its identity: an unchanged pointer after a
    // draw means the row was kept.
    const km::_frame* built = w.log.display.subframes.at(0);
    w.draw(nullptr);
    EXPECT_EQ(w.log.display.subframes.at(0), built) << "the same size keeps the rows";
    w.fDefWidth = 40;
    w.draw(nullptr);
    EXPECT_GT(w.log.rowHeights[0], line()) << "narrower: the row wraps";
    EXPECT_EQ(w.sLastWidth, 40);
    built = w.log.display.subframes.at(0);
    w.draw(nullptr);
    EXPECT_EQ(w.log.display.subframes.at(0), built);
}

TEST_F(RichTextWidget, GameLogWidgetsShareTheMenuLogAtTheirOwnSizes)
{
    for (int i = 0; i < 6; ++i)
        km::AddPersistentLogRow(kLongRow);
    km::CGameLogWidget wide(0, 0, 400, 3 * line(), "log");
    km::CGameLogWidget narrow(0, 0, 40, 1000, "log2");
    EXPECT_EQ(wide.getType(), km::kGuiGameLog);
    wide.draw(nullptr);
    EXPECT_EQ(km::g_GameLogPersistent.sWidth, 400);
    EXPECT_EQ(km::g_GameLogPersistent.totalHeight(), 6 * line());
    // Six rows in a widget three rows high leave 6 - 3 = 3 rows scrolled off the top.
    EXPECT_EQ(km::g_GameLogPersistent.lScrollPos, 3 * line()) << "the newest rows at the bottom";
    narrow.draw(nullptr);
    EXPECT_EQ(km::g_GameLogPersistent.sWidth, 40);
    EXPECT_GT(km::g_GameLogPersistent.totalHeight(), 6 * line()) << "rebuilt for the narrow widget";
    // Precondition of the next check: the wrapped log must still fit the widget's height of 1000.
    EXPECT_LT(km::g_GameLogPersistent.totalHeight(), 1000);
    EXPECT_EQ(km::g_GameLogPersistent.lScrollPos, 0) << "a log shorter than the widget starts at the top";
    wide.draw(nullptr);
    EXPECT_EQ(km::g_GameLogPersistent.totalHeight(), 6 * line()) << "and back";
    take();
    wide.draw(nullptr);
    const auto lines = take();
    EXPECT_TRUE(has(lines, "line 0,-5,399,-5")) << "the script log's separator";
    EXPECT_FALSE(has(lines, "mode 112")) << "no darkened band in the menu";
}

} // namespace

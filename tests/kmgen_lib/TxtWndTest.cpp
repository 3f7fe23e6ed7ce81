// The text-window kit: line stores, view clamping, list windows and what their painters draw.
#include "kmgen_lib/_cyclicCounter.h"
#include "kmgen_lib/_txtWnd.h"
#include "support/RecordingTxtRenderer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace km;
using km::test::RecordingTxtRenderer;

namespace {

// Lines without text are shown as "<null>", so they can be told from empty strings.
std::vector<std::string> Lines(const _txtLines& s)
{
    std::vector<std::string> out;
    for (int32_t i = 0; i < s.getCount(); ++i)
        out.push_back(s.getLine(i) ? s.getLine(i) : "<null>");
    return out;
}

// The renderer is a process-wide pointer to a member of this fixture, so TearDown has to take it
// out before the member is destroyed.
class TxtKit : public ::testing::Test
{
protected:
    void SetUp() override { SetTextRenderer(&renderer); }
    void TearDown() override { SetTextRenderer(nullptr); }
    RecordingTxtRenderer renderer; // 8 x 10 pixel characters
    CFont* const font = km::test::StandInFont();
};

} // namespace

TEST(TxtLines, AppendCases)
{
    // The last line is the one the next append continues. A break at the end of a full store moves
    // everything up: with three lines, "3\n" leaves "2", "3" and an open line, and "4\n" then
    // leaves "3", "4" and an open line with index 2.
    struct Case
    {
        const char* name;
        int32_t count;
        bool grow;
        std::vector<const char*> texts;
        std::vector<std::string> lines;
        int32_t lastLine;
    } cases[] = {
        {"continues the line", 5, false, {"a", "b"}, {"ab", "<null>", "<null>", "<null>", "<null>"}, 0},
        {"breaks the line", 5, false, {"a\nb"}, {"a", "b", "<null>", "<null>", "<null>"}, 1},
        {"full store drops its oldest", 3, false, {"1\n", "2\n", "3\n", "4\n"}, {"3", "4", "<null>"}, 2},
        {"growing store grows", 1, true, {"1\n2\n3"}, {"1", "2", "3"}, 2},
        {"empty text does nothing", 2, false, {"", "x"}, {"x", "<null>"}, 0},
        {"more lines than the store keep the last", 2, false, {"1\n2\n3\n4"}, {"3", "4"}, 1},
        {"as many breaks as lines", 2, false, {"1\n2\n3"}, {"2", "3"}, 1},
        {"long text ending in a break", 3, false, {"1\n2\n3\n4\n"}, {"3", "4", "<null>"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        _txtLines s;
        s.setCount(c.count);
        s.setGrow(c.grow);
        for (const char* t : c.texts)
            s.append(t);
        EXPECT_EQ(Lines(s), c.lines);
        EXPECT_EQ(s.getLastLine(), c.lastLine);
    }
}

TEST(TxtLines, AppendAnswersPiecesAndEditsInPlace)
{
    _txtLines s;
    s.setCount(4);
    EXPECT_EQ(s.append(""), 0);
    // The answer counts the pieces between breaks: "ab", "cd" and the empty one after the last
    // break.
    EXPECT_EQ(s.append("ab\ncd\n"), 3);
    s.insertText(1, 1, "XY");
    // Line, column, count: one character at column 0 goes, so "ab" becomes "b".
    s.deleteText(0, 0, 1);
    s.insertText(2, 0, "new");       // an empty line receives a copy
    s.insertText(-1, 0, "ignored");  // negative line: nothing
    s.insertText(9, 0, "ignored");   // beyond the store: nothing
    s.insertText(0, 50, "!");        // beyond the end: appended
    EXPECT_EQ(Lines(s), (std::vector<std::string>{"b!", "cXYd", "new", "<null>"}));

    // The lines below move up. A fixed store fills the end with a line without text, while a
    // growing one gives the line up, as the next removal shows.
    s.remove(0);
    EXPECT_EQ(Lines(s), (std::vector<std::string>{"cXYd", "new", "<null>", "<null>"}));
    EXPECT_EQ(s.getCount(), 4); // a fixed store keeps its count
    s.setGrow(true);
    s.remove(0);
    EXPECT_EQ(s.getCount(), 3);
    // An index behind the last line is ignored. Clearing then drops the texts and resets the last
    // line, but keeps the count of 3.
    s.remove(7);
    s.clear();
    EXPECT_EQ(Lines(s), (std::vector<std::string>{"<null>", "<null>", "<null>"}));
    EXPECT_EQ(s.getLastLine(), 0);
}

TEST(TxtLines, LongTextsAreCutNeverOverrun)
{
    _txtLines s;
    s.setCount(2);
    const std::string huge(40000, 'x');
    // The cut applies to the piece before the break; the break itself still counts, so "short"
    // starts the next line.
    s.append((huge + "\nshort").c_str());
    EXPECT_EQ(std::string(s.getLine(0)).size(), size_t(_txtLines::kMaxPiece));
    EXPECT_STREQ(s.getLine(1), "short");

    // Inserting at column 2 of "short" must fit the limit by cutting the inserted text: "sh", as
    // many "x" as fit, then "ort".
    s.insertText(1, 2, huge.c_str());
    EXPECT_EQ(std::string(s.getLine(1)).size(), size_t(_txtLines::kMaxPiece));
    EXPECT_EQ(std::string(s.getLine(1)).substr(0, 3), "shx");
    EXPECT_EQ(std::string(s.getLine(1)).substr(_txtLines::kMaxPiece - 3), "ort"); // the line keeps its tail
}

TEST(TxtLines, GrowingStoreStopsAtTheSixteenBitCount)
{
    _txtLines s;
    s.setGrow(true);
    std::string block;
    for (int i = 0; i < 1000; ++i)
        block += "l\n";
    // 40 blocks of 1000 lines go past kMaxLines. The store grows up to that count and then drops
    // its oldest lines like a fixed one, so the text appended last still ends up in the last line.
    for (int i = 0; i < 40; ++i)
        s.append(block.c_str());
    s.append("last");
    EXPECT_EQ(s.getCount(), _txtLines::kMaxLines);
    EXPECT_EQ(s.getLastLine(), _txtLines::kMaxLines - 1);
    EXPECT_STREQ(s.getLine(s.getLastLine()), "last");
    EXPECT_STREQ(s.getLine(0), "l");
}

TEST(TxtLines, AppendFreshRestartsTheScrollTimerOnAnEmptyStore)
{
    _txtLines s;
    s.setCount(3);
    _cyclicCounter timer;
    // The store is empty, so the timer gets the period 1500 and starts at 0.
    s.appendFresh("a\n", timer, 1500);
    EXPECT_EQ(timer.period, 1500);
    EXPECT_EQ(timer.position, 0);
    timer.advance(700);
    s.appendFresh("b\n", timer, 1500); // last line 1: the timer keeps running
    EXPECT_EQ(timer.position, 700);
    EXPECT_EQ(Lines(s), (std::vector<std::string>{"a", "b", "<null>"}));
}

TEST(TxtView, ClampingKeepsTheViewInsideTheContent)
{
    _txtView v;
    v.setScreenHeight(200);
    v.setViewWidth(100);
    v.setViewHeight(100);
    v.moveViewY(40);
    ASSERT_EQ(v.getViewY(), 40);
    // The end is included: 40 + 100 - 1 = 139.
    ASSERT_EQ(v.getViewY2(), 139);
    v.setScreenHeight(50); // the view is larger than the content: it starts at 0
    EXPECT_EQ(v.getViewX(), 0);
    EXPECT_EQ(v.getViewY(), 0);
    EXPECT_EQ(v.getViewX2(), 99);
    EXPECT_EQ(v.getViewY2(), 99);

    v.setScreenHeight(1000);
    // 950 + 100 would end 50 pixels behind the content of 1000, so the start moves back to 900.
    v.moveViewTo(0, 950); // end beyond the content: shifted back
    EXPECT_EQ(v.getViewY(), 900);
    EXPECT_FLOAT_EQ(v.getViewEndFractionY(), 1.0f);
}

TEST(TxtWnd, RectanglesOwnershipAndContains)
{
    _txtWnd w(5, 1);
    // From the default width of 100, two borders of 1 and the scroll bar of 5 are taken off.
    EXPECT_EQ(w.getViewWidth(), 93);
    w.setWidth(50);
    w.setHeight(30);
    EXPECT_EQ(w.getViewWidth(), 50 - 2 - 5);
    EXPECT_EQ(w.getViewHeight(), 30 - 2 - 5);
    EXPECT_EQ(w.setX(10), 10);
    EXPECT_EQ(w.setY(-5), -5);
    // Both edges belong to the window: x runs from 10 to 59 and y from -5 to 24.
    EXPECT_EQ(w.getX2(), 59);
    EXPECT_TRUE(w.contains(10, -5));
    EXPECT_TRUE(w.contains(59, 24));
    EXPECT_FALSE(w.contains(60, 0));

    // Owned painters are deleted on replacement and with the window (ASan checks both).
    w.setPainter(new _txtPainter, true);
    EXPECT_EQ(w.getFlags() & TXTF_OWNPAINTER, TXTF_OWNPAINTER);
    _txtPainter stackPainter;
    w.setPainter(&stackPainter, false);
    EXPECT_EQ(w.getFlags() & TXTF_OWNPAINTER, 0);
    EXPECT_EQ(stackPainter.window, &w);
    // The stack painter is destroyed before the window because it was declared later. Replacing it
    // here keeps the window from ending with a pointer to it.
    w.setPainter(new _txtListPainter, true);
}

TEST_F(TxtKit, EnsureVisibleKeepsAQuarterOfTheViewAbove)
{
    _txtListWnd w(font, false);
    w.lines.setCount(100);
    ASSERT_EQ(w.getScreenHeight(), 1000);
    w.setHeight(200 + 2 + 5); // 20 lines of 10 pixels
    w.scrollToLine(10);
    struct Case
    {
        int32_t line;
        int32_t viewY;
    } cases[] = {{20, 100}, {25, 200}, {3, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Each case needs the same starting view, since the call before has moved it.
        w.scrollToLine(10);
        w.ensureVisible(c.line);
        EXPECT_EQ(w.getViewY(), c.viewY);
    }
}

TEST_F(TxtKit, CursorColumnStopsAtTheEndOfTheLine)
{
    _txtListWnd w(font, false);
    w.appendScroll("abc");
    w.setCursorColumn(100);
    // Column 3 is the place behind the last character and the largest one allowed.
    EXPECT_EQ(w.getCursorColumn(), 3);
    w.setCursorColumn(-4);
    EXPECT_EQ(w.getCursorColumn(), 0);
    w.setCursorLine(9); // beyond the last line
    EXPECT_EQ(w.getCursorLine(), 0);
    EXPECT_STREQ(w.getCursorLineText(), "abc");
}

TEST_F(TxtKit, AppendScrollWidensToTheWidestLineAndFollowsTheEnd)
{
    _txtListWnd w(font, true);
    w.lines.setCount(100);
    w.appendScroll(std::string(20, 'x').c_str());
    EXPECT_EQ(w.getScreenWidth(), 160);
    // Without a line break the text continues the line: 30 characters of 8 pixels make 240.
    w.appendScroll(std::string(10, 'y').c_str()); // the same line grows: its width is measured again
    EXPECT_EQ(w.getScreenWidth(), 240);
    w.lines.deleteText(0, 0, 25); // content width never shrinks while a line has text
    w.appendScroll("\n");
    EXPECT_EQ(w.getScreenWidth(), 240);
    // Once no line has text, the next append may bring the width back to 0.
    w.lines.clear();
    w.appendScroll("\n");
    EXPECT_EQ(w.getScreenWidth(), 0);

    for (int i = 0; i < 30; ++i)
        w.appendScroll("line\n");
    // The last line shows with one line of space under it.
    EXPECT_EQ(w.getViewY(), (w.lines.getLastLine() + 2) * 10 - w.getHeight());
}

TEST_F(TxtKit, PainterDrawsColourCodesHighlightAndCursor)
{
    _txtListWnd w(font, false);
    w.setWidth(120);
    w.setHeight(100);
    w.lines.setCount(6);
    w.appendScroll("\\Lbold\n\\xplain\nnormal\n\\dcode");
    w.setHighlight(2);
    w.setShowCursor(true);
    w.setCursorLine(2);
    w.setCursorColumn(1);
    _txtListPainter painter;
    w.setPainter(&painter, false);
    painter.paint();

    std::vector<std::string> texts;
    for (const auto& op : renderer.texts()) {
        texts.push_back(op.text);
        EXPECT_EQ(op.style, 256);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"bold", "plain", "normal", "code"}));

    // Background, the two scroll bars, then the line backgrounds, then the cursor block.
    std::vector<std::pair<int16_t, int32_t>> fills; // style, top
    for (const auto& op : renderer.fills())
        fills.push_back({op.style, op.y1});
    const int32_t top = 1; // border
    // The second bar lies along the bottom: from the last pixel row, 99, the border of 1 and the
    // bar's 5 pixels are taken off, so it starts at 94. The cursor comes last, or the line
    // backgrounds would cover it.
    EXPECT_EQ(fills, (std::vector<std::pair<int16_t, int32_t>>{
                         {0, 0}, {2, top}, {2, 99 - 1 - 5 + 1}, {8, top}, {7, top + 20}, {7, top + 30},
                         {5, top + 20}}));
    const auto cursor = renderer.fills().back();
    // Column 1 starts one character of 8 pixels behind the border.
    EXPECT_EQ(cursor.x1, 1 + 8);
    EXPECT_EQ(cursor.x2, 1 + 8 + 8);
    EXPECT_EQ(cursor.y2, top + 20 + 10 - 2);

    const auto clips = renderer.only(RecordingTxtRenderer::Op::Clip);
    ASSERT_FALSE(clips.empty());
    EXPECT_EQ(clips[0].x1, 1);
    EXPECT_EQ(clips[0].x2, 1 + w.getViewWidth() - 1);
    // Each clip must be undone, or it would go on cutting what is painted next.
    EXPECT_EQ(renderer.only(RecordingTxtRenderer::Op::Unclip).size(), clips.size());
}

TEST_F(TxtKit, NothingIsDrawnOrMeasuredWithoutRendererOrFont)
{
    // The window still has a font, but text can't be measured without a renderer, so appending,
    // scrolling and painting all have to cope with null.
    SetTextRenderer(nullptr);
    _txtListWnd w(font, true);
    w.appendScroll("text\nmore");
    _txtListPainter painter;
    w.setPainter(&painter, false);
    painter.paint();
    w.ensureVisible(1);
    w.setCursorLine(1);
    EXPECT_TRUE(renderer.ops.empty());

    SetTextRenderer(&renderer);
    // Here the renderer is present and the font is missing, the other half of the pair.
    _txtListWnd noFont(nullptr, true);
    const int32_t height = noFont.getScreenHeight();
    noFont.lines.setCount(40); // without a font the content height stays
    EXPECT_EQ(noFont.getScreenHeight(), height);
    noFont.ensureVisible(30);
    // The painter moves to the window without a font, so the last paint works on that one and must
    // return without using the null font.
    noFont.setPainter(&painter, false);
    painter.paint();
}

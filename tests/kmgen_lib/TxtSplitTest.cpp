// Text-window layouts and input: split panes, consoles, the input box and commands.
#include "kmgen_lib/ShellServices.h"
#include "kmgen_lib/_txtSplit.h"
#include "platform/EventSource.h"
#include "support/RecordingTxtRenderer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace km;
using km::test::RecordingTxtRenderer;
namespace pf = platform;

namespace {

// Renderer, modifier keys and the message queue are shared by the whole process. They are reset
// before and after each test, and the renderer is taken out in TearDown, before the member it
// points to is destroyed.
class TxtLayout : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetTextRenderer(&renderer);
        ModifierKeyState = 0;
        pf::ClearWindowMessages();
    }
    void TearDown() override
    {
        SetTextRenderer(nullptr);
        ModifierKeyState = 0;
        pf::ClearWindowMessages();
    }
    RecordingTxtRenderer renderer; // 8 x 10 pixel characters
    CFont* const font = km::test::StandInFont();
};

// Remembers the commands that reach it.
class CommandSink : public _txtInput
{
public:
    // The answer 7 can be told from the 0 of a command that finds no handler.
    int32_t command(const char* text) override
    {
        commands.emplace_back(text);
        return 7;
    }
    std::vector<std::string> commands;
};

// The box is a pane of the split, and the sink is the split's input. A line finished in the box
// therefore travels from the box's own input up to its parent and ends in sink.commands. Box and
// sink are members, so both are passed as not owned.
struct InputBox
{
    explicit InputBox(CFont* font) : box(font, true)
    {
        layout.addPane(&box, 100, false, false);
        layout.setInput(&sink, false);
        // An inactive box leaves its key and character messages unused.
        box.setFlags(TXTF_ACTIVE);
    }
    bool key(int vk) { return box.getInput()->handleMessage(nullptr, pf::kMessageKeyDown, vk, 0); }
    bool type(const char* text)
    {
        bool all = true;
        // The call stands before "&& all", so the remaining characters are still sent after one is
        // refused. The cast keeps characters above 127 from turning negative.
        for (const char* p = text; *p; ++p)
            all = box.getInput()->handleMessage(nullptr, pf::kMessageChar, static_cast<uint8_t>(*p), 0) && all;
        return all;
    }
    // A missing line reads as empty here, since a std::string must not be built from null.
    std::string line(int32_t i) const { return box.lines.getLine(i) ? box.lines.getLine(i) : ""; }

    _txtSplit layout{0, 1};
    CommandSink sink;
    _txtLogWnd box;
};

} // namespace

TEST_F(TxtLayout, PanesShareTheLengthByFixedSizesAndWeights)
{
    // Fixed sizes and spacings are taken off first and the weights share the rest. 100 - 20 - 2
    // leaves 78, so weights 1 and 2 get 26 and 52, starting at 21 and 48. Three equal weights get
    // 33 each and one pixel stays unused. Weights adding to 0 must give length 0, not a division
    // by zero.
    struct Case
    {
        const char* name;
        std::vector<std::pair<int32_t, bool>> panes; // size, fixed
        int16_t spacing;
        std::vector<int32_t> starts, lengths;
    } cases[] = {
        {"fixed and weights 1, 2", {{20, true}, {1, false}, {2, false}}, 1, {0, 21, 48}, {20, 26, 52}},
        {"three equal weights", {{1, false}, {1, false}, {1, false}}, 0, {0, 33, 66}, {33, 33, 33}},
        {"weights adding to nothing", {{10, true}, {0, false}}, 0, {0, 10}, {10, 0}},
    };
    for (int16_t orientation : {1, 0}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (orientation ? " stacked" : " side by side"));
            _txtSplit split(c.spacing, orientation);
            for (const auto& [size, fixed] : c.panes)
                split.addPane(new _txtWnd, size, fixed, true);
            // The panes are added before the split has its place and size, and layout() is not
            // called, so changes through the setters have to reach them without it. The offsets 5
            // and 3 differ so that mixed-up axes would show.
            split.setY(5);
            split.setX(3);
            split.setHeight(100);
            split.setWidth(100);
            for (size_t i = 0; i < c.panes.size(); ++i) {
                const _txtWnd* w = split.getPaneWindow(static_cast<int32_t>(i));
                EXPECT_EQ(w->getParent(), &split);
                if (orientation) {
                    EXPECT_EQ(w->getY() - 5, c.starts[i]);
                    EXPECT_EQ(w->getHeight(), c.lengths[i]);
                    EXPECT_EQ(w->getX(), 3);
                    EXPECT_EQ(w->getWidth(), 100);
                } else {
                    EXPECT_EQ(w->getX() - 3, c.starts[i]);
                    EXPECT_EQ(w->getWidth(), c.lengths[i]);
                    EXPECT_EQ(w->getHeight(), 100);
                }
            }
        }
    }
}

TEST_F(TxtLayout, NestedSplitsFollowAndPaneIndicesAreChecked)
{
    _txtSplit outer(0, 1);
    auto* inner = new _txtSplit(0, 0);
    auto* leaf = new _txtWnd;
    inner->addPane(leaf, 1, false, true);
    outer.addPane(new _txtWnd, 10, true, true);
    outer.addPane(inner, 1, false, true);
    // Indices 5 and -1 name no pane and must be ignored; 2 is one past the last pane and gives
    // null.
    outer.setPane(5, 1, true);
    outer.setPane(-1, 1, true);
    EXPECT_EQ(outer.getPaneWindow(2), nullptr);
    // The size is set on the outer split alone; the leaf two levels down must follow, with 50 - 10
    // = 40 pixels of height below the fixed pane.
    outer.setWidth(60);
    outer.setHeight(50);
    EXPECT_EQ(leaf->getY(), 10);
    EXPECT_EQ(leaf->getHeight(), 40);
    EXPECT_EQ(leaf->getWidth(), 60);
    outer.setPane(0, 30, true);
    outer.layout();
    EXPECT_EQ(leaf->getY(), 30);
}

TEST_F(TxtLayout, ActivationReachesTitleAndAreaAndTheContainerBitStays)
{
    _txtConsoleWnd console(font, true);
    console.setFlags(TXTF_ACTIVE);
    EXPECT_TRUE(console.title.isActive());
    EXPECT_TRUE(console.area.isActive());
    // The container bit is in the mask on purpose: the call must leave it set while it switches
    // off the window and both of its parts.
    console.clearFlags(TXTF_ACTIVE | TXTF_CONTAINER);
    EXPECT_FALSE(console.area.isActive());
    EXPECT_FALSE(console.title.isActive());
    EXPECT_EQ(console.getFlags() & TXTF_CONTAINER, TXTF_CONTAINER);
    EXPECT_EQ(console.getFlags() & TXTF_ACTIVE, 0);
}

TEST_F(TxtLayout, ConsoleShowsTitleOverAreaAndPaintsBoth)
{
    _txtConsoleWnd console(font, true);
    // The title takes one text line of 10 pixels plus 4, and the area gets the rest of the height
    // of 100 below it.
    EXPECT_EQ(console.title.getHeight(), 10 + 4);
    EXPECT_EQ(console.title.getViewHeight(), 10);
    EXPECT_EQ(console.area.getY(), 14);
    EXPECT_EQ(console.area.getHeight(), 100 - 14);
    EXPECT_EQ(console.area.lines.getCount(), 50);
    console.setTitle("first");
    // The second title replaces the first, so "first" must not show up among the painted texts.
    console.setTitle("title");
    console.appendText("hello\nworld");
    console.setFlags(TXTF_ACTIVE);
    console.getPainter()->paint();
    std::vector<std::string> texts;
    for (const auto& op : renderer.texts())
        texts.push_back(op.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"title", "hello", "world"}));
    EXPECT_EQ(renderer.fills().front().style, 1); // the active title

    // Keys reach the area through the frame's dispatcher; key messages count as used.
    console.area.setCursorLine(0);
    EXPECT_TRUE(console.getInput()->handleMessage(nullptr, pf::kMessageKeyDown, pf::VK_DOWN, 0));
    EXPECT_EQ(console.area.getCursorLine(), 1);
    EXPECT_FALSE(console.getInput()->handleMessage(nullptr, pf::kMessageChar, 'a', 0));
    console.clearFlags(TXTF_ACTIVE);
    EXPECT_FALSE(console.getInput()->handleMessage(nullptr, pf::kMessageKeyDown, pf::VK_UP, 0));
    EXPECT_EQ(console.area.getCursorLine(), 1);
}

TEST_F(TxtLayout, ListKeysMoveTheCursorAndCtrlScrollsSideways)
{
    _txtListWnd list(font, false);
    list.lines.setCount(100);
    // Ten lines of 10 pixels, 2 for the borders and 5 for the scroll bar; that is why the page key
    // below moves by 10 lines.
    list.setHeight(100 + 2 + 5);
    // Lines of 100 characters are 800 pixels wide, which leaves room for the sideways step of 128.
    for (int i = 0; i < 60; ++i)
        list.appendScroll((std::string(100, 'w') + "\n").c_str());
    _txtListInput input;
    list.setInput(&input, false);
    auto key = [&](int vk) { return input.handleMessage(nullptr, pf::kMessageKeyDown, vk, 0); };

    EXPECT_FALSE(key(pf::VK_DOWN)); // inactive
    list.setFlags(TXTF_ACTIVE);
    EXPECT_TRUE(key(pf::VK_NEXT));
    EXPECT_EQ(list.getCursorLine(), 10);
    EXPECT_TRUE(key(pf::VK_UP));
    EXPECT_TRUE(key(pf::VK_PRIOR));
    EXPECT_EQ(list.getCursorLine(), 0);
    // The plain sideways key moves the column but is answered as not used; with Ctrl it scrolls
    // the view, leaves the column alone and counts as used.
    EXPECT_FALSE(key(pf::VK_RIGHT));
    EXPECT_EQ(list.getCursorColumn(), 1);
    ModifierKeyState = MODKEY_CTRL;
    const int32_t x = list.getViewX();
    EXPECT_TRUE(key(pf::VK_RIGHT));
    EXPECT_EQ(list.getViewX(), x + 128);
    EXPECT_EQ(list.getCursorColumn(), 1);
    EXPECT_FALSE(input.handleMessage(nullptr, pf::kMessageKeyUp, pf::VK_DOWN, 0));
}

TEST_F(TxtLayout, InputBoxSendsTypedLinesAndKeepsItsHistory)
{
    InputBox in(font);
    EXPECT_TRUE(in.type("ab"));
    // Return sends the last line and adds a new empty one, to which the cursor moves. The sent
    // line stays above it as history.
    EXPECT_TRUE(in.key(pf::VK_RETURN));
    EXPECT_EQ(in.sink.commands, (std::vector<std::string>{"ab"}));
    EXPECT_EQ(in.box.lines.getLastLine(), 1);
    EXPECT_EQ(in.box.getCursorLine(), 1);
    EXPECT_EQ(in.line(1), "");

    EXPECT_TRUE(in.key(pf::VK_RETURN)); // an empty line sends nothing
    EXPECT_EQ(in.sink.commands.size(), 1u);

    EXPECT_TRUE(in.key(pf::VK_UP));
    EXPECT_EQ(in.box.getCursorLine(), 0);
    EXPECT_TRUE(in.type("c")); // editing a history line edits a copy of it
    EXPECT_EQ(in.line(0), "ab");
    EXPECT_EQ(in.line(1), "abc");
    EXPECT_TRUE(in.key(pf::VK_RETURN));
    EXPECT_EQ(in.sink.commands, (std::vector<std::string>{"ab", "abc"}));

    // After a long line the cursor column stands behind the new empty line; typing still works.
    EXPECT_TRUE(in.type("xy"));
    EXPECT_EQ(in.line(in.box.lines.getLastLine()), "xy");
    // The cursor came from column 3 of "abc". It is brought back to the end of the empty line, 0,
    // before typing, and two characters make it 2.
    EXPECT_EQ(in.box.getCursorColumn(), 2);
}

TEST_F(TxtLayout, InputBoxEditKeys)
{
    InputBox in(font);
    EXPECT_TRUE(in.key(pf::VK_BACK)); // column 0 of the typed line: nothing
    EXPECT_EQ(in.line(0), "");
    in.type("abcd");
    EXPECT_TRUE(in.key(pf::VK_HOME));
    // Backspace in column 0 is used up without effect even when the line has text.
    EXPECT_TRUE(in.key(pf::VK_BACK));
    EXPECT_EQ(in.line(0), "abcd");
    EXPECT_TRUE(in.key(pf::VK_DELETE));
    EXPECT_EQ(in.line(0), "bcd");
    EXPECT_TRUE(in.key(pf::VK_END));
    EXPECT_TRUE(in.key(pf::VK_BACK));
    EXPECT_EQ(in.line(0), "bc");
    // The key moves the cursor from 2 to 1 although it is answered as not used, so "X" lands
    // between "b" and "c".
    EXPECT_FALSE(in.key(pf::VK_LEFT));
    in.type("X");
    EXPECT_EQ(in.line(0), "bXc");

    // A character without glyph is swallowed, a space is not.
    EXPECT_TRUE(in.type("\x01"));
    EXPECT_TRUE(in.type(" "));
    EXPECT_EQ(in.line(0), "bX c");

    // Other keys are translated into characters by the window layer.
    EXPECT_TRUE(in.key(pf::VK_TAB));
    pf::WindowMessage m;
    ASSERT_TRUE(pf::PeekWindowMessage(m));
    EXPECT_EQ(m.message, pf::kMessageChar);
    EXPECT_EQ(m.wParam, uintptr_t(pf::VK_TAB));
    EXPECT_FALSE(in.key(0x41)); // no text from the window layer: the list keys, unused

    in.box.clearFlags(TXTF_ACTIVE);
    EXPECT_FALSE(in.type("z"));
    EXPECT_EQ(in.line(0), "bX c");
}

TEST_F(TxtLayout, TypedLinesOfAnyLengthReachTheCommandWhole)
{
    InputBox in(font);
    // The text is longer than the kMaxPiece characters a line can hold. It is cut there while
    // typing, and the command must get all that was kept.
    const std::string longLine(20000, 'q');
    in.type(longLine.c_str());
    in.key(pf::VK_RETURN);
    ASSERT_EQ(in.sink.commands.size(), 1u);
    EXPECT_EQ(in.sink.commands[0].size(), size_t(_txtLines::kMaxPiece));
}

TEST_F(TxtLayout, HistoryKeepsTheLastNineLines)
{
    InputBox in(font);
    for (int i = 0; i < 12; ++i) {
        in.type(std::to_string(i).c_str());
        in.key(pf::VK_RETURN);
    }
    EXPECT_EQ(in.box.lines.getCount(), 10);
    EXPECT_EQ(in.line(0), "3");
    EXPECT_EQ(in.line(8), "11");
    EXPECT_EQ(in.line(9), "");
}

TEST_F(TxtLayout, CommandsTravelUpToTheFirstAncestorWithAHandler)
{
    _txtSplit top(0, 1);
    CommandSink sink;
    top.setInput(&sink, false);
    // The middle split has no input of its own and must be passed over on the way from the leaf to
    // the top.
    auto* middle = new _txtSplit(0, 1);
    auto* leaf = new _txtListWnd(font, false);
    middle->addPane(leaf, 1, false, true);
    top.addPane(middle, 1, false, true);
    _txtListInput leafInput;
    leaf->setInput(&leafInput, false);
    // The handler's answer comes back to the caller unchanged.
    EXPECT_EQ(leafInput.command("go"), 7);
    EXPECT_EQ(sink.commands, (std::vector<std::string>{"go"}));
    _txtInput orphan;
    // An input that belongs to no window has no ancestor to ask, so the command is dropped and
    // answered with 0.
    EXPECT_EQ(orphan.command("lost"), 0);
}

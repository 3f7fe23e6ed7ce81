// The input box: editing by characters and keys with the Shift selection and the clipboard, the
// focus rules, Enter and its action, and drawing with the cursor and a scrolled text.
#include "WidgetTestSupport.h"

#include "gui/ButtonWidget.h"
#include "gui/GuiPanel.h"
#include "gui/InputBoxWidget.h"
#include "kmgen_lib/SysHelpers.h"

#include <cstring>
#include <string>
#include <vector>

using guitest::Ev;
using km::CInputBoxWidget;

namespace {

constexpr int32_t kShift = km::kGuiModShift, kCtrl = km::kGuiModCtrl;

km::GuiEvent Ch(int32_t c, int32_t mods = 0)
{
    return Ev(km::kGuiCharacter, c, 0, mods);
}
km::GuiEvent Key(int32_t k, int32_t mods = 0)
{
    return Ev(km::kGuiKeyDown, k, 0, mods);
}

std::string Clipboard()
{
    const char* text = km::ClipboardGetText();
    return text ? text : "";
}

class InputBox : public guitest::WidgetTest
{
protected:
    // A box with its background, hover, both cursor phases and the selection as rects.
    static void AddLayers(CInputBoxWidget& box)
    {
        box.addGfxElement(guitest::RectGfx(0), 0);
        box.addGfxElement(guitest::RectGfx(1), 1);
        box.addGfxElement(guitest::RectGfx(0, 2), 2);
        box.addGfxElement(guitest::RectGfx(0, 1), 3);
        box.addGfxElement(guitest::RectGfx(0, 1), 4);
    }
};

} // namespace

TEST_F(InputBox, EditingFollowsCharactersAndKeys)
{
    const int32_t left = CInputBoxWidget::kKeyLeft, right = CInputBoxWidget::kKeyRight;
    const int32_t home = CInputBoxWidget::kKeyHome, end = CInputBoxWidget::kKeyEnd;
    struct Case
    {
        const char* what;
        const char* text;
        int16_t maxLength;
        int32_t cursor;
        std::vector<km::GuiEvent> events;
        std::string wantText;
        int32_t wantCursor, wantStart, wantEnd;
        std::string wantClipboard = "keep";
        bool upper = false;
    };
    const Case cases[] = {
        {"full at the maximum length", "abcde", 5, 5, {Ch('f')}, "abcde", 5, 0, 0},
        {"Shift+Left twice", "abcde", 20, 5, {Key(left, kShift), Key(left, kShift)}, "abcde", 3, 3, 5},
        {"a letter over a selection only deletes it",
         "abcde", 20, 5, {Key(left, kShift), Key(left, kShift), Ch('x')}, "abc", 3, -1, -1},
        {"Shift+Home from 3", "abcde", 20, 3, {Key(home, kShift)}, "abcde", 0, 0, 3},
        {"Shift+End, then Shift+Left shrinks from the end",
         "abcde", 20, 1, {Key(end, kShift), Key(left, kShift)}, "abcde", 4, 1, 4},
        {"back to the anchor selects nothing", "abcde", 20, 2, {Key(right, kShift), Key(left, kShift)}, "abcde", 2, 2, 2},
        {"Shift+Left at the start selects nothing", "abcde", 20, 0, {Key(left, kShift)}, "abcde", 0, 0, 0},
        {"the Ctrl key itself clears the selection", "abcde", 20, 5, {Key(left, kShift), Key(17, 0), Ch(3, kCtrl)}, "abcde", 4, -1, -1},
        {"Ctrl+C with nothing selected", "abcde", 20, 5, {Ch(3, kCtrl)}, "abcde", 5, 0, 0},
        {"Ctrl+C while Shift still holds the selection",
         "abcde", 20, 2, {Key(home, kShift), Key(17, kShift), Ch(3, kCtrl | kShift)}, "abcde", 0, -1, -1, "ab"},
        {"Ctrl+X cuts", "abcde", 20, 5, {Key(left, kShift), Key(17, kShift), Ch(24, kCtrl | kShift)}, "abcd", 4, -1, -1, "e"},
        {"3 and 24 without Ctrl are control characters", "abcde", 20, 5, {Key(left, kShift), Ch(3), Ch(24)}, "abcde", 4, 4, 5},
        {"backspace before the cursor, then over a selection",
         "abcde", 20, 5, {Ch(8), Key(left, kShift), Ch(8)}, "abc", 3, -1, -1},
        {"backspace at the start", "abc", 20, 0, {Ch(8)}, "abc", 0, 0, 0},
        {"delete at the cursor", "abcde", 20, 0, {Key(CInputBoxWidget::kKeyDelete)}, "bcde", 0, -1, -1},
        {"moves", "abcde", 20, 2, {Key(home), Key(right), Key(right), Key(end), Key(left), Key(right), Key(right)}, "abcde", 5, -1, -1},
        {"up and down", "abcde", 20, 2, {Key(CInputBoxWidget::kKeyDown), Key(CInputBoxWidget::kKeyUp)}, "abcde", 0, -1, -1},
        {"control characters and the upper code page",
         "ab", 20, 2, {Ch(1), Ch(9), Ch(27), Ch(0x80), Ch(0xE9), Ch(0xFF), Ch(-23)}, "ab", 2, 0, 0},
        {"printable characters up to 127", "ab", 20, 1, {Ch(' '), Ch('~'), Ch(127)}, "a ~\x7f" "b", 4, 0, 0},
        {"upper case", "ab", 20, 2, {Ch('c'), Ch('1')}, "abC1", 4, 0, 0, "keep", true},
        {"a maximum of 0 takes nothing", "abc", 0, 0, {Ch('a')}, "", 0, 0, 0},
        {"a negative maximum takes nothing", "abc", -3, 0, {Ch('a')}, "", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(km::ClipboardSetText("keep"), 0);
        CInputBoxWidget box(0, 0, 200, 20, "in", c.text, c.maxLength);
        box.bUpperCase = c.upper;
        box.lCursor = c.cursor;
        km::g_gui.pFocusedInputBox = &box;
        for (const km::GuiEvent& e : c.events)
            box.handleEvent(e);
        EXPECT_EQ(box.text(), c.wantText);
        EXPECT_EQ(box.lCursor, c.wantCursor);
        EXPECT_EQ(box.lSelStart, c.wantStart);
        EXPECT_EQ(box.lSelEnd, c.wantEnd);
        EXPECT_EQ(Clipboard(), c.wantClipboard);
    }
}

TEST_F(InputBox, SelectionAnchorsAndTheSelectedText)
{
    CInputBoxWidget box(0, 0, 200, 20, "in", "abcde", 20);
    km::g_gui.pFocusedInputBox = &box;
    box.lCursor = 3;
    box.handleEvent(Key(CInputBoxWidget::kKeyHome, kShift));
    EXPECT_EQ(box.lSelAnchor, 3);
    EXPECT_EQ(box.getSelectedText(), "abc");
    // Moving right inside the selection shrinks it from the start.
    box.handleEvent(Key(CInputBoxWidget::kKeyRight, kShift));
    EXPECT_EQ(box.getSelectedText(), "bc");
    box.handleEvent(Key(CInputBoxWidget::kKeyEnd, kShift));
    EXPECT_EQ(box.getSelectedText(), "de");
}

TEST_F(InputBox, SetTextCutsAndKeepsEveryIndexInsideTheText)
{
    CInputBoxWidget box(0, 0, 200, 20, "in", "abcdefg", 5);
    EXPECT_EQ(box.text(), "abcde");
    box.lCursor = 5;
    box.setText("vwxyz12");
    EXPECT_EQ(box.text(), "vwxyz");
    EXPECT_EQ(box.lCursor, 5);
    box.lCursor = 4;
    box.setText("ab");
    EXPECT_EQ(box.lCursor, 2);
    box.setText(nullptr);
    EXPECT_EQ(box.text(), "ab");

    // A selection made on a longer text reads and deletes only what is left of it.
    box.setText("abcde");
    box.lSelAnchor = 3;
    box.lSelStart = 3;
    box.lSelEnd = 5;
    box.lCursor = 3;
    box.setText("abcd");
    EXPECT_EQ(box.getSelectedText(), "d");
    box.setText("ab");
    EXPECT_EQ(box.getSelectedText(), "");
    box.deleteSelection();
    EXPECT_EQ(box.text(), "ab");
    km::g_gui.pFocusedInputBox = &box;
    box.handleEvent(Ch('c'));
    box.handleEvent(Key(CInputBoxWidget::kKeyLeft, kShift));
    EXPECT_EQ(box.text(), "abc");
    EXPECT_EQ(box.getSelectedText(), "c");
    // A cursor moved outside the text by hand is put back before it is used.
    box.lCursor = 40;
    box.handleEvent(Key(CInputBoxWidget::kKeyLeft));
    EXPECT_EQ(box.lCursor, 2);
}

TEST_F(InputBox, FocusMovesByClicksPressesEnterAndTab)
{
    CInputBoxWidget box(0, 0, 100, 20, "a", "first", 20);
    box.layout(nullptr);
    // Characters and keys reach only the focused box.
    EXPECT_TRUE(box.handleEvent(Ch('x')));
    EXPECT_EQ(box.text(), "first");

    box.handleEvent(Ev(km::kGuiButtonDown, 5, 5));
    box.handleEvent(Ev(km::kGuiButtonUp, 5, 5));
    EXPECT_EQ(km::g_gui.pFocusedInputBox, &box);
    EXPECT_EQ(guitest::RecordedSounds(), std::vector<int32_t>{km::kGuiSoundClick});
    // The box keeps the cursor it had.
    EXPECT_FALSE(box.handleEvent(Ch('!')));
    EXPECT_EQ(box.text(), "!first");

    // A press elsewhere takes the focus, keep focus or not.
    box.bKeepFocus = true;
    box.lCursor = 1;
    box.handleEvent(Key(CInputBoxWidget::kKeyRight, kShift));
    box.handleEvent(Ev(km::kGuiButtonDown, 300, 5));
    EXPECT_EQ(km::g_gui.pFocusedInputBox, nullptr);
    EXPECT_EQ(box.lCursor, 6);
    EXPECT_EQ(box.lSelStart, -1);

    // Enter gives the focus up and puts the cursor at the end, unless the box keeps it.
    km::g_gui.pFocusedInputBox = &box;
    box.lCursor = 2;
    box.handleEvent(Ch(13));
    EXPECT_EQ(km::g_gui.pFocusedInputBox, &box);
    EXPECT_EQ(box.lCursor, 2);
    box.bKeepFocus = false;
    box.handleEvent(Ch(13));
    EXPECT_EQ(km::g_gui.pFocusedInputBox, nullptr);
    EXPECT_EQ(box.lCursor, 6);
}

TEST_F(InputBox, ClickingIntoASecondBox)
{
    auto* panel = new km::CGuiPanel("p", 0, 0, 400, 100);
    std::unique_ptr<km::CGuiPanel> owner(panel);
    auto* first = new CInputBoxWidget(0, 0, 100, 20, "first", "hello", 20);
    auto* second = new CInputBoxWidget(0, 40, 100, 20, "second", "world", 20);
    panel->addChild(first);
    panel->addChild(second);
    panel->layoutTree(nullptr);
    km::g_gui.pFocusedInputBox = first;
    first->lCursor = 2;
    first->handleEvent(Key(CInputBoxWidget::kKeyRight, kShift));
    second->lCursor = 1;
    second->lSelAnchor = second->lSelStart = 1;
    second->lSelEnd = 3;

    // The press already takes the focus from the first box, so the second keeps its cursor and
    // selection.
    panel->handleEvent(Ev(km::kGuiButtonDown, 10, 45));
    EXPECT_EQ(km::g_gui.pFocusedInputBox, nullptr);
    EXPECT_EQ(first->lCursor, 5);
    EXPECT_EQ(first->lSelStart, -1);
    panel->handleEvent(Ev(km::kGuiButtonUp, 10, 45));
    EXPECT_EQ(km::g_gui.pFocusedInputBox, second);
    EXPECT_EQ(second->lCursor, 1);
    EXPECT_EQ(second->getSelectedText(), "or");

    // When the press never reached the focused box, the click tells it that the focus went and
    // starts the clicked box afresh at the end of its text.
    first->lCursor = 1;
    second->handleEvent(Ev(km::kGuiButtonDown, 10, 45));
    km::g_gui.pFocusedInputBox = first;
    second->handleEvent(Ev(km::kGuiButtonUp, 10, 45));
    EXPECT_EQ(km::g_gui.pFocusedInputBox, second);
    EXPECT_EQ(first->lCursor, 1);
    EXPECT_EQ(second->lCursor, 5);
    EXPECT_EQ(second->lSelStart, -1);
}

TEST_F(InputBox, TabWalksThreeBoxesOfAPanel)
{
    km::CGuiPanel panel("p", 0, 0, 400, 300);
    CInputBoxWidget* boxes[3];
    for (int i = 0; i < 3; ++i) {
        boxes[i] = new CInputBoxWidget(0, static_cast<int16_t>(i * 30), 100, 20, "b", "", 20);
        panel.addChild(boxes[i]);
    }
    km::g_gui.pFocusedInputBox = boxes[0];
    std::vector<km::CGuiElement*> visited;
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(panel.focusNextInputBox());
        visited.push_back(km::g_gui.pFocusedInputBox);
    }
    EXPECT_EQ(visited, (std::vector<km::CGuiElement*>{boxes[2], boxes[1], boxes[0]}));
}

TEST_F(InputBox, EnterRunsItsActionWhichMayDeleteTheBox)
{
    StartMenuScript();
    auto* box = new CInputBoxWidget(0, 0, 100, 20, "in", "name", 20);
    box->bKeepFocus = true;
    box->setAction(km::kEventTextEnter, "print(\"entered\");");
    km::g_gui.pFocusedInputBox = box;
    box->lCursor = 2;
    EXPECT_FALSE(box->handleEvent(Ch(13)));
    EXPECT_EQ(printed, "entered");
    EXPECT_EQ(km::g_gui.pFocusedInputBox, box);
    EXPECT_EQ(box->lCursor, 2);

    // Deleting the focused box clears the focus; the event ends without touching it.
    box->setAction(km::kEventTextEnter, "hook();");
    guitest::Hook() = [&] { delete box; };
    EXPECT_FALSE(box->handleEvent(Ch(13)));
    EXPECT_EQ(km::g_gui.pFocusedInputBox, nullptr);
}

TEST_F(InputBox, DrawingScrollsTheTextToKeepTheCursorInside)
{
    CInputBoxWidget box(0, 0, 100, 20, "in", "abcdefghijklmnop", 40);
    box.font.iId = 4;
    AddLayers(box);
    km::g_gui.pFocusedInputBox = &box;
    box.lCursor = 16;
    box.draw(nullptr);
    // 16 characters end at 132; the text moves 40 left so the cursor stands at 92.
    EXPECT_EQ(Lines("clip"), (std::vector<std::string>{"clip 4,0 96x20", "clip pop"}));
    EXPECT_EQ(canvas.drawn(), (std::vector<std::string>{"rect 0,0,100,20", "rect 92,0,93,20",
                                                       "text 'abcdefghijklmnop' at -36,0"}));

    // The cursor blinks on the shared timer: 400 ms in layer 3, then 400 in layer 2.
    km::g_gui.lFrameTime = 300;
    std::vector<std::string> cursors;
    for (int i = 0; i < 4; ++i) {
        canvas.lines.clear();
        box.draw(nullptr);
        cursors.push_back(canvas.drawn()[1]);
    }
    EXPECT_EQ(cursors, (std::vector<std::string>{"rect 92,0,93,20", "rect 92,0,93,20", "rect 92,0,94,20",
                                                 "rect 92,0,93,20"}));

    // A selection: its rect takes the selection's width, placed under the selected bytes.
    canvas.lines.clear();
    km::g_gui.lCursorBlinkTimer = 0;
    box.setText("abcde");
    box.lCursor = 1;
    box.lSelAnchor = box.lSelStart = 1;
    box.lSelEnd = 3;
    box.draw(nullptr);
    EXPECT_EQ(canvas.drawn(), (std::vector<std::string>{"rect 0,0,100,20", "rect 12,0,28,20", "rect 12,0,13,20",
                                                       "text 'abcde' at 4,0"}));

    // Unfocused and hovered: the hover background, no cursor, the text unscrolled.
    canvas.lines.clear();
    km::g_gui.pFocusedInputBox = nullptr;
    box.bHovered = true;
    box.draw(nullptr);
    EXPECT_EQ(canvas.drawn(), (std::vector<std::string>{"rect -1,-1,101,21", "text 'abcde' at 4,0"}));
    EXPECT_EQ(canvas.clipDepth, 0);
}

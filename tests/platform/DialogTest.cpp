// The dialog model with its modal loop, stale handles, lists, keys and both front-ends.
#include "platform/dialog/Dialog.h"
#include "platform/dialog/DialogFrontEnds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace platform;

namespace {

constexpr int kTestDialog = 9001;
constexpr int kListDialog = 9002;

// Item 1 is the default button and item 11 starts hidden, so that the Go command has something to
// hide and something to show. The second template holds one item of each list kind, which lets a
// test call a list function on the wrong kind.
void RegisterTestTemplates()
{
    DialogTemplate t;
    t.id = kTestDialog;
    t.caption = "Test";
    t.width = 200;
    t.height = 100;
    t.items = {
        {1, DialogItemKind::PushButton, "Go", 0, 0, 50, 14, ItemDefaultButton},
        {2, DialogItemKind::PushButton, "Cancel", 60, 0, 50, 14, 0},
        {10, DialogItemKind::Edit, "", 0, 20, 200, 30, ItemMultiLine | ItemReadOnly},
        {11, DialogItemKind::ProgressBar, "", 0, 60, 200, 10, ItemHidden},
        {12, DialogItemKind::CheckBox, "Fast", 0, 80, 50, 10, 0},
        {-1, DialogItemKind::Bitmap, "", 150, 50, 40, 40, 0},
    };
    RegisterDialogTemplate(t);
    DialogTemplate l;
    l.id = kListDialog;
    l.caption = "Lists";
    l.items = {
        {20, DialogItemKind::ListBox, "", 0, 0, 10, 10, 0},
        {21, DialogItemKind::ListView, "", 0, 0, 10, 10, 0},
        {22, DialogItemKind::TreeView, "", 0, 0, 10, 10, 0},
    };
    RegisterDialogTemplate(l);
}

// A procedure that fills its texts on init, shows progress on Go and ends on Cancel unless told not to.
struct Script
{
    // Static, because the dialog takes a plain function with no object behind it. The values would
    // carry over from test to test, so SetUp resets them.
    static inline bool ignoreCancel = false;
    static inline std::vector<int> commands;
    // Keeps the handle after its dialog has ended, which gives a test a stale handle to try.
    static inline DialogHandle seen = nullptr;

    static intptr_t Proc(DialogHandle dialog, uint32_t message, uintptr_t wParam, intptr_t lParam)
    {
        seen = dialog;
        if (message == kDialogInit) {
            // On init lParam is the value handed to RunModalDialog or CreateModelessDialog. It is
            // read as a C string here, so whoever opens kTestDialog with this procedure must pass
            // a string.
            SetDialogItemText(dialog, 10, reinterpret_cast<const char*>(lParam));
        } else if (message == kDialogCommand) {
            commands.push_back(static_cast<int>(wParam));
            // Go hides its own button, so it cannot be pressed again, and renames button 2 to OK.
            // The id stays 2, so OK still arrives as kDialogIdCancel below.
            if (wParam == 1) {
                SetDialogItemVisible(dialog, 1, false);
                SetDialogItemVisible(dialog, 11, true);
                SetDialogItemPosition(dialog, 11, 150);
                SetDialogItemText(dialog, 2, "OK");
            } else if (wParam == kDialogIdCancel && !ignoreCancel) {
                // The 7 comes back as the result of RunModalDialog and tells a regular end from
                // the -1 of a forced close.
                EndDialog(dialog, 7);
            }
        }
        return 0;
    }
};

class Dialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterTestTemplates();
        Script::ignoreCancel = false;
        Script::commands.clear();
        Script::seen = nullptr;
    }
    // The automatic front-end's log callback captures the fixture, so the front-end must be let go
    // before the fixture is destroyed.
    void TearDown() override { SetDialogFrontEnd(nullptr); }

    // Installs an automatic front-end that makes the given presses in order and logs into m_log.
    // The tests read m_log once the dialog has run.
    std::vector<std::string> useAuto(std::vector<std::string> presses)
    {
        m_log.clear();
        SetDialogFrontEnd(std::make_shared<AutoDialogFrontEnd>(
            std::move(presses), [this](const std::string& l) { m_log.push_back(l); }));
        return m_log;
    }
    std::vector<std::string> m_log;
};

// The rewind is needed for more than the position: a C stream that was written to must be
// repositioned or flushed before it is read.
std::string ReadAll(std::FILE* f)
{
    std::rewind(f);
    std::string out;
    char buffer[256];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        out.append(buffer, n);
    return out;
}

// Returns a stream that delivers the text and then end of input, like a console whose input was
// redirected. The caller closes it.
std::FILE* InputOf(const std::string& text)
{
    std::FILE* f = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), f);
    std::rewind(f);
    return f;
}

} // namespace

TEST_F(Dialogs, AutomaticFrontEndLogsEveryChangeAndPressesByTextOrId)
{
    // The first press finds Go by its text without regard to case. The second goes by id, which
    // still works after the button has been renamed to OK.
    useAuto({"go", "2"});
    const intptr_t result =
        RunModalDialog(kTestDialog, Script::Proc, reinterpret_cast<intptr_t>("line 1\r\nline 2"));
    EXPECT_EQ(result, 7);
    EXPECT_EQ(Script::commands, (std::vector<int>{1, 2}));
    // Opening logs the starting state, then each change follows the press that caused it. The line
    // break in item 10 is written as a backslash and an n, which keeps one entry on one line. The
    // procedure asks for progress 150, which is limited to 100.
    const std::vector<std::string> expected = {
        "open 9001 \"Test\"",
        "item 1 text \"Go\"",
        "item 2 text \"Cancel\"",
        "item 10 text \"line 1\\nline 2\"",
        "item 11 hidden",
        "item 12 text \"Fast\"",
        "press 1 \"Go\"",
        "item 1 hidden",
        "item 11 shown",
        "item 11 progress 100",
        "item 2 text \"OK\"",
        "press 2 \"OK\"",
        "end 9001 7",
    };
    EXPECT_EQ(m_log, expected);
}

TEST_F(Dialogs, UsedUpPressesCancelThenCloseADialogThatIgnoresCancel)
{
    Script::ignoreCancel = true;
    useAuto({"Nope"}); // names no button: pressed as Cancel
    EXPECT_EQ(RunModalDialog(kTestDialog, Script::Proc, reinterpret_cast<intptr_t>("")), -1);
    // Two Cancels: one in place of the unknown name, one because the presses are used up. As the
    // procedure ignores both, the dialog is closed with -1 instead of waiting without end.
    EXPECT_EQ(Script::commands, (std::vector<int>{2, 2}));
    ASSERT_GE(m_log.size(), 3u);
    EXPECT_EQ(m_log[m_log.size() - 4], "no button \"Nope\", cancel");
    EXPECT_EQ(m_log[m_log.size() - 3], "cancel");
    EXPECT_EQ(m_log[m_log.size() - 2], "close");
    EXPECT_EQ(m_log.back(), "end 9001 -1");
}

TEST_F(Dialogs, HiddenOrDisabledButtonsCannotBePressedAndCheckBoxesToggle)
{
    // Pressing Fast flips the check box and also sends its id 12 as a command. The last entry is
    // not reached, because the dialog has ended by then.
    useAuto({"Fast", "Go", "Go", "Cancel"});
    EXPECT_EQ(RunModalDialog(kTestDialog, Script::Proc, reinterpret_cast<intptr_t>("")), 7);
    // The second "Go" found the button hidden and pressed Cancel, which ended the dialog.
    EXPECT_EQ(Script::commands, (std::vector<int>{12, 1, 2}));
    auto logged = [this](const std::string& line) {
        return std::find(m_log.begin(), m_log.end(), line) != m_log.end();
    };
    EXPECT_TRUE(logged("item 12 check 1"));
    EXPECT_TRUE(logged("no button \"Go\", cancel"));
    EXPECT_EQ(RunModalDialog(4242, Script::Proc, 0), -1); // unknown template
}

TEST_F(Dialogs, ClosedDialogsIgnoreEveryCallAndAreNeverReused)
{
    // One press only: after the check box the list is used up, so Cancel ends the dialog and
    // leaves a dead handle in Script::seen.
    useAuto({"Fast"});
    RunModalDialog(kTestDialog, Script::Proc, reinterpret_cast<intptr_t>(""));
    const DialogHandle stale = Script::seen;
    ASSERT_NE(stale, nullptr);
    EXPECT_FALSE(IsDialogAlive(stale));
    // A dead handle gives a null item, so code that may run after the end has to test the pointer
    // before using it.
    EXPECT_EQ(FindDialogItem(stale, 10), nullptr);
    SetDialogItemText(stale, 10, "ignored");
    SetDialogItemVisible(stale, 1, false);
    // The command must not reach the procedure; the list checked next still holds just the two
    // from the dialog's lifetime.
    EXPECT_EQ(SendDialogMessage(stale, kDialogCommand, 1, 0), 0);
    EXPECT_TRUE(Script::commands.size() == 2u && Script::commands[0] == 12); // the check box, then Cancel

    const DialogHandle modeless =
        CreateModelessDialog(kTestDialog, Script::Proc, reinterpret_cast<intptr_t>("x"));
    ASSERT_NE(modeless, nullptr);
    // If the new dialog got the old handle value, every stale handle would suddenly act on it.
    EXPECT_NE(modeless, stale);
    EXPECT_EQ(FindDialogItem(modeless, 10)->text, "x");
    EndDialog(modeless, 0);
    EXPECT_FALSE(IsDialogAlive(modeless));
}

TEST_F(Dialogs, KeysAndPostedMessagesReachTheirDialog)
{
    useAuto({});
    const DialogHandle d = CreateModelessDialog(kTestDialog, Script::Proc, reinterpret_cast<intptr_t>(""));
    // A key aimed at something other than the dialog is left to the caller, hence false. Aimed at
    // the dialog, even a letter that triggers nothing counts as handled.
    EXPECT_FALSE(HandleDialogKey(d, nullptr, kDialogKeyDown, kVirtualKeyReturn));
    EXPECT_TRUE(HandleDialogKey(d, d, kDialogKeyDown, 'A'));
    EXPECT_TRUE(HandleDialogKey(d, d, kDialogKeyDown, kVirtualKeyReturn)); // Go: hides itself
    // A hidden button no longer counts as the default; 0 means there is none.
    EXPECT_EQ(GetDefaultButtonId(d), 0);
    EXPECT_TRUE(HandleDialogKey(d, d, kDialogKeyDown, kVirtualKeyReturn)); // no default button left
    // The second Return was taken by the dialog but ran no command.
    EXPECT_EQ(Script::commands, (std::vector<int>{1}));

    // Posting only queues the command, so the dialog lives on until the dispatch delivers Cancel
    // to the procedure, which ends it.
    PostDialogMessage(d, kDialogCommand, kDialogIdCancel, 0);
    EXPECT_TRUE(IsDialogAlive(d));
    DispatchPostedDialogMessages();
    EXPECT_FALSE(IsDialogAlive(d));
    PostDialogMessage(d, kDialogCommand, 1, 0); // dead: dropped
    DispatchPostedDialogMessages();
    EXPECT_EQ(Script::commands, (std::vector<int>{1, 2}));
}

TEST_F(Dialogs, ListsRefuseIndicesOutsideTheirRows)
{
    useAuto({});
    const DialogHandle d = CreateModelessDialog(kListDialog, nullptr, 0);
    EXPECT_EQ(DialogListAdd(d, 20, "b"), 0);
    // Inserting at 0 pushes b to index 1. The return value is the index the new entry got, or -1
    // when the position is outside the list, as 5 is for two entries.
    EXPECT_EQ(DialogListInsert(d, 20, 0, "a"), 0);
    EXPECT_EQ(DialogListInsert(d, 20, 5, "x"), -1);
    EXPECT_TRUE(DialogListSelect(d, 20, 1));
    EXPECT_FALSE(DialogListSelect(d, 20, 2));
    EXPECT_EQ(DialogListInsert(d, 20, 0, "0"), 0); // the selection follows its row
    // The selected entry b moved from 1 to 2 when a new first entry came in; a fixed index would
    // now point to a.
    EXPECT_EQ(FindDialogItem(d, 20)->selection, 2);
    EXPECT_EQ(DialogListAdd(d, 21, "not a list box"), -1);

    EXPECT_EQ(DialogListViewInsertColumn(d, 21, 0, "name", 50), 0);
    EXPECT_EQ(DialogListViewAddRow(d, 21, "r0", 5), 0);
    EXPECT_EQ(DialogListViewAddRow(d, 21, "r1", 6), 1);
    // Only one column was inserted, yet cell 2 can be set: the row grows as needed and the skipped
    // cell 1 stays empty. A missing row, in contrast, is refused.
    EXPECT_TRUE(DialogListViewSetCell(d, 21, 1, 2, "c2"));
    EXPECT_FALSE(DialogListViewSetCell(d, 21, 2, 0, "no row"));
    // Row 1 moves up to index 0 and takes its param and cells along, so a row index kept from
    // before the deletion is out of date.
    EXPECT_TRUE(DialogListViewDeleteRow(d, 21, 0));
    const DialogItem* view = FindDialogItem(d, 21);
    ASSERT_EQ(view->rows.size(), 1u);
    EXPECT_EQ(view->rows[0].param, 6);
    EXPECT_EQ(view->rows[0].cells, (std::vector<std::string>{"r1", "", "c2"}));
    EXPECT_EQ(DialogTreeAddRoot(d, 22, "root"), 0);
    EXPECT_EQ(DialogTreeAddRoot(d, 21, "no tree"), -1);
    EndDialog(d, 0);
}

TEST_F(Dialogs, ConsoleShowsTextsAndTakesNumbersTextsEnterAndEndOfInput)
{
    struct Case
    {
        std::string input;
        std::vector<int> commands;
        intptr_t result;
    };
    // A typed number is a place in the list of what can be pressed now, not an item id. Once Go
    // has hidden itself, OK moves up to [1], so an empty line and then 1 give the commands 1 and
    // 2. The 9 matches no place and sends no command.
    const Case cases[] = {
        {"\n1\n", {1, 2}, 7},    // Enter presses the default button; then [1] is OK
        {"9\ncancel\n", {2}, 7}, // out of range, then by text
        {"", {2}, 7},            // end of input: Cancel
        {"go\n", {1, 2}, 7},     // after the input ends Cancel still ends it
    };
    for (const Case& c : cases) {
        Script::commands.clear();
        std::FILE* in = InputOf(c.input);
        std::FILE* out = std::tmpfile();
        SetDialogFrontEnd(std::make_shared<ConsoleDialogFrontEnd>(in, out));
        EXPECT_EQ(RunModalDialog(kTestDialog, Script::Proc, reinterpret_cast<intptr_t>("Hello\r\nthere")),
                  c.result)
            << c.input;
        EXPECT_EQ(Script::commands, c.commands) << c.input;
        const std::string shown = ReadAll(out);
        EXPECT_NE(shown.find("=== Test ==="), std::string::npos);
        EXPECT_NE(shown.find("Hello\nthere\n"), std::string::npos);
        // The first list marks the default button with (Enter) and shows the state of the check
        // box. The hidden progress bar gets no number.
        EXPECT_NE(shown.find("[1] Go (Enter)  [2] Cancel  [3] Fast (off)"), std::string::npos) << shown;
        std::fclose(in);
        std::fclose(out);
    }
    // Once the input has ended a dialog that ignores Cancel is closed.
    Script::ignoreCancel = true;
    Script::commands.clear();
    std::FILE* in = InputOf("");
    std::FILE* out = std::tmpfile();
    SetDialogFrontEnd(std::make_shared<ConsoleDialogFrontEnd>(in, out));
    EXPECT_EQ(RunModalDialog(kTestDialog, Script::Proc, reinterpret_cast<intptr_t>("")), -1);
    // One Cancel is sent at the end of input; if the dialog is still open after it, it is closed
    // with -1, since no further answer can come.
    EXPECT_EQ(Script::commands, (std::vector<int>{2}));
    std::fclose(in);
    std::fclose(out);
}

TEST_F(Dialogs, ConsolePrintsEachNewProgressOnce)
{
    // After Go only OK and Fast are left, so 2 is the check box, which does not touch the
    // progress. The end of input then cancels the dialog.
    std::FILE* in = InputOf("1\n2\n");
    std::FILE* out = std::tmpfile();
    SetDialogFrontEnd(std::make_shared<ConsoleDialogFrontEnd>(in, out));
    RunModalDialog(kTestDialog, Script::Proc, reinterpret_cast<intptr_t>(""));
    const std::string shown = ReadAll(out);
    const size_t first = shown.find("progress: 100 %");
    ASSERT_NE(first, std::string::npos) << shown;
    // A second match would mean that an unchanged value was printed again.
    EXPECT_EQ(shown.find("progress: 100 %", first + 1), std::string::npos);
    // Shown at 0 by Go, then set to 100.
    EXPECT_LT(shown.find("progress: 0 %"), first);
    std::fclose(in);
    std::fclose(out);
}

TEST(DialogPressList, SplitsAtCommasAndTrims)
{
    // Blanks around a name are cut off, and the empty piece between two commas is dropped instead
    // of becoming a press without a name.
    EXPECT_EQ(SplitPressList(" Proceed, OK ,,2"), (std::vector<std::string>{"Proceed", "OK", "2"}));
    EXPECT_TRUE(SplitPressList("").empty());
}

TEST(DialogMenus, ItemsAreEnabledUntilGreyed)
{
    MenuHandle menu = CreateMenuModel();
    // Nothing has been said about item 5 yet: an id the menu has not been told about counts as
    // enabled.
    EXPECT_TRUE(IsMenuItemEnabled(menu, 5));
    SetMenuItemEnabled(menu, 5, false);
    EXPECT_FALSE(IsMenuItemEnabled(menu, 5));
    SetMenuItemEnabled(menu, 5, true);
    EXPECT_TRUE(IsMenuItemEnabled(menu, 5));
    DestroyMenuModel(menu);
}

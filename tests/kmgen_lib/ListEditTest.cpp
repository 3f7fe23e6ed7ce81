// The list edit driven through the dialog model: keys, mouse, clipboard, drops, cell editors and
// their notifications, with an owner that accepts or refuses changes.
#include "kmgen_lib/_winListEdit.h"

#include "kmgen_lib/ShellServices.h"
#include "kmgen_lib/SysHelpers.h"
#include "kmgen_lib/_enumTable.h"
#include "kmgen_lib/_exception.h"
#include "platform/dialog/DialogFrontEnds.h"
#include "support/QuietErrors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace km;
using platform::ControlHandle;

namespace {

constexpr int kListDialog = 9201;
constexpr int kView = 20, kEdit = 21, kCombo = 22, kBox = 23;

// Codes of the notifications that reached the dialog, in order of arrival. Being global, the list
// outlives a test, so SetUp empties it.
std::vector<std::string> g_dialogNotes;

// Keeps the code as decimal text and answers 0 to all messages, so a test can compare a whole
// sequence of notifications at once.
intptr_t DialogProc(platform::DialogHandle, uint32_t message, uintptr_t, intptr_t lParam)
{
    if (message == WM_CTRLNOTIFY) {
        const auto* note = reinterpret_cast<const _winNotify*>(lParam);
        g_dialogNotes.push_back(std::to_string(note->code));
    }
    return 0;
}

// An owner that records its hooks and accepts changes unless told otherwise.
class OwnerList : public _winListEdit
{
public:
    // One line per hook call, in call order, with the column before the row. Tests clear it
    // between steps to look at one action alone.
    std::vector<std::string> calls;
    bool accept = true;
    // The column whose change raises an error instead of returning; -1 matches no column.
    int raiseAtColumn = -1;
    int16_t kind = CELL_EDIT;
    // Not owned: the pointer must stay valid while the list may ask for options. The tests assign
    // string literals.
    const char* options = "";
    // Rows that deleteRow agrees to remove. Other rows are still recorded in calls but answered
    // with false.
    std::vector<int> deletable;

    // The call is recorded before the raise, so an offer that ends in an error still shows up in
    // calls.
    bool cellChanged(int column, int row, _string text) override
    {
        calls.push_back("changed " + std::to_string(column) + " " + std::to_string(row) + " " + text.c_str());
        if (column == raiseAtColumn)
            _exception::raise(_string("refused by the owner"));
        return accept;
    }
    // The owner removes the row itself through removeRow and then reports true; false means that
    // the row is still there.
    bool deleteRow(int row) override
    {
        calls.push_back("delete " + std::to_string(row));
        for (int r : deletable)
            if (r == row) {
                removeRow(row);
                return true;
            }
        return false;
    }
    bool insertRow(int row) override
    {
        calls.push_back("insert " + std::to_string(row));
        insertRowAt(row);
        return true;
    }
    void rowsDeleted() override { calls.push_back("rowsDeleted"); }
    void editOutside(int column, int row) override
    {
        calls.push_back("outside " + std::to_string(column) + " " + std::to_string(row));
    }
    int16_t cellEditorKind(int, int) override { return kind; }
    _string cellOptions(int, int) override { return _string(options); }
};

// Records the notifications the list hears from its editors, and whether the editor was still
// alive then, before handing them on.
std::vector<std::string> g_listNotes;
// The editor whose life WatchList looks up. A test sets it once the editor is open and before it
// ends the edit.
ControlHandle g_watched;

// Stands in for the list's own procedure and passes each message on to it, so the list behaves as
// usual. An entry holds the code, the text if there is one, and the state of the editor at that
// moment, as in "4096 c2! alive".
intptr_t WatchList(ControlHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (message == WM_CTRLNOTIFY) {
        const auto* note = reinterpret_cast<const _winNotify*>(lParam);
        std::string line = std::to_string(note->code);
        if (note->text)
            line += std::string(" ") + note->text;
        line += platform::IsControlAlive(g_watched) ? " alive" : " gone";
        g_listNotes.push_back(line);
    }
    return _winListEdit::proc(window, message, wParam, lParam);
}

// Gives each test a fresh dialog with a list of three columns and three rows, and helpers that act
// as the user's keyboard and mouse by sending control messages. The owner is the list object
// itself, whose hooks write to calls.
class ListEdit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::DialogTemplate t;
        t.id = kListDialog;
        t.caption = "list edit";
        t.items = {
            {kView, platform::DialogItemKind::ListView, "", 0, 0, 300, 200, 0},
            {kEdit, platform::DialogItemKind::Edit, "", 0, 0, 50, 10, 0},
            {kCombo, platform::DialogItemKind::ComboBox, "", 0, 0, 50, 10, 0},
            {kBox, platform::DialogItemKind::ListBox, "", 0, 0, 50, 10, platform::ItemMultiSelect},
        };
        platform::RegisterDialogTemplate(t);
        platform::SetDialogFrontEnd(std::make_shared<platform::AutoDialogFrontEnd>(
            std::vector<std::string>{}, [](const std::string&) {}));
        m_dialog = platform::CreateModelessDialog(kListDialog, DialogProc, 0);
        m_window = platform::GetDialogControl(m_dialog, kView);
        list.attach(m_window, platform::GetDialogWindow(m_dialog));
        list.setColumns(3, {"one", "two", "three"});
        // A cell's text names its place, the letter for the column and the digit for the row:
        // column 2, row 1 holds "c1". A moved or wrongly addressed cell is therefore easy to spot.
        for (int r = 0; r < 3; ++r) {
            const int row = list.appendEmptyRow();
            for (int c = 0; c < 3; ++c)
                list.setCellText(c, (std::string(1, static_cast<char>('a' + c)) + std::to_string(r)).c_str(), row);
        }
        // The modifier state, the note lists and the error hook are global and would carry over
        // from an earlier test. They are reset after the cells are filled, so the setup itself
        // leaves no notes.
        ModifierKeyState = 0;
        g_dialogNotes.clear();
        g_listNotes.clear();
        _exception::setErrorHook(testsupport::QuietRaise);
    }
    void TearDown() override
    {
        ModifierKeyState = 0;
        _exception::setErrorHook(nullptr);
        // The dialog ends while the list member is still alive, since the fixture's members are
        // destroyed after TearDown. The front end is taken away after that.
        platform::EndDialog(m_dialog, 0);
        platform::SetDialogFrontEnd(nullptr);
    }

    // The modifiers hold for this one message and are cleared again, so a later key or mouse
    // message does not count as Ctrl or Shift by accident.
    void key(int vk, uint32_t modifiers = 0)
    {
        ModifierKeyState = modifiers;
        platform::SendControlMessage(m_window, platform::kMessageKeyDown, static_cast<uintptr_t>(vk), 0);
        ModifierKeyState = 0;
    }
    // An empty target means the list window. The cast to unsigned char keeps a character above 127
    // from being sign-extended into a huge wParam.
    void typeChar(char c, ControlHandle target = {})
    {
        platform::SendControlMessage(target ? target : m_window, platform::kMessageChar,
                                     static_cast<unsigned char>(c), 0);
    }
    // A row of -1 matches nothing and so clears the whole selection.
    void selectOnly(int row)
    {
        for (int r = 0; r < list.getRowCount(); ++r)
            list.setRowSelected(r, r == row);
    }
    std::string cell(int column, int row) { return list.getCellText(column, row, 1024).c_str(); }
    // The middle of a cell, as a mouse message lParam.
    intptr_t at(int column, int row)
    {
        const platform::DialogRect r = list.getCellRect(column, row);
        return platform::MakeLParam((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    // The open editor: the list's only child.
    ControlHandle editor()
    {
        // No child and several children both give an empty handle, so a valid result also shows
        // that exactly one editor is open.
        const std::vector<ControlHandle> children = platform::ListChildControls(m_window);
        return children.size() == 1 ? children[0] : ControlHandle{};
    }

    platform::DialogHandle m_dialog = nullptr;
    ControlHandle m_window;
    OwnerList list;
};

TEST_F(ListEdit, CursorMovesWithinTheColumnsOnlyOnASingleSelectedRow)
{
    struct Case
    {
        std::vector<int> selected;
        std::vector<int> keys;
        int column;
    };
    // The cursor stops at columns 0 and 2 instead of wrapping round, and stays at 0 when no row or
    // two rows are selected.
    const Case cases[] = {
        {{1}, {platform::VK_RIGHT, platform::VK_RIGHT, platform::VK_RIGHT}, 2},
        {{1}, {platform::VK_RIGHT, platform::VK_LEFT, platform::VK_LEFT, platform::VK_LEFT}, 0},
        {{}, {platform::VK_RIGHT}, 0},
        {{0, 2}, {platform::VK_RIGHT}, 0},
    };
    for (const Case& c : cases) {
        list.setCurrentColumn(0);
        selectOnly(-1);
        for (int row : c.selected)
            list.setRowSelected(row, true);
        list.setCurrentColumn(0);
        // Sent directly and not through key(), because the answer matters: the list reports the
        // arrow key as handled (1) even when the cursor cannot move.
        for (int k : c.keys)
            EXPECT_EQ(platform::SendControlMessage(m_window, platform::kMessageKeyDown, static_cast<uintptr_t>(k), 0), 1);
        EXPECT_EQ(list.getCurrentColumn(), c.column) << c.keys.size() << " keys";
    }

    // Two columns: Right twice stops on column 1.
    list.deleteColumns();
    list.setColumns(2, {"x", "y"});
    selectOnly(0);
    key(platform::VK_RIGHT);
    key(platform::VK_RIGHT);
    EXPECT_EQ(list.getCurrentColumn(), 1);
}

TEST_F(ListEdit, NoEditorWithoutASingleSelectedRow)
{
    // Both ways to open an editor from the keyboard, a typed character and Return, are tried with
    // no row and with two rows selected.
    for (const std::vector<int>& selected : {std::vector<int>{}, std::vector<int>{0, 1}}) {
        selectOnly(-1);
        for (int row : selected)
            list.setRowSelected(row, true);
        typeChar('k');
        key(platform::VK_RETURN);
        EXPECT_FALSE(editor());
    }
    EXPECT_TRUE(list.calls.empty());
}

TEST_F(ListEdit, TypedCharacterOpensAnEditorThatLeftCommitsAndMovesTheCursor)
{
    selectOnly(1);
    key(platform::VK_RIGHT);
    typeChar('k');
    const ControlHandle edit = editor();
    ASSERT_TRUE(edit);
    // The typed character replaces the old text: the cell held "b1", and the editor starts with
    // "k", not "b1k".
    EXPECT_EQ(platform::GetControlText(edit), "k");
    EXPECT_EQ(platform::GetControlFocus(), edit);
    auto* object = dynamic_cast<_winCellEdit*>(_winCtrl::fromWindow(edit));
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(object->typed());
    EXPECT_EQ(platform::GetControlRect(edit).left, list.getCellRect(1, 1).left);

    // Left moves the cursor during the message itself, but the editor ends through a posted
    // message. The checks on the editor and the cell therefore need the dispatch first.
    platform::SendControlMessage(edit, platform::kMessageKeyDown, platform::VK_LEFT, 0);
    EXPECT_EQ(list.getCurrentColumn(), 0);
    platform::DispatchPostedDialogMessages();
    EXPECT_FALSE(platform::IsControlAlive(edit));
    EXPECT_EQ(cell(1, 1), "k");
    EXPECT_EQ(list.calls, (std::vector<std::string>{"changed 1 1 k"}));
}

TEST_F(ListEdit, EditorFinishesWithEditDoneThenClosedThenDestroy)
{
    // Installed after the list was attached, so that WatchList sees what the editor sends and can
    // still hand it to the list.
    platform::SetControlProc(m_window, WatchList);
    selectOnly(2);
    // A single click moves the cursor to the clicked column; the double click then opens the
    // editor on that cell.
    platform::SendControlMessage(m_window, platform::kMessageLButtonDown, 0, at(2, 2));
    EXPECT_EQ(list.getCurrentColumn(), 2);
    platform::SendControlMessage(m_window, platform::kMessageLButtonDblClk, 0, at(2, 2));
    g_watched = editor();
    ASSERT_TRUE(g_watched);
    EXPECT_EQ(platform::GetControlText(g_watched), "c2");
    EXPECT_EQ(platform::SendControlMessage(g_watched, platform::kMessageGetDialogCode, 0, 0),
              platform::kDialogCodeWantAllKeys);
    // Typing goes on at the caret, which starts at the end.
    typeChar('!', g_watched);
    platform::SendControlMessage(g_watched, platform::kMessageKeyDown, platform::VK_RETURN, 0);
    EXPECT_TRUE(platform::IsControlAlive(g_watched)); // the end is posted
    platform::DispatchPostedDialogMessages();

    // 4096 carries the new text and comes first, then 258 without text. The editor's window still
    // exists for both and is destroyed afterwards, so a handler may still use it during either
    // notification.
    EXPECT_EQ(g_listNotes, (std::vector<std::string>{"4096 c2! alive", "258 alive"}));
    EXPECT_FALSE(platform::IsControlAlive(g_watched));
    EXPECT_EQ(cell(2, 2), "c2!");
    EXPECT_EQ(list.calls, (std::vector<std::string>{"changed 2 2 c2!"}));
    EXPECT_EQ(platform::GetControlFocus(), m_window);

    // An unchanged commit neither sets the cell nor asks the owner.
    list.calls.clear();
    key(platform::VK_RETURN);
    const ControlHandle again = editor();
    ASSERT_TRUE(again);
    platform::SetControlFocus(m_window); // focus loss commits too
    // There is no dispatch here: losing the focus ends the editor at once, while a key such as
    // Return posts the end.
    EXPECT_FALSE(platform::IsControlAlive(again));
    EXPECT_TRUE(list.calls.empty());
}

TEST_F(ListEdit, OnlyEditorKindsTwoToSixOpenAndRowsOutsideGoToEditOutside)
{
    selectOnly(0);
    // 1 and 7 are the neighbours of the accepted range 2 to 6, and 0 is the value of an unset
    // kind.
    for (int16_t kind : {int16_t(1), int16_t(7), int16_t(0)}) {
        list.kind = kind;
        key(platform::VK_RETURN);
        EXPECT_FALSE(editor()) << kind;
    }
    list.kind = CELL_EDIT_ALT;
    // With three rows, 3 and -1 lie just outside the valid indexes 0 to 2. beginEdit passes such a
    // position to editOutside and opens nothing; row 0 afterwards shows that the kind itself was
    // acceptable.
    list.beginEdit(0, list.getRowCount(), nullptr);
    list.beginEdit(1, -1, nullptr);
    EXPECT_FALSE(editor());
    EXPECT_EQ(list.calls, (std::vector<std::string>{"outside 0 3", "outside 1 -1"}));
    list.beginEdit(0, 0, nullptr);
    EXPECT_TRUE(editor());
}

TEST_F(ListEdit, ComboCellSelectsTheCellTextAndCommitsThePick)
{
    list.kind = CELL_COMBO;
    // Semicolon and comma both separate options, so this text gives three entries.
    list.options = "red;green,blue";
    list.setCellText(1, "green", 0);
    selectOnly(0);
    list.beginEdit(1, 0, nullptr);
    const ControlHandle combo = editor();
    ASSERT_TRUE(combo);
    EXPECT_EQ(platform::DialogListCount(combo.dialog, combo.id), 3);
    EXPECT_EQ(platform::GetControlText(combo), "green");
    const platform::DialogRect cellRect = list.getCellRect(1, 0);
    // The sum comes down to the cell's right edge plus 19, so the combo box reaches beyond its
    // cell.
    EXPECT_EQ(platform::GetControlRect(combo).right, cellRect.left + (cellRect.right + 20 - cellRect.left - 1));

    platform::UserPickListEntry(combo, 2);
    platform::DispatchPostedDialogMessages(); // the selection change reaches the list, which ignores it
    // Tab ends the edit the way Return does, by a posted message, so the pick is written to the
    // cell in the second dispatch.
    platform::SendControlMessage(combo, platform::kMessageKeyDown, platform::VK_TAB, 0);
    platform::DispatchPostedDialogMessages();
    EXPECT_FALSE(platform::IsControlAlive(combo));
    EXPECT_EQ(cell(1, 0), "blue");
    EXPECT_EQ(list.calls, (std::vector<std::string>{"changed 1 0 blue"}));
}

TEST_F(ListEdit, ListBoxCellSelectsThePartsAndCommitsTheJoinedSelection)
{
    list.kind = CELL_LISTBOX;
    list.options = "red;green;blue";
    // The cell text is split at the comma and its parts are looked up among the options: red is
    // entry 0 and blue is entry 2.
    list.setCellText(0, "red,blue", 1);
    selectOnly(1);
    key(platform::VK_RETURN);
    const ControlHandle box = editor();
    ASSERT_TRUE(box);
    auto* object = dynamic_cast<_winCellListBox*>(_winCtrl::fromWindow(box));
    ASSERT_NE(object, nullptr);
    std::vector<int> selected;
    EXPECT_EQ(object->getSelection(selected), 2);
    EXPECT_EQ(selected, (std::vector<int>{0, 2}));

    platform::UserPickListEntry(box, 1);
    platform::SetControlFocus(m_window);
    // The parts are joined with commas in the order of the options, not of the picks: green was
    // added last but stands in the middle.
    EXPECT_EQ(cell(0, 1), "red,green,blue");

    // An empty cell opens with nothing selected, and a commit of nothing changes nothing.
    list.calls.clear();
    list.setCellText(0, "", 2);
    selectOnly(2);
    key(platform::VK_RETURN);
    ASSERT_TRUE(editor());
    EXPECT_EQ(dynamic_cast<_winCellListBox*>(_winCtrl::fromWindow(editor()))->getSelection(selected), 0);
    platform::SetControlFocus(m_window);
    EXPECT_TRUE(list.calls.empty());
}

TEST_F(ListEdit, CopyAndPasteCellsAndRowsThroughTheClipboard)
{
    list.setCellText(0, "a", 1);
    list.setCellText(1, "b", 1);
    list.setCellText(2, "c", 1);
    selectOnly(1);
    // With Shift the whole selected row is copied, its cells joined by '|'; without Shift, just
    // the cell under the cursor.
    key('C', MODKEY_CTRL | MODKEY_SHIFT);
    ASSERT_NE(ClipboardGetText(), nullptr);
    EXPECT_STREQ(ClipboardGetText(), "a|b|c");
    key(platform::VK_RIGHT);
    key('C', MODKEY_CTRL);
    EXPECT_STREQ(ClipboardGetText(), "b");

    ClipboardSetText("x|y");
    key('V', MODKEY_CTRL | MODKEY_SHIFT);
    // A row paste starts at column 0 although the cursor is on column 1. Two fields touch two
    // cells, and column 2 keeps its "c".
    EXPECT_EQ(list.calls, (std::vector<std::string>{"changed 0 1 x", "changed 1 1 y"}));
    EXPECT_EQ(cell(0, 1) + cell(1, 1) + cell(2, 1), "xyc");

    // Without Shift the whole text goes to the cursor cell; a refusal keeps the cell.
    list.calls.clear();
    key('V', MODKEY_CTRL);
    EXPECT_EQ(cell(1, 1), "x|y");
    list.accept = false;
    ClipboardSetText("q");
    key('V', MODKEY_CTRL);
    EXPECT_EQ(cell(1, 1), "x|y");
    EXPECT_EQ(list.calls, (std::vector<std::string>{"changed 1 1 x|y", "changed 1 1 q"}));

    // More fields than columns: the extra ones are not offered.
    list.calls.clear();
    list.accept = true;
    // The text splits into "1", "", "3", "4" and "5". The empty field counts and clears column 1;
    // "4" and "5" have no column to go to.
    ClipboardSetText("1||3|4|5");
    key('V', MODKEY_CTRL | MODKEY_SHIFT);
    EXPECT_EQ(list.calls, (std::vector<std::string>{"changed 0 1 1", "changed 1 1 ", "changed 2 1 3"}));
}

TEST_F(ListEdit, PasteStoppedByARaisedErrorKeepsEarlierCellsAndTheTryDepth)
{
    ASSERT_FALSE(_exception::isTryOpen());
    // The owner raises while column 1 is offered. By then "x" is stored in column 0; "y" is not
    // stored and "z" is never offered, which leaves two recorded calls.
    list.raiseAtColumn = 1;
    selectOnly(0);
    ClipboardSetText("x|y|z");
    key('V', MODKEY_CTRL | MODKEY_SHIFT);
    // The paste must close its try even when the error cuts it short. With a try left open, later
    // errors would be thrown instead of just going to the error hook.
    EXPECT_FALSE(_exception::isTryOpen());
    EXPECT_EQ(cell(0, 0), "x");
    EXPECT_EQ(cell(1, 0), "b0");
    EXPECT_EQ(cell(2, 0), "c0");
    EXPECT_EQ(list.calls.size(), 2u);
}

TEST_F(ListEdit, DeleteAndInsertKeys)
{
    selectOnly(1);
    // Delete empties the cell through the same cellChanged question as an edit, so a refusing
    // owner keeps the text, as column 1 shows below.
    key(platform::VK_DELETE);
    EXPECT_EQ(cell(0, 1), "");
    list.accept = false;
    key(platform::VK_RIGHT);
    key(platform::VK_DELETE);
    EXPECT_EQ(cell(1, 1), "b1");

    // Shift+Delete offers the selected rows from the last; the lowest index is selected again.
    list.calls.clear();
    list.setRowSelected(2, true);
    // Rows 1 and 2 are selected and the owner removes just row 2. Going from the last row up means
    // a removal cannot shift the indexes still to be visited. rowsDeleted comes once, after the
    // last offer.
    list.deletable = {2};
    key(platform::VK_DELETE, MODKEY_SHIFT);
    EXPECT_EQ(list.calls, (std::vector<std::string>{"delete 2", "delete 1", "rowsDeleted"}));
    EXPECT_EQ(list.getRowCount(), 2);
    EXPECT_EQ(list.getSingleSelectedRow(), 1);

    // Shift+Insert: the owner inserts, the row is selected again and keeps the texts below it.
    list.calls.clear();
    selectOnly(0);
    key(platform::VK_INSERT, MODKEY_SHIFT);
    EXPECT_EQ(list.calls, (std::vector<std::string>{"insert 0"}));
    EXPECT_EQ(list.getRowCount(), 3);
    EXPECT_EQ(cell(0, 0), "");
    // The former row 0 is now row 1 and the former row 1 is row 2, each with its own texts.
    EXPECT_EQ(cell(2, 1), "c0");
    EXPECT_EQ(cell(1, 2), "b1");
    EXPECT_TRUE(list.getSingleSelectedRow() == 0);

    // A position equal to the row count is not accepted, so nothing is inserted; new rows at the
    // end come from appendEmptyRow.
    list.insertRowAt(list.getRowCount());
    EXPECT_EQ(list.getRowCount(), 3);
}

TEST_F(ListEdit, DroppedFileNameGoesIntoTheCellUnderThePoint)
{
    const platform::DialogRect r = list.getCellRect(2, 1);
    // The point lies 3 inside the cell's top left corner. Of the two dropped names the first is
    // used and the second is ignored.
    platform::DropHandle drop = platform::CreateDrop({"C:\\maps\\north.map", "second"}, r.left + 3, r.top + 3);
    // Unlike a paste or an edit, a drop tells the owner but stores the name even when cellChanged
    // returns false.
    list.accept = false; // the answer does not matter
    platform::SendControlMessage(m_window, platform::kMessageDropFiles, reinterpret_cast<uintptr_t>(drop), 0);
    EXPECT_EQ(cell(2, 1), "C:\\maps\\north.map");
    EXPECT_EQ(list.calls, (std::vector<std::string>{"changed 2 1 C:\\maps\\north.map"}));

    // Beside every row: nothing changes (and the drop is still finished).
    drop = platform::CreateDrop({"x"}, 5, 20 + 16 * 10);
    platform::SendControlMessage(m_window, platform::kMessageDropFiles, reinterpret_cast<uintptr_t>(drop), 0);
    EXPECT_EQ(list.calls.size(), 1u);
}

TEST_F(ListEdit, ScrollingMovesEditorsAndCommitsAnOpenDropDown)
{
    selectOnly(1);
    key(platform::VK_RIGHT);
    key(platform::VK_RETURN);
    const ControlHandle edit = editor();
    ASSERT_TRUE(edit);
    const platform::DialogRect before = platform::GetControlRect(edit);
    platform::SendControlMessage(m_window, platform::kMessageVScroll, platform::kScrollLineDown, 0);
    platform::DispatchPostedDialogMessages();
    const platform::DialogRect after = platform::GetControlRect(edit);
    // Scrolling down by one line moves the cells up by one row height; the editor has to follow
    // with its size unchanged, or it would cover another row's cell.
    EXPECT_EQ(after.top, before.top - platform::kListViewRowHeight);
    EXPECT_EQ(after.right - after.left, before.right - before.left);
    EXPECT_EQ(after.top, list.getCellRect(1, 1).top);
    EXPECT_TRUE(platform::IsControlAlive(edit));
    // Moving the focus ends the text editor before the kind changes, so the next Return opens a
    // combo box on the same cell.
    platform::SetControlFocus(m_window);

    list.kind = CELL_COMBO;
    list.options = "p;q";
    key(platform::VK_RETURN);
    const ControlHandle combo = editor();
    ASSERT_TRUE(combo);
    // With an entry picked in the drop-down, the scroll ends the combo box instead of moving it.
    // No key is sent to it, and "q" still reaches the cell.
    platform::UserPickListEntry(combo, 1);
    platform::SendControlMessage(m_window, platform::kMessageVScroll, platform::kScrollLineUp, 0);
    platform::DispatchPostedDialogMessages();
    EXPECT_FALSE(platform::IsControlAlive(combo));
    EXPECT_EQ(cell(1, 1), "q");
}

TEST_F(ListEdit, PaintInvertsTheCursorCell)
{
    selectOnly(2);
    list.setCurrentColumn(1);
    EXPECT_TRUE(platform::ControlNeedsPaint(m_window));
    platform::UpdateControl(m_window);
    const platform::DialogItem* item = platform::FindDialogItem(m_dialog, kView);
    // Exactly one inverted rectangle is expected. A second one would mean that another cell was
    // marked, or that the same cell was inverted twice and so looked normal again.
    ASSERT_EQ(item->inverted.size(), 1u);
    platform::DialogRect expected = list.getCellRect(1, 2);
    // The inverted area is the cell pulled in by 2 at the left, top and bottom and by 1 at the
    // right.
    expected.left += 2;
    expected.top += 2;
    expected.right -= 1;
    expected.bottom -= 2;
    EXPECT_EQ(item->inverted[0], expected);
}

TEST_F(ListEdit, EditorsOpenWhenTheDialogClosesAreFreed)
{
    // LeakSanitizer watches the editor objects; the dialog goes in TearDown.
    selectOnly(0);
    list.kind = CELL_LISTEDIT;
    key(platform::VK_RETURN);
    const ControlHandle nested = editor();
    ASSERT_TRUE(nested);
    const platform::DialogItem* item = platform::FindDialogItem(nested.dialog, nested.id);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->extendedStyle, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    list.kind = CELL_EDIT;
    // The editor is destroyed from outside, without ending the edit. The list must notice this, or
    // it would take the dead editor for an open one and the next Return would open nothing.
    platform::DestroyControl(nested);
    key(platform::VK_RETURN);
    // This editor is left open on purpose, so that TearDown closes the dialog around a live one.
    EXPECT_TRUE(editor());
}

TEST_F(ListEdit, WrappersNotifyTheirOwnerDialog)
{
    _winEdit edit;
    _winCombo combo;
    _winListBox box;
    const ControlHandle owner = platform::GetDialogWindow(m_dialog);
    edit.attach(platform::GetDialogControl(m_dialog, kEdit), owner);
    combo.attach(platform::GetDialogControl(m_dialog, kCombo), owner);
    box.attach(platform::GetDialogControl(m_dialog, kBox), owner);

    edit.setText(_string("  42"));
    EXPECT_EQ(edit.getInt(), 42);
    // The focus goes to the edit and then on to the combo box, so the edit loses it once and sends
    // the single 258.
    platform::SetControlFocus(edit.getWindow());
    platform::SetControlFocus(combo.getWindow());
    EXPECT_EQ(g_dialogNotes, (std::vector<std::string>{"258"}));

    // Names and values alternate, and the null pointer ends the list; without it the constructor
    // could not tell where the arguments stop.
    const _enumTable table("north", 1, "south", 2, nullptr);
    combo.addTable(table);
    // The search ignores case and accepts the beginning of an entry: "SO" finds "south" at index
    // 1.
    EXPECT_EQ(combo.find(_string("SO")), 1);
    EXPECT_EQ(combo.find(_string("west")), -1);
    platform::UserPickListEntry(combo.getWindow(), 1);
    EXPECT_EQ(combo.getSelection(), 1);
    EXPECT_EQ(std::string(combo.getText().c_str()), "south");

    box.addText("a");
    box.addText("b");
    box.addText("c");
    box.selectAll({2, 0});
    box.deselect(0);
    // The 7 put in beforehand shows that getSelection empties the vector before filling it; the
    // selection is then just entry 2, as entry 0 was deselected.
    std::vector<int> selected{7};
    EXPECT_EQ(box.getSelection(selected), 1);
    EXPECT_EQ(selected, std::vector<int>{2});
    EXPECT_EQ(std::string(box.entryText(5).c_str()), "");
    platform::UserPickListEntry(box.getWindow(), 1);
    platform::DispatchPostedDialogMessages();
    // The two 257 belong to the two user picks, one in the combo box and one in the list box. Both
    // are posted and arrive in this one dispatch; selectAll and deselect add none.
    EXPECT_EQ(g_dialogNotes, (std::vector<std::string>{"258", "257", "257"}));

    // A wrapper without owner notifies nobody.
    _winEdit lonely;
    // These wrappers were never attached, so there is no owner to reach: NotifyOwner answers 0,
    // and PostOwner just has to return.
    EXPECT_EQ(NotifyOwner(lonely, CN_CLOSED, 0, 0, nullptr), 0);
    PostOwner(lonely, CN_SELCHANGE, 0, 0, nullptr);
}

} // namespace

// Dialog items as controls: procedures, run-time children, focus, posted messages with release,
// list view geometry and list searches.
#include "platform/dialog/DialogControls.h"

#include "platform/dialog/DialogFrontEnds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform;

namespace {

constexpr int kControlsDialog = 9301;
constexpr int kView = 30, kList = 31, kMulti = 32;

// What Record heard, in order of arrival, each as message number, @ and control id. Tests clear it
// after their own preparations, so that only the step under test is compared.
std::vector<std::string> g_heard;

// Logs just the four message kinds the tests compare, so that other traffic cannot upset the exact
// lists. Every message still goes on to the class procedure, which keeps the control working as
// usual.
intptr_t Record(ControlHandle control, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (message == kMessageDestroy || message == kMessageSetFocus || message == kMessageKillFocus ||
        message == kMessageUser)
        g_heard.push_back(std::to_string(message) + "@" + std::to_string(control.id));
    return CallControlClassProc(control, message, wParam, lParam);
}

// Counts the calls of Release, whatever value they carry; the tests compare it with the number of
// messages posted.
int g_released = 0;
void Release(intptr_t)
{
    ++g_released;
}

// Gives each test a modeless dialog without a procedure of its own, holding a list view and two
// list boxes. Messages are therefore seen only where a test installs Record on a control.
class DialogControls : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DialogTemplate t;
        t.id = kControlsDialog;
        t.items = {
            {kView, DialogItemKind::ListView, "", 0, 0, 200, 100, 0},
            {kList, DialogItemKind::ListBox, "", 0, 0, 50, 50, 0},
            {kMulti, DialogItemKind::ListBox, "", 0, 0, 50, 50, ItemMultiSelect},
        };
        RegisterDialogTemplate(t);
        // Installed before the dialog is created. It has no presses to make and its log callback
        // drops every line.
        SetDialogFrontEnd(std::make_shared<AutoDialogFrontEnd>(std::vector<std::string>{}, [](const std::string&) {}));
        m_dialog = CreateModelessDialog(kControlsDialog, nullptr, 0);
        m_view = GetDialogControl(m_dialog, kView);
        g_heard.clear();
        g_released = 0;
    }
    void TearDown() override
    {
        // Some tests have already closed the dialog themselves, so this call must also be harmless
        // on a dead handle.
        EndDialog(m_dialog, 0);
        SetDialogFrontEnd(nullptr);
    }

    DialogHandle m_dialog = nullptr;
    ControlHandle m_view;
};

TEST_F(DialogControls, ChildrenAreDestroyedFirstAndTheirHandlesStayDead)
{
    const ControlHandle child = CreateChildControl(m_view, DialogItemKind::Edit, {10, 20, 60, 36}, 0);
    const ControlHandle grandChild = CreateChildControl(child, DialogItemKind::Edit, {0, 0, 5, 5}, 0);
    ASSERT_TRUE(child && grandChild);
    EXPECT_EQ(GetParentControl(child), m_view);
    EXPECT_EQ(GetParentControl(m_view), GetDialogWindow(m_dialog));
    EXPECT_EQ(GetControlRect(child), (DialogRect{10, 20, 60, 36}));
    // The list goes deeper than direct children: grandChild belongs to child, yet it is listed for
    // the view, after its own parent.
    EXPECT_EQ(ListChildControls(m_view), (std::vector<ControlHandle>{child, grandChild}));
    SetControlProc(child, Record);
    SetControlProc(grandChild, Record);
    SetControlFocus(grandChild);
    // Moving the focus to grandChild was recorded as well; dropping that leaves only the
    // destruction to compare.
    g_heard.clear();

    DestroyControl(child);
    // 2 is kMessageDestroy. The inner control hears it before the outer one, so a procedure never
    // outlives the parent it may rely on. No focus message appears, although the focused control
    // is among the dead.
    EXPECT_EQ(g_heard, (std::vector<std::string>{"2@" + std::to_string(grandChild.id), "2@" + std::to_string(child.id)}));
    EXPECT_FALSE(IsControlAlive(child));
    EXPECT_FALSE(IsControlAlive(grandChild));
    EXPECT_EQ(GetControlFocus(), m_view); // handed on without messages
    EXPECT_EQ(SendControlMessage(child, kMessageUser, 0, 0), 0);

    const ControlHandle next = CreateChildControl(m_view, DialogItemKind::Edit, {0, 0, 1, 1}, 0);
    // A reused id would make an old handle, still held somewhere, act on the new control.
    EXPECT_NE(next.id, child.id);
    EXPECT_NE(next.id, grandChild.id);

    // Closing the dialog lets every procedure hear the end.
    SetControlProc(next, Record);
    SetControlProc(m_view, Record);
    g_heard.clear();
    EndDialog(m_dialog, 0);
    // The run-time child comes before the view that owns it. The list boxes end too, but without
    // Record they leave no entry.
    EXPECT_EQ(g_heard, (std::vector<std::string>{"2@" + std::to_string(next.id), "2@" + std::to_string(kView)}));
    EXPECT_FALSE(GetControlFocus());
}

TEST_F(DialogControls, FocusLossIsHeardBeforeTheGain)
{
    const ControlHandle list = GetDialogControl(m_dialog, kList);
    SetControlProc(m_view, Record);
    SetControlProc(list, Record);
    SetControlFocus(m_view);
    g_heard.clear();
    // The return value is the control that had the focus before the call.
    EXPECT_EQ(SetControlFocus(list), m_view);
    // 8 is kMessageKillFocus at the view (30), 7 is kMessageSetFocus at the list box (31).
    EXPECT_EQ(g_heard, (std::vector<std::string>{"8@30", "7@31"}));
}

TEST_F(DialogControls, PostedMessagesAreReleasedOnceWhetherDeliveredOrDropped)
{
    const ControlHandle child = CreateChildControl(m_view, DialogItemKind::Edit, {0, 0, 1, 1}, 0);
    SetControlProc(child, Record);
    PostControlMessage(child, kMessageUser, 0, 7, Release);
    PostControlMessage(child, kMessageUser, 0, 8, Release);
    // Posting only queues: the release callback has to wait until the message has been dealt with,
    // since the receiver may still need what lParam refers to.
    EXPECT_EQ(g_released, 0);
    DispatchPostedDialogMessages();
    EXPECT_EQ(g_released, 2);
    EXPECT_EQ(g_heard.size(), 2u);

    PostControlMessage(child, kMessageUser, 0, 9, Release);
    DestroyControl(child); // drops what waits for it
    EXPECT_EQ(g_released, 3);
    PostControlMessage(child, kMessageUser, 0, 10, Release); // already dead: released at once
    EXPECT_EQ(g_released, 4);
    DispatchPostedDialogMessages();
    // A second dispatch finds nothing left, so no message is released twice.
    EXPECT_EQ(g_released, 4);
    EXPECT_EQ(g_heard.size(), 3u); // only the destruction

    // Closing the dialog drops what waits for it and its items.
    PostControlMessage(GetDialogWindow(m_dialog), kMessageUser, 0, 11, Release);
    PostControlMessage(m_view, kMessageUser, 0, 12, Release);
    EndDialog(m_dialog, 0);
    // Two more on top of the four above: one waiting for the dialog window, one for an item in it.
    EXPECT_EQ(g_released, 6);
}

TEST_F(DialogControls, ListViewCellsAndHitTestsFollowColumnsAndScrolling)
{
    DialogListViewInsertColumn(m_dialog, kView, 0, "a", 40);
    DialogListViewInsertColumn(m_dialog, kView, 1, "b", 60);
    for (int r = 0; r < 5; ++r)
        DialogListViewAddRow(m_dialog, kView, "x", r);

    DialogRect rect;
    // The column comes before the row in the arguments. Column 1 starts after the 40 pixels of
    // column 0 and is 60 wide, so it spans 40 to 100; rows are 16 high, so row 2 spans 32 to 48
    // below the header.
    ASSERT_TRUE(GetListViewCellRect(m_view, 1, 2, rect));
    EXPECT_EQ(rect, (DialogRect{40, kListViewHeaderHeight + 32, 100, kListViewHeaderHeight + 48}));
    EXPECT_FALSE(GetListViewCellRect(m_view, 2, 0, rect));

    struct Case
    {
        int x, y, row, column;
    };
    // A border pixel belongs to the next cell: x 39 is column 0 and 40 is column 1, 15 below the
    // header is row 0 and 16 is row 1. Right of the last column both results are -1; on the header
    // or below the last row only the row is -1.
    const Case unscrolled[] = {
        {0, kListViewHeaderHeight, 0, 0}, {39, kListViewHeaderHeight + 15, 0, 0}, {40, kListViewHeaderHeight + 16, 1, 1},
        {99, kListViewHeaderHeight + 79, 4, 1}, {100, 30, -1, -1}, {10, 5, -1, 0}, {10, kListViewHeaderHeight + 80, -1, 0},
    };
    for (const Case& c : unscrolled) {
        const ListViewHit hit = HitTestListView(m_view, c.x, c.y);
        EXPECT_EQ(hit.row, c.row) << c.x << "," << c.y;
        EXPECT_EQ(hit.column, c.column) << c.x << "," << c.y;
    }

    // Two rows down and 20 pixels right; scrolling stops at the content.
    SendControlMessage(m_view, kMessageVScroll, kScrollLineDown, 0);
    ScrollListView(m_view, 20, kListViewRowHeight);
    // x 25 plus the 20 scrolled pixels is 45 in the content, which lies in column 1. The line-down
    // message and the call moved one row each, so row 2 is on top.
    ListViewHit hit = HitTestListView(m_view, 25, kListViewHeaderHeight + 1);
    EXPECT_EQ(hit.row, 2);
    EXPECT_EQ(hit.column, 1);
    // A request for 100 rows stops at top row 4, which keeps the last of the five rows in view.
    ScrollListView(m_view, 0, 100 * kListViewRowHeight);
    EXPECT_EQ(FindDialogItem(m_dialog, kView)->topRow, 4);
    // The thumb position travels in the upper 16 bits of wParam, so this asks for row 1 on top.
    SendControlMessage(m_view, kMessageVScroll, kScrollThumbPosition | (1u << 16), 0);
    EXPECT_EQ(FindDialogItem(m_dialog, kView)->topRow, 1);

    // A click selects the row under it alone, arrows move the selection.
    DialogListViewSetRowSelected(m_dialog, kView, 0, true);
    // Row 1 is on top now, so 17 pixels below the header is the second visible row, 1 + 1 = 2.
    SendControlMessage(m_view, kMessageLButtonDown, 0, MakeLParam(30, kListViewHeaderHeight + 17));
    EXPECT_FALSE(FindDialogItem(m_dialog, kView)->rows[0].selected);
    EXPECT_TRUE(FindDialogItem(m_dialog, kView)->rows[2].selected);
    SendControlMessage(m_view, kMessageKeyDown, VK_DOWN, 0);
    EXPECT_TRUE(FindDialogItem(m_dialog, kView)->rows[3].selected);
    EXPECT_FALSE(FindDialogItem(m_dialog, kView)->rows[2].selected);
}

TEST_F(DialogControls, ListSearchAndSelection)
{
    for (const char* text : {"Red", "green", "redwood", "blue"})
        DialogListAdd(m_dialog, kList, text);
    struct Case
    {
        int start;
        const char* text;
        int found;
    };
    // The search starts after the given entry, wraps at the end, and matches the beginning of a
    // text without regard to case. From 0, red finds redwood at 2; from 2, RED wraps to 0. A start
    // of -1 or one past the end searches from the top, and an empty text finds nothing.
    const Case cases[] = {
        {-1, "red", 0}, {0, "red", 2}, {2, "RED", 0}, {0, "blu", 3}, {0, "bluer", -1}, {0, "", -1}, {9, "green", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DialogListFind(m_dialog, kList, c.start, c.text), c.found) << c.start << " " << c.text;

    // A single-selection list keeps one entry; a multiple-selection list each on its own.
    DialogListSetSelected(m_dialog, kList, 1, true);
    DialogListSetSelected(m_dialog, kList, 2, true);
    EXPECT_FALSE(DialogListIsSelected(m_dialog, kList, 1));
    // Clearing entry 1, which is not the selected one, must leave the selection on entry 2.
    DialogListSetSelected(m_dialog, kList, 1, false);
    EXPECT_TRUE(DialogListIsSelected(m_dialog, kList, 2));

    const ControlHandle multi = GetDialogControl(m_dialog, kMulti);
    for (const char* text : {"a", "b", "c"})
        DialogListAdd(m_dialog, kMulti, text);
    // A user's pick toggles in a multiple-selection list: entry 0 is picked twice and ends up off,
    // entry 2 once and stays on.
    UserPickListEntry(multi, 0);
    UserPickListEntry(multi, 2);
    UserPickListEntry(multi, 0);
    EXPECT_FALSE(DialogListIsSelected(m_dialog, kMulti, 0));
    EXPECT_TRUE(DialogListIsSelected(m_dialog, kMulti, 2));
    // Index -1 addresses all entries at once, which is why entry 1 is selected without having been
    // named.
    DialogListSetSelected(m_dialog, kMulti, -1, true);
    EXPECT_TRUE(DialogListIsSelected(m_dialog, kMulti, 1));
    EXPECT_EQ(DialogListGetText(m_dialog, kMulti, 1), "b");
    EXPECT_EQ(DialogListGetText(m_dialog, kMulti, 3), "");
}

TEST_F(DialogControls, EditTypingAndDrops)
{
    const ControlHandle edit = CreateChildControl(m_view, DialogItemKind::Edit, {0, 0, 10, 10}, 0);
    SetControlText(edit, "abc");
    // The range ends before its second number, so 1 to 2 covers just the b, which the typed
    // character replaces.
    SetEditSelection(edit, 1, 2);
    SendControlMessage(edit, kMessageChar, 'X', 0);
    EXPECT_EQ(GetControlText(edit), "aXc");
    // The caret stands after the X. The first backspace removes the X, the second the a, and the
    // third finds nothing before the caret, so the c behind it stays.
    SendControlMessage(edit, kMessageChar, VK_BACK, 0);
    SendControlMessage(edit, kMessageChar, VK_BACK, 0);
    SendControlMessage(edit, kMessageChar, VK_BACK, 0);
    EXPECT_EQ(GetControlText(edit), "c");

    DropHandle drop = CreateDrop({"long-name.txt"}, 3, 4);
    EXPECT_EQ(DropFileCount(drop), 1);
    // The size counts the terminating zero, as for a C buffer: 5 leaves room for four characters.
    EXPECT_EQ(DropFileName(drop, 0, 5), "long");
    EXPECT_EQ(DropFileName(drop, 1, 50), "");
    int x = 0, y = 0;
    DropPoint(drop, x, y);
    // One number checks both coordinates: 3 + 4 * 10 = 43.
    EXPECT_EQ(x + y * 10, 43);
    FinishDrop(drop);
}

} // namespace

// The dialog item helpers on the current dialog, number texts, progress and the modeless list.
#include "kmgen_lib/DialogHelpers.h"

#include "kmgen_lib/_enumTable.h"
#include "platform/dialog/DialogFrontEnds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace km;

namespace {

// Runs the item helpers against one modeless dialog that holds the kinds of item they work on. The
// helpers take an item id and act on the current dialog, so the fixture registers the template,
// creates the dialog from it and makes it current before a test calls them. CountCommands is the
// dialog's procedure and notes commands and size messages in globals that the tests read. Results
// are checked through the reading helpers or directly on the platform's items.
constexpr int kHelperDialog = 9101;
constexpr int kEditId = 10, kCheckId = 11, kProgressId = 12, kListId = 13, kComboId = 14, kViewId = 15;

int g_commands = 0;
std::vector<intptr_t> g_sizes;

intptr_t CountCommands(platform::DialogHandle, uint32_t message, uintptr_t, intptr_t lParam)
{
    if (message == platform::kDialogCommand)
        ++g_commands;
    // The size arrives packed in lParam, with the height above the low 16 bits and the width in
    // them.
    if (message == platform::kDialogSize)
        g_sizes.push_back(lParam);
    return 0;
}

class DialogHelpers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::DialogTemplate t;
        t.id = kHelperDialog;
        t.caption = "helpers";
        t.items = {
            {1, platform::DialogItemKind::PushButton, "OK", 0, 0, 1, 1, platform::ItemDefaultButton},
            {kEditId, platform::DialogItemKind::Edit, "", 0, 0, 1, 1, 0},
            {kCheckId, platform::DialogItemKind::CheckBox, "", 0, 0, 1, 1, 0},
            {kProgressId, platform::DialogItemKind::ProgressBar, "", 0, 0, 1, 1, 0},
            {kListId, platform::DialogItemKind::ListBox, "", 0, 0, 1, 1, 0},
            {kComboId, platform::DialogItemKind::ComboBox, "", 0, 0, 1, 1, 0},
            {kViewId, platform::DialogItemKind::ListView, "", 0, 0, 1, 1, 0},
        };
        // The template has to be registered before the dialog can be created from its id below.
        platform::RegisterDialogTemplate(t);
        platform::SetDialogFrontEnd(std::make_shared<platform::AutoDialogFrontEnd>(
            std::vector<std::string>{}, [](const std::string&) {}));
        m_dialog = ModelessDialogFromResource(kHelperDialog, CountCommands, 0);
        SetCurrentDialog(m_dialog);
        // Reset after the dialog is created, so messages handled during creation do not count.
        g_commands = 0;
        g_sizes.clear();
    }
    void TearDown() override
    {
        ModelessEndAll();
        // Some tests have already closed the dialog by now, so this call can meet one that is no
        // longer alive.
        platform::EndDialog(m_dialog, 0);
        SetCurrentDialog(nullptr);
        platform::SetDialogFrontEnd(nullptr);
    }
    // The text is copied into the returned string before the local buffer goes away.
    std::string text(int item)
    {
        char buffer[300];
        return DlgGetItemText(item, buffer, sizeof buffer);
    }
    int position() { return platform::FindDialogItem(m_dialog, kProgressId)->position; }

    platform::DialogHandle m_dialog = nullptr;
};

} // namespace

TEST_F(DialogHelpers, NumbersAsText)
{
    // Whole numbers keep one decimal, as in "3.0", and other values show no digits of rounding
    // noise: 0.1f gives "0.1".
    const struct
    {
        float value;
        const char* shown;
    } floats[] = {{3.0f, "3.0"},       {0.1f, "0.1"}, {0.25f, "0.25"},
                  {12.345f, "12.345"}, {1.5f, "1.5"}, {-2.0f, "-2.0"}};
    for (const auto& f : floats) {
        DlgSetItemFloat(kEditId, f.value);
        EXPECT_EQ(text(kEditId), f.shown);
    }
    // Leading blanks are skipped and parsing stops at the first character that is no digit. Text
    // without a number gives 0, and a number that is too large is held at INT32_MAX.
    const struct
    {
        const char* text;
        int32_t value;
    } ints[] = {{"  -42xyz", -42}, {"abc", 0}, {"+7", 7}, {"99999999999", INT32_MAX}, {"", 0}};
    for (const auto& i : ints) {
        DlgSetItemText(kEditId, i.text);
        int32_t out = 1;
        EXPECT_EQ(DlgGetItemInt(kEditId, out), i.value) << i.text;
        EXPECT_EQ(out, i.value);
    }
    DlgSetItemShort(kEditId, -5);
    EXPECT_EQ(text(kEditId), "-5");
    DlgSetItemText(kEditId, "70000");
    int16_t s = 0;
    // The short keeps the low 16 bits instead of stopping at its limit: 70000 - 65536 = 4464.
    EXPECT_EQ(DlgGetItemShort(kEditId, s), static_cast<int16_t>(70000));
    DlgSetItemText(kEditId, " 2.5e1");
    float f = 0;
    DlgGetItemFloat(kEditId, f);
    EXPECT_FLOAT_EQ(f, 25.0f);
}

TEST_F(DialogHelpers, ProgressTruncatesAndNeverConvertsUndefinedFractions)
{
    // 0.999 is 99.9 percent and is cut to 99, so 100 appears only when the work is done. Finite
    // values are held within 0 to 100, while NaN and infinity both give 0.
    const struct
    {
        double fraction;
        int position;
    } cases[] = {{0.999, 99},
                 {1.0, 100},
                 {0.5, 50},
                 {2.0, 100},
                 {-1.0, 0},
                 {std::numeric_limits<double>::quiet_NaN(), 0},
                 {std::numeric_limits<double>::infinity(), 0}};
    for (const auto& c : cases) {
        DlgSetProgress(kProgressId, c.fraction);
        EXPECT_EQ(position(), c.position) << c.fraction;
    }
}

TEST_F(DialogHelpers, CheckBits)
{
    uint32_t word = 1;
    DlgSetCheck(kCheckId, true);
    // The mask 6 covers bits 1 and 2. Checked sets both, 1 | 6 = 7; unchecked clears both and
    // leaves bit 0 alone, giving 1 again.
    DlgReadCheckBit(kCheckId, 6, word);
    EXPECT_EQ(word, 7u);
    DlgSetCheck(kCheckId, false);
    DlgReadCheckBit(kCheckId, 6, word);
    EXPECT_EQ(word, 1u);
    // 5 & 6 is 4, so one bit of the mask is missing and the box stays unchecked: the whole mask
    // must be set.
    DlgSetCheckFromBits(5, 6, kCheckId);
    EXPECT_FALSE(DlgIsChecked(kCheckId));
    DlgSetCheckFromBits(6, 6, kCheckId);
    EXPECT_TRUE(DlgIsChecked(kCheckId));
}

TEST_F(DialogHelpers, ListsAndComboBoxes)
{
    EXPECT_EQ(DlgListGetCurSel(kListId), LB_ERR);
    DlgListAdd(kListId, "second");
    DlgListInsert(kListId, 0, "first");
    DlgListSetCurSel(kListId, 1);
    EXPECT_EQ(DlgListCount(kListId), 2);
    EXPECT_EQ(DlgListGetCurSel(kListId), 1);
    char cut[4];
    // The count leaves out the terminator, so the buffer needs one byte more than the number
    // passed.
    DlgListGetText(kListId, 1, cut, 3); // three characters and the terminator
    EXPECT_STREQ(cut, "sec");
    // A row that does not exist gives an empty string, not the text left over from the call
    // before.
    DlgListGetText(kListId, 5, cut, 3);
    EXPECT_STREQ(cut, "");
    DlgListClear(kListId);
    EXPECT_EQ(DlgListCount(kListId), 0);

    // The table takes pairs of name and number up to the closing nullptr.
    _enumTable table("alpha", 1, "beta", 2, nullptr);
    DlgComboAddTable(kComboId, table);
    DlgComboSetCurSel(kComboId, 1);
    EXPECT_EQ(DlgComboGetCurSel(kComboId), 1);
    char name[16];
    // The list box helper reads the entries of a combo box as well.
    DlgListGetText(kComboId, 0, name, 15);
    EXPECT_STREQ(name, "alpha");
}

TEST_F(DialogHelpers, ListViewRowsSelectionAndDeletionFromTheEnd)
{
    DlgListViewAddColumns(kViewId, {"a", "b"});
    DlgListViewSetColumnWidths(kViewId, {80, -1});
    const platform::DialogItem* view = platform::FindDialogItem(m_dialog, kViewId);
    ASSERT_EQ(view->columns.size(), 2u);
    EXPECT_EQ(view->columns[0].width, 80);
    EXPECT_EQ(view->columns[1].width, -1);
    DlgListViewRedraw(kViewId, 0, -1); // empty: nothing to redraw, no failure
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(DlgListViewAddRowParam(kViewId, 100 + i, {std::to_string(i).c_str(), "x"}), i);
    for (int row : {1, 3, 4})
        DlgListViewSetRowSelected(kViewId, row, true);
    // The stale 9 shows that the vector is emptied before the selected rows are put in.
    std::vector<int> selected{9};
    EXPECT_EQ(DlgListViewGetSelected(kViewId, selected), 3);
    EXPECT_EQ(selected, (std::vector<int>{1, 3, 4}));
    // The indices refer to the rows as they stand before the call. Removing row 1 first would
    // shift rows 3 and 4, so deletion has to run from the highest index down. Rows 0 and 2 remain,
    // with the params 100 and 102.
    DlgListViewDeleteRows(kViewId, selected);
    ASSERT_EQ(view->rows.size(), 2u);
    EXPECT_EQ(view->rows[0].param, 100);
    EXPECT_EQ(view->rows[1].param, 102);
    EXPECT_EQ(view->rows[1].cells, (std::vector<std::string>{"2", "x"}));
    DlgListViewSetExStyle(kViewId, 0x21);
    // Clears just the given bits: 0x21 without 0x01 is 0x20.
    DlgListViewClearExStyle(kViewId, 0x01);
    EXPECT_EQ(view->extendedStyle, 0x20u);
}

TEST_F(DialogHelpers, WithoutACurrentDialogNothingHappens)
{
    SetCurrentDialog(nullptr);
    DlgSetItemText(kEditId, "lost");
    DlgShowItem(kEditId, false);
    int32_t out = 5;
    EXPECT_EQ(DlgGetItemInt(kEditId, out), 0);
    // Made current again to show that the calls above changed neither the text nor the visibility.
    SetCurrentDialog(m_dialog);
    EXPECT_EQ(text(kEditId), "");
    EXPECT_TRUE(platform::FindDialogItem(m_dialog, kEditId)->visible);
}

TEST_F(DialogHelpers, ModelessListTakesKeysForItsDialogsOnly)
{
    // The dialog is alive but not yet in the modeless list, so its key is not taken.
    EXPECT_FALSE(IsDialogMessageAny(m_dialog, platform::kDialogKeyDown, platform::kVirtualKeyReturn));
    EXPECT_EQ(ModelessFind(m_dialog), 0);
    ModelessAdd(m_dialog);
    EXPECT_EQ(ModelessCount(), 1);
    // A dialog that is not in the list gives the count as its index, here 1; in the empty list
    // above that was 0.
    EXPECT_EQ(ModelessFind(nullptr), 1);
    EXPECT_FALSE(IsDialogMessageAny(nullptr, platform::kDialogKeyDown, platform::kVirtualKeyReturn));
    EXPECT_TRUE(IsDialogMessageAny(m_dialog, platform::kDialogKeyDown, platform::kVirtualKeyReturn));
    // The return key reached the procedure as a command.
    EXPECT_EQ(g_commands, 1);
    ModelessPostAll(platform::kDialogCommand, 1, 0);
    // Posted messages wait in a queue, and the procedure sees the command only once they are
    // dispatched.
    platform::DispatchPostedDialogMessages();
    EXPECT_EQ(g_commands, 2);
    ModelessEndAll();
    EXPECT_EQ(ModelessCount(), 0);
    EXPECT_FALSE(platform::IsDialogAlive(m_dialog));
}

TEST_F(DialogHelpers, NudgeGrowsTheDialogByOneAndLetsItLayOutAgain)
{
    platform::SetDialogSize(m_dialog, 120, 80);
    // Drops the size message that setting the size may have caused, so that only the nudge is
    // recorded.
    g_sizes.clear();
    NudgeWindowSize(m_dialog);
    int width = 0, height = 0;
    ASSERT_TRUE(platform::GetDialogSize(m_dialog, width, height));
    EXPECT_EQ(width, 121);
    EXPECT_EQ(height, 81);
    // Exactly one size message, with height 81 in the high part and width 121 in the low part.
    EXPECT_EQ(g_sizes, std::vector<intptr_t>{81 << 16 | 121});

    NudgeWindowSize(nullptr);
    platform::EndDialog(m_dialog, 0);
    NudgeWindowSize(m_dialog); // a closed dialog stays as it was
    EXPECT_EQ(g_sizes.size(), 1u);
}

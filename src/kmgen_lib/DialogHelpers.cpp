// Item helpers of the current dialog, dialog boxes from templates and the modeless dialog list.
#include "kmgen_lib/DialogHelpers.h"

#include "kmgen_lib/_enumTable.h"
#include "kmgen_lib/SysHelpers.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace km {
namespace {

// Turns short calls with an item number into platform dialog calls on one shared current dialog,
// so the right dialog must be set before any item helper runs. Reads look the item up and fall
// back to an empty, zero or "none" value when it is missing; writes go straight to the platform
// layer, with null texts replaced by empty ones. Number helpers go through the item's text in both
// directions. A second shared list holds the modeless dialogs: ModelessAdd extends it, key
// messages and posts run through it, and ModelessEndAll empties it.
platform::DialogHandle g_currentDialog = nullptr;
std::vector<platform::DialogHandle> g_modeless;

constexpr size_t kNumberBufferSize = 256;

platform::DialogHandle Current()
{
    return g_currentDialog;
}

// The item's text cut to what a 256-byte buffer holds.
std::string NumberText(int item)
{
    const platform::DialogItem* found = platform::FindDialogItem(Current(), item);
    if (!found)
        return std::string();
    return found->text.substr(0, kNumberBufferSize - 1);
}

// Out-of-range numbers are clamped, not wrapped: "3000000000" gives 2147483647. The strtoll
// function itself stops at the long long limits, so even longer digit strings end at the same
// clamp.
int32_t ParseDecimal(const std::string& text)
{
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

} // namespace

void SetCurrentDialog(platform::DialogHandle dialog)
{
    g_currentDialog = dialog;
}

platform::DialogHandle GetCurrentDialog()
{
    return g_currentDialog;
}

void DlgSetCheck(int item, bool flag)
{
    platform::SetDialogItemCheck(Current(), item, flag ? 1 : 0);
}

// Any nonzero check state counts as checked, and a missing item counts as unchecked.
bool DlgIsChecked(int item)
{
    const platform::DialogItem* found = platform::FindDialogItem(Current(), item);
    return found && found->check != 0;
}

// Since a missing item reads as unchecked, it clears the mask bits in flags instead of leaving
// them as they were.
void DlgReadCheckBit(int item, uint32_t mask, uint32_t& flags)
{
    if (DlgIsChecked(item))
        flags |= mask;
    else
        flags &= ~mask;
}

// Part of a mask is not enough: flags 5 with mask 6 leave only 4, so the box is unchecked. A mask
// of 0 checks it whatever the flags are.
void DlgSetCheckFromBits(uint32_t flags, uint32_t mask, int item)
{
    DlgSetCheck(item, (flags & mask) == mask);
}

void MenuEnableItem(int commandId, bool flag, platform::MenuHandle menu)
{
    platform::SetMenuItemEnabled(menu, commandId, flag);
}

void DlgShowItem(int item, bool flag)
{
    platform::SetDialogItemVisible(Current(), item, flag);
}

void DlgEnableItem(int item, bool flag)
{
    platform::SetDialogItemEnabled(Current(), item, flag);
}

// Here size includes the terminator, unlike in DlgListGetText. A missing item gives the empty
// text; a null buffer or a size of 0 comes back untouched.
char* DlgGetItemText(int item, char* buffer, size_t size)
{
    if (!buffer || size == 0)
        return buffer;
    const platform::DialogItem* found = platform::FindDialogItem(Current(), item);
    const std::string text = found ? found->text.substr(0, size - 1) : std::string();
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return buffer;
}

void DlgSetItemText(int item, const char* text)
{
    platform::SetDialogItemText(Current(), item, text ? text : "");
}

int32_t DlgGetItemInt(int item, int32_t& out)
{
    out = ParseDecimal(NumberText(item));
    return out;
}

// The value is clamped to 32 bits first and then loses its upper half, so 70000 is stored as 4464.
// Callers that need a 16-bit limit have to check the range through DlgGetItemInt.
int16_t DlgGetItemShort(int item, int16_t& out)
{
    out = static_cast<int16_t>(ParseDecimal(NumberText(item)));
    return out;
}

void DlgGetItemFloat(int item, float& out)
{
    out = std::strtof(NumberText(item).c_str(), nullptr);
}

void DlgSetItemInt(int item, int32_t value)
{
    DlgSetItemText(item, std::to_string(value).c_str());
}

void DlgSetItemShort(int item, int16_t value)
{
    DlgSetItemInt(item, value);
}

void DlgSetItemFloat(int item, float value)
{
    char buffer[kNumberBufferSize];
    std::snprintf(buffer, sizeof buffer, "%0.3f", static_cast<double>(value));
    // The format writes three decimals, so two passes leave at least one digit after the point.
    // 1.25 becomes "1.250", the first pass makes it "1.25" and the second finds a 5 and changes
    // nothing.
    for (int i = 0; i < 2; ++i) {
        const size_t n = std::strlen(buffer);
        if (n > 0 && buffer[n - 1] == '0')
            buffer[n - 1] = '\0';
    }
    DlgSetItemText(item, buffer);
}

void DlgSetProgress(int item, double fraction)
{
    const double percent = fraction * 100.0;
    // Out-of-range and undefined fractions (a total of 0) must not reach the integer conversion.
    int position = 0;
    // Infinity fails this test as well, so a nonzero amount divided by a total of 0 shows an empty
    // bar, not a full one. An ordinary 0.756 gives 75.
    if (std::isfinite(percent))
        position = percent >= 100.0 ? 100 : percent <= 0.0 ? 0 : static_cast<int>(percent);
    platform::SetDialogItemPosition(Current(), item, position);
}

int DlgListCount(int item)
{
    const platform::DialogItem* found = platform::FindDialogItem(Current(), item);
    return found ? static_cast<int>(found->rows.size()) : 0;
}

int DlgListAdd(int item, const char* text)
{
    return platform::DialogListAdd(Current(), item, text ? text : "");
}

void DlgListInsert(int item, int index, const char* text)
{
    platform::DialogListInsert(Current(), item, index, text ? text : "");
}

void DlgListClear(int item)
{
    platform::DialogListClear(Current(), item);
}

void DlgListSetCurSel(int item, int index)
{
    platform::DialogListSelect(Current(), item, index);
}

int DlgListGetCurSel(int item)
{
    const platform::DialogItem* found = platform::FindDialogItem(Current(), item);
    return found && found->selection >= 0 ? found->selection : LB_ERR;
}

void DlgListGetText(int item, int index, char* buffer, size_t size)
{
    if (!buffer)
        return;
    const platform::DialogItem* found = platform::FindDialogItem(Current(), item);
    if (!found || index < 0 || index >= static_cast<int>(found->rows.size()) ||
        found->rows[static_cast<size_t>(index)].cells.empty()) {
        buffer[0] = '\0';
        return;
    }
    // A list row keeps its text in its first cell, which is why a row without cells was turned
    // away above.
    const std::string& text = found->rows[static_cast<size_t>(index)].cells[0];
    const size_t n = std::min(text.size(), size);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

int DlgComboAdd(int item, const char* text)
{
    return DlgListAdd(item, text);
}

void DlgComboClear(int item)
{
    DlgListClear(item);
}

int DlgComboGetCurSel(int item)
{
    return DlgListGetCurSel(item);
}

void DlgComboSetCurSel(int item, int16_t index)
{
    platform::DialogListSelect(Current(), item, index);
}

void DlgComboAddTable(int item, const _enumTable& table)
{
    for (int i = 0; i < table.getCount(); ++i) {
        // An entry without a name still gets an empty row; skipping it would shift the later rows
        // against the table's entry numbers.
        const char* name = table.getEntryName(i);
        DlgComboAdd(item, name ? name : "");
    }
}

// Column numbers start at 0 on each call, so give all titles in one call; a second call does not
// continue after the first one's columns.
void DlgListViewAddColumns(int item, std::initializer_list<const char*> titles)
{
    int index = 0;
    for (const char* title : titles)
        platform::DialogListViewInsertColumn(Current(), item, index++, title ? title : "", 50);
}

void DlgListViewSetColumnWidths(int item, std::initializer_list<int16_t> widths)
{
    int index = 0;
    for (int16_t width : widths)
        platform::DialogListViewSetColumnWidth(Current(), item, index++, width);
}

// The first cell goes in with the new row, the others are set from column 1 on. An empty list
// still adds a row, with an empty first cell. If the row cannot be added, its negative index is
// returned and no further cell is set.
int DlgListViewAddRowParam(int item, intptr_t param, std::initializer_list<const char*> cells)
{
    auto cell = cells.begin();
    const char* first = cell != cells.end() && *cell ? *cell : "";
    const int row = platform::DialogListViewAddRow(Current(), item, first, param);
    if (row < 0 || cell == cells.end())
        return row;
    int column = 1;
    for (++cell; cell != cells.end(); ++cell)
        platform::DialogListViewSetCell(Current(), item, row, column++, *cell ? *cell : "");
    return row;
}

int DlgListViewAddRow(int item, std::initializer_list<const char*> cells)
{
    return DlgListViewAddRowParam(item, 0, cells);
}

void DlgListViewSetRowCheck(int item, int row, bool flag)
{
    platform::DialogListViewSetRowCheck(Current(), item, row, flag);
}

void DlgListViewSetRowSelected(int item, int row, bool flag)
{
    platform::DialogListViewSetRowSelected(Current(), item, row, flag);
}

void DlgListViewSetCell(int item, int row, int column, const char* text)
{
    platform::DialogListViewSetCell(Current(), item, row, column, text ? text : "");
}

void DlgListViewClear(int item)
{
    platform::DialogListViewClear(Current(), item);
}

void DlgListViewSetExStyle(int item, uint32_t style)
{
    platform::DialogListViewSetExtendedStyle(Current(), item, style, style);
}

void DlgListViewClearExStyle(int item, uint32_t mask)
{
    platform::DialogListViewSetExtendedStyle(Current(), item, mask, 0);
}

void DlgListViewRedraw(int item, int firstRow, int lastRow)
{
    platform::DialogListViewRedraw(Current(), item, firstRow, lastRow);
}

int DlgListViewGetSelected(int item, std::vector<int>& rows)
{
    rows.clear();
    const platform::DialogItem* found = platform::FindDialogItem(Current(), item);
    // List boxes keep their entries in rows too, so the kind is checked; for any other kind the
    // result is empty and the count 0.
    if (found && found->layout.kind == platform::DialogItemKind::ListView)
        for (size_t i = 0; i < found->rows.size(); ++i)
            if (found->rows[i].selected)
                rows.push_back(static_cast<int>(i));
    return static_cast<int>(rows.size());
}

void DlgListViewDeleteRow(int item, int16_t row)
{
    platform::DialogListViewDeleteRow(Current(), item, row);
}

// Expects ascending row numbers, as DlgListViewGetSelected delivers them. For rows 2 and 5, 5 goes
// first; deleting 2 first would move the other row to 4.
void DlgListViewDeleteRows(int item, const std::vector<int>& rows)
{
    for (auto row = rows.rbegin(); row != rows.rend(); ++row)
        DlgListViewDeleteRow(item, static_cast<int16_t>(*row));
}

int DlgTreeAddRoot(int item, const char* text)
{
    return platform::DialogTreeAddRoot(Current(), item, text ? text : "");
}

void InitCommonControlsClasses()
{
    (void)platform::GetDialogFrontEnd();
}

bool ChooseOpenFileInDialog(char* fileBuffer, size_t size, const char* filter, const char* defaultExtension)
{
    return ChooseFileInto(false, fileBuffer, size, filter, defaultExtension);
}

bool ChooseSaveFileInDialog(char* fileBuffer, size_t size, const char* filter, const char* defaultExtension)
{
    return ChooseFileInto(true, fileBuffer, size, filter, defaultExtension);
}

intptr_t DialogFromResource(int templateId, platform::DialogProc proc, intptr_t param)
{
    return platform::RunModalDialog(templateId, proc, param);
}

platform::DialogHandle ModelessDialogFromResource(int templateId, platform::DialogProc proc, intptr_t param)
{
    return platform::CreateModelessDialog(templateId, proc, param);
}

// The growth stays: 300 x 200 becomes 301 x 201, and 302 x 202 after another call. If the size
// cannot be read, nothing is changed.
void NudgeWindowSize(platform::DialogHandle dialog)
{
    int width = 0, height = 0;
    if (platform::GetDialogSize(dialog, width, height))
        platform::SetDialogSize(dialog, width + 1, height + 1);
}

void ModelessAdd(platform::DialogHandle dialog)
{
    g_modeless.push_back(dialog);
}

// A dialog added twice is found at its first place. Compare the result with ModelessCount, not
// with -1, to tell a missing one.
int ModelessFind(platform::DialogHandle dialog)
{
    for (size_t i = 0; i < g_modeless.size(); ++i)
        if (g_modeless[i] == dialog)
            return static_cast<int>(i);
    return static_cast<int>(g_modeless.size());
}

void ModelessPostAll(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    // Runs over the list itself, not a copy, so posting must not add to or clear the list
    // meanwhile.
    for (platform::DialogHandle dialog : g_modeless)
        platform::PostDialogMessage(dialog, message, wParam, lParam);
}

void ModelessEndAll()
{
    // Ending a dialog may run code that touches the list: work on a copy.
    const std::vector<platform::DialogHandle> listed = g_modeless;
    for (platform::DialogHandle dialog : listed)
        platform::EndDialog(dialog, 0);
    g_modeless.clear();
}

bool IsDialogMessageAny(platform::DialogHandle target, uint32_t message, uintptr_t wParam)
{
    // A key handler may run dialog code that adds to or empties the list, which would break a loop
    // over the original. Dialogs registered earlier get the key first.
    const std::vector<platform::DialogHandle> listed = g_modeless;
    for (platform::DialogHandle dialog : listed)
        if (platform::HandleDialogKey(dialog, target, message, wParam))
            return true;
    return false;
}

int ModelessCount()
{
    return static_cast<int>(g_modeless.size());
}

} // namespace km

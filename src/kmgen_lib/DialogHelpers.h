// One-line helpers for the items of the current dialog, dialog boxes and the modeless dialog list.
#pragma once
#include "platform/dialog/Dialog.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace km {

class _enumTable;

constexpr int LB_ERR = -1;

// Every item helper addresses the current dialog, which its owner sets (on init, and whenever
// another dialog becomes the one worked on). A null or closed dialog makes every helper do nothing.
void SetCurrentDialog(platform::DialogHandle dialog);
platform::DialogHandle GetCurrentDialog();

// Check boxes and menus.
void DlgSetCheck(int item, bool flag);
bool DlgIsChecked(int item);
// Sets the mask bits in the word when the box is checked, clears them otherwise.
void DlgReadCheckBit(int item, uint32_t mask, uint32_t& flags);
// Checks the box when all mask bits are set in the word.
void DlgSetCheckFromBits(uint32_t flags, uint32_t mask, int item);
void MenuEnableItem(int commandId, bool flag, platform::MenuHandle menu);

// Items.
void DlgShowItem(int item, bool flag);
void DlgEnableItem(int item, bool flag);
// At most size - 1 characters and a terminator; the buffer.
char* DlgGetItemText(int item, char* buffer, size_t size);
void DlgSetItemText(int item, const char* text);
// The item's text as a decimal number (leading blanks, sign, digits; 0 without digits), stored and returned.
int32_t DlgGetItemInt(int item, int32_t& out);
int16_t DlgGetItemShort(int item, int16_t& out);
void DlgGetItemFloat(int item, float& out);
void DlgSetItemInt(int item, int32_t value);
void DlgSetItemShort(int item, int16_t value);
// "%0.3f" with at most two trailing zeros removed: 1.5, 2.0, 0.125.
void DlgSetItemFloat(int item, float value);
// The bar's position is the fraction x 100, truncated.
void DlgSetProgress(int item, double fraction);

// List boxes.
int DlgListCount(int item);
int DlgListAdd(int item, const char* text);
void DlgListInsert(int item, int index, const char* text);
void DlgListClear(int item);
void DlgListSetCurSel(int item, int index);
int DlgListGetCurSel(int item); // LB_ERR without a selection
// The first min(length, size) characters and a terminator: the buffer needs size + 1 bytes.
// An index outside the list gives the empty text.
void DlgListGetText(int item, int index, char* buffer, size_t size);

// Combo boxes.
int DlgComboAdd(int item, const char* text);
void DlgComboClear(int item);
int DlgComboGetCurSel(int item);
void DlgComboSetCurSel(int item, int16_t index);
// Adds the name of every entry of the table, in table order.
void DlgComboAddTable(int item, const _enumTable& table);

// List views. Rows and columns given as 16-bit values are sign-extended.
void DlgListViewAddColumns(int item, std::initializer_list<const char*> titles); // width 50 each
void DlgListViewSetColumnWidths(int item, std::initializer_list<int16_t> widths);
// Appends a row of cells; the new row's index.
int DlgListViewAddRow(int item, std::initializer_list<const char*> cells);
int DlgListViewAddRowParam(int item, intptr_t param, std::initializer_list<const char*> cells);
void DlgListViewSetRowCheck(int item, int row, bool flag);
void DlgListViewSetRowSelected(int item, int row, bool flag);
void DlgListViewSetCell(int item, int row, int column, const char* text);
void DlgListViewClear(int item);
void DlgListViewSetExStyle(int item, uint32_t style);
void DlgListViewClearExStyle(int item, uint32_t mask);
// A last row of -1 means the last existing row.
void DlgListViewRedraw(int item, int firstRow, int lastRow);
// Clears the array and appends the selected rows in ascending order; their count.
int DlgListViewGetSelected(int item, std::vector<int>& rows);
void DlgListViewDeleteRow(int item, int16_t row);
// Deletes from the last entry to the first, so earlier deletions do not move later rows.
void DlgListViewDeleteRows(int item, const std::vector<int>& rows);

// Tree views: a root item; its index, -1 when the item is missing.
int DlgTreeAddRoot(int item, const char* text);

// Prepares the dialog layer (chooses its front-end); the patch program calls it before its first dialog.
void InitCommonControlsClasses();

// File choosers owned by the current dialog, into the caller's buffer of size bytes; false when
// cancelled or when the name does not fit. The working folder is the same afterwards.
bool ChooseOpenFileInDialog(char* fileBuffer, size_t size, const char* filter, const char* defaultExtension);
bool ChooseSaveFileInDialog(char* fileBuffer, size_t size, const char* filter, const char* defaultExtension);

// Dialog boxes from the registered templates: modal (the result of EndDialog, -1 for an unknown
// template) and modeless (null for an unknown template).
intptr_t DialogFromResource(int templateId, platform::DialogProc proc, intptr_t param);
platform::DialogHandle ModelessDialogFromResource(int templateId, platform::DialogProc proc, intptr_t param);
// Grows the dialog by one unit in width and height, so that a dialog that lays out its items when
// its size changes does so again.
void NudgeWindowSize(platform::DialogHandle dialog);

// The open modeless dialogs, in the order registered.
void ModelessAdd(platform::DialogHandle dialog); // duplicates are not refused
// The position of the dialog, or the count when it is not listed.
int ModelessFind(platform::DialogHandle dialog);
void ModelessPostAll(uint32_t message, uintptr_t wParam, intptr_t lParam);
// Ends every listed dialog in order with the result 0 and empties the list.
void ModelessEndAll();
// Offers a key message aimed at target to each listed dialog in order; true when one took it.
bool IsDialogMessageAny(platform::DialogHandle target, uint32_t message, uintptr_t wParam);
int ModelessCount();

} // namespace km

// The list edit: cell cursor, keys, mouse, clipboard, drops and the in-place cell editors.
#include "kmgen_lib/_winListEdit.h"

#include "kmgen_lib/ShellServices.h"
#include "kmgen_lib/SysHelpers.h"
#include "kmgen_lib/_exception.h"

#include <algorithm>
#include <cstring>

namespace km {

using namespace platform;

namespace {

constexpr int kCellTextSize = 1024;  // what commits, copies and drops compare and carry
constexpr int kSavedTextSize = 32000; // what insertRowAt keeps of a cell
// Added to the right edge of the cell, so the editor is wider than the column it covers.
constexpr int kComboWidening = 20;
constexpr int kListWidening = 40;
// Used in place of the cell's height for the editors that show several entries.
constexpr int kDropDownHeight = 300;

// The window is one unit narrower than the cell: a cell from 10 to 90 gives a width of 79. The
// height comes from the caller. A null proc leaves the procedure to the caller, and beginEdit
// relies on that because attach installs one of its own first. The result tests false when no
// control could be made.
WinHandle CreateCellWindow(DialogItemKind kind, const DialogRect& rect, WinHandle list, ControlProc proc,
                           int height, uint32_t style)
{
    const int width = rect.right - rect.left - 1;
    const DialogRect place{rect.left, rect.top, rect.left + width, rect.top + height};
    const WinHandle window = CreateChildControl(list, kind, place, style);
    if (window && proc)
        SetControlProc(window, proc);
    return window;
}

// Orders rows by ascending parameter. Comparing instead of subtracting avoids an overflow with
// values far apart.
int CompareParams(intptr_t a, intptr_t b, intptr_t)
{
    if (a == b)
        return 0;
    return a > b ? 1 : -1;
}

bool Held(uint32_t key)
{
    return (ModifierKeyState & key) != 0;
}

} // namespace

WinHandle CreateCellEditWindow(const DialogRect& rect, WinHandle list, ControlProc proc)
{
    // The edit field stays one unit short of the cell in height as well, 19 for a cell of 20.
    return CreateCellWindow(DialogItemKind::Edit, rect, list, proc, rect.bottom - rect.top - 1, 0);
}

WinHandle CreateCellComboWindow(const DialogRect& rect, WinHandle list, ControlProc proc)
{
    return CreateCellWindow(DialogItemKind::ComboBox, rect, list, proc, kDropDownHeight, 0);
}

WinHandle CreateCellListViewWindow(const DialogRect& rect, WinHandle list, ControlProc proc)
{
    return CreateCellWindow(DialogItemKind::ListView, rect, list, proc, kDropDownHeight, 0);
}

WinHandle CreateCellListBoxWindow(const DialogRect& rect, WinHandle list, ControlProc proc)
{
    // Several entries can be picked at once; _winCellListBox::selectedText joins them for the
    // cell.
    return CreateCellWindow(DialogItemKind::ListBox, rect, list, proc, kDropDownHeight, ItemMultiSelect);
}

void _winListEdit::attach(WinHandle window, WinHandle owner)
{
    _winCtrl::attach(window, owner);
    // The base has to set the user data first, since proc looks the list up through it.
    SetControlProc(window, proc);
}

// Hooks.

void _winListEdit::beginEdit(int column, int row, const char* initial)
{
    // A double click that hits no row arrives with row -1 and ends up here. The hook may add a row
    // or ignore it; the base class does nothing.
    if (row == -1 || row >= getRowCount()) {
        editOutside(column, row);
        return;
    }
    const int16_t kind = cellEditorKind(column, row);
    // A kind outside this range opens no editor, which is how an override of cellEditorKind makes
    // a cell read-only. A kind inside it without a case of its own gets the plain edit field.
    if (kind < CELL_EDIT || kind > CELL_EDIT_ALT)
        return;
    DialogRect rect = getCellRect(column, row);
    std::vector<_string> parts;
    switch (kind) {
    case CELL_COMBO: {
        rect.right += kComboWidening;
        const WinHandle window = CreateCellComboWindow(rect, m_window, nullptr);
        if (!window)
            return;
        // Created only once the window exists, so a failed creation leaves nothing behind. The
        // pointer is not kept: the wrapper belongs to its window and goes when the editing ends.
        auto* combo = new _winCellCombo(column, row);
        combo->attach(window, m_window);
        // Has to follow attach, which installs the plain combo procedure. With that one still in
        // place the loss of focus would report CN_CLOSED but never hand over a text.
        SetControlProc(window, CellComboProc);
        cellOptions(column, row).split(";,", parts, false);
        for (const _string& part : parts)
            combo->addText(part.c_str());
        // The search goes by the beginning of an entry and ignores letter case, so a cell holding
        // "ab" preselects an entry "ABC". Without a match nothing is selected.
        const int found = combo->find(getCellText(column, row, kCellTextSize));
        if (found != -1)
            combo->setSelection(found);
        // The focus comes last, when entries and selection are in place, because losing it again
        // is what commits the cell.
        SetControlFocus(window);
        return;
    }
    case CELL_LISTBOX: {
        rect.right += kListWidening;
        const WinHandle window = CreateCellListBoxWindow(rect, m_window, nullptr);
        if (!window)
            return;
        auto* list = new _winCellListBox(column, row);
        list->attach(window, m_window);
        // Replaces the procedure set by attach, as for the combo box.
        SetControlProc(window, CellListBoxProc);
        cellOptions(column, row).split(";,", parts, false);
        for (const _string& part : parts)
            list->addText(part.c_str());
        // Reverses selectedText: a cell with "A,C" selects those two entries. A part without a
        // matching entry is skipped and so does not appear in the text committed later.
        getCellText(column, row, kCellTextSize).split(",", parts, false);
        for (const _string& part : parts) {
            const int found = list->find(part);
            if (found != -1)
                list->select(found);
        }
        SetControlFocus(window);
        return;
    }
    case CELL_LISTEDIT: {
        rect.right += kListWidening;
        const WinHandle window = CreateCellListViewWindow(rect, m_window, nullptr);
        if (!window)
            return;
        auto* nested = new _winListEdit;
        // No one keeps the pointer to the nested list, so this flag lets proc delete it together
        // with its control.
        nested->m_deleteWithWindow = true;
        nested->attach(window, m_window);
        nested->setExStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
        SetControlFocus(window);
        return;
    }
    default: {
        const WinHandle window = CreateCellEditWindow(rect, m_window, nullptr);
        if (!window)
            return;
        auto* edit = new _winCellEdit(column, row);
        edit->attach(window, m_window);
        SetControlProc(window, CellEditProc);
        // A typed character replaces the cell's text, and the typed flag makes Left and Right
        // leave the cell. With null the current text is loaded for changing, and the flag stays
        // off.
        if (initial) {
            SetControlText(window, initial);
            edit->setTyped(true);
        } else {
            SetControlText(window, getCellText(column, row, kCellTextSize).c_str());
        }
        // Start and end are the same, so nothing is selected and the next key adds to the text
        // instead of replacing it. The position lies far beyond the 1023 characters a cell passes
        // on, which puts the caret at the end.
        SetEditSelection(window, 32000, 32000);
        SetControlFocus(window);
        return;
    }
    }
}

// When the Delete key or a paste asks, true lets the list write the text and false keeps the old
// one, so a list without an override ignores both. After an edit or a drop the text is already in
// the cell and the result is not used.
bool _winListEdit::cellChanged(int, int, _string)
{
    return false;
}

// Has to remove the row itself, for instance with removeRow, and return true if it did; keyDown
// only collects the answers.
bool _winListEdit::deleteRow(int)
{
    return false;
}

// Called for Shift+Insert with the selected row. keyDown ignores the result and selects the same
// index afterwards.
bool _winListEdit::insertRow(int)
{
    return false;
}

// Called once after Shift+Delete, however many rows went, and only if at least one deleteRow
// returned true.
void _winListEdit::rowsDeleted() {}

void _winListEdit::editOutside(int, int) {}

int16_t _winListEdit::cellEditorKind(int, int)
{
    return CELL_EDIT;
}

// Asked for by the drop-down and the multiple-choice editor only, each time one opens.
_string _winListEdit::cellOptions(int, int)
{
    return _string("");
}

// The size counts a closing zero as in a C buffer, so 1024 returns at most 1023 characters, and
// "hello" with size 4 gives "hel". A missing control, a row or column out of range and a size of 0
// or less give the empty text.
_string _winListEdit::getCellText(int column, int row, int size)
{
    const DialogItem* item = FindDialogItem(m_window.dialog, m_window.id);
    if (!item || size <= 0 || row < 0 || row >= static_cast<int>(item->rows.size()) || column < 0)
        return _string("");
    const DialogRow& cells = item->rows[static_cast<size_t>(row)];
    // A row may hold fewer cells than the list has columns; the missing ones read as empty.
    if (static_cast<size_t>(column) >= cells.cells.size())
        return _string("");
    _string text;
    text.assignN(std::min(static_cast<int>(cells.cells[static_cast<size_t>(column)].size()), size - 1),
                 cells.cells[static_cast<size_t>(column)].c_str());
    return text;
}

int _winListEdit::getRowCount()
{
    const DialogItem* item = FindDialogItem(m_window.dialog, m_window.id);
    return item ? static_cast<int>(item->rows.size()) : 0;
}

// Columns.

void _winListEdit::setColumns(int count, std::initializer_list<const char*> titles)
{
    // The count decides, not the titles: 3 with two titles makes a third column with an empty one.
    // Inserting starts at index 0 and the stored count is overwritten, so a list that already has
    // columns needs deleteColumns first.
    for (int i = 0; i < count; ++i) {
        const char* title = i < static_cast<int>(titles.size()) ? titles.begin()[i] : nullptr;
        DialogListViewInsertColumn(m_window.dialog, m_window.id, i, title ? title : "", 50);
    }
    m_columnCount = static_cast<int16_t>(count);
}

void _winListEdit::addColumn(const char* title, int width)
{
    // The count doubles as the index of the new column; max keeps a negative count from being used
    // as one.
    DialogListViewInsertColumn(m_window.dialog, m_window.id, std::max<int>(m_columnCount, 0), title ? title : "",
                               width);
    ++m_columnCount;
}

void _winListEdit::deleteColumns()
{
    // Column 0 is deleted again and again, as the others move down, until the call reports that
    // none is left.
    while (DialogListViewDeleteColumn(m_window.dialog, m_window.id, 0)) {
    }
    m_columnCount = 0;
}

int _winListEdit::getColumnWidth(int column) const
{
    return DialogListViewGetColumnWidth(m_window.dialog, m_window.id, column);
}

void _winListEdit::setColumnWidths(int count, std::initializer_list<int> widths)
{
    // Stops at the shorter of count and list; columns beyond that keep their width.
    for (int i = 0; i < count && i < static_cast<int>(widths.size()); ++i)
        DialogListViewSetColumnWidth(m_window.dialog, m_window.id, i, widths.begin()[i]);
}

void _winListEdit::setCellText(int column, const char* text, int row)
{
    DialogListViewSetCell(m_window.dialog, m_window.id, row, column, text ? text : "");
}

DialogRect _winListEdit::getCellRect(int column, int row) const
{
    DialogRect rect;
    // A cell that cannot be located gives an all-zero rectangle, so callers need not check for
    // failure.
    if (!GetListViewCellRect(m_window, column, row, rect))
        return DialogRect{};
    return rect;
}

void _winListEdit::invalidateCursorCell()
{
    // The model repaints whole controls; the cursor cell is part of the list's painting.
    InvalidateControl(m_window);
}

void _winListEdit::setCurrentColumn(int column)
{
    // The cursor cell exists only with exactly one selected row; otherwise the column stays as it
    // was.
    if (getSingleSelectedRow() == -1)
        return;
    invalidateCursorCell();
    // With four columns 7 becomes 3 and -1 becomes 0. The lower limit is applied last, so a list
    // without columns, where the first step gives -1, still ends at 0.
    column = std::min(column, m_columnCount - 1);
    column = std::max(column, 0);
    m_currentColumn = static_cast<int16_t>(column);
    invalidateCursorCell();
}

// Rows.

int _winListEdit::getSingleSelectedRow() const
{
    std::vector<int> rows;
    // Several selected rows count as none, which switches off the cursor cell and the keys that
    // act on a single row.
    return getSelectedRows(rows) == 1 ? rows[0] : -1;
}

// Fills the rows in ascending order. removeRows and the Shift+Delete loop depend on that when they
// work from the back.
int _winListEdit::getSelectedRows(std::vector<int>& rows) const
{
    rows.clear();
    if (const DialogItem* item = FindDialogItem(m_window.dialog, m_window.id))
        for (size_t i = 0; i < item->rows.size(); ++i)
            if (item->rows[i].selected)
                rows.push_back(static_cast<int>(i));
    return static_cast<int>(rows.size());
}

void _winListEdit::setRowSelected(int row, bool flag)
{
    DialogListViewSetRowSelected(m_window.dialog, m_window.id, row, flag);
}

void _winListEdit::setRowCheck(int row, bool flag)
{
    DialogListViewSetRowCheck(m_window.dialog, m_window.id, row, flag);
}

int _winListEdit::appendEmptyRow()
{
    const DialogItem* item = FindDialogItem(m_window.dialog, m_window.id);
    if (!item)
        return -1;
    const int index = static_cast<int>(item->rows.size());
    // The former row count becomes the new row's sort parameter and is also the index returned: 3
    // for a list of three rows. The sort then arranges the rows by these parameters.
    DialogListViewAddRow(m_window.dialog, m_window.id, "", index);
    DialogListViewSortRows(m_window.dialog, m_window.id, CompareParams, 0);
    return index;
}

// Rebuilds the list: save the texts, clear, append again with an empty row ahead of the given one.
// Rows A, B, C with row 1 become A, empty, B, C. Only texts are put back, so the caller has to set
// selection and check marks again. A row equal to the count is refused; appendEmptyRow serves that
// case.
void _winListEdit::insertRowAt(int row)
{
    const int count = getRowCount();
    if (row < 0 || row >= count)
        return;
    const int columns = std::max<int>(m_columnCount, 0);
    std::vector<_string> saved;
    saved.reserve(static_cast<size_t>(count) * static_cast<size_t>(columns));
    for (int r = 0; r < count; ++r)
        for (int c = 0; c < columns; ++c)
            saved.push_back(getCellText(c, r, kSavedTextSize));
    deleteAllRows();
    for (int r = 0; r < count; ++r) {
        if (r == row)
            appendEmptyRow();
        // From the inserted row on this index runs one ahead of r, so the texts must go to the
        // returned index and not to r.
        const int added = appendEmptyRow();
        // The texts lie row after row in one array: with three columns, row 2 and column 1 are at
        // 2 * 3 + 1 = 7.
        for (int c = 0; c < columns; ++c)
            setCellText(c, saved[static_cast<size_t>(r) * static_cast<size_t>(columns) + static_cast<size_t>(c)].c_str(),
                        added);
    }
}

void _winListEdit::removeRow(int row)
{
    DialogListViewDeleteRow(m_window.dialog, m_window.id, row);
}

void _winListEdit::removeRows(const std::vector<int>& rows)
{
    // Works from the last row to the first, so the indices still to come stay right: for 1 and 3,
    // removing 3 first leaves row 1 in place. The array must be ascending, as getSelectedRows
    // delivers it.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        removeRow(*it);
}

void _winListEdit::deleteAllRows()
{
    DialogListViewClear(m_window.dialog, m_window.id);
}

void _winListEdit::redrawRows(int first, int last)
{
    DialogListViewRedraw(m_window.dialog, m_window.id, first, last);
}

void _winListEdit::setExStyle(uint32_t bits)
{
    // The first value names the bits to touch and the second their new state, so styles outside
    // the given bits keep theirs.
    DialogListViewSetExtendedStyle(m_window.dialog, m_window.id, bits, bits);
}

void _winListEdit::clearExStyle(uint32_t bits)
{
    DialogListViewSetExtendedStyle(m_window.dialog, m_window.id, bits, 0);
}

void _winListEdit::scroll(int dx, int dy)
{
    // Both distances are narrowed to 16 bits and have to lie between -32768 and 32767.
    ScrollListView(m_window, static_cast<int16_t>(dx), static_cast<int16_t>(dy));
}

// The procedure.

intptr_t _winListEdit::proc(WinHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    auto* list = dynamic_cast<_winListEdit*>(fromWindow(window));
    if (!list)
        return CallControlClassProc(window, message, wParam, lParam);
    // Handled here and not in handle, so that no member is used once the list has deleted itself.
    if (message == kMessageDestroy) {
        const intptr_t result = CallControlClassProc(window, message, wParam, lParam);
        if (list->m_deleteWithWindow)
            delete list;
        return result;
    }
    return list->handle(message, wParam, lParam);
}

intptr_t _winListEdit::handle(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    const WinHandle window = m_window;
    switch (message) {
    case kMessagePaint: {
        // The class draws the rows first; the cursor is an inversion on top and would be painted
        // over the other way round.
        const intptr_t result = CallControlClassProc(window, message, wParam, lParam);
        const int row = getSingleSelectedRow();
        if (row != -1) {
            // The inverted area lies inside the cell: 10, 20, 90, 40 becomes 12, 22, 89, 38.
            DialogRect rect = getCellRect(m_currentColumn, row);
            rect.left += 2;
            rect.top += 2;
            rect.right -= 1;
            rect.bottom -= 2;
            InvertControlRect(window, rect);
        }
        return result;
    }
    case kMessageGetDialogCode:
        return kDialogCodeWantAllKeys;
    case kMessageKeyDown:
        if (wParam == static_cast<uintptr_t>(VK_LEFT) || wParam == static_cast<uintptr_t>(VK_RIGHT)) {
            setCurrentColumn(m_currentColumn + (wParam == static_cast<uintptr_t>(VK_LEFT) ? -1 : 1));
            // Left and Right end here and do not reach the class; they move the cell cursor
            // instead.
            return 1;
        }
        keyDown(wParam);
        break;
    case kMessageChar:
        // Typing on the cursor cell opens its editor with that character, for codes from the space
        // to "}". With Ctrl held nothing opens, so Ctrl+C and Ctrl+V are left to keyDown.
        if (!Held(MODKEY_CTRL) && wParam >= 0x20 && wParam <= 0x7D) {
            const int row = getSingleSelectedRow();
            if (row != -1) {
                const char typed[2] = {static_cast<char>(wParam), '\0'};
                beginEdit(m_currentColumn, row, typed);
                return 0;
            }
        }
        break;
    case kMessageHScroll:
    case kMessageVScroll:
        // Posted, so the editors ask for their cell rectangles after the class has scrolled the
        // list below.
        PostToChildren(*this, CN_REPOSITION, 0, 0, nullptr);
        break;
    case kMessageLButtonDown: {
        const ListViewHit hit = HitTestListView(window, LowWordSigned(lParam), HighWordSigned(lParam));
        // Runs ahead of the class and so goes by the selection as it was before this click. A
        // column of -1 from a miss is clamped to 0.
        setCurrentColumn(hit.column);
        break;
    }
    case kMessageLButtonDblClk: {
        const ListViewHit hit = HitTestListView(window, LowWordSigned(lParam), HighWordSigned(lParam));
        beginEdit(hit.column, hit.row, nullptr);
        break;
    }
    case kMessageDropFiles:
        drop(reinterpret_cast<DropHandle>(wParam));
        return 0;
    case WM_CTRLNOTIFY: {
        const auto* note = reinterpret_cast<const _winNotify*>(lParam);
        // Only a finished edit changes the list; other codes are just released. The text is used
        // within this call and belongs to the sender.
        if (note && note->code == CN_EDITDONE)
            editDone(*note);
        ReleaseNotify(note);
        return 0;
    }
    default:
        break;
    }
    return CallControlClassProc(window, message, wParam, lParam);
}

void _winListEdit::keyDown(uintptr_t key)
{
    const int row = getSingleSelectedRow();
    const bool shift = Held(MODKEY_SHIFT);
    const bool ctrl = Held(MODKEY_CTRL);
    if (key == static_cast<uintptr_t>(VK_RETURN)) {
        if (row != -1)
            beginEdit(m_currentColumn, row, nullptr);
    } else if (key == static_cast<uintptr_t>(VK_INSERT)) {
        if (shift && row != -1) {
            // The hook decides whether a row is really inserted. The selection is set again
            // afterwards because a rebuild by insertRowAt loses it.
            insertRow(row);
            setRowSelected(row, true);
        }
    } else if (key == static_cast<uintptr_t>(VK_DELETE)) {
        if (!shift) {
            // Delete alone empties the cursor cell, but only if the hook agrees; Shift+Delete
            // removes the selected rows.
            if (row != -1 && cellChanged(m_currentColumn, row, _string("")))
                setCellText(m_currentColumn, "", row);
            return;
        }
        std::vector<int> rows;
        if (getSelectedRows(rows) == 0)
            return;
        bool any = false;
        // Goes from the bottom up so that the remaining indices stay right. deleteRow stands
        // before the "or" on purpose: the other way round, the first success would keep it from
        // being called for the rest.
        for (auto it = rows.rbegin(); it != rows.rend(); ++it)
            any = deleteRow(*it) || any;
        if (any) {
            // Selects what moved up into the first gap: after deleting rows 2 and 4 of six, row 2
            // is the former row 3.
            setRowSelected(rows.front(), true);
            rowsDeleted();
        }
    } else if (key == 'C' && ctrl) {
        if (row != -1)
            copy(shift, row);
    } else if (key == 'V' && ctrl) {
        if (row != -1)
            paste(shift, row);
    }
}

// An empty cell still gets its separator, so "a", "" and "c" are copied as "a||c" and the columns
// keep their places. paste splits on the same character.
void _winListEdit::copy(bool wholeRow, int row)
{
    if (!wholeRow) {
        ClipboardSetText(getCellText(m_currentColumn, row, kCellTextSize).c_str());
        return;
    }
    _string text("");
    for (int c = 0; c < m_columnCount; ++c) {
        if (c > 0)
            text.append("|");
        text.append(getCellText(c, row, kCellTextSize).c_str());
    }
    ClipboardSetText(text.c_str());
}

void _winListEdit::paste(bool wholeRow, int row)
{
    const char* clip = ClipboardGetText();
    if (!clip)
        return;
    // An own copy, so the text does not depend on the clipboard's buffer while the hooks run.
    const _string text(clip);
    // An error raised by a hook ends the paste; what was set before it stays.
    try {
        _exception::TryScope scope;
        if (!wholeRow) {
            // The hook is asked before the cell is written, the reverse of editDone, and can
            // refuse the text.
            if (cellChanged(m_currentColumn, row, text))
                setCellText(m_currentColumn, text.c_str(), row);
            return;
        }
        std::vector<_string> fields;
        text.split("|", fields, false);
        // Fields beyond the list's columns have no cell to go to.
        const int count = std::min(static_cast<int>(fields.size()), static_cast<int>(m_columnCount));
        // Each field is accepted or refused by itself, and a refusal does not stop the ones after
        // it. Five fields pasted into three columns fill three cells.
        for (int i = 0; i < count; ++i)
            if (cellChanged(i, row, fields[static_cast<size_t>(i)]))
                setCellText(i, fields[static_cast<size_t>(i)].c_str(), row);
    } catch (const _exception&) {
    }
}

void _winListEdit::drop(DropHandle drop)
{
    if (DropFileCount(drop) > 0) {
        // Only the first of several dropped files is used.
        const std::string name = DropFileName(drop, 0, kCellTextSize);
        int x = 0, y = 0;
        DropPoint(drop, x, y);
        const ListViewHit hit = HitTestListView(m_window, x, y);
        if (hit.row != -1 && hit.column != -1) {
            // The name is in the cell before the hook hears of it, so an override that wants
            // something else there has to set it itself.
            setCellText(hit.column, name.c_str(), hit.row);
            cellChanged(hit.column, hit.row, _string(name.c_str()));
        }
    }
    // Also reached when no file came or the drop missed the cells, so the handle is finished in
    // those cases too.
    FinishDrop(drop);
}

void _winListEdit::editDone(const _winNotify& note)
{
    // The cell is the one named in the note, not the cursor cell, which an arrow key may already
    // have moved.
    const _string current = getCellText(note.column, note.row, kCellTextSize);
    if (note.text) {
        const _string text(note.text);
        // Leaving an editor without a change writes nothing and calls no hook, so cellChanged is a
        // sign of a real change here.
        if (std::strcmp(current.c_str(), text.c_str()) == 0)
            return;
        // Written first and reported second: an override finds the new text in the cell and can
        // correct it with setCellText.
        setCellText(note.column, text.c_str(), note.row);
        cellChanged(note.column, note.row, text);
        return;
    }
    // A null text means an emptied cell; one that is empty already needs neither a write nor a
    // report.
    if (current.length() == 0)
        return;
    setCellText(note.column, "", note.row);
    cellChanged(note.column, note.row, _string(""));
}

} // namespace km

// A list view that works like a small spreadsheet: a cell cursor moved by mouse and arrow keys,
// in-place cell editors, clipboard copy and paste of cells and rows, file drops, row insertion
// and deletion. A derived owner class decides through the virtual hooks what may change.
#pragma once
#include "kmgen_lib/_winCtrl.h"

#include <initializer_list>
#include <vector>

namespace km {

// Extended list view styles.
constexpr uint32_t LVS_EX_GRIDLINES = 0x1;
constexpr uint32_t LVS_EX_FULLROWSELECT = 0x20;

// Cell editor kinds answered by cellEditorKind; any other value: the cell cannot be edited.
enum : int16_t {
    CELL_EDIT = 2,
    CELL_COMBO = 3,
    CELL_LISTBOX = 4,
    CELL_LISTEDIT = 5,
    CELL_EDIT_ALT = 6,
};

class _winListEdit : public _winCtrl
{
public:
    // Installs the list edit procedure.
    void attach(WinHandle window, WinHandle owner) override;

    // Opens the editor of the cell; a row outside the list goes to editOutside. With an initial
    // text the edit starts with it (typed) instead of the cell's text.
    virtual void beginEdit(int column, int row, const char* initial);
    // Offered every change of a cell; true accepts it.
    virtual bool cellChanged(int column, int row, _string text);
    // Shift+Delete offers each selected row; true when the owner deleted it.
    virtual bool deleteRow(int row);
    // Shift+Insert; true when the owner inserted a row.
    virtual bool insertRow(int row);
    virtual void rowsDeleted();
    virtual void editOutside(int column, int row);
    virtual int16_t cellEditorKind(int column, int row);
    // The choices of a combo or list box editor, separated by ";" or ",".
    virtual _string cellOptions(int column, int row);
    // At most size - 1 characters of the cell.
    virtual _string getCellText(int column, int row, int size);
    virtual int getRowCount();

    // Columns. setColumns inserts count columns of width 50 titled in order (missing titles are
    // empty); the column count becomes count.
    void setColumns(int count, std::initializer_list<const char*> titles);
    void addColumn(const char* title, int width);
    void deleteColumns();
    int getColumnCount() const { return m_columnCount; }
    int getColumnWidth(int column) const;
    void setColumnWidths(int count, std::initializer_list<int> widths);

    void setCellText(int column, const char* text, int row);
    platform::DialogRect getCellRect(int column, int row) const;
    int getCurrentColumn() const { return m_currentColumn; }
    // Moves the cursor within the columns; nothing without a single selected row.
    void setCurrentColumn(int column);

    // Rows.
    int getSingleSelectedRow() const; // -1 unless exactly one row is selected
    int getSelectedRows(std::vector<int>& rows) const;
    void setRowSelected(int row, bool flag);
    void setRowCheck(int row, bool flag);
    // Appends an empty row keeping the rows in the order of their params; its index.
    int appendEmptyRow();
    // An empty row before the given one, the other rows keeping their texts; nothing for a row
    // outside the list.
    void insertRowAt(int row);
    void removeRow(int row);
    // From the last entry to the first.
    void removeRows(const std::vector<int>& rows);
    void deleteAllRows();
    void redrawRows(int first, int last); // last -1: the last row
    void setExStyle(uint32_t bits);
    void clearExStyle(uint32_t bits);
    void scroll(int dx, int dy);

    static intptr_t proc(WinHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

protected:
    int16_t m_currentColumn = 0;
    int16_t m_columnCount = 0;

private:
    intptr_t handle(uint32_t message, uintptr_t wParam, intptr_t lParam);
    void keyDown(uintptr_t key);
    void copy(bool wholeRow, int row);
    void paste(bool wholeRow, int row);
    void drop(platform::DropHandle drop);
    void editDone(const _winNotify& note);
    void invalidateCursorCell();
};

// Cell editor windows on the list, over the rectangle (see the widths and heights in the
// implementation); the procedure is installed when given.
WinHandle CreateCellEditWindow(const platform::DialogRect& rect, WinHandle list, platform::ControlProc proc);
WinHandle CreateCellComboWindow(const platform::DialogRect& rect, WinHandle list, platform::ControlProc proc);
WinHandle CreateCellListViewWindow(const platform::DialogRect& rect, WinHandle list, platform::ControlProc proc);
WinHandle CreateCellListBoxWindow(const platform::DialogRect& rect, WinHandle list, platform::ControlProc proc);

} // namespace km

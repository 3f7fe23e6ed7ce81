// Wrappers of single dialog controls (edit, combo box, list box) and the notification message
// they send their owner window.
#pragma once
#include "kmgen_lib/_string.h"

#include "platform/dialog/DialogControls.h"

#include <cstdint>
#include <vector>

namespace km {

class _enumTable;

// A window in the dialog model: a dialog item, a control created at run time, or a dialog.
using WinHandle = platform::ControlHandle;

// The private message of the wrappers. wParam is the sending control's id within the receiver's
// dialog (ids are unique per dialog), lParam points to a _winNotify.
constexpr uint32_t WM_CTRLNOTIFY = platform::kMessageUser + 1;

enum : int32_t {
    CN_SELCHANGE = 0x101,  // a combo or list box selection changed (posted)
    CN_CLOSED = 0x102,     // an editor is closing (sent)
    CN_REPOSITION = 0x103, // the list scrolled: cell editors move to their cells (posted to all children)
    CN_EDITDONE = 0x1000,  // an editor finished with column, row and text (sent)
};

struct _winNotify
{
    int32_t code = 0;
    int32_t column = 0;
    int32_t row = 0;
    const char* text = nullptr;
    uint8_t owned = 0; // the receiver deletes the record (allocated with new) after handling it
};

// Frees a record whose owned flag is set; what every receiver does when it is done with one.
void ReleaseNotify(const _winNotify* note);

class _winCtrl
{
public:
    _winCtrl() = default;
    // Detaches from a control that still names this object, so the control never reaches a
    // deleted wrapper.
    virtual ~_winCtrl();
    _winCtrl(const _winCtrl&) = delete;
    _winCtrl& operator=(const _winCtrl&) = delete;

    // Stores both windows and puts the object into the control's user data.
    virtual void attach(WinHandle window, WinHandle owner);
    virtual _string getText();
    // The text as a decimal number; 0 for an empty text.
    virtual int getInt();
    virtual void setText(_string text);

    WinHandle getWindow() const { return m_window; }
    WinHandle getOwner() const { return m_owner; }

    // The wrapper a control's user data names; null for a control without one.
    static _winCtrl* fromWindow(WinHandle window);

protected:
    WinHandle m_window{};
    WinHandle m_owner{};
    // Set for wrappers that belong to their window: they are deleted when it is destroyed.
    bool m_deleteWithWindow = false;
    // Set while an editor reports its end; it is deleted by that sequence, not by the destruction.
    bool m_finishing = false;

    friend struct WrapperProcs;
    friend struct CellEditors;
};

// Notifications from a wrapper. The send's record lives on the stack; posted records are freed
// once delivered (a broadcast after its last receiver) or dropped.
intptr_t NotifyOwner(_winCtrl& ctrl, int32_t code, int32_t column, int32_t row, const char* text);
void PostOwner(_winCtrl& ctrl, int32_t code, int32_t column, int32_t row, const char* text);
void PostToChildren(_winCtrl& ctrl, int32_t code, int32_t column, int32_t row, const char* text);

// An edit field: tells its owner CN_CLOSED when it loses the focus.
class _winEdit : public _winCtrl
{
public:
    void attach(WinHandle window, WinHandle owner) override;
};

// A combo box: CN_CLOSED on focus loss, CN_SELCHANGE (posted) when the user picks an entry.
class _winCombo : public _winCtrl
{
public:
    void attach(WinHandle window, WinHandle owner) override;

    int addText(const char* text);
    // The name of every entry of the table, in table order.
    void addTable(const _enumTable& table);
    int getSelection() const; // -1 without selection
    void setSelection(int index);
    // The first entry beginning with the text (letter case ignored), -1 when none does.
    int find(const _string& text) const;
    void clear();
};

// A list box: CN_SELCHANGE (posted) when the user picks an entry.
class _winListBox : public _winCtrl
{
public:
    void attach(WinHandle window, WinHandle owner) override;

    int addText(const char* text);
    bool isSelected(int index) const;
    void select(int index);
    void deselect(int index);
    // Clears the array and appends the selected indices, ascending; their count.
    int getSelection(std::vector<int>& indices) const;
    void selectAll(const std::vector<int>& indices);
    int find(const _string& text) const;
    void clear();
    int count() const;
    // The empty text for an index without entry.
    _string entryText(int index) const;
};

// Cell editors of a list edit: the wrapper plus the cell they edit.
class _winCellEdit : public _winEdit
{
public:
    _winCellEdit(int32_t column, int32_t row) : m_column(column), m_row(row) { m_deleteWithWindow = true; }
    int32_t column() const { return m_column; }
    int32_t row() const { return m_row; }
    bool typed() const { return m_typed; }
    void setTyped(bool typed) { m_typed = typed; }

private:
    int32_t m_column;
    int32_t m_row;
    bool m_typed = false; // opened by typing a character
};

class _winCellCombo : public _winCombo
{
public:
    _winCellCombo(int32_t column, int32_t row) : m_column(column), m_row(row) { m_deleteWithWindow = true; }
    int32_t column() const { return m_column; }
    int32_t row() const { return m_row; }

private:
    int32_t m_column;
    int32_t m_row;
};

class _winCellListBox : public _winListBox
{
public:
    _winCellListBox(int32_t column, int32_t row) : m_column(column), m_row(row) { m_deleteWithWindow = true; }
    int32_t column() const { return m_column; }
    int32_t row() const { return m_row; }
    // The selected entries' texts in index order, separated by ",".
    _string selectedText() const;

private:
    int32_t m_column;
    int32_t m_row;
};

// The cell editor procedures _winListEdit::beginEdit installs over the wrappers' own.
intptr_t CellEditProc(WinHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
intptr_t CellComboProc(WinHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
intptr_t CellListBoxProc(WinHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

} // namespace km

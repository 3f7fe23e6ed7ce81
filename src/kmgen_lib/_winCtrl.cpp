// Control wrappers, their procedures and the notification helpers.
#include "kmgen_lib/_winCtrl.h"

#include "kmgen_lib/_enumTable.h"
#include "kmgen_lib/_winListEdit.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

namespace km {

using namespace platform;

namespace {

// A posted record with its own copy of the text, freed after its last receiver.
struct PostedNotify : _winNotify
{
    // The inherited text pointer aims into this string, so it stays valid exactly as long as the
    // record does.
    std::string textCopy;
    // Deliveries still outstanding; each ReleasePosted call takes one off, and the record goes at
    // zero.
    int pending = 0;
};

// Release callback handed to PostControlMessage with each posted record. The parameter was made
// from a _winNotify pointer, so it is cast back to that type first and then down to PostedNotify,
// which frees the text copy too.
void ReleasePosted(intptr_t lParam)
{
    auto* posted = static_cast<PostedNotify*>(reinterpret_cast<_winNotify*>(lParam));
    if (--posted->pending <= 0)
        delete posted;
}

// The receivers argument has to equal the number of posts that follow: a higher count would keep
// the record forever, a lower one would free it under a later receiver. A null text stays null and
// is not turned into an empty one. The owned flag stays 0, because ReleasePosted frees these
// records and ReleaseNotify must leave them alone.
PostedNotify* NewPosted(int32_t code, int32_t column, int32_t row, const char* text, int receivers)
{
    auto* posted = new PostedNotify;
    posted->code = code;
    posted->column = column;
    posted->row = row;
    if (text) {
        posted->textCopy = text;
        posted->text = posted->textCopy.c_str();
    }
    posted->pending = receivers;
    return posted;
}

uintptr_t SenderParam(WinHandle window)
{
    // Going through 32 bits keeps a negative id from being sign-extended: -1 arrives as 0xFFFFFFFF
    // on a 64-bit build as well.
    return static_cast<uintptr_t>(static_cast<uint32_t>(window.id));
}

bool IsSelChange(uint32_t message, uintptr_t wParam)
{
    // The notification code sits in bits 16 to 31 of wParam; the low word is not looked at.
    return message == kMessageCommand && ((wParam >> 16) & 0xFFFF) == kListNotifySelChange;
}

} // namespace

void ReleaseNotify(const _winNotify* note)
{
    // Null is accepted. Records from NotifyOwner, PostOwner and PostToChildren carry owned 0 and
    // pass through untouched, so receivers can call this without knowing where a record came from.
    // The flag belongs on plain _winNotify objects only, since the delete runs through that type,
    // which has no virtual destructor.
    if (note && note->owned)
        delete note;
}

// Runs the owner's procedure before returning and passes its result back, or 0 when the owner is
// gone. The record and the caller's text are good only during the call, so a receiver that wants
// to keep the text has to copy it.
intptr_t NotifyOwner(_winCtrl& ctrl, int32_t code, int32_t column, int32_t row, const char* text)
{
    if (!IsControlAlive(ctrl.getOwner()))
        return 0;
    _winNotify note;
    note.code = code;
    note.column = column;
    note.row = row;
    note.text = text;
    return SendControlMessage(ctrl.getOwner(), WM_CTRLNOTIFY, SenderParam(ctrl.getWindow()),
                              reinterpret_cast<intptr_t>(&note));
}

// For news the owner should handle after the current message. The text is copied into the record,
// so the caller's buffer may go away at once.
void PostOwner(_winCtrl& ctrl, int32_t code, int32_t column, int32_t row, const char* text)
{
    // Checked before the record is allocated, so this way out has nothing to free.
    if (!IsControlAlive(ctrl.getOwner()))
        return;
    PostedNotify* posted = NewPosted(code, column, row, text, 1);
    // The cast to _winNotify comes before the conversion to an integer because receivers read
    // lParam as that type and ReleasePosted reverses the same two steps.
    PostControlMessage(ctrl.getOwner(), WM_CTRLNOTIFY, SenderParam(ctrl.getWindow()),
                       reinterpret_cast<intptr_t>(static_cast<_winNotify*>(posted)), ReleasePosted);
}

// The children share a single record: with three of them pending starts at 3, and the third
// release deletes it. Receivers must therefore treat it as read-only.
void PostToChildren(_winCtrl& ctrl, int32_t code, int32_t column, int32_t row, const char* text)
{
    const std::vector<WinHandle> children = ListChildControls(ctrl.getWindow());
    // Without receivers no release would ever come, so no record is made.
    if (children.empty())
        return;
    PostedNotify* posted = NewPosted(code, column, row, text, static_cast<int>(children.size()));
    for (const WinHandle& child : children)
        PostControlMessage(child, WM_CTRLNOTIFY, SenderParam(ctrl.getWindow()),
                           reinterpret_cast<intptr_t>(static_cast<_winNotify*>(posted)), ReleasePosted);
}

// The base wrapper.

_winCtrl::~_winCtrl()
{
    // If another wrapper has been attached to the control since, the user data names that one, and
    // its data and procedure have to stay. Otherwise both are cleared together, because the
    // procedure finds its wrapper through the user data.
    if (GetControlUserData(m_window) == reinterpret_cast<intptr_t>(this)) {
        SetControlUserData(m_window, 0);
        SetControlProc(m_window, nullptr);
    }
}

void _winCtrl::attach(WinHandle window, WinHandle owner)
{
    m_window = window;
    m_owner = owner;
    // The pointer is stored as a _winCtrl pointer, the type fromWindow casts back to; the cell
    // procedures then find the derived class with dynamic_cast. Storing a derived pointer directly
    // would break that round trip.
    SetControlUserData(window, reinterpret_cast<intptr_t>(this));
}

_string _winCtrl::getText()
{
    return _string(GetControlText(m_window).c_str());
}

// Reading stops at the first character that is no digit, so "12ab" gives 12 and "abc" gives 0.
// Values outside the int range are clamped: "3000000000" becomes INT_MAX where long has 64 bits,
// and where it has 32 strtol already stops at that limit.
int _winCtrl::getInt()
{
    const _string text = getText();
    errno = 0;
    const long value = std::strtol(text.c_str(), nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

void _winCtrl::setText(_string text)
{
    SetControlText(m_window, text.c_str());
}

_winCtrl* _winCtrl::fromWindow(WinHandle window)
{
    // Valid only while the user data is 0 or was put there by attach, as the number is turned into
    // a pointer unchecked.
    return reinterpret_cast<_winCtrl*>(GetControlUserData(window));
}

// Procedures of the plain wrappers.

struct WrapperProcs
{
    // The end of a window whose wrapper belongs to it.
    static intptr_t destroyed(_winCtrl* ctrl, WinHandle window, uint32_t message, uintptr_t wParam,
                              intptr_t lParam)
    {
        // The class handles the destruction first and its result is kept, because the wrapper may
        // be gone after the next step.
        const intptr_t result = CallControlClassProc(window, message, wParam, lParam);
        // A finishing editor is left alone here: CellEditors::finish destroys the window itself
        // and deletes the editor afterwards, so a delete at this point would be the first of two.
        if (ctrl && ctrl->m_deleteWithWindow && !ctrl->m_finishing)
            delete ctrl;
        return result;
    }

    static intptr_t focus(WinHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
    {
        _winCtrl* ctrl = _winCtrl::fromWindow(window);
        if (message == kMessageDestroy)
            return destroyed(ctrl, window, message, wParam, lParam);
        // The owner hears of the end before the class handles the loss of focus. The notification
        // is sent, so its handling is complete when the class gets the message.
        if (ctrl && message == kMessageKillFocus)
            NotifyOwner(*ctrl, CN_CLOSED, 0, 0, nullptr);
        return CallControlClassProc(window, message, wParam, lParam);
    }

    static intptr_t combo(WinHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
    {
        _winCtrl* ctrl = _winCtrl::fromWindow(window);
        if (message == kMessageDestroy)
            return destroyed(ctrl, window, message, wParam, lParam);
        if (ctrl && message == kMessageKillFocus)
            NotifyOwner(*ctrl, CN_CLOSED, 0, 0, nullptr);
        // Posted and not sent, so the owner reacts after this message has gone on to the class
        // below.
        if (ctrl && IsSelChange(message, wParam))
            PostOwner(*ctrl, CN_SELCHANGE, 0, 0, nullptr);
        return CallControlClassProc(window, message, wParam, lParam);
    }

    // Unlike the combo procedure this one reports no CN_CLOSED when the focus leaves; only
    // selection changes reach the owner.
    static intptr_t listBox(WinHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
    {
        _winCtrl* ctrl = _winCtrl::fromWindow(window);
        if (message == kMessageDestroy)
            return destroyed(ctrl, window, message, wParam, lParam);
        if (ctrl && IsSelChange(message, wParam))
            PostOwner(*ctrl, CN_SELCHANGE, 0, 0, nullptr);
        return CallControlClassProc(window, message, wParam, lParam);
    }
};

void _winEdit::attach(WinHandle window, WinHandle owner)
{
    _winCtrl::attach(window, owner);
    // Installed after the base has set the user data, so the procedure finds its wrapper from the
    // first message on.
    SetControlProc(window, WrapperProcs::focus);
}

void _winCombo::attach(WinHandle window, WinHandle owner)
{
    _winCtrl::attach(window, owner);
    SetControlProc(window, WrapperProcs::combo);
}

int _winCombo::addText(const char* text)
{
    return DialogListAdd(m_window.dialog, m_window.id, text ? text : "");
}

// Nothing is cleared first: the names are added to what the combo already holds, and a second call
// lists them twice.
void _winCombo::addTable(const _enumTable& table)
{
    for (int i = 0; i < table.getCount(); ++i)
        addText(table.getEntryName(i));
}

int _winCombo::getSelection() const
{
    const DialogItem* item = FindDialogItem(m_window.dialog, m_window.id);
    // A control that no longer exists in its dialog also reads as having no selection.
    return item ? item->selection : -1;
}

void _winCombo::setSelection(int index)
{
    DialogListSelect(m_window.dialog, m_window.id, index);
}

int _winCombo::find(const _string& text) const
{
    return DialogListFind(m_window.dialog, m_window.id, 0, text.c_str());
}

void _winCombo::clear()
{
    DialogListClear(m_window.dialog, m_window.id);
}

void _winListBox::attach(WinHandle window, WinHandle owner)
{
    _winCtrl::attach(window, owner);
    SetControlProc(window, WrapperProcs::listBox);
}

int _winListBox::addText(const char* text)
{
    return DialogListAdd(m_window.dialog, m_window.id, text ? text : "");
}

bool _winListBox::isSelected(int index) const
{
    return DialogListIsSelected(m_window.dialog, m_window.id, index);
}

void _winListBox::select(int index)
{
    DialogListSetSelected(m_window.dialog, m_window.id, index, true);
}

void _winListBox::deselect(int index)
{
    DialogListSetSelected(m_window.dialog, m_window.id, index, false);
}

int _winListBox::getSelection(std::vector<int>& indices) const
{
    indices.clear();
    const int n = count();
    // Walking the indices upward is what makes the result ascending, and selectedText builds its
    // text in that order.
    for (int i = 0; i < n; ++i)
        if (isSelected(i))
            indices.push_back(i);
    return static_cast<int>(indices.size());
}

// Only adds to the selection; entries selected before and not listed here are not deselected by
// this loop.
void _winListBox::selectAll(const std::vector<int>& indices)
{
    for (int index : indices)
        select(index);
}

int _winListBox::find(const _string& text) const
{
    return DialogListFind(m_window.dialog, m_window.id, 0, text.c_str());
}

void _winListBox::clear()
{
    DialogListClear(m_window.dialog, m_window.id);
}

int _winListBox::count() const
{
    return DialogListCount(m_window.dialog, m_window.id);
}

_string _winListBox::entryText(int index) const
{
    return _string(DialogListGetText(m_window.dialog, m_window.id, index).c_str());
}

// With the entries "A", "B" and "C" and the first and last selected the result is "A,C"; without a
// selection it is empty. The comma is also what beginEdit splits the cell text on when it restores
// the selection.
_string _winCellListBox::selectedText() const
{
    std::vector<int> indices;
    getSelection(indices);
    _string text("");
    for (size_t i = 0; i < indices.size(); ++i) {
        if (i > 0)
            text.append(",");
        text.append(entryText(indices[i]).c_str());
    }
    return text;
}

// Cell editors.

struct CellEditors
{
    // Reports the text and the end to the list, lets the class finish the message and destroys
    // the window; the editor object goes with it. A second end while the first is reported (the
    // owner moving the focus, say) is only handed to the class.
    template <class Editor>
    static intptr_t finish(Editor* editor, const _string& text, WinHandle window, uint32_t message, uintptr_t wParam,
                           intptr_t lParam)
    {
        if (editor->m_finishing)
            return CallControlClassProc(window, message, wParam, lParam);
        // Set before the first notification, because the owner's handling may move the focus and
        // bring a second kMessageKillFocus back into this procedure. It also tells
        // WrapperProcs::destroyed to leave the delete to this function.
        editor->m_finishing = true;
        // The text goes first and the closing second, so the list has stored the cell by the time
        // it learns that the editor is ending. The position comes from the editor, not from the
        // list's cursor, which may have moved on.
        NotifyOwner(*editor, CN_EDITDONE, editor->column(), editor->row(), text.c_str());
        NotifyOwner(*editor, CN_CLOSED, 0, 0, nullptr);
        // Needs the window, so it comes before the destruction; the result is kept for the return.
        const intptr_t result = CallControlClassProc(window, message, wParam, lParam);
        DestroyControl(window);
        // The last use of the editor. Callers must return straight away and not touch it again.
        delete editor;
        return result;
    }

    // Moves the editor back onto its cell after the list scrolled.
    template <class Editor> static void reposition(Editor* editor, WinHandle window, const _winNotify* note)
    {
        if (note && note->code == CN_REPOSITION) {
            const WinHandle list = GetParentControl(window);
            // A parent that is no list edit, or has no wrapper, gives null here and the window
            // stays where it is.
            if (auto* listEdit = dynamic_cast<_winListEdit*>(_winCtrl::fromWindow(list))) {
                const DialogRect cell = listEdit->getCellRect(editor->column(), editor->row());
                InvalidateControl(list);
                const DialogRect now = GetControlRect(window);
                // Only the corner moves; the editor keeps its own size, which can exceed the
                // cell's. An editor at left 10, top 20, right 90, bottom 40 whose cell is now at
                // 10, 0 ends up at 10, 0, 90, 20.
                MoveControl(window, cell.left, cell.top, now.right - now.left, now.bottom - now.top);
            }
        }
        ReleaseNotify(note);
    }

    static bool postsEnd(uintptr_t key)
    {
        return key == static_cast<uintptr_t>(VK_TAB) || key == static_cast<uintptr_t>(VK_RETURN);
    }
};

intptr_t CellEditProc(WinHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    // Without a matching wrapper, as before attach or after the wrapper has let go, the class
    // handles the message alone.
    auto* editor = dynamic_cast<_winCellEdit*>(_winCtrl::fromWindow(window));
    if (!editor)
        return CallControlClassProc(window, message, wParam, lParam);
    switch (message) {
    case kMessageGetDialogCode:
        // Claims the keys for the editor, so that Tab, Return and the arrows arrive below as key
        // messages.
        return kDialogCodeWantAllKeys;
    case kMessageDestroy:
        return WrapperProcs::destroyed(editor, window, message, wParam, lParam);
    case kMessageKeyDown: {
        const WinHandle list = GetParentControl(window);
        // An editor opened by typing gives Left and Right to the list, as in quick entry from cell
        // to cell. One opened on the existing text keeps them for its caret. Up and Down leave the
        // cell in both cases.
        const bool sideways = wParam == static_cast<uintptr_t>(VK_LEFT) || wParam == static_cast<uintptr_t>(VK_RIGHT);
        const bool vertical = wParam == static_cast<uintptr_t>(VK_UP) || wParam == static_cast<uintptr_t>(VK_DOWN);
        // The end is posted and not called directly: finish deletes the editor, and this key
        // message still has to run to its end with it.
        if ((editor->typed() && sideways) || vertical || CellEditors::postsEnd(wParam))
            PostControlMessage(window, kMessageKillFocus, 0, 0);
        // The list moves its cursor right away, while the commit follows with the posted message.
        // That order does no harm because the commit carries the editor's own column and row.
        if ((editor->typed() && sideways) || vertical)
            SendControlMessage(list, kMessageKeyDown, wParam, lParam);
        break;
    }
    case kMessageKillFocus:
        return CellEditors::finish(editor, _string(GetControlText(window).c_str()), window, message, wParam, lParam);
    case WM_CTRLNOTIFY:
        // A scrolled edit field follows its cell and stays open, unlike the drop-down list.
        CellEditors::reposition(editor, window, reinterpret_cast<const _winNotify*>(lParam));
        return 0;
    default:
        break;
    }
    return CallControlClassProc(window, message, wParam, lParam);
}

namespace {

// The two choice cells (drop-down list, multiple-choice list) share their keys and selection
// notes; they differ only in the text they commit and in whether scrolling the list commits.
template <class Editor, class CommitText>
intptr_t ChoiceCellProc(WinHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam,
                        bool scrollingCommits, CommitText commitText)
{
    auto* editor = dynamic_cast<Editor*>(_winCtrl::fromWindow(window));
    if (!editor)
        return CallControlClassProc(window, message, wParam, lParam);
    switch (message) {
    case kMessageGetDialogCode:
        return kDialogCodeWantAllKeys;
    case kMessageDestroy:
        return WrapperProcs::destroyed(editor, window, message, wParam, lParam);
    case kMessageKeyDown:
        // Posted for the same reason as in CellEditProc: the editor has to outlive the current
        // message.
        if (CellEditors::postsEnd(wParam))
            PostControlMessage(window, kMessageKillFocus, 0, 0);
        break;
    case kMessageCommand:
        // Picking an entry commits nothing yet; the cell is written when the editor ends.
        if (IsSelChange(message, wParam))
            PostOwner(*editor, CN_SELCHANGE, 0, 0, nullptr);
        break;
    case kMessageKillFocus:
        // The text is built before finish starts, while the window and its selection still exist.
        return CellEditors::finish(editor, commitText(*editor), window, message, wParam, lParam);
    case WM_CTRLNOTIFY:
        CellEditors::reposition(editor, window, reinterpret_cast<const _winNotify*>(lParam));
        // finish has deleted the editor when it comes back, so its result is returned directly.
        if (scrollingCommits)
            return CellEditors::finish(editor, commitText(*editor), window, message, wParam, lParam);
        return 0;
    default:
        break;
    }
    return CallControlClassProc(window, message, wParam, lParam);
}

} // namespace

intptr_t CellComboProc(WinHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    // Scrolling the list commits and closes an open drop-down.
    return ChoiceCellProc<_winCellCombo>(window, message, wParam, lParam, true, [window](_winCellCombo&) {
        // Takes the control's text and not the entry at getSelection, so a selection of -1 needs
        // no case of its own.
        return _string(GetControlText(window).c_str());
    });
}

intptr_t CellListBoxProc(WinHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    // The false keeps the list box open while the list scrolls, so a half-made selection is kept
    // and merely moves along.
    return ChoiceCellProc<_winCellListBox>(window, message, wParam, lParam, false,
                                           [](_winCellListBox& editor) { return editor.selectedText(); });
}

} // namespace km

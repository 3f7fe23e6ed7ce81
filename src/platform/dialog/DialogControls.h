// Dialog items as controls: each item can carry a procedure of its own that hears window messages
// before the item's built-in behaviour, user data, focus, a place on a parent control, and
// controls created at run time on top of another (in-place editors). List views add cell
// geometry, hit tests and scrolling. Front-ends feed the user's input in as messages.
#pragma once
#include "platform/WindowMessages.h"
#include "platform/dialog/Dialog.h"

#include <climits>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Addresses a dialog item, or the dialog itself with kDialogWindowId. Run-time controls get ids
// that are never given again in their dialog, so a stale handle addresses nothing.
constexpr int kDialogWindowId = INT_MIN;

struct ControlHandle
{
    DialogHandle dialog = nullptr;
    int id = kDialogWindowId;
    bool operator==(const ControlHandle&) const = default;
    explicit operator bool() const { return dialog != nullptr; }
};

using ControlProc = intptr_t (*)(ControlHandle control, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Called once for a posted message after it has been delivered or dropped, with its lParam.
using PostedRelease = void (*)(intptr_t lParam);

// The control of a template item (a null handle when the dialog is dead or has no such item).
ControlHandle GetDialogControl(DialogHandle dialog, int id);
ControlHandle GetDialogWindow(DialogHandle dialog);
bool IsControlAlive(ControlHandle control);
bool IsDialogWindow(ControlHandle control);

// A control of that kind on the parent control (a list view, an edit, ...), placed in the parent's
// pixels; null when the parent is dead or is the dialog itself.
ControlHandle CreateChildControl(ControlHandle parent, DialogItemKind kind, const DialogRect& rect, uint32_t style);
// Destroys the control's children (last created first), then the control: each hears
// kMessageDestroy through its procedure and is gone afterwards. Focus on it moves to its parent
// without messages. Closing a dialog does the same for all its items.
void DestroyControl(ControlHandle control);
// The parent control; the dialog window for template items, null for the dialog or dead controls.
ControlHandle GetParentControl(ControlHandle control);
// Every control on the given one, depth first in creation order.
std::vector<ControlHandle> ListChildControls(ControlHandle control);

// The procedure that hears the control's messages; null restores the built-in behaviour. Returns
// the previous one.
ControlProc SetControlProc(ControlHandle control, ControlProc proc);
ControlProc GetControlProc(ControlHandle control);
intptr_t GetControlUserData(ControlHandle control);
void SetControlUserData(ControlHandle control, intptr_t data);

// Messages. A control's message goes to its procedure, or to its built-in behaviour when it has
// none; the dialog window's to the dialog procedure. Everything aimed at a dead control is 0.
intptr_t SendControlMessage(ControlHandle control, uint32_t message, uintptr_t wParam, intptr_t lParam);
// The built-in behaviour of the control's kind (what a procedure calls for what it leaves alone).
intptr_t CallControlClassProc(ControlHandle control, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Queued with the dialog messages (DispatchPostedDialogMessages); release, when given, runs once
// after delivery or when the message is dropped because its receiver is gone.
void PostControlMessage(ControlHandle control, uint32_t message, uintptr_t wParam, intptr_t lParam,
                        PostedRelease release = nullptr);

// Keyboard focus, one control for the process. The old control hears kMessageKillFocus, then the
// new one kMessageSetFocus. Returns the previous focus.
ControlHandle SetControlFocus(ControlHandle control);
ControlHandle GetControlFocus();

// The window text: an edit's or label's text, a combo box's selected entry, the dialog's caption.
std::string GetControlText(ControlHandle control);
void SetControlText(ControlHandle control, std::string_view text);
// Edits: selects characters start..end (clamped to the text); start == end places the caret.
void SetEditSelection(ControlHandle control, int start, int end);

// Place in the parent's pixels (template items: their layout).
DialogRect GetControlRect(ControlHandle control);
void MoveControl(ControlHandle control, int x, int y, int width, int height);
// Marks the control for painting; UpdateControl then sends kMessagePaint once.
void InvalidateControl(ControlHandle control);
bool ControlNeedsPaint(ControlHandle control);
void UpdateControl(ControlHandle control);
// Records the rectangle as inverted over the control's painting (cleared when it paints again).
void InvertControlRect(ControlHandle control, const DialogRect& rect);

// List and combo boxes: what a user's pick does. The entry is selected (a multiple-selection list
// toggles it) and the control hears kMessageCommand with the selection-change code in the high word.
constexpr uint32_t kListNotifySelChange = 1;
void UserPickListEntry(ControlHandle control, int index);

// List view geometry in the list's pixels: a header line, then rows of fixed height; columns
// side by side from the left, all moved by the scroll position.
constexpr int kListViewHeaderHeight = 20;
constexpr int kListViewRowHeight = 16;
constexpr int kListViewScrollLine = 10; // pixels of one horizontal scroll step
// The cell's rectangle (rows above the first shown get negative tops); false for a missing column.
bool GetListViewCellRect(ControlHandle control, int column, int row, DialogRect& rect);
struct ListViewHit
{
    int row = -1;    // -1: no row at the point
    int column = -1; // -1: no column at the point
};
ListViewHit HitTestListView(ControlHandle control, int x, int y);
// Scrolls by pixels (rows of kListViewRowHeight vertically), limited to the content.
void ScrollListView(ControlHandle control, int dx, int dy);

// Dropped files, as a front-end hands them to kMessageDropFiles.
struct DroppedFiles;
using DropHandle = DroppedFiles*;
DropHandle CreateDrop(std::vector<std::string> names, int x, int y);
int DropFileCount(DropHandle drop);
// The name at the index, at most size - 1 characters; empty for a missing index.
std::string DropFileName(DropHandle drop, int index, size_t size);
void DropPoint(DropHandle drop, int& x, int& y);
// Frees the drop; the handle is invalid afterwards.
void FinishDrop(DropHandle drop);

} // namespace platform

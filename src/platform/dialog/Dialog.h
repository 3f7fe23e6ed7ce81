// Dialog boxes of our own: templates, items by id, modal and modeless dialogs, shown by a front-end.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct DialogBox;
using DialogHandle = DialogBox*;

enum class DialogItemKind {
    PushButton,
    CheckBox,
    Edit,
    StaticText,
    ProgressBar,
    Bitmap,
    ListBox,
    ComboBox,
    ListView,
    TreeView,
};

enum DialogItemStyle : uint32_t {
    ItemDefaultButton = 1, // Enter presses it
    ItemHidden = 2,        // starts hidden
    ItemDisabled = 4,      // starts disabled
    ItemMultiLine = 8,
    ItemReadOnly = 16,
    ItemMultiSelect = 32, // list boxes: every entry is selected on its own (DialogRow::selected)
};

struct DialogItemTemplate
{
    int id = -1; // -1: an item that is never addressed (a picture, a label)
    DialogItemKind kind = DialogItemKind::StaticText;
    std::string text;
    int x = 0, y = 0, width = 0, height = 0; // dialog units
    uint32_t style = 0;                      // DialogItemStyle bits
};

struct DialogTemplate
{
    int id = 0;
    std::string caption;
    int width = 0, height = 0;
    std::vector<DialogItemTemplate> items;
};

// One row of a list box, combo box or list view (list boxes and combo boxes use the first cell).
struct DialogRow
{
    std::vector<std::string> cells;
    intptr_t param = 0;
    bool selected = false;
    int checkImage = 0; // list view state image: 0 none, 1 unchecked, 2 checked
};

// A rectangle in pixels; right and bottom are outside it.
struct DialogRect
{
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const DialogRect&) const = default;
};

struct DialogColumn
{
    std::string title;
    int width = 0;
};

// The live state of one item.
struct DialogItem
{
    DialogItemTemplate layout;
    std::string text;
    bool visible = true;
    bool enabled = true;
    int check = 0;      // check boxes: 0 unchecked, 1 checked
    int position = 0;   // progress bars, in 0..100
    int selection = -1; // list boxes and combo boxes
    std::vector<DialogColumn> columns;
    std::vector<DialogRow> rows;
    uint32_t extendedStyle = 0;         // list views
    std::vector<std::string> treeRoots; // tree views
    // Controls created at run time (DialogControls.h) sit on a parent control: 0 for template items.
    int parentId = 0;
    int selectionStart = 0, selectionEnd = 0; // edits: the selected characters, caret at the end
    int topRow = 0, scrollX = 0;              // list views: the first row shown, pixels scrolled
    std::vector<DialogRect> inverted;         // rectangles inverted over the last painting
};

// Messages keep the number space of the window messages, so posted game messages never collide.
constexpr uint32_t kDialogInit = 0x0110;    // wParam 0, lParam the creator's parameter
constexpr uint32_t kDialogCommand = 0x0111; // wParam the item id
constexpr uint32_t kDialogKeyDown = 0x0100; // wParam the virtual-key code
constexpr uint32_t kDialogSize = 0x0005;    // lParam height << 16 | width, in dialog units
constexpr int kDialogIdOk = 1;              // Enter without a default button
constexpr int kDialogIdCancel = 2;          // Escape and the close box
constexpr int kVirtualKeyReturn = 0x0D;
constexpr int kVirtualKeyEscape = 0x1B;

using DialogProc = intptr_t (*)(DialogHandle dialog, uint32_t message, uintptr_t wParam, intptr_t lParam);

// What a front-end is told about.
enum class DialogChange {
    Caption,
    Size,
    Text,
    Visible,
    Enabled,
    Check,
    Progress,
    Rows,      // list, combo box, list view or tree view content or columns
    Selection, // list selection, list view row states
};

// What the user did in a modal dialog.
struct DialogAction
{
    enum Kind {
        Press, // the command of an item id (a button, Enter, Escape)
        Abort, // input has ended: the dialog is closed with the result -1
    } kind = Abort;
    int id = 0;
};

// Shows dialogs and brings the user's input to modal ones.
class DialogFrontEnd
{
public:
    virtual ~DialogFrontEnd() = default;
    // The dialog has been initialised and is now shown.
    virtual void opened(DialogHandle dialog) = 0;
    // Something of a shown dialog changed; itemId is -1 for the dialog itself.
    virtual void changed(DialogHandle dialog, int itemId, DialogChange change) = 0;
    // The next input of a modal dialog.
    virtual DialogAction nextAction(DialogHandle dialog) = 0;
    virtual void closed(DialogHandle dialog, intptr_t result) = 0;
};

// The front-end used by every dialog; null restores the default (console when standard input is a
// terminal, else automatic without presses).
void SetDialogFrontEnd(std::shared_ptr<DialogFrontEnd> frontEnd);
DialogFrontEnd& GetDialogFrontEnd();

// Templates by id; registering an id again replaces it.
void RegisterDialogTemplate(const DialogTemplate& dialogTemplate);
bool HasDialogTemplate(int id);

// Creates the dialog, sends kDialogInit, shows it and feeds the front-end's input to the procedure
// as kDialogCommand until EndDialog. The result of EndDialog; -1 when the template is unknown.
intptr_t RunModalDialog(int templateId, DialogProc proc, intptr_t param);
// Creates, initialises and shows the dialog and returns at once; null when the template is unknown.
DialogHandle CreateModelessDialog(int templateId, DialogProc proc, intptr_t param);
// A modal dialog's loop ends; a modeless dialog is closed and destroyed.
void EndDialog(DialogHandle dialog, intptr_t result);
// False for null and for dialogs that have been closed: every call below ignores those.
bool IsDialogAlive(DialogHandle dialog);
int GetDialogTemplateId(DialogHandle dialog);

intptr_t SendDialogMessage(DialogHandle dialog, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Queued for the dialog; delivered by DispatchPostedDialogMessages and by modal loops.
void PostDialogMessage(DialogHandle dialog, uint32_t message, uintptr_t wParam, intptr_t lParam);
void DispatchPostedDialogMessages();
// A key message aimed at the dialog: true when the dialog took it (Enter presses the default
// button, Escape presses Cancel, other keys are consumed).
bool HandleDialogKey(DialogHandle dialog, DialogHandle target, uint32_t message, uintptr_t wParam);

std::string GetDialogCaption(DialogHandle dialog);
void SetDialogCaption(DialogHandle dialog, std::string_view caption);
// In dialog units. A new size is told to the front-end and then to the procedure (kDialogSize), so a
// dialog that lays out its items by its size can do so again.
bool GetDialogSize(DialogHandle dialog, int& width, int& height);
void SetDialogSize(DialogHandle dialog, int width, int height);

// Items; null when the dialog is dead or has no item of that id.
const DialogItem* FindDialogItem(DialogHandle dialog, int id);
// Every item of the dialog in template order (empty for a dead dialog).
std::vector<const DialogItem*> ListDialogItems(DialogHandle dialog);
// The id of the visible, enabled default push button; kDialogIdOk when there is none.
int GetDefaultButtonId(DialogHandle dialog);

// Each setter does nothing when the item is missing, and tells the front-end of a change.
void SetDialogItemText(DialogHandle dialog, int id, std::string_view text);
void SetDialogItemVisible(DialogHandle dialog, int id, bool visible);
void SetDialogItemEnabled(DialogHandle dialog, int id, bool enabled);
void SetDialogItemCheck(DialogHandle dialog, int id, int check);
// Clamped to 0..100.
void SetDialogItemPosition(DialogHandle dialog, int id, int position);

// List boxes and combo boxes. Indices outside the list are refused (-1 or false).
int DialogListAdd(DialogHandle dialog, int id, std::string_view text);
int DialogListInsert(DialogHandle dialog, int id, int index, std::string_view text); // -1 appends
void DialogListClear(DialogHandle dialog, int id);
bool DialogListSelect(DialogHandle dialog, int id, int index); // -1 clears the selection
int DialogListCount(DialogHandle dialog, int id); // 0 when the item is missing
// The entry's text; empty for an index without entry.
std::string DialogListGetText(DialogHandle dialog, int id, int index);
// Selection of one entry, for multiple-selection lists too (index -1: every entry). Single
// selection lists select the entry or clear the selection when it was the selected one.
bool DialogListSetSelected(DialogHandle dialog, int id, int index, bool selected);
bool DialogListIsSelected(DialogHandle dialog, int id, int index);
// The first entry after start (wrapping round) that begins with the text, letter case ignored;
// -1 when none does or the text is empty. A start of -1 searches from the first entry.
int DialogListFind(DialogHandle dialog, int id, int start, std::string_view text);

// List views.
int DialogListViewInsertColumn(DialogHandle dialog, int id, int index, std::string_view title, int width);
bool DialogListViewSetColumnWidth(DialogHandle dialog, int id, int index, int width);
bool DialogListViewDeleteColumn(DialogHandle dialog, int id, int index);
// -1 for a missing column.
int DialogListViewGetColumnWidth(DialogHandle dialog, int id, int index);
// Appends a row; its index, -1 when the item is missing.
int DialogListViewAddRow(DialogHandle dialog, int id, std::string_view firstCell, intptr_t param);
bool DialogListViewSetCell(DialogHandle dialog, int id, int row, int column, std::string_view text);
bool DialogListViewSetRowSelected(DialogHandle dialog, int id, int row, bool selected);
bool DialogListViewSetRowCheck(DialogHandle dialog, int id, int row, bool checked);
bool DialogListViewDeleteRow(DialogHandle dialog, int id, int row);
void DialogListViewClear(DialogHandle dialog, int id);
// Stable sort of the rows by their params: compare answers <0, 0 or >0 like a three-way comparison.
void DialogListViewSortRows(DialogHandle dialog, int id, int (*compare)(intptr_t a, intptr_t b, intptr_t user),
                            intptr_t user);
void DialogListViewSetExtendedStyle(DialogHandle dialog, int id, uint32_t mask, uint32_t style);
// Asks the front-end to show rows first..last again (last -1: to the last row).
void DialogListViewRedraw(DialogHandle dialog, int id, int first, int last);

// Tree views: a new root item; its index, -1 when the item is missing.
int DialogTreeAddRoot(DialogHandle dialog, int id, std::string_view text);

// Menus: command items that are enabled or greyed.
struct Menu;
using MenuHandle = Menu*;
MenuHandle CreateMenuModel();
void DestroyMenuModel(MenuHandle menu);
void SetMenuItemEnabled(MenuHandle menu, int commandId, bool enabled);
// Items never set are enabled.
bool IsMenuItemEnabled(MenuHandle menu, int commandId);

} // namespace platform

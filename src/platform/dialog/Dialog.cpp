// The dialog model: live dialogs with their items, modal loops, posted messages and menus.
#include "platform/dialog/Dialog.h"

#include "platform/Console.h"
#include "platform/dialog/DialogControls.h"
#include "platform/dialog/DialogFrontEnds.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <functional>
#include <map>

namespace platform {

// One item and what makes it a control.
struct ItemSlot
{
    DialogItem item;
    // Null means that messages go straight to CallControlClassProc.
    ControlProc proc = nullptr;
    intptr_t userData = 0;
    // Set by InvalidateControl, cleared by UpdateControl or when the class procedure handles
    // kMessagePaint.
    bool needsPaint = false;
};

// What a DialogHandle points to. Closing empties it but does not free it, so alive can still be
// read through an old handle.
struct DialogBox
{
    int templateId = 0;
    std::string caption;
    int width = 0, height = 0;
    // Template items first, then run-time controls in creation order; slots never move, so
    // pointers to items stay valid until the item is destroyed.
    std::vector<std::unique_ptr<ItemSlot>> items;
    int nextControlId = 0x10000; // run-time controls, never given twice
    DialogProc proc = nullptr;
    bool modal = false;
    // Turned off by Close; from then on Live refuses the handle.
    bool alive = true;
    bool shown = false; // the front-end has been told; changes before that are not reported
    // Set for modal dialogs, which RunModalDialog closes when it sees the flag; a modeless dialog
    // closes without it.
    bool ended = false;
    intptr_t result = 0;
    std::shared_ptr<DialogFrontEnd> frontEnd; // the one in place when the dialog was created
};

struct Menu
{
    // Holds just the commands that were set at some time; a command not found here counts as
    // enabled.
    std::map<int, bool> enabled;
};

namespace {

// Once queued, a message with a release function has it called with lParam after delivery or when
// the message is dropped, so the poster must not release the record itself.
struct PostedMessage
{
    ControlHandle target;
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
    PostedRelease release;
};

// A static inside a function is built on first use, so templates can be registered while other
// static objects are still being set up.
std::map<int, DialogTemplate>& Templates()
{
    static std::map<int, DialogTemplate> templates;
    return templates;
}

// Closed dialogs stay here (emptied) until the process ends, so a stale handle never comes to
// name a newer dialog.
std::vector<std::unique_ptr<DialogBox>>& Boxes()
{
    static std::vector<std::unique_ptr<DialogBox>> boxes;
    return boxes;
}

std::deque<PostedMessage>& Posted()
{
    static std::deque<PostedMessage> posted;
    return posted;
}

std::shared_ptr<DialogFrontEnd>& FrontEndSlot()
{
    static std::shared_ptr<DialogFrontEnd> frontEnd;
    return frontEnd;
}

// The default is chosen on first need and then kept: the console one when standard input is a
// terminal, otherwise the automatic one with an empty list. Setting a null front-end makes the
// next call choose again.
std::shared_ptr<DialogFrontEnd> FrontEnd()
{
    std::shared_ptr<DialogFrontEnd>& slot = FrontEndSlot();
    if (!slot) {
        if (StandardInputIsTerminal())
            slot = std::make_shared<ConsoleDialogFrontEnd>();
        else
            slot = std::make_shared<AutoDialogFrontEnd>(std::vector<std::string>{});
    }
    return slot;
}

// Reading alive through a closed handle works because Boxes keeps the emptied record.
DialogBox* Live(DialogHandle dialog)
{
    return dialog && dialog->alive ? dialog : nullptr;
}

// Finds the first item with that id, so of several items sharing an id the later ones cannot be
// reached. -1 and kDialogWindowId are refused even if a template uses them.
ItemSlot* Slot(DialogHandle dialog, int id)
{
    DialogBox* box = Live(dialog);
    if (!box || id == -1 || id == kDialogWindowId)
        return nullptr;
    for (const std::unique_ptr<ItemSlot>& slot : box->items)
        if (slot->item.layout.id == id)
            return slot.get();
    return nullptr;
}

DialogItem* Item(DialogHandle dialog, int id)
{
    ItemSlot* slot = Slot(dialog, id);
    return slot ? &slot->item : nullptr;
}

// List views are not included; they have functions of their own, which go through ListView.
bool IsList(const DialogItem& item)
{
    return item.layout.kind == DialogItemKind::ListBox || item.layout.kind == DialogItemKind::ComboBox;
}

// The dialog must be live, since Close gives up the front-end pointer used here.
void Notify(DialogHandle dialog, int id, DialogChange change)
{
    if (dialog->shown)
        dialog->frontEnd->changed(dialog, id, change);
}

// Builds the dialog from a copy of the template's values and sends no message yet. Registering the
// template again later does not alter dialogs that already exist.
DialogHandle Create(int templateId, DialogProc proc, bool modal)
{
    auto found = Templates().find(templateId);
    if (found == Templates().end())
        return nullptr;
    const DialogTemplate& t = found->second;
    auto box = std::make_unique<DialogBox>();
    box->templateId = t.id;
    box->caption = t.caption;
    box->width = t.width;
    box->height = t.height;
    box->proc = proc;
    box->modal = modal;
    box->frontEnd = FrontEnd();
    for (const DialogItemTemplate& layout : t.items) {
        DialogItem item;
        item.layout = layout;
        item.text = layout.text;
        item.visible = !(layout.style & ItemHidden);
        item.enabled = !(layout.style & ItemDisabled);
        box->items.push_back(std::make_unique<ItemSlot>());
        box->items.back()->item = std::move(item);
    }
    // The vector may move its pointers when it grows, but the box stays where it is, so the handle
    // returned remains good.
    Boxes().push_back(std::move(box));
    return Boxes().back().get();
}

void DestroyAllControls(DialogHandle dialog);

// Messages still queued for a receiver that goes away are dropped now, their records released.
void DropPosted(DialogHandle dialog, int id, bool wholeDialog)
{
    std::deque<PostedMessage> kept;
    std::vector<PostedMessage> dropped;
    for (const PostedMessage& m : Posted()) {
        if (m.target.dialog == dialog && (wholeDialog || m.target.id == id))
            dropped.push_back(m);
        else
            kept.push_back(m);
    }
    // The queue is put in order before any release function runs, so one that posts again meets a
    // consistent queue.
    Posted().swap(kept);
    for (const PostedMessage& m : dropped)
        if (m.release)
            m.release(m.lParam);
}

void Close(DialogHandle dialog)
{
    // The order matters: controls hear of their end while the dialog still answers, and messages
    // they post meanwhile are caught by DropPosted. Only then do the items go.
    DestroyAllControls(dialog);
    dialog->alive = false;
    DropPosted(dialog, 0, true);
    dialog->items.clear();
    dialog->items.shrink_to_fit();
    dialog->frontEnd.reset();
}

void Show(DialogHandle dialog, intptr_t param)
{
    SendDialogMessage(dialog, kDialogInit, 0, param);
    // The procedure may end the dialog while handling kDialogInit. The front-end is then never
    // told of it, and since shown stays false it gets no closed call either.
    if (Live(dialog) && !dialog->ended) {
        dialog->shown = true;
        dialog->frontEnd->opened(dialog);
    }
}

} // namespace

void SetDialogFrontEnd(std::shared_ptr<DialogFrontEnd> frontEnd)
{
    FrontEndSlot() = std::move(frontEnd);
}

DialogFrontEnd& GetDialogFrontEnd()
{
    return *FrontEnd();
}

void RegisterDialogTemplate(const DialogTemplate& dialogTemplate)
{
    // A second template with the same id replaces the first.
    Templates()[dialogTemplate.id] = dialogTemplate;
}

bool HasDialogTemplate(int id)
{
    return Templates().count(id) != 0;
}

// Creates the dialog, then alternates between posted messages and the front-end's next action
// until something ends it. Returns the value given to EndDialog, or -1 when the template is
// unknown or the front-end aborts, so a dialog that itself ends with -1 looks the same to the
// caller.
intptr_t RunModalDialog(int templateId, DialogProc proc, intptr_t param)
{
    DialogHandle dialog = Create(templateId, proc, true);
    if (!dialog)
        return -1;
    // Own reference, so the front-end outlives its call even if the dialog drops its pointer or
    // another front-end is set meanwhile.
    const std::shared_ptr<DialogFrontEnd> frontEnd = dialog->frontEnd;
    Show(dialog, param);
    while (dialog->alive && !dialog->ended) {
        DispatchPostedDialogMessages();
        // Tested after each step that can run outside code, because a message or the front-end may
        // have ended the dialog.
        if (!dialog->alive || dialog->ended)
            break;
        const DialogAction action = frontEnd->nextAction(dialog);
        if (!dialog->alive || dialog->ended)
            break;
        if (action.kind == DialogAction::Abort) {
            dialog->ended = true;
            dialog->result = -1;
            break;
        }
        DialogItem* item = Item(dialog, action.id);
        // The box is toggled before the command goes out, so the dialog's procedure already reads
        // the new state.
        if (item && item->layout.kind == DialogItemKind::CheckBox) {
            item->check = item->check ? 0 : 1;
            Notify(dialog, action.id, DialogChange::Check);
        }
        SendDialogMessage(dialog, kDialogCommand, static_cast<uintptr_t>(action.id), 0);
    }
    const intptr_t result = dialog->result;
    // The front-end hears of the end while the items still exist; Close removes them afterwards.
    if (dialog->shown)
        frontEnd->closed(dialog, result);
    Close(dialog);
    return result;
}

DialogHandle CreateModelessDialog(int templateId, DialogProc proc, intptr_t param)
{
    DialogHandle dialog = Create(templateId, proc, false);
    if (!dialog)
        return nullptr;
    Show(dialog, param);
    // Null when the procedure ended the dialog during kDialogInit, although it had been created.
    return Live(dialog);
}

// A modal dialog is only marked, and its items stay until RunModalDialog gets control back; a
// second call before that replaces the result. A modeless dialog is closed on the spot, so
// pointers to its items are invalid when this returns.
void EndDialog(DialogHandle dialog, intptr_t result)
{
    if (!Live(dialog))
        return;
    dialog->result = result;
    if (dialog->modal) {
        dialog->ended = true;
        return;
    }
    if (dialog->shown)
        dialog->frontEnd->closed(dialog, result);
    Close(dialog);
}

bool IsDialogAlive(DialogHandle dialog)
{
    return Live(dialog) != nullptr;
}

int GetDialogTemplateId(DialogHandle dialog)
{
    return Live(dialog) ? dialog->templateId : 0;
}

// Calls the procedure directly and returns its answer. 0 can also mean that the dialog is closed
// or has no procedure.
intptr_t SendDialogMessage(DialogHandle dialog, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (!Live(dialog) || !dialog->proc)
        return 0;
    return dialog->proc(dialog, message, wParam, lParam);
}

// Delivered by the next DispatchPostedDialogMessages; for a closed dialog the message is dropped
// without notice.
void PostDialogMessage(DialogHandle dialog, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (Live(dialog))
        Posted().push_back({GetDialogWindow(dialog), message, wParam, lParam, nullptr});
}

void DispatchPostedDialogMessages()
{
    // Messages posted while these are handled wait for the next call.
    std::deque<PostedMessage> now;
    now.swap(Posted());
    for (const PostedMessage& m : now) {
        // A target that has gone since is ignored by SendControlMessage. The release below still
        // runs, as DropPosted cannot reach messages already taken off the queue.
        SendControlMessage(m.target, m.message, m.wParam, m.lParam);
        if (m.release)
            m.release(m.lParam);
    }
}

// Returns true for any message aimed at the dialog itself, used or not, and false for one aimed
// elsewhere. Return presses the default button if one is usable; Escape sends the cancel command
// even when the dialog has no such button.
bool HandleDialogKey(DialogHandle dialog, DialogHandle target, uint32_t message, uintptr_t wParam)
{
    if (!Live(dialog) || target != dialog)
        return false;
    if (message == kDialogKeyDown) {
        if (wParam == kVirtualKeyReturn) {
            const int id = GetDefaultButtonId(dialog);
            if (id)
                SendDialogMessage(dialog, kDialogCommand, static_cast<uintptr_t>(id), 0);
        } else if (wParam == kVirtualKeyEscape) {
            SendDialogMessage(dialog, kDialogCommand, kDialogIdCancel, 0);
        }
    }
    return true;
}

std::string GetDialogCaption(DialogHandle dialog)
{
    return Live(dialog) ? dialog->caption : std::string();
}

void SetDialogCaption(DialogHandle dialog, std::string_view caption)
{
    if (!Live(dialog))
        return;
    dialog->caption = caption;
    // -1 stands for the dialog as a whole; Slot matches no item with it.
    Notify(dialog, -1, DialogChange::Caption);
}

bool GetDialogSize(DialogHandle dialog, int& width, int& height)
{
    if (!Live(dialog))
        return false;
    width = dialog->width;
    height = dialog->height;
    return true;
}

void SetDialogSize(DialogHandle dialog, int width, int height)
{
    if (!Live(dialog))
        return;
    dialog->width = std::max(0, width);
    dialog->height = std::max(0, height);
    Notify(dialog, -1, DialogChange::Size);
    // Width goes in the low and height in the high 16 bits: 640 x 480 becomes 0x01E00280. Larger
    // values are capped in the message but stored in full.
    const auto packed = static_cast<uint32_t>(std::min(dialog->height, 0xFFFF)) << 16 |
                        static_cast<uint32_t>(std::min(dialog->width, 0xFFFF));
    SendDialogMessage(dialog, kDialogSize, 0, static_cast<intptr_t>(packed));
}

const DialogItem* FindDialogItem(DialogHandle dialog, int id)
{
    return Item(dialog, id);
}

std::vector<const DialogItem*> ListDialogItems(DialogHandle dialog)
{
    std::vector<const DialogItem*> out;
    if (Live(dialog))
        for (const std::unique_ptr<ItemSlot>& slot : dialog->items)
            out.push_back(&slot->item);
    return out;
}

// Takes the first default button that is both visible and enabled, so a hidden or disabled one is
// passed over. 0 means there is none.
int GetDefaultButtonId(DialogHandle dialog)
{
    if (!Live(dialog))
        return 0;
    for (const std::unique_ptr<ItemSlot>& slot : dialog->items) {
        const DialogItem& item = slot->item;
        if (item.layout.kind == DialogItemKind::PushButton && (item.layout.style & ItemDefaultButton) &&
            item.visible && item.enabled)
            return item.layout.id;
    }
    return 0;
}

void SetDialogItemText(DialogHandle dialog, int id, std::string_view text)
{
    if (DialogItem* item = Item(dialog, id)) {
        // The edit selection is left as it was, even if it now lies past the end of the text;
        // SetControlText resets it.
        item->text = text;
        Notify(dialog, id, DialogChange::Text);
    }
}

void SetDialogItemVisible(DialogHandle dialog, int id, bool visible)
{
    DialogItem* item = Item(dialog, id);
    // Setting the present state again is not reported to the front-end, unlike text, check and
    // position.
    if (item && item->visible != visible) {
        item->visible = visible;
        Notify(dialog, id, DialogChange::Visible);
    }
}

void SetDialogItemEnabled(DialogHandle dialog, int id, bool enabled)
{
    DialogItem* item = Item(dialog, id);
    if (item && item->enabled != enabled) {
        item->enabled = enabled;
        Notify(dialog, id, DialogChange::Enabled);
    }
}

void SetDialogItemCheck(DialogHandle dialog, int id, int check)
{
    if (DialogItem* item = Item(dialog, id)) {
        // Any non-zero value counts as checked. The dialog's procedure is not told; it hears only
        // of clicks, through RunModalDialog.
        item->check = check ? 1 : 0;
        Notify(dialog, id, DialogChange::Check);
    }
}

void SetDialogItemPosition(DialogHandle dialog, int id, int position)
{
    if (DialogItem* item = Item(dialog, id)) {
        // The position is a percentage: 150 is stored as 100 and -5 as 0.
        item->position = std::clamp(position, 0, 100);
        Notify(dialog, id, DialogChange::Progress);
    }
}

int DialogListAdd(DialogHandle dialog, int id, std::string_view text)
{
    return DialogListInsert(dialog, id, -1, text);
}

// An index of -1 appends, and one equal to the row count does the same. Returns the index the row
// got, or -1 when refused.
int DialogListInsert(DialogHandle dialog, int id, int index, std::string_view text)
{
    DialogItem* item = Item(dialog, id);
    if (!item || !IsList(*item) || index < -1 || index > static_cast<int>(item->rows.size()))
        return -1;
    if (index == -1)
        index = static_cast<int>(item->rows.size());
    DialogRow row;
    row.cells.emplace_back(text);
    item->rows.insert(item->rows.begin() + index, std::move(row));
    // Keeps the same entry selected: with row 2 selected, an insert at 1 moves the selection to 3.
    // A selection of -1 is below every index and stays.
    if (item->selection >= index)
        ++item->selection;
    Notify(dialog, id, DialogChange::Rows);
    return index;
}

void DialogListClear(DialogHandle dialog, int id)
{
    DialogItem* item = Item(dialog, id);
    if (!item || !IsList(*item))
        return;
    item->rows.clear();
    item->selection = -1;
    Notify(dialog, id, DialogChange::Rows);
}

bool DialogListSelect(DialogHandle dialog, int id, int index)
{
    DialogItem* item = Item(dialog, id);
    if (!item || !IsList(*item) || index < -1 || index >= static_cast<int>(item->rows.size()))
        return false;
    // Sets the single selection, with -1 clearing it. The per-row flags of a multi-select list are
    // not touched.
    item->selection = index;
    Notify(dialog, id, DialogChange::Selection);
    return true;
}

int DialogListCount(DialogHandle dialog, int id)
{
    DialogItem* item = Item(dialog, id);
    return item && IsList(*item) ? static_cast<int>(item->rows.size()) : 0;
}

std::string DialogListGetText(DialogHandle dialog, int id, int index)
{
    DialogItem* item = Item(dialog, id);
    if (!item || !IsList(*item) || index < 0 || index >= static_cast<int>(item->rows.size()))
        return std::string();
    const DialogRow& row = item->rows[static_cast<size_t>(index)];
    return row.cells.empty() ? std::string() : row.cells[0];
}

// An index of -1 means all rows in a multi-select list. In a single-select list it clears the
// selection, whatever selected says.
bool DialogListSetSelected(DialogHandle dialog, int id, int index, bool selected)
{
    DialogItem* item = Item(dialog, id);
    if (!item || !IsList(*item) || index < -1 || index >= static_cast<int>(item->rows.size()))
        return false;
    if (item->layout.style & ItemMultiSelect) {
        for (size_t i = 0; i < item->rows.size(); ++i)
            if (index == -1 || static_cast<int>(i) == index)
                item->rows[i].selected = selected;
    } else if (selected && index != -1) {
        item->selection = index;
    } else if (index == -1 || item->selection == index) {
        // Deselecting a row that is not the selected one changes nothing.
        item->selection = -1;
    }
    Notify(dialog, id, DialogChange::Selection);
    return true;
}

// Reads the row flag or the single selection, depending on the style, in step with
// DialogListSetSelected.
bool DialogListIsSelected(DialogHandle dialog, int id, int index)
{
    DialogItem* item = Item(dialog, id);
    if (!item || !IsList(*item) || index < 0 || index >= static_cast<int>(item->rows.size()))
        return false;
    if (item->layout.style & ItemMultiSelect)
        return item->rows[static_cast<size_t>(index)].selected;
    return item->selection == index;
}

// Finds the next entry that begins with text, ignoring case. The search starts after start, wraps
// around and tries start itself last: with 5 rows and start 3 the order is 4, 0, 1, 2, 3.
int DialogListFind(DialogHandle dialog, int id, int start, std::string_view text)
{
    DialogItem* item = Item(dialog, id);
    if (!item || !IsList(*item) || text.empty() || item->rows.empty())
        return -1;
    const int count = static_cast<int>(item->rows.size());
    // A start outside the list counts as -1, which makes row 0 the first one tried.
    if (start < -1 || start >= count)
        start = -1;
    for (int k = 1; k <= count; ++k) {
        const int i = (start + k) % count;
        const DialogRow& row = item->rows[static_cast<size_t>(i)];
        // The conditional produces a temporary string, and binding it to the reference keeps it
        // alive for this round.
        const std::string& entry = row.cells.empty() ? std::string() : row.cells[0];
        if (entry.size() < text.size())
            continue;
        bool same = true;
        for (size_t c = 0; c < text.size() && same; ++c)
            same = std::tolower(static_cast<unsigned char>(entry[c])) ==
                   std::tolower(static_cast<unsigned char>(text[c]));
        if (same)
            return i;
    }
    return -1;
}

namespace {
DialogItem* ListView(DialogHandle dialog, int id)
{
    DialogItem* item = Item(dialog, id);
    return item && item->layout.kind == DialogItemKind::ListView ? item : nullptr;
}

// Accepts a null item, so callers can pass the result of ListView on without a test of their own.
DialogRow* Row(DialogItem* item, int row)
{
    if (!item || row < 0 || row >= static_cast<int>(item->rows.size()))
        return nullptr;
    return &item->rows[static_cast<size_t>(row)];
}
} // namespace

int DialogListViewInsertColumn(DialogHandle dialog, int id, int index, std::string_view title, int width)
{
    DialogItem* item = ListView(dialog, id);
    if (!item || index < 0)
        return -1;
    // An index past the end appends the column, and the return value tells where it went.
    index = std::min(index, static_cast<int>(item->columns.size()));
    item->columns.insert(item->columns.begin() + index, DialogColumn{std::string(title), width});
    Notify(dialog, id, DialogChange::Rows);
    return index;
}

bool DialogListViewSetColumnWidth(DialogHandle dialog, int id, int index, int width)
{
    DialogItem* item = ListView(dialog, id);
    if (!item || index < 0 || index >= static_cast<int>(item->columns.size()))
        return false;
    item->columns[static_cast<size_t>(index)].width = width;
    Notify(dialog, id, DialogChange::Rows);
    return true;
}

bool DialogListViewDeleteColumn(DialogHandle dialog, int id, int index)
{
    DialogItem* item = ListView(dialog, id);
    if (!item || index < 0 || index >= static_cast<int>(item->columns.size()))
        return false;
    item->columns.erase(item->columns.begin() + index);
    // The cells of the later columns move left with their columns.
    for (DialogRow& row : item->rows)
        if (static_cast<size_t>(index) < row.cells.size())
            row.cells.erase(row.cells.begin() + index);
    Notify(dialog, id, DialogChange::Rows);
    return true;
}

int DialogListViewGetColumnWidth(DialogHandle dialog, int id, int index)
{
    DialogItem* item = ListView(dialog, id);
    if (!item || index < 0 || index >= static_cast<int>(item->columns.size()))
        return -1;
    return item->columns[static_cast<size_t>(index)].width;
}

// compare receives the param values of two rows, not their indexes or texts, and a negative answer
// puts the first one ahead. Whole rows move, with their selection and check state, and equal rows
// keep their order.
void DialogListViewSortRows(DialogHandle dialog, int id, int (*compare)(intptr_t a, intptr_t b, intptr_t user),
                            intptr_t user)
{
    DialogItem* item = ListView(dialog, id);
    if (!item || !compare)
        return;
    std::stable_sort(item->rows.begin(), item->rows.end(), [&](const DialogRow& a, const DialogRow& b) {
        return compare(a.param, b.param, user) < 0;
    });
    Notify(dialog, id, DialogChange::Rows);
}

int DialogListViewAddRow(DialogHandle dialog, int id, std::string_view firstCell, intptr_t param)
{
    DialogItem* item = ListView(dialog, id);
    if (!item)
        return -1;
    DialogRow row;
    row.cells.emplace_back(firstCell);
    row.param = param;
    item->rows.push_back(std::move(row));
    Notify(dialog, id, DialogChange::Rows);
    return static_cast<int>(item->rows.size()) - 1;
}

bool DialogListViewSetCell(DialogHandle dialog, int id, int row, int column, std::string_view text)
{
    DialogRow* r = Row(ListView(dialog, id), row);
    if (!r || column < 0)
        return false;
    // Missing cells in between are filled with empty text: writing column 3 of a row with one cell
    // makes it four cells long. The column need not exist yet.
    if (r->cells.size() <= static_cast<size_t>(column))
        r->cells.resize(static_cast<size_t>(column) + 1);
    r->cells[static_cast<size_t>(column)] = text;
    Notify(dialog, id, DialogChange::Rows);
    return true;
}

bool DialogListViewSetRowSelected(DialogHandle dialog, int id, int row, bool selected)
{
    DialogRow* r = Row(ListView(dialog, id), row);
    if (!r)
        return false;
    // Other rows keep their state; SelectOnlyRow is the one that clears them.
    r->selected = selected;
    Notify(dialog, id, DialogChange::Selection);
    return true;
}

bool DialogListViewSetRowCheck(DialogHandle dialog, int id, int row, bool checked)
{
    DialogRow* r = Row(ListView(dialog, id), row);
    if (!r)
        return false;
    // 2 is the checked image and 1 the unchecked one.
    r->checkImage = checked ? 2 : 1;
    Notify(dialog, id, DialogChange::Selection);
    return true;
}

bool DialogListViewDeleteRow(DialogHandle dialog, int id, int row)
{
    DialogItem* item = ListView(dialog, id);
    // Row also covers a null item, so item is valid below.
    if (!Row(item, row))
        return false;
    item->rows.erase(item->rows.begin() + row);
    Notify(dialog, id, DialogChange::Rows);
    return true;
}

void DialogListViewClear(DialogHandle dialog, int id)
{
    if (DialogItem* item = ListView(dialog, id)) {
        item->rows.clear();
        Notify(dialog, id, DialogChange::Rows);
    }
}

void DialogListViewSetExtendedStyle(DialogHandle dialog, int id, uint32_t mask, uint32_t style)
{
    // Only bits in mask change: 0x5 with mask 0x3 and style 0x2 becomes 0x6. The front-end is not
    // told.
    if (DialogItem* item = ListView(dialog, id))
        item->extendedStyle = (item->extendedStyle & ~mask) | (style & mask);
}

void DialogListViewRedraw(DialogHandle dialog, int id, int first, int last)
{
    DialogItem* item = ListView(dialog, id);
    if (!item)
        return;
    // -1 means up to the last row. For an empty list last stays -1, so a first of 0 reports
    // nothing.
    if (last == -1)
        last = static_cast<int>(item->rows.size()) - 1;
    if (first <= last)
        Notify(dialog, id, DialogChange::Rows);
}

int DialogTreeAddRoot(DialogHandle dialog, int id, std::string_view text)
{
    DialogItem* item = Item(dialog, id);
    if (!item || item->layout.kind != DialogItemKind::TreeView)
        return -1;
    item->treeRoots.emplace_back(text);
    Notify(dialog, id, DialogChange::Rows);
    return static_cast<int>(item->treeRoots.size()) - 1;
}

MenuHandle CreateMenuModel()
{
    // The caller owns the model and gives it back through DestroyMenuModel.
    return new Menu;
}

void DestroyMenuModel(MenuHandle menu)
{
    delete menu;
}

void SetMenuItemEnabled(MenuHandle menu, int commandId, bool enabled)
{
    if (menu)
        menu->enabled[commandId] = enabled;
}

bool IsMenuItemEnabled(MenuHandle menu, int commandId)
{
    if (!menu)
        return false;
    // A command never set counts as enabled, while a null menu has no enabled commands.
    auto found = menu->enabled.find(commandId);
    return found == menu->enabled.end() || found->second;
}

// Controls.

struct DroppedFiles
{
    std::vector<std::string> names;
    int x = 0, y = 0;
};

namespace {

// One focus is shared by all dialogs. A null dialog means that nothing has it.
ControlHandle& FocusSlot()
{
    static ControlHandle focus{nullptr, kDialogWindowId};
    return focus;
}

ItemSlot* ControlSlot(ControlHandle control)
{
    return control.id == kDialogWindowId ? nullptr : Slot(control.dialog, control.id);
}

int ContentWidth(const DialogItem& item)
{
    int width = 0;
    for (const DialogColumn& column : item.columns)
        width += std::max(0, column.width);
    return width;
}

// Moves by a difference and keeps the first row shown inside the list. Sideways, at least one
// pixel of the columns stays in view: widths 100 and 60 allow 0 to 159.
void ScrollRows(DialogHandle dialog, DialogItem& item, int rows, int pixels)
{
    const int lastRow = std::max(0, static_cast<int>(item.rows.size()) - 1);
    item.topRow = std::clamp(item.topRow + rows, 0, lastRow);
    item.scrollX = std::clamp(item.scrollX + pixels, 0, std::max(0, ContentWidth(item) - 1));
    Notify(dialog, item.layout.id, DialogChange::Rows);
}

// Turns a scroll message into a relative step. The low 16 bits of wParam hold the code and the
// next 16 the thumb position, so thumb 30 with current 12 gives 18. Other codes give 0.
int ScrollStep(uintptr_t wParam, int current, int page)
{
    switch (static_cast<uint32_t>(wParam & 0xFFFF)) {
    case kScrollLineUp:
        return -1;
    case kScrollLineDown:
        return 1;
    case kScrollPageUp:
        return -page;
    case kScrollPageDown:
        return page;
    case kScrollThumbPosition:
        return static_cast<int>((wParam >> 16) & 0xFFFF) - current;
    default:
        return 0;
    }
}

// A row of -1 matches no index and so clears the whole selection.
void SelectOnlyRow(DialogHandle dialog, DialogItem& item, int row)
{
    for (size_t i = 0; i < item.rows.size(); ++i)
        item.rows[i].selected = static_cast<int>(i) == row;
    Notify(dialog, item.layout.id, DialogChange::Selection);
}

// -1 stands for no selected row as well as for several.
int SingleSelectedRow(const DialogItem& item)
{
    int found = -1;
    for (size_t i = 0; i < item.rows.size(); ++i) {
        if (!item.rows[i].selected)
            continue;
        if (found != -1)
            return -1;
        found = static_cast<int>(i);
    }
    return found;
}

intptr_t ListViewClassProc(ControlHandle control, DialogItem& item, uint32_t message, uintptr_t wParam,
                           intptr_t lParam)
{
    switch (message) {
    case kMessageLButtonDown:
    case kMessageLButtonDblClk: {
        // A click selects the row under it alone; a click beside every row clears the selection.
        const ListViewHit hit = HitTestListView(control, LowWordSigned(lParam), HighWordSigned(lParam));
        SelectOnlyRow(control.dialog, item, hit.row);
        return 0;
    }
    case kMessageKeyDown: {
        const int count = static_cast<int>(item.rows.size());
        const int row = SingleSelectedRow(item);
        if (count == 0 || (wParam != static_cast<uintptr_t>(VK_UP) && wParam != static_cast<uintptr_t>(VK_DOWN)))
            return 0;
        // With no single selected row, either arrow key goes to row 0. Otherwise the selection
        // moves by one and stops at the ends.
        const int next = row == -1 ? 0 : std::clamp(row + (wParam == static_cast<uintptr_t>(VK_UP) ? -1 : 1), 0, count - 1);
        SelectOnlyRow(control.dialog, item, next);
        return 0;
    }
    case kMessageVScroll:
        ScrollRows(control.dialog, item, ScrollStep(wParam, item.topRow, 10), 0);
        return 0;
    case kMessageHScroll: {
        // Sideways steps are counted in units of kListViewScrollLine, so the offset is converted
        // to units for the thumb and the result back to pixels.
        const int step = ScrollStep(wParam, item.scrollX / kListViewScrollLine, 10);
        ScrollRows(control.dialog, item, 0, step * kListViewScrollLine);
        return 0;
    }
    default:
        return 0;
    }
}

// Replaces the selected characters with the typed one: in "hello" with 1 to 3 selected, "a" gives
// "halo" and the cursor goes to 2. Read-only fields and other messages are ignored.
intptr_t EditClassProc(ControlHandle control, DialogItem& item, uint32_t message, uintptr_t wParam)
{
    if (message != kMessageChar || (item.layout.style & ItemReadOnly))
        return 0;
    const int length = static_cast<int>(item.text.size());
    // The ends may come in either order, and SetDialogItemText can shorten the text under them, so
    // both are sorted and limited again here.
    int from = std::clamp(std::min(item.selectionStart, item.selectionEnd), 0, length);
    int to = std::clamp(std::max(item.selectionStart, item.selectionEnd), 0, length);
    if (wParam == static_cast<uintptr_t>(VK_BACK)) {
        // Without a selection, backspace takes the character before the cursor; at the start there
        // is none to take.
        if (from == to && from > 0)
            --from;
        item.text.erase(static_cast<size_t>(from), static_cast<size_t>(to - from));
    } else if (wParam >= 0x20 && wParam <= 0xFF) {
        item.text.replace(static_cast<size_t>(from), static_cast<size_t>(to - from), 1, static_cast<char>(wParam));
        ++from;
    } else {
        return 0;
    }
    item.selectionStart = item.selectionEnd = from;
    Notify(control.dialog, control.id, DialogChange::Text);
    return 0;
}

void DestroyOne(DialogHandle dialog, int id)
{
    // Children first, the last created first.
    std::vector<int> children;
    for (const std::unique_ptr<ItemSlot>& slot : dialog->items)
        if (slot->item.parentId == id)
            children.push_back(slot->item.layout.id);
    // The ids were collected first because destroying a child changes the item list.
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        DestroyOne(dialog, *it);
    // Looked up only now, since a child's procedure may already have destroyed this item while it
    // was going.
    ItemSlot* slot = Slot(dialog, id);
    if (!slot)
        return;
    // The focus passes to the parent, or to nobody, without focus messages being sent.
    ControlHandle& focus = FocusSlot();
    if (focus == ControlHandle{dialog, id})
        focus = slot->item.parentId != 0 ? ControlHandle{dialog, slot->item.parentId} : ControlHandle{};
    SendControlMessage(ControlHandle{dialog, id}, kMessageDestroy, 0, 0);
    // Searched for again because the procedure may have removed the item during kMessageDestroy;
    // the earlier pointer would then dangle.
    if (ItemSlot* gone = Slot(dialog, id)) {
        gone->item.visible = false;
        Notify(dialog, id, DialogChange::Visible);
    }
    // After kMessageDestroy, so that messages posted while handling it are dropped too.
    DropPosted(dialog, id, false);
    auto& items = dialog->items;
    items.erase(std::remove_if(items.begin(), items.end(),
                               [id](const std::unique_ptr<ItemSlot>& s) { return s->item.layout.id == id; }),
                items.end());
}

void DestroyAllControls(DialogHandle dialog)
{
    // Run-time controls go with their parents; template items hear the end through their procedures.
    std::vector<int> ids;
    for (const std::unique_ptr<ItemSlot>& slot : dialog->items)
        if (slot->item.parentId == 0)
            ids.push_back(slot->item.layout.id);
    // Works from the last template item to the first. Children are destroyed completely, whereas
    // template items stay in the list until Close clears it.
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
        std::vector<int> children;
        for (const std::unique_ptr<ItemSlot>& slot : dialog->items)
            if (slot->item.parentId == *it)
                children.push_back(slot->item.layout.id);
        for (auto child = children.rbegin(); child != children.rend(); ++child)
            DestroyOne(dialog, *child);
        // Template items without a procedure of their own get no message here.
        if (ItemSlot* slot = Slot(dialog, *it); slot && slot->proc)
            SendControlMessage(ControlHandle{dialog, *it}, kMessageDestroy, 0, 0);
    }
    if (FocusSlot().dialog == dialog)
        FocusSlot() = ControlHandle{};
}

} // namespace

ControlHandle GetDialogControl(DialogHandle dialog, int id)
{
    return Item(dialog, id) ? ControlHandle{dialog, id} : ControlHandle{};
}

ControlHandle GetDialogWindow(DialogHandle dialog)
{
    return Live(dialog) ? ControlHandle{dialog, kDialogWindowId} : ControlHandle{};
}

bool IsControlAlive(ControlHandle control)
{
    return control.id == kDialogWindowId ? Live(control.dialog) != nullptr : ControlSlot(control) != nullptr;
}

bool IsDialogWindow(ControlHandle control)
{
    return control.id == kDialogWindowId && Live(control.dialog);
}

// The parent must be a control; the dialog window itself is refused and an empty handle comes
// back. A rectangle whose right lies left of its left edge gets width 0, and height is treated
// alike.
ControlHandle CreateChildControl(ControlHandle parent, DialogItemKind kind, const DialogRect& rect, uint32_t style)
{
    if (!ControlSlot(parent))
        return ControlHandle{};
    DialogBox* box = parent.dialog;
    auto slot = std::make_unique<ItemSlot>();
    DialogItem& item = slot->item;
    item.layout.id = box->nextControlId++;
    item.layout.kind = kind;
    item.layout.x = rect.left;
    item.layout.y = rect.top;
    item.layout.width = std::max(0, rect.right - rect.left);
    item.layout.height = std::max(0, rect.bottom - rect.top);
    item.layout.style = style;
    item.parentId = parent.id;
    const ControlHandle control{box, item.layout.id};
    // Moving the pointer does not move the item. It is listed before Notify, so the front-end can
    // find it by its id.
    box->items.push_back(std::move(slot));
    Notify(box, control.id, DialogChange::Visible);
    return control;
}

void DestroyControl(ControlHandle control)
{
    if (ControlSlot(control))
        DestroyOne(control.dialog, control.id);
}

ControlHandle GetParentControl(ControlHandle control)
{
    const ItemSlot* slot = ControlSlot(control);
    if (!slot)
        return ControlHandle{};
    // A parentId of 0 marks an item that sits directly on the dialog.
    return ControlHandle{control.dialog, slot->item.parentId != 0 ? slot->item.parentId : kDialogWindowId};
}

std::vector<ControlHandle> ListChildControls(ControlHandle control)
{
    std::vector<ControlHandle> out;
    if (!IsControlAlive(control))
        return out;
    // Depth first: each child is followed by its own children.
    std::function<void(int)> walk = [&](int parentId) {
        for (const std::unique_ptr<ItemSlot>& slot : control.dialog->items)
            if (slot->item.parentId == parentId && slot->item.layout.id != parentId) {
                out.push_back(ControlHandle{control.dialog, slot->item.layout.id});
                walk(slot->item.layout.id);
            }
    };
    if (control.id == kDialogWindowId) {
        // For the dialog window the walk starts at the items without a parent.
        for (const std::unique_ptr<ItemSlot>& slot : control.dialog->items)
            if (slot->item.parentId == 0) {
                out.push_back(ControlHandle{control.dialog, slot->item.layout.id});
                walk(slot->item.layout.id);
            }
    } else {
        walk(control.id);
    }
    return out;
}

// Returns the procedure that was in place. Null means the class procedure was used, so a caller
// that wants to pass messages on must then use CallControlClassProc.
ControlProc SetControlProc(ControlHandle control, ControlProc proc)
{
    ItemSlot* slot = ControlSlot(control);
    if (!slot)
        return nullptr;
    const ControlProc previous = slot->proc;
    slot->proc = proc;
    return previous;
}

ControlProc GetControlProc(ControlHandle control)
{
    const ItemSlot* slot = ControlSlot(control);
    return slot ? slot->proc : nullptr;
}

intptr_t GetControlUserData(ControlHandle control)
{
    const ItemSlot* slot = ControlSlot(control);
    return slot ? slot->userData : 0;
}

void SetControlUserData(ControlHandle control, intptr_t data)
{
    if (ItemSlot* slot = ControlSlot(control))
        slot->userData = data;
}

// A procedure set on the control replaces the class behaviour altogether; it has to call
// CallControlClassProc for what it does not handle. The call may destroy the control, so the slot
// is not used after it.
intptr_t SendControlMessage(ControlHandle control, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (control.id == kDialogWindowId)
        return SendDialogMessage(control.dialog, message, wParam, lParam);
    const ItemSlot* slot = ControlSlot(control);
    if (!slot)
        return 0;
    if (slot->proc)
        return slot->proc(control, message, wParam, lParam);
    return CallControlClassProc(control, message, wParam, lParam);
}

intptr_t CallControlClassProc(ControlHandle control, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    ItemSlot* slot = ControlSlot(control);
    if (!slot)
        return 0;
    DialogItem& item = slot->item;
    // Painting afresh wipes earlier inversions, so the collected rectangles go along with the
    // paint request.
    if (message == kMessagePaint) {
        item.inverted.clear();
        slot->needsPaint = false;
        return 0;
    }
    // Only list views and edit fields react to messages by themselves; other kinds answer 0.
    switch (item.layout.kind) {
    case DialogItemKind::ListView:
        return ListViewClassProc(control, item, message, wParam, lParam);
    case DialogItemKind::Edit:
        return EditClassProc(control, item, message, wParam);
    default:
        return 0;
    }
}

// Takes over lParam in either case: for a dead target the release function runs at once, otherwise
// after delivery or when the message is dropped.
void PostControlMessage(ControlHandle control, uint32_t message, uintptr_t wParam, intptr_t lParam,
                        PostedRelease release)
{
    if (!IsControlAlive(control)) {
        if (release)
            release(lParam);
        return;
    }
    Posted().push_back({control, message, wParam, lParam, release});
}

ControlHandle SetControlFocus(ControlHandle control)
{
    ControlHandle& focus = FocusSlot();
    const ControlHandle previous = focus;
    if (previous == control)
        return previous;
    // The new focus is recorded before the old control is told, so a procedure that asks during
    // kMessageKillFocus gets the new one.
    focus = control;
    SendControlMessage(previous, kMessageKillFocus, 0, 0);
    // The old control may have moved the focus on while it heard of the loss.
    if (focus == control)
        SendControlMessage(control, kMessageSetFocus, 0, 0);
    return previous;
}

ControlHandle GetControlFocus()
{
    // The stored control may have gone since; an empty handle is returned then.
    return IsControlAlive(FocusSlot()) ? FocusSlot() : ControlHandle{};
}

std::string GetControlText(ControlHandle control)
{
    if (control.id == kDialogWindowId)
        return GetDialogCaption(control.dialog);
    const DialogItem* item = Item(control.dialog, control.id);
    if (!item)
        return std::string();
    // A combo box shows its selected row rather than its own text, and is empty when nothing is
    // selected.
    if (item->layout.kind == DialogItemKind::ComboBox)
        return DialogListGetText(control.dialog, control.id, item->selection);
    return item->text;
}

void SetControlText(ControlHandle control, std::string_view text)
{
    if (control.id == kDialogWindowId) {
        SetDialogCaption(control.dialog, text);
        return;
    }
    if (DialogItem* item = Item(control.dialog, control.id)) {
        // Cursor and selection go back to the start, since the old positions belong to the old
        // text.
        item->selectionStart = item->selectionEnd = 0;
        SetDialogItemText(control.dialog, control.id, text);
    }
}

void SetEditSelection(ControlHandle control, int start, int end)
{
    DialogItem* item = Item(control.dialog, control.id);
    if (!item)
        return;
    // start may be greater than end and is stored that way; EditClassProc sorts them when it needs
    // to.
    const int length = static_cast<int>(item->text.size());
    item->selectionStart = std::clamp(start, 0, length);
    item->selectionEnd = std::clamp(end, 0, length);
}

DialogRect GetControlRect(ControlHandle control)
{
    const DialogItem* item = Item(control.dialog, control.id);
    if (!item)
        return DialogRect{};
    const DialogItemTemplate& l = item->layout;
    return DialogRect{l.x, l.y, l.x + l.width, l.y + l.height};
}

// Position is taken as given, while a negative size becomes 0. The front-end is told, but the
// control's procedure gets no message.
void MoveControl(ControlHandle control, int x, int y, int width, int height)
{
    DialogItem* item = Item(control.dialog, control.id);
    if (!item)
        return;
    item->layout.x = x;
    item->layout.y = y;
    item->layout.width = std::max(0, width);
    item->layout.height = std::max(0, height);
    Notify(control.dialog, control.id, DialogChange::Size);
}

void InvalidateControl(ControlHandle control)
{
    // Just records the request; the paint message is sent by UpdateControl, however often this was
    // called before.
    if (ItemSlot* slot = ControlSlot(control))
        slot->needsPaint = true;
}

bool ControlNeedsPaint(ControlHandle control)
{
    const ItemSlot* slot = ControlSlot(control);
    return slot && slot->needsPaint;
}

void UpdateControl(ControlHandle control)
{
    ItemSlot* slot = ControlSlot(control);
    if (!slot || !slot->needsPaint)
        return;
    // Cleared before the message goes out, so a request that a control's own procedure makes while
    // painting is not wiped afterwards by this function.
    slot->needsPaint = false;
    SendControlMessage(control, kMessagePaint, 0, 0);
}

void InvertControlRect(ControlHandle control, const DialogRect& rect)
{
    // Rectangles add up, repeated ones included, until the class procedure handles the next
    // kMessagePaint.
    if (DialogItem* item = Item(control.dialog, control.id))
        item->inverted.push_back(rect);
}

// Acts as a user's click: a multi-select row is toggled, a single-select row becomes the
// selection. Unlike the setter functions it also sends a command message, and it goes to the list
// itself, not to the dialog.
void UserPickListEntry(ControlHandle control, int index)
{
    DialogItem* item = Item(control.dialog, control.id);
    if (!item || !IsList(*item) || index < 0 || index >= static_cast<int>(item->rows.size()))
        return;
    const bool multiple = (item->layout.style & ItemMultiSelect) != 0;
    const bool now = multiple ? !item->rows[static_cast<size_t>(index)].selected : true;
    DialogListSetSelected(control.dialog, control.id, index, now);
    // The notification is in the high 16 bits, the id in the low ones. Run-time ids do not fit
    // there: 0x10003 arrives as 0x0003.
    const uintptr_t wParam = (static_cast<uintptr_t>(kListNotifySelChange) << 16) |
                             (static_cast<uint32_t>(control.id) & 0xFFFF);
    SendControlMessage(control, kMessageCommand, wParam, 0);
}

// Works in the control's own coordinates after scrolling: with widths 100 and 50 and scrollX 30,
// column 1 spans 70 to 120. The row is not checked, so one above topRow or past the end still gets
// a rectangle.
bool GetListViewCellRect(ControlHandle control, int column, int row, DialogRect& rect)
{
    DialogItem* item = ListView(control.dialog, control.id);
    if (!item || column < 0 || column >= static_cast<int>(item->columns.size()))
        return false;
    int left = -item->scrollX;
    for (int c = 0; c < column; ++c)
        left += std::max(0, item->columns[static_cast<size_t>(c)].width);
    rect.left = left;
    rect.right = left + std::max(0, item->columns[static_cast<size_t>(column)].width);
    rect.top = kListViewHeaderHeight + (row - item->topRow) * kListViewRowHeight;
    rect.bottom = rect.top + kListViewRowHeight;
    return true;
}

// The reverse of GetListViewCellRect. The column is found first, and a point beside all columns
// hits nothing; over the header or below the last row only the column is set.
ListViewHit HitTestListView(ControlHandle control, int x, int y)
{
    ListViewHit hit;
    DialogItem* item = ListView(control.dialog, control.id);
    if (!item)
        return hit;
    int left = -item->scrollX;
    for (size_t c = 0; c < item->columns.size(); ++c) {
        // The right edge belongs to the next column, so a column of width 0 is never hit.
        const int right = left + std::max(0, item->columns[c].width);
        if (x >= left && x < right) {
            hit.column = static_cast<int>(c);
            break;
        }
        left = right;
    }
    if (hit.column == -1 || y < kListViewHeaderHeight)
        return hit;
    const int row = item->topRow + (y - kListViewHeaderHeight) / kListViewRowHeight;
    if (row < static_cast<int>(item->rows.size()))
        hit.row = row;
    return hit;
}

// dx is used in pixels, but dy is cut to whole rows towards zero, so less than one row height does
// not move the list up or down.
void ScrollListView(ControlHandle control, int dx, int dy)
{
    if (DialogItem* item = ListView(control.dialog, control.id))
        ScrollRows(control.dialog, *item, dy / kListViewRowHeight, dx);
}

// The drop belongs to the caller until it is passed to FinishDrop.
DropHandle CreateDrop(std::vector<std::string> names, int x, int y)
{
    return new DroppedFiles{std::move(names), x, y};
}

int DropFileCount(DropHandle drop)
{
    return drop ? static_cast<int>(drop->names.size()) : 0;
}

// size counts a terminating zero as a C buffer would, so 5 returns at most four characters:
// "photo" comes back as "phot".
std::string DropFileName(DropHandle drop, int index, size_t size)
{
    if (!drop || index < 0 || index >= static_cast<int>(drop->names.size()) || size == 0)
        return std::string();
    const std::string& name = drop->names[static_cast<size_t>(index)];
    return name.substr(0, std::min(name.size(), size - 1));
}

void DropPoint(DropHandle drop, int& x, int& y)
{
    x = drop ? drop->x : 0;
    y = drop ? drop->y : 0;
}

void FinishDrop(DropHandle drop)
{
    delete drop;
}

} // namespace platform

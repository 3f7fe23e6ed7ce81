// The dialog model: live dialogs with their items, modal loops, posted messages and menus.
#include "platform/dialog/Dialog.h"

#include "platform/Console.h"
#include "platform/dialog/DialogFrontEnds.h"

#include <algorithm>
#include <deque>
#include <map>

namespace platform {

struct DialogBox
{
    int templateId = 0;
    std::string caption;
    int width = 0, height = 0;
    std::vector<DialogItem> items;
    DialogProc proc = nullptr;
    bool modal = false;
    bool alive = true;
    bool shown = false; // the front-end has been told; changes before that are not reported
    bool ended = false;
    intptr_t result = 0;
    std::shared_ptr<DialogFrontEnd> frontEnd; // the one in place when the dialog was created
};

struct Menu
{
    std::map<int, bool> enabled;
};

namespace {

struct PostedMessage
{
    DialogHandle dialog;
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
};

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

DialogBox* Live(DialogHandle dialog)
{
    return dialog && dialog->alive ? dialog : nullptr;
}

DialogItem* Item(DialogHandle dialog, int id)
{
    DialogBox* box = Live(dialog);
    if (!box || id == -1)
        return nullptr;
    for (DialogItem& item : box->items)
        if (item.layout.id == id)
            return &item;
    return nullptr;
}

bool IsList(const DialogItem& item)
{
    return item.layout.kind == DialogItemKind::ListBox || item.layout.kind == DialogItemKind::ComboBox;
}

void Notify(DialogHandle dialog, int id, DialogChange change)
{
    if (dialog->shown)
        dialog->frontEnd->changed(dialog, id, change);
}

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
        box->items.push_back(std::move(item));
    }
    Boxes().push_back(std::move(box));
    return Boxes().back().get();
}

void Close(DialogHandle dialog)
{
    dialog->alive = false;
    dialog->items.clear();
    dialog->items.shrink_to_fit();
    dialog->frontEnd.reset();
}

void Show(DialogHandle dialog, intptr_t param)
{
    SendDialogMessage(dialog, kDialogInit, 0, param);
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
    Templates()[dialogTemplate.id] = dialogTemplate;
}

bool HasDialogTemplate(int id)
{
    return Templates().count(id) != 0;
}

intptr_t RunModalDialog(int templateId, DialogProc proc, intptr_t param)
{
    DialogHandle dialog = Create(templateId, proc, true);
    if (!dialog)
        return -1;
    const std::shared_ptr<DialogFrontEnd> frontEnd = dialog->frontEnd;
    Show(dialog, param);
    while (dialog->alive && !dialog->ended) {
        DispatchPostedDialogMessages();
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
        if (item && item->layout.kind == DialogItemKind::CheckBox) {
            item->check = item->check ? 0 : 1;
            Notify(dialog, action.id, DialogChange::Check);
        }
        SendDialogMessage(dialog, kDialogCommand, static_cast<uintptr_t>(action.id), 0);
    }
    const intptr_t result = dialog->result;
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
    return Live(dialog);
}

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

intptr_t SendDialogMessage(DialogHandle dialog, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (!Live(dialog) || !dialog->proc)
        return 0;
    return dialog->proc(dialog, message, wParam, lParam);
}

void PostDialogMessage(DialogHandle dialog, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (Live(dialog))
        Posted().push_back({dialog, message, wParam, lParam});
}

void DispatchPostedDialogMessages()
{
    // Messages posted while these are handled wait for the next call.
    std::deque<PostedMessage> now;
    now.swap(Posted());
    for (const PostedMessage& m : now)
        SendDialogMessage(m.dialog, m.message, m.wParam, m.lParam);
}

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
        for (const DialogItem& item : dialog->items)
            out.push_back(&item);
    return out;
}

int GetDefaultButtonId(DialogHandle dialog)
{
    if (!Live(dialog))
        return 0;
    for (const DialogItem& item : dialog->items)
        if (item.layout.kind == DialogItemKind::PushButton && (item.layout.style & ItemDefaultButton) &&
            item.visible && item.enabled)
            return item.layout.id;
    return 0;
}

void SetDialogItemText(DialogHandle dialog, int id, std::string_view text)
{
    if (DialogItem* item = Item(dialog, id)) {
        item->text = text;
        Notify(dialog, id, DialogChange::Text);
    }
}

void SetDialogItemVisible(DialogHandle dialog, int id, bool visible)
{
    DialogItem* item = Item(dialog, id);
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
        item->check = check ? 1 : 0;
        Notify(dialog, id, DialogChange::Check);
    }
}

void SetDialogItemPosition(DialogHandle dialog, int id, int position)
{
    if (DialogItem* item = Item(dialog, id)) {
        item->position = std::clamp(position, 0, 100);
        Notify(dialog, id, DialogChange::Progress);
    }
}

int DialogListAdd(DialogHandle dialog, int id, std::string_view text)
{
    return DialogListInsert(dialog, id, -1, text);
}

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
    item->selection = index;
    Notify(dialog, id, DialogChange::Selection);
    return true;
}

namespace {
DialogItem* ListView(DialogHandle dialog, int id)
{
    DialogItem* item = Item(dialog, id);
    return item && item->layout.kind == DialogItemKind::ListView ? item : nullptr;
}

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
    r->selected = selected;
    Notify(dialog, id, DialogChange::Selection);
    return true;
}

bool DialogListViewSetRowCheck(DialogHandle dialog, int id, int row, bool checked)
{
    DialogRow* r = Row(ListView(dialog, id), row);
    if (!r)
        return false;
    r->checkImage = checked ? 2 : 1;
    Notify(dialog, id, DialogChange::Selection);
    return true;
}

bool DialogListViewDeleteRow(DialogHandle dialog, int id, int row)
{
    DialogItem* item = ListView(dialog, id);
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
    if (DialogItem* item = ListView(dialog, id))
        item->extendedStyle = (item->extendedStyle & ~mask) | (style & mask);
}

void DialogListViewRedraw(DialogHandle dialog, int id, int first, int last)
{
    DialogItem* item = ListView(dialog, id);
    if (!item)
        return;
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
    auto found = menu->enabled.find(commandId);
    return found == menu->enabled.end() || found->second;
}

} // namespace platform

// The console and the automatic dialog front-ends.
#include "platform/dialog/DialogFrontEnds.h"

#include "platform/CodePage.h"
#include "platform/TextCase.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <iostream>

namespace platform {
namespace {

// Both front-ends offer and accept only items that pass this test. An item with id -1 is left out
// because a press reports nothing but the id, and -1 stands for an item that is never addressed.
bool IsPressable(const DialogItem& item)
{
    const DialogItemKind kind = item.layout.kind;
    return (kind == DialogItemKind::PushButton || kind == DialogItemKind::CheckBox) && item.visible &&
           item.enabled && item.layout.id != -1;
}

// A number made only of decimal digits (an optional '-' first); false for anything else.
bool ParseId(const std::string& text, int& id)
{
    // Nine characters at most keep the value inside an int: the largest is 999999999, so atoi
    // below cannot overflow. Longer digit strings are refused, and id is left untouched on every
    // refusal.
    if (text.empty() || text.size() > 9)
        return false;
    size_t i = text[0] == '-' ? 1 : 0;
    // A lone "-" has no digits after the sign.
    if (i == text.size())
        return false;
    // The cast matters because isdigit is undefined for negative char values, which bytes above
    // 127 can be.
    for (size_t k = i; k < text.size(); ++k)
        if (!std::isdigit(static_cast<unsigned char>(text[k])))
            return false;
    id = std::atoi(text.c_str());
    return true;
}

std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    // Blank text ends here; past this point a non-blank character exists, so the second search
    // cannot fail.
    if (first == std::string::npos)
        return std::string();
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::string WithoutCarriageReturns(std::string_view text)
{
    std::string out;
    for (char c : text)
        if (c != '\r')
            out += c;
    return out;
}

// A text on one log line: line breaks and quotes escaped.
std::string Quoted(std::string_view text)
{
    std::string out = "\"";
    for (char c : text) {
        // Carriage returns are dropped, so a CR LF pair is logged as the single escape \n.
        if (c == '\r')
            continue;
        if (c == '\n')
            out += "\\n";
        else if (c == '"' || c == '\\')
            out += std::string("\\") + c;
        else
            out += c;
    }
    // The escaping works on the code page bytes; the conversion to UTF-8 comes last, over the
    // finished line.
    return CodePageToUtf8(out + "\"");
}

bool ShowsText(const DialogItem& item)
{
    const DialogItemKind kind = item.layout.kind;
    return kind == DialogItemKind::Edit || kind == DialogItemKind::StaticText;
}

} // namespace

// Entries are trimmed of blanks, so "Proceed, ,OK" gives "Proceed" and "OK".
std::vector<std::string> SplitPressList(const std::string& list)
{
    std::vector<std::string> out;
    size_t start = 0;
    // The bound includes list.size(), where substr still yields an empty string. For "Proceed,OK"
    // (size 10) start goes 0, 8, 11 and the loop ends; with no further comma the end of the list
    // acts as one.
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        if (comma == std::string::npos)
            comma = list.size();
        const std::string entry = Trim(list.substr(start, comma - start));
        if (!entry.empty())
            out.push_back(entry);
        start = comma + 1;
    }
    return out;
}

// Console.

void ConsoleDialogFrontEnd::print(const std::string& text)
{
    const std::string utf8 = CodePageToUtf8(WithoutCarriageReturns(text));
    std::fwrite(utf8.data(), 1, utf8.size(), m_out);
    // The prompt has no line break at its end, so without the flush it could stay in the buffer
    // while nextAction waits for an answer.
    std::fflush(m_out);
}

void ConsoleDialogFrontEnd::printItem(const DialogItem& item)
{
    if (!item.visible)
        return;
    switch (item.layout.kind) {
    case DialogItemKind::Edit:
    case DialogItemKind::StaticText:
        // The test for empty text also protects back(), which needs at least one character. A line
        // break is added only where the text does not end in one.
        if (!item.text.empty())
            print(item.text + (item.text.back() == '\n' ? "" : "\n"));
        break;
    case DialogItemKind::ProgressBar:
        print("progress: " + std::to_string(item.position) + " %\n");
        break;
    case DialogItemKind::ListBox:
    case DialogItemKind::ComboBox:
    case DialogItemKind::ListView:
        // A row is starred when it is the single selection or carries its own selected flag, so
        // one loop serves single and multiple selection.
        for (size_t i = 0; i < item.rows.size(); ++i) {
            std::string line =
                static_cast<int>(i) == item.selection || item.rows[i].selected ? "  * " : "    ";
            for (const std::string& cell : item.rows[i].cells)
                line += cell + "  ";
            print(line + "\n");
        }
        break;
    case DialogItemKind::TreeView:
        for (const std::string& root : item.treeRoots)
            print("  " + root + "\n");
        break;
    // Buttons and check boxes are listed by the prompt in nextAction instead.
    case DialogItemKind::PushButton:
    case DialogItemKind::CheckBox:
    case DialogItemKind::Bitmap:
        break;
    }
}

// One line per new whole percentage, so a long extraction does not flood the terminal.
void ConsoleDialogFrontEnd::printProgress(DialogHandle dialog, const DialogItem& item)
{
    auto last = m_lastProgress.find(dialog);
    // The last printed position is kept per dialog. Positions 41, 41, 42 print two lines. The bar
    // printed by opened is not recorded, so the first change afterwards prints even at the same
    // position.
    if (last == m_lastProgress.end() || last->second != item.position) {
        m_lastProgress[dialog] = item.position;
        printItem(item);
    }
}

void ConsoleDialogFrontEnd::opened(DialogHandle dialog)
{
    print("\n=== " + GetDialogCaption(dialog) + " ===\n");
    for (const DialogItem* item : ListDialogItems(dialog))
        printItem(*item);
}

void ConsoleDialogFrontEnd::changed(DialogHandle dialog, int itemId, DialogChange change)
{
    if (itemId == -1) {
        if (change == DialogChange::Caption)
            print("=== " + GetDialogCaption(dialog) + " ===\n");
        return;
    }
    const DialogItem* item = FindDialogItem(dialog, itemId);
    // A change to a hidden item prints nothing, and neither does hiding one; its current content
    // appears when it is shown again.
    if (!item || !item->visible)
        return;
    switch (change) {
    case DialogChange::Text:
        if (ShowsText(*item))
            printItem(*item);
        break;
    case DialogChange::Visible:
        if (item->layout.kind == DialogItemKind::ProgressBar)
            printProgress(dialog, *item);
        else
            printItem(*item);
        break;
    case DialogChange::Progress:
        printProgress(dialog, *item);
        break;
    // Enabled and check changes need no line of their own, because nextAction builds its prompt
    // afresh from the live items.
    default:
        break;
    }
}

DialogAction ConsoleDialogFrontEnd::nextAction(DialogHandle dialog)
{
    // Each round collects the choices again, and a round without a usable answer asks once more.
    for (;;) {
        std::vector<const DialogItem*> choices;
        for (const DialogItem* item : ListDialogItems(dialog))
            if (IsPressable(*item))
                choices.push_back(item);
        // The flag belongs to the front-end, not to one dialog: the first failed read answers
        // Cancel, and every later request, from whichever dialog, gets Abort without reading.
        if (m_inputEnded)
            return {DialogAction::Abort, 0};
        const int defaultId = GetDefaultButtonId(dialog);
        std::string prompt;
        for (size_t i = 0; i < choices.size(); ++i) {
            const DialogItem& c = *choices[i];
            prompt += "[" + std::to_string(i + 1) + "] " + c.text;
            if (c.layout.kind == DialogItemKind::CheckBox)
                prompt += c.check ? " (on)" : " (off)";
            if (c.layout.id == defaultId)
                prompt += " (Enter)";
            prompt += "  ";
        }
        print(prompt + "> ");
        char line[1024];
        if (!std::fgets(line, sizeof line, m_in)) {
            // The end of the input is the close box: Cancel, and closing when that is ignored.
            m_inputEnded = true;
            print("\n");
            return {DialogAction::Press, kDialogIdCancel};
        }
        const std::string answer = Trim(line);
        // An empty line presses the default id even if it is not among the choices, since
        // GetDefaultButtonId falls back to kDialogIdOk.
        if (answer.empty() && defaultId)
            return {DialogAction::Press, defaultId};
        int number = 0;
        // Numbers count from 1, so "2" picks choices[1]. They are tried before texts; a number out
        // of range can still match a button's text below.
        if (ParseId(answer, number) && number >= 1 && number <= static_cast<int>(choices.size()))
            return {DialogAction::Press, choices[static_cast<size_t>(number) - 1]->layout.id};
        for (const DialogItem* c : choices)
            if (!answer.empty() && EqualNoCase(answer, c->text))
                return {DialogAction::Press, c->layout.id};
        print("Please choose one of the numbers shown.\n");
    }
}

void ConsoleDialogFrontEnd::closed(DialogHandle dialog, intptr_t)
{
    // A later dialog that got the same handle value would otherwise inherit the old position and
    // could miss its first progress line.
    m_lastProgress.erase(dialog);
}

// Automatic.

AutoDialogFrontEnd::AutoDialogFrontEnd(std::vector<std::string> presses, Log log)
    : m_presses(std::move(presses)), m_log(std::move(log))
{
}

void AutoDialogFrontEnd::log(const std::string& line)
{
    // An empty std::function tests false, and calling one would throw.
    if (m_log) {
        m_log(line);
        return;
    }
    std::cout << line << '\n' << std::flush;
}

void AutoDialogFrontEnd::logItem(DialogHandle, const DialogItem& item, DialogChange change)
{
    const std::string prefix = "item " + std::to_string(item.layout.id) + " ";
    switch (change) {
    case DialogChange::Text:
        log(prefix + "text " + Quoted(item.text));
        break;
    case DialogChange::Visible:
        log(prefix + (item.visible ? "shown" : "hidden"));
        break;
    case DialogChange::Enabled:
        log(prefix + (item.enabled ? "enabled" : "disabled"));
        break;
    case DialogChange::Check:
        log(prefix + "check " + std::to_string(item.check));
        break;
    case DialogChange::Progress:
        log(prefix + "progress " + std::to_string(item.position));
        break;
    case DialogChange::Rows:
        // Tree views keep their entries in treeRoots and the other kinds in rows, so the sum
        // serves both.
        log(prefix + "rows " + std::to_string(item.rows.size() + item.treeRoots.size()));
        break;
    case DialogChange::Selection:
        log(prefix + "selection " + std::to_string(item.selection));
        break;
    // These concern the dialog itself and are logged by changed.
    case DialogChange::Caption:
    case DialogChange::Size:
        break;
    }
}

void AutoDialogFrontEnd::opened(DialogHandle dialog)
{
    log("open " + std::to_string(GetDialogTemplateId(dialog)) + " " + Quoted(GetDialogCaption(dialog)));
    // Only what departs from an empty, visible, enabled item is logged: a disabled button 5
    // reading "Next" gives a text line and a disabled line.
    for (const DialogItem* item : ListDialogItems(dialog)) {
        if (item->layout.id == -1)
            continue;
        if (!item->text.empty())
            logItem(dialog, *item, DialogChange::Text);
        if (!item->visible)
            logItem(dialog, *item, DialogChange::Visible);
        if (!item->enabled)
            logItem(dialog, *item, DialogChange::Enabled);
    }
}

void AutoDialogFrontEnd::changed(DialogHandle dialog, int itemId, DialogChange change)
{
    if (itemId == -1) {
        if (change == DialogChange::Caption) {
            log("caption " + Quoted(GetDialogCaption(dialog)));
        } else if (change == DialogChange::Size) {
            int w = 0, h = 0;
            GetDialogSize(dialog, w, h);
            log("size " + std::to_string(w) + "x" + std::to_string(h));
        }
        return;
    }
    // Hidden items are logged too, unlike on the console.
    if (const DialogItem* item = FindDialogItem(dialog, itemId))
        logItem(dialog, *item, change);
}

DialogAction AutoDialogFrontEnd::nextAction(DialogHandle dialog)
{
    if (m_next < m_presses.size()) {
        // The press is used up whether or not it matches, and one list serves all dialogs in the
        // order they ask.
        const std::string& wanted = m_presses[m_next++];
        int id = 0;
        const bool byId = ParseId(wanted, id);
        for (const DialogItem* item : ListDialogItems(dialog)) {
            // An entry that parses as a number is compared with ids only, never with texts; the
            // first match in template order wins.
            if (IsPressable(*item) && (byId ? item->layout.id == id : EqualNoCase(wanted, item->text))) {
                log("press " + std::to_string(item->layout.id) + " " + Quoted(item->text));
                return {DialogAction::Press, item->layout.id};
            }
        }
        log("no button " + Quoted(wanted) + ", cancel");
        // Only the first miss is kept, for missedPress.
        if (m_missed.empty())
            m_missed = wanted;
        return {DialogAction::Press, kDialogIdCancel};
    }
    // A reference into the map, which starts a new dialog at false; setting it below makes the
    // dialog's next request an Abort. Cancels caused by a missed press do not set it.
    bool& cancelled = m_cancelled[dialog];
    if (cancelled) {
        log("close");
        return {DialogAction::Abort, 0};
    }
    cancelled = true;
    log("cancel");
    return {DialogAction::Press, kDialogIdCancel};
}

void AutoDialogFrontEnd::closed(DialogHandle dialog, intptr_t result)
{
    log("end " + std::to_string(GetDialogTemplateId(dialog)) + " " + std::to_string(result));
}

} // namespace platform

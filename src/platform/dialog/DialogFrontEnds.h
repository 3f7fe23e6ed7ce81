// The two dialog front-ends: a console that asks the user, and an automatic one that logs and presses.
#pragma once
#include "platform/dialog/Dialog.h"

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace platform {

// Prints a dialog's caption, texts and progress on a terminal and asks which visible button to
// press (by number, by its text, or Enter for the default button). The end of the input presses
// Cancel, then closes the dialog.
class ConsoleDialogFrontEnd : public DialogFrontEnd
{
public:
    ConsoleDialogFrontEnd(std::FILE* in = stdin, std::FILE* out = stdout) : m_in(in), m_out(out) {}

    void opened(DialogHandle dialog) override;
    void changed(DialogHandle dialog, int itemId, DialogChange change) override;
    DialogAction nextAction(DialogHandle dialog) override;
    void closed(DialogHandle dialog, intptr_t result) override;

private:
    void print(const std::string& text);
    void printItem(const DialogItem& item);
    void printProgress(DialogHandle dialog, const DialogItem& item);

    std::FILE* m_in;
    std::FILE* m_out;
    std::map<DialogHandle, int> m_lastProgress;
    bool m_inputEnded = false;
};

// For tests and unattended runs: writes one line for every change and presses the given buttons
// in order, each named by its text (letter case ignored) or by its item id in decimal. A name that
// matches no visible, enabled button presses Cancel. Once the presses are used up a dialog gets
// Cancel, and is closed when that does not end it.
class AutoDialogFrontEnd : public DialogFrontEnd
{
public:
    using Log = std::function<void(const std::string& line)>;
    // An empty log writes the lines to standard output.
    explicit AutoDialogFrontEnd(std::vector<std::string> presses, Log log = {});

    void opened(DialogHandle dialog) override;
    void changed(DialogHandle dialog, int itemId, DialogChange change) override;
    DialogAction nextAction(DialogHandle dialog) override;
    void closed(DialogHandle dialog, intptr_t result) override;

    size_t pressesLeft() const { return m_presses.size() - m_next; }
    // The first asked-for press no dialog had a button for (and cancelled instead); empty if none.
    const std::string& missedPress() const { return m_missed; }

private:
    void log(const std::string& line);
    void logItem(DialogHandle dialog, const DialogItem& item, DialogChange change);

    std::vector<std::string> m_presses;
    size_t m_next = 0;
    Log m_log;
    std::map<DialogHandle, bool> m_cancelled;
    std::string m_missed;
};

// Splits "Proceed,OK" into the presses of an AutoDialogFrontEnd; empty entries are dropped.
std::vector<std::string> SplitPressList(const std::string& list);

} // namespace platform

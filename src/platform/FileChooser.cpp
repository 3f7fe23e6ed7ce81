// The terminal prompt behind the file choosers.
#include "platform/FileChooser.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <unistd.h>

namespace platform {
namespace {
// Guards g_chooser, which ChooseFile reads and SetFileChooser replaces.
std::mutex g_lock;
std::function<bool(const FileChooserRequest&, std::string&)> g_chooser;

// "Text files (*.txt)\0*.txt\0" -> "Text files (*.txt)"
std::string Describe(const std::string& filter)
{
    std::string out;
    size_t pos = 0;
    bool description = true;
    while (pos < filter.size()) {
        size_t end = filter.find('\0', pos);
        if (end == std::string::npos)
            end = filter.size();
        if (description && end > pos) {
            if (!out.empty())
                out += ", ";
            out.append(filter, pos, end - pos);
        }
        // Pieces alternate between description and pattern, and empty ones count too, so the
        // pairing holds. "All\0*.*\0Text\0*.txt\0" yields "All, Text".
        description = !description;
        pos = end + 1;
    }
    return out;
}

bool HasExtension(const std::string& name)
{
    // A dot counts only after the last separator: "saves.old/game" has no extension, while "game."
    // and ".profile" do.
    const size_t slash = name.find_last_of("/\\");
    const size_t dot = name.rfind('.');
    return dot != std::string::npos && (slash == std::string::npos || dot > slash);
}

// End of input or an empty line counts as no.
bool AskYes(const std::string& question)
{
    std::cout << question << " (y/n) " << std::flush;
    std::string answer;
    return std::getline(std::cin, answer) && !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
}

bool PromptOnTerminal(const FileChooserRequest& request, std::string& chosen)
{
    // Without this check the prompt would consume a line of piped input.
    if (!::isatty(STDIN_FILENO))
        return false;
    const std::string kinds = Describe(request.filter);
    std::cout << (request.save ? "Save as" : "Open file") << (kinds.empty() ? "" : " [" + kinds + "]")
              << " (empty line cancels): " << std::flush;
    std::string name;
    if (!std::getline(std::cin, name) || name.empty())
        return false;
    // The extension is added before the existence check, so that the check and the overwrite
    // question concern the final name.
    if (!request.defaultExtension.empty() && !HasExtension(name))
        name += "." + request.defaultExtension;
    std::error_code ec;
    // With the error code given, a path that cannot be examined reads as missing instead of
    // throwing.
    const bool exists = std::filesystem::exists(name, ec);
    if (!request.save && !exists) {
        std::cout << name << ": file not found.\n";
        return false;
    }
    if (request.save && exists && !AskYes(name + " already exists. Replace it?"))
        return false;
    chosen = name;
    return true;
}
} // namespace

bool ChooseFile(const FileChooserRequest& request, std::string& chosen)
{
    std::function<bool(const FileChooserRequest&, std::string&)> chooser;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        // The copy lets the chooser run without the lock, so it may take its time or call
        // SetFileChooser itself without deadlocking.
        chooser = g_chooser;
    }
    return chooser ? chooser(request, chosen) : PromptOnTerminal(request, chosen);
}

void SetFileChooser(std::function<bool(const FileChooserRequest&, std::string&)> chooser)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_chooser = std::move(chooser);
}

} // namespace platform

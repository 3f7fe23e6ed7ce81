// Choosing a file to open or save: a prompt on the terminal, or "cancelled" when there is none.
#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace platform {

struct FileChooserRequest
{
    bool save = false;            // save: confirm before overwriting; open: the file must exist
    std::string filter;           // pairs of description and pattern, each ended by '\0'
    std::string defaultExtension; // appended (after a '.') to a name without an extension
};

// Asks for a file name on the terminal when standard input is one; false when cancelled, when
// there is no terminal, or when the answer was refused.
bool ChooseFile(const FileChooserRequest& request, std::string& chosen);

// Replaces the prompt (tests, a later dialog front-end); an empty function restores it.
void SetFileChooser(std::function<bool(const FileChooserRequest&, std::string&)> chooser);

} // namespace platform

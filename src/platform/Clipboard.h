// The clipboard, in the game's code page: the desktop's through SDL2, else one kept in-process.
#pragma once
#include <string>
#include <string_view>

namespace platform {

// False when the clipboard cannot be set.
bool ClipboardPutText(std::string_view text);
// False when the clipboard holds no text.
bool ClipboardGetText(std::string& text);

} // namespace platform

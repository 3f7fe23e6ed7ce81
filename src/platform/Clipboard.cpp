// Clipboard through SDL2 when video runs, otherwise a process-wide buffer.
#include "platform/Clipboard.h"

#include "platform/CodePage.h"

#include <SDL.h>

#include <mutex>
#include <optional>

namespace platform {
namespace {
// Chooses between the desktop clipboard and the local buffer anew on every call, so text put
// before video starts is not found afterwards. The lock guards only the buffer.
std::mutex g_lock;
// Empty until the first local put, which keeps "no text" apart from an empty text.
std::optional<std::string> g_local;
} // namespace

bool ClipboardPutText(std::string_view text)
{
    if (SDL_WasInit(SDL_INIT_VIDEO))
        return SDL_SetClipboardText(CodePageToUtf8(text).c_str()) == 0;
    std::lock_guard<std::mutex> lock(g_lock);
    g_local = std::string(text);
    return true;
}

bool ClipboardGetText(std::string& text)
{
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        if (!SDL_HasClipboardText())
            return false;
        char* utf8 = SDL_GetClipboardText();
        if (!utf8)
            return false;
        text = Utf8ToCodePage(utf8);
        // SDL allocated this string, so SDL must free it, after the conversion has read it.
        SDL_free(utf8);
        return true;
    }
    std::lock_guard<std::mutex> lock(g_lock);
    if (!g_local)
        return false;
    text = *g_local;
    return true;
}

} // namespace platform

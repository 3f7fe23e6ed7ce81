// Window classes and top-level windows on SDL2.
#include "platform/Window.h"

#include "platform/CodePage.h"

#include <SDL.h>

#include <cstdlib>
#include <map>
#include <string>

namespace platform {

struct AppWindow
{
    SDL_Window* sdl = nullptr;
    WindowProc proc = nullptr;
    bool minimized = false;
};

namespace {
struct WindowClass
{
    WindowProc proc = nullptr;
    WindowIcon icon;
};

std::map<std::string, WindowClass>& Classes()
{
    static std::map<std::string, WindowClass> classes;
    return classes;
}

std::string Lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

WindowHandle g_mainWindow = nullptr;
WindowHandle g_cursorWindow = nullptr; // the window the cursor is confined to

void SetIcon(SDL_Window* window, const WindowIcon& icon)
{
    if (icon.width <= 0 || icon.height <= 0 ||
        icon.argb.size() != static_cast<size_t>(icon.width) * static_cast<size_t>(icon.height))
        return;
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(icon.argb.data()), icon.width, icon.height,
                                           32, icon.width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (surface) {
        SDL_SetWindowIcon(window, surface);
        SDL_FreeSurface(surface);
    }
}
} // namespace

bool VideoAvailable()
{
    static const bool available = [] {
        if (SDL_WasInit(SDL_INIT_VIDEO))
            return true;
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            return false;
        std::atexit([] { SDL_QuitSubSystem(SDL_INIT_VIDEO); });
        return true;
    }();
    return available;
}

void RegisterWindowClass(WindowProc proc, const WindowIcon* icon, std::string_view className)
{
    WindowClass& c = Classes()[Lower(className)];
    c.proc = proc;
    c.icon = icon ? *icon : WindowIcon{};
}

WindowHandle CreateAppWindow(std::string_view title, std::string_view className, int x, int y,
                             int clientWidth, int clientHeight, uint32_t style, uint32_t exStyle)
{
    const auto found = Classes().find(Lower(className));
    if (found == Classes().end() || clientWidth <= 0 || clientHeight <= 0 || !VideoAvailable())
        return nullptr;
    Uint32 flags = (style & WindowVisible) ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
    if (style & WindowResizable)
        flags |= SDL_WINDOW_RESIZABLE;
    if (style & WindowBorderless)
        flags |= SDL_WINDOW_BORDERLESS;
    if (exStyle & WindowTopMost)
        flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    const std::string utf8 = CodePageToUtf8(title);
    SDL_Window* sdl = SDL_CreateWindow(utf8.c_str(), x == kDefaultWindowPos ? SDL_WINDOWPOS_UNDEFINED : x,
                                       y == kDefaultWindowPos ? SDL_WINDOWPOS_UNDEFINED : y, clientWidth,
                                       clientHeight, flags);
    if (!sdl)
        return nullptr;
    SetIcon(sdl, found->second.icon);
    return new AppWindow{sdl, found->second.proc, false};
}

void DestroyAppWindow(WindowHandle window)
{
    if (!window)
        return;
    if (g_mainWindow == window)
        g_mainWindow = nullptr;
    if (g_cursorWindow == window)
        g_cursorWindow = nullptr;
    SDL_DestroyWindow(window->sdl);
    delete window;
}

void ShowAppWindow(WindowHandle window, bool restore)
{
    if (!window)
        return;
    if (restore) {
        SDL_ShowWindow(window->sdl);
        SDL_RestoreWindow(window->sdl);
    } else {
        SDL_MinimizeWindow(window->sdl);
    }
    // Some video drivers do not report minimising; keep our own record of what was asked.
    window->minimized = !restore;
}

bool IsAppWindowMinimized(WindowHandle window)
{
    return window && (window->minimized || (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_MINIMIZED));
}

bool IsAppWindowVisible(WindowHandle window)
{
    return window && (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_SHOWN);
}

void GetAppWindowClientSize(WindowHandle window, int& width, int& height)
{
    width = height = 0;
    if (window)
        SDL_GetWindowSize(window->sdl, &width, &height);
}

intptr_t SendAppWindowMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (!window || !window->proc)
        return 0;
    return window->proc(window, message, wParam, lParam);
}

intptr_t DefaultWindowMessage(WindowHandle window, uint32_t message, uintptr_t, intptr_t)
{
    if (message == kMessageClose)
        DestroyAppWindow(window);
    return 0;
}

void ConfineCursorToWindow(WindowHandle window)
{
    if (g_cursorWindow && g_cursorWindow != window)
        SDL_SetWindowGrab(g_cursorWindow->sdl, SDL_FALSE);
    g_cursorWindow = window;
    if (window)
        SDL_SetWindowGrab(window->sdl, SDL_TRUE);
}

void SetMainWindow(WindowHandle window)
{
    g_mainWindow = window;
}

WindowHandle GetMainWindow()
{
    return g_mainWindow;
}

} // namespace platform

// Window classes and top-level windows on SDL2.
#include "platform/Window.h"

#include "platform/CodePage.h"
#include "platform/EventSource.h"
#include "platform/MessageBox.h"
#include "platform/WindowInternal.h"
#include "platform/render/SdlPresenter.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {
// Keeps a registry of window classes and a list of live windows, and carries out window operations
// through SDL or, for a headless window, on the AppWindow record alone. A class has to be
// registered before CreateAppWindow can find it; the new window then takes the class's procedure,
// joins the list and hears its create message. HeadlessWindows decides at creation whether the
// window gets an SDL window, and later calls branch on that pointer. DestroyAppWindow clears the
// shared main-window and cursor-window pointers before it frees the record.
struct WindowClass
{
    WindowProc proc = nullptr;
    WindowIcon icon;
};

// The map is built on the first call, so it exists however early a class is registered.
std::map<std::string, WindowClass>& Classes()
{
    static std::map<std::string, WindowClass> classes;
    return classes;
}

// Folds ASCII letters only. Registration and lookup both go through it, so "MainWnd" and "MAINWND"
// reach the same entry.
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
std::vector<WindowHandle> g_windows;   // in creation order

// Boxes shown by SDL over our windows once a real one exists.
bool ShowSdlBox(const BoxRequest& request, BoxAnswer& answer)
{
    std::vector<SDL_MessageBoxButtonData> buttons;
    switch (request.buttons) {
    case BoxButtons::Ok:
        // The only button takes both key defaults, so Return and Escape each answer Ok. In each
        // case the button id is the BoxAnswer value itself, which lets the pressed id be cast
        // straight back.
        buttons.push_back({SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT,
                           static_cast<int>(BoxAnswer::Ok), "OK"});
        break;
    case BoxButtons::OkCancel:
        buttons.push_back({SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, static_cast<int>(BoxAnswer::Ok), "OK"});
        buttons.push_back(
            {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, static_cast<int>(BoxAnswer::Cancel), "Cancel"});
        break;
    case BoxButtons::YesNo:
        buttons.push_back({SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, static_cast<int>(BoxAnswer::Yes), "Yes"});
        buttons.push_back({SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, static_cast<int>(BoxAnswer::No), "No"});
        break;
    }
    Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
    if (request.icon == BoxIcon::Error)
        flags = SDL_MESSAGEBOX_ERROR;
    else if (request.icon == BoxIcon::Warning)
        flags = SDL_MESSAGEBOX_WARNING;
    // These strings must outlive the SDL_ShowMessageBox call, because data holds bare pointers
    // into them.
    const std::string title = CodePageToUtf8(request.caption);
    const std::string text = CodePageToUtf8(request.text);
    SDL_MessageBoxData data{};
    data.flags = flags;
    data.window = request.owner && request.owner->sdl ? request.owner->sdl : nullptr;
    data.title = title.c_str();
    data.message = text.c_str();
    data.numbuttons = static_cast<int>(buttons.size());
    data.buttons = buttons.data();
    // SDL reports -1 when the box is closed without a button. That counts as failure here, and
    // answer is left untouched.
    int pressed = -1;
    if (SDL_ShowMessageBox(&data, &pressed) != 0 || pressed < 0)
        return false;
    answer = static_cast<BoxAnswer>(pressed);
    return true;
}

void SetIcon(SDL_Window* window, const WindowIcon& icon)
{
    // The surface below reads the pixels straight from argb, so the count must match exactly: a 32
    // x 32 icon needs 1024 entries and has a row pitch of 128 bytes. An empty icon, as stored for
    // a class registered without one, stops here.
    if (icon.width <= 0 || icon.height <= 0 ||
        icon.argb.size() != static_cast<size_t>(icon.width) * static_cast<size_t>(icon.height))
        return;
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(icon.argb.data()), icon.width, icon.height,
                                           32, icon.width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (surface) {
        // SDL keeps its own copy of the icon, so the surface can go at once; freeing it leaves the
        // pixels in argb alone.
        SDL_SetWindowIcon(window, surface);
        SDL_FreeSurface(surface);
    }
}
// Lays a window without frame over the whole display it is on.
void CoverDisplay(SDL_Window* window)
{
    // A negative index means SDL could not tell the display; the first one is used then.
    const int display = SDL_GetWindowDisplayIndex(window);
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(display < 0 ? 0 : display, &bounds) != 0)
        return;
    SDL_SetWindowBordered(window, SDL_FALSE);
    SDL_SetWindowPosition(window, bounds.x, bounds.y);
    SDL_SetWindowSize(window, bounds.w, bounds.h);
}

// Xlib calls this when the X server's connection breaks, and ends the process itself if it returns.
// Its own default ends through exit(), whose handlers then talk to the dead connection (the video
// shutdown waits for ever on it) while the game's other threads still run; so this one says why,
// hands the files their buffered lines and ends the process at once.
int OnDisplayConnectionLost(void*)
{
    static const char kLine[] = "[E] the connection to the X display was lost; the program ends\n";
    // _exit does not flush stdio buffers, so this has to come first. The message itself goes
    // through write and needs no stream.
    std::fflush(nullptr);
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, kLine, sizeof(kLine) - 1);
    _exit(1);
}

// SDL loads Xlib itself at run time, so its handler hook is looked up in the loaded library rather
// than linked.
void WatchDisplayConnection()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0)
        return;
    // RTLD_NOLOAD yields a handle only if the library is already in the process, so this never
    // brings in an Xlib that SDL does not use.
    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!xlib)
        return;
    using IoErrorHandler = int (*)(void*);
    using SetIoErrorHandler = IoErrorHandler (*)(IoErrorHandler);
    if (auto set = reinterpret_cast<SetIoErrorHandler>(dlsym(xlib, "XSetIOErrorHandler")))
        set(OnDisplayConnectionLost);
    dlclose(xlib); // SDL's own reference keeps the library loaded
}

} // namespace

bool HeadlessRequested()
{
    const char* headless = std::getenv("KM_HEADLESS");
    // Unset, empty and "0" all mean off; another value, such as "1", asks for headless windows.
    if (headless && *headless && std::strcmp(headless, "0") != 0)
        return true;
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    return driver && std::strcmp(driver, "dummy") == 0;
}

bool HeadlessWindows()
{
    // The request is tested first, so a run that asked for headless windows does not start the
    // video subsystem from here.
    if (HeadlessRequested() || !VideoAvailable())
        return true;
    // Without a display SDL falls back to drivers that show nothing.
    const char* driver = SDL_GetCurrentVideoDriver();
    return !driver || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
}

WindowHandle FindWindowForSdlId(uint32_t windowId)
{
    for (WindowHandle w : g_windows)
        if (w->sdl && SDL_GetWindowID(w->sdl) == windowId)
            return w;
    if (g_mainWindow)
        return g_mainWindow;
    return g_windows.empty() ? nullptr : g_windows.front();
}

bool VideoAvailable()
{
    // The lambda runs once and its result is kept, so a failed start is not tried again. The exit
    // handler is registered only when the subsystem was started here; if it was already running,
    // its shutdown stays with whoever started it.
    static const bool available = [] {
        if (!SDL_WasInit(SDL_INIT_VIDEO)) {
            if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
                return false;
            std::atexit([] { SDL_QuitSubSystem(SDL_INIT_VIDEO); });
        }
        WatchDisplayConnection();
        return true;
    }();
    return available;
}

void RegisterWindowClass(WindowProc proc, const WindowIcon* icon, std::string_view className)
{
    // Registering again changes only windows created afterwards: existing ones hold their own copy
    // of the procedure pointer. A null icon clears an earlier one.
    WindowClass& c = Classes()[Lower(className)];
    c.proc = proc;
    c.icon = icon ? *icon : WindowIcon{};
}

WindowHandle CreateAppWindow(std::string_view title, std::string_view className, int x, int y,
                             int clientWidth, int clientHeight, uint32_t style, uint32_t exStyle)
{
    const auto found = Classes().find(Lower(className));
    if (found == Classes().end() || clientWidth <= 0 || clientHeight <= 0)
        return nullptr;
    auto* window = new AppWindow;
    window->proc = found->second.proc;
    window->visible = (style & WindowVisible) != 0;
    window->width = clientWidth;
    window->height = clientHeight;
    if (!HeadlessWindows()) {
        Uint32 flags = (style & WindowVisible) ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
        if (style & WindowResizable)
            flags |= SDL_WINDOW_RESIZABLE;
        if (style & WindowBorderless)
            flags |= SDL_WINDOW_BORDERLESS;
        if (exStyle & WindowTopMost)
            flags |= SDL_WINDOW_ALWAYS_ON_TOP;
        const std::string utf8 = CodePageToUtf8(title);
        window->sdl = SDL_CreateWindow(utf8.c_str(), x == kDefaultWindowPos ? SDL_WINDOWPOS_UNDEFINED : x,
                                       y == kDefaultWindowPos ? SDL_WINDOWPOS_UNDEFINED : y, clientWidth,
                                       clientHeight, flags);
        // The record is not yet listed and its procedure has heard nothing, so deleting it is all
        // the cleanup needed.
        if (!window->sdl) {
            delete window;
            return nullptr;
        }
        SetIcon(window->sdl, found->second.icon);
        SetMessageBoxDisplay(ShowSdlBox);
    }
    // Listed before the create message goes out, so a lookup made from inside the procedure
    // already finds the window.
    g_windows.push_back(window);
    SendAppWindowMessage(window, kMessageCreate, 0, 0);
    return window;
}

void DestroyAppWindow(WindowHandle window)
{
    if (!window || window->destroying ||
        std::find(g_windows.begin(), g_windows.end(), window) == g_windows.end())
        return;
    // Set before the message, so a procedure that calls DestroyAppWindow again while handling
    // kMessageDestroy returns at the check above instead of freeing the window twice.
    window->destroying = true;
    SendAppWindowMessage(window, kMessageDestroy, 0, 0);
    // Comes after the procedure has run, so that events held for the window up to that point are
    // dropped too, before the handle becomes invalid.
    ForgetWindowEvents(window);
    std::erase(g_windows, window);
    if (g_mainWindow == window)
        g_mainWindow = nullptr;
    if (g_cursorWindow == window)
        g_cursorWindow = nullptr;
    // The presenter was built on the SDL window, so it goes first.
    delete window->presenter;
    if (window->sdl)
        SDL_DestroyWindow(window->sdl);
    delete window;
}

void ShowAppWindow(WindowHandle window, bool restore)
{
    if (!window)
        return;
    // Minimising leaves this flag alone: a headless window that is minimised still counts as
    // visible.
    if (restore)
        window->visible = true;
    if (window->sdl) {
        if (restore) {
            SDL_ShowWindow(window->sdl);
            SDL_RestoreWindow(window->sdl);
        } else {
            SDL_MinimizeWindow(window->sdl);
        }
    }
    // Some video drivers do not report minimising; keep our own record of what was asked.
    window->minimized = !restore;
}

bool IsAppWindowMinimized(WindowHandle window)
{
    // Either source is enough: our record covers drivers that stay silent, and SDL's flag covers a
    // window minimised by other means than ShowAppWindow.
    return window &&
           (window->minimized || (window->sdl && (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_MINIMIZED)));
}

bool IsAppWindowVisible(WindowHandle window)
{
    if (!window)
        return false;
    return window->sdl ? (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_SHOWN) != 0 : window->visible;
}

void GetAppWindowClientSize(WindowHandle window, int& width, int& height)
{
    // Cleared first, so a null window reads as 0 x 0.
    width = height = 0;
    if (window && window->sdl) {
        SDL_GetWindowSize(window->sdl, &width, &height);
    } else if (window) {
        width = window->width;
        height = window->height;
    }
}

intptr_t SendAppWindowMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    // The procedure runs directly, inside this call, and its result is handed back; the message
    // queue is not involved.
    if (!window || !window->proc)
        return 0;
    return window->proc(window, message, wParam, lParam);
}

intptr_t DefaultWindowMessage(WindowHandle window, uint32_t message, uintptr_t, intptr_t)
{
    // A procedure that wants to stay open on a close request must handle the message itself and
    // not pass it on to here.
    if (message == kMessageClose)
        DestroyAppWindow(window);
    return 0;
}

bool HasWindowDisplay()
{
    return !HeadlessWindows();
}

void SetAppWindowFramed(WindowHandle window, bool framed)
{
    if (!window || !window->sdl)
        return;
    SDL_SetWindowBordered(window->sdl, framed ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowResizable(window->sdl, framed ? SDL_TRUE : SDL_FALSE);
}

void MoveAppWindow(WindowHandle window, int x, int y)
{
    if (window && window->sdl)
        SDL_SetWindowPosition(window->sdl, x, y);
}

bool SetAppWindowFullScreen(WindowHandle window, bool fullScreen)
{
    if (!window)
        return false;
    if (window->sdl) {
        // SDL's desktop full-screen value includes the SDL_WINDOW_FULLSCREEN bit, so this test
        // recognises both modes and a window already in one of them is not laid out again.
        if (fullScreen && !(SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_FULLSCREEN))
            CoverDisplay(window->sdl);
        // The mode switch is tried only when entering full screen and only after the desktop
        // variant failed. Leaving has a single attempt.
        const bool ok = SDL_SetWindowFullscreen(window->sdl, fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0 ||
                        (fullScreen && SDL_SetWindowFullscreen(window->sdl, SDL_WINDOW_FULLSCREEN) == 0);
        if (!ok)
            return false;
    }
    // Reached by a headless window as well, which simply records the state. After a failed SDL
    // call the old value stays.
    window->fullScreen = fullScreen;
    return true;
}

bool IsAppWindowFullScreen(WindowHandle window)
{
    return window && window->fullScreen;
}

render::Presenter* GetAppWindowPresenter(WindowHandle window)
{
    if (!window || !window->sdl)
        return nullptr;
    // Made once and then reused, so callers share one presenter; it belongs to the window and must
    // not be deleted by them.
    if (!window->presenter)
        window->presenter = new render::SdlPresenter(window->sdl);
    return window->presenter;
}

bool ReadAppWindowPixels(WindowHandle window, std::vector<uint32_t>& pixels, int& width, int& height)
{
    width = height = 0;
    // Does not create a presenter, so this stays false until GetAppWindowPresenter has been called
    // for the window.
    if (!window || !window->presenter)
        return false;
    return window->presenter->readShown(pixels, width, height);
}

void ConfineCursorToWindow(WindowHandle window)
{
    // The old window lets go before the new one grabs, so at most one window is recorded as
    // holding the cursor. Passing null stops after the release.
    if (g_cursorWindow && g_cursorWindow != window)
        GrabCursor(g_cursorWindow, false);
    g_cursorWindow = window;
    if (window)
        GrabCursor(window, true);
}

void SetMainWindow(WindowHandle window)
{
    // Stores the handle without taking ownership. DestroyAppWindow resets it, and
    // FindWindowForSdlId falls back on it for ids it does not know.
    g_mainWindow = window;
}

WindowHandle GetMainWindow()
{
    return g_mainWindow;
}

} // namespace platform

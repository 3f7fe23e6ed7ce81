// The narrow window seam: window classes, top-level windows and showing them, through SDL2.
#pragma once
#include <climits>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/WindowMessages.h"

namespace platform {

namespace render {
class Presenter;
}

struct AppWindow;
using WindowHandle = AppWindow*;

// Messages keep their Windows ids and parameters (the shell's handlers and replays use them).
using WindowProc = intptr_t (*)(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

constexpr int kDefaultWindowPos = INT_MIN; // let the system place the window

struct WindowIcon
{
    int width = 0;
    int height = 0;
    std::vector<uint32_t> argb; // width x height pixels, rows top down
};

// Window style bits of our own.
enum WindowStyle : uint32_t {
    WindowVisible = 1,
    WindowResizable = 2,
    WindowBorderless = 4,
};
enum WindowExStyle : uint32_t {
    WindowTopMost = 1,
};

// Starts the video subsystem on first use; false when there is no display to open windows on.
bool VideoAvailable();

// Class names compare without regard to case; registering a name again replaces it.
void RegisterWindowClass(WindowProc proc, const WindowIcon* icon, std::string_view className);

// A window whose drawing area has the given size; null when the class is unknown or no window
// can be opened. The title is in the game's code page. Its procedure hears kMessageCreate before
// the call returns. Without a display (KM_HEADLESS, the dummy video driver) the window is
// headless: same procedure, size and message queue, nothing on a screen.
WindowHandle CreateAppWindow(std::string_view title, std::string_view className, int x, int y,
                             int clientWidth, int clientHeight, uint32_t style, uint32_t exStyle);
// The procedure hears kMessageDestroy first; messages queued for the window are dropped.
void DestroyAppWindow(WindowHandle window);

// Restores (restore true) or minimises the window.
void ShowAppWindow(WindowHandle window, bool restore);
bool IsAppWindowMinimized(WindowHandle window);
bool IsAppWindowVisible(WindowHandle window);
void GetAppWindowClientSize(WindowHandle window, int& width, int& height);

// Calls the procedure of the window's class; 0 when the window has none.
intptr_t SendAppWindowMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// What a window does with a message its procedure does not handle: close destroys it.
intptr_t DefaultWindowMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// False when windows are headless (KM_HEADLESS, the dummy video driver, no display: SDL's
// off-screen driver counts as none).
bool HasWindowDisplay();
// True when headless windows were asked for (KM_HEADLESS, the dummy video driver), whether or not
// a display exists.
bool HeadlessRequested();

// A framed, resizable window (framed) or a bare one; the client size stays.
void SetAppWindowFramed(WindowHandle window, bool framed);
void MoveAppWindow(WindowHandle window, int x, int y);
// Full screen over the desktop at its own size, the frames scaled into it with their aspect kept
// (black bars fill the rest); a display-mode switch to the window's size only where the desktop
// cannot be covered. The window is laid over the whole display first, so the screen is filled
// also where no window manager carries out the full-screen request.
bool SetAppWindowFullScreen(WindowHandle window, bool fullScreen);
bool IsAppWindowFullScreen(WindowHandle window);
// Where the graphics device shows the window's frames; null for a headless window.
render::Presenter* GetAppWindowPresenter(WindowHandle window);
// What the window shows now, as 0xAARRGGBB rows; false without a presented frame.
bool ReadAppWindowPixels(WindowHandle window, std::vector<uint32_t>& pixels, int& width, int& height);

// Keeps the mouse cursor inside the window's drawing area; null releases the confinement.
void ConfineCursorToWindow(WindowHandle window);

// The game's main window, set by the shell when it creates it.
void SetMainWindow(WindowHandle window);
WindowHandle GetMainWindow();

} // namespace platform

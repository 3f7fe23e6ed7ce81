// What the window and event layers share about a window; platform use only.
#pragma once
#include "platform/Window.h"

#include <cstdint>
#include <memory>
#include <string>

struct SDL_Window;

namespace platform::render {
class SdlPresenter;
}

namespace platform {

struct AppWindow
{
    SDL_Window* sdl = nullptr; // null for a headless window
    WindowProc proc = nullptr;
    bool minimized = false;
    bool visible = false;
    bool destroying = false;
    int width = 0; // client size of a headless window
    int height = 0;
    bool fullScreen = false;
    platform::render::SdlPresenter* presenter = nullptr; // made on first use, owned
};

// True when windows get no SDL window: KM_HEADLESS, the dummy video driver, or no display.
bool HeadlessWindows();

// The window an SDL event names; the main window (else any window) when it names none we know.
WindowHandle FindWindowForSdlId(uint32_t windowId);

// Drops everything the event layer holds for a window that goes.
void ForgetWindowEvents(WindowHandle window);

} // namespace platform

// The window message queue: SDL events become the Windows-shaped messages the shell handles.
#pragma once
#include "platform/Window.h"
#include "platform/WindowMessages.h"

#include <cstdint>

namespace platform {

struct WindowMessage
{
    WindowHandle window = nullptr;
    uint32_t message = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
    // The characters this key press typed, in the game's code page (key-downs only); handed out
    // by TranslateKeyMessage.
    char text[8] = {};
    uint8_t textLength = 0;
};

// Turns every pending SDL event into queued messages, keeps the key-down table, and posts
// kMessageClose to the main window after SIGINT or SIGTERM. Needs no window.
void PumpWindowEvents();

// A pointer event the program gives itself (a scripted player, KM_INPUT_SCRIPT): handled as the
// window system's own, with the buttons' state, the clamping to the frame and the message, in the
// main window. x and y are client pixels.
enum class PointerEvent
{
    Move,
    LeftDown,
    LeftUp,
    RightDown,
    RightUp
};
void InjectPointerEvent(PointerEvent kind, int x, int y);

// Removes the oldest queued message whose id lies in [first, last] (0, 0: any) and returns it.
// A pending paint and due timers come only when nothing else in the range waits.
bool PeekWindowMessage(WindowMessage& out, uint32_t first = 0, uint32_t last = 0);
// Appends a message to the queue.
void PostWindowMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Calls the window's procedure with the message.
intptr_t DispatchWindowMessage(const WindowMessage& message);
// The message DispatchWindowMessage is handing to a procedure now (its typed characters
// included); null outside a dispatch.
const WindowMessage* CurrentWindowMessage();
// Drops every queued message, pending paints and timers (tests).
void ClearWindowMessages();
size_t QueuedWindowMessageCount();

// A key-down's characters become kMessageChar messages, next in the queue: the text SDL gave
// for the press, else 8, 9, 13 or 27 for Backspace, Tab, Enter and Escape. True when one came.
bool TranslateKeyMessage(const WindowMessage& keyDown);

// One kMessagePaint however often the window was invalidated before it was removed.
void InvalidateAppWindow(WindowHandle window);
// kMessageTimer (wParam = id) every period on the platform clock, one at a time.
void SetWindowTimer(WindowHandle window, uintptr_t id, uint32_t periodMs);
void KillWindowTimer(WindowHandle window, uintptr_t id);

// Cursor: moves it to a client point (a mouse-move message follows), shows or hides it,
// and keeps it inside the window or lets it go.
void WarpCursor(WindowHandle window, int x, int y);
void ShowSystemCursor(bool show);
bool IsSystemCursorShown();
void GrabCursor(WindowHandle window, bool grab);
bool IsCursorGrabbed(WindowHandle window);

// Sets the window's client size; a headless window posts kMessageSize itself.
void ResizeAppWindow(WindowHandle window, int width, int height);

// SIGINT and SIGTERM close the main window (through the next pump) instead of killing the game.
void InstallCloseSignalHandlers();
// A SIGINT or SIGTERM that the next pump has still to turn into the close: waits that do not pump
// ask it to end at once.
bool CloseSignalPending();

// The Windows virtual-key code of an SDL key: letters by the keyboard layout, digits and
// punctuation by position; 0 for keys without one. sdlKeycode and sdlScancode are SDL values.
int VirtualKeyFromSdl(int32_t sdlKeycode, int32_t sdlScancode);

} // namespace platform

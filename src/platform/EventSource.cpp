// SDL events turned into Windows-shaped window messages, one queue for every window.
#include "platform/EventSource.h"

#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/KeyState.h"
#include "platform/WindowInternal.h"
#include "platform/render/SdlPresenter.h"

#include <SDL.h>

#include <algorithm>
#include <bitset>
#include <csignal>
#include <cstring>
#include <deque>
#include <vector>

namespace platform {
namespace {

// Translates SDL input and window events into Windows-style messages and hands them out one at a
// time. PumpWindowEvents drains SDL, and the handlers update the key table, buttons and pointer
// position before they append to g_queue. PeekWindowMessage then serves that queue first, pending
// paints second and due timers last; DispatchWindowMessage passes a message to its window, and
// TranslateKeyMessage puts characters at the front of the queue. All windows share the plain
// globals below without a lock, so the calls belong on one thread; only the close flag is written
// from a signal handler.
struct Timer
{
    WindowHandle window;
    uintptr_t id;
    uint32_t periodMs;
    // Due time on the NowMs clock; PeekWindowMessage moves it on when it hands out the timer's
    // message.
    uint64_t nextMs;
};

// The size and kind last posted for a window, kept so that PostSize can drop repeats.
struct WindowSizeState
{
    WindowHandle window;
    int width;
    int height;
    uint32_t kind;
};

std::deque<WindowMessage> g_queue;
// Windows waiting for a paint message, each listed once however often it was invalidated. They
// stay out of g_queue so that painting comes after the queued messages.
std::vector<WindowHandle> g_paintPending;
std::vector<Timer> g_timers;
std::vector<WindowSizeState> g_sizes;
// Windows that were sent an enter-size-move message and are still owed the matching exit.
std::vector<WindowHandle> g_inSizeMove;
uint32_t g_mouseButtons = 0; // kMouseFlagLeft/Right/Middle held, as our messages said
// Last pointer position in the window's frame, kept because the wheel handler takes its position
// from here.
int g_mouseX = 0, g_mouseY = 0;
bool g_cursorShown = true;
// Set in a signal handler, hence the volatile sig_atomic_t; the pump turns it into a close
// message.
volatile std::sig_atomic_t g_closeSignal = 0;
// The keys pressed since the pump began, and those of them already released again: the table
// keeps those down until the next pump, so the game, which polls the table once a frame, sees a
// press that began and ended within one of its frames.
std::bitset<256> g_pressedThisPump, g_releaseAtNextPump;

uint64_t NowMs()
{
    return MonotonicUs() / 1000;
}

// PC set-1 scan codes by SDL scan code (USB usage); bit 8 marks an extended key.
uint16_t ScanCodeFor(int sc)
{
    static const uint8_t letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                        0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                        0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    // Indexed from SDL_SCANCODE_1, whose value is 0x1E, without gaps up to the application key at
    // 0x65. Escape, 0x29, is index 11 and gives 0x01. An entry added or dropped in the middle
    // would shift all the keys behind it.
    static const uint16_t from0x1E[] = {
        0x02,  0x03,  0x04,  0x05,  0x06,  0x07,  0x08,  0x09,  0x0A,  0x0B,  // 1..0
        0x1C,  0x01,  0x0E,  0x0F,  0x39,  0x0C,  0x0D,  0x1A,  0x1B,  0x2B,  // enter..backslash
        0x2B,  0x27,  0x28,  0x29,  0x33,  0x34,  0x35,  0x3A,                // #..capslock
        0x3B,  0x3C,  0x3D,  0x3E,  0x3F,  0x40,  0x41,  0x42,  0x43,  0x44,  // F1..F10
        0x57,  0x58,  0x137, 0x46,  0x45,  0x152, 0x147, 0x149, 0x153, 0x14F, // F11..end
        0x151, 0x14D, 0x14B, 0x150, 0x148, 0x45,  0x135, 0x37,  0x4A,  0x4E,  // pgdn..kp+
        0x11C, 0x4F,  0x50,  0x51,  0x4B,  0x4C,  0x4D,  0x47,  0x48,  0x49,  // kpenter..kp9
        0x52,  0x53,  0x56,  0x15D};                                          // kp0..app
    // In SDL's order: left Ctrl, Shift, Alt, GUI, then the same four on the right.
    static const uint16_t modifiers[8] = {0x1D, 0x2A, 0x38, 0x15B, 0x11D, 0x36, 0x138, 0x15C};
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z)
        return letters[sc - SDL_SCANCODE_A];
    if (sc >= SDL_SCANCODE_1 && sc < SDL_SCANCODE_1 + static_cast<int>(std::size(from0x1E)))
        return from0x1E[sc - SDL_SCANCODE_1];
    if (sc >= SDL_SCANCODE_LCTRL && sc <= SDL_SCANCODE_RGUI)
        return modifiers[sc - SDL_SCANCODE_LCTRL];
    // No scan code known, for example for F13; KeyEvent still posts the key, with a zero scan
    // field.
    return 0;
}

// Names a key by its physical place as on a US keyboard, whatever the user's layout prints on it.
// Zero means that the key has no virtual key code.
int VirtualKeyByPosition(int sc)
{
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z)
        return 'A' + (sc - SDL_SCANCODE_A);
    // SDL places 0 behind 9 while the virtual key codes place it before 1, so 0 needs its own case
    // below. The keypad digits are split for the same reason.
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9)
        return '1' + (sc - SDL_SCANCODE_1);
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12)
        return VK_F1 + (sc - SDL_SCANCODE_F1);
    // SDL's F13 does not follow F12 directly, but the virtual key codes run on, so F13 is VK_F1 +
    // 12.
    if (sc >= SDL_SCANCODE_F13 && sc <= SDL_SCANCODE_F24)
        return VK_F1 + 12 + (sc - SDL_SCANCODE_F13);
    if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9)
        return VK_NUMPAD0 + 1 + (sc - SDL_SCANCODE_KP_1);
    switch (sc) {
    case SDL_SCANCODE_0:
        return '0';
    case SDL_SCANCODE_RETURN:
        return VK_RETURN;
    // Same code as the main Enter; only the extended bit from scan code 0x11C tells the two apart
    // in the message.
    case SDL_SCANCODE_KP_ENTER:
        return VK_RETURN;
    case SDL_SCANCODE_ESCAPE:
        return VK_ESCAPE;
    case SDL_SCANCODE_BACKSPACE:
        return VK_BACK;
    case SDL_SCANCODE_TAB:
        return VK_TAB;
    case SDL_SCANCODE_SPACE:
        return VK_SPACE;
    case SDL_SCANCODE_MINUS:
        return VK_OEM_MINUS;
    case SDL_SCANCODE_EQUALS:
        return VK_OEM_PLUS;
    case SDL_SCANCODE_LEFTBRACKET:
        return VK_OEM_4;
    case SDL_SCANCODE_RIGHTBRACKET:
        return VK_OEM_6;
    case SDL_SCANCODE_BACKSLASH:
        return VK_OEM_5;
    case SDL_SCANCODE_NONUSHASH:
        return VK_OEM_5;
    case SDL_SCANCODE_SEMICOLON:
        return VK_OEM_1;
    case SDL_SCANCODE_APOSTROPHE:
        return VK_OEM_7;
    case SDL_SCANCODE_GRAVE:
        return VK_OEM_3;
    case SDL_SCANCODE_COMMA:
        return VK_OEM_COMMA;
    case SDL_SCANCODE_PERIOD:
        return VK_OEM_PERIOD;
    case SDL_SCANCODE_SLASH:
        return VK_OEM_2;
    case SDL_SCANCODE_NONUSBACKSLASH:
        return VK_OEM_102;
    case SDL_SCANCODE_CAPSLOCK:
        return VK_CAPITAL;
    case SDL_SCANCODE_PRINTSCREEN:
        return VK_SNAPSHOT;
    case SDL_SCANCODE_SCROLLLOCK:
        return VK_SCROLL;
    case SDL_SCANCODE_PAUSE:
        return VK_PAUSE;
    case SDL_SCANCODE_INSERT:
        return VK_INSERT;
    case SDL_SCANCODE_HOME:
        return VK_HOME;
    case SDL_SCANCODE_PAGEUP:
        return VK_PRIOR;
    case SDL_SCANCODE_DELETE:
        return VK_DELETE;
    case SDL_SCANCODE_END:
        return VK_END;
    case SDL_SCANCODE_PAGEDOWN:
        return VK_NEXT;
    case SDL_SCANCODE_RIGHT:
        return VK_RIGHT;
    case SDL_SCANCODE_LEFT:
        return VK_LEFT;
    case SDL_SCANCODE_DOWN:
        return VK_DOWN;
    case SDL_SCANCODE_UP:
        return VK_UP;
    case SDL_SCANCODE_NUMLOCKCLEAR:
        return VK_NUMLOCK;
    case SDL_SCANCODE_KP_DIVIDE:
        return VK_DIVIDE;
    case SDL_SCANCODE_KP_MULTIPLY:
        return VK_MULTIPLY;
    case SDL_SCANCODE_KP_MINUS:
        return VK_SUBTRACT;
    case SDL_SCANCODE_KP_PLUS:
        return VK_ADD;
    case SDL_SCANCODE_KP_0:
        return VK_NUMPAD0;
    case SDL_SCANCODE_KP_PERIOD:
        return VK_DECIMAL;
    case SDL_SCANCODE_KP_COMMA:
        return VK_SEPARATOR;
    case SDL_SCANCODE_APPLICATION:
        return VK_APPS;
    // Modifiers keep their side here because SetKeyTable tracks both sides; GenericVirtualKey
    // removes it for the message.
    case SDL_SCANCODE_LCTRL:
        return VK_LCONTROL;
    case SDL_SCANCODE_RCTRL:
        return VK_RCONTROL;
    case SDL_SCANCODE_LSHIFT:
        return VK_LSHIFT;
    case SDL_SCANCODE_RSHIFT:
        return VK_RSHIFT;
    case SDL_SCANCODE_LALT:
        return VK_LMENU;
    case SDL_SCANCODE_RALT:
        return VK_RMENU;
    case SDL_SCANCODE_LGUI:
        return VK_LWIN;
    case SDL_SCANCODE_RGUI:
        return VK_RWIN;
    default:
        return 0;
    }
}

// The code a key message carries: Shift, Ctrl and Alt without their side.
int GenericVirtualKey(int vk)
{
    switch (vk) {
    case VK_LSHIFT:
    case VK_RSHIFT:
        return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL:
        return VK_CONTROL;
    case VK_LMENU:
    case VK_RMENU:
        return VK_MENU;
    default:
        return vk;
    }
}

// Updates a key and, for a sided modifier, its generic code as well. The generic key stays down
// while either side is held: with both Shifts down, releasing the left one leaves VK_SHIFT down.
void SetKeyTable(int vk, bool down)
{
    SetKeyDown(vk, down);
    const int generic = GenericVirtualKey(vk);
    if (generic == vk)
        return;
    // The right-hand code is the left-hand one plus 1 for all three modifiers, which the next line
    // relies on.
    const int left = generic == VK_SHIFT ? VK_LSHIFT : generic == VK_CONTROL ? VK_LCONTROL : VK_LMENU;
    SetKeyDown(generic, IsVirtualKeyDown(left) || IsVirtualKeyDown(left + 1));
}

// Combines the held buttons with Shift and Ctrl from the key table. Callers change g_mouseButtons
// first, so a button-down message includes its own button and a button-up message does not.
uint32_t MouseKeyFlags()
{
    uint32_t flags = g_mouseButtons;
    if (IsVirtualKeyDown(VK_SHIFT))
        flags |= kMouseFlagShift;
    if (IsVirtualKeyDown(VK_CONTROL))
        flags |= kMouseFlagControl;
    return flags;
}

// Messages without a window are dropped here, so the handlers can pass on a failed window lookup
// unchecked.
void Post(const WindowMessage& m)
{
    if (m.window != nullptr)
        g_queue.push_back(m);
}

void PostSimple(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    WindowMessage m;
    m.window = window;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    Post(m);
}

// Updates the key table, then posts a key message with Windows-style lParam bits. The table
// changes even if no window is found for the message.
void KeyEvent(const SDL_KeyboardEvent& e)
{
    const int sideVk = VirtualKeyFromSdl(e.keysym.sym, e.keysym.scancode);
    if (sideVk == 0)
        return;
    const bool down = e.state == SDL_PRESSED;
    // Must be read before the table changes below, or every press would look like a repeat.
    const bool wasDown = IsVirtualKeyDown(sideVk);
    const bool inTable = sideVk > 0 && sideVk < 256;
    // Codes outside the table fall back to bit 0, which the set call below then only clears.
    const size_t bit = inTable ? static_cast<size_t>(sideVk) : 0;
    if (down) {
        g_pressedThisPump.set(bit, inTable);
        // A new press cancels a release still waiting from earlier in this pump, so the key stays
        // down.
        g_releaseAtNextPump.reset(bit);
        SetKeyTable(sideVk, true);
    } else if (inTable && g_pressedThisPump.test(bit)) {
        // Pressed and released within one pump: the table keeps the key down until the next pump,
        // while the key-up message is still posted now.
        g_releaseAtNextPump.set(bit);
    } else {
        SetKeyTable(sideVk, false);
    }
    const int vk = GenericVirtualKey(sideVk);
    // When Alt itself is released the table may already show it up, yet its key-up still has to
    // count as an Alt key.
    const bool altHeld = IsVirtualKeyDown(VK_MENU) || (!down && vk == VK_MENU);
    // F10, Alt, and keys pressed with Alt go out as system keys. Ctrl together with Alt does not
    // count, since AltGr can arrive as that pair and must still type characters.
    const bool sys = vk == VK_F10 || vk == VK_MENU || (altHeld && !IsVirtualKeyDown(VK_CONTROL));
    const uint16_t scan = ScanCodeFor(e.keysym.scancode);
    // The low word is a repeat count of 1 and bits 16 to 23 hold the scan code. For the right
    // arrow, 0x14D, this gives 0x004D0001, and bit 8 of the scan code becomes kKeyExtended.
    uint32_t lParam = 1u | (static_cast<uint32_t>(scan & 0xFF) << 16);
    if (scan & 0x100)
        lParam |= kKeyExtended;
    if (altHeld && vk != VK_F10)
        lParam |= kKeyAltDown;
    if (down && (e.repeat || wasDown))
        lParam |= kKeyWasDown;
    // A release reports both that the key was down before and that it is now going up.
    if (!down)
        lParam |= kKeyWasDown | kKeyReleased;
    WindowMessage m;
    m.window = FindWindowForSdlId(e.windowID);
    m.message =
        down ? (sys ? kMessageSysKeyDown : kMessageKeyDown) : (sys ? kMessageSysKeyUp : kMessageKeyUp);
    m.wParam = static_cast<uintptr_t>(vk);
    m.lParam = static_cast<intptr_t>(lParam);
    Post(m);
}

// SDL sends a press's text right behind its key event; it belongs to the newest key-down.
void TextEvent(const SDL_TextInputEvent& e)
{
    // Key messages carry text as single code page bytes, which TranslateKeyMessage later turns
    // into one character message each.
    const std::string text = Utf8ToCodePage(e.text);
    for (auto it = g_queue.rbegin(); it != g_queue.rend(); ++it) {
        // Key-ups, mouse and other messages may have been queued behind the key-down, so they are
        // stepped over. If no key-down is queued, the text is dropped.
        if (it->message != kMessageKeyDown && it->message != kMessageSysKeyDown)
            continue;
        // Several text events may add to one key-down; bytes beyond the fixed buffer are cut off.
        const size_t room = sizeof it->text - it->textLength;
        const size_t n = std::min(room, text.size());
        std::memcpy(it->text + it->textLength, text.data(), n);
        it->textLength = static_cast<uint8_t>(it->textLength + n);
        return;
    }
}

// A mouse point over a black bar beside a scaled frame goes to the frame's nearest edge.
void ClampToFrame(WindowHandle window, int& x, int& y)
{
    int width = 0, height = 0;
    // Without a presenter or a known frame size the point stays as it is.
    if (!window || !window->presenter || !window->presenter->frameSize(width, height))
        return;
    // The last valid column is width - 1: in a frame 800 wide, -20 becomes 0 and 815 becomes 799.
    x = std::clamp(x, 0, width - 1);
    y = std::clamp(y, 0, height - 1);
}

void MouseButtonEvent(const SDL_MouseButtonEvent& e)
{
    uint32_t flag = 0, downMsg = 0;
    switch (e.button) {
    case SDL_BUTTON_LEFT:
        flag = kMouseFlagLeft;
        downMsg = kMessageLButtonDown;
        break;
    case SDL_BUTTON_RIGHT:
        flag = kMouseFlagRight;
        downMsg = kMessageRButtonDown;
        break;
    case SDL_BUTTON_MIDDLE:
        flag = kMouseFlagMiddle;
        downMsg = kMessageMButtonDown;
        break;
    default:
        return;
    }
    // The post below forms the button-up message as downMsg + 1, so each up constant must directly
    // follow its down constant.
    const bool down = e.state == SDL_PRESSED;
    if (down)
        g_mouseButtons |= flag;
    else
        g_mouseButtons &= ~flag;
    WindowHandle window = FindWindowForSdlId(e.windowID);
    g_mouseX = e.x;
    g_mouseY = e.y;
    ClampToFrame(window, g_mouseX, g_mouseY);
    // The game's window class has no double-click style: a second click is a plain down.
    PostSimple(window, down ? downMsg : downMsg + 1, MouseKeyFlags(), MakeLParam(g_mouseX, g_mouseY));
}

void WheelEvent(const SDL_MouseWheelEvent& e)
{
    int notches = e.y;
    // With flipped scrolling SDL reports the opposite sign; this undoes it.
    if (e.direction == SDL_MOUSEWHEEL_FLIPPED)
        notches = -notches;
    if (notches == 0)
        return;
    WindowHandle window = FindWindowForSdlId(e.windowID);
    // Wheel messages carry screen coordinates, unlike the other mouse messages, so the window's
    // position is added to the last pointer position.
    int sx = g_mouseX, sy = g_mouseY;
    if (window && window->sdl) {
        int wx = 0, wy = 0;
        SDL_GetWindowPosition(window->sdl, &wx, &wy);
        sx += wx;
        sy += wy;
    }
    // The 16-bit casts keep a negative turn from spilling over the upper word. If kWheelDelta is
    // 120, one notch back is -120, stored as 0xFF88 above the key flags.
    const uint32_t delta = static_cast<uint16_t>(static_cast<int16_t>(notches * kWheelDelta));
    PostSimple(window, kMessageMouseWheel, (delta << 16) | MouseKeyFlags(), MakeLParam(sx, sy));
}

WindowSizeState& SizeStateFor(WindowHandle window)
{
    for (auto& s : g_sizes)
        if (s.window == window)
            return s;
    // The size of -1 matches no real size, so a window's first PostSize goes through.
    g_sizes.push_back({window, -1, -1, kSizeRestored});
    return g_sizes.back();
}

// Posts a size message only when the width, height or kind differs from the last one. SDL can
// report one resize as both SIZE_CHANGED and RESIZED, and the second is dropped here.
void PostSize(WindowHandle window, uint32_t kind)
{
    int w = 0, h = 0;
    // A minimised window reports 0 x 0.
    if (kind != kSizeMinimized)
        GetAppWindowClientSize(window, w, h);
    WindowSizeState& s = SizeStateFor(window);
    if (s.width == w && s.height == h && s.kind == kind)
        return;
    s.width = w;
    s.height = h;
    s.kind = kind;
    PostSimple(window, kMessageSize, kind, MakeLParam(w, h));
}

void FocusChange(WindowHandle window, bool gained)
{
    if (gained) {
        // Gaining the focus announces the application before the window; losing it goes the other
        // way round.
        PostSimple(window, kMessageActivateApp, 1, 0);
        PostSimple(window, kMessageActivate, kActivateActive, 0);
        return;
    }
    // Keys released while another window had the focus would stay down for good.
    ReleaseAllKeys();
    // A button released over another window may send no event here, so held buttons are forgotten
    // too.
    g_mouseButtons = 0;
    PostSimple(window, kMessageActivate, kActivateInactive, 0);
    PostSimple(window, kMessageActivateApp, 0, 0);
}

void WindowEvent(const SDL_WindowEvent& e)
{
    WindowHandle window = FindWindowForSdlId(e.windowID);
    if (!window)
        return;
    // Read from the window as it is now, which may be later than the state in which the event was
    // raised.
    const bool maximized = window->sdl && (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_MAXIMIZED);
    switch (e.event) {
    case SDL_WINDOWEVENT_RESIZED:
        if (!maximized && !(window->sdl && (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_MINIMIZED)) &&
            std::find(g_inSizeMove.begin(), g_inSizeMove.end(), window) == g_inSizeMove.end()) {
            // Listed so that further resizes in this pump post no second enter message;
            // PumpWindowEvents posts the exit.
            g_inSizeMove.push_back(window);
            PostSimple(window, kMessageEnterSizeMove, 0, 0);
        }
        PostSize(window, maximized ? kSizeMaximized : kSizeRestored);
        break;
    // SDL also sends this for sizes set by the program itself, so it starts no size move.
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        PostSize(window, maximized ? kSizeMaximized : kSizeRestored);
        break;
    case SDL_WINDOWEVENT_MAXIMIZED:
        PostSize(window, kSizeMaximized);
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        // A minimise is no move or resize: no end-of-move (with a 0 x 0 client) follows it.
        std::erase(g_inSizeMove, window);
        PostSize(window, kSizeMinimized);
        break;
    case SDL_WINDOWEVENT_RESTORED:
        PostSize(window, kSizeRestored);
        break;
    case SDL_WINDOWEVENT_EXPOSED:
        // Only marks the window; PeekWindowMessage makes the paint message once nothing queued
        // matches.
        InvalidateAppWindow(window);
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        FocusChange(window, true);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        FocusChange(window, false);
        break;
    case SDL_WINDOWEVENT_ENTER:
        PostSimple(window, kMessageSetCursor, 0, MakeLParam(1, kMessageMouseMove));
        break;
    case SDL_WINDOWEVENT_CLOSE:
        // A request only: nothing is closed here, and the window's procedure decides what follows.
        PostSimple(window, kMessageClose, 0, 0);
        break;
    default:
        break;
    }
}

void HandleSdlEvent(const SDL_Event& e)
{
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        KeyEvent(e.key);
        break;
    case SDL_TEXTINPUT:
        TextEvent(e.text);
        break;
    case SDL_MOUSEMOTION: {
        WindowHandle window = FindWindowForSdlId(e.motion.windowID);
        g_mouseX = e.motion.x;
        g_mouseY = e.motion.y;
        ClampToFrame(window, g_mouseX, g_mouseY);
        PostSimple(window, kMessageMouseMove, MouseKeyFlags(), MakeLParam(g_mouseX, g_mouseY));
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        MouseButtonEvent(e.button);
        break;
    case SDL_MOUSEWHEEL:
        WheelEvent(e.wheel);
        break;
    case SDL_WINDOWEVENT:
        WindowEvent(e.window);
        break;
    case SDL_QUIT:
        // A quit event names no window, so the main window gets the close request.
        PostSimple(GetMainWindow(), kMessageClose, 0, 0);
        break;
    default:
        break;
    }
}

// A range of 0 to 0 means no filter, as with the Windows PeekMessage call.
bool InRange(uint32_t message, uint32_t first, uint32_t last)
{
    return (first == 0 && last == 0) || (message >= first && message <= last);
}

extern "C" void OnCloseSignal(int)
{
    // Setting a flag is about all a signal handler may do; touching the queue here could corrupt
    // it in the middle of a change.
    g_closeSignal = 1;
}

} // namespace

// Latin letters follow the user's layout, other keys their position. On a French keyboard the key
// in the Q position sends 'a' and so gives 'A', while the digit row still gives digits although it
// types other characters.
int VirtualKeyFromSdl(int32_t sdlKeycode, int32_t sdlScancode)
{
    if (sdlKeycode >= 'a' && sdlKeycode <= 'z')
        return 'A' + (sdlKeycode - 'a');
    // A letter position that types no Latin letter keeps the letter of its position.
    return VirtualKeyByPosition(sdlScancode);
}

// Runs in a fixed order: a pending close signal, the releases held back by the last pump, the new
// SDL events, and then the ends of size moves.
void PumpWindowEvents()
{
    if (g_closeSignal) {
        // Cleared before posting, so a signal arriving from here on is kept for the next pump.
        g_closeSignal = 0;
        PostSimple(GetMainWindow(), kMessageClose, 0, 0);
    }
    for (int vk = 0; vk < 256; ++vk)
        if (g_releaseAtNextPump.test(static_cast<size_t>(vk)))
            SetKeyTable(vk, false);
    // Both sets are emptied before polling, because KeyEvent fills them again for this pump.
    g_releaseAtNextPump.reset();
    g_pressedThisPump.reset();
    if (SDL_WasInit(SDL_INIT_EVENTS)) {
        SDL_Event e;
        while (SDL_PollEvent(&e))
            HandleSdlEvent(e);
    }
    // A run of resizes ends when a pump brings no more of them.
    for (WindowHandle window : g_inSizeMove)
        PostSimple(window, kMessageExitSizeMove, 0, 0);
    // Emptied at each pump, so a resize in the next one starts a new run with its own enter
    // message.
    g_inSizeMove.clear();
}

// Builds an SDL event and hands it straight to the normal handler, so the message is queued on
// return, without a pump.
void InjectPointerEvent(PointerEvent kind, int x, int y)
{
    SDL_Event e{};
    if (kind == PointerEvent::Move) {
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
    } else {
        const bool down = kind == PointerEvent::LeftDown || kind == PointerEvent::RightDown;
        const bool left = kind == PointerEvent::LeftDown || kind == PointerEvent::LeftUp;
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = left ? SDL_BUTTON_LEFT : SDL_BUTTON_RIGHT;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = x;
        e.button.y = y;
    }
    // Window id 0 is no window's: the event goes to the main window.
    HandleSdlEvent(e);
}

// Takes the first message within the range and leaves the others in their order. Returns false
// without waiting, and with out untouched, when nothing matches.
bool PeekWindowMessage(WindowMessage& out, uint32_t first, uint32_t last)
{
    for (auto it = g_queue.begin(); it != g_queue.end(); ++it) {
        if (InRange(it->message, first, last)) {
            out = *it;
            g_queue.erase(it);
            return true;
        }
    }
    if (InRange(kMessagePaint, first, last) && !g_paintPending.empty()) {
        out = WindowMessage{};
        out.window = g_paintPending.front();
        out.message = kMessagePaint;
        // Taking the message ends the request; the window is painted again only after another
        // invalidation.
        g_paintPending.erase(g_paintPending.begin());
        return true;
    }
    if (InRange(kMessageTimer, first, last)) {
        const uint64_t now = NowMs();
        // The first due timer in the list wins and the others wait for later calls. With a period
        // of 100 due at 1000 and a call at 1350, one message comes out and the next is due at
        // 1450.
        for (Timer& t : g_timers) {
            if (now < t.nextMs)
                continue;
            // Missed periods do not pile up: one message, then the next period from now.
            t.nextMs = now + t.periodMs;
            out = WindowMessage{};
            out.window = t.window;
            out.message = kMessageTimer;
            out.wParam = t.id;
            return true;
        }
    }
    return false;
}

void PostWindowMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    PostSimple(window, message, wParam, lParam);
}

namespace {
// The message now being handled, or null outside a dispatch. It points at the caller's object, so
// it must not be kept beyond the dispatch.
const WindowMessage* g_dispatching = nullptr;
}

intptr_t DispatchWindowMessage(const WindowMessage& message)
{
    // Procedures may dispatch again (a modal pump); the outer message comes back afterwards.
    const WindowMessage* outer = g_dispatching;
    g_dispatching = &message;
    // Restoring in a destructor covers an exception thrown by the procedure as well as a normal
    // return.
    struct Restore
    {
        const WindowMessage* outer;
        ~Restore() { g_dispatching = outer; }
    } restore{outer};
    return SendAppWindowMessage(message.window, message.message, message.wParam, message.lParam);
}

const WindowMessage* CurrentWindowMessage()
{
    return g_dispatching;
}

// Drops everything pending for all windows. The key table, the pointer position and a pending
// close signal are left alone.
void ClearWindowMessages()
{
    g_queue.clear();
    g_paintPending.clear();
    g_timers.clear();
    g_sizes.clear();
    g_inSizeMove.clear();
    g_mouseButtons = 0;
}

size_t QueuedWindowMessageCount()
{
    // Pending paints and due timers are not counted, so a peek can still succeed when this is 0.
    return g_queue.size();
}

bool TranslateKeyMessage(const WindowMessage& keyDown)
{
    // System key-downs make no characters, even if text was attached to them.
    if (keyDown.message != kMessageKeyDown)
        return false;
    std::vector<WindowMessage> chars;
    auto addChar = [&](unsigned char c) {
        WindowMessage m;
        m.window = keyDown.window;
        m.message = kMessageChar;
        m.wParam = c;
        m.lParam = keyDown.lParam;
        chars.push_back(m);
    };
    if (keyDown.textLength > 0) {
        for (uint8_t i = 0; i < keyDown.textLength && i < sizeof keyDown.text; ++i)
            addChar(static_cast<unsigned char>(keyDown.text[i]));
    } else {
        // These keys come without text, and their virtual key codes equal their control
        // characters: 8, 9, 13 and 27.
        switch (keyDown.wParam) {
        case VK_BACK:
        case VK_TAB:
        case VK_RETURN:
        case VK_ESCAPE:
            addChar(static_cast<unsigned char>(keyDown.wParam));
            break;
        default:
            break;
        }
    }
    // Placed at the front, in typing order, so the characters come before whatever was queued
    // behind the key-down, which the caller has already taken out.
    g_queue.insert(g_queue.begin(), chars.begin(), chars.end());
    return !chars.empty();
}

void InvalidateAppWindow(WindowHandle window)
{
    if (window && std::find(g_paintPending.begin(), g_paintPending.end(), window) == g_paintPending.end())
        g_paintPending.push_back(window);
}

void SetWindowTimer(WindowHandle window, uintptr_t id, uint32_t periodMs)
{
    // Setting an existing id replaces that timer and restarts its period instead of adding a
    // second one.
    KillWindowTimer(window, id);
    g_timers.push_back({window, id, periodMs, NowMs() + periodMs});
}

void KillWindowTimer(WindowHandle window, uintptr_t id)
{
    std::erase_if(g_timers, [&](const Timer& t) { return t.window == window && t.id == id; });
}

// Removes the window from every list here, so no later peek hands out a message for a handle that
// is gone.
void ForgetWindowEvents(WindowHandle window)
{
    std::erase_if(g_queue, [&](const WindowMessage& m) { return m.window == window; });
    std::erase(g_paintPending, window);
    std::erase_if(g_timers, [&](const Timer& t) { return t.window == window; });
    std::erase_if(g_sizes, [&](const WindowSizeState& s) { return s.window == window; });
    std::erase(g_inSizeMove, window);
}

void WarpCursor(WindowHandle window, int x, int y)
{
    if (!window)
        return;
    if (window->sdl) {
        // The game's points are points of its frame; the presenter knows where the window shows them.
        int wx = x, wy = y;
        if (window->presenter)
            window->presenter->frameToWindow(x, y, wx, wy);
        SDL_WarpMouseInWindow(window->sdl, wx, wy);
        return;
    }
    // With no SDL window there is no motion event to follow, so the position and the move message
    // are produced here.
    g_mouseX = x;
    g_mouseY = y;
    PostSimple(window, kMessageMouseMove, MouseKeyFlags(), MakeLParam(x, y));
}

void ShowSystemCursor(bool show)
{
    // Remembered even without video, since IsSystemCursorShown answers from it when SDL is not
    // asked.
    g_cursorShown = show;
    if (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

bool IsSystemCursorShown()
{
    if (SDL_WasInit(SDL_INIT_VIDEO) && !HeadlessWindows())
        return SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE;
    return g_cursorShown;
}

void GrabCursor(WindowHandle window, bool grab)
{
    if (window && window->sdl)
        SDL_SetWindowGrab(window->sdl, grab ? SDL_TRUE : SDL_FALSE);
}

bool IsCursorGrabbed(WindowHandle window)
{
    return window && window->sdl && SDL_GetWindowGrab(window->sdl) == SDL_TRUE;
}

void ResizeAppWindow(WindowHandle window, int width, int height)
{
    if (!window || width <= 0 || height <= 0)
        return;
    if (window->sdl) {
        // SDL reports the new size as an event, and the size message follows from a later pump.
        SDL_SetWindowSize(window->sdl, width, height);
        return;
    }
    // Without an SDL window nothing would report the change, so it is stored and posted at once.
    window->width = width;
    window->height = height;
    PostSize(window, kSizeRestored);
}

// Lets long work notice a close request between pumps; the flag is not cleared here, only by
// PumpWindowEvents.
bool CloseSignalPending()
{
    return g_closeSignal != 0;
}

void InstallCloseSignalHandlers()
{
    // No SA_RESTART is set, so some blocking system calls return early with EINTR when one of
    // these signals arrives.
    struct sigaction action = {};
    action.sa_handler = OnCloseSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

} // namespace platform

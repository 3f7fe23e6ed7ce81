// The mouse gesture machine: presses, double clicks, clicks, drags, wheel steps and moves.
#include "services/MouseInput.h"

#include "platform/EventSource.h"

#include <cstdlib>

// Turns window messages into presses, double clicks, clicks, drags and wheel steps, and reports
// them through the callbacks stored in the one MouseState record. mouse_handleMessage unpacks a
// message and passes it to HandleMove, HandleDown or HandleUp, which call the callbacks directly
// before returning. Time enters through mouse_tick alone: without it every duration stays where it
// was and clicks, double clicks and idling cannot be told apart. sTravel is set to zero at a press
// and grows with each move, which separates a drag from a press that stays in place. While
// bBlocked is set, messages still count as handled but start no gesture.
MouseStateRecord MouseState;

// The three times are compared with the counters that mouse_tick advances, so they share its unit,
// milliseconds. sDragDistance is compared with sTravel, which adds up unscaled mouse movement.
int16_t sClickTime = 250;
int16_t sDoubleClickTime = 500;
int16_t sIdleTime = 250;
int16_t sDragDistance = 3;

namespace {

// An unset callback means that the current game state does not care about that gesture.
void Call(MouseCallback callback, int16_t a, int16_t b)
{
    if (callback)
        callback(a, b);
}

// The cast cuts toward zero: at a scale of 0.5, x = 101 becomes 50.
void SetPosition(int16_t x, int16_t y)
{
    MouseState.sX = static_cast<int16_t>(x * MouseState.fScale);
    MouseState.sY = static_cast<int16_t>(y * MouseState.fScale);
}

// Sums in 32 bits and stops at the top, since a wrapped 16-bit value would turn negative and look
// like no travel at all. From 32760, a move of 20 gives 32780 and is stored as 32767.
void AddTravel(int32_t n)
{
    const int32_t sum = MouseState.sTravel + n;
    MouseState.sTravel = static_cast<int16_t>(sum > 32767 ? 32767 : sum);
}

void HandleMove(int16_t x, int16_t y, platform::WindowHandle window)
{
    MouseStateRecord& m = MouseState;
    if (m.bBlocked)
        return;
    // Reset before the test for a zero move, so a move message without any displacement still ends
    // idling and counts as movement for the left click test in HandleUp.
    m.lSinceMoveMs = 0;
    const int16_t dx = static_cast<int16_t>(x - m.sRawX);
    const int16_t dy = static_cast<int16_t>(y - m.sRawY);
    if (dx == 0 && dy == 0)
        return;
    // Travel is the sum of the horizontal and vertical steps along the path, not the distance from
    // the press: 2 right and then 2 back makes 4.
    AddTravel(std::abs(static_cast<int32_t>(dx)) + std::abs(static_cast<int32_t>(dy)));
    // In relative mode the cursor is put back on its anchor after each move, so every step is
    // measured from the same point and the screen edge cannot stop it. A message that reports the
    // anchor itself has a zero step and has already returned above.
    if (m.bRelative)
        mouse_setCursorPos(window, m.sRawX, m.sRawY);
    // Each step is scaled and cut on its own, so a step of 1 at a scale of 0.5 reaches the
    // callbacks as 0.
    const int16_t sdx = static_cast<int16_t>(dx * m.fScale);
    const int16_t sdy = static_cast<int16_t>(dy * m.fScale);
    // Runs before the loop that starts drags, so the move that starts a button's drag is reported
    // to it as a start and not also as a drag step.
    for (MouseButtonState& b : m.buttons)
        if (b.bDragging)
            Call(b.onDragMove, sdx, sdy);
    bool anyPressed = false;
    for (MouseButtonState& b : m.buttons) {
        anyPressed = anyPressed || b.bPressed;
        // The position passed on is still the one before this move, since SetPosition comes last.
        // At scale 1 and a distance of 3, a press at (100,100), a move to (102,100) and one to
        // (102,102) make travel 2, then 4, and the drag starts with (102,100).
        if (b.bPressed && !b.bDragging && m.sTravel >= sDragDistance) {
            b.bDragging = true;
            Call(b.onDragStart, m.sX, m.sY);
        }
    }
    if (!anyPressed)
        Call(m.onMove, sdx, sdy);
    // In relative mode mouse_setCursorPos has already stored the anchor as the last position;
    // storing x and y here would move the anchor.
    if (!m.bRelative) {
        SetPosition(x, y);
        m.sRawX = x;
        m.sRawY = y;
    }
}

void HandleDown(int button, int16_t x, int16_t y)
{
    MouseStateRecord& m = MouseState;
    MouseButtonState& b = m.buttons[button];
    // bDown follows the physical button even while blocked, whereas bPressed marks a press that
    // takes part in gestures.
    m.bDown[button] = true;
    if (m.bBlocked)
        return;
    b.bPressed = true;
    SetPosition(x, y);
    // Travel is shared by all buttons and counted since the last press of any of them, so the
    // slightest move between two presses prevents a double click.
    if (b.lSincePressMs <= sDoubleClickTime && m.sTravel == 0) {
        Call(b.onDoubleClick, m.sX, m.sY);
        // Puts the timer just past the limit so that a third quick press starts a new pair.
        // Presses at 0, 200 and 400 ms give press, double click, press, because the timer then
        // stands at 501 + 200 = 701.
        b.lSincePressMs = sDoubleClickTime + 1;
    } else {
        Call(b.onPress, m.sX, m.sY);
        b.lSincePressMs = 0;
    }
    Call(m.onAnyPress, m.sX, m.sY);
    // Cleared after the callbacks, which therefore still see the hold time and the travel from
    // before this press.
    b.lHeldMs = 0;
    m.sTravel = 0;
}

void HandleUp(int button, int16_t x, int16_t y)
{
    MouseStateRecord& m = MouseState;
    MouseButtonState& b = m.buttons[button];
    m.bDown[button] = false;
    if (m.bBlocked)
        return;
    SetPosition(x, y);
    // A release without a recorded press makes no gesture. This happens when the press came while
    // blocked or when mouse_resetButtons has already ended it.
    if (!b.bPressed)
        return;
    // The flags are cleared before the callbacks run, so a callback that calls mouse_resetButtons
    // does not end the same press a second time. The order is drag end, release, general release,
    // click.
    b.bPressed = false;
    if (b.bDragging) {
        b.bDragging = false;
        Call(b.onDragEnd, m.sX, m.sY);
    }
    Call(b.onRelease, m.sX, m.sY);
    Call(m.onAnyRelease, m.sX, m.sY);
    // Both times advance together in mouse_tick, so they can be compared directly. Held for 100 ms
    // with the last move 40 ms ago, the mouse moved during the press and the left button gives no
    // click; the right and middle buttons would still give one, even after a drag.
    const bool quick = b.lHeldMs <= sClickTime;
    // A left click also needs the mouse to have stayed put while the button was held.
    if (quick && (button != MOUSE_LEFT || m.lSinceMoveMs >= b.lHeldMs))
        Call(b.onClick, m.sX, m.sY);
}

} // namespace

// Returns 1 for each mouse message it knows, blocked or not, and 0 for the rest so that the caller
// can go on with them.
int32_t mouse_handleMessage(uint32_t message, uintptr_t wParam, platform::WindowHandle window,
                            intptr_t lParam)
{
    using namespace platform;
    const int16_t x = LowWordSigned(lParam);
    const int16_t y = HighWordSigned(lParam);
    switch (message) {
    case kMessageMouseMove:
        HandleMove(x, y, window);
        return 1;
    case kMessageLButtonDown:
    // The system's own double-click message replaces a button-down, so it has to be handled as a
    // press or that press would be lost. Whether it is a double click is decided by HandleDown
    // with its own times.
    case kMessageLButtonDblClk:
        HandleDown(MOUSE_LEFT, x, y);
        return 1;
    case kMessageLButtonUp:
        HandleUp(MOUSE_LEFT, x, y);
        return 1;
    case kMessageRButtonDown:
    case kMessageRButtonDblClk:
        HandleDown(MOUSE_RIGHT, x, y);
        return 1;
    case kMessageRButtonUp:
        HandleUp(MOUSE_RIGHT, x, y);
        return 1;
    case kMessageMButtonDown:
    case kMessageMButtonDblClk:
        HandleDown(MOUSE_MIDDLE, x, y);
        return 1;
    case kMessageMButtonUp:
        HandleUp(MOUSE_MIDDLE, x, y);
        return 1;
    case kMessageMouseWheel:
        if (!MouseState.bBlocked) {
            const int16_t delta = HighWordSigned(static_cast<intptr_t>(wParam));
            // Whole steps only: the division cuts toward zero, so a delta smaller than kWheelDelta
            // calls onWheel with 0 steps, and the rest is not carried over to the next message.
            Call(MouseState.onWheel, 0, static_cast<int16_t>(delta / kWheelDelta));
        }
        return 1;
    default:
        return 0;
    }
}

// The time since a press runs for every button, pressed or not, as the double-click test needs it
// after the release; the hold time runs only while the button is pressed. Idle begins once the
// time exceeds sIdleTime: 250 is not idle yet, 251 is.
void mouse_tick(int32_t elapsedMs)
{
    MouseStateRecord& m = MouseState;
    for (MouseButtonState& b : m.buttons)
        b.lSincePressMs += elapsedMs;
    m.lSinceMoveMs += elapsedMs;
    m.bIdle = m.lSinceMoveMs > sIdleTime;
    for (MouseButtonState& b : m.buttons)
        if (b.bPressed)
            b.lHeldMs += elapsedMs;
}

// Stores the target as the last raw position, so the move message that the warp may cause has a
// zero step and triggers no callbacks. A null window stands for the main window.
void mouse_setCursorPos(platform::WindowHandle window, int16_t x, int16_t y)
{
    platform::WarpCursor(window ? window : platform::GetMainWindow(), x, y);
    MouseState.sRawX = x;
    MouseState.sRawY = y;
    SetPosition(x, y);
}

// Ends the gestures under way as if the buttons had been released, for example when input is about
// to be blocked. Unlike HandleUp it does not call onAnyRelease, and the left click depends on the
// hold time alone. The physical release that follows finds bPressed false and does nothing.
void mouse_resetButtons(bool blocked)
{
    MouseStateRecord& m = MouseState;
    // The flag stops incoming messages, not the callbacks below, so a drag is still closed when
    // blocking starts. It stays set until this function is called with false or mouse_resetState
    // runs.
    m.bBlocked = blocked;
    for (int button : {MOUSE_LEFT, MOUSE_MIDDLE, MOUSE_RIGHT}) {
        MouseButtonState& b = m.buttons[button];
        if (!b.bPressed)
            continue;
        b.bPressed = false;
        if (b.bDragging) {
            b.bDragging = false;
            Call(b.onDragEnd, m.sX, m.sY);
        }
        Call(b.onRelease, m.sX, m.sY);
        if (b.lHeldMs <= sClickTime)
            Call(b.onClick, m.sX, m.sY);
    }
}

// Leaves onDoubleClick, onWheel and onMove as they are, so whoever installs a new set of callbacks
// has to assign or clear those itself.
void mouse_resetCallbacks()
{
    for (MouseButtonState& b : MouseState.buttons) {
        b.onPress = b.onRelease = b.onClick = nullptr;
        b.onDragStart = b.onDragEnd = b.onDragMove = nullptr;
    }
    MouseState.onAnyPress = MouseState.onAnyRelease = nullptr;
}

// Drops presses and drags silently: no drag end, release or click is reported, unlike in
// mouse_resetButtons. The positions, the scale, the callbacks and the double-click timers are
// kept.
void mouse_resetState()
{
    MouseStateRecord& m = MouseState;
    m.sTravel = 0;
    m.lSinceMoveMs = 0;
    m.bIdle = m.bRelative = m.bBlocked = false;
    for (int i = 0; i < 3; ++i) {
        m.bDown[i] = false;
        m.buttons[i].lHeldMs = 0;
        m.buttons[i].bPressed = false;
        m.buttons[i].bDragging = false;
    }
}

// The anchor is the last raw position at this moment; to anchor elsewhere, call mouse_setCursorPos
// first.
void mouse_setRelativeMode()
{
    MouseState.bRelative = true;
}

// The cursor was put back on the anchor after each move, so normal movement carries on from there
// without a jump.
void mouse_clearRelativeMode()
{
    MouseState.bRelative = false;
}

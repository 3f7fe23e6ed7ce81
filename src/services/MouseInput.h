// Mouse messages turned into button gestures, wheel steps and moves for the current game state.
#pragma once
#include "platform/Window.h"

#include <cstdint>

using MouseCallback = void (*)(int16_t a, int16_t b);

struct MouseButtonState
{
    bool bPressed = false;
    bool bDragging = false;
    int32_t lHeldMs = 0;
    int32_t lSincePressMs = 0; // double-click timer
    MouseCallback onPress = nullptr;
    MouseCallback onDoubleClick = nullptr;
    MouseCallback onRelease = nullptr;
    MouseCallback onClick = nullptr;
    MouseCallback onDragStart = nullptr;
    MouseCallback onDragEnd = nullptr;
    MouseCallback onDragMove = nullptr; // (dx, dy)
};

enum MouseButtonIndex {
    MOUSE_LEFT = 0,
    MOUSE_RIGHT = 1,
    MOUSE_MIDDLE = 2,
};

struct MouseStateRecord
{
    int16_t sX = 0;
    int16_t sY = 0;
    int16_t sRawX = 0;
    int16_t sRawY = 0;
    float fScale = 1.0f;
    int16_t sTravel = 0; // saturates at 32767
    int32_t lSinceMoveMs = 0;
    bool bIdle = false;
    bool bRelative = false;
    bool bBlocked = false;
    bool bDown[3] = {};
    MouseButtonState buttons[3];          // left, right, middle
    MouseCallback onWheel = nullptr;      // (0, steps)
    MouseCallback onAnyPress = nullptr;   // (x, y)
    MouseCallback onAnyRelease = nullptr; // (x, y)
    MouseCallback onMove = nullptr;       // (dx, dy), only while no button is held
};

extern MouseStateRecord MouseState;

extern int16_t sClickTime;
extern int16_t sDoubleClickTime;
extern int16_t sIdleTime;
extern int16_t sDragDistance;

// Handles the messages 512-522 (returns 1), leaves the others (returns 0).
int32_t mouse_handleMessage(uint32_t message, uintptr_t wParam, platform::WindowHandle window,
                            intptr_t lParam);
void mouse_tick(int32_t elapsedMs);
void mouse_setCursorPos(platform::WindowHandle window, int16_t x, int16_t y);
void mouse_resetButtons(bool blocked);
void mouse_resetCallbacks();
void mouse_resetState();
void mouse_setRelativeMode();
void mouse_clearRelativeMode();

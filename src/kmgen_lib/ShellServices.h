// What the general library reads of the application shell; the shell keeps these up to date.
#pragma once
#include <cstdint>

namespace km {

// Map position of the screen's top-left corner.
extern int32_t CameraPositionX;
extern int32_t CameraPositionY;
// Frames per second as the main loop measured them.
extern float MeasuredFrameRate;
// Modifier keys held, kept by the main window's keyboard handling.
enum : uint32_t {
    MODKEY_CTRL = 1,
    MODKEY_ALT = 2,
    MODKEY_SHIFT = 4
};
extern uint32_t ModifierKeyState;

} // namespace km

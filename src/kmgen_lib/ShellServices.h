// What the general library reads of the application shell; the shell keeps these up to date.
#pragma once
#include <cstdint>

namespace km {

// Map position of the screen's top-left corner.
extern int32_t CameraPositionX;
extern int32_t CameraPositionY;
// Frames per second as the main loop measured them.
extern float MeasuredFrameRate;

} // namespace km

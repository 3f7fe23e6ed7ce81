// The shell's values read by the general library.
#include "kmgen_lib/ShellServices.h"

namespace km {

int32_t CameraPositionX = 0;
int32_t CameraPositionY = 0;
float MeasuredFrameRate = 0.0f;
uint32_t ModifierKeyState = 0;

} // namespace km

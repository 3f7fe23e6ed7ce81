// Where a device's finished frames go: the window layer's presenter, or nothing when headless.
#pragma once
#include <cstdint>

namespace platform::render {

class Presenter
{
public:
    virtual ~Presenter() = default;
    // Shows one frame of 0xAARRGGBB pixels (alpha ignored). interval 0 presents at once,
    // n >= 1 waits for the vertical retrace. False when the frame could not be shown.
    virtual bool present(const uint32_t* pixels, int width, int height, int interval) = 0;
};

} // namespace platform::render

// The null back-end and its driver.
#include "platform/render/NullDevice.h"

namespace platform::render {

Result NullDevice::present()
{
    // Presenting between scene begin and end is refused; otherwise it succeeds with nothing shown.
    return m_inScene ? kInvalidCall : kOk;
}

Result NullDevice::lockRenderTarget(SurfaceView* out)
{
    if (!out)
        return kInvalidCall;
    const int w = targetWidth(), h = targetHeight();
    // The cast makes the whole product size_t, not int; 640 x 480 gives 1,228,800 bytes. Each lock
    // zeroes them anew, so earlier writes never show.
    m_zeros.assign(static_cast<size_t>(w) * h * 4, 0);
    out->format = PixelFormat::X8R8G8B8;
    out->width = w;
    out->height = h;
    out->pitch = w * 4;
    out->bits = m_zeros.data();
    return kOk;
}

void NullDevice::unlockRenderTarget()
{
    // Swapping with a temporary frees the memory, where clear() would keep the capacity; the
    // locked bits pointer dangles afterwards.
    std::vector<uint8_t>().swap(m_zeros);
}

namespace {
class NullDriver : public Driver
{
public:
    Result createDevice(const DeviceSettings& settings, std::unique_ptr<Device>* out) override
    {
        // On failure *out is left untouched.
        if (!out || settings.width <= 0 || settings.height <= 0)
            return kInvalidCall;
        *out = std::make_unique<NullDevice>(settings);
        return kOk;
    }
};
} // namespace

std::unique_ptr<Driver> MakeNullDriver()
{
    return std::make_unique<NullDriver>();
}

} // namespace platform::render

// The null back-end: a device that keeps resources and state but draws nothing (dedicated server, tests).
#pragma once
#include "platform/render/RenderDevice.h"

#include <vector>

namespace platform::render {

class NullDevice : public Device
{
public:
    explicit NullDevice(const DeviceSettings& settings) : Device(settings) {}

    Result present() override;
    // The target reads as all zeros; the zeros are given back on unlock, since a headless run
    // locks the target only to learn its format.
    Result lockRenderTarget(SurfaceView* out) override;
    void unlockRenderTarget() override;

protected:
    void drawChecked(const Vertex*, Primitive, int) override {}
    bool keepsPixels() const override { return false; }

private:
    std::vector<uint8_t> m_zeros;
};

} // namespace platform::render

// The software back-end: draws with the rasteriser into a 32-bit frame buffer.
#pragma once
#include "platform/render/RenderDevice.h"

namespace platform::render {

class SoftwareDevice : public Device
{
public:
    explicit SoftwareDevice(const DeviceSettings& settings);

    Result present() override;
    Result lockRenderTarget(SurfaceView* out) override;
    // The frame buffer (X8R8G8B8 whatever format was asked for: every frame is drawn in 32 bits).
    const Surface& frameBuffer() const { return m_frame; }
    uint64_t presentedFrames() const { return m_presented; }

protected:
    void drawChecked(const Vertex* vertices, Primitive kind, int primitiveCount) override;
    bool keepsPixels() const override { return true; }
    void onTargetResized() override;

private:
    Surface& currentTarget();

    Surface m_frame;
    uint64_t m_presented = 0;
};

} // namespace platform::render

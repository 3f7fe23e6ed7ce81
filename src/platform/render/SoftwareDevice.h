// The software back-end: draws with the rasteriser into a 32-bit frame buffer.
#pragma once
#include "platform/render/RenderDevice.h"
#include "platform/render/SpanKernels.h"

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
    // The widest instruction set the rasteriser may use; every level draws the same pixels, so
    // only benchmarks comparing them lower it.
    void setSpanSimd(SpanSimd simd) { m_simd = simd; }

protected:
    void drawChecked(const Vertex* vertices, Primitive kind, int primitiveCount) override;
    bool keepsPixels() const override { return true; }
    void onTargetResized() override;

private:
    Surface& currentTarget();

    Surface m_frame;
    uint64_t m_presented = 0;
    SpanSimd m_simd = SpanSimd::Avx2;
};

} // namespace platform::render

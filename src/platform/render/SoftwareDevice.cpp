// The software back-end and its driver.
#include "platform/render/SoftwareDevice.h"

#include "platform/render/Presenter.h"
#include "platform/render/Rasteriser.h"

namespace platform::render {

// Draws triangles into a 32-bit memory frame, or into a texture while one is set as the target,
// and hands the frame to the presenter. Each draw packs the target, viewport, texture, state and
// combined matrices into one job for the rasteriser, so nothing is carried over between draws but
// the pixels. The constructor sizes the frame through onTargetResized, so the pixels exist before
// the first draw, lock or present.
SoftwareDevice::SoftwareDevice(const DeviceSettings& settings) : Device(settings)
{
    m_settings.format = PixelFormat::X8R8G8B8;
    onTargetResized();
}

// The frame's old content is lost: resize refills it with opaque black, and a bits pointer taken
// earlier from lockRenderTarget may dangle.
void SoftwareDevice::onTargetResized()
{
    m_settings.format = PixelFormat::X8R8G8B8;
    m_frame.resize(m_settings.width, m_settings.height, false);
}

Surface& SoftwareDevice::currentTarget()
{
    return m_target ? m_target->surface : m_frame;
}

void SoftwareDevice::drawChecked(const Vertex* vertices, Primitive kind, int primitiveCount)
{
    RasterJob job;
    job.target = &currentTarget();
    job.viewport = m_viewport;
    // A texture may have only its size so far; the rasteriser reads through a plain surface
    // pointer, so the pixel block must exist first.
    if (m_texture)
        m_texture->surface.allocate();
    job.texture = m_texture ? &m_texture->surface : nullptr;
    job.state = &m_state;
    job.simd = m_simd;
    const auto& w = transform(TransformKind::World);
    const auto& v = transform(TransformKind::View);
    const auto& p = transform(TransformKind::Projection);
    // Vectors are rows, so the order is world, view, projection. Doubles keep rounding small
    // across both products.
    double wv[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += double(w[r * 4 + k]) * double(v[k * 4 + c]);
            wv[r * 4 + c] = sum;
        }
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += wv[r * 4 + k] * double(p[k * 4 + c]);
            job.transform[r * 4 + c] = sum;
        }
    const auto& t = transform(TransformKind::Texture);
    for (int i = 0; i < 16; ++i)
        job.textureMatrix[i] = t[i];
    Rasterise(job, vertices, kind, primitiveCount);
}

Result SoftwareDevice::present()
{
    if (m_inScene)
        return kInvalidCall;
    // Counted before the presenter runs, so a failed present still counts.
    ++m_presented;
    if (m_settings.presenter && !m_settings.presenter->present(m_frame.pixels.data(), m_frame.width,
                                                               m_frame.height, m_settings.presentInterval))
        return kFail;
    return kOk;
}

Result SoftwareDevice::lockRenderTarget(SurfaceView* out)
{
    if (!out)
        return kInvalidCall;
    const Surface& s = currentTarget();
    out->format = s.hasAlpha ? PixelFormat::A8R8G8B8 : PixelFormat::X8R8G8B8;
    out->width = s.width;
    out->height = s.height;
    out->pitch = s.width * 4;
    // Points into the live surface, without a copy; later draws show through it.
    out->bits = reinterpret_cast<const uint8_t*>(s.pixels.data());
    return kOk;
}

namespace {
class SoftwareDriver : public Driver
{
public:
    Result createDevice(const DeviceSettings& settings, std::unique_ptr<Device>* out) override
    {
        if (!out || settings.width <= 0 || settings.height <= 0 || settings.width > 16384 ||
            settings.height > 16384)
            return kInvalidCall;
        *out = std::make_unique<SoftwareDevice>(settings);
        return kOk;
    }
};
} // namespace

std::unique_ptr<Driver> MakeSoftwareDriver()
{
    return std::make_unique<SoftwareDriver>();
}

} // namespace platform::render

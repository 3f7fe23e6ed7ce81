// Resource bookkeeping, pipeline state and scene bracket shared by the render back-ends.
#include "platform/render/RenderDevice.h"

#include "platform/DebugOutput.h"
#include "platform/Window.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace platform::render {
namespace {
// Keeps a device's textures and vertex buffers in maps keyed by their own address, so a pointer
// from a caller is looked up before it is dereferenced. A texture write goes lock, fill, unlock;
// unlocking converts the rows into the texture's surface if keepsPixels() says so and otherwise
// drops them. A draw is accepted only between beginScene and endScene, and its vertex range is
// checked before drawChecked passes it to the back-end. The draw counters, the trace flag and the
// driver factory are shared by the whole process.
constexpr int kMaxTextureEdge = 8192;
// 536,870,912 bytes, which fits the 32-bit result of availableTextureMemory.
constexpr uint64_t kTextureBudget = 512ull << 20;
constexpr int kMaxVertexBuffer = 1 << 22;

// Relaxed order is enough for these counters: no other data is published through them.
std::atomic<uint64_t> g_draws{0};
std::atomic<uint64_t> g_rasterised{0};
// -1 until KM_GFX_TRACE is read, else 0 or 1.
std::atomic<int> g_trace{-1};
std::once_flag g_traceReport;

void SetIdentity(std::array<float, 16>& m)
{
    m.fill(0.0f);
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

void ReportDrawCounts()
{
    // Asked again at exit, because SetDeviceTrace may have turned the trace off since the report
    // was registered.
    if (!DeviceTrace())
        return;
    const DrawCounts counts = GetDrawCounts();
    char line[128];
    std::snprintf(line, sizeof line, "(i) render: %llu draws reached the devices, %llu rasterised\n",
                  static_cast<unsigned long long>(counts.draws),
                  static_cast<unsigned long long>(counts.rasterised));
    DebugOutput(line);
}
} // namespace

DrawCounts GetDrawCounts()
{
    return {g_draws.load(std::memory_order_relaxed), g_rasterised.load(std::memory_order_relaxed)};
}

void CountRasterisedDraw()
{
    g_rasterised.fetch_add(1, std::memory_order_relaxed);
}

bool DeviceTrace()
{
    int on = g_trace.load(std::memory_order_relaxed);
    if (on < 0) {
        const char* value = std::getenv("KM_GFX_TRACE");
        // Unset, empty and exactly "0" mean off; any other text turns the trace on.
        on = value && *value && std::strcmp(value, "0") != 0 ? 1 : 0;
        g_trace.store(on, std::memory_order_relaxed);
    }
    return on != 0;
}

void SetDeviceTrace(bool on)
{
    g_trace.store(on ? 1 : 0, std::memory_order_relaxed);
}

// Strips and fans share vertices between neighbours: 10 primitives need 12 vertices as a strip or
// fan, 30 as a list and 11 as a line strip. The sum is done in 64 bits because three times a large
// int count would overflow.
int64_t VerticesFor(Primitive kind, int primitiveCount)
{
    if (primitiveCount <= 0)
        return 0;
    switch (kind) {
    case Primitive::TriangleStrip:
    case Primitive::TriangleFan:
        return int64_t(primitiveCount) + 2;
    case Primitive::TriangleList:
        return int64_t(primitiveCount) * 3;
    case Primitive::LineStrip:
        return int64_t(primitiveCount) + 1;
    }
    return 0;
}

Device::Device(const DeviceSettings& settings) : m_settings(settings)
{
    for (auto& m : m_transforms)
        SetIdentity(m);
    m_viewport = {0, 0, settings.width, settings.height};
    // Registered after every static object exists, so the line is written before any goes.
    if (DeviceTrace())
        std::call_once(g_traceReport, [] { std::atexit(ReportDrawCounts); });
}

Device::~Device() = default;

Result Device::reset(const DeviceSettings& settings)
{
    if (settings.width <= 0 || settings.height <= 0)
        return kInvalidCall;
    m_settings = settings;
    // Cleared before onTargetResized, so a back-end that asks for targetWidth() there gets the new
    // frame buffer size and not that of a texture.
    m_target = nullptr;
    m_inScene = false;
    m_viewport = {0, 0, settings.width, settings.height};
    onTargetResized();
    return kOk;
}

uint32_t Device::availableTextureMemory() const
{
    // The min keeps the unsigned subtraction from wrapping below zero.
    return static_cast<uint32_t>(kTextureBudget - std::min(m_textureBytes, kTextureBudget));
}

Result Device::createTexture(int width, int height, PixelFormat format, bool renderTarget, Texture** out)
{
    if (!out || width <= 0 || height <= 0 || width > kMaxTextureEdge || height > kMaxTextureEdge ||
        static_cast<int>(format) >= kPixelFormatCount)
        return kInvalidCall;
    // Four bytes per texel whatever the format, and charged even when the back-end keeps no
    // pixels. releaseTexture must subtract the same figure or the budget drifts.
    const uint64_t bytes = uint64_t(width) * height * 4;
    if (m_textureBytes + bytes > kTextureBudget)
        return kOutOfMemory;
    auto texture = std::make_unique<Texture>();
    texture->width = width;
    texture->height = height;
    texture->format = format;
    texture->renderTarget = renderTarget;
    // The pixel block comes with the first write or draw: the game makes hundreds of cache
    // textures at start-up, most of which stay empty for a long time.
    if (keepsPixels())
        texture->surface.setSize(width, height, HasAlpha(format));
    else
        texture->surface.hasAlpha = HasAlpha(format);
    m_textureBytes += bytes;
    *out = texture.get();
    // The key is read before emplace takes ownership, since std::move alone moves nothing. The
    // object stays at its heap address, so the pointer given out holds until release.
    m_textures.emplace(texture.get(), std::move(texture));
    return kOk;
}

// The pointer is only compared until it is found, so null or an unknown texture is ignored.
// Bindings and an open write are undone before the erase destroys the texture.
void Device::releaseTexture(Texture* texture)
{
    auto it = m_textures.find(texture);
    if (it == m_textures.end())
        return;
    if (m_texture == texture)
        m_texture = nullptr;
    // Going through setRenderTarget also resets the viewport, which was sized for the texture, to
    // the frame buffer.
    if (m_target == texture)
        setRenderTarget(nullptr);
    // Must come before the scratch check below: a write left open would keep m_droppedWrites above
    // zero.
    if (texture->locked)
        endTextureWrite(texture);
    m_textureBytes -= uint64_t(texture->width) * texture->height * 4;
    m_textures.erase(it);
    // The scratch area is as large as the largest write so far (the intro video's 4 MB); with
    // no write open in it, it is given back and grows again to what later writes need.
    if (m_droppedWrites == 0)
        std::vector<uint8_t>().swap(m_dropped);
}

Result Device::lockTexture(Texture* texture, uint8_t** bits, int* pitch)
{
    if (!texture || !bits || !m_textures.count(texture) || texture->locked)
        return kInvalidCall;
    const int rowBytes = texture->width * BytesPerPixel(texture->format);
    const size_t bytes = static_cast<size_t>(rowBytes) * texture->height;
    // Open writes may share the scratch bytes because nothing reads them back. With one open in a
    // 16,384-byte area, a lock needing 65,536 bytes gets its own staging rows instead, as growing
    // the area would move memory a caller still points into.
    if (!keepsPixels() && (bytes <= m_dropped.size() || m_droppedWrites == 0)) {
        // Written pixels are dropped here: every write goes to one scratch area instead of a
        // fresh cleared copy per lock (a video writes a whole texture every frame). It only
        // grows while no write is open in it.
        if (bytes > m_dropped.size())
            m_dropped.assign(bytes, 0);
        ++m_droppedWrites;
        texture->writesDropped = true;
        *bits = m_dropped.data();
    } else {
        // A fresh, cleared staging copy: rows the caller skips read as transparent black.
        texture->staging.assign(bytes, 0);
        *bits = texture->staging.data();
    }
    texture->locked = true;
    if (pitch)
        *pitch = rowBytes;
    return kOk;
}

Result Device::unlockTexture(Texture* texture)
{
    if (!texture || !m_textures.count(texture) || !texture->locked)
        return kInvalidCall;
    if (keepsPixels()) {
        // Creation only set the size, so the pixel block must exist before the rows are converted
        // into it.
        texture->surface.allocate();
        ConvertRows(texture->format, texture->staging.data(), texture->width * BytesPerPixel(texture->format),
                    texture->surface);
    }
    endTextureWrite(texture);
    return kOk;
}

void Device::discardTextureWrite(Texture* texture)
{
    if (!texture || !m_textures.count(texture) || !texture->locked)
        return;
    endTextureWrite(texture);
}

void Device::endTextureWrite(Texture* texture)
{
    // Read before the flag is cleared; a write that used staging never raised the count.
    if (texture->writesDropped)
        --m_droppedWrites;
    texture->writesDropped = false;
    texture->staging.clear();
    // clear() alone would keep the capacity, and with it the memory of the largest write.
    texture->staging.shrink_to_fit();
    texture->locked = false;
}

Result Device::createVertexBuffer(int count, bool dynamic, VertexBuffer** out)
{
    if (!out || count <= 0 || count > kMaxVertexBuffer)
        return kInvalidCall;
    auto buffer = std::make_unique<VertexBuffer>();
    buffer->vertices.assign(static_cast<size_t>(count), Vertex{});
    buffer->dynamic = dynamic;
    *out = buffer.get();
    m_buffers.emplace(buffer.get(), std::move(buffer));
    return kOk;
}

void Device::releaseVertexBuffer(VertexBuffer* buffer)
{
    m_buffers.erase(buffer);
}

Result Device::lockVertexBuffer(VertexBuffer* buffer, int first, int count, Vertex** out)
{
    // The sign checks come first, so the cast and the sum cannot wrap. An empty range at the very
    // end passes and yields a one-past-the-end pointer.
    if (!buffer || !out || !m_buffers.count(buffer) || first < 0 || count < 0 ||
        static_cast<size_t>(first) + count > buffer->vertices.size())
        return kInvalidCall;
    buffer->locked = true;
    *out = buffer->vertices.data() + first;
    return kOk;
}

Result Device::unlockVertexBuffer(VertexBuffer* buffer)
{
    if (!buffer || !m_buffers.count(buffer))
        return kInvalidCall;
    buffer->locked = false;
    return kOk;
}

int Device::targetWidth() const
{
    return m_target ? m_target->width : m_settings.width;
}

int Device::targetHeight() const
{
    return m_target ? m_target->height : m_settings.height;
}

Result Device::setRenderTarget(Texture* target)
{
    if (target && (!m_textures.count(target) || !target->renderTarget))
        return kInvalidCall;
    if (target && keepsPixels())
        target->surface.allocate();
    // Set before the viewport, because targetWidth() and targetHeight() read it.
    m_target = target;
    m_viewport = {0, 0, targetWidth(), targetHeight()};
    return kOk;
}

Result Device::setViewport(const Viewport& v)
{
    // A viewport may touch the far edge but not cross it: on a 640-wide target, x 600 with width
    // 40 passes and width 41 fails. On failure the old viewport stays.
    if (v.x < 0 || v.y < 0 || v.width < 0 || v.height < 0 || v.x + v.width > targetWidth() ||
        v.y + v.height > targetHeight())
        return kInvalidCall;
    m_viewport = v;
    return kOk;
}

void Device::setTransform(TransformKind kind, const float matrix[16])
{
    std::memcpy(m_transforms[static_cast<size_t>(kind)].data(), matrix, sizeof(float) * 16);
}

Result Device::beginScene()
{
    if (m_inScene)
        return kInvalidCall;
    m_inScene = true;
    return kOk;
}

Result Device::endScene()
{
    if (!m_inScene)
        return kInvalidCall;
    m_inScene = false;
    return kOk;
}

Result Device::draw(VertexBuffer* buffer, Primitive kind, int firstVertex, int primitiveCount)
{
    if (!m_inScene || !buffer || !m_buffers.count(buffer) || firstVertex < 0 || primitiveCount < 0)
        return kInvalidCall;
    // With 100 vertices, a fan of 10 triangles may start at 88 (88 + 12 = 100) but not at 89.
    if (static_cast<uint64_t>(firstVertex) + VerticesFor(kind, primitiveCount) > buffer->vertices.size())
        return kInvalidCall;
    // An empty draw succeeds without being counted or reaching the back-end.
    if (primitiveCount > 0) {
        g_draws.fetch_add(1, std::memory_order_relaxed);
        drawChecked(buffer->vertices.data() + firstVertex, kind, primitiveCount);
    }
    return kOk;
}

Result Driver::desktopMode(DisplayMode* out)
{
    if (!out)
        return kInvalidCall;
    *out = DisplayMode{0, 0, 0, PixelFormat::X8R8G8B8};
    return kOk;
}

namespace {
std::mutex g_factoryLock;
DriverFactory g_factory;
} // namespace

void SetDriverFactory(DriverFactory factory)
{
    std::lock_guard<std::mutex> lock(g_factoryLock);
    g_factory = std::move(factory);
}

std::unique_ptr<Driver> CreateDriver()
{
    // Copied under the lock but called outside it, so a factory may itself call SetDriverFactory
    // without deadlocking.
    DriverFactory factory;
    {
        std::lock_guard<std::mutex> lock(g_factoryLock);
        factory = g_factory;
    }
    if (factory)
        return factory();
    return HasWindowDisplay() ? MakeSoftwareDriver() : MakeNullDriver();
}

} // namespace platform::render

// The render device interface the graphics sub-API draws through, and the drivers that create devices.
#pragma once
#include "platform/render/RenderTypes.h"
#include "platform/render/Surface.h"

#include <array>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace platform::render {

// A texture: its pixels as ARGB (empty on the null device) and the staging rows of an open write.
struct Texture
{
    int width = 0;
    int height = 0;
    PixelFormat format = PixelFormat::A8R8G8B8;
    bool renderTarget = false;
    Surface surface;
    std::vector<uint8_t> staging;
    bool locked = false;
    bool writesDropped = false; // the open write goes to the device's scratch area
};

struct VertexBuffer
{
    std::vector<Vertex> vertices;
    bool dynamic = true;
    bool locked = false;
};

// What every back-end shares: resource bookkeeping, the pipeline state and the scene bracket.
// Back-ends decide what drawing, presenting and reading the target do.
class Device
{
public:
    explicit Device(const DeviceSettings& settings);
    virtual ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    const DeviceSettings& settings() const { return m_settings; }
    // Re-creates the frame buffer with new settings; resources stay.
    virtual Result reset(const DeviceSettings& settings);
    // Our back-ends are never lost: kOk. A fake may report kDeviceLost or kDeviceNotReset.
    virtual Result testCooperativeLevel() { return kOk; }
    virtual void setDialogBoxMode(bool on) { m_dialogBoxMode = on; }
    bool dialogBoxMode() const { return m_dialogBoxMode; }
    // Texture memory still free in the device's budget, in bytes.
    virtual uint32_t availableTextureMemory() const;

    virtual Result createTexture(int width, int height, PixelFormat format, bool renderTarget, Texture** out);
    virtual void releaseTexture(Texture* texture);
    // Opens a texture for writing: packed rows of width x bytes-per-texel bytes, pitch returned.
    virtual Result lockTexture(Texture* texture, uint8_t** bits, int* pitch);
    // Closes the write and makes the rows the texture's contents.
    virtual Result unlockTexture(Texture* texture);
    // Ends a write without taking its rows: the texture keeps what it held and can be opened again.
    virtual void discardTextureWrite(Texture* texture);
    size_t textureCount() const { return m_textures.size(); }

    virtual Result createVertexBuffer(int count, bool dynamic, VertexBuffer** out);
    virtual void releaseVertexBuffer(VertexBuffer* buffer);
    virtual Result lockVertexBuffer(VertexBuffer* buffer, int first, int count, Vertex** out);
    virtual Result unlockVertexBuffer(VertexBuffer* buffer);
    size_t vertexBufferCount() const { return m_buffers.size(); }

    // The surface draws go to: a render-target texture, or null for the frame buffer.
    Texture* renderTarget() const { return m_target; }
    // Switches the target and resets the viewport to the whole of it.
    virtual Result setRenderTarget(Texture* target);
    virtual Result setViewport(const Viewport& viewport);
    const Viewport& viewport() const { return m_viewport; }
    virtual void setTransform(TransformKind kind, const float matrix[16]);
    const std::array<float, 16>& transform(TransformKind kind) const
    {
        return m_transforms[static_cast<size_t>(kind)];
    }
    virtual void setTexture(Texture* texture) { m_texture = texture; }
    Texture* texture() const { return m_texture; }
    virtual void setState(const PipelineState& state) { m_state = state; }
    const PipelineState& state() const { return m_state; }

    virtual Result beginScene();
    virtual Result endScene();
    bool inScene() const { return m_inScene; }
    // Draws primitiveCount primitives of the kind from the buffer's vertices, starting at firstVertex.
    virtual Result draw(VertexBuffer* buffer, Primitive kind, int firstVertex, int primitiveCount);
    virtual Result present() = 0;
    // A read-only view of the current target; valid until unlockRenderTarget.
    virtual Result lockRenderTarget(SurfaceView* out) = 0;
    virtual void unlockRenderTarget() {}

protected:
    // Draws that passed the checks.
    virtual void drawChecked(const Vertex* vertices, Primitive kind, int primitiveCount) = 0;
    // Whether textures keep their pixels (the null device drops them).
    virtual bool keepsPixels() const = 0;
    virtual void onTargetResized() {}
    int targetWidth() const;
    int targetHeight() const;

    DeviceSettings m_settings;
    PipelineState m_state;
    std::array<std::array<float, 16>, 4> m_transforms{};
    Viewport m_viewport;
    Texture* m_texture = nullptr;
    Texture* m_target = nullptr;
    bool m_inScene = false;
    bool m_dialogBoxMode = false;
    uint64_t m_textureBytes = 0;

private:
    void endTextureWrite(Texture* texture);

    std::unordered_map<Texture*, std::unique_ptr<Texture>> m_textures;
    // Where writes to textures go on a back-end that drops their pixels, and how many are open.
    std::vector<uint8_t> m_dropped;
    int m_droppedWrites = 0;
    std::unordered_map<VertexBuffer*, std::unique_ptr<VertexBuffer>> m_buffers;
};

// Vertices a draw of primitiveCount primitives of the kind reads.
int64_t VerticesFor(Primitive kind, int primitiveCount);

// Creates devices of one back-end.
class Driver
{
public:
    virtual ~Driver() = default;
    // The desktop's mode of the first display (its format serves windowed devices). Back-ends
    // without a display answer an unknown size in X8R8G8B8.
    virtual Result desktopMode(DisplayMode* out);
    virtual Result createDevice(const DeviceSettings& settings, std::unique_ptr<Device>* out) = 0;
};

std::unique_ptr<Driver> MakeSoftwareDriver();
std::unique_ptr<Driver> MakeNullDriver();

// The driver new devices come from: the installed factory when a program or a test installed one;
// else the software rasteriser when windows reach a display, and the null back-end when they are
// headless (nothing drawn there could be seen). An empty function restores that choice.
using DriverFactory = std::function<std::unique_ptr<Driver>()>;
void SetDriverFactory(DriverFactory factory);
// May return null when the factory cannot provide a driver.
std::unique_ptr<Driver> CreateDriver();

// Draws of this process so far: those that reached a device, and those the rasteriser drew.
struct DrawCounts
{
    uint64_t draws = 0;
    uint64_t rasterised = 0;
};
DrawCounts GetDrawCounts();
void CountRasterisedDraw();

// The device trace: developer lines about the devices on the debug output, asked for with the
// environment variable KM_GFX_TRACE=1 or by a test. With it on, the process ends with the line
// "(i) render: <draws> draws reached the devices, <n> rasterised".
bool DeviceTrace();
void SetDeviceTrace(bool on);

} // namespace platform::render

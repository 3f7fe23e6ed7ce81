// Plain types shared by the render back-ends and their callers: results, pixel formats, vertices, states.
#pragma once
#include <cstdint>

namespace platform::render {

// Results of the device calls: 0 or positive is success, negative a failure code.
using Result = int32_t;
constexpr Result kOk = 0;
constexpr Result kFail = static_cast<Result>(0x80004005);
constexpr Result kOutOfMemory = static_cast<Result>(0x8007000E);
constexpr Result kInvalidCall = static_cast<Result>(0x80070057);
// Only a fake device ever reports these: our back-ends never lose their device.
constexpr Result kDeviceLost = static_cast<Result>(0x88760868);
constexpr Result kDeviceNotReset = static_cast<Result>(0x88760869);

// Texture and frame-buffer layouts. Numbered like the format indices the engine passes.
enum class PixelFormat : uint8_t {
    A1R5G5B5 = 0,
    A4R4G4B4 = 1,
    X1R5G5B5 = 2,
    R5G6B5 = 3,
    X8R8G8B8 = 4,
    A8R8G8B8 = 5,
};
constexpr int kPixelFormatCount = 6;

int BytesPerPixel(PixelFormat format);
bool HasAlpha(PixelFormat format);

// The 32-byte vertex every draw reads: position, diffuse ARGB, two texture coordinate pairs.
struct Vertex
{
    float x, y, z;
    uint32_t diffuse;
    float u, v;
    float u2, v2;
};
static_assert(sizeof(Vertex) == 32, "vertex stride is 32 bytes");

enum class Primitive : uint8_t {
    TriangleStrip,
    TriangleList,
    TriangleFan,
    LineStrip,
};

// How a drawn pixel meets the target.
enum class Blend : uint8_t {
    None,     // replace
    Additive, // target + source x source alpha
    Darken,   // target x (1 - source colour)
    Alpha,    // source x alpha + target x (1 - alpha)
};

enum class Filter : uint8_t {
    Point,
    Linear,
};

// One input of the texture stage.
enum class StageArg : uint8_t {
    Texture,
    InvTexture, // 1 - texture
    Diffuse,
    Factor,
    Current, // the colour entering the stage: the diffuse colour on the only stage we have
};

// A stage operation: off (passes the diffuse colour), select one argument, or modulate two.
struct StageOp
{
    uint8_t argCount = 0; // 0 off, 1 select arg1, 2 arg1 x arg2
    StageArg arg1 = StageArg::Diffuse;
    StageArg arg2 = StageArg::Diffuse;

    bool operator==(const StageOp&) const = default;
};

enum class TransformKind : uint8_t {
    World,
    View,
    Projection,
    Texture,
};

struct Viewport
{
    int x = 0, y = 0, width = 0, height = 0;
};

// Everything that decides how a triangle or line becomes pixels.
struct PipelineState
{
    bool dither = false; // accepted and ignored: the frame buffer has 8 bits per channel
    bool alphaTest = false;
    uint8_t alphaRef = 1; // pixels pass when their alpha >= alphaRef
    Blend blend = Blend::None;
    Filter filter = Filter::Point;
    StageOp colorOp{2, StageArg::Texture, StageArg::Current};
    StageOp alphaOp{1, StageArg::Texture, StageArg::Diffuse};
    uint32_t textureFactor = 0xFFFFFFFF;
    bool textureTransform = false; // apply the texture matrix to (u, v)
};

struct DisplayMode
{
    int width = 0;
    int height = 0;
    int refreshRate = 0;
    PixelFormat format = PixelFormat::X8R8G8B8;

    bool operator==(const DisplayMode&) const = default;
};

class Presenter;

// What a device is created with.
struct DeviceSettings
{
    int width = 0;
    int height = 0;
    PixelFormat format = PixelFormat::X8R8G8B8;
    int backBufferCount = 1;
    bool windowed = true;
    int refreshRate = 0;            // full screen only; 0 = the display's default
    int presentInterval = 1;        // 0: present at once; n: wait for n vertical retraces
    Presenter* presenter = nullptr; // where finished frames go; none when headless
};

// A read-only view of pixels in one of the formats above.
struct SurfaceView
{
    PixelFormat format = PixelFormat::X8R8G8B8;
    int width = 0;
    int height = 0;
    int pitch = 0; // bytes from one row to the next
    const uint8_t* bits = nullptr;
};

} // namespace platform::render

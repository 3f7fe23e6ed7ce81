// Shared fixtures of the graphics tests: a sub-API on a 64x64 software frame buffer, captured report
// lines, and a driver whose devices record what the sub-API asks of them.
#pragma once
#include "gfx/kmgapi.h"
#include "platform/render/NullDevice.h"
#include "platform/render/SoftwareDevice.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace gfxtest {

// Collects the sub-API's report lines while alive.
class LogCapture
{
public:
    LogCapture()
    {
        kmgapi_setLogHook([this](const char* line) { lines.emplace_back(line); });
    }
    ~LogCapture() { kmgapi_setLogHook({}); }
    bool contains(const std::string& text) const
    {
        for (const auto& l : lines)
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    }
    std::vector<std::string> lines;
};

// Installs a driver factory for the lifetime of the object.
class DriverOverride
{
public:
    explicit DriverOverride(platform::render::DriverFactory factory)
    {
        platform::render::SetDriverFactory(std::move(factory));
    }
    ~DriverOverride() { platform::render::SetDriverFactory({}); }
};

// A software device that counts the calls the tests look at.
class RecordingDevice : public platform::render::SoftwareDevice
{
public:
    using SoftwareDevice::SoftwareDevice;
    struct Draw
    {
        platform::render::Primitive kind;
        int first;
        int count;
    };
    platform::render::Result draw(platform::render::VertexBuffer* buffer, platform::render::Primitive kind,
                                  int first, int count) override
    {
        draws.push_back({kind, first, count});
        return SoftwareDevice::draw(buffer, kind, first, count);
    }
    void setTexture(platform::render::Texture* texture) override
    {
        ++setTextureCalls;
        SoftwareDevice::setTexture(texture);
    }
    platform::render::Result testCooperativeLevel() override { return cooperativeLevel; }
    platform::render::Result reset(const platform::render::DeviceSettings& settings) override
    {
        ++resets;
        cooperativeLevel = platform::render::kOk;
        return SoftwareDevice::reset(settings);
    }
    std::vector<Draw> draws;
    int setTextureCalls = 0;
    int resets = 0;
    platform::render::Result cooperativeLevel = platform::render::kOk;
};

// A driver that hands out RecordingDevices, or fails where a test asks it to.
class FakeDriver : public platform::render::Driver
{
public:
    platform::render::Result desktopModeResult = platform::render::kOk;
    platform::render::Result createResult = platform::render::kOk;
    std::function<std::unique_ptr<platform::render::Device>(const platform::render::DeviceSettings&)> make;

    platform::render::Result desktopMode(platform::render::DisplayMode* out) override
    {
        *out = platform::render::DisplayMode{1280, 1024, 60, platform::render::PixelFormat::X8R8G8B8};
        return desktopModeResult;
    }
    platform::render::Result createDevice(const platform::render::DeviceSettings& settings,
                                          std::unique_ptr<platform::render::Device>* out) override
    {
        if (createResult < 0)
            return createResult;
        *out = make ? make(settings) : std::make_unique<RecordingDevice>(settings);
        return platform::render::kOk;
    }
};

inline RecordingDevice* Recorder()
{
    return dynamic_cast<RecordingDevice*>(g_pDevice);
}

// A sub-API on a software frame buffer with the engine's pools and an engine-style pixel projection.
class SubApiFixture : public ::testing::Test
{
protected:
    static constexpr int kSize = 64;

    explicit SubApiFixture(int width = kSize, int height = kSize)
    {
        api.m_lWidth = width;
        api.m_lHeight = height;
    }

    void SetUp() override
    {
        ASSERT_EQ(api.subapi_init(), 0);
        ASSERT_EQ(api.vcp_create(0, 4096), 0);
        ASSERT_EQ(api.tp_create(0), 0);
        ASSERT_EQ(api.tp_create(1), 0);
        setClip(0, 0, api.m_lWidth, api.m_lHeight);
        ASSERT_EQ(api.pipe_begin(), 0);
    }
    void TearDown() override { api.subapi_free(); }

    // The projection the engine builds for a clip rectangle: viewport pixels map 1:1 to positions.
    void setClip(int x, int y, int w, int h)
    {
        api.pipe_setViewPort(x, y, w, h);
        api.matrix_setTranslation(float(-x), float(-y), 0);
        api.matrix_scale(2.0f / w, -2.0f / h, 1);
        api.matrix_translate(-1, 1, 0);
        api.pipe_setProjectionMatrix();
        api.matrix_setScaling(1, 1, 0);
        api.pipe_setViewMatrix();
        api.matrix_setIdentity();
        api.pipe_setWorldMatrix();
    }

    void placeAt(float x, float y)
    {
        api.matrix_setTranslation(x, y, 0);
        api.pipe_setWorldMatrix();
    }

    // A texture in pool 0, format A8R8G8B8, filled by texel(x, y).
    kmgTexture makeTexture(int w, int h, const std::function<uint32_t(int, int)>& texel)
    {
        kmgTexture t;
        EXPECT_EQ(api.texture_create(&t, 0, int16_t(w), int16_t(h), 5), 0);
        void* bits = nullptr;
        EXPECT_EQ(api.texture_open(&t, &bits), 0);
        auto* p = static_cast<uint8_t*>(bits);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t c = texel(x, y);
                for (int k = 0; k < 4; ++k)
                    *p++ = uint8_t(c >> (8 * k));
            }
        EXPECT_EQ(api.texture_close(), 0);
        return t;
    }

    // Writes a chunk of positions, texture coordinates and colours into pool 0.
    kmgVC chunk(const std::vector<float>& xys, const std::vector<float>& uvs,
                const std::vector<uint32_t>& colors)
    {
        kmgVC vc;
        const int n = int(xys.size() / 2);
        api.vc_init(&vc, 0, int16_t(n));
        EXPECT_EQ(api.vcp_open(&vc), 0);
        api.vc_writeXYs(xys.data(), n);
        if (!uvs.empty()) {
            api.vc_rewind();
            api.vc_writeUVs(uvs.data(), n);
        }
        api.vc_rewind();
        std::vector<uint32_t> c = colors;
        c.resize(n, colors.empty() ? 0xFFFFFFFFu : colors.back());
        api.vc_writeColors(c.data(), n);
        EXPECT_EQ(api.vcp_close(), 0);
        return vc;
    }

    // A strip quad of w x h pixels at the origin with texture coordinates (u0, v0)-(u1, v1).
    kmgVC quad(float w, float h, float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1,
               uint32_t color = 0xFFFFFFFF)
    {
        return chunk({0, 0, w, 0, 0, h, w, h}, {u0, v0, u1, v0, u0, v1, u1, v1}, {color});
    }

    // Fills the whole target with one colour (texture factor, no blending).
    void clear(uint32_t argb)
    {
        api.state_setPreset(7);
        api.pipe_setTextureFactor(argb);
        placeAt(0, 0);
        kmgVC q = quad(float(api.m_lWidth), float(api.m_lHeight));
        api.pipe_renderVC(&q, KMG_PT_TRIANGLESTRIP);
    }

    uint32_t pixel(int x, int y) const { return Recorder()->frameBuffer().at(x, y) & 0x00FFFFFFu; }

    LogCapture log;
    DriverOverride driver{[] { return std::make_unique<FakeDriver>(); }};
    CSubApiD3D9Tracked api;
};

} // namespace gfxtest

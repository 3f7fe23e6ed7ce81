// The 2D engine on a recording sub-API over the null back-end, with the program-wide values reset.
#pragma once
#include "GfxTestSupport.h"
#include "SubApiTestSupport.h"
#include "gfx/GfxEngine.h"
#include "support/RecordingSubApi.h"

#include <memory>

namespace gfxtest {

inline void ResetEngineStatics()
{
    CGfxEngine::s_ulSharedFlags = 1;
    CGfxEngine::s_sDrawMode = -1;
    CGfxEngine::s_sLastRecordedDrawMode = -1;
    CGfxEngine::s_sShadowLevel = 128;
    CGfxEngine::s_sVisibilityMargin = 20;
    CGfxEngine::s_ucDebugSwitches = 4;
    CGfxEngine::s_fVertexPoolThreshold = 0.75f;
    CGfxEngine::s_bHighlightDeferred = false;
    CGfxEngine::setTexelBiases(0, 0, 0, 0);
}

// A 16-bit opaque image of one colour (0555 with the visible-black rule: 0 stays transparent).
inline ImagePtr solidImage(int16_t width, int16_t height, uint16_t pixel = 0x7FFF, int16_t hotX = 0,
                           int16_t hotY = 0)
{
    ImagePtr image = image16(width, height, std::vector<uint16_t>(size_t(width) * height, pixel));
    image->sHotX = hotX;
    image->sHotY = hotY;
    return image;
}

class EngineFixture : public ::testing::Test
{
protected:
    // software: draw into a frame buffer (golden images) instead of the null back-end.
    explicit EngineFixture(int width = 800, int height = 600, bool software = false)
        : driver(software
                     ? platform::render::DriverFactory([] { return std::make_unique<FakeDriver>(); })
                     : platform::render::DriverFactory([] { return platform::render::MakeNullDriver(); })),
          m_width(width), m_height(height)
    {
    }

    void SetUp() override
    {
        ResetEngineStatics();
        engine.useSubApi(&api);
        ASSERT_EQ(engine.init(nullptr, false, m_width, m_height, 0, 0, false, 32, 1), 0);
        api.calls.clear();
    }

    LogCapture log;
    ErrorBoxes boxes;
    DriverOverride driver;
    RecordingSubApi api;
    CGfxEngine engine;

private:
    int m_width, m_height;
};

} // namespace gfxtest

// The engine's frame set-up at start-up: the clip covers the screen and the settings' texture
// corrections reach the engine's texel biases in their own order.
#include "app/StartupSteps.h"

#include "gfx/EngineTestSupport.h"
#include "services/Settings.h"

#include <gtest/gtest.h>

namespace {

class StartupSteps : public gfxtest::EngineFixture
{
protected:
    StartupSteps() : EngineFixture(640, 480) {}
    void TearDown() override
    {
        g_Settings = ProgramSettings();
        CGfxEngine::setTexelBiases(0, 0, 0, 0);
    }
};

} // namespace

TEST_F(StartupSteps, EngineFramesClipToTheScreenWithTheSettingsTextureCorrections)
{
    ASSERT_EQ(CGfxEngine::primary(), &engine);
    engine.setClipRect(10, 10, 20, 20, 0);
    // "ftu1Incr", "ftv1Incr", "ftu2Incr", "ftv2Incr": left u, top v, right u, bottom v.
    g_Settings.fTexCorrection[0] = 0.125f;
    g_Settings.fTexCorrection[1] = 0.25f;
    g_Settings.fTexCorrection[2] = 0.5f;
    g_Settings.fTexCorrection[3] = 0.75f;
    PrepareEngineForFrames();
    EXPECT_EQ(engine.clipRect().x, 0);
    EXPECT_EQ(engine.clipRect().y, 0);
    EXPECT_EQ(engine.clipRect().width, CGfxEngine::s_lScreenWidth);
    EXPECT_EQ(engine.clipRect().height, CGfxEngine::s_lScreenHeight);
    const float* bias = CGfxEngine::s_fTexelBias; // left u, right u, top v, bottom v
    EXPECT_FLOAT_EQ(bias[0], 0.125f);
    EXPECT_FLOAT_EQ(bias[1], 0.5f);
    EXPECT_FLOAT_EQ(bias[2], 0.25f);
    EXPECT_FLOAT_EQ(bias[3], 0.75f);
}

// The menu and game frames' drawing steps on the software back-end: what a frame draws is recorded
// and only reaches the screen, inside one scene that is then presented, when the frame ends.
#include "app/ServiceConnections.h"
#include "gfx/EngineTestSupport.h"
#include "services/FrameHooks.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class GfxFrameSteps : public gfxtest::EngineFixture
{
protected:
    GfxFrameSteps() : EngineFixture(64, 48, true) {}
    void SetUp() override
    {
        EngineFixture::SetUp();
        ConnectGfxFrameSteps();
    }
    void TearDown() override { ResetFrameHooks(); }

    uint32_t px(int x, int y) const { return gfxtest::Recorder()->frameBuffer().at(x, y) & 0xFFFFFF; }
    std::vector<gfxtest::GfxCall::Kind> sceneCalls() const
    {
        std::vector<gfxtest::GfxCall::Kind> kinds;
        for (const gfxtest::GfxCall& c : api.calls)
            if (c.kind == gfxtest::GfxCall::Begin || c.kind == gfxtest::GfxCall::End ||
                c.kind == gfxtest::GfxCall::Flush || c.kind == gfxtest::GfxCall::Draw)
                kinds.push_back(c.kind);
        return kinds;
    }
};

TEST_F(GfxFrameSteps, AFrameIsRecordedThenDrawnInOneSceneAndPresented)
{
    const FrameHooks::Gfx& gfx = GetFrameHooks().gfx;
    gfx.beginMenuFrame();
    EXPECT_TRUE(engine.isRecording());
    gfx.fillScreen(0xFF00FF00, 110);
    EXPECT_TRUE(sceneCalls().empty()) << "nothing reaches the device before the frame ends";

    gfx.endMenuFrame();
    EXPECT_FALSE(engine.isRecording());
    using K = gfxtest::GfxCall::Kind;
    EXPECT_EQ(sceneCalls(), (std::vector<K>{K::Begin, K::Draw, K::End, K::Flush}));
    EXPECT_EQ(px(0, 0), 0x00FF00u);
    EXPECT_EQ(px(63, 47), 0x00FF00u) << "the fill covers the screen";

    api.calls.clear();
    gfx.endMenuFrame();
    EXPECT_TRUE(sceneCalls().empty()) << "a frame that was not begun presents nothing";
}

// A game frame records what it draws (the fade's fill here) and replays it into one scene; the end
// of the frame's engine work presents it. Nothing reaches the device outside the scene.
TEST_F(GfxFrameSteps, AGameFrameDrawsInsideItsSceneAndIsPresentedAfterwards)
{
    const FrameHooks& h = GetFrameHooks();
    h.gfx.beginGameFrame();
    EXPECT_TRUE(engine.isRecording());
    h.gfx.beginGameFrame();
    EXPECT_TRUE(boxes.texts.empty()) << "a second begin keeps the open pipe";
    h.gfx.fillScreen(0xFF0000FF, 113);
    EXPECT_TRUE(sceneCalls().empty());
    h.gfx.endGameFrame();
    EXPECT_FALSE(engine.isRecording());
    h.view.endOfFrameEngineWork();
    using K = gfxtest::GfxCall::Kind;
    EXPECT_EQ(sceneCalls(), (std::vector<K>{K::Begin, K::Draw, K::End, K::Flush}));
    EXPECT_EQ(px(10, 10), 0x0000FFu);
    EXPECT_FALSE(log.contains("[E]")) << (log.lines.empty() ? "" : log.lines.front());

    api.calls.clear();
    h.gfx.endGameFrame();
    EXPECT_TRUE(sceneCalls().empty()) << "a frame that was not begun replays nothing";
}

TEST_F(GfxFrameSteps, TheIntroVideosGetTheirTextureUntilClosed)
{
    const FrameHooks::Gfx& gfx = GetFrameHooks().gfx;
    EXPECT_TRUE(gfx.openIntroVideoTarget());
    EXPECT_TRUE(gfx.openIntroVideoTarget()) << "a second open replaces the first texture";
    gfx.closeIntroVideoTarget();
    gfx.closeIntroVideoTarget();
}

} // namespace

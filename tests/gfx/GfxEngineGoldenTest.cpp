// Golden images of the engine on the software back-end: a scene replayed from the pipe equals the
// same scene drawn directly.
#include "EngineTestSupport.h"

#include <functional>

using gfxtest::EngineFixture;

namespace {

class GfxEngineGolden : public EngineFixture
{
protected:
    GfxEngineGolden() : EngineFixture(64, 64, true) {}
    void SetUp() override
    {
        EngineFixture::SetUp();
        engine.sceneBegin();
    }
    void TearDown() override { engine.sceneEnd(); }

    std::vector<uint32_t> frame() const
    {
        const auto& fb = gfxtest::Recorder()->frameBuffer();
        std::vector<uint32_t> out;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                out.push_back(fb.at(x, y) & 0x00FFFFFF);
        return out;
    }

    void clear()
    {
        engine.setDrawMode(7);
        engine.setColor(0xFF000000);
        engine.drawRect(nullptr, 0, 0, 63, 63);
    }
};

TEST_F(GfxEngineGolden, ReplayedSceneEqualsTheSceneDrawnDirectly)
{
    engine.gfxCachesCreate(1, CT_NORMAL, 64, 64);
    std::vector<uint16_t> pixels(12 * 8);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint16_t>(0x8000 | (i * 337) % 0x7FFF | 1);
    auto sprite = gfxtest::image16(12, 8, pixels, PGA_FORMAT16BIT | PGA_FORMAT1555);
    sprite->sHotX = -6;
    sprite->sHotY = -4;

    auto scene = [&](bool recorded) {
        engine.setDrawMode(110);
        engine.setColor(0xFF204060);
        engine.drawRect(nullptr, 2, 3, 30, 20);
        engine.setGradient(0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF);
        engine.drawRect(nullptr, 34, 2, 61, 25);
        engine.setColor(0xFFFFFF00);
        engine.setLineWidth(1);
        engine.drawFrame(5, 30, 40, 50);
        engine.drawLine(0, 63, 63, 28);
        engine.pushClipRect(10, 10, 30, 30, 0);
        engine.setDrawMode(0);
        engine.setColor(0xFFFFFFFF);
        // Outside the pipe the position is exact; recorded, the hot spot is added at recording.
        const int hx = recorded ? 0 : sprite->sHotX, hy = recorded ? 0 : sprite->sHotY;
        engine.drawPureGfx(sprite.get(), 20.0f + hx, 22.0f + hy);
        engine.popClipRect(0);
        engine.setDrawMode(111);
        engine.setColor(0xFF303030);
        engine.drawDisc(48, 48, 10, 4, 1.0f);
    };

    // Direct: the sprite must be cached and written before it can be drawn.
    engine.cachePureGfx(sprite.get());
    engine.gfxCachesUnlock();
    clear();
    scene(false);
    const auto direct = frame();

    engine.gfxCachesClear();
    clear();
    engine.beginPipe();
    scene(true);
    engine.endPipe();
    engine.finishFrame();
    const auto replayed = frame();

    int differing = 0, lit = 0;
    for (size_t i = 0; i < direct.size(); ++i) {
        differing += direct[i] != replayed[i];
        lit += direct[i] != 0;
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(lit, 1000); // the scene really drew something
    // The sprite's top-left pixel landed at (14, 18).
    EXPECT_EQ(replayed[18 * 64 + 14],
              platform::render::ToArgb(platform::render::PixelFormat::A1R5G5B5, pixels[0]) & 0xFFFFFF);
}

} // namespace

// A golden image of the spawner's marker effects on the software back-end: a rectangle and a frame
// at full colour, a line, a fading frame, a circle and a disc half way through their fade.
#include "units/EffectObjects.h"

#include "gfx/EngineTestSupport.h"
#include "gfx/GfxEngine.h"
#include "objects/Effects.h"
#include "objects/ObjectDrawHooks.h"
#include "objects/ObjectHooks.h"
#include "services/GameClock.h"
#include "support/GoldenImage.h"
#include "support/ObjectWorld.h"

#include "TestSourceDir.h"

#include <gtest/gtest.h>

using namespace km;

namespace {

constexpr int kSize = 64;

class EffectObjectsGolden : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        ObjectWorld::SetUp();
        gfxtest::ResetEngineStatics();
        engine.useSubApi(&api);
        ASSERT_EQ(engine.init(nullptr, false, kSize, kSize, 0, 0, false, 32, 1), 0);
        SetObjectDrawEngine(&engine);
        GetObjectHooks().shell.getView = [] { return ObjectViewRect{1000, 2000, kSize, kSize, 1.0f}; };
        InstallEffectObjects();
    }
    void TearDown() override
    {
        GetEffectRoutines() = EffectRoutines{};
        GetObjectHooks().shell.getView = nullptr;
        SetObjectDrawEngine(nullptr);
        engine.free();
        ObjectWorld::TearDown();
    }
    static uint32_t Pixel(int x, int y) { return gfxtest::Recorder()->frameBuffer().at(x, y) & 0x00FFFFFFu; }

    gfxtest::LogCapture log;
    gfxtest::ErrorBoxes boxes;
    gfxtest::DriverOverride driver{[] { return std::make_unique<gfxtest::FakeDriver>(); }};
    gfxtest::RecordingSubApi api;
    CGfxEngine engine;
};

TEST_F(EffectObjectsGolden, MarkersAtFullColourAndHalfWayThroughTheirFade)
{
    struct Marker
    {
        uint32_t word;
        int32_t x, y;
        int16_t kind;
    };
    // Map points are the view's origin (1000, 2000) plus the pixel.
    const Marker markers[] = {
        {750u << 16 | 3u << 8 | 12u, 1010, 2010, OTAO_RECT},    // yellow square of 12
        {750u << 16 | 5u << 8 | 12u, 1030, 2010, OTAO_FRAME},   // cyan outline of 12
        {1060u << 18 | 2030u << 4 | 0u, 1004, 2030, OTAO_LINE}, // red line to (60, 30)
        {2060u << 16 | 1060u, 1040, 2040, OTAO_FADINGFRAME},    // white frame to (60, 60)
        {8u << 18 | 1u << 4 | 0u, 1012, 2050, OTAO_CIRCLE},     // green circle of 8
        {6u << 18 | 2u << 4 | 1u, 1028, 2050, OTAO_CIRCLE},     // blue disc of 6
    };
    std::vector<_OBJECT*> made;
    for (const Marker& m : markers) {
        ASSERT_TRUE(AddOtao(m.word, m.x, m.y, m.kind));
        made.push_back(gLastEffect);
    }
    g_lFrameTicks = 375;
    engine.sceneBegin();
    engine.setDrawMode(7);
    engine.setColor(0xFF000000);
    engine.drawRect(nullptr, 0, 0, kSize - 1, kSize - 1);
    for (_OBJECT* e : made)
        e->pfnDraw(e);
    engine.sceneEnd();
    EXPECT_TRUE(testsupport::MatchesGolden(testsupport::EncodeRuns(kSize, kSize, Pixel),
                                           std::string(KM_TEST_SOURCE_DIR) + "/golden/effect_markers.txt"));
}

} // namespace

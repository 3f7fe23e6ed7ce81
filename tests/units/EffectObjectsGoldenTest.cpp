// Golden images of the spawner's effects on the software back-end: the markers (a rectangle and a
// frame at full colour, a line, a fading frame, a circle and a disc half way through their fade),
// and the shaped ones part way through their lives (a spark, a smoke particle, a little explosion, a
// shock wave) beside a rising text box.
#include "units/EffectObjects.h"

#include "gfx/EngineTestSupport.h"
#include "gfx/Font.h"
#include "gfx/G3DMeshSet.h"
#include "gfx/GfxDrawUtils.h"
#include "gfx/GfxEngine.h"
#include "gfx/GfxSet.h"
#include "gfx/NamedRef.h"
#include "gfx/ResPtrList.h"
#include "kmgen_lib/ProjectRand.h"
#include "objects/effects/Effects.h"
#include "objects/effects/ObjectDrawHooks.h"
#include "objects/store/ObjectHooks.h"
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

// A shape set of square frames in tenths of a pixel, the half side growing from first to last.
std::unique_ptr<CG3DMeshSet> Squares(int frames, float first, float last)
{
    auto set = std::make_unique<CG3DMeshSet>();
    for (int k = 0; k < frames; ++k) {
        const float h = frames > 1
                            ? first + (last - first) * static_cast<float>(k) / static_cast<float>(frames - 1)
                            : first;
        std::vector<G3DVertex> corners = {
            {-h, -h, 0, 0, 0, 0}, {h, -h, 0, 1, 0, 0}, {h, h, 0, 1, 1, 0}, {-h, h, 0, 0, 1, 0}};
        // Two triangles as the mesh reader gives them (its winding reversed); the set merges them.
        set->addMesh(std::move(corners), {0, 2, 1, 0, 3, 2, -1}, false);
    }
    return set;
}

class ShapedEffectsGolden : public EffectObjectsGolden
{
protected:
    void SetUp() override
    {
        EffectObjectsGolden::SetUp();
        engine.gfxCachesCreate(2, CT_NORMAL, 64, 64);
        glyph = gfxtest::solidImage(3, 5, 0xFFFF);
        for (int c = 'A'; c <= 'z'; ++c)
            glyphs[c] = glyph.get();
        font.computeMetrics(glyphs);
        engine.cachePureGfx(glyph.get());
        engine.gfxCachesUnlock();
        GfxDrawUtils().systemFont = &font;
        gResG3D.add("G3D_spark", Squares(10, 10, 30).release(), 0);
        gResG3D.add("Gen_SmokeStatic", Squares(32, 20, 80).release(), 0);
        gResG3D.add("fx_shockwave01", Squares(33, 20, 120).release(), 0);
        gResG3D.add("Gen_rect10x10", Squares(1, 5, 5).release(), 0);
        // The explosion's frames: red, orange and yellow squares fitted to the mesh, in the texture
        // caches as the game's are once drawn.
        auto* frames = new CGfxSet();
        for (const uint16_t pixel : {uint16_t{0xFC00}, uint16_t{0xFE00}, uint16_t{0xFFE0}}) {
            PureGfx* frame = gfxtest::solidImage(8, 8, pixel).release();
            frames->set(frames->size(), frame);
            engine.cachePureGfx(frame);
        }
        engine.gfxCachesUnlock();
        gResGfx.add("WAD_LittleExplosion", frames, 0);
        gGfxRefs.resetAll();
        gG3DRefs.resetAll();
        DrawSeedRand(1);
    }
    void TearDown() override
    {
        GfxDrawUtils().systemFont = nullptr;
        gGfxRefs.resetAll();
        gG3DRefs.resetAll();
        gResG3D.clear();
        gResGfx.clear();
        EffectObjectsGolden::TearDown();
    }

    gfxtest::ImagePtr glyph;
    PureGfx* glyphs[256] = {};
    km::CFont font;
};

TEST_F(ShapedEffectsGolden, SparkSmokeExplosionShockWaveAndTextPartWayThroughTheirLives)
{
    struct Shaped
    {
        uint32_t word;
        int32_t x, y;
        int16_t kind;
        int32_t ageMs;
    };
    // Map points are the view's origin (1000, 2000) plus the pixel.
    const Shaped effects[] = {
        {100u << 16 | 0u, 1032, 2032, OTAO_SHOCKWAVE, 350}, // a white ring a third grown
        {3u, 1012, 2012, OTAO_SPARK, 100},                  // a dim spark on its third frame
        {100u << 16 | 3u, 1050, 2014, OTAO_SMOKE, 300},     // grey smoke fading
        {10u << 16, 1016, 2048, OTAO_LITTLEEXPLOSION, 500}, // a fireball about half through
    };
    std::vector<_OBJECT*> made;
    for (const Shaped& e : effects) {
        ASSERT_TRUE(AddOtao(e.word, e.x, e.y, e.kind));
        made.push_back(gLastEffect);
    }
    ASSERT_TRUE(AddOtaoText("HIT", 1040, 2050));
    _OBJECT* text = gLastEffect;
    // Their ages, lived through frames that are not kept.
    for (size_t i = 0; i < made.size(); ++i) {
        g_lFrameTicks = effects[i].ageMs;
        engine.resetPipe();
        engine.beginPipe();
        made[i]->pfnDraw(made[i]);
        engine.endPipe();
    }
    g_lFrameTicks = 500;
    engine.resetPipe();
    engine.beginPipe();
    text->pfnDraw(text);
    engine.endPipe();
    // The kept frame: shapes upload while the pipe records them and are drawn when it plays.
    g_lFrameTicks = 16;
    engine.resetPipe();
    engine.sceneBegin();
    engine.setDrawMode(7);
    engine.setColor(0xFF000000);
    engine.drawRect(nullptr, 0, 0, kSize - 1, kSize - 1);
    engine.beginPipe();
    for (_OBJECT* e : made) {
        e->pfnDraw(e);
        EXPECT_FALSE(e->bDeleteMark);
    }
    text->pfnDraw(text);
    engine.endPipe();
    engine.replayPipe();
    engine.sceneEnd();
    EXPECT_TRUE(testsupport::MatchesGolden(testsupport::EncodeRuns(kSize, kSize, Pixel),
                                           std::string(KM_TEST_SOURCE_DIR) + "/golden/effect_shapes.txt"));
}

} // namespace

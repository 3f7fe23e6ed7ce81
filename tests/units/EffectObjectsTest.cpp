// Effect objects into the engine's recorded pipe: the built-in kinds' timing, fading and ends, and
// the effect types' clock, loop, colour and scale keys and the following of their parent.
#include "units/EffectObjects.h"

#include "gfx/EngineTestSupport.h"
#include "gfx/GfxEngine.h"
#include "gfx/GfxMapShape.h"
#include "gfx/GfxSet.h"
#include "gfx/NamedRef.h"
#include "gfx/ResPtrList.h"
#include "kmgen_lib/geometry.h"
#include "objects/effects/Effects.h"
#include "objects/effects/ObjectDrawHooks.h"
#include "services/CommandLineSettings.h"
#include "services/GameClock.h"
#include "support/ObjectWorld.h"
#include "support/PipeOps.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace km;

namespace effecttest {

// A mesh that is always uploaded: the engine records it without a device.
class FlatMesh : public GfxMapShape
{
public:
    FlatMesh() { fRadius = 100.0f; }
    bool checkRefs() override { return true; }
    bool build(bool, int16_t) override { return true; }
};

// A named shape list of n meshes in the graphics list.
class Shapes : public CResource, public GfxShapeList
{
public:
    explicit Shapes(int n)
    {
        for (int i = 0; i < n; ++i)
            meshes.push_back(std::make_unique<FlatMesh>());
    }
    int32_t shapeCount() const override { return static_cast<int32_t>(meshes.size()); }
    GfxMapShape* shapeAt(int32_t index) override { return meshes[static_cast<size_t>(index)].get(); }
    std::vector<std::unique_ptr<FlatMesh>> meshes;
};

class MeshResource : public CResource, public FlatMesh
{
};

} // namespace effecttest

namespace {

using effecttest::Shapes;

using namespace testsupport::pipeop;
constexpr int16_t kShapeScale = 21, kShapeViewRect = 16;

class EffectObjects : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        ObjectWorld::SetUp();
        gfxtest::ResetEngineStatics();
        ASSERT_EQ(engine.init(nullptr, false, 1024, 768, 0, 0, false, 32, 1), 0);
        SetObjectDrawEngine(&engine);
        GetObjectHooks().shell.getView = [] { return ObjectViewRect{100, 200, 1024, 768, 1.0f}; };
        for (const char* name :
             {"Gen_SmokeTurning1", "Gen_SmokeTurning2", "Gen_SmokeTurning3", "Gen_SmokeStatic",
              "Gen_BurnParticle", "G3D_spark", "Gen_WhiteCircle_Smooth"})
            gResGfx.add(name, new Shapes(32), 0);
        gResGfx.add("fx_shockwave01", new Shapes(33), 0);
        gResGfx.add("Gen_rect10x10", new effecttest::MeshResource(), 0);
        auto* frames = new CGfxSet();
        for (int i = 0; i < 8; ++i)
            frames->set(i, pureGfx_create8Bit(2, 2));
        gResGfx.add("WAD_BigExplosion", frames, 0);
        gGfxRefs.resetAll();
        InstallEffectObjects();
        g_lFrameTicks = 0;
    }
    void TearDown() override
    {
        GetCommandLine().lDedicated = 0;
        GetEffectRoutines() = EffectRoutines{};
        GetObjectHooks().shell.getView = nullptr;
        SetObjectDrawEngine(nullptr);
        engine.resetPipe();
        engine.free();
        ObjectWorld::TearDown();
        gGfxRefs.resetAll();
        gResGfx.clear();
    }
    // One drawn frame of ms: the effect's draw routine into a fresh pipe.
    void frame(_OBJECT* e, int32_t ms)
    {
        g_lFrameTicks = ms;
        engine.resetPipe();
        engine.beginPipe();
        e->pfnDraw(e);
        engine.endPipe();
    }
    std::vector<const GfxCommand*> recorded(int16_t opcode) const
    {
        std::vector<const GfxCommand*> found;
        for (const GfxCommand* c : engine.commands())
            if (c->sOpcode == opcode)
                found.push_back(c);
        return found;
    }
    bool drew(int16_t opcode) const { return !recorded(opcode).empty(); }
    uint32_t lastColour() const { return engine.color(0); }
    _OBJECT* spawn(uint32_t word, int32_t x, int32_t y, int16_t kind)
    {
        EXPECT_TRUE(AddOtao(word, x, y, kind));
        EXPECT_NE(gLastEffect, nullptr);
        return gLastEffect;
    }
    // Frames of ms until the effect marks itself; the number of frames drawn with the opcode.
    int drawnUntilEnd(_OBJECT* e, int32_t ms, int16_t opcode, int limit = 1000)
    {
        int drawn = 0;
        for (int i = 0; i < limit && !e->bDeleteMark; ++i) {
            frame(e, ms);
            drawn += drew(opcode) ? 1 : 0;
        }
        return drawn;
    }

    gfxtest::LogCapture log;
    gfxtest::ErrorBoxes boxes;
    gfxtest::DriverOverride driver{[] { return platform::render::MakeNullDriver(); }};
    CGfxEngine engine;
};

TEST_F(EffectObjects, BuiltInKindsGetTheirDrawRoutineAndNoProcessRoutine)
{
    struct Case
    {
        int16_t kind;
        ObjectRoutine draw;
    };
    const Case cases[] = {{OTAO_SPARK, DrawOtaoSpark},
                          {OTAO_RECT, DrawOtaoRect},
                          {OTAO_FADINGFRAME, DrawOtaoFadingFrame},
                          {OTAO_FRAME, DrawOtaoFrame},
                          {OTAO_LINE, DrawOtaoLine},
                          {OTAO_SMOKE, DrawOtaoParticle},
                          {OTAO_BIGEXPLOSION, DrawOtaoExplosion},
                          {OTAO_WHITECIRCLE, DrawOtaoParticle},
                          {OTAO_DIRSPARK, DrawOtaoSpark},
                          {OTAO_LITTLEEXPLOSION, DrawOtaoExplosion},
                          {OTAO_CIRCLE, DrawOtaoCircle},
                          {OTAO_SHOCKWAVE, DrawOtaoParticle}};
    for (const Case& c : cases) {
        _OBJECT* e = spawn(0, 300, 300, c.kind);
        ASSERT_NE(e, nullptr) << c.kind;
        EXPECT_EQ(e->pfnDraw, c.draw) << c.kind;
        EXPECT_EQ(e->pfnProcess, nullptr) << c.kind;
    }
    ASSERT_TRUE(AddOtaoText("hit", 10, 10));
    EXPECT_EQ(gLastEffect->pfnDraw, DrawOtaoText);
}

// Rectangles and frames end with their duration; a duration of 0 draws once (the rectangle first,
// the frame marks first and still draws).
TEST_F(EffectObjects, MarkerSquaresDrawUntilTheirDurationAndOnceWithNone)
{
    struct Case
    {
        int16_t kind;
        uint32_t duration;
        int16_t opcode;
        int frames;
    };
    const Case cases[] = {{OTAO_RECT, 0, kRect, 1},
                          {OTAO_FRAME, 0, kFrame, 1},
                          {OTAO_RECT, 750, kRect, 8},
                          {OTAO_FRAME, 250, kFrame, 3}};
    for (const Case& c : cases) {
        // Side 9 at (300, 300), colour index 1 (green).
        _OBJECT* e = spawn(c.duration << 16 | 1u << 8 | 9u, 300, 300, c.kind);
        EXPECT_EQ(drawnUntilEnd(e, 100, c.opcode), c.frames) << c.kind << " " << c.duration;
        EXPECT_TRUE(e->bDeleteMark);
        const auto squares = recorded(c.opcode);
        ASSERT_EQ(squares.size(), 1u);
        // Centred on the point, seen from the view at (100, 200).
        EXPECT_EQ(squares[0]->x, 300 - 4 - 100);
        EXPECT_EQ(squares[0]->y, 300 - 4 - 200);
        EXPECT_EQ(squares[0]->width, 9);
        EXPECT_EQ(lastColour(), 0xff00ff00u);
    }
}

// Lines, fading frames and circles fade from their colour to their end colour over 750 ms and are
// drawn a last time on the frame the clock runs out.
TEST_F(EffectObjects, FadingMarkersFadeOver750MsAndDrawOnceMore)
{
    struct Case
    {
        int16_t kind;
        uint32_t word;
        int16_t opcode;
    };
    // Line to (400, 500) in colour 1; frame to (340, 350); circle of radius 20, filled and not.
    const Case cases[] = {{OTAO_LINE, 400u << 18 | 500u << 4 | 1u, kLine},
                          {OTAO_FADINGFRAME, 350u << 16 | 340u, kFrame},
                          {OTAO_CIRCLE, 20u << 18 | 1u << 4 | 1u, kDisc},
                          {OTAO_CIRCLE, 20u << 18 | 1u << 4 | 0u, kCircle}};
    for (const Case& c : cases) {
        _OBJECT* e = spawn(c.word, 300, 300, c.kind);
        const uint32_t from = e->otao.clrStart;
        frame(e, 375);
        EXPECT_TRUE(drew(c.opcode)) << c.kind;
        EXPECT_FALSE(e->bDeleteMark);
        EXPECT_EQ(lastColour(), EaseColor(0, from, e->otao.clrEnd, 0.5f)) << c.kind;
        frame(e, 375);
        EXPECT_TRUE(drew(c.opcode)) << "drawn once more as the clock runs out";
        EXPECT_TRUE(e->bDeleteMark);
        EXPECT_EQ(lastColour(), e->otao.clrEnd);
        EXPECT_EQ(e->sHeightDrawOffset, 2048);
    }
    _OBJECT* line = spawn(400u << 18 | 500u << 4 | 1u, 300, 300, OTAO_LINE);
    frame(line, 10);
    const auto l = recorded(kLine);
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0]->x + l[0]->width, 400 - 100);
    EXPECT_EQ(l[0]->y + l[0]->height, 500 - 200);
}

// A text box rises 30 units a second, ends after 2.5 s and frees its text once.
TEST_F(EffectObjects, TextRisesAndEndsAfterTwoAndAHalfSeconds)
{
    ASSERT_TRUE(AddOtaoText("-25", 300, 600));
    _OBJECT* e = gLastEffect;
    int frames = 0;
    while (!e->bDeleteMark && frames < 100) {
        frame(e, 100);
        ++frames;
    }
    EXPECT_EQ(frames, 25);
    EXPECT_EQ(e->otao.pText, nullptr);
    EXPECT_NEAR(e->fY, 600.0f - 75.0f, 1e-3);
    // The record's release frees nothing twice (the sanitizers watch).
    FreeFxList(e);
}

// A particle plays its frames once over their time; without a counter it ends undrawn; a one-shot
// particle is drawn once after its delay.
TEST_F(EffectObjects, ParticlesLiveForTheirFramesAndOneShotsForOneFrame)
{
    _OBJECT* smoke = spawn(150u << 16 | 0u, 300, 300, OTAO_SMOKE);
    // 32 frames at 46 ms: 1472 ms, drawn while the clock has not passed them.
    EXPECT_EQ(drawnUntilEnd(smoke, 46, kShape), 33);

    _OBJECT* bare = spawn(150u << 16 | 0u, 300, 300, OTAO_SMOKE);
    bare->otao.animCounter = CAnimCounter{};
    frame(bare, 20);
    EXPECT_TRUE(bare->bDeleteMark);
    EXPECT_FALSE(drew(kShape));

    _OBJECT* once = spawn(150u << 16 | 0u, 300, 300, OTAO_SMOKE);
    once->otao.sCounters[0] = 1;
    once->otao.timer1.period = 300;
    frame(once, 100);
    frame(once, 100);
    frame(once, 100);
    EXPECT_FALSE(drew(kShape)) << "waiting for its delay";
    EXPECT_EQ(drawnUntilEnd(once, 100, kShape), 1);
}

// An explosion waits out its delay undrawn, then plays its frames over 1000-1999 ms, reaching the
// last frame just before the end.
TEST_F(EffectObjects, ExplosionWaitsThenPlaysAllItsFrames)
{
    for (int run = 0; run < 5; ++run) {
        _OBJECT* e = spawn(30u << 16 | 200u, 300, 300, OTAO_BIGEXPLOSION);
        const int16_t duration = e->sSubState;
        EXPECT_GE(duration, 1000);
        EXPECT_LE(duration, 1999);
        EXPECT_EQ(e->otao.sScale, 7) << "the last of eight frames";
        frame(e, 100);
        frame(e, 100);
        EXPECT_FALSE(drew(kShape)) << "still waiting";
        const auto* frames = static_cast<const CGfxSet*>(e->otao.pSprites);
        const PureGfx* last = nullptr;
        int drawn = 0;
        while (!e->bDeleteMark && drawn < 3000) {
            frame(e, 1);
            drawn += drew(kShape) ? 1 : 0;
            for (const GfxCommand* c : recorded(kShapeViewRect))
                if (c->pB)
                    last = static_cast<const PureGfx*>(c->pB);
        }
        EXPECT_EQ(drawn, duration - 1);
        EXPECT_EQ(last, frames->get(7));
        EXPECT_EQ(engine.pipeMark(0) - engine.pipeMark(1), 10);
    }
}

// On a dedicated server the spawner makes nothing and the routines draw nothing.
TEST_F(EffectObjects, ADedicatedServerMakesAndDrawsNoEffect)
{
    _OBJECT* rect = spawn(750u << 16 | 9u, 300, 300, OTAO_RECT);
    GetCommandLine().lDedicated = 1;
    EXPECT_FALSE(AddOtao(0, 300, 300, OTAO_SPARK));
    EXPECT_FALSE(AddOtaoText("x", 300, 300));
    frame(rect, 10);
    EXPECT_FALSE(drew(kRect));
}

class EffectTypes : public EffectObjects
{
protected:
    // An effect type object of duration ms with one shape list of four shapes.
    _OBJECT* effect(int32_t duration, int16_t mode = 0)
    {
        _OBJECT* e = NewMain(0, objtest::ROW_UNIT, 400.0f, 500.0f);
        e->pfnProcess = ProcessOtaoEffect;
        e->pfnDraw = DrawOtaoEffect;
        e->sState = 1;
        e->fFogFade = 1.0f;
        _OTAO& o = e->otao;
        o.pShapes = &shapes;
        o.lLifetime = duration;
        o.sAttachMode = mode;
        o.animCounter.set(0, 3, static_cast<int16_t>(std::max(duration / 4, 1)), 0, false);
        return e;
    }
    // One tick and one drawn frame of ms.
    void step(_OBJECT* e, int32_t ms)
    {
        g_lFrameTicks = ms;
        e->pfnProcess(e);
        if (!e->bDeleteMark)
            frame(e, ms);
    }
    float lastScale() const
    {
        const auto s = recorded(kShapeScale);
        if (s.size() < 2)
            return -1.0f;
        float f = 0;
        std::memcpy(&f, &s[s.size() - 2]->lA, sizeof f);
        return f;
    }
    Shapes shapes{4};
};

TEST_F(EffectTypes, ADurationOfZeroShowsOneFrameAndEnds)
{
    _OBJECT* e = effect(0);
    step(e, 20);
    EXPECT_TRUE(drew(kShape));
    step(e, 20);
    EXPECT_TRUE(e->bDeleteMark);
}

TEST_F(EffectTypes, ALoopRestartsAtTheRemainder)
{
    _OBJECT* e = effect(1000);
    e->otao.cLoop = 1;
    step(e, 0);
    e->lEffectTime = 1250;
    g_lFrameTicks = 0;
    ProcessOtaoEffect(e);
    EXPECT_FLOAT_EQ(e->fProgress, 1.25f);
    frame(e, 0);
    EXPECT_FALSE(e->bDeleteMark);
    EXPECT_EQ(e->lEffectTime, 250);
    e->otao.cLoop = 0;
    e->lEffectTime = 1250;
    step(e, 0);
    EXPECT_TRUE(e->bDeleteMark) << "without the loop it ends";
}

// Colour keys by count and mode, and scale by t without keys.
TEST_F(EffectTypes, ColourAndScaleKeys)
{
    struct Case
    {
        uint8_t keys, mode;
        float mid;
        uint32_t expected;
    };
    // Keys: red, green, blue; at t = 0.25.
    const Case cases[] = {{1, 0, 0.5f, 0xffff0000u},
                          {2, 0, 0.5f, EaseColor(0, 0xffff0000u, 0xff00ff00u, 0.25f)},
                          {3, 0, 0.5f, EaseColor(0, 0xffff0000u, 0xff00ff00u, 0.5f)},
                          {3, 0, 0.0f, EaseColor(0, 0xff00ff00u, 0xff0000ffu, 0.25f)},
                          {3, 0, 1.0f, EaseColor(0, 0xffff0000u, 0xff00ff00u, 0.25f)},
                          {3, 2, 0.5f, 0x01000000u},
                          {0, 0, 0.5f, 0x01000000u}};
    for (const Case& c : cases) {
        _OBJECT* e = effect(1000);
        _OTAO& o = e->otao;
        o.clrStart = 0xffff0000u, o.clrEnd = 0xff00ff00u, o.clrMid = 0xff0000ffu;
        o.bColorCount = c.keys, o.bColorFlag = c.mode, o.fColorMidPoint = c.mid;
        step(e, 0);
        e->lEffectTime = 250;
        step(e, 0);
        EXPECT_EQ(lastColour(), c.expected)
            << int(c.keys) << " keys, mode " << int(c.mode) << ", middle " << c.mid;
        EXPECT_FLOAT_EQ(lastScale(), 0.25f) << "no scale keys: the scale is t";
    }
}

// Attached effects follow the parent; modes 4 and 5 stay on the ground; an inactive parent hides
// the effect but it keeps following; a parent gone ends it.
TEST_F(EffectTypes, AttachedEffectsFollowTheirParent)
{
    _OBJECT* flyer = NewMain(1, objtest::ROW_UNIT, 400.0f, 500.0f);
    flyer->fHeight = 80.0f;
    flyer->fFogFade = 1.0f;
    for (int16_t mode : {1, 4, 5}) {
        _OBJECT* e = effect(100000, mode);
        e->hParent.set(flyer);
        e->fHeight = 80.0f;
        e->otao.fParentX = 400.0f, e->otao.fParentY = 500.0f, e->otao.fParentZ = 80.0f;
        flyer->fX = 430.0f;
        flyer->fHeight = 90.0f;
        step(e, 20);
        EXPECT_FLOAT_EQ(e->fX, 430.0f) << mode;
        EXPECT_FLOAT_EQ(e->fHeight, mode == 1 ? 90.0f : 0.0f) << mode;
        EXPECT_TRUE(drew(kShape)) << mode;
        flyer->lAttrs3 |= ATTR3_INACTIVE;
        flyer->fX = 460.0f;
        step(e, 20);
        EXPECT_FALSE(drew(kShape)) << "an inactive parent hides it";
        EXPECT_FLOAT_EQ(e->fX, 460.0f) << "but it follows on";
        flyer->lAttrs3 &= ~ATTR3_INACTIVE;
        flyer->fX = 400.0f;
        flyer->fHeight = 80.0f;
    }
    _OBJECT* orphan = effect(1000, 2);
    step(orphan, 20);
    EXPECT_TRUE(orphan->bDeleteMark) << "an attached effect without a parent ends";
}

// An attached effect sits at the attachment point its parent's type names (column 383): the
// offsets the parent's anim state gives that channel, turned with the parent's direction.
TEST_F(EffectTypes, AnAttachedEffectSitsAtItsParentsAttachmentPoint)
{
    extraCells[objtest::ROW_UNIT][383] = ItemDbValue::Int(1);
    rewriteTypes();
    _OBJECT* parent = NewMain(1, objtest::ROW_UNIT, 400.0f, 500.0f);
    parent->fFogFade = 1.0f;
    parent->sDDir = 8;
    const auto drawnAt = [&](float side, float forward, float height) {
        parent->fChanX[0] = parent->fChanY[0] = parent->fChanZ[0] = 99.0f; // point 0 is not asked for
        parent->fChanX[1] = side, parent->fChanY[1] = forward, parent->fChanZ[1] = height;
        _OBJECT* e = effect(100000, 2);
        e->hParent.set(parent);
        e->otao.fParentX = 400.0f, e->otao.fParentY = 500.0f;
        step(e, 20);
        const auto shapes = recorded(kShape);
        EXPECT_EQ(shapes.size(), 1u);
        return shapes.empty() ? std::pair{0, 0} : std::pair{int{shapes[0]->x}, int{shapes[0]->y}};
    };
    const auto origin = drawnAt(0.0f, 0.0f, 0.0f);
    const auto attached = drawnAt(4.0f, 10.0f, 11.76f);
    const float dx = 10.0f * GetDir32Sin(8) + 4.0f * GetDir32Sin(16);
    const float dy = (10.0f * GetDir32Cos(8) + 4.0f * GetDir32Cos(16)) / 2.0f - 10.0f;
    EXPECT_NEAR(attached.first - origin.first, dx, 1.0f);
    EXPECT_NEAR(attached.second - origin.second, dy, 1.0f);
}

} // namespace

// The engine's draw state: scale and grow flags, angles, the clip rectangle, line width, draw
// effects, draw modes, the state stack, scenes and the primary-object rule.
#include "EngineTestSupport.h"
#include "kmgen_lib/_exception.h"

#include <cmath>

using gfxtest::EngineFixture;
using gfxtest::GfxCall;

namespace {

// Drives the fixture's engine through its setters, pushes and pops, then compares the getters with
// expected values and the calls recorded in api with the expected device traffic. The table loops
// first bring the engine to a known state, so a refused or ignored setting shows as the old value.
// Draw mode, shared flags, debug switches and screen width are static and outlive one engine, so a
// test that turns on a debug switch has to turn it off again.
class GfxEngineState : public EngineFixture
{
};

TEST_F(GfxEngineState, ScaleAndGrowFlagsFollowTheLastSetter)
{
    const struct
    {
        const char* what;
        bool scale;
        float x, y;
        int32_t gx, gy;
        float wantX, wantY;
        int32_t wantGx, wantGy;
        uint32_t wantFlags;
    } cases[] = {
        {"scale 2, -1 means 2, 2", true, 2.0f, -1.0f, 0, 0, 2, 2, 0, 0, CGfxEngine::F_SCALE},
        {"scale 1, 1 is no scale", true, 1.0f, 1.0f, 0, 0, 1, 1, 0, 0, 0},
        {"grow 5, 0x10000 means 5, 5", false, 0, 0, 5, 0x10000, 1, 1, 5, 5, CGfxEngine::F_GROW},
        {"grow 0, 0 is no grow", false, 0, 0, 0, 0, 1, 1, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Non-neutral values first and neutral ones after them: each case starts from scale 1,
        // grow 0 and neither flag, whatever the previous row left.
        engine.setScale(3, 3);
        engine.setGrow(7, 7); // the grow flag is set, the scale flag cleared
        engine.setScale(1, 1);
        engine.setGrow(0, 0);
        // A missing second value is filled from the first: (2, -1) gives 2, 2 and (5, 0x10000)
        // gives 5, 5. The grow marker lies outside the 16-bit range, which leaves -1 free as a
        // grow value.
        if (c.scale)
            engine.setScale(c.x, c.y);
        else
            engine.setGrow(c.gx, c.gy);
        EXPECT_EQ(engine.flags() & (CGfxEngine::F_SCALE | CGfxEngine::F_GROW), c.wantFlags);
        EXPECT_EQ(engine.scaleX(), c.wantX);
        EXPECT_EQ(engine.scaleY(), c.wantY);
        EXPECT_EQ(engine.growX(), c.wantGx);
        EXPECT_EQ(engine.growY(), c.wantGy);
    }
    // Both values stay stored; only the flag of the last setter is on.
    engine.setScale(2, 2);
    engine.setGrow(3, 3);
    EXPECT_EQ(engine.flags() & (CGfxEngine::F_SCALE | CGfxEngine::F_GROW), CGfxEngine::F_GROW);
    EXPECT_EQ(engine.scaleX(), 2.0f);
    engine.setScale(2, 2);
    EXPECT_EQ(engine.flags() & (CGfxEngine::F_SCALE | CGfxEngine::F_GROW), CGfxEngine::F_SCALE);
}

TEST_F(GfxEngineState, ShapeRotationIsReducedToOneTurn)
{
    // Negative angles come back positive (-90 + 360 = 270), several turns are removed at once (720
    // and -720 give 0) and fractions survive (359.5).
    const struct
    {
        float in, want;
    } cases[] = {{-90, 270}, {720, 0}, {-360, 0}, {359.5f, 359.5f}, {400, 40}, {-720, 0}, {0, 0}};
    for (const auto& c : cases) {
        engine.setShapeRotation(c.in, c.in);
        EXPECT_EQ(engine.shapeRotationA(), c.want) << c.in;
        EXPECT_EQ(engine.shapeRotationB(), c.want) << c.in;
    }
}

TEST_F(GfxEngineState, ClipRectangleIsClampedToTheScreen)
{
    // Cutting the left edge moves x to 0 and shortens the width, so -10 with width 50 becomes 0
    // with 40. On the right, 790 + 50 passes 800 and leaves 10, unless bit 0x40000000 keeps the
    // 50. That bit does not rescue an empty rectangle, nor one whose x + width exceeds 32 bits.
    const struct
    {
        int32_t x, y, w, h, flags;
        bool ok;
        int32_t wx, wy, ww, wh;
    } cases[] = {
        {-10, -10, 50, 50, 0, true, 0, 0, 40, 40},
        {790, 0, 50, 50, 0, true, 790, 0, 10, 50},
        {790, 0, 50, 50, 0x40000000, true, 790, 0, 50, 50},
        {0, 590, 30, 30, 0, true, 0, 590, 30, 10},
        {800, 0, 50, 50, 0, false, 5, 6, 7, 8}, // width ends up 0
        {-60, 0, 50, 50, 0, false, 5, 6, 7, 8}, // nothing left on the left
        {10, 10, 0, 10, 0x40000000, false, 5, 6, 7, 8},
        {INT32_MAX, 0, INT32_MAX, 5, 0x40000000, false, 5, 6, 7, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.x << "," << c.y << "," << c.w << "," << c.h << " flags " << c.flags);
        // A refused call must leave exactly these four distinct values in place. The viewport call
        // made here is dropped before the tested call is counted.
        ASSERT_TRUE(engine.setClipRect(5, 6, 7, 8, 0));
        api.calls.clear();
        EXPECT_EQ(engine.setClipRect(c.x, c.y, c.w, c.h, c.flags), c.ok);
        const auto& r = engine.clipRect();
        EXPECT_EQ(r.x, c.wx);
        EXPECT_EQ(r.y, c.wy);
        EXPECT_EQ(r.width, c.ww);
        EXPECT_EQ(r.height, c.wh);
        // The right and bottom edges are inclusive: x 790 with width 10 ends at 799.
        EXPECT_EQ(r.right, c.wx + c.ww - 1);
        EXPECT_EQ(r.bottom, c.wy + c.wh - 1);
        // A refused rectangle does not touch the device either.
        EXPECT_EQ(api.count(GfxCall::Viewport), c.ok ? 1 : 0);
    }
}

TEST_F(GfxEngineState, ClipRectangleSetsTheViewportAndAPixelProjection)
{
    ASSERT_TRUE(engine.setClipRect(100, 50, 200, 100, 0));
    ASSERT_EQ(api.calls.size(), 1u);
    EXPECT_EQ(api.calls[0].text(), "viewport 100 50 200 100");
    // A unit square at (100, 50) scaled to 200 x 100 covers exactly the viewport: device (-1, 1)-(1, -1).
    const auto& m = g_pDevice->transform(platform::render::TransformKind::Projection);
    // Treats the point as a row vector, with the translation in m[12] and m[13]. For this
    // rectangle the x scale is 2 / 200 = 0.01 with offset -2, so 100 maps to -1 and 300 to 1; y
    // has -0.02 and 2, which turns it upside down.
    auto project = [&](float x, float y) {
        return std::pair<float, float>{x * m[0] + y * m[4] + m[12], x * m[1] + y * m[5] + m[13]};
    };
    EXPECT_FLOAT_EQ(project(100, 50).first, -1);
    EXPECT_FLOAT_EQ(project(100, 50).second, 1);
    EXPECT_FLOAT_EQ(project(300, 150).first, 1);
    EXPECT_FLOAT_EQ(project(300, 150).second, -1);
}

TEST_F(GfxEngineState, LineWidthIsAtLeastOneButThePipeKeepsTheValueGiven)
{
    engine.setLineWidth(0);
    EXPECT_EQ(engine.lineWidth(), 1);
    engine.setLineWidth(-5);
    EXPECT_EQ(engine.lineWidth(), 1);
    engine.setLineWidth(4);
    EXPECT_EQ(engine.lineWidth(), 4);

    // With the pipe open the setter acts at once and also records. The command holds the raw 0, so
    // the clamp has to run again on replay.
    engine.beginPipe();
    engine.setLineWidth(0);
    EXPECT_EQ(engine.lineWidth(), 1); // applied at once, clamped
    ASSERT_EQ(engine.commands().size(), 1u);
    EXPECT_EQ(engine.commands()[0]->sOpcode, 3);
    EXPECT_EQ(engine.commands()[0]->lA, 0);
    engine.endPipe();
    engine.setLineWidth(6);
    engine.replayPipe();
    EXPECT_EQ(engine.lineWidth(), 1);
}

TEST_F(GfxEngineState, DrawEffectRules)
{
    // Sets e1 with p1, then e2 with p2, and expects the surviving pair. A parameter of 0 counts as
    // none: (5, 0) blocks (7, 3), but neither (7, 0) nor the clearing pair (0, 0).
    const struct
    {
        const char* what;
        int32_t e1, p1, e2, p2, wantE, wantP;
    } cases[] = {
        {"0x20000000 is stored as 0", 0, 0, 0x20000000, 1, 0, 1},
        {"an effect without parameter keeps out one with", 5, 0, 7, 3, 5, 0},
        {"an effect without parameter gives way to another without", 5, 0, 7, 0, 7, 0},
        {"an effect with parameter gives way", 5, 2, 7, 3, 7, 3},
        {"clearing always works", 5, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The blocking rule makes this reset necessary: the third row ends at (7, 0), which would
        // keep out the (5, 2) that opens the fourth.
        engine.setDrawEffect(0, 0);
        engine.setDrawEffect(c.e1, c.p1);
        engine.setDrawEffect(c.e2, c.p2);
        EXPECT_EQ(engine.drawEffect(), c.wantE);
        EXPECT_EQ(engine.effectParameter(), c.wantP);
    }
}

TEST_F(GfxEngineState, DrawModeReachesTheDeviceOnlyWhenItChanges)
{
    engine.setDrawMode(3);
    engine.setDrawMode(3);
    engine.setDrawMode(110);
    EXPECT_EQ(api.texts(), (std::vector<std::string>{"preset 14", "preset 7"}));
    EXPECT_EQ(CGfxEngine::s_sDrawMode, 110);

    api.calls.clear();
    // Under this switch a mode is neither sent nor remembered. Remembering 5 without sending it
    // would make a later setDrawMode(5) look like a repeat and skip the device.
    CGfxEngine::s_ucDebugSwitches |= CGfxEngine::DBG_NODEVICESTATE;
    engine.setDrawMode(5);
    engine.setColor(0xFF112233);
    EXPECT_TRUE(api.calls.empty());
    EXPECT_EQ(CGfxEngine::s_sDrawMode, 110); // not even remembered
    CGfxEngine::s_ucDebugSwitches &= ~CGfxEngine::DBG_NODEVICESTATE;

    // Sends the remembered mode again although it has not changed: 110, as preset 7.
    engine.resetDrawMode();
    EXPECT_EQ(api.texts(), (std::vector<std::string>{"preset 7"}));
}

TEST_F(GfxEngineState, DrawModePresetTable)
{
    // Pairs of draw mode and expected preset. Modes 10 and 114 lie just past the runs 0 to 9 and
    // 110 to 113 and must give -1.
    const int16_t table[][2] = {{0, 12},  {1, 21},  {2, 22},  {3, 14},   {4, 23},  {5, 24},  {6, 25},
                                {7, 10},  {8, 13},  {9, 11},  {20, 32},  {21, 35}, {22, 36}, {23, 34},
                                {24, 37}, {25, 38}, {26, 39}, {27, 30},  {28, 33}, {29, 31}, {50, 2},
                                {51, 1},  {52, 0},  {53, 3},  {102, 16}, {110, 7}, {111, 5}, {112, 6},
                                {113, 8}, {10, -1}, {114, -1}};
    for (const auto& t : table)
        EXPECT_EQ(CGfxEngine::presetOfDrawMode(t[0]), t[1]) << t[0];
}

TEST_F(GfxEngineState, PoppingAnEmptyStackGivesTheDocumentedValues)
{
    // NaN fits the -1 of the other pops: a 32-bit float with all bits set, the pattern of integer
    // -1, is NaN. It differs from itself, hence isnan instead of EXPECT_EQ.
    engine.popScale();
    EXPECT_TRUE(engine.flags() & CGfxEngine::F_SCALECORNER);
    EXPECT_TRUE(std::isnan(engine.scaleX()));
    EXPECT_TRUE(std::isnan(engine.scaleY()));
    EXPECT_TRUE(engine.flags() & CGfxEngine::F_SCALE);

    engine.popGrow();
    EXPECT_EQ(engine.growX(), -1);
    engine.popDrawEffect();
    EXPECT_EQ(engine.drawEffect(), -1);
    // A popped clip rectangle of -1 everywhere is refused and leaves the old one.
    const auto before = engine.clipRect();
    EXPECT_FALSE(engine.popClipRect(0));
    EXPECT_EQ(engine.clipRect().width, before.width);
    EXPECT_TRUE(engine.stateStack().empty());
}

TEST_F(GfxEngineState, PushesAndPopsRestoreWhatWasThere)
{
    engine.setScale(2, 2);
    // A push saves the current values and applies the new ones. The four kinds share one stack, so
    // the pops have to run in the opposite order.
    engine.pushScale(3, 4, true);
    EXPECT_EQ(engine.scaleY(), 4.0f);
    EXPECT_TRUE(engine.flags() & CGfxEngine::F_SCALECORNER);
    engine.pushGrow(1, 2);
    engine.pushDrawEffect(9, 1);
    engine.pushClipRect(10, 10, 20, 20, 0);
    EXPECT_EQ(engine.clipRect().width, 20);
    engine.popClipRect(0);
    engine.popDrawEffect();
    engine.popGrow();
    engine.popScale();
    EXPECT_EQ(engine.clipRect().width, 800);
    EXPECT_EQ(engine.drawEffect(), 0);
    EXPECT_EQ(engine.growX(), 0);
    EXPECT_EQ(engine.scaleX(), 2.0f);
    EXPECT_FALSE(engine.flags() & CGfxEngine::F_SCALECORNER);
    EXPECT_TRUE(engine.stateStack().empty());
}

TEST_F(GfxEngineState, EffectParameterKeepsAPointerWhole)
{
    static int record[10];
    const auto p = reinterpret_cast<intptr_t>(&record[3]);
    // The parameter is 1 because an effect stored with 0 would keep out a later one that carries a
    // parameter, here the pointer.
    engine.setDrawEffect(5, 1);
    engine.pushDrawEffect(6, p);
    EXPECT_EQ(engine.effectParameter(), p);
    engine.beginPipe();
    engine.setDrawEffect(7, p);
    engine.endPipe();
    engine.setDrawEffect(0, 0);
    engine.replayPipe();
    EXPECT_EQ(engine.effectParameter(), p);
    engine.popDrawEffect();
    EXPECT_EQ(engine.effectParameter(), 1);
}

TEST_F(GfxEngineState, SharedAndEngineFlagsSplitByMask)
{
    engine.setFlags(0x00080000 | 0x80 | CGfxEngine::F_MARKDRAWN);
    EXPECT_TRUE(CGfxEngine::s_ulSharedFlags & 0x80);
    EXPECT_FALSE(engine.flags() & 0x00080000); // dropped
    EXPECT_TRUE(engine.testFlags(0x80 | CGfxEngine::F_MARKDRAWN));
    // The test wants all bits of its argument, looked up across both flag words: 0x80 is on here,
    // F_GROW is not.
    EXPECT_FALSE(engine.testFlags(0x80 | CGfxEngine::F_GROW));
    engine.clearFlags(0x80);
    EXPECT_FALSE(engine.testFlags(0x80));
    EXPECT_TRUE(engine.testFlags(CGfxEngine::F_MARKDRAWN));
}

// Two begins and two ends reach the device as two closed pairs, so it gets no begin inside an open
// scene. The flush requested while a scene is open does not arrive; the one after the last
// sceneEnd does.
TEST_F(GfxEngineState, ScenesNestAndFlushOnlyBetweenThem)
{
    engine.sceneBegin();
    engine.sceneFlush();
    engine.sceneBegin();
    engine.sceneEnd();
    engine.sceneEnd();
    engine.sceneFlush();
    EXPECT_EQ(api.texts(), (std::vector<std::string>{"begin", "end", "begin", "end", "flush"}));
    EXPECT_FALSE(CGfxEngine::s_ulSharedFlags & CGfxEngine::SF_SCENE);
}

TEST_F(GfxEngineState, VisibilityTestsWidenByTheMargin)
{
    engine.setClipRect(100, 100, 100, 100, 0); // 100..199
    // The margin is 20 around inclusive edges: 199 + 20 = 219 is the last left edge that still
    // counts as visible, and 100 - 20 = 80 the last right edge.
    const struct
    {
        int32_t x1, y1, x2, y2;
        bool want;
    } cases[] = {{219, 150, 230, 160, true}, {220, 150, 230, 160, false}, {50, 150, 80, 160, true},
                 {50, 150, 79, 160, false},  {150, 219, 160, 300, true},  {150, 20, 160, 79, false}};
    for (const auto& c : cases)
        EXPECT_EQ(engine.isVisible(c.x1, c.y1, c.x2, c.y2), c.want) << c.x1 << "," << c.y1 << "," << c.x2;
    // The offset of -5 shifts the image first: at x 76 it covers columns 71 to 80 and just reaches
    // the limit of 80, at 75 it ends at 79.
    auto image = gfxtest::solidImage(10, 10, 0x7FFF, -5, -5);
    EXPECT_TRUE(engine.isPureGfxVisible(image.get(), 76, 150)); // left 71 + 10 + 20 > 100
    EXPECT_FALSE(engine.isPureGfxVisible(image.get(), 75, 150));
    EXPECT_FALSE(engine.isPureGfxVisible(image.get(), 225, 150)); // left 220 - 20 > 199
}

TEST_F(GfxEngineState, OnlyThePrimaryObjectMayUseScenesAndCaches)
{
    CGfxEngine other;
    other.useSubApi(&api);
    other.sceneBegin();
    other.gfxCachesUnlock();
    ASSERT_EQ(boxes.texts.size(), 2u);
    EXPECT_EQ(boxes.texts[0], "sceneBegin(...): only primary object may call.");
    EXPECT_EQ(boxes.texts[1], "gfxCachesUnlock(...): only primary object may call.");
    other.sceneEnd();
}

TEST_F(GfxEngineState, InitWritesItsLineAndAFailedDeviceIsRaised)
{
    EXPECT_TRUE(log.contains("CGfxEngine::init (fullscreen:0, rx: 800, ry: 600, fskip: 0, rrate: 0, vsync: "
                             "0, bbdepth: 32, bbcount: 1) \n"));
    EXPECT_EQ(CGfxEngine::s_lScreenWidth, 800);
    EXPECT_TRUE(CGfxEngine::s_ulSharedFlags & CGfxEngine::SF_WINDOWED);

    struct Failing : platform::render::Driver
    {
        platform::render::Result createDevice(const platform::render::DeviceSettings&,
                                              std::unique_ptr<platform::render::Device>*) override
        {
            return platform::render::kOutOfMemory;
        }
    };
    // The override lives until the end of the test, so the second init call below meets the
    // failing driver as well.
    gfxtest::DriverOverride failing{[] { return std::make_unique<Failing>(); }};
    std::string raised;
    const auto previousHook = km::_exception::getErrorHook();
    km::_exception::setErrorHook([](const km::_string&, bool) {});
    CGfxEngine second;
    {
        // The open TryScope is what makes init throw. The text is copied out because the exception
        // object is gone once the handler ends.
        km::_exception::TryScope scope;
        try {
            second.init(nullptr, true, 640, 480, 0, 0, false, 16, 1);
        } catch (const km::_exception& e) {
            raised = e.c_str();
        }
    }
    km::_exception::setErrorHook(previousHook);
    EXPECT_EQ(raised, "kmgapi::subapi_init failed: 0x8007000E");
    // Outside a try the failure is only reported and the error code comes back.
    EXPECT_EQ(second.init(nullptr, true, 640, 480, 0, 0, false, 16, 1), KMG_FAIL);
}

} // namespace

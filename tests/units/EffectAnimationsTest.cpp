// Effect animations and trails: frame steps, delay, bounces and even columns; the trail spawner's
// spacing, reach and ends; the trail puff's announcement read back on a client; the tracer and the
// little missile's puffs.
#include "units/EffectAnimations.h"

#include "gfx/EngineTestSupport.h"
#include "gfx/GfxDrawUtils.h"
#include "gfx/GfxEngine.h"
#include "gfx/GfxMapShape.h"
#include "gfx/GfxSet.h"
#include "gfx/NamedRef.h"
#include "gfx/ResPtrList.h"
#include "kmgen_lib/ObjectList.h"
#include "objects/effects/Effects.h"
#include "objects/MessageSplit.h"
#include "objects/effects/ObjectDrawHooks.h"
#include "services/CommandLineSettings.h"
#include "services/GameClock.h"
#include "units/LittleMissile.h"
#include "kmgen_lib/ByteCodec.h"
#include "units/ReceiverSupport.h"
#include "units/ShotDrawing.h"
#include "support/UnitWorld.h"
#include "support/PipeOps.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using namespace km;
using V = km::ItemDbValue;

namespace {

using namespace testsupport::pipeop;
// Drives effect animations, trails and shot drawing through an engine on a null driver and checks
// the recorded draw commands instead of pixels. The helper frame sets the frame time, empties the
// command pipe and draws one object into it; recorded and shown then read what that frame left
// behind. Images come from Slot, a free function that reaches the running fixture's pictures
// through gSlotImages. The announcement tests feed message bodies to the client's side and compare
// the objects made, while the trail tests count points or spawned effects.
constexpr int16_t ROW_MISSILE = 33;

// The numbered image slots of the puffs and the missile, 4 x 4 each, while a test runs.
std::vector<gfxtest::ImagePtr>* gSlotImages = nullptr;

// Maps two ranges of slot numbers onto one list: 13234 to 13239 give entries 0 to 5, and 14048 to
// 14079 give entries 6 to 37, so 14050 is entry 8. Other slots count as empty and give null, as do
// all slots while no test has its images set.
PureGfx* Slot(int32_t slot)
{
    if (!gSlotImages)
        return nullptr;
    if (slot >= 13234 && slot <= 13239)
        return (*gSlotImages)[static_cast<size_t>(slot - 13234)].get();
    if (slot >= 14048 && slot < 14080)
        return (*gSlotImages)[static_cast<size_t>(6 + slot - 14048)].get();
    return nullptr;
}

class EffectAnimations : public unittest::UnitWorld
{
protected:
    void SetUp() override
    {
        extraCells[ROW_MISSILE] = {{98, V::Int(2)}, {2, V::Int(95)}, {35, V::Int(5)}};
        UnitWorld::SetUp();
        gfxtest::ResetEngineStatics();
        ASSERT_EQ(engine.init(nullptr, false, 1024, 768, 0, 0, false, 32, 1), 0);
        engine.gfxCachesCreate(4, CT_NORMAL, 256, 256);
        SetObjectDrawEngine(&engine);
        // The view's origin is subtracted from map positions at a zoom of 1, so an x of 301 is
        // drawn at 201. The expected screen columns below rest on this.
        GetObjectHooks().shell.getView = [] { return ObjectViewRect{100, 200, 1024, 768, 1.0f}; };
        // One image for each slot that Slot knows; fewer would let it index past the end of the
        // list.
        for (int i = 0; i < 6 + 32; ++i)
            images.push_back(gfxtest::solidImage(4, 4));
        gSlotImages = &images;
        GfxDrawUtils().sprite = Slot;
        // Animations advance and draw in layer 1. It is set for each test because one of them
        // leaves the layer at 2.
        sDrawLayer = 1;
    }
    void TearDown() override
    {
        GfxDrawUtils().sprite = nullptr;
        gSlotImages = nullptr;
        // The dedicated flag and the effect recording flag are global, so they are put back here
        // even when a test stopped early at a failed assertion.
        GetCommandLine().lDedicated = 0;
        gRecordEffects = 0;
        GetObjectHooks().shell.getView = nullptr;
        SetObjectDrawEngine(nullptr);
        engine.resetPipe();
        engine.free();
        // The named references are reset together with the table they look into, so that the next
        // test does not keep a pointer to this test's resources.
        gGfxRefs.resetAll();
        gResGfx.clear();
        UnitWorld::TearDown();
    }
    void frame(_OBJECT* e, int32_t ms)
    {
        g_lFrameTicks = ms;
        // Without this the commands of earlier frames would still be there, and recorded could not
        // tell that a frame drew nothing.
        engine.resetPipe();
        engine.beginPipe();
        e->pfnDraw(e);
        engine.endPipe();
    }
    // The pointers lead into the engine's own command list, so use them before the next call of
    // frame empties the pipe.
    std::vector<const GfxCommand*> recorded(int16_t opcode) const
    {
        std::vector<const GfxCommand*> found;
        for (const GfxCommand* c : engine.commands())
            if (c->sOpcode == opcode)
                found.push_back(c);
        return found;
    }
    // The slot shown by the last frame (-1 for none).
    int32_t shown() const
    {
        const auto images = recorded(kImage);
        if (images.empty())
            return -1;
        for (int32_t s = 13234; s <= 13239; ++s)
            if (images.back()->pB == Slot(s))
                return s;
        // An image was drawn, but it is none of the six trail images.
        return 0;
    }
    // Makes an animation at the map point (301, 401) with a height of 2; ms is the time of one
    // image, and delay is waited out before the first step.
    _OBJECT* puff(int16_t first, int16_t last, int16_t ms, int16_t delay = 0, int16_t mode = 0)
    {
        return AddEffectAnimation({301, 401, mode, first, last, ms, delay, 2});
    }

    gfxtest::LogCapture log;
    gfxtest::ErrorBoxes boxes;
    // Members are built in order and destroyed in reverse, so the null driver is in place before
    // the engine exists and stays until it is gone.
    gfxtest::DriverOverride driver{[] { return platform::render::MakeNullDriver(); }};
    CGfxEngine engine;
    std::vector<gfxtest::ImagePtr> images;
};

// A trail puff shows each of its six images for 200 ms and ends when the step past the last is due.
TEST_F(EffectAnimations, ATrailPuffPlaysItsSixImagesOnceIn1200Ms)
{
    _OBJECT* p = puff(13234, 13239, 200);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->pfnDraw, DrawEffectAnimation);
    EXPECT_EQ(p->pfnProcess, nullptr);
    std::vector<int32_t> slots;
    int32_t elapsed = 0;
    // The limit of 5000 ms ends the loop should the puff fail to mark itself for deletion.
    while (!p->bDeleteMark && elapsed < 5000) {
        frame(p, 100);
        elapsed += 100;
        slots.push_back(shown());
    }
    EXPECT_EQ(elapsed, 1200);
    // Time is added before drawing, so the frame that completes 200 ms already shows the second
    // image. The first image therefore appears in one sample and the next five in two; the twelfth
    // frame steps past the last image and draws nothing.
    const std::vector<int32_t> expected = {13234, 13235, 13235, 13236, 13236, 13237,
                                           13237, 13238, 13238, 13239, 13239, -1};
    EXPECT_EQ(slots, expected);
}

// Delay, several steps in one frame, bounces, a frame time of 0, and the layer.
TEST_F(EffectAnimations, DelayStepsBouncesAndTheLayer)
{
    _OBJECT* late = puff(13234, 13239, 100, 300);
    // 100 units a second, so the one frame of 100 ms after the delay moves it by 10, from 301 to
    // 311.
    late->otao.fSpeedX = 100.0f;
    for (int i = 0; i < 3; ++i) {
        frame(late, 100);
        EXPECT_EQ(shown(), 13234) << "the first image waits unmoving";
        EXPECT_FLOAT_EQ(late->fX, 301.0f);
    }
    frame(late, 100);
    EXPECT_EQ(shown(), 13235);
    EXPECT_FLOAT_EQ(late->fX, 311.0f);

    _OBJECT* jump = puff(13234, 13239, 100);
    jump->otao.sCounters[1] = 1; // one bounce
    // Five steps reach the last image; the other four are dropped rather than played backwards,
    // and the direction turns. The next 200 ms then go two images back, from 13239 to 13237.
    frame(jump, 900);
    EXPECT_EQ(shown(), 13239) << "nine steps at once stop at the last image";
    EXPECT_EQ(jump->sAnimStep, -1);
    frame(jump, 200);
    EXPECT_EQ(shown(), 13237);
    frame(jump, 1000);
    EXPECT_TRUE(jump->bDeleteMark) << "its bounce used up at the first image";

    // With an image time of 0 no step ever falls due, so even a frame of 100 seconds leaves the
    // first image standing.
    _OBJECT* still = puff(13234, 13239, 0);
    frame(still, 100000);
    EXPECT_EQ(shown(), 13234);
    EXPECT_FALSE(still->bDeleteMark);

    _OBJECT* other = puff(13234, 13239, 100);
    sDrawLayer = 2;
    // In layer 1 these 1000 ms would have run through all six images, which take 600 ms.
    frame(other, 1000);
    EXPECT_TRUE(recorded(kImage).empty());
    EXPECT_EQ(other->sState, 1) << "not advanced outside layer 1";
}

// Modes 129 and 130 draw at an even column; other modes where they are; an unknown mode, a slot
// outside the table or an empty one draw nothing.
TEST_F(EffectAnimations, DrawModesAndSlots)
{
    struct Case
    {
        int16_t mode, first;
        int32_t drawnX; // -1: nothing drawn
    };
    // The point (301, 401) lies at screen x 201.
    const Case cases[] = {{0, 13234, 201},   {1, 13234, 201}, {2, 13234, 201}, {129, 13234, 200},
                          {130, 13234, 200}, {3, 13234, -1},  {0, 30000, -1},  {0, 12000, -1}};
    for (const Case& c : cases) {
        // The animation is made even for a bad mode or slot; those cases show up in the drawing
        // alone. First and last are the same slot, and 10 ms of 100 cause no step.
        _OBJECT* p = AddEffectAnimation({301, 401, c.mode, c.first, c.first, 100, 0, 2});
        ASSERT_NE(p, nullptr);
        frame(p, 10);
        const auto images = recorded(kImage);
        if (c.drawnX < 0) {
            EXPECT_TRUE(images.empty()) << c.mode << " " << c.first;
        } else {
            ASSERT_EQ(images.size(), 1u) << c.mode;
            EXPECT_EQ(images[0]->x, c.drawnX) << c.mode;
        }
    }
}

// The host announces each trail puff in 18 bytes; a client makes the same animation from them.
TEST_F(EffectAnimations, TheHostsPuffAnnouncementMakesTheSameAnimationOnAClient)
{
    net.beHost();
    gRecordEffects = 1;
    // Clears what the setup may have sent, so that the comparison below sees the announcement
    // alone.
    net.bytes.clear();
    SpawnTrailPuff(nullptr, 306.7f, 406.2f, 1.0f, 0.0f, 0, 0.5f);
    const std::vector<uint8_t> expected = {0x86, 0x03, 0x2D, 0x01, 0x91, 0x01, 0x81, 0x00, 0xB2,
                                           0x33, 0xB7, 0x33, 0xC8, 0x00, 0x00, 0x00, 0x02, 0x00};
    EXPECT_EQ(net.bytes, expected);
    _OBJECT* host = gObjectList->last() ? static_cast<_OBJECT*>(gObjectList->last()->pObj) : nullptr;
    ASSERT_NE(host, nullptr);
    // The eight announced values include no speed, so it is checked on the host's puff and left
    // out of the comparison with the client.
    EXPECT_GE(host->otao.fSpeedY, -3.0f);
    EXPECT_LE(host->otao.fSpeedY, 3.0f);

    net.beClient();
    // The body starts after the first two bytes, which leaves 16 of the 18.
    ASSERT_TRUE(AddEffectAnimationFromHost(net.bytes.data() + 2, 16));
    _OBJECT* client = static_cast<_OBJECT*>(gObjectList->last()->pObj);
    // Host and client share one object list in this test, so the last entry must be a new object
    // and not the host's puff again.
    ASSERT_NE(client, host);
    EXPECT_EQ(receivers::LastEffectObject(), client) << "a following height message names it";
    for (_OBJECT* o : {host, client}) {
        EXPECT_FLOAT_EQ(o->fX, 301.0f);
        EXPECT_FLOAT_EQ(o->fY, 401.0f);
        EXPECT_EQ(o->sSubState, 129);
        EXPECT_EQ(o->sAnimFirst, 13234);
        EXPECT_EQ(o->sAnimLast, 13239);
        EXPECT_EQ(o->otao.lFrameMs, 200);
        EXPECT_EQ(o->otao.timer1.period, 0);
        EXPECT_EQ(o->sObjHeight, 2);
        EXPECT_EQ(o->sState, 1);
        EXPECT_EQ(o->pfnDraw, DrawEffectAnimation);
    }
    // A first slot above the last, or a short body, makes nothing.
    std::vector<uint8_t> reversed(net.bytes.begin() + 2, net.bytes.end());
    // The first slot fills bytes 6 and 7 of the body and the last slot bytes 8 and 9; both bytes
    // of each are exchanged to put 13239 before 13234.
    std::swap(reversed[6], reversed[8]);
    std::swap(reversed[7], reversed[9]);
    const int32_t before = gObjectList->lObjectCnt;
    EXPECT_FALSE(AddEffectAnimationFromHost(reversed.data(), 16));
    EXPECT_FALSE(AddEffectAnimationFromHost(reversed.data(), 15));
    EXPECT_EQ(gObjectList->lObjectCnt, before);
}

// The moving announcement (903): the eight values, a velocity and a depth offset; the animation
// drifts by the velocity once started. A short body, reversed slots or a velocity that is not a
// map's make nothing.
TEST_F(EffectAnimations, TheMovingAnnouncementMakesADriftingAnimation)
{
    const auto body = [](float vx, float vy, int16_t first = 13234, int16_t last = 13239) {
        // Eight 16-bit values take 16 bytes, the two velocity floats 8 and the depth offset 2.
        std::vector<uint8_t> b(26);
        const int16_t values[] = {301, 401, 0, first, last, 200, 0, 2};
        for (size_t i = 0; i < 8; ++i)
            bytes::putI16(b.data() + 2 * i, values[i]);
        bytes::putF32(b.data() + 16, vx);
        bytes::putF32(b.data() + 20, vy);
        bytes::putI16(b.data() + 24, 7);
        return b;
    };
    const std::vector<uint8_t> good = body(30.0f, -15.0f);
    ASSERT_TRUE(AddMovingEffectAnimationFromHost(good.data(), 26));
    _OBJECT* anim = static_cast<_OBJECT*>(gObjectList->last()->pObj);
    EXPECT_EQ(receivers::LastEffectObject(), anim) << "a following height message names it";
    EXPECT_EQ(anim->pfnDraw, DrawEffectAnimation);
    EXPECT_EQ(anim->sAnimFirst, 13234);
    EXPECT_EQ(anim->sObjHeight, 2);
    EXPECT_EQ(anim->sOffsetY, 7);
    // One second moves it by the whole velocity: 301 + 30 = 331 and 401 - 15 = 386. At 200 ms an
    // image that is five steps, which just reaches the last image.
    frame(anim, 1000);
    EXPECT_FLOAT_EQ(anim->fX, 331.0f);
    EXPECT_FLOAT_EQ(anim->fY, 386.0f);

    const int32_t before = gObjectList->lObjectCnt;
    struct Refused
    {
        std::vector<uint8_t> bytes;
        int32_t length;
        const char* why;
    };
    // Each entry spoils one thing in an otherwise good announcement. The NaN matters because every
    // ordered comparison with it is false, so a test for "too large" alone would let it through.
    const Refused refused[] = {
        {good, 25, "short body"},
        {body(1.0f, 1.0f, 13239, 13234), 26, "first slot above the last"},
        {body(std::numeric_limits<float>::quiet_NaN(), 0.0f), 26, "no number"},
        {body(0.0f, -std::numeric_limits<float>::infinity()), 26, "endless"},
        {body(40000.0f, 0.0f), 26, "beyond the map's reach"},
    };
    for (const Refused& r : refused)
        EXPECT_FALSE(AddMovingEffectAnimationFromHost(r.bytes.data(), r.length)) << r.why;
    EXPECT_EQ(gObjectList->lObjectCnt, before);
}

struct TrailPoint
{
    float x, y, fraction;
};

// The callback given to SpawnTrail; data must point to a vector of TrailPoint, since the cast
// cannot check it.
void Collect(void* data, float x, float y, float, float, int32_t, float fraction)
{
    static_cast<std::vector<TrailPoint>*>(data)->push_back({x, y, fraction});
}

// Points every spacing from phase mod spacing, at most 128 units and 255 points; the overshoot
// comes back; a point, no spacing or a dedicated server make none.
TEST_F(EffectAnimations, TheTrailSpawnerPlacesPointsAlongTheFlownPiece)
{
    struct Case
    {
        const char* what;
        float x1, y1, phase, spacing;
        size_t points;
        float first, result;
    };
    // In the first case 95 mod 10 puts the first point at 5, then 15, 25 and 35 follow; the next,
    // 45, lies 5 past the end, and that is the result. In the second the step is cut to 128, so 13
    // points run from 5 to 125 and 135 - 128 gives 7.
    const Case cases[] = {
        {"95 from the target, a step of 40", 40, 0, 95, 10, 4, 5, 5},
        {"a step of 300 puffs over 128", 0, 300, 95, 10, 13, 5, 7},
        {"spacing 0.25 over 128 stops at 255", 128, 0, 0, 0.25f, 255, 0, 0},
        {"a step of length 0", 0, 0, 95, 10, 0, 0, 0},
        {"no spacing", 40, 0, 95, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<TrailPoint> points;
        const float r = SpawnTrail(0, 0, c.x1, c.y1, c.phase, c.spacing, 0, Collect, &points);
        EXPECT_EQ(points.size(), c.points) << c.what;
        EXPECT_FLOAT_EQ(r, c.result) << c.what;
        if (!points.empty()) {
            // The pieces start at 0 and run along one axis, so the larger coordinate is the
            // distance flown.
            EXPECT_FLOAT_EQ(std::max(points[0].x, points[0].y), c.first) << c.what;
            EXPECT_LE(points.back().fraction, 1.0f) << c.what;
        }
    }
    GetCommandLine().lDedicated = 1;
    std::vector<TrailPoint> points;
    // The same piece gave four points in the first case above.
    EXPECT_EQ(SpawnTrail(0, 0, 40, 0, 95, 10, 0, Collect, &points), 0.0f);
    EXPECT_TRUE(points.empty());
}

// A missile launched 95 units from its target puffs every 10 units, the first 5 into each step;
// a dedicated server makes no puff.
TEST_F(EffectAnimations, ALittleMissilePuffsAlongItsFlight)
{
    _OBJECT* m = NewMain(1, ROW_MISSILE, 100.0f, 100.0f);
    m->pfnProcess = ProcessLittleMissile;
    // The flight position and the aim share the height 200, so the distance to the target is 195 -
    // 100 = 95. This also serves as the trail's phase, which puts the first puff at 95 mod 10 = 5.
    m->fFlightPos[0] = 100.0f;
    m->fFlightPos[1] = 200.0f;
    m->fShotDir[0] = 1.0f;
    m->fAimX = 195.0f;
    m->fAimY2 = 200.0f;
    m->sState = 22;
    // The counter runs on across spawns, so the checks use the difference from here.
    const int64_t before = GetEffectCounts().spawned;
    g_lFrameTicks = 400;
    ProcessLittleMissile(m);
    EXPECT_FLOAT_EQ(m->fTargetDist, 95.0f);
    EXPECT_FLOAT_EQ(m->fTravel, 38.0f);
    EXPECT_EQ(GetEffectCounts().spawned - before, 4) << "5, 15, 25, 35 of a 38-unit step";
    GetCommandLine().lDedicated = 1;
    ProcessLittleMissile(m);
    EXPECT_EQ(GetEffectCounts().spawned - before, 4);
}

// The tracer shows between 30 and 500 units of flight, its colour falling with the distance.
TEST_F(EffectAnimations, TheTracerShowsBetween30And500Units)
{
    struct Mesh : GfxMapShape
    {
        bool checkRefs() override { return true; }
        bool build(bool, int16_t) override { return true; }
    };
    struct Tracers : CResource, GfxShapeSet
    {
        int32_t shapeCount() const override { return 1; }
        GfxMapShape* shapeAt(int32_t) override { return &mesh; }
        Mesh mesh;
    };
    // The table keeps the set until TearDown clears it. The references are reset afterwards so
    // that the name is looked up afresh and finds this set.
    gResGfx.add("G3D_TracerBullets", new Tracers(), 0);
    gGfxRefs.resetAll();
    _OBJECT* shot = NewMain(1, ROW_MISSILE, 300.0f, 400.0f);
    shot->pfnDraw = DrawMGShot;
    shot->fShotDir[0] = 1.0f;
    struct Case
    {
        float flown;
        bool drawn;
        uint32_t b;
    };
    // Both limits are exclusive: 30 and 500 draw nothing. At 499 the shape is still drawn although
    // its colour has fallen to black.
    const Case cases[] = {
        {30.0f, false, 0}, {31.0f, true, 119}, {249.0f, true, 64}, {499.0f, true, 0}, {500.0f, false, 0}};
    for (const Case& c : cases) {
        shot->fFlown = c.flown;
        frame(shot, 10);
        EXPECT_EQ(!recorded(kShape).empty(), c.drawn) << c.flown;
        if (c.drawn) {
            // Red and green carry b and blue half of it, so b = 119 gives 119, 119 and 59 under
            // full alpha.
            EXPECT_EQ(engine.color(0), 0xff000000u | c.b << 16 | c.b << 8 | c.b / 2) << c.flown;
        }
    }
    shot->pfnDraw = DrawTestShot;
    frame(shot, 10);
    const auto squares = recorded(kRect);
    ASSERT_EQ(squares.size(), 2u);
    EXPECT_EQ(squares[0]->width, 12);
    EXPECT_EQ(squares[1]->width, 6);
    // The smaller square is centred on the shot: 300 less the view's 100, less half its width of
    // 6, is 197.
    EXPECT_EQ(squares[1]->x, 300 - 100 - 3);
}

} // namespace

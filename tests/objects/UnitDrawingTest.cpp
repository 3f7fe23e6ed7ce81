// Default unit drawing: which frame of which sprite set each layer triple draws (direction
// divisor, ranges, negative directions), the screen box, the layer colour and the fog fade.
#include "objects/effects/UnitDrawing.h"

#include "gfx/EngineTestSupport.h"
#include "gfx/GameGfxEngine.h"
#include "gfx/GfxMapShape.h"
#include "gfx/GfxSet.h"
#include "kmgen_lib/geometry.h"
#include "gfx/ResPtrList.h"
#include "objects/effects/AnimStates.h"
#include "objects/effects/ObjectDrawHooks.h"
#include "objects/ops/PartyColors.h"
#include "services/Settings.h"
#include "support/ObjectWorld.h"

using namespace km;
using V = km::ItemDbValue;

namespace {

// An engine on the null back-end beside the object world.
class UnitDrawing : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        // Draw set 0 (column 242): body from set 0 on channel 0 by the drive direction, shadow
        // from set 1. Set 0: frames 0-3 per direction, divisor 8; set 1: one frame, divisor 0.
        extraCells[objtest::ROW_UNIT][242] = Ints({0, 0, 0, 1, 0, 0});
        extraCells[objtest::ROW_UNIT][162] = V::List({V::String("unitbody"), V::Int(0), Ints({0, 3}), V::Int(8), V::Int(0),
                                                      V::String("unitshadow"), V::Int(1), Ints({0, 0}), V::Int(0), V::Int(0)});
        std::vector<V> state{Ints({0, 1, 2, 3}), V::Int(0), V::Int(0), V::Int(0), V::Int(0), V::Int(0), V::Int(100),
                             V::Int(0), V::Int(0), V::Int(0), V::Int(0), V::Int(0)};
        extraCells[objtest::ROW_UNIT][400] = V::List(state);
        ObjectWorld::SetUp();
        gfxtest::ResetEngineStatics();
        ASSERT_EQ(engine.init(nullptr, false, 320, 240, 0, 0, false, 32, 1), 0);
        SetObjectDrawEngine(&engine);
        // Frame i of the body set is i + 1 pixels wide, so the screen box tells the frame drawn.
        auto* body = new CGfxSet();
        for (int i = 0; i < 16; ++i)
            body->set(i, pureGfx_create8Bit(static_cast<int16_t>(i + 1), 4));
        gResGfx.add("unitbody", body, 0);
        auto* shadow = new CGfxSet();
        for (int i = 0; i < 16; ++i)
            shadow->set(i, pureGfx_create8Bit(2, 2));
        gResGfx.add("unitshadow", shadow, 0);
        unit = NewMain(1, objtest::ROW_UNIT, 100.0f, 100.0f);
        unit->fFogFade = 1.0f;
        do_animstate_set(false, unit, 400);
    }
    void TearDown() override
    {
        SetObjectDrawEngine(nullptr);
        ObjectWorld::TearDown();
        gResGfx.clear();
        engine.free();
    }
    int32_t drawnWidth() const { return unit->rcScreen[2] - unit->rcScreen[0] - 20; }

    gfxtest::LogCapture log;
    gfxtest::ErrorBoxes boxes;
    gfxtest::DriverOverride driver{platform::render::DriverFactory([] { return platform::render::MakeNullDriver(); })};
    CGfxEngine engine;
    _OBJECT* unit = nullptr;
};

struct FrameCase
{
    int16_t layerFrame;
    int16_t direction;
    int32_t frame;
};

TEST_F(UnitDrawing, FrameOfDirectionAndLayer)
{
    const FrameCase cases[] = {{0, 0, 0}, {2, 0, 2}, {1, 8, 5}, {3, 31, 15}, {0, -1, 12}, {0, -32, 0}, {1, 40, 5}};
    for (const FrameCase& c : cases) {
        unit->sLayerFrame[0] = c.layerFrame;
        unit->sDDir = c.direction;
        EXPECT_EQ(do_draw_defaultUnit(unit), 2);
        EXPECT_EQ(drawnWidth(), c.frame + 1) << c.layerFrame << " " << c.direction;
    }
}

TEST_F(UnitDrawing, NothingWithoutEngineOrSprites)
{
    SetObjectDrawEngine(nullptr);
    EXPECT_EQ(do_draw_defaultUnit(unit), 0);
    SetObjectDrawEngine(&engine);
    gResGfx.clear();
    EXPECT_EQ(do_draw_defaultUnit(unit), 0);
}

TEST_F(UnitDrawing, LayerColourAndFogFade)
{
    EXPECT_EQ(do_obj_getLayerColor(unit), GetPartyColorMix1(1));
    unit->clrOverride = 0xff123456u;
    EXPECT_EQ(do_obj_getLayerColor(unit), 0xff123456u);
    unit->fFogFade = 0.5f;
    EXPECT_EQ(do_draw_fadeColor(0xff808080u, 0, unit) >> 24, 127u);
    EXPECT_EQ(do_draw_fadeColor(0xff808080u, 2, unit), 0xff404040u);
    unit->fFogFade = 1.0f;
    EXPECT_EQ(do_draw_fadeColor(0x80808080u, 1, unit), 0x80808080u);
}

// A shape set that notes which items are asked for and holds none.
class NotingShapes : public GfxShapeSet
{
public:
    int32_t shapeCount() const override { return 3; }
    GfxMapShape* shapeAt(int32_t index) override
    {
        asked.push_back(index);
        return nullptr;
    }
    std::vector<int32_t> asked;
};

TEST_F(UnitDrawing, AnObjectsShapeTurnsToItsDirectionInItsColour)
{
    NotingShapes shapes;
    do_draw_objectGfx(unit, &shapes, 2, 0xff204060u, 8);
    EXPECT_EQ(shapes.asked, std::vector<int32_t>{2});
    EXPECT_FLOAT_EQ(engine.shapeRotationA(), GetDir32Angle(8));
    EXPECT_EQ(engine.color(0), 0xff204060u);

    shapes.asked.clear();
    EXPECT_FALSE(do_draw_objectGfx(unit, &shapes, 3, 0xffffffffu, 0)) << "no such item";
    EXPECT_FALSE(do_draw_objectGfx(unit, nullptr, 0, 0xffffffffu, 0));
    SetObjectDrawEngine(nullptr);
    EXPECT_FALSE(do_draw_objectGfx(unit, &shapes, 1, 0xffffffffu, 0));
    EXPECT_TRUE(shapes.asked.empty());
}

} // namespace

// The time line's rings: on the game's engine a textured band as wide as the line around the
// radius, scaled with the shapes.
TEST(UnitDrawingRing, IsATexturedBandOnTheGameEngine)
{
    gfxtest::ResetEngineStatics();
    const int32_t savedFormat = g_lPixelFormat;
    gfxtest::LogCapture log;
    gfxtest::ErrorBoxes boxes;
    gfxtest::DriverOverride driver{[] { return platform::render::MakeNullDriver(); }};
    gfxtest::RecordingSubApi api;
    CGameGfxEngine engine;
    engine.useSubApi(&api);
    ASSERT_EQ(engine.init(nullptr, false, 128, 96, 0, 0, false, 32, 1), 0);
    engine.sceneBegin();
    engine.gfxCachesCreate(1, CT_NORMAL, 64, 64);
    auto image = gfxtest::solidImage(16, 16);
    engine.cachePureGfx(image.get());
    engine.gfxCachesUnlock();
    engine.setLineWidth(4);
    for (const float scale : {1.0f, 0.5f}) {
        engine.setShapeScale(scale);
        api.calls.clear();
        DrawTexturedRing(&engine, image.get(), 0.0f, 0.0f, 1.0f, 1.0f, 40, 40, 20, 5.0f, 1.0f);
        ASSERT_EQ(api.draws().size(), 1u) << scale;
        const gfxtest::GfxCall band = api.draws()[0];
        EXPECT_NEAR(band.maxX() - band.minX(), 44.0f * scale, 1.0f) << "outer radius 22 at scale " << scale;
    }
    api.calls.clear();
    DrawTexturedRing(&engine, nullptr, 0.0f, 0.0f, 1.0f, 1.0f, 40, 40, 20, 5.0f, 1.0f);
    EXPECT_TRUE(api.draws().empty()) << "no picture, no ring";
    engine.sceneEnd();
    g_lPixelFormat = savedFormat;
}

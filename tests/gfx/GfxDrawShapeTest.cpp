// Map shapes as the device sees them: the recorded box, culling, texture lookup, uploads kept in
// step with the texture cache, the world matrix and the atlas texture matrix.
#include "EngineTestSupport.h"

#include "gfx/GfxSet.h"
#include "kmgen_lib/StrDupMem.h"
#include "gfx/NamedRef.h"
#include "gfx/ResPtrList.h"

#include <array>
#include <cmath>

using gfxtest::GfxCall;
using gfxtest::ImagePtr;
using gfxtest::solidImage;

namespace {

// The recording sub-API that also keeps every texture matrix set.
class ShapeApi : public gfxtest::RecordingSubApi
{
public:
    void pipe_setTextureMatrix() override
    {
        std::array<float, 16> m;
        matrix_get(m.data());
        textureMatrices.push_back(m);
        RecordingSubApi::pipe_setTextureMatrix();
    }
    std::vector<std::array<float, 16>> textureMatrices;
};

struct Vertex
{
    float x, y, z;
};

// A shape whose runs are given in pixels; build uploads them and counts its calls.
class FakeShape : public GfxMapShape
{
public:
    FakeShape(kmgapi& api, const char* name) : m_api(api)
    {
        km::StrDupMemReplace(name, texture.pName);
    }
    bool checkRefs() override
    {
        if (runs.empty())
            return false;
        for (const kmgVC& run : runs)
            if (!m_api.vc_isValid(&run))
                return false;
        return true;
    }
    bool build(bool withTexture, int16_t pool) override
    {
        builds.push_back({withTexture, pool});
        runs.clear();
        runKinds.clear();
        for (const auto& [kind, vertices] : geometry) {
            kmgVC vc;
            m_api.vc_init(&vc, pool, static_cast<int16_t>(vertices.size()));
            if (m_api.vcp_open(&vc) < 0)
                return false;
            for (const Vertex& v : vertices)
                m_api.vc_setXYZ(v.x, v.y, v.z);
            m_api.vcp_close();
            runs.push_back(vc);
            runKinds.push_back(kind);
        }
        return true;
    }

    std::vector<std::pair<int32_t, std::vector<Vertex>>> geometry = {
        {kRunStrip, {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {10, 10, 0}}},
        {kRunList, {{10, 0, 0}, {0, 10, 0}, {0, 0, 10}}}};
    std::vector<std::pair<bool, int16_t>> builds;

private:
    kmgapi& m_api;
};

class OtherResource : public km::CResource
{
};

class GfxDrawShape : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gfxtest::ResetEngineStatics();
        engine.useSubApi(&api);
        ASSERT_EQ(engine.init(nullptr, false, 800, 600, 0, 0, false, 32, 1), 0);
        engine.gfxCachesCreate(1, CT_NORMAL, 256, 256);
        api.vcp_create(GfxMapShape::kPoolStatic, 4096);
        api.vcp_create(GfxMapShape::kPoolDynamic, 4096);
        set = new CGfxSet;
        set->set(0, solidImage(16, 16).release());
        km::gResGfx.add("Water", set, 0);
        km::gResGfx.add("SomeFont", &other, 0);
        api.calls.clear();
    }
    void TearDown() override
    {
        km::gResGfx.remove("Water");
        km::gResGfx.remove("SomeFont");
        km::gResGfx.remove("Late");
        delete set;
        engine.setShapeTexture(nullptr);
    }
    // Records one draw in a fresh pipe and returns its command (null when nothing was recorded).
    const GfxCommand* recordOne(GfxMapShape& shape, bool cull, int32_t x, int32_t y, bool flat, bool rotate)
    {
        engine.resetPipe();
        engine.beginPipe();
        const bool drawn = engine.drawShape(cull, &shape, x, y, flat, rotate);
        engine.endPipe();
        EXPECT_EQ(drawn, !engine.commands().empty());
        for (const GfxCommand* c : engine.commands())
            if (c->sOpcode == 215)
                return c;
        return nullptr;
    }

    gfxtest::LogCapture log;
    gfxtest::ErrorBoxes boxes;
    gfxtest::DriverOverride driver{
        platform::render::DriverFactory([] { return platform::render::MakeNullDriver(); })};
    ShapeApi api;
    CGfxEngine engine;
    CGfxSet* set = nullptr;
    OtherResource other;
};

TEST_F(GfxDrawShape, RecordsTheBoxAroundTheCentreAndReplaysWithoutCulling)
{
    const struct
    {
        float radius, scale;
        bool flat, rotate;
        int16_t x, y, width, height;
        int32_t flags;
    } cases[] = {
        {100, 1, false, false, 190, 140, 21, 21, 0},
        {100, 2, true, false, 180, 140, 41, 20, 1},
        {100, 1, false, true, 190, 140, 21, 21, 2},
        {0, 1, true, true, 200, 150, 1, 0, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "radius " << c.radius << " scale " << c.scale);
        FakeShape shape(api, "water");
        shape.fRadius = c.radius;
        shape.bCentred = 1;
        engine.setShapeScale(c.scale);
        const GfxCommand* cmd = recordOne(shape, true, 200, 150, c.flat, c.rotate);
        ASSERT_NE(cmd, nullptr);
        EXPECT_EQ(cmd->pA, &shape);
        EXPECT_EQ(cmd->lB, c.flags);
        EXPECT_EQ(cmd->x, c.x);
        EXPECT_EQ(cmd->y, c.y);
        EXPECT_EQ(cmd->width, c.width);
        EXPECT_EQ(cmd->height, c.height);
        EXPECT_EQ(cmd->uMarker, 0);
    }
    engine.setShapeScale(1);

    FakeShape shape(api, "water");
    shape.fRadius = 100;
    shape.bCentred = 1;
    EXPECT_EQ(recordOne(shape, true, 1000, 1000, false, false), nullptr) << "culled: nothing recorded";
    EXPECT_NE(recordOne(shape, true, -50, 300, false, false), nullptr) << "the 200 x 200 box reaches in";
    engine.setFlags(CGfxEngine::F_MARKDRAWN);
    const GfxCommand* far = recordOne(shape, false, 1000, 1000, false, false);
    engine.clearFlags(CGfxEngine::F_MARKDRAWN);
    ASSERT_NE(far, nullptr) << "without cull even a shape off the screen records";
    EXPECT_EQ(far->uMarker, 0x8000);

    // Replay draws at the recorded centre whatever the clip rectangle says by then.
    recordOne(shape, true, 200, 150, false, false);
    engine.setClipRect(0, 0, 10, 10, 0);
    api.calls.clear();
    engine.replayPipe();
    const auto draws = api.draws();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].value, KMG_PT_TRIANGLESTRIP);
    EXPECT_EQ(draws[0].text(), "draw 0 4 (200,140)-(210,150)");
    EXPECT_EQ(draws[1].value, KMG_PT_TRIANGLELIST);
    EXPECT_EQ(draws[1].texture, set->get(0)->pCacheEntry->pTexture);
    EXPECT_FALSE(engine.drawShape(false, nullptr, 0, 0, false, false));
}

TEST_F(GfxDrawShape, TextureLookupOrderAndTheNotFoundFlag)
{
    PureGfx* own = set->get(0);
    ImagePtr engineImage = solidImage(8, 8, 0x1234);

    // Found by name (any letter case): stored in the shape and registered.
    FakeShape named(api, "WATER");
    ASSERT_NE(recordOne(named, false, 100, 100, false, false), nullptr);
    EXPECT_EQ(named.imageSet(), set);
    EXPECT_EQ(named.texture.getRegistry(), &km::gGfxRefs);
    EXPECT_NE(own->pCacheEntry, nullptr) << "the texture is cached when recorded";
    ASSERT_EQ(named.builds.size(), 1u);
    EXPECT_TRUE(named.builds[0].first) << "built with texture coordinates";
    EXPECT_EQ(named.builds[0].second, GfxMapShape::kPoolStatic);

    // The engine's shape texture comes first: no lookup, and no texture coordinates.
    engine.setShapeTexture(engineImage.get());
    FakeShape missing(api, "Late");
    missing.sPool = GfxMapShape::kPoolDynamic;
    recordOne(missing, false, 100, 100, false, false);
    EXPECT_FALSE(missing.isTextureNotFound());
    EXPECT_EQ(missing.texture.getRegistry(), nullptr);
    ASSERT_EQ(missing.builds.size(), 1u);
    EXPECT_FALSE(missing.builds[0].first);
    EXPECT_EQ(missing.builds[0].second, GfxMapShape::kPoolDynamic);
    api.calls.clear();
    engine.replayPipe();
    ASSERT_FALSE(api.draws().empty());
    EXPECT_EQ(api.draws()[0].texture, engineImage->pCacheEntry->pTexture);
    engine.setShapeTexture(nullptr);

    // A failed lookup is never repeated, even once the name exists.
    recordOne(missing, false, 100, 100, false, false);
    EXPECT_TRUE(missing.isTextureNotFound());
    ImagePtr lateImage = solidImage(4, 4);
    CGfxSet late;
    late.set(0, lateImage.release());
    km::gResGfx.add("Late", &late, 0);
    recordOne(missing, false, 100, 100, false, false);
    EXPECT_EQ(missing.imageSet(), nullptr);
    EXPECT_EQ(late.get(0)->pCacheEntry, nullptr);

    // No name, or a name that is no image set, is not found either.
    FakeShape unnamed(api, nullptr);
    FakeShape font(api, "somefont");
    recordOne(unnamed, false, 100, 100, false, false);
    recordOne(font, false, 100, 100, false, false);
    EXPECT_TRUE(unnamed.isTextureNotFound());
    EXPECT_TRUE(font.isTextureNotFound());
    EXPECT_EQ(font.imageSet(), nullptr);
    api.calls.clear();
    EXPECT_TRUE(engine.drawShape(false, &font, 100, 100, false, false));
    EXPECT_EQ(api.count(GfxCall::Texture), 0) << "drawn without binding a texture of its own";
    EXPECT_EQ(api.draws().size(), 2u);
}

TEST_F(GfxDrawShape, RebuildsWhenTheTextureMovesOrTheVerticesAreDropped)
{
    FakeShape shape(api, "water");
    ImagePtr engineImage = solidImage(8, 8, 0x1234);
    const struct
    {
        const char* what;
        int action; // 0 nothing, 1 caches cleared, 2 pool discarded, 3 engine texture on
        size_t builds;
        bool withTexture;
    } steps[] = {
        {"first draw uploads", 0, 1, true},
        {"nothing changed", 0, 1, true},
        {"own texture cached again", 1, 2, true},
        {"pool discarded", 2, 3, true},
        {"engine texture on: a new upload number does not matter", 3, 3, true},
        {"engine texture cached again", 1, 3, true},
        {"pool discarded under the engine texture", 2, 4, false},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        engine.resetPipe();
        if (s.action == 1) {
            engine.gfxCachesClear();
        } else if (s.action == 2) {
            engine.dynvc_discard(GfxMapShape::kPoolStatic);
        } else if (s.action == 3) {
            engine.setShapeTexture(engineImage.get());
        }
        ASSERT_NE(recordOne(shape, false, 50, 50, false, false), nullptr);
        ASSERT_EQ(shape.builds.size(), s.builds);
        EXPECT_EQ(shape.builds.back().first, s.withTexture);
        EXPECT_TRUE(shape.checkRefs());
    }
    EXPECT_TRUE(boxes.texts.empty());
}

struct Point
{
    float x, y;
};

TEST_F(GfxDrawShape, WorldMatrixOrder)
{
    const float offset[3] = {50, 0, 0};
    const struct
    {
        const char* what;
        float scale;
        const float* offset;
        bool centred;
        float centre[3];
        float a, b;
        bool flat, rotate;
        Point want[3];
    } cases[] = {
        {"plain", 1, nullptr, true, {}, 0, 0, false, false, {{110, 100}, {100, 90}, {100, 100}}},
        {"scale then centre", 2, nullptr, false, {100, 50, 0}, 0, 0, false, false,
         {{130, 95}, {110, 75}, {110, 95}}},
        {"turned about z", 1, nullptr, true, {}, 90, 0, false, true, {{100, 90}, {90, 100}, {100, 100}}},
        {"turned about x by 360 - b", 1, nullptr, true, {}, 0, 90, false, true,
         {{110, 100}, {100, 100}, {100, 90}}},
        {"flat", 1, nullptr, true, {}, 0, 0, true, false, {{110, 100}, {100, 95}, {100, 108.660f}}},
        {"only the centre turns", 1, nullptr, false, {100, 0, 0}, 90, 0, false, false,
         {{110, 90}, {100, 80}, {100, 90}}},
        {"turned about the offset", 1, offset, true, {}, 90, 0, false, true,
         {{105, 95}, {95, 105}, {105, 105}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeShape shape(api, nullptr);
        shape.geometry = {{GfxMapShape::kRunList, {{10, 0, 0}, {0, 10, 0}, {0, 0, 10}}}};
        shape.build(false, GfxMapShape::kPoolStatic);
        shape.bCentred = c.centred ? 1 : 0;
        std::copy(c.centre, c.centre + 3, shape.centre);
        engine.setShapeScale(c.scale);
        engine.setShapeOffset(c.offset);
        engine.setShapeRotation(c.a, c.b);
        api.calls.clear();
        ASSERT_TRUE(engine.drawShape(false, &shape, 100, 100, c.flat, c.rotate));
        const auto draws = api.draws();
        ASSERT_EQ(draws.size(), 1u);
        ASSERT_EQ(draws[0].points.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(draws[0].points[i][0], c.want[i].x, 1e-3) << "vertex " << i;
            EXPECT_NEAR(draws[0].points[i][1], c.want[i].y, 1e-3) << "vertex " << i;
        }
    }
    engine.setShapeScale(1);
    engine.setShapeOffset(nullptr);
    engine.setShapeRotation(0, 0);
}

TEST_F(GfxDrawShape, EngineTextureMapsThroughItsAtlasRectangle)
{
    FakeShape shape(api, "water");
    recordOne(shape, false, 100, 100, false, false);
    api.calls.clear();
    engine.replayPipe();
    EXPECT_TRUE(api.textureMatrices.empty()) << "the shape's own texture needs no texture matrix";

    ImagePtr engineImage = solidImage(16, 8, 0x1234);
    engine.setShapeTexture(engineImage.get());
    recordOne(shape, false, 100, 100, false, false);
    const float* r = pureGfx_getAtlasRect(engineImage.get());
    ASSERT_NE(r, nullptr);
    const float rect[4] = {r[0], r[1], r[2], r[3]};
    engine.replayPipe();
    ASSERT_EQ(api.textureMatrices.size(), 2u);
    const auto& m = api.textureMatrices[0];
    EXPECT_FLOAT_EQ(m[0], rect[2] - rect[0]);
    EXPECT_FLOAT_EQ(m[5], rect[3] - rect[1]);
    EXPECT_FLOAT_EQ(m[8], rect[0]);
    EXPECT_FLOAT_EQ(m[9], rect[1]);
    const std::array<float, 16> identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_EQ(api.textureMatrices[1], identity) << "reset after the shape";
}

} // namespace

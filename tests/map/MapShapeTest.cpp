// Map shapes: index runs and their queries, centre and radius, the quad strip, and the upload of
// runs into a vertex pool (texture lookup, damaged runs).
#include "MapTestSupport.h"
#include "gfx/EngineTestSupport.h"
#include "map/MapShape.h"
#include "kmgen_lib/StrDupMem.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace km;

namespace {

// Checks CMapShape at three levels: queries on the raw index list, geometry worked out from the
// vertices, and the upload of runs by build. The index list holds vertex numbers, and a negative
// entry ends a run: -1 closes a triangle list, -2 a strip. Mesh makes a shape from such a list
// with default vertices, for tests that never upload. The upload tests use MapShapeUpload, which
// installs the recording hooks after the engine fixture is set up, and they read their results
// from the runs, the log and the recorded draw calls.
CMapShape Mesh(std::vector<int16_t> indices, size_t vertices = 8)
{
    CMapShape m;
    m.indices.entries = std::move(indices);
    m.vertices.resize(vertices);
    return m;
}

} // namespace

TEST(MapShapeRuns, TwoRunsAnswerTheirQueries)
{
    // Twelve entries: six indices closed by -1 at entry 6, then four closed by -2 at entry 11. The
    // two end marks are not indices, so countIndices gives 10.
    const CMapShape m = Mesh({0, 1, 2, 2, 1, 3, -1, 4, 5, 6, 7, -2});
    EXPECT_EQ(m.runCount(), 2);
    EXPECT_EQ(m.countIndices(), 10);
    const struct
    {
        int32_t run;
        int16_t kind;
        int32_t start;
        // The list has 6 / 3 = 2 triangles and the strip 4 - 2 = 2. A run number outside 0..1
        // answers with kind 0, start -1 and no triangles.
        int32_t triangles;
    } rows[] = {{0, -1, 0, 2}, {1, -2, 7, 2}, {2, 0, -1, 0}, {-1, 0, -1, 0}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.run);
        EXPECT_EQ(m.runKind(r.run), r.kind);
        EXPECT_EQ(m.runStart(r.run), r.start);
        EXPECT_EQ(m.triangleCount(r.run), r.triangles);
    }
    int16_t t[3] = {};
    ASSERT_TRUE(m.getTriangle(0, 1, t));
    EXPECT_EQ((std::vector<int16_t>{t[0], t[1], t[2]}), (std::vector<int16_t>{2, 1, 3}));
    // Strip triangles advance by one entry: triangle 1 of the run starting at 7 is read from
    // entries 8 to 10. Its indices come back in stored order.
    ASSERT_TRUE(m.getTriangle(1, 1, t));
    EXPECT_EQ((std::vector<int16_t>{t[0], t[1], t[2]}), (std::vector<int16_t>{5, 6, 7}));
    EXPECT_FALSE(m.getTriangle(1, 2, t));
    EXPECT_FALSE(m.getTriangle(2, 0, t));
    EXPECT_TRUE(m.isIndex(0));
    // Entry 6 is an end mark and entry 12 lies one past the end; neither counts as an index.
    EXPECT_FALSE(m.isIndex(6));
    EXPECT_FALSE(m.isIndex(12));
}

TEST(MapShapeRuns, ShortStripsHaveNoTrianglesAndListsAloneAreWritable)
{
    // Two strips of two and one indices, then a list. Indices minus two would give 0 and -1, so
    // the count has to stop at zero.
    CMapShape m = Mesh({0, 1, -2, 0, -2, 0, 1, 2, -1});
    EXPECT_EQ(m.triangleCount(0), 0);
    EXPECT_EQ(m.triangleCount(1), 0);
    EXPECT_EQ(m.triangleCount(2), 1);
    const int16_t tri[3] = {3, 4, 5};
    EXPECT_FALSE(m.setTriangle(0, 0, tri)) << "strips are not written triangle by triangle";
    ASSERT_TRUE(m.setTriangle(2, 0, tri));
    int16_t back[3];
    ASSERT_TRUE(m.getTriangle(2, 0, back));
    // The rotation moves the first index to the end, which keeps the winding: 3, 4, 5 becomes 4,
    // 5, 3.
    CMapShape::rotateTriangle(back);
    EXPECT_EQ((std::vector<int16_t>{back[0], back[1], back[2]}), (std::vector<int16_t>{4, 5, 3}));
    m.removeLastEntry();
    EXPECT_EQ(m.runCount(), 2);
}

TEST(MapShapeGeometry, QuadToStripOnlyForTwoTrianglesSharingAnEdge)
{
    // The triangles 0 1 2 and 2 1 3 share the edge 1-2, so four strip indices replace six list
    // indices and the end mark changes from -1 to -2.
    CMapShape quad = Mesh({0, 1, 2, 2, 1, 3, -1});
    quad.quadToStrip();
    EXPECT_EQ(quad.indices.entries, (std::vector<int16_t>{0, 1, 2, 3, -2}));
    EXPECT_EQ(quad.triangleCount(0), 2);
    // Left alone in turn: a list of three triangles, two triangles without a common edge, and a
    // run that is a strip already.
    for (std::vector<int16_t> unchanged :
         {std::vector<int16_t>{0, 1, 2, 2, 1, 3, 3, 1, 4, -1}, std::vector<int16_t>{0, 1, 2, 3, 4, 5, -1},
          std::vector<int16_t>{0, 1, 2, 3, -2}}) {
        CMapShape m = Mesh(unchanged);
        m.quadToStrip();
        EXPECT_EQ(m.indices.entries, unchanged);
    }
}

TEST(MapShapeGeometry, CentreRadiusScaleAndCopy)
{
    CMapShape m;
    m.vertices = {{-10, 0, 40}, {10, 0, 80}, {0, 30, 60}};
    // The centre is the middle of the extents, not the mean of the vertices: y runs from 0 to 30
    // and gives 15, where the mean would be 10.
    m.computeCentre();
    EXPECT_EQ(m.centre[0], 0);
    EXPECT_EQ(m.centre[1], 15);
    EXPECT_EQ(m.centre[2], 60);
    EXPECT_EQ(m.bCentred, 0) << "z 60 lies outside -50..50";
    // The radius is the largest distance from the centre to a vertex. The first two vertices give
    // sqrt(725), about 26.9, the third only 15.
    m.computeRadius();
    EXPECT_NEAR(m.fRadius, std::sqrt(10.f * 10 + 15 * 15 + 20 * 20), 1e-4);
    m.scale(2);
    EXPECT_EQ(m.vertices[1].z, 160);
    EXPECT_EQ(m.centre[1], 30);
    m.bColored = 1;
    m.indices.entries = {0, 1, 2, -1};
    m.runKinds = {1};
    // A copy takes vertices, centre and indices, but bColored and runKinds start afresh.
    const CMapShape copy(m);
    EXPECT_EQ(copy.vertices.size(), 3u);
    EXPECT_EQ(copy.centre[2], 120);
    EXPECT_EQ(copy.indices.entries.size(), 4u);
    EXPECT_EQ(copy.bColored, 0);
    EXPECT_TRUE(copy.runKinds.empty());
    CMapShape none;
    none.computeRadius();
    EXPECT_EQ(none.fRadius, 0);

    float p[3] = {10, 20, 30};
    const float c[3] = {10, 10, 10};
    // Each coordinate moves to c + (p - c) x 0.5, so z goes from 30 to 10 + 20 x 0.5 = 20.
    ScalePointAbout(p, c, 0.5f);
    EXPECT_EQ(p[1], 15);
    EXPECT_EQ(p[2], 20);
    EXPECT_FLOAT_EQ(ProjectHeightFlat(10), -6);
}

class MapShapeUpload : public gfxtest::EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        SetMapHooks(&hooks);
    }
    // The hooks object is a member of the fixture, so its pointer must be withdrawn before the
    // fixture is destroyed.
    void TearDown() override { SetMapHooks(nullptr); }
    maptest::RecordingHooks hooks;
};

TEST_F(MapShapeUpload, MissingTextureUploadsTheRawCoordinates)
{
    CMapShape m;
    StrDupMemReplace("no such picture set", m.texture.pName);
    m.vertices = {{0, 0, 0, 0.25f, 0.5f}, {100, 0, 0, 1, 0.5f}, {0, -100, 0, 0.25f, 1}};
    m.bCentred = 1;
    m.indices.entries = {0, 1, 2, -1};
    // A texture that cannot be found does not fail the build: the run is uploaded and the shape
    // only remembers the miss.
    ASSERT_TRUE(m.build(true, 0));
    EXPECT_TRUE(m.isTextureNotFound());
    ASSERT_EQ(m.runs.size(), 1u);
    EXPECT_EQ(m.runKinds, (std::vector<int32_t>{GfxMapShape::kRunList}));
    EXPECT_TRUE(m.checkRefs());
    // Forgets the calls made during the build, so the search below sees only what the scene drew.
    // It keeps the last draw.
    api.calls.clear();
    engine.sceneBegin();
    engine.drawShape(false, &m, 100, 100, false, false);
    engine.sceneEnd();
    const gfxtest::GfxCall* draw = nullptr;
    for (const auto& c : api.calls)
        if (c.kind == gfxtest::GfxCall::Draw)
            draw = &c;
    ASSERT_NE(draw, nullptr);
    ASSERT_EQ(draw->uvs.size(), 3u);
    EXPECT_FLOAT_EQ(draw->uvs[0][0], 0.25f);
    EXPECT_FLOAT_EQ(draw->uvs[2][1], 1.0f);
    // Tenths of a pixel, y up: the second vertex lies 10 pixels right, the third 10 down.
    EXPECT_FLOAT_EQ(draw->points[1][0], 110);
    EXPECT_FLOAT_EQ(draw->points[2][1], 110);
}

TEST_F(MapShapeUpload, RunsIndexingBeyondTheVerticesAreSkipped)
{
    CMapShape m;
    m.vertices.resize(4);
    // Four groups: a good list, a strip naming vertex 9 of only 4, a good strip, and four indices
    // without an end mark. Only the two good ones become runs, and runKinds keeps step with runs.
    m.indices.entries = {0, 1, 2, -1, 0, 9, 2, 3, -2, 1, 2, 3, -2, 0, 1, 2, 5};
    ASSERT_TRUE(m.build(false, 0));
    EXPECT_EQ(m.runs.size(), 2u);
    EXPECT_EQ(m.runKinds, (std::vector<int32_t>{GfxMapShape::kRunList, GfxMapShape::kRunStrip}));
    EXPECT_TRUE(hooks.logged("beyond the 4 vertices"));
    EXPECT_TRUE(m.checkRefs());
    CMapShape empty;
    EXPECT_FALSE(empty.checkRefs()) << "nothing uploaded: the caller uploads";
    m.clear();
    EXPECT_TRUE(m.runs.empty() && m.vertices.empty() && m.indices.entries.empty());
}

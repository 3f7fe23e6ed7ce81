// A golden image of the map as the game frame draws it on the software back-end: two layers of
// ground through the terrain block cache, a textured 3D shape and a circle marker; and what a scroll
// of one block renders again.
#include "gfx/EngineTestSupport.h"

#include "gfx/GameGfxEngine.h"
#include "gfx/GfxSet.h"
#include "gfx/NamedRef.h"
#include "gfx/ResPtrList.h"
#include "kmgen_lib/ShellServices.h"
#include "map/3DShapeGrid.h"
#include "map/PickObjectPos.h"
#include "map/TerrainBlockCache.h"
#include "services/DebugSwitches.h"
#include "support/GoldenImage.h"
#include "support/MapGround.h"

#include "TestSourceDir.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace km;
using TBC = CTerrainBlockCache;

namespace {

constexpr int kViewWidth = 320, kViewHeight = 192;

class MapDrawingGolden : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gfxtest::ResetEngineStatics();
        g_lDebugFlags = 4;
        engine.useSubApi(&api);
        ASSERT_EQ(engine.init(nullptr, false, kViewWidth, kViewHeight, 0, 0, false, 32, 1), 0);
        engine.gfxCachesMinTileCreate(1, CT_NORMAL, 256, 256);
        engine.gfxCachesCreate(1, CT_NORMAL, 256, 256);
        engine.subApi().vcp_create(GfxMapShape::kPoolStatic, 1024);
        ground.create(kViewWidth, kViewHeight);
        addMapsPicture();
        shape.sX = 180;
        shape.sY = 70;
        shape.createGrid(96, 64, 2, 1);
        shape.build();
        shape.sDrawMode = 1; // textured: drawn in mode 21
        circle.color = 0xFFE0E020;
        circle.x = 270;
        circle.y = 140;
        circle.radius = 20;
        circle.step = 2;
    }
    void TearDown() override
    {
        ground.destroy();
        gGfxRefs.resetAll();
        gResGfx.clear();
        CameraPositionX = CameraPositionY = 0;
    }

    // Picture 1 of "maps": blue and cyan stripes as wide as the texture cache, so the shape's
    // coordinates reach the whole picture.
    void addMapsPicture()
    {
        std::vector<uint16_t> pixels(256 * 256);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                pixels[y * 256 + x] = ((x / 16 + y / 32) % 2) ? 0x801F : 0x83FF;
        auto* set = new CGfxSet;
        set->set(0, gfxtest::image16(256, 256, pixels).release());
        ASSERT_TRUE(gResGfx.add("maps", set, 0));
    }

    // The frame's map steps at the camera: the blocks before the pipe, then the ground, the shape
    // and the marker recorded and replayed. The scene begins of the block renders are counted.
    int frame(int32_t x, int32_t y)
    {
        CameraPositionX = x;
        CameraPositionY = y;
        api.calls.clear();
        testsupport::MapGround::renderBlocks(engine, x, y);
        const int blockScenes =
            static_cast<int>(std::count_if(api.calls.begin(), api.calls.end(), [](const gfxtest::GfxCall& c) {
                return c.kind == gfxtest::GfxCall::Begin;
            }));
        engine.beginPipe();
        engine.sceneBegin();
        TBC::draw();
        shape.draw(engine);
        circle.draw(engine);
        engine.sceneEnd();
        engine.endPipe();
        engine.gfxCachesUnlock();
        engine.replayPipe();
        engine.resetPipe();
        return blockScenes;
    }
    static uint32_t Pixel(int x, int y) { return gfxtest::Recorder()->frameBuffer().at(x, y) & 0x00FFFFFFu; }
    static std::string Picture() { return testsupport::EncodeRuns(kViewWidth, kViewHeight, Pixel); }
    static std::string Golden(const char* name)
    {
        return std::string(KM_TEST_SOURCE_DIR) + "/golden/" + name;
    }

    gfxtest::LogCapture log;
    gfxtest::ErrorBoxes boxes;
    gfxtest::DriverOverride driver{[] { return std::make_unique<gfxtest::FakeDriver>(); }};
    gfxtest::RecordingSubApi api;
    CGameGfxEngine engine;
    testsupport::MapGround ground;
    C3DShapeGrid shape;
    CPickCircle circle;
};

} // namespace

// The first frame renders all 7 x 5 blocks; the ground, the striped shape and the marker show as
// the golden picture. A scroll of one block to the right renders only the new column of 5 blocks,
// and everything on the map moves 64 pixels to the left.
TEST_F(MapDrawingGolden, GroundShapeAndMarkerAndAOneBlockScroll)
{
    EXPECT_EQ(frame(0, 0), 7 * 5);
    const std::string first = Picture();
    EXPECT_TRUE(testsupport::MatchesGolden(first, Golden("map_ground_shape_marker.txt")));
    std::vector<uint32_t> before(static_cast<size_t>(kViewWidth) * kViewHeight);
    for (int y = 0; y < kViewHeight; ++y)
        for (int x = 0; x < kViewWidth; ++x)
            before[static_cast<size_t>(y) * kViewWidth + x] = Pixel(x, y);

    EXPECT_EQ(frame(64, 0), 5) << "one new column of blocks";
    int moved = 0, differ = 0;
    for (int y = 0; y < kViewHeight; ++y)
        for (int x = 0; x + 64 < kViewWidth; ++x) {
            ++moved;
            differ += Pixel(x, y) != before[static_cast<size_t>(y) * kViewWidth + x + 64] ? 1 : 0;
        }
    EXPECT_EQ(differ, 0) << "of " << moved << " pixels that only move";
    EXPECT_EQ(frame(64, 0), 0) << "the same view again renders nothing";
}

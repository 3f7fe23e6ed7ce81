// The game engine's view passes on the recording sub-API: the fog of war's three fills and its
// bad cell sizes, the mini map before and after it exists and its fog overlay, textured lines,
// ground lines and rings with their refused widths, repeated huge images at negative positions,
// and what each records into the pipe.
#include "EngineTestSupport.h"

#include "gfx/GameGfxEngine.h"
#include "kmgen_lib/_mrb.h"
#include "services/Settings.h"

#include <cmath>

using gfxtest::GfxCall;

namespace {

// With fog cells of 32 pixels the screen is 4 cells wide and 3 high.
constexpr int kScreenW = 128;
constexpr int kScreenH = 96;

// A fog map of 16-bit cells, every cell the value.
std::unique_ptr<km::_mrb> FogMap(int32_t w, int32_t h, uint16_t value)
{
    auto fog = std::make_unique<km::_mrb>();
    // Each cell takes 2 bytes. The size has to be set first, because the allocation depends on it.
    fog->setSize(w, h, 2);
    fog->data_alloc();
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            fog->cell_set(x, y, value);
    return fog;
}

// Each test runs inside an open scene on a sub-API that records its calls, so the tests can look
// at presets, colours and quads without a device.
class GameEngineView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gfxtest::ResetEngineStatics();
        // Some tests change this global format, so its value is kept for TearDown.
        savedFormat = g_lPixelFormat;
        engine.useSubApi(&api);
        ASSERT_EQ(engine.init(nullptr, false, kScreenW, kScreenH, 0, 0, false, 32, 1), 0);
        engine.sceneBegin();
        // Drops what init and sceneBegin recorded, so that a test counts its own draws.
        api.calls.clear();
    }
    void TearDown() override
    {
        engine.sceneEnd();
        g_lPixelFormat = savedFormat;
    }

    // The draw that covers exactly the rectangle, with the preset and colour in force for it.
    struct Found
    {
        bool drawn = false;
        int32_t preset = -1;
        uint32_t factor = 0;
        GfxCall draw;
    };
    // Walks the calls in order and remembers the last preset and factor, which are the ones in
    // force when the wanted draw comes. The first match wins, and the bounds are compared exactly.
    // Without a match, drawn stays false and the other fields hold the last state seen, so check
    // drawn first.
    Found drawnAt(float x1, float y1, float x2, float y2) const
    {
        Found f;
        for (const GfxCall& c : api.calls) {
            if (c.kind == GfxCall::Preset)
                f.preset = c.value;
            if (c.kind == GfxCall::Factor)
                f.factor = c.argb;
            if (c.kind == GfxCall::Draw && c.minX() == x1 && c.minY() == y1 && c.maxX() == x2 && c.maxY() == y2) {
                f.drawn = true;
                f.draw = c;
                return f;
            }
        }
        return f;
    }
    // Unlocks the caches after placing the image, so the picture is ready for drawing. The
    // caller's smart pointer keeps the ownership.
    PureGfx* cached(gfxtest::ImagePtr& image)
    {
        engine.cachePureGfx(image.get());
        engine.gfxCachesUnlock();
        return image.get();
    }

    gfxtest::LogCapture log;
    gfxtest::ErrorBoxes boxes;
    gfxtest::DriverOverride driver{[] { return platform::render::MakeNullDriver(); }};
    gfxtest::RecordingSubApi api;
    CGameGfxEngine engine;
    int32_t savedFormat = 0;
};

TEST_F(GameEngineView, FogCellsFillByTheirFourCorners)
{
    // The mean of the four corners is a whole-number division: 4 / 4 = 1 is drawn, while 3 / 4 = 0
    // is skipped. Equal corners need one colour, such as 128 = 0x80 in each channel, while unequal
    // ones need a colour for each vertex.
    struct Case
    {
        const char* what;
        uint16_t uniform;     // every cell
        uint16_t corner;      // or only cell (2, 2), the bottom-right corner of the cell at (0, 0)
        int16_t mode;         // draw mode of the cell at (0, 0); -1 not drawn
        uint32_t colour;
    };
    const Case cases[] = {
        {"unexplored: opaque black", 255, 0, 110, 0},
        {"half seen: an even darkening", 128, 0, 112, 0xFF808080},
        {"corners 0, 0, 0, 4: mean 1, a gradient", 0, 4, 52, 0},
        {"corners 0, 0, 0, 3: mean 0, skipped", 0, 3, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        api.calls.clear();
        auto fog = FogMap(8, 6, c.uniform);
        // A corner value of 0 stands for a uniform map, which is why the first two cases are left
        // as they were filled.
        if (c.corner)
            fog->cell_set(2, 2, c.corner);
        ASSERT_TRUE(engine.drawFogOfWar(fog.get(), 32, 32, 0, 0));
        const Found f = drawnAt(0, 0, 32, 32);
        ASSERT_EQ(f.drawn, c.mode != -1);
        if (c.mode == -1) {
            EXPECT_TRUE(api.draws().empty()) << "no cell of the map has a mean above 0";
            continue;
        }
        EXPECT_EQ(f.preset, CGfxEngine::presetOfDrawMode(c.mode));
        if (c.mode == 52) {
            // The vertices run centre, top left, top right, bottom right, bottom left and top left
            // again, so index 3 is the corner that holds the 4.
            ASSERT_EQ(f.draw.colors.size(), 6u) << "centre, four corners, closing corner";
            EXPECT_EQ(f.draw.colors[0], 0xFF010101u) << "the centre is the mean";
            EXPECT_EQ(f.draw.colors[3], 0xFF040404u) << "bottom-right corner";
            EXPECT_EQ(f.draw.colors[1], 0xFF000000u);
            EXPECT_EQ(api.draws().size(), 4u) << "the four cells that share the corner";
        } else {
            // A uniform cell takes its colour from the factor set before the draw and not from its
            // vertices.
            EXPECT_EQ(f.factor, c.colour);
        }
    }
    // Checked after the case that drew nothing, so the state has to be put back even when all
    // cells are skipped.
    EXPECT_EQ(engine.color(0), 0xFFFFFFFFu) << "the pass ends white";
    EXPECT_EQ(CGfxEngine::s_sDrawMode, 2);
}

TEST_F(GameEngineView, FogOfBadCellSizesOrFarViewsDrawsNothingAndStaysInRange)
{
    auto fog = FogMap(8, 6, 255);
    // NaN needs a test of its own, because it compares false with everything and would pass a
    // plain check for size <= 0. Width and height are tried separately, so both need the check.
    for (float size : {0.0f, -32.0f, NAN, INFINITY}) {
        EXPECT_FALSE(engine.drawFogOfWar(fog.get(), size, 32, 0, 0));
        EXPECT_FALSE(engine.drawFogOfWar(fog.get(), 32, size, 0, 0));
    }
    EXPECT_TRUE(api.draws().empty());
    // Views far outside the map and tiny cells only visit the map's own cells.
    EXPECT_TRUE(engine.drawFogOfWar(fog.get(), 32, 32, 2000000000, -2000000000));
    EXPECT_TRUE(api.draws().empty());
    // Dividing the screen by such a size gives far more cells than an integer can hold, so the
    // range must be limited to the map before it becomes a loop count. The bound below is the 8 by
    // 6 map with one more cell on each side.
    EXPECT_TRUE(engine.drawFogOfWar(fog.get(), 1e-30f, 1e-30f, 5, 5));
    EXPECT_LE(api.draws().size(), 10u * 8u);
}

TEST_F(GameEngineView, TheFogPassRecordsOneCommandAndReplaysIt)
{
    auto fog = FogMap(8, 6, 255);
    engine.beginPipe();
    ASSERT_TRUE(engine.drawFogOfWar(fog.get(), 32, 32, 16, 8));
    // The whole pass becomes one command, not one per cell, and nothing is drawn while the pipe
    // records.
    ASSERT_EQ(engine.commands().size(), 1u);
    EXPECT_EQ(engine.commands()[0]->sOpcode, CGameGfxEngine::OP_FOGOFWAR);
    EXPECT_TRUE(api.draws().empty());
    engine.endPipe();
    engine.replayPipe();
    engine.resetPipe();
    // The view (16, 8) is subtracted from the cell's origin, so the 32 pixel square runs from
    // (-16, -8) to (16, 24). The replay must use the view given at recording time.
    EXPECT_TRUE(drawnAt(-16, -8, 16, 24).drawn) << "cell (0, 0) shifted by the view";
}

TEST_F(GameEngineView, TheMiniMapDrawsOnlyOnceItExists)
{
    EXPECT_FALSE(engine.drawMiniMapImage(10, 10, 1.0f, 0, 0)) << "before createMiniMap";
    EXPECT_FALSE(engine.drawMiniMapOverlay(10, 10, 1.0f, 0, 0));
    EXPECT_TRUE(api.draws().empty());

    // Chosen before createMiniMap, since the image takes its format when it is created.
    g_lPixelFormat = 1;
    // The first scale is 1/32, so 4096 by 2048 gives an image of 128 by 64. The second is 1/128
    // and gives a fog overlay 32 pixels wide.
    engine.createMiniMap(4096, 2048, 0.03125f, 0.0078125f);
    ASSERT_NE(engine.miniMapImage(), nullptr);
    EXPECT_EQ(engine.miniMapImage()->sWidth, 128);
    EXPECT_EQ(engine.miniMapImage()->sHeight, 64);
    EXPECT_EQ(engine.miniMapImage()->uFormat, PGA_FORMAT0565 | PGA_FORMAT16BIT);
    EXPECT_EQ(engine.fogOverlayImage()->sWidth, 32);
    EXPECT_FALSE(engine.miniMapChanged());

    // The callback paints straight into the mini map's raster and gets the image scale to convert
    // map positions. The update marks the image as changed, and refreshMiniMapTiles clears that
    // mark once the tiles are made again.
    engine.updateMiniMapRegion([](km::_mrb& raster, float scale) {
        EXPECT_EQ(scale, 0.03125f);
        raster.rect_fill(0, 0, 127, 63, 0x07E0);
    });
    EXPECT_TRUE(engine.miniMapChanged());
    engine.refreshMiniMapTiles();
    EXPECT_FALSE(engine.miniMapChanged());
    EXPECT_EQ(engine.miniMapTiles()->sColumns, 2) << "64-pixel tiles";
    EXPECT_EQ(engine.miniMapTiles()->sRows, 1);

    // Freeing brings back the state before creation: drawing is refused again and does not touch
    // the freed images.
    engine.freeMiniMap();
    EXPECT_FALSE(engine.drawMiniMapOverlay(10, 10, 1.0f, 0, 0));
}

TEST_F(GameEngineView, AThreeByThreeFogOverlayAveragesFourCellsInGreySteps)
{
    g_lPixelFormat = 2;
    // 3 x 3 overlay pixels: a map of 3 x 128 pixels at the overlay scale 1/128.
    engine.createMiniMap(384, 384, 0.03125f, 0.0078125f);
    // Overlay pixel x averages the fog columns x + 1 and x + 2, and rows work alike. Three pixels
    // therefore need cells up to index 4, hence a map of 5 by 5.
    auto fog = FogMap(5, 5, 0);
    fog->cell_set(1, 1, 255); // only overlay pixel (0, 0) sees it
    fog->cell_set(3, 3, 64);  // pixels (1, 1), (2, 1), (1, 2), (2, 2)
    engine.updateMiniMapFog(fog.get());
    const uint16_t* p = engine.fogOverlayImage()->pixels16();
    // The top bit is the alpha bit, and 0x0421 is one step in each of the three 5-bit channels.
    // The second value is 64 / 4 / 8 = 2 steps.
    const uint16_t want[9] = {
        uint16_t(0x8000 | 7 * 0x0421), 0x8000, 0x8000, // 255 / 4 / 8 = 7
        0x8000, uint16_t(0x8000 | 2 * 0x0421), uint16_t(0x8000 | 2 * 0x0421),
        0x8000, uint16_t(0x8000 | 2 * 0x0421), uint16_t(0x8000 | 2 * 0x0421)};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(p[i], want[i]) << i;
    // The update writes into the existing image, so the pointer taken above stays valid and shows
    // the new content.
    engine.updateMiniMapFog(nullptr);
    EXPECT_EQ(p[0], 0x8000) << "no fog map: all clear";
}

TEST_F(GameEngineView, TexturedLinesRefuseWidthsAndTextureLengthsTheyWouldDivideBy)
{
    engine.gfxCachesCreate(1, CT_NORMAL, 64, 64);
    auto image = gfxtest::solidImage(16, 16);
    PureGfx* picture = cached(image);
    engine.setLineWidth(4);
    // The texture length of 0 would be a divisor for the repeats along the line, so the call has
    // to refuse it before drawing anything.
    EXPECT_FALSE(engine.drawTexturedLine(picture, 0, 0, 1, 0, 0, 0, 50, 50)) << "vB 0";
    EXPECT_FALSE(engine.drawTexturedRing(picture, 0, 0, 1, 0, 40, 40, 20, 4, 1.0f));
    EXPECT_TRUE(api.draws().empty());
    auto loose = gfxtest::solidImage(8, 8);
    EXPECT_FALSE(engine.drawTexturedLine(loose.get(), 0, 0, 1, 1, 0, 0, 50, 50)) << "not in a cache";

    ASSERT_TRUE(engine.drawTexturedLine(picture, 0, 0, 1, 1, 10, 10, 10, 60));
    ASSERT_EQ(api.draws().size(), 1u);
    // Copied, because later checks still need this draw after more calls have been recorded.
    const GfxCall line = api.draws()[0];
    EXPECT_NEAR(line.maxX() - line.minX(), 4.0f, 1e-3f) << "as wide as the line";
    engine.setLineWidth(0);
    ASSERT_TRUE(engine.drawTexturedLine(picture, 0, 0, 1, 1, 10, 10, 10, 60)) << "a width of 0 is held at 1";
    EXPECT_NEAR(api.draws().back().maxX() - api.draws().back().minX(), 1.0f, 1e-3f);
    engine.setLineWidth(4);
    EXPECT_NEAR(line.maxY() - line.minY(), 50.0f, 1e-3f) << "as long as the line";
    // The width of 4 lies half on each side of the radius: 20 + 2 = 22, so the ring is 44 across.
    ASSERT_TRUE(engine.drawTexturedRing(picture, 0, 0, 1, 1, 40, 40, 20, 4, 1.0f));
    EXPECT_NEAR(api.draws().back().maxX() - api.draws().back().minX(), 44.0f, 1.0f) << "outer radius 22";
}

TEST_F(GameEngineView, AGroundLineAcrossTheScreenIsDrawnTwiceAsWideAsOneDownIt)
{
    engine.gfxCachesCreate(1, CT_NORMAL, 64, 64);
    auto image = gfxtest::solidImage(16, 16);
    PureGfx* picture = cached(image);
    engine.setLineWidth(6);
    engine.setShapeScale(1.0f);
    // This line runs down the screen, so its width lies along x and the ground's tilt does not
    // shorten it.
    ASSERT_TRUE(engine.drawTexturedGroundLine(picture, 0, 4, 0, 0, 1, 1, 20, 10, 20, 50)); // dx = 0
    ASSERT_TRUE(engine.drawTexturedGroundLine(picture, 0, 4, 0, 0, 1, 1, 10, 40, 60, 40)); // dy = 0
    const auto draws = api.draws();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_NEAR(draws[0].maxX() - draws[0].minX(), 6.0f, 1e-3f) << "the plain width";
    // Twice the width, seen on the ground tilted by 60 degrees (halved on the screen).
    EXPECT_NEAR(draws[1].maxY() - draws[1].minY(), 12.0f * 0.5f, 1e-3f);
    EXPECT_NEAR(draws[1].maxX() - draws[1].minX(), 50.0f, 1e-3f);
}

TEST_F(GameEngineView, ARepeatedHugeImageWrapsItsTilesAtNegativePositions)
{
    engine.gfxCachesCreate(4, CT_NORMAL, 64, 64);
    CGfxSet set;
    set.sColumns = 2;
    set.sRows = 1;
    set.sTileSize = 32;
    // The set takes over the released image, so the test must not delete it.
    set.set(0, gfxtest::solidImage(32, 32, 0x001F).release());
    set.set(1, gfxtest::solidImage(32, 32, 0x7C00).release());
    for (int i = 0; i < 2; ++i)
        engine.cachePureGfx(set.get(i));
    engine.gfxCachesUnlock();
    engine.setScale(1, 1);
    engine.setColor(0xFFFFFFFF);
    // Columns from (0 - 40) / 32 - 1 = -2 on: the ones left of the origin wrap to the last tile.
    engine.drawHugeImageScaled(&set, 40, 0, true);
    const Found left = drawnAt(8, 0, 40, 32);   // column -1
    const Found first = drawnAt(40, 0, 72, 32); // column 0
    const Found second = drawnAt(72, 0, 104, 32); // column 1
    ASSERT_TRUE(left.drawn && first.drawn && second.drawn);
    // The tiles are told apart by their texture coordinates, since each has its own place in the
    // cache.
    EXPECT_EQ(left.draw.uvs, second.draw.uvs) << "column -1 shows tile 1";
    EXPECT_NE(left.draw.uvs, first.draw.uvs);
    EXPECT_EQ(drawnAt(-24, 0, 8, 32).draw.uvs, first.draw.uvs) << "column -2 shows tile 0";

    api.calls.clear();
    // Wrapping divides by the number of columns, so 0 has to be refused first.
    set.sColumns = 0;
    EXPECT_FALSE(engine.drawHugeImageScaled(&set, 0, 0, true)) << "no columns";
    // Put back so that the next refusal can come from the scale alone.
    set.sColumns = 2;
    engine.setScale(0, 0);
    EXPECT_FALSE(engine.drawHugeImageScaled(&set, 0, 0, true)) << "scale 0";
    EXPECT_TRUE(api.draws().empty());
}

// No tile was deferred here, and even this empty run must end with the flag clear.
TEST_F(GameEngineView, CachingTheDeferredTilesLeavesTheFlagClear)
{
    engine.cacheDeferredMinTiles();
    EXPECT_FALSE(engine.testFlags(CGfxEngine::F_CACHESHADED));
}

} // namespace

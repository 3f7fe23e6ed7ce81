// Golden images of the engine's drawing on a 32 x 32 software frame buffer: frames, clipped lines,
// circles and discs, text, a sprite with its shadow, a shaded min tile, deferred min tiles and a
// repeated huge image.
#include "EngineTestSupport.h"

#include "gfx/Font.h"

#include <algorithm>
#include <cstdlib>
#include <functional>

using gfxtest::EngineFixture;
using gfxtest::ImagePtr;
using gfxtest::solidImage;

namespace {

constexpr int kSize = 32;

uint32_t Argb1555(uint16_t p)
{
    return platform::render::ToArgb(platform::render::PixelFormat::A1R5G5B5, p) & 0xFFFFFF;
}

class GfxDrawGolden : public EngineFixture
{
protected:
    GfxDrawGolden() : EngineFixture(kSize, kSize, true) {}
    void SetUp() override
    {
        EngineFixture::SetUp();
        engine.gfxCachesCreate(2, CT_NORMAL, 64, 64);
        engine.gfxCachesMinTileCreate(1, CT_NORMAL, 64, 64);
        engine.sceneBegin();
        fill(0xFF000000);
    }
    void TearDown() override { engine.sceneEnd(); }

    void fill(uint32_t argb)
    {
        engine.setDrawMode(7);
        engine.setColor(argb);
        engine.drawRect(nullptr, 0, 0, kSize - 1, kSize - 1);
    }
    uint32_t px(int x, int y) const { return gfxtest::Recorder()->frameBuffer().at(x, y) & 0xFFFFFF; }
    // Pixels that differ from the background, tested against where they may be.
    int countLit(const std::function<bool(int, int)>& where, uint32_t background = 0) const
    {
        int n = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                n += px(x, y) != background && where(x, y);
        return n;
    }
    PureGfx* cached(ImagePtr image)
    {
        images.push_back(std::move(image));
        engine.cachePureGfx(images.back().get());
        engine.gfxCachesUnlock();
        return images.back().get();
    }
    std::vector<ImagePtr> images;
};

TEST_F(GfxDrawGolden, FramesOfWidthOneAndThree)
{
    engine.setDrawMode(110);
    engine.setColor(0xFFFFFFFF);
    engine.setLineWidth(3);
    engine.drawFrame(0, 0, 9, 9);
    auto onWide = [](int x, int y) { return x <= 9 && y <= 9 && (x < 3 || x > 6 || y < 3 || y > 6); };
    EXPECT_EQ(countLit(onWide), 84);
    EXPECT_EQ(countLit([&](int x, int y) { return !onWide(x, y) && x < 12; }), 0);

    engine.setLineWidth(1);
    engine.drawFrame(20, 12, 12, 20);
    auto onThin = [](int x, int y) {
        return x >= 12 && x <= 20 && y >= 12 && y <= 20 && (x == 12 || x == 20 || y == 12 || y == 20);
    };
    EXPECT_GE(countLit(onThin), 30); // 32 border pixels; the rasteriser may leave a last one open
    EXPECT_EQ(countLit([&](int x, int y) { return x >= 12 && !onThin(x, y); }), 0);
}

TEST_F(GfxDrawGolden, LinesAreClippedAtEveryEdge)
{
    engine.setClipRect(8, 8, 16, 16, 0);
    engine.setDrawMode(110);
    engine.setColor(0xFFFFFFFF);
    engine.drawLine(0, 12, 31, 12);
    engine.drawLine(12, 0, 12, 31);
    engine.drawLine(-40, -40, 71, 71);
    engine.drawLine(31, 0, 0, 31);
    auto inside = [](int x, int y) { return x >= 8 && x < 24 && y >= 8 && y < 24; };
    EXPECT_EQ(countLit([&](int x, int y) { return !inside(x, y); }), 0);
    for (int i = 8; i < 24; ++i) {
        EXPECT_NE(px(i, 12), 0u) << i;
        EXPECT_NE(px(12, i), 0u) << i;
    }
    EXPECT_GE(countLit(inside), 4 * 16 - 8);
}

TEST_F(GfxDrawGolden, CircleAndDisc)
{
    engine.setDrawMode(110);
    engine.setColor(0xFFFFFFFF);
    engine.drawCircle(8, 8, 6, 4, 1.0f);
    engine.drawDisc(24, 24, 6, 4, 1.0f);
    EXPECT_EQ(px(8, 8), 0u);              // a circle is only its rim
    EXPECT_NE(px(24, 24), 0u);            // a disc is filled
    EXPECT_NE(px(13, 8) | px(14, 8), 0u); // the rim at radius 6
    const int rim = countLit([](int x, int y) { return x < 16 && y < 16; });
    const int disc = countLit([](int x, int y) { return x >= 16 && y >= 16; });
    // Rim points are truncated to whole pixels, so both come out a little inside radius 6.
    EXPECT_GT(rim, 25);
    EXPECT_GT(disc, 70);
    EXPECT_GT(disc, rim + 20) << rim;
}

TEST_F(GfxDrawGolden, TextWithTabNewlineAndMissingGlyph)
{
    PureGfx* a = cached(solidImage(3, 4, 0xFFFF, 0, 1));
    PureGfx* table[256] = {};
    table[int('a')] = a;
    km::CFont font(table);
    engine.setFont(&font);
    engine.setDrawMode(0);
    engine.setColor(0xFFFFFFFF);
    // 'a' at 1; the tab at column 1 moves three columns of 3; 'z' advances 4; 'a' at 18; the
    // newline returns to 1, 4 + 1 rows lower.
    EXPECT_TRUE(engine.drawText("a\tza\na", 1, 2));
    auto inGlyph = [](int x, int y) {
        auto box = [&](int gx, int gy) { return x >= gx && x < gx + 3 && y >= gy && y < gy + 4; };
        return box(1, 3) || box(18, 3) || box(1, 9);
    };
    EXPECT_EQ(countLit(inGlyph), 3 * 12);
    EXPECT_EQ(countLit([&](int x, int y) { return !inGlyph(x, y); }), 0);
}

TEST_F(GfxDrawGolden, SpriteWithHotSpotAndShadow)
{
    fill(0xFFFFFFFF);
    const uint16_t red = 0xFC00;
    PureGfx* sprite = cached(solidImage(4, 4, red, -2, -2));
    PureGfx* shadow = cached(solidImage(4, 4, 0xFFFF, 0, 0));
    engine.setShadowLevel(128);
    engine.beginPipe();
    engine.drawPureGfxShadow(shadow, 10, 10); // 12 x 12 from (10, 10)
    engine.setDrawMode(0);
    engine.setColor(0xFFFFFFFF);
    engine.drawPureGfx(sprite, 6, 6); // top-left at (4, 4)
    engine.endPipe();
    engine.finishFrame();
    for (int i = 4; i < 8; ++i)
        EXPECT_EQ(px(i, i), Argb1555(red)) << i;
    // Inside the shadow: white darkened by grey 128.
    const uint32_t dark = px(16, 16);
    EXPECT_NEAR(static_cast<int>(dark & 0xFF), 127, 2);
    EXPECT_EQ(px(14, 18), dark);
    EXPECT_EQ(px(30, 30), 0xFFFFFFu);
    EXPECT_EQ(px(2, 2), 0xFFFFFFu);
}

TEST_F(GfxDrawGolden, ShadedMinTileInModeOne)
{
    fill(0xFFFFFFFF);
    GfxMinTile tile;
    tile.pPixels = std::make_unique<uint16_t[]>(32 * 32);
    std::fill_n(tile.pPixels.get(), 32 * 32, uint16_t(0xFFFF));
    engine.beginPipe();
    engine.drawMinTileShaded(&tile, 0, 0, 40, 1.0f, false);
    engine.endPipe();
    engine.finishFrame();
    // Subtracting grey 191 from white leaves 64 in every channel.
    int wrong = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            wrong += std::abs(static_cast<int>(px(x, y) & 0xFF) - 64) > 1;
    EXPECT_EQ(wrong, 0);
}

class TwoLayers : public GfxMapSource
{
public:
    GfxMinTile* layers[2] = {};
    int16_t cellValue(int32_t, int32_t) override { return 0; }
    int32_t countLayersAt(int32_t, int32_t) override { return 2; }
    int32_t getFlaggedLayerAt(int32_t, int32_t) override { return 0; }
    GfxMinTile* minTileAt(int32_t layer, int32_t column, int32_t row, int16_t* flag) override
    {
        *flag = 0;
        return column == 0 && row == 0 ? layers[layer] : nullptr;
    }
};

TEST_F(GfxDrawGolden, DeferredMinTilesDrawInDepthOrder)
{
    // The first layer's tile stands higher (deeper in drawing order), so it ends on top.
    GfxMinTile high, low;
    high.uFlags = 4;
    high.pPixels = std::make_unique<uint16_t[]>(32 * 32);
    std::fill_n(high.pPixels.get(), 32 * 32, uint16_t(0x83E0));
    low.uFlags = 2;
    low.pPixels = std::make_unique<uint16_t[]>(32 * 32);
    std::fill_n(low.pPixels.get(), 32 * 32, uint16_t(0x801F));
    TwoLayers map;
    map.layers[0] = &high;
    map.layers[1] = &low;
    engine.setMapSource(&map);
    engine.createMaskBuffer(4, 4);
    engine.clearMaskBuffer(true);
    engine.beginPipe();
    engine.setLayer(-100);
    engine.setFlags(CGfxEngine::F_MARKDRAWN);
    engine.setDrawMode(110);
    engine.setColor(0xFFFF0000);
    engine.drawRect(nullptr, 4, 4, 11, 11);
    engine.clearFlags(CGfxEngine::F_MARKDRAWN);
    engine.setLayer(100);
    engine.endPipe();
    engine.flushLayers();
    engine.sortDeferredMinTiles();
    for (const auto& d : engine.deferredMinTiles())
        engine.cacheMinTile(d.pTile);
    engine.finishFrame();
    engine.finishLayers();
    engine.setMapSource(nullptr);
    EXPECT_EQ(px(8, 8), Argb1555(0x83E0));
    EXPECT_EQ(px(31, 31), Argb1555(0x83E0));
    EXPECT_EQ(px(0, 0), Argb1555(0x83E0));
}

TEST_F(GfxDrawGolden, RepeatedHugeImageTilesTheClipRectangle)
{
    CGfxSet set;
    set.sRows = set.sColumns = 2;
    set.sTileSize = 8;
    const uint16_t colors[4] = {0xFC00, 0x83E0, 0x801F, 0xFFFF};
    for (int i = 0; i < 4; ++i) {
        auto tile = solidImage(8, 8, colors[i]);
        tile->uFormat |= PGA_TILE;
        set.set(i, tile.release());
    }
    engine.setDrawMode(0);
    engine.setColor(0xFFFFFFFF);
    engine.beginPipe();
    engine.drawHugeImage(&set, 4, 0, true);
    engine.endPipe();
    engine.finishFrame();
    int wrong = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            wrong += px(x, y) != Argb1555(colors[(y / 8) % 2 * 2 + (x / 8) % 2]);
    EXPECT_EQ(wrong, 0);
}

} // namespace

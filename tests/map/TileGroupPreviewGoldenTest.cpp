// A building preview on the software back-end: the picture's clear min-tiles leave the ground
// beside it as it was, in the plain shades and in the pulsing glow.
#include "gfx/EngineTestSupport.h"

#include "gfx/GfxUtility.h"
#include "map/GfxMapDrawTarget.h"
#include "map/TileGroupPreview.h"
#include "map/TileGroups.h"
#include "support/TileSetFixture.h"

#include <string>

using gfxtest::EngineFixture;

namespace {

constexpr int kPreviewWidth = 72;
constexpr int kPreviewHeight = 40;
constexpr uint32_t kGround = 0x306030;

class TileGroupPreviewGolden : public EngineFixture, public ::testing::WithParamInterface<int16_t>
{
protected:
    TileGroupPreviewGolden() : EngineFixture(kPreviewWidth, kPreviewHeight, true) {}
    void SetUp() override
    {
        EngineFixture::SetUp();
        SetGfxPixelFormat(2);
        engine.gfxCachesMinTileCreate(2, CT_NORMAL, 64, 64);
        km::SetMapDrawTarget(&target);
    }
    void TearDown() override
    {
        km::SetMapDrawTarget(nullptr);
        if (inScene)
            engine.sceneEnd();
    }

    // The ground, then the preview of the group with its box corner at (4, 4).
    void drawOnGround(const km::CTileGroup& group, int16_t mode)
    {
        if (!inScene)
            engine.sceneBegin();
        inScene = true;
        engine.setDrawMode(7);
        engine.setColor(0xFF000000u | kGround);
        engine.drawRect(nullptr, 0, 0, kPreviewWidth - 1, kPreviewHeight - 1);
        engine.beginPipe();
        km::DrawTileGroupPreview(&group, &set.tiles, 4, 4, mode);
        engine.endPipe();
        engine.finishFrame();
    }
    uint32_t px(int x, int y) const { return gfxtest::Recorder()->frameBuffer().at(x, y) & 0xFFFFFF; }

    // Pixels from column x on that are not the ground.
    int changedFrom(int x0) const
    {
        int changed = 0;
        for (int y = 0; y < kPreviewHeight; ++y)
            for (int x = x0; x < kPreviewWidth; ++x)
                changed += px(x, y) != kGround;
        return changed;
    }

    bool inScene = false;
    testsupport::TileSetFixture set;
    CGfxMapDrawTarget target{engine};
};

} // namespace

// A 64 x 32 picture whose right min-tile is clear (no pixels, so no min-tile record): the preview
// shows the left one and nothing at all right of it, where the tile's box still reaches. The glow
// draws its copies up to 3 pixels aside, so the ground stays from 3 pixels past the picture on.
TEST_P(TileGroupPreviewGolden, AClearMinTileOfThePictureLeavesTheGroundBesideItAlone)
{
    km::_TILE* tile = set.addImageTile(0, 0, 64, 32, testsupport::TileSetFixture::k0555,
                                       [](int x, int) { return uint16_t(x < 32 ? 0x7FFF : 0x0000); });
    ASSERT_EQ(tile->minTileIndex[1], km::kNoMinTile) << "the clear half has no min-tile";
    km::CTileGroup group;
    group.addTile(tile);

    const int16_t mode = GetParam();
    drawOnGround(group, mode);
    const int pictureEnd = 4 + 32 + (mode == km::TGP_GLOW ? 3 : 0);
    EXPECT_EQ(changedFrom(pictureEnd), 0) << "nothing drawn beside the picture";
    EXPECT_NE(px(20, 20), kGround) << "the picture itself shows";
    EXPECT_EQ(px(0, 0), kGround);
}

INSTANTIATE_TEST_SUITE_P(Modes, TileGroupPreviewGolden, ::testing::Values(km::TGP_GLOW, km::TGP_BRIGHT, km::TGP_DIMMED),
                         [](const ::testing::TestParamInfo<int16_t>& info) {
                             return std::string(info.param == km::TGP_GLOW     ? "Glow"
                                                : info.param == km::TGP_BRIGHT ? "Bright"
                                                                               : "Dimmed");
                         });

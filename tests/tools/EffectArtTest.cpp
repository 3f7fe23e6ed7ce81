// The generated effect pictures load as the load script and the sprite lists load them, and each
// shape set's frames draw where the effects put them.
#include "tools/DemoEffectArt.h"
#include "tools/DemoSprites.h"

#include "gamescript/ResourceFunctions.h"
#include "gfx/EngineTestSupport.h"
#include "gfx/G3DMeshSet.h"
#include "gfx/GfxCache.h"
#include "gfx/GfxList.h"
#include "gfx/GfxSet.h"
#include "gfx/GfxUtility.h"
#include "gfx/NamedRef.h"
#include "gfx/ResPtrList.h"
#include "gfx/TGAUtility.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "TestSourceDir.h"

namespace {

constexpr int kSize = 96;

class DemoEffectArt : public gfxtest::EngineFixture
{
protected:
    DemoEffectArt() : EngineFixture(kSize, kSize, true) {}
    void SetUp() override
    {
        EngineFixture::SetUp();
        ASSERT_TRUE(dir.entered());
        SetGfxPixelFormat(3);
        km::gResGfx.clear();
        km::gResG3D.clear();
        ASSERT_TRUE(demo::WriteEffectArt(dir.path(), &error)) << error;
    }
    void TearDown() override
    {
        km::gGfxRefs.resetAndEmpty();
        km::gG3DRefs.resetAndEmpty();
        km::gResGfx.clear();
        km::gResG3D.clear();
        GfxTab_clear();
        SetImageFolder("");
        SetGfxPixelFormat(2);
    }
    // Draws the frame in white at the middle of a black target.
    void drawFrame(GfxShapeList* set, int frame, float scale)
    {
        engine.sceneBegin();
        engine.setDrawMode(7);
        engine.setColor(0xFF000000);
        engine.drawRect(nullptr, 0, 0, kSize - 1, kSize - 1);
        // Shapes upload while the pipe records them and draw when it plays.
        engine.resetPipe();
        engine.beginPipe();
        engine.setDrawMode(1);
        engine.setColor(0xFFFFFFFF);
        engine.setShapeScale(scale);
        engine.setShapeRotation(0, 0);
        engine.drawShapeListItem(set, frame, kSize / 2, kSize / 2);
        engine.endPipe();
        // What the recording put into the texture caches goes to their pages, as each frame does.
        engine.gfxCachesUnlock();
        engine.replayPipe();
        engine.sceneEnd();
    }
    static uint32_t pixel(int x, int y) { return gfxtest::Recorder()->frameBuffer().at(x, y) & 0x00FFFFFFu; }
    // Lit pixels after drawing the frame at the middle of a black target.
    int litPixels(GfxShapeList* set, int frame, float scale)
    {
        drawFrame(set, frame, scale);
        int lit = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                lit += pixel(x, y) != 0 ? 1 : 0;
        return lit;
    }

    testsupport::TempWorkDir dir;
    std::string error;
};

TEST_F(DemoEffectArt, EveryShapeSetLoadsWithItsTextureAndDrawsEachFrameAtItsPoint)
{
    for (const demo::EffectShapeSet& s : demo::EffectShapeSets()) {
        SCOPED_TRACE(s.name);
        ASSERT_TRUE(LoadG3DModel("GFX\\Effects.g3d", s.name, s.name, 1.0f));
        auto* set = dynamic_cast<CG3DMeshSet*>(km::FindShapeSetByName(s.name));
        ASSERT_NE(set, nullptr);
        ASSERT_EQ(set->shapeCount(), static_cast<int32_t>(s.frames.size()));
        EXPECT_NE(km::gResGfx.find(set->textureName.c_str()), nullptr) << "texture " << s.texture;
        // The explosion's square and the one-pixel disc are drawn scaled up, as their users do.
        const bool tiny = s.frames[0].halfWidth <= 10.0f;
        for (int k = 0; k < set->shapeCount(); k += std::max(1, set->shapeCount() / 3)) {
            const demo::EffectQuad& q = s.frames[static_cast<size_t>(k)];
            const int lit = litPixels(set, k, tiny ? 20.0f : 1.0f);
            // Its area in pixels, as written: not empty, not the whole target.
            const float area = 4.0f * q.halfWidth * q.halfHeight / 100.0f * (tiny ? 400.0f : 1.0f);
            EXPECT_GT(lit, 0) << "frame " << k;
            EXPECT_LE(lit, static_cast<int>(area) + 4 * static_cast<int>(q.halfWidth + q.halfHeight) + 8)
                << "frame " << k;
        }
    }
}

// The buildings' fireball has colours of its own (the other textures are white for the effects to
// tint): drawn in white its middle is pale and hot, its lit pixels are fire (more red than blue),
// and its square's corners are clear, so it shows as a ball.
TEST_F(DemoEffectArt, TheBuildingFireballIsHotInItsMiddleAndRoundInItsSquare)
{
    ASSERT_TRUE(LoadG3DModel("GFX\\Effects.g3d", "fx_buildingexplosion", "fx_buildingexplosion", 1.0f));
    auto* set = dynamic_cast<CG3DMeshSet*>(km::FindShapeSetByName("fx_buildingexplosion"));
    ASSERT_NE(set, nullptr);
    // The texture draws from a cache of its kind, as in the game.
    engine.gfxCachesCreate(1, CT_ALPHA4444, 256, 256);
    // Frame 0: 25 pixels either side of a middle lifted by 10.
    drawFrame(set, 0, 1.0f);
    const int cx = kSize / 2, cy = kSize / 2 - 10;
    const uint32_t middle = pixel(cx, cy);
    EXPECT_GE((middle >> 16) & 0xFF, 220u) << std::hex << middle;
    EXPECT_GE((middle >> 8) & 0xFF, 170u) << std::hex << middle;
    int lit = 0, bright = 0, fiery = 0, blue = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            if (const uint32_t p = pixel(x, y); p != 0) {
                const uint32_t r = (p >> 16) & 0xFF, b = p & 0xFF;
                ++lit;
                blue += b > r ? 1 : 0;
                if (r >= 64) {
                    ++bright;
                    fiery += r > b + 40 ? 1 : 0;
                }
            }
    EXPECT_GT(lit, 900);
    EXPECT_EQ(blue, 0);
    EXPECT_GT(fiery * 20, bright * 19) << fiery << " of " << bright;
    for (const auto& [dx, dy] : {std::pair{-23, -23}, {23, -23}, {-23, 23}, {23, 23}})
        EXPECT_EQ(pixel(cx + dx, cy + dy), 0u) << dx << "," << dy;
}

TEST_F(DemoEffectArt, ExplosionFramesAndNumberedImagesLoadIntoTheirNamesAndSlots)
{
    for (const demo::EffectFrameList& list : demo::ExplosionFrameLists()) {
        ASSERT_TRUE(LoadGfxSection("GFX\\Effects.tgc", list.name, list.name, false));
        km::ResPtrEntry* entry = km::gResGfx.find(list.name);
        auto* set = entry ? dynamic_cast<CGfxSet*>(entry->resource) : nullptr;
        ASSERT_NE(set, nullptr) << list.name;
        EXPECT_EQ(set->size(), static_cast<int32_t>(list.frames.size())) << list.name;
    }
    ASSERT_TRUE(demo::WriteStandardArchive(dir.path(), &error)) << error;
    std::ifstream in(std::string(KM_TEST_SOURCE_DIR) + "/../../data/DynGFX.ini");
    std::stringstream text;
    text << in.rdbuf();
    ASSERT_FALSE(text.str().empty());
    SetImageFolder("GFX\\");
    GfxList list;
    LoadGFXListFromText(list, "STANDARD_GFX", text.str());
    GfxTab_clear();
    for (const GfxListFile& file : list.files)
        LoadNumberedGfxSet(file);
    // The trail puffs and every direction of the little missile, and nothing past them.
    for (int slot = 13234; slot <= 13239; ++slot)
        EXPECT_NE(GfxTab_get(0, slot), nullptr) << slot;
    for (int slot = 14048; slot < 14048 + demo::kMissileDirections; ++slot)
        EXPECT_NE(GfxTab_get(0, slot), nullptr) << slot;
    EXPECT_EQ(GfxTab_get(0, 13240), nullptr);
    EXPECT_EQ(GfxTab_get(0, 14048 + demo::kMissileDirections), nullptr);
}

} // namespace

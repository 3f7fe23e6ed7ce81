// The demo's white disc shape set, loaded as the load script loads it, is what the link lines' ends
// and the map panel's resource fields draw: textured quads about their points at the shape scale.
#include "tools/DemoEffectArt.h"

#include "gamescript/ResourceFunctions.h"
#include "gfx/EngineTestSupport.h"
#include "gfx/G3DMeshSet.h"
#include "gfx/GameGfxEngine.h"
#include "gfx/GfxUtility.h"
#include "gfx/NamedRef.h"
#include "gfx/ResPtrList.h"
#include "gfx/TGAUtility.h"
#include "map/MapLayers.h"
#include "objects/effects/ObjectDrawHooks.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectStore.h"
#include "services/ScreenState.h"
#include "support/ObjectWorld.h"
#include "support/TempDir.h"
#include "units/LinkLines.h"
#include "units/MapPanel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace km;

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

class WhiteDiscArt : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        extraCells[objtest::ROW_BUILDING][122] = V::Int(0x00406080);
        ObjectWorld::SetUp();
        ASSERT_TRUE(dir.entered());
        net.local = 1;
        gfxtest::ResetEngineStatics();
        SetGfxPixelFormat(3);
        gResGfx.clear();
        gResG3D.clear();
        engine.useSubApi(&api);
        ASSERT_EQ(engine.init(nullptr, false, kWidth, kHeight, 0, 0, false, 32, 1), 0);
        SetObjectDrawEngine(&engine);
        GetObjectHooks().shell.getView = [] { return ObjectViewRect{0, 0, kWidth, kHeight, 1.0f}; };
        ASSERT_TRUE(demo::WriteEffectArt(dir.path(), &error)) << error;
        ASSERT_TRUE(
            LoadG3DModel("GFX\\Effects.g3d", "Gen_WhiteCircle_Smooth", "Gen_WhiteCircle_Smooth", 1.0f));
    }
    void TearDown() override
    {
        SetObjectDrawEngine(nullptr);
        engine.free();
        gGfxRefs.resetAll();
        gG3DRefs.resetAll();
        gResGfx.clear();
        gResG3D.clear();
        SetGfxPixelFormat(2);
        gMapLayers.width = gMapLayers.height = 0;
        ResetScreenStateForTests();
        ObjectWorld::TearDown();
    }

    // The draws the pipe plays for what draw puts into it.
    std::vector<gfxtest::GfxCall> played(const std::function<void()>& draw)
    {
        api.calls.clear();
        engine.resetPipe();
        engine.beginPipe();
        engine.sceneBegin();
        draw();
        engine.sceneEnd();
        engine.endPipe();
        engine.replayPipe();
        engine.resetPipe();
        return api.draws();
    }
    // Of those, the triangles that read a picture: lines keep the last texture bound.
    std::vector<gfxtest::GfxCall> texturedDraws(const std::function<void()>& draw)
    {
        std::vector<gfxtest::GfxCall> out;
        for (const gfxtest::GfxCall& c : played(draw))
            if (c.value != KMG_PT_LINESTRIP && c.texture)
                out.push_back(c);
        return out;
    }

    static float CentreX(const gfxtest::GfxCall& c) { return (c.minX() + c.maxX()) / 2.0f; }
    static float CentreY(const gfxtest::GfxCall& c) { return (c.minY() + c.maxY()) / 2.0f; }

    using V = ItemDbValue;
    testsupport::TempWorkDir dir;
    std::string error;
    gfxtest::LogCapture log;
    gfxtest::ErrorBoxes boxes;
    gfxtest::DriverOverride driver{[] { return platform::render::MakeNullDriver(); }};
    gfxtest::RecordingSubApi api;
    CGameGfxEngine engine;
};

// An active line of style 1 puts two discs on each end: the outer one 16-21 times the disc's two
// pixels across, the inner one 10-15 times. "tmline" is not loaded, so only the discs draw.
TEST_F(WhiteDiscArt, AnActiveLinkLineDrawsTwoDiscsOnEachEnd)
{
    const auto draws = texturedDraws([] { DrawLinkLine(1, 1, 100, 80, 420, 300, 1.0f, true); });
    ASSERT_EQ(draws.size(), 4u);
    const int ends[4][2] = {{100, 80}, {100, 80}, {420, 300}, {420, 300}};
    for (size_t k = 0; k < draws.size(); ++k) {
        SCOPED_TRACE(draws[k].text());
        EXPECT_NEAR(CentreX(draws[k]), static_cast<float>(ends[k][0]), 1.0f);
        EXPECT_NEAR(CentreY(draws[k]), static_cast<float>(ends[k][1]), 1.0f);
        const float across = draws[k].maxX() - draws[k].minX();
        const bool outer = k % 2 == 0;
        EXPECT_GE(across, outer ? 31.0f : 19.0f);
        EXPECT_LE(across, outer ? 43.0f : 31.0f);
    }
    EXPECT_TRUE(texturedDraws([] { DrawLinkLine(1, 1, 100, 80, 420, 300, 1.0f, false); }).empty())
        << "an idle line has no end discs";
}

// A resource field the party sees is one disc at its panel point: moved 640 map units to the
// right, the disc moves 640 times the panel's scale (the 4096 units of the map across its 192
// pixels).
TEST_F(WhiteDiscArt, AResourceFieldOnTheMapPanelIsADiscAtItsPoint)
{
    gMapLayers.width = gMapLayers.height = 4096;
    g_lMiniMapShown = 1;
    _OBJECT* panel = NewMain(0, 81, 0.0f, 0.0f);
    panel->pfnDraw = &DrawMap;
    _OBJECT* field = NewMain(1, objtest::ROW_BUILDING, 1024.0f, 1024.0f);
    // What the panel draws besides the field: its frames, grid and visible part.
    const auto disc = [&] {
        field->bVisibleTo[1] = 0;
        std::vector<std::string> others;
        for (const gfxtest::GfxCall& c : played([&] { DrawMapOnHud(panel); }))
            others.push_back(c.text());
        field->bVisibleTo[1] = 1;
        std::vector<gfxtest::GfxCall> added;
        for (const gfxtest::GfxCall& c : texturedDraws([&] { DrawMapOnHud(panel); }))
            if (std::find(others.begin(), others.end(), c.text()) == others.end())
                added.push_back(c);
        return added;
    };
    const auto first = disc();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_GE(CentreX(first[0]), panel->fX);
    EXPECT_LE(CentreX(first[0]), panel->fX + 192.0f);
    EXPECT_GE(CentreY(first[0]), panel->fY);
    EXPECT_LE(CentreY(first[0]), panel->fY + 192.0f);

    field->fX += 640.0f;
    const auto moved = disc();
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_NEAR(CentreX(moved[0]) - CentreX(first[0]), 640.0f * 192.0f / 4096.0f, 1.0f);
    EXPECT_NEAR(CentreY(moved[0]), CentreY(first[0]), 0.5f);
}

} // namespace

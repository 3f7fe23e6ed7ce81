// The building site preview, drawn directly on a recording sub-API: the tile check grid's colours
// where the footprint's ground fits, where it does not and around it, and the lines to the network
// buildings of the local party that a new one would link with.
#include "app/PlacementPreview.h"

#include "gfx/EngineTestSupport.h"
#include "gfx/GfxSet.h"
#include "gfx/NamedRef.h"
#include "gfx/ResPtrList.h"
#include "kmgen_lib/ShellServices.h"
#include "kmgen_lib/color.h"
#include "map/MapLayers.h"
#include "objects/FakeSectorGrids.h"
#include "support/BuildingTileSets.h"
#include "support/ObjectWorld.h"
#include "units/ComplexModels.h"

#include <cmath>
#include <map>
#include <utility>

using namespace km;
using gfxtest::GfxCall;

namespace {

constexpr int16_t ROW_BARRACK = 16; // class 4, a complex of footprint size 2
constexpr int16_t ROW_NODE = 13;    // a resource network building

class PlacementPreview : public objtest::ObjectWorld
{
protected:
    PlacementPreview() : driver(platform::render::DriverFactory([] { return platform::render::MakeNullDriver(); }))
    {
        extraCells[ROW_BARRACK] = {{98, ItemDbValue::Int(4)}};
        extraCells[ROW_NODE] = {{98, ItemDbValue::Int(1)}, {96, ItemDbValue::Int(1)}};
    }
    void SetUp() override
    {
        ObjectWorld::SetUp();
        gfxtest::ResetEngineStatics();
        engine.useSubApi(&api);
        ASSERT_EQ(engine.init(nullptr, false, 1024, 768, 0, 0, false, 32, 1), 0);
        engine.gfxCachesCreate(4, CT_NORMAL, 256, 256);
        icons = new CGfxSet;
        icons->set(0, gfxtest::solidImage(8, 8).release());
        gResGfx.add("GUI_Icons128", icons, 0);
        gGfxRefs.resetAll();
        engine.cachePureGfx(icons->get(0));
        engine.gfxCachesUnlock();
        grids.install();
        ResetComplexModels();
        gMapLayers.clear();
        gMapLayers.create(4096, 4096, 0);
        net.local = 1;
        engine.sceneBegin();
        api.calls.clear();
    }
    void TearDown() override
    {
        engine.sceneEnd();
        gGfxRefs.resetAll();
        gResGfx.remove("GUI_Icons128");
        delete icons;
        ResetComplexModels();
        gMapLayers.clear();
        CameraPositionX = CameraPositionY = 0;
        engine.free();
        ObjectWorld::TearDown();
    }
    // The colour each drawn icon had, by its top-left corner on the screen.
    std::map<std::pair<int, int>, uint32_t> icons_drawn() const
    {
        std::map<std::pair<int, int>, uint32_t> drawn;
        uint32_t colour = 0;
        for (const GfxCall& c : api.calls) {
            if (c.kind == GfxCall::Factor)
                colour = c.argb;
            if (c.kind == GfxCall::Draw)
                drawn[{static_cast<int>(std::lround(c.minX())), static_cast<int>(std::lround(c.minY()))}] = colour;
        }
        return drawn;
    }
    int lines_drawn() const
    {
        int n = 0;
        for (const GfxCall& c : api.calls)
            n += c.kind == GfxCall::Draw ? 1 : 0;
        return n;
    }

    gfxtest::LogCapture log;
    gfxtest::ErrorBoxes boxes;
    gfxtest::DriverOverride driver;
    gfxtest::RecordingSubApi api;
    CGfxEngine engine;
    CGfxSet* icons = nullptr;
    objtest::FakeSectorGrids grids{32, 32};
    testsupport::BuildingTileSets sets;
};

} // namespace

// Blocked ground in the footprint shows red, the fitting footprint white, blocked ground outside it
// nothing, and free ground outside it grey fading with the distance.
TEST_F(PlacementPreview, TheTileCheckGridColoursTheFootprintAndFadesAroundIt)
{
    sets.checkTile();
    sets.model("GROUP_HU_BARRACK", "01", 2);
    const _ipoint c = DiamondCentre(1000, 1000);
    testsupport::BlockTileCell(gMapLayers, (c.x - 64) / 32, (c.y - 64 - 32) / 32); // footprint (0, -64)
    testsupport::BlockTileCell(gMapLayers, (c.x - 64) / 32, (c.y + 64 - 32) / 32); // outside (0, 64)
    CameraPositionX = c.x - 512;
    CameraPositionY = c.y - 384;
    DrawTileCheckGrid(engine, ROW_BARRACK, 1000, 1000);
    const auto drawn = icons_drawn();
    const auto at = [&](int dx, int dy) { return std::pair{512 + dx - 64, 384 + dy - 64}; };
    ASSERT_TRUE(drawn.count(at(0, -64)));
    EXPECT_EQ(drawn.at(at(0, -64)), 0xFFFF0000u) << "blocked in the footprint";
    ASSERT_TRUE(drawn.count(at(0, 0)));
    EXPECT_EQ(drawn.at(at(0, 0)), 0xFFFFFFFFu) << "fits in the footprint";
    EXPECT_FALSE(drawn.count(at(0, 64))) << "blocked outside the footprint";
    ASSERT_TRUE(drawn.count(at(256, 0)));
    EXPECT_EQ(drawn.at(at(256, 0)), ColorBlend(0xFF808080u, 0, 256.0f / 1152.0f));
    ASSERT_TRUE(drawn.count(at(-448, -288)));
    EXPECT_EQ(drawn.at(at(-448, -288)), ColorBlend(0xFF808080u, 0, std::sqrt(576.0f * 576.0f + 448.0f * 448.0f) / 1152.0f))
        << "the vertical distance counts twice";
}

// A network building links with the local party's network buildings in reach: one line each.
TEST_F(PlacementPreview, ConnectionLinesGoToTheLocalPartysNetworkBuildingsInReach)
{
    NewMain(1, ROW_NODE, 1300.0f, 1000.0f);
    NewMain(1, ROW_NODE, 1000.0f, 1400.0f);
    NewMain(1, ROW_NODE, 2500.0f, 1000.0f);         // too far
    NewMain(2, ROW_NODE, 1100.0f, 1000.0f);         // another party's
    NewMain(1, objtest::ROW_UNIT, 1050.0f, 1000.0f); // no network building
    DrawConnectionLines(engine, ROW_NODE, 1000, 1000);
    EXPECT_EQ(lines_drawn(), 2);
}

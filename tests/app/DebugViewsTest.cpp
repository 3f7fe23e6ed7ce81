// The developer's views over the game view on the level's own structures: the resource network
// links of switch 528 and the sector grids.
#include "app/DeveloperViews.h"
#include "app/MainWindow.h"
#include "app/ServiceConnections.h"
#include "control/CirclePush.h"
#include "control/RouteGrids.h"
#include "control/SectorGrid.h"
#include "gfx/GfxDrawUtils.h"
#include "gfx/EngineTestSupport.h"
#include "kmgen_lib/GfxServices.h"
#include "kmgen_lib/MapServices.h"
#include "kmgen_lib/OpsIdGrid.h"
#include "kmgen_lib/ShellServices.h"
#include "kmgen_lib/_mrb.h"
#include "objects/ops/ResNetwork.h"
#include "services/DebugSwitches.h"
#include "services/FrameHooks.h"
#include "support/ObjectWorld.h"
#include "units/TileTrace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace km;

namespace {

// Checks that the developer views, once ConnectDebugViews has wired them up, read the level's real
// structures: resource networks, sector grids, route rasters, line traces, cell flags and the
// opsid grid. The base fixture turns the network view's line and text calls into strings; the
// on-screen one adds an engine whose draw calls are recorded and measured. Tests that place
// objects compare screen pixels, which are map positions less the camera. Switches, hooks and
// sources are globals, so TearDown resets them for the next test.
class DebugViews : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        ObjectWorld::SetUp();
        ConnectDebugViews();
        ResNetworkDrawHooks& hooks = GetResNetworkDrawHooks();
        hooks.line = [this](int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t) {
            drawn.push_back("line " + std::to_string(x1) + "," + std::to_string(y1) + " " +
                            std::to_string(x2) + "," + std::to_string(y2));
        };
        hooks.text = [this](int32_t x, int32_t y, const char* text) {
            drawn.push_back("text " + std::to_string(x) + "," + std::to_string(y) + " " + text);
        };
    }
    // The recording hooks capture this fixture, and a source may point at objects of the test, so
    // they are emptied before the base class takes its world down.
    void TearDown() override
    {
        g_debugSwitches.bResNetworkLinks = 0;
        g_debugSwitches.sSectorGridView = 0;
        g_debugSwitches.bTileLineTraces = 0;
        gTraceDebug = false;
        // The cell flag test installs a raster that is local to its body and already destroyed by
        // now; clearing the pointer keeps a later view from reading it.
        SetMapCellFlagGrid(nullptr);
        g_debugSwitches.bOpsIdGrid = 0;
        DeleteOpsIdGrid();
        SetGfxServices(nullptr);
        CameraPositionX = CameraPositionY = 0;
        gResNetworks.clear();
        GetResNetworkDrawHooks() = ResNetworkDrawHooks{};
        GetMainWindowHooks().routeMapGrid = nullptr;
        GetMainWindowHooks().addMapGrid = nullptr;
        DestroyRouteGrids();
        GetFrameHooks().dev.drawDebugViews = nullptr;
        GetDeveloperViewText() = DeveloperViewText{};
        GetDeveloperViewSources() = DeveloperViewSources{};
        GfxDrawUtils() = GfxDrawUtilsContext{};
        ObjectWorld::TearDown();
    }
    std::vector<std::string> drawn;
};

// The views that draw through the engine: a small recording screen.
class DebugViewsOnScreen : public DebugViews
{
protected:
    static constexpr int kWidth = 320, kHeight = 240;
    void SetUp() override
    {
        DebugViews::SetUp();
        gfxtest::ResetEngineStatics();
        engine.useSubApi(&api);
        ASSERT_EQ(engine.init(nullptr, false, kWidth, kHeight, 0, 0, false, 32, 1), 0);
        engine.sceneBegin();
        api.calls.clear();
    }
    void TearDown() override
    {
        engine.sceneEnd();
        DebugViews::TearDown();
    }
    // Declared first so that the driver override is in force before the engine is constructed and
    // outlives it; api likewise outlives the engine that was given its address.
    gfxtest::DriverOverride driver{[] { return platform::render::MakeNullDriver(); }};
    gfxtest::RecordingSubApi api;
    CGfxEngine engine;
};

} // namespace

TEST_F(DebugViews, SwitchFiveTwentyEightDrawsEachNetworksLinksAndNumbersAtTheCamera)
{
    gResNetworks.newNetwork(); // slot 0 stays empty of members
    CResNetwork* network = gResNetworks.newNetwork();
    ASSERT_NE(network, nullptr);
    network->party = 1;
    network->addMember(NewMain(1, objtest::ROW_BUILDING, 300.0f, 200.0f));
    network->addMember(NewMain(1, objtest::ROW_BUILDING, 400.0f, 250.0f));
    CameraPositionX = 100;
    CameraPositionY = 50;
    const auto& views = GetFrameHooks().dev.drawDebugViews;
    ASSERT_TRUE(views);
    views();
    EXPECT_TRUE(drawn.empty()) << "nothing while the switch is off";
    g_debugSwitches.bResNetworkLinks = 1;
    views();
    // With the camera at 100,50 the members at 300,200 and 400,250 appear at 200,150 and 300,200.
    // The comparison also fixes the order: the first member's number, the link to the next member,
    // then that member's number. The empty network in slot 0 adds nothing.
    EXPECT_EQ(drawn, (std::vector<std::string>{"text 200,150 1", "line 200,150 300,200", "text 300,200 1"}));
}

// The sector-grid view reads the level's party grids with their members as they are now.
TEST_F(DebugViews, TheSectorViewReadsThePartyGridsWithTheirMembersStates)
{
    // The grids exist before the units are made, and nothing here files a unit by hand: the count
    // of 3 below also shows that creating a unit enters it.
    InstallSectorGrids();
    CreateGlobalSectorGrids(1024, 768);
    _OBJECT* first = NewMain(1, objtest::ROW_UNIT, 100.0f, 100.0f);
    _OBJECT* second = NewMain(1, objtest::ROW_UNIT, 600.0f, 100.0f);
    _OBJECT* leaving = NewMain(1, objtest::ROW_UNIT, 120.0f, 110.0f);
    // Shares the first unit's position but is made for 2 instead of 1, so it must not raise the
    // count.
    NewMain(2, objtest::ROW_UNIT, 100.0f, 100.0f);
    ASSERT_TRUE(first && second && leaving);
    // Marked after it was filed, so it is still a member of its cell: it counts among the 3 and is
    // reported as removed instead of being left out.
    leaving->bDeleteMark = 1;
    DeveloperSectorGrid grid;
    ASSERT_TRUE(GetDeveloperViewSources().sectorGrid(1, 1, 0, 0, 1023, 767, &grid));
    EXPECT_EQ(grid.cellWidth, 256);
    EXPECT_EQ(grid.columns * grid.rows, static_cast<int32_t>(grid.cells.size()));
    std::vector<std::string> members;
    int32_t count = 0;
    for (const DeveloperSectorCell& cell : grid.cells) {
        count += cell.count;
        for (const DeveloperSectorMember& m : cell.members)
            members.push_back(std::to_string(m.a) +
                              (m.state == DeveloperSectorMember::Live ? " live" : " removed"));
    }
    EXPECT_EQ(count, 3);
    std::sort(members.begin(), members.end());
    std::vector<std::string> expected = {std::to_string(first->sObjNr) + " live",
                                         std::to_string(second->sObjNr) + " live",
                                         std::to_string(leaving->sObjNr) + " removed"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(members, expected);
    // The box starts at x 512 and cells are 256 wide, so the first column is 512 / 256 = 2. View
    // 7, asked for below, is no sector grid and yields false.
    ASSERT_TRUE(GetDeveloperViewSources().sectorGrid(1, 1, 512, 0, 1023, 255, &grid));
    EXPECT_EQ(grid.firstColumn, 2) << "only the cells meeting the box";
    EXPECT_FALSE(GetDeveloperViewSources().sectorGrid(7, 1, 0, 0, 10, 10, &grid));
    DestroyGlobalSectorGrids();
}

// The raster previews and the debug windows show the level's route rasters while a level has them.
TEST_F(DebugViews, TheRasterPreviewsReadTheLevelsRouteRasters)
{
    // A reference to the one installed source, asked before, during and after the rasters' life.
    // It has to look them up at each call, since a pointer kept from an earlier call would be
    // stale after DestroyRouteGrids.
    const auto& raster = GetDeveloperViewSources().rasterMap;
    ASSERT_TRUE(raster);
    EXPECT_EQ(raster(0), nullptr);
    EXPECT_EQ(raster(1), nullptr);
    CreateRouteGrids(24, 16);
    EXPECT_EQ(raster(0), GetRouteFillMap());
    EXPECT_EQ(raster(1), GetRouteCostMap());
    ASSERT_NE(raster(0), nullptr);
    EXPECT_EQ(raster(0)->getBytesPerCell(), 2);
    EXPECT_EQ(raster(1)->getBytesPerCell(), 2);
    EXPECT_EQ(GetMainWindowHooks().addMapGrid(), GetRouteCostMap());
    DestroyRouteGrids();
    EXPECT_EQ(raster(0), nullptr);
    EXPECT_EQ(raster(1), nullptr);
}

// View 7 shows the obstacle circles as the game view's point markers: dark filled discs.
TEST_F(DebugViewsOnScreen, StaticPushCirclesShowAsDarkDiscsWhereTheyLie)
{
    CreateGlobalSectorGrids(4096, 4096);
    _OBJECT* wall = NewMain(0, kPushCircleObjectRow, 300.0f, 200.0f);
    ASSERT_NE(wall, nullptr);
    wall->sCircleCount = 1;
    wall->aCircles[0][2] = 1; // 32 units
    GetSectorGrid(SECTORS_OBJECTS).addObjectRef(wall);
    CameraPositionX = 100;
    CameraPositionY = 50;
    g_debugSwitches.sSectorGridView = 7;
    DrawSectorGridView();
    const std::vector<gfxtest::GfxCall> draws = api.draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].value, 2) << "a filled fan, not an outline";
    // The object at 300,200 less the camera at 100,50 puts the centre at 200,150, and a radius of
    // 32 makes the disc 64 wide.
    EXPECT_NEAR((draws[0].minX() + draws[0].maxX()) / 2, 200.0f, 1.0f);
    EXPECT_NEAR((draws[0].minY() + draws[0].maxY()) / 2, 150.0f, 1.0f);
    EXPECT_NEAR(draws[0].maxX() - draws[0].minX(), 64.0f, 2.0f);
    ASSERT_FALSE(draws[0].colors.empty());
    EXPECT_EQ(draws[0].colors[0] & 0x00FFFFFFu, 0x101010u);
    DestroyGlobalSectorGrids();
}

// Switch 513 keeps the tracer copying its traces while it is on and shows the last one.
TEST_F(DebugViewsOnScreen, LineTracesFollowTheirSwitchAndShowTheLastTrace)
{
    _mrb flags;
    flags._mrb_alloc32(16, 16, nullptr);
    g_debugSwitches.bTileLineTraces = 1;
    // This call comes before any trace because it is the view that turns gTraceDebug on; without
    // it the tracer would have copied nothing to show.
    DrawLineTraces();
    EXPECT_TRUE(gTraceDebug);
    // The tracer copies every second trace: two make sure this one is the one shown.
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(TraceTileLine(&flags, 0, 0, 20.0f, 10, 0, 20.0f, nullptr, nullptr, nullptr, nullptr, 0, 0),
                  1);
    api.calls.clear();
    DrawLineTraces();
    const std::vector<gfxtest::GfxCall> draws = api.draws();
    ASSERT_EQ(draws.size(), 6u) << "the frame, one ground segment and the sight line";
    for (const gfxtest::GfxCall& line : draws) {
        EXPECT_GE(line.minX(), 9.0f);
        EXPECT_LE(line.maxX(), 311.0f);
        EXPECT_GE(line.minY(), kHeight - 111.0f);
        EXPECT_LE(line.maxY(), kHeight - 9.0f);
    }
    g_debugSwitches.bTileLineTraces = 0;
    api.calls.clear();
    DrawLineTraces();
    EXPECT_FALSE(gTraceDebug);
    EXPECT_TRUE(api.draws().empty());
}

TEST_F(DebugViews, TheTileDataGridIsTheMapsCellFlagGrid)
{
    const auto& source = GetDeveloperViewSources().tileDataGrid;
    ASSERT_TRUE(source);
    const uint32_t* values = nullptr;
    int32_t columns = 0, rows = 0;
    SetMapCellFlagGrid(nullptr);
    EXPECT_FALSE(source(&values, &columns, &rows)) << "no map loaded";
    _mrb flags;
    uint32_t* cells = nullptr;
    flags._mrb_alloc32(24, 10, &cells);
    SetMapCellFlagGrid(&flags);
    // The source hands out the raster's own cells, not a copy, with the size in cells: 24 columns
    // by 10 rows.
    ASSERT_TRUE(source(&values, &columns, &rows));
    EXPECT_EQ(values, cells);
    EXPECT_EQ(columns, 24);
    EXPECT_EQ(rows, 10);
}

// The general library's opsid grid draws on the game's engine: a blue mark per cell, red and
// larger where an opsid is filed.
TEST_F(DebugViewsOnScreen, TheOpsIdGridDrawsOnTheGameEngine)
{
    ASSERT_NE(GetGfxServices(), nullptr);
    CreateOpsIdGrid(1024, 1024);
    // Limits the grid to column 2, row 3, the cell filed on the next line: cells are 64 by 32, so
    // it lies at 128,96.
    GetOpsIdGrid()->clip_set(2, 3, 2, 3);
    SetOpsIdAtPos(7, 2 * 64, 3 * 32);
    ASSERT_EQ(GetOpsIdCell(2 * 64, 3 * 32), 7);
    CameraPositionX = 100;
    CameraPositionY = 50;
    g_debugSwitches.bOpsIdGrid = 1;
    DrawDebugViews();
    const std::vector<gfxtest::GfxCall> draws = api.draws();
    ASSERT_GE(draws.size(), 2u);
    const float x = 2 * 64 - 100, y = 3 * 32 - 50;
    // 128,96 less the camera gives 28,46. The plain mark runs from 25,43 to 32,50, and the one for
    // the filed opsid, drawn after it, from 23,41 to 34,52.
    EXPECT_EQ((std::vector<float>{draws[0].minX(), draws[0].minY(), draws[0].maxX(), draws[0].maxY()}),
              (std::vector<float>{x - 3, y - 3, x + 4, y + 4}));
    EXPECT_EQ((std::vector<float>{draws[1].minX(), draws[1].minY(), draws[1].maxX(), draws[1].maxY()}),
              (std::vector<float>{x - 5, y - 5, x + 6, y + 6}));
}

// A golden image of the map panel on the software back-end: the picture of a generated map of
// 64 x 64 tiles, the grid, the parties' group squares and the visible part of the map.
#include "units/MapPanel.h"

#include "gfx/EngineTestSupport.h"
#include "gfx/GameGfxEngine.h"
#include "gfx/ResPtrList.h"
#include "kmgen_lib/ShellServices.h"
#include "map/MapLayers.h"
#include "objects/effects/ObjectDrawHooks.h"
#include "objects/ops/PartyColors.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectStore.h"
#include "services/ScreenState.h"
#include "support/GoldenImage.h"
#include "support/ObjectWorld.h"

#include "TestSourceDir.h"

#include <gtest/gtest.h>

using namespace km;

namespace {

constexpr int kPanelSize = 256;
constexpr int32_t kTiles = 64;
constexpr int32_t kTileUnits = 64;

class MapPanelGolden : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        ObjectWorld::SetUp();
        net.local = 1;
        gfxtest::ResetEngineStatics();
        engine.useSubApi(&api);
        ASSERT_EQ(engine.init(nullptr, false, kPanelSize, kPanelSize, 0, 0, false, 32, 1), 0);
        engine.gfxCachesCreate(4, CT_NORMAL, 256, 256);
        SetObjectDrawEngine(&engine);
        GetObjectHooks().shell.getView = [] { return ObjectViewRect{640, 384, kPanelSize, kPanelSize, 1.0f}; };
        gMapLayers.width = gMapLayers.height = kTiles * kTileUnits;
        g_lMiniMapShown = 1;
        ResetPartyColorTables();
        // The map's picture: tiles of ground and of water in a pattern of bands.
        engine.createMiniMap(static_cast<int16_t>(gMapLayers.width), static_cast<int16_t>(gMapLayers.height),
                             1.0f / 32.0f, 1.0f / 128.0f);
        engine.updateMiniMapRegion([](km::_mrb& raster, float) {
            for (int32_t ty = 0; ty < kTiles; ++ty)
                for (int32_t tx = 0; tx < kTiles; ++tx) {
                    const bool water = (tx / 8 + ty / 16) % 3 == 0;
                    raster.rect_fill(tx * 2, ty * 2, tx * 2 + 1, ty * 2 + 1, water ? 0x001F : 0x2A45);
                }
        });
        engine.refreshMiniMapTiles();
        panel = NewMain(0, 81, 0.0f, 0.0f);
        panel->pfnDraw = &DrawMap;
    }
    void TearDown() override
    {
        SetObjectDrawEngine(nullptr);
        engine.free();
        gResGfx.clear();
        gMapLayers.width = gMapLayers.height = 0;
        ResetScreenStateForTests();
        ObjectWorld::TearDown();
    }
    _OBJECT* unit(int16_t party, float x, float y)
    {
        _OBJECT* obj = NewMain(party, objtest::ROW_UNIT, x, y);
        obj->bVisibleTo[1] = 1;
        return obj;
    }
    void drawFrame()
    {
        engine.beginPipe();
        engine.sceneBegin();
        DrawMapOnHud(panel);
        engine.sceneEnd();
        engine.endPipe();
        engine.gfxCachesUnlock();
        engine.replayPipe();
        engine.resetPipe();
    }
    static uint32_t Pixel(int x, int y) { return gfxtest::Recorder()->frameBuffer().at(x, y) & 0x00FFFFFFu; }

    gfxtest::LogCapture log;
    gfxtest::ErrorBoxes boxes;
    gfxtest::DriverOverride driver{[] { return std::make_unique<gfxtest::FakeDriver>(); }};
    gfxtest::RecordingSubApi api;
    CGameGfxEngine engine;
    _OBJECT* panel = nullptr;
};

TEST_F(MapPanelGolden, PictureGridSquaresAndTheVisiblePart)
{
    DrawMap(panel);
    // Three groups of one: two of the player's party, one of party 2's that its sight shows.
    unit(1, 900.0f, 700.0f);
    unit(1, 1500.0f, 1800.0f);
    unit(2, 2600.0f, 1200.0f);
    // Not seen by the player's party: not on the panel.
    NewMain(2, objtest::ROW_UNIT, 3000.0f, 3000.0f);
    drawFrame();
    EXPECT_TRUE(testsupport::MatchesGolden(testsupport::EncodeRuns(kPanelSize, kPanelSize, Pixel),
                                           std::string(KM_TEST_SOURCE_DIR) + "/golden/map_panel.txt"));
}

} // namespace

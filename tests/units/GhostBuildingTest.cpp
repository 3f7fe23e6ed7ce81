// Ghost buildings and tile-group fade-out: the ghost's display group at its offset, the fade's
// 32 steps with their timing, the removal and the mini-map, and durations too short to divide.
#include "units/GhostBuilding.h"

#include "map/MapHooks.h"
#include "map/MapLayers.h"
#include "map/MinTiles.h"
#include "objects/store/ObjectStore.h"
#include "services/GameClock.h"
#include "services/NetMsgIds.h"
#include "support/BuildingTileSets.h"
#include "support/ByteBuilder.h"
#include "support/ObjectWorld.h"
#include "units/ComplexModels.h"
#include "units/BuildingRows.h"

#include <string>
#include <vector>

using namespace km;

namespace {

using Msg = testsupport::RawBytes;

using unittest::ROW_BARRACK;

// Takes the place of the map's hooks during a test: a region reported for the mini-map is appended
// to regions, and dedicated decides what the code under test is told about its server role.
class MiniMapRecorder : public MapHooks
{
public:
    std::vector<std::vector<int32_t>> regions;
    bool dedicated = false;
    void updateMiniMapRegion(int32_t column, int32_t row, int32_t columns, int32_t rows) override
    {
        regions.push_back({column, row, columns, rows});
    }
    bool isDedicatedServer() override { return dedicated; }
};

class GhostsAndFades : public objtest::ObjectWorld
{
protected:
    // Set in the constructor because the test framework runs it before SetUp, so the cell is in
    // place when ObjectWorld::SetUp runs.
    GhostsAndFades() { extraCells[ROW_BARRACK] = {{98, ItemDbValue::Int(4)}}; }
    void SetUp() override
    {
        ObjectWorld::SetUp();
        ResetComplexModels();
        SetMapHooks(&map);
        gMapLayers.clear();
        gMapLayers.create(2048, 2048, 0);
        gChangedCells.clear();
    }
    void TearDown() override
    {
        // The ghost test's draw hook captures a local vector by reference. That vector is gone
        // once the test body ends, so the hook must not outlive the test.
        GetGhostBuildingHooks() = {};
        GetMapObjectSlots() = {};
        SetMapHooks(nullptr);
        gMapLayers.clear();
        gChangedCells.clear();
        ResetComplexModels();
        g_lFrameTicks = 0;
        ObjectWorld::TearDown();
    }

    // A group of two 32 x 32 tiles placed with its box's top-left at tile cell (10, 6).
    CTileGroup* placedGroup()
    {
        CTileGroup* g = sets.group("fading", nullptr, {sets.tile(0, 0), sets.tile(32, 0)});
        gMapLayers.setTileSetSlot(sets.slot());
        gMapLayers.placeTileGroup(g, 10, 6, false, nullptr);
        return g;
    }
    // The tile that getMinTileAt returns is ignored; the shade comes back through the pointer and
    // reads 0 if nothing is written.
    static uint8_t shadeAt(int32_t column, int32_t row)
    {
        uint8_t shade = 0;
        gMapLayers.getMinTileAt(0, column, row, &shade);
        return shade;
    }
    // Counts ticks from 1 up to and including the one that marks the fade deleted, or gives -1 if
    // limit ticks do not suffice. The frame time stays set afterwards.
    static int32_t ticksUntilDeleted(_OBJECT* fade, int32_t ms, int32_t limit)
    {
        g_lFrameTicks = ms;
        for (int32_t t = 1; t <= limit; ++t) {
            ProcessGroupFadeOut(fade);
            if (fade->bDeleteMark)
                return t;
        }
        return -1;
    }

    testsupport::BuildingTileSets sets;
    MiniMapRecorder map;
};

TEST_F(GhostsAndFades, AFadeDarkensInThirtyTwoStepsAndThenRemovesTheGroup)
{
    CTileGroup* g = placedGroup();
    ASSERT_NE(gMapLayers.getMinTileAt(0, 10, 6), kNoMinTile);
    // 320 and 192 are pixels: divided by 32 they give cell (10, 6), and 64 x 32 covers 2 x 1
    // cells. 3200 ms over 32 steps makes 100 ms a step, the frame time set below.
    _OBJECT* fade = CreateGroupFadeOut(g, 320, 192, 3200, sets.slot(), 64, 32);
    ASSERT_NE(fade, nullptr);
    g_lFrameTicks = 100;
    for (int32_t step = 1; step <= 31; ++step) {
        ProcessGroupFadeOut(fade);
        EXPECT_EQ(fade->sSubState, step);
        // The step is read from the low five bits, which reach 31 at most; the 32nd step removes
        // the group instead of shading it.
        EXPECT_EQ(shadeAt(10, 6) & 0x1F, step) << "one shade step a tick";
        EXPECT_FALSE(fade->bDeleteMark);
    }
    EXPECT_TRUE(map.regions.empty());
    ProcessGroupFadeOut(fade);
    EXPECT_TRUE(fade->bDeleteMark);
    EXPECT_EQ(gMapLayers.getMinTileAt(0, 10, 6), kNoMinTile);
    EXPECT_EQ(gMapLayers.getMinTileAt(0, 11, 6), kNoMinTile);
    EXPECT_EQ(map.regions, (std::vector<std::vector<int32_t>>{{10, 6, 2, 1}}));
    bool found = false;
    for (const CTileCellSet::Cell& c : gChangedCells.cells())
        found = found || (c.x == 11 && c.y == 6);
    EXPECT_TRUE(found) << "the changed cells join the map's set";
}

TEST_F(GhostsAndFades, StepsFollowTheFrameTimeOnePerTick)
{
    CTileGroup* g = placedGroup();
    // 350 ms with 100 ms steps: one step, 50 ms kept.
    _OBJECT* fade = CreateGroupFadeOut(g, 320, 192, 3200, sets.slot(), 64, 32);
    // Three whole steps fit into 350 ms, yet one tick makes one step and keeps the remainder, 350
    // % 100 = 50. The next 40 ms bring it to 90, still short of a step.
    g_lFrameTicks = 350;
    ProcessGroupFadeOut(fade);
    EXPECT_EQ(fade->sSubState, 1);
    EXPECT_EQ(fade->lEffectTime, 50);
    g_lFrameTicks = 40;
    ProcessGroupFadeOut(fade);
    EXPECT_EQ(fade->sSubState, 1);
    EXPECT_EQ(fade->lEffectTime, 90);

    // Durations below 32 ms step once a ms; a dedicated server leaves the mini-map alone.
    map.dedicated = true;
    struct Case
    {
        int32_t duration;
        int32_t frame;
        int32_t ticks;
    };
    // 64 ms gives 2 ms steps, hence 64 frames of 1 ms. With 99 ms frames the first tick falls 1 ms
    // short of a step; from the second on a tick makes one step (198 leaves 98, then 197 leaves
    // 97), so step 32 comes at tick 33.
    for (const Case c : {Case{20, 16, 32}, Case{0, 1, 32}, Case{64, 1, 64}, Case{3200, 99, 33}}) {
        _OBJECT* f = CreateGroupFadeOut(g, 320, 192, c.duration, sets.slot(), 64, 32);
        EXPECT_EQ(ticksUntilDeleted(f, c.frame, 200), c.ticks) << c.duration << " ms, frames of " << c.frame;
    }
    EXPECT_TRUE(map.regions.empty());
}

TEST_F(GhostsAndFades, AGhostDrawsItsTypesDisplayShadedAtItsPoint)
{
    struct Drawn
    {
        CTileGroup* group;
        int16_t tileSet;
        int32_t x;
        int32_t y;
        int32_t mode;
    };
    std::vector<Drawn> drawn;
    GetGhostBuildingHooks().DrawTileGroupShaded = [&](CTileGroup* group, int16_t tileSet, int32_t x, int32_t y,
                                                      int32_t mode) { drawn.push_back({group, tileSet, x, y, mode}); };
    net.beHost();
    // Drops whatever was sent before, so the comparison below sees the ghost's message alone.
    net.bytes.clear();
    _OBJECT* ghost = AddGhostBuilding(ROW_BARRACK, 100, 200);
    ASSERT_NE(ghost, nullptr);
    EXPECT_EQ(net.bytes, Msg()
                             .i16(NETMSG_ADDGHOSTBUILDING)
                             .i16(ghost->sObjNr)
                             .i32(static_cast<int32_t>(ghost->uid))
                             .i16(ROW_BARRACK)
                             .i16(100)
                             .i16(200)
                             .bytes);
    EXPECT_EQ(net.bytes.size(), 2u + 12u) << "the message's 12 bytes, the point in 16 bits";
    DrawGhostBuilding(ghost);
    EXPECT_TRUE(drawn.empty()) << "no model: nothing drawn";

    testsupport::BuildingTileSets::Model m = sets.model("GROUP_HU_BARRACK", "01", 2);
    // The fraction is cut off before the display offset is added: 100.7 draws at 100, where
    // rounding would give 101.
    ghost->fX = 100.7f;
    ghost->fY = 200.2f;
    DrawGhostBuilding(ghost);
    ASSERT_EQ(drawn.size(), 1u);
    const _ipoint d = GetComplexDisplayOffset(ROW_BARRACK);
    EXPECT_EQ(drawn[0].group, m.display);
    EXPECT_EQ(drawn[0].tileSet, sets.slot());
    EXPECT_EQ(drawn[0].x, d.x + 100);
    EXPECT_EQ(drawn[0].y, d.y + 200);
    EXPECT_EQ(drawn[0].mode, 2);

    // The map's FADEOUTGROUP command makes the fade object once installed.
    InstallGhostBuildings();
    CTileGroup* g = placedGroup();
    // Counted after the group is placed, so the rise by one can come from the fade object alone.
    const int32_t before = static_cast<int32_t>(gObjectList->lObjectCnt);
    GetMapHooks().createGroupFadeOut(g, 320, 192, 3200, sets.slot(), 64, 32);
    EXPECT_EQ(static_cast<int32_t>(gObjectList->lObjectCnt), before + 1);
}

} // namespace

// Region maps on a 128 x 128-cell map with a wall and one gap: blocked sectors, pockets, shared edge
// runs, reachability through other sectors, the nearest region cell, and the grown large map.
#include "control/RegionMap.h"
#include "map/MapLayers.h"

#include "support/CellFlagMap.h"

#include <gtest/gtest.h>

using namespace km;
using testsupport::CellFlagMap;

namespace {

// Cell column of the long wall. With 16-cell sectors it runs through sector column 40 / 16 = 2.
constexpr int32_t kWallX = 40;

// The maps small and large are built from the same cells with size classes 1 and 3, so a test can
// compare what each class can pass. The constructor's obstacles lie in different sectors, and each
// test looks at one of them.
class RegionMaps : public ::testing::Test
{
protected:
    RegionMaps() : map(128, 128)
    {
        map.wall(kWallX, 0, kWallX, 127).clear(kWallX, 70, kWallX, 72); // the wall and its gap
        // Sector 6 covers cells 96 to 111. The block reaches 112 so that the neighbours' touching
        // edge cells are closed as well.
        map.wall(96, 96, 112, 112);                                     // sector (6, 6) and its edges
        map.pocket(20, 20, 26, 26);                                     // inside sector (1, 1)
        // Sector 3 covers cells 48 to 63, so column 56 cuts it from top to bottom and leaves a
        // part on either side.
        map.wall(56, 48, 56, 64);                                       // splits sector (3, 3)
    }
    // Links join what buildAll found in the sectors, so the order is fixed. After a change to the
    // cells the map must be built again, as GapDecidesReachability does.
    CRegionMap& build(CRegionMap& m, int16_t sizeClass)
    {
        m.create(map.data(), map.w, map.h, 256, sizeClass);
        m.buildAll();
        m.buildLinks();
        return m;
    }
    // The centre of a cell in map units.
    static int32_t at(int32_t cell) { return cell * 16 + 8; }

    CellFlagMap map;
    CRegionMap small;
    CRegionMap large;
};

TEST_F(RegionMaps, BlockedSectorHasNoPortalsAndNoRegionCells)
{
    build(small, 1);
    // A sector side of 256 units is 16 cells of 16 units, and 128 / 16 gives 8 sectors each way.
    EXPECT_EQ(small.sSectorsX, 8);
    EXPECT_EQ(small.sSectorsY, 8);
    const CRegionSector* s = small.sector(6, 6);
    // A fully blocked sector still exists as an entry; it just has no portals and no regions.
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->portals.empty());
    EXPECT_EQ(s->sRegionCount, 0);
    EXPECT_FALSE(small.getRegionAt(at(100), at(100)));
    EXPECT_FALSE(small.findPortal(6, 6, 1));
}

TEST_F(RegionMaps, PocketTouchingNoEdgeHasNoRegion)
{
    build(small, 1);
    // Cell 23 is open ground inside the ring, but regions grow from the sector's edges and the
    // ring keeps them out.
    EXPECT_FALSE(small.getRegionAt(at(23), at(23)));
    const auto outside = small.getRegionAt(at(18), at(18));
    ASSERT_TRUE(outside);
    EXPECT_EQ(outside->sx, 1);
    EXPECT_EQ(outside->sy, 1);
    // Region numbers start at 1 within each sector.
    EXPECT_EQ(outside->region, 1);
}

TEST_F(RegionMaps, SharedEdgeRunIsOneLinkWithTwoEndpoints)
{
    build(small, 1);
    // Sector (0, 0)'s right run and sector (1, 0)'s left run meet at map cell (16, 8).
    CRegionLink* link = nullptr;
    int atCell = 0;
    // Counts the matches as well as keeping one, so a run stored once from each side would fail
    // the check below.
    for (int32_t i = 0; i < small.linkCount(); ++i)
        if (small.link(i)->sCellX == 16 && small.link(i)->sCellY == 8)
            link = small.link(i), ++atCell;
    ASSERT_EQ(atCell, 1);
    EXPECT_TRUE(link->endpoints[0].is(0, 0, 1));
    EXPECT_TRUE(link->endpoints[1].is(1, 0, 1));
    // Endpoint slots that aren't in use hold -1.
    EXPECT_EQ(link->endpoints[2].sx, -1);
    EXPECT_EQ(link->endpoints[3].region, -1);
}

TEST_F(RegionMaps, OtherRegionOfTheSameSectorIsReachedThroughNeighbours)
{
    build(small, 1);
    // Cells 50 and 60 lie in the same sector, on either side of the wall at column 56.
    const auto left = small.getRegionAt(at(50), at(50));
    const auto right = small.getRegionAt(at(60), at(50));
    ASSERT_TRUE(left && right);
    EXPECT_EQ(left->sx, right->sx);
    EXPECT_EQ(left->sy, right->sy);
    EXPECT_NE(left->region, right->region);
    // The search starts from a portal of the left region and returns the link at which it met the
    // target region. The wall blocks every direct way inside the sector, so the route has to leave
    // it and come back.
    CRegionLink* found = small.isReachable(small.findPortal(left->sx, left->sy, left->region), right->sx, right->sy,
                                           right->region);
    ASSERT_NE(found, nullptr);
    EXPECT_TRUE(found->hasEndpoint(right->sx, right->sy, right->region));
    EXPECT_TRUE(CanTravelByRegions(small, at(50), at(50), at(60), at(50)));
}

TEST_F(RegionMaps, NearestRegionCellOfABlockedPointStoresItsOffset)
{
    build(small, 1);
    EXPECT_FALSE(small.getRegionAt(at(kWallX), at(10)));
    const auto near = FindNearestRegionCell(small, at(kWallX), at(10));
    ASSERT_TRUE(near);
    // The closest open cell is one step left of the wall, at 39. That step, (-1, 0), is what the
    // map remembers as the last spiral offset.
    EXPECT_EQ(near->cellX, kWallX - 1);
    EXPECT_EQ(near->cellY, 10);
    EXPECT_EQ(small.sLastSpiralX, -1);
    EXPECT_EQ(small.sLastSpiralY, 0);
    // Inside the blocked sector nothing lies within 256 steps (an 8-cell radius).
    EXPECT_FALSE(FindNearestRegionCell(small, at(104), at(104)));
}

TEST_F(RegionMaps, GapDecidesReachability)
{
    struct Case
    {
        const char* what;
        int32_t gapFrom, gapTo; // -1: closed
        bool small, large;
    };
    const Case cases[] = {{"three-cell gap", 70, 72, true, true},
                          {"one-cell gap closes on the large map", 71, 71, true, false},
                          {"closed wall", -1, -1, false, false}};
    for (const Case& c : cases) {
        // Closes the gap left by the constructor or the previous case before the new one is
        // opened.
        map.wall(kWallX, 0, kWallX, 127);
        if (c.gapFrom >= 0)
            map.clear(kWallX, c.gapFrom, kWallX, c.gapTo);
        build(small, 1);
        build(large, 3);
        EXPECT_EQ(CanTravelByRegions(small, at(10), at(10), at(100), at(10)), c.small) << c.what;
        EXPECT_EQ(CanTravelByRegions(large, at(10), at(10), at(100), at(10)), c.large) << c.what;
        // Both points lie left of the wall, so this holds whatever the gap is and shows that a
        // failure above comes from the wall.
        EXPECT_TRUE(CanTravelByRegions(small, at(10), at(10), at(30), at(100))) << c.what;
        // The connected parts answer the same question cell by cell.
        EXPECT_EQ(small.componentOfCell(10, 10) == small.componentOfCell(100, 10), c.small) << c.what;
        EXPECT_EQ(large.componentOfCell(10, 10) == large.componentOfCell(100, 10), c.large) << c.what;
        // Blocked cells give -1, so without this check two of them would compare as equal and look
        // connected.
        EXPECT_GE(small.componentOfCell(10, 10), 0);
    }
    EXPECT_EQ(small.componentOfCell(kWallX, 5), -1);
    EXPECT_EQ(small.componentOfCell(23, 23), -1) << "the pocket";
}

TEST_F(RegionMaps, MapLayersSourceAndEmptyMaps)
{
    CMapLayers layers;
    ASSERT_TRUE(layers.create(600, 300, 0));
    layers.fineGrid.cell_set(3, 3, CellFlagMap::kImpassable);
    small.create(layers, 256, 1);
    // Sizes are rounded up to whole sectors: 600 / 256 gives 3 and 300 / 256 gives 2.
    EXPECT_EQ(small.sSectorsX, 3);
    EXPECT_EQ(small.sSectorsY, 2);
    small.buildAll();
    small.buildLinks();
    // 48 is the first unit of blocked cell 3, and 64 below is the first unit of open cell 4.
    EXPECT_FALSE(small.getRegionAt(3 * 16, 3 * 16));
    EXPECT_TRUE(small.getRegionAt(4 * 16, 3 * 16));
    // The third sector would reach to 768, but the map ends at 600, so the position is tested
    // against the map and not the sectors.
    EXPECT_FALSE(small.getRegionAt(600, 10)) << "off the map";
    EXPECT_FALSE(small.getRegionAt(-1, 10));

    CMapLayers empty;
    // Reuses the map built above, so create must also drop the old sectors and links when the
    // layers hold nothing.
    small.create(empty, 256, 1);
    small.buildAll();
    small.buildLinks();
    EXPECT_EQ(small.linkCount(), 0);
    EXPECT_FALSE(small.getRegionAt(0, 0));
    EXPECT_FALSE(FindNearestRegionCell(small, 0, 0));
    EXPECT_FALSE(CanTravelByRegions(small, 0, 0, 8, 8));
}

TEST_F(RegionMaps, DebugDrawingJoinsPortalsAndLinks)
{
    build(small, 1);
    int lines = 0;
    // The first argument selects what is drawn: 0 and 1 each give lines here, while 2 gives none.
    small.debugDraw(0, 0, 0, 255, 255, [&lines](float, float, float, float, uint32_t) { ++lines; });
    EXPECT_GT(lines, 0);
    const int portals = lines;
    lines = 0;
    small.debugDraw(1, 0, 0, 255, 255, [&lines](float, float, float, float, uint32_t) { ++lines; });
    EXPECT_GT(lines, 0);
    lines = 0;
    small.debugDraw(2, 0, 0, 255, 255, [&lines](float, float, float, float, uint32_t) { ++lines; });
    EXPECT_EQ(lines, 0);
    EXPECT_GT(portals, 0);
}

} // namespace

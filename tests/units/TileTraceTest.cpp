// Tile line tracing: ends in one cell, solid ends, plateaus and ramps on the way, the bounded
// profile, the sums, the test points and the overlay copy.
#include "units/TileTrace.h"

#include "support/CellFlagMap.h"

#include <gtest/gtest.h>

using namespace km;
using testsupport::CellFlagMap;

namespace {

class TileTrace : public ::testing::Test
{
protected:
    TileTrace() : map(700, 16) {}
    uint8_t trace(int32_t x1, int32_t y1, int32_t x2, int32_t y2, float h1 = 20.0f, float h2 = 20.0f,
                  uint8_t endSolid = 0, uint8_t startSolid = 0)
    {
        return TraceTileLine(&map.grid, x1, y1, h1, x2, y2, h2, &base, &zero, &last, &highest, endSolid, startSolid);
    }
    CellFlagMap map;
    int32_t base = -1, zero = -1, last = -1, highest = -1;
};

TEST_F(TileTrace, StartAndEndInOneCellIsFreeWithTwoPoints)
{
    EXPECT_EQ(trace(4, 4, 4, 4), 1);
    EXPECT_EQ(GetTraceProfile().count, 2);
    // On a plateau the walk adds the plateau's point in the same place: no length to divide by, the
    // end cells decide.
    map.plateau(3, 3, 3, 3, 1);
    EXPECT_EQ(trace(3, 3, 3, 3), 1);
    EXPECT_EQ(GetTraceProfile().count, 3);
}

TEST_F(TileTrace, EndsOutsideTheGridOrOnSolidCellsFailBeforeTheWalk)
{
    map.mark(10, 0, 10, 0, CellFlagMap::kSolid);
    struct Case
    {
        int32_t x1, y1, x2, y2;
        uint8_t endSolid, startSolid, expected;
    };
    const Case cases[] = {
        {0, 0, 10, 0, 0, 0, 0}, {10, 0, 0, 0, 0, 0, 0},   {0, 0, 10, 0, 1, 0, 1},   {10, 0, 0, 0, 0, 1, 1},
        {-1, 0, 5, 0, 1, 1, 0}, {0, 0, 700, 0, 1, 1, 0}, {0, 0, 5, 16, 1, 1, 0}, {0, -3, 5, 2, 1, 1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trace(c.x1, c.y1, c.x2, c.y2, 20.0f, 20.0f, c.endSolid, c.startSolid), c.expected)
            << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2;
        if (c.expected == 0) {
            EXPECT_EQ(GetTraceProfile().count, 1) << "only the start point";
        }
    }
    EXPECT_EQ(TraceTileLine(nullptr, 0, 0, 20.0f, 1, 1, 20.0f, nullptr, nullptr, nullptr, nullptr, 1, 1), 0);
}

TEST_F(TileTrace, RaisedCellBetweenGroundCellsBlocksAndSums)
{
    map.plateau(5, 0, 5, 0, 1); // 500 high
    EXPECT_EQ(trace(0, 0, 10, 0), 0);
    const TraceProfile& p = GetTraceProfile();
    ASSERT_EQ(p.count, 4);
    EXPECT_EQ(p.points[1].z, 500.0f);
    EXPECT_EQ(p.points[2].z, 0.0f);
    EXPECT_EQ(base, 0);
    EXPECT_EQ(zero, 0);
    EXPECT_EQ(last, 500);
    EXPECT_EQ(highest, 500);
    // A low plateau lies under a line drawn from high enough.
    map.clear(5, 0, 5, 0).plateau(5, 0, 5, 0, 0);
    EXPECT_EQ(trace(0, 0, 10, 0), 0);
    EXPECT_EQ(trace(0, 0, 10, 0, 200.0f, 200.0f), 1);
}

TEST_F(TileTrace, ClimbingARampRaisesTheBase)
{
    map.ramp(2, 5, 1, 0).ramp(3, 5, 2, 0);
    for (int32_t x = 4; x <= 6; ++x)
        map.ramp(x, 5, 3, 0);
    EXPECT_EQ(trace(0, 5, 6, 5), 0) << "the ramp's top edge hides a low start";
    EXPECT_EQ(base, 100);
    const TraceProfile& p = GetTraceProfile();
    ASSERT_EQ(p.count, 4);
    EXPECT_EQ(p.points[3].z, 100.0f) << "the end point carries the base";
    EXPECT_EQ(trace(0, 5, 6, 5, 200.0f, 20.0f), 1) << "nothing higher lies between";

    // And down again: the base returns to the ground at the last top cell.
    map.ramp(7, 5, 2, 0).ramp(8, 5, 1, 0);
    EXPECT_EQ(trace(0, 5, 12, 5, 200.0f, 200.0f), 1);
    EXPECT_EQ(base, 0);
    EXPECT_EQ(GetTraceProfile().count, 6);
}

TEST_F(TileTrace, ProfileIsBoundedAtTwoHundredFiftySixPoints)
{
    // Level 2 plateaus are 0 high: only the number of terrain changes matters.
    for (int32_t x = 1; x < 600; x += 2)
        map.plateau(x, 8, x, 8, 2);
    EXPECT_EQ(trace(0, 8, 200, 8), 1) << "200 changes fit";
    EXPECT_EQ(trace(0, 8, 600, 8), 0) << "600 changes do not";
    EXPECT_EQ(GetTraceProfile().count, TraceProfile::kMaxPoints);
}

TEST_F(TileTrace, TestPointsTraceOnTheMapsGridAndTheOverlayCopiesEverySecondTrace)
{
    map.plateau(5, 0, 5, 0, 1);
    gTraceDebug = true;
    EXPECT_EQ(SetTraceTestPoint(0, 0, 0), 1) << "A and B both at (0, 0)";
    EXPECT_EQ(SetTraceTestPoint(1, 10, 0), 0);
    EXPECT_EQ(GetTraceOverlayProfile().count, 2) << "the second trace was not copied";
    EXPECT_EQ(SetTraceTestPoint(1, 4, 0), 1);
    EXPECT_EQ(GetTraceOverlayProfile().count, 2);
    EXPECT_EQ(GetTraceOverlayProfile().result, 1);
    gTraceDebug = false;
    int lines = 0;
    uint32_t sightColour = 0;
    DrawTraceProfile(0, 0, 100, 50, [&](float, float, float, float, uint32_t c) { ++lines, sightColour = c; });
    EXPECT_EQ(lines, 4 + 1 + 1);
    EXPECT_EQ(sightColour, 0xff00ff00u);
}

} // namespace

// Tests of angles, directions, rectangles, the spiral, shape tests, scalars and the random helpers.
#include "kmgen_lib/geometry.h"
#include "kmgen_lib/ProjectRand.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

using namespace km;

// Angles are measured from +y towards +x, so (3, 0) is 90 and (-7, 0) is 270. The zero vector has
// no direction and gives -1.
TEST(Angles, AngleOfVectorFollowsTheConvention)
{
    struct Case
    {
        float dx, dy, angle;
    };
    const Case cases[] = {
        {0, 0, -1},   {0, 5, 0},     {3, 0, 90},   {0, -2, 180},        {-7, 0, 270},      {1, 1, 45},
        {1, -1, 135}, {-1, -1, 225}, {-1, 1, 315}, {1, 1.7320508f, 30}, {-1e-6f, 1e6f, 0}, // nearly straight
                                                                                           // up from the left
                                                                                           // never reads 360
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        EXPECT_NEAR(GetAngleOfVector(c.dx, c.dy), c.angle, 1e-3);
        EXPECT_NEAR(_vec2(c.dx, c.dy).angleDeg(), c.angle, 1e-3);
        // AngleOfVectorDeg is compared only strictly between 0 and 359; its results for the zero
        // vector and around straight up are not fixed by this test.
        if (c.angle > 0.0f && c.angle < 359.0f) {
            EXPECT_NEAR(AngleOfVectorDeg(c.dx, c.dy), c.angle, 1e-3);
        }
    }
    // Taking a tiny angle from 360 in float rounds back to exactly 360, so the result must be
    // brought to 0 to keep it below a full turn.
    EXPECT_LT(GetAngleOfVector(-1e-6f, 1e6f), 360.0f);
}

TEST(Angles, DirectionConversions)
{
    EXPECT_EQ(VectorToDir32(0, 1), 0);
    EXPECT_EQ(VectorToDir32(1, 0), 8);
    EXPECT_EQ(VectorToDir64(0, 0), 0);
    EXPECT_EQ(VectorToDir32(0, 0), 0);
    // A vector just left of +y has 64-step direction 63 and belongs to 32-step direction 0.
    EXPECT_EQ(VectorToDir64(-0.05f, 1.0f), 63);
    EXPECT_EQ(VectorToDir32(-0.05f, 1.0f), 0);

    struct Case
    {
        float angle;
        int dir64, dir32;
    };
    // Exactly -1 is the no-direction result of GetAngleOfVector and maps to 0, while other
    // negative angles wrap: -5.625 becomes 354.375 and so step 63. A 64-step direction covers
    // 5.625 degrees, which is why 5.6 is still 0 and 5.625 is 1.
    const Case cases[] = {
        {-1, 0, 0},      {0, 0, 0},    {5.6f, 0, 0},     {5.625f, 1, 1},   {90, 16, 8},
        {359.9f, 63, 0}, {360, 0, 0},  {725, 0, 0},      {-5.625f, 63, 0}, // negative: wraps round
        {-90, 48, 24},   {-360, 0, 0}, {-720.5f, 63, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        EXPECT_EQ(DegreesToDir64(c.angle), c.dir64);
        EXPECT_EQ(DegreesToDir32(c.angle), c.dir32);
    }
    EXPECT_FLOAT_EQ(Dir32ToDegrees(8), 90.0f);
    EXPECT_NEAR(GetDir32Angle(8), 90.0f, 1e-3);
    EXPECT_NEAR(GetDir32Angle(24), 270.0f, 1e-3);
}

TEST(Angles, TablesAndNegativeInput)
{
    // These zeros are compared exactly. A sine computed in float at 180 degrees leaves a small
    // remainder, so the tables must hold true zeros at such places.
    EXPECT_EQ(SinDeg(0), 0.0f);
    EXPECT_EQ(SinDeg(180), 0.0f);
    EXPECT_EQ(CosDeg(90), 0.0f);
    EXPECT_EQ(CosDeg(270), 0.0f);
    // The fraction is dropped and the entry for 90 is read. The true sine of 90.7 degrees is about
    // 0.99993, which would miss this tolerance.
    EXPECT_NEAR(SinDeg(90.7f), 1.0f, 1e-6);
    EXPECT_NEAR(CosDeg(360), 1.0f, 1e-6);
    EXPECT_EQ(GetDir32Sin(16), 0.0f);
    EXPECT_EQ(GetDir32Cos(8), 0.0f);
    // Negative angles and directions wrap round instead of reading before the tables.
    EXPECT_FLOAT_EQ(SinDeg(-90), SinDeg(270));
    // -1000 + 3 x 360 = 80.
    EXPECT_FLOAT_EQ(CosDeg(-1000), CosDeg(80));
    EXPECT_FLOAT_EQ(GetDir32Sin(-8), GetDir32Sin(24));
    EXPECT_FLOAT_EQ(GetDir32Cos(-33), GetDir32Cos(31));
    // Comparing the value with itself still has a use: it fails if the result is not a number.
    EXPECT_FLOAT_EQ(SinDeg(1e30f), SinDeg(1e30f)); // huge input stays in the table
}

TEST(Angles, NormalizeAndDistances)
{
    // A negative input gets 360 added to its remainder, so -360 comes out as 360 while 360 comes
    // out as 0. Callers must expect both ends of the circle.
    const std::pair<int, int> norm[] = {{0, 0},     {359, 359},  {360, 0}, {725, 5},
                                        {-90, 270}, {-360, 360}, {-1, 359}};
    for (auto [in, out] : norm)
        EXPECT_EQ(NormalizeDegrees(static_cast<int16_t>(in)), out) << in;

    // The distance is taken the shorter way round, so it is never more than half a circle: 16
    // steps or 180 degrees.
    EXPECT_EQ(GetDir32Distance(0, 31), 1);
    EXPECT_EQ(GetDir32Distance(4, 20), 16);
    EXPECT_EQ(GetDir32Distance(3, 10), 7);
    EXPECT_EQ(GetDegreesDistance(10, 350), 20);
    EXPECT_EQ(GetDegreesDistance(0, 180), 180);
    // 32-step direction 0 spans 64-step directions 63 and 0.
    EXPECT_EQ(GetDir64DistanceToDir32(63, 0), 0);
    EXPECT_EQ(GetDir64DistanceToDir32(2, 0), 2);
    // Direction 0 covers 63 and 0, and the distance counts from the nearer of the two: 60 to 63 is
    // 3. Likewise 16 covers 31 and 32, so 31 is at distance 0.
    EXPECT_EQ(GetDir64DistanceToDir32(60, 0), 3);
    EXPECT_EQ(GetDir64DistanceToDir32(31, 16), 0);
}

// +1 means turning towards higher directions, the shorter way: from 30 to 2 it is 4 steps up
// through 0. At exactly half a circle both ways are equal and the sign of the plain difference
// decides, so 0 to 16 is +1 and 16 to 0 is -1.
TEST(Angles, TurnSign)
{
    struct Case
    {
        int cur, target, sign;
    };
    const Case cases[] = {{5, 5, 0}, {0, 3, 1}, {3, 0, -1}, {30, 2, 1}, {2, 30, -1}, {0, 16, 1}, {16, 0, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(GetDir32TurnSign(c.cur, c.target), c.sign) << c.cur << "->" << c.target;
}

// Moves cur towards target by at most n steps and never past it. The flag decides whether the last
// single step is taken when the two are neighbours. From 30 to 2 with n = 2 the path is 31, 0.
// Opposite directions start downwards, so 0 to 16 with n = 3 gives 29, although GetDir32TurnSign
// answers +1 for the same pair.
TEST(Angles, TurnDir32)
{
    struct Case
    {
        int cur, target, n;
        bool flag;
        int result;
    };
    const Case cases[] = {
        {0, 31, 5, true, 31}, // one step down through 0
        {0, 31, 5, false, 0}, // one step apart and no flag: stays
        {5, 6, 3, false, 5},   {5, 6, 3, true, 6},
        {0, 16, 3, true, 29}, // opposite: first step down, then the way chosen from there
        {0, 16, 3, false, 29}, {0, 16, 0, true, 0},
        {20, 4, 2, true, 18},                       // opposite the other way
        {10, 10, 4, true, 10}, {3, 9, 10, true, 9}, // n covers the plain difference
        {3, 9, 2, true, 5},    {9, 3, 2, true, 7},
        {30, 2, 2, true, 0}, // shorter way through 31/0, result taken modulo 32
        {2, 30, 3, true, 31},  {28, 1, 3, true, 31},
        {30, 2, 40, true, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TurnDir32(c.cur, c.target, c.n, c.flag), c.result)
            << c.cur << "->" << c.target << " n=" << c.n << " flag=" << c.flag;
}

TEST(Angles, Sectors)
{
    struct Case
    {
        int angle, start, end;
        bool outside;
    };
    // Both bounds count as outside, also for a sector that wraps through 0. A negative angle is
    // not wrapped here: -5 is reported as not outside 10 to 20, although 355 would be.
    const Case cases[] = {
        {10, 350, 20, false}, {180, 350, 20, true}, {20, 10, 20, true},
        {10, 10, 20, true},   {15, 10, 20, false},  {0, 10, 20, true},
        {359, 10, 20, true},  {-5, 10, 20, false},  {350, 350, 20, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsAngleOutsideSector(c.angle, c.start, c.end), c.outside)
            << c.angle << " " << c.start << "-" << c.end;

    // This function has the opposite sense of the one above: true means inside.
    EXPECT_TRUE(IsAngleInSectorF(15, 10, 20));
    EXPECT_FALSE(IsAngleInSectorF(25, 10, 20));
    EXPECT_TRUE(IsAngleInSectorF(5, -10, 20));   // start below 0 becomes 350: wraps
    EXPECT_TRUE(IsAngleInSectorF(355, 350, 10)); // wrapping sector
    EXPECT_FALSE(IsAngleInSectorF(180, 350, 10));
    EXPECT_NEAR(GetMeanAngle(30, 60), 45.0f, 1e-3);
    EXPECT_NEAR(GetMeanAngle(80, 100), 90.0f, 1e-3);
}

TEST(Rect, IntersectUniteAndUnset)
{
    _rect r(0, 0, 10, 10);
    // Both corners belong to a rectangle, so two that share only the point (10, 10) do intersect,
    // and the result is one cell large.
    EXPECT_TRUE(r.intersect(_rect(10, 10, 20, 20)));
    EXPECT_EQ(r, _rect(10, 10, 10, 10));
    _rect s(0, 0, 10, 10);
    EXPECT_FALSE(s.intersect(_rect(11, 0, 20, 20)));
    // A failed intersection must leave the rectangle as it was.
    EXPECT_EQ(s, _rect(0, 0, 10, 10));
    _rect reversed(5, 5, 0, 0);
    EXPECT_FALSE(reversed.intersect(_rect(0, 0, 10, 10)));

    _rect unset;
    EXPECT_FALSE(unset.isValid());
    EXPECT_EQ(unset.width(), 0);
    // An unset rectangle takes over the other one, and uniting with an unset one changes nothing,
    // so a bounding box can be built up starting from unset.
    unset.unite(_rect(1, 2, 3, 4));
    EXPECT_EQ(unset, _rect(1, 2, 3, 4));
    unset.unite(_rect());
    EXPECT_EQ(unset, _rect(1, 2, 3, 4));
    unset.unite(_rect(9, 0, 5, -3)); // reversed: all eight coordinates count
    EXPECT_EQ(unset, _rect(1, -3, 9, 4));

    _rect inf(1, 1, 3, 3);
    inf.inflate(1);
    EXPECT_EQ(inf, _rect(0, 0, 4, 4));
    _rect shrunk(5, 5, 1, 1); // reversed: the inflation shrinks it, then it is put in order
    // Inflating by 1 moves the corners to (4, 4) and (2, 2), which are then swapped into order.
    shrunk.inflate(1);
    EXPECT_EQ(shrunk, _rect(2, 2, 4, 4));
    _rect unsetInflated;
    unsetInflated.inflate(3);
    EXPECT_FALSE(unsetInflated.isValid());

    // Contains accepts corners in reversed order, unlike intersect above.
    _rect c(10, 10, 0, 0);
    EXPECT_TRUE(c.contains(0, 10));
    EXPECT_FALSE(c.contains(11, 5));
    // The width of 0 to 9 is 10, because both ends count, and half of that is 5.
    EXPECT_EQ(_rect(0, 0, 9, 4).centerX(), 5);
    EXPECT_EQ(_rect(0, 0, 9, 4).height(), 5);
}

TEST(Point, UnsetMarker)
{
    _ipoint p;
    EXPECT_FALSE(PointIsSet(p));
    p.x = 0;
    // One coordinate that differs from the marker is enough to make the point set; y still holds
    // the marker here.
    EXPECT_TRUE(PointIsSet(p));
    p.reset();
    EXPECT_FALSE(PointIsSet(p));
    _ipoint a(-3, 4);
    a.abs();
    EXPECT_EQ(a, _ipoint(3, 4));
    EXPECT_EQ(a + _ipoint(1, 1) - _ipoint(4, 5), _ipoint(0, 0));
}

// Ring n starts at (-n, n - 1) and ends at (-n, n), so the rings up to n fill a square of side 2n
// + 1. Index 9 is therefore (-2, 1), the first cell of ring 2.
TEST(Spiral, EndPointsAndCoverage)
{
    const std::pair<int, int> first[] = {{0, 0},   {-1, 0},  {-1, -1}, {0, -1}, {1, -1}, {1, 0},
                                         {1, 1},   {0, 1},   {-1, 1},  {-2, 1}, {-2, 0}, {-2, -1},
                                         {-2, -2}, {-1, -2}, {0, -2},  {1, -2}, {2, -2}};
    for (int i = 0; i < static_cast<int>(std::size(first)); ++i) {
        const _ipoint* p = GetSpiralOffset(i);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(*p, _ipoint(first[i].first, first[i].second)) << i;
    }
    // Ring 23 starts at index 2025 with (-23, 22) and first runs towards lower y; 22 steps later,
    // at 2047, y is 0. This is the last entry, and indices outside the table give null.
    EXPECT_EQ(*GetSpiralOffset(2047), _ipoint(-23, 0));
    EXPECT_EQ(GetSpiralOffset(2048), nullptr);
    EXPECT_EQ(GetSpiralOffset(-1), nullptr);

    std::set<std::pair<int, int>> seen;
    // 45 x 45 = 2025 cells, so index 2024 is the last within distance 22. That many different
    // entries inside the square can only be all of its cells, each once.
    for (int i = 0; i <= 2024; ++i) {
        const _ipoint* p = GetSpiralOffset(i);
        EXPECT_LE(std::max(std::abs(p->x), std::abs(p->y)), 22);
        seen.insert({p->x, p->y});
    }
    EXPECT_EQ(seen.size(), 45u * 45u); // every cell within 22 exactly once
    EXPECT_EQ(std::max(std::abs(GetSpiralOffset(2025)->x), std::abs(GetSpiralOffset(2025)->y)), 23);
}

TEST(Shapes, PointTests)
{
    // A point is inside when its distances, as parts of the half width and half height, sum to
    // less than 1. For (4, 1) that is 0.4 + 0.2, for (8, 4) it is 0.8 + 0.8, and the tip gives
    // exactly 1.
    EXPECT_FALSE(PointInDiamond(0, 0, 10, 0, 20, 10)); // the tip is outside
    EXPECT_TRUE(PointInDiamond(0, 0, 4, 1, 20, 10));
    EXPECT_FALSE(PointInDiamond(0, 0, 8, 4, 20, 10));
    EXPECT_FALSE(PointInDiamond(0, 0, 0, 0, 0, 0)); // degenerate diamond holds nothing

    const _vec2 tri[3] = {{0, 0}, {10, 0}, {0, 10}};
    EXPECT_TRUE(PointInTriangle(tri, 2, 2));
    EXPECT_FALSE(PointInTriangle(tri, 6, 6));
    EXPECT_FALSE(PointInTriangle(tri, 5, 0)); // on an edge

    // The two corners may come in any order, and the border belongs to the box.
    EXPECT_TRUE(IsPointInBox(5, 5, {10, 10}, {0, 0}));
    EXPECT_TRUE(IsPointInBox(10, 0, {10, 10}, {0, 0}));
    EXPECT_FALSE(IsPointInBox(11, 0, {10, 10}, {0, 0}));
    EXPECT_TRUE(BoxesTouchByCorner({0, 0}, {4, 4}, {3, 3}, {8, 8}));
    EXPECT_FALSE(BoxesTouchByCorner({0, 0}, {10, 10}, {3, 3}, {5, 5})); // box 2 inside box 1

    _vec2 q;
    // Finds the point on the ray that is as far from the start as the given point: (3, 4) is 5
    // away, hence (0, 5). A point 20 away has no match on a length of 10, so that call fails.
    ASSERT_TRUE(PointOnRayAtDistance2D({3, 4}, {0, 0}, {0, 10}, q));
    EXPECT_NEAR(q.x, 0.0f, 1e-5);
    EXPECT_NEAR(q.y, 5.0f, 1e-5);
    EXPECT_FALSE(PointOnRayAtDistance2D({0, 20}, {0, 0}, {0, 10}, q));
    EXPECT_TRUE(IsPointNearRay2D({1, 5}, {0, 0}, {0, 10}, 1.1f));
    EXPECT_FALSE(IsPointNearRay2D({3, 5}, {0, 0}, {0, 10}, 1.1f));
    EXPECT_TRUE(IsPointNearRayBox({1, 5}, {0, 0}, {0, 10}, 1.0f));
    const float p3[3] = {0, 3, 4}, s3[3] = {0, 0, 0}, e3[3] = {0, 0, 10};
    // The point is 5 from the start, and the ray point at the same distance is (0, 0, 5). The gap
    // between them is sqrt(9 + 1) = 3.16, which lies between the two radii tried here.
    EXPECT_TRUE(IsPointNearRay3D(p3, s3, e3, 3.2f));
    EXPECT_FALSE(IsPointNearRay3D(p3, s3, e3, 3.0f));

    // The radius itself still counts: 3, 4, 5 is a right triangle.
    EXPECT_TRUE(IsWithinRadiusInt(0, 0, 3, 4, 5));
    EXPECT_FALSE(IsWithinRadiusInt(0, 0, 3, 4, 4));
    // The difference is 4000000000, which does not fit into 32 bits even before squaring.
    EXPECT_FALSE(IsWithinRadiusInt(-2000000000, 0, 2000000000, 0, 2147483647)); // no overflow

    // The arguments are start, period, end and value. The end is not part of the range, so equal
    // start and end give an empty range, not a full circle.
    EXPECT_TRUE(IsInCyclicRange(2, 10, 5, 3));
    EXPECT_FALSE(IsInCyclicRange(2, 10, 5, 5));
    EXPECT_TRUE(IsInCyclicRange(8, 10, 2, 9)); // wrapping range
    EXPECT_TRUE(IsInCyclicRange(8, 10, 2, 1));
    EXPECT_FALSE(IsInCyclicRange(8, 10, 2, 5));
    EXPECT_FALSE(IsInCyclicRange(3, 10, 3, 3));
    EXPECT_FALSE(IsInCyclicRange(1, 0, 2, 1)); // no period
}

TEST(Shapes, TileEdgeMidpoint)
{
    struct Case
    {
        int x, y, ex, ey;
    };
    // Tile 64 x 32: quadrants by the diagonals of the tile.
    const Case cases[] = {
        {32, 2, 32, 0}, {62, 16, 64, 16}, {32, 30, 32, 32}, {1, 16, 0, 16}, {96, 34, 96, 32}};
    for (const Case& c : cases) {
        const _ipoint& p = PickTileEdgeMidpoint(64, c.x, c.y, 32);
        EXPECT_EQ(p, _ipoint(c.ex, c.ey)) << c.x << "," << c.y;
    }
    // A tile without size has no edges, and the point comes back unchanged.
    EXPECT_EQ(PickTileEdgeMidpoint(0, 7, 9, 0), _ipoint(7, 9));
}

TEST(Scalars, ClampsStepsAndRanges)
{
    float f = 5;
    ClampFloat(f, 10, 0); // lo wins
    EXPECT_EQ(f, 10);
    int32_t i = -4;
    ClampInt(i, 0, 9);
    EXPECT_EQ(i, 0);
    int16_t s = 400;
    ClampShort(s, 0, 255);
    EXPECT_EQ(s, 255);

    float v = 1;
    StepTowards(v, 2, 0.75f);
    EXPECT_FLOAT_EQ(v, 1.75f);
    // 1.75 + 0.75 would pass the target, so the step stops at 2. The short version does the same
    // downwards: 10, 5, 3.
    StepTowards(v, 2, 0.75f);
    EXPECT_FLOAT_EQ(v, 2.0f);
    int16_t sv = 10;
    StepTowardsShort(sv, 3, 5);
    EXPECT_EQ(sv, 5);
    StepTowardsShort(sv, 3, 5);
    EXPECT_EQ(sv, 3);

    uint8_t b = 250;
    // The result tells whether the sum left 0 to 255, not whether the byte changed; 250 + 5 fits
    // exactly and gives false.
    EXPECT_FALSE(AddToByteSaturated(b, 5, false));
    EXPECT_EQ(b, 255);
    EXPECT_TRUE(AddToByteSaturated(b, 1, false));
    EXPECT_EQ(b, 255);
    // With the last argument true the byte wraps instead of stopping at the limit: 255 + 3 = 258,
    // and 258 - 256 = 2.
    EXPECT_TRUE(AddToByteSaturated(b, 3, true));
    EXPECT_EQ(b, 2);
    EXPECT_TRUE(AddToByteSaturated(b, -5, false));
    EXPECT_EQ(b, 0);

    // The result is never below 1, and a power of two is returned as it is.
    const std::pair<int, int> pow2[] = {{-5, 1}, {0, 1}, {1, 1}, {2, 2}, {3, 4}, {1024, 1024}, {1025, 2048}};
    for (auto [n, p] : pow2)
        EXPECT_EQ(NextPowerOfTwo(n), p) << n;
    // The target range comes first, then the source range and the value: 25 in 0 to 100 becomes
    // 2.5 in 0 to 10.
    EXPECT_FLOAT_EQ(MapRange(0, 10, 0, 100, 25), 2.5f);
    // The remainder keeps the sign of the first argument, as with fmod.
    EXPECT_FLOAT_EQ(FloatMod(-7, 3), -1);
    EXPECT_FLOAT_EQ(CalcIsoY(4, 1.176f), 1.0f);
}

TEST(Random, SequenceIsTheSameEverywhere)
{
    ProjectSeedRand(1);
    // These are the well-known first values of the Microsoft C runtime's rand for seed 1. Fixing
    // them keeps results that depend on the generator equal on each platform.
    const int32_t expected[] = {41, 18467, 6334, 26500, 19169};
    for (int32_t e : expected)
        EXPECT_EQ(ProjectRand(), e);

    // A fixed seed makes the loop repeatable. Both bounds are possible results, so -3 to 4 covers
    // eight values.
    ProjectSeedRand(12345);
    for (int k = 0; k < 1000; ++k) {
        int32_t r = RandomInt(-3, 4);
        EXPECT_GE(r, -3);
        EXPECT_LE(r, 4);
        float f = RandomFloat(2, 4);
        EXPECT_GE(f, 2.0f);
        EXPECT_LE(f, 4.0f);
    }
    EXPECT_EQ(RandomInt(7, 7), 7);
    EXPECT_EQ(RandomInt(5, 4), 5); // empty range: no division by zero
    EXPECT_EQ(RandomInt(5, -100), 5);
    // This range has 2^32 values, one more than a 32-bit count can hold; such a count would wrap
    // to 0 and then be used as a divisor.
    int32_t wide = RandomInt(INT32_MIN, INT32_MAX);
    EXPECT_GE(wide, INT32_MIN);
}

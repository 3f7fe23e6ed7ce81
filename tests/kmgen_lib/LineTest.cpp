// Line segments: intersection, Bresenham walks with and without the edge flag, sampling, division.
#include "kmgen_lib/CLine2D.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using km::CLine2D;
using km::CLine3D;

namespace {

using Cells = std::vector<std::pair<int32_t, int32_t>>;

// Keeps the cells in the order the walk reports them, repeats included, so the comparisons below
// check the order and the count as well as the set of cells.
Cells Walk(const CLine2D& line, bool fourConnected)
{
    Cells cells;
    line.rasterWalk([&cells](int32_t x, int32_t y) { cells.emplace_back(x, y); }, fourConnected);
    return cells;
}

} // namespace

TEST(Line, Intersect)
{
    CLine2D a(0, 0, 10, 10);
    CLine2D b(0, 10, 10, 0);
    ASSERT_TRUE(a.intersect(b));
    EXPECT_FLOAT_EQ(a.ix, 5.0f);
    EXPECT_FLOAT_EQ(a.iy, 5.0f);

    // Touching at an end point counts.
    CLine2D e(0, 0, 4, 4);
    CLine2D f(4, 4, 8, 0);
    ASSERT_TRUE(e.intersect(f));
    EXPECT_FLOAT_EQ(e.ix, 4.0f);
    EXPECT_FLOAT_EQ(e.iy, 4.0f);

    // A vertical segment is nudged, and keeps the nudge.
    CLine2D c(0, 0, 4, 0);
    // The nudge is written into the argument itself, not into a copy: d.x1 goes from 2 to 2.001
    // and stays there. A caller that reuses d after the call works with the shifted segment, and
    // ix may be off by a fraction of the nudge, hence the wider tolerance for it.
    CLine2D d(2, -3, 2, 3);
    ASSERT_TRUE(c.intersect(d));
    EXPECT_NEAR(c.ix, 2.0f, 0.001f);
    EXPECT_NEAR(c.iy, 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(d.x1, 2.001f);

    CLine2D v1(3, 0, 3, 10);
    CLine2D v2(5, 0, 5, 10);
    EXPECT_FALSE(v1.intersect(v2));
    CLine2D p1(0, 0, 10, 0);
    CLine2D p2(0, 1, 10, 1);
    EXPECT_FALSE(p1.intersect(p2));
    CLine2D shortA(0, 0, 1, 1);
    CLine2D farB(10, 0, 0, 10); // the lines cross at (5, 5), beyond shortA
    EXPECT_FALSE(shortA.intersect(farB));
}

TEST(Line, RasterWalk)
{
    // With the flag, a diagonal step is split in two so that neighbours share an edge: (1,0) to
    // (2,1) gains (1,1). Fractions are cut off before walking, so (2.7, 5.9) starts in cell (2,5).
    const struct
    {
        CLine2D line;
        bool four;
        Cells cells;
    } cases[] = {
        {{0, 0, 3, 1}, false, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {{0, 0, 3, 1}, true, {{0, 0}, {1, 0}, {1, 1}, {2, 1}, {3, 1}}},
        {{2.7f, 5.9f, 2.2f, 2.1f}, false, {{2, 5}, {2, 4}, {2, 3}, {2, 2}}},
        {{0, 0, -2, 2}, true, {{0, 0}, {0, 1}, {-1, 1}, {-1, 2}, {-2, 2}}},
        {{1, 1, 1, 1}, false, {{1, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.line.x1 << "," << c.line.y1 << " " << c.four);
        EXPECT_EQ(Walk(c.line, c.four), c.cells);
    }

    // Without the flag: one cell per step of the major axis.
    const Cells steep = Walk(CLine2D(0, 0, 4, 11), false);
    EXPECT_EQ(steep.size(), 12u);
    EXPECT_EQ(steep.back(), std::make_pair(4, 11));
    const Cells edges = Walk(CLine2D(0, 0, 4, 11), true);
    // 4 steps in x plus 11 in y plus the starting cell make 16; without the flag, the 11 major
    // steps and the start made 12.
    EXPECT_EQ(edges.size(), 16u);
    for (size_t i = 1; i < edges.size(); ++i)
        EXPECT_EQ(std::abs(edges[i].first - edges[i - 1].first) +
                      std::abs(edges[i].second - edges[i - 1].second),
                  1);
}

TEST(Line, SamplePointsContinueAcrossSegments)
{
    // The offset left behind is how far past the end the next point would fall. Points at 0, 4, 8
    // put the next at 12, which is 2 beyond length 10; points at 2, 6, 10 put it at 14, which
    // leaves 4.
    const struct
    {
        float offset;
        std::vector<float> at;
        float left;
    } cases[] = {{0, {0, 4, 8}, 2}, {6, {2, 6, 10}, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        CLine2D line(1, 1, 7, 9); // length 10 along (0.6, 0.8)
        float out[16];
        float offset = c.offset;
        ASSERT_EQ(line.samplePoints(4, offset, out, 16), static_cast<int32_t>(c.at.size()));
        for (size_t i = 0; i < c.at.size(); ++i) {
            EXPECT_NEAR(out[2 * i], 1 + 0.6f * c.at[i], 1e-5f);
            EXPECT_NEAR(out[2 * i + 1], 1 + 0.8f * c.at[i], 1e-5f);
        }
        EXPECT_NEAR(offset, c.left, 1e-5f);
    }

    // The capacity holds whole points only.
    CLine2D line(0, 0, 100, 0);
    float out[5];
    float offset = 0;
    // Five floats have room for two x,y pairs, and the fifth stays unused. A step of 0 returns no
    // points, where a plain loop would never advance.
    EXPECT_EQ(line.samplePoints(1, offset, out, 5), 2);
    EXPECT_EQ(line.samplePoints(0, offset, out, 5), 0);

    CLine3D line3(0, 0, 0, 0, 6, 8);
    float out3[12];
    offset = 0;
    ASSERT_EQ(line3.samplePoints(5, offset, out3, 12), 3);
    EXPECT_FLOAT_EQ(out3[7], 6.0f);
    EXPECT_FLOAT_EQ(out3[8], 8.0f);

    // Isometric: y counts half, so a segment 20 down the screen is 10 long; points stay on it.
    CLine3D iso(0, 0, 0, 0, 20, 0);
    offset = 0;
    ASSERT_EQ(iso.samplePointsIso(5, offset, out3, 12), 3);
    EXPECT_FLOAT_EQ(out3[4], 10.0f);
    EXPECT_FLOAT_EQ(out3[7], 20.0f);
}

TEST(Line, DirectionsLengthsAndShift)
{
    CLine3D line(0, 0, 0, 2, 3, 6);
    EXPECT_FLOAT_EQ(line.length(), 7.0f);
    const CLine2D& asPlain = line;
    EXPECT_FLOAT_EQ(asPlain.dirX(), 2.0f / 7.0f); // the 3D length through the virtual call
    EXPECT_FLOAT_EQ(line.dirZ(), 6.0f / 7.0f);

    // Here y weighs double, unlike the halving in samplePointsIso: (3, 2) counts as (3, 4) with
    // length 5, which gives 0.6 and 0.8.
    CLine2D iso(0, 0, 3, 2);
    EXPECT_FLOAT_EQ(iso.isoDirX(), 0.6f);
    EXPECT_FLOAT_EQ(iso.isoDirY(), 0.8f);

    CLine2D seg(0, 0, 10, 0);
    seg.extendAndShift(2, 1);
    EXPECT_FLOAT_EQ(seg.x1, -1.0f);
    EXPECT_FLOAT_EQ(seg.x2, 11.0f);
    EXPECT_FLOAT_EQ(seg.y1, -2.0f);
    EXPECT_FLOAT_EQ(seg.y2, -2.0f);

    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 10;
    // The first number shifts sideways, the second lengthens both ends. The exact result is x =
    // 1.5 and y from -0.5 to 10.5; the fractions are cut towards zero, giving 1, 0 and 10.
    km::ExtendAndShiftInt(x1, y1, x2, y2, 1.5f, 0.5f);
    EXPECT_EQ(std::vector<int32_t>({x1, y1, x2, y2}), std::vector<int32_t>({1, 0, 1, 10}));
}

TEST(Line, Divide)
{
    int16_t xs[8], ys[8];
    CLine2D line(0, 0, 10, 0);
    ASSERT_EQ(line.divide(3, xs, ys, 8), 4);
    EXPECT_EQ(std::vector<int16_t>(xs, xs + 4), (std::vector<int16_t>{0, 3, 6, 10}));
    // Capped at max: the step grows to length / max.
    ASSERT_EQ(line.divide(1, xs, ys, 4), 4);
    // The step is 10 / 4 = 2.5, so 2.5 is stored as 2. The last slot takes the end point 10 and
    // not 7.5, so the division still reaches the end of the line.
    EXPECT_EQ(std::vector<int16_t>(xs, xs + 4), (std::vector<int16_t>{0, 2, 5, 10}));
    EXPECT_EQ(line.divide(3, xs, ys, 0), 0);
}

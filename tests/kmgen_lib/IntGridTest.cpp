// Integer grids: rectangle operations on a small grid, clipping at every edge.
#include "kmgen_lib/IntGrid.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// 5 x 4 grid with cell (x, y) = 10 y + x.
std::vector<int32_t> MakeGrid()
{
    std::vector<int32_t> g(20);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            g[y * 5 + x] = 10 * y + x;
    return g;
}

} // namespace

TEST(IntGrid, RectangleOperationsTouchOnlyTheRectangle)
{
    std::vector<int32_t> g = MakeGrid();
    // Arguments after the grid are x, y, width, height; the leading 5 is the row width.
    EXPECT_EQ(km::IntGridSumRect(5, g.data(), 1, 1, 2, 2), 11 + 12 + 21 + 22);
    EXPECT_EQ(km::IntGridSumRect(5, g.data(), 1, 1, 0, 2), 0);

    std::vector<int32_t> out(4);
    // The block touches the last column and row, and lands in out row by row without gaps.
    km::IntGridCopyOut(5, g.data(), 3, 2, 2, 2, out.data());
    EXPECT_EQ(out, (std::vector<int32_t>{23, 24, 33, 34}));

    km::IntGridFillRect(5, g.data(), 1, 0, 3, 1, 7);
    km::IntGridXorRect(5, g.data(), 0, 3, 1, 1, 0xFF);
    km::IntGridAndRect(5, g.data(), 4, 1, 1, 1, 0x0C);
    const std::vector<int32_t> in{-1, -2};
    // The source is packed to the rectangle's width of 1, so -1 goes to row 2 and -2 to row 3.
    km::IntGridCopyIn(5, g.data(), 0, 2, 1, 2, in.data());
    const std::vector<int32_t> expected{0,  7,  7,  7,  4,         //
                                        10, 11, 12, 13, 14 & 0x0C, //
                                        -1, 21, 22, 23, 24,        //
                                        -2, 31, 32, 33, 34};
    // Comparing the whole grid also exposes writes outside the rectangles.
    EXPECT_EQ(g, expected);
}

TEST(IntGrid, ClipRect)
{
    const struct
    {
        int16_t x, y, w, h;
        // Refused rectangles can still come back changed: x = -6 with width 5 gives x = 0 and
        // width -1. One starting past the right or bottom edge keeps its values.
        bool inside;
        int16_t cx, cy, cw, ch;
    } cases[] = {
        {-3, 0, 5, 1, true, 0, 0, 2, 1},  {1, 1, 2, 2, true, 1, 1, 2, 2},   {3, 2, 5, 5, true, 3, 2, 2, 2},
        {5, 0, 1, 1, false, 5, 0, 1, 1},  {0, 4, 1, 1, false, 0, 4, 1, 1},  {-6, 0, 5, 1, false, 0, 0, -1, 1},
        {0, -2, 2, 2, false, 0, 0, 2, 0}, {-1, -1, 9, 9, true, 0, 0, 5, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.w << "x" << c.h);
        // Clipping changes its arguments in place, so each case works on copies. The grid's 4 rows
        // are passed before its 5 columns.
        int16_t x = c.x, y = c.y, w = c.w, h = c.h;
        EXPECT_EQ(km::IntGridClipRect(4, 5, x, y, w, h), c.inside);
        EXPECT_EQ(x, c.cx);
        EXPECT_EQ(y, c.cy);
        EXPECT_EQ(w, c.cw);
        EXPECT_EQ(h, c.ch);
    }

    std::vector<int32_t> g(20, 0);
    // Columns -2 to 1 shrink to 0 and 1, and rows from 3 on to row 3 alone: cells 3 * 5 + 0 and +
    // 1.
    km::IntGridOrRectClipped(4, 5, g.data(), -2, 3, 4, 9, 0x10);
    km::IntGridAndRectClipped(4, 5, g.data(), 7, 0, 4, 4, 0); // wholly outside: nothing
    std::vector<int32_t> expected(20, 0);
    expected[15] = expected[16] = 0x10;
    EXPECT_EQ(g, expected);
}

// Tests of the block mask grid against a fake map flag grid, and of marking route points in a grid.
#include "kmgen_lib/BlockMaskGrid.h"
#include "kmgen_lib/MapServices.h"

#include <gtest/gtest.h>

#include <string>

using namespace km;

namespace {

// A 6 x 4 flag grid standing in for the loaded map: bit 0x100 everywhere, bits 0x1 and 0x4 in a
// few cells.
class BlockMaskGridTest : public testing::Test
{
protected:
    void SetUp() override
    {
        const char* rows[4] = {"1..4..", ".5....", "...1..", "4....5"};
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 6; ++x)
                flags.cell_set(x, y,
                               (rows[y][x] == '.' ? 0u : static_cast<uint32_t>(rows[y][x] - '0')) | 0x100);
        SetMapCellFlagGrid(&flags);
    }
    void TearDown() override { SetMapCellFlagGrid(nullptr); }

    static std::string Row(CBlockMaskGrid& g, int32_t y)
    {
        std::string s;
        for (int32_t x = 0; x < g.getWidth(); ++x) {
            uint32_t v = g.cell_get(x, y);
            s += v == 0 ? '.' : v < 10 ? static_cast<char>('0' + v) : '+';
        }
        return s;
    }

    _mrb flags{6, 4, 4};
};

} // namespace

TEST_F(BlockMaskGridTest, FillMarkAndAdd)
{
    CBlockMaskGrid g(6, 4);
    g.rect_fill(-1, 0, 0, 0, 2);
    g.fillFromMask(-1, -1, -1, -1, 7, 0x4); // 0x4 is set in the cells holding 4 and 5
    EXPECT_EQ(Row(g, 0), "...7..");
    EXPECT_EQ(Row(g, 1), ".7....");
    EXPECT_EQ(Row(g, 3), "7....7");

    g.markFromMask(0, 0, 2, 2, 3, 0x1); // cells holding 1 and 5 inside (0,0)-(2,2)
    EXPECT_EQ(Row(g, 0), "3..7..");
    EXPECT_EQ(Row(g, 1), ".3....");
    EXPECT_EQ(Row(g, 2), "......"); // (3,2) holds 1 but lies outside the rectangle

    g.cell_set(3, 2, CBlockMaskGrid::kNoAdd);
    g.cell_set(5, 3, 0xFFFF);
    g.addFromMask(-1, -1, -1, -1, 2, 0x1);
    EXPECT_EQ(Row(g, 0), "5..7..");
    EXPECT_EQ(g.cell_get(3, 2), CBlockMaskGrid::kNoAdd);
    EXPECT_EQ(g.cell_get(5, 3), 1u); // 16-bit wrap
    EXPECT_EQ(g.cell_get(0, 3), 7u); // 4 has no bit of 0x1

    g.fillFromMask(0, 0, 5, 3, 1, 0x200); // no cell has the bit: all cleared
    EXPECT_TRUE(g.rect_test(-1, 0, 0, 0, 0, 0));
}

TEST_F(BlockMaskGridTest, RectanglesAreCut)
{
    CBlockMaskGrid g(6, 4);
    g.fillFromMask(4, 2, 40, 40, 9, 0x100); // cut at the right and bottom edges
    EXPECT_EQ(Row(g, 1), "......");
    EXPECT_EQ(Row(g, 2), "....99");
    EXPECT_EQ(Row(g, 3), "....99");
    g.fillFromMask(-3, -2, 0, 0, 9, 0x100); // negative start: cut at 0
    EXPECT_EQ(Row(g, 0), "9.....");
    g.fillFromMask(6, 0, 9, 3, 8, 0x100);  // starts beyond: nothing
    g.fillFromMask(0, 0, -1, 3, 8, 0x100); // ends before 0: nothing
    EXPECT_EQ(Row(g, 0), "9.....");
    EXPECT_EQ(g.getError(), 0);

    // A block grid larger than the map's flag grid only reads the cells the map has.
    CBlockMaskGrid big(8, 8);
    big.fillFromMask(-1, -1, -1, -1, 1, 0x100);
    EXPECT_EQ(big.cell_get(5, 3), 1u);
    EXPECT_EQ(big.cell_get(6, 3), 0u);
    EXPECT_EQ(big.cell_get(0, 7), 0u);

    SetMapCellFlagGrid(nullptr); // no map: nothing to read, nothing changes
    big.fillFromMask(-1, -1, -1, -1, 0, 0x100);
    EXPECT_EQ(big.cell_get(5, 3), 1u);
}

TEST_F(BlockMaskGridTest, OutlineUsesItsOwnTemporary)
{
    CBlockMaskGrid g(5, 5);
    g.cell_set(2, 2, 1);
    g.cell_set(0, 0, 0x888F); // an old temporary value is turned into the value as well
    g.outline(4, 0);
    EXPECT_EQ(g.cell_get(1, 1), 4u);
    EXPECT_EQ(g.cell_get(0, 0), 4u);
    EXPECT_EQ(g.cell_get(2, 2), 1u);
    EXPECT_EQ(g.cell_get(4, 4), 0u);
}

TEST(MarkPointsInGrid, MarksCellsOfPointsUpToTheEnd)
{
    _mrb grid(4, 4, 2);
    const float points[] = {17.0f, 40.0f, 63.9f, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f};
    MarkPointsInGrid(points, grid, false);
    EXPECT_EQ(grid.cell_get(1, 2), 1u);
    EXPECT_EQ(grid.cell_get(3, 0), 1u);
    EXPECT_EQ(grid.cell_get(0, 0), 0u); // behind the end marker

    _mrb block(4, 4, 1);
    block.cell_set(3, 3, 6);
    const float corner[] = {1.0f, 1.0f, 100.0f, 100.0f, 63.0f, 63.0f, -1.0f, 0.0f};
    MarkPointsInGrid(corner, block, true);
    // The block around cell (0,0) is cut to the grid; a point far outside marks nothing.
    EXPECT_EQ(block.cell_get(0, 0), 1u);
    EXPECT_EQ(block.cell_get(1, 1), 1u);
    EXPECT_EQ(block.cell_get(2, 0), 0u);
    EXPECT_EQ(block.cell_get(3, 3), 7u);
    EXPECT_EQ(block.cell_get(2, 2), 1u);
    EXPECT_EQ(block.getError(), 0);
}

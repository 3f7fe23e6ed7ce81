// Opsid grid: creation, message 198 through a recording writer, the neighbour search, the debug view.
#include "kmgen_lib/GfxServices.h"
#include "kmgen_lib/NetServices.h"
#include "kmgen_lib/OpsIdGrid.h"
#include "kmgen_lib/ShellServices.h"
#include "kmgen_lib/_mrb.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks how world positions map to the opsid grid's cells of 64 by 32 units and how those cells
// are set, searched and drawn. The fixture creates a grid for 6400 by 3200 before each test and
// lets tests place raw cell values. Two recording services turn network writes and drawing calls
// into strings, which are compared as whole lists, so a surplus or reordered call fails too. The
// services are locals of the test bodies, and the teardown detaches them before it deletes the
// grid.
struct TracingNet : km::NetServices
{
    bool isNetworkGame() const override { return networkGame; }
    void writeShort(int16_t v) override { written.push_back("s" + std::to_string(v)); }
    void writeLong(int32_t v) override { written.push_back("l" + std::to_string(v)); }
    void writeByte(uint8_t v) override { written.push_back("b" + std::to_string(v)); }
    void writeFloat(float v) override { written.push_back("f" + std::to_string(v)); }
    bool isPlayerActive(int32_t) const override { return false; }
    bool isHost() const override { return host; }
    void writeSetBuildGrid(int32_t x, int32_t y, int16_t placement) override
    {
        written.push_back("198 " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(placement));
    }

    bool networkGame = true;
    bool host = true;
    std::vector<std::string> written;
};

struct RecordingGfx : km::GfxServices
{
    void setColor(uint32_t argb) override
    {
        // The alpha byte and the 24 colour bits are logged apart: 0xFF0000FF becomes 255,255
        // (opaque blue) and 0xFFFF0000 becomes 255,16711680 (opaque red).
        calls.push_back("color " + std::to_string(argb >> 24) + "," + std::to_string(argb & 0xFFFFFF));
    }
    void setDrawMode(int32_t mode) override { calls.push_back("mode " + std::to_string(mode)); }
    void drawRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override
    {
        calls.push_back("rect " + std::to_string(x1) + " " + std::to_string(y1) + " " + std::to_string(x2) +
                        " " + std::to_string(y2));
    }
    void setStandardFont() override { calls.push_back("font"); }
    void drawText(const char* text, int32_t x, int32_t y) override
    {
        calls.push_back(std::string("text ") + text + " " + std::to_string(x) + " " + std::to_string(y));
    }
    std::vector<std::string> calls;
};

class OpsIdGrid : public ::testing::Test
{
protected:
    void SetUp() override { km::CreateOpsIdGrid(6400, 3200); }
    void TearDown() override
    {
        km::SetNetServices(nullptr);
        km::SetGfxServices(nullptr);
        km::DeleteOpsIdGrid();
    }
    // Writes the cell directly, past SetOpsIdAtPos and its network message. An id of -1 is stored
    // as 0xFFFF, the value of an empty cell.
    static void setCell(int32_t c, int32_t r, int16_t id)
    {
        km::GetOpsIdGrid()->cell_set(c, r, static_cast<uint16_t>(id));
    }
};

} // namespace

TEST_F(OpsIdGrid, CreatedEmpty)
{
    km::_mrb* grid = km::GetOpsIdGrid();
    ASSERT_NE(grid, nullptr);
    // 6400 / 64 + 1 = 101 and 3200 / 32 + 1 = 101: the extra column and row give the far corner
    // (6400, 3200) a cell of its own, (100, 100).
    EXPECT_EQ(grid->getWidth(), 101);
    EXPECT_EQ(grid->getHeight(), 101);
    EXPECT_EQ(grid->getBytesPerCell(), 2);
    EXPECT_TRUE(grid->rect_test(-1, 0, 0, 0, 0xFFFF, 0));
    EXPECT_EQ(km::GetOpsIdCell(6400, 3200), -1);
}

TEST_F(OpsIdGrid, SetWritesMessage198OnTheHostOfANetworkGame)
{
    TracingNet net;
    km::SetNetServices(&net);
    km::SetOpsIdAtPos(7, 130, 70);
    EXPECT_EQ(km::GetOpsIdGrid()->cell_get(2, 2), 7u);
    // 191 / 64 = 2 and 95 / 32 = 2: this is the last position of the cell that (130, 70) has set.
    // The message carries the position as given, not the cell.
    EXPECT_EQ(km::GetOpsIdCell(191, 95), 7);
    EXPECT_EQ(net.written, (std::vector<std::string>{"198 130 70 7"}));

    net.networkGame = false;
    km::SetOpsIdAtPos(8, 0, 0);
    EXPECT_EQ(net.written.size(), 1u);
    EXPECT_EQ(km::GetOpsIdCell(0, 0), 8);

    // A client sets the cell and writes nothing.
    net.networkGame = true;
    net.host = false;
    km::SetOpsIdAtPos(5, 0, 0);
    EXPECT_EQ(net.written.size(), 1u);
    EXPECT_EQ(km::GetOpsIdCell(0, 0), 5);

    km::SetOpsIdAtPos(9, 6464, 0); // beyond the grid: only the error word
    EXPECT_EQ(km::GetOpsIdGrid()->getError(), km::_mrb::kErrorOutside);
}

TEST_F(OpsIdGrid, GetAtPosSearchesBothSides)
{
    // (320, 10) lies in the top quadrant of its tile: the edge midpoint (320, 0) is cell (5, 0).
    setCell(5, 0, 3);
    EXPECT_EQ(km::GetOpsIdAtPos(320, 10), 3);
    setCell(5, 0, -1);

    const struct
    {
        int32_t leftCell;
        int16_t left;
        int32_t rightCell;
        int16_t right;
        int32_t expected;
    } cases[] = {
        {2, 4, 7, 4, 4},   // the same opsid on both sides
        {2, 4, 7, 5, -1},  // different: the cell left of the position's cell
        {4, 4, 6, 5, 4},   // ... which may hold one
        {2, 4, 15, 4, -1}, // too far on the right
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        // A new grid for each case, or the ids placed by the case before would be found too. The
        // position lies in column 5, so the fallback cell is column 4.
        km::CreateOpsIdGrid(6400, 3200);
        setCell(c.leftCell, 0, c.left);
        setCell(c.rightCell, 0, c.right);
        EXPECT_EQ(km::GetOpsIdAtPos(320, 10), c.expected);
    }

    // Near the left edge nothing beyond the grid is taken for a placement.
    km::CreateOpsIdGrid(6400, 3200);
    // Opsid 0 is the telling value: a read outside the grid answers 0, so a search running left
    // past column 0 would take that for a match with cell 4 and answer 0 instead of -1.
    setCell(4, 0, 0);
    EXPECT_EQ(km::GetOpsIdAtPos(64, 10), -1);
    EXPECT_EQ(km::GetOpsIdGrid()->getError(), 0);
    // The fallback left of column 0 lies outside: error word and 0.
    EXPECT_EQ(km::GetOpsIdAtPos(0, 20), 0);
    EXPECT_EQ(km::GetOpsIdGrid()->getError(), km::_mrb::kErrorOutside);
}

TEST_F(OpsIdGrid, SetOpsIdsOfItemsUsesBoxCentres)
{
    const km::OpsIdItemBox a{100, 40, 30, 20}; // centre (115, 50): cell (1, 1)
    const km::OpsIdItemBox b{200, 0, 0, 0};    // centre (200, 0) + (64, 32): cell (4, 1)
    const km::OpsIdItemBox* items[] = {&a, nullptr, &b};
    // The null entry is passed over, yet the answer is still 3, the length of the list.
    EXPECT_EQ(km::SetOpsIdsOfItems(items, 3, 6, 0, 0, -1), 3);
    EXPECT_EQ(km::GetOpsIdCell(64, 32), 6);
    EXPECT_EQ(km::GetOpsIdCell(200, 0), 6);

    // Only where the cell holds the given opsid: b's moved centre holds -1, a's holds 6.
    EXPECT_EQ(km::SetOpsIdsOfItems(items, 3, 9, 0, 0, 6), 3);
    EXPECT_EQ(km::GetOpsIdCell(64, 32), 9);
    // The offset moves a's centre to (179, 82), cell (2, 2), and b's to (264, 32), cell (4, 1).
    // Both cells hold -1 and not 6, so neither is written.
    km::SetOpsIdsOfItems(items, 3, 2, 64, 32, 6);
    EXPECT_EQ(km::GetOpsIdCell(256, 32), -1);
}

TEST_F(OpsIdGrid, DebugViewDrawsEveryClippedCell)
{
    RecordingGfx gfx;
    km::SetGfxServices(&gfx);
    km::CameraPositionX = 10;
    km::CameraPositionY = 5;
    km::GetOpsIdGrid()->clip_set(1, 2, 2, 2);
    setCell(2, 2, 12);
    km::DrawOpsIdGrid();
    km::CameraPositionX = km::CameraPositionY = 0;
    // A cell's square is centred on its origin less the camera: cell (1, 2) lies at (64 - 10, 64 -
    // 5) = (54, 59) and reaches 3 to each side. A cell with an opsid gets a second square reaching
    // 5, with the number at its lower right corner.
    const std::vector<std::string> expected{
        "mode 111",
        "color 255,255",
        "rect 51 56 57 62", // cell (1, 2)
        "mode 111",
        "color 255,255",
        "rect 115 56 121 62",
        "color 255,16711680",
        "rect 113 54 123 64", // cell (2, 2)
        "mode 4",
        "font",
        "color 255,16777215",
        "text 12 123 64",
    };
    EXPECT_EQ(gfx.calls, expected);
}

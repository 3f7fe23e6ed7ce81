// Footprints in the collision raster: sizes and map edges, occupants and masked bits, the spiral
// search for a free place within the start cell's region, and the host's recorded OR and AND.
#include "objects/queries/ObjectFootprint.h"

#include "map/MapLayers.h"
#include "objects/MessageSplit.h"
#include "support/ObjectWorld.h"

using namespace km;

namespace {

class Footprints : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        ObjectWorld::SetUp();
        ASSERT_TRUE(gMapLayers.create(320, 256, 0)); // 20 x 16 cells
    }
    void TearDown() override
    {
        gMapLayers.clear();
        ObjectWorld::TearDown();
    }
    static uint32_t Cell(int32_t x, int32_t y) { return gMapLayers.fineGrid.cell_get(x, y); }
    static void SetCell(int32_t x, int32_t y, uint32_t v) { gMapLayers.fineGrid.cell_set(x, y, v); }
    // A building whose anchor lies in cell (cx, cy) with a footprint of w x h.
    _OBJECT* Building(int32_t cx, int32_t cy, int16_t w, int16_t h)
    {
        _OBJECT* obj = NewMain(1, objtest::ROW_BUILDING, static_cast<float>(cx * 16 + 8), static_cast<float>(cy * 16 + 8));
        obj->sOffsetX = obj->sOffsetY = 0;
        obj->sFootprintW = w;
        obj->sFootprintH = h;
        return obj;
    }
};

TEST_F(Footprints, SizesAndEdgesDecideBeforeAnyCellIsRead)
{
    struct Case
    {
        int32_t w, h, x, y;
        uint32_t found;
    };
    const Case cases[] = {
        {0, 3, 5, 5, 0},                    // width 0 holds nothing
        {3, -2, 5, 5, 0},                   // a negative size counts as 0
        {3, 3, 1, 5, 0},                    // touching the left edge
        {3, 3, 0, 5, kCellOutsideBits},     // leaving it
        {3, 3, 5, 0, kCellOutsideBits},     // leaving the top
        {3, 3, 18, 5, 0},                   // touching the right edge
        {3, 3, 19, 5, kCellOutsideBits},    // leaving it
        {4, 4, 5, 15, kCellOutsideBits},    // leaving the bottom
        {4, 4, 5, 14, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindFootprintOccupant(c.w, c.x, c.y, nullptr, 0xFFFFC000u, c.h, -1), c.found)
            << c.w << "x" << c.h << " at " << c.x << "," << c.y;
        EXPECT_EQ(gFootprintTest.cellX, -1);
    }
    // Nothing is written where nothing can be.
    _OBJECT* edge = Building(19, 5, 3, 3);
    WriteObjectFootprint(0, 0, 0, edge, -1, false);
    _OBJECT* flat = Building(5, 5, 0, 3);
    WriteObjectFootprint(0, 0, 0, flat, -1, false);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 20; ++x)
            ASSERT_EQ(Cell(x, y), 0u) << x << "," << y;
}

TEST_F(Footprints, OccupantsAndMaskedBitsAreFoundButOwnCellsAreNot)
{
    _OBJECT* a = Building(5, 5, 3, 2); // cells 4-6 x 4-5
    WriteObjectFootprint(0, 0, 0, a, -1, false);
    EXPECT_EQ(Cell(4, 4) & kCellOccupantMask, static_cast<uint32_t>(a->sObjNr + 1));
    EXPECT_EQ(Cell(6, 5) & kCellOccupantMask, static_cast<uint32_t>(a->sObjNr + 1));
    EXPECT_EQ(Cell(5, 6), 0u);
    EXPECT_EQ(Cell(7, 5), 0u);
    SetCell(5, 5, Cell(5, 5) | 0x10000000u);
    SetCell(8, 5, 0x02000000u);

    EXPECT_NE(FindFootprintOccupant(3, 7, 5, nullptr, 0, 3, -1), 0u);
    EXPECT_EQ(gFootprintTest.lastOccupant, a);
    EXPECT_EQ(FindFootprintOccupant(3, 7, 5, nullptr, 0, 3, a->sObjNr), 0u) << "its own cells are ignored";
    EXPECT_NE(FindFootprintOccupant(3, 8, 5, nullptr, 0x02000000u, 3, a->sObjNr), 0u);
    EXPECT_EQ(gFootprintTest.bits, 0x02000000u);
    EXPECT_EQ(gFootprintTest.cellX, 8);
    EXPECT_EQ(gFootprintTest.lastOccupant, nullptr);
    // Masked bits in the ignored object's cells do not count.
    EXPECT_EQ(FindFootprintOccupant(1, 5, 5, nullptr, 0x10000000u, 1, a->sObjNr), 0u);
    EXPECT_NE(FindFootprintOccupant(1, 5, 5, nullptr, 0x10000000u, 1, -1), 0u);

    // Clearing only clears.
    WriteObjectFootprint(0, 0, 0, a, -1, true);
    EXPECT_EQ(Cell(4, 4), 0u);
    EXPECT_EQ(Cell(5, 5), 0x10000000u);
}

TEST_F(Footprints, TheSpiralFindsTheNearestFreeCellOfTheSameRegion)
{
    int32_t x = 5, y = 5;
    EXPECT_EQ(FindOccupantAtCell(nullptr, x, y, 1, 1, 0x90000000u), 0);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 5);
    // Blocked around the start except one cell of another region and one of the start's.
    for (int32_t cy = 3; cy <= 7; ++cy)
        for (int32_t cx = 3; cx <= 7; ++cx)
            SetCell(cx, cy, 0x80000000u);
    SetCell(5, 5, 0x80000000u);
    SetCell(6, 4, 0x00800000u);  // free, other region
    SetCell(4, 6, 0);            // free, start region (0)
    EXPECT_EQ(FindOccupantAtCell(nullptr, x, y, 1, 1, 0x80000000u), 0);
    EXPECT_EQ(x, 4);
    EXPECT_EQ(y, 6);
    // A unit's own cells do not block its search.
    _OBJECT* a = Building(10, 10, 1, 1);
    WriteObjectFootprint(0, 0, 0, a, -1, false);
    x = 10, y = 10;
    EXPECT_EQ(FindOccupantAtCell(a, x, y, 1, 1, 0x80000000u), 0);
    EXPECT_EQ(x, 10);
    // No free place anywhere: -1 after 100 rings.
    for (int32_t cy = 0; cy < 16; ++cy)
        for (int32_t cx = 0; cx < 20; ++cx)
            SetCell(cx, cy, 0x80000000u);
    x = 5, y = 5;
    EXPECT_EQ(FindOccupantAtCell(nullptr, x, y, 1, 1, 0x80000000u), -1);
}

TEST_F(Footprints, HostRecordsOrAndAndClippedToTheMap)
{
    net.beHost();
    _OBJECT* a = Building(3, 3, 2, 2);
    net.bytes.clear();
    OrCollisionMap(18, 14, a, 0x00100000, 5, 5); // reaches past the right and bottom edges
    OrCollisionMap(-2, -2, nullptr, 0x00200000, 4, 4); // starts before the left and top edges
    EXPECT_EQ(Cell(19, 15), 0x00100000u | static_cast<uint32_t>(a->sObjNr + 1));
    EXPECT_EQ(Cell(17, 15), 0u);
    EXPECT_EQ(Cell(0, 0), 0x00200000u);
    EXPECT_EQ(Cell(1, 1), 0x00200000u);
    EXPECT_EQ(Cell(2, 2), 0u);
    a->lFlags = 0x00400000;
    AndCollisionMap(-1, a, -1, -1, 0, 0); // the object's footprint (cells 2-3) with its flags
    EXPECT_EQ(Cell(2, 2), 0u);
    SetCell(3, 3, 0x00400000u | 0x00100000u);
    AndCollisionMap(3, nullptr, 3, 0x00400000, 1, 1);
    EXPECT_EQ(Cell(3, 3), 0x00400000u);

    const auto sent = objtest::SplitMessages(net.bytes);
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].id, 600);
    EXPECT_EQ(sent[0].i16(0), a->sObjNr);
    EXPECT_EQ(sent[0].i32(2), 0x00100000);
    EXPECT_EQ(sent[0].i16(6), 18);
    EXPECT_EQ(sent[0].i16(8), 14);
    EXPECT_EQ(sent[0].i16(10), 5);
    EXPECT_EQ(sent[0].i16(12), 5);
    EXPECT_EQ(sent[1].i16(0), -1);
    EXPECT_EQ(sent[2].id, 601);
    EXPECT_EQ(sent[2].i32(2), -1);
    EXPECT_EQ(sent[3].id, 601);

    // A client changes its map the same way and records nothing.
    net.beClient();
    net.bytes.clear();
    OrCollisionMap(10, 10, nullptr, 0x00100000, 1, 1);
    EXPECT_EQ(Cell(10, 10), 0x00100000u);
    EXPECT_TRUE(net.bytes.empty());
}

TEST_F(Footprints, UpdatingAFootprintAnswersAnotherBlocker)
{
    _OBJECT* a = Building(5, 5, 2, 2);
    _OBJECT* b = Building(6, 5, 2, 2);
    a->lCmdFlags |= 1 << 16;
    b->lCmdFlags |= 1 << 16;
    WriteObjectFootprint(0, 0, 0, a, -1, false);
    WriteObjectFootprint(0, 0, 0, b, -1, false); // overlaps a's right column
    EXPECT_EQ(UpdateObjectFootprint(-1, a, 0, 0, 0, 0), b);
    b->lCmdFlags = 0;
    SetCell(4, 4, Cell(4, 4) | 0x00100000u);
    EXPECT_EQ(UpdateObjectFootprint(-1, a, 0x00100000, 0, 0, 0), nullptr);
    EXPECT_EQ(Cell(4, 4), 0u);
}

} // namespace

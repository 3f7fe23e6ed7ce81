// Tile action data: replaying placements into the map, push circles, slot remapping, the ".act" file.
#include "kmgen_lib/ByteCodec.h"
#include "kmgen_lib/OpsIdGrid.h"
#include "kmgen_lib/_exception.h"
#include "kmgen_lib/_mrb.h"
#include "map/MapLayers.h"
#include "map/MapTestSupport.h"
#include "map/TileActionData.h"

#include "support/Mutation.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace km;

namespace {

// Builds one raw record: type at 0, value at 2, x at 6, y at 8, the rest zero. A begin-action
// carries its id in the value and its slot in x; a placement carries the tile number and the cell.
std::vector<uint8_t> Record(int16_t type, int32_t value, int16_t x, int16_t y = 0)
{
    std::vector<uint8_t> bytes(kTileActionSize, 0);
    bytes::putI16(bytes.data(), type);
    bytes::putI32(bytes.data() + 2, value);
    bytes::putI16(bytes.data() + 6, x);
    bytes::putI16(bytes.data() + 8, y);
    return bytes;
}

// Parts need not be whole records, so a test can append a few stray bytes.
std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Fixture for the tile action tests. It fills the global slots 0 and 1 with small tile sets and
// creates an empty global map. The tests then write records to a file, read them into data and
// check what these do to the map or the circle list.
class TileActions : public maptest::MapTest
{
protected:
    void SetUp() override
    {
        MapTest::SetUp();
        LinkTileSetSlots();
        // Slot 0: one image tile (64 x 32); slot 1: an image tile and a reference tile with circles.
        for (int32_t slot : {0, 1}) {
            // The slot is emptied first, so the image tile becomes number 1, which the placements
            // rely on.
            ClearTileSetSlot(slot);
            _TILE* t = gTiles[slot].createTile(TILE_IMAGE, 64, 32, true);
            t->image.reset(pureGfx_create(2, 64, 32, nullptr));
            for (int i = 0; i < 64 * 32; ++i)
                t->image->pixels16()[i] = static_cast<uint16_t>(0x0100 + slot);
            gMinTiles[slot].buildTileMinTiles(t, false, false);
        }
        // Slot 1's min-tile numbers start where slot 0's end, so a number stored in a map cell
        // belongs to one slot.
        gMinTiles[1].first = gMinTiles[0].count;
        gTileSetNames[1] = "Sets\\one.tsn";
        ref = gTiles[1].makeReferenceTile(gTiles[1].tiles[0].get());
        // One byte holds the circles of two min-tiles, the first in the high four bits: 0x21 is 2
        // for the first and 1 for the second.
        ref->circles[0] = 0x21;
        // The hook captures nothing and so cannot reach the fixture; the texts go into a static
        // list, which is emptied for each test.
        _exception::setErrorHook([](const _string& text, bool) { reports().emplace_back(text.c_str()); });
        reports().clear();
        gMapLayers.clear();
        gMapLayers.create(256, 256, 0);
    }
    void TearDown() override
    {
        _exception::setErrorHook(nullptr);
        for (int32_t slot : {0, 1, 5})
            ClearTileSetSlot(slot);
        gMinTiles[1].first = 0;
        gTileSetNames[1].clear();
        gMapLayers.clear();
        DeleteOpsIdGrid();
        MapTest::TearDown();
    }
    static std::vector<std::string>& reports()
    {
        static std::vector<std::string> texts;
        return texts;
    }
    // Writes the bytes to the ".act" file and reads them back through the base name, since
    // readFile adds the extension itself. False means that one of the two steps failed.
    bool load(const std::vector<uint8_t>& bytes)
    {
        return testsupport::WriteBytes(level + ".act", bytes) && data.readFile(level.c_str());
    }

    testsupport::TempDir dir;
    std::string level = dir.path() + "/Level";
    CTileActionData data;
    _TILE* ref = nullptr;
};

TEST_F(TileActions, ThirtySixBytesRebuildAMapWithThatTile)
{
    ASSERT_TRUE(load(Join({Record(TILEACTION_BEGIN, 7, 1), Record(TILEACTION_PLACE, 1, 3, 2)})));
    EXPECT_EQ(data.actions.size(), 2u);
    EXPECT_EQ(data.lastActionId, 7);
    data.applyToMap(gMapLayers);
    EXPECT_EQ(gMapLayers.layerCount, 2);
    ASSERT_NE(GetOpsIdGrid(), nullptr);
    const uint16_t first = static_cast<uint16_t>(gMinTiles[1].first);
    int placed = 0;
    for (int32_t r = 0; r < gMapLayers.tilesY; ++r)
        for (int32_t c = 0; c < gMapLayers.tilesX; ++c)
            placed += gMapLayers.countLayersAt(c, r);
    // The 64 x 32 tile covers two cells, (3, 2) and (4, 2). A sum of 2 over the whole map shows
    // that nothing landed elsewhere.
    EXPECT_EQ(placed, 2);
    EXPECT_EQ(gMapLayers.getMinTileAt(0, 3, 2), first);
    EXPECT_EQ(gMapLayers.getMinTileAt(0, 4, 2), first + 1);
    EXPECT_EQ(gMapLayers.cellAttribGrid.cell_get(4, 2), 0u) << "height 0, recomputed for every cell";
    EXPECT_EQ(gMapLayers.cellAttribGrid.cell_get(0, 0), 0x8080u);
}

TEST_F(TileActions, SlotsOfBeginActions)
{
    // Placements before any begin-action use slot 0; a slot outside 0-62 refuses its placements.
    ASSERT_TRUE(load(Join({Record(TILEACTION_PLACE, 1, 0, 0),
                           Record(TILEACTION_BEGIN, 1, 63),
                           Record(TILEACTION_PLACE, 1, 0, 3),
                           Record(TILEACTION_BEGIN, 2, -1),
                           Record(TILEACTION_PLACE, 1, 2, 3),
                           Record(TILEACTION_BEGIN, 3, 1),
                           Record(TILEACTION_PLACE, 99, 5, 5),
                           Record(TILEACTION_PLACE, 1, 5, 6),
                           {1, 2, 3}})));
    EXPECT_EQ(data.actions.size(), 8u) << "trailing bytes are ignored";
    data.applyToMap(gMapLayers);
    EXPECT_EQ(gMapLayers.getMinTileAt(0, 0, 0), 0);
    EXPECT_EQ(gMapLayers.countLayersAt(0, 3), 0);
    EXPECT_EQ(gMapLayers.countLayersAt(2, 3), 0);
    EXPECT_EQ(gMapLayers.countLayersAt(5, 5), 0) << "a missing number places nothing";
    EXPECT_EQ(gMapLayers.getMinTileAt(0, 5, 6), gMinTiles[1].first);

    // The pairs run one after the other on the same records: slot 1 becomes 5, and the next pair
    // turns that 5 into 0.
    data.remapSlots({{1, 5}, {5, 0}});
    EXPECT_EQ(std::next(data.actions.begin(), 5)->sX, 0) << "each pair in order";
    EXPECT_FALSE(data.readFile((dir.path() + "/none").c_str()));
    EXPECT_EQ(data.actions.size(), 8u) << "a missing file keeps the list";
}

TEST_F(TileActions, PushCircles)
{
    ASSERT_TRUE(load(Join({Record(TILEACTION_BEGIN, 1, 1), Record(TILEACTION_PLACE, ref->lNumber, 2, 3),
                           Record(TILEACTION_PLACE, 1, 0, 0)})));
    PushCircle out[8];
    // One separator and the two circles of the reference tile make 3; the image tile has no
    // circles and adds not even a separator.
    ASSERT_EQ(data.getAllPushCircles(out, 8, 18), 3);
    EXPECT_EQ(out[0].radius, -1);
    // Circles sit at the middle of their cell: cell (2, 3) gives (80, 112). The radius is the
    // stored value times 32, so 2 gives 64.
    EXPECT_EQ(out[1].x, 2 * 32 + 16);
    EXPECT_EQ(out[1].y, 3 * 32 + 16);
    EXPECT_EQ(out[1].radius, 64);
    EXPECT_EQ(out[2].x, 3 * 32 + 16);
    EXPECT_EQ(out[2].radius, 32);
    EXPECT_TRUE(reports().empty());
}

TEST_F(TileActions, PerTileLimitReportsAndKeepsAllCircles)
{
    _TILE* many = gTiles[1].createTile(TILE_REFERENCE, 160, 128, true); // 20 min-tiles
    for (int i = 0; i < 20; ++i)
        many->setCircleAt(i, 1);
    ASSERT_TRUE(load(Join({Record(TILEACTION_BEGIN, 1, 1), Record(TILEACTION_PLACE, many->lNumber, 0, 0)})));
    std::vector<PushCircle> out(64);
    // The limit of 18 circles for a tile only reports. The separator and all 20 circles are still
    // returned, 21 entries.
    EXPECT_EQ(data.getAllPushCircles(out.data(), 64, 18), 21);
    ASSERT_EQ(reports().size(), 3u) << "circles 18, 19 and 20";
    // The whole text is compared, so any change to the wording, the number in brackets or the tile
    // set name shows up here.
    EXPECT_EQ(reports()[0],
              "TileActionData(407) CTileActionData::getAllPushCircles:\nmax. pushcircle/object limit "
              "hit in tile: " +
                  std::to_string(many->lNumber) + " (Sets\\one.tsn)...");

    // A report inside an open try stops the walk.
    {
        _exception::TryScope scope;
        // With a try scope open, the first report becomes an exception and leaves the function
        // early.
        EXPECT_THROW(data.getAllPushCircles(out.data(), 64, 18), _exception);
    }

    // The output holds 8192 entries; the 8193rd stops the collection.
    std::vector<std::vector<uint8_t>> records{Record(TILEACTION_BEGIN, 1, 1)};
    // 400 placements of 21 entries would need 8400, more than the buffer holds.
    for (int i = 0; i < 400; ++i)
        records.push_back(Record(TILEACTION_PLACE, many->lNumber, 0, 0));
    std::vector<uint8_t> bytes;
    for (const auto& r : records)
        bytes.insert(bytes.end(), r.begin(), r.end());
    ASSERT_TRUE(load(bytes));
    // The reports from the first part are dropped, so the count below belongs to this call.
    reports().clear();
    std::vector<PushCircle> big(8192);
    // The tile limit of 100 is above the 20 circles of the tile, which leaves the overall limit as
    // the only report.
    EXPECT_EQ(data.getAllPushCircles(big.data(), 8192, 100), 8192);
    ASSERT_EQ(reports().size(), 1u);
    // 390 placements fill 8190 entries; the 391st takes its separator and one circle.
    EXPECT_EQ(reports()[0],
              "TileActionData(377) CTileActionData::getAllPushCircles:\nmax. pushcircle limit hit...");
}

TEST_F(TileActions, WriteAndReadBack)
{
    std::vector<uint8_t> bytes = Join({Record(TILEACTION_BEGIN, 4, 1), Record(TILEACTION_PLACE, 1, 3, 2),
                                       Record(TILEACTION_BEGIN, 5, 9), Record(TILEACTION_PLACE, 1, 0, 0),
                                       Record(TILEACTION_BEGIN, 6, 0), Record(TILEACTION_PLACE, 1, 7, 8)});
    bytes[1 * kTileActionSize + 12] = 0xAB; // unused bytes are carried
    ASSERT_TRUE(load(bytes));
    // The last placement is marked as removed but stays in the list; leaving it out is up to
    // writeFile.
    data.actions.back().sType = TILEACTION_REMOVED;
    ASSERT_TRUE(data.writeFile(level.c_str()));
    const std::vector<uint8_t> written = testsupport::ReadBytes(level + ".act");
    // Slot 9 has no tile set: its action is not written; the removed record neither.
    const std::vector<uint8_t> expected(bytes.begin(), bytes.begin() + 2 * kTileActionSize);
    // Record 4, the begin-action for slot 0, is still written although its one placement was
    // removed. The file therefore holds records 0, 1 and 4.
    std::vector<uint8_t> tail(bytes.begin() + 4 * kTileActionSize, bytes.begin() + 5 * kTileActionSize);
    std::vector<uint8_t> all = expected;
    all.insert(all.end(), tail.begin(), tail.end());
    EXPECT_EQ(written, all);
    CTileActionData back;
    ASSERT_TRUE(back.readFile(level.c_str()));
    EXPECT_EQ(back.actions.size(), 3u);
}

TEST_F(TileActions, EditingOperations)
{
    ASSERT_TRUE(load(Join({Record(TILEACTION_BEGIN, 1, 0), Record(TILEACTION_PLACE, 1, 0, 0),
                           Record(TILEACTION_BEGIN, 2, 1), Record(TILEACTION_PLACE, 1, 1, 0),
                           Record(TILEACTION_BEGIN, 3, 2), Record(TILEACTION_PLACE, 1, 0, 0)})));
    // Pixel (40, 10) lies in cell (1, 0). The tiles of actions 1 and 2 are two cells wide and both
    // cover it; action 3 uses slot 2, which has no tile there.
    EXPECT_EQ(data.actionsAt(40, 10), (std::vector<int32_t>{1, 2}));
    // The third argument fits an index that wraps round the hits: 3 % 2 = 1 picks the second,
    // action 2.
    EXPECT_EQ(data.pickAction(40, 10, 3), 2);
    EXPECT_EQ(data.pickAction(200, 200, 0), -1);
    // The placements move one cell to the right, so action 2 now starts in cell 2 and leaves the
    // point. The begin-actions keep their x, which is a slot and not a position.
    data.shift(1, 0);
    EXPECT_EQ(data.actionsAt(40, 10), (std::vector<int32_t>{1}));
    data.removeAction(1);
    // Just the placement of action 1 is erased; its begin-action stays in front as the first
    // record.
    EXPECT_EQ(data.actions.size(), 5u);
    // Unlike removeAction, this marks the records of the slot as removed and keeps them in the
    // list, so the next begin-action is still at index 3. Its slot goes from 2 to 1.
    data.removeSlot(1);
    auto it = std::next(data.actions.begin());
    EXPECT_EQ(it->sType, TILEACTION_REMOVED);
    EXPECT_EQ(std::next(it)->sType, TILEACTION_REMOVED);
    std::advance(it, 2);
    EXPECT_EQ(it->sType, TILEACTION_BEGIN);
    EXPECT_EQ(it->sX, 1) << "slots above the removed one move down";
}

} // namespace

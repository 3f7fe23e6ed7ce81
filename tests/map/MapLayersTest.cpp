// Map layers: ordered min-tile stacks, derived grids, queries, shade steps, the ".lvd" file and layer chunks.
#include "kmgen_lib/ChunkFile.h"
#include "kmgen_lib/MapServices.h"
#include "kmgen_lib/_exception.h"
#include "map/MapLayers.h"
#include "map/MapLayersGfxSource.h"
#include "map/MapTestSupport.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace km;

namespace {

// Builds a map of a few cells, stacks min-tiles on it and checks the order of the stacks, the
// grids derived from them, the queries, the overview picture and the stored form. minTile() makes
// a record in slot 0 and returns its number, placeMinTile() puts that number on the map, and
// stack() reads a cell from the bottom layer upwards. The map finds records through the slot table
// it is given, so that table has to be set before a placement and outlive the map's use of it.
// Raised errors are collected as text instead of being shown.
class MapLayers : public maptest::MapTest
{
public:
    void SetUp() override
    {
        MapTest::SetUp();
        map.setMinTileSlotTable(slots.get());
        map.setTileSlotTable(nullptr);
        ASSERT_TRUE(map.create(128, 64, 0)); // 4 x 2 tile cells
        // The lambda captures nothing and reaches its list through the static function. The suffix
        // tells an error that was thrown from one that was only reported.
        _exception::setErrorHook([](const _string& text, bool thrown) {
            raised().push_back(std::string(text.c_str()) + (thrown ? " (thrown)" : ""));
        });
        raised().clear();
    }
    void TearDown() override
    {
        _exception::setErrorHook(nullptr);
        map.clear();
        MapTest::TearDown();
    }
    // One list for the whole process, which is why SetUp and each scenario empty it.
    static std::vector<std::string>& raised()
    {
        static std::vector<std::string> texts;
        return texts;
    }

    // A min-tile record in slot 0; returns its global number.
    uint16_t minTile(int8_t height, uint16_t flags = 0, std::vector<uint32_t> cells = {})
    {
        auto record = std::make_unique<_MINTILE>();
        // The low byte of the flags holds the signed height. The cast to uint8_t matters for
        // negative heights: -5 becomes 0xFB, while without it the sign would spread as 0xFFFB and
        // set the flag bits too.
        record->uFlags = static_cast<uint16_t>(flags | static_cast<uint8_t>(height));
        for (size_t q = 0; q < cells.size() && q < 4; ++q)
            record->ulCellAttribs[q] = cells[q];
        // The cell attributes are marked as present only if the caller gave some; quarters without
        // a value keep what the new record started with.
        if (!cells.empty())
            record->uFlags |= MTF_ATTRIBS;
        slots[0].entries.push_back(std::move(record));
        // The index inside slot 0 serves as the global number, so the first record after a clear
        // is 0.
        return static_cast<uint16_t>(slots[0].count++);
    }
    // One entry per layer of the whole map, not of the cell, so an empty cell gives kNoMinTile
    // once for each layer.
    std::vector<uint16_t> stack(int32_t c, int32_t r) const
    {
        std::vector<uint16_t> out;
        for (int32_t i = 0; i < map.layerCount; ++i)
            out.push_back(map.getMinTileAt(i, c, r));
        return out;
    }

    // Declared before the map, so it is destroyed after it; the map holds only the bare pointer.
    std::unique_ptr<CMinTiles[]> slots = std::make_unique<CMinTiles[]>(kTileSetSlots);
    CMapLayers map;
};

// What the engine's deferred min-tile pass reads of the layers.
TEST_F(MapLayers, GfxSourceReadsTheLayers)
{
    const uint16_t low = minTile(-5), high = minTile(3);
    map.placeMinTile(low, 3, 1);
    map.placeMinTile(high, 3, 1);
    map.updateCell(0, 0);
    CMapLayersGfxSource source(map);
    EXPECT_EQ(source.cellValue(3, 1), 3) << "the highest height, layered";
    EXPECT_LT(source.cellValue(0, 0), 0) << "an empty cell has no layering";
    // One step over each edge of the 4 x 2 map. These must give -1 and must not wrap into a
    // neighbouring row.
    for (auto [c, r] : {std::pair{-1, 0}, {4, 0}, {0, 2}, {0, -1}})
        EXPECT_EQ(source.cellValue(c, r), -1) << c << "," << r;
    EXPECT_EQ(source.countLayersAt(3, 1), 2);
    EXPECT_EQ(source.getFlaggedLayerAt(3, 1), map.getFlaggedLayerAt(3, 1));
    // Starts at a value that is not expected back, so the 0 below proves that the call wrote it.
    int16_t flag = -5;
    EXPECT_EQ(source.minTileAt(0, 3, 1, &flag), map.record(low));
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(source.minTileAt(1, 3, 1, &flag), map.record(high));
    EXPECT_EQ(source.minTileAt(0, 0, 0, &flag), nullptr);
    // Layer 7 does not exist and cell 9,9 lies outside; both must give null, just like an empty
    // cell.
    EXPECT_EQ(source.minTileAt(7, 3, 1, &flag), nullptr);
    EXPECT_EQ(source.minTileAt(0, 9, 9, &flag), nullptr);
}

TEST_F(MapLayers, StacksGridsAndQueries)
{
    constexpr uint16_t E = kNoMinTile;
    const struct Scenario
    {
        const char* name;
        std::function<void(MapLayers&)> run;
    } scenarios[] = {
        {"a full cell gets a new layer; the 32nd raises the message and stays",
         [](MapLayers& t) {
             const uint16_t n = t.minTile(0);
             // All placements go to the same cell, so each needs a layer of its own. After 31 of
             // them no message has been raised; the next one raises it and is still carried out.
             for (int i = 0; i < 31; ++i)
                 t.map.placeMinTile(n, 0, 0);
             EXPECT_EQ(t.map.layerCount, 31);
             EXPECT_TRUE(raised().empty());
             t.map.placeMinTile(n, 0, 0);
             EXPECT_EQ(t.map.layerCount, 32);
             ASSERT_EQ(raised().size(), 1u);
             EXPECT_EQ(raised()[0], "got you, layers >= 32..., go search the red spot => SHIFT+M");
             {
                 // Inside a TryScope the error is thrown instead of only reported. The layer is
                 // added before the throw and the cell is written after it, hence 33 layers but
                 // only 32 min-tiles in the cell.
                 _exception::TryScope scope;
                 EXPECT_THROW(t.map.placeMinTile(n, 0, 0), _exception);
             }
             EXPECT_EQ(t.map.layerCount, 33) << "the layer stays added";
             EXPECT_EQ(t.map.countLayersAt(0, 0), 32) << "the thrown placement wrote nothing";
         }},
        {"heights 10, 5, 10 stack as 5, 10, 10",
         [](MapLayers& t) {
             const uint16_t a = t.minTile(10), b = t.minTile(5), c = t.minTile(10);
             t.map.placeMinTile(a, 1, 1);
             t.map.placeMinTile(b, 1, 1);
             t.map.placeMinTile(c, 1, 1);
             // The 5 is slid under the 10 that was there before it, and of two equal heights the
             // later one goes on top.
             EXPECT_EQ(t.stack(1, 1), (std::vector<uint16_t>{b, a, c}));
             EXPECT_EQ(t.stack(0, 0), (std::vector<uint16_t>{E, E, E}));
         }},
        {"flag 0x0800 goes below all others",
         [](MapLayers& t) {
             const uint16_t low = t.minTile(-100), below = t.minTile(100, MTF_BELOW),
                            other = t.minTile(-50, MTF_BELOW);
             t.map.placeMinTile(low, 0, 0);
             t.map.placeMinTile(below, 0, 0);
             t.map.placeMinTile(other, 0, 0);
             // The flag wins over the height: 100 with the flag lies under -100 without it. Among
             // the flagged ones the height decides again, so -50 is below 100.
             EXPECT_EQ(t.stack(0, 0), (std::vector<uint16_t>{other, below, low}));
         }},
        {"removal moves the stack down, the top becomes empty with shade 0xFF",
         [](MapLayers& t) {
             const uint16_t a = t.minTile(1), b = t.minTile(2), c = t.minTile(3);
             // A shade other than 0 shows that it moves down together with its min-tile: after the
             // removal layer 0 still has 7.
             t.map.setPlacementShade(7);
             for (uint16_t n : {a, b, c})
                 t.map.placeMinTile(n, 2, 0);
             t.map.removeMinTile(a, 2, 0);
             EXPECT_EQ(t.stack(2, 0), (std::vector<uint16_t>{b, c, E}));
             uint8_t shade = 0;
             t.map.getMinTileAt(2, 2, 0, &shade);
             EXPECT_EQ(shade, 0xFF);
             t.map.getMinTileAt(0, 2, 0, &shade);
             EXPECT_EQ(shade, 7);
             t.map.removeEmptyLayers();
             EXPECT_EQ(t.map.layerCount, 2);
         }},
        {"combined attributes 0x8080 and 0x0003",
         [](MapLayers& t) {
             t.map.updateCell(3, 1);
             // An empty cell is 0x80 in both bytes. Placing -5 and then 3 must replace that by the
             // greater height, 0x0003.
             EXPECT_EQ(t.map.cellAttribGrid.cell_get(3, 1), 0x8080u);
             t.map.placeMinTile(t.minTile(-5), 3, 1);
             t.map.placeMinTile(t.minTile(3), 3, 1);
             EXPECT_EQ(t.map.cellAttribGrid.cell_get(3, 1), 0x0003u);
             t.map.placeMinTile(t.minTile(-90, MTF_BELOW), 3, 0);
             EXPECT_EQ(t.map.cellAttribGrid.cell_get(3, 0), 0u)
                 << "below-ground min-tiles leave the cell alone";
             t.map.updateCell(3, 0);
             // The placement left the cell at 0, but a full update does count the flagged
             // min-tile: -90 is 0xA6 as a byte, giving 0x80A6.
             EXPECT_EQ(t.map.cellAttribGrid.cell_get(3, 0), 0x80A6u);
         }},
        {"passability: 0x04000000 above clears bit 31 unless 0x00200000 covers it",
         [](MapLayers& t) {
             // The four attributes belong to the quarters of tile cell 0,1, which are the fine
             // cells 0,2 then 1,2 then 0,3 then 1,3. In the first, the upper 0x04000000 removes
             // 0x80000000. In the second, 0x00200000 protects it, so all bits are joined to
             // 0x84200000. In the third, 0x00100000 takes away 0x20000000, and in the last nothing
             // lies above, so it stays.
             t.map.placeMinTile(t.minTile(0, 0, {0x80000000u, 0x80200000u, 0x20000000u, 0x20000000u}), 0, 1);
             t.map.placeMinTile(t.minTile(1, 0, {0x04000000u, 0x04000000u, 0x00100000u, 0}), 0, 1);
             EXPECT_EQ(t.map.fineGrid.cell_get(0, 2), 0x04000000u);
             EXPECT_EQ(t.map.fineGrid.cell_get(1, 2), 0x84200000u);
             EXPECT_EQ(t.map.fineGrid.cell_get(0, 3), 0x00100000u);
             EXPECT_EQ(t.map.fineGrid.cell_get(1, 3), 0x20000000u);
         }},
        {"canPlaceMinTile needs blocking bits on both sides of one quarter",
         [](MapLayers& t) {
             // Fine cell 2,0 is the first quarter of tile cell 1,0. An attribute of 0x20000000
             // there is refused, but accepted in the second quarter, whose fine cell is free.
             // 0x80000000 on both sides is accepted. The query writes nothing, so the four checks
             // share one state.
             t.map.fineGrid.cell_set(2, 0, 0x80000000u);
             EXPECT_FALSE(t.map.canPlaceMinTile(t.minTile(0, 0, {0x20000000u}), 1, 0));
             EXPECT_TRUE(t.map.canPlaceMinTile(t.minTile(0, 0, {0, 0x20000000u}), 1, 0));
             EXPECT_TRUE(t.map.canPlaceMinTile(t.minTile(0, 0, {0x80000000u}), 1, 0));
             EXPECT_FALSE(t.map.canPlaceMinTile(t.minTile(0, 0, {0x00200000u}), 1, 0));
         }},
        {"build and flagged layers against the top min-tile",
         [](MapLayers& t) {
             int16_t top[3];
             t.map.getTopMinTile(0, 0, top);
             EXPECT_EQ(top[0], -1);
             EXPECT_EQ(top[1], -1);
             EXPECT_EQ(top[2], -1);
             EXPECT_EQ(t.map.getBuildLayerAt(0, 0), 0);
             EXPECT_EQ(t.map.getFlaggedLayerAt(0, 0), 0);
             // The lowest layer is opaque and below ground, the next has neither flag. The second
             // value stays at layer 0, and changes to 2 once an opaque min-tile of height 5 lies
             // on top; the flagged layer follows in the same way.
             t.map.placeMinTile(t.minTile(-20, MTF_BELOW | MTF_OPAQUE), 0, 0);
             t.map.placeMinTile(t.minTile(0), 0, 0);
             t.map.getTopMinTile(0, 0, top);
             EXPECT_EQ(top[0], 2);
             EXPECT_EQ(top[1], 0);
             EXPECT_EQ(top[2], 0);
             EXPECT_EQ(t.map.getBuildLayerAt(0, 0), 0);
             EXPECT_EQ(t.map.getFlaggedLayerAt(0, 0), 0);
             t.map.placeMinTile(t.minTile(5, MTF_OPAQUE), 0, 0);
             t.map.getTopMinTile(0, 0, top);
             EXPECT_EQ(top[1], 2);
             EXPECT_EQ(t.map.getFlaggedLayerAt(0, 0), 2);
         }},
        {"shade steps",
         [](MapLayers& t) {
             const uint16_t n = t.minTile(0);
             const struct
             {
                 uint8_t from;
                 int kind;
                 // The low five bits are the step and stop at 0 and 31: 29 with kind 3 gives 31.
                 // The upper bits stay in 0x42 with kind 6, which ends at 0x40, whereas kind 7
                 // clears them as well and turns 0x69 into 0. Kind 8 changes nothing.
                 uint8_t to;
             } steps[] = {{29, 3, 31}, {0x40 | 2, 6, 0x40}, {0x60 | 9, 7, 0}, {5, 1, 6},
                          {30, 2, 31}, {1, 5, 0},           {3, 4, 2},        {9, 8, 9}};
             for (const auto& s : steps) {
                 t.map.setPlacementShade(s.from);
                 t.map.placeMinTile(n, 1, 0);
                 t.map.shadeMinTile(n, 1, 0, s.kind);
                 uint8_t shade = 0;
                 t.map.getMinTileAt(0, 1, 0, &shade);
                 EXPECT_EQ(shade, s.to) << "kind " << s.kind;
                 // Takes the min-tile away again, so the next step finds its own one in layer 0.
                 t.map.removeMinTile(n, 1, 0);
             }
         }},
    };
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        // Each scenario starts from a new map, shade 0 and an empty slot. The map is made new
        // before the records are dropped, so no cell refers to a record that is gone.
        map.create(128, 64, 0);
        map.setPlacementShade(0);
        slots[0].clear();
        raised().clear();
        s.run(*this);
    }
}

TEST_F(MapLayers, OverviewImage)
{
    // A white min-tile (display 1555) drawn plain, with a shade of mode 1, with a shade of mode 3.
    const uint16_t white = minTile(0, MTF_OPAQUE);
    slots[0].at(white)->pPixels = std::make_unique<uint16_t[]>(kMinTilePixels);
    std::fill_n(slots[0].at(white)->pPixels.get(), kMinTilePixels, uint16_t(0xFFFF));
    // The low five bits are the step, the bits above them the mode: 0x25 is mode 1 with step 5,
    // 0x65 is mode 3 with step 5.
    const uint8_t shades[] = {0x00, 0x25, 0x65};
    for (int32_t c = 0; c < 3; ++c) {
        map.setPlacementShade(shades[c]);
        map.placeMinTile(white, c, 0);
    }
    map.placeMinTile(minTile(kNoHeight), 0, 1);
    _mrb target(4, 2, 2);
    // A scale of 1/32 makes one pixel of one tile cell, so the 4 x 2 target shows the whole map.
    // Cells that do not count come out as 0x8000, black with the top bit set.
    map.renderMiniMap(target, 0, 0, 3, 1, 1.0f / 32.0f);
    // White (248 in every channel) stays white, give or take the last step of the colour round trip.
    auto nearWhite = [](uint32_t pixel) {
        return (pixel & 0x8000u) && ((pixel >> 10) & 31) >= 30 && ((pixel >> 5) & 31) >= 30 &&
               (pixel & 31) >= 30;
    };
    EXPECT_TRUE(nearWhite(target.cell_get(0, 0))) << std::hex << target.cell_get(0, 0);
    EXPECT_EQ(target.cell_get(1, 0), 0x8000u) << "a shade of another mode does not count";
    EXPECT_TRUE(nearWhite(target.cell_get(2, 0)));
    EXPECT_EQ(target.cell_get(3, 0), 0x8000u);
    EXPECT_EQ(target.cell_get(0, 1), 0x8000u) << "a min-tile without height does not count";
    _mrb wide(4, 2, 4);
    map.renderMiniMap(wide, 0, 0, 0, 0, 1.0f / 32.0f);
    // With four bytes per pixel the lower half holds the same 16-bit colour and the upper half is
    // all ones.
    EXPECT_EQ(wide.cell_get(0, 0) & 0xFFFF8000u, 0xFFFF8000u);
    EXPECT_TRUE(nearWhite(wide.cell_get(0, 0) & 0xFFFF));
    // Only tile cell 0,0 was asked for, so the pixel beside it keeps its starting 0.
    EXPECT_EQ(wide.cell_get(1, 0), 0u) << "one sample only";
}

TEST_F(MapLayers, FineGridIsTheCellFlagGrid)
{
    EXPECT_EQ(GetMapCellFlagGrid(), &map.fineGrid);
    // Two fine cells per tile cell in each direction: 4 tile columns give 8.
    EXPECT_EQ(map.fineGrid.getWidth(), 8);
    EXPECT_EQ(map.cellAttribGrid.getHeight(), 2);
    map.clear();
    // The grid pointer is shared with code outside the map, so clear() has to withdraw it, or it
    // would refer to a grid that is no longer there.
    EXPECT_EQ(GetMapCellFlagGrid(), nullptr);
    EXPECT_FALSE(map.create(0, 64, 2));
    EXPECT_FALSE(map.create(64, kMaxMapSide + 1, 2));
    EXPECT_EQ(map.layerCount, 0);
    EXPECT_TRUE(hooks.logged("[E] map size 64 x 32769 refused"));
}

TEST_F(MapLayers, LayerCapRefusesFurtherPlacements)
{
    const uint16_t n = minTile(0);
    // Three placements more than there may be layers. No TryScope is open, so the message about 32
    // layers is only collected and the loop goes on to the real limit.
    for (int i = 0; i < kMaxMapLayers + 3; ++i)
        map.placeMinTile(n, 0, 0);
    EXPECT_EQ(map.layerCount, kMaxMapLayers);
    EXPECT_EQ(map.countLayersAt(0, 0), kMaxMapLayers);
    EXPECT_TRUE(hooks.logged("[E] min-tile 0 at 0,0 refused"));
}

TEST_F(MapLayers, FindObjectInRect)
{
    // Cells store the object index plus one: 6 means object 5 and 9 means object 8, which is the
    // one marked as selectable here.
    map.fineGrid.cell_set(1, 1, 0x08000000u | 6);
    map.fineGrid.cell_set(2, 2, 9);
    map.fineGrid.cell_set(3, 3, 0x3FFF); // no object of that number
    hooks.selectable[8] = true;
    EXPECT_EQ(FindObjectInRect(map, 0, 0, 4, 4, 0x1000), 6);
    EXPECT_EQ(FindObjectInRect(map, 0, 0, 4, 4, 0x2000), 0) << "object 5 cannot be selected";
    EXPECT_EQ(FindObjectInRect(map, 0, 0, 4, 4, 0x4000), 9);
    // The last two numbers are a size, so this rectangle ends at cell 0,0 and misses the object at
    // 1,1. The cells left of and above the map must be skipped, not read.
    EXPECT_EQ(FindObjectInRect(map, -3, -3, 4, 4, 0x1000), 0);
    EXPECT_EQ(FindObjectInRect(map, 0, 0, 4, 4, 0x8000), 0);
    map.fineGrid.cell_set(3, 3, 0x08000000u | 0x3FFF);
    // The cell now has the same flag bit as the object that was found, but its number belongs to
    // no object, so it must be rejected before it is used as an index.
    EXPECT_EQ(FindObjectInRect(map, 3, 3, 1, 1, 0x1000), 0);
}

TEST_F(MapLayers, GuardWordsReportOverwrites)
{
    map.placeMinTile(minTile(0), 0, 0);
    CMinTileLayer& layer = *map.layers[0];
    EXPECT_TRUE(layer.checkConsistency());
    // The first and last raw words guard the cells between them. Both are destroyed to show that
    // the check goes on after the first finding and reports each with its own number.
    layer.rawCells().front() = 0;
    layer.rawCells().back() = 0;
    EXPECT_FALSE(layer.checkConsistency());
    ASSERT_EQ(hooks.calls.size(), 2u);
    EXPECT_EQ(hooks.calls[0].what, "assert MinTileLayer CMinTileLayer::checkConsistency");
    EXPECT_EQ(hooks.calls[0].args[0], 326);
    EXPECT_EQ(hooks.calls[1].args[0], 331);
}

class LevelDataFile : public MapLayers
{
protected:
    testsupport::TempDir dir;
};

TEST_F(LevelDataFile, WriteAndReadTheLevelData)
{
    const std::string level = dir.path() + "/Level1";
    EXPECT_EQ(ReadLevelMapSize(level.c_str()), std::make_pair(0, 0));
    // The null in the middle stands for an unused slot. The writer has to skip it and not stop
    // there, so the name behind it is still stored.
    const char* names[] = {"Sets\\ground.tsn", nullptr, "HumanBuildings.tsn"};
    map.placeMinTile(minTile(0), 0, 0);
    // Placing and removing leaves a layer without content. The writer drops such layers from the
    // map it is given, so writing changes the map.
    map.removeMinTile(0, 0, 0);
    ASSERT_TRUE(WriteLevelData(3, map, level.c_str(), names));
    EXPECT_EQ(map.layerCount, 0) << "empty layers are removed first";
    EXPECT_EQ(ReadLevelMapSize(level.c_str()), std::make_pair(128, 64));

    CChunkFile file;
    ASSERT_TRUE(file.open((level + ".lvd").c_str(), CChunkFile::kMemoryImage));
    ASSERT_TRUE(file.findChunk("[tileSets]"));
    ASSERT_TRUE(file.gotoSubChunk());
    EXPECT_EQ(file.getSubChunkCount(), 0);
    std::vector<std::string> read;
    // gotoSubChunk already stands on the first "[tileSet]", so the text is read before moving on.
    // The stored size includes the terminator: "Sets\\ground.tsn" has 15 characters and takes 16
    // bytes.
    do {
        char text[64] = {};
        ASSERT_TRUE(file.readChunkString(text, 0));
        read.emplace_back(text);
        EXPECT_EQ(file.getChunkDataSize(), static_cast<int32_t>(read.back().size() + 1));
    } while (file.findNextChunk("[tileSet]"));
    EXPECT_EQ(read, (std::vector<std::string>{"Sets\\ground.tsn", "HumanBuildings.tsn"}));
    file.close();

    CMapLayers other;
    other.setMinTileSlotTable(slots.get());
    // Only the size is read: 128 pixels give 4 tile columns, and no layer is made.
    ASSERT_TRUE(other.readMapSize(level.c_str()));
    EXPECT_EQ(other.tilesX, 4);
    EXPECT_EQ(other.layerCount, 0);
    EXPECT_FALSE(other.readMapSize((dir.path() + "/none").c_str()));
    // A failed read does not keep the earlier size of 128 but empties the map.
    EXPECT_EQ(other.width, 0);
}

TEST_F(LevelDataFile, BadMapSizesLeaveTheMapEmpty)
{
    // One size with a zero, one with a negative side, and one with 40000, above the limit of
    // 32768.
    for (auto size : {std::make_pair(0, 64), std::make_pair(-32, 64), std::make_pair(64, 40000)}) {
        const std::string level = dir.path() + "/bad";
        {
            // The inner block closes the file before it is opened again for reading.
            CChunkFile file;
            ASSERT_TRUE(file.open((level + ".lvd").c_str(), CChunkFile::kCreate));
            ASSERT_TRUE(file.addChunk("[mapSize]") && file.writeInt32(size.first) &&
                        file.writeInt32(size.second));
        }
        EXPECT_EQ(ReadLevelMapSize(level.c_str()), std::make_pair(0, 0));
        // SetUp gave this map a valid size, so the refusal has to clear it, including the fine
        // grid's memory.
        EXPECT_FALSE(map.readMapSize(level.c_str()));
        EXPECT_EQ(map.width, 0);
        EXPECT_EQ(map.fineGrid.getData(), nullptr);
    }
}

TEST_F(LevelDataFile, LayerChunkRoundTrip)
{
    const uint16_t a = minTile(1), b = minTile(2);
    map.setPlacementShade(0x45);
    // Two different cells, so both min-tiles fit into layer 0 and one chunk holds them.
    map.placeMinTile(a, 3, 1);
    map.placeMinTile(b, 0, 0);
    const std::string path = dir.path() + "/layer.bin";
    {
        CChunkFile file;
        ASSERT_TRUE(file.open(path.c_str(), CChunkFile::kCreate));
        ASSERT_TRUE(file.addChunk("[layer]"));
        ASSERT_TRUE(map.layers[0]->writeChunk(file));
        ASSERT_TRUE(file.addChunk("[short]") && file.writeInt32(0));
        // readChunk is given nothing but the file, so the number of cells has to come from this
        // chunk. Looking it up moves the position in the file, which is why the current chunk is
        // checked after reading.
        ASSERT_TRUE(file.addChunk("[mapSize]") && file.writeInt32(128) && file.writeInt32(64));
    }
    CChunkFile file;
    ASSERT_TRUE(file.open(path.c_str(), CChunkFile::kMemoryImage));
    ASSERT_TRUE(file.findChunk("[layer]"));
    CMinTileLayer layer;
    ASSERT_TRUE(layer.readChunk(file));
    EXPECT_EQ(file.getChunkName(), "[layer]") << "the chunk it was read from stays current";
    EXPECT_EQ(layer.count, 2);
    uint8_t shade = 0;
    EXPECT_EQ(layer.getCell(3, 1, &shade), a);
    EXPECT_EQ(shade, 0x45);
    EXPECT_EQ(layer.getCell(1, 1), kNoMinTile);
    ASSERT_TRUE(file.findChunk("[short]"));
    // Four bytes cannot hold the cells of a 4 x 2 map. The layer still had two min-tiles from the
    // read before and must end up empty, not keep them.
    EXPECT_FALSE(layer.readChunk(file)) << "cell data of another size";
    EXPECT_TRUE(layer.isEmpty());
}

} // namespace

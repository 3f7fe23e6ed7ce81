// Damaged map files: tile sets must load cleanly or fail cleanly, never crash or hang.
#include "kmgen_lib/ChunkFile.h"
#include "map/MapTestSupport.h"
#include "kmgen_lib/ByteCodec.h"
#include "kmgen_lib/OpsIdGrid.h"
#include "map/MapLayers.h"
#include "map/MinTiles.h"
#include "map/TileActionData.h"
#include "map/TileBones.h"
#include "map/TileGroups.h"
#include "map/Tiles.h"

#include "support/Mutation.h"
#include "support/TempDir.h"
#include "support/TileSetFixture.h"

#include <gtest/gtest.h>

#include <functional>

#include <string>
#include <vector>

using namespace km;
using testsupport::ForEachMutant;
using testsupport::Mutant;
using testsupport::MutationPlan;
using testsupport::TileSetFixture;

namespace {

// Each test builds a valid file, then damages its bytes again and again, writing every mutant over
// the same file in a temporary directory. A mutant may load or be refused; what counts is that
// whatever the loaders leave behind can still be used.
class MapRobustness : public maptest::MapTest
{
protected:
    testsupport::TempDir dir;
};

// A small set with every record kind, bones, vertex references and a group tree.
void BuildSmallSet(TileSetFixture& set)
{
    _TILE* a = set.addImageTile(
        0, 0, 32, 64, TileSetFixture::k0555, [](int x, int y) { return uint16_t((x * 3 + y) & 0x7FFF); }, 5,
        [](int x, int) { return x ? 0x00200000u : 0u; });
    _TILE* b = set.addImageTile(32, 0, 32, 32, TileSetFixture::k1555, testsupport::OpaquePattern, -3);
    // The reference, choice and alias tiles are made from a and b, so those two have to exist
    // first.
    _TILE* ref = set.tiles.makeReferenceTile(a);
    ref->setCircleAt(0, 3);
    _TILE* choice = set.tiles.makeChoiceTile(*b);
    // The count has to match the entries filled in below: two numbers for two choices.
    choice->lChoiceCount = 2;
    choice->lChoices[0] = a->lNumber;
    choice->lChoices[1] = b->lNumber;
    set.tiles.makeAliasTile(b);
    set.bones.add(a->lNumber, 0, b->lNumber, 1);
    set.references.add(a->lNumber, 0, b->lNumber, 1);
    auto top = std::make_unique<CTileGroup>();
    top->name = "Building";
    top->members = {a};
    // The set takes ownership of the group; the pointer that add returns stays usable for reparent
    // below.
    CTileGroup* parent = set.groups.add(std::move(top), true);
    auto child = std::make_unique<CTileGroup>();
    child->name = "INSERTGROUP Building;WAIT 10";
    child->members = {b, ref};
    CTileGroup* sub = set.groups.add(std::move(child), true);
    // Both groups enter the set on their own first. Reparenting then puts the second below the
    // first, which gives the saved file a nested group to damage.
    set.groups.reparent(sub, parent);
}

// Uses everything a loaded set offers, so the sanitizer sees any record that is not sound.
void TouchSet(TileSetFixture& set)
{
    for (const auto& tile : set.tiles.tiles) {
        // The tile list may hold empty slots, so they are skipped before anything is read through
        // the pointer.
        if (!tile)
            continue;
        set.tiles.resolve(tile.get());
        // The results are dropped, because the memory reads behind the calls are what matters. The
        // bound comes from the loaded set itself, so a damaged size that was accepted leads to
        // reads over that whole range.
        for (int32_t i = 0; i < MinTileCountOf(&set.tiles, tile.get()); ++i) {
            GetMinTileNumber(tile.get(), i, &set.tiles);
            IsMinTileEmpty(tile.get(), i, &set.table);
            tile->circleAt(i);
        }
    }
    for (int32_t i = 0; i < set.table.count; ++i)
        set.table.meanColour(i);
    for (const auto& group : set.groups.groups) {
        TileGroupBox box;
        group->getBoundingBox(box, true, true);
        // The path and the name looked up need not exist; the searches just have to walk the
        // damaged tree and come back.
        group->findPath("Building/x");
        group->findSubGroup("none", true);
    }
}

// Data positions of the chunks with the name, in file order.
std::vector<int32_t> DataPositions(const std::string& file, const char* name)
{
    std::vector<int32_t> out;
    CChunkFile f;
    // A file that does not open gives an empty list, which adds no fields to the plan.
    if (!f.open(file.c_str(), CChunkFile::kMemoryImage))
        return out;
    std::vector<int> stack;
    // Walk the whole tree depth first.
    std::function<void()> walk = [&]() {
        do {
            if (f.getChunkName() == name)
                out.push_back(f.getChunkHeader().dataPos);
            ChunkHeader at;
            // Going into the sub-chunks moves the file's position. It is saved first and restored
            // afterwards, since gotoNextChunk would otherwise go on from the child level and skip
            // the remaining siblings here.
            f.saveChunk(at);
            if (f.gotoSubChunk()) {
                walk();
                f.restoreChunk(at);
            }
        } while (f.gotoNextChunk());
    };
    walk();
    return out;
}

TEST_F(MapRobustness, DamagedTileSets)
{
    TileSetFixture set;
    BuildSmallSet(set);
    const std::string valid = dir.path() + "/valid.tsn";
    ASSERT_TRUE(set.save(valid));
    const std::vector<uint8_t> bytes = testsupport::ReadBytes(valid);

    MutationPlan plan;
    // The fixed seed keeps the mutants the same from run to run, so a failure can be repeated.
    plan.seed = 4501;
    plan.count = 1500;
    for (int32_t pos : DataPositions(valid, "[tile]")) {
        const size_t p = static_cast<size_t>(pos);
        // Each field is a byte position in the file and a width in bytes. For a tile whose data
        // starts at 100, the width field lies at 112 and 113 and the height at 114 and 115.
        plan.fields.push_back({p, 2});       // type
        plan.fields.push_back({p + 12, 2});  // width
        plan.fields.push_back({p + 14, 2});  // height
        plan.fields.push_back({p + 24, 4});  // number
        plan.fields.push_back({p + 160, 4}); // current choice / pointer slot
    }
    for (const char* chunk : {"[Bones]", "[BonesVertexReferences]", "[TileGroups]"})
        for (int32_t pos : DataPositions(valid, chunk))
            plan.fields.push_back({static_cast<size_t>(pos), 4});
    // DataPositions searches the whole tree, so nested group chunks are found as well.
    for (int32_t pos : DataPositions(valid, "[TileGroup.v]"))
        for (size_t at : {2u, 24u, 28u, 32u, 40u})
            plan.fields.push_back({static_cast<size_t>(pos) + at, 4});

    const std::string file = dir.path() + "/mutant.tsn";
    int loaded = 0;
    ForEachMutant(bytes, plan, [&](const Mutant& m) {
        // A failed ASSERT here leaves just this lambda, not the test.
        ASSERT_TRUE(testsupport::WriteBytes(file, m.bytes)) << m.what;
        // A fresh set for each mutant keeps records of an earlier load from hiding or causing a
        // failure in this one.
        TileSetFixture back;
        if (LoadTileSet(file.c_str(), &back.tiles, &back.table, true, &back.bones, &back.references,
                        &back.groups))
            ++loaded;
        // This runs after a refused load too, so a set that was filled only in part must be just
        // as sound as a complete one.
        TouchSet(back);
        // The min-tiles are also loaded on their own from the same file, a second way in that has
        // to stand the same damage.
        CMinTiles alone;
        alone.loadFromTileSet(file.c_str());
        for (int32_t i = 0; i < alone.count; ++i)
            alone.meanColour(i);
    });
    // At least one mutant must load; otherwise the test would have exercised nothing but refusals.
    EXPECT_GT(loaded, 0);
}

TEST_F(MapRobustness, DamagedLevelDataAndLayerChunks)
{
    const std::string level = dir.path() + "/level";
    CMapLayers map;
    ASSERT_TRUE(map.create(96, 64, 1));
    map.layers[0]->setCell(1, 1, 5, 3);
    // The null in the middle stands for a slot without a tile set, between two that have one.
    const char* names[] = {"a.tsn", nullptr, "HumanBuildings.tsn"};
    ASSERT_TRUE(WriteLevelData(3, map, level.c_str(), names));
    {
        // A layer chunk beside the size, as the layer form expects.
        CChunkFile file;
        ASSERT_TRUE(file.open((level + ".lvd").c_str(), CChunkFile::kUpdate));
        // The new chunk goes behind the last existing one, so the size chunk written before keeps
        // its place.
        ASSERT_TRUE(file.gotoLastChunk() && file.addChunk("[layer]"));
        CMinTileLayer layer;
        layer.create(3, 2);
        // Column 2, row 1 is the last cell of the 3 x 2 layer, so a value sits at the very end of
        // its data.
        layer.setCell(2, 1, 7, 9);
        ASSERT_TRUE(layer.writeChunk(file));
    }
    const std::vector<uint8_t> bytes = testsupport::ReadBytes(level + ".lvd");
    MutationPlan plan;
    plan.seed = 4601;
    plan.count = 1500;
    // The two size fields, four bytes each, are damaged on purpose because later allocations and
    // loops depend on them.
    for (int32_t pos : DataPositions(level + ".lvd", "[mapSize]")) {
        plan.fields.push_back({static_cast<size_t>(pos), 4});
        plan.fields.push_back({static_cast<size_t>(pos) + 4, 4});
    }
    const std::string mutant = dir.path() + "/mutant";
    ForEachMutant(bytes, plan, [&](const Mutant& m) {
        ASSERT_TRUE(testsupport::WriteBytes(mutant + ".lvd", m.bytes)) << m.what;
        const auto size = ReadLevelMapSize(mutant.c_str());
        // A refused size is reported as 0 x 0, never as half a pair; an accepted width lies
        // between 1 and kMaxMapSide.
        EXPECT_TRUE((size.first == 0 && size.second == 0) || (size.first > 0 && size.first <= kMaxMapSide))
            << m.what;
        CMapLayers other;
        // Both ways of reading the size have to agree. Updating every cell afterwards shows that
        // the grid really matches the accepted size.
        if (other.readMapSize(mutant.c_str())) {
            EXPECT_EQ(other.width, size.first) << m.what;
            other.updateAllCells();
        }
        CChunkFile file;
        // A mutant may have lost the chunk or its name; then there is no layer to check and the
        // round ends here.
        if (file.open((mutant + ".lvd").c_str(), CChunkFile::kMemoryImage) && file.findChunk("[layer]")) {
            CMinTileLayer layer;
            if (layer.readChunk(file)) {
                // A layer that was read must pass its own check, and each cell within its rows and
                // columns must be readable.
                EXPECT_TRUE(layer.checkConsistency());
                for (int32_t r = 0; r < layer.rows; ++r)
                    for (int32_t c = 0; c < layer.columns; ++c)
                        layer.getCell(c, r);
            }
        }
    });
}

TEST_F(MapRobustness, DamagedTileActions)
{
    LinkTileSetSlots();
    // The test works on the global slot 0, so it is emptied first and again at the end.
    ClearTileSetSlot(0);
    _TILE* t = gTiles[0].createTile(TILE_IMAGE, 64, 32, true);
    t->image.reset(pureGfx_create(2, 64, 32, nullptr));
    for (int i = 0; i < 64 * 32; ++i)
        t->image->pixels16()[i] = 0x0123;
    // The pixels are filled in before the tile is cut into min-tiles.
    gMinTiles[0].buildTileMinTiles(t, false, false);
    _TILE* ref = gTiles[0].makeReferenceTile(t);
    // Every bit of the circle byte is set, the largest value that it can hold.
    ref->circles[0] = 0xFF;

    CTileActionData data;
    // Nine records in all: a begin, six placements that alternate between tile numbers 1 and 2,
    // then a second begin with one placement.
    data.actions.push_back({TILEACTION_BEGIN, 1, 0, 0, {}});
    for (int i = 0; i < 6; ++i)
        data.actions.push_back(
            {TILEACTION_PLACE, 1 + i % 2, static_cast<int16_t>(i), static_cast<int16_t>(i), {}});
    data.actions.push_back({TILEACTION_BEGIN, 2, 0, 0, {}});
    data.actions.push_back({TILEACTION_PLACE, 2, 7, 1, {}});
    const std::string level = dir.path() + "/level";
    ASSERT_TRUE(data.writeFile(level.c_str()));
    const std::vector<uint8_t> bytes = testsupport::ReadBytes(level + ".act");
    ASSERT_EQ(bytes.size(), 9 * kTileActionSize);

    MutationPlan plan;
    plan.seed = 4602;
    plan.count = 800;
    // Each record is damaged in its type, value, x and y, at offsets 0, 2, 6 and 8. The value of
    // record 3, for example, starts at 3 * kTileActionSize + 2.
    for (size_t r = 0; r < 9; ++r) {
        plan.fields.push_back({r * kTileActionSize, 2});
        plan.fields.push_back({r * kTileActionSize + 2, 4});
        plan.fields.push_back({r * kTileActionSize + 6, 2});
        plan.fields.push_back({r * kTileActionSize + 8, 2});
    }
    const std::string mutant = dir.path() + "/mutant";
    CMapLayers map;
    ForEachMutant(bytes, plan, [&](const Mutant& m) {
        ASSERT_TRUE(testsupport::WriteBytes(mutant + ".act", m.bytes)) << m.what;
        CTileActionData back;
        // Reading succeeds for any content. The record count follows from the file length alone,
        // with an incomplete record at the end left out.
        ASSERT_TRUE(back.readFile(mutant.c_str())) << m.what;
        EXPECT_EQ(back.actions.size(), m.bytes.size() / kTileActionSize) << m.what;
        // The map is created anew for each mutant, so placements do not pile up from one round to
        // the next.
        map.create(320, 320, 0);
        back.applyToMap(map);
        EXPECT_LE(map.layerCount, kMaxMapLayers);
        PushCircle out[64];
        // The return value may not exceed the 64 entries of the buffer, however many circles the
        // damaged records ask for.
        EXPECT_LE(back.getAllPushCircles(out, 64, 18), 64);
    });
    map.clear();
    DeleteOpsIdGrid();
    ClearTileSetSlot(0);
}

} // namespace

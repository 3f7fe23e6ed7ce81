// Damaged map files: tile sets must load cleanly or fail cleanly, never crash or hang.
#include "kmgen_lib/ChunkFile.h"
#include "map/MapTestSupport.h"
#include "map/MinTiles.h"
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
    _TILE* ref = set.tiles.makeReferenceTile(a);
    ref->setCircleAt(0, 3);
    _TILE* choice = set.tiles.makeChoiceTile(*b);
    choice->lChoiceCount = 2;
    choice->lChoices[0] = a->lNumber;
    choice->lChoices[1] = b->lNumber;
    set.tiles.makeAliasTile(b);
    set.bones.add(a->lNumber, 0, b->lNumber, 1);
    set.references.add(a->lNumber, 0, b->lNumber, 1);
    auto top = std::make_unique<CTileGroup>();
    top->name = "Building";
    top->members = {a};
    CTileGroup* parent = set.groups.add(std::move(top), true);
    auto child = std::make_unique<CTileGroup>();
    child->name = "INSERTGROUP Building;WAIT 10";
    child->members = {b, ref};
    CTileGroup* sub = set.groups.add(std::move(child), true);
    set.groups.reparent(sub, parent);
}

// Uses everything a loaded set offers, so the sanitizer sees any record that is not sound.
void TouchSet(TileSetFixture& set)
{
    for (const auto& tile : set.tiles.tiles) {
        if (!tile)
            continue;
        set.tiles.resolve(tile.get());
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
        group->findPath("Building/x");
        group->findSubGroup("none", true);
    }
}

// Data positions of the chunks with the name, in file order.
std::vector<int32_t> DataPositions(const std::string& file, const char* name)
{
    std::vector<int32_t> out;
    CChunkFile f;
    if (!f.open(file.c_str(), CChunkFile::kMemoryImage))
        return out;
    std::vector<int> stack;
    // Walk the whole tree depth first.
    std::function<void()> walk = [&]() {
        do {
            if (f.getChunkName() == name)
                out.push_back(f.getChunkHeader().dataPos);
            ChunkHeader at;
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
    plan.seed = 4501;
    plan.count = 1500;
    for (int32_t pos : DataPositions(valid, "[tile]")) {
        const size_t p = static_cast<size_t>(pos);
        plan.fields.push_back({p, 2});       // type
        plan.fields.push_back({p + 12, 2});  // width
        plan.fields.push_back({p + 14, 2});  // height
        plan.fields.push_back({p + 24, 4});  // number
        plan.fields.push_back({p + 160, 4}); // current choice / pointer slot
    }
    for (const char* chunk : {"[Bones]", "[BonesVertexReferences]", "[TileGroups]"})
        for (int32_t pos : DataPositions(valid, chunk))
            plan.fields.push_back({static_cast<size_t>(pos), 4});
    for (int32_t pos : DataPositions(valid, "[TileGroup.v]"))
        for (size_t at : {2u, 24u, 28u, 32u, 40u})
            plan.fields.push_back({static_cast<size_t>(pos) + at, 4});

    const std::string file = dir.path() + "/mutant.tsn";
    int loaded = 0;
    ForEachMutant(bytes, plan, [&](const Mutant& m) {
        ASSERT_TRUE(testsupport::WriteBytes(file, m.bytes)) << m.what;
        TileSetFixture back;
        if (LoadTileSet(file.c_str(), &back.tiles, &back.table, true, &back.bones, &back.references,
                        &back.groups))
            ++loaded;
        TouchSet(back);
        CMinTiles alone;
        alone.loadFromTileSet(file.c_str());
        for (int32_t i = 0; i < alone.count; ++i)
            alone.meanColour(i);
    });
    EXPECT_GT(loaded, 0);
}

} // namespace

// Fuzz target: the tile set reader (".tsn" with tiles, bones, vertex references and groups). What it
// loads must be sound, and saving it again must read back the same set.
#include "FuzzScratch.h"
#include "map/MinTiles.h"
#include "map/TileBones.h"
#include "map/TileGroups.h"
#include "map/Tiles.h"
#include "support/TileSetFixture.h"

#include <functional>

using namespace km;
using testsupport::TileSetFixture;

namespace {

// A file goes through load, inspection, save and second load. An input the loader refuses ends
// there; otherwise the small tiles of each tile are queried, the group trees are walked, and the
// saved copy must load and agree in its counts and main tile fields. One fixture holds the tiles,
// table, bones, references and groups, so loading and saving work on the same parts. The seeds
// combine image tiles in two pixel formats with a reference, a choice and an alias tile, one bone,
// one vertex reference and a two-level group tree whose names the caller picks.
std::string Baseline(const std::string& topName, const std::string& childName)
{
    TileSetFixture set;
    _TILE* a = set.addImageTile(
        0, 0, 32, 64, TileSetFixture::k0555, [](int x, int y) { return uint16_t((x * 3 + y) & 0x7FFF); }, 4,
        [](int x, int) { return x ? 0x00200000u : 0u; });
    // The top four bits, the alpha part of a 4444 pixel, are set throughout; x reaches 31, so the
    // values run from 0xF000 to 0xF01F.
    _TILE* b = set.addImageTile(32, 0, 32, 32, TileSetFixture::k4444,
                                [](int x, int) { return uint16_t(0xF000 | x); });
    _TILE* ref = set.tiles.makeReferenceTile(a);
    ref->setCircleAt(1, 2);
    _TILE* choice = set.tiles.makeChoiceTile(*b);
    // Choices are held by tile number, not by pointer, and the count must match the entries filled
    // in below.
    choice->lChoiceCount = 2;
    choice->lChoices[0] = a->lNumber;
    choice->lChoices[1] = ref->lNumber;
    set.tiles.makeAliasTile(b);
    set.bones.add(a->lNumber, 0, b->lNumber, 1);
    set.references.add(a->lNumber, 0, b->lNumber, 1);
    auto top = std::make_unique<CTileGroup>();
    top->name = topName;
    top->members = {a, b};
    CTileGroup* parent = set.groups.add(std::move(top), true);
    auto child = std::make_unique<CTileGroup>();
    child->name = childName;
    child->members = {ref};
    // The list takes ownership on add and hands back a plain pointer, so the child has to be added
    // before it can be hung under its parent.
    set.groups.reparent(set.groups.add(std::move(child), true), parent);
    const std::string path = kmfuzz::ScratchFolder() + "/seed.tsn";
    if (!set.save(path))
        KmFuzzFail(__FILE__, __LINE__, "SaveTileSet");
    return kmfuzz::ReadAll(path);
}

// Both loads go through here with the same arguments; a difference between them would make the
// comparison of the two sets meaningless.
bool Load(const std::string& path, TileSetFixture& set)
{
    return LoadTileSet(path.c_str(), &set.tiles, &set.table, true, &set.bones, &set.references, &set.groups);
}

// The group trees are finite: every parent chain ends and no group is reached twice below another.
void CheckGroups(const CTileGroupList& groups)
{
    const size_t n = groups.groups.size();
    for (const auto& group : groups.groups) {
        size_t steps = 0;
        // With two groups a child needs 1 step; if the two were each other's parent, the third
        // step would exceed n and fail.
        for (const CTileGroup* up = group->parent; up; up = up->parent)
            KM_FUZZ_CHECK(++steps <= n);
        std::vector<const CTileGroup*> stack{group.get()};
        // Counted afresh for each starting group, since a subtree is legitimately visited again
        // from each of its ancestors.
        size_t visited = 0;
        while (!stack.empty()) {
            const CTileGroup* at = stack.back();
            stack.pop_back();
            KM_FUZZ_CHECK(++visited <= n);
            for (const CTileGroup* sub : at->subGroups)
                stack.push_back(sub);
        }
    }
}

} // namespace

void KmFuzzSeeds(std::vector<std::string>& seeds)
{
    seeds.push_back(Baseline("top", "INSERTGROUP top"));
    // Group names no editor of ours makes: one byte, empty, and an insert of an empty name.
    seeds.push_back(Baseline("a", ""));
    seeds.push_back(Baseline("", "INSERTGROUP "));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = kmfuzz::Write("input.tsn", data, size);
    TileSetFixture first;
    // Refusing the input is a valid outcome, whereas the file saved from an accepted set has to
    // load.
    if (!Load(path, first))
        return 0;
    for (const auto& tile : first.tiles.tiles) {
        KM_FUZZ_CHECK(tile != nullptr);
        for (int32_t i = 0; i < MinTileCountOf(&first.tiles, tile.get()); ++i) {
            // The answers are dropped; the point is that each index below the reported count can
            // be looked up without reading outside the tables.
            GetMinTileNumber(tile.get(), i, &first.tiles);
            IsMinTileEmpty(tile.get(), i, &first.table);
        }
    }
    CheckGroups(first.groups);

    // What the writer writes of it reads back the same.
    const std::string again = kmfuzz::ScratchFolder() + "/again.tsn";
    // Saved under a second name, so the input file stays as it was written.
    KM_FUZZ_CHECK(first.save(again));
    TileSetFixture second;
    KM_FUZZ_CHECK(Load(again, second));
    // Must come before the loop, which uses the first set's size to index both lists. Tiles are
    // compared by position, so their order has to survive saving too.
    KM_FUZZ_CHECK(second.tiles.tiles.size() == first.tiles.tiles.size());
    for (size_t i = 0; i < first.tiles.tiles.size(); ++i) {
        const _TILE& a = *first.tiles.tiles[i];
        const _TILE& b = *second.tiles.tiles[i];
        KM_FUZZ_CHECK(a.sType == b.sType && a.lNumber == b.lNumber && a.sWidth == b.sWidth &&
                      a.sHeight == b.sHeight);
        KM_FUZZ_CHECK(a.cellAttribs == b.cellAttribs && a.circles == b.circles);
    }
    // For the table, bones and groups the number of entries is compared, not their contents.
    KM_FUZZ_CHECK(second.table.count == first.table.count);
    KM_FUZZ_CHECK(second.bones.bones.size() == first.bones.bones.size());
    KM_FUZZ_CHECK(second.groups.groups.size() == first.groups.groups.size());
    return 0;
}

// Fuzz target: the tile group chunks of a tile set. Group trees read from any file are finite, and
// what the writer writes of them reads back the same.
#include "FuzzScratch.h"
#include "map/TileGroups.h"
#include "map/Tiles.h"
#include "support/TileSetFixture.h"

using namespace km;
using testsupport::TileSetFixture;

namespace {

// The input is loaded first as tiles and then as groups, in that order because the groups are
// resolved against the loaded tiles. The group trees are walked up and down under a step limit,
// saved together with the tiles, loaded again and compared one by one. The seed has five groups
// sharing two tiles: a root with two children, one grandchild, and a separate hidden group without
// a name.
std::string Baseline()
{
    TileSetFixture set;
    _TILE* a = set.tiles.createTile(TILE_REFERENCE, 32, 32, true);
    _TILE* b = set.tiles.createTile(TILE_REFERENCE, 64, 32, true);
    b->sX = 64;
    std::vector<CTileGroup*> made;
    for (const char* name : std::initializer_list<const char*>{
             "Complex_house", "c_objects", "c_controls", "WAIT 10;INSERTGROUP Complex_house", nullptr}) {
        auto group = std::make_unique<CTileGroup>();
        if (name)
            group->name = name;
        group->members = {a, b};
        made.push_back(set.groups.add(std::move(group), true));
    }
    set.groups.reparent(made[1], made[0]);
    set.groups.reparent(made[2], made[0]);
    set.groups.reparent(made[3], made[2]);
    made[4]->flags = TGF_HIDDEN;
    const std::string path = kmfuzz::ScratchFolder() + "/seed.tsn";
    if (!SaveTileSet(path.c_str(), &set.tiles, nullptr, nullptr, &set.groups))
        KmFuzzFail(__FILE__, __LINE__, "SaveTileSet");
    return kmfuzz::ReadAll(path);
}

// A path without repeats cannot pass more than n groups, so a count above n proves a loop or a
// group reached twice. In the seed n is 5 and the grandchild takes 2 steps up.
void CheckFinite(const CTileGroupList& groups)
{
    const size_t n = groups.groups.size();
    for (const auto& group : groups.groups) {
        size_t steps = 0;
        for (const CTileGroup* up = group->parent; up; up = up->parent)
            KM_FUZZ_CHECK(++steps <= n);
        // An explicit stack replaces recursion, so a very deep tree does not use up the call
        // stack.
        std::vector<const CTileGroup*> stack{group.get()};
        size_t visited = 0;
        while (!stack.empty()) {
            const CTileGroup* at = stack.back();
            stack.pop_back();
            KM_FUZZ_CHECK(++visited <= n);
            stack.insert(stack.end(), at->subGroups.begin(), at->subGroups.end());
        }
        TileGroupBox box;
        // The results are not used; the calls only have to return. They follow the two walks, so a
        // loop is caught by the counters first.
        group->getBoundingBox(box, true, true);
        group->findPath("Complex_*/c_controls");
    }
}

} // namespace

void KmFuzzSeeds(std::vector<std::string>& seeds)
{
    seeds.push_back(Baseline());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = kmfuzz::Write("groups.tsn", data, size);
    CTiles tiles;
    // The result is not tested: groups are tried even when the tiles fail to load.
    tiles.load(path.c_str(), false, nullptr);
    CTileGroupList groups;
    if (!groups.load(path.c_str(), &tiles)) {
        // A failed load must leave no half-read groups behind.
        KM_FUZZ_CHECK(groups.groups.empty());
        return 0;
    }
    CheckFinite(groups);

    const std::string again = kmfuzz::ScratchFolder() + "/again.tsn";
    KM_FUZZ_CHECK(SaveTileSet(again.c_str(), &tiles, nullptr, nullptr, &groups));
    CTiles tiles2;
    KM_FUZZ_CHECK(tiles2.load(again.c_str(), false, nullptr));
    CTileGroupList back;
    KM_FUZZ_CHECK(back.load(again.c_str(), &tiles2));
    // The stored count ends at 32767, the largest signed 16-bit number: 40000 groups would come
    // back as 32767. The loop below therefore runs over the list read back.
    KM_FUZZ_CHECK(back.groups.size() == std::min<size_t>(groups.groups.size(), 32767));
    for (size_t i = 0; i < back.groups.size(); ++i) {
        const CTileGroup& a = *groups.groups[i];
        const CTileGroup& b = *back.groups[i];
        KM_FUZZ_CHECK(a.id == b.id && a.name == b.name && a.flags == b.flags);
        // Members are stored by tile number; a file may give two tiles one number.
        KM_FUZZ_CHECK(b.members.size() <= a.members.size() && a.subGroups.size() == b.subGroups.size());
        // The parents belong to different lists, so their addresses differ; what can be compared
        // is whether there is one.
        KM_FUZZ_CHECK((a.parent == nullptr) == (b.parent == nullptr));
    }
    return 0;
}

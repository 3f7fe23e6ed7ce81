// Tile groups: the group chunks, lookups by name and path, cycles in files, and the group commands.
#include "kmgen_lib/ByteCodec.h"
#include "kmgen_lib/ChunkFile.h"
#include "kmgen_lib/OpsIdGrid.h"
#include "kmgen_lib/_mrb.h"
#include "map/MapLayers.h"
#include "map/MapTestSupport.h"
#include "map/TileGroups.h"
#include "objects/record/Object.h"

#include "support/TempDir.h"
#include "support/TileSetFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace km;
using testsupport::LegacyTileSetWriter;
using testsupport::TileSetFixture;

namespace {

// Checks groups of tiles arranged in a tree: how they are found, saved, loaded and acted on by
// command lines. AddGroup builds most of the trees: it moves a new group into the list, hangs it
// under its parent with reparent, and returns a plain pointer to a group the list owns. The file
// cases write a tile set to a temporary directory and read it back into empty tables. The command
// cases run against global state, such as the map layers and the changed cells, so their fixture
// sets that up and clears it again around each test.
CTileGroup* AddGroup(CTileGroupList& list, const char* name, CTileGroup* parent,
                     std::vector<_TILE*> members = {})
{
    auto group = std::make_unique<CTileGroup>();
    if (name)
        group->name = name;
    group->members = std::move(members);
    CTileGroup* added = list.add(std::move(group), true);
    if (parent)
        list.reparent(added, parent);
    return added;
}

class TileGroups : public maptest::MapTest
{
protected:
    testsupport::TempDir dir;
};

TEST_F(TileGroups, FindByNameAndPath)
{
    CTileGroupList list;
    CTileGroup* building = AddGroup(list, "Building_Main", nullptr);
    CTileGroup* controls = AddGroup(list, "c_controls", building);
    CTileGroup* stage = AddGroup(list, "stage", controls);
    CTileGroup* part = AddGroup(list, "Part", building);
    // A child without a name, so that the searches below have to pass over a group that has
    // nothing to compare.
    AddGroup(list, nullptr, building);
    CTileGroup* deep = AddGroup(list, "deep", part);

    EXPECT_EQ(list.find("C_CONTROLS"), controls);
    EXPECT_EQ(list.find("none"), nullptr);
    EXPECT_EQ(list.findById(part->id), part);
    EXPECT_EQ(building->findSubGroup("part", false), part);
    // The second argument decides whether the search goes below the direct children. "deep" is a
    // grandchild, so it is found only with true.
    EXPECT_EQ(building->findSubGroup("deep", false), nullptr);
    EXPECT_EQ(building->findSubGroup("deep", true), deep);
    EXPECT_EQ(stage->findInChain("building_main"), building) << "the grandparent, in other case";
    EXPECT_EQ(stage->findInChain("Build*"), building);
    EXPECT_EQ(stage->findInChain("c_*"), controls) << "the nearest ancestor that starts so";
    EXPECT_EQ(stage->findInChain("stage"), nullptr) << "the group itself is not in its chain";
    // The first part of a path is looked up among the ancestors of the starting group and the rest
    // downwards through sub-groups. From "stage" this climbs to the building and goes down through
    // "Part" to "deep"; the empty part between the two slashes is skipped.
    EXPECT_EQ(stage->findPath("BUILDING_MAIN//part/deep"), deep);
    EXPECT_EQ(stage->findPath("building_main/none"), nullptr);
    EXPECT_EQ(stage->findPath("Bui*/c_controls"), controls);
}

TEST_F(TileGroups, FileRoundTripAndDuplicateIds)
{
    TileSetFixture set;
    _TILE* a = set.addImageTile(0, 0, 32, 32, TileSetFixture::k0555, testsupport::OpaquePattern);
    _TILE* b = set.addImageTile(64, 32, 64, 32, TileSetFixture::k0555, testsupport::OpaquePattern);
    CTileGroup* top = AddGroup(set.groups, "Top", nullptr, {a});
    // The members are listed in the reverse of their creation order, and a is also in the parent.
    // The check after loading thus covers member order and a tile shared by two groups.
    CTileGroup* sub = AddGroup(set.groups, "Sub", top, {b, a});
    sub->flags = TGF_HIDDEN;
    sub->value1 = 77;
    // A negative value shows that the sign survives the file.
    sub->diagramX = -3;
    const std::string file = dir.path() + "/groups.tsn";
    ASSERT_TRUE(set.save(file));

    TileSetFixture back;
    ASSERT_TRUE(LoadTileSet(file.c_str(), &back.tiles, nullptr, false, nullptr, nullptr, &back.groups));
    ASSERT_EQ(back.groups.groups.size(), 2u);
    CTileGroup* t = back.groups.find("top");
    CTileGroup* s = back.groups.find("sub");
    ASSERT_TRUE(t && s);
    EXPECT_EQ(s->parent, t);
    EXPECT_EQ(t->subGroups, std::vector<CTileGroup*>{s});
    // Members are stored by tile number and must point at the newly loaded tiles, not at those of
    // the set that was saved.
    EXPECT_EQ(s->members, (std::vector<_TILE*>{back.tiles.findByNumber(b->lNumber),
                                               back.tiles.findByNumber(a->lNumber)}));
    EXPECT_TRUE(s->isHidden());
    EXPECT_EQ(s->value1, 77);
    EXPECT_EQ(s->diagramX, -3);
    TileGroupBox box;
    // The parent alone covers (0, 0) to (32, 32). The box reaches (128, 64) only because the
    // sub-group's tile at (64, 32), 64 x 32 in size, is taken in.
    t->getBoundingBox(box, true, true);
    EXPECT_EQ(box.x1, 0);
    EXPECT_EQ(box.y1, 0);
    EXPECT_EQ(box.x2, 128);
    EXPECT_EQ(box.y2, 64);

    // Two groups with one id: the second is given the next free id.
    s->id = t->id;
    ASSERT_TRUE(SaveTileSet(file.c_str(), &back.tiles, nullptr, nullptr, &back.groups));
    CTileGroupList again;
    ASSERT_TRUE(again.load(file.c_str(), &back.tiles));
    ASSERT_EQ(again.groups.size(), 2u);
    EXPECT_NE(again.groups[0]->id, again.groups[1]->id);
    // The replacement is the last id handed out, so nextId already stands one above it.
    EXPECT_EQ(again.groups[1]->id, again.nextId - 1);
}

TEST_F(TileGroups, OldGroupChunksAndBadCounts)
{
    // The old chunk form is a 16-bit member count followed by 32-bit tile numbers. The count is
    // passed separately so that it can claim more members than are there.
    auto oldGroup = [](std::vector<int32_t> numbers, int16_t count) {
        std::vector<uint8_t> data(2 + numbers.size() * 4);
        bytes::putI16(data.data(), count);
        for (size_t i = 0; i < numbers.size(); ++i)
            bytes::putI32(data.data() + 2 + i * 4, numbers[i]);
        return data;
    };
    std::vector<uint8_t> record = LegacyTileSetWriter::referenceRecord(4, 32, 32);
    const std::string file = dir.path() + "/old.tsn";
    // The only tile has number 4, so 99 refers to nothing. The name chunk belongs to the group
    // written just before it, the second one. The third group claims five members but holds one
    // number; it is left out while the load as a whole still succeeds.
    ASSERT_TRUE(LegacyTileSetWriter(file)
                    .tile(record)
                    .top("[TileGroups]", {3, 0})
                    .top("[TileGroup]", oldGroup({4, 99}, 2))
                    .top("[TileGroup]", oldGroup({4}, 1))
                    .sub("[Name]", {'o', 'l', 'd', 0})
                    .top("[TileGroup]", oldGroup({4}, 5))
                    .close());
    CTiles tiles;
    ASSERT_TRUE(tiles.load(file.c_str(), false, nullptr));
    CTileGroupList list;
    ASSERT_TRUE(list.load(file.c_str(), &tiles));
    ASSERT_EQ(list.groups.size(), 2u) << "the group announcing five members in one is skipped";
    EXPECT_FALSE(list.groups[0]->name.has_value());
    EXPECT_EQ(list.groups[0]->members, std::vector<_TILE*>{tiles.findByNumber(4)})
        << "a missing tile is dropped";
    EXPECT_EQ(list.groups[0]->parent, nullptr);
    EXPECT_TRUE(list.groups[0]->subGroups.empty());
    EXPECT_EQ(list.groups[1]->name, "old");
    EXPECT_TRUE(hooks.logged("announces more than its chunk holds"));
}

TEST_F(TileGroups, CyclicFileLoadsWithoutHanging)
{
    TileSetFixture set;
    _TILE* a = set.addImageTile(0, 0, 32, 32, TileSetFixture::k0555, testsupport::OpaquePattern);
    CTileGroup* g1 = AddGroup(set.groups, "one", nullptr, {a});
    CTileGroup* g2 = AddGroup(set.groups, "two", nullptr, {a});
    CTileGroup* g3 = AddGroup(set.groups, "three", nullptr);
    // Parents and sub-groups in a ring, and a group listing itself.
    g1->parent = g2;
    g2->parent = g1;
    // The links are written straight into the fields, past reparent, so that the ring reaches the
    // file as it stands.
    g1->subGroups = {g2, g1};
    g2->subGroups = {g1};
    g3->subGroups = {g1};
    const std::string file = dir.path() + "/cycle.tsn";
    ASSERT_TRUE(set.save(file));
    // The ring is on disk now and is taken apart in memory, so these groups no longer point at
    // each other.
    g1->parent = g2->parent = nullptr;
    g1->subGroups.clear();
    g2->subGroups.clear();
    g3->subGroups.clear();

    TileSetFixture back;
    ASSERT_TRUE(LoadTileSet(file.c_str(), &back.tiles, nullptr, false, nullptr, nullptr, &back.groups));
    // The bounding box walks down the sub-groups and findInChain walks up the parents. A ring left
    // in either direction could keep such a walk from ending, so getting through this loop is
    // itself part of the check.
    for (const auto& group : back.groups.groups) {
        TileGroupBox box;
        group->getBoundingBox(box, true, true);
        EXPECT_EQ(group->findInChain("none"), nullptr);
        for (CTileGroup* sub : group->subGroups)
            EXPECT_NE(sub, group.get());
    }
    CTileGroup* one = back.groups.find("one");
    CTileGroup* two = back.groups.find("two");
    // One of the two parent links may survive the load, but not both, as that would close the ring
    // again.
    EXPECT_FALSE(one->parent == two && two->parent == one);
}

// Group commands against the global map, with a tile set in slot 0.
class GroupCommands : public TileGroups
{
protected:
    void SetUp() override
    {
        TileGroups::SetUp();
        // Slot 0 is global and may still hold tiles of an earlier test, so it is emptied before
        // the new ones are created.
        ClearTileSetSlot(kSlot);
        LinkTileSetSlots();
        CTiles& tiles = gTiles[kSlot];
        wall = tiles.createTile(TILE_IMAGE, 64, 32, true);
        roof = tiles.createTile(TILE_IMAGE, 32, 32, true);
        for (_TILE* t : {wall, roof}) {
            t->image.reset(pureGfx_create(2, t->sWidth, t->sHeight, nullptr));
            // Pixels other than 0 are needed here, because a clear area gets no min-tile and the
            // commands would then have nothing to place.
            for (int i = 0; i < t->sWidth * t->sHeight; ++i)
                t->image->pixels16()[i] = 0x1234;
            gMinTiles[kSlot].buildTileMinTiles(t, false, false);
        }
        wall->sX = 320;
        wall->sY = 64;
        roof->sX = 352;
        roof->sY = 96;
        // The tree is house > walls > roof. The house has no tiles of its own, so whatever it
        // places comes from its descendants.
        building = AddGroup(groups, "house", nullptr);
        walls = AddGroup(groups, "walls", building, {wall});
        AddGroup(groups, "roof", walls, {roof});
        gMapLayers.clear();
        ASSERT_TRUE(gMapLayers.create(512, 512, 2));
        gChangedCells.clear();
        // The offset is in pixels and is added to the tile positions. The roof at (352, 96) goes
        // to (96, 128), which is cell (3, 4).
        SetTileCommandOffset(-256, 32);
        SetTileCommandParty(3);
        object.sObjNr = 42;
        // The commands keep a pointer to the fixture's object. TearDown resets it to null before
        // the object is destroyed.
        SetTileCommandObject(&object, object.sObjNr);
        CreateOpsIdGrid(512, 512);
    }
    void TearDown() override
    {
        SetTileCommandObject(nullptr, 0);
        SetTileCommandOffset(0, 0);
        gMapLayers.clear();
        DeleteOpsIdGrid();
        ClearTileSetSlot(kSlot);
        TileGroups::TearDown();
    }
    // A group whose sub-group name holds the command lines.
    CTileGroup* script(const char* lines)
    {
        // The holder has no parent, so a path in its lines finds no ancestor to start from.
        CTileGroup* holder = AddGroup(groups, "script", nullptr);
        AddGroup(groups, lines, holder);
        return holder;
    }

    static constexpr int32_t kSlot = 0;
    CTileGroupList groups;
    CTileGroup* building = nullptr;
    CTileGroup* walls = nullptr;
    _TILE* wall = nullptr;
    _TILE* roof = nullptr;
    _OBJECT object;
};

TEST_F(GroupCommands, WaitWindows)
{
    // The command lines sit in a sub-group of "walls", so the path "house" names its ancestor.
    CTileGroup* holder = AddGroup(groups, "holder", walls);
    AddGroup(groups, "WAIT 100;;INSERTGROUP house", holder);
    // The two numbers are the start and the length of a time window. The wait ends at 100, outside
    // 0 to 50, so nothing is placed and the result says the script is not finished. The window
    // that starts at 100 reaches the command.
    EXPECT_FALSE(holder->runCommands(kSlot, 0, 50, nullptr));
    EXPECT_EQ(gMapLayers.countLayersAt(2, 3), 0);
    EXPECT_FALSE(holder->runCommands(kSlot, 0, 0, nullptr));
    EXPECT_TRUE(holder->runCommands(kSlot, 100, 50, nullptr));
    EXPECT_EQ(gMapLayers.countLayersAt(2, 3), 1) << "the house is placed";

    // Two lines without WAIT between them run in the same window.
    gMapLayers.create(512, 512, 2);
    CTileGroup* both = script("INSERTGROUP walls;ADDOBJECTS walls");
    // A line whose path finds no group does nothing but does not stop the script: the end is
    // reached and the result is true.
    EXPECT_TRUE(both->runCommands(kSlot, 0, 1, nullptr)) << "the holder has no ancestor named walls";
    EXPECT_EQ(hooks.count("objects"), 0);
    CTileGroup* inside = AddGroup(groups, "in", walls);
    AddGroup(groups, "insertgroup walls;addobjects walls;WAIT 5;ADDOBJECTS walls", inside);
    // Both lines before the wait run at time 0, the first of them placing the wall. The second
    // ADDOBJECTS lies behind WAIT 5, past a window of length 1, so the objects hook is called once
    // and not twice.
    EXPECT_FALSE(inside->runCommands(kSlot, 0, 1, nullptr)) << "the wait runs past the window";
    EXPECT_EQ(hooks.count("objects"), 1);
    EXPECT_EQ(gTileCommandContext.createdObjects, 2);
    EXPECT_EQ(gMapLayers.countLayersAt(2, 3), 1);
}

TEST_F(GroupCommands, InsertPlacesTilesAtTheirCellsAndRecordsThem)
{
    // The holder hangs below the house so that paths starting with "house" resolve through its
    // ancestors.
    CTileGroup* holder = AddGroup(groups, "holder", building);
    // Box of "house": (320, 64) - (384, 128); at offset (-256, 32) its top-left cell is (2, 3).
    EXPECT_FALSE(holder->runCommand("INSERTGROUPBUILD house", holder, kSlot));
    EXPECT_EQ(gMapLayers.countLayersAt(2, 3), 1);
    // The wall is 64 pixels wide and so covers two cells, (2, 3) and (3, 3).
    EXPECT_EQ(gMapLayers.countLayersAt(3, 3), 1);
    EXPECT_EQ(gMapLayers.countLayersAt(3, 4), 1) << "the roof, one cell right and down";
    EXPECT_EQ(gMapLayers.countLayersAt(2, 4), 0);
    uint8_t shade = 0;
    gMapLayers.getMinTileAt(0, 3, 4, &shade);
    EXPECT_EQ(shade, 96);
    // The build shade is set only while placing; with the override back at -1 later placements are
    // not shaded by it.
    EXPECT_EQ(gMapLayers.shadeOverride, -1);
    // Two cells come from the wall and one from the roof. The parent's tiles are placed before
    // those of its sub-group, so the roof is the last entry.
    ASSERT_EQ(gChangedCells.cells().size(), 3u);
    EXPECT_EQ(gChangedCells.cells()[2].x, 3);
    EXPECT_EQ(gChangedCells.cells()[2].y, 4);
    ASSERT_EQ(hooks.count("minimap"), 1);
    // The mini-map is told once for the whole box, in cells: corner (2, 3), 2 wide and 2 high.
    EXPECT_EQ(hooks.calls.back().args, (std::vector<int64_t>{2, 3, 2, 2}));

    // The party colour, and inverting removes what is there.
    EXPECT_FALSE(holder->runCommand("INVERTGROUPCUSTOMCOLOR house/walls", holder, kSlot));
    EXPECT_EQ(gMapLayers.countLayersAt(3, 4), 0);
    EXPECT_FALSE(holder->runCommand("INSERTGROUPCUSTOMCOLOR house/walls", holder, kSlot));
    gMapLayers.getMinTileAt(0, 3, 4, &shade);
    // The party set in SetUp shows in the shade: 0x80 + 3.
    EXPECT_EQ(shade, 0x83);

    // A hidden group is skipped; INSERTTHISGROUP needs no path and leaves the mini-map alone.
    gMapLayers.create(512, 512, 2);
    hooks.calls.clear();
    // Hiding "walls" also hides what hangs below it. The house has no tiles itself, so nothing is
    // left to place.
    walls->flags = TGF_HIDDEN;
    EXPECT_FALSE(building->runCommand("INSERTTHISGROUP", building, kSlot));
    EXPECT_EQ(gMapLayers.countLayersAt(2, 3), 0);
    EXPECT_EQ(hooks.count("minimap"), 0);
}

TEST_F(GroupCommands, CommandsHandOverToTheirSubsystems)
{
    CTileGroup* holder = AddGroup(groups, "holder", building);
    EXPECT_FALSE(holder->runCommand("FADEOUTGROUP house 640", holder, kSlot));
    ASSERT_EQ(hooks.count("fadeout"), 1);
    // The first two values are the box corner (320, 64) moved by the offset (-256, 32). The 640 is
    // taken from the command line.
    EXPECT_EQ(hooks.calls[0].args, (std::vector<int64_t>{64, 96, 640, kSlot, 65, 65}));
    EXPECT_EQ(hooks.calls[0].pointer, building);

    // The number 9 differs from kSlot so that it can be recognised in the request. The command
    // fills gTileRequest and has it processed at once; its state is then back at 0 while the other
    // fields can still be read.
    EXPECT_FALSE(holder->runCommand("REMOVEGROUP house/walls", holder, 9));
    EXPECT_EQ(hooks.count("process"), 1);
    EXPECT_EQ(gTileRequest.state, 0) << "the request is consumed";
    EXPECT_EQ(gTileRequest.group, walls);
    EXPECT_EQ(gTileRequest.x, 64);
    EXPECT_EQ(gTileRequest.value, 9);

    EXPECT_FALSE(holder->runCommand("INSERTINTOBUILDGRID house", holder, kSlot));
    // The wall starts at (64, 96) after the offset, and half its size of 64 x 32 leads to its
    // centre. The cell there holds the object number 42, and deleting the group turns it back to
    // -1.
    EXPECT_EQ(GetOpsIdCell(64 + 32, 96 + 16), 42) << "the wall's centre";
    EXPECT_FALSE(holder->runCommand("DELETEFROMBUILDGRID house", holder, kSlot));
    EXPECT_EQ(GetOpsIdCell(64 + 32, 96 + 16), -1);

    hooks.dedicated = true;
    hooks.calls.clear();
    holder->runCommand("INSERTGROUP house", holder, kSlot);
    EXPECT_EQ(hooks.count("minimap"), 0) << "no mini-map on a dedicated server";

    for (const char* line : {"EXPLOSION", "shockwave x", "FLASH", "PARTICLEEXPLOSION"})
        EXPECT_TRUE(holder->runCommand(line, holder, kSlot)) << line;
    // False does not mean failure: the insert, fade and remove lines above return it too after
    // doing their work. In this test true comes back only for the four effect lines.
    for (const char* line : {"WAIT 5", "NOSUCH house", "INSERTGROUP nowhere", "ADDOBJECTS", ""})
        EXPECT_FALSE(holder->runCommand(line, holder, kSlot)) << line;
    // Command names are matched without regard to case, as the lower-case lines in the wait test
    // also rely on.
    EXPECT_EQ(GetTileGroupCommand("insertgroupbuild"), TGC_INSERTGROUPBUILD);
}

} // namespace

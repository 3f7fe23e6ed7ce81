// The demo level's generators: the tile sets load through the game's tile set reader with every
// building model complete, the layout text is refused line by line where the game would choke on
// it, and the written level files read back through the level code.
#include "tools/DemoLevel.h"
#include "tools/DemoTileSets.h"

#include "map/Level.h"
#include "map/LevelObjects.h"
#include "map/MapLayers.h"
#include "map/MinTiles.h"
#include "map/TileActionData.h"
#include "map/TileBones.h"
#include "map/TileGroups.h"
#include "map/Tiles.h"
#include "platform/FileSystem.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace {

// The tests run the demo generators, hand what they produce to the km readers and compare the
// result with the tables and text that went in. LoadedSet holds the linked containers that one
// tile set load fills; the loops make a fresh one for each set or model, so nothing left from an
// earlier load can satisfy a later check. The model checker is also run on groups built in memory,
// and the layout tests go from text through ParseLevelLayout to WriteLevelFiles and the level
// readers. Steps whose results are dereferenced later use ASSERT, which ends the test at once.
struct LoadedSet
{
    // The containers refer to each other by raw pointer, so these links must stand before load
    // runs. They point at members of this same object: a copied LoadedSet would still point into
    // the one it was copied from.
    LoadedSet()
    {
        tiles.minTiles = &table;
        bones.tiles = &tiles;
        bones.references = &references;
        references.tiles = &tiles;
    }
    bool load(const std::string& path)
    {
        return km::LoadTileSet(path.c_str(), &tiles, &table, true, &bones, &references, &groups);
    }
    km::CTiles tiles;
    km::CMinTiles table;
    km::CTileBones bones;
    km::CTileBoneVertexReferences references;
    km::CTileGroupList groups;
};

// Stands in for the item data base: row number to type name. The trooper's row 13 is left out on
// purpose, because one refused layout needs a type name that is known but whose row is absent. The
// read-back test expects rows 1 and 9 from here as the records' sGroup.
const std::map<int32_t, std::string> kRows = {
    {1, "GROUP_HU_BUILDBOT"}, {16, "GROUP_HU_BARRACK"}, {9, "GROUP_RES_EB_GREEN"}};

} // namespace

TEST(DemoTileSets, TerrainAndBuildingSetsLoadWithTheirTilesAndModels)
{
    testsupport::TempDir dir;
    std::string error;
    ASSERT_TRUE(demo::WriteDemoTileSets(dir.path(), &error)) << error;

    LoadedSet terrain;
    ASSERT_TRUE(terrain.load(dir / "GFX/DemoTerrain.tsn"));
    for (const demo::TerrainKind& kind : demo::TerrainKinds()) {
        SCOPED_TRACE(kind.name);
        const km::_TILE* tile = terrain.tiles.findByNumber(kind.tile);
        ASSERT_NE(tile, nullptr);
        // A reference tile is checked through the first tile it refers to, so its width and cell
        // attributes are taken from there. The boulder is such a tile.
        const km::_TILE* shown = tile->sType == km::TILE_REFERENCE ? tile->refs[0].pTile : tile;
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->sWidth, demo::kTerrainTileSide);
        // Impassable terrain blocks ground units in every cell, passable terrain in none.
        for (uint32_t cell : shown->cellAttribs)
            EXPECT_EQ((cell & demo::kImpassableCell) != 0, !kind.passable);
    }
    // The mask drops the other attribute bits, so only the height stored in each tile's first min
    // tile decides the comparison.
    EXPECT_GT(terrain.tiles.findByNumber(demo::TERRAIN_CLIFF)->minTileAttribs[0] & km::MTF_HEIGHTMASK,
              terrain.tiles.findByNumber(demo::TERRAIN_GROUND)->minTileAttribs[0] & km::MTF_HEIGHTMASK);
    const km::_TILE* boulder = terrain.tiles.findByNumber(demo::TERRAIN_BOULDER);
    EXPECT_EQ(boulder->sType, km::TILE_REFERENCE);
    EXPECT_EQ(boulder->circleAt(0), 1) << "the boulder pushes units off";

    for (const char* name : km::kBuildingTileSets) {
        SCOPED_TRACE(name);
        LoadedSet set;
        ASSERT_TRUE(set.load(dir / (std::string("GFX/") + name)));
        // Counts the models checked for this set. Without the count, a listed tile set that no
        // model names would pass with nothing tested.
        int models = 0;
        for (const demo::BuildingModel& model : demo::BuildingModels())
            if (std::string(model.tileSet) == name) {
                // An empty string means the model is complete. Comparing with it, rather than
                // testing for emptiness, makes a failure print what is lacking.
                EXPECT_EQ(demo::CheckBuildingModel(set.groups, model.typeName), "") << model.typeName;
                ++models;
            }
        EXPECT_GT(models, 0);
    }
}

// A building is drawn through its tiles in the map: every way it enters the map puts its picture
// in (a build order through tile layer 0, which its row's event lines start in the construction
// stages' shades and at last plainly), and its death and its removal take the same picture out; a
// planned building shows it too, and a build order stands the member on the middle of its
// footprint.
TEST(DemoTileSets, EveryBuildingModelPutsItsPictureInAndTakesItOut)
{
    testsupport::TempDir dir;
    std::string error;
    ASSERT_TRUE(demo::WriteDemoTileSets(dir.path(), &error)) << error;
    for (const demo::BuildingModel& model : demo::BuildingModels()) {
        SCOPED_TRACE(model.typeName);
        // Loaded anew for each model, even where models share a tile set. The group pointers below
        // belong to this set and end with the loop pass.
        LoadedSet set;
        ASSERT_TRUE(set.load(dir / (std::string("GFX/") + model.tileSet)));
        const km::CTileGroup* complex = set.groups.find((std::string("Complex_") + model.typeName).c_str());
        ASSERT_NE(complex, nullptr);
        const km::CTileGroup* variant = complex->findSubGroup(model.variant, false);
        ASSERT_NE(variant, nullptr);
        const km::CTileGroup* own = variant->findSubGroup(model.typeName, true);
        // The picture is exactly one tile. This member list is the yardstick for the display,
        // insert, remove and layer groups below.
        ASSERT_TRUE(own && own->members.size() == 1u);
        // A planned building shows the same picture.
        const km::CTileGroup* display = variant->findSubGroup("c_display", false);
        ASSERT_NE(display, nullptr);
        EXPECT_EQ(display->members, own->members);
        const km::CTileGroup* controls = variant->findSubGroup("c_controls", false);
        ASSERT_NE(controls, nullptr);
        // Each node's command names, from the command up, a group that holds the building's picture.
        const auto picture = [&](const km::CTileGroup* node, const char* word) -> const km::CTileGroup* {
            // Only the first sub group whose name starts with the word counts. The text after its
            // first space is a path, looked up from the command group itself, so "INSERTGROUP a"
            // searches for "a" below that command. Groups may be unnamed, hence the test before
            // the name is read.
            for (const km::CTileGroup* command : node->subGroups)
                if (command->name && command->name->rfind(word, 0) == 0)
                    return command->findPath(command->name->substr(command->name->find(' ') + 1).c_str());
            return nullptr;
        };
        const struct
        {
            const km::CTileGroup* node;
            const char* word;
        } nodes[] = {{controls->findSubGroup("c_insert", false), "INSERTGROUP "},
                     {controls->findSubGroup("c_killbaseground", false), "REMOVEGROUP "},
                     {controls->findSubGroup("c_delete", false), "REMOVEGROUP "}};
        for (const auto& n : nodes) {
            // This must come before the trace, which reads the node's name through the pointer.
            ASSERT_NE(n.node, nullptr);
            SCOPED_TRACE(*n.node->name);
            const km::CTileGroup* shown = picture(n.node, n.word);
            ASSERT_NE(shown, nullptr) << "no " << n.word << "of a group that exists";
            EXPECT_EQ(shown->members, own->members);
        }
        // An ordered building's site is tile layer 0, whose one frame is the picture; the build
        // commands lay nothing of it themselves.
        const km::CTileGroup* layer = complex->findSubGroup("c_layer0", false);
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->members, own->members);
        const km::CTileGroup* initBuild = variant->findSubGroup("c_initbuild", false);
        ASSERT_NE(initBuild, nullptr);
        // The word is given without its trailing space here, so a name that merely begins with it
        // is matched too.
        EXPECT_EQ(picture(initBuild, "INSERTGROUP"), nullptr);
        // The member's control point lies at the middle of its picture, which lies 64 right of
        // the footprint markers' middle: the placement stands the member on the middle of the
        // footprint it tested (tests/e2e/DemoBuildingLifeEndToEndTest.cpp runs it).
        const km::CTileGroup* control = controls->findSubGroup("c_objects", false);
        ASSERT_NE(control, nullptr);
        control = control->findSubGroup(model.typeName, false);
        ASSERT_NE(control, nullptr);
        km::TileGroupBox shown, point, markers;
        own->getBoundingBox(shown, true, true);
        control->getBoundingBox(point, true, false);
        variant->findSubGroup("c_snap", false)->getBoundingBox(markers, true, true);
        // The box's ends are both inclusive, which is why 1 is added to get the width: x1 = 0 and
        // x2 = 63 give 0 + 64 / 2 = 32. An odd size rounds down.
        const auto middle = [](const km::TileGroupBox& b) {
            return std::pair{b.x1 + (b.x2 - b.x1 + 1) / 2, b.y1 + (b.y2 - b.y1 + 1) / 2};
        };
        EXPECT_EQ(middle(point), middle(shown));
        // Only x is shifted and compared; the vertical distance between picture and markers is
        // left open.
        EXPECT_EQ(middle(shown).first, middle(markers).first + 64);
    }
}

// Builds small models in memory, without files. The complete case shows that the builder's groups
// are enough to pass, and each later case changes one thing, so its refusal can be put down to
// that change.
TEST(DemoTileSets, AnIncompleteBuildingModelIsRefusedWithWhatItLacks)
{
    struct Case
    {
        const char* what;
        int snapTiles;
        bool objects;
        bool display;
        bool defaultGroup;
        // A part of the expected message, or empty when the model must be accepted.
        const char* reason;
    };
    const Case cases[] = {
        {"complete", 4, true, true, true, ""},
        {"no c_objects", 4, false, true, true, "has no group 'c_objects'"},
        {"no c_display", 4, true, false, true, "has no group 'c_display'"},
        {"no build look", 4, true, true, false, "has neither 'c_default' nor 'c_initbuild'"},
        {"nine snap tiles", 9, true, true, true, "'c_snap' holds 9 tiles, not 1, 4, 8, 12 or 16"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        km::CTiles tiles;
        km::CTileGroupList groups;
        // Creates a named group, hands its ownership to the list and then hangs it under the
        // parent; a null parent is used for the model's top group. In nested calls the inner one
        // runs first, so the parent exists before its child.
        auto add = [&](const char* name, km::CTileGroup* parent) {
            auto g = std::make_unique<km::CTileGroup>();
            g->name = name;
            km::CTileGroup* made = groups.add(std::move(g), true);
            groups.reparent(made, parent);
            return made;
        };
        km::CTileGroup* variant = add("CTYPE_HB", add("Complex_GROUP_HU_BARRACK", nullptr));
        km::CTileGroup* snap = add("c_snap", variant);
        for (int i = 0; i < c.snapTiles; ++i)
            snap->members.push_back(tiles.createTile(km::TILE_IMAGE, 32, 32, true));
        if (c.objects)
            add("GROUP_HU_BARRACK", add("c_objects", variant));
        if (c.display)
            add("c_display", variant);
        // 'c_default' alone satisfies the checker, as the complete case has no 'c_initbuild'.
        if (c.defaultGroup)
            add("c_default", variant);
        const std::string reason = demo::CheckBuildingModel(groups, "GROUP_HU_BARRACK");
        // The empty reason needs a comparison of its own: searching for an empty string succeeds
        // in any text, so the other branch would accept every refusal.
        if (*c.reason == '\0')
            EXPECT_EQ(reason, "");
        else
            EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    }
    km::CTileGroupList none;
    EXPECT_EQ(demo::CheckBuildingModel(none, "GROUP_HU_BARRACK"), "no model 'Complex_GROUP_HU_BARRACK'");
}

TEST(DemoLevelLayout, BadLinesAreRefusedWithFileAndLine)
{
    const std::string head = "map;1024;512\ntileset;DemoTerrain.tsn\nfill;ground\narea;cliff;4;0;4;7\n";
    struct Case
    {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"tileset;DemoTerrain.tsn\n", "demo.txt:1: the layout must begin with map;<width>;<height>"},
        {"map;1000;512\n", "demo.txt:1: expected map;<width>;<height> in pixels, multiples of 64 from 512 to 8192"},
        {"map;1024;512\nfill;ground\n", "demo.txt:2: 'fill' before tileset;<name>"},
        {"map;1024;512\ntileset;other.tsn\n", "demo.txt:2: the terrain tile set is 'DemoTerrain.tsn', not 'other.tsn'"},
        {head + "area;lava;0;0;1;1\n",
         "demo.txt:5: no terrain 'lava' (ground, rock, cliff, water, shore, boulder)"},
        {head + "area;rock;0;0;16;1\n", "demo.txt:5: the area's tile '16' lies outside the map's 16 x 8 tiles"},
        {head + "area;rock;3;3;1;1\n", "demo.txt:5: the area's second corner lies above or left of its first"},
        {head + "place;9;GROUP_HU_BUILDBOT;10;10\n", "demo.txt:5: the party '9' is not 0 to 8"},
        {head + "place;1;GROUP_NOTHING;10;10\n", "demo.txt:5: 'GROUP_NOTHING' is no object type name"},
        {head + "place;1;GROUP_HU_TROOPER;10;10\n",
         "demo.txt:5: the type 'GROUP_HU_TROOPER' names row 13, which the item data base does not have"},
        {head + "\n// a comment\nplace;1;GROUP_HU_BUILDBOT;1024;10\n",
         "demo.txt:7: the placement 1024, 10 lies outside the map of 1024 x 512 pixels"},
        {head + "place;1;GROUP_HU_BUILDBOT;-1;10\n",
         "demo.txt:5: the placement -1, 10 lies outside the map of 1024 x 512 pixels"},
        {head + "place;1;GROUP_HU_BUILDBOT;260;100\n", "demo.txt:5: the placement 260, 100 lies on impassable terrain"},
        {head + "place;1;GROUP_HU_BUILDBOT;10\n", "demo.txt:5: expected place;<party>;<type>;<x>;<y>[;<name>]"},
        {head + "build;1\n", "demo.txt:5: expected map, tileset, fill, area or place, found 'build'"},
        {"map;1024;512\n", "demo.txt: the layout needs map;<width>;<height> and tileset;<name>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        demo::LevelLayout layout;
        std::string error;
        EXPECT_FALSE(demo::ParseLevelLayout(c.text, "demo.txt", kRows, &layout, &error));
        // The whole message is compared, so a line refused for a different reason than the
        // intended one fails the test.
        EXPECT_EQ(error, c.error);
    }
}

TEST(DemoLevelLayout, TheWrittenFilesReadBackThroughTheLevelCode)
{
    // The water area's corners are inclusive: columns 2 to 3 and rows 1 to 2 make four tiles. The
    // first placement has a name and the second has none, so both forms of the line are parsed.
    const std::string text = "map;1024;512\ntileset;DemoTerrain.tsn\nfill;ground\narea;water;2;1;3;2\n"
                             "place;1;GROUP_HU_BUILDBOT;100;120;worker\nplace;0;GROUP_RES_EB_GREEN;700;300\n";
    demo::LevelLayout layout;
    std::string error;
    ASSERT_TRUE(demo::ParseLevelLayout(text, "demo.txt", kRows, &layout, &error)) << error;
    testsupport::TempDir dir;
    ASSERT_TRUE(demo::WriteLevelFiles(layout, dir / "Levels/demo", &error)) << error;

    km::CMapLayers map;
    // The writer and the readers below all get this same base path, without a file extension.
    ASSERT_TRUE(map.readMapSize((dir / "Levels/demo").c_str()));
    EXPECT_EQ(map.width, 1024);
    EXPECT_EQ(map.height, 512);

    km::CTileActionData actions;
    ASSERT_TRUE(actions.readFile((dir / "Levels/demo").c_str()));
    // One opening action, then one for each 64-pixel tile: 1 + 16 * 8 = 129.
    ASSERT_EQ(actions.actions.size(), 1u + 16 * 8);
    EXPECT_EQ(actions.actions.front().sType, km::TILEACTION_BEGIN);
    int water = 0;
    for (const km::TileAction& a : actions.actions)
        if (a.sType == km::TILEACTION_PLACE && a.lValue == demo::TERRAIN_WATER) {
            ++water;
            // Action positions are twice the layout's tile numbers: columns 2 and 3 become 4 and
            // 6, rows 1 and 2 become 2 and 4.
            EXPECT_TRUE(a.sX == 4 || a.sX == 6) << a.sX;
            EXPECT_TRUE(a.sY == 2 || a.sY == 4) << a.sY;
        }
    // Needed because the position checks above would pass unseen if no water had been written.
    EXPECT_EQ(water, 4);

    auto table = std::make_unique<km::OpsTable>();
    // Success is 0 here, unlike the two readers above, which return true.
    ASSERT_EQ(km::LoadLevelObjects((dir / "Levels/demo").c_str(), table.get(), 2), 0);
    ASSERT_EQ(table->sCount, 2);
    // Records keep the order of the place lines, and their ids count up from 1.
    EXPECT_EQ(table->records[0].sGroup, 1);
    EXPECT_EQ(table->records[0].sParty, 1);
    EXPECT_EQ(table->records[0].sX, 100);
    EXPECT_EQ(table->records[0].sY, 120);
    EXPECT_EQ(table->records[0].sOpsId, 1);
    ASSERT_NE(table->records[0].pName, nullptr);
    EXPECT_STREQ(table->records[0].pName, "worker");
    EXPECT_EQ(table->records[1].sGroup, 9);
    EXPECT_EQ(table->records[1].sOpsId, 2);
    EXPECT_TRUE(table->records[1].ulFlags & km::OPSF_CREATE);
    // Clears the records while the table still exists; the unique_ptr then frees the table itself.
    km::ClearLevelObjects(table.get());
}

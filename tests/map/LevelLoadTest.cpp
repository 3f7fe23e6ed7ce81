// The level list, the level ini, the level data load into the tile set slots, and the sector grids.
#include "MapTestSupport.h"
#include "map/FogOfWarMap.h"
#include "map/Level.h"
#include "map/MinTiles.h"
#include "map/TileActionData.h"
#include "map/TileGroups.h"
#include "services/ShellRoutines.h"
#include "services/StartupHooks.h"
#include "support/LevelFixture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace km;
using testsupport::FixtureLevel;
using testsupport::LevelFixture;

namespace {

// Runs the level code on files written to a temporary folder that serves as the current folder, so
// relative paths such as "Levels\mission1" resolve there. A test describes a level in a
// FixtureLevel, has the LevelFixture write it, calls the loading function and compares the global
// tables it fills. Effects outside those tables are seen through two seams: RecordingHooks keeps
// the log lines, and the level hooks are lambdas that store their arguments in locals of the test.
// As the results are globals, TearDown empties them, or the next test could find the same tile
// sets and skip its load.
struct LevelLoadTest : ::testing::Test
{
    LevelLoadTest() : fixture(dir.path()), folder(dir.path()) {}
    void SetUp() override { SetMapHooks(&hooks); }
    void TearDown() override
    {
        // The hooks object is a member and dies with the test, so the global pointer to it has to
        // go first.
        SetMapHooks(nullptr);
        ResetLevelHooks();
        ClearLevelList();
        ReleaseTileSets();
        gMapLayers.clear();
        gTileActionData.actions.clear();
        gFogOfWarView.reset();
    }
    std::vector<std::string> ids(int32_t count) const
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < count; ++i)
            out.push_back(std::string(gLevelIds[i]) + "=" + gLevelNames[i]);
        return out;
    }
    // Tile set names in slot order, so one comparison checks both the folding of names and the
    // numbering.
    std::vector<std::string> slots() const
    {
        std::vector<std::string> out;
        for (int32_t k = 0; k < gTileSetCount; ++k)
            out.push_back(gTileSetNames[k]);
        return out;
    }
    // Slot stored in the first begin action with this id. -99 stands for "no such action"; it is
    // no slot number, so a missing action cannot pass for slot 0.
    int32_t beginSlot(int32_t actionId) const
    {
        for (const TileAction& a : gTileActionData.actions)
            if (a.sType == TILEACTION_BEGIN && a.lValue == actionId)
                return a.sX;
        return -99;
    }

    // Declared before the fixture and the folder scope because both are built from its path; it is
    // also destroyed after them, when the current folder has been put back.
    testsupport::TempDir dir;
    LevelFixture fixture;
    testsupport::CurrentFolderScope folder;
    maptest::RecordingHooks hooks;
};

} // namespace

TEST_F(LevelLoadTest, LevelListSkipsUnderscoresAndSortsIdsOfSubFolders)
{
    // Written unsorted and in mixed case. "_hidden", "_old\gone" and ".git\gone" must not reach
    // the list.
    for (const char* id : {"zeta", "Alpha", "_hidden", "beta", "multi\\arena", "multi\\_x", "_old\\gone", ".git\\gone"}) {
        FixtureLevel level;
        level.id = id;
        level.displayName = std::string("name of ") + id;
        ASSERT_TRUE(fixture.writeLevel(level)) << id;
    }
    // A folder whose name merely contains ".ini"; it must not add an entry.
    platform::MakeFolder(dir.path() + "/Levels/empty.ini.d");
    int32_t count = 0;
    BuildLevelList("Levels\\", count);
    SortLevelList(count);
    // An id is tested for '_' as a whole, so a file of a sub-folder keeps its place.
    EXPECT_EQ(ids(count), (std::vector<std::string>{"Alpha=name of Alpha", "beta=name of beta",
                                                     "multi\\_x=name of multi\\_x",
                                                     "multi\\arena=name of multi\\arena", "zeta=name of zeta"}));
    // The entry behind the last one is null, so the table can also be walked without the count.
    EXPECT_EQ(gLevelIds[count], nullptr);
}

TEST_F(LevelLoadTest, SortIsStableAndCaseInsensitive)
{
    // Ids equal but for case carry different names, which makes their order visible: "A" (2) was
    // entered before "a" (3), "b" (1) before "B" (4), and both pairs must keep that order.
    const char* input[][2] = {{"b", "1"}, {"A", "2"}, {"a", "3"}, {"B", "4"}, {"c", "5"}};
    for (int i = 0; i < 5; ++i) {
        gLevelIds[i] = StrDupMem(input[i][0]);
        gLevelNames[i] = StrDupMem(input[i][1]);
    }
    SortLevelList(5);
    EXPECT_EQ(ids(5), (std::vector<std::string>{"A=2", "a=3", "b=1", "B=4", "c=5"}));
}

TEST_F(LevelLoadTest, LevelIniNumbersAndTextsAndViewLayout)
{
    FixtureLevel level;
    // "12abc" reads as 12, the digits up to the first other character. "nope" has no digits and
    // leaves the variable alone.
    level.iniKeys = {{"MaxTechPoints", "12abc"}, {"ChipOccurence", "nope"}, {"script", "Levels\\m1.script"},
                     {"AddGFX", "extra"}};
    ASSERT_TRUE(fixture.writeLevel(level));
    ViewLayout layout;
    // A fixed screen of 1024 x 768 gives the layout its numbers: twice the width is 2048, half is
    // 512, the panel's half width 392 is 512 - 120 and its height 528 is 768 - 240.
    GetLevelHooks().screenSize = [] { return std::pair<int32_t, int32_t>(1024, 768); };
    GetLevelHooks().setViewLayout = [&](const ViewLayout& v) { layout = v; };
    // A value the ini does not contain, so the check below can tell "left as it was" from "set to
    // a default".
    gChipOccurence = 77;
    LoadLevelIni("mission1");
    EXPECT_EQ(gMaxTechPoints, 12);
    EXPECT_EQ(gChipOccurence, 77); // not a number: the previous value stays
    EXPECT_STREQ(gLevelScript, "Levels\\m1.script");
    EXPECT_STREQ(gLevelAddGfx, "extra");
    // The ini has no key for this text, which reads as empty and not as an error.
    EXPECT_STREQ(gLevelEnabledGroups, "");
    EXPECT_EQ(gLevelPath, "Levels\\mission1");
    EXPECT_EQ(layout.doubleWidth, 2048);
    EXPECT_EQ(layout.negDoubleWidth, -2048);
    EXPECT_EQ(layout.halfWidth, 512);
    EXPECT_EQ(layout.panelHalfWidth, 392);
    EXPECT_EQ(layout.panelHeight, 528);

    const struct
    {
        const char* text;
        // Numbers outside 32 bits stop at the nearest limit instead of wrapping, and leading
        // blanks are skipped. The lower limit is written as -2147483647 - 1 because 2147483648
        // does not fit an int before the minus is applied.
        int32_t value;
    } numbers[] = {{"-5", -5}, {"99999999999", 2147483647}, {"-99999999999", -2147483647 - 1}, {"  42", 42}};
    for (const auto& n : numbers) {
        platform::ProfileWriteString(fixture.levelFile("mission1", ".ini"), "General", "MaxTechPoints", n.text);
        LoadLevelIni("mission1");
        EXPECT_EQ(gMaxTechPoints, n.value) << n.text;
    }
    // Without an ini the number becomes 0, although the loop left 42 in it: a missing key resets
    // the value, while text that is no number keeps it.
    LoadLevelIni("missing");
    EXPECT_EQ(gMaxTechPoints, 0);
    EXPECT_STREQ(gLevelScript, "");
}

TEST_F(LevelLoadTest, PartyStartResources)
{
    const struct
    {
        const char* text;
        float g, r, b, v;
    } cases[] = {{"G500 R200", 500, 200, 0, 0}, {"B7 Y3 X9", 0, 0, 7, 3}, {"V12 G", 0, 0, 0, 12}, {"G-4  R1", -4, 1, 0, 0}};
    for (const auto& c : cases) {
        const CPrice p = ParsePartyResources(c.text);
        EXPECT_EQ(p.amounts[0], c.g) << c.text;
        EXPECT_EQ(p.amounts[1], c.r) << c.text;
        EXPECT_EQ(p.amounts[2], c.b) << c.text;
        EXPECT_EQ(p.amounts[3], c.v) << c.text;
    }
    FixtureLevel level;
    // Only party 3 has something to add. "0" and an empty text must not cause a call, and neither
    // must the parties without a key.
    level.iniKeys = {{"ResourcesParty3", "G500 R200"}, {"ResourcesParty4", "0"}, {"ResourcesParty5", ""}};
    ASSERT_TRUE(fixture.writeLevel(level));
    std::vector<std::pair<int16_t, CPrice>> added;
    GetLevelHooks().currentLevel = [] { return std::string("mission1"); };
    GetLevelHooks().addResources = [&](int16_t party, const CPrice& price) { added.emplace_back(party, price); };
    LoadLevelPartyResources();
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].first, 3);
    EXPECT_EQ(added[0].second.amounts[0], 500.0f);
    EXPECT_EQ(added[0].second.amounts[1], 200.0f);
}

TEST_F(LevelLoadTest, FoldedTileSetNamesShareASlotAndRemapTheirActions)
{
    ASSERT_TRUE(fixture.addTileSet("a.tsn", 2, "grp_a"));
    ASSERT_TRUE(fixture.addTileSet("b.tsn", 3));
    ASSERT_TRUE(fixture.addBuildingTileSets());
    FixtureLevel level;
    // Three listed names, two slots: the folder part of the second is dropped, and the third
    // equals the first but for case. List indexes 0, 1 and 2 therefore become slots 0, 1 and 0.
    level.tileSets = {"a.tsn", "C:\\maps\\b.tsn", "A.TSN"};
    testsupport::AddTileActions(level.actions, 1, 0, {{1, 0, 0}});
    // This action refers to list index 2, the folded name, so after the load its begin entry has
    // to name slot 0. Left unmapped, it would point at slot 2, which holds a building set.
    testsupport::AddTileActions(level.actions, 2, 2, {{2, 2, 0}});
    testsupport::AddTileActions(level.actions, 3, 1, {{1, 4, 0}});
    ASSERT_TRUE(fixture.writeLevel(level));

    RouteStrides strides;
    GetLevelHooks().setRouteStrides = [&](const RouteStrides& s) { strides = s; };
    LoadLevelData("Levels\\mission1");
    // The three building sets follow the level's own sets, in this fixed order.
    EXPECT_EQ(slots(), (std::vector<std::string>{"GFX\\a.tsn", "GFX\\b.tsn", "GFX\\HumanBuildings.tsn",
                                                  "GFX\\AIBuildings.tsn", "GFX\\CultBuildings.tsn"}));
    EXPECT_EQ(beginSlot(2), 0); // the pair (2, 0)
    EXPECT_EQ(beginSlot(3), 1);
    EXPECT_EQ(gTiles[0].tiles.size(), 2u);
    EXPECT_EQ(gTiles[1].tiles.size(), 3u);
    // The slots' global numbers follow each other without gaps.
    EXPECT_EQ(gTileSetFirstNumbers[0], 0);
    EXPECT_EQ(gTileSetFirstNumbers[1], gMinTiles[0].count);
    EXPECT_EQ(gTileSetFirstNumbers[2], gMinTiles[0].count + gMinTiles[1].count);
    EXPECT_EQ(gMinTiles[2].first, gTileSetFirstNumbers[2]);
    EXPECT_EQ(gTileGroupLists[0].groups.size(), 1u);
    EXPECT_EQ(gMapLayers.width, 1024);
    // The map is 64 cells wide and a stride counts 4 per cell: one row down is 64 x 4 = 256, down
    // and right 256 + 4 = 260, two rows down 512, down and two to the left 256 - 8 = 248.
    EXPECT_EQ(strides.cells, 64 * 48);
    EXPECT_EQ(strides.down, 256);
    EXPECT_EQ(strides.up, -256);
    EXPECT_EQ(strides.downRight, 260);
    EXPECT_EQ(strides.twoDown, 512);
    EXPECT_EQ(strides.downLeft2, 248);
    ASSERT_TRUE(gFogOfWarView);
    // Integer division: 1025 / 128 is 8, plus 2 gives 10 columns.
    EXPECT_EQ(gFogOfWarView->getWidth(), 1025 / 128 + 2);
}

TEST_F(LevelLoadTest, SecondStartWithSameTileSetsSkipsLoadingAndKeepsSlots)
{
    // Only one of the three building sets is written, so the other two names have no file behind
    // them.
    ASSERT_TRUE(fixture.addTileSet("HumanBuildings.tsn", 2));
    ASSERT_TRUE(fixture.addTileSet("ground.tsn", 1));
    FixtureLevel level;
    level.tileSets = {"HumanBuildings.tsn", "ground.tsn"};
    ASSERT_TRUE(fixture.writeLevel(level));
    LoadLevelData("Levels\\mission1");
    // Listed first, the building set keeps slot 0 and is not added again; the two missing
    // building sets still take their slots, each with a line naming it.
    EXPECT_EQ(slots(), (std::vector<std::string>{"GFX\\HumanBuildings.tsn", "GFX\\ground.tsn",
                                                  "GFX\\AIBuildings.tsn", "GFX\\CultBuildings.tsn"}));
    EXPECT_TRUE(hooks.logged("[W] LoadLevelData: tile set 'GFX\\AIBuildings.tsn' could not be loaded; slot 2"));
    EXPECT_FALSE(hooks.logged("same tilesets found"));
    EXPECT_EQ(FirstUnloadedTileSet(), "GFX\\AIBuildings.tsn");
    // The address of a loaded tile; finding the same one after the second start shows that the
    // tiles were not loaded anew.
    _TILE* kept = gTiles[0].tiles[0].get();
    // Forgets the lines of the first load, so the message found below can only come from the
    // second.
    hooks.lines.clear();

    // The skipped load still knows which slots stayed empty; released sets leave none.
    LoadLevelData("Levels\\mission1");
    EXPECT_TRUE(hooks.logged("LoadLevelData: same tilesets found... skip loading...\n"));
    EXPECT_EQ(gTiles[0].tiles[0].get(), kept);
    EXPECT_EQ(gTileSetCount, 4);
    EXPECT_EQ(FirstUnloadedTileSet(), "GFX\\AIBuildings.tsn");
    ReleaseTileSets();
    EXPECT_EQ(FirstUnloadedTileSet(), "");
}

// A level without data is no reason to leave out the building sets; only the map stays without a
// size.
TEST_F(LevelLoadTest, MissingLevelDataLoadsOnlyTheBuildingSets)
{
    ASSERT_TRUE(fixture.addBuildingTileSets());
    LoadLevelData("Levels\\nothing");
    EXPECT_EQ(slots(), (std::vector<std::string>{"GFX\\HumanBuildings.tsn", "GFX\\AIBuildings.tsn",
                                                  "GFX\\CultBuildings.tsn"}));
    EXPECT_EQ(gMapLayers.width, 0);
    EXPECT_EQ(FirstUnloadedTileSet(), "");
}

TEST_F(LevelLoadTest, TileSetNamesThatLeaveGfxAreNotOpened)
{
    ASSERT_TRUE(fixture.addTileSet("secret.tsn", 1));
    platform::MakeFolder(dir.path() + "/GFX/sub");
    FixtureLevel level;
    // The third name climbs out of GFX and comes back to a file that exists there. It must stay
    // unopened too, so the path is judged by its steps and not by where it ends.
    level.tileSets = {"../secret.tsn", "..", "sub/../../GFX/secret.tsn"};
    ASSERT_TRUE(fixture.addTileSet("../secret.tsn", 1)); // written beside GFX, in the root
    ASSERT_TRUE(fixture.writeLevel(level));
    LoadLevelData("Levels\\mission1");
    // A name that is not opened still takes its slot: three from the level and three building
    // sets.
    EXPECT_EQ(gTileSetCount, 6);
    for (int k = 0; k < 3; ++k)
        EXPECT_TRUE(gTiles[k].tiles.empty()) << k;
}

// The check a load of a saved game asks before it ends the running level: the ".lvd" must size the
// map, and every tile set it names must be a readable file inside "GFX". It changes nothing.
TEST_F(LevelLoadTest, TheLevelDataCheckFindsWhatALoadCouldNotStartFrom)
{
    ASSERT_TRUE(fixture.addTileSet("ground.tsn", 1));
    ASSERT_TRUE(fixture.addBuildingTileSets());
    FixtureLevel good;
    good.id = "good";
    good.tileSets = {"ground.tsn"};
    ASSERT_TRUE(fixture.writeLevel(good));
    // The variants copy the good level and change only the id and the tile sets, so a failed check
    // can only come from the names.
    FixtureLevel missing = good;
    missing.id = "missing";
    missing.tileSets = {"ground.tsn", "gone.tsn"};
    ASSERT_TRUE(fixture.writeLevel(missing));
    FixtureLevel outside = good;
    outside.id = "outside";
    outside.tileSets = {"../secret.tsn"};
    ASSERT_TRUE(fixture.writeLevel(outside));
    ASSERT_TRUE(fixture.addTileSet("../secret.tsn", 1)); // beside GFX, in the root
    // 3000 equal bytes: the file exists and can be read, yet yields no map size. That gives the
    // same reason as the file "none", which does not exist.
    dir.write("Levels/damaged.lvd", std::string(3000, '\x5a'));

    std::string reason;
    EXPECT_TRUE(CheckLevelData("Levels\\good", reason)) << reason;
    struct Case
    {
        const char* level;
        const char* reason;
    };
    for (const Case c :
         {Case{"Levels\\missing", "the tile set 'GFX\\gone.tsn' of the level cannot be read"},
          Case{"Levels\\outside", "the tile set 'GFX\\../secret.tsn' of the level cannot be read"},
          Case{"Levels\\damaged", "the level file 'Levels\\damaged.lvd' gives no map size"},
          Case{"Levels\\none", "the level file 'Levels\\none.lvd' gives no map size"}}) {
        SCOPED_TRACE(c.level);
        reason.clear();
        EXPECT_FALSE(CheckLevelData(c.level, reason));
        EXPECT_EQ(reason, c.reason);
    }
    // After one passed and four failed checks no slot is taken and the map has no size, so the
    // check can run while a level is in play.
    EXPECT_EQ(gTileSetCount, 0);
    EXPECT_EQ(gMapLayers.width, 0);
    // The load itself answers false for a level whose map has no size.
    EXPECT_FALSE(LoadLevelData("Levels\\damaged"));
    EXPECT_TRUE(LoadLevelData("Levels\\good"));
}

TEST_F(LevelLoadTest, MoreThanSixtyThreeTileSetsLeaveRoomForTheBuildingSets)
{
    FixtureLevel level;
    // No tile set files are written, as only the names are collected here. Of the 70 names the
    // first 60 stay (set0 to set59), leaving three of the 63 places for the building sets;
    // "set60.tsn" is the first left out and the one the warning names.
    for (int i = 0; i < 70; ++i)
        level.tileSets.push_back("set" + std::to_string(i) + ".tsn");
    ASSERT_TRUE(fixture.writeLevel(level));
    const LevelTileSetNames names = CollectLevelTileSets("Levels\\mission1");
    ASSERT_EQ(names.names.size(), 63u);
    EXPECT_EQ(names.names[59], "set59.tsn");
    EXPECT_EQ(names.names[60], "HumanBuildings.tsn");
    EXPECT_TRUE(hooks.logged("[W] LoadLevelData: more than 63 tile sets; 'set60.tsn'"));
}

TEST_F(LevelLoadTest, SectorGridSizesAndTheSeam)
{
    const struct
    {
        int32_t w, h, columns, rows;
    } cases[] = {{1000, 700, 4, 3}, {1024, 768, 5, 4}, {0, 0, 1, 1}, {255, 256, 1, 2}};
    for (const auto& c : cases) {
        const SectorGridSize size = GetSectorGridSize(c.w, c.h);
        EXPECT_EQ(size.columns, c.columns) << c.w;
        EXPECT_EQ(size.rows, c.rows) << c.h;
    }
    // Grid ids and cell kinds of the unit control's grids: counted cells for 3 and 4.
    for (const SectorGridLayout& grid : kSectorGridLayouts)
        EXPECT_EQ(grid.countedCells, grid.id == SECTORS_OBJECTS || grid.id == SECTORS_LASTPOS) << grid.saveName;
    CreateSectorGrids(1000, 700); // without the seam nothing happens
    std::vector<std::pair<int32_t, int32_t>> created;
    int destroyed = 0;
    GetLevelHooks().createSectorGrids = [&](int32_t w, int32_t h) { created.emplace_back(w, h); };
    GetLevelHooks().destroySectorGrids = [&] { ++destroyed; };
    CreateSectorGrids(1000, 700);
    DestroySectorGrids();
    EXPECT_EQ(created, (std::vector<std::pair<int32_t, int32_t>>{{1000, 700}}));
    EXPECT_EQ(destroyed, 1);
    // The lambdas refer to the locals above, so they are removed while those still exist.
    ResetLevelHooks();
}

TEST_F(LevelLoadTest, LevelsBeyondTheTableAreLeftOutWithAWarning)
{
    // Three files more than the table holds. The padded numbers make name order equal number
    // order, so l0000 to l1315 fill the 1316 places and l1316 is the first left out.
    for (int i = 0; i < kMaxLevels + 3; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/Levels/l%04d.ini", i);
        // The leading slash is skipped because the path is relative to the temporary folder.
        dir.write(name + 1, "[General]\nName=x\n");
    }
    int32_t count = 0;
    BuildLevelList("Levels", count);
    EXPECT_EQ(count, kMaxLevels);
    // The list is not sorted here, so this also expects BuildLevelList to deliver the files in
    // name order.
    EXPECT_STREQ(gLevelIds[kMaxLevels - 1], "l1315");
    EXPECT_TRUE(hooks.logged("[W] level list: more than 1316 levels, 'l1316.ini' and the rest are left out"));
}

TEST_F(LevelLoadTest, StartupStepBuildsTheSortedListOnce)
{
    for (const char* id : {"b", "A"}) {
        FixtureLevel level;
        level.id = id;
        ASSERT_TRUE(fixture.writeLevel(level));
    }
    // The startup hooks are global and TearDown does not reset them, so the test keeps a copy and
    // puts it back at its end.
    const StartupHooks saved = GetStartupHooks();
    InstallLevelStartupSteps();
    ASSERT_TRUE(GetStartupHooks().buildLevelList);
    GetStartupHooks().buildLevelList();
    GetStartupHooks().buildLevelList(); // a second run starts again instead of appending
    EXPECT_EQ(gLevelCount, 2);
    // Written as "b", "A" but listed the other way round: the startup step sorts as well as
    // builds.
    EXPECT_EQ(ids(gLevelCount), (std::vector<std::string>{"A=First Mission", "b=First Mission"}));
    EXPECT_TRUE(GetShellGame().createFogMap);
    GetStartupHooks() = saved;
}

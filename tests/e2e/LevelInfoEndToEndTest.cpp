// levelinfo end to end: a level made only by our own writers loads headless, its summary is the
// expected one, and with --ticks every object is processed by the slot rule of its list.
#include "map/LevelObjects.h"
#include "platform/ChildProcess.h"
#include "support/LevelFixture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

class LevelInfo : public ::testing::Test
{
protected:
    void SetUp() override
    {
        using testsupport::FixturePlacement;
        testsupport::LevelFixture fixture(dir / "install");
        // The worker names a process routine and the shot a draw routine (in capitals).
        fixture.extraCells[1] = {{111, km::ItemDbValue::String("fn:ProcessTestUnit(_OBJECT*)")}};
        fixture.extraCells[2] = {{112, km::ItemDbValue::String("FN:DRAWMGSHOT(_OBJECT*)")}};
        ASSERT_TRUE(fixture.writeItemDb({{"none", 0}, {"HU_Worker", 3}, {"HU_Shot", 2}, {"Tree", 6}}));
        ASSERT_TRUE(fixture.addTileSet("ground.tsn", 2, "grp_ground"));
        ASSERT_TRUE(fixture.addBuildingTileSets());
        testsupport::FixtureLevel level;
        level.id = "multi\\arena";
        level.displayName = "The Arena";
        level.width = 512;
        level.height = 384;
        level.tileSets = {"C:\\editor\\ground.tsn"};
        testsupport::AddTileActions(level.actions, 1, 0, {{1, 0, 0}, {2, 2, 0}, {1, 0, 0}});
        level.placements = {FixturePlacement(1, 1, 100, 100, 11), FixturePlacement(1, 1, 140, 100, 12),
                            FixturePlacement(2, 2, 300, 200, 13), FixturePlacement(3, 0, 50, 300, 14, 0, "oak")};
        testsupport::FixtureShape shape;
        shape.x = 256;
        shape.y = 128;
        shape.cvs = {{0, 0, 0xFFFFFFFFu, 0, 0}, {1, 0, 0xFFFFFFFFu, 64, 0}};
        level.shapes = {shape};
        ASSERT_TRUE(fixture.writeLevel(level));
        FixtureLevelOther(fixture);
    }
    static void FixtureLevelOther(testsupport::LevelFixture& fixture)
    {
        testsupport::FixtureLevel other;
        other.id = "_draft";
        ASSERT_TRUE(fixture.writeLevel(other));
        other.id = "alpha";
        ASSERT_TRUE(fixture.writeLevel(other));
    }

    int Run(std::vector<std::string> args)
    {
        args.insert(args.begin(), LEVELINFO_PROGRAM);
        return platform::RunToCompletion(args, dir / "in.txt", dir / "out.txt");
    }
    std::string Output() { return testsupport::ReadFile(dir / "out.txt"); }

    testsupport::TempDir dir;
};

} // namespace

TEST_F(LevelInfo, PrintsTheSummaryOfAFixtureLevel)
{
    dir.write("in.txt", "");
    ASSERT_EQ(Run({dir / "install", "MULTI\\ARENA"}), 0) << Output();
    const std::string expected = "level: multi\\arena \"The Arena\" (number 1 of 2)\n"
                                 "map: 512 x 384 pixels, 16 x 12 tiles\n"
                                 "tile sets: 4\n"
                                 "  slot 0: GFX\\ground.tsn tiles 2 min-tiles 8 first 0 groups 1\n"
                                 "  slot 1: GFX\\HumanBuildings.tsn tiles 1 min-tiles 4 first 8 groups 1\n"
                                 "  slot 2: GFX\\AIBuildings.tsn tiles 1 min-tiles 4 first 12 groups 1\n"
                                 "  slot 3: GFX\\CultBuildings.tsn tiles 1 min-tiles 4 first 16 groups 1\n"
                                 "layers: 2\n"
                                 "  cells with 0 layers: 184\n"
                                 "  cells with 1 layers: 4\n"
                                 "  cells with 2 layers: 4\n"
                                 "placements: 4\n"
                                 "  party 0 group 3 (Tree): 1\n"
                                 "  party 1 group 1 (HU_Worker): 2\n"
                                 "  party 2 group 2 (HU_Shot): 1\n"
                                 "routines:\n"
                                 "  group 1 (HU_Worker): process ProcessTestUnit (not built) falls back to "
                                 "ProcessDefaultUnit (not built), draw DrawDefaultUnit (not built)\n"
                                 "  group 2 (HU_Shot): process ProcessDefaultClass2 (not built), draw DrawMGShot (not "
                                 "built) falls back to DrawDefaultClass2 (not built)\n"
                                 "  group 3 (Tree): process ProcessDefaultClass6 (not built), draw DrawDefaultClass6 "
                                 "(not built)\n"
                                 "sector grids: 3 x 2 cells of 256\n"
                                 "shapes: 1\n"
                                 "  at 256, 128 order 2048 texture 1 control vertices 2\n"
                                 "objects: gObjectList 1, gCVPList 1, gNCVPList 0, gPartyObjects 0\n";
    EXPECT_EQ(Output(), expected);
}

TEST_F(LevelInfo, TicksProcessEveryObjectByTheSlotRuleOfItsList)
{
    dir.write("in.txt", "");
    ASSERT_EQ(Run({dir / "install", "multi\\arena", "--ticks", "100"}), 0) << Output();
    const std::string out = Output();
    EXPECT_NE(out.find("placed objects: 3 plain objects for the placements with flag bit 1"), std::string::npos)
        << out;
    std::istringstream lines(out);
    std::string line;
    int objects = 0, everyTick = 0, sliced = 0;
    while (std::getline(lines, line)) {
        int number = 0, goid = 0, calls = -1;
        unsigned uid = 0;
        char list[16] = {};
        if (std::sscanf(line.c_str(), "  object %d goid %d uid %u %15s calls %d", &number, &goid, &uid, list,
                        &calls) != 5)
            continue;
        ++objects;
        if (std::string(list) == "gCVPList") {
            ++everyTick;
            EXPECT_EQ(calls, 100) << line;
        } else {
            ASSERT_EQ(std::string(list), "gNCVPList") << line;
            ++sliced;
            int due = 0;
            for (int tick = 1; tick <= 100; ++tick)
                due += static_cast<unsigned>(tick % 32) == uid % 32 ? 1 : 0;
            EXPECT_EQ(calls, due) << line;
            EXPECT_GT(calls, 0) << line;
        }
    }
    EXPECT_EQ(objects, 4) << out; // three placements and the shape
    EXPECT_EQ(everyTick, 1) << out; // the shot
    EXPECT_EQ(sliced, 3) << out;
    EXPECT_NE(out.find("goid 11 uid"), std::string::npos) << out;
    EXPECT_NE(out.find("  group 1 (HU_Worker): process ProcessTestUnit (not built) falls back to ProcessDefaultUnit"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("draw DrawMGShot (not built) falls back to DrawDefaultClass2"), std::string::npos) << out;
}

TEST_F(LevelInfo, MissingFolderLevelOrFileGivesOneLine)
{
    dir.write("in.txt", "");
    EXPECT_EQ(Run({dir / "nothing", "alpha"}), 1);
    EXPECT_EQ(Output(), "levelinfo: no installation folder '" + (dir / "nothing") + "'\n");
    EXPECT_EQ(Run({dir / "install", "_draft"}), 1);
    EXPECT_EQ(Output(), "levelinfo: no level '_draft' in the level list\n");
    std::remove((dir / "install/Levels/alpha.OBD").c_str());
    EXPECT_EQ(Run({dir / "install", "alpha"}), 1);
    EXPECT_EQ(Output(), "levelinfo: the level file 'Levels\\alpha.OBD' cannot be read\n");
}

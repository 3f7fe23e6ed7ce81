// Single-unit moves through the route server on a level written by the level fixture with the
// demo's item rows: a trooper of each race, placed west of a cliff wall that leaves one gap, is sent
// with levelinfo --move to a point east of it; each finds its way round and comes to a stop there.
#include "map/TileActionData.h"
#include "map/Tiles.h"
#include "units/NameTables.h"
#include "platform/ChildProcess.h"
#include "support/CheckoutPaths.h"
#include "support/DemoGroundLevel.h"
#include "support/LevelFixture.h"
#include "support/TempDir.h"
#include "tools/DemoTileSets.h"
#include "tools/ItemDbText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>

namespace {

constexpr int16_t ROW_HU_TROOPER = 13;
constexpr int16_t ROW_AI_TROOPER = 328;
// The highest row used here; SetUp fills the type names up to it, so a unit of a higher row needs
// that loop's bound raised.
constexpr int16_t ROW_CU_CYBORG = 709;
constexpr int kWidth = 1024, kHeight = 768;
constexpr int kWallX = 512; // the cliff column; the lowest tile row stays open

// Each test gets an installation of its own in a fresh temporary directory, with the item
// database, tile sets and level written before its body runs. A failed ASSERT in SetUp keeps the
// body from running on a half-written installation.
class MoveFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testsupport::LevelFixture fixture(dir / "install");
        std::string error;
        ASSERT_TRUE(demo::BuildItemDbFile(std::string(testsupport::CheckoutPath("data/items/tkdb.txt")),
                                          dir / "install/tkdb.idb", &error))
            << error;
        ASSERT_TRUE(demo::WriteDemoTileSets(dir / "install", &error)) << error;
        // The names are pushed in row order, so a row without a name still pushes an empty string;
        // skipping it would shift every later name to a wrong row.
        for (int16_t row = 0; row <= ROW_CU_CYBORG; ++row) {
            const char* name = km::ObjectTypeNames().getName(row);
            fixture.typeNames.push_back(name ? name : "");
        }
        const int side = demo::kTerrainTileSide;
        testsupport::FixtureLevel level =
            testsupport::DemoGroundLevel("move", "Move", kWidth, kHeight, [side](int x, int y) {
                // The lambda works in tiles, not map units. A side of 32, say, would put the wall
                // in column 16, with rows 0 to 22 cliff and row 23 open.
                const bool wall = x == kWallX / side && y < kHeight / side - 1;
                return wall ? demo::TERRAIN_CLIFF : demo::TERRAIN_GROUND;
            });
        using P = testsupport::FixturePlacement;
        // All three start at x 200, west of the wall at 512, while the move's target lies at x
        // 800, so none can reach it in a straight line.
        level.placements = {P(ROW_HU_TROOPER, 1, 200, 150, 1), P(ROW_AI_TROOPER, 1, 200, 250, 2),
                            P(ROW_CU_CYBORG, 1, 200, 350, 3)};
        ASSERT_TRUE(fixture.writeLevel(level));
        dir.write("in.txt", "");
    }

    // Runs levelinfo on the fixture's level with the given arguments and returns what it wrote.
    // The exit code is dropped, so a refused command line comes back as text too, which the last
    // test relies on; callers must judge a run by its output.
    std::string run(std::vector<std::string> args)
    {
        std::vector<std::string> command = {LEVELINFO_PROGRAM, dir / "install", "move"};
        command.insert(command.end(), args.begin(), args.end());
        platform::RunToCompletion(command, dir / "in.txt", dir / "out.txt");
        return testsupport::ReadFile(dir / "out.txt");
    }

    testsupport::TempDir dir;
};

} // namespace

TEST_F(MoveFixture, AUnitOfEachRaceRoutesRoundTheWallAndStopsAtThePoint)
{
    const std::string out = run({"--ticks", "2500", "--move", "800,150"});
    // Keyed by type row, so the size check after the loop proves that three different types were
    // listed, not one unit three times.
    std::map<int, std::string> ends; // by type row
    bool after = false;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        // Unit lines count only from the "moved: " line on, so that places listed before the move
        // are not taken for the ends.
        if (line.rfind("moved: ", 0) == 0)
            after = true;
        int number = 0, row = 0;
        char name[64] = {};
        float x = 0.0f, y = 0.0f;
        // The width 63 leaves room for the terminator in the 64-byte name; all five fields must
        // match for the line to count.
        if (after && std::sscanf(line.c_str(), "  unit %d type %d %63s at %f, %f", &number, &row, name, &x, &y) == 5) {
            ends[row] = line;
            // The distance is a straight line: a unit at 820,170 is about 28.3 off and passes, one
            // at 825,175 is about 35.4 off and fails.
            EXPECT_LT(std::hypot(x - 800.0f, y - 150.0f), 32.0f) << line;
            EXPECT_NE(line.find(" standing "), std::string::npos) << line;
            EXPECT_EQ(line.find("blocked"), std::string::npos) << line;
            std::printf("%s\n", line.c_str());
        }
    }
    // The checks in the loop run only on lines that were found, so without this one an output with
    // no unit lines would pass.
    EXPECT_EQ(ends.size(), 3u) << out;
    for (int row : {ROW_HU_TROOPER, ROW_AI_TROOPER, ROW_CU_CYBORG})
        EXPECT_TRUE(ends.count(row)) << "type " << row << "\n" << out;
}

// The wall is real: the route the moves get passes through the gap below it.
TEST_F(MoveFixture, TheRouteToThePointPassesTheGap)
{
    // The route starts at the first trooper's place and ends at the target of the move test, both
    // at y 150; a large y on the way can therefore only come from the detour.
    const std::string out = run({"--route", "200,150,800,150"});
    if (const size_t at = out.find("route: "); at != std::string::npos)
        std::printf("%s", out.c_str() + at);
    int deepest = 0, points = 0;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        int x = 0, y = 0;
        if (std::sscanf(line.c_str(), "  point %d, %d", &x, &y) == 2) {
            ++points;
            deepest = std::max(deepest, y);
        }
    }
    // A straight line needs just its two ends, so a third point shows a turn.
    EXPECT_GE(points, 3) << out;
    // The open row begins one tile side above the map's lower edge; the route must come down to
    // it, with 16 units of slack.
    EXPECT_GE(deepest, kHeight - demo::kTerrainTileSide - 16) << out;
    EXPECT_NE(out.find("route walk: 0 impassable cells met\n"), std::string::npos) << out;
}

// The first run leaves out the ticks, the second gives only an X; each must be answered with its
// own message.
TEST_F(MoveFixture, MoveWantsAPointAndTicks)
{
    EXPECT_NE(run({"--move", "800,150"}).find("--move needs --ticks"), std::string::npos);
    EXPECT_NE(run({"--ticks", "5", "--move", "800"}).find("--move wants a map point X,Y"), std::string::npos);
}

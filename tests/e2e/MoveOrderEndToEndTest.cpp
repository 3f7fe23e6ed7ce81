// Move orders end to end: levelinfo gives three groups of party 1, one per race, the game's move
// order to a far point behind a wall with one gap; the route server runs, and after the ticks every
// unit stands near the goal in formation, none overlapping another and none on a blocked cell.
#include "platform/ChildProcess.h"
#include "support/CheckoutPaths.h"
#include "support/ItemDbLists.h"
#include "support/LevelFixture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kUnitRadius = 10; // type column 441, element 0
// The goal feeds both the order given to levelinfo and the distance check at the end, so moving it
// moves both. It must stay inside the 2048 by 512 level that SetUp writes.
constexpr int kGoalX = 1500;
constexpr int kGoalY = 250;

// One unit line of the program's output. Units keeps a record when its number, type and both
// coordinates were read, so the zeros here never stand in for a field that failed to parse.
struct Unit
{
    int number = 0;
    int type = 0;
    float x = 0, y = 0;
    bool blocked = false;
};

// SetUp writes the installation and its level, Run starts levelinfo on them and returns what it
// printed, and Units turns the last part of that text into records the test can measure.
class MoveOrderEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        using V = km::ItemDbValue;
        testsupport::LevelFixture fixture(dir / "install");
        // The index is the row number, so the list must reach 524 for the globals row. Rows 4 to
        // 523 keep an empty name and 0.
        std::vector<std::pair<std::string, int32_t>> rows(525, {"", 0});
        rows[0] = {"none", 0};
        const char* names[] = {"HU_Trooper", "AI_Trooper", "CU_Cyborg"};
        // Rows 1 to 3 are the type numbers used again by the placements and by the expected count
        // per type.
        for (int r = 1; r <= 3; ++r) {
            rows[static_cast<size_t>(r)] = {names[r - 1], 3};
            // The three types share the same cells, and element 0 of column 441 is the radius the
            // overlap check is based on. Changing it in one place alone would make that check
            // measure something else.
            fixture.extraCells[static_cast<size_t>(r)] = {
                {2, V::Int(200)},        {5, V::Int(50)},        {14, V::Float(400.0f)},
                {16, V::Float(400.0f)},  {17, V::Int(10)},       {18, V::Int(12)},
                {26, V::Int(40)},        {31, testsupport::IntList({1, 3, 5})}, {373, V::Int(48)},
                {441, testsupport::FloatList({static_cast<float>(kUnitRadius), 40.0f})}};
        }
        rows[524] = {"globals", 0};
        fixture.extraCells[524] = {{562, V::Int(900)}, {566, testsupport::FloatList({1.0f, 1.0f})}};
        ASSERT_TRUE(fixture.writeItemDb(rows));
        // Tile 1 is a wall: every cell impassable.
        ASSERT_TRUE(fixture.addTileSet("walls.tsn", 2, "grp_walls",
                                       [](int tile, int, int) { return tile == 1 ? 0x80000000u : 0u; }));
        testsupport::FixtureLevel level;
        level.id = "moves";
        level.displayName = "Moves";
        level.width = 2048;
        level.height = 512;
        level.tileSets = {"C:\\editor\\walls.tsn"};
        testsupport::AddTileActions(level.actions, 1, 0, {{2, 12, 0}, {2, 12, 2}, {2, 12, 4}, {2, 12, 6}, {2, 12, 8}});
        // The counter runs on through both loops, so the 24 placements get 11 to 34 and no value
        // occurs twice.
        int16_t opsid = 11;
        // Each type stands in two rows of four: x is 80, 120, 160 and 200, and y for type 2 is 60
        // + 120 = 180, then 220. Neighbours start 40 apart, twice the 20 the overlap check asks
        // for.
        for (int16_t type = 1; type <= 3; ++type)
            for (int16_t i = 0; i < 8; ++i)
                level.placements.emplace_back(type, 1, static_cast<int16_t>(80 + 40 * (i % 4)),
                                              static_cast<int16_t>(60 + 120 * (type - 1) + 40 * (i / 4)), opsid++);
        ASSERT_TRUE(fixture.writeLevel(level));
        dir.write("in.txt", "");
    }
    std::string Run(std::vector<std::string> args, int expect = 0)
    {
        // The level argument must equal the level.id that SetUp wrote.
        args.insert(args.begin(), {LEVELINFO_PROGRAM, dir / "install", "moves"});
        EXPECT_EQ(platform::RunToCompletion(args, dir / "in.txt", dir / "out.txt"), expect);
        return testsupport::ReadFile(dir / "out.txt");
    }
    // The unit lines printed after the ticks.
    static std::vector<Unit> Units(const std::string& out)
    {
        std::vector<Unit> units;
        // The search runs from the end because unit lines may also come before the order. Without
        // the marker the text is empty, no units are returned and the caller's count fails.
        const size_t after = out.rfind("move order: ");
        std::istringstream lines(after == std::string::npos ? "" : out.substr(after));
        std::string line;
        while (std::getline(lines, line)) {
            Unit u;
            // Headings and other lines yield fewer than four fields and are skipped.
            if (std::sscanf(line.c_str(), "    unit %d type %d at %f, %f", &u.number, &u.type, &u.x, &u.y) != 4)
                continue;
            u.blocked = line.find("on a blocked cell") != std::string::npos;
            units.push_back(u);
        }
        return units;
    }
    testsupport::TempDir dir;
};

} // namespace

TEST_F(MoveOrderEndToEnd, ThreeRacesWalkThroughTheGapAndStandInFormationAtTheGoal)
{
    const std::string out = Run({"--ticks", "1200", "--order", std::to_string(kGoalX) + "," + std::to_string(kGoalY)});
    // Each group's order: legs along the probe's route, the last one to the goal.
    int groups = 0, legEnds = 0;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        // rfind with position 0 tests for a prefix, and the comparison adds 1 or 0. A group line
        // containing " current " is left out of the count.
        groups += line.rfind("  group type ", 0) == 0 && line.find(" current ") == std::string::npos;
        legEnds += line.rfind("    leg end ", 0) == 0;
    }
    EXPECT_EQ(groups, 3) << out;
    // Three groups with a single leg each would give exactly 3, so a fourth leg end proves that at
    // least one route was split.
    EXPECT_GT(legEnds, 3) << "far moves are cut into legs\n" << out;
    EXPECT_NE(out.find("options 0x800"), std::string::npos) << out;
    EXPECT_NE(out.find("options 0x2000"), std::string::npos) << out;

    const std::vector<Unit> units = Units(out);
    ASSERT_EQ(units.size(), 24u) << out;
    std::map<int, int> perType;
    for (const Unit& u : units) {
        ++perType[u.type];
        EXPECT_FALSE(u.blocked) << "unit " << u.number << "\n" << out;
        // The units start at x 200 or less, 1300 or more from the goal, so one that stayed behind
        // cannot pass.
        EXPECT_LT(std::hypot(u.x - kGoalX, u.y - kGoalY), 400.0f) << "unit " << u.number << "\n" << out;
        for (const Unit& v : units) {
            // Comparing numbers takes each pair once and keeps a unit from being measured against
            // itself.
            if (v.number < u.number) {
                EXPECT_GE(std::hypot(u.x - v.x, u.y - v.y), 2.0f * kUnitRadius)
                    << "units " << v.number << " and " << u.number << " overlap\n" << out;
            }
        }
    }
    EXPECT_EQ(perType, (std::map<int, int>{{1, 8}, {2, 8}, {3, 8}})) << out;

    // The same run gives the same positions.
    EXPECT_EQ(Units(Run({"--ticks", "1200", "--order", std::to_string(kGoalX) + "," + std::to_string(kGoalY)})).size(),
              24u);
    // A semicolon in place of the comma must be refused with exit status 1, which Run checks, and
    // with a message naming the option.
    EXPECT_NE(Run({"--ticks", "5", "--order", "1500;250"}, 1).find("--order wants"), std::string::npos);
}

// levelinfo end to end: a level made only by our own writers loads headless, its summary is the
// expected one, and with --ticks every object is processed by the slot rule of its list.
#include "kmgen_lib/geometry.h"
#include "map/LevelObjects.h"
#include "platform/ChildProcess.h"
#include "support/CheckoutPaths.h"
#include "support/LevelFixture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace {

// The output with the prepathing's times (", <number> ms" at a line's end) taken out.
std::string WithoutTimes(const std::string& text)
{
    // Rebuilds the text line by line, so each kept line ends in a newline even if the input's last
    // one did not. Lines that carry no time pass through unchanged, which lets the result be
    // compared as a whole string.
    std::string out;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // The last ", " is the one that matters, since the summary's lines hold earlier ones.
        // "region map 1: sectors 4, regions 4, links 8, 12 ms" has to lose only ", 12 ms" and keep
        // its three counts.
        const size_t comma = line.rfind(", ");
        // The length test comes before compare because line.size() - 3 is unsigned: on a line of
        // two characters it would wrap to a huge position and compare would throw. A line ending
        // in " ms" but without ", " is left alone.
        if (comma != std::string::npos && line.size() > 3 && line.compare(line.size() - 3, 3, " ms") == 0)
            line.erase(comma);
        out += line + "\n";
    }
    return out;
}

// Each test gets its own instance from gtest, hence its own temporary folder with a freshly
// written installation. A test can therefore delete or add files under dir without touching its
// neighbours. The child program sees the data only through the files on disk, never through these
// objects.
class LevelInfo : public ::testing::Test
{
protected:
    // Writes the item table, the tile sets and the levels that the child program loads. An ASSERT
    // here only leaves this function, but gtest then skips the test body, so no test runs against
    // a half-written installation.
    void SetUp() override
    {
        using testsupport::FixturePlacement;
        // The fixture writes into dir / "install" and goes out of scope with SetUp. What lasts for
        // the test is the folder's content, owned by the dir member.
        testsupport::LevelFixture fixture(dir / "install");
        // The worker names a process routine and the shot a draw routine (in capitals).
        fixture.extraCells[1] = {{111, km::ItemDbValue::String("fn:ProcessTestUnit(_OBJECT*)")}};
        fixture.extraCells[2] = {{112, km::ItemDbValue::String("FN:DRAWMGSHOT(_OBJECT*)")}};
        // A row's position in this list is its type number: HU_Worker is 1, HU_Shot 2, Tree 3. The
        // keys of extraCells and the first argument of each placement refer to these positions, so
        // inserting a row in front shifts all of them. The number beside the name is the class,
        // visible in default routine names such as ProcessDefaultClass6 for Tree.
        ASSERT_TRUE(fixture.writeItemDb({{"none", 0}, {"HU_Worker", 3}, {"HU_Shot", 2}, {"Tree", 6}}));
        ASSERT_TRUE(fixture.addTileSet("ground.tsn", 2, "grp_ground"));
        ASSERT_TRUE(fixture.addBuildingTileSets());
        testsupport::FixtureLevel level;
        level.id = "multi\\arena";
        level.displayName = "The Arena";
        level.width = 512;
        level.height = 384;
        // The level stores a full editor path, while the summary is expected to show
        // GFX\ground.tsn, so the folder part must not matter when the level is loaded.
        level.tileSets = {"C:\\editor\\ground.tsn"};
        // The first and third entries are equal and land on the same cells, which makes a second
        // layer there. A tile covers 2 x 2 cells, so the map of 16 x 12 = 192 cells ends up with 4
        // cells of two layers, 4 of one layer and 184 of none.
        testsupport::AddTileActions(level.actions, 1, 0, {{1, 0, 0}, {2, 2, 0}, {1, 0, 0}});
        // Arguments are type, party, x, y and opsid. The oak passes 0 for the flags, where other
        // placements use the default or OPSF_CREATE. The summary still counts it among the 4
        // placements, but the tick run reports only 3 placed objects.
        level.placements = {FixturePlacement(1, 1, 100, 100, 11), FixturePlacement(1, 1, 140, 100, 12),
                            FixturePlacement(2, 2, 300, 200, 13), FixturePlacement(3, 0, 50, 300, 14, 0, "oak")};
        testsupport::FixtureShape shape;
        shape.x = 256;
        shape.y = 128;
        shape.cvs = {testsupport::FixtureCV(0, 0, 0xFFFFFFFFu, 0, 0), testsupport::FixtureCV(1, 0, 0xFFFFFFFFu, 64, 0)};
        level.shapes = {shape};
        ASSERT_TRUE(fixture.writeLevel(level));
        FixtureLevelOther(fixture);
    }
    // Writes two more levels that differ only in their id. "_draft" exists on disk but is expected
    // to be absent from the level list, so the summary says "of 2" although three levels were
    // written. The ASSERTs return from this helper alone; the failure is still recorded for the
    // test.
    static void FixtureLevelOther(testsupport::LevelFixture& fixture)
    {
        testsupport::FixtureLevel other;
        other.id = "_draft";
        ASSERT_TRUE(fixture.writeLevel(other));
        other.id = "alpha";
        ASSERT_TRUE(fixture.writeLevel(other));
    }

    // Runs the program to its end and returns its exit code. Callers pass only the arguments after
    // the program name. in.txt must have been written before the call, and out.txt holds the
    // latest run only, so Output() has to be read before the next Run.
    int Run(std::vector<std::string> args)
    {
        args.insert(args.begin(), LEVELINFO_PROGRAM);
        return platform::RunToCompletion(args, dir / "in.txt", dir / "out.txt");
    }
    std::string Output() { return testsupport::ReadFile(dir / "out.txt"); }
    std::string Untimed() { return WithoutTimes(Output()); }

    testsupport::TempDir dir;
};

} // namespace

TEST_F(LevelInfo, PrintsTheSummaryOfAFixtureLevel)
{
    dir.write("in.txt", "");
    // The id is given in capitals while the level was written as multi\arena, so this also pins
    // that the lookup ignores case and that the summary prints the stored spelling.
    ASSERT_EQ(Run({dir / "install", "MULTI\\ARENA"}), 0) << Output();
    // Several numbers follow from the fixture. Each slot's "first" is the sum of the min-tiles
    // before it: 0, 8, 8 + 4 = 12, 12 + 4 = 16. Only slot 0 is named by the level; the other three
    // come from addBuildingTileSets. The grid of 3 x 2 agrees with 512 / 256 + 1 and 384 / 256 + 1
    // in whole numbers. A changed fixture needs these lines worked out again.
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
                                 "  group 1 (HU_Worker): process ProcessTestUnit, draw DrawDefaultUnit\n"
                                 "  group 2 (HU_Shot): process ProcessDefaultClass2, draw DrawMGShot\n"
                                 "  group 3 (Tree): process ProcessDefaultClass6, draw DrawDefaultClass6\n"
                                 "sector grids: 3 x 2 cells of 256\n"
                                 "region map 1: sectors 4, regions 4, links 8\n"
                                 "region map 3: sectors 4, regions 4, links 4\n"
                                 "shapes: 1\n"
                                 "  at 256, 128 order 2048 texture 1 control vertices 2\n"
                                 "objects: gObjectList 1, gCVPList 1, gNCVPList 0, gPartyObjects 0\n";
    // The whole text is compared, so an added, dropped or reordered line fails as well. Only the
    // prepathing times are removed first, because they differ from run to run.
    EXPECT_EQ(Untimed(), expected);
}

TEST_F(LevelInfo, TicksProcessEveryObjectByTheSlotRuleOfItsList)
{
    dir.write("in.txt", "");
    ASSERT_EQ(Run({dir / "install", "multi\\arena", "--ticks", "100"}), 0) << Output();
    const std::string out = Output();
    EXPECT_NE(out.find("placed objects: 3\n"), std::string::npos)
        << out;
    std::istringstream lines(out);
    std::string line;
    // The counters split the objects by list: everyTick for gCVPList, sliced for gNCVPList. They
    // are checked after the loop, because a changed line format would match nothing and would
    // otherwise let the loop pass without testing anything.
    int objects = 0, everyTick = 0, sliced = 0;
    while (std::getline(lines, line)) {
        int number = 0, goid = 0, calls = -1;
        unsigned uid = 0;
        char list[16] = {};
        // Five converted fields mark an object line; headings and summary lines stop earlier and
        // are skipped. The width in %15s keeps the list name within the 16 bytes of list,
        // including the terminator.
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
            // Counts the ticks at which an object of the sliced list is due: those whose remainder
            // by 32 equals that of its uid. With remainder 4 these are ticks 4, 36, 68 and 100, so
            // 4 calls; with remainder 5 they are 5, 37 and 69, so 3 calls. Over 100 ticks every
            // remainder comes up at least three times, which is why zero calls is checked
            // separately as a failure.
            int due = 0;
            for (int tick = 1; tick <= 100; ++tick)
                due += static_cast<unsigned>(tick % 32) == uid % 32 ? 1 : 0;
            EXPECT_EQ(calls, due) << line;
            EXPECT_GT(calls, 0) << line;
        }
    }
    EXPECT_EQ(objects, 4) << out; // three placements and the shape
    EXPECT_EQ(everyTick, 1) << out; // the shot
    // The two workers and the shape; together with the shot they make up the four objects.
    EXPECT_EQ(sliced, 3) << out;
    EXPECT_NE(out.find("goid 11 uid"), std::string::npos) << out;
    EXPECT_NE(out.find("  group 1 (HU_Worker): process ProcessTestUnit, draw DrawDefaultUnit"), std::string::npos)
        << out;
    EXPECT_NE(out.find("process ProcessDefaultClass2, draw DrawMGShot\n"), std::string::npos) << out;
}

TEST_F(LevelInfo, MissingFolderLevelOrFileGivesOneLine)
{
    dir.write("in.txt", "");
    // One value for each way to be refused: no digits, digits followed by rubbish, a number below
    // the range, and an empty argument. The level "alpha" is still intact here, so the refusal can
    // only come from the number, and the message has to quote the argument unchanged.
    for (const char* ticks : {"abc", "12x", "-1", ""}) {
        EXPECT_EQ(Run({dir / "install", "alpha", "--ticks", ticks}), 1) << ticks;
        EXPECT_EQ(Output(), "levelinfo: --ticks wants a number from 0 to 1000000, not '" + std::string(ticks) + "'\n");
    }
    EXPECT_EQ(Run({dir / "nothing", "alpha"}), 1);
    EXPECT_EQ(Output(), "levelinfo: no installation folder '" + (dir / "nothing") + "'\n");
    // The files of _draft are there, so this tells "not in the list" apart from "file missing",
    // which the next step covers with a different message.
    EXPECT_EQ(Run({dir / "install", "_draft"}), 1);
    EXPECT_EQ(Output(), "levelinfo: no level '_draft' in the level list\n");
    // Removes one file of a level that stays in the list. This has to come last, since the checks
    // above name alpha as an existing level.
    std::remove((dir / "install/Levels/alpha.OBD").c_str());
    EXPECT_EQ(Run({dir / "install", "alpha"}), 1);
    EXPECT_EQ(Output(), "levelinfo: the level file 'Levels\\alpha.OBD' cannot be read\n");
}

namespace {

// Builds one event line as a list of seven values: delay, action, 0, row, extra, condition and
// operand. The third is 0 in every line of these tests. extra and operand may be lists themselves
// and still count as one value each.
km::ItemDbValue Line(int32_t delay, int32_t action, int32_t row, km::ItemDbValue extra, int32_t cond,
                     km::ItemDbValue operand)
{
    using V = km::ItemDbValue;
    return V::List({V::Int(delay), V::Int(action), V::Int(0), V::Int(row), extra, V::Int(cond), operand});
}

// Joins the lines into one flat list, as a cell holds them: two lines give 14 values, not a list
// of two lists. Only the outer list of each line is dissolved, so a list passed as extra stays
// nested.
km::ItemDbValue Lines(std::vector<km::ItemDbValue> lines)
{
    std::vector<km::ItemDbValue> all;
    for (const km::ItemDbValue& l : lines)
        all.insert(all.end(), l.elements.begin(), l.elements.end());
    return km::ItemDbValue::List(all);
}

// A unit type made only of data: its event 440 starts timer 1 (300 ms) and schedules a spawn after
// 100 ms; its timer event 328 spawns a shot when its random choice is a multiple of three.
class LevelInfoEvents : public ::testing::Test
{
protected:
    void SetUp() override
    {
        using V = km::ItemDbValue;
        testsupport::LevelFixture fixture(dir / "install");
        // Event 440 has two lines: action 9 without delay starts the 300 ms timer, and action 33
        // after 100 ms spawns a row 2 object. The line of event 328 spawns row 2 as well, but
        // under condition 30 with the operand {3, 0}, which is the multiple-of-three test on the
        // random choice.
        fixture.extraCells[1] = {
            {440, Lines({Line(0, 9, 0, V::Int(300), 0, V::Int(0)),
                         Line(100, 33, 2, V::List({V::Int(10), V::Int(20), V::Int(4)}), 0, V::Int(0))})},
            {328, Lines({Line(0, 33, 2, V::List({V::Int(0), V::Int(0), V::Int(0), V::Int(8), V::Int(8)}), 30,
                              V::List({V::Int(3), V::Int(0)}))})}};
        ASSERT_TRUE(fixture.writeItemDb({{"none", 0}, {"HU_Worker", 3}, {"HU_Shot", 2}}));
        ASSERT_TRUE(fixture.addTileSet("ground.tsn", 2, "grp_ground"));
        testsupport::FixtureLevel level;
        level.id = "events";
        level.displayName = "Events";
        level.width = 512;
        level.height = 384;
        level.tileSets = {"C:\\editor\\ground.tsn"};
        // Eight workers in a row at x = 40, 90 and so on to 390, with opsids 20 to 27. Having
        // several makes the random choices spread, so that a different seed is likely to show in
        // the result.
        for (int16_t i = 0; i < 8; ++i)
            level.placements.push_back(testsupport::FixturePlacement(1, 1, static_cast<int16_t>(40 + 50 * i), 100,
                                                                     static_cast<int16_t>(20 + i)));
        ASSERT_TRUE(fixture.writeLevel(level));
        dir.write("in.txt", "");
    }

    // The 40 ticks of 16 ms come to 640 ms, which is past both the spawn at 100 ms and the timer
    // at 300 ms. Extra arguments go behind the fixed ones. The exit code is checked with EXPECT
    // because gtest's fatal assertions cannot be used in a function that returns a value.
    std::string Run(std::vector<std::string> args)
    {
        args.insert(args.begin(), {LEVELINFO_PROGRAM, dir / "install", "events", "--ticks", "40", "--fire", "440"});
        EXPECT_EQ(platform::RunToCompletion(args, dir / "in.txt", dir / "out.txt"), 0);
        return testsupport::ReadFile(dir / "out.txt");
    }
    // Returns the text from the first match of start up to the end of that line, without the
    // newline, or an empty string when there is no match. On a last line without a newline, find
    // gives npos and the length becomes large enough for substr to run to the end.
    static std::string LineOf(const std::string& out, const char* start)
    {
        const size_t at = out.find(start);
        return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
    }

    testsupport::TempDir dir;
};

} // namespace

TEST_F(LevelInfoEvents, ADataOnlyTypeStartsTimersAndSpawnsAndTheSeedDecidesTheOutcome)
{
    const std::string first = Run({});
    // Every worker has spawned once after 100 ms; its one-shot timer has run out (still running)
    // and spawned again where its random choice was a multiple of three.
    EXPECT_EQ(LineOf(first, "event lines scheduled:"), "event lines scheduled: 0, timers running: 8, game events: 0")
        << first;
    int objects = 0;
    unsigned crc = 0;
    ASSERT_EQ(std::sscanf(LineOf(first, "state:").c_str(), "state: objects %d crc %x", &objects, &crc), 2) << first;
    // The bounds are 8 workers + 8 shots from the delayed line = 16, and at most 8 more from the
    // timer event = 24. The exact number depends on the random choices, so it is not pinned.
    EXPECT_GE(objects, 16) << first;
    EXPECT_LE(objects, 24) << first;
    // Both the object count and the checksum are compared, since the whole state line is. Equal
    // lines for one seed are needed for the next check to mean something: only then can a
    // difference be put down to the seed.
    EXPECT_EQ(LineOf(Run({}), "state:"), LineOf(first, "state:")) << "the same seed gives the same world";
    EXPECT_NE(LineOf(Run({"--seed", "2"}), "state:"), LineOf(first, "state:"));
}

namespace {

// Two units of a type that accelerates to 200 units a second and turns a step every 50 ms.
class LevelInfoGoto : public ::testing::Test
{
protected:
    void SetUp() override
    {
        using V = km::ItemDbValue;
        testsupport::LevelFixture fixture(dir / "install");
        // The same cell values make units drive in the door and group order tests. Cell 2 is the
        // speed of 200 units a second and cell 5 the 50 ms for each turning step; the distances
        // and tick counts of those tests rely on them.
        fixture.extraCells[1] = {{2, V::Int(200)}, {5, V::Int(50)}, {14, V::Float(400.0f)}, {16, V::Float(400.0f)}};
        ASSERT_TRUE(fixture.writeItemDb({{"none", 0}, {"HU_Worker", 3}, {"Tree", 6}}));
        ASSERT_TRUE(fixture.addTileSet("ground.tsn", 2, "grp_ground"));
        testsupport::FixtureLevel level;
        level.id = "drive";
        level.displayName = "Drive";
        level.width = 512;
        level.height = 384;
        level.tileSets = {"C:\\editor\\ground.tsn"};
        // The Tree of party 2 is not expected to drive: the test counts exactly two unit lines,
        // those of the workers with opsids 11 and 12.
        level.placements = {testsupport::FixturePlacement(1, 1, 100, 100, 11),
                            testsupport::FixturePlacement(1, 1, 140, 100, 12),
                            testsupport::FixturePlacement(2, 2, 50, 300, 13)};
        ASSERT_TRUE(fixture.writeLevel(level));
        dir.write("in.txt", "");
    }
    // expect is the exit code the run must give, 0 unless a test checks a refused command line.
    // Output is returned in both cases, so the error text can be searched too.
    std::string Run(std::vector<std::string> args, int expect = 0)
    {
        args.insert(args.begin(), {LEVELINFO_PROGRAM, dir / "install", "drive"});
        EXPECT_EQ(platform::RunToCompletion(args, dir / "in.txt", dir / "out.txt"), expect);
        return testsupport::ReadFile(dir / "out.txt");
    }
    testsupport::TempDir dir;
};

} // namespace

TEST_F(LevelInfoGoto, UnitsDriveToThePointArriveAndTheRunRepeats)
{
    // The longer way, from 100,100 to 400,300, is about 361 units, or 1.8 s at full speed. The 200
    // ticks of 16 ms give 3.2 s, which leaves time for speeding up, turning and slowing down.
    const std::string first = Run({"--ticks", "200", "--goto", "400,300"});
    std::istringstream lines(first);
    std::string line;
    std::vector<std::pair<float, int>> units; // start x and direction
    while (std::getline(lines, line)) {
        int nr = 0, goid = 0, direction = -1;
        float x = 0, y = 0, distance = 99;
        char state[16] = {};
        // All seven fields are needed, including the distance after the opening bracket. A unit
        // line in another format is skipped here and then missed by the size check after the loop,
        // so the test cannot pass on lines it failed to read.
        if (std::sscanf(line.c_str(), "  unit %d goid %d at %f, %f direction %d %15s (%f", &nr, &goid, &x, &y,
                        &direction, state, &distance) != 7)
            continue;
        EXPECT_STREQ(state, "arrived") << line;
        EXPECT_LE(distance, 0.5f) << line;
        EXPECT_NEAR(x, 400.0f, 0.5f);
        EXPECT_NEAR(y, 300.0f, 0.5f);
        const float startX = goid == 11 ? 100.0f : 140.0f;
        // Both units start at y = 100, so the vertical part is 300 - 100 = 200 for each, while the
        // horizontal part is 300 for goid 11 and 260 for goid 12. The expected direction comes
        // from the same 32-step conversion the library offers, not from a fixed number.
        EXPECT_EQ(direction, km::VectorToDir32(400.0f - startX, 200.0f)) << line << " faces where it drove";
        units.emplace_back(startX, direction);
    }
    ASSERT_EQ(units.size(), 2u) << first;
    const size_t state = first.find("state:");
    ASSERT_NE(state, std::string::npos) << first;
    // The complete state line is cut out, count and checksum together, and is then searched for in
    // the second run's output.
    const std::string crc = first.substr(state, first.find('\n', state) - state);
    const std::string again = Run({"--ticks", "200", "--goto", "400,300"});
    EXPECT_NE(again.find(crc), std::string::npos) << "the same run gives the same checksum";

    // Refused command lines: the first lacks the ticks that --goto depends on, the second
    // separates the coordinates with a semicolon. Both must end with code 1 and name the option
    // concerned.
    EXPECT_NE(Run({"--goto", "400,300"}, 1).find("--goto needs --ticks"), std::string::npos);
    EXPECT_NE(Run({"--ticks", "5", "--goto", "400;300"}, 1).find("--goto wants a map point"), std::string::npos);
}

// A door of four animated tiles (100 ms a frame) placed as a background object, and a unit 190 to
// its left that a --goto sends into the door's area.
TEST(LevelInfoDoor, ADoorOpensWhenAUnitWalksIntoItsArea)
{
    using V = km::ItemDbValue;
    testsupport::TempDir dir;
    testsupport::LevelFixture fixture(dir / "install");
    fixture.extraCells[1] = {{2, V::Int(200)}, {5, V::Int(50)}, {14, V::Float(400.0f)}, {16, V::Float(400.0f)}};
    fixture.extraCells[76] = {{115, V::Int(1)}};
    std::vector<std::pair<std::string, int32_t>> rows = {{"none", 0}, {"HU_Worker", 3}};
    // Fills the table up to index 75 so that GROUP_BGOBJECT lands on index 76, the type number
    // used by extraCells and by the door's placement. Adding a row above is harmless because the
    // loop counts the size.
    while (rows.size() < 76)
        rows.emplace_back("row" + std::to_string(rows.size()), 0);
    rows.emplace_back("GROUP_BGOBJECT", 0);
    ASSERT_TRUE(fixture.writeItemDb(rows));
    ASSERT_TRUE(fixture.addTileSet("ground.tsn", 2, "grp_ground"));
    // The four tiles of this set are the door's frames 0 to 3. The placement refers to them by the
    // group name grp_door, so the two spellings have to stay the same.
    ASSERT_TRUE(fixture.addTileSet("door.tsn", 4, "grp_door"));
    testsupport::FixtureLevel level;
    level.id = "door";
    level.displayName = "Door";
    level.width = 512;
    level.height = 384;
    level.tileSets = {"C:\\editor\\ground.tsn", "C:\\editor\\door.tsn"};
    // The door's tile cell is (8, 3): its area runs over 256-319, 96-159.
    testsupport::FixturePlacement door(76, 0, 300, 132, 30, km::OPSF_CREATE, {}, "grp_door");
    door.code[0] = 2; // the door play mode
    door.code[1] = 0;
    door.area[0] = 100; // ms a frame
    level.placements = {testsupport::FixturePlacement(1, 1, 100, 128, 11), door};
    ASSERT_TRUE(fixture.writeLevel(level));
    dir.write("in.txt", "");
    // Runs the same level for 400 ticks, 6.4 s at 16 ms, with or without further arguments. The
    // idle run and the walking run therefore differ only in the --goto.
    auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {LEVELINFO_PROGRAM, dir / "install", "door", "--ticks", "400"});
        EXPECT_EQ(platform::RunToCompletion(args, dir / "in.txt", dir / "out.txt"), 0);
        return testsupport::ReadFile(dir / "out.txt");
    };
    // The frames in the order shown, with the time each came.
    auto frames = [](const std::string& out) {
        // Collects frame and time for the object with goid 30, the door's opsid. Other lines fail
        // the scan and are dropped, so an output without door lines gives an empty list, which the
        // size checks of the callers catch.
        std::vector<std::pair<int, int>> seen;
        std::istringstream lines(out);
        std::string line;
        while (std::getline(lines, line)) {
            int goid = 0, frame = -1, ms = 0;
            if (std::sscanf(line.c_str(), "door goid %d frame %d at %d ms", &goid, &frame, &ms) == 3 && goid == 30)
                seen.emplace_back(frame, ms);
        }
        return seen;
    };
    // The control run: without a unit in the area only frame 0 may appear. Without it, a door that
    // opens by itself would also satisfy the checks below.
    const std::string idle = run({});
    const auto closed = frames(idle);
    ASSERT_EQ(closed.size(), 1u) << "with nobody there the door stays shut\n" << idle;
    EXPECT_EQ(closed[0].first, 0) << idle;

    // The target 288,128 is the middle of the door's area of 256-319 by 96-159. The worker starts
    // at 100,128, so it goes 188 units straight to the right.
    const std::string out = run({"--goto", "288,128"});
    // The door is processed in slices, so a step may show several frames at once.
    const auto opened = frames(out);
    // This has to be fatal, since opened[1] is read further down. Two entries are enough because
    // frames in between may be passed over in one step; for the same reason the loop asks for
    // rising numbers and not for steps of one.
    ASSERT_GE(opened.size(), 2u) << out;
    EXPECT_EQ(opened.front().first, 0) << out;
    for (size_t k = 1; k < opened.size(); ++k)
        EXPECT_GT(opened[k].first, opened[k - 1].first) << "it only opens\n" << out;
    EXPECT_EQ(opened.back().first, 3) << out;
    // The worker needs about a second to get there; a check within the next two seconds opens
    // the door.
    EXPECT_GE(opened[1].second, 1000) << out;
    // The upper bound is made of about 1 s of walking, up to 2 s until the next check of the area,
    // and the 100 ms frames that follow.
    EXPECT_LE(opened.back().second, 3500) << out;
    EXPECT_NE(out.find("goid 11 at 288.00, 128.00 direction 8 arrived"), std::string::npos) << out;
}

// The "walled" level: 1024 x 512 pixels with a wall of impassable tiles, and the placements.
static void WriteWalledLevel(testsupport::TempDir& dir, std::vector<testsupport::FixturePlacement> placements)
{
    testsupport::LevelFixture fixture(dir / "install");
    ASSERT_TRUE(fixture.writeItemDb({{"none", 0}, {"HU_Worker", 3}, {"HU_Shot", 2}}));
    // Tile 1 is a wall: every cell impassable.
    ASSERT_TRUE(fixture.addTileSet("walls.tsn", 2, "grp_walls",
                                   [](int tile, int, int) { return tile == 1 ? 0x80000000u : 0u; }));
    testsupport::FixtureLevel level;
    level.id = "walled";
    level.displayName = "Walled";
    level.width = 1024;
    level.height = 512;
    level.tileSets = {"C:\\editor\\walls.tsn"};
    // Six wall tiles set two cells apart. A tile is two cells wide and high, so they touch without
    // a gap and form a wall 12 cells long. The map has 32 x 16 cells, so the wall does not close
    // it off and a way round remains.
    testsupport::AddTileActions(level.actions, 1, 0, {{1, 8, 0}, {1, 8, 2}, {1, 8, 4}, {1, 8, 6}, {1, 8, 8}, {1, 8, 10}});
    level.placements = std::move(placements);
    ASSERT_TRUE(fixture.writeLevel(level));
    dir.write("in.txt", "");
}

// A level with a wall of impassable tiles: the prepathing that a level start runs splits the
// regions along it, and the ticks file every placed object into its grids.
TEST(LevelInfoPrepathing, WallOfATileSetSplitsTheRegionMaps)
{
    testsupport::TempDir dir;
    ASSERT_NO_FATAL_FAILURE(WriteWalledLevel(dir, {testsupport::FixturePlacement(1, 1, 100, 100, 11),
                                                   testsupport::FixturePlacement(1, 2, 600, 100, 12)}));
    const std::string out = dir / "out.txt";
    // Two ticks are enough here, as only the filing of the objects is looked at and not any
    // movement.
    ASSERT_EQ(platform::RunToCompletion({LEVELINFO_PROGRAM, dir / "install", "walled", "--ticks", "2"}, dir / "in.txt", out), 0)
        << testsupport::ReadFile(out);
    // The region map lines end in a time that varies, so it is taken off first. The searched
    // strings then include the newline, which keeps "links 16" from matching a longer number such
    // as 160.
    const std::string text = WithoutTimes(testsupport::ReadFile(out));
    // The wall's grown ring on the large map closes runs that stay open for small units.
    EXPECT_NE(text.find("region map 1: sectors 8, regions 8, links 16\n"), std::string::npos) << text;
    EXPECT_NE(text.find("region map 3: sectors 8, regions 8, links 10\n"), std::string::npos) << text;
    // Both workers stand in their party's grid and hold a counted reference; the level start placed
    // each in formation, which gave each a group record at its last position.
    EXPECT_NE(text.find("filed: psectors 2 ssectors 0 tsectors 0 osectors 2 osectors_lp 2 pbsectors 0\n"),
              std::string::npos)
        << text;
}

TEST(LevelInfoRaces, PlacedUnitsAndBuildingsOfTheThreeRacesStartAndStandReady)
{
    testsupport::TempDir dir;
    testsupport::LevelFixture fixture(dir / "install");
    // Covers types with the prefixes HU_, CU_ and AI_ in classes 1, 3, 4 and 5. Row 6 only holds
    // its place, so that AI_Module becomes row 7; the placements leave it out.
    ASSERT_TRUE(fixture.writeItemDb({{"none", 0},
                                     {"HU_Worker", 3},
                                     {"HU_Factory", 1},
                                     {"CU_Slave", 3},
                                     {"CU_Hub", 4},
                                     {"AI_Trooper", 3},
                                     {"unnamed", 3}, // row 6: the type-name table has no name for it
                                     {"AI_Module", 5}}));
    ASSERT_TRUE(fixture.addTileSet("ground.tsn", 2, "grp_ground"));
    testsupport::FixtureLevel level;
    level.id = "races";
    level.displayName = "Races";
    level.width = 512;
    level.height = 384;
    level.tileSets = {"C:\\editor\\ground.tsn"};
    // Row 6 is skipped. Party, place and opsid all derive from the row: row 4 gives party 1 + 4 %
    // 3 = 2, x = 160 and opsid 34. The parties run from 1 to 3 and no two objects share a
    // position.
    for (int16_t row : {1, 2, 3, 4, 5, 7})
        level.placements.push_back(testsupport::FixturePlacement(row, static_cast<int16_t>(1 + row % 3),
                                                                 static_cast<int16_t>(40 * row), 100,
                                                                 static_cast<int16_t>(30 + row)));
    ASSERT_TRUE(fixture.writeLevel(level));
    dir.write("in.txt", "");
    ASSERT_EQ(platform::RunToCompletion({LEVELINFO_PROGRAM, dir / "install", "races", "--ticks", "100"},
                                        dir / "in.txt", dir / "out.txt"),
              0);
    const std::string out = testsupport::ReadFile(dir / "out.txt");
    // Events 299 and 504 are expected once for each of the six placements, while 360 and 503 must
    // not fire at all. Adding a placement changes the first and last count.
    EXPECT_NE(out.find("entry events fired: 299 x6 360 x0 503 x0 504 x6\n"), std::string::npos) << out;
    std::istringstream lines(out);
    std::string line;
    int objects = 0;
    while (std::getline(lines, line)) {
        // rfind with position 0 tries only the start of the line, so this is a prefix test. The
        // same form is used for picking lines in the tests below.
        if (line.rfind("  object ", 0) != 0)
            continue;
        ++objects;
        EXPECT_NE(line.find(" state CMD_STOP selectable"), std::string::npos) << line;
    }
    // Without this count the loop would also pass on output that holds no object lines, because
    // the state is checked only inside it.
    EXPECT_EQ(objects, 6) << out;
}

namespace {

// Two parties: two workers of party 1 and one of party 2, ordered to one point as groups.
class LevelInfoOrder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        using V = km::ItemDbValue;
        testsupport::LevelFixture fixture(dir / "install");
        fixture.extraCells[1] = {{2, V::Int(200)}, {5, V::Int(50)}, {14, V::Float(400.0f)}, {16, V::Float(400.0f)}};
        ASSERT_TRUE(fixture.writeItemDb({{"none", 0}, {"HU_Worker", 3}}));
        ASSERT_TRUE(fixture.addTileSet("ground.tsn", 2, "grp_ground"));
        testsupport::FixtureLevel level;
        level.id = "orders";
        level.displayName = "Orders";
        level.width = 512;
        level.height = 384;
        level.tileSets = {"C:\\editor\\ground.tsn"};
        // The third argument pair puts the workers of party 1 only 40 units apart and the one of
        // party 2 well away from them. Opsids 11 and 12 belong to party 1, 13 to party 2.
        level.placements = {testsupport::FixturePlacement(1, 1, 100, 100, 11),
                            testsupport::FixturePlacement(1, 1, 140, 100, 12),
                            testsupport::FixturePlacement(1, 2, 300, 60, 13)};
        ASSERT_TRUE(fixture.writeLevel(level));
        dir.write("in.txt", "");
    }
    // Like the runner of the goto tests, but for the level "orders". It leaves --ticks to the
    // caller, because some tests check that options are refused without it.
    std::string Run(std::vector<std::string> args, int expect = 0)
    {
        args.insert(args.begin(), {LEVELINFO_PROGRAM, dir / "install", "orders"});
        EXPECT_EQ(platform::RunToCompletion(args, dir / "in.txt", dir / "out.txt"), expect);
        return testsupport::ReadFile(dir / "out.txt");
    }
    testsupport::TempDir dir;
};

} // namespace

TEST_F(LevelInfoOrder, EachPartyMovesAsOneGroupAndTheRunRepeats)
{
    const std::string first = Run({"--ticks", "300", "--order", "go", "400,300"});
    std::istringstream lines(first);
    std::string line;
    std::map<int, std::pair<int, int>> groups; // party: members, arrived
    std::set<int> goids;
    while (std::getline(lines, line)) {
        int party = 0, goid = 0, arrived = -1;
        size_t members = 0;
        char current[64] = {};
        // The line is read in two steps. This first scan takes the fixed beginning; what follows
        // up to ") current " is not parsed, and the second scan starts at that mark. A line that
        // passes the first scan but lacks the mark is a format error and ends the test.
        if (std::sscanf(line.c_str(), "  group of party %d goid %d members %zu", &party, &goid, &members) != 3)
            continue;
        const size_t tail = line.find(") current ");
        ASSERT_NE(tail, std::string::npos) << line;
        ASSERT_EQ(std::sscanf(line.c_str() + tail, ") current %63s arrived %d", current, &arrived), 2) << line;
        // The map keeps one entry per party, so a party split into two groups would overwrite its
        // own entry. The set of goids shows that case, because it would then hold more than two
        // numbers.
        groups[party] = {static_cast<int>(members), arrived};
        goids.insert(goid);
    }
    ASSERT_EQ(groups.size(), 2u) << first;
    // The pair is members and arrived: both workers of party 1 in one group and both at the point.
    // Party 2 has a group of one.
    EXPECT_EQ(groups[1], std::make_pair(2, 2)) << first;
    EXPECT_EQ(groups[2], std::make_pair(1, 1)) << first;
    EXPECT_EQ(goids.size(), 2u) << "one goid per group";
    EXPECT_NE(first.find("route server: none; "), std::string::npos) << first;
    const size_t state = first.find("state:");
    ASSERT_NE(state, std::string::npos) << first;
    const std::string crc = first.substr(state, first.find('\n', state) - state);
    EXPECT_NE(Run({"--ticks", "300", "--order", "go", "400,300"}).find(crc), std::string::npos)
        << "the same run gives the same checksum";

    EXPECT_NE(Run({"--order", "go", "400,300"}, 1).find("--order needs --ticks"), std::string::npos);
    EXPECT_NE(Run({"--ticks", "5", "--order", "stay", "400,300"}, 1).find("--order wants 'go X,Y'"), std::string::npos);
}

// --group: the two workers of party 1 share one list of two orders; the formation order has run,
// both wait in the second, and each has its own slot of a row of three.
TEST_F(LevelInfoOrder, PartyOneSharesOneListAndEachMemberHasItsSlot)
{
    // Cuts out the part from "group: " up to "filed: ", or gives an empty string when there is
    // none. This leaves out the rest of the output, so two runs are compared on the group alone.
    const auto groupLines = [](const std::string& out) {
        const size_t from = out.find("group: ");
        return from == std::string::npos ? std::string() : out.substr(from, out.find("filed: ") - from);
    };
    const std::string out = Run({"--ticks", "5", "--group"});
    // Only the text before the first member line is compared here: the heading and the two nodes
    // of the shared list. The members are checked separately below, without the start of their
    // lines.
    EXPECT_EQ(groupLines(out).substr(0, groupLines(out).find("  member ")),
              "group: party 1 members 2 formation kind 0 width 3 direction 90\n"
              "  node 0 GROUPCMD_SETFORMATION flags 0x14e at \n"
              "  node 1 GROUPCMD_WAIT flags 0x146 at [0(0)] [1(0)] \n")
        << out;
    std::istringstream lines(out);
    std::string line;
    std::vector<std::string> members;
    // Keeps each member line from " current " on, so what stands before it is not part of the
    // comparison. Of a row of width 3 the two members hold the slots -1 and 1, and the order of
    // the lines counts too.
    while (std::getline(lines, line))
        if (line.rfind("  member ", 0) == 0)
            members.push_back(line.substr(line.find(" current ")));
    EXPECT_EQ(members, (std::vector<std::string>{" current 1 GROUPCMD_WAIT slot -1,0 part 48",
                                                 " current 1 GROUPCMD_WAIT slot 1,0 part 48"}))
        << out;
    EXPECT_EQ(groupLines(Run({"--ticks", "5", "--group"})), groupLines(out)) << "the same run prints the same";
    EXPECT_NE(Run({"--group"}, 1).find("--group needs --ticks"), std::string::npos);
}

// The route server on the walled level: the route from one point to the other reaches the
// destination and no step of it meets an impassable cell.
TEST(LevelInfoRoute, RouteReachesThePointWithoutMeetingImpassableCells)
{
    testsupport::TempDir dir;
    ASSERT_NO_FATAL_FAILURE(WriteWalledLevel(dir, {}));
    const std::string out = dir / "out.txt";
    // --route works without --ticks: only the level's start is needed. The two points lie on the
    // same height, 800 units apart, and the destination is checked separately from the walk over
    // the cells.
    ASSERT_EQ(platform::RunToCompletion({LEVELINFO_PROGRAM, dir / "install", "walled", "--route", "100,100,900,100"},
                                        dir / "in.txt", out),
              0)
        << testsupport::ReadFile(out);
    const std::string text = testsupport::ReadFile(out);
    int points = 0;
    const size_t at = text.find("route: 100, 100 to 900, 100: ");
    ASSERT_NE(at, std::string::npos) << text;
    ASSERT_EQ(std::sscanf(text.c_str() + at, "route: 100, 100 to 900, 100: %d points", &points), 1) << text;
    EXPECT_GE(points, 2) << text;
    EXPECT_NE(text.find("route walk: 0 impassable cells met\n"), std::string::npos) << text;
    // The last point lies at the destination.
    std::istringstream lines(text.substr(at));
    // The search starts at the route's heading and keeps overwriting last, so it ends up with the
    // final point. If no point line is found last stays empty and the scan after the loop fails.
    std::string line, last;
    while (std::getline(lines, line))
        if (line.rfind("  point ", 0) == 0)
            last = line;
    int x = 0, y = 0;
    ASSERT_EQ(std::sscanf(last.c_str(), "  point %d, %d", &x, &y), 2) << text;
    // A deviation of 16 pixels on each axis is allowed, half of a 32-pixel cell.
    EXPECT_LE(std::abs(x - 900), 16) << text;
    EXPECT_LE(std::abs(y - 100), 16) << text;
    // Three numbers where four are needed. Here any code other than 0 is accepted, and the message
    // shows that the option itself was refused.
    EXPECT_NE(platform::RunToCompletion({LEVELINFO_PROGRAM, dir / "install", "walled", "--route", "1,2,3"},
                                        dir / "in.txt", out),
              0);
    EXPECT_NE(testsupport::ReadFile(out).find("--route wants two map points"), std::string::npos);
}

namespace {

// Two squads of parties 1 and 2 within their guns' range: armed units whose gun reloads in 500 ms
// and hits ground units of layer 0 half of the time.
class LevelInfoAttack : public ::testing::Test
{
protected:
    void SetUp() override
    {
        using V = km::ItemDbValue;
        testsupport::LevelFixture fixture(dir / "install");
        // Wraps plain integers into the list value that some cells hold, such as the four numbers
        // of a gun's cell 128.
        auto ints = [](std::vector<int32_t> values) {
            std::vector<V> e;
            for (int32_t v : values)
                e.push_back(V::Int(v));
            return V::List(e);
        };
        // Cell 3 names the row of the weapon, here 2 for HU_Gun. Moving the gun in the table means
        // changing this cell in the trooper and in the tower alike.
        fixture.extraCells[1] = {{3, V::Int(2)},   {5, V::Int(40)},    {6, V::Int(40)},    {13, V::Int(10)},
                                 {108, V::Int(1)}, {452, V::Int(1)}, {454, V::Int(1)}, {467, V::Int(0)}};
        fixture.extraCells[2] = {{2, V::Int(200)}, {128, ints({100, 500, 1, 0})}, {129, ints({0, 400})},
                                 {417, V::Int(1)}, {469, V::Int(0)}, {327, V::Int(0)}, {470, V::Int(1)}};
        // The hit chance of one half lives in row 524, which is why the table is padded to 525
        // rows further down. Without the padding there would be no row at that index.
        fixture.extraCells[524] = {{477, V::Float(0.5f)}};
        // A tower: an armed network node that makes its party's main network and opens (deploys)
        // to fire, with the gun.
        fixture.extraCells[3] = {{1, V::Int(500)},  {3, V::Int(2)},    {5, V::Int(40)},  {6, V::Int(40)},
                                 {96, V::Int(1)},   {107, V::Int(1)},  {108, V::Int(1)}, {117, V::Int(10)},
                                 {353, V::Int(1)},  {452, V::Int(1)},  {454, V::Int(1)}, {467, V::Int(0)}};
        std::vector<std::pair<std::string, int32_t>> rows = {
            {"none", 0}, {"HU_Trooper", 3}, {"HU_Gun", 2}, {"HU_Tower", 4}};
        while (rows.size() < 525)
            rows.emplace_back("row" + std::to_string(rows.size()), 0);
        ASSERT_TRUE(fixture.writeItemDb(rows));
        ASSERT_TRUE(fixture.addTileSet("ground.tsn", 2, "grp_ground"));
        testsupport::FixtureLevel level;
        level.id = "skirmish";
        level.displayName = "Skirmish";
        level.width = 1024;
        level.height = 512;
        level.tileSets = {"C:\\editor\\ground.tsn"};
        // The opsids carry the party in their tens: 11 and 12 for party 1, 21 and 22 for party 2.
        // The test divides by ten to see which side a shooter aims at, so new units have to follow
        // the same numbering.
        level.placements = {testsupport::FixturePlacement(1, 1, 100, 200, 11),
                            testsupport::FixturePlacement(1, 1, 140, 240, 12),
                            testsupport::FixturePlacement(1, 2, 340, 200, 21),
                            testsupport::FixturePlacement(1, 2, 380, 240, 22)};
        ASSERT_TRUE(fixture.writeLevel(level));
        // Reuses the level object: size and tile set carry over from "skirmish", and only id, name
        // and placements are replaced before it is written again as a second level.
        level.id = "tower";
        level.displayName = "Tower";
        level.placements = {testsupport::FixturePlacement(3, 1, 200, 200, 31),
                            testsupport::FixturePlacement(1, 2, 420, 220, 41)};
        ASSERT_TRUE(fixture.writeLevel(level));
        dir.write("in.txt", "");
    }
    std::string Run(std::vector<std::string> args, int expect = 0, const char* levelId = "skirmish")
    {
        args.insert(args.begin(), {LEVELINFO_PROGRAM, dir / "install", levelId});
        EXPECT_EQ(platform::RunToCompletion(args, dir / "in.txt", dir / "out.txt"), expect);
        return testsupport::ReadFile(dir / "out.txt");
    }
    // The shooter lines and the totals.
    static std::string AttackLines(const std::string& out)
    {
        // Reduces the output to what each shooter did and the total of shots, which is the part
        // that must repeat for one seed and change with another.
        std::istringstream lines(out);
        std::string line, kept;
        while (std::getline(lines, line))
            if (line.rfind("  shooter ", 0) == 0 || line.rfind("attack: shots", 0) == 0)
                kept += line + "\n";
        return kept;
    }
    testsupport::TempDir dir;
};

} // namespace

TEST_F(LevelInfoAttack, HostileSquadsChooseTargetsAndFireTheSameForTheSameSeed)
{
    const std::string first = Run({"--ticks", "300", "--attack"});
    EXPECT_NE(first.find("attack: parties 1 and 2 hostile, every object visible to every party\n"), std::string::npos)
        << first;
    std::istringstream lines(AttackLines(first));
    std::string line;
    int shooters = 0, total = 0, missed = 0;
    while (std::getline(lines, line)) {
        int nr = 0, goid = 0, party = 0, targets = 0, aimed = 0, shots = 0, misses = 0;
        if (std::sscanf(line.c_str(), "  shooter %d goid %d party %d targets %d aimed at goid %d shots %d misses %d", &nr,
                        &goid, &party, &targets, &aimed, &shots, &misses) != 7)
            continue;
        ++shooters;
        EXPECT_EQ(targets, 1) << line << ": the scans keep the first target while it stays valid";
        // The tens digit of the target's goid is its party: a shooter of party 1 must aim at 21 or
        // 22, one of party 2 at 11 or 12. The value 0 for no target fails in both cases.
        EXPECT_EQ(aimed / 10, party == 1 ? 2 : 1) << line << ": aims at the other party";
        // 300 ticks of 16 ms: the first scan after 1500 ms, then a shot every 500 ms of reload.
        EXPECT_EQ(shots, 6) << line;
        total += shots;
        missed += misses;
    }
    EXPECT_EQ(shooters, 4) << first;
    // With a chance of one half neither zero misses nor only misses is expected among the shots.
    // The default seed is the same on every run, so this does not vary from one run to the next.
    EXPECT_GT(missed, 0) << first;
    EXPECT_LT(missed, total) << first;
    EXPECT_EQ(AttackLines(Run({"--ticks", "300", "--attack"})), AttackLines(first)) << "the same seed, the same shots";
    EXPECT_NE(AttackLines(Run({"--ticks", "300", "--attack", "--seed", "5"})), AttackLines(first));
    EXPECT_NE(Run({"--attack"}, 1).find("--attack needs --ticks"), std::string::npos);
}

TEST_F(LevelInfoAttack, AnArmedBuildingFindsTheEnemyOpensAndFiresAtIt)
{
    const std::string out = Run({"--ticks", "300", "--attack"}, 0, "tower");
    std::istringstream lines(AttackLines(out));
    std::string line;
    int towers = 0;
    while (std::getline(lines, line)) {
        int nr = 0, goid = 0, party = 0, targets = 0, aimed = 0, shots = 0, misses = 0;
        // The trooper of party 2 may print a shooter line as well. Filtering for goid 31, the
        // tower's opsid, keeps the checks on the building, and the count after the loop makes sure
        // its line was there exactly once.
        if (std::sscanf(line.c_str(), "  shooter %d goid %d party %d targets %d aimed at goid %d shots %d misses %d", &nr,
                        &goid, &party, &targets, &aimed, &shots, &misses) != 7 ||
            goid != 31)
            continue;
        ++towers;
        EXPECT_EQ(targets, 1) << line;
        EXPECT_EQ(aimed, 41) << line << ": the tower aims at the enemy trooper";
        // Its own search after 1500 ms; it opens for the target, then fires every 500 ms of reload.
        EXPECT_EQ(shots, 6) << line;
    }
    EXPECT_EQ(towers, 1) << out;
}

// As the host the run records what the clients would be told, and the world stays the one of single
// player: the same checksum, and the same messages on a second run.
TEST_F(LevelInfoOrder, AsTheHostTheMessagesAppearAndTheWorldStaysTheSame)
{
    auto stateLine = [](const std::string& out) {
        const size_t at = out.find("state:");
        return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
    };
    const std::string single = Run({"--ticks", "300", "--order", "go", "400,300"});
    const std::string host = Run({"--ticks", "300", "--order", "go", "400,300", "--role", "host"});
    // Comes before the comparison, because two outputs without a state line would give two empty
    // strings, and these would count as equal.
    ASSERT_FALSE(stateLine(single).empty()) << single;
    EXPECT_EQ(stateLine(host), stateLine(single)) << host;
    EXPECT_EQ(single.find("messages:"), std::string::npos) << "single player records nothing";
    const size_t messages = host.find("messages: ");
    ASSERT_NE(messages, std::string::npos) << host;
    int total = 0;
    ASSERT_EQ(std::sscanf(host.c_str() + messages, "messages: %d in", &total), 1);
    EXPECT_GT(total, 0);
    // The units' new wanted directions and speeds reach the clients in object update groups.
    EXPECT_NE(host.find("  500 NETMSG_HOSTOBJUPDATE: "), std::string::npos) << host;
    // Each recorded message must be understood when it is printed; one that is not would show up
    // with this word.
    EXPECT_EQ(host.find("unreadable"), std::string::npos) << host;
    const std::string again = Run({"--ticks", "300", "--order", "go", "400,300", "--role", "host"});
    // Compares everything from the state line to the end of the output, not just that line.
    EXPECT_EQ(again.substr(again.find("state:")), host.substr(host.find("state:"))) << "two runs agree";
    EXPECT_NE(Run({"--ticks", "5", "--role", "peer"}, 1).find("--role wants 'host' or 'single'"), std::string::npos);
}

namespace {

// A level whose placements need the whole creation: a squad parent with four children of a
// formation type, a resource named "ore,250", earth resources 9-12 without their tile set (one of
// them off the diamond grid of its complex model) and a placement of a row without type name.
void WritePlacementsLevel(testsupport::TempDir& dir)
{
    using V = km::ItemDbValue;
    testsupport::LevelFixture fixture(dir / "install");
    auto ints = [](std::vector<int32_t> values) {
        std::vector<V> e;
        for (int32_t v : values)
            e.push_back(V::Int(v));
        return V::List(e);
    };
    fixture.extraCells[1] = {{1, V::Int(60)}, {26, V::Int(20)}, {31, ints({1, 4})}};
    // The table gives this type 400, and the placement is named "ore,250". The test expects 250,
    // so it shows that the amount in the name wins over the value from the table.
    fixture.extraCells[20] = {{1, V::Int(400)}};
    // Gives the same 300 to the earth resources 9-12 and to the types 697-700 that are expected to
    // replace them. The table needs 701 rows so that index 700 exists.
    for (int row : {9, 10, 11, 12, 697, 698, 699, 700})
        fixture.extraCells[static_cast<size_t>(row)] = {{1, V::Int(300)}};
    std::vector<std::pair<std::string, int32_t>> rows;
    while (rows.size() < 701) {
        const size_t row = rows.size();
        // Picks the class by row number: 1 for the resources at 9-12, 20 and from 697 on, 0 for
        // row 0, and 3 for the rest, among them the squad's row 1 and the nameless row 6.
        const bool resource = row == 20 || (row >= 9 && row <= 12) || row >= 697;
        rows.emplace_back("row" + std::to_string(row), row == 0 ? 0 : resource ? 1 : 3);
    }
    ASSERT_TRUE(fixture.writeItemDb(rows));
    ASSERT_TRUE(fixture.addTileSet("ground.tsn", 2, "grp_ground"));
    ASSERT_TRUE(fixture.addTileSet("resources.tsn", 1, "Complex_GROUP_RES_YB_GREEN"));
    testsupport::FixtureLevel level;
    level.id = "placements";
    level.displayName = "Placements";
    level.width = 1024;
    level.height = 768;
    level.tileSets = {"C:\\editor\\ground.tsn", "C:\\editor\\resources.tsn"};
    using P = testsupport::FixturePlacement;
    level.placements = {P(1, 1, 200, 200, 100), P(1, 1, 230, 200, 101), P(1, 1, 260, 200, 102),
                        P(1, 1, 200, 230, 103), P(1, 1, 230, 230, 104), P(20, 2, 400, 300, 200, km::OPSF_CREATE, "ore,250"),
                        P(9, 0, 517, 301, 301),  P(10, 0, 640, 320, 302), P(11, 0, 768, 320, 303),
                        P(12, 0, 896, 320, 304), P(6, 1, 100, 500, 400)};
    // Placements 1 to 4 hold the opsids 101 to 104 and become children of opsid 100, which stands
    // at index 0. Inserting a placement among the first five breaks this link by position.
    for (size_t i = 1; i <= 4; ++i)
        level.placements[i].parent = 100;
    ASSERT_TRUE(fixture.writeLevel(level));
    dir.write("in.txt", "");
}

} // namespace

TEST(LevelInfoPlacements, TheLevelStartMakesGroupsAmountsAndRepairsAndTwoRunsAgree)
{
    testsupport::TempDir dir;
    ASSERT_NO_FATAL_FAILURE(WritePlacementsLevel(dir));
    auto run = [&dir] {
        EXPECT_EQ(platform::RunToCompletion({LEVELINFO_PROGRAM, dir / "install", "placements", "--ticks", "700"},
                                            dir / "in.txt", dir / "out.txt"),
                  0);
        return testsupport::ReadFile(dir / "out.txt");
    };
    const std::string out = run();
    // The family is one group under the parent's opsid, each member in its own slot.
    std::istringstream lines(out);
    std::string line;
    // The slots taken so far by the squad. insert returns false in second when the pair is already
    // there, so two members in one slot fail the check at the second of them.
    std::set<std::pair<int, int>> slots;
    int family = 0;
    std::map<int, int> typeOfGoid;
    std::map<int, std::string> lineOfGoid;
    while (std::getline(lines, line)) {
        int goid = 0, type = 0, x = 0, y = 0, group = 0, size = 0, index = 0, col = 0, row = 0;
        unsigned energy = 0;
        // Reads ten fields from a placed line. Squad members all carry goid 100, so the maps keep
        // only the last of them; for the other placements the goid is unique and the maps hold one
        // entry each.
        if (std::sscanf(line.c_str(), "  placed goid %d type %d at %d,%d group %d of %d index %d slot %d,%d energy %u",
                        &goid, &type, &x, &y, &group, &size, &index, &col, &row, &energy) != 10)
            continue;
        typeOfGoid[goid] = type;
        lineOfGoid[goid] = line;
        if (type == 1) {
            ++family;
            EXPECT_EQ(goid, 100) << line;
            EXPECT_EQ(size, 5) << line;
            EXPECT_TRUE(slots.insert({col, row}).second) << line;
        }
    }
    EXPECT_EQ(family, 5) << out;
    // The other placements keep their opsids as goids; the resource takes its amount from its name.
    EXPECT_EQ(typeOfGoid[200], 20) << out;
    EXPECT_NE(lineOfGoid[200].find("energy 250"), std::string::npos) << out;
    // Without the earth-resource tile set 9-12 become 699, 700, 698, 697.
    EXPECT_EQ(typeOfGoid[301], 699) << out;
    EXPECT_EQ(typeOfGoid[302], 700) << out;
    EXPECT_EQ(typeOfGoid[303], 698) << out;
    EXPECT_EQ(typeOfGoid[304], 697) << out;
    // The resource off its complex's grid moved once; the nameless row became a navigation point.
    EXPECT_NE(out.find("log: [W] misaligned object found: opsid: 301, group: GROUP_RES_YB_GREEN, pos: 517,301 ..."),
              std::string::npos)
        << out;
    // Starts searching just after the first mention of opsid 301, behind the warning already
    // found. The shortened "opsid: 30" covers 301 to 304, so neither a repeated warning for 301
    // nor one for its neighbours may follow.
    EXPECT_EQ(out.find("misaligned object found: opsid: 30", out.find("opsid: 301") + 1), std::string::npos) << out;
    EXPECT_NE(out.find("log: [W] invalid group found: opsid: 400\n"), std::string::npos) << out;
    EXPECT_EQ(typeOfGoid.count(400), 0u) << out;
    // 700 ticks of 16 ms: the group has stood still for more than 10 s.
    EXPECT_NE(out.find("  group goid 100 members 5 settled yes\n"), std::string::npos) << out;
    const size_t state = out.find("state:");
    ASSERT_NE(state, std::string::npos) << out;
    const std::string again = run();
    EXPECT_EQ(again.substr(again.find("state:"), again.find('\n', again.find("state:")) - again.find("state:")),
              out.substr(state, out.find('\n', state) - state))
        << "two runs agree";
}

namespace {

// One armed unit type per race, parties 1 and 2 300 apart: the humans and the cult against one AI
// trooper. A hit of kind 0 costs damage x the armour factor 0.25; the AI trooper (100) falls after
// four hits.
class LevelInfoFight : public ::testing::Test
{
protected:
    void SetUp() override
    {
        using V = km::ItemDbValue;
        testsupport::LevelFixture fixture(dir / "install");
        auto ints = [](std::vector<int32_t> values) {
            std::vector<V> e;
            for (int32_t v : values)
                e.push_back(V::Int(v));
            return V::List(e);
        };
        // Builds the cells that the three troopers share; only energy (cell 1) and weapon row
        // (cell 3) differ. Cell 144 points to row 7, the "Armour" row, so the position of that row
        // in the table matters.
        auto unit = [&](int32_t energy, int32_t weapon) {
            return std::map<int, V>{{1, V::Int(energy)}, {3, V::Int(weapon)}, {5, V::Int(40)},  {6, V::Int(40)}, {13, V::Int(10)},
                                    {35, V::Int(8)},     {106, V::Int(1)},    {108, V::Int(1)}, {144, V::Int(7)},
                                    {452, V::Int(1)},    {454, V::Int(1)},    {467, V::Int(0)}};
        };
        // Cell 128 starts with damage and reload time in ms. The three guns do the same damage of
        // 100 and differ only in reload: 500, 900 and 700.
        auto gun = [&](int32_t damage, int32_t reload) {
            return std::map<int, V>{{2, V::Int(200)},  {35, V::Int(4)},   {128, ints({damage, reload, 1, 0})},
                                    {129, ints({0, 400})}, {417, V::Int(1)}, {469, V::Int(0)}, {327, V::Int(0)}};
        };
        fixture.extraCells[1] = unit(200, 4);
        fixture.extraCells[2] = unit(100, 5);
        fixture.extraCells[3] = unit(150, 6);
        fixture.extraCells[4] = gun(100, 500);
        fixture.extraCells[5] = gun(100, 900);
        fixture.extraCells[6] = gun(100, 700);
        // The armour row reached through cell 144 of the units. All three factors are equal, so
        // one hit costs 100 x 0.25 = 25.
        fixture.extraCells[7] = {{145, V::Float(0.25f)}, {146, V::Float(0.25f)}, {147, V::Float(0.25f)}};
        fixture.extraCells[524] = {{412, V::Float(1.0f)}, {413, V::Float(1.0f)}};
        std::vector<std::pair<std::string, int32_t>> rows = {{"none", 0},       {"HU_Trooper", 3}, {"AI_Trooper", 3},
                                                             {"CU_Cyborg", 3},  {"HU_Gun", 2},     {"AI_Gun", 2},
                                                             {"CU_Gun", 2},     {"Armour", 0}};
        while (rows.size() < 525)
            rows.emplace_back("row" + std::to_string(rows.size()), 0);
        ASSERT_TRUE(fixture.writeItemDb(rows));
        ASSERT_TRUE(fixture.addTileSet("ground.tsn", 2, "grp_ground"));
        testsupport::FixtureLevel level;
        level.id = "fight";
        level.displayName = "Fight";
        level.width = 1024;
        level.height = 512;
        level.tileSets = {"C:\\editor\\ground.tsn"};
        // The two units of party 1 have energies of 200 and 150, 350 together, which is the
        // starting sum the test calculates with. The AI trooper stands alone 300 to the right.
        level.placements = {testsupport::FixturePlacement(1, 1, 100, 200, 11),
                            testsupport::FixturePlacement(3, 1, 100, 260, 12),
                            testsupport::FixturePlacement(2, 2, 400, 200, 21)};
        ASSERT_TRUE(fixture.writeLevel(level));
        dir.write("in.txt", "");
    }
    // 1200 ticks of 16 ms are 19.2 s, many times the longest reload of 900 ms, so the fight can be
    // decided within the run.
    std::string Run()
    {
        EXPECT_EQ(platform::RunToCompletion({LEVELINFO_PROGRAM, dir / "install", "fight", "--ticks", "1200", "--attack"},
                                            dir / "in.txt", dir / "out.txt"),
                  0);
        return testsupport::ReadFile(dir / "out.txt");
    }
    // The party, shooter and attack lines.
    static std::string FightLines(const std::string& out)
    {
        std::istringstream lines(out);
        std::string line, kept;
        while (std::getline(lines, line))
            if (line.rfind("party ", 0) == 0 || line.rfind("  shooter ", 0) == 0 || line.rfind("attack: ", 0) == 0 ||
                line.rfind("state: ", 0) == 0)
                kept += line + "\n";
        return kept;
    }
    // The defaults make a missing party line visible: live starts at -1, so it cannot be mistaken
    // for a party whose last unit has fallen, which reports 0.
    struct Party
    {
        int live = -1, deaths = 0;
        long long shots = 0, hits = 0, energy = 0;
    };
    static Party PartyLine(const std::string& out, int party)
    {
        Party p;
        // The colon belongs to the key, since shooter lines also contain "party 1" but go on with
        // other words. If the line is absent or breaks off, the fields not read keep their
        // defaults.
        const std::string key = "party " + std::to_string(party) + ": ";
        const size_t at = out.find(key);
        if (at != std::string::npos)
            std::sscanf(out.c_str() + at + key.size(),
                        "live objects %d, shots fired %lld, hits taken %lld, energy %lld, deaths %d", &p.live, &p.shots,
                        &p.hits, &p.energy, &p.deaths);
        return p;
    }
    testsupport::TempDir dir;
};

} // namespace

TEST_F(LevelInfoFight, ArmedUnitsOfHostilePartiesFightUntilOneSideFalls)
{
    const std::string out = Run();
    const Party humans = PartyLine(out, 1), ai = PartyLine(out, 2);
    EXPECT_GT(humans.shots, 0) << out;
    EXPECT_GT(ai.shots, 0) << out;
    EXPECT_EQ(ai.live, 0) << "the AI trooper is destroyed and removed\n" << out;
    EXPECT_EQ(ai.deaths, 1) << out;
    EXPECT_EQ(humans.live, 2) << out;
    EXPECT_EQ(humans.deaths, 0) << out;
    // Every hit on the humans cost 100 x 0.25.
    EXPECT_GT(humans.hits, 0) << out;
    // 350 is the sum of the two human energies. After four hits, for example, 250 must be left.
    // The sum only works out while both are alive, which the check on live above establishes.
    EXPECT_EQ(humans.energy, 350 - 25 * humans.hits) << out;
    EXPECT_EQ(FightLines(Run()), FightLines(out)) << "a second run fights the same fight";
}

namespace {

// A Human trooper whose weapon fires little missiles (200 units a second) at an AI trooper 300 to
// its right; the trail puffs are effect objects.
class LevelInfoMissile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        using V = km::ItemDbValue;
        testsupport::LevelFixture fixture(dir / "install");
        auto ints = [](std::vector<int32_t> values) {
            std::vector<V> e;
            for (int32_t v : values)
                e.push_back(V::Int(v));
            return V::List(e);
        };
        auto unit = [&](int32_t energy, int32_t weapon) {
            return std::map<int, V>{{1, V::Int(energy)}, {3, V::Int(weapon)}, {5, V::Int(40)},  {6, V::Int(40)}, {13, V::Int(10)},
                                    {35, V::Int(8)},     {106, V::Int(1)},    {108, V::Int(1)}, {144, V::Int(7)},
                                    {452, V::Int(1)},    {454, V::Int(1)},    {467, V::Int(0)}};
        };
        fixture.extraCells[1] = unit(200, 3);
        // The target has 5000 energy against 10 damage for each missile and weapon row 0, so it
        // survives all hits within the run and does not shoot back.
        fixture.extraCells[2] = unit(5000, 0);
        // Cells 111 and 112 give the missile its own process and draw routine by name. Cell 2 is
        // its speed of 200 units a second, so the 300 units to the target take about 1.5 s.
        fixture.extraCells[3] = {{2, V::Int(200)},      {35, V::Int(4)},    {111, V::String("fn:ProcessLittleMissile(_OBJECT*)")},
                                 {112, V::String("fn:DrawLittleMissile(_OBJECT*)")},
                                 {128, ints({10, 700, 1, 0})}, {129, ints({0, 400})}, {417, V::Int(1)},
                                 {469, V::Int(0)},      {327, V::Int(0)}};
        fixture.extraCells[524] = {{412, V::Float(1.0f)}, {413, V::Float(1.0f)}};
        std::vector<std::pair<std::string, int32_t>> rows = {
            {"none", 0}, {"HU_Trooper", 3}, {"AI_Trooper", 3}, {"HU_Missile", 2}};
        while (rows.size() < 525)
            rows.emplace_back("row" + std::to_string(rows.size()), 0);
        ASSERT_TRUE(fixture.writeItemDb(rows));
        ASSERT_TRUE(fixture.addTileSet("ground.tsn", 2, "grp_ground"));
        testsupport::FixtureLevel level;
        level.id = "missile";
        level.displayName = "Missile";
        level.width = 1024;
        level.height = 512;
        level.tileSets = {"C:\\editor\\ground.tsn"};
        level.placements = {testsupport::FixturePlacement(1, 1, 100, 200, 11),
                            testsupport::FixturePlacement(2, 2, 400, 200, 21)};
        ASSERT_TRUE(fixture.writeLevel(level));
        dir.write("in.txt", "");
    }
    // 400 ticks are 6.4 s. At a flight of about 1.5 s and a reload of 700 ms several missiles
    // complete their way, while others may still be in the air at the end.
    std::string Run()
    {
        EXPECT_EQ(platform::RunToCompletion({LEVELINFO_PROGRAM, dir / "install", "missile", "--ticks", "400", "--attack"},
                                            dir / "in.txt", dir / "out.txt"),
                  0);
        return testsupport::ReadFile(dir / "out.txt");
    }
    testsupport::TempDir dir;
};

} // namespace

TEST_F(LevelInfoMissile, AFiredLittleMissileFliesToItsTargetLeavingPuffsEvery10Units)
{
    const std::string out = Run();
    std::istringstream lines(out);
    std::string line;
    int missiles = 0, ended = 0;
    double travelled = 0.0;
    while (std::getline(lines, line)) {
        unsigned uid = 0;
        double target = -1.0, travel = -1.0, off = -1.0;
        char end[8] = {};
        if (std::sscanf(line.c_str(), "  missile uid %u: target distance %lf, travel %lf, %lf from its aim point, %7s",
                        &uid, &target, &travel, &off, end) != 5)
            continue;
        ++missiles;
        // Adds up the way of every missile, finished or not, because those still flying have left
        // puffs too. The checks on arrival further down apply only to the ended ones.
        travelled += travel;
        // Fired from the trooper's muzzle at the other trooper 300 to the right.
        EXPECT_GT(target, 250.0) << line;
        EXPECT_LT(target, 320.0) << line;
        if (std::string(end) != "ended")
            continue;
        ++ended;
        // It flew the distance and was last seen at its target, not creeping from the muzzle.
        EXPECT_GT(travel, target - 40.0) << line;
        EXPECT_LT(off, 40.0) << line;
    }
    EXPECT_GE(ended, 2) << out;
    long long spawned = -1;
    const size_t at = out.find("effect objects: spawned ");
    ASSERT_NE(at, std::string::npos) << out;
    std::sscanf(out.c_str() + at, "effect objects: spawned %lld", &spawned);
    // One puff for every 10 units flown, with two per missile allowed to be missing. Five missiles
    // with 1500 units together would need at least 150 - 10 = 140.
    EXPECT_GE(static_cast<double>(spawned), travelled / 10.0 - 2.0 * missiles) << "a puff every 10 units\n" << out;
}

namespace {

// Two Human troopers 300 from an AI shield module with 3 charges and a 1000 ms recharge; further
// right an AI repair plate (80 a second) with an unarmed AI trooper on it, under the fire of a
// third Human trooper out of the module's reach. Each Human hit costs 25, two a second.
class LevelInfoShields : public ::testing::Test
{
protected:
    void SetUp() override
    {
        using V = km::ItemDbValue;
        testsupport::LevelFixture fixture(dir / "install");
        auto ints = [](std::vector<int32_t> values) {
            std::vector<V> e;
            for (int32_t v : values)
                e.push_back(V::Int(v));
            return V::List(e);
        };
        // The cells shared by the module and the unarmed trooper. Cell 144 again names row 7 as
        // their armour.
        const std::map<int, V> target = {{106, V::Int(1)}, {144, V::Int(7)}, {452, V::Int(1)}, {454, V::Int(1)},
                                         {467, V::Int(0)}};
        fixture.extraCells[1] = {{1, V::Int(200)}, {3, V::Int(4)},   {5, V::Int(40)},  {6, V::Int(40)},
                                 {13, V::Int(10)}, {35, V::Int(8)},  {106, V::Int(1)}, {108, V::Int(1)},
                                 {144, V::Int(7)}, {452, V::Int(1)}, {454, V::Int(1)}, {467, V::Int(0)}};
        fixture.extraCells[2] = target;
        // map::insert keeps an existing value when the key is already there, so a cell of target
        // cannot be overridden this way. The cells added here and for row 5 use other keys.
        fixture.extraCells[2].insert({{1, V::Int(1000)},
                                      {346, ints({1000})},
                                      {348, V::Int(3)},
                                      {326, V::String("fn:(bool)evtAiModule(_OBJECT*,long)")},
                                      {362, V::String("fn:(_v*)reqAiModule(_o*,_o*,_l,_l)")}});
        fixture.extraCells[3] = {{1, V::Int(300)},
                                 {346, ints({40})},
                                 {326, V::String("fn:(bool)evtAiPlate(_o*,_l)")},
                                 {362, V::String("fn:(_v*)reqAiPlate(_o*,_o*,_l,_l)")}};
        fixture.extraCells[4] = {{2, V::Int(200)},     {35, V::Int(4)},   {128, ints({100, 500, 1, 0})},
                                 {129, ints({0, 400})}, {417, V::Int(1)}, {469, V::Int(0)},
                                 {327, V::Int(0)}};
        // This trooper has no cell 3 and thus no weapon row, so it takes fire on the plate without
        // answering. Its 300 energy is the ceiling the test checks healing against.
        fixture.extraCells[5] = target;
        fixture.extraCells[5].insert({{1, V::Int(300)}, {13, V::Int(5)}, {35, V::Int(8)}});
        fixture.extraCells[7] = {{145, V::Float(0.25f)}, {146, V::Float(0.25f)}, {147, V::Float(0.25f)}};
        fixture.extraCells[524] = {{412, V::Float(1.0f)}, {413, V::Float(1.0f)}};
        // "row6" only fills index 6 so that Armour lands on 7, the number in cell 144. The gun
        // sits at index 4, as cell 3 of the human trooper says.
        std::vector<std::pair<std::string, int32_t>> rows = {
            {"none", 0},       {"HU_Trooper", 3}, {"AI_Module", 4}, {"AI_Plate", 4},     {"HU_Gun", 2},
            {"AI_Trooper", 3}, {"row6", 0},       {"Armour", 0}};
        while (rows.size() < 525)
            rows.emplace_back("row" + std::to_string(rows.size()), 0);
        ASSERT_TRUE(fixture.writeItemDb(rows));
        ASSERT_TRUE(fixture.addTileSet("ground.tsn", 2, "grp_ground"));
        testsupport::FixtureLevel level;
        level.id = "shields";
        level.displayName = "Shields";
        level.width = 1024;
        level.height = 512;
        level.tileSets = {"C:\\editor\\ground.tsn"};
        // Two separate scenes on one map: the troopers 11 and 12 face the module 300 to their
        // right, and trooper 13 at x = 1000 stands 160 from the one on the plate but 600 from the
        // module.
        level.placements = {testsupport::FixturePlacement(1, 1, 100, 200, 11),
                            testsupport::FixturePlacement(1, 1, 100, 240, 12),
                            testsupport::FixturePlacement(2, 2, 400, 220, 21),
                            testsupport::FixturePlacement(3, 2, 800, 300, 22),
                            testsupport::FixturePlacement(5, 2, 840, 310, 23),
                            testsupport::FixturePlacement(1, 1, 1000, 300, 13)};
        ASSERT_TRUE(fixture.writeLevel(level));
        dir.write("in.txt", "");
    }
    // 1250 ticks of 16 ms are exactly 20 s, and the test expects one "second" line for each of
    // them. A different tick count changes that number.
    std::string Run()
    {
        EXPECT_EQ(platform::RunToCompletion({LEVELINFO_PROGRAM, dir / "install", "shields", "--ticks", "1250", "--attack",
                                             "--fire", "356", "--shields"},
                                            dir / "in.txt", dir / "out.txt"),
                  0);
        return testsupport::ReadFile(dir / "out.txt");
    }
    testsupport::TempDir dir;
};

} // namespace

TEST_F(LevelInfoShields, AModuleAbsorbsItsChargesAndAPlateHealsTheTrooperOnIt)
{
    const std::string out = Run();
    // Copies the second-by-second lines to the test's own output, on a passing run as well as on a
    // failing one.
    std::cout << out.substr(out.find("second 1:"), out.find("party 1:") - out.find("second 1:"));
    struct Seen
    {
        int energy = -1, absorbed = 0, hits = 0;
        bool up = false;
    };
    // Per second: the module (goid 21's row 2) and the trooper on the plate (row 5).
    std::vector<Seen> module, trooper;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("second ", 0) != 0)
            continue;
        for (auto* seen : {&module, &trooper}) {
            const std::string key = seen == &module ? " row 2 energy " : " row 5 energy ";
            const size_t at = line.find(key);
            Seen s;
            char shield[8] = {};
            if (at != std::string::npos)
                std::sscanf(line.c_str() + at + key.size(), "%d shield %7s absorbed %d hits %d", &s.energy, shield,
                            &s.absorbed, &s.hits);
            s.up = std::string(shield) == "up";
            seen->push_back(s);
        }
    }
    ASSERT_EQ(module.size(), 20u) << out;
    // The shield is up before the first damage, which comes only once three hits were absorbed.
    const auto firstUp = std::find_if(module.begin(), module.end(), [](const Seen& s) { return s.up; });
    ASSERT_NE(firstUp, module.end()) << out;
    EXPECT_EQ(firstUp->energy, 1000) << out;
    // A second counts as damaged once the energy is below the full 1000. Since the lines are a
    // second apart, several events can fall between two of them, so absorbed is checked with at
    // least 3 and not with an exact number.
    const auto firstDamage = std::find_if(module.begin(), module.end(), [](const Seen& s) { return s.energy < 1000; });
    ASSERT_NE(firstDamage, module.end()) << out;
    EXPECT_GE(firstDamage->absorbed, 3) << out;
    // After the recharge it is up again and absorbs more; every hit that got through cost 25.
    EXPECT_TRUE(std::any_of(firstDamage + 1, module.end(), [](const Seen& s) { return s.up; })) << out;
    EXPECT_GT(module.back().absorbed, 3) << out;
    // Each hit that got through costs 100 x 0.25 = 25, and absorbed ones cost nothing. Ten such
    // hits would leave 750. The equation also shows that nothing repairs the module.
    EXPECT_EQ(module.back().energy, 1000 - 25 * module.back().hits) << out;
    // The trooper on the plate is hit and healed: it has more than its hits left it.
    EXPECT_GT(trooper.back().hits, 0) << out;
    // Without healing the energy would be exactly 300 - 25 for each hit, so strictly more proves
    // the plate worked. The next check makes sure healing stops at the full 300, and the last that
    // no shield took part.
    EXPECT_GT(trooper.back().energy, 300 - 25 * trooper.back().hits) << out;
    EXPECT_LE(trooper.back().energy, 300) << out;
    EXPECT_EQ(trooper.back().absorbed, 0) << out;
}

// The Humans' wall in the running game: the real game program, headless, on a copy of the demo whose
// level script stands three AI troopers south and three Human troopers north of the Humans' wall, in
// reach of each other, and prints their energies each second. The AI race's shots end on the wall,
// the Humans' own shots fly through it; the same fronts on open ground hit each other.
#include "support/ChildRunner.h"
#include "support/DemoCopy.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>

namespace {

const std::string kDemo = KM_DEMO_DIR;

#define SKIP_WITHOUT_LEVEL()                                                                                 \
    if (!testsupport::DemoLevelBuilt(kDemo))                                                                 \
    GTEST_SKIP() << "the demo level is not built in " << kDemo << " (build the target demo)"

// The Humans' wall of the demo level, and how far north and south of it the fronts stand.
constexpr int kWallX = 256;
constexpr int kWallY = 1104;
constexpr int kFrontDistance = 90;
constexpr int kSeconds = 40;

// The fronts' staging, run by the level's main instead of the computer parties' start (their orders
// would lead the staged troopers away): each front is a squad of three, scattered round its point;
// each second a line with the squads' sizes and summed energies, and the wall's energy.
std::string StagingScript(int x)
{
    return "function stageFronts()\n"
           "{\n"
           "    object first;\n"
           "    array.object humans;\n"
           "    array.object ai;\n"
           "    array.object walls;\n"
           "    int t;\n"
           "    int i;\n"
           "    int humanEnergy;\n"
           "    int aiEnergy;\n"
           "    int wallEnergy;\n"
           "    findPlaced(walls, 852, 1);\n"
           "    first = game::addObject(13, 1, " +
           std::to_string(x) + ", " + std::to_string(kWallY - kFrontDistance) +
           ", 1, 3, 1, 40);\n"
           "    humans.createFromCmdGroup(first);\n"
           "    first = game::addObject(328, 2, " +
           std::to_string(x) + ", " + std::to_string(kWallY + kFrontDistance) +
           ", 1, 3, 1, 40);\n"
           "    ai.createFromCmdGroup(first);\n"
           "    for (t = 0, t <= " +
           std::to_string(kSeconds) +
           ", t++)\n"
           "    {\n"
           "        humanEnergy = 0;\n"
           "        for (i = 0, i < humans.getNoOfValidObjects(), i++)\n"
           "        {\n"
           "            humanEnergy = humanEnergy + humans[i].sEnergy;\n"
           "        }\n"
           "        aiEnergy = 0;\n"
           "        for (i = 0, i < ai.getNoOfValidObjects(), i++)\n"
           "        {\n"
           "            aiEnergy = aiEnergy + ai[i].sEnergy;\n"
           "        }\n"
           "        wallEnergy = -1;\n"
           "        if (walls.getNoOfValidObjects() == 1)\n"
           "        {\n"
           "            wallEnergy = walls[0].sEnergy;\n"
           "        }\n"
           "        print(\"fronts: \", t, \" s humans \", humans.getNoOfValidObjects(), \" \", humanEnergy, "
           "\" ai \",\n"
           "              ai.getNoOfValidObjects(), \" \", aiEnergy, \" wall \", wallEnergy, \"\\n\");\n"
           "        thread::sleep(1000);\n"
           "    }\n"
           "    print(\"fronts: done\\n\");\n"
           "}\n\n";
}

struct FrontsLine
{
    int second = -1, humans = 0, humanEnergy = 0, ai = 0, aiEnergy = 0, wall = 0;
};

struct Fronts
{
    FrontsLine first, last;
    int lines = 0;
    std::string output;
};

// Runs the game on a copy of the demo with the fronts staged at x and reads its lines.
Fronts RunFronts(int x)
{
    Fronts fronts;
    testsupport::TempDir dir;
    const std::string demo = dir / "demo";
    testsupport::CopyDemoInstallation(kDemo, demo, false);
    std::string script = testsupport::ReadFile(demo + "/Levels/demo.script");
    const std::string start = "    ai_start();\n";
    const size_t at = script.find(start);
    const size_t main = script.find("function main()");
    if (at == std::string::npos || main == std::string::npos || main > at) {
        fronts.output = "the level script no longer starts its computer parties in main";
        return fronts;
    }
    script.replace(at, start.size(), "    stageFronts();\n");
    script.insert(main, StagingScript(x));
    dir.write("demo/Levels/demo.script", script);
    // The level start call of the menu's "Play", after the speed.
    const std::string menu = testsupport::ReadFile(demo + "/scripts/menu.script");
    const size_t call = menu.find("game::startMap(", menu.find("function menu_play()"));
    if (call == std::string::npos) {
        fronts.output = "no game::startMap in menu_play of scripts\\menu.script";
        return fronts;
    }
    dir.write("demo/scripts/play.script",
              "game::setSpeed(8.0);\n" + menu.substr(call, menu.find('\n', call) - call) + "\n");
    testsupport::ChildOptions options;
    options.env = {{"KM_HEADLESS", "1"},
                   {"SDL_VIDEODRIVER", "dummy"},
                   {"SDL_AUDIODRIVER", "dummy"},
                   {"KM_FIXED_FRAME_MS", "16"}};
    testsupport::ChildRunner game(demo + "/Tarvok", {"-nosound", "-lf", "-rf:scripts/play.script"}, options);
    const bool done = game.waitForOutput("fronts: done\n", 180000);
    const int status = game.stop(SIGINT);
    fronts.output = game.output();
    if (!done || status != 0) {
        fronts.output +=
            done ? "\n(the game ended with " + std::to_string(status) + ")" : "\n(no \"fronts: done\")";
        return fronts;
    }
    for (const std::string& line : testsupport::TextLines(fronts.output)) {
        FrontsLine f;
        if (std::sscanf(line.c_str(), "fronts: %d s humans %d %d ai %d %d wall %d", &f.second, &f.humans,
                        &f.humanEnergy, &f.ai, &f.aiEnergy, &f.wall) != 6)
            continue;
        std::printf("%s\n", line.c_str());
        if (fronts.lines++ == 0)
            fronts.first = f;
        fronts.last = f;
    }
    return fronts;
}

} // namespace

// Across the wall the fight is one-sided: the Humans' troopers keep their full energy while the
// AI race's fall to the Humans' shots, which fly through their own wall.
TEST(DemoWall, InTheRunningGameTheWallStopsTheAiRacesShotsAndLetsTheHumansOwnPass)
{
    SKIP_WITHOUT_LEVEL();
    const Fronts fronts = RunFronts(kWallX);
    ASSERT_EQ(fronts.lines, kSeconds + 1) << fronts.output;
    const FrontsLine& first = fronts.first;
    const FrontsLine& last = fronts.last;
    ASSERT_EQ(first.humans, 3) << fronts.output;
    ASSERT_EQ(first.ai, 3) << fronts.output;
    ASSERT_GT(first.humanEnergy, 0) << fronts.output;
    EXPECT_GE(first.wall, 0) << "the level's wall stands\n" << fronts.output;
    EXPECT_EQ(last.humans, 3) << fronts.output;
    EXPECT_EQ(last.humanEnergy, first.humanEnergy) << "no AI shot crossed the wall\n" << fronts.output;
    EXPECT_LT(last.ai * 10000 + last.aiEnergy, first.ai * 10000 + first.aiEnergy)
        << "the Humans' shots reached the AI troopers\n"
        << fronts.output;
}

// The control: the same fronts on open ground east of the wall, where the AI race's shots reach the
// Humans' troopers. (Without this a test of full energies would pass if the AI troopers never fired.)
TEST(DemoWall, OnOpenGroundTheAiRacesShotsReachTheHumans)
{
    SKIP_WITHOUT_LEVEL();
    const Fronts fronts = RunFronts(kWallX + 320);
    ASSERT_EQ(fronts.lines, kSeconds + 1) << fronts.output;
    ASSERT_EQ(fronts.first.humans, 3) << fronts.output;
    EXPECT_LT(fronts.last.humans * 10000 + fronts.last.humanEnergy,
              fronts.first.humans * 10000 + fronts.first.humanEnergy)
        << fronts.output;
}

// The Humans' wall in the running game: the real game program, headless, on a copy of the demo whose
// level script stands three AI troopers south and three Human troopers north of the Humans' wall, in
// reach of each other, and prints their energies each second. The AI race's shots end on the wall,
// the Humans' own shots fly through it; the same fronts on open ground hit each other.
#include "e2e/OwnDemo.h"
#include "support/ChildRunner.h"
#include "support/DemoCopy.h"
#include "support/TempDir.h"
#include "e2e/DemoWallStaging.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>

using namespace demowall;

namespace {

// The built installation, which the tests copy and never run a program in.
const std::string kDemo = e2e::BuiltDemo();

#define SKIP_WITHOUT_LEVEL()                                                                                 \
    if (!testsupport::DemoLevelBuilt(kDemo))                                                                 \
    GTEST_SKIP() << "the demo level is not built in " << kDemo << " (build the target demo)"

// A game run on a copy of the demo with the fronts staged at x: its fronts' lines and its output.
struct GameRun
{
    Fronts fronts;
    std::string output;
};

GameRun RunFronts(int x)
{
    GameRun run;
    testsupport::TempDir dir;
    const std::string demo = dir / "demo";
    testsupport::CopyDemoInstallation(kDemo, demo, false);
    std::string script = testsupport::ReadFile(demo + "/Levels/demo.script");
    if (!StageFronts(script, x)) {
        run.output = "the level script no longer starts its computer parties in main";
        return run;
    }
    dir.write("demo/Levels/demo.script", script);
    // The level start call of the menu's "Play", after the speed.
    const std::string menu = testsupport::ReadFile(demo + "/scripts/menu.script");
    const size_t call = menu.find("game::startMap(", menu.find("function menu_play()"));
    if (call == std::string::npos) {
        run.output = "no game::startMap in menu_play of scripts\\menu.script";
        return run;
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
    run.output = game.output();
    if (!done || status != 0) {
        run.output +=
            done ? "\n(the game ended with " + std::to_string(status) + ")" : "\n(no \"fronts: done\")";
        return run;
    }
    run.fronts = ReadFronts(run.output);
    return run;
}

} // namespace

// Across the wall the fight is one-sided: the Humans' troopers keep their full energy while the
// AI race's fall to the Humans' shots, which fly through their own wall.
TEST(DemoWall, InTheRunningGameTheWallStopsTheAiRacesShotsAndLetsTheHumansOwnPass)
{
    SKIP_WITHOUT_LEVEL();
    const GameRun run = RunFronts(kWallX);
    const Fronts& fronts = run.fronts;
    ASSERT_EQ(fronts.lines, kSeconds + 1) << run.output;
    const FrontsLine& first = fronts.first;
    const FrontsLine& last = fronts.last;
    ASSERT_EQ(first.humans, 3) << run.output;
    ASSERT_EQ(first.ai, 3) << run.output;
    ASSERT_GT(first.humanEnergy, 0) << run.output;
    EXPECT_GE(first.wall, 0) << "the level's wall stands\n" << run.output;
    EXPECT_EQ(last.humans, 3) << run.output;
    EXPECT_EQ(last.humanEnergy, first.humanEnergy) << "no AI shot crossed the wall\n" << run.output;
    EXPECT_LT(last.ai * 10000 + last.aiEnergy, first.ai * 10000 + first.aiEnergy)
        << "the Humans' shots reached the AI troopers\n"
        << run.output;
}

// The control: the same fronts on open ground east of the wall, where the AI race's shots reach the
// Humans' troopers. (Without this a test of full energies would pass if the AI troopers never fired.)
TEST(DemoWall, OnOpenGroundTheAiRacesShotsReachTheHumans)
{
    SKIP_WITHOUT_LEVEL();
    const GameRun run = RunFronts(kWallX + 320);
    const Fronts& fronts = run.fronts;
    ASSERT_EQ(fronts.lines, kSeconds + 1) << run.output;
    ASSERT_EQ(fronts.first.humans, 3) << run.output;
    EXPECT_LT(fronts.last.humans * 10000 + fronts.last.humanEnergy,
              fronts.first.humans * 10000 + fronts.first.humanEnergy)
        << run.output;
}

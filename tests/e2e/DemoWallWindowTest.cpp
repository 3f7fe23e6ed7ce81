// The Humans' wall in the demo level's window: the level started from the menu's "Play" in a copy
// of the demo whose level script stages the AI race's troopers south and the Humans' north of the
// wall; the Humans keep their full energy while their own shots wear the AI troopers down.
#include "e2e/DemoWallStaging.h"
#include "e2e/DemoWindowSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

using namespace demowindow;

TEST(DemoWindow, TheHumansWallStopsTheAiRacesShotsAndLetsTheHumansOwnPass)
{
    SKIP_WITHOUT_DEMO();
    XScreen x;
    SKIP_WITHOUT_X_DISPLAY(x);
    const View v(x.width(), x.height());
    testsupport::TempDir dir;
    const std::string demo = CopyDemo(dir, false);
    std::string script = testsupport::ReadFile(demo + "/Levels/demo.script");
    ASSERT_TRUE(demowall::StageFronts(script, demowall::kWallX))
        << "the level script no longer starts its computer parties in main";
    dir.write("demo/Levels/demo.script", script);
    Game game(demo, FasterPlay(demo, 4), kWindowEnv, kWindowUnset);
    ASSERT_NO_FATAL_FAILURE(PlayFromTheMenu(x, v, game));
    // Forty game seconds, ten of the clock at four times the normal speed; on a loaded machine
    // perhaps several times that.
    ASSERT_TRUE(game.waitForOutput("fronts: done\n", 300000)) << game.output();
    const std::string output = game.output();
    EXPECT_EQ(game.stop(SIGINT), 0) << output;
    const demowall::Fronts fronts = demowall::ReadFronts(output);
    ASSERT_EQ(fronts.lines, demowall::kSeconds + 1) << output;
    ASSERT_EQ(fronts.first.humans, 3) << output;
    ASSERT_EQ(fronts.first.ai, 3) << output;
    EXPECT_EQ(fronts.last.humans, 3) << output;
    EXPECT_EQ(fronts.last.humanEnergy, fronts.first.humanEnergy) << "no AI shot crossed the wall\n" << output;
    EXPECT_LT(fronts.last.ai * 10000 + fronts.last.aiEnergy, fronts.first.ai * 10000 + fronts.first.aiEnergy)
        << "the Humans' shots reached the AI troopers\n"
        << output;
}

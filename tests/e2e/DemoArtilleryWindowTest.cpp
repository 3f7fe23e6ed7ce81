// The Humans' artillery in the demo level's window: ordered into its alternate mode it plays its
// deployment and then stands drawn deployed, not as the gun that rolled there.
#include "e2e/DemoWindowSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <thread>

using namespace demowindow;

namespace {

// The level places its two artillery here (data/levelsrc/demo.txt).
const MapPoint kGuns[] = {{110, 840}, {170, 860}};

// A copy of the installation whose level script, once the level runs and without the computer
// parties' attack, centres the view on the artillery, says where the view stands, waits ten seconds,
// groups the two and orders the group into its alternate mode and says when. False when the script no longer
// has the lines the copy changes.
bool CopyDemoThatDeploysTheArtillery(const testsupport::TempDir& dir, std::string& demo)
{
    return CopyDemoWithScriptEdits(dir, demo,
                                   {{"    ai_start();\n",
                   "    array.object guns;\n"
                   "    findPlaced(guns, 7, 1);\n"
                   "    game::centerParty(1, 400, 700);\n"
                   // A number prints with a blank after it.
                   "    print(\"artillery: \", guns.getNoOfValidObjects(), \"in the view at \", "
                   "game::getScrollX(), game::getScrollY(), \"\\n\");\n"
                   "    thread::sleep(10000);\n"
                   // Grouped, as a player's selection groups them, and ordered through the group.
                   "    array.object lead;\n"
                   "    array.object other;\n"
                   "    lead.size = 1;\n"
                   "    lead[0] = guns[0];\n"
                   "    other.size = 1;\n"
                   "    other[0] = guns[1];\n"
                   "    other.groupTo(lead);\n"
                   "    lead.cmdListAddSwitchAltMode(1);\n"
                   "    print(\"artillery: ordered to deploy\\n\");\n"}},
                                   "function main()");
}

// The artillery's body colour (tools/DemoUnits.cpp), as 16-bit colour gives it.
const Rgb kGunBody{150, 122, 84};

// The changed pixels of two screens in the boxes around the guns' pictures.
int ChangedAtTheGuns(const View& v, const Screenshot& a, const Screenshot& b, int scrollX, int scrollY)
{
    int changed = 0;
    for (const MapPoint& gun : kGuns) {
        const int x = gun.x - scrollX, y = gun.y - scrollY;
        changed += DiffIn(v, a, b, x - 24, y - 36, x + 24, y + 16).changed;
    }
    return changed;
}

} // namespace

TEST(DemoWindow, TheArtilleryOrderedIntoItsAlternateModePlaysItsDeploymentAndStandsDeployed)
{
    SKIP_WITHOUT_DEMO();
    XScreen x;
    SKIP_WITHOUT_X_DISPLAY(x);
    const View v(x.width(), x.height());
    testsupport::TempDir dir;
    std::string demo;
    ASSERT_TRUE(CopyDemoThatDeploysTheArtillery(dir, demo))
        << "the level script no longer starts the computer parties where the copy expects";
    const std::string tracePath = dir / "trace.txt";
    std::map<std::string, std::string> env = kWindowEnv;
    env["KM_STATE_TRACE"] = tracePath;
    Game game(demo, {"-lf"}, env, kWindowUnset);
    ASSERT_NO_FATAL_FAILURE(PlayFromTheMenu(x, v, game));
    x.moveTo(v.x(900), v.y(100));
    ASSERT_TRUE(game.waitForOutput("artillery: 2 in the view at ")) << game.output();
    const std::string said = game.output();
    int scrollX = -1, scrollY = -1;
    ASSERT_EQ(std::sscanf(said.c_str() + said.find("artillery: 2 in the view at "),
                          "artillery: 2 in the view at %d %d", &scrollX, &scrollY),
              2)
        << said;
    // The rolling guns, once both show (the level fades in from black), looked at twice 400 ms apart
    // until the view has settled on them, well before the order.
    const int enough = static_cast<int>(60 * v.scale * v.scale);
    const auto gunsShown = [&](const Screenshot& s) {
        for (const MapPoint& gun : kGuns) {
            const int gx = gun.x - scrollX, gy = gun.y - scrollY;
            if (PixelsNear(v, s, kGunBody, gx - 16, gy - 24, gx + 16, gy + 8) < enough / 6)
                return false;
        }
        return true;
    };
    const std::string missingShot = Artefact("demo-level-artillery-missing", x);
    const bool shown = WaitForScreenInGameTime(x, gunsShown, tracePath, 8000, game).has_value();
    if (!shown)
        x.capture().writePpm(missingShot);
    ASSERT_TRUE(shown) << "the guns do not show (see " << missingShot << ")";
    Screenshot rolling = x.capture();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    Screenshot rollingAgain = x.capture();
    for (int look = 0;
         look < 15 && ChangedAtTheGuns(v, rolling, rollingAgain, scrollX, scrollY) >= enough / 4; ++look) {
        rolling = rollingAgain;
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        rollingAgain = x.capture();
    }
    ASSERT_TRUE(WaitInGameTime([&] { return game.waitForOutput("artillery: ordered to deploy", 100); }, tracePath,
                               15000, game))
        << game.output();
    // The switch waits half a second and plays its second of frames: first the guns change.
    const auto changed = [&](const Screenshot& s) {
        return ChangedAtTheGuns(v, rolling, s, scrollX, scrollY) >= enough;
    };
    const bool deploying = WaitForScreenInGameTime(x, changed, tracePath, 5000, game).has_value();
    // Then they stand deployed: two looks a second of game time apart that agree at the guns and
    // differ from the rolling look (within ten seconds of game time).
    Screenshot deployed = x.capture(), stillDeployed = deployed;
    int lookedAt = TracedGameTime(tracePath);
    WaitInGameTime(
        [&] {
            if (!deploying || TracedGameTime(tracePath) - lookedAt < 1000)
                return false;
            deployed = stillDeployed;
            stillDeployed = x.capture();
            lookedAt = TracedGameTime(tracePath);
            return ChangedAtTheGuns(v, rolling, deployed, scrollX, scrollY) >= enough &&
                   ChangedAtTheGuns(v, deployed, stillDeployed, scrollX, scrollY) < enough / 4;
        },
        tracePath, 10000, game);
    const std::string rollingShot = Artefact("demo-level-artillery-rolling", x);
    const std::string deployedShot = Artefact("demo-level-artillery-deployed", x);
    rolling.writePpm(rollingShot);
    deployed.writePpm(deployedShot);
    const int noise = ChangedAtTheGuns(v, rolling, rollingAgain, scrollX, scrollY);
    const int deployment = ChangedAtTheGuns(v, rolling, deployed, scrollX, scrollY);
    const int afterwards = ChangedAtTheGuns(v, deployed, stillDeployed, scrollX, scrollY);
    std::printf(
        "view at %d %d; changed pixels at the guns: %d while rolling, %d deployed, %d a second later; "
        "screenshots %s, %s\n",
        scrollX, scrollY, noise, deployment, afterwards, rollingShot.c_str(), deployedShot.c_str());
    EXPECT_LT(noise, enough / 4) << "the rolling guns do not stand still (see " << rollingShot << ")";
    EXPECT_TRUE(deploying) << "the guns never changed (see " << deployedShot << ")";
    EXPECT_GE(deployment, enough) << "the deployed guns look as they did (see " << deployedShot << ")";
    EXPECT_LT(afterwards, enough / 4)
        << "the deployed guns do not keep their look (see " << deployedShot << ")";
    game.signal(SIGINT);
    EXPECT_EQ(game.waitForExit(30000), 0) << game.output();
}

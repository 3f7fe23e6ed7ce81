// A building destroyed in the demo level's window explodes: a copy of the level script destroys the
// Humans' barrack a few seconds in, and the screen shows the fire of its death explosion where it
// stood, which it did not show before.
#include "e2e/DemoWindowSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <string>

using namespace demowindow;

namespace {

// The file the test writes into the installation's folder once it has looked at the calm screen.
constexpr const char* kCalmLookTaken = "calm-look-taken";

// A copy of the installation whose level script says where the Humans' placed barrack stands and
// destroys it with the front's check once the test has taken its look at the calm screen (it waits
// for the test's file: a fixed time could pass before the level has faded in on a loaded machine).
// False when the script no longer has the lines the copy changes.
bool CopyDemoThatDestroysTheBarrack(const testsupport::TempDir& dir, std::string& demo)
{
    const std::string found = "    findPlaced(station, 19, 1);\n";
    const std::string check = "        checkFront(station, start);\n";
    return CopyDemoWithScriptEdits(
        dir, demo,
        {{found, found + "    array.object barrack;\n    int destroyed;\n    destroyed = 0;\n"
                           "    findPlaced(barrack, 16, 1);\n"
                           // A number prints with a blank after it.
                           "    print(\"barrack: at \", barrack[0].x, barrack[0].y, \"\\n\");\n"},
         {check, check + "        if (destroyed == 0 && file::exists(\"" + std::string(kCalmLookTaken) + "\") == 1)\n"
                           "        {\n"
                           "            print(\"barrack: destroyed\\n\");\n"
                           "            barrack[0].kill();\n"
                           "            destroyed = 1;\n"
                           "        }\n"}});
}

// The fireball's orange and yellow at full red, which the ground, the buildings and the units do
// not have.
bool Fire(const Rgb& c)
{
    return c.r >= 250 && c.g >= 110 && c.g <= 215 && c.b <= 110;
}

// Fire-coloured pixels around a building standing at the map point (the view stays at the map's
// corner, one frame pixel a map pixel): its picture and the fireball swelling up from it.
int FireAround(const View& v, const Screenshot& s, int x, int y)
{
    int n = 0;
    for (int py = std::max(0, v.y(y - 140)); py <= std::min(s.height - 1, v.y(y + 60)); ++py)
        for (int px = std::max(0, v.x(x - 110)); px <= std::min(s.width - 1, v.x(x + 110)); ++px)
            n += Fire(s.at(px, py)) ? 1 : 0;
    return n;
}

} // namespace

// The level started from the menu as a player starts it; the calm screen shows no fire at the
// barrack. The script then destroys the barrack, and the screen is watched from then on: the
// explosion's fire shows there.
TEST(DemoWindow, ADestroyedBarrackExplodesWhereItStood)
{
    SKIP_WITHOUT_DEMO();
    XScreen x;
    SKIP_WITHOUT_X_DISPLAY(x);
    const View v(x.width(), x.height());
    testsupport::TempDir dir;
    std::string demo;
    ASSERT_TRUE(CopyDemoThatDestroysTheBarrack(dir, demo)) << "the level script no longer has the changed lines";
    const std::string tracePath = dir / "trace.txt";
    std::map<std::string, std::string> env = kWindowEnv;
    env["KM_STATE_TRACE"] = tracePath;
    Game game(demo, {"-lf"}, env, kWindowUnset);
    ASSERT_NO_FATAL_FAILURE(PlayFromTheMenu(x, v, game));
    x.moveTo(v.x(900), v.y(100));
    const std::optional<Screenshot> calm = WaitForTheLevel(x, v, game);
    ASSERT_TRUE(calm.has_value()) << game.output();

    std::string line;
    ASSERT_TRUE(game.waitForLine("barrack: at ", &line, 30000)) << game.output();
    int bx = 0, by = 0;
    ASSERT_EQ(std::sscanf(line.c_str() + line.find("barrack: at ") + 12, "%d %d", &bx, &by), 2) << line;
    const int before = FireAround(v, *calm, bx, by);
    calm->writePpm(Artefact("demo-barrack-before-explosion", x));
    ASSERT_EQ(game.output().find("barrack: destroyed"), std::string::npos) << "destroyed before the calm look";
    std::ofstream(demo + "/" + kCalmLookTaken) << "taken\n";

    // The script looks for the file once a second of game time; the fireball then shows for about
    // a second. The squads reach the front (and throw their fire) far later. The wait is game time:
    // a loaded machine plays the same seconds, only slower.
    const int enough = static_cast<int>(300 * v.scale * v.scale);
    const auto burning = [&](const Screenshot& s) { return FireAround(v, s, bx, by) >= enough; };
    const std::optional<Screenshot> blast = WaitForScreenInGameTime(x, burning, tracePath, 10000, game);
    const Screenshot shot = blast ? *blast : x.capture();
    const std::string artefact = Artefact("demo-barrack-explosion", x);
    shot.writePpm(artefact);
    std::printf("barrack at %d,%d: fire-coloured pixels %d before, %d after its destruction; screenshot %s\n", bx, by,
                before, FireAround(v, shot, bx, by), artefact.c_str());
    EXPECT_EQ(before, 0) << "the barrack already shows the fire colour";
    EXPECT_TRUE(blast.has_value()) << "no explosion at the barrack (see " << artefact << ")\n" << game.output();
    EXPECT_TRUE(game.waitForLine("barrack: destroyed", nullptr, 5000)) << "the script never destroyed the barrack\n"
                                                                         << game.output();
    game.signal(SIGINT);
    EXPECT_EQ(game.waitForExit(30000), 0) << game.output();
}

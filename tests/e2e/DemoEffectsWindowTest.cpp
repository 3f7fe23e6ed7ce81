// What a fight shows in the demo level's window: started from the menu, the computer parties'
// squads attack through the Humans' front, and their hits throw fire there that the ground never
// shows.
#include "e2e/DemoWindowSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <map>
#include <string>

using namespace demowindow;

namespace {

// Where the squads fight: around the Humans' troopers and the front point (560, 480) and on their
// way on to the extractor station (256, 336), as the view shows it from the map's corner; below the
// band and the panel where the level's result shows (its gold title has the fire's colours).
constexpr int kFrontLeft = 0, kFrontTop = 300, kFrontRight = 760, kFrontBottom = 660;

// The explosions' fireball, which neither the ground, the units nor their party colours have: an
// orange of full red (the workers' orange tool arm stays below it).
bool Fire(const Rgb& c)
{
    return c.r >= 250 && c.g >= 110 && c.g <= 215 && c.b <= 110;
}

int FirePixels(const View& v, const Screenshot& s)
{
    int n = 0;
    for (int y = v.y(kFrontTop); y <= v.y(kFrontBottom); ++y)
        for (int x = v.x(kFrontLeft); x <= v.x(kFrontRight); ++x)
            n += Fire(s.at(x, y)) ? 1 : 0;
    return n;
}

} // namespace

TEST(DemoWindow, AFightAtTheHumansFrontShowsItsExplosions)
{
    SKIP_WITHOUT_DEMO();
    XScreen x;
    SKIP_WITHOUT_X_DISPLAY(x);
    const View v(x.width(), x.height());
    testsupport::TempDir dir;
    const std::string tracePath = dir / "trace.txt";
    std::map<std::string, std::string> env = kWindowEnv;
    env["KM_STATE_TRACE"] = tracePath;
    Game game(OwnDemo(), FasterPlay(OwnDemo(), 4), env, kWindowUnset);
    ASSERT_NO_FATAL_FAILURE(PlayFromTheMenu(x, v, game));
    x.moveTo(v.x(900), v.y(100));
    const std::optional<Screenshot> calm = WaitForTheLevel(x, v, game);
    ASSERT_TRUE(calm.has_value()) << game.output();
    const int before = FirePixels(v, *calm);
    calm->writePpm(Artefact("demo-level-before-fight", x));

    // The squads set out once the level's first minute (120 s of game time) is over and reach the
    // front within two minutes more (when depends on the computer parties' draws, which the frames
    // before "Play" advance).
    const int enough = static_cast<int>(60 * v.scale * v.scale);
    const auto burning = [&](const Screenshot& s) { return FirePixels(v, s) >= enough; };
    const std::optional<Screenshot> fight = WaitForScreenInGameTime(x, burning, tracePath, 240000, game);
    const Screenshot shot = fight ? *fight : x.capture();
    const std::string artefact = Artefact("demo-level-fight", x);
    shot.writePpm(artefact);
    std::printf("fire-coloured pixels at the front: %d before the fight, %d in it at %d ms of game time; "
                "screenshot %s\n",
                before, FirePixels(v, shot), TracedGameTime(tracePath), artefact.c_str());
    EXPECT_EQ(before, 0) << "the ground already shows the fire colour";
    EXPECT_TRUE(fight.has_value()) << "no explosion at the front (see " << artefact << ")\n" << game.output();
    game.signal(SIGINT);
    EXPECT_EQ(game.waitForExit(30000), 0) << game.output();
}

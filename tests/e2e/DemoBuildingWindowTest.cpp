// A building ordered in the demo level's window: the player selects a build bot, picks the barrack
// in its order menu and places it by the right button; the site shows in the construction shade,
// grows through its stages, then the finished barrack's picture stands there.
#include "e2e/DemoWindowSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <map>
#include <string>
#include <thread>

using namespace demowindow;

namespace {

// The view shows the map from its corner. A build bot stands at (320, 440); the order point
// (400, 610) lays the barrack's site on the footprint around (384, 576), where its picture's hall
// fills the box below (tools/DemoTileSets.cpp: the hall's wall and its two blue roof stripes).
constexpr int kBuildBotX = 320, kBuildBotY = 436;
constexpr int kBarrackButtonX = 70, kBarrackButtonY = 32;
constexpr int kOrderX = 400, kOrderY = 610;
constexpr int kHallLeft = 340, kHallTop = 554, kHallRight = 428, kHallBottom = 590;
const Rgb kRoof{57, 107, 173};
// The game time the build bot takes for the barrack, about.
constexpr int kBuildMs = 60000;

// The construction shade lays a green veil over the picture, which the ground's olive never shows.
int SitePixels(const View& v, const Screenshot& s)
{
    int n = 0;
    for (int y = v.y(kHallTop); y <= v.y(kHallBottom); ++y)
        for (int x = v.x(kHallLeft); x <= v.x(kHallRight); ++x) {
            const Rgb c = s.at(x, y);
            n += c.g >= c.r + 15 && c.g >= c.b + 40 ? 1 : 0;
        }
    return n;
}

int RoofPixels(const View& v, const Screenshot& s)
{
    return PixelsNear(v, s, kRoof, kHallLeft, kHallTop, kHallRight, kHallBottom);
}

void Pause(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

TEST(DemoWindow, AnOrderedBarrackShowsItsSiteThenItsPicture)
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
    const std::optional<Screenshot> ground = WaitForTheLevel(x, v, game);
    ASSERT_TRUE(ground.has_value()) << game.output();
    const int groundSite = SitePixels(v, *ground), groundRoof = RoofPixels(v, *ground);

    // The bot's order menu: its button column, 128 x 64 at (2, 0) of the frame, drawn over the view.
    const auto columnChange = [&](const Screenshot& s) {
        int changed = 0;
        for (int py = v.y(0); py < v.y(64); ++py)
            for (int px = v.x(2); px < v.x(130); ++px)
                changed += Near(ground->at(px, py), s.at(px, py), 24) ? 0 : 1;
        return changed;
    };
    x.click(v.x(kBuildBotX), v.y(kBuildBotY));
    x.moveTo(v.x(900), v.y(100));
    const auto menuShown = [&](const Screenshot& s) {
        return columnChange(s) > static_cast<int>(128 * 64 * v.scale * v.scale / 2);
    };
    const bool menu = WaitForScreen(x, menuShown, game, 15000).has_value();
    const std::string menuArtefact = Artefact("demo-barrack-bot-menu", x);
    if (!menu)
        x.capture().writePpm(menuArtefact);
    ASSERT_TRUE(menu) << "no order menu for the build bot (see " << menuArtefact << ")\n" << game.output();
    x.click(v.x(kBarrackButtonX), v.y(kBarrackButtonY));
    Pause(500);
    x.moveTo(v.x(kOrderX - 10), v.y(kOrderY - 10));
    Pause(300);
    x.moveTo(v.x(kOrderX), v.y(kOrderY));
    Pause(1000);
    x.capture().writePpm(Artefact("demo-barrack-preview", x));
    x.click(v.x(kOrderX), v.y(kOrderY), 3);
    x.moveTo(v.x(900), v.y(100));

    const int enough = static_cast<int>(400 * v.scale * v.scale);
    const auto siteShown = [&](const Screenshot& s) { return SitePixels(v, s) >= groundSite + enough; };
    const std::optional<Screenshot> site = WaitForScreen(x, siteShown, game, 10000);
    const std::string siteArtefact = Artefact("demo-barrack-site", x);
    (site ? *site : x.capture()).writePpm(siteArtefact);
    ASSERT_TRUE(site.has_value()) << "no site in the construction shade (see " << siteArtefact << ")\n"
                                  << game.output();
    EXPECT_LE(RoofPixels(v, *site), groundRoof + enough / 4) << "the site shows the finished picture";

    const auto standing = [&](const Screenshot& s) {
        return RoofPixels(v, s) >= groundRoof + enough && SitePixels(v, s) < groundSite + enough / 4;
    };
    // Each stage passed lays the site again in a stronger shade: before the barrack stands, the
    // hall's box has moved on from its first look.
    const auto grown = [&](const Screenshot& s) {
        return DiffIn(v, *site, s, kHallLeft, kHallTop, kHallRight, kHallBottom).changed >= enough && !standing(s);
    };
    const int orderedAt = TracedGameTime(tracePath);
    const std::optional<Screenshot> stage = WaitForScreenInGameTime(x, grown, tracePath, kBuildMs, game);
    const std::string stageArtefact = Artefact("demo-barrack-stage", x);
    (stage ? *stage : x.capture()).writePpm(stageArtefact);
    EXPECT_TRUE(stage.has_value()) << "the site kept its first look until the barrack stood (see " << stageArtefact
                                   << ")\n"
                                   << game.output();
    const std::optional<Screenshot> built = WaitForScreenInGameTime(x, standing, tracePath, kBuildMs, game);
    const std::string builtArtefact = Artefact("demo-barrack-built", x);
    (built ? *built : x.capture()).writePpm(builtArtefact);
    std::printf("barrack: site pixels %d, roof pixels %d when built %d ms of game time after the order; "
                "screenshots %s, %s\n",
                built ? SitePixels(v, *built) : -1, built ? RoofPixels(v, *built) : -1,
                TracedGameTime(tracePath) - orderedAt, siteArtefact.c_str(), builtArtefact.c_str());
    EXPECT_TRUE(built.has_value()) << "the finished barrack's picture never replaced the site (see "
                                   << builtArtefact << ")\n"
                                   << game.output();
    game.signal(SIGINT);
    EXPECT_EQ(game.waitForExit(30000), 0) << game.output();
}

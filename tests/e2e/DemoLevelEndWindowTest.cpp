// The demo level's end in the window: the result shows over the level until the player leaves for
// the main menu by the result panel's button, and "Play" then starts the level afresh.
#include "e2e/DemoWindowSupport.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <optional>
#include <string>

using namespace demowindow;

namespace {

// The result panel of the mark-up: 400 x 190 at (center, 100), its heading in the title font from
// 16 down, its button 320 x 48 at (center, 122) inside it.
constexpr int kResultY = 100;
const Rgb kTitleGold = HexColor(0xFFD264);

int ResultButtonY()
{
    return kResultY + 122 + 24;
}

// The panel's fill left of its heading, its button's face left of the caption, the heading's gold.
bool ResultShown(const View& v, const Screenshot& s)
{
    const Rgb face = s.at(v.x(kPanelX + 60), v.y(ResultButtonY()));
    int gold = 0;
    for (int y = v.y(kResultY + 16); y < v.y(kResultY + 64); ++y)
        for (int x = v.x(kPanelX); x < v.x(kPanelX + kPanelW); ++x)
            gold += Near(s.at(x, y), kTitleGold, 40) ? 1 : 0;
    return Near(s.at(v.x(kPanelX + 12), v.y(kResultY + 40)), kPanelFill, kTolerance) &&
           (Near(face, kButtonFace, kTolerance) || Near(face, kButtonHover, kTolerance)) &&
           gold >= 20 * v.scale * v.scale;
}

// Light pixels of the band over the view (dialog window 4), where the level repeats its result.
int BandText(const View& v, const Screenshot& s)
{
    int light = 0;
    for (int py = v.y(50); py < v.y(kResultY); ++py)
        for (int px = v.x(155); px < v.x(900); ++px) {
            const Rgb p = s.at(px, py);
            light += p.r >= 140 && p.g >= 140 && p.b >= 140 ? 1 : 0;
        }
    return light;
}

// Waits for the result panel over the level, checks the band and clicks the panel's button: the
// main menu comes back. `name` names the screenshots.
void LeaveByTheResultPanel(XScreen& x, const View& v, Game& game, const std::string& name)
{
    // The pointer away from the panel and from the edges, which scroll the view.
    x.moveTo(v.x(100), v.y(400));
    const std::optional<Screenshot> result = WaitForScreen(
        x, [&](const Screenshot& s) { return ResultShown(v, s); }, game, 30000);
    const std::string artefact = Artefact(name, x);
    (result ? *result : x.capture()).writePpm(artefact);
    ASSERT_TRUE(result.has_value()) << "no result panel over the level (see " << artefact << ")\n"
                                    << game.output();
    EXPECT_GE(BandText(v, *result), static_cast<int>(40 * v.scale * v.scale))
        << "no result in the band over the view (see " << artefact << ")";
    EXPECT_FALSE(MenuPanelShown(v, *result)) << "the main menu came by itself (see " << artefact << ")";
    x.click(v.x(512), v.y(ResultButtonY()));
    const std::optional<Screenshot> menu = WaitForScreen(
        x, [&](const Screenshot& s) { return MenuPanelShown(v, s) && !ResultShown(v, s); }, game, 30000);
    const std::string menuArtefact = Artefact(name + "-menu", x);
    (menu ? *menu : x.capture()).writePpm(menuArtefact);
    ASSERT_TRUE(menu.has_value()) << "the button did not lead to the main menu (see " << menuArtefact << ")\n"
                                  << game.output();
}

} // namespace

// The player who does nothing loses: the computer parties' squads come through the front and
// destroy the extractor station before the three minutes are held. The defeat shows over the level
// and stays (the level does not leave by itself) until its button leads to the main menu. Played at
// four times the normal speed.
TEST(DemoWindow, APlayerWhoDoesNothingLosesAndTheDefeatLeadsToTheMenuByItsButton)
{
    SKIP_WITHOUT_DEMO();
    XScreen x;
    SKIP_WITHOUT_X_DISPLAY(x);
    const View v(x.width(), x.height());
    testsupport::TempDir dir;
    const std::string demo = CopyDemo(dir, false);
    const std::string tracePath = dir / "trace.txt";
    std::map<std::string, std::string> env = kWindowEnv;
    env["KM_STATE_TRACE"] = tracePath;
    Game game(demo, FasterPlay(demo, 4), env, kWindowUnset);
    ASSERT_NO_FATAL_FAILURE(PlayFromTheMenu(x, v, game));
    // The level's script keeps the time: it ends the level with a victory once the front has held.
    std::string line;
    while (game.waitForLine("Three Fronts: ", &line, 600000) && !Contains(line, "Three Fronts: defeat") &&
           !Contains(line, "Three Fronts: victory")) {
    }
    ASSERT_TRUE(Contains(line, "Three Fronts: defeat") || Contains(line, "Three Fronts: victory"))
        << "the level did not end (game time " << TracedGameTime(tracePath) << " ms)\n"
        << game.output() << LogOf(demo);
    EXPECT_TRUE(Contains(game.output(), "Three Fronts: defeat - the extractor station has fallen"))
        << game.output();
    std::printf("the level was lost at %d ms of game time, %lld ms of the program\n",
                TracedGameTime(tracePath), game.msSinceStart());
    EXPECT_FALSE(Contains(game.output(), "victory")) << game.output();
    ASSERT_NO_FATAL_FAILURE(LeaveByTheResultPanel(x, v, game, "demo-level-defeat"));
    game.signal(SIGINT);
    EXPECT_EQ(game.waitForExit(30000), 0) << game.output();
    const std::string log = LogOf(demo);
    EXPECT_EQ(log.find("[E]"), std::string::npos) << log;
}

// A won level shows its victory until the player leaves by the button, and "Play" then starts the
// level as the first time: the level runs and ticks, and no result shows over it. The copy's
// computer parties stay at home and its front holds for twenty seconds of game time.
TEST(DemoWindow, AWonLevelShowsItsVictoryUntilTheButtonAndTheNextPlayStartsAfresh)
{
    SKIP_WITHOUT_DEMO();
    XScreen x;
    SKIP_WITHOUT_X_DISPLAY(x);
    const View v(x.width(), x.height());
    testsupport::TempDir dir;
    std::string demo;
    ASSERT_TRUE(CopyDemoWithScriptEdits(
        dir, demo, {{"    g_holdMs = 360000;\n", "    g_holdMs = 20000;\n"}, {"    ai_start();\n", ""}},
        "function main()"))
        << "the level script no longer sets its hold time and starts its computer parties";
    Game game(demo, {"-lf"}, kWindowEnv, kWindowUnset);
    ASSERT_NO_FATAL_FAILURE(PlayFromTheMenu(x, v, game));
    ASSERT_TRUE(game.waitForLine("Three Fronts: victory - the front held", nullptr, 120000)) << game.output();
    ASSERT_NO_FATAL_FAILURE(LeaveByTheResultPanel(x, v, game, "demo-level-victory"));

    x.click(v.x(512), v.y(ButtonCentreY(96)));
    ASSERT_TRUE(game.waitForLine("Three Fronts: the level runs", nullptr, 60000)) << game.output();
    x.moveTo(v.x(100), v.y(400));
    const std::optional<Screenshot> again = WaitForTheLevel(x, v, game);
    const std::string artefact = Artefact("demo-level-after-victory", x);
    (again ? *again : x.capture()).writePpm(artefact);
    ASSERT_TRUE(again.has_value()) << "the second game did not start (see " << artefact << ")\n"
                                   << game.output();
    EXPECT_FALSE(ResultShown(v, *again))
        << "the last result shows over the new game (see " << artefact << ")";
    // The second game is won as the first: its script and clock started again.
    EXPECT_TRUE(game.waitForLine("Three Fronts: victory - the front held", nullptr, 120000)) << game.output();
    game.signal(SIGINT);
    EXPECT_EQ(game.waitForExit(30000), 0) << game.output();
    const std::string log = LogOf(demo);
    EXPECT_EQ(log.find("[E]"), std::string::npos) << log;
}

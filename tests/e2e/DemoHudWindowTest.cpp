// The HUD of the demo level in its window: the map panel's marks of the player's groups and the
// type popup of the unit the pointer rests on.
#include "e2e/DemoWindowSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

using namespace demowindow;

namespace {

// The map panel: 192 x 192 at the bottom right of the 1024 x 768 frame.
constexpr int kPanelLeft = 1024 - 192, kPanelTop = 768 - 192;

// The Humans' map colour (their party colour at full saturation and half value: 0, 64, 128), also
// under the quarter-strength veil of the screen's part: no red, blue twice the green.
bool PlayersMapBlue(const Rgb& c)
{
    return c.r <= 8 && c.b >= 64 && std::abs(c.b - 2 * c.g) <= 16;
}

int PanelPixels(const View& v, const Screenshot& s, bool (*match)(const Rgb&))
{
    int n = 0;
    for (int y = v.y(kPanelTop); y < v.y(768); ++y)
        for (int x = v.x(kPanelLeft); x < v.x(1024); ++x)
            n += match(s.at(x, y)) ? 1 : 0;
    return n;
}

} // namespace

// The player's troopers and workers stand in the part of the map the screen shows; their groups'
// squares show on the panel in the party's map colour, over the veil that marks that part.
TEST(DemoWindow, TheMapPanelShowsThePlayersGroupsInThePartysColour)
{
    SKIP_WITHOUT_DEMO();
    XScreen x;
    SKIP_WITHOUT_X_DISPLAY(x);
    const View v(x.width(), x.height());
    Game game(OwnDemo(), {"-lf"}, kWindowEnv, kWindowUnset);
    ASSERT_NO_FATAL_FAILURE(PlayFromTheMenu(x, v, game));
    x.moveTo(v.x(900), v.y(100));
    ASSERT_TRUE(WaitForTheLevel(x, v, game).has_value()) << game.output();
    // Each group's square is at least 2 x 2 frame pixels; one whole square is enough (the frames
    // of the screen's part cover some of the others).
    const int marks = std::max(4, static_cast<int>(4 * v.scale * v.scale));
    const auto squaresShown = [&](const Screenshot& s) { return PanelPixels(v, s, PlayersMapBlue) >= marks; };
    const std::optional<Screenshot> shown = WaitForScreen(x, squaresShown, game, 20000);
    const Screenshot last = shown ? *shown : x.capture();
    const std::string artefact = Artefact("demo-level-map-panel-squares", x);
    last.writePpm(artefact);
    std::printf("map panel: %d pixels of the player's map colour; screenshot %s\n",
                PanelPixels(v, last, PlayersMapBlue), artefact.c_str());
    EXPECT_TRUE(shown.has_value()) << "no squares of the player's groups on the panel (see " << artefact
                                   << ")\n"
                                   << game.output();
    game.signal(SIGINT);
    EXPECT_EQ(game.waitForExit(30000), 0) << game.output();
}

// The demo map (2048 units square) fills the whole 192 x 192 panel: the terrain shows in all four
// of its corners, none is the black of an empty panel. The frame around it ends at the frame's
// right and bottom edges: the light stud of its bottom right corner is on the screen.
TEST(DemoWindow, TheMapFillsThePanelAndItsFrameStaysOnTheScreen)
{
    SKIP_WITHOUT_DEMO();
    XScreen x;
    SKIP_WITHOUT_X_DISPLAY(x);
    const View v(x.width(), x.height());
    Game game(OwnDemo(), {"-lf"}, kWindowEnv, kWindowUnset);
    ASSERT_NO_FATAL_FAILURE(PlayFromTheMenu(x, v, game));
    x.moveTo(v.x(500), v.y(100));
    ASSERT_TRUE(WaitForTheLevel(x, v, game).has_value()) << game.output();
    // The mean brightness of a square block of frame pixels.
    const auto brightness = [&](const Screenshot& s, int fx, int fy, int side = 10) {
        long sum = 0, n = 0;
        for (int y = v.y(fy); y < v.y(fy + side); ++y)
            for (int px = v.x(fx); px < v.x(fx + side); ++px, ++n) {
                const Rgb c = s.at(px, y);
                sum += c.r + c.g + c.b;
            }
        return n ? static_cast<int>(sum / (3 * n)) : 0;
    };
    const int corners[4][2] = {{kPanelLeft + 14, kPanelTop + 14},
                               {1024 - 24, kPanelTop + 14},
                               {kPanelLeft + 14, 768 - 24},
                               {1024 - 24, 768 - 24}};
    const auto filled = [&](const Screenshot& s) {
        for (const auto& c : corners)
            if (brightness(s, c[0], c[1]) < 24)
                return false;
        return brightness(s, 1018, 762, 3) >= 150;
    };
    const std::optional<Screenshot> shown = WaitForScreen(x, filled, game, 20000);
    const Screenshot last = shown ? *shown : x.capture();
    const std::string artefact = Artefact("demo-level-map-panel-filled", x);
    last.writePpm(artefact);
    for (const auto& c : corners)
        std::printf("map panel corner (%d, %d): brightness %d\n", c[0], c[1], brightness(last, c[0], c[1]));
    std::printf("frame stud: brightness %d\n", brightness(last, 1018, 762, 3));
    EXPECT_TRUE(shown.has_value()) << "a corner of the panel stays dark or the frame's rim is missing (see "
                                   << artefact << ")\n"
                                   << game.output();
    game.signal(SIGINT);
    EXPECT_EQ(game.waitForExit(30000), 0) << game.output();
}

// The pointer resting on a trooper for a quarter of a second brings its type's popup up at the
// bottom of the screen; nothing is selected, so no other popup was there before. The level runs
// without the computer parties' attack: a fight at the troopers keeps the screen from settling and
// moves the trooper away.
TEST(DemoWindow, APointerRestingOnATrooperBringsUpItsTypePopup)
{
    SKIP_WITHOUT_DEMO();
    XScreen x;
    SKIP_WITHOUT_X_DISPLAY(x);
    const View v(x.width(), x.height());
    testsupport::TempDir dir;
    std::string demo;
    ASSERT_TRUE(CopyDemoWithScriptEdits(dir, demo, {{"    ai_start();\n", ""}}, "function main()"))
        << "the level script no longer starts the computer parties";
    Game game(demo, {"-lf"}, kWindowEnv, kWindowUnset);
    ASSERT_NO_FATAL_FAILURE(PlayFromTheMenu(x, v, game));
    // Open ground away from the units first.
    x.moveTo(v.x(900), v.y(100));
    ASSERT_TRUE(WaitForTheLevel(x, v, game).has_value()) << game.output();
    const SkipSquare away{v.x(900), v.y(100), static_cast<int>(64 * v.scale) + 8};
    auto [before, still] = SettledLooks(x, away);
    still.writePpm(Artefact("demo-level-before-hover", x));
    // The band of the popups: the lowest 130 frame pixels left of the map panel.
    const ScreenDiff noise = DiffIn(v, before, still, 0, 768 - 130, kPanelLeft - 40, 768);

    // The middle of a trooper's body, found where the level shows it.
    long sx = 0, sy = 0, found = 0;
    for (int y = v.y(435); y <= v.y(465); ++y)
        for (int px = v.x(505); px <= v.x(535); ++px)
            if (testsupport::Near(still.at(px, y), kTrooperBody, 10)) {
                sx += px;
                sy += y;
                ++found;
            }
    ASSERT_GT(found, 0);
    const int tx = static_cast<int>(sx / found), ty = static_cast<int>(sy / found);
    x.moveTo(tx, ty);
    // The hover time, then the popup's fade; a loaded machine draws fewer frames in that time.
    // The popup is a box some 380 x 100 frame pixels, a good part of it unlike the ground.
    const int popupPixels = noise.changed + static_cast<int>(6000 * v.scale * v.scale);
    const auto popupShown = [&](const Screenshot& s) {
        return DiffIn(v, still, s, 0, 768 - 130, kPanelLeft - 40, 768).changed > popupPixels;
    };
    const std::optional<Screenshot> shown = WaitForScreen(x, popupShown, game, 15000);
    const Screenshot hovered = shown ? *shown : x.capture();
    const std::string artefact = Artefact("demo-level-hover-popup", x);
    hovered.writePpm(artefact);
    const ScreenDiff popup = DiffIn(v, still, hovered, 0, 768 - 130, kPanelLeft - 40, 768);
    std::printf("hover popup: %d pixels of the bottom band changed (%d by themselves); screenshot %s\n",
                popup.changed, noise.changed, artefact.c_str());
    EXPECT_TRUE(shown.has_value()) << "no popup at the bottom (see " << artefact << ")";
    game.signal(SIGINT);
    EXPECT_EQ(game.waitForExit(30000), 0) << game.output();
}

// The Humans' transporter in the demo level's window: troopers selected by a rectangle and a right
// click on the transporter board it, the transporter's load counts them and their pictures leave the
// map; the transporter selected, the unload button of its order menu sets them down beside it.
#include "e2e/DemoWindowSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <thread>

using namespace demowindow;

namespace {

// The level places the transporter and two of the troopers here (data/levelsrc/demo.txt).
const MapPoint kTransporter{420, 200};
const MapPoint kTroopers[] = {{520, 460}, {560, 470}};
// The rectangle dragged over those two, pressed at its top right corner; the third trooper stands
// below it at (540, 510).
constexpr int kLeft = 505, kTop = 442, kRight = 583, kBottom = 484;
constexpr int kHumanParty = 1, kHarvesterRow = 3;
// Where the pointer rests between the clicks: open ground no test clicks.
constexpr int kRestX = 900, kRestY = 100;

// A copy of the installation whose level script, instead of starting the computer parties, says
// where the transporter stands and then every change of the number it carries. False when the
// script no longer has the line the copy changes.
bool CopyDemoThatCountsTheLoad(const testsupport::TempDir& dir, std::string& demo)
{
    return CopyDemoWithScriptEdits(dir, demo,
                                   {{"    ai_start();\n",
                   "    array.object carriers;\n"
                   "    object carrier;\n"
                   "    int carried;\n"
                   "    int said;\n"
                   "    findPlaced(carriers, 4, 1);\n"
                   "    carrier = carriers[0];\n"
                   // A number prints with a blank after it.
                   "    print(\"transport: the transporter stands at \", carrier.x, carrier.y, \"\\n\");\n"
                   "    said = -1;\n"
                   "    while (said < 100)\n"
                   "    {\n"
                   "        carried = carrier.col_getCount(0);\n"
                   "        if (carried != said)\n"
                   "        {\n"
                   "            print(\"transport: \", carried, \"carried\\n\");\n"
                   "            said = carried;\n"
                   "        }\n"
                   "        thread::sleep(100);\n"
                   "    }\n"}},
                                   "function main()");
}

// Reads the game's lines until one says the number carried is the one wanted; false after the
// game time or when the game ends first.
bool WaitForCarried(Game& game, int wanted, const std::string& tracePath, int gameMs)
{
    return WaitInGameTime(
        [&] {
            std::string line;
            int n = -1;
            while (game.waitForLine(" carried", &line, 100))
                if (std::sscanf(line.c_str(), "transport: %d carried", &n) == 1 && n == wanted)
                    return true;
            return false;
        },
        tracePath, gameMs, game);
}

double DistanceToRectangle(MapPoint p)
{
    const int dx = std::max({kLeft - p.x, 0, p.x - kRight}), dy = std::max({kTop - p.y, 0, p.y - kBottom});
    return std::hypot(dx, dy);
}

// The harvester drives between the station and the field past the troopers: a rectangle that took
// it in too would select it instead. Waits for a fresh position list of the state trace that has it
// far enough off the rectangle, where it stays for the next second.
bool HarvesterClearOfTheRectangle(const std::string& tracePath, Game& game)
{
    int seen = -1;
    return WaitInGameTime(
        [&] {
            int blocks = 0;
            const auto harvesters = TracedPositions(WholeTrace(tracePath), kHumanParty, kHarvesterRow, blocks);
            bool clear = blocks != seen && seen >= 0 && !harvesters.empty();
            for (const auto& [uid, at] : harvesters)
                clear = clear && DistanceToRectangle(at) >= 150;
            seen = blocks;
            return clear;
        },
        tracePath, 80000, game);
}

// The transporter's body colour (tools/DemoUnits.cpp).
const Rgb kTransporterBody{84, 150, 128};

} // namespace

TEST(DemoWindow, TroopersBoardTheTransporterByARightClickAndItsUnloadButtonSetsThemDown)
{
    SKIP_WITHOUT_DEMO();
    XScreen x;
    SKIP_WITHOUT_X_DISPLAY(x);
    const View v(x.width(), x.height());
    testsupport::TempDir dir;
    std::string demo;
    ASSERT_TRUE(CopyDemoThatCountsTheLoad(dir, demo))
        << "the level script no longer starts the computer parties where the copy expects";
    std::map<std::string, std::string> env = kWindowEnv;
    const std::string tracePath = dir / "trace.txt";
    env["KM_STATE_TRACE"] = tracePath;
    Game game(demo, {"-lf"}, env, kWindowUnset);
    ASSERT_NO_FATAL_FAILURE(PlayFromTheMenu(x, v, game));
    x.moveTo(v.x(kRestX), v.y(kRestY));
    ASSERT_TRUE(game.waitForOutput("transport: the transporter stands at ")) << game.output();
    ASSERT_TRUE(WaitForTheLevel(x, v, game).has_value()) << game.output();
    // The transporter shows where the level places it (the view starts at the map's corner, one
    // frame pixel a map pixel).
    const int enough = static_cast<int>(30 * v.scale * v.scale);
    EXPECT_GE(PixelsNear(v, x.capture(), kTransporterBody, kTransporter.x - 16, kTransporter.y - 24,
                         kTransporter.x + 16, kTransporter.y + 8),
              enough)
        << "no transporter at its place";
    ASSERT_TRUE(WaitForCarried(game, 0, tracePath, 20000)) << game.output();

    ASSERT_TRUE(HarvesterClearOfTheRectangle(tracePath, game)) << "the harvester never left the troopers";
    x.drag(v.x(kRight), v.y(kTop), v.x(kLeft), v.y(kBottom));
    x.moveTo(v.x(kRestX), v.y(kRestY));
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    x.click(v.x(kTransporter.x), v.y(kTransporter.y - 6), 3);
    x.moveTo(v.x(kRestX), v.y(kRestY));
    const bool boarded = WaitForCarried(game, 2, tracePath, 40000);
    // Inside, the troopers are drawn nowhere: not where they stood, not at the transporter (looked
    // at once the game has drawn them gone).
    const auto atTheTransporterIn = [&](const Screenshot& s) {
        return PixelsNear(v, s, kTrooperBody, kTransporter.x - 64, kTransporter.y - 64, kTransporter.x + 64,
                          kTransporter.y + 64);
    };
    const auto whereTheyStoodIn = [&](const Screenshot& s) {
        int n = 0;
        for (const MapPoint& t : kTroopers)
            n += PixelsNear(v, s, kTrooperBody, t.x - 12, t.y - 20, t.x + 12, t.y + 4);
        return n;
    };
    const Screenshot loaded = ScreenOnceShown(
        x,
        [&](const Screenshot& s) {
            return boarded && atTheTransporterIn(s) < enough / 6 && whereTheyStoodIn(s) < enough / 6;
        },
        game);
    const std::string loadedShot = Artefact("demo-level-transport-loaded", x);
    loaded.writePpm(loadedShot);
    ASSERT_TRUE(boarded) << "the troopers did not board (see " << loadedShot << ")\n" << game.output();
    const int atTheTransporter = atTheTransporterIn(loaded);
    const int whereTheyStood = whereTheyStoodIn(loaded);

    // The transporter selected, its order menu's first button (at the top left) unloads it: the
    // button is clicked once the menu's column (128 x 64 at (2, 0) of the frame) shows.
    const auto columnChange = [&](const Screenshot& s) {
        int changed = 0;
        for (int py = v.y(0); py < v.y(64); ++py)
            for (int px = v.x(2); px < v.x(130); ++px)
                changed += Near(loaded.at(px, py), s.at(px, py), 24) ? 0 : 1;
        return changed;
    };
    x.click(v.x(kTransporter.x), v.y(kTransporter.y - 6));
    x.moveTo(v.x(kRestX), v.y(kRestY));
    const bool menu = WaitForScreen(
                          x,
                          [&](const Screenshot& s) {
                              return columnChange(s) > static_cast<int>(128 * 64 * v.scale * v.scale / 2);
                          },
                          game, 15000)
                          .has_value();
    const std::string menuShot = Artefact("demo-level-transport-menu", x);
    if (!menu)
        x.capture().writePpm(menuShot);
    ASSERT_TRUE(menu) << "no order menu for the transporter (see " << menuShot << ")\n" << game.output();
    x.click(v.x(66), v.y(32));
    x.moveTo(v.x(kRestX), v.y(kRestY));
    const bool unloaded = WaitForCarried(game, 0, tracePath, 20000);
    // Set down at the transporter, they drive on 128 along its heading: around it, troopers show
    // where none did while they were carried.
    const auto around = [&](const Screenshot& s) {
        return PixelsNear(v, s, kTrooperBody, kTransporter.x - 160, kTransporter.y - 160, kTransporter.x + 160,
                          kTransporter.y + 160);
    };
    const Screenshot out = ScreenOnceShown(
        x, [&](const Screenshot& s) { return unloaded && around(s) - around(loaded) >= enough / 2; }, game);
    const std::string outShot = Artefact("demo-level-transport-unloaded", x);
    out.writePpm(outShot);
    const int setDown = around(out) - around(loaded);
    std::printf("trooper pixels: %d at the transporter and %d where they stood while carried, %d beside it "
                "unloaded; screenshots %s, %s\n",
                atTheTransporter, whereTheyStood, setDown, loadedShot.c_str(), outShot.c_str());
    EXPECT_LT(atTheTransporter, enough / 6)
        << "a trooper shows at the transporter (see " << loadedShot << ")";
    EXPECT_LT(whereTheyStood, enough / 6) << "a trooper still stands (see " << loadedShot << ")";
    EXPECT_TRUE(unloaded) << "the unload button did not set the troopers down\n" << game.output();
    EXPECT_GE(setDown, enough / 2) << "no trooper beside the transporter (see " << outShot << ")";
    game.signal(SIGINT);
    EXPECT_EQ(game.waitForExit(30000), 0) << game.output();
}

// The demo installation full screen on an X server without a window manager: the menu, the intro,
// the level's first screens, the pointer, clicks and keys, looked at in screenshots.
#include "e2e/DemoWindowSupport.h"
#include "map/MinTiles.h"
#include "map/Tiles.h"
#include "media/AviWriter.h"
#include "support/ChildRunner.h"
#include "support/DemoCopy.h"
#include "support/DemoStock.h"
#include "support/TempDir.h"
#include "support/XScreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace demowindow;

namespace {

// A point on the options screen's first slider track.
bool OptionsShown(const View& v, const Screenshot& s)
{
    return Near(s.at(v.x(kPanelX + 60), v.y(kPanelY + 128)), kTrack, kTolerance);
}

// The credits' text between the panel's heading and its button: pixels of the text colour inside
// the panel, and outside it in the same rows (there should be none).
struct TextCount
{
    int inside = 0, outside = 0;
};

// The credits are rich text: its words, and the pixels of the green band one row lies on (the band
// adds its green to the panel's fill).
bool BandGreen(Rgb p)
{
    return Near(Rgb{p.r, kPanelFill.g, p.b}, kPanelFill, 6) && p.g >= kPanelFill.g + 0x14;
}

TextCount CountCreditsPixels(const View& v, const Screenshot& s, const std::function<bool(Rgb)>& match)
{
    TextCount count;
    for (int y = v.y(kPanelY + 72); y < v.y(kPanelY + 280); ++y)
        for (int x = 0; x < s.width; ++x) {
            if (!match(s.at(x, y)))
                continue;
            if (x >= v.x(kPanelX) && x < v.x(kPanelX + kPanelW))
                ++count.inside;
            else
                ++count.outside;
        }
    return count;
}

TextCount CountCreditsText(const View& v, const Screenshot& s)
{
    return CountCreditsPixels(v, s, [](Rgb p) { return Near(p, kText, 24); });
}

// The logo's gold title: pixels of it inside the logo panel (640 x 200 at (center, 60)) as a
// share of that box, and how many lie outside the logo and the menu panel (none should).
bool Gold(Rgb p)
{
    return p.r >= 180 && p.g >= 110 && p.b <= 130 && p.r - p.b >= 90;
}

struct LogoCount
{
    double shareInBox = 0;
    int elsewhere = 0;
};

LogoCount CountLogo(const View& v, const Screenshot& s)
{
    int inBox = 0, sampled = 0;
    LogoCount count;
    for (int y = 0; y < s.height; y += 2)
        for (int x = 0; x < s.width; x += 2) {
            const bool box = x >= v.x(192) && x < v.x(192 + 640) && y >= v.y(60) && y < v.y(260);
            const bool menu =
                x >= v.x(kPanelX) && x < v.x(kPanelX + kPanelW) && y >= v.y(kPanelY) && y < v.y(kPanelY + kPanelH);
            const bool gold = Gold(s.at(x, y));
            if (box) {
                ++sampled;
                inBox += gold ? 1 : 0;
            } else if (!menu && gold) {
                ++count.elsewhere;
            }
        }
    count.shareInBox = static_cast<double>(inBox) / sampled;
    return count;
}

// The menu's pointer (a light blue arrow) near a screen point: the top-left corner of its pixels
// in the 48 x 48 square from there, or (-1, -1).
std::pair<int, int> PointerNear(const Screenshot& s, int x0, int y0)
{
    int left = -1, top = -1;
    for (int y = std::max(0, y0 - 8); y < std::min(s.height, y0 + 40); ++y)
        for (int x = std::max(0, x0 - 8); x < std::min(s.width, x0 + 40); ++x) {
            const Rgb p = s.at(x, y);
            if (p.b >= 0xD0 && p.g >= 0x98 && p.r >= 0x60 && p.r <= 0xB8) {
                left = left < 0 ? x : std::min(left, x);
                top = top < 0 ? y : std::min(top, y);
            }
        }
    return {left, top};
}


} // namespace

// The game full screen on an X server without a window manager (run on virtual screens of
// 1024 x 768 and of 1280 x 1024): the main menu fills the screen with its panel and
// logo where the mark-up puts them, the pointer is drawn where the mouse is, the options and the
// credits open on clicks and Escape leaves them, the credits' text stays inside its panel, Back
// returns and Quit ends the game with exit status 0.
TEST(DemoWindow, TheMenuFillsTheScreenAndAnswersMouseAndKeys)
{
    SKIP_WITHOUT_DEMO();
    XScreen x;
    SKIP_WITHOUT_X_DISPLAY(x);
    const View v(x.width(), x.height());

    Game game(OwnDemo(), {"-lf"}, kWindowEnv, kWindowUnset);
    const auto menuShown = [&](const Screenshot& s) { return MenuPanelShown(v, s); };
    const std::optional<Screenshot> menu = WaitForScreen(x, menuShown, game);
    const long long menuMs = game.msSinceStart();
    const std::string artefact = Artefact("demo-main-menu", x);
    (menu ? *menu : x.capture()).writePpm(artefact);
    ASSERT_TRUE(menu.has_value()) << "no main menu on the screen (see " << artefact << ")\n" << game.output();
    std::printf("start to the main menu on a %d x %d screen, intro videos included: %lld ms; screenshot %s\n",
                x.width(), x.height(), menuMs, artefact.c_str());
    const LogoCount logo = CountLogo(v, *menu);
    EXPECT_GE(logo.shareInBox, 0.05) << "the logo is missing above the menu (see " << artefact << ")";
    EXPECT_EQ(logo.elsewhere, 0) << "gold outside the logo and the menu (see " << artefact << ")";

    // The pointer's tip where the mouse is: on the panel's fill below the buttons.
    const int mouseX = v.x(kPanelX + 24), mouseY = v.y(kPanelY + kMainMenuH - 20);
    x.moveTo(mouseX, mouseY);
    const auto pointerThere = [&](const Screenshot& s) {
        const auto [left, top] = PointerNear(s, mouseX, mouseY);
        return left >= 0 && std::abs(left - mouseX) <= 4 && std::abs(top - mouseY) <= 4;
    };
    const std::optional<Screenshot> pointer = WaitForScreen(x, pointerThere, game, 10000);
    const std::string pointerArtefact = Artefact("demo-pointer", x);
    (pointer ? *pointer : x.capture()).writePpm(pointerArtefact);
    EXPECT_TRUE(pointer.has_value()) << "the pointer is not drawn at " << mouseX << ", " << mouseY << " (see "
                                     << pointerArtefact << ")";

    // Options by a click, out again by Escape; then by a click and out by Back.
    const auto optionsShown = [&](const Screenshot& s) { return OptionsShown(v, s); };
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "Back");
        x.click(v.x(512), v.y(ButtonCentreY(160)));
        const std::optional<Screenshot> options = WaitForScreen(x, optionsShown, game, 10000);
        const std::string optionsArtefact = Artefact("demo-options", x);
        (options ? *options : x.capture()).writePpm(optionsArtefact);
        EXPECT_TRUE(options.has_value()) << "the options did not open (see " << optionsArtefact << ")";
        if (escape)
            ASSERT_TRUE(x.press("Escape")) << "no XTEST extension to press keys with";
        else
            x.click(v.x(512), v.y(ButtonCentreY(288)));
        EXPECT_TRUE(WaitForScreen(x, menuShown, game, 10000).has_value()) << "the options stayed open";
    }

    // The credits' text lies inside its panel; Escape leaves it.
    x.click(v.x(512), v.y(ButtonCentreY(224)));
    const auto creditsShown = [&](const Screenshot& s) {
        return !MenuPanelShown(v, s) && CountCreditsText(v, s).inside > 100;
    };
    const std::optional<Screenshot> credits = WaitForScreen(x, creditsShown, game, 10000);
    const std::string creditsArtefact = Artefact("demo-credits", x);
    (credits ? *credits : x.capture()).writePpm(creditsArtefact);
    ASSERT_TRUE(credits.has_value()) << "the credits did not open (see " << creditsArtefact << ")";
    EXPECT_EQ(CountCreditsText(v, *credits).outside, 0) << "credits text outside the panel (see " << creditsArtefact
                                                        << ")";
    const TextCount band = CountCreditsPixels(v, *credits, BandGreen);
    EXPECT_GT(band.inside, 200) << "no green band under a row of the credits (see " << creditsArtefact << ")";
    EXPECT_EQ(band.outside, 0) << "the band reaches outside the panel (see " << creditsArtefact << ")";
    ASSERT_TRUE(x.press("Escape"));
    EXPECT_TRUE(WaitForScreen(x, menuShown, game, 10000).has_value()) << "the credits stayed open";

    x.click(v.x(512), v.y(ButtonCentreY(288)));
    EXPECT_EQ(game.waitForExit(30000), 0) << game.output();
    const std::string log = LogOf(OwnDemo());
    EXPECT_TRUE(LogEndsWithExitLine(log)) << log.substr(log.size() > 2000 ? log.size() - 2000 : 0);
    EXPECT_GT(NonSilentFrames(game.output() + log), 0) << "music and clicks reach the silent output";
    // A game in a window fills every frame step as the headless one does.
    EXPECT_FALSE(Contains(log, "[E] seams")) << log.substr(0, 4000);
}

// An intro video of another shape plays scaled to fit the screen, centred with its aspect kept,
// and Space skips it once its first second has played. The installation's copy gets a 16:9 video
// of two minutes in one colour.
TEST(DemoWindow, TheIntroPlaysCentredAndAKeySkipsIt)
{
    SKIP_WITHOUT_DEMO();
    XScreen x;
    SKIP_WITHOUT_X_DISPLAY(x);
    const View v(x.width(), x.height());
    testsupport::TempDir dir;
    const std::string demo = CopyDemo(dir, false);
    AviWriteSettings settings;
    settings.width = 128;
    settings.height = 72;
    settings.rate = 10;
    const std::vector<uint32_t> purple(128 * 72, 0xFF8040C0u);
    // One picture, then empty chunks that repeat it.
    std::vector<std::vector<uint8_t>> frames(1200);
    frames[0] = EncodeAviFrame(settings, purple.data());
    fs::create_directories(demo + "/video");
    ASSERT_TRUE(WriteAviFile(demo + "/video/zov.avi", settings, frames, {}));

    Game game(demo, {}, kWindowEnv, kWindowUnset);
    // 128 x 72 fills the frame's width: 1024 x 576 at y = 96, on black above and below.
    const Rgb kPurple = HexColor(0x8040C0), kBlack = HexColor(0);
    const int margin = static_cast<int>(6 * v.scale);
    const auto introShown = [&](const Screenshot& s) {
        const int cx = s.width / 2;
        return Near(s.at(cx, s.height / 2), kPurple, kTolerance) && Near(s.at(v.x(0) + margin, s.height / 2), kPurple, kTolerance) &&
               Near(s.at(v.x(1024) - margin, s.height / 2), kPurple, kTolerance) &&
               Near(s.at(cx, v.y(96) + margin), kPurple, kTolerance) && Near(s.at(cx, v.y(672) - margin), kPurple, kTolerance) &&
               Near(s.at(cx, v.y(96) - margin), kBlack, kTolerance) && Near(s.at(cx, v.y(672) + margin), kBlack, kTolerance);
    };
    const std::optional<Screenshot> intro = WaitForScreen(x, introShown, game);
    const std::string artefact = Artefact("demo-intro", x);
    (intro ? *intro : x.capture()).writePpm(artefact);
    ASSERT_TRUE(intro.has_value()) << "the intro video is not centred on the screen (see " << artefact << ")\n"
                                   << game.output();

    // Space until the menu shows: presses in the video's first second do not count.
    const auto menuShown = [&](const Screenshot& s) { return MenuPanelShown(v, s); };
    std::optional<Screenshot> menu;
    const Clock::time_point until = Clock::now() + std::chrono::seconds(60);
    while (!menu && Clock::now() < until && game.running()) {
        ASSERT_TRUE(x.press("space")) << "no XTEST extension to press keys with";
        menu = WaitForScreen(x, menuShown, game, 500);
    }
    EXPECT_TRUE(menu.has_value()) << "Space did not skip the two minutes of video";
    game.signal(SIGINT);
    EXPECT_EQ(game.waitForExit(30000), 0) << game.output();
}

// "Play" starts the demo level in the window; while the show-all key (Tab) is held, every
// selectable unit and building the player sees on the screen gets its brackets and bars, and
// they go again when the key is let go.
TEST(DemoWindow, TheLevelShowsBracketsAndBarsWhileTheShowAllKeyIsHeld)
{
    SKIP_WITHOUT_DEMO();
    XScreen x;
    SKIP_WITHOUT_X_DISPLAY(x);
    const View v(x.width(), x.height());
    Game game(OwnDemo(), {"-lf"}, kWindowEnv, kWindowUnset);
    ASSERT_NO_FATAL_FAILURE(PlayFromTheMenu(x, v, game));
    // The pointer rests in the middle, away from the edges that scroll the view; its cursor pulses,
    // so the comparisons leave its square out.
    x.moveTo(v.x(512), v.y(384));
    const SkipSquare pointer{v.x(512), v.y(384), static_cast<int>(64 * v.scale) + 8};
    const auto levelShown = [&](const Screenshot& s) { return !MenuPanelShown(v, s) && !s.blank(); };
    ASSERT_TRUE(WaitForScreen(x, levelShown, game, 20000).has_value()) << game.output();
    // The level fades in first: wait (at most 20 s) until two looks 400 ms apart nearly agree.
    auto [before, still] = SettledLooks(x, pointer);
    const ScreenDiff noise = Diff(before, still, pointer);
    const int overlays = noise.changed + 200, bar = static_cast<int>(24 * v.scale);
    ASSERT_TRUE(x.hold("Tab", true)) << "no XTEST extension to press keys with";
    const Screenshot held = ScreenOnceShown(
        x,
        [&](const Screenshot& s) {
            const ScreenDiff d = Diff(still, s, pointer);
            return d.changed > overlays && d.longestRun >= bar;
        },
        game);
    x.hold("Tab", false);
    const ScreenDiff shown = Diff(still, held, pointer);
    const Screenshot after = ScreenOnceShown(
        x, [&](const Screenshot& s) { return StayedOverlayPixels(still, held, s, pointer) < shown.changed / 2; },
        game);
    const std::string artefact = Artefact("demo-level-show-all", x);
    held.writePpm(artefact);
    before.writePpm(Artefact("demo-level", x));

    const int stayed = StayedOverlayPixels(still, held, after, pointer);
    std::printf("level screen: %d pixels change by themselves, %d while Tab is held (longest run %d), %d of them "
                "still after; screenshot %s\n",
                noise.changed, shown.changed, shown.longestRun, stayed, artefact.c_str());
    EXPECT_GT(shown.changed, overlays) << "no brackets or bars appeared (see " << artefact << ")";
    EXPECT_GE(shown.longestRun, bar) << "no bar across a unit (see " << artefact << ")";
    EXPECT_LT(stayed, shown.changed / 2) << "the overlays stayed after the key was let go";
    game.signal(SIGINT);
    EXPECT_EQ(game.waitForExit(30000), 0) << game.output();
}

namespace {

// A copy of the installation whose computer parties stay at home: no squad comes to the Humans'
// front, so what a test draws at the troopers is not lit or covered by a fight's explosions and
// smoke. False when the level script no longer starts them where the copy expects.
bool CopyDemoWithoutComputerPlay(const testsupport::TempDir& dir, std::string& demo)
{
    return CopyDemoWithScriptEdits(dir, demo, {{"    ai_start();\n", ""}}, "function main()");
}

} // namespace

// A left click on one of the player's troopers selects it: its brackets and its energy bar appear
// at it and stay while the pointer rests elsewhere. Ctrl+1 makes it control group 1, whose box and
// number frame it and fade over two seconds; a click on open ground then takes the rest away. The
// trooper stands at (520, 460); its type's bar is 32 pixels long and starts 4 above its feet, its
// brackets are 24 apart. The level runs without the computer parties' attack, whose explosions
// would change the pixels around the trooper by themselves.
TEST(DemoWindow, AClickedTrooperShowsBracketsAndBarAndItsNewGroupsBoxFades)
{
    SKIP_WITHOUT_DEMO();
    XScreen x;
    SKIP_WITHOUT_X_DISPLAY(x);
    const View v(x.width(), x.height());
    testsupport::TempDir dir;
    std::string demo;
    ASSERT_TRUE(CopyDemoWithoutComputerPlay(dir, demo)) << "the level script no longer starts the computer parties";
    const std::string tracePath = dir / "trace.txt";
    std::map<std::string, std::string> env = kWindowEnv;
    env["KM_STATE_TRACE"] = tracePath;
    Game game(demo, {"-lf"}, env, kWindowUnset);
    ASSERT_NO_FATAL_FAILURE(PlayFromTheMenu(x, v, game));
    // The pointer rests on open ground to the right, away from the trooper and the group's box,
    // since its cursor pulses; (700, 600) is open ground too.
    constexpr int kRestX = 700, kRestY = 250, kGroundX = 700, kGroundY = 600;
    const int restX = v.x(kRestX), restY = v.y(kRestY);
    x.moveTo(restX, restY);
    const SkipSquare pointer{restX, restY, static_cast<int>(64 * v.scale) + 8};
    const auto levelShown = [&](const Screenshot& s) { return !MenuPanelShown(v, s) && !s.blank(); };
    ASSERT_TRUE(WaitForScreen(x, levelShown, game, 20000).has_value()) << game.output();
    auto [before, still] = SettledLooks(x, pointer);

    // The frame just before the click: what the selection adds is told from it, not from a look
    // taken while the screen settled.
    // The bar and brackets: 16 either side of the trooper, from 10 above its feet to 10 below. A
    // corner is two lines of 5 pixels.
    const ScreenDiff noise = DiffIn(v, before, still, 496, 446, 544, 470);
    const int corner = std::max(noise.changed, static_cast<int>(8 * v.scale));
    const Screenshot unselected = x.capture();
    const auto barAt = [&](const Screenshot& s) { return DiffIn(v, unselected, s, 496, 452, 544, 466); };
    const auto leftBracketAt = [&](const Screenshot& s) { return DiffIn(v, unselected, s, 506, 448, 510, 457); };
    const auto rightBracketAt = [&](const Screenshot& s) { return DiffIn(v, unselected, s, 530, 448, 534, 457); };
    // The group's box lies some 25 pixels outside the trooper's screen box, its number above it; the
    // selection is looked at once it stays there (the pointer drawn at the click gone).
    const auto boxIn = [&](const Screenshot& a, const Screenshot& b) { return DiffIn(v, a, b, 460, 400, 580, 510); };
    x.click(v.x(520), v.y(452));
    x.moveTo(restX, restY);
    const Screenshot selected = SteadyOnceShown(
        x,
        [&](const Screenshot& s) {
            return barAt(s).longestRun >= static_cast<int>(30 * v.scale) && leftBracketAt(s).changed >= corner &&
                   rightBracketAt(s).changed >= corner;
        },
        [&](const Screenshot& a, const Screenshot& b) { return boxIn(a, b).changed <= 20; }, game);
    const auto boxAt = [&](const Screenshot& s) { return boxIn(selected, s); };
    ASSERT_TRUE(x.hold("Control_L", true)) << "no XTEST extension to press keys with";
    // Control stays down until the box shows: the game reads the modifiers once a frame, and a
    // loaded machine may draw no frame between the press of 1 and the release of Control.
    x.press("1");
    const Screenshot grouped = ScreenOnceShown(
        x, [&](const Screenshot& s) { return boxAt(s).changed >= static_cast<int>(150 * v.scale); }, game);
    x.hold("Control_L", false);
    grouped.writePpm(Artefact("demo-level-click-grouped", x));
    // It fades over two seconds of game time: gone within four (the trace reports game time every
    // two seconds), however slowly a loaded machine plays them.
    ScreenDiff boxLater = boxAt(grouped);
    WaitInGameTime(
        [&] {
            boxLater = boxAt(x.capture());
            return boxLater.changed <= 20;
        },
        tracePath, 4000, game);
    x.click(v.x(kGroundX), v.y(kGroundY));
    x.moveTo(restX, restY);
    const auto goneAt = [&](const Screenshot& s) { return DiffIn(v, unselected, s, 496, 446, 544, 470); };
    const Screenshot after = ScreenOnceShown(
        x, [&](const Screenshot& s) { return goneAt(s).longestRun < static_cast<int>(30 * v.scale); }, game);
    const std::string artefact = Artefact("demo-level-click-selected", x);
    selected.writePpm(artefact);
    after.writePpm(Artefact("demo-level-click-deselected", x));

    const ScreenDiff bar = barAt(selected);
    const ScreenDiff leftBracket = leftBracketAt(selected);
    const ScreenDiff rightBracket = rightBracketAt(selected);
    const ScreenDiff gone = goneAt(after);
    const ScreenDiff box = boxAt(grouped);
    std::printf("at the trooper: %d pixels change by themselves; selected: the bar %d (longest run %d), the brackets "
                "%d and %d; the group's box %d, later %d; deselected: %d; screenshot %s\n",
                noise.changed, bar.changed, bar.longestRun, leftBracket.changed, rightBracket.changed, box.changed,
                boxLater.changed, gone.changed, artefact.c_str());
    EXPECT_GE(bar.longestRun, static_cast<int>(30 * v.scale)) << "no energy bar under the trooper (see " << artefact
                                                               << ")";
    EXPECT_GE(leftBracket.changed, corner) << "no left bracket (see " << artefact << ")";
    EXPECT_GE(rightBracket.changed, corner) << "no right bracket (see " << artefact << ")";
    EXPECT_GE(box.changed, static_cast<int>(150 * v.scale)) << "no box around the new control group (see "
                                                             << Artefact("demo-level-click-grouped", x) << ")";
    EXPECT_LE(boxLater.changed, 20) << "the group's box stayed";
    EXPECT_LT(gone.longestRun, static_cast<int>(30 * v.scale)) << "the bar stayed after the click on open ground";
    game.signal(SIGINT);
    EXPECT_EQ(game.waitForExit(30000), 0) << game.output();
}

// The player's units are drawn with their pictures: the trooper standing at (520, 460) shows its
// body in the Humans' steel blue just above its feet, a colour the ground nowhere has.
TEST(DemoWindow, TheTroopersPictureShowsItsBodyAtItsPlace)
{
    SKIP_WITHOUT_DEMO();
    XScreen x;
    SKIP_WITHOUT_X_DISPLAY(x);
    const View v(x.width(), x.height());
    Game game(OwnDemo(), {"-lf"}, kWindowEnv, kWindowUnset);
    ASSERT_NO_FATAL_FAILURE(PlayFromTheMenu(x, v, game));
    x.moveTo(v.x(700), v.y(250));
    // The body colour of the demo's Human units (tools/DemoUnits.cpp), as 16-bit colour gives it.
    const testsupport::Rgb body{118, 138, 172};
    const auto bodyPixels = [&](const Screenshot& s, int left, int top, int right, int bottom) {
        return PixelsNear(v, s, body, left, top, right, bottom);
    };
    // Units fade in over a second and a half once the player's party sees them: wait for as many
    // body pixels as the check below asks at this screen's scale, not for the first of them.
    const int enough = static_cast<int>(30 * v.scale * v.scale);
    const auto trooperShown = [&](const Screenshot& s) {
        return !MenuPanelShown(v, s) && bodyPixels(s, 505, 435, 535, 465) >= enough;
    };
    const std::optional<Screenshot> shown = WaitForScreen(x, trooperShown, game, 20000);
    const Screenshot shot = shown ? *shown : x.capture();
    const std::string artefact = Artefact("demo-level-trooper", x);
    shot.writePpm(artefact);
    const int atTrooper = bodyPixels(shot, 505, 435, 535, 465);
    const int onGround = bodyPixels(shot, 690, 580, 720, 610);
    std::printf("body-coloured pixels: %d at the trooper, %d on open ground; screenshot %s\n", atTrooper, onGround,
                artefact.c_str());
    EXPECT_GE(atTrooper, enough) << "no trooper picture (see " << artefact << ")";
    EXPECT_EQ(onGround, 0) << "the body colour is not the trooper's alone (see " << artefact << ")";
    game.signal(SIGINT);
    EXPECT_EQ(game.waitForExit(30000), 0) << game.output();
}

// The Humans' buildings stand drawn where the level places them: the station at (256, 336) and
// the barrack at (384, 336) show their walls in the Humans' grey, which neither the ground nor any
// unit has.
TEST(DemoWindow, TheHumansBuildingsShowTheirPicturesWhereTheLevelPlacesThem)
{
    SKIP_WITHOUT_DEMO();
    XScreen x;
    SKIP_WITHOUT_X_DISPLAY(x);
    const View v(x.width(), x.height());
    Game game(OwnDemo(), {"-lf"}, kWindowEnv, kWindowUnset);
    ASSERT_NO_FATAL_FAILURE(PlayFromTheMenu(x, v, game));
    x.moveTo(v.x(700), v.y(600));
    // The wall colour of the demo's Human buildings (tools/DemoTileSets.cpp), as 16-bit colour gives it.
    const testsupport::Rgb wall{150, 156, 168};
    const auto wallPixels = [&](const Screenshot& s, int left, int top, int right, int bottom) {
        return PixelsNear(v, s, wall, left, top, right, bottom);
    };
    const int enough = static_cast<int>(400 * v.scale * v.scale);
    const auto station = [&](const Screenshot& s) { return wallPixels(s, 196, 224, 316, 344); };
    const auto barrack = [&](const Screenshot& s) { return wallPixels(s, 324, 224, 444, 344); };
    const auto bothShown = [&](const Screenshot& s) {
        return !MenuPanelShown(v, s) && station(s) >= enough && barrack(s) >= enough;
    };
    const std::optional<Screenshot> shown = WaitForScreen(x, bothShown, game, 20000);
    const Screenshot shot = shown ? *shown : x.capture();
    const std::string artefact = Artefact("demo-level-buildings", x);
    shot.writePpm(artefact);
    const int onGround = wallPixels(shot, 700, 100, 820, 220);
    std::printf("wall-coloured pixels: %d at the station, %d at the barrack, %d on open ground; screenshot %s\n",
                station(shot), barrack(shot), onGround, artefact.c_str());
    EXPECT_GE(station(shot), enough) << "no station picture (see " << artefact << ")";
    EXPECT_GE(barrack(shot), enough) << "no barrack picture (see " << artefact << ")";
    EXPECT_EQ(onGround, 0) << "the wall colour is not the buildings' alone (see " << artefact << ")";
    game.signal(SIGINT);
    EXPECT_EQ(game.waitForExit(30000), 0) << game.output();
}

// The level script greets the player in the game log: the log's rule, added light over the view
// 5 pixels above its first row (x 150 to the screen width - 150, y 145), and the row's white
// letters below it; its objective shows at the top right and a conversation row at the bottom.
TEST(DemoWindow, TheLevelScriptWelcomesThePlayerInTheGameLog)
{
    SKIP_WITHOUT_DEMO();
    XScreen x;
    SKIP_WITHOUT_X_DISPLAY(x);
    const View v(x.width(), x.height());
    Game game(OwnDemo(), {"-lf"}, kWindowEnv, kWindowUnset);
    ASSERT_NO_FATAL_FAILURE(PlayFromTheMenu(x, v, game));
    x.moveTo(v.x(512), v.y(600));
    const auto ruleShare = [&](const Screenshot& s) {
        double best = 0.0;
        for (int dy = -1; dy <= 1; ++dy) {
            int light = 0, all = 0;
            for (int px = v.x(160); px < v.x(864); ++px, ++all) {
                const Rgb p = s.at(px, v.y(145) + dy);
                light += p.r >= 120 && p.g >= 120 && p.b >= 120 ? 1 : 0;
            }
            best = std::max(best, static_cast<double>(light) / all);
        }
        return best;
    };
    const auto whiteIn = [&](const Screenshot& s, int left, int top, int right, int bottom) {
        int white = 0;
        for (int py = v.y(top); py < v.y(bottom); ++py)
            for (int px = v.x(left); px < v.x(right); ++px) {
                const Rgb p = s.at(px, py);
                white += p.r >= 220 && p.g >= 220 && p.b >= 220 ? 1 : 0;
            }
        return white;
    };
    const auto letters = [&](const Screenshot& s) { return whiteIn(s, 150, 148, 500, 175); };
    const auto objective = [&](const Screenshot& s) { return whiteIn(s, 768, 0, 1024, 14); };
    const auto conversation = [&](const Screenshot& s) { return whiteIn(s, 70, 672, 500, 688); };
    const auto welcomed = [&](const Screenshot& s) {
        return !MenuPanelShown(v, s) && ruleShare(s) >= 0.9 && letters(s) >= 20 && objective(s) >= 20 &&
               conversation(s) >= 20;
    };
    const auto shown = WaitForScreen(x, welcomed, game, 20000);
    const std::string artefact = Artefact("demo-level-welcome", x);
    (shown ? *shown : x.capture()).writePpm(artefact);
    ASSERT_TRUE(shown.has_value()) << "no welcome row in the game log (see " << artefact << ")\n" << game.output();
    std::printf("game log: the rule lights %.0f%% of its row, %d white letter pixels; objective %d, conversation %d; "
                "screenshot %s\n",
                100.0 * ruleShare(*shown), letters(*shown), objective(*shown), conversation(*shown), artefact.c_str());
    game.signal(SIGINT);
    EXPECT_EQ(game.waitForExit(30000), 0) << game.output();
}

// The level behind the fog of war: what no unit of the player's party has seen stays black, while
// the ground and the units around the party's start are shown. The pointer rests in the middle, so
// its square is left out of the count.
TEST(DemoWindow, TheUnexploredMapIsDarkAndThePartysUnitsAreSeen)
{
    SKIP_WITHOUT_DEMO();
    XScreen x;
    SKIP_WITHOUT_X_DISPLAY(x);
    const View v(x.width(), x.height());
    Game game(OwnDemo(), {"-lf"}, kWindowEnv, kWindowUnset);
    ASSERT_NO_FATAL_FAILURE(PlayFromTheMenu(x, v, game));
    x.moveTo(v.x(512), v.y(384));
    const SkipSquare pointer{v.x(512), v.y(384), static_cast<int>(64 * v.scale) + 8};
    const auto levelShown = [&](const Screenshot& s) { return !MenuPanelShown(v, s) && !s.blank(); };
    ASSERT_TRUE(WaitForScreen(x, levelShown, game, 20000).has_value()) << game.output();
    // The fog opens over a few hundred milliseconds: wait until two looks 400 ms apart nearly agree.
    auto [before, still] = SettledLooks(x, pointer);
    const std::string artefact = Artefact("demo-level-fog", x);
    still.writePpm(artefact);
    int black = 0, lit = 0;
    for (int py = 0; py < still.height; ++py)
        for (int px = 0; px < still.width; ++px) {
            if (pointer.holds(px, py))
                continue;
            const Rgb p = still.at(px, py);
            if (p.r + p.g + p.b <= 12)
                ++black;
            else if (p.r + p.g + p.b >= 120)
                ++lit;
        }
    const double total = static_cast<double>(still.width) * still.height;
    std::printf("level under the fog: %.0f%% black, %.0f%% lit; screenshot %s\n", 100.0 * black / total,
                100.0 * lit / total, artefact.c_str());
    // The party's start area fills most of the first view; beyond its units' sight the map is black.
    EXPECT_GE(black / total, 0.02) << "the unexplored map is not dark (see " << artefact << ")";
    EXPECT_GE(lit / total, 0.3) << "nothing around the party's units is shown (see " << artefact << ")";
    game.signal(SIGINT);
    EXPECT_EQ(game.waitForExit(30000), 0) << game.output();
}

// A level script that asks for the cut-scene bars: they slide in over the view and stay, each ending
// in its light edge line across the whole frame 100 frame pixels from the top.
TEST(DemoWindow, TheCutSceneBarsComeInWhenTheLevelScriptAsks)
{
    SKIP_WITHOUT_DEMO();
    XScreen x;
    SKIP_WITHOUT_X_DISPLAY(x);
    testsupport::TempDir dir;
    const std::string demo = CopyDemo(dir, false);
    const std::string scriptPath = demo + "/Levels/demo.script";
    std::string script = testsupport::ReadFile(scriptPath);
    const size_t mainAt = script.find("function main()");
    const size_t fadeIn = script.find("game::screenFadein();", mainAt);
    ASSERT_NE(fadeIn, std::string::npos) << script;
    script.insert(fadeIn, "game::setCinescope(1);\n    ");
    std::ofstream(scriptPath, std::ios::binary) << script;
    const View v(x.width(), x.height());
    Game game(demo, FasterPlay(demo, 4), kWindowEnv, kWindowUnset);
    ASSERT_NO_FATAL_FAILURE(PlayFromTheMenu(x, v, game));
    x.moveTo(v.x(512), v.y(384));
    const auto edgeShare = [](const Screenshot& s, int y) {
        int light = 0;
        for (int px = 0; px < s.width; ++px) {
            const Rgb p = s.at(px, y);
            // Scaled over the black fog the grey line comes out dimmer (some 115 a channel) than over
            // the ground, whose own colours stay well below it in blue.
            light += p.r >= 100 && p.g >= 100 && p.b >= 100 ? 1 : 0;
        }
        return static_cast<double>(light) / s.width;
    };
    const auto barsIn = [&](const Screenshot& s) { return !MenuPanelShown(v, s) && edgeShare(s, v.y(100)) >= 0.9; };
    // Scaled to a larger screen, the scout's report (dialog window 4) reaches into the edge's row
    // until the level script closes it 30 s of game time in: some 4 s of the clock at the test's
    // speed, more on a loaded machine. The look waits well beyond that.
    const auto shown = WaitForScreen(x, barsIn, game, 60000);
    const std::string artefact = Artefact("demo-level-bars", x);
    x.capture().writePpm(artefact);
    ASSERT_TRUE(shown.has_value()) << "no bar edge 100 pixels from the top (see " << artefact << ")\n" << game.output();
    std::printf("cut-scene bars: the top edge lights %.0f%% of its row; screenshot %s\n",
                100.0 * edgeShare(*shown, v.y(100)), artefact.c_str());
    EXPECT_LT(edgeShare(*shown, v.y(130)), 0.9) << "the edge line lies at the bar's end only";
    game.signal(SIGINT);
    EXPECT_EQ(game.waitForExit(30000), 0) << game.output();
}

namespace {

// The mean colours of the demo terrain's min-tiles as the screen shows them (0555 pixels widened
// to 8 bits, transparent ones left out); empty when the set cannot be read.
std::vector<Rgb> TerrainMinTileColours(const std::string& demo)
{
    km::CTiles tiles;
    km::CMinTiles table;
    if (!km::LoadTileSet((demo + "/GFX/DemoTerrain.tsn").c_str(), &tiles, &table, false, nullptr, nullptr,
                         nullptr))
        return {};
    const auto widen = [](int v) { return (v << 3) | (v >> 2); };
    std::vector<Rgb> colours;
    for (int32_t i = 0; i < table.count; ++i) {
        const km::_MINTILE* tile = table.at(i);
        if (!tile || !tile->pPixels)
            continue;
        long long r = 0, g = 0, b = 0, n = 0;
        for (int32_t k = 0; k < km::kMinTilePixels; ++k) {
            const uint16_t p = tile->pPixels[k];
            if (p == 0)
                continue;
            r += widen((p >> 10) & 31), g += widen((p >> 5) & 31), b += widen(p & 31), ++n;
        }
        if (n > 0)
            colours.push_back({static_cast<int>(r / n), static_cast<int>(g / n), static_cast<int>(b / n)});
    }
    return colours;
}

} // namespace

// A level script that asks for the cut-scene bars and, once the test has taken its first look,
// centres the player's view far from the party's units: the first look shows the bars over the lit
// ground around the Humans' base, the second the bars over the view the script named, dark where the
// party has not been.
// Without the computer parties' attack: a fight at the base keeps the screen from settling for the
// first look until the script has moved the view.
TEST(DemoWindow, TheLevelScriptCentresTheViewOnTheDarkUnexploredMap)
{
    SKIP_WITHOUT_DEMO();
    XScreen x;
    SKIP_WITHOUT_X_DISPLAY(x);
    testsupport::TempDir dir;
    std::string demo;
    ASSERT_TRUE(CopyDemoWithoutComputerPlay(dir, demo)) << "the level script no longer starts the computer parties";
    const std::string scriptPath = demo + "/Levels/demo.script";
    std::string script = testsupport::ReadFile(scriptPath);
    const size_t mainAt = script.find("function main()");
    const size_t fadeIn = script.find("game::screenFadein();", mainAt);
    const std::string runs = "print(\"Three Fronts: the level runs\\n\");\n";
    const size_t runsAt = script.find(runs, mainAt);
    ASSERT_NE(fadeIn, std::string::npos) << script;
    ASSERT_NE(runsAt, std::string::npos) << script;
    // The script moves the view once the test has taken its first look: it waits for the file the
    // test then writes into the installation's folder.
    script.insert(runsAt + runs.size(), "    while (file::exists(\"first-look-taken\") == 0)\n    {\n"
                                        "        thread::sleep(250);\n    }\n"
                                        "    game::centerParty(1, 1500, 1500);\n"
                                        "    print(\"view centred at \", game::getScrollX(), \" \", "
                                        "game::getScrollY(), \"\\n\");\n");
    script.insert(fadeIn, "game::setCinescope(1);\n    ");
    std::ofstream(scriptPath, std::ios::binary) << script;

    const View v(x.width(), x.height());
    Game game(demo, {"-lf"}, kWindowEnv, kWindowUnset);
    ASSERT_NO_FATAL_FAILURE(PlayFromTheMenu(x, v, game));
    x.moveTo(v.x(512), v.y(384));
    const SkipSquare pointer{v.x(512), v.y(384), static_cast<int>(64 * v.scale) + 8};
    const auto edgeShare = [](const Screenshot& s, int y) {
        int light = 0;
        for (int px = 0; px < s.width; ++px) {
            const Rgb p = s.at(px, y);
            // Scaled over the black fog the grey line comes out dimmer than over the ground.
            light += p.r >= 80 && p.g >= 80 && p.b >= 80 ? 1 : 0;
        }
        return static_cast<double>(light) / s.width;
    };
    // The frame's edge row may fall between two screen rows when the frame is scaled.
    const auto barEdge = [&](const Screenshot& s) {
        return std::max({edgeShare(s, v.y(99)), edgeShare(s, v.y(100)), edgeShare(s, v.y(101))});
    };
    // Shares of black and of lit pixels between the bars, the pointer's square left out.
    const auto betweenBars = [&](const Screenshot& s) {
        int black = 0, lit = 0, all = 0;
        for (int py = v.y(110); py < v.y(768 - 110); ++py)
            for (int px = 0; px < s.width; ++px) {
                if (pointer.holds(px, py))
                    continue;
                const Rgb p = s.at(px, py);
                ++all;
                black += p.r + p.g + p.b <= 12 ? 1 : 0;
                lit += p.r + p.g + p.b >= 120 ? 1 : 0;
            }
        return std::pair<double, double>(static_cast<double>(black) / all, static_cast<double>(lit) / all);
    };
    // The bars' edges show over the black screen too, before the level has faded in: on a loaded
    // machine the screen can stay black long enough to pass for settled, so the first look waits
    // for the ground to come up between the bars.
    const auto barsIn = [&](const Screenshot& s) {
        return !MenuPanelShown(v, s) && barEdge(s) >= 0.9 && betweenBars(s).second >= 0.5;
    };
    ASSERT_TRUE(WaitForScreen(x, barsIn, game, 30000).has_value()) << game.output();
    const Screenshot first = SettledLooks(x, pointer).second;
    const std::string firstArtefact = Artefact("demo-level-bars-base", x);
    first.writePpm(firstArtefact);
    ASSERT_EQ(game.output().find("view centred at "), std::string::npos)
        << "the script centred the view before the first look";
    std::ofstream(demo + "/first-look-taken") << "taken\n";

    std::string line;
    ASSERT_TRUE(game.waitForLine("view centred at ", &line, 60000)) << game.output();
    int scrollX = 0, scrollY = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "view centred at %d %d", &scrollX, &scrollY), 2) << line;
    EXPECT_EQ(scrollX, 1500 - 512) << line;
    EXPECT_EQ(scrollY, 1500 - 384) << line;
    const Screenshot second = SettledLooks(x, pointer).second;
    const std::string secondArtefact = Artefact("demo-level-bars-centred", x);
    second.writePpm(secondArtefact);

    // The view starts at the map's corner, one frame pixel a map pixel: the frame's 32-pixel cells
    // between the bars are the map's cells, each showing the mean colour of a terrain min-tile
    // where nothing stands on it and its party sees it.
    const std::vector<Rgb> terrain = TerrainMinTileColours(demo);
    ASSERT_FALSE(terrain.empty()) << "the demo terrain's tile set could not be read";
    int cells = 0, ground = 0;
    for (int j = 4; j < 20; ++j)
        for (int i = 0; i < 32; ++i) {
            if (pointer.holds(v.x(i * 32 + 16), v.y(j * 32 + 16)))
                continue;
            long long r = 0, g = 0, b = 0, n = 0;
            for (int py = v.y(j * 32 + 2); py < v.y(j * 32 + 30); ++py)
                for (int px = v.x(i * 32 + 2); px < v.x(i * 32 + 30); ++px) {
                    const Rgb p = first.at(px, py);
                    r += p.r, g += p.g, b += p.b, ++n;
                }
            const Rgb mean{static_cast<int>(r / n), static_cast<int>(g / n), static_cast<int>(b / n)};
            ++cells;
            ground +=
                std::any_of(terrain.begin(), terrain.end(), [&](Rgb t) { return Near(mean, t, 8); }) ? 1 : 0;
        }
    const auto [firstBlack, firstLit] = betweenBars(first);
    const auto [secondBlack, secondLit] = betweenBars(second);
    std::printf("between the bars: %.0f%% black, %.0f%% lit at the base (%s); %.0f%% black, %.0f%% lit after "
                "centring at (1500, 1500) (%s)\n",
                100 * firstBlack, 100 * firstLit, firstArtefact.c_str(), 100 * secondBlack, 100 * secondLit,
                secondArtefact.c_str());
    EXPECT_GE(barEdge(first), 0.9) << "no bars (see " << firstArtefact << ")";
    EXPECT_GE(barEdge(second), 0.9) << "the bars left (see " << secondArtefact << ")";
    EXPECT_GE(firstLit, 0.5) << "the ground around the base is not shown (see " << firstArtefact << ")";
    std::printf("%d of %d cells between the bars show a terrain min-tile's colour\n", ground, cells);
    EXPECT_GE(ground, cells / 2) << "the level's ground is not drawn from its tiles (see " << firstArtefact
                                 << ")";
    EXPECT_GE(secondBlack, 0.8) << "the unexplored map is not dark (see " << secondArtefact << ")";
    EXPECT_LT(secondLit, 0.1) << "the view did not move away from the base (see " << secondArtefact << ")";
    game.signal(SIGINT);
    EXPECT_EQ(game.waitForExit(30000), 0) << game.output();
}

// The harvesters work in the window as they do headless: started from the menu's "Play", the
// Humans' and the AI race's stock rise over game time (a copy of the level script prints both every
// second of game time, at four times the normal speed and with the front held for ten minutes).
TEST(DemoWindow, TheHarvestersOfBothRacesRaiseTheirPartiesStock)
{
    SKIP_WITHOUT_DEMO();
    XScreen x;
    SKIP_WITHOUT_X_DISPLAY(x);
    testsupport::TempDir dir;
    const std::string demo = CopyDemo(dir, false);
    ASSERT_TRUE(testsupport::PrintDemoStockEverySecond(demo)) << "the level script's front check moved";
    const View v(x.width(), x.height());
    Game game(demo, {"-lf"}, kWindowEnv, kWindowUnset);
    const auto menuShown = [&](const Screenshot& s) { return MenuPanelShown(v, s); };
    ASSERT_TRUE(WaitForScreen(x, menuShown, game).has_value()) << game.output();
    x.click(v.x(512), v.y(ButtonCentreY(96)));
    x.moveTo(v.x(512), v.y(384));
    const auto looks = testsupport::WatchDemoStock(game, 90);
    game.signal(SIGINT);
    EXPECT_EQ(game.waitForExit(30000), 0) << game.output();
    ASSERT_GE(looks.size(), 2u) << game.output();
    EXPECT_GT(looks.back().green, looks.front().green) << "the Humans' stock did not rise\n" << game.output();
    EXPECT_GT(testsupport::Rises(looks, &testsupport::DemoStockLook::yellow), 0)
        << "no delivery reached the AI race's stock\n"
        << game.output();
}

// The menu's version text, light on the dark background in the frame's bottom right corner: the
// width of the text's lit columns and its rows lie inside the corner, 5 pixels from its edges.
TEST(DemoWindow, TheMenuShowsTheVersionAtTheBottomRight)
{
    SKIP_WITHOUT_DEMO();
    XScreen x;
    SKIP_WITHOUT_X_DISPLAY(x);
    const View v(x.width(), x.height());
    Game game(OwnDemo(), {"-lf"}, kWindowEnv, kWindowUnset);
    const auto menuShown = [&](const Screenshot& s) { return MenuPanelShown(v, s); };
    const auto menu = WaitForScreen(x, menuShown, game);
    ASSERT_TRUE(menu.has_value()) << game.output();
    const std::string artefact = Artefact("demo-menu-version", x);
    menu->writePpm(artefact);
    int lit = 0, left = menu->width, right = -1, top = menu->height, bottom = -1;
    for (int py = v.y(768 - 40); py < v.y(768); ++py)
        for (int px = v.x(1024 - 200); px < v.x(1024); ++px) {
            const Rgb p = menu->at(px, py);
            if (p.r + p.g + p.b < 400)
                continue;
            ++lit;
            left = std::min(left, px), right = std::max(right, px);
            top = std::min(top, py), bottom = std::max(bottom, py);
        }
    std::printf("version text: %d lit pixels in (%d, %d)-(%d, %d); screenshot %s\n", lit, left, top, right, bottom,
                artefact.c_str());
    EXPECT_GE(lit, 40) << "no version text at the bottom right (see " << artefact << ")";
    EXPECT_GE(right, v.x(1024 - 12)) << "the text ends 5 pixels from the right edge";
    EXPECT_GE(bottom, v.y(768 - 14)) << "the text's last row lies near the bottom edge";
    EXPECT_GE(right - left, static_cast<int>(40 * v.scale)) << "twelve letters";
    game.signal(SIGINT);
    EXPECT_EQ(game.waitForExit(30000), 0) << game.output();
}

// In the level the pointer is drawn where the X pointer is, and resting it at the right border
// scrolls the view: the screen changes well beyond the pointer's own square.
TEST(DemoWindow, ThePointerAtTheRightBorderScrollsTheLevel)
{
    SKIP_WITHOUT_DEMO();
    XScreen x;
    SKIP_WITHOUT_X_DISPLAY(x);
    const View v(x.width(), x.height());
    Game game(OwnDemo(), {"-lf"}, kWindowEnv, kWindowUnset);
    ASSERT_NO_FATAL_FAILURE(PlayFromTheMenu(x, v, game));
    x.moveTo(v.x(512), v.y(384));
    const SkipSquare middle{v.x(512), v.y(384), static_cast<int>(64 * v.scale) + 8};
    const auto levelShown = [&](const Screenshot& s) { return !MenuPanelShown(v, s) && !s.blank(); };
    ASSERT_TRUE(WaitForScreen(x, levelShown, game, 20000).has_value()) << game.output();
    auto [before, still] = SettledLooks(x, middle);
    // The cursor's pixels around the X pointer: the level's cursor, not the desktop's.
    const Screenshot bare = still;
    const SkipSquare atPointer{v.x(300), v.y(300), static_cast<int>(48 * v.scale)};
    const auto cursorPixelsIn = [&](const Screenshot& moved) {
        int cursorPixels = 0;
        for (int py = atPointer.y - atPointer.half; py <= atPointer.y + atPointer.half; ++py)
            for (int px = atPointer.x - atPointer.half; px <= atPointer.x + atPointer.half; ++px)
                cursorPixels += Near(bare.at(px, py), moved.at(px, py), 24) ? 0 : 1;
        return cursorPixels;
    };
    x.moveTo(v.x(300), v.y(300));
    const Screenshot moved = ScreenOnceShown(x, [&](const Screenshot& s) { return cursorPixelsIn(s) >= 30; }, game);
    const int cursorPixels = cursorPixelsIn(moved);
    EXPECT_GE(cursorPixels, 30) << "no cursor drawn where the pointer is";

    const SkipSquare edge{x.width() - 1, v.y(384), static_cast<int>(64 * v.scale) + 8};
    const auto changedIn = [&](const Screenshot& scrolled) {
        int changed = 0;
        for (int py = 0; py < scrolled.height; ++py)
            for (int px = 0; px < scrolled.width; ++px)
                if (!edge.holds(px, py) && !atPointer.holds(px, py) &&
                    !Near(moved.at(px, py), scrolled.at(px, py), 24))
                    ++changed;
        return changed;
    };
    x.moveTo(x.width() - 1, v.y(384));
    const Screenshot scrolled = ScreenOnceShown(
        x, [&](const Screenshot& s) { return changedIn(s) >= s.width * s.height / 20; }, game);
    const std::string artefact = Artefact("demo-level-scrolled", x);
    scrolled.writePpm(artefact);
    const int changed = changedIn(scrolled);
    std::printf("pointer: %d cursor pixels; the right border changed %d pixels; screenshot %s\n", cursorPixels,
                changed, artefact.c_str());
    EXPECT_GE(changed, scrolled.width * scrolled.height / 20) << "the view did not scroll (see " << artefact << ")";
    game.signal(SIGINT);
    EXPECT_EQ(game.waitForExit(30000), 0) << game.output();
}


// The player's three troopers stand where the level places them, in the view's first screen (the
// view starts at the map's corner, one frame pixel a map pixel). A rectangle dragged over them with
// the left button selects them, a right click on open ground sends them there: the state trace's
// positions show them in formation at the clicked point.
TEST(DemoWindow, ADraggedRectangleSelectsTheTroopersAndARightClickMovesThem)
{
    SKIP_WITHOUT_DEMO();
    XScreen x;
    SKIP_WITHOUT_X_DISPLAY(x);
    const View v(x.width(), x.height());
    testsupport::TempDir dir;
    const std::string tracePath = dir / "trace.txt";
    std::map<std::string, std::string> env = kWindowEnv;
    env["KM_STATE_TRACE"] = tracePath;
    Game game(OwnDemo(), {"-lf"}, env, kWindowUnset);
    ASSERT_NO_FATAL_FAILURE(PlayFromTheMenu(x, v, game));
    const auto levelShown = [&](const Screenshot& s) { return !MenuPanelShown(v, s) && !s.blank(); };
    ASSERT_TRUE(WaitForScreen(x, levelShown, game, 20000).has_value()) << game.output();
    ASSERT_TRUE(WaitUntil([&] { return TraceHasPositions(tracePath); }, game)) << "no position list traced";

    constexpr int kTrooper = 13;
    int blocks = 0;
    // The barrack trains more troopers later: the three are followed by their uids.
    const std::map<unsigned, MapPoint> placed = TracedPositions(WholeTrace(tracePath), 1, kTrooper, blocks);
    ASSERT_EQ(placed.size(), 3u) << "the level's three troopers of party 1";
    std::vector<unsigned> uids;
    std::vector<MapPoint> start;
    for (const auto& [uid, p] : placed) {
        uids.push_back(uid);
        start.push_back(p);
    }
    const auto positions = [&](const std::map<unsigned, MapPoint>& traced) {
        std::vector<MapPoint> out;
        for (unsigned uid : uids)
            if (const auto it = traced.find(uid); it != traced.end())
                out.push_back(it->second);
        return out;
    };
    // The troopers stand at (520, 460), (560, 470) and (540, 510); the barrack at (384, 336) stays
    // outside the rectangle. The Human extractor drives past the troopers on its way to the green
    // fields: it may be inside the rectangle (the three troopers still outnumber it), but a press
    // on it would select it and start no rectangle. The drag starts at the corner farthest from
    // the workers, once that corner lies clear of them by more than they drive between two
    // position lists.
    const std::array<MapPoint, 4> corners = {MapPoint{490, 430}, MapPoint{600, 430}, MapPoint{600, 545},
                                             MapPoint{490, 545}};
    constexpr double kClearOfWorkers = 160.0;
    const auto clearCorner = [&]() -> std::optional<size_t> {
        const std::string trace = WholeTrace(tracePath);
        std::vector<MapPoint> workers;
        for (int type : {1, 3}) {
            int ignored = 0;
            for (const auto& [uid, p] : TracedPositions(trace, 1, type, ignored))
                workers.push_back(p);
        }
        size_t best = 0;
        double bestClearance = -1.0;
        for (size_t i = 0; i < corners.size(); ++i) {
            double clearance = 1e9;
            for (const MapPoint& w : workers)
                clearance = std::min(clearance, Distance(corners[i], w));
            if (clearance > bestClearance)
                best = i, bestClearance = clearance;
        }
        return bestClearance >= kClearOfWorkers ? std::optional<size_t>(best) : std::nullopt;
    };
    std::optional<size_t> from;
    WaitInGameTime(
        [&] {
            from = clearCorner();
            return from.has_value();
        },
        tracePath, 60000, game);
    ASSERT_TRUE(from.has_value()) << "no corner of the rectangle came clear of the workers\n"
                                  << game.output();
    const MapPoint press = corners[*from], release = corners[(*from + 2) % corners.size()];
    std::printf("rectangle dragged from (%d, %d) to (%d, %d)\n", press.x, press.y, release.x, release.y);
    x.drag(v.x(press.x), v.y(press.y), v.x(release.x), v.y(release.y));
    x.moveTo(v.x(512), v.y(384));
    // The order follows once the game shows the three selected: each one's energy bar.
    const int bar = static_cast<int>(24 * v.scale);
    const auto allSelected = [&](const Screenshot& s) {
        int ignored = 0;
        const std::vector<MapPoint> now = positions(TracedPositions(WholeTrace(tracePath), 1, kTrooper, ignored));
        return now.size() == uids.size() &&
               std::all_of(now.begin(), now.end(), [&](MapPoint p) { return BarSpan(v, s, p) >= bar; });
    };
    ASSERT_TRUE(allSelected(ScreenOnceShown(x, allSelected, game)))
        << "the dragged rectangle did not select the three troopers\n"
        << game.output();
    const MapPoint target{800, 450};
    x.click(v.x(target.x), v.y(target.y), 3);
    x.moveTo(v.x(512), v.y(384));

    // The trace lists positions at intervals: wait until a list shows the group at the point (or
    // the time runs out).
    const auto arrived = [&](const std::vector<MapPoint>& now) {
        if (now.size() != start.size())
            return false;
        double nearest = 1e9;
        for (size_t i = 0; i < now.size(); ++i) {
            if (Distance(now[i], target) >= Distance(start[i], target) - 60 || Distance(now[i], target) >= 200.0)
                return false;
            nearest = std::min(nearest, Distance(now[i], target));
        }
        return nearest < 40.0;
    };
    std::vector<MapPoint> moved;
    const int startBlocks = blocks, orderedAt = TracedGameTime(tracePath);
    WaitInGameTime(
        [&] {
            moved = positions(TracedPositions(WholeTrace(tracePath), 1, kTrooper, blocks));
            return blocks > startBlocks && arrived(moved);
        },
        tracePath, 30000, game);
    std::printf("the group's positions after %d ms of game time\n", TracedGameTime(tracePath) - orderedAt);
    const std::string artefact = Artefact("demo-level-moved", x);
    x.capture().writePpm(artefact);
    ASSERT_GT(blocks, startBlocks) << "no second position list in the state trace\n" << game.output();
    ASSERT_EQ(moved.size(), 3u);
    // The group stands in formation at the point: the first on it, the others in their slots behind.
    double nearest = 1e9;
    for (size_t i = 0; i < moved.size(); ++i) {
        const double now = Distance(moved[i], target), before = Distance(start[i], target);
        std::printf("trooper %zu: (%d, %d) -> (%d, %d), %.0f from the clicked point\n", i, start[i].x, start[i].y,
                    moved[i].x, moved[i].y, now);
        EXPECT_LT(now, before - 60) << "trooper " << i << " did not come (see " << artefact << ")";
        EXPECT_LT(now, 200.0) << "trooper " << i << " is not with the group (see " << artefact << ")";
        nearest = std::min(nearest, now);
    }
    EXPECT_LT(nearest, 40.0) << "nobody reached the clicked point (see " << artefact << ")";
    game.signal(SIGINT);
    EXPECT_EQ(game.waitForExit(30000), 0) << game.output();
}

// The player's part in training: a click on the barrack (at its map point, the view starting at
// the map's corner) shows the order menu's button column at the left edge; a click on its trooper
// button queues a trooper, which the state trace then lists beside the level's three.
TEST(DemoWindow, AClickOnTheBarrackShowsItsMenuAndItsButtonTrainsATrooper)
{
    SKIP_WITHOUT_DEMO();
    XScreen x;
    SKIP_WITHOUT_X_DISPLAY(x);
    const View v(x.width(), x.height());
    testsupport::TempDir dir;
    const std::string tracePath = dir / "trace.txt";
    std::map<std::string, std::string> env = kWindowEnv;
    env["KM_STATE_TRACE"] = tracePath;
    Game game(OwnDemo(), {"-lf"}, env, kWindowUnset);
    ASSERT_NO_FATAL_FAILURE(PlayFromTheMenu(x, v, game));
    x.moveTo(v.x(700), v.y(600));
    const SkipSquare pointer{v.x(700), v.y(600), static_cast<int>(64 * v.scale) + 8};
    const auto levelShown = [&](const Screenshot& s) { return !MenuPanelShown(v, s) && !s.blank(); };
    ASSERT_TRUE(WaitForScreen(x, levelShown, game, 20000).has_value()) << game.output();
    auto [before, still] = SettledLooks(x, pointer);

    // The button column: 128 x 64 at (2, 0) of the frame.
    const auto columnChange = [&](const Screenshot& a, const Screenshot& b) {
        int changed = 0;
        for (int py = v.y(0); py < v.y(64); ++py)
            for (int px = v.x(2); px < v.x(130); ++px)
                changed += Near(a.at(px, py), b.at(px, py), 24) ? 0 : 1;
        return changed;
    };
    const int settledPixels = columnChange(before, still);
    const int buttonShown = settledPixels + static_cast<int>(128 * 64 * v.scale * v.scale / 2);
    x.click(v.x(384), v.y(304));
    x.moveTo(v.x(700), v.y(600));
    const Screenshot menu =
        ScreenOnceShown(x, [&](const Screenshot& s) { return columnChange(still, s) > buttonShown; }, game);
    const std::string artefact = Artefact("demo-level-order-menu", x);
    menu.writePpm(artefact);
    const int buttonPixels = columnChange(still, menu);
    std::printf("order menu: %d pixels of the button column changed (%d by themselves); screenshot %s\n",
                buttonPixels, settledPixels, artefact.c_str());
    EXPECT_GT(buttonPixels, buttonShown) << "no button at the left edge (see " << artefact << ")";

    // Resting on the button shows its label to the right of the column.
    const auto labelPixelsIn = [&](const Screenshot& hover) {
        int labelPixels = 0;
        for (int py = v.y(0); py < v.y(20); ++py)
            for (int px = v.x(135); px < v.x(260); ++px)
                labelPixels += Near(menu.at(px, py), hover.at(px, py), 24) ? 0 : 1;
        return labelPixels;
    };
    x.moveTo(v.x(66), v.y(32));
    const Screenshot hover =
        ScreenOnceShown(x, [&](const Screenshot& s) { return labelPixelsIn(s) > 20; }, game);
    hover.writePpm(Artefact("demo-level-order-menu-hover", x));
    EXPECT_GT(labelPixelsIn(hover), 20) << "no label beside the hovered button";

    // The trooper comes out six seconds of game time after the click, and the trace lists positions
    // every 2048 ms of game time: it lists one trooper more by then at the latest (the barrack's
    // trooper in training is listed too, so mostly by the first list after the click).
    constexpr int kTrooper = 13;
    constexpr int kTrainingMs = 6000, kListedWithinMs = 2048;
    int blocks = 0;
    const size_t placed = TracedPositions(WholeTrace(tracePath), 1, kTrooper, blocks).size();
    const int clickedAt = TracedGameTime(tracePath);
    x.click(v.x(66), v.y(32));
    x.moveTo(v.x(700), v.y(600));
    size_t now = placed;
    int listedAt = -1;
    WaitInGameTime(
        [&] {
            const std::string trace = WholeTrace(tracePath);
            now = TracedPositions(trace, 1, kTrooper, blocks).size();
            listedAt = LastTracedTick(trace);
            return now > placed;
        },
        tracePath, kTrainingMs + kListedWithinMs, game);
    x.capture().writePpm(Artefact("demo-level-trained", x));
    std::printf("trained: a trooper more listed %d ms of game time after the click\n", listedAt - clickedAt);
    EXPECT_GT(now, placed) << "the button's click trained no trooper in " << listedAt - clickedAt
                           << " ms of game time\n"
                           << game.output();
    game.signal(SIGINT);
    EXPECT_EQ(game.waitForExit(30000), 0) << game.output();
}

// The map panel in the bottom-right corner: a left click in it moves the view to the clicked
// part of the map, so the ground in the next look is another.
TEST(DemoWindow, AClickInTheMapPanelMovesTheView)
{
    SKIP_WITHOUT_DEMO();
    XScreen x;
    SKIP_WITHOUT_X_DISPLAY(x);
    const View v(x.width(), x.height());
    Game game(OwnDemo(), {"-lf"}, kWindowEnv, kWindowUnset);
    ASSERT_NO_FATAL_FAILURE(PlayFromTheMenu(x, v, game));
    x.moveTo(v.x(512), v.y(384));
    const SkipSquare pointer{v.x(512), v.y(384), static_cast<int>(64 * v.scale) + 8};
    const auto levelShown = [&](const Screenshot& s) { return !MenuPanelShown(v, s) && !s.blank(); };
    ASSERT_TRUE(WaitForScreen(x, levelShown, game, 20000).has_value()) << game.output();
    auto [before, still] = SettledLooks(x, pointer);
    still.writePpm(Artefact("demo-level-map-panel", x));
    // The middle of the panel stands for the map point 96 panel pixels from its corner.
    const ScreenDiff noise = Diff(before, still, pointer);
    const int viewMoved = noise.changed + v.width * v.height / 4;
    x.click(v.x(1024 - 96), v.y(768 - 96));
    x.moveTo(v.x(512), v.y(384));
    const Screenshot moved = ScreenOnceShown(
        x, [&](const Screenshot& s) { return Diff(still, s, pointer).changed > viewMoved; }, game);
    const std::string artefact = Artefact("demo-level-map-panel-moved", x);
    moved.writePpm(artefact);
    const ScreenDiff change = Diff(still, moved, pointer);
    std::printf("map panel click: %d pixels changed (%d by themselves); screenshot %s\n", change.changed,
                noise.changed, artefact.c_str());
    EXPECT_GT(change.changed, viewMoved) << "the view did not move (see " << artefact << ")";
    game.signal(SIGINT);
    EXPECT_EQ(game.waitForExit(30000), 0) << game.output();
}

namespace {

// The trace's "saved ..." or "loaded ..." line: its object count and checksum.
struct SaveMark
{
    bool found = false;
    int objects = 0;
    unsigned crc = 0;
};

SaveMark LastMark(const std::string& trace, const std::string& what)
{
    SaveMark mark;
    for (const std::string& line : testsupport::TextLines(trace)) {
        int tick = 0, objects = 0;
        unsigned crc = 0;
        if (line.rfind(what + " ", 0) == 0 &&
            std::sscanf(line.c_str() + what.size(), " tick %d objects %d crc %x", &tick, &objects, &crc) == 3)
            mark = SaveMark{true, objects, crc};
    }
    return mark;
}

// World ticks traced after the last line that starts with the text.
int TicksSince(const std::string& trace, const std::string& what)
{
    int ticks = -1;
    for (const std::string& line : testsupport::TextLines(trace)) {
        if (line.rfind(what + " ", 0) == 0)
            ticks = 0;
        else if (ticks >= 0 && line.rfind("tick ", 0) == 0)
            ++ticks;
    }
    return ticks;
}

} // namespace

// F2 in the window saves the running level to the quick save slot, the level plays on, and F3
// brings it back: the state traced at the load is the state traced at the save, the level is drawn
// again and the game still ends cleanly.
TEST(DemoWindow, F2SavesTheRunningLevelAndF3LoadsItBack)
{
    SKIP_WITHOUT_DEMO();
    XScreen x;
    SKIP_WITHOUT_X_DISPLAY(x);
    const View v(x.width(), x.height());
    testsupport::TempDir dir;
    const std::string tracePath = dir / "trace.txt";
    std::map<std::string, std::string> env = kWindowEnv;
    env["KM_STATE_TRACE"] = tracePath;
    Game game(OwnDemo(), {"-lf"}, env, kWindowUnset);
    ASSERT_NO_FATAL_FAILURE(PlayFromTheMenu(x, v, game));
    const auto levelShown = [&](const Screenshot& s) { return !MenuPanelShown(v, s) && !s.blank(); };
    ASSERT_TRUE(WaitForScreen(x, levelShown, game, 20000).has_value()) << game.output();

    // Waits until the trace shows what is asked, or the time runs out.
    const auto waitForTrace = [&](const std::function<bool(const std::string&)>& done) {
        const auto until = Clock::now() + std::chrono::seconds(60);
        while (Clock::now() < until && game.running()) {
            if (done(testsupport::ReadFile(tracePath)))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    };
    ASSERT_TRUE(x.press("F2")) << "no XTEST extension to press keys with";
    ASSERT_TRUE(waitForTrace([](const std::string& t) { return TicksSince(t, "saved") >= 30; }))
        << "no save in the state trace\n"
        << game.output();
    const SaveMark saved = LastMark(testsupport::ReadFile(tracePath), "saved");
    ASSERT_TRUE(saved.found);
    EXPECT_GT(saved.objects, 0);

    x.moveTo(v.x(700), v.y(600));
    ASSERT_TRUE(x.press("F3"));
    ASSERT_TRUE(waitForTrace([](const std::string& t) { return TicksSince(t, "loaded") >= 30; }))
        << "no load in the state trace\n"
        << game.output();
    // A load may put the pointer in the middle of the frame (once a game), never elsewhere: on a
    // larger screen the frame shows scaled, and the window's own middle scaled again lay far off.
    const auto [pointerX, pointerY] = x.pointer();
    const auto near = [](int ax, int ay, int bx, int by) { return std::abs(ax - bx) <= 2 && std::abs(ay - by) <= 2; };
    EXPECT_TRUE(near(pointerX, pointerY, v.x(700), v.y(600)) || near(pointerX, pointerY, v.x(512), v.y(384)))
        << "the pointer jumped to (" << pointerX << ", " << pointerY << ") with the load";
    const SaveMark loaded = LastMark(testsupport::ReadFile(tracePath), "loaded");
    ASSERT_TRUE(loaded.found);
    EXPECT_EQ(loaded.objects, saved.objects);
    EXPECT_EQ(loaded.crc, saved.crc) << "the loaded level is not the saved one";
    const std::optional<Screenshot> after = WaitForScreen(x, levelShown, game, 20000);
    const std::string artefact = Artefact("demo-level-loaded", x);
    (after ? *after : x.capture()).writePpm(artefact);
    EXPECT_TRUE(after.has_value()) << "the loaded level is not drawn (see " << artefact << ")";

    game.signal(SIGINT);
    EXPECT_EQ(game.waitForExit(30000), 0) << game.output();
}

namespace {

int TracedTicks(const std::string& trace)
{
    int ticks = 0;
    for (const std::string& line : testsupport::TextLines(trace))
        ticks += line.rfind("tick ", 0) == 0 ? 1 : 0;
    return ticks;
}

} // namespace

// Escape over the running level opens the game menu without the main menu's logo and background,
// and the level stands still while it shows; Escape closes it and the level runs on. "Save" and
// "Load" keep and bring back the state, "Leave" goes back to the main menu, from where "Play"
// starts the level again as the first time, and Quit ends the game with exit status 0.
TEST(DemoWindow, EscapePausesTheLevelUnderTheGameMenuAndLeaveReturnsToTheMainMenu)
{
    SKIP_WITHOUT_DEMO();
    XScreen x;
    SKIP_WITHOUT_X_DISPLAY(x);
    const View v(x.width(), x.height());
    testsupport::TempDir dir;
    const std::string tracePath = dir / "trace.txt";
    std::map<std::string, std::string> env = kWindowEnv;
    env["KM_STATE_TRACE"] = tracePath;
    Game game(OwnDemo(), {"-lf"}, env, kWindowUnset);
    const auto mainMenuShown = [&](const Screenshot& s) {
        return MenuPanelShown(v, s) && CountLogo(v, s).shareInBox >= 0.05;
    };
    // The panel's fill and the faces of its four buttons; the button clicked last may still be lit
    // when the menu comes back.
    const auto gameMenuShown = [&](const Screenshot& s) {
        if (!Near(s.at(v.x(kPanelX + 12), v.y(kPanelY + kMainMenuH / 2)), kPanelFill, kTolerance) ||
            CountLogo(v, s).shareInBox >= 0.01)
            return false;
        for (const int y : {96, 160, 224, 288}) {
            const Rgb face = s.at(v.x(kPanelX + 60), v.y(ButtonCentreY(y)));
            if (!Near(face, kButtonFace, kTolerance) && !Near(face, kButtonHover, kTolerance))
                return false;
        }
        return true;
    };
    const auto levelShown = [&](const Screenshot& s) { return !MenuPanelShown(v, s) && !s.blank(); };
    const auto ticks = [&] { return TracedTicks(testsupport::ReadFile(tracePath)); };
    // Waits until the level has traced more ticks than given, or the time runs out.
    const auto ticksPass = [&](int after) {
        const auto until = Clock::now() + std::chrono::seconds(30);
        while (Clock::now() < until && game.running()) {
            if (ticks() > after)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    };

    // "Play" in the main menu, until the level runs and ticks.
    const auto play = [&] {
        x.click(v.x(512), v.y(ButtonCentreY(96)));
        ASSERT_TRUE(game.waitForLine("Three Fronts: the level runs")) << game.output();
        ASSERT_TRUE(WaitForScreen(x, levelShown, game, 20000).has_value()) << game.output();
        ASSERT_TRUE(ticksPass(ticks() + 10)) << "the level does not tick\n" << game.output();
    };
    // Escape, then "Leave" in the game menu, until the main menu shows.
    const auto leave = [&](const std::string& name) {
        ASSERT_TRUE(x.press("Escape"));
        const std::optional<Screenshot> menu = WaitForScreen(x, gameMenuShown, game, 10000);
        const std::string menuArtefact = Artefact(name + "-game-menu", x);
        (menu ? *menu : x.capture()).writePpm(menuArtefact);
        ASSERT_TRUE(menu.has_value()) << "no game menu to leave by (see " << menuArtefact << ")\n" << game.output();
        x.click(v.x(512), v.y(ButtonCentreY(288)));
        const std::optional<Screenshot> left = WaitForScreen(x, mainMenuShown, game, 20000);
        const std::string artefact = Artefact(name, x);
        (left ? *left : x.capture()).writePpm(artefact);
        ASSERT_TRUE(left.has_value()) << "leave did not return to the main menu (see " << artefact << ")\n"
                                      << game.output();
    };

    ASSERT_TRUE(WaitForScreen(x, mainMenuShown, game).has_value()) << game.output();
    play();
    if (HasFatalFailure())
        return;

    for (const bool byKey : {true, false}) {
        SCOPED_TRACE(byKey ? "closed by Escape" : "closed by Continue");
        ASSERT_TRUE(x.press("Escape")) << "no XTEST extension to press keys with";
        const std::optional<Screenshot> menu = WaitForScreen(x, gameMenuShown, game, 10000);
        const std::string artefact = Artefact("demo-game-menu", x);
        (menu ? *menu : x.capture()).writePpm(artefact);
        ASSERT_TRUE(menu.has_value()) << "no game menu over the level (see " << artefact << ")\n" << game.output();
        // A tick already under way may still be traced.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const int paused = ticks();
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        EXPECT_EQ(ticks(), paused) << "the level ran on under the game menu";
        if (byKey)
            ASSERT_TRUE(x.press("Escape"));
        else
            x.click(v.x(512), v.y(ButtonCentreY(96)));
        // Off the button, which the pointer lights, and away from the borders, which scroll.
        x.moveTo(v.x(100), v.y(400));
        EXPECT_TRUE(WaitForScreen(x, levelShown, game, 10000).has_value()) << "the game menu stayed open";
        EXPECT_TRUE(ticksPass(ticks() + 10)) << "the level stayed paused\n" << game.output();
    }

    // "Save" writes the game menu's slot and the level runs on; "Load" brings that state back.
    const auto saveSlot = fs::path(OwnDemo()) / "savegames" / "game.sg";
    const auto pick = [&](int markupY) {
        ASSERT_TRUE(x.press("Escape"));
        ASSERT_TRUE(WaitForScreen(x, gameMenuShown, game, 10000).has_value()) << game.output();
        x.click(v.x(512), v.y(ButtonCentreY(markupY)));
        x.moveTo(v.x(100), v.y(400));
    };
    const auto waitForTrace = [&](const std::function<bool(const std::string&)>& done) {
        const auto until = Clock::now() + std::chrono::seconds(60);
        while (Clock::now() < until && game.running()) {
            if (done(testsupport::ReadFile(tracePath)))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    };
    pick(160);
    ASSERT_TRUE(waitForTrace([](const std::string& t) { return TicksSince(t, "saved") >= 10; }))
        << "Save wrote nothing, or the level stayed paused\n" << game.output();
    const SaveMark saved = LastMark(testsupport::ReadFile(tracePath), "saved");
    EXPECT_TRUE(fs::exists(saveSlot));
    pick(224);
    ASSERT_TRUE(waitForTrace([](const std::string& t) { return TicksSince(t, "loaded") >= 10; }))
        << "Load brought nothing back, or the level stayed paused\n" << game.output();
    const SaveMark loaded = LastMark(testsupport::ReadFile(tracePath), "loaded");
    EXPECT_EQ(loaded.objects, saved.objects);
    EXPECT_EQ(loaded.crc, saved.crc) << "the loaded level is not the saved one";

    leave("demo-left-level");
    if (HasFatalFailure())
        return;
    // A second game after leaving the first: the level starts as the first time did.
    play();
    if (HasFatalFailure())
        return;
    leave("demo-left-second-level");
    if (HasFatalFailure())
        return;
    // Quit lies where Leave was, and the pointer has not moved: to the menu the press is the second
    // of a double click, which presses the button all the same.
    x.click(v.x(512), v.y(ButtonCentreY(288)));
    EXPECT_EQ(game.waitForExit(30000), 0) << game.output();
    const std::string log = LogOf(OwnDemo());
    EXPECT_TRUE(LogEndsWithExitLine(log)) << log.substr(log.size() > 2000 ? log.size() - 2000 : 0);
    EXPECT_EQ(log.find("[E]"), std::string::npos) << log;
}

// The developer's views over the demo level, switched on by the console script: the statistics
// block in the top left corner and the opsid sector grid's title in the middle of the top edge are
// written in the system font, at the frame's pixels.
TEST(DemoWindow, TheDeveloperViewsWriteTheirTextsOverTheLevel)
{
    SKIP_WITHOUT_DEMO();
    XScreen x;
    SKIP_WITHOUT_X_DISPLAY(x);
    const View v(x.width(), x.height());
    testsupport::TempDir dir;
    const std::string demo = CopyDemo(dir, false);
    dir.write("demo/scripts/console.script", "function consoleInit()\n{\n    dbgsetvar(545, 2);\n"
                                             "    dbgsetvar(768, 4);\n    dbgsetvar(531, 1);\n}\n");
    Game game(demo, {"-lf"}, kWindowEnv, kWindowUnset);
    ASSERT_NO_FATAL_FAILURE(PlayFromTheMenu(x, v, game));
    x.moveTo(v.x(512), v.y(600));
    const auto whiteIn = [&](const Screenshot& s, int left, int top, int right, int bottom) {
        int white = 0;
        for (int py = v.y(top); py < v.y(bottom); ++py)
            for (int px = v.x(left); px < v.x(right); ++px) {
                const Rgb p = s.at(px, py);
                white += p.r >= 220 && p.g >= 220 && p.b >= 220 ? 1 : 0;
            }
        return white;
    };
    const auto statistics = [&](const Screenshot& s) { return whiteIn(s, 0, 0, 110, 40); };
    const auto title = [&](const Screenshot& s) { return whiteIn(s, 412, 8, 512, 22); };
    const auto written = [&](const Screenshot& s) {
        return !MenuPanelShown(v, s) && statistics(s) >= 40 && title(s) >= 20;
    };
    const auto shown = WaitForScreen(x, written, game, 20000);
    const std::string artefact = Artefact("demo-developer-views", x);
    (shown ? *shown : x.capture()).writePpm(artefact);
    ASSERT_TRUE(shown.has_value()) << "no statistics or sector title over the level (see " << artefact << ")\n"
                                   << game.output();
    std::printf("developer views: %d white pixels in the statistics, %d in the title; screenshot %s\n",
                statistics(*shown), title(*shown), artefact.c_str());
    game.signal(SIGINT);
    EXPECT_EQ(game.waitForExit(30000), 0) << game.output();
}

// The HUD a player of the demo level sees: the level script's scout report in the band of dialog
// window 4 (150 right of the frame's left edge, 50 down), and after a click on the trooper the
// unit info panel at the top centre: the type's title over the middle, the labels "Damage",
// "Hitpoints" and "Supply" from 105 right of the middle, and the class icons from 137 left of it
// in rows 17-49 (the trooper's weapon class, weight and target class: three icons 44 apart).
TEST(DemoWindow, TheScoutsReportAndTheClickedTroopersInfoPanelShowAtTheTop)
{
    SKIP_WITHOUT_DEMO();
    XScreen x;
    SKIP_WITHOUT_X_DISPLAY(x);
    const View v(x.width(), x.height());
    Game game(OwnDemo(), {"-lf"}, kWindowEnv, kWindowUnset);
    ASSERT_NO_FATAL_FAILURE(PlayFromTheMenu(x, v, game));
    constexpr int kRestX = 700, kRestY = 600;
    x.moveTo(v.x(kRestX), v.y(kRestY));
    // Light pixels of a frame rectangle: the HUD's texts and signs on its dark ground.
    const auto lightIn = [&](const Screenshot& s, int left, int top, int right, int bottom) {
        int light = 0;
        for (int py = v.y(top); py < v.y(bottom); ++py)
            for (int px = v.x(left); px < v.x(right); ++px) {
                const Rgb p = s.at(px, py);
                light += p.r >= 140 && p.g >= 140 && p.b >= 140 ? 1 : 0;
            }
        return light;
    };
    const int area = static_cast<int>(v.scale * v.scale);
    const auto reported = [&](const Screenshot& s) {
        return !MenuPanelShown(v, s) && lightIn(s, 155, 50, 900, 80) >= 40 * area;
    };
    const auto report = WaitForScreen(x, reported, game, 20000);
    const std::string reportArtefact = Artefact("demo-level-dialog", x);
    (report ? *report : x.capture()).writePpm(reportArtefact);
    ASSERT_TRUE(report.has_value()) << "no scout's report in dialog window 4 (see " << reportArtefact << ")\n"
                                    << game.output();

    // The first two labels lie above the report's line (from row 50 on).
    const auto labelsIn = [&](const Screenshot& s) { return lightIn(s, 617, 7, 720, 42); };
    const Screenshot before = x.capture();
    const int labelsBefore = labelsIn(before);
    x.click(v.x(520), v.y(452));
    x.moveTo(v.x(kRestX), v.y(kRestY));
    const auto panelShown = [&](const Screenshot& s) { return labelsIn(s) >= labelsBefore + 60 * area; };
    const auto panel = WaitForScreen(x, panelShown, game, 10000);
    const std::string artefact = Artefact("demo-level-info-panel", x);
    (panel ? *panel : x.capture()).writePpm(artefact);
    ASSERT_TRUE(panel.has_value()) << "no info panel figures after the click on the trooper (see " << artefact << ")";

    const int labels = labelsIn(*panel);
    const int title = lightIn(*panel, 440, 3, 584, 22);
    // The icons' squares against a square of bare panel between the first icon and the title.
    int icons[3];
    for (int i = 0; i < 3; ++i)
        icons[i] = lightIn(*panel, 375 - 44 * i, 17, 407 - 44 * i, 49);
    const int bare = lightIn(*panel, 420, 24, 452, 49);
    std::printf("info panel: labels %d light pixels (%d before the click), title %d, icons %d %d %d, bare panel %d; "
                "screenshots %s and %s\n",
                labels, labelsBefore, title, icons[0], icons[1], icons[2], bare, reportArtefact.c_str(),
                artefact.c_str());
    EXPECT_GE(title, 30 * area) << "no title over the middle (see " << artefact << ")";
    for (int i = 0; i < 3; ++i)
        EXPECT_GE(icons[i], bare + 20 * area) << "no class icon " << i << " (see " << artefact << ")";
    EXPECT_LE(bare, 10 * area) << "the panel's ground is not dark (see " << artefact << ")";

    // The first type popup fades in at the bottom for the selection, 192 left of the middle: its
    // rim and the trooper's figures.
    const auto popupIn = [&](const Screenshot& s) { return lightIn(s, 326, 712, 572, 768); };
    const int popupBefore = popupIn(before);
    const auto popup = WaitForScreen(x, [&](const Screenshot& s) { return popupIn(s) >= popupBefore + 300 * area; },
                                     game, 10000);
    const std::string popupArtefact = Artefact("demo-level-type-popup", x);
    (popup ? *popup : x.capture()).writePpm(popupArtefact);
    EXPECT_TRUE(popup.has_value()) << "no type popup for the selected trooper (see " << popupArtefact << ")";
    game.signal(SIGINT);
    EXPECT_EQ(game.waitForExit(30000), 0) << game.output();
}

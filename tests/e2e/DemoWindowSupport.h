// What the demo's window tests share besides the game (DemoGame.h): the X server's screen, where
// the game's frame shows on it, and the state trace's unit positions.
#pragma once
#include "e2e/DemoGame.h"
#include "support/CheckoutPaths.h"
#include "support/XScreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace demowindow {

// ---- the window test: an X server's screen and synthetic input ----

using testsupport::HexColor;
using testsupport::Near;
using testsupport::Rgb;
using testsupport::Screenshot;
using testsupport::XScreen;

// Where the game's 1024 x 768 frame shows on the screen: full screen covers the whole screen, the
// frame scaled to fit with its aspect kept and centred between black bars.
struct View
{
    int width = 0, height = 0;
    double scale = 1;
    double left = 0, top = 0;

    explicit View(int screenW, int screenH) : width(screenW), height(screenH)
    {
        scale = std::min(screenW / 1024.0, screenH / 768.0);
        left = (screenW - 1024 * scale) / 2;
        top = (screenH - 768 * scale) / 2;
    }
    int x(double frameX) const { return static_cast<int>(left + frameX * scale); }
    int y(double frameY) const { return static_cast<int>(top + frameY * scale); }
};

// Where the mark-up puts things in the frame (the panels keep their mark-up sizes at 1024 x 768):
// the menu panels are 400 x 360 at (center, 300);
// buttons are 320 x 48 at (center, y) inside them; the logo panel is 640 x 200 at (center, 60).
constexpr int kPanelX = (1024 - 400) / 2, kPanelY = 300, kPanelW = 400, kPanelH = 360, kMainMenuH = 360;
const Rgb kPanelFill = HexColor(0x142434), kButtonFace = HexColor(0x234260), kTrack = HexColor(0x0C1824);
const Rgb kButtonHover = HexColor(0x31628E);
const Rgb kText = HexColor(0xE8E8E8);
constexpr int kTolerance = 12; // the game draws 16-bit colours

inline int ButtonCentreY(int markupY)
{
    return kPanelY + markupY + 24;
}

// How many pixels of the 1024 x 768 rectangle (the corners included) lie near the colour.
inline int PixelsNear(const View& v, const Screenshot& s, const testsupport::Rgb& colour, int left, int top,
                      int right, int bottom)
{
    int n = 0;
    for (int y = v.y(top); y <= v.y(bottom); ++y)
        for (int px = v.x(left); px <= v.x(right); ++px)
            n += testsupport::Near(s.at(px, y), colour, 10);
    return n;
}

// A point of the panel's fill left of the buttons and a point of the first button's face left of
// its caption ("Play", which the pointer never rests on: a button under it is lit).
inline bool MenuPanelShown(const View& v, const Screenshot& s)
{
    return Near(s.at(v.x(kPanelX + 12), v.y(kPanelY + kMainMenuH / 2)), kPanelFill, kTolerance) &&
           Near(s.at(v.x(kPanelX + 60), v.y(ButtonCentreY(96))), kButtonFace, kTolerance);
}

// The screen of the game's window from the X server until shown() holds, the game ends or the
// time runs out.
inline std::optional<Screenshot> WaitForScreen(XScreen& x,
                                               const std::function<bool(const Screenshot&)>& shown,
                                               Game& game, int timeoutMs = 60000)
{
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < until && game.running()) {
        Screenshot shot = x.capture();
        if (shot.width == x.width() && shot.height == x.height() && shown(shot))
            return shot;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return std::nullopt;
}

// The first screen on which shown() holds, or the screen as it is when the time runs out (the
// test's own checks then say what is missing). What a click or key brings up shows once the game
// has drawn its next frames: on a loaded machine that may take seconds, so a test looks until it
// shows rather than after a fixed pause.
inline Screenshot ScreenOnceShown(XScreen& x, const std::function<bool(const Screenshot&)>& shown, Game& game,
                                  int timeoutMs = 15000)
{
    const std::optional<Screenshot> s = WaitForScreen(x, shown, game, timeoutMs);
    return s ? *s : x.capture();
}

// The same, once it also stays: the later of two looks one after the other on which shown() holds
// and that agree by same() (a click's own traces, as the pointer drawn where it was, are gone).
inline Screenshot SteadyOnceShown(XScreen& x, const std::function<bool(const Screenshot&)>& shown,
                                  const std::function<bool(const Screenshot&, const Screenshot&)>& same, Game& game,
                                  int timeoutMs = 15000)
{
    std::optional<Screenshot> previous;
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < until && game.running()) {
        Screenshot shot = x.capture();
        if (shot.width == x.width() && shot.height == x.height() && shown(shot)) {
            if (previous && same(*previous, shot))
                return shot;
            previous = std::move(shot);
        } else {
            previous.reset();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return previous ? *previous : x.capture();
}

// The game time (ms) of the state trace at the path; -1 before its first tick.
inline int TracedGameTime(const std::string& tracePath)
{
    return LastTracedTick(WholeTrace(tracePath));
}

// Polls until done() holds, the game has played `gameMs` of game time more (by the state trace's
// ticks) or the game ends: done()'s last answer. The limit is the game's own time: with the fixed
// frame step a loaded machine takes longer to play it, but plays the same game. The clock only
// ends a wait on a game whose time stood still for a minute.
inline bool WaitInGameTime(const std::function<bool()>& done, const std::string& tracePath, int gameMs, Game& game)
{
    int from = TracedGameTime(tracePath), last = from;
    Clock::time_point moved = Clock::now();
    while (game.running() && Clock::now() - moved < std::chrono::minutes(1)) {
        if (done())
            return true;
        const int now = TracedGameTime(tracePath);
        if (now != last) {
            last = now;
            moved = Clock::now();
        }
        from = from < 0 ? now : from;
        if (from >= 0 && now - from > gameMs)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return done();
}

// The first screen on which shown() holds within `gameMs` of game time (as WaitInGameTime waits).
inline std::optional<Screenshot> WaitForScreenInGameTime(XScreen& x, const std::function<bool(const Screenshot&)>& shown,
                                                         const std::string& tracePath, int gameMs, Game& game)
{
    std::optional<Screenshot> seen;
    const auto look = [&] {
        Screenshot shot = x.capture();
        if (shot.width != x.width() || shot.height != x.height() || !shown(shot))
            return false;
        seen = std::move(shot);
        return true;
    };
    WaitInGameTime(look, tracePath, gameMs, game);
    return seen;
}

// The body colour of the Humans' troopers (tools/DemoUnits.cpp).
inline const testsupport::Rgb kTrooperBody{118, 138, 172};

// The level's screen once the Humans' troopers beside the view's middle have faded in.
inline std::optional<Screenshot> WaitForTheLevel(XScreen& x, const View& v, Game& game)
{
    const int bodies = static_cast<int>(30 * v.scale * v.scale);
    const auto levelShown = [&](const Screenshot& s) {
        return !MenuPanelShown(v, s) && PixelsNear(v, s, kTrooperBody, 505, 435, 535, 465) >= bodies;
    };
    return WaitForScreen(x, levelShown, game, 20000);
}

// How two screens differ: the pixels changed by more than the tolerance, and the longest
// horizontal run of changed pixels (a bar drawn in one of them).
struct ScreenDiff
{
    int changed = 0;
    int longestRun = 0;
};

// A square the comparison leaves out (the pointer, whose cursor pulses); none by default.
struct SkipSquare
{
    int x = 0, y = 0, half = -1;
    bool holds(int px, int py) const { return std::abs(px - x) <= half && std::abs(py - y) <= half; }
};

inline ScreenDiff Diff(const Screenshot& a, const Screenshot& b, const SkipSquare& mask = {})
{
    ScreenDiff d;
    if (a.width != b.width || a.height != b.height)
        return d;
    for (int y = 0; y < a.height; ++y) {
        int run = 0;
        for (int x = 0; x < a.width; ++x) {
            if (mask.holds(x, y)) {
                run = 0;
                continue;
            }
            if (!Near(a.at(x, y), b.at(x, y), 24)) {
                ++d.changed;
                d.longestRun = std::max(d.longestRun, ++run);
            } else {
                run = 0;
            }
        }
    }
    return d;
}

// Two looks 400 ms apart once the level's screen has settled (its fade, the fog opening): from
// 1.5 s after it showed, at most 50 more looks until the two nearly agree outside the square.
inline std::pair<Screenshot, Screenshot> SettledLooks(XScreen& x, const SkipSquare& square)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    Screenshot before = x.capture();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    Screenshot still = x.capture();
    for (int look = 0; look < 50 && Diff(before, still, square).changed > 200; ++look) {
        before = still;
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        still = x.capture();
    }
    return {before, still};
}

// Pixels that an overlay drawn into `shown` (against `base`) still holds in `later`: the overlay
// stayed. The ground's own slow changes (the fog opening behind a moving unit) differ from both.
inline int StayedOverlayPixels(const Screenshot& base, const Screenshot& shown, const Screenshot& later,
                               const SkipSquare& mask)
{
    int stayed = 0;
    if (base.width != shown.width || base.height != shown.height || base.width != later.width ||
        base.height != later.height)
        return stayed;
    for (int y = 0; y < base.height; ++y)
        for (int x = 0; x < base.width; ++x)
            if (!mask.holds(x, y) && !Near(base.at(x, y), shown.at(x, y), 24) &&
                Near(shown.at(x, y), later.at(x, y), 24))
                ++stayed;
    return stayed;
}

// The changes between two screens inside a rectangle of the frame (frame coordinates).
inline ScreenDiff DiffIn(const View& v, const Screenshot& a, const Screenshot& b, int left, int top,
                         int right, int bottom)
{
    ScreenDiff d;
    if (a.width != b.width || a.height != b.height)
        return d;
    for (int y = std::max(0, v.y(top)); y < std::min(a.height, v.y(bottom)); ++y) {
        int run = 0;
        for (int x = std::max(0, v.x(left)); x < std::min(a.width, v.x(right)); ++x) {
            if (!Near(a.at(x, y), b.at(x, y), 24)) {
                ++d.changed;
                d.longestRun = std::max(d.longestRun, ++run);
            } else {
                run = 0;
            }
        }
    }
    return d;
}

inline std::string Artefact(const std::string& name, const XScreen& x)
{
    const std::string folder = testsupport::BuildPath("artefacts");
    fs::create_directories(folder);
    return folder + "/" + name + "-" + std::to_string(x.width()) + "x" +
           std::to_string(x.height()) + ".ppm";
}

#define SKIP_WITHOUT_X_DISPLAY(x)                                                                            \
    {                                                                                                        \
        const char* headless = std::getenv("KM_HEADLESS");                                                   \
        if (!std::getenv("DISPLAY") || (headless && *headless && std::string(headless) != "0"))              \
            GTEST_SKIP() << "needs an X display (ctest gives it a virtual one where Xvfb is there)";         \
        if (!(x).open())                                                                                     \
            GTEST_SKIP() << "the X display cannot be opened";                                                \
    }

// The game on the X server without a window manager, as the installation starts it (the audio
// device is the silent output, so the run also says what it would have played). No leak check:
// the display driver SDL loads unloads itself before it.
// Each frame counts a fixed step of game time, so a loaded machine plays the same game, only
// slower. With measured frames a frame slowed by the load covered more game time: the level
// script, whose slice ends at a deadline of the clock, fell behind the world; a click held across
// one slow frame counted as held longer than a click; and the battle ran on further while the
// test looked and clicked. Drawing a frame is most of what a window test costs: at 40 ms a frame
// the game plays at the same pace with half the frames of a 50 Hz screen.
constexpr int kFrameStepMs = 40;
const std::map<std::string, std::string> kWindowEnv{{"SDL_AUDIODRIVER", "km-silent"},
                                                    {"ASAN_OPTIONS", "detect_leaks=0"},
                                                    {"KM_FIXED_FRAME_MS", std::to_string(kFrameStepMs)}};
const std::vector<std::string> kWindowUnset{"KM_HEADLESS", "SDL_VIDEODRIVER"};

// The arguments of a window test's game in the installation at `demo` that plays the level the
// menu's "Play" starts at `times` the normal speed: a start script, run once the menu is up, sets
// the speed, and the level keeps it. Each frame then counts `times` as much game time, so a test
// that waits for the battle or a building draws a fraction of the frames and checks the same game.
// For what happens over game time, never for what a click or key shows frame by frame.
inline std::vector<std::string> FasterPlay(const std::string& demo, int times)
{
    std::ofstream(demo + "/scripts/faster.script") << "game::setSpeed(" << 2 * times << ".0);\n";
    return {"-lf", "-rf:scripts/faster.script"};
}

// Starts the demo level as a player does: waits for the main menu, clicks "Play" and waits for the
// level script's first line.
inline void PlayFromTheMenu(XScreen& x, const View& v, Game& game)
{
    const auto menuShown = [&](const Screenshot& s) { return MenuPanelShown(v, s); };
    ASSERT_TRUE(WaitForScreen(x, menuShown, game).has_value()) << game.output();
    x.click(v.x(512), v.y(ButtonCentreY(96)));
    ASSERT_TRUE(game.waitForOutput("Three Fronts: the level runs")) << game.output();
}

struct MapPoint
{
    int x = 0, y = 0;
};

// The positions of one party's objects of a type, by uid, in the state trace's last position list,
// and how many lists the trace holds.
inline std::map<unsigned, MapPoint> TracedPositions(const std::string& trace, int party, int type,
                                                    int& blocks)
{
    std::map<unsigned, MapPoint> last, current;
    blocks = 0;
    bool inBlock = false;
    size_t at = 0;
    while (at < trace.size()) {
        const size_t end = std::min(trace.find('\n', at), trace.size());
        const std::string line = trace.substr(at, end - at);
        at = end + 1;
        unsigned uid = 0;
        MapPoint p;
        int lineParty = 0, lineType = 0;
        if (std::sscanf(line.c_str(), "pos %u %d %d party %d type %d", &uid, &p.x, &p.y, &lineParty,
                        &lineType) == 5) {
            if (!inBlock) {
                inBlock = true;
                ++blocks;
                current.clear();
            }
            if (lineParty == party && lineType == type)
                current[uid] = p;
            continue;
        }
        if (inBlock) {
            inBlock = false;
            last = current;
        }
    }
    return inBlock ? current : last;
}

inline double Distance(MapPoint a, MapPoint b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

// The energy bar a selected trooper shows just above its feet, 32 pixels long: the widest span of
// its green on a row near the feet (the trooper's picture lies over its middle). The trooper's
// own picture may change meanwhile (it turns), so the bar is told by its colour.
inline int BarSpan(const View& v, const Screenshot& s, MapPoint feet)
{
    int widest = 0;
    for (int y = std::max(0, v.y(feet.y - 12)); y <= std::min(s.height - 1, v.y(feet.y + 2)); ++y) {
        int left = -1, right = -1;
        for (int x = std::max(0, v.x(feet.x - 24)); x <= std::min(s.width - 1, v.x(feet.x + 24)); ++x) {
            const Rgb c = s.at(x, y);
            if (c.g >= 100 && c.g >= c.r + 35 && c.b <= 90) {
                left = left < 0 ? x : left;
                right = x;
            }
        }
        if (left >= 0)
            widest = std::max(widest, right - left + 1);
    }
    return widest;
}

} // namespace demowindow

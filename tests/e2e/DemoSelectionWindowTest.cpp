// The player's selection and orders in the demo level's window: the game started into the level by
// a start script with the event-line trace on, real clicks and drags through the X server, and the
// trace naming the units that took part.
#include "e2e/DemoWindowSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace demowindow;

namespace {

constexpr int kHumanParty = 1, kTrooperRow = 13;

// A unit of the state trace's first position list: its object number and where it stood.
struct TracedUnit
{
    int oid = 0;
    MapPoint at;
};

// The units of one party and type in the trace's first position list, by object number.
std::vector<TracedUnit> FirstListed(const std::string& trace, int party, int type)
{
    std::vector<TracedUnit> units;
    std::istringstream in(trace);
    bool inList = false;
    for (std::string line; std::getline(in, line);) {
        unsigned uid = 0;
        int lineParty = 0, lineType = 0;
        TracedUnit unit;
        if (std::sscanf(line.c_str(), "pos %u %d %d party %d type %d oid %d", &uid, &unit.at.x, &unit.at.y,
                        &lineParty, &lineType, &unit.oid) == 6) {
            inList = true;
            if (lineParty == party && lineType == type)
                units.push_back(unit);
        } else if (inList) {
            break;
        }
    }
    return units;
}

// The object numbers that "[el] evt:" lines of the text name, with that event when one is given.
std::set<int> TracedEventObjects(const std::string& text, const std::string& event = {})
{
    std::set<int> oids;
    const std::string key = "[el] evt: ";
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
        char name[64] = {};
        int oid = 0;
        if (std::sscanf(text.c_str() + at + key.size(), "%63s (oid: %d)", name, &oid) == 2 &&
            (event.empty() || event == name))
            oids.insert(oid);
    }
    return oids;
}

std::string Names(const std::set<int>& oids)
{
    std::string out;
    for (int oid : oids)
        out += (out.empty() ? "" : ", ") + std::to_string(oid);
    return "{" + out + "}";
}

// A copy of the demo whose debug console turns the given switches on as it starts, and a start
// script that starts the level: the game runs straight into it, with the state trace on.
struct TracedLevel
{
    testsupport::TempDir dir;
    std::string demo;
    std::string tracePath;

    explicit TracedLevel(const std::vector<std::pair<int, int>>& switches)
    {
        demo = CopyDemo(dir, false);
        std::string init = "function consoleInit()\n{\n";
        for (const auto& [number, value] : switches)
            init += "    dbgsetvar(" + std::to_string(number) + ", " + std::to_string(value) + ");\n";
        init += "    print(\"Console ready.\\n\");\n}\n";
        dir.write("demo/scripts/console.script", init);
        dir.write("demo/scripts/play.script", "game::startMap(\"demo\", \"Three Fronts\");\n");
        tracePath = dir / "trace.txt";
    }
    std::map<std::string, std::string> env() const
    {
        std::map<std::string, std::string> e = kWindowEnv;
        e["KM_STATE_TRACE"] = tracePath;
        return e;
    }
    std::vector<std::string> args() const { return {"-lf", "-rf:scripts/play.script"}; }
    std::string trace() const { return WholeTrace(tracePath); }
    std::string log() const { return LogOf(demo); }
    // Only the AI race comes to the Humans' front, and the front holds for good: the Cult sends
    // neither cultists, which turn the troopers there (the one a test orders too) to its side, nor
    // squads; its squads leave as soon as they are ready, not after the level's first minute, and
    // stay at the front rather than march on against the station; and the level does not end after
    // the hold's three minutes. False when the scripts no longer have the lines this changes.
    bool againstTheAiRaceAlone() const
    {
        return EditScriptFile(
                   demo + "/Levels/demo_ai.script",
                   {{"    squad.cmdListAddNewTargets(19, 1, g_aiTargetX, g_aiTargetY, 300, 0);\n", ""}},
                   "function ai_attack(") &&
               EditScriptFile(demo + "/Levels/demo_ai.script",
                              {{"    for (party = 2, party <= 3, party++)\n",
                                "    for (party = 2, party <= 2, party++)\n"}},
                              "function ai_start()") &&
               EditScriptFile(demo + "/Levels/demo.script",
                              {{"    g_holdMs = 360000;\n", "    g_holdMs = 3600000;\n"},
                               {"    g_aiQuietMs = 120000;\n", "    g_aiQuietMs = 0;\n"}});
    }
};

// The event-line trace of the player's selected units.
constexpr std::pair<int, int> kEventTrace{537, 1};

// Waits until the log past `from` has an "[el] evt:" line of the event (or ten seconds of game time
// have passed), then a few frames longer so every selected unit's line is in; the log past `from`.
std::string LogAfterEvent(const TracedLevel& level, size_t from, const std::string& event, Game& game)
{
    WaitInGameTime(
        [&] { return !TracedEventObjects(level.log().substr(std::min(from, level.log().size())), event).empty(); },
        level.tracePath, 10000, game);
    WaitInGameTime([] { return false; }, level.tracePath, 8 * kFrameStepMs, game);
    const std::string log = level.log();
    return log.substr(std::min(from, log.size()));
}

// Every object of the trace's last position list.
std::vector<TracedUnit> LastListed(const std::string& trace)
{
    std::vector<TracedUnit> last, current;
    std::istringstream in(trace);
    bool inList = false;
    for (std::string line; std::getline(in, line);) {
        unsigned uid = 0;
        int party = 0, type = 0;
        TracedUnit unit;
        if (std::sscanf(line.c_str(), "pos %u %d %d party %d type %d oid %d", &uid, &unit.at.x, &unit.at.y,
                        &party, &type, &unit.oid) == 6) {
            if (!inList)
                current.clear();
            inList = true;
            current.push_back(unit);
        } else if (inList) {
            inList = false;
            last = current;
        }
    }
    return inList ? current : last;
}

// Workers drive past the troopers and the computer party's squad comes to fight them: a press on
// any of them would select it instead of starting a rectangle. The first corner of the rectangle
// that lies clear of every object but the ones to select, in the trace's last list.
std::optional<size_t> ClearCorner(const TracedLevel& level, const std::vector<MapPoint>& corners,
                                  const std::set<int>& selected, double clearance)
{
    const std::vector<TracedUnit> objects = LastListed(level.trace());
    for (size_t i = 0; i < corners.size(); ++i) {
        bool clear = true;
        for (const TracedUnit& o : objects)
            clear = clear && (selected.count(o.oid) || Distance(o.at, corners[i]) >= clearance);
        if (clear)
            return i;
    }
    return std::nullopt;
}

} // namespace

// A rectangle dragged over two of the player's three troopers selects those two, and a left click
// on the third then selects it alone: each time the screen shows the selection's energy bar at the
// troopers selected (and not at the third after the drag), and a right click on open ground then has the
// event-line trace, which writes lines only for selected units, name exactly them for the order (event 306).
// The drag comes first, before the computer parties' squads come to the troopers' place. The view
// starts at the map's corner, one frame pixel a map pixel.
TEST(DemoWindow, AClickAndADragSelectExactlyTheTroopersUnderThePointer)
{
    SKIP_WITHOUT_DEMO();
    XScreen x;
    SKIP_WITHOUT_X_DISPLAY(x);
    const View v(x.width(), x.height());
    TracedLevel level({kEventTrace});
    Game game(level.demo, level.args(), level.env(), kWindowUnset);
    ASSERT_TRUE(game.waitForOutput("Three Fronts: the level runs")) << game.output();
    constexpr int kRestX = 700, kRestY = 250;
    x.moveTo(v.x(kRestX), v.y(kRestY));
    const auto levelShown = [&](const Screenshot& s) { return !MenuPanelShown(v, s) && !s.blank(); };
    ASSERT_TRUE(WaitForScreen(x, levelShown, game, 20000).has_value()) << game.output();
    ASSERT_TRUE(WaitUntil([&] { return TraceHasPositions(level.tracePath); }, game)) << "no position list traced";

    const std::vector<TracedUnit> troopers = FirstListed(level.trace(), kHumanParty, kTrooperRow);
    ASSERT_EQ(troopers.size(), 3u) << "the level's three troopers of party 1\n"
                                   << level.trace().substr(0, 2000);
    // By the level's placement: the first at (520, 460), then (560, 470) and (540, 510).
    const auto at = [&](MapPoint p) {
        for (const TracedUnit& t : troopers)
            if (Distance(t.at, p) < 1)
                return t;
        ADD_FAILURE() << "no trooper at (" << p.x << ", " << p.y << ")";
        return TracedUnit{};
    };
    const TracedUnit first = at({520, 460}), second = at({560, 470}), third = at({540, 510});

    // The rectangle over the second and third, pressed at a corner clear of everything else (the
    // workers drive past the troopers).
    const std::vector<MapPoint> corners = {{600, 445}, {600, 535}, {530, 535}, {530, 445}};
    std::optional<size_t> corner;
    WaitInGameTime(
        [&] {
            corner = ClearCorner(level, corners, {second.oid, third.oid}, 60.0);
            return corner.has_value();
        },
        level.tracePath, 40000, game);
    if (!corner) {
        std::string near;
        for (const TracedUnit& o : LastListed(level.trace()))
            for (const MapPoint& c : corners)
                if (Distance(o.at, c) < 60.0)
                    near += " " + std::to_string(o.oid) + " at (" + std::to_string(o.at.x) + ", " +
                            std::to_string(o.at.y) + ")";
        FAIL() << "no corner of the rectangle came clear of other objects:" << near;
    }
    const MapPoint press = corners[*corner], release = corners[(*corner + 2) % corners.size()];
    const int bar = static_cast<int>(24 * v.scale);
    x.drag(v.x(press.x), v.y(press.y), v.x(release.x), v.y(release.y));
    x.moveTo(v.x(kRestX), v.y(kRestY));
    const Screenshot dragged = ScreenOnceShown(
        x,
        [&](const Screenshot& s) { return BarSpan(v, s, second.at) >= bar && BarSpan(v, s, third.at) >= bar; },
        game);
    const std::string draggedShot = Artefact("demo-level-selection-dragged", x);
    dragged.writePpm(draggedShot);
    size_t from = level.log().size();
    x.click(v.x(820), v.y(330), 3);
    x.moveTo(v.x(kRestX), v.y(kRestY));
    const std::set<int> orderedAfterDrag = TracedEventObjects(LogAfterEvent(level, from, "c306", game));

    // Then a click on the first and a right click on open ground.
    x.click(v.x(first.at.x), v.y(first.at.y - 8));
    x.moveTo(v.x(kRestX), v.y(kRestY));
    const Screenshot clicked =
        ScreenOnceShown(x, [&](const Screenshot& s) { return BarSpan(v, s, first.at) >= bar; }, game);
    const std::string clickedShot = Artefact("demo-level-selection-clicked", x);
    clicked.writePpm(clickedShot);
    from = level.log().size();
    x.click(v.x(760), v.y(250), 3);
    x.moveTo(v.x(kRestX), v.y(kRestY));
    const std::set<int> ordered = TracedEventObjects(LogAfterEvent(level, from, "c306", game));

    const int dragBars[] = {BarSpan(v, dragged, first.at), BarSpan(v, dragged, second.at),
                            BarSpan(v, dragged, third.at)};
    const int clickBar = BarSpan(v, clicked, first.at);
    std::printf("troopers %d, %d, %d; dragged: bars %d, %d, %d, ordered %s; clicked: bar %d, ordered %s; "
                "screenshots %s, %s\n",
                first.oid, second.oid, third.oid, dragBars[0], dragBars[1], dragBars[2],
                Names(orderedAfterDrag).c_str(), clickBar, Names(ordered).c_str(), draggedShot.c_str(),
                clickedShot.c_str());
    EXPECT_LT(dragBars[0], bar) << "a bar at the trooper not dragged over (see " << draggedShot << ")";
    EXPECT_GE(dragBars[1], bar) << "no bar at a trooper dragged over (see " << draggedShot << ")";
    EXPECT_GE(dragBars[2], bar) << "no bar at a trooper dragged over (see " << draggedShot << ")";
    EXPECT_EQ(orderedAfterDrag, (std::set<int>{second.oid, third.oid})) << level.log();
    EXPECT_GE(clickBar, bar) << "no bar at the clicked trooper (see " << clickedShot << ")";
    EXPECT_EQ(ordered, std::set<int>{first.oid}) << level.log();
    game.signal(SIGINT);
    EXPECT_EQ(game.waitForExit(30000), 0) << game.output();
}

namespace {

// Where a unit of the trace's last position list stands.
std::optional<MapPoint> LastPosition(const TracedLevel& level, unsigned uid, int party, int type)
{
    int blocks = 0;
    const auto positions = TracedPositions(level.trace(), party, type, blocks);
    const auto it = positions.find(uid);
    return it == positions.end() ? std::nullopt : std::optional<MapPoint>(it->second);
}

// The changes between two screens in squares of 16 pixels around the points of a segment, from
// a fifth of its way to four fifths (frame coordinates).
int ChangesAlong(const View& v, const Screenshot& a, const Screenshot& b, MapPoint from, MapPoint to)
{
    std::set<std::pair<int, int>> seen;
    int changed = 0;
    for (int step = 20; step <= 80; ++step) {
        const int cx = from.x + (to.x - from.x) * step / 100, cy = from.y + (to.y - from.y) * step / 100;
        for (int y = v.y(cy - 8); y <= v.y(cy + 8); ++y)
            for (int x = v.x(cx - 8); x <= v.x(cx + 8); ++x)
                if (x >= 0 && y >= 0 && x < a.width && y < a.height && seen.insert({x, y}).second &&
                    !Near(a.at(x, y), b.at(x, y), 24))
                    ++changed;
    }
    return changed;
}

// The screen point amid the yellow pixels of a unit standing at the map point (its body over its
// feet), when there are enough of them.
std::optional<MapPoint> YellowBody(const View& v, const Screenshot& s, MapPoint feet)
{
    int n = 0, sx = 0, sy = 0;
    for (int y = v.y(feet.y - 20); y <= v.y(feet.y + 2); ++y)
        for (int px = v.x(feet.x - 8); px <= v.x(feet.x + 8); ++px) {
            if (px < 0 || y < 0 || px >= s.width || y >= s.height)
                continue;
            const Rgb c = s.at(px, y);
            // Lime yellow, greener than the fight's orange and yellow glows.
            if (c.g >= 200 && c.r >= 150 && c.g >= c.r && c.b <= 120) {
                ++n;
                sx += px;
                sy += y;
            }
        }
    if (n < static_cast<int>(20 * v.scale * v.scale))
        return std::nullopt;
    return MapPoint{sx / n, sy / n};
}

} // namespace

// Orders by the right button: with one trooper selected a click on open ground leaves the
// destination marker at the point and, seconds later, the trooper stands there, and the event-line
// trace names the trooper for the order (event 306); while the append key (Shift) is held the
// queued orders show as dotted paths, which go again when it is let go. The command-queue debug
// list (variable 516) shows with the append key too. The orders are given while the computer
// party's squad fights at the front. (The attack by a right click on a trooper of the squad is the
// event-path test's: it follows the enemy by the game's own state, where the window sees the
// fight's troopers only in position lists two seconds apart.)
TEST(DemoWindow, RightClicksMoveTheTrooperAndShowItsQueue)
{
    SKIP_WITHOUT_DEMO();
    XScreen x;
    SKIP_WITHOUT_X_DISPLAY(x);
    const View v(x.width(), x.height());
    TracedLevel level({kEventTrace, {516, 1}});
    ASSERT_TRUE(level.againstTheAiRaceAlone()) << "the level scripts no longer have the lines the test changes";
    Game game(level.demo, level.args(), level.env(), kWindowUnset);
    ASSERT_TRUE(game.waitForOutput("Three Fronts: the level runs")) << game.output();
    constexpr int kRestX = 700, kRestY = 160;
    x.moveTo(v.x(kRestX), v.y(kRestY));
    const auto levelShown = [&](const Screenshot& s) { return !MenuPanelShown(v, s) && !s.blank(); };
    ASSERT_TRUE(WaitForScreen(x, levelShown, game, 20000).has_value()) << game.output();
    ASSERT_TRUE(WaitUntil([&] { return TraceHasPositions(level.tracePath); }, game)) << "no position list traced";

    const std::vector<TracedUnit> troopers = FirstListed(level.trace(), kHumanParty, kTrooperRow);
    ASSERT_EQ(troopers.size(), 3u) << level.trace().substr(0, 2000);
    const auto first = std::find_if(troopers.begin(), troopers.end(),
                                    [](const TracedUnit& t) { return t.at.x == 520 && t.at.y == 460; });
    ASSERT_NE(first, troopers.end());
    const int oid = first->oid;
    // The trace names units by uid: the first list holds the uid beside the number.
    unsigned uid = 0;
    {
        int blocks = 0;
        for (const auto& [u, p] : TracedPositions(level.trace(), kHumanParty, kTrooperRow, blocks))
            if (p.x == first->at.x && p.y == first->at.y)
                uid = u;
    }
    ASSERT_NE(uid, 0u);

    // A trooper of the computer party's squad standing within the distance of a map point: in two
    // position lists a second of game time apart at the same point, and drawn there (its body's
    // yellow, the computer party's colour, above its feet) on the screen taken with the second list
    // (the trace may list a trooper that is not drawn). The squad fights the other two troopers at
    // the front and may fall back.
    constexpr int kAiParty = 2, kAiTrooperRow = 328;
    const auto standingEnemy = [&](MapPoint around, double within) {
        std::optional<MapPoint> enemy;
        int blocks = 0;
        auto before = TracedPositions(level.trace(), kAiParty, kAiTrooperRow, blocks);
        int lookedAt = TracedGameTime(level.tracePath);
        WaitInGameTime(
            [&] {
                if (TracedGameTime(level.tracePath) - lookedAt < 1000)
                    return false;
                const Screenshot now = x.capture();
                const auto after = TracedPositions(level.trace(), kAiParty, kAiTrooperRow, blocks);
                for (const auto& [u, p] : after)
                    if (const auto it = before.find(u);
                        it != before.end() && Distance(p, it->second) < 1 && Distance(p, around) < within)
                        if (const std::optional<MapPoint> body = YellowBody(v, now, p))
                            enemy = body;
                before = after;
                lookedAt = TracedGameTime(level.tracePath);
                return enemy.has_value();
            },
            level.tracePath, 120000, game);
        return enemy;
    };
    ASSERT_TRUE(standingEnemy(first->at, 200).has_value()) << "no squad of the computer party came to the front";

    // A click on the trooper, a right click on open ground out of the squad's reach.
    const MapPoint goal{820, 330};
    const Screenshot before = x.capture();
    const auto markerAt = [&](const Screenshot& s) {
        return DiffIn(v, before, s, goal.x - 40, goal.y - 40, goal.x + 40, goal.y + 40);
    };
    const int wholeMarker = static_cast<int>(120 * v.scale * v.scale);
    x.click(v.x(first->at.x), v.y(first->at.y - 8));
    x.moveTo(v.x(kRestX), v.y(kRestY));
    size_t from = level.log().size();
    x.click(v.x(goal.x), v.y(goal.y), 3);
    x.moveTo(v.x(kRestX), v.y(kRestY));
    const Screenshot marked =
        ScreenOnceShown(x, [&](const Screenshot& s) { return markerAt(s).changed >= wholeMarker; }, game);
    const std::string markedShot = Artefact("demo-level-order-marker", x);
    marked.writePpm(markedShot);
    const std::set<int> ordered = TracedEventObjects(LogAfterEvent(level, from, "c306", game), "c306");

    std::optional<MapPoint> there;
    WaitInGameTime(
        [&] {
            there = LastPosition(level, uid, kHumanParty, kTrooperRow);
            return there && Distance(*there, goal) < 40;
        },
        level.tracePath, 20000, game);
    const Screenshot arrived = x.capture();
    const std::string arrivedShot = Artefact("demo-level-order-arrived", x);
    arrived.writePpm(arrivedShot);

    // Two orders appended with Shift held: their way shows as dots while it is held.
    const MapPoint p1{900, 200}, p2{930, 480};
    ASSERT_TRUE(x.hold("Shift_L", true)) << "no XTEST extension to press keys with";
    x.click(v.x(p1.x), v.y(p1.y), 3);
    x.click(v.x(p2.x), v.y(p2.y), 3);
    x.moveTo(v.x(kRestX), v.y(kRestY));
    const int dotted = static_cast<int>(60 * v.scale * v.scale);
    const Screenshot held = ScreenOnceShown(
        x, [&](const Screenshot& s) { return ChangesAlong(v, arrived, s, p1, p2) >= dotted; }, game);
    const std::string heldShot = Artefact("demo-level-order-queue", x);
    held.writePpm(heldShot);
    x.hold("Shift_L", false);
    // Let go, the dots go (the trooper still walks on its way to the first).
    int dotsLeft = -1;
    WaitInGameTime(
        [&] {
            dotsLeft = ChangesAlong(v, arrived, x.capture(), p1, p2);
            return dotsLeft == 0;
        },
        level.tracePath, 2000, game);

    const ScreenDiff marker = markerAt(marked);
    const ScreenDiff unit = DiffIn(v, before, arrived, goal.x - 24, goal.y - 24, goal.x + 24, goal.y + 24);
    const int dots = ChangesAlong(v, arrived, held, p1, p2);
    std::printf(
        "trooper %d: the marker changed %d pixels at the point, the trooper there %d (traced %d, %d); "
        "dots %d, %d after Shift; screenshots %s, %s, %s\n",
        oid, marker.changed, unit.changed, there ? there->x : -1, there ? there->y : -1, dots, dotsLeft,
        markedShot.c_str(), arrivedShot.c_str(), heldShot.c_str());
    EXPECT_EQ(ordered, std::set<int>{oid}) << level.log();
    // The whole marker: its lower half, below the point, is not covered by the ground before it.
    EXPECT_GE(marker.changed, wholeMarker)
        << "no marker at the point (see " << markedShot << ")";
    ASSERT_TRUE(there.has_value());
    EXPECT_LT(Distance(*there, goal), 40) << "the trooper did not arrive (see " << arrivedShot << ")";
    EXPECT_GE(unit.changed, static_cast<int>(60 * v.scale * v.scale))
        << "nothing of the trooper at the point (see " << arrivedShot << ")";
    EXPECT_GE(dots, dotted) << "no dotted path (see " << heldShot << ")";
    EXPECT_EQ(dotsLeft, 0) << "the dotted path stayed after Shift was let go";
    game.signal(SIGINT);
    EXPECT_EQ(game.waitForExit(30000), 0) << game.output();
}

namespace {

// The width and height a JPEG file's frame header gives; (0, 0) when it has none.
std::pair<int, int> JpegSize(const std::string& bytes)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    if (bytes.size() < 4 || byte(0) != 0xFF || byte(1) != 0xD8)
        return {0, 0};
    for (size_t at = 2; at + 9 < bytes.size();) {
        if (byte(at) != 0xFF)
            return {0, 0};
        const unsigned marker = byte(at + 1);
        const size_t length = byte(at + 2) * 256u + byte(at + 3);
        if (marker >= 0xC0 && marker <= 0xC2)
            return {byte(at + 7) * 256 + byte(at + 8), byte(at + 5) * 256 + byte(at + 6)};
        at += 2 + length;
    }
    return {0, 0};
}

} // namespace

// The developer keys on (variable 540), P pauses the level; a rectangle dragged over the view then
// leaves a JPEG of the screen inside it (corners included, in the game's frame) in "screenshots",
// named by the date and time.
TEST(DemoWindow, ARectangleDraggedWhilePausedIsSavedAsAJpeg)
{
    SKIP_WITHOUT_DEMO();
    XScreen x;
    SKIP_WITHOUT_X_DISPLAY(x);
    const View v(x.width(), x.height());
    TracedLevel level({{540, 1}});
    Game game(level.demo, level.args(), level.env(), kWindowUnset);
    ASSERT_TRUE(game.waitForOutput("Three Fronts: the level runs")) << game.output();
    x.moveTo(v.x(700), v.y(450));
    const auto levelShown = [&](const Screenshot& s) { return !MenuPanelShown(v, s) && !s.blank(); };
    ASSERT_TRUE(WaitForScreen(x, levelShown, game, 20000).has_value()) << game.output();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_TRUE(x.press("p")) << "no XTEST extension to press keys with";
    // Paused, the world ticks no more: the state trace stops growing.
    bool still = false;
    for (const auto until = Clock::now() + std::chrono::seconds(10); !still && Clock::now() < until;) {
        const size_t traced = level.trace().size();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        still = level.trace().size() == traced;
    }
    ASSERT_TRUE(still) << "the level did not pause";
    // Open ground right of the barrack and the panels, where no unit goes.
    const MapPoint from{830, 130}, to{940, 230};
    x.drag(v.x(from.x), v.y(from.y), v.x(to.x), v.y(to.y));
    const fs::path folder = fs::path(level.demo) / "screenshots";
    std::vector<fs::path> shots;
    for (const auto until = Clock::now() + std::chrono::seconds(10); shots.empty() && Clock::now() < until;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // The file is written under a temporary name and renamed when complete.
        if (fs::is_directory(folder))
            for (const auto& entry : fs::directory_iterator(folder))
                if (entry.path().extension() == ".jpg")
                    shots.push_back(entry.path());
    }
    x.press("p");
    ASSERT_EQ(shots.size(), 1u) << "no screenshot in " << folder << "\n" << level.log() << game.output();
    const std::string name = shots[0].filename().string();
    int day = 0, month = 0, hour = 0, minute = 0, second = 0, used = 0;
    EXPECT_EQ(std::sscanf(name.c_str(), "TarvokScreenshot_%2d%2d_%2d%2d%2d.jpg%n", &day, &month, &hour,
                          &minute, &second, &used),
              5)
        << name;
    EXPECT_EQ(used, static_cast<int>(name.size())) << name;
    // The rectangle in the game's frame, its corners included.
    const auto [width, height] = JpegSize(testsupport::ReadFile(shots[0].string()));
    std::printf("paused drag: %s, %d x %d\n", name.c_str(), width, height);
    EXPECT_NEAR(width, to.x - from.x + 1, 2);
    EXPECT_NEAR(height, to.y - from.y + 1, 2);
    EXPECT_EQ(level.log().find("[E] screenshot"), std::string::npos) << level.log();
    game.signal(SIGINT);
    EXPECT_EQ(game.waitForExit(30000), 0) << game.output();
}

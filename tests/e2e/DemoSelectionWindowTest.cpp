// The player's selection and orders in the demo level's window: the game started into the level by
// a start script with the event-line trace on, real clicks and drags through the X server, and the
// trace naming the units that took part.
#include "e2e/DemoWindowSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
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
    std::string trace() const { return testsupport::ReadFile(tracePath); }
    std::string log() const { return LogOf(demo); }
};

// The event-line trace of the player's selected units.
constexpr std::pair<int, int> kEventTrace{537, 1};

// Waits until the log past `from` has an "[el] evt:" line of the event (or the time runs out),
// then a little longer so every selected unit's line is in; the log past `from`.
std::string LogAfterEvent(const TracedLevel& level, size_t from, const std::string& event, Game& game)
{
    const Clock::time_point until = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < until && game.running()) {
        if (!TracedEventObjects(level.log().substr(std::min(from, level.log().size())), event).empty())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::string log = level.log();
    return log.substr(std::min(from, log.size()));
}

// The workers of party 1 (build bots and the extractor) drive past the troopers: a press on one
// would select it. True once the point lies clear of them in the trace's last list.
bool ClearOfWorkers(const TracedLevel& level, MapPoint point, double clearance)
{
    const std::string trace = level.trace();
    for (int type : {1, 3}) {
        int ignored = 0;
        for (const auto& [uid, p] : TracedPositions(trace, kHumanParty, type, ignored))
            if (Distance(p, point) < clearance)
                return false;
    }
    return true;
}

// The energy bar and brackets a selected trooper shows: the band from 16 left of its feet to 16
// right of them, from 10 above to 2 above.
ScreenDiff MarksAt(const View& v, const Screenshot& before, const Screenshot& after, MapPoint feet)
{
    return DiffIn(v, before, after, feet.x - 16, feet.y - 10, feet.x + 16, feet.y - 2);
}

} // namespace

// A left click on one of the player's three troopers selects it alone, and a rectangle dragged over
// the other two selects those two: each time the screen shows the selection marks (energy bar and
// brackets) at exactly those troopers, and a right click on open ground then has the event-line
// trace, which writes lines only for selected units, name exactly them for the order (event 306).
// The view starts at the map's corner, one frame pixel a map pixel.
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
    const SkipSquare pointer{v.x(kRestX), v.y(kRestY), static_cast<int>(64 * v.scale) + 8};
    const auto levelShown = [&](const Screenshot& s) { return !MenuPanelShown(v, s) && !s.blank(); };
    ASSERT_TRUE(WaitForScreen(x, levelShown, game, 20000).has_value()) << game.output();
    auto [before, still] = SettledLooks(x, pointer);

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

    x.click(v.x(first.at.x), v.y(first.at.y - 8));
    x.moveTo(v.x(kRestX), v.y(kRestY));
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    const Screenshot clicked = x.capture();
    const std::string clickedShot = Artefact("demo-level-selection-clicked", x);
    clicked.writePpm(clickedShot);
    size_t from = level.log().size();
    x.click(v.x(760), v.y(380), 3);
    x.moveTo(v.x(kRestX), v.y(kRestY));
    const std::set<int> ordered = TracedEventObjects(LogAfterEvent(level, from, "c306", game));

    // The rectangle over the other two, pressed where no worker drives, once the first has left.
    const MapPoint press{585, 530}, release{530, 455};
    for (const auto until = Clock::now() + std::chrono::seconds(60);
         Clock::now() < until && !ClearOfWorkers(level, press, 100.0);)
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const Screenshot beforeDrag = x.capture();
    x.drag(v.x(press.x), v.y(press.y), v.x(release.x), v.y(release.y));
    x.moveTo(v.x(kRestX), v.y(kRestY));
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    const Screenshot dragged = x.capture();
    const std::string draggedShot = Artefact("demo-level-selection-dragged", x);
    dragged.writePpm(draggedShot);
    from = level.log().size();
    x.click(v.x(820), v.y(470), 3);
    x.moveTo(v.x(kRestX), v.y(kRestY));
    const std::set<int> orderedAfterDrag = TracedEventObjects(LogAfterEvent(level, from, "c306", game));

    const ScreenDiff noise = MarksAt(v, before, still, first.at);
    const ScreenDiff clickMarks[] = {MarksAt(v, still, clicked, first.at),
                                     MarksAt(v, still, clicked, second.at),
                                     MarksAt(v, still, clicked, third.at)};
    const ScreenDiff dragMarks[] = {MarksAt(v, beforeDrag, dragged, second.at),
                                    MarksAt(v, beforeDrag, dragged, third.at)};
    std::printf(
        "troopers %d, %d, %d; clicked: marks (longest runs) %d, %d, %d, ordered %s; dragged: %d, %d, ordered "
        "%s; screenshots %s, %s\n",
        first.oid, second.oid, third.oid, clickMarks[0].longestRun, clickMarks[1].longestRun,
        clickMarks[2].longestRun, Names(ordered).c_str(), dragMarks[0].longestRun, dragMarks[1].longestRun,
        Names(orderedAfterDrag).c_str(), clickedShot.c_str(), draggedShot.c_str());
    const int bar = static_cast<int>(24 * v.scale);
    EXPECT_GE(clickMarks[0].longestRun, bar) << "no marks at the clicked trooper (see " << clickedShot << ")";
    EXPECT_LT(clickMarks[1].longestRun, bar) << "marks at a trooper not clicked (see " << clickedShot << ")";
    EXPECT_LT(clickMarks[2].longestRun, bar) << "marks at a trooper not clicked (see " << clickedShot << ")";
    EXPECT_LT(noise.longestRun, bar);
    EXPECT_EQ(ordered, std::set<int>{first.oid}) << level.log();
    EXPECT_GE(dragMarks[0].longestRun, bar)
        << "no marks at a trooper dragged over (see " << draggedShot << ")";
    EXPECT_GE(dragMarks[1].longestRun, bar)
        << "no marks at a trooper dragged over (see " << draggedShot << ")";
    EXPECT_EQ(orderedAfterDrag, (std::set<int>{second.oid, third.oid})) << level.log();
    game.signal(SIGINT);
    EXPECT_EQ(game.waitForExit(30000), 0) << game.output();
}

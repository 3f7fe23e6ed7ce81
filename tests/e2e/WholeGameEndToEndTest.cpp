// Whole games of the demo level agree wherever they are computed: a host and two clients over
// loopback, a game saved at three points and loaded in a fresh process, and a client's recording of
// a game in which its player gave orders by the mouse, played back. The release tree plays
// them to the level's end (KM_WHOLE_GAME_FULL); the sanitised tree plays their first seconds.
#include "e2e/WholeGame.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace wholegame;

namespace {

#if KM_WHOLE_GAME_FULL
// How far the games play (a tick is a millisecond of game time, and the level starts near tick 0):
// nobody plays the Humans, so the computer parties' squads, which set out after the level's first
// minute (120,000 ticks), fight through the front and destroy the Humans' extractor station after
// about three minutes of game time, which ends the level with its defeat. The saved game plays on
// past it; the session stops before the host ends it, ten seconds after the defeat.
constexpr int kGameEnd = 195000;
constexpr int kSessionTicks = 185000;
// The host ticks a client must have traced: the host ends the session at the level's end, and a
// client the machine's load slowed leaves then, behind the host's clock by as much as the load made
// it lag, with its last seconds unplayed.
constexpr int kClientTicks = 60000;
// The speed factor of the saved game: four times the normal 2.0, so every frame of the fixed step
// of 16 ms counts 128 ticks.
constexpr int kSpeed = 8;
#else
constexpr int kSpeed = 2;
constexpr int kSessionTicks = 6000;
// The test stops the short session once every player traced its last tick.
constexpr int kClientTicks = kSessionTicks;
constexpr int kGameEnd = 12000;
#endif
// Only ends a hang: a loaded machine plays the session in its own time.
constexpr int kDeadlineMs = 900000;

bool LevelBuilt()
{
    return testsupport::DemoLevelBuilt(e2e::BuiltDemo());
}

#define SKIP_WITHOUT_LEVEL()                                                                                 \
    if (!LevelBuilt())                                                                                       \
    GTEST_SKIP() << "the demo level is not built in " << e2e::BuiltDemo() << " (build the target demo)"

std::string Errors(const std::string& text)
{
    std::string lines;
    for (const std::string& line : testsupport::TextLines(text))
        if (line.find("[E]") != std::string::npos)
            lines += line + "\n";
    return lines;
}

// The demo level with its computer parties: a dedicated host and two clients, the second of which
// starts the level. Every tick a client traced, labelled with the host's tick, holds the host's
// object count and agreed sum (the uids of the objects are part of it); none of them reports a fault.
TEST(WholeGame, AHostAndTwoClientsAgreeAtEveryTick)
{
    SKIP_WITHOUT_LEVEL();
    testsupport::TempDir dir;
    Session session(dir, 2);
    std::string why;
    ASSERT_TRUE(session.start(why)) << why;
    const bool reached = session.waitForTick(kSessionTicks, kDeadlineMs);
    const std::vector<int> statuses = session.stop();
    ASSERT_TRUE(reached) << "the session did not reach host tick " << kSessionTicks << "\n" << session.log(0)
                         << session.log(1) << session.log(2);
    const Trace host = session.trace(0);
    for (size_t i = 1; i < session.players(); ++i) {
        SCOPED_TRACE("client " + std::to_string(i));
        const Trace client = session.trace(i);
        // A client's last line may have been cut by its exit.
        const int last = LastTick(client);
        EXPECT_GE(last, kClientTicks) << session.log(i);
        size_t compared = 0;
        const std::string parted = FirstDisagreement(host, client, false, &compared, 1, last);
        EXPECT_EQ(parted, "");
        // The client reached the session's end: every host tick it traced on the way was compared
        // (how many depends on how fast its frames ran).
        EXPECT_GT(compared, 0u) << "host ticks compared";
        EXPECT_EQ(Errors(session.log(i)), "");
        EXPECT_FALSE(fs::exists(session.install(i) + "/crash.txt"));
    }
    EXPECT_EQ(Errors(session.log(0)), "");
    for (int status : statuses)
        EXPECT_EQ(status, 0);
}

// The save points of one game: early, when a computer party's squad first fights at the Humans'
// front (the level script says so), late.
struct SavePoint
{
    const char* name;
    int tick;            // saved at the first look at or after this tick
    const char* attack;  // or once the game said this
};

// A game saved at three points, each save loaded in a fresh process: at the load the state is the
// state at its save, and from there to the level's end every tick holds the uninterrupted game's
// object count, agreed sum and full sum.
TEST(WholeGame, AGameSavedAtThreePointsGoesOnAsTheUninterruptedGameToTheEnd)
{
    SKIP_WITHOUT_LEVEL();
    testsupport::TempDir dir;
    const std::string demo = dir / "demo";
    testsupport::CopyDemoInstallation(e2e::BuiltDemo(), demo, false);
    const std::string play = PlayCall(demo);
    ASSERT_NE(play, "") << "no game::startMap in menu_play of scripts\\menu.script";
    const std::string speed = kSpeed == 2 ? "" : "game::setSpeed(" + std::to_string(kSpeed) + ".0);\n";
#if KM_WHOLE_GAME_FULL
    // The late save comes after the Cult's cultists began converting Human troopers, whose input
    // lock the load keeps.
    const SavePoint points[] = {{"early", 15000, nullptr},
                                {"attack", 0, "is fighting at the Humans' front after "},
                                {"late", 170000, nullptr}};
#else
    const SavePoint points[] = {{"early", 2000, nullptr}, {"middle", 5000, nullptr}, {"late", 9000, nullptr}};
#endif
    Trace uninterrupted;
    {
        SinglePlayer game(demo, dir / "game.trace", speed + play);
        for (const SavePoint& p : points) {
            SCOPED_TRACE(p.name);
            if (p.attack)
                ASSERT_TRUE(game.child().waitForOutput(p.attack, kDeadlineMs)) << game.child().output();
            else
                ASSERT_TRUE(game.waitForTick(p.tick, kDeadlineMs)) << game.child().output();
            ASSERT_TRUE(game.command(std::string("game::save(\"savegames\\\\") + p.name + ".sg\", \"" + p.name + "\");\n"))
                << game.child().output() << game.log();
        }
        ASSERT_TRUE(game.waitForTick(kGameEnd, kDeadlineMs)) << game.child().output() << game.log();
        EXPECT_EQ(game.child().stop(SIGINT), 0) << game.child().output();
        EXPECT_EQ(Errors(game.child().output() + game.log()), "");
        uninterrupted = game.trace();
    }
    std::vector<TraceLine> saves;
    for (const TraceLine& l : uninterrupted.lines)
        if (l.what == "saved")
            saves.push_back(l);
    ASSERT_EQ(saves.size(), std::size(points));
    for (size_t i = 0; i < saves.size(); ++i) {
        SCOPED_TRACE(points[i].name);
        SinglePlayer game(demo, dir / (std::string(points[i].name) + ".trace"),
                          speed + "game::load(\"savegames\\\\" + points[i].name + ".sg\");");
        ASSERT_TRUE(game.waitForTick(kGameEnd, kDeadlineMs)) << game.child().output() << game.log();
        EXPECT_EQ(game.child().stop(SIGINT), 0) << game.child().output();
        EXPECT_EQ(Errors(game.child().output() + game.log()), "");
        const Trace loaded = game.trace();
        const TraceLine* at = nullptr;
        for (const TraceLine& l : loaded.lines)
            if (l.what == "loaded")
                at = &l;
        ASSERT_NE(at, nullptr) << game.log();
        EXPECT_EQ(at->objects, saves[i].objects);
        EXPECT_EQ(at->crc, saves[i].crc);
        size_t compared = 0;
        EXPECT_EQ(FirstDisagreement(uninterrupted, loaded, true, &compared, at->tick + 1, kGameEnd, "uninterrupted",
                                    "loaded"),
                  "");
        EXPECT_GT(compared, static_cast<size_t>((kGameEnd - at->tick) / (16 * kSpeed) - 2))
            << "ticks compared after the load";
    }
}


// Four clicks at a map point, one game tick of 64 apart from the one before: the pointer moves
// there, the button goes down and comes up.
std::string Click(int tick, const char* down, const char* up, int x, int y, bool map = true)
{
    const std::string at = " " + std::to_string(x) + " " + std::to_string(y) + (map ? " map\n" : "\n");
    return std::to_string(tick) + " move" + at + std::to_string(tick + 64) + " " + down + at +
           std::to_string(tick + 128) + " " + up + at;
}

constexpr int kTrooperRow = 13;
// A Human trooper of the level and where the test sends it; the barrack; the barrack's unit button
// on the frame (the order menu's first button, top left).
constexpr uint32_t kTrooperUid = 66008;
constexpr int kTrooperX = 540, kTrooperY = 510, kMoveX = 700, kMoveY = 620;
constexpr int kBarrackX = 384, kBarrackY = 336, kUnitButtonX = 66, kUnitButtonY = 32;

// What a trace shows of the first orders: the trooper stood where it was sent, and the Humans had a
// fourth trooper (out of the barrack).
struct FirstOrdersSeen
{
    bool arrived = false;
    size_t troopers = 0;
    bool done() const { return arrived && troopers >= 4; }
};

FirstOrdersSeen FirstOrdersIn(const Trace& trace)
{
    FirstOrdersSeen seen;
    for (const auto& [tick, objects] : trace.blocks) {
        const auto it = objects.find(kTrooperUid);
        seen.arrived = seen.arrived ||
                       (it != objects.end() && std::hypot(it->second.x - kMoveX, it->second.y - kMoveY) < 40.0);
        size_t n = 0;
        for (const auto& [uid, p] : objects)
            n += p.party == 1 && p.type == kTrooperRow ? 1 : 0;
        seen.troopers = std::max(seen.troopers, n);
    }
    return seen;
}

// A client's player gives orders through the mouse as a player does (the input script feeds the
// window's event path): it selects a trooper and sends it away, selects the barrack and trains a
// trooper with the unit button of its menu, and (in the long form) once a computer party's fighter
// stands near the Humans' front selects the trooper again and sends it against the fighter. The
// client records the session; the recording, played back, writes the client's trace line for line,
// full sums included.
TEST(WholeGame, AReplayWithPlayerOrdersPlaysBackAsItWasPlayed)
{
    SKIP_WITHOUT_LEVEL();
    testsupport::TempDir dir;
    Session session(dir, 1);
    const std::string input = dir / "input.txt";
    std::ofstream(input) << Click(2000, "ldown", "lup", kTrooperX, kTrooperY)
                         << Click(3000, "rdown", "rup", kMoveX, kMoveY)
                         << Click(4000, "ldown", "lup", kBarrackX, kBarrackY)
                         << Click(4500, "ldown", "lup", kUnitButtonX, kUnitButtonY, false);
    session.setEnv(1, "KM_INPUT_SCRIPT", input);
#if KM_WHOLE_GAME_FULL
    // The computer parties' squads set out as soon as they are ready rather than after the level's
    // first minute: the orders wait for one of their fighters at the front.
    for (size_t i = 0; i < session.players(); ++i) {
        const std::string path = session.install(i) + "/Levels/demo.script";
        std::string script = testsupport::ReadFile(path);
        const std::string quiet = "    g_aiQuietMs = 120000;\n";
        const size_t at = script.find(quiet);
        ASSERT_NE(at, std::string::npos)
            << "the level script no longer sets the computer parties' quiet time";
        script.replace(at, quiet.size(), "    g_aiQuietMs = 0;\n");
        std::ofstream(path, std::ios::binary | std::ios::trunc) << script;
    }
#endif
    std::string why;
    ASSERT_TRUE(session.start(why)) << why;
    int end = 9000;
#if KM_WHOLE_GAME_FULL
    // A fighter of a computer party near the front, in the client's latest position block.
    Placed foe;
    const auto foeNear = [&] {
        for (const auto& [uid, p] : LastBlock(session.trace(1)))
            if ((p.party == 2 && p.type == 328) || (p.party == 3 && p.type == 709))
                if (std::abs(p.x - 560) < 250 && std::abs(p.y - 480) < 200) {
                    foe = p;
                    return true;
                }
        return false;
    };
    ASSERT_TRUE(WaitWhileRunning(session.player(1), foeNear, kDeadlineMs)) << session.log(1);
    const int now = LastTick(session.trace(1));
    const Placed trooper = LastBlock(session.trace(1))[kTrooperUid];
    std::ofstream(input, std::ios::app) << Click(now + 300, "ldown", "lup", trooper.x, trooper.y)
                                        << Click(now + 600, "rdown", "rup", foe.x, foe.y);
    end = now + 6000;
#endif
    // The host carries out a request when it arrives, and a client the load slows lags the host's
    // clock: the orders' effects may come later in game time than the clicks' ticks suggest. The
    // game goes on until the client's trace shows them.
    const bool reached = session.waitForTick(end, kDeadlineMs) &&
                         WaitWhileRunning(
                             session.player(1), [&] { return FirstOrdersIn(session.trace(1)).done(); }, kDeadlineMs);
    const std::vector<int> statuses = session.stop();
    ASSERT_TRUE(reached) << session.log(1);
    EXPECT_EQ(Errors(session.log(1)), "");
    EXPECT_EQ(statuses[1], 0);
    const Trace client = session.trace(1);
    {
        // The client's orders went through the host: every host tick the client traced holds the
        // host's count and agreed sum.
        size_t compared = 0;
        EXPECT_EQ(FirstDisagreement(session.trace(0), client, false, &compared, 1, LastTick(client)), "");
        EXPECT_GT(compared, 0u);
    }
    // The orders went through: the trooper stands where it was sent, and a fourth trooper of the
    // Humans came out of the barrack.
    const FirstOrdersSeen seen = FirstOrdersIn(client);
    EXPECT_TRUE(seen.arrived) << "the trooper never stood where it was sent";
    EXPECT_GE(seen.troopers, 4u) << "no trooper was trained";

    const std::string install = session.install(1);
    fs::remove(install + "/TKLog.txt");
    const std::string played = dir / "play.trace";
    testsupport::ChildRunner player(install + "/Tarvok", {"-nosound", "-lf", "-rs:" + session.recording(1)},
                                    GameOptions(played));
    size_t recorded = 0;
    for (const TraceLine& l : client.lines)
        recorded += l.what == "tick" ? 1 : 0;
    const auto done = [&] {
        size_t n = 0;
        for (const TraceLine& l : ReadTrace(played).lines)
            n += l.what == "tick" ? 1 : 0;
        return n >= recorded;
    };
    EXPECT_TRUE(WaitWhileRunning(player, done, kDeadlineMs)) << player.output();
    EXPECT_EQ(player.stop(SIGINT), 0) << player.output();
    const std::vector<std::string> a = testsupport::TextLines(testsupport::ReadFile(dir / "client1.trace"));
    const std::vector<std::string> b = testsupport::TextLines(testsupport::ReadFile(played));
    ASSERT_GE(b.size() + 1, a.size());
    // The client's last line may have been cut by its exit.
    for (size_t i = 0; i + 1 < a.size(); ++i)
        ASSERT_EQ(b[i], a[i]) << "line " << i + 1;
    EXPECT_EQ(Errors(player.output() + testsupport::ReadFile(install + "/TKLog.txt")), "");
}

// A game the program cannot play ends with its "[E]" line, no crash report, and the program stays
// where it was, in the menu: a replay cut short, a replay of a level this installation lacks, and a
// session whose host starts a level the client lacks (that client leaves the session, the others
// play on). Saves that cannot be applied are DemoSave's.
TEST(WholeGame, ASessionOrReplayThatCannotBePlayedEndsWithItsErrorLine)
{
    SKIP_WITHOUT_LEVEL();
    testsupport::TempDir dir;
    Session session(dir, 2);
    // The first client's installation lacks the level.
    for (const char* file : {"demo.ini", "demo.lvd", "demo.OBD"})
        fs::remove(session.install(1) + "/Levels/" + file);
    std::string why;
    ASSERT_TRUE(session.start(why)) << why;
    const auto left = [&] { return session.log(1).find("processing GCC_STOPSESSION") != std::string::npos; };
    EXPECT_TRUE(WaitWhileRunning(session.player(1), left, kDeadlineMs)) << session.log(1);
    EXPECT_TRUE(session.waitForTick(3000, kDeadlineMs)) << session.log(2);
    EXPECT_TRUE(session.player(1).running());
    const std::vector<int> statuses = session.stop();
    EXPECT_EQ(Errors(session.log(1)), "[E] NETMSG_STARTSESSION: 'demo' is no level of the level list\n");
    EXPECT_FALSE(fs::exists(session.install(1) + "/crash.txt"));
    EXPECT_EQ(Errors(session.log(0) + session.log(2)), "");
    for (int status : statuses)
        EXPECT_EQ(status, 0);

    // The second client's recording, damaged two ways, played in its installation.
    const std::string bytes = testsupport::ReadFile(session.recording(2));
    const size_t level = bytes.find("demo");
    ASSERT_NE(level, std::string::npos);
    std::string other = bytes;
    other.replace(level, 4, "dem0");
    // The record behind the one that starts the session is of size 0: the playback stops while
    // the client waits for its host in the level start, and the wait ends at once.
    std::string stopped = bytes;
    {
        const auto at = [&](size_t p) {
            uint32_t v = 0;
            for (int i = 3; i >= 0; --i)
                v = v << 8 | static_cast<uint8_t>(bytes[p + static_cast<size_t>(i)]);
            return static_cast<size_t>(v);
        };
        const size_t msg = bytes.find("[msg]");
        ASSERT_NE(msg, std::string::npos);
        size_t record = at(msg - 28 + 24); // the chunk's data position
        while (record + 8 <= bytes.size() && record + 8 + at(record + 4) <= level)
            record += 8 + at(record + 4);
        record += 8 + at(record + 4);
        ASSERT_LT(record + 8, bytes.size());
        stopped.replace(record + 4, 4, std::string(4, '\0'));
    }
    struct Case
    {
        const char* name;
        std::string bytes;
        const char* error;
        const char* after = ""; // a line that follows the error
    } cases[] = {{"cut", bytes.substr(0, 200), "[E] replay '"},
                 {"other", other, "[E] NETMSG_STARTSESSION: 'dem0' is no level of the level list"},
                 {"stopped", stopped, "[E] replay: a record of 0 bytes", "ends, nothing can answer any more"}};
    const std::string install = session.install(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir / (std::string(c.name) + ".rpl");
        std::ofstream(file, std::ios::binary) << c.bytes;
        fs::remove(install + "/TKLog.txt");
        testsupport::ChildRunner player(install + "/Tarvok", {"-nosound", "-lf", "-rs:" + file},
                                        GameOptions(dir / (std::string(c.name) + ".trace")));
        const auto said = [&] {
            const std::string text = player.output() + testsupport::ReadFile(install + "/TKLog.txt");
            const size_t error = text.find(c.error);
            return error != std::string::npos && text.find(c.after, error) != std::string::npos;
        };
        EXPECT_TRUE(WaitWhileRunning(player, said, kDeadlineMs)) << player.output();
        // A few frames more in the menu: nothing follows.
        player.waitForOutput("\n\x01", 1000);
        EXPECT_TRUE(player.running());
        EXPECT_EQ(player.stop(SIGINT), 0) << player.output();
        const std::string errors = Errors(player.output() + testsupport::ReadFile(install + "/TKLog.txt"));
        EXPECT_EQ(errors.find("[E]", 1), std::string::npos) << "one error line:\n" << errors;
        EXPECT_FALSE(fs::exists(install + "/crash.txt"));
        EXPECT_EQ(LastTick(ReadTrace(dir / (std::string(c.name) + ".trace"))), -1) << "no world ticked";
    }
}

} // namespace

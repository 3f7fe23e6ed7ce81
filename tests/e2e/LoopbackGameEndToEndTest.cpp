// A game over loopback, played by the real program: the dedicated server hosts the demo level, a
// headless client joins it through game::recordSession and records, both on a fixed frame step
// with their state traces on; then a headless run plays the recording back. The game runs once for
// the suite; each test reads what it left.
#include "e2e/OwnDemo.h"
#include "support/CheckoutPaths.h"
#include "support/ChildRunner.h"
#include "support/DemoCopy.h"
#include "support/LoopbackPort.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The built installation, which the tests copy and never run a program in.
const std::string kDemo = e2e::BuiltDemo();
// Enough ticks for the units to move and the scripts to act; the fixed step keeps it short. A
// client traces each server tick that sent it a package, about one world tick in four.
constexpr size_t kTracedTicks = 160;
constexpr int kDeadlineMs = 150000;
// The client's latency ("NetClientLatency"): it runs the server's packages this long after their
// ticks. Each program's fixed step counts its frames at its own pace, and a late frame does not
// catch up, so on a starved machine the server's clock can fall behind the client's. A package
// that then comes late has the client drive its units on by the time it was late, as a late
// package must, and positions part by more than a client corrects. The latency keeps the
// packages on time while the server is less than this far behind (a few hundred milliseconds
// with twelve busy loops on the test's two cores).
constexpr int kClientLatencyMs = 1000;

bool LevelBuilt()
{
    return testsupport::DemoLevelBuilt(kDemo);
}

std::vector<std::string> Lines(const std::string& text)
{
    return testsupport::TextLines(text);
}

int TickOf(const std::string& line)
{
    int tick = -1;
    return std::sscanf(line.c_str(), "tick %d ", &tick) == 1 ? tick : -1;
}

// The lines the running level wrote: a dedicated server traces its empty world before the level
// starts, and every start resets the tick, so the level's part begins where the tick last fell.
std::vector<std::string> LevelPart(const std::vector<std::string>& lines)
{
    size_t from = 0;
    int previous = -1;
    for (size_t i = 0; i < lines.size(); ++i) {
        const int tick = TickOf(lines[i]);
        if (tick < 0)
            continue;
        if (tick < previous)
            from = i;
        previous = tick;
    }
    return {lines.begin() + static_cast<std::ptrdiff_t>(from), lines.end()};
}

// The last tick line; empty without one. A tick that takes a position block is followed by it, so
// the trace's last line need not be a tick line.
std::string LastTickLine(const std::vector<std::string>& lines)
{
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        if (TickOf(*it) >= 0)
            return *it;
    return std::string();
}

// The object count of a tick line; -1 for another line.
int ObjectCount(const std::string& line)
{
    int tick = 0, objects = 0;
    return std::sscanf(line.c_str(), "tick %d objects %d ", &tick, &objects) == 2 ? objects : -1;
}

size_t TickLines(const std::vector<std::string>& lines)
{
    size_t n = 0;
    for (const std::string& line : lines)
        n += TickOf(line) >= 0 ? 1 : 0;
    return n;
}

// "objects %d crc %08x" of a tick line: what host and client agree on (the full sum is each one's own).
std::string AgreedPart(const std::string& line)
{
    const size_t from = line.find(" objects "), to = line.find(" full ");
    return from == std::string::npos ? std::string() : line.substr(from, to - from);
}

// Sets "NetClientLatency" in the installation's "Tarvok.ini"; false without the key.
bool SetClientLatency(const std::string& install, int ms)
{
    std::string ini = testsupport::ReadFile(install + "/Tarvok.ini");
    const std::string key = "\nNetClientLatency=";
    const size_t at = ini.find(key);
    if (at == std::string::npos)
        return false;
    const size_t from = at + key.size();
    ini.replace(from, ini.find_first_of("\r\n", from) - from, std::to_string(ms));
    std::ofstream(install + "/Tarvok.ini", std::ios::binary | std::ios::trunc) << ini;
    return true;
}

// Waits until the level part of the trace holds `ticks` tick lines or the child ended.
void WaitForTrace(testsupport::ChildRunner& child, const std::string& trace, size_t ticks)
{
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(kDeadlineMs)) {
        const std::vector<std::string> lines = Lines(testsupport::ReadFile(trace));
        if (TickLines(LevelPart(lines)) >= ticks || !child.running())
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

testsupport::ChildOptions Options(const std::string& trace)
{
    testsupport::ChildOptions options;
    options.env = {{"KM_HEADLESS", "1"},
                   {"SDL_VIDEODRIVER", "dummy"},
                   {"SDL_AUDIODRIVER", "dummy"},
                   {"KM_FIXED_FRAME_MS", "16"},
                   {"KM_STATE_TRACE", trace}};
    return options;
}

// What one game over loopback left: the outputs, logs and traces of the server, the recording
// client and the playback.
struct Game
{
    std::unique_ptr<testsupport::TempDir> dir;
    std::string hostOutput, clientOutput, playOutput;
    int hostExit = -1, clientExit = -1, playExit = -1;
    std::string hostLog, clientLog, playLog;
    std::vector<std::string> hostTrace, clientTrace, playTrace;
    bool recorded = false;
};

Game* s_game = nullptr;

void PlayTheGame(Game& game)
{
    game.dir = std::make_unique<testsupport::TempDir>();
    const testsupport::TempDir& dir = *game.dir;
    // Host and client each run in an installation of their own, so that their logs stay apart.
    const std::string server = dir / "server", client = dir / "client";
    testsupport::CopyDemoInstallation(kDemo, server, false);
    testsupport::CopyDemoInstallation(kDemo, client, false);
    const int tcpPort = testsupport::FreeLoopbackPort(SOCK_STREAM);
    const int udpPort = testsupport::FreeLoopbackPort(SOCK_DGRAM);
    ASSERT_GT(tcpPort, 0);
    ASSERT_GT(udpPort, 0);
    ASSERT_TRUE(testsupport::SetInstallationPorts(server, tcpPort, udpPort));
    ASSERT_TRUE(testsupport::SetInstallationPorts(client, tcpPort, udpPort));
    // The playback runs in the client's installation, with the latency of the recording.
    ASSERT_TRUE(SetClientLatency(client, kClientLatencyMs));

    const std::string hostTrace = dir / "host.trace", clientTrace = dir / "client.trace";
    const std::string playTrace = dir / "play.trace", recording = dir / "game.rpl";
    {
        testsupport::ChildRunner host(server + "/Tarvok", {"-ds:demo", "-lfi"}, Options(hostTrace));
        ASSERT_TRUE(host.waitForOutput("  vfps: ")) << host.output();
        std::ofstream(client + "/scripts/record.script")
            << "game::recordSession(\"127.0.0.1\", " << tcpPort << ", \"" << recording << "\");\n"
            << "game::startSession(\"demo\", \"demo\");\n";
        {
            testsupport::ChildRunner joined(client + "/Tarvok", {"-nosound", "-lf", "-rf:scripts/record.script"},
                                            Options(clientTrace));
            WaitForTrace(joined, clientTrace, kTracedTicks);
            game.clientExit = joined.stop(SIGINT);
            game.clientOutput = joined.output();
        }
        game.hostExit = host.stop(SIGINT);
        game.hostOutput = host.output();
    }
    game.hostLog = testsupport::ReadFile(server + "/TKLog.txt");
    game.clientLog = testsupport::ReadFile(client + "/TKLog.txt");
    game.hostTrace = LevelPart(Lines(testsupport::ReadFile(hostTrace)));
    // The recording is complete once the client has left; the trace it wrote up to then is the
    // reference of the playback.
    game.clientTrace = LevelPart(Lines(testsupport::ReadFile(clientTrace)));
    game.recorded = fs::exists(recording);
    if (!game.recorded || TickLines(game.clientTrace) < kTracedTicks)
        return;

    fs::remove(client + "/TKLog.txt");
    testsupport::ChildRunner player(client + "/Tarvok", {"-nosound", "-lf", "-rs:" + recording}, Options(playTrace));
    // The playback traces a tick once the next one's package runs: its trace ends where the
    // recording's did.
    WaitForTrace(player, playTrace, TickLines(game.clientTrace));
    game.playExit = player.stop(SIGINT);
    game.playOutput = player.output();
    game.playLog = testsupport::ReadFile(client + "/TKLog.txt");
    game.playTrace = LevelPart(Lines(testsupport::ReadFile(playTrace)));
}

// The server traces every world tick; the client traces each server tick once all of its packages
// ran. Over the hundreds of ticks in which the demo's parties start working, the two agree on every
// tick they share (the client's last tick may have been cut by its exit) and the state changes on
// the way.
void ExpectClientAgreesWithServer(const Game& g)
{
    std::map<int, std::string> host, client;
    for (const std::string& line : g.hostTrace)
        if (TickOf(line) >= 0)
            host[TickOf(line)] = AgreedPart(line);
    for (const std::string& line : g.clientTrace)
        if (TickOf(line) >= 0)
            client[TickOf(line)] = AgreedPart(line);
    ASSERT_FALSE(client.empty());
    client.erase(std::prev(client.end()));
    size_t compared = 0;
    std::map<std::string, int> states;
    for (const auto& [tick, agreed] : client) {
        const auto it = host.find(tick);
        if (it == host.end())
            continue;
        ASSERT_EQ(agreed, it->second) << "tick " << tick << " after " << compared << " agreeing ticks";
        ++compared;
        ++states[agreed];
    }
    // Every tick the client traced is one the server traced (the first may be a lobby tick).
    EXPECT_GE(compared + 2, client.size());
    EXPECT_GT(states.size(), 1u) << "the shared state never changed";
}

struct Position
{
    int x = 0, y = 0, type = 0;
};
// The position blocks of a trace by tick: uid -> position.
std::map<int, std::map<unsigned, Position>> PositionBlocks(const std::vector<std::string>& lines)
{
    std::map<int, std::map<unsigned, Position>> blocks;
    int tick = -1;
    for (const std::string& line : lines) {
        unsigned uid = 0;
        Position p;
        int party = 0;
        if (TickOf(line) >= 0)
            tick = TickOf(line);
        else if (std::sscanf(line.c_str(), "pos %u %d %d party %d type %d", &uid, &p.x, &p.y, &party, &p.type) == 5)
            blocks[tick][uid] = p;
    }
    return blocks;
}

// Both give their positions at the same ticks, and every object stands where the server has it,
// give or take the client's own motion between corrections (a client corrects a place only when it
// is more than 10 units off). The level's push circles stand on.
void ExpectClientPositionsFollowTheServer(const Game& g)
{
    constexpr int kMaxDrift = 10;
    const auto host = PositionBlocks(g.hostTrace), client = PositionBlocks(g.clientTrace);
    size_t compared = 0;
    for (const auto& [tick, objects] : client) {
        // A client's first line may come before the first package of the level (tick 0).
        if (tick == 0)
            continue;
        const auto it = host.find(tick);
        ASSERT_NE(it, host.end()) << "the client gave positions at tick " << tick << ", the server did not";
        for (const auto& [uid, at] : objects) {
            const auto there = it->second.find(uid);
            if (there == it->second.end())
                continue;
            EXPECT_LE(std::abs(at.x - there->second.x), kMaxDrift) << "uid " << uid << " tick " << tick;
            EXPECT_LE(std::abs(at.y - there->second.y), kMaxDrift) << "uid " << uid << " tick " << tick;
            ++compared;
        }
    }
    EXPECT_GT(compared, 100u);
    ASSERT_FALSE(client.empty());
    int circles = 0;
    for (const auto& [uid, at] : client.rbegin()->second)
        circles += at.type == 903 ? 1 : 0;
    EXPECT_GT(circles, 0) << "no push circle stands at the end";
}

// A failed check leaves the traces and logs of the game in the build tree's artefacts, for the
// first tick and object where the sides went apart: a disagreement that shows only under load is
// seen once and must be found from what that run left.
void KeepForInspection(const Game& g)
{
    const fs::path folder = fs::path(testsupport::BuildPath("artefacts")) / "loopback-game";
    std::error_code ec;
    fs::create_directories(folder, ec);
    const auto write = [&folder](const char* name, const std::vector<std::string>& lines) {
        std::ofstream out(folder / name);
        for (const std::string& line : lines)
            out << line << '\n';
    };
    write("host.trace", g.hostTrace);
    write("client.trace", g.clientTrace);
    write("play.trace", g.playTrace);
    std::ofstream(folder / "host.log") << g.hostLog;
    std::ofstream(folder / "client.log") << g.clientLog;
    std::ofstream(folder / "play.log") << g.playLog;
    std::fprintf(stderr, "the game's traces and logs are kept in %s\n", folder.c_str());
}

class LoopbackGame : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (!LevelBuilt())
            return;
        s_game = new Game;
        PlayTheGame(*s_game);
    }
    static void TearDownTestSuite()
    {
        delete s_game;
        s_game = nullptr;
    }
    void SetUp() override
    {
        if (!s_game)
            GTEST_SKIP() << "the demo level is not built in " << kDemo << " (build the target demo)";
    }
    const Game& game() const { return *s_game; }
};

// One game serves every check (each run of the game costs three programs' start-up):
// - the client passes every start barrier with the dedicated server, enters the level and ticks, as
//   does the server, and neither reports a fault;
// - the client holds the objects the server sent it and labels its lines with the server's ticks:
//   the tick of the last package it executed is one the server traced, and the two agree on the
//   shared state at every tick both traced;
// - a headless run of the recording writes the recording client's trace line for line, the full
//   sums over exact positions and directions included.
TEST_F(LoopbackGame, AJoinedClientAgreesWithTheServerTickByTickAndItsRecordingPlaysBackLineForLine)
{
    const Game& g = game();
    struct KeepOnFailure
    {
        const Game& g;
        ~KeepOnFailure()
        {
            if (::testing::Test::HasFailure())
                KeepForInspection(g);
        }
    } keep{g};
    EXPECT_GE(TickLines(g.hostTrace), kTracedTicks) << g.hostLog;
    ASSERT_GE(TickLines(g.clientTrace), kTracedTicks) << g.clientLog;
    EXPECT_NE(g.hostLog.find("   ok. All players found..."), std::string::npos) << g.hostLog;
    EXPECT_NE(g.clientLog.find("waiting for level start..."), std::string::npos) << g.clientLog;
    EXPECT_EQ(g.clientLog.find("did not answer the level start"), std::string::npos) << g.clientLog;
    EXPECT_EQ(g.hostLog.find("[E]"), std::string::npos) << g.hostLog;
    EXPECT_EQ(g.clientLog.find("[E]"), std::string::npos) << g.clientLog;
    EXPECT_EQ(g.clientExit, 0) << g.clientOutput;
    EXPECT_EQ(g.hostExit, 0) << g.hostOutput;

    const std::string last = LastTickLine(g.clientTrace);
    EXPECT_GT(ObjectCount(last), 0) << last;
    const int label = TickOf(last);
    EXPECT_GT(label, 0) << "no tick-stamped package of the server ran on the client";
    bool traced = false;
    for (const std::string& line : g.hostTrace)
        traced = traced || TickOf(line) == label;
    EXPECT_TRUE(traced) << "tick " << label;

    ExpectClientAgreesWithServer(g);
    ExpectClientPositionsFollowTheServer(g);

    ASSERT_TRUE(g.recorded) << g.clientLog;
    EXPECT_EQ(g.playExit, 0) << g.playOutput;
    ASSERT_GE(g.playTrace.size(), g.clientTrace.size()) << g.playLog;
    // The last recorded tick may have been cut by the client's exit: every line before it agrees.
    for (size_t i = 0; i + 1 < g.clientTrace.size(); ++i)
        ASSERT_EQ(g.playTrace[i], g.clientTrace[i]) << "line " << i + 1;
    EXPECT_EQ(g.playLog.find("[E]"), std::string::npos) << g.playLog;
}


} // namespace

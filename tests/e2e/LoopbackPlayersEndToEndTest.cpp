// Two clients in one game over loopback, played by the real program: the dedicated server hosts the
// demo level, two headless clients join it and play; then the server goes away under them.
#include "e2e/OwnDemo.h"
#include "support/ChildRunner.h"
#include "support/DemoCopy.h"
#include "support/LoopbackPort.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <vector>

namespace {

const std::string kDemo = e2e::BuiltDemo();
// Ticks the second client traces in the level before the checks: enough for the view reports of
// many frames to have reached the server.
constexpr size_t kTracedTicks = 40;
constexpr int kDeadlineMs = 120000;

int TickOf(const std::string& line)
{
    int tick = -1;
    return std::sscanf(line.c_str(), "tick %d ", &tick) == 1 ? tick : -1;
}

size_t TickLines(const std::string& trace)
{
    size_t n = 0;
    for (const std::string& line : testsupport::TextLines(testsupport::ReadFile(trace)))
        n += TickOf(line) > 0 ? 1 : 0;
    return n;
}

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

// Waits until the test holds or the child ended; the deadline only ends a hang.
template <class Done>
bool WaitFor(testsupport::ChildRunner& child, Done done)
{
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(kDeadlineMs)) {
        if (done())
            return true;
        if (!child.running())
            return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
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

// "objects %d crc %08x" of a tick line, by tick.
// Only the level's part: a dedicated server ticks while it waits for its players, and the level's
// start sets the tick back, so a tick of the wait may carry a number the level reaches later (and
// the server may not have written yet when the test reads its trace).
std::map<int, std::string> AgreedParts(const std::string& trace)
{
    std::map<int, std::string> parts;
    int previous = -1;
    for (const std::string& line : testsupport::TextLines(testsupport::ReadFile(trace))) {
        const size_t from = line.find(" objects "), to = line.find(" full ");
        const int tick = TickOf(line);
        if (tick <= 0 || from == std::string::npos)
            continue;
        if (tick < previous)
            parts.clear();
        previous = tick;
        parts[tick] = line.substr(from, to - from);
    }
    return parts;
}

// Both clients play the level with the server: the second client's view reports, which carry its
// player number while it plays party 1 like the first, are the server's to keep, not a reason to
// drop it. When the server goes, each client writes its loss once, leaves the session for the menu
// and sends nothing more.
TEST(LoopbackPlayers, TwoClientsPlayTogetherAndEachLeavesOnceTheServerIsGone)
{
    if (!testsupport::DemoLevelBuilt(kDemo))
        GTEST_SKIP() << "the demo level is not built in " << kDemo << " (build the target demo)";
    testsupport::TempDir dir;
    const std::string server = dir / "server";
    const std::string clients[2] = {dir / "client1", dir / "client2"};
    const int tcpPort = testsupport::FreeLoopbackPort(SOCK_STREAM);
    const int udpPort = testsupport::FreeLoopbackPort(SOCK_DGRAM);
    ASSERT_GT(tcpPort, 0);
    ASSERT_GT(udpPort, 0);
    for (const std::string& install : {server, clients[0], clients[1]}) {
        testsupport::CopyDemoInstallation(kDemo, install, false);
        ASSERT_TRUE(testsupport::SetInstallationPorts(install, tcpPort, udpPort));
    }
    const std::string hostTrace = dir / "host.trace";
    const std::string traces[2] = {dir / "client1.trace", dir / "client2.trace"};
    const auto log = [](const std::string& install) { return testsupport::ReadFile(install + "/TKLog.txt"); };

    testsupport::ChildRunner host(server + "/Tarvok", {"-ds:demo", "-lfi"}, Options(hostTrace));
    ASSERT_TRUE(host.waitForOutput("  vfps: ")) << host.output();
    // The first client only joins; the second, once the first has its number, starts the level.
    std::ofstream(clients[0] + "/scripts/join.script")
        << "game::recordSession(\"127.0.0.1\", " << tcpPort << ", \"" << (dir / "client1.rpl") << "\");\n";
    std::ofstream(clients[1] + "/scripts/join.script")
        << "game::recordSession(\"127.0.0.1\", " << tcpPort << ", \"" << (dir / "client2.rpl") << "\");\n"
        << "game::startSession(\"demo\", \"demo\");\n";
    const std::vector<std::string> args = {"-nosound", "-lf", "-rf:scripts/join.script"};
    testsupport::ChildRunner first(clients[0] + "/Tarvok", args, Options(traces[0]));
    ASSERT_TRUE(WaitFor(first, [&] { return log(clients[0]).find("sThisPlayer(clientNo) = 1") != std::string::npos; }))
        << log(clients[0]);
    testsupport::ChildRunner second(clients[1] + "/Tarvok", args, Options(traces[1]));
    ASSERT_TRUE(WaitFor(second, [&] { return TickLines(traces[1]) >= kTracedTicks; })) << log(clients[1]);
    ASSERT_TRUE(WaitFor(first, [&] { return TickLines(traces[0]) >= kTracedTicks; })) << log(clients[0]);

    const std::string hostLog = log(server);
    EXPECT_EQ(hostLog.find("[E]"), std::string::npos) << hostLog;
    EXPECT_NE(log(clients[1]).find("sThisPlayer(clientNo) = 2"), std::string::npos) << log(clients[1]);
    const std::map<int, std::string> hostParts = AgreedParts(hostTrace);
    for (const std::string& trace : traces) {
        std::map<int, std::string> parts = AgreedParts(trace);
        ASSERT_FALSE(parts.empty()) << trace;
        parts.erase(std::prev(parts.end())); // may have been cut by the trace's reader
        size_t compared = 0;
        for (const auto& [tick, part] : parts) {
            const auto it = hostParts.find(tick);
            if (it == hostParts.end())
                continue;
            ASSERT_EQ(part, it->second) << trace << " tick " << tick;
            ++compared;
        }
        EXPECT_GT(compared, kTracedTicks / 2) << trace;
    }

    EXPECT_EQ(host.stop(SIGINT), 0) << host.output();
    for (const std::string& install : clients) {
        testsupport::ChildRunner& client = install == clients[0] ? first : second;
        ASSERT_TRUE(WaitFor(client, [&] { return log(install).find("processing GCC_STOPSESSION") != std::string::npos; }))
            << log(install);
        const std::string text = log(install);
        // The server's end closes in order, or resets when the client's last bytes were still
        // unread there: either way one line.
        EXPECT_EQ(Count(text, "socket 0 closed gracefully") + Count(text, "socket 0 lost: "), 1u) << text;
        EXPECT_EQ(Count(text, "game::stopMap() called"), 1u) << text;
        EXPECT_EQ(Count(text, "css_send failed"), 0u) << text;
        EXPECT_EQ(text.find("[E]"), std::string::npos) << text;
        EXPECT_EQ(client.stop(SIGINT), 0) << client.output();
    }
}

} // namespace

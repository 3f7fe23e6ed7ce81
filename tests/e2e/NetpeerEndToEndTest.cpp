// netpeer as separate processes on loopback: a host, two clients, one of them killed; a lobby where
// clients name themselves, get ready, talk and start the session.
#include "support/CheckoutPaths.h"
#include "support/ChildRunner.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

testsupport::ChildOptions Capture(bool errors)
{
    testsupport::ChildOptions options;
    options.captureStderr = errors;
    return options;
}

// netpeer as a child process; the test reads its standard output, its errors stay on the test's
// unless the test reads them too.
class Peer : public testsupport::ChildRunner
{
public:
    explicit Peer(std::vector<std::string> args, bool withErrors = false)
        : ChildRunner(NETPEER_PROGRAM, std::move(args), Capture(withErrors))
    {
    }
};

int PortAfter(const std::string& line, const std::string& key)
{
    const size_t at = line.find(key);
    return at == std::string::npos ? -1 : std::atoi(line.c_str() + at + key.size());
}

TEST(NetpeerEndToEnd, HostTwoClientsQueryAndALostClient)
{
    Peer host({"host", "--name", "demo", "--max", "4"});
    std::string hosting;
    ASSERT_TRUE(host.waitForLine("hosting 'demo' on tcp ", &hosting)) << host.output();
    const int tcp = PortAfter(hosting, " tcp ");
    const int udp = PortAfter(hosting, " udp ");
    ASSERT_GT(tcp, 0);
    ASSERT_GT(udp, 0);
    const std::string address = "127.0.0.1:" + std::to_string(tcp);

    {
        Peer query({"query", "127.0.0.1:" + std::to_string(udp)});
        EXPECT_TRUE(query.waitForLine("demo 1/4 v0 port " + std::to_string(tcp))) << query.output();
    }

    Peer first({"join", address});
    ASSERT_TRUE(first.waitForLine("sThisPlayer(clientNo) = 1")) << first.output();
    ASSERT_TRUE(host.waitForLine("socket: 1 playerid: 1")) << host.output();
    Peer second({"join", address});
    ASSERT_TRUE(second.waitForLine("sThisPlayer(clientNo) = 2")) << second.output();
    ASSERT_TRUE(host.waitForLine("socket: 2 playerid: 2")) << host.output();

    first.stop(SIGKILL);
    EXPECT_TRUE(host.waitForLine("socket 1 ")) << host.output();
    {
        Peer query({"query", "127.0.0.1:" + std::to_string(udp)});
        EXPECT_TRUE(query.waitForLine("demo 2/4 v0 port " + std::to_string(tcp))) << query.output();
    }
    host.stop(SIGTERM);
    EXPECT_TRUE(second.waitForLine("session ended")) << second.output();
}

TEST(NetpeerEndToEnd, AJoinWaitingAtAFullHostEndsWhenAskedToStop)
{
    Peer host({"host", "--name", "demo", "--max", "2"});
    std::string hosting;
    ASSERT_TRUE(host.waitForLine("hosting 'demo' on tcp ", &hosting)) << host.output();
    const std::string address = "127.0.0.1:" + std::to_string(PortAfter(hosting, " tcp "));
    Peer first({"join", address});
    ASSERT_TRUE(first.waitForLine("sThisPlayer(clientNo) = 1")) << first.output();

    // The host is full: the second peer would wait ten minutes for its number.
    Peer waiting({"join", address, "--wait", "600000", "--name", "late"});
    ASSERT_TRUE(waiting.waitForLine("joining " + address + ", waiting up to 600000 ms")) << waiting.output();
    EXPECT_EQ(waiting.stop(SIGTERM), 1) << waiting.output();
    EXPECT_NE(waiting.output().find("join of " + address + " given up: asked to stop\n"), std::string::npos)
        << waiting.output();
    EXPECT_NE(waiting.output().find("sThisPlayer(clientNo) = -1\n"), std::string::npos) << waiting.output();
    host.stop(SIGTERM);
}

TEST(NetpeerEndToEnd, LobbyOnLoopback)
{
    Peer host({"host", "--name", "demo", "--max", "4", "--dedicated"});
    std::string hosting;
    ASSERT_TRUE(host.waitForLine("hosting 'demo' on tcp ", &hosting)) << host.output();
    const std::string address = "127.0.0.1:" + std::to_string(PortAfter(hosting, " tcp "));

    Peer bob({"join", address, "--name", "Bob", "--ready", "--say", "hi", "--players", "3"});
    ASSERT_TRUE(bob.waitForLine("sThisPlayer(clientNo) = 1")) << bob.output();
    ASSERT_TRUE(bob.waitForLine("1:'Bob'")) << bob.output();
    Peer cleo({"join", address, "--name", "Cleo", "--start", "demo", "--players", "3"});
    ASSERT_TRUE(cleo.waitForLine("sThisPlayer(clientNo) = 2")) << cleo.output();

    // Both clients see both names in the table.
    for (Peer* client : {&bob, &cleo}) {
        std::string table;
        ASSERT_TRUE(client->waitForLine("2:'Cleo'", &table)) << client->output();
        EXPECT_NE(table.find("1:'Bob'"), std::string::npos) << table;
    }
    EXPECT_TRUE(host.waitForOutput("status: Player 'Bob' is ready...\n")) << host.output();
    EXPECT_TRUE(cleo.waitForOutput("chat: <Bob> hi\n")) << cleo.output();
    EXPECT_TRUE(host.waitForOutput("players: 0:'demo' 1:'Bob'")) << host.output();
    EXPECT_TRUE(host.waitForOutput("start event: 1 'demo' 'demo'\n")) << host.output();
    EXPECT_TRUE(bob.waitForOutput("NETMSG_STARTSESSION 'demo' 'demo'\n")) << bob.output();
    EXPECT_TRUE(cleo.waitForOutput("NETMSG_STARTSESSION 'demo' 'demo'\n")) << cleo.output();
}

// A client that waited at the maximum gets the place another client's leave frees, the slot's
// record with the leaver's name in it. It says its line only once the host's table shows its own
// name there, and the line comes back to it and to the client that stayed.
TEST(NetpeerEndToEnd, AClientTakingAFreedPlaceHasItsChatLineDelivered)
{
    Peer host({"host", "--name", "demo", "--max", "3", "--dedicated"});
    std::string hosting;
    ASSERT_TRUE(host.waitForLine("hosting 'demo' on tcp ", &hosting)) << host.output();
    const std::string address = "127.0.0.1:" + std::to_string(PortAfter(hosting, " tcp "));
    Peer ann({"join", address, "--name", "Ann", "--say", "ann here"});
    ASSERT_TRUE(ann.waitForOutput("chat: <Ann> ann here\n")) << ann.output();
    Peer bob({"join", address, "--name", "Bob"});
    ASSERT_TRUE(bob.waitForLine("2:'Bob'")) << bob.output();

    // The host is full: Cleo's connection waits until Ann leaves.
    Peer cleo({"join", address, "--wait", "600000", "--name", "Cleo", "--say", "cleo here"});
    ASSERT_TRUE(cleo.waitForLine("joining " + address)) << cleo.output();
    ASSERT_TRUE(host.waitForOutput("players: 0:'demo' 1:'Ann' 2:'Bob'")) << host.output();
    EXPECT_EQ(ann.stop(SIGTERM), 0) << ann.output();
    ASSERT_TRUE(cleo.waitForLine("sThisPlayer(clientNo) = 1")) << cleo.output();
    std::string table;
    ASSERT_TRUE(cleo.waitForLine("1:'Cleo'", &table)) << cleo.output();
    EXPECT_NE(table.find("2:'Bob'"), std::string::npos) << table;
    EXPECT_TRUE(cleo.waitForOutput("chat: <Cleo> cleo here\n")) << cleo.output();
    EXPECT_TRUE(bob.waitForOutput("chat: <Cleo> cleo here\n")) << bob.output();
    // Nothing was said in the name the slot held before.
    EXPECT_EQ(cleo.output().find("<Ann> cleo here"), std::string::npos) << cleo.output();
}

// Each way a joined peer ends says why and exits accordingly: a full session, a refused start
// request, the time given by --exit-after, and no arguments at all.
TEST(NetpeerEndToEnd, AJoinEndsWithItsReasonAndExitStatus)
{
    Peer host({"host", "--name", "demo", "--max", "2", "--levels", "demo"});
    std::string hosting;
    ASSERT_TRUE(host.waitForLine("hosting 'demo' on tcp ", &hosting)) << host.output();
    const std::string address = "127.0.0.1:" + std::to_string(PortAfter(hosting, " tcp "));

    Peer refused({"join", address, "--name", "Ann", "--start", "nosuch", "--exit-after", "30"}, true);
    EXPECT_EQ(refused.waitForExit(), 1) << refused.output();
    EXPECT_NE(refused.output().find("netpeer: the host closed the connection after the request to start 'nosuch'"),
              std::string::npos)
        << refused.output();

    Peer first({"join", address, "--name", "Bob"}, true);
    ASSERT_TRUE(first.waitForLine("1:'Bob'")) << first.output();
    // The host and Bob fill the session of two: the next peer gets no player number.
    Peer full({"join", address, "--wait", "1000"}, true);
    EXPECT_EQ(full.waitForExit(), 1) << full.output();
    EXPECT_NE(full.output().find("netpeer: " + address + " gave this peer no player number within 1000 ms"),
              std::string::npos)
        << full.output();
    EXPECT_EQ(first.stop(SIGINT), 0) << first.output();
    EXPECT_NE(first.output().find("session left\n"), std::string::npos) << first.output();

    // Taken in, it leaves by itself once its second has passed, whether or not the host's table came
    // back within it.
    Peer timed({"join", address, "--name", "Cleo", "--exit-after", "1"}, true);
    EXPECT_EQ(timed.waitForExit(), 0) << timed.output();
    EXPECT_NE(timed.output().find("sThisPlayer(clientNo) = 1\n"), std::string::npos) << timed.output();
    EXPECT_NE(timed.output().find("session left\n"), std::string::npos) << timed.output();

    Peer none({}, true);
    EXPECT_EQ(none.waitForExit(), 2);
    EXPECT_NE(none.output().find("usage: netpeer"), std::string::npos) << none.output();
}

} // namespace

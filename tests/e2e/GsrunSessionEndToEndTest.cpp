// Two gsrun processes on loopback: one script hosts a session and waits for a player, the other
// finds the session by address, shows it and joins it.
#include "support/CheckoutPaths.h"
#include "support/ChildRunner.h"
#include "support/LoopbackPort.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <string>
#include <sys/socket.h>

namespace {

// Hosts, then waits for the second player. The player counts from the frame its record ran until
// the one its leaving is seen; a script sleeping ten milliseconds looks every other frame, so a
// player that left as soon as it had the host's table could come and go unseen. The host, having
// counted it, says so in its own record (its party becomes 3) and stays until the player has left,
// which sends the table on. The scripts wait for each other however long it takes: the test ends a
// run that hangs.
constexpr const char kHostScript[] = R"(// hosts "demo" for the host and three more players
serialbuffer info;
info.alloc(64);
info.wLong(42);
if (game::createSession("demo", info, 3) == 1)
{
    print("hosting\n");
    while (game::getPlayers() < 2)
    {
        thread::sleep(10);
    }
    print("players ", game::getPlayers(), "\n");
    game::setPlayerParty(0, 3);
    while (game::getPlayers() > 1)
    {
        thread::sleep(10);
    }
}
else
{
    print("could not host\n");
}
)";

// Asks every 50 turns until the host answers: a datagram may go unanswered.
constexpr const char kJoinScript[] = R"(// finds the session at the command line's address and joins it
string host;
string port;
string address;
host = cmdLine::getSessionHost();
port = cmdLine::getSessionPort();
address.create("%s:%s", host, port);
int turns;
turns = 0;
while (game::querySessions_getCount() == 0)
{
    if (turns % 50 == 0)
    {
        game::querySessions_start(address);
    }
    thread::sleep(10);
    turns++;
}
session found;
if (game::querySessions_get(0, found) == 1)
{
    string shown;
    shown.create("%s %d/%d\n", found.strSessionName, found.lConnectedClients, found.lMaxClients);
    print(shown);
    int joined;
    joined = game::joinSession(found);
    print("joined ", joined, "\n");
    if (joined == 1)
    {
        // The host's table counts both players once it has the own record; the host tells that it
        // counted them too by moving itself to party 3.
        while (game::getPlayers() < 2)
        {
            thread::sleep(10);
        }
        print("players ", game::getPlayers(), "\n");
        while (game::getPlayerParty(0) != 3)
        {
            thread::sleep(10);
        }
        print("the host's party ", game::getPlayerParty(0), "\n");
    }
}
else
{
    print("no session\n");
}
)";

// Only for a run that hangs: a loaded machine takes seconds.
constexpr int kHangGuardMs = 120000;

} // namespace

TEST(GsrunSessionEndToEnd, HostAndJoinOnLoopback)
{
    testsupport::TempDir dir;
    const std::string hostScript = dir / "host.script";
    const std::string joinScript = dir / "join.script";
    std::ofstream(hostScript, std::ios::binary) << kHostScript;
    std::ofstream(joinScript, std::ios::binary) << kJoinScript;
    const int udp = testsupport::FreeLoopbackPort(SOCK_DGRAM);
    ASSERT_GT(udp, 0);

    testsupport::ChildRunner host(GSRUN_PROGRAM, {"--udp", std::to_string(udp), hostScript});
    ASSERT_TRUE(host.waitForOutput("hosting\n", kHangGuardMs)) << host.output();
    testsupport::ChildRunner join(GSRUN_PROGRAM, {"--xfjs", "127.0.0.1:" + std::to_string(udp), joinScript});
    const int joinStatus = join.waitForExit(kHangGuardMs);
    const std::string& joined = join.output();
    EXPECT_EQ(joinStatus, 0) << joined;
    EXPECT_NE(joined.find("demo 1/4\n"), std::string::npos) << joined;
    EXPECT_NE(joined.find("joined 1 \nplayers 2 \nthe host's party 3 \n"), std::string::npos) << joined;
    // Without its player the host would wait for good.
    if (joined.find("joined 1 \n") == std::string::npos)
        host.signal(SIGKILL);
    const int hostStatus = host.waitForExit(kHangGuardMs);
    const std::string& hosted = host.output();
    EXPECT_EQ(hostStatus, 0) << hosted;
    EXPECT_NE(hosted.find("players 2 \n"), std::string::npos) << hosted;
}

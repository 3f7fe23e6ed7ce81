// Two gsrun processes on loopback: one script hosts a session and waits for a player, the other
// finds the session by address, shows it and joins it.
#include "support/CheckoutPaths.h"
#include "support/LoopbackPort.h"
#include "support/TempDir.h"

#include "platform/ChildProcess.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/socket.h>
#include <thread>

namespace {

// Waits at most 4000 turns for the second player, so a failed join ends the host too. The player
// counts from the frame its record ran until the one its leaving is seen; a script sleeping ten
// milliseconds looks every other frame, so a player that left as soon as it had the host's table
// could come and go unseen on a loaded machine. The host, having counted it, says so in its own
// record (its party becomes 3) and stays until the player has left, which sends the table on.
constexpr const char kHostScript[] = R"(// hosts "demo" for the host and three more players
serialbuffer info;
info.alloc(64);
info.wLong(42);
if (game::createSession("demo", info, 3) == 1)
{
    print("hosting\n");
    int turns;
    turns = 0;
    while (game::getPlayers() < 2 && turns < 4000)
    {
        thread::sleep(10);
        turns++;
    }
    print("players ", game::getPlayers(), "\n");
    game::setPlayerParty(0, 3);
    turns = 0;
    while (game::getPlayers() > 1 && turns < 4000)
    {
        thread::sleep(10);
        turns++;
    }
}
else
{
    print("could not host\n");
}
)";

// Asks again every 50 turns: the host may not listen yet when the first query goes out.
constexpr const char kJoinScript[] = R"(// finds the session at the command line's address and joins it
string host;
string port;
string address;
host = cmdLine::getSessionHost();
port = cmdLine::getSessionPort();
address.create("%s:%s", host, port);
int turns;
turns = 0;
while (game::querySessions_getCount() == 0 && turns < 2000)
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
    print("joined ", game::joinSession(found), "\n");
    // The host's table counts both players once it has the own record; the host tells that it
    // counted them too by moving itself to party 3.
    turns = 0;
    while (game::getPlayers() < 2 && turns < 2000)
    {
        thread::sleep(10);
        turns++;
    }
    print("players ", game::getPlayers(), "\n");
    turns = 0;
    while (game::getPlayerParty(0) != 3 && turns < 2000)
    {
        thread::sleep(10);
        turns++;
    }
    print("the host's party ", game::getPlayerParty(0), "\n");
}
else
{
    print("no session\n");
}
)";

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

    int hostStatus = -1;
    const std::string hostOutput = dir / "host.txt";
    std::thread host([&] {
        hostStatus = platform::RunToCompletion({GSRUN_PROGRAM, "--udp", std::to_string(udp), hostScript},
                                               "/dev/null", hostOutput);
    });
    const std::string joinOutput = dir / "join.txt";
    const int joinStatus = platform::RunToCompletion(
        {GSRUN_PROGRAM, "--xfjs", "127.0.0.1:" + std::to_string(udp), joinScript}, "/dev/null", joinOutput);
    host.join();

    const std::string joined = testsupport::ReadFile(joinOutput);
    const std::string hosted = testsupport::ReadFile(hostOutput);
    EXPECT_EQ(joinStatus, 0) << joined;
    EXPECT_NE(joined.find("demo 1/4\n"), std::string::npos) << joined;
    EXPECT_NE(joined.find("joined 1 \nplayers 2 \nthe host's party 3 \n"), std::string::npos) << joined;
    EXPECT_EQ(hostStatus, 0) << hosted;
    EXPECT_NE(hosted.find("hosting\n"), std::string::npos) << hosted;
    EXPECT_NE(hosted.find("players 2 \n"), std::string::npos) << hosted;
}

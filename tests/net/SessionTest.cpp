// The session on loopback: the real host against raw test peers on ephemeral ports. Waits are on
// sockets with a deadline, never on the clock.
#include "net/NetExecute.h"
#include "net/PlayerTable.h"
#include "net/Session.h"
#include "platform/Clock.h"

#include "NetTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace nettest;

namespace {

// A bare client end for the host under test. It keeps what arrives as whole frames and can write
// bytes as they stand, so a test decides exactly what the host's stream looks like.
struct RawPeer
{
    CSocket socket;
    std::vector<Bytes> frames;

    bool connect(int32_t port) { return socket.connect("127.0.0.1", port, -1); }
    // Appends to frames and clears nothing, so frames.size() counts everything since the connect.
    // For a client the host has numbered, frames[0] is the player number package and later
    // packages start at index 1.
    void read()
    {
        socket.receiveFrames(
            [this](int32_t, const uint8_t* p, int32_t n) {
                frames.emplace_back(p, p + n);
                return true;
            },
            1 << 20);
    }
    // Writes through the native handle, past CSocket's own sending, so no frame is put around the
    // bytes. The caller wraps a package with Framed first, and may then cut, join or damage it.
    void sendRaw(const Bytes& bytes)
    {
        int error = 0;
        platform::SocketSend(socket.nativeHandle(), bytes.data(), bytes.size(), error);
    }
};

// Puts several frames into one buffer so that a single sendRaw hands them over together.
Bytes Joined(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Host and raw peers share the test's thread, so nothing moves until a test pumps: packages sent
// either way stay in the sockets until pumpUntil or pumpOnce runs a turn. Sessions, hooks,
// handlers and player records are global, which is why both SetUp and TearDown leave the session.
class SessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        shell.install();
        css_leaveSession();
        // css_hostSession takes its port from here when it is given -1. Tests that rely on that
        // set the value themselves, the others pass 0 and ask hostPort() for the port they got.
        gPortSession = 0;
        gPortUdp = 0;
        SessionHooks hooks;
        // The hook captures the fixture, so TearDown must put empty hooks back before lost is
        // destroyed.
        hooks.connectionLostTo = [this](int16_t player) { lost.push_back(player); };
        SetSessionHooks(hooks);
    }
    void TearDown() override
    {
        css_leaveSession();
        // Handlers set by the tests hold references to locals of the test body, which are gone by
        // now. Left in place, they would be called with dangling references by the next test that
        // processes a package.
        net_clearHandlers();
        net_setPackageProcessor(nullptr);
        net_setTransport(nullptr);
        SetSessionHooks(SessionHooks{});
        TestShell::uninstall();
    }

    // Valid only while session 0 has a socket: tcpSocket() gives null once a session has ended or
    // a join has failed, and this dereferences it unchecked.
    CSocket& hostSocket() { return *css_getSession(0)->tcpSocket(); }

    // Runs host frames and reads the peers until the condition holds; false at the deadline.
    template <class Fn> bool pumpUntil(std::vector<RawPeer*> peers, Fn done)
    {
        // One turn polls the host until it has nothing more, runs the handlers on what came in,
        // then reads the peers, so an answer sent by a handler can be seen in the same turn. Peers
        // not in the list are not read; their data stays in their sockets.
        const uint32_t start = platform::MonotonicMs();
        for (;;) {
            while (css_poll()) {
            }
            net_processIncoming(false);
            for (RawPeer* p : peers)
                p->read();
            // Asked before the deadline is looked at, so a condition that came true in the last
            // turn still counts, and at least one full turn runs.
            if (done())
                return true;
            if (platform::MonotonicMs() - start > kDeadlineMs)
                return false;
            // Built anew in each turn because the host's socket can go away while pumping. Waiting
            // on both sides wakes the loop as soon as either has data; the short timeout also lets
            // it go round when nothing becomes readable.
            std::vector<CSocket*> sockets;
            if (css_getSession(0)->tcpSocket())
                sockets.push_back(css_getSession(0)->tcpSocket());
            for (RawPeer* p : peers)
                sockets.push_back(&p->socket);
            CSocket::waitReadable(sockets, 5);
        }
    }

    // A single turn with no wait and no condition, for steps where nothing is expected to happen
    // or where the caller loops itself. Data still on its way is not waited for.
    void pumpOnce(std::vector<RawPeer*> peers)
    {
        while (css_poll()) {
        }
        net_processIncoming(false);
        for (RawPeer* p : peers)
            p->read();
    }

    int32_t hostPort() { return css_getSession(0)->getPort(); }

    TestShell shell;
    std::vector<int16_t> lost;
};

// Message 16 with the number, alone in its package. A join refuses the number when another message
// shares the package, so nothing may be added here.
Bytes PlayerIdPackage(int16_t player)
{
    return PackageBuilder().begin(0).i16(16).i16(player).end().bytes;
}

TEST_F(SessionTest, HostOnTheConfiguredPortOnlyOnce)
{
    // Port 0 lets the system pick a free port. The probe is closed again before hosting, since the
    // host could not listen on the port while the probe holds it.
    CSocket probe;
    ASSERT_TRUE(probe.open(0, -1, SKT_TCPSERVER));
    gPortSession = probe.getPort();
    probe.close();
    ASSERT_TRUE(css_hostSession(-1, "demo", 4));
    EXPECT_EQ(hostPort(), gPortSession);
    EXPECT_TRUE(css_isHost());
    EXPECT_FALSE(css_isClient());
    EXPECT_EQ(gPlayers[0].bUsed, 1);

    // The port differs from the first call's, so the refusal comes from the running session and
    // not from a port in use.
    EXPECT_FALSE(css_hostSession(0, "again", 4));
    EXPECT_STREQ(css_getLastError(), "CCSSession::session_create: session already running..");
}

TEST_F(SessionTest, JoinWithoutPlayerNumberGivesUpAfterTheWait)
{
    // The server never calls accept, yet the connect succeeds because the system completes it for
    // a listening socket. The join therefore gets as far as waiting for its number, and it is that
    // wait which runs out.
    CSocket server;
    ASSERT_TRUE(server.open(0, -1, SKT_TCPSERVER));
    EXPECT_FALSE(css_joinSession("127.0.0.1", server.getPort(), 500));
    EXPECT_NE(shell.gameLogText().find("sThisPlayer(clientNo) = -1\n"), std::string::npos);
    EXPECT_FALSE(css_isInSession());
    EXPECT_EQ(css_getSession(0)->tcpSocket(), nullptr);
}

TEST_F(SessionTest, JoinTakesThePlayerNumberFromTheHost)
{
    // A raw host on its own thread sends the number the way the host does, in a package of its own.
    CSocket server;
    ASSERT_TRUE(server.open(0, -1, SKT_TCPSERVER));
    // css_joinSession blocks until it has its number, so the answer has to come from another
    // thread. Nothing may return from the test between here and answer.join(): destroying a thread
    // that is still joinable ends the program.
    std::thread answer([&server] {
        int32_t connection = -1;
        const std::vector<CSocket*> sockets{&server};
        for (int i = 0; i < 1000 && connection < 0; ++i) {
            CSocket::waitReadable(sockets, 10);
            if (server.accept(connection) != 1)
                connection = -1;
        }
        const Bytes id = PlayerIdPackage(3);
        server.send_ss(connection, id.data(), static_cast<int32_t>(id.size()));
    });
    NetShellHooks hooks = GetNetShellHooks();
    hooks.sleepMs = nullptr; // the join waits on its socket between turns
    SetNetShellHooks(hooks);
    const bool joined = css_joinSession("127.0.0.1", server.getPort(), 10000);
    answer.join();
    EXPECT_TRUE(joined);
    EXPECT_TRUE(css_isClient());
    EXPECT_EQ(sThisPlayer, 3);
    EXPECT_NE(shell.gameLogText().find("sThisPlayer(clientNo) = 3\n"), std::string::npos);
}

TEST_F(SessionTest, JoinAskedToStopGivesUpWithoutANumber)
{
    // A host that takes the connection but never numbers it: only the stop ends a ten-minute wait.
    CSocket server;
    ASSERT_TRUE(server.open(0, -1, SKT_TCPSERVER));
    // The stop says yes on its third call. The count staying at 3 shows that the join takes the
    // first yes and does not ask again while it cleans up.
    int asked = 0;
    EXPECT_FALSE(css_joinSession("127.0.0.1", server.getPort(), 600000, [&asked] { return ++asked == 3; }));
    EXPECT_EQ(asked, 3);
    const std::string log = shell.gameLogText();
    EXPECT_NE(log.find("join of 127.0.0.1:" + std::to_string(server.getPort()) + " given up: asked to stop\n"),
              std::string::npos);
    EXPECT_NE(log.find("sThisPlayer(clientNo) = -1\n"), std::string::npos);
    EXPECT_FALSE(css_isInSession());
}

// The program's exit request (Ctrl+C) ends the game's own join, which passes no stop of its own, at
// the next turn; the wait is counted in the hook's milliseconds.
TEST_F(SessionTest, JoinEndsAtOnceOnTheExitRequest)
{
    CSocket server;
    ASSERT_TRUE(server.open(0, -1, SKT_TCPSERVER));
    // Static, so the hook lambdas reach it without a capture. The separate assignment is needed
    // because the initialiser runs only the first time the test body is entered.
    static uint32_t waited = 0;
    waited = 0;
    NetShellHooks hooks = GetNetShellHooks();
    hooks.sleepMs = [](uint32_t ms) { waited += ms; };
    hooks.exitRequested = [] { return waited >= 200; };
    SetNetShellHooks(hooks);
    EXPECT_FALSE(css_joinSession("127.0.0.1", server.getPort(), 5000));
    // The sum must hit 200 exactly: one more turn after the request came true would have added its
    // sleep. This also relies on the join's sleeps adding up to 200 without stepping over it.
    EXPECT_EQ(waited, 200u);
    EXPECT_NE(shell.gameLogText().find("given up: asked to stop\n"), std::string::npos) << shell.gameLogText();
    EXPECT_FALSE(css_isInSession());

    // Without the request the same silent host is waited for the whole bound.
    waited = 0;
    hooks.exitRequested = nullptr;
    SetNetShellHooks(hooks);
    EXPECT_FALSE(css_joinSession("127.0.0.1", server.getPort(), 5000));
    EXPECT_EQ(waited, 5000u);
}

TEST_F(SessionTest, PlayerNumberOutOfRangeOrNotAloneEndsTheJoin)
{
    // 0 is the host's own number, and 8 is one past the last, as the eight player records run from
    // 0 to 7. The third package carries the acceptable number 2 but has message 8 behind it.
    for (const Bytes& bad : {PlayerIdPackage(0), PlayerIdPackage(8),
                             PackageBuilder().begin(0).i16(16).i16(2).i16(8).i16(1).end().bytes}) {
        // The log is searched after each round, so lines from the round before would satisfy the
        // checks.
        shell.gameLog.clear();
        CSocket server;
        ASSERT_TRUE(server.open(0, -1, SKT_TCPSERVER));
        std::thread answer([&server, &bad] {
            int32_t connection = -1;
            const std::vector<CSocket*> sockets{&server};
            for (int i = 0; i < 1000 && connection < 0; ++i) {
                CSocket::waitReadable(sockets, 10);
                if (server.accept(connection) != 1)
                    connection = -1;
            }
            server.send_ss(connection, bad.data(), static_cast<int32_t>(bad.size()));
        });
        NetShellHooks hooks = GetNetShellHooks();
        hooks.sleepMs = nullptr;
        SetNetShellHooks(hooks);
        // A wait that ran out would return false as well. The error line checked below is what
        // tells a refused number from a missing one.
        EXPECT_FALSE(css_joinSession("127.0.0.1", server.getPort(), 10000));
        answer.join();
        EXPECT_FALSE(css_isInSession());
        EXPECT_NE(shell.gameLogText().find("[E] NETMSG_SENDPLAYERID: player"), std::string::npos);
        EXPECT_NE(shell.gameLogText().find("sThisPlayer(clientNo) = -1\n"), std::string::npos);
    }
}

TEST_F(SessionTest, ClientsGetNumbersAndWholePackagesUpToTheLimit)
{
    ASSERT_TRUE(css_hostSession(0, "demo", 4));
    RawPeer a, b;
    ASSERT_TRUE(a.connect(hostPort()));
    ASSERT_TRUE(b.connect(hostPort()));
    // Waiting for both numbers first fixes who is who: A connected first and gets 1, B gets 2. The
    // host sends to all its clients, so both must be in before the large package goes out.
    ASSERT_TRUE(pumpUntil({&a, &b}, [&] { return a.frames.size() == 1 && b.frames.size() == 1; }));
    EXPECT_EQ(a.frames[0], PlayerIdPackage(1));
    EXPECT_EQ(b.frames[0], PlayerIdPackage(2));
    EXPECT_EQ(gPlayers[1].bUsed, 1);
    EXPECT_EQ(gPlayers[1].lSocket, 1);
    EXPECT_EQ(gPlayers[2].lSocket, 2);
    EXPECT_NE(shell.gameLogText().find("accepting new player... socket: 1 playerid: 1\n"), std::string::npos);

    // 16384 bytes is the largest package css_send takes. It must arrive as one frame, and with one
    // byte more the send is refused and logged.
    Bytes largest(16384, 0x5A);
    EXPECT_TRUE(css_send(largest.data(), 16384));
    ASSERT_TRUE(pumpUntil({&a, &b}, [&] { return a.frames.size() == 2 && b.frames.size() == 2; }));
    EXPECT_EQ(a.frames[1], largest);
    largest.push_back(0);
    EXPECT_FALSE(css_send(largest.data(), 16385));
    EXPECT_NE(shell.gameLogText().find("[E] css_send failed: Package to big (16385), MAX:(16384)...\n"),
              std::string::npos);
}

TEST_F(SessionTest, AtTheMaximumFurtherConnectionsWait)
{
    ASSERT_TRUE(css_hostSession(0, "demo", 1));
    RawPeer a, b;
    ASSERT_TRUE(a.connect(hostPort()));
    ASSERT_TRUE(pumpUntil({&a}, [&] { return a.frames.size() == 1; }));
    ASSERT_TRUE(b.connect(hostPort()));
    // B's connection is made by the system but the host leaves it waiting; A's next package shows
    // that the host has polled since.
    const Bytes ping = PackageBuilder().begin(0).i16(21).end().bytes;
    // B is read in each round too, so a number sent to it by mistake would show up in b.frames.
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(css_send(ping.data(), static_cast<int32_t>(ping.size())));
        const size_t want = a.frames.size() + 1;
        ASSERT_TRUE(pumpUntil({&a, &b}, [&] { return a.frames.size() == want; }));
    }
    EXPECT_TRUE(b.frames.empty());
    EXPECT_EQ(hostSocket().getClientCount(), 1);

    // A's leave frees the one place. B, connected all along, is then taken in and gets number 1
    // again, since player numbers are reused.
    a.socket.close();
    ASSERT_TRUE(pumpUntil({&b}, [&] { return b.frames.size() == 1; }));
    EXPECT_EQ(b.frames[0], PlayerIdPackage(1));
    EXPECT_EQ(lost, (std::vector<int16_t>{1}));
    EXPECT_NE(shell.gameLogText().find("socket 1 closed gracefully...\n"), std::string::npos);
}

// A peer that gave up while it waited at the maximum is never numbered: no player record, no lost
// connection for the game, and the next peer takes the free place.
TEST_F(SessionTest, APeerThatGaveUpWaitingIsNeverNumbered)
{
    ASSERT_TRUE(css_hostSession(0, "demo", 1));
    RawPeer a, gaveUp, next;
    ASSERT_TRUE(a.connect(hostPort()));
    ASSERT_TRUE(pumpUntil({&a}, [&] { return a.frames.size() == 1; }));
    ASSERT_TRUE(gaveUp.connect(hostPort()));
    // Gives the host a turn with the peer waiting in the system's queue while A still holds the
    // only place.
    pumpOnce({&a});
    gaveUp.socket.close();
    a.socket.close();
    // No peers to read, as both are closed. Only A's loss is awaited; the peer that gave up must
    // not add a second entry.
    ASSERT_TRUE(pumpUntil({}, [&] { return lost.size() == 1; }));
    ASSERT_TRUE(next.connect(hostPort()));
    ASSERT_TRUE(pumpUntil({&next}, [&] { return next.frames.size() == 1; })) << shell.gameLogText();
    EXPECT_EQ(next.frames[0], PlayerIdPackage(1));
    EXPECT_EQ(lost, (std::vector<int16_t>{1})) << "only A left";
    // Connection numbers are not reused, unlike player numbers: A had 1, so the next one taken in
    // gets 2. Had the peer that gave up been numbered, it would have used 2 and this would be 3.
    EXPECT_EQ(gPlayers[1].lSocket, 2) << "the next connection number is the next peer's";
    EXPECT_EQ(shell.gameLogText().find("socket 2 closed"), std::string::npos) << shell.gameLogText();
}

TEST_F(SessionTest, ADedicatedHostThatStopsItsSessionTakesNobodyInBeforeTheStop)
{
    // The last client's leave makes a dedicated host post the stop of its session, which runs a
    // frame or more later. A connection that waited at the maximum must not be numbered in between:
    // it would lose its place with the session moments later.
    shell.dedicated = true;
    int stops = 0;
    SessionHooks hooks;
    hooks.connectionLostTo = [this](int16_t player) { lost.push_back(player); };
    // Only counts the request and does not stop the session, which holds the test in the gap
    // between the request and the stop for as long as it wants.
    hooks.postStopSession = [&stops] { ++stops; };
    SetSessionHooks(hooks);
    ASSERT_TRUE(css_hostSession(0, "dedicated", 1));
    // Kept in a local because the session that hostPort() asks ends before the port is used again.
    const int32_t port = hostPort();
    RawPeer last, waiting;
    ASSERT_TRUE(last.connect(port));
    ASSERT_TRUE(pumpUntil({&last}, [&] { return last.frames.size() == 1; }));
    ASSERT_TRUE(waiting.connect(port));
    last.socket.close();
    ASSERT_TRUE(pumpUntil({&waiting}, [&] { return stops == 1; }));
    // That nothing happens cannot be waited for, so the host gets 20 turns in which it could
    // wrongly take the waiting connection in.
    for (int frame = 0; frame < 20; ++frame) {
        pumpOnce({&waiting});
        CSocket::waitReadable({&hostSocket(), &waiting.socket}, 5);
    }
    EXPECT_TRUE(waiting.frames.empty());
    EXPECT_EQ(hostSocket().getClientCount(), 0);
    EXPECT_EQ(lost, (std::vector<int16_t>{1}));

    // The stop runs: the waiting connection ends without a number, and the next session takes
    // whoever comes next.
    css_leaveSession();
    // The peer learns of the stop only by reading the end of its stream, which closes its socket.
    // The 200 rounds bound the loop in case that end does not come.
    for (int round = 0; round < 200 && waiting.socket.isOpen(); ++round) {
        CSocket::waitReadable({&waiting.socket}, 5);
        waiting.read();
    }
    EXPECT_FALSE(waiting.socket.isOpen());
    EXPECT_TRUE(waiting.frames.empty());
    gPortSession = port;
    ASSERT_TRUE(css_hostSession(-1, "dedicated", 1));
    RawPeer next;
    ASSERT_TRUE(next.connect(port));
    ASSERT_TRUE(pumpUntil({&next}, [&] { return next.frames.size() == 1; }));
    EXPECT_EQ(next.frames[0], PlayerIdPackage(1));
}

TEST_F(SessionTest, FramesArriveWholeWhateverTheSegments)
{
    ASSERT_TRUE(css_hostSession(0, "demo", 4));
    std::vector<int16_t> ready;
    // msg begins with the two-byte message number, so the value sits at msg + 2.
    net_setHandler(true, 8, [&](const NetMsgContext& c, const uint8_t* msg, int32_t) {
        ready.push_back(km::bytes::getI16(msg + 2));
        EXPECT_EQ(c.from, 1);
    });
    RawPeer a;
    ASSERT_TRUE(a.connect(hostPort()));
    ASSERT_TRUE(pumpUntil({&a}, [&] { return a.frames.size() == 1; }));

    auto clientReady = [](int16_t n) { return PackageBuilder().begin(0).i16(8).i16(n).end().bytes; };
    // Two whole frames in one send: the host has to find the border between them and run both.
    Bytes two = Framed(clientReady(1));
    const Bytes second = Framed(clientReady(2));
    two.insert(two.end(), second.begin(), second.end());
    a.sendRaw(two);
    ASSERT_TRUE(pumpUntil({&a}, [&] { return ready.size() == 2; }));

    const Bytes split = Framed(clientReady(3));
    // One frame in three pieces, cut after 2 and after 9 bytes. The first is pumped alone and must
    // run nothing. The other two may reach the host together or apart, with the same result.
    a.sendRaw(Bytes(split.begin(), split.begin() + 2));
    pumpOnce({&a}); // nothing whole yet
    EXPECT_EQ(ready.size(), 2u);
    a.sendRaw(Bytes(split.begin() + 2, split.begin() + 9));
    a.sendRaw(Bytes(split.begin() + 9, split.end()));
    ASSERT_TRUE(pumpUntil({&a}, [&] { return ready.size() == 3; }));
    EXPECT_EQ(ready, (std::vector<int16_t>{1, 2, 3}));
}

TEST_F(SessionTest, BrokenStreamDropsOnlyThatClient)
{
    ASSERT_TRUE(css_hostSession(0, "demo", 4));
    std::vector<int32_t> from;
    net_setHandler(true, 8, [&](const NetMsgContext& c, const uint8_t*, int32_t) { from.push_back(c.from); });
    RawPeer a, b;
    ASSERT_TRUE(a.connect(hostPort()));
    ASSERT_TRUE(b.connect(hostPort()));
    ASSERT_TRUE(pumpUntil({&a, &b}, [&] { return a.frames.size() == 1 && b.frames.size() == 1; }));

    const Bytes ready = PackageBuilder().begin(0).i16(8).i16(2).end().bytes;
    Bytes broken = Framed(ready);
    // Damages the first byte of the frame. The host cannot tell where a next frame would begin, so
    // it gives up the connection instead of skipping ahead.
    broken[0] = 0x13;
    a.sendRaw(broken);
    ASSERT_TRUE(pumpUntil({&a, &b}, [&] { return !lost.empty(); }));
    EXPECT_EQ(lost, (std::vector<int16_t>{1}));
    EXPECT_EQ(gPlayers[1].bUsed, 0);
    EXPECT_NE(shell.gameLogText().find("socket 1 lost: CSocket::receive_ss failed (recv ("), std::string::npos);

    // The same package, undamaged, from the other client: it must run under connection 2 after the
    // first was dropped.
    b.sendRaw(Framed(ready));
    ASSERT_TRUE(pumpUntil({&b}, [&] { return from.size() == 1; }));
    EXPECT_EQ(from[0], 2);
    EXPECT_EQ(hostSocket().getClientCount(), 1);
}

TEST_F(SessionTest, PackageAgainstTheRulesDropsItsSender)
{
    ASSERT_TRUE(css_hostSession(0, "demo", 4));
    RawPeer a;
    ASSERT_TRUE(a.connect(hostPort()));
    ASSERT_TRUE(pumpUntil({&a}, [&] { return a.frames.size() == 1; }));
    // The frame itself is sound and passes the socket; it is the message inside that breaks the
    // rules. The drop therefore comes from processing the package, and is logged with the
    // message's number.
    a.sendRaw(Framed(PackageBuilder().begin(0).i16(17).i16(1).i16(-1).i16(-3).end().bytes));
    ASSERT_TRUE(pumpUntil({&a}, [&] { return !lost.empty(); }));
    EXPECT_NE(shell.gameLogText().find("[E] connection 1 dropped: message 17 has a negative length\n"),
              std::string::npos);
    EXPECT_EQ(hostSocket().getClientCount(), 0);
}

TEST_F(SessionTest, ConnectionWithoutAFreeRecordIsClosedAtOnce)
{
    // A maximum of 9 lies above what the player records can hold, so the records run out first:
    // the host uses one of the eight and seven clients take the rest. The eighth connection finds
    // none.
    ASSERT_TRUE(css_hostSession(0, "demo", 9));
    // Held by pointer because all keeps the addresses of the peers, which must not move when this
    // vector grows.
    std::vector<std::unique_ptr<RawPeer>> peers;
    std::vector<RawPeer*> all;
    for (int i = 0; i < 8; ++i) {
        peers.push_back(std::make_unique<RawPeer>());
        all.push_back(peers.back().get());
        ASSERT_TRUE(peers.back()->connect(hostPort()));
        // One at a time, so that the numbers follow the order of connecting.
        ASSERT_TRUE(pumpUntil(all, [&] { return i == 7 || peers.back()->frames.size() == 1; }));
    }
    // For the last peer the wait above ends after one turn, since it gets no number to wait for.
    // The log line is the sign that the host has dealt with it.
    ASSERT_TRUE(pumpUntil(all, [&] { return shell.gameLogText().find("[E] no free player record") != std::string::npos; }));
    EXPECT_EQ(css_countPlayers(), 8);
    EXPECT_EQ(hostSocket().getClientCount(), 7);
    EXPECT_TRUE(peers[7]->frames.empty());
}

TEST_F(SessionTest, PeerThatNeverReadsIsDroppedAndStallsNobody)
{
    // The stalled peer connects first and becomes player 1. It is left out of the pump lists after
    // its number, so nobody empties its socket.
    ASSERT_TRUE(css_hostSession(0, "demo", 4));
    RawPeer stalled, reader;
    ASSERT_TRUE(stalled.connect(hostPort()));
    ASSERT_TRUE(pumpUntil({&stalled}, [&] { return stalled.frames.size() == 1; }));
    ASSERT_TRUE(reader.connect(hostPort()));
    ASSERT_TRUE(pumpUntil({&reader}, [&] { return reader.frames.size() == 1; }));

    Bytes package(16000, 0);
    int sent = 0;
    // The stalled peer's socket buffers fill up, then its queue passes the limit.
    for (; sent < 4000 && lost.empty(); ++sent) {
        package[0] = static_cast<uint8_t>(sent);
        package[1] = static_cast<uint8_t>(sent >> 8);
        // The send may fail in the very call that drops the stalled peer, so a false result is
        // accepted once lost has an entry. Without a drop it must succeed.
        ASSERT_TRUE(css_send(package.data(), static_cast<int32_t>(package.size())) || !lost.empty());
        pumpOnce({&reader});
    }
    ASSERT_EQ(lost, (std::vector<int16_t>{1}));
    EXPECT_NE(shell.gameLogText().find("takes no data"), std::string::npos);
    // The reader's own number package comes first, hence 1 + sent: it must have received
    // everything, including what was sent in the round of the drop.
    ASSERT_TRUE(pumpUntil({&reader}, [&] { return static_cast<int>(reader.frames.size()) == 1 + sent; }));
    // The first byte of a package is the low byte of its counter, so it wraps at 256: package 300
    // must carry 44. A lost or swapped package would break the sequence.
    for (int i = 0; i < sent; ++i)
        ASSERT_EQ(reader.frames[static_cast<size_t>(1 + i)][0], static_cast<uint8_t>(i));
}

// A client that sends and closes at once: its packages and its close may reach the host in one
// read or in several. Whatever the order, what it sent runs in its name before it leaves, once.
TEST_F(SessionTest, PackagesSentBeforeALeaveRunBeforeThePlayerLeaves)
{
    const Bytes ready = Framed(PackageBuilder().begin(0).i16(8).i16(1).end().bytes);
    // Message 11 stands for one against the rules: its handler drops the sender.
    const Bytes againstTheRules = Framed(PackageBuilder().begin(0).i16(11).fill(256).i16(8).i16(1).end().bytes);
    // Seven bytes do not make a whole frame, so the close leaves a rest that must be thrown away
    // without running a handler.
    const Bytes halfPackage(ready.begin(), ready.begin() + 7);
    struct Order
    {
        const char* name;
        std::vector<Bytes> sends; // each is pumped through before the next; the close follows the last
        // Says whether the last send is processed before the close. Where false, the close follows
        // directly and the host may meet both in one read.
        bool pumpBeforeClose;
        std::vector<std::string> events;
    };
    // In the case against the rules, the third frame must not run although it arrived with the
    // others: the drop ends the sender's turn, so one "ready 1" is expected and not two.
    const std::vector<Order> orders = {
        {"two packages and the close in one read", {Joined({ready, ready})}, false, {"ready 1", "ready 1", "lost 1"}},
        {"the packages run, then the close", {ready, ready}, true, {"ready 1", "ready 1", "lost 1"}},
        {"a package, then the close with a second one", {ready, ready}, false, {"ready 1", "ready 1", "lost 1"}},
        {"half a package and the close", {halfPackage}, false, {"lost 1"}},
        {"a package against the rules among the last", {Joined({ready, againstTheRules, ready})}, false,
         {"ready 1", "rule 1", "lost 1"}},
        {"the close alone", {}, false, {"lost 1"}},
    };
    for (const Order& order : orders) {
        SCOPED_TRACE(order.name);
        css_leaveSession();
        lost.clear();
        shell.gameLog.clear();
        std::vector<std::string> events;
        SessionHooks hooks;
        hooks.connectionLostTo = [&](int16_t player) {
            lost.push_back(player);
            events.push_back("lost " + std::to_string(player));
        };
        SetSessionHooks(hooks);
        ASSERT_TRUE(css_hostSession(0, "demo", 1));
        net_setHandler(true, 8, [&](const NetMsgContext& c, const uint8_t*, int32_t) {
            events.push_back("ready " + std::to_string(c.player));
        });
        net_setHandler(true, 11, [&](const NetMsgContext& c, const uint8_t*, int32_t) {
            events.push_back("rule " + std::to_string(c.player));
            // Drops the sender from inside its own handler, while packages of the same connection
            // are still queued behind this one.
            css_dropClient(c.from, "against the rules");
        });
        RawPeer leaver, next;
        ASSERT_TRUE(leaver.connect(hostPort()));
        ASSERT_TRUE(pumpUntil({&leaver}, [&] { return leaver.frames.size() == 1; }));
        // The next client waits at the maximum for the leaver's place.
        ASSERT_TRUE(next.connect(hostPort()));
        for (size_t i = 0; i < order.sends.size(); ++i) {
            leaver.sendRaw(order.sends[i]);
            if (i + 1 < order.sends.size() || order.pumpBeforeClose) {
                // Counted before pumping, so the wait is for one more "ready 1" than there has
                // been. In the third case the first send waits for a count of 1, and the second
                // goes straight on to the close.
                const size_t want = static_cast<size_t>(std::count(events.begin(), events.end(), "ready 1")) + 1;
                ASSERT_TRUE(pumpUntil({&leaver}, [&] {
                    return static_cast<size_t>(std::count(events.begin(), events.end(), "ready 1")) == want;
                }));
            }
        }
        leaver.socket.close();
        // The maximum is 1, so the next client's number proves that the leaver is gone. The events
        // can then be compared without a further wait.
        ASSERT_TRUE(pumpUntil({&next}, [&] { return next.frames.size() == 1; }));
        EXPECT_EQ(events, order.events);
        EXPECT_EQ(lost, (std::vector<int16_t>{1}));
        // The place went to the next client only after the leaver's last package ran.
        EXPECT_EQ(next.frames[0], PlayerIdPackage(1));
        EXPECT_EQ(gPlayers[1].lSocket, 2);
        next.sendRaw(ready);
        // The new client has taken over player number 1, so its package adds another "ready 1".
        // The total size tells it apart from the leaver's.
        ASSERT_TRUE(pumpUntil({&next}, [&] { return events.size() == order.events.size() + 1; }));
        EXPECT_EQ(events.back(), "ready 1");
        const bool dropped = shell.gameLogText().find("[E] connection 1 dropped: against the rules\n") != std::string::npos;
        // The case's name decides whether a drop is expected, so renaming a case can change what
        // is checked here.
        EXPECT_EQ(dropped, std::string(order.name).find("against the rules") != std::string::npos);
    }
}

} // namespace

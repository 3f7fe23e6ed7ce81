// The lobby on loopback: the real host against raw test peers. Each client may act only for its own
// player; one that breaks the rules is dropped or refused alone while the others go on.
#include "net/Chat.h"
#include "net/Lobby.h"
#include "net/NetExecute.h"
#include "net/NetMsgCatalogue.h"
#include "net/NetShellServices.h"
#include "net/PlayerTable.h"
#include "net/Session.h"
#include "platform/Clock.h"
#include "services/GameSpeed.h"
#include "services/ShellServices.h"
#include "zaririvo_lib/ScriptSerialBuffer.h"

#include "NetTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace nettest;

namespace {

// A bare socket client without session code of its own. Whatever the host sends is kept package by
// package in arrival order, and nothing is taken out again, so a wait for a message id is also met
// by one that came earlier. A test that needs a clean history has to reopen the lobby.
struct LobbyPeer
{
    CSocket socket;
    std::vector<Bytes> packages;
    // When false, read() leaves the received bytes in the socket, which plays a client that has
    // stopped taking data.
    bool reads = true;

    bool connect(int32_t port) { return socket.connect("127.0.0.1", port, -1); }
    void read()
    {
        if (!reads)
            return;
        socket.receiveFrames(
            [this](int32_t, const uint8_t* p, int32_t n) {
                // The bytes are copied because the tests look at them long after the callback has
                // returned.
                packages.emplace_back(p, p + n);
                return true;
            },
            1 << 20);
    }
    void send(const Bytes& package)
    {
        // The frame goes straight to the socket and not through the send buffers, so a test can
        // put any bytes on the wire, including messages that name another player.
        const Bytes frame = Framed(package);
        int error = 0;
        platform::SocketSend(socket.nativeHandle(), frame.data(), frame.size(), error);
    }
    // Every received message with the id (its bytes from the id on).
    std::vector<Bytes> messages(int16_t id) const
    {
        std::vector<Bytes> found;
        for (const Bytes& p : packages) {
            // The walk starts behind the package begin, a 2-byte id and a 4-byte tick. A ready
            // message with 6 payload bytes then sits at 6, and the next id is read at 6 + 2 + 6 =
            // 14.
            for (size_t at = 6; at + 2 <= p.size();) {
                const int16_t msgId = km::bytes::getI16(p.data() + at);
                const size_t size = static_cast<size_t>(net_getMsgSize(p.data() + at));
                if (msgId == id)
                    found.emplace_back(p.begin() + static_cast<std::ptrdiff_t>(at),
                                       p.begin() + static_cast<std::ptrdiff_t>(at + 2 + size));
                // Checked after the comparison, so a search for the end id itself would still find
                // it. Bytes behind the end are not walked.
                if (msgId == NETMSG_PACKAGEEND)
                    break;
                at += 2 + size;
            }
        }
        return found;
    }
};

// Builds a fixed-width field padded with zeros. A text as long as the field or longer is cut to
// the width and then has no terminator, so callers must leave room for one if they want it.
Bytes Text(const char* text, size_t width)
{
    Bytes field(width, 0);
    std::memcpy(field.data(), text, std::min(width, std::strlen(text)));
    return field;
}

// Wraps bare messages into one complete package with tick 0. The builder passed in must hold
// messages only, since begin and end are added here.
Bytes Immediate(const PackageBuilder& messages)
{
    return PackageBuilder().begin(0).raw(messages.bytes).end().bytes;
}

PackageBuilder Talk(int16_t from, int16_t to, const char* text)
{
    // The length counts the terminator: "hi" gives 3, and Text then leaves the third byte zero.
    // The sender number is whatever the test claims and need not be the player of the connection.
    const int16_t length = static_cast<int16_t>(std::strlen(text) + 1);
    return PackageBuilder().i16(NETMSG_TALKTO).i16(from).i16(to).i16(length).raw(Text(text, static_cast<size_t>(length)));
}

PackageBuilder SinglePlayer(int16_t player, int16_t party, const Bytes& name)
{
    PackageBuilder b;
    // All six flag bytes are sent as 1, so a test can tell from the player table which of them the
    // host accepts from a client.
    b.i16(NETMSG_SENDSINGLEPLAYER).i16(player).i16(party).raw(name);
    // lSocket, the flag bytes, padding, rcView and the rest of the record.
    return b.i32(-1).fill(6, 1).fill(2).fill(16).i16(0).i16(0).i32(0);
}

// Runs the real host and its raw peers in one thread. Nothing is received, executed or sent unless
// a test pumps, so each expectation about the other side needs a pumpUntil before it. The hooks
// write what the host reports into lost and started.
class LobbyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        shell.install();
        shell.dedicated = true;
        css_leaveSession();
        chat_clear();
        // With zero no fixed port is asked for, which is why the peers take the real number from
        // the session's getPort() when they connect.
        gPortSession = 0;
        gPortUdp = 0;
        SessionHooks session;
        session.connectionLostTo = [this](int16_t player) { lost.push_back(player); };
        SetSessionHooks(session);
        LobbyHooks lobby;
        // "demo" is the one level on the list, so the start requests for other names are refused
        // by this hook's answer.
        lobby.isListedLevel = [](const char* file) { return std::strcmp(file, "demo") == 0; };
        lobby.postStartSession = [this](const char* file, const char* name) {
            started.push_back(std::string(file) + "|" + name);
        };
        SetLobbyHooks(lobby);
        openLobby();
    }
    // A host with two clients, players 1 and 2 on connections 1 and 2.
    void openLobby()
    {
        // The old session is left before the records are cleared, so anything reported while it
        // closes is not counted against the new lobby. The table test calls this again for each
        // case.
        css_leaveSession();
        chat_clear();
        lost.clear();
        started.clear();
        peers.clear();
        // The third peer is created but not connected here; a test that wants it connects it
        // itself.
        for (int i = 0; i < 3; ++i)
            peers.push_back(std::make_unique<LobbyPeer>());
        ASSERT_TRUE(css_hostSession(0, "demo", 4));
        // The peers join one after the other, each waiting for its player id before the next
        // connects. This ties a() to player 1 and b() to player 2, numbers the tests write into
        // their messages.
        for (LobbyPeer* p : {&a(), &b()}) {
            ASSERT_TRUE(p->connect(css_getSession(0)->getPort()));
            ASSERT_TRUE(pumpUntil([&] { return !p->messages(NETMSG_SENDPLAYERID).empty(); }));
        }
        ASSERT_EQ(css_playerOfConnection(1), 1);
        ASSERT_EQ(css_playerOfConnection(2), 2);
    }
    LobbyPeer& a() { return *peers[0]; }
    LobbyPeer& b() { return *peers[1]; }
    LobbyPeer& c() { return *peers[2]; }
    void TearDown() override
    {
        css_leaveSession();
        chat_clear();
        net_clearHandlers();
        net_setPackageProcessor(nullptr);
        net_setTransport(nullptr);
        // The installed hooks capture this fixture, so they are replaced by empty ones before it
        // is destroyed. The session is left first, while they can still be called.
        SetSessionHooks(SessionHooks{});
        SetLobbyHooks(LobbyHooks{});
        TestShell::uninstall();
    }

    // Host frames (receive, execute, send both buffers) until the condition holds; false at the deadline.
    template <class Fn> bool pumpUntil(Fn done)
    {
        // Each wait gets its own deadline. The later test against it subtracts unsigned values,
        // which stays right when the millisecond counter wraps.
        const uint32_t start = platform::MonotonicMs();
        for (;;) {
            while (css_poll()) {
            }
            net_processIncoming(false);
            SendImmediatePackage();
            SendPackage(-1);
            for (auto& p : peers)
                p->read();
            // The condition is tested after the frame, so even one that already holds costs a full
            // round of receiving and sending.
            if (done())
                return true;
            if (platform::MonotonicMs() - start > kDeadlineMs)
                return false;
            // Sleeps until one of the sockets has data, with a small limit so the deadline is
            // looked at again. Peers whose socket is closed are left out of the list.
            std::vector<CSocket*> sockets{css_getSession(0)->tcpSocket()};
            for (auto& p : peers)
                if (p->socket.isOpen())
                    sockets.push_back(&p->socket);
            CSocket::waitReadable(sockets, 5);
        }
    }
    // Finds the text anywhere in the log, so callers may give just part of a line; chatHas, in
    // contrast, compares whole lines.
    bool logged(const std::string& text) { return shell.gameLogText().find(text) != std::string::npos; }
    bool chatHas(const std::string& line)
    {
        for (size_t i = 0; i < gChatLog.lines.count(); ++i)
            if (gChatLog.lines.line(i) == line)
                return true;
        return false;
    }

    TestShell shell;
    // Held by pointer, so a peer keeps its address while the vector grows.
    std::vector<std::unique_ptr<LobbyPeer>> peers;
    std::vector<int16_t> lost;
    std::vector<std::string> started;
};

TEST_F(LobbyTest, ClientActingForAnotherOrWithBrokenTextIsDroppedAlone)
{
    // Every message is sent by player 1. The leading number in the label is the message id, and
    // line is the text expected right behind "connection 1 dropped: ".
    struct Case
    {
        const char* what;
        PackageBuilder message;
        const char* line;
    };
    // A proper name, so that in the cases using it the player number or the party is the sole
    // reason for the refusal. The next one fills its field to the last byte and has no terminator.
    const Bytes carol = Text("Carol", kPlayerNameSize);
    const Bytes unterminated(kPlayerNameSize, 'x');
    const std::vector<Case> cases = {
        {"3 for player 2", SinglePlayer(2, 1, carol), "NETMSG_SENDSINGLEPLAYER names player 2, sent by player 1"},
        {"8 for player 2", PackageBuilder().i16(NETMSG_CLIENTREADY).i16(2), "NETMSG_CLIENTREADY names player 2"},
        {"10 for player 2", PackageBuilder().i16(NETMSG_PLAYERREADY).i16(2).i32(1), "NETMSG_PLAYERREADY names player 2"},
        {"12 for player 2", PackageBuilder().i16(NETMSG_LEAVESESSION).i16(2), "NETMSG_LEAVESESSION names player 2"},
        {"18 for player 2", PackageBuilder().i16(NETMSG_SETINPUTMODE).i16(2).i16(3), "NETMSG_SETINPUTMODE names player 2"},
        {"17 as the system", Talk(-1, -1, "hi"), "NETMSG_TALKTO names player -1, sent by player 1"},
        {"17 as player 2", Talk(2, -1, "hi"), "NETMSG_TALKTO names player 2, sent by player 1"},
        {"17 to party 9", Talk(1, 9, "hi"), "NETMSG_TALKTO: from 1 to 9"},
        {"17 unterminated", PackageBuilder().i16(NETMSG_TALKTO).i16(1).i16(-1).i16(3).raw({'a', 'b', 'c'}),
         "NETMSG_TALKTO: the text does not end inside its 3 bytes"},
        {"3 unterminated", SinglePlayer(1, 1, unterminated), "NETMSG_SENDSINGLEPLAYER: the name of player 1 does not end in its field"},
        {"3 party 9", SinglePlayer(1, 9, carol), "NETMSG_SENDSINGLEPLAYER: party 9 of player 1"},
        {"11 climbing out", PackageBuilder().i16(NETMSG_REQUESTSTARTSESSION).raw(Text("..\\..\\x", 256)),
         "NETMSG_REQUESTSTARTSESSION: '..\\..\\x' is no level of the level list"},
        {"11 absolute", PackageBuilder().i16(NETMSG_REQUESTSTARTSESSION).raw(Text("/etc/passwd", 256)),
         "NETMSG_REQUESTSTARTSESSION: '/etc/passwd' is no level of the level list"},
        {"11 unknown", PackageBuilder().i16(NETMSG_REQUESTSTARTSESSION).raw(Text("nolevel", 256)),
         "NETMSG_REQUESTSTARTSESSION: 'nolevel' is no level of the level list"},
        {"11 unterminated", PackageBuilder().i16(NETMSG_REQUESTSTARTSESSION).raw(Bytes(256, 'd')),
         "NETMSG_REQUESTSTARTSESSION: the map file does not end in its field"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // The message under test costs player 1 its connection, so each case needs a new lobby.
        openLobby();
        // A third client never reads: it holds up nobody.
        c().reads = false;
        ASSERT_TRUE(c().connect(css_getSession(0)->getPort()));
        // This peer does not read its player id, so the host's own table tells when it has joined.
        ASSERT_TRUE(pumpUntil([&] { return css_playerOfConnection(3) == 3; }));

        a().send(Immediate(k.message));
        ASSERT_TRUE(pumpUntil([&] { return !lost.empty(); }));
        // Exactly one entry: neither player 2, who was named in some messages, nor the silent
        // player 3 may be lost.
        EXPECT_EQ(lost, (std::vector<int16_t>{1}));
        EXPECT_TRUE(logged(std::string("[E] connection 1 dropped: ") + k.line)) << shell.gameLogText();
        EXPECT_TRUE(started.empty());
        // Several cases try to ready or rename player 2. Its record must still be untouched.
        EXPECT_EQ(gPlayers[2].bReady, 0);
        EXPECT_STREQ(gPlayers[2].strName, "");

        // The other client's chat still arrives, at the host and back at that client.
        b().send(Immediate(Talk(2, -1, "still here")));
        ASSERT_TRUE(pumpUntil([&] { return !b().messages(NETMSG_TALKTO).empty(); }));
        // Player 2 has sent no name, so the chat line shows its number between the brackets.
        EXPECT_TRUE(chatHas("\\1<2> still here"));
        EXPECT_EQ(lost.size(), 1u);
    }
}

TEST_F(LobbyTest, NamesReadyAndStartTravelToEveryClient)
{
    a().send(Immediate(SinglePlayer(1, 3, Text("Bo\nb", kPlayerNameSize))));
    ASSERT_TRUE(pumpUntil([&] { return !b().messages(NETMSG_PLAYERINFO).empty(); }));
    // The line break of the name became a blank; of the flags the client sent only its taking
    // part was taken (the player count reads it).
    EXPECT_STREQ(gPlayers[1].strName, "Bo b");
    EXPECT_EQ(gPlayers[1].sParty, 3);
    EXPECT_EQ(gPlayers[1].bReady, 0);
    EXPECT_EQ(gPlayers[1].bInMenu, 0);
    EXPECT_EQ(gPlayers[1].bInGame, 1);

    a().send(Immediate(PackageBuilder().i16(NETMSG_PLAYERREADY).i16(1).i32(1)));
    ASSERT_TRUE(pumpUntil([&] { return !b().messages(NETMSG_PLAYERREADY).empty(); }));
    // Passed on at once, in an immediate package, with the same player and value.
    const Bytes passed = b().messages(NETMSG_PLAYERREADY)[0];
    // Offsets count from the message id: the player is at 2 and the 32-bit value at 4.
    EXPECT_EQ(km::bytes::getI16(passed.data() + 2), 1);
    EXPECT_EQ(km::bytes::getI32(passed.data() + 4), 1);
    EXPECT_EQ(gPlayers[1].bReady, 1);
    EXPECT_NE(shell.status.find("Player 'Bo b' is ready...\n"), std::string::npos);

    // The escape character is replaced by a blank and the rest of the sequence stays as plain
    // text, so "hi", escape, "[31m" is shown as "hi [31m".
    a().send(Immediate(Talk(1, -1, "hi\x1b[31m")));
    ASSERT_TRUE(pumpUntil([&] { return !b().messages(NETMSG_TALKTO).empty(); }));
    EXPECT_TRUE(chatHas("\\3<Bo b> hi [31m"));

    b().send(Immediate(PackageBuilder().i16(NETMSG_REQUESTSTARTSESSION).raw(Text("demo", 256))));
    ASSERT_TRUE(pumpUntil([&] { return !a().messages(NETMSG_STARTSESSION).empty(); }));
    EXPECT_EQ(started, (std::vector<std::string>{"demo|demo"}));
    EXPECT_FALSE(gAccepting);
    EXPECT_NE(shell.status.find("Start session 'demo' has been requested...\n"), std::string::npos);
    const Bytes start = a().messages(NETMSG_STARTSESSION)[0];
    EXPECT_STREQ(reinterpret_cast<const char*>(start.data() + 2), "demo");
    // The message holds two fields of 256 bytes behind its id, first the file and then the name,
    // so the name begins at 258.
    EXPECT_STREQ(reinterpret_cast<const char*>(start.data() + 2 + 256), "demo");
    EXPECT_TRUE(lost.empty());
}

TEST_F(LobbyTest, SynchronisationCountsEachPlayerOnce)
{
    net_syncReset();
    // Two answers equal the number of clients. A plain count of answers would call the
    // synchronisation complete here, although player 2 has said nothing.
    a().send(Immediate(PackageBuilder().i16(NETMSG_SYNCANSWER)));
    a().send(Immediate(PackageBuilder().i16(NETMSG_SYNCANSWER)));
    // Waiting for the log line makes sure both answers were executed before completeness is
    // checked.
    ASSERT_TRUE(pumpUntil([&] { return logged("[E] synchronisation: player 1 answered twice, counted once\n"); }));
    EXPECT_FALSE(net_syncComplete());
    b().send(Immediate(PackageBuilder().i16(NETMSG_SYNCANSWER)));
    ASSERT_TRUE(pumpUntil([&] { return net_syncComplete(); }));
    EXPECT_TRUE(lost.empty());
}

TEST_F(LobbyTest, ShellWaitsForEveryClientsReadyAnswer)
{
    net_installShellServices();
    SendReadySignal();
    ASSERT_TRUE(pumpUntil([&] { return !a().messages(NETMSG_REQUESTREADY).empty() && !b().messages(NETMSG_REQUESTREADY).empty(); }));
    a().send(Immediate(PackageBuilder().i16(NETMSG_CLIENTREADY).i16(1)));
    ASSERT_TRUE(pumpUntil([&] { return gPlayers[1].bClientReady == 1; }));
    EXPECT_FALSE(WaitForPlayersReady(0)) << "player 2 has not answered";
    b().send(Immediate(PackageBuilder().i16(NETMSG_CLIENTREADY).i16(2)));
    // The answer of player 2 has only been sent, with no pumping in between, so the wait itself
    // has to receive and execute it.
    EXPECT_TRUE(WaitForPlayersReady(10000));
    GetShellNet().chatAddInfo("speed = 2.0...");
    EXPECT_TRUE(chatHas("(i) speed = 2.0..."));
    EXPECT_EQ(GetShellNet().localParty(), gPlayers[0].sParty);
    ResetShellServices();
}

// A plain test without the fixture: it plays a client, with packages fed straight into net_process
// and replies caught by the transport. Global state is therefore set and put back by hand.
TEST(LobbyClient, RunsTheHostsLobbyMessages)
{
    TestShell shell;
    shell.install();
    css_leaveSession();
    css_getSession(0);
    gIsClient = true;
    sThisPlayer = 2;
    CaptureTransport capture;
    net_setTransport(&capture);
    std::vector<int32_t> removed;
    std::vector<std::string> scriptLines;
    int clockResets = 0;
    LobbyHooks hooks;
    hooks.removeSelectionGroup = [&](int32_t id) { removed.push_back(id); };
    hooks.resetGameClock = [&] { ++clockResets; };
    std::vector<bool> liveWhileRunning;
    hooks.runScriptLine = [&](const char* line) {
        scriptLines.push_back(line);
        int handle = 0;
        // The handle is looked up inside the hook because it must be valid at this moment; after
        // the line has run the test expects it to be gone.
        liveWhileRunning.push_back(std::sscanf(line, "serialbuffer sb; sb = %d;", &handle) == 1 &&
                                   CScriptSerialBufferHandle::find(handle) != nullptr);
        return std::vector<std::string>{"compiled", "called"};
    };
    hooks.isListedLevel = [](const char* file) { return std::strcmp(file, "Levels\\mp1") == 0; };
    std::vector<std::string> started;
    hooks.postStartSession = [&](const char* file, const char* name) { started.push_back(std::string(file) + "|" + name); };
    SetLobbyHooks(hooks);
    // Executes the messages as one received immediate package.
    auto run = [](const PackageBuilder& messages) {
        const Bytes p = Immediate(messages);
        return net_process(p.data(), static_cast<int32_t>(p.size()), 0);
    };

    // 4 reaches only the client of its player.
    run(PackageBuilder().i16(NETMSG_REQUESTPROCESSED).i16(1).i32(7).i16(NETMSG_REQUESTPROCESSED).i16(2).i32(8));
    EXPECT_EQ(removed, (std::vector<int32_t>{8}));

    // 7 and 20 are answered at once with 8 (the own number) and 21.
    run(PackageBuilder().i16(NETMSG_REQUESTREADY).i32(41).i16(NETMSG_SYNCREQUEST));
    EXPECT_EQ(gNetReadyRequest, 41);
    // Each answer leaves in a package of its own, in the order of the requests.
    ASSERT_EQ(capture.packages.size(), 2u);
    EXPECT_EQ(capture.packages[0], Immediate(PackageBuilder().i16(NETMSG_CLIENTREADY).i16(2)));
    EXPECT_EQ(capture.packages[1], Immediate(PackageBuilder().i16(NETMSG_SYNCANSWER)));

    run(PackageBuilder().i16(NETMSG_SYNCDONE));
    EXPECT_EQ(clockResets, 1);
    EXPECT_TRUE(gNetSyncStarted);

    // The session name is copied with its control characters blanked; one without an end is refused.
    run(PackageBuilder().i16(NETMSG_SETSESSIONNAME).raw(Text("big\tgame", 64)));
    EXPECT_STREQ(css_getSession(0)->getName(), "big game");
    run(PackageBuilder().i16(NETMSG_SETSESSIONNAME).fill(64, 'n'));
    EXPECT_STREQ(css_getSession(0)->getName(), "big game");

    // The script line names the data by a registered buffer's number, never by an address.
    run(PackageBuilder().i16(NETMSG_CUSTOM).i16(3).i16(4).i16(2).raw({9, 9}));
    ASSERT_EQ(scriptLines.size(), 1u);
    int handle = 0, a = 0, b = 0;
    ASSERT_EQ(std::sscanf(scriptLines[0].c_str(), "serialbuffer sb; sb = %d; net_process (sb, %d, %d); ", &handle, &a,
                          &b),
              3);
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 4);
    EXPECT_EQ(liveWhileRunning, (std::vector<bool>{true}));
    EXPECT_EQ(CScriptSerialBufferHandle::find(handle), nullptr) << "the number is valid only while the line runs";
    EXPECT_NE(shell.gameLogText().find("compiled\ncalled\n"), std::string::npos);

    // The start names a level of the list only.
    run(PackageBuilder().i16(NETMSG_STARTSESSION).raw(Text("Levels\\mp1", 256)).raw(Text("Map One", 256)));
    run(PackageBuilder().i16(NETMSG_STARTSESSION).raw(Text("Levels\\..\\..\\x", 256)).raw(Text("x", 256)));
    EXPECT_EQ(started, (std::vector<std::string>{"Levels\\mp1|Map One"}));
    EXPECT_NE(shell.gameLogText().find("[E] NETMSG_STARTSESSION: 'Levels\\..\\..\\x' is no level of the level list\n"),
              std::string::npos);

    // The hooks capture local variables by reference, so they must go before the test returns.
    SetLobbyHooks(LobbyHooks{});
    gNetSyncStarted = false;
    css_leaveSession();
    net_clearHandlers();
    net_setTransport(nullptr);
    TestShell::uninstall();
}

} // namespace

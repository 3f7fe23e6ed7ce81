// The session, player, message and chat functions of the level script, on the session layer and
// a capturing transport, and the "session" script value with its stored record.
#include "GameFlowTestSupport.h"

#include "gamescript/ScriptVarSession.h"
#include "gamescript/SessionFunctions.h"
#include "gamescript/SessionInfoRecord.h"
#include "net/Chat.h"
#include "net/Multiplayer.h"
#include "net/NetExecute.h"
#include "net/NetShell.h"
#include "net/PlayerTable.h"
#include "net/Replay.h"
#include "net/Session.h"
#include "services/FrameHooks.h"

#include "support/TempDir.h"

#include <cmath>
#include <filesystem>

namespace {

using gameflowtest::Bytes;

// Builds the bytes of an expected package. Each call returns the builder, so a package is written
// as one chain from begin, which puts 30 and the tick in front, to end, which closes it with 31.
struct Pkg : testsupport::ByteBuilder<Pkg>
{
    Pkg& begin(int32_t tick) { return i16(30).i32(tick); }
    Pkg& end() { return i16(31); }
    // A text in a zero-filled block of n bytes.
    Pkg& block(const std::string& s, size_t n)
    {
        std::vector<uint8_t> b(n, 0);
        std::copy(s.begin(), s.end(), b.begin());
        return raw(b);
    }
};

// Keeps a copy of each package, one entry per send, so the tests can compare them after the
// sender's buffer is gone. Sending succeeds here without exception, so no test in this fixture
// sees a transport failure.
struct CaptureTransport : NetTransport
{
    std::vector<Bytes> packages;
    bool send(const uint8_t* data, int32_t length) override
    {
        packages.emplace_back(data, data + length);
        return true;
    }
    const char* lastError() const override { return ""; }
};

// The text lives as long as the program, so the log hook can add to it without holding a pointer
// to a fixture. It also survives from test to test, which is why SetUp clears it.
std::string& NetGameLog()
{
    static std::string text;
    return text;
}

// Puts the session layer on a captured transport with recorded sleeps and log. The session, the
// role flags and the player number are globals, so SetUp starts from no session and TearDown puts
// them back. A test chooses its role by setting gIsHost, gIsClient and sThisPlayer directly.
class SessionFunctionsTest : public gameflowtest::GameFlowTest
{
protected:
    void SetUp() override
    {
        GameFlowTest::SetUp();
        NetShellHooks hooks;
        hooks.gameLog = [](const char* text) { NetGameLog() += text; };
        hooks.sleepMs = [](uint32_t) {};
        SetNetShellHooks(hooks);
        NetGameLog().clear();
        // The milliseconds are noted and not waited for, so a test can check how long a function
        // meant to sleep without taking that time.
        SetShellSleep([this](uint32_t ms) { slept.push_back(ms); });
        ResetSessionFunctionsForTests();
        css_leaveSession();
        gPortSession = 0;
        gPortUdp = 0;
        net_setTransport(&transport);
    }
    void TearDown() override
    {
        // The session is left while the transport is still in place. The transport is a member of
        // the fixture, so the session layer must let go of it before the fixture is destroyed.
        css_leaveSession();
        net_setTransport(nullptr);
        gIsHost = gIsClient = false;
        sThisPlayer = -1;
        gNetClientLatency = 0;
        ResetSessionFunctionsForTests();
        // The recorder above holds a pointer to the fixture and must not outlive it.
        SetShellSleep(nullptr);
        SetNetShellHooks(NetShellHooks{});
        ResetFrameHooks();
        GameFlowTest::TearDown();
    }

    // A session of the session layer that has found one session on the LAN.
    void FindOneSession(int32_t version, int32_t port)
    {
        FoundSession entry;
        std::strcpy(entry.strSessionName, "lan game");
        std::strcpy(entry.strHostIP, "127.0.0.1");
        // One recognisable byte at the start of the information block; a script reads it back as
        // 90.
        entry.info[0] = 0x5A;
        entry.lUIDSession = 9;
        entry.lPortNo = port;
        entry.lConnectedClients = 2;
        entry.lMaxClients = 4;
        entry.lVersion = version;
        // A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_TRUE(css_getSession(0)->querySessions_add(entry));
        // Installed again after the session was fetched, so that later packages are still
        // captured.
        net_setTransport(&transport);
    }

    CaptureTransport transport;
    std::vector<uint32_t> slept;
};

TEST_F(SessionFunctionsTest, ChecksAtCompileTime)
{
    // The wrong number of arguments is reported by the compiler, so the script does not get as far
    // as running.
    EXPECT_NE(Run("game::getPlayerId(1);\n").find("0 parameters expected..."), std::string::npos);
    EXPECT_EQ(Run("print(game::getPlayerId(), game::getSessionClientNo(), game::isSessionClient());\n"),
              "0 0 0 ");
    EXPECT_NE(Run("game::querySessions_start(1, 2);\n").find("[compile]"), std::string::npos);
    // The second argument has to be a session variable; an int is refused when the script is
    // compiled.
    EXPECT_NE(Run("int n;\ngame::querySessions_get(0, n);\n").find("[compile]"), std::string::npos);
}

// The record's bytes: the initial one as the layout gives it, and texts that do not end inside
// their fields (a peer's datagram, a damaged save) end there when read.
TEST_F(SessionFunctionsTest, RecordLayoutAndUnterminatedTexts)
{
    uint8_t bytes[kSessionInfoRecordSize];
    WriteSessionInfo(InitialSessionInfo(), bytes);
    // The fields add up to 64 + 64 + 16 + 4 + 4 * 2 + 4 = 160 bytes. The unique id and the port
    // after it start as -1, and the other numbers as 0.
    Bytes expected = Pkg()
                         .block("", 64)
                         .block("session info 64", 64)
                         .block("", 16)
                         .i32(-1)
                         .i16(-1)
                         .i16(0)
                         .i16(0)
                         .i16(0)
                         .i32(0)
                         .bytes;
    EXPECT_EQ(Bytes(bytes, bytes + sizeof bytes), expected);

    // No byte is zero, so no text ends by itself. Reading has to end the 64-byte name after 63
    // characters and the 16-byte address after 15.
    std::vector<uint8_t> peer(kSessionInfoRecordSize, 'A');
    SessionInfoRecord read;
    // One byte less than a whole record is refused.
    EXPECT_FALSE(ReadSessionInfo(read, peer.data(), peer.size() - 1));
    ASSERT_TRUE(ReadSessionInfo(read, peer.data(), peer.size()));
    EXPECT_EQ(std::strlen(read.strSessionName), 63u);
    EXPECT_EQ(std::strlen(read.strHostIP), 15u);

    FoundSession found;
    // The same is asked of the other source of a record, an entry found on the network, whose
    // texts are also filled to the last byte here.
    std::memset(found.strSessionName, 'B', sizeof found.strSessionName);
    std::memset(found.strHostIP, '9', sizeof found.strHostIP);
    found.lPortNo = 40000;
    const SessionInfoRecord fromPeer = SessionInfoFromFound(found);
    EXPECT_EQ(std::strlen(fromPeer.strSessionName), 63u);
    EXPECT_EQ(std::strlen(fromPeer.strHostIP), 15u);
    // The port is stored in 16 bits, where 40000 read with a sign would be -25536.
    EXPECT_EQ(SessionInfoPort(fromPeer), 40000) << "ports above 32767 keep their value";
}

TEST_F(SessionFunctionsTest, FreshValueAssignmentSaveAndTruncatedLoad)
{
    CScriptVarSession fresh;
    EXPECT_EQ(fresh.getMemberValue(CScriptVarSession::M_UID), -1);
    // As a float the id counts as unsigned: -1 stands for 4294967295, and the nearest float to
    // that is 4294967296.
    EXPECT_EQ(fresh.getMemberFloatValue(CScriptVarSession::M_UID), 4294967296.0f);
    EXPECT_EQ(fresh.getMemberValue(CScriptVarSession::M_PORT), -1);
    EXPECT_STREQ(fresh.getMemberVar(CScriptVarSession::M_NAME)->getText(), "");
    EXPECT_EQ(Run("session s;\nprint(s.lUIDSession, s.lPortNo, s.lMaxClients);\nprint(\"[\", "
                  "s.strSessionName, \"]\");\n"),
              "-1 -1 0 []");

    // Every member is read-only.
    EXPECT_FALSE(fresh.setMemberValue(CScriptVarSession::M_MAX, 5));
    EXPECT_FALSE(fresh.setMemberFloatValue(CScriptVarSession::M_PORT, 5.0f));
    EXPECT_FALSE(fresh.getMemberVar(CScriptVarSession::M_NAME)->setText("x"));
    EXPECT_EQ(fresh.getMemberValue(CScriptVarSession::M_MAX), 0);
    EXPECT_STREQ(fresh.getMemberVar(CScriptVarSession::M_NAME)->getText(), "");

    CScriptVarSession filled;
    std::strcpy(filled.record().strSessionName, "demo");
    std::strcpy(filled.record().strHostIP, "10.0.0.2");
    filled.record().info[5] = 0x77;
    filled.record().lMaxClients = -3;
    // 0x8001 is 32769 without a sign; as a signed 16-bit value it is 32769 - 65536 = -32767, the
    // number expected below.
    filled.record().sFlags = static_cast<int16_t>(0x8001);
    ASSERT_TRUE(fresh.assignFrom(&filled));
    EXPECT_STREQ(fresh.getMemberVar(CScriptVarSession::M_HOSTIP)->getText(), "10.0.0.2");
    EXPECT_EQ(fresh.getMemberValue(CScriptVarSession::M_MAX), -3) << "16-bit fields are sign-extended";
    EXPECT_EQ(fresh.getMemberValue(CScriptVarSession::M_FLAGS), -32767);

    // The stream starts with 16 bytes, far fewer than the record's 160, so saving also has to make
    // it grow.
    km::_datastream saved(16);
    ASSERT_TRUE(filled.save(saved));
    ASSERT_EQ(saved.getPos(), 160);
    km::_datastream in(saved.getBuffer(), saved.getPos());
    CScriptVarSession loaded;
    ASSERT_TRUE(loaded.load(in));
    EXPECT_EQ(in.getPos(), 160);
    EXPECT_STREQ(loaded.record().strSessionName, "demo");
    EXPECT_EQ(loaded.record().info[5], 0x77);
    EXPECT_EQ(loaded.getMemberValue(CScriptVarSession::M_FLAGS), -32767);

    // One byte is missing, so the load must fail before it moves the stream or touches the value.
    km::_datastream shortIn(saved.getBuffer(), 159);
    CScriptVarSession untouched;
    EXPECT_FALSE(untouched.load(shortIn));
    EXPECT_EQ(shortIn.getPos(), 0);
    // The block still holds its initial text, which a partial load would have overwritten.
    EXPECT_STREQ(reinterpret_cast<const char*>(untouched.record().info), "session info 64");
}

TEST_F(SessionFunctionsTest, FoundSessionsAndTheirInformationBlock)
{
    // With nothing found yet, the get returns 0 and the variable keeps its initial port of -1.
    EXPECT_EQ(
        Run("session s;\nprint(game::querySessions_getCount(), game::querySessions_get(0, s), s.lPortNo);\n"),
        "0 0 -1 ");
    FindOneSession(3, 2345);
    EXPECT_EQ(Run("session s;\n"
                  "print(game::getSessions(), game::querySessions_get(0, s), s.lUIDSession, s.lPortNo);\n"
                  "print(s.strSessionName, s.strHostIP, s.lConnectedClients, s.lMaxClients, s.lVersion);\n"
                  "print(game::querySessions_get(1, s), s.lPortNo, s.lUIDSession);\n"
                  "print(\"[\", s.strSessionName, \"]\");\n"
                  "serialbuffer sb;\nprint(game::querySessions_getInfo64(s, sb));\n"
                  "string t;\nsb.rString(t, 16);\nprint(t);\n"),
              "1 1 9 2345 lan game127.0.0.12 4 3 0 -1 -1 []1 session info 64");
    // 90 is the 0x5A that FindOneSession placed in the first byte of the block.
    EXPECT_EQ(Run("session s;\nserialbuffer sb;\ngame::querySessions_get(0, "
                  "s);\ngame::querySessions_getInfo64(s, sb);\n"
                  "print(sb.rByte());\n"),
              "90 ");
    EXPECT_EQ(Run("game::querySessions_clear();\nprint(game::querySessions_getCount());\n"), "0 ");
}

TEST_F(SessionFunctionsTest, CreateSessionHostsAndDescribesTheHostedSession)
{
    // A buffer without memory is refused before anything is hosted.
    EXPECT_EQ(Run("serialbuffer sb;\nprint(game::createSession(\"demo\", sb, 3));\n"), "0 ");
    EXPECT_NE(LogText().find("could not create session: invalid sbInfo64...\n"), std::string::npos)
        << LogText();
    EXPECT_FALSE(css_isHost());

    // A client has no hosted session to describe, so the call gives 0 and the variable stays at
    // its initial values.
    gIsClient = true;
    EXPECT_EQ(Run("session s;\nprint(game::querySessions_getHostedSession(s), s.lPortNo);\n"), "0 -1 ");
    gIsClient = false;

    const std::string longName(70, 'n');
    // The buffer has 100 bytes but just the first 4 are written. The block read back starts with
    // 0x11223344, which is 287454020, and goes on with 0. The host itself is the one connected
    // client and the one player.
    EXPECT_EQ(Run("serialbuffer sb;\nsb.alloc(100);\nsb.wLong(0x11223344);\n"
                  "print(game::createSession(\"" +
                  longName +
                  "\", sb, 3));\n"
                  "session s;\nprint(game::querySessions_getHostedSession(s), s.lConnectedClients, "
                  "s.lMaxClients);\n"
                  "serialbuffer info;\ngame::querySessions_getInfo64(s, info);\nprint(info.rLong());\n"
                  "print(info.rLong(), game::getPlayers(), game::getPlayerParty(0));\n"),
              "1 1 1 3 287454020 0 1 1 ");
    EXPECT_TRUE(css_isHost());
    // The name field has 64 bytes, so 63 of the 70 characters fit before the end mark.
    EXPECT_EQ(std::string(SessionNameBuffer()), longName.substr(0, 63));
    EXPECT_NE(LogText().find("[W] game::createSession: the session name is 70 characters long, cut to 63"),
              std::string::npos);
    EXPECT_STREQ(gPlayers[0].strName, "Player");
    // Creating the session puts the host into the game as player 0, but does not mark it ready.
    EXPECT_EQ(gPlayers[0].bInGame, 1);
    EXPECT_EQ(gPlayers[0].bReady, 0);

    // A second session on the same object fails with the session's reason.
    EXPECT_EQ(Run("serialbuffer sb;\nsb.alloc(4);\nprint(game::createSession(\"again\", sb, 3));\n"), "0 ");
    EXPECT_NE(LogText().find("could not create session: CCSSession::session_create: session already running"),
              std::string::npos)
        << LogText();
}

TEST_F(SessionFunctionsTest, JoinWarnsAboutAnotherVersionAndStillTries)
{
    // Version 77 differs from the client's 0, and the port is one where the test expects no
    // session to answer.
    FindOneSession(77, 1);
    EXPECT_EQ(Run("session s;\ngame::querySessions_get(0, s);\nprint(game::joinSession(s));\n"), "-1 ");
    const std::string& log = LogText();
    const size_t warning =
        log.find("[W] version mismatch (server: v77, client: v0). This could lead to severe "
                 "problems, man. \n");
    ASSERT_NE(warning, std::string::npos) << log;
    // The search starts at the warning, so the failure has to be logged after it.
    EXPECT_NE(log.find("could not join session.\n", warning), std::string::npos) << log;
    EXPECT_NE(NetGameLog().find("sThisPlayer(clientNo) = -1"), std::string::npos)
        << "the join was tried: " << NetGameLog();
}

TEST_F(SessionFunctionsTest, RecordingAndPlaybackStartOnlyWithTheirFile)
{
    testsupport::TempDir dir;
    const std::string file = dir / "r.rpl";
    // The address is cut to its field: a loopback address that refuses the connection. The file
    // was opened and the session left again.
    EXPECT_EQ(Run("print(game::recordSession(\"127.100.100.101:x\", 1, \"" + file + "\"));\n"), "-1 ");
    EXPECT_NE(LogText().find("[W] game::recordSession: the host address is 17 characters long, cut to 15"),
              std::string::npos);
    // The file exists although the join failed, because it is opened before the connection is
    // tried.
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_FALSE(css_isRecording());
    EXPECT_EQ(css_findSession(), nullptr);

    // The folder "missing" was not created, so a file in it can't be opened for writing here or
    // for playback further down.
    const std::string locked = dir / "missing/locked.rpl";
    EXPECT_EQ(Run("print(game::recordSession(\"127.0.0.1\", 1, \"" + locked + "\"));\n"), "-1 ");
    EXPECT_NE(NetGameLog().find("can't open replay-file '" + locked + "'..."), std::string::npos) << NetGameLog();
    EXPECT_NE(LogText().find("could not join session.\n"), std::string::npos);
    EXPECT_EQ(NetGameLog().find("css_joinSession"), std::string::npos) << "nothing joined without a file";

    // Earlier waits are dropped, so the check below sees this call's alone.
    slept.clear();
    // This form names a found session by its index. None has been found, so it gives -1 after a
    // single wait of 500.
    EXPECT_EQ(Run("print(game::recordSession(0, \"" + file + "\"));\n"), "-1 ");
    EXPECT_EQ(slept, std::vector<uint32_t>{500});

    // A recording whose first record gives the player number 3: playback joins as that player.
    ASSERT_TRUE(replay_startRecording(file.c_str()));
    // A whole package as it would have arrived from a host: the frame at tick 0 around one message
    // that carries the player number.
    const Bytes playerId = Pkg{}.begin(0).i16(NETMSG_SENDPLAYERID).i16(3).end().bytes;
    ASSERT_TRUE(replay_recordReceived(playerId.data(), static_cast<int32_t>(playerId.size())));
    // The recording has to be finished before the script opens the same file for playback.
    replay_stopRecording();
    EXPECT_EQ(Run("print(game::replaySession(\"" + file + "\"));\n"), "1 ");
    EXPECT_TRUE(css_isReplaying());
    EXPECT_FALSE(css_isRecording());
    EXPECT_EQ(sThisPlayer, 3);
    // A replay that can't open its file returns 0 and also ends the one that was running.
    EXPECT_EQ(Run("print(game::replaySession(\"" + locked + "\"));\n"), "0 ");
    EXPECT_FALSE(css_isReplaying());
}

TEST_F(SessionFunctionsTest, ListSessionsWaitsThroughTheShellsSleep)
{
    EXPECT_EQ(Run("print(game::listSessions());\n"), "1 ");
    // The search waits once for answers, and the wait goes through the shell's sleep, so it is
    // noted here and takes no time.
    EXPECT_EQ(slept, std::vector<uint32_t>{250});
    EXPECT_NE(LogText().find("no sessions.\n"), std::string::npos);
    // The search for sessions is switched off again once the list has been printed.
    EXPECT_FALSE(css_findSession()->bQuerySessions);
    FindOneSession(4, 2000);
    Run("game::listSessions();\n");
    // The columns are the index, the name aligned to the right, the connected and the allowed
    // clients with two digits (2 and 4 give 02/04), the version and the unique id.
    EXPECT_NE(LogText().find("Sessions:\n------------------------------------------------------------\n"
                             "0:                       lan game 02/04 v4 suid:9\n"),
              std::string::npos)
        << LogText();
}

TEST_F(SessionFunctionsTest, StartSessionMessagesOnHostAndClient)
{
    gIsHost = true;
    // Set by hand so that the start can be seen to clear it.
    gAccepting = true;
    EXPECT_EQ(Run("print(game::startSession(\"maps\\\\one\", \"First Map\"));\n"), "1 ");
    EXPECT_FALSE(gAccepting);
    EXPECT_EQ(g_gameScript->sRunState, CScriptContext::RUNSTATE_PAUSED);
    ASSERT_EQ(transport.packages.size(), 1u);
    // The host tells the others with message 9, which has the map file and the name in blocks of
    // 256 bytes, and posts command 1 with the same two texts for itself.
    EXPECT_EQ(transport.packages[0],
              Pkg().begin(0).i16(9).block("maps\\one", 256).block("First Map", 256).end().bytes);
    const std::vector<Bytes> commands = Commands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0], gameflowtest::Msg().i32(1).str("maps\\one").str("First Map").bytes);

    // The host's start left the script paused, so the client's part needs new contexts.
    SetUpContexts();
    transport.packages.clear();
    gIsHost = false;
    gIsClient = true;
    const std::string longFile(300, 'f');
    EXPECT_EQ(Run("print(game::startSession(\"" + longFile + "\", \"x\", 1));\n"), "0 ");
    ASSERT_EQ(transport.packages.size(), 1u);
    // A client sends message 11 with the map file alone, leaves out the name and posts no command
    // of its own. The 300 characters are cut to 255, so the block still ends with a zero.
    EXPECT_EQ(transport.packages[0], Pkg().begin(0).i16(11).block(longFile.substr(0, 255), 256).end().bytes);
    EXPECT_NE(LogText().find("[W] game::startSession: the map file name is 300 characters long, cut to 255"),
              std::string::npos);
    EXPECT_TRUE(Commands().empty());

    gIsClient = false;
    transport.packages.clear();
    // In single player, as neither host nor client, the call gives 0 and sends nothing.
    EXPECT_EQ(Run("print(game::startSession(\"a\", \"b\"));\n"), "0 ");
    EXPECT_TRUE(transport.packages.empty());
}

TEST_F(SessionFunctionsTest, QuitSessionPostsKillOrLeave)
{
    // The role chooses the command: 34 for a host and 35 for a client, both followed by two zeros.
    // In single player nothing is posted, yet the script still gets 1.
    const struct
    {
        bool host, client;
        std::vector<Bytes> expected;
    } cases[] = {
        {true, false, {gameflowtest::Msg().i32(34).i32(0).i32(0).bytes}},
        {false, true, {gameflowtest::Msg().i32(35).i32(0).i32(0).bytes}},
        {false, false, {}},
    };
    for (const auto& c : cases) {
        gIsHost = c.host;
        gIsClient = c.client;
        EXPECT_EQ(Run("print(game::quitSession());\n"), "1 ");
        EXPECT_EQ(Commands(), c.expected) << c.host << c.client;
    }
}

TEST_F(SessionFunctionsTest, CustomMessagesByteForByte)
{
    // Three bytes are written into a buffer of 16. The messages below carry the length 3, so what
    // counts is the part written and not the part allocated.
    const std::string send = "serialbuffer sb;\nsb.alloc(16);\nsb.wShort(0x0102);\nsb.wByte(7);\n";
    // A valid buffer gives 1 even when there is nobody to send to, while a buffer without memory
    // gives 0.
    EXPECT_EQ(
        Run(send +
            "print(game::netSendCustom(sb, 3));\nserialbuffer none;\nprint(game::netSendCustom(none));\n"),
        "1 0 ");
    EXPECT_TRUE(transport.packages.empty()) << "single player sends nothing";

    gIsClient = true;
    sThisPlayer = 2;
    EXPECT_EQ(Run(send + "print(game::netSendCustom(sb));\n"), "1 ");
    ASSERT_EQ(transport.packages.size(), 1u);
    // After the message number 19 come the sender's player number, the script's second argument
    // (-1 when it is left out), the length and the bytes themselves.
    EXPECT_EQ(transport.packages[0],
              Pkg().begin(0).i16(19).i16(2).i16(-1).i16(3).i16(0x0102).u8(7).end().bytes);

    gIsClient = false;
    gIsHost = true;
    sThisPlayer = 0;
    transport.packages.clear();
    EXPECT_EQ(Run(send + "print(game::netSendCustom(sb, 5));\n"), "1 ");
    ASSERT_EQ(transport.packages.size(), 1u);
    EXPECT_EQ(transport.packages[0],
              Pkg().begin(0).i16(19).i16(0).i16(5).i16(3).i16(0x0102).u8(7).end().bytes);

    // A buffer that cannot go in one package is not sent at all.
    transport.packages.clear();
    // 16369 bytes are one more than fits. The loop really writes them all, because the length is
    // taken from what was written.
    EXPECT_EQ(
        Run("serialbuffer big;\nbig.alloc(16369);\nint i;\nfor (i = 0, i < 16369, i++) { big.wByte(1); }\n"
            "print(game::netSendCustom(big));\n"),
        "0 ");
    EXPECT_TRUE(transport.packages.empty());
    EXPECT_NE(
        LogText().find("[E] game::netSendCustom: a message of 16369 bytes does not fit a package (at most "
                       "16368), nothing sent"),
        std::string::npos)
        << LogText();

    // The host's short form goes out with the queued package at once, readable as a custom message.
    EXPECT_EQ(Run("print(game::hostSendCustom(4, 1, 300));\n"), "0 ");
    ASSERT_EQ(transport.packages.size(), 1u);
    // The message has the same layout: 4 in the sender's place, then 1, a length of 2, and 300 as
    // a 16-bit value. The script's result is 0 although the message went out.
    EXPECT_EQ(transport.packages[0], Pkg().begin(0).i16(19).i16(4).i16(1).i16(2).i16(300).end().bytes);
    gIsHost = false;
    transport.packages.clear();
    Run("game::hostSendCustom(4, 1, 300);\n");
    EXPECT_TRUE(transport.packages.empty()) << "only the host sends it";
}

TEST_F(SessionFunctionsTest, PlayerRecordsAndTheirMessages)
{
    css_clearPlayers();
    // Indexes -1 and 8 lie outside the table and give party 0, while a cleared player is in party
    // 1.
    EXPECT_EQ(Run("print(game::getPlayerParty(-1), game::getPlayerParty(8), game::getPlayerParty(0));\n"),
              "0 0 1 ");
    gPlayers[3].lSocket = 12;
    const std::string longName(50, 'x');
    // All four calls return 1, including those with a player outside the table or a party that is
    // not accepted, so the result does not tell whether a record changed.
    EXPECT_EQ(Run("print(game::setPlayerName(3, \"" + longName +
                  "\"), game::setPlayerName(8, \"y\"), game::setPlayerParty(-1, 2), game::setPlayerParty(3, "
                  "9));\n"),
              "1 1 1 1 ");
    EXPECT_EQ(std::string(gPlayers[3].strName), longName.substr(0, kPlayerNameSize - 1));
    EXPECT_EQ(gPlayers[3].lSocket, 12) << "the name never runs into the next field";
    EXPECT_EQ(gPlayers[3].sParty, 1) << "party 9 is no party";
    EXPECT_TRUE(transport.packages.empty()) << "single player sends nothing";

    // A client announces only its own record; the host sends the whole table.
    gIsClient = true;
    sThisPlayer = 1;
    // Both records change on this machine, but the one package that goes out is about player 1,
    // the client's own number.
    Run("game::setPlayerParty(1, 4);\ngame::setPlayerParty(2, 5);\n");
    ASSERT_EQ(transport.packages.size(), 1u);
    uint8_t own[kPlayerRecordSize];
    kPlayerRecordLayout.write(gPlayers[1], own);
    EXPECT_EQ(transport.packages[0],
              Pkg().begin(0).i16(3).i16(1).raw(Bytes(own, own + sizeof own)).end().bytes);
    EXPECT_EQ(gPlayers[2].sParty, 5);

    gIsClient = false;
    gIsHost = true;
    transport.packages.clear();
    // Each of the two changes sends the table once.
    Run("client::setParty(2, 6);\ngame::setPlayerName(0, \"Host\");\n");
    ASSERT_EQ(transport.packages.size(), 2u);
    uint8_t table[kPlayerTableSize];
    WritePlayerTable(table);
    // The second package is compared because it was sent after both changes, when the table had
    // the contents it still has now.
    EXPECT_EQ(transport.packages[1],
              Pkg().begin(0).i16(1).raw(Bytes(table, table + sizeof table)).end().bytes);
    EXPECT_EQ(gPlayers[2].sParty, 6);

    // Players count while connected and taking part.
    gPlayers[0].bUsed = gPlayers[0].bInGame = 1;
    gPlayers[1].bUsed = 1;
    gPlayers[2].bInGame = 1;
    EXPECT_EQ(Run("print(game::getPlayers());\n"), "1 ");
    gPlayers[1].bInGame = 1;
    EXPECT_EQ(Run("print(game::getPlayers(), game::netSetLatency(150));\n"), "2 1 ");
    EXPECT_EQ(gNetClientLatency, 150);
}

TEST_F(SessionFunctionsTest, EventsPassUnchangedToTheRealControlHandler)
{
    // With no handlers registered, sending and posting both give 0 and do nothing else that the
    // script can see.
    ResetEventDispatcherForTests();
    EXPECT_EQ(Run("print(msg::send(77, 1), msg::post(77, 1));\n"), "0 0 ");

    GetEventDispatcher().registerHandler(EVENT_GAME_CONTROL, ProcessGameControlCommand);
    std::vector<int32_t> restarts;
    bool started = false;
    // These hooks refer to locals of the test, and TearDown drops them through ResetFrameHooks.
    GetFrameHooks().level.restartMap = [&](int32_t value) {
        restarts.push_back(value);
        EXPECT_EQ(FindPostedScriptContext(value), nullptr);
    };
    GetFrameHooks().level.startMap = [&](const std::string&, const std::string&, int16_t) {
        started = true;
        return true;
    };
    // The first argument is the event and the second the command. A script can give no more than
    // these numbers, so the start (command 1) arrives without a level name and the restart (36)
    // without a context.
    EXPECT_EQ(Run("print(msg::post(0, 36), msg::post(0, 1), msg::send(0, 51));\n"), "0 0 0 ");
    // Posted events wait in the queue until this call hands them to the handler, so the restart
    // and the dropped start happen here and not while the script runs.
    GetEventDispatcher().processQueue(EVENT_GAME_CONTROL);
    EXPECT_EQ(restarts, std::vector<int32_t>{0}) << "a restart without a context names none";
    EXPECT_FALSE(started) << "a start without a level starts nothing";
    EXPECT_NE(LogText().find("[W] game control command 1: no level named, dropped"), std::string::npos)
        << LogText();
}

TEST_F(SessionFunctionsTest, ChatFunctions)
{
    chat_clear();
    // Gives chat::clear something to remove.
    chat_getInput().setText("half typed");
    EXPECT_EQ(
        Run("print(chat::addMsg(\"server restarts\"), chat::clear(), chat::setScrollTimerDelay(2500));\n"),
        "1 1 1 ");
    // The message added before chat::clear is still in the log, whereas the half-typed text is
    // gone: the script function empties the input line and leaves the lines alone.
    ASSERT_EQ(gChatLog.lines.count(), 1u);
    EXPECT_NE(gChatLog.lines.line(0).find("server restarts"), std::string::npos);
    EXPECT_EQ(chat_getInput().text(), "");
    EXPECT_EQ(gChatLog.delayMs, 2500);
    // The chat log is global, so the delay goes back to its default for the tests that follow.
    chat_setScrollTimerDelay(kChatScrollDelayMs);
    chat_clear();
}

} // namespace

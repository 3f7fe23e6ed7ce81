// Replay files: what a recording client received comes back on playback at the ticks it arrived,
// one record per receive, and damaged files stop playback without harm.
#include "net/NetExecute.h"
#include "net/PlayerTable.h"
#include "net/Replay.h"
#include "net/Session.h"

#include "NetTestSupport.h"
#include "support/Mutation.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace nettest;

namespace {

struct Record
{
    int32_t tick;
    Bytes bytes;
};

Bytes Payload(uint8_t first, size_t n)
{
    Bytes bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<uint8_t>(first + i);
    return bytes;
}

class ReplayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        shell.install();
        NetShellHooks hooks = GetNetShellHooks();
        hooks.setGameTick = [this](int32_t tick) { shell.tick = tick; };
        SetNetShellHooks(hooks);
        css_leaveSession();
    }
    void TearDown() override
    {
        css_leaveSession();
        replay_stopRecording();
        replay_stopPlayback();
        net_clearHandlers();
        TestShell::uninstall();
    }

    // Writes a replay whose "[init]" holds startTick and whose records are those given.
    void writeReplay(int32_t startTick, const std::vector<Record>& records)
    {
        shell.tick = startTick;
        ASSERT_TRUE(replay_startRecording(file.c_str()));
        for (const Record& r : records) {
            shell.tick = r.tick;
            ASSERT_TRUE(replay_recordReceived(r.bytes.data(), static_cast<int32_t>(r.bytes.size())));
        }
        replay_stopRecording();
    }

    // What one receive of the playback stream hands out at the tick, one record at a time.
    Bytes receiveAt(CReplayStream& stream, int32_t tick)
    {
        shell.tick = tick;
        Bytes got(kMaxReplayRecord);
        got.resize(static_cast<size_t>(std::max(stream.receive(got.data(), kMaxReplayRecord), 0)));
        return got;
    }
    // The frames one socket receive hands on: every record that has come due.
    std::vector<Bytes> framesAt(CReplayStream& stream, int32_t tick)
    {
        shell.tick = tick;
        std::vector<Bytes> frames;
        int32_t total = 0;
        const int32_t n = stream.receiveFrames(
            [&](int32_t connection, const uint8_t* p, int32_t size) {
                EXPECT_EQ(connection, kOwnConnection);
                frames.emplace_back(p, p + size);
                total += size;
                return true;
            },
            0);
        EXPECT_EQ(n, total);
        return frames;
    }

    TestShell shell;
    testsupport::TempDir dir;
    std::string file = dir / "game.rpl";
};

TEST_F(ReplayTest, RecordsComeBackOnePerReceiveOnceTheirTickHasCome)
{
    const Bytes a = Payload(1, 12), b = Payload(40, 7), c = Payload(90, 300), d = Payload(7, 16384);
    writeReplay(1000, {{1000, a}, {1200, b}, {1200, c}, {1500, d}});

    shell.tick = 0;
    ASSERT_TRUE(replay_startPlayback(file.c_str()));
    EXPECT_EQ(shell.tick, 1000) << "the clock starts at the recording's first tick";
    EXPECT_EQ(replay_nextTick(), 1000);
    CReplayStream stream;
    ASSERT_TRUE(stream.connect("10.1.2.3", 77, -1));
    EXPECT_EQ(stream.getType(), SKT_TCPCLIENT);
    EXPECT_EQ(stream.tcpc_getServerIP(), "127.0.0.1");
    EXPECT_TRUE(stream.send("x", 1));

    EXPECT_EQ(receiveAt(stream, 1000), a);
    EXPECT_TRUE(receiveAt(stream, 1000).empty());
    EXPECT_TRUE(receiveAt(stream, 1199).empty());
    // Two records of one tick: one per receive, in file order.
    EXPECT_EQ(receiveAt(stream, 1200), b);
    EXPECT_EQ(receiveAt(stream, 1200), c);
    EXPECT_TRUE(receiveAt(stream, 1200).empty());
    EXPECT_EQ(receiveAt(stream, 9000), d);
    EXPECT_EQ(replay_nextTick(), -1);
    EXPECT_TRUE(receiveAt(stream, 20000).empty());

    // The socket's receive hands on every due record, each as a frame of its own, as the recording
    // client's receive did with what had arrived.
    ASSERT_TRUE(replay_startPlayback(file.c_str()));
    EXPECT_EQ(framesAt(stream, 1000), std::vector<Bytes>{a});
    EXPECT_EQ(framesAt(stream, 1300), (std::vector<Bytes>{b, c}));
    EXPECT_TRUE(framesAt(stream, 1499).empty());
    EXPECT_EQ(framesAt(stream, 1500), std::vector<Bytes>{d});
}

// The recording client's clock went back to 0 at a start barrier's release: what it received
// afterwards carries low ticks, which the playback's clock has long passed until it executes the
// same release. Those records wait for that reset, then for their own tick.
TEST_F(ReplayTest, RecordsAfterAClockResetWaitForTheSameReset)
{
    const Bytes release = Payload(22, 4), early = Payload(1, 12), late = Payload(40, 7), later = Payload(41, 7);
    writeReplay(900, {{1000, early}, {1000, release}, {64, late}, {96, later}});
    ASSERT_TRUE(replay_startPlayback(file.c_str()));
    CReplayStream stream;
    ASSERT_TRUE(stream.connect("127.0.0.1", 1, -1));
    EXPECT_EQ(framesAt(stream, 1000), (std::vector<Bytes>{early, release}));
    EXPECT_TRUE(framesAt(stream, 1032).empty()) << "the release has not run here yet";
    // The release runs: the clock starts again from 0.
    EXPECT_TRUE(framesAt(stream, 32).empty());
    EXPECT_EQ(framesAt(stream, 64), std::vector<Bytes>{late});
    EXPECT_EQ(framesAt(stream, 128), std::vector<Bytes>{later});
}

TEST_F(ReplayTest, ARecordedMessageTravelsAsAPackageOfItsOwnWithTickZero)
{
    shell.tick = 50;
    ASSERT_TRUE(replay_startRecording(file.c_str()));
    EXPECT_FALSE(replay_recordPackage(0, nullptr));
    shell.tick = 64;
    const Bytes scroll = PackageBuilder().i16(2001).i32(320).i32(-16).bytes;
    ASSERT_TRUE(replay_recordPackage(static_cast<int32_t>(scroll.size()), scroll.data()));
    replay_stopRecording();
    EXPECT_FALSE(replay_recordPackage(static_cast<int32_t>(scroll.size()), scroll.data())) << "no recording open";

    ASSERT_TRUE(replay_startPlayback(file.c_str()));
    EXPECT_EQ(shell.tick, 50);
    CReplayStream stream;
    stream.connect("127.0.0.1", 0, -1);
    EXPECT_EQ(receiveAt(stream, 64), PackageBuilder().begin(0).raw(scroll).end().bytes);
}

TEST_F(ReplayTest, DamagedRecordsStopPlaybackWithWhatCameBefore)
{
    const Bytes good = Payload(3, 20);
    struct Case
    {
        const char* what;
        int32_t size;         // the size field of the second record
        size_t keep;          // bytes of its data kept in the file
        const char* logLine;  // the game log line it gives, if any
    };
    const Case cases[] = {
        {"a record of 70000 bytes", 70000, 70000, "[E] replay: a record of 70000 bytes at tick 30"},
        {"a negative size", -5, 0, "[E] replay: a record of -5 bytes at tick 30"},
        {"a cut record", 400, 100, "[E] replay: the record at tick 30 is cut"},
        {"a cut size", 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        shell.gameLog.clear();
        writeReplay(10, {{10, good}, {30, Payload(0, 40)}});
        // The second record (behind the first's tick, size and data) gets the damaged size.
        std::string bytes = testsupport::ReadFile(file);
        const size_t second = bytes.size() - 40 - 8;
        bytes.resize(second + 4);
        if (c.logLine) {
            const Bytes size = PackageBuilder().i32(c.size).bytes;
            bytes.append(size.begin(), size.end());
            bytes.append(std::string(c.keep, 'x'));
        } else {
            bytes.append("\x01\x02", 2);
        }
        // The chunk's size in its header ("[msg]" follows "[init]" and its tick) says what is there.
        const size_t msgHeader = 4 + 60 + 4, sizeField = msgHeader + 20, dataStart = msgHeader + 60;
        const Bytes dataSize = PackageBuilder().i32(static_cast<int32_t>(bytes.size() - dataStart)).bytes;
        bytes.replace(sizeField, 4, std::string(dataSize.begin(), dataSize.end()));
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;

        ASSERT_TRUE(replay_startPlayback(file.c_str())) << shell.gameLogText();
        CReplayStream stream;
        stream.connect("127.0.0.1", 0, -1);
        EXPECT_EQ(receiveAt(stream, 10), good);
        EXPECT_TRUE(receiveAt(stream, 30).empty());
        EXPECT_EQ(replay_nextTick(), -1);
        EXPECT_TRUE(receiveAt(stream, 100000).empty());
        if (c.logLine) {
            EXPECT_NE(shell.gameLogText().find(c.logLine), std::string::npos) << shell.gameLogText();
        }
    }
}

TEST_F(ReplayTest, AFileThatCannotBeOpenedStartsNoSession)
{
    // A file cut behind what its chunk header promises is refused as a whole.
    writeReplay(10, {{10, Payload(3, 20)}});
    std::string cut = testsupport::ReadFile(file);
    cut.resize(cut.size() - 5);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << cut;
    EXPECT_FALSE(css_replaySession(file.c_str()));
    EXPECT_NE(shell.gameLogText().find("can't open replay-file '" + file + "'..."), std::string::npos);

    const std::string missing = dir / "none/game.rpl";
    EXPECT_FALSE(css_replaySession(missing.c_str()));
    EXPECT_FALSE(css_recordSession(missing.c_str(), "127.0.0.1", 1, 500));
    const std::string log = shell.gameLogText();
    EXPECT_NE(log.find("can't open replay-file '" + missing + "'..."), std::string::npos) << log;
    EXPECT_EQ(log.find("css_joinSession"), std::string::npos) << "nothing joined: " << log;
    EXPECT_FALSE(css_isInSession());
    EXPECT_FALSE(css_isRecording());
    EXPECT_FALSE(css_isReplaying());
    EXPECT_EQ(css_findSession(), nullptr);
    std::ofstream(file, std::ios::binary) << "not a chunk file";
    EXPECT_FALSE(css_replaySession(file.c_str()));
}

// A recording client joins a host over loopback; its replay then plays the same packages back to
// the same player number without any host.
TEST_F(ReplayTest, ARecordedSessionPlaysBackAsTheSamePlayer)
{
    CSocket host;
    ASSERT_TRUE(host.open(0, -1, SKT_TCPSERVER));
    const Bytes playerId = PackageBuilder().begin(0).i16(NETMSG_SENDPLAYERID).i16(3).end().bytes;
    const Bytes later = HitPackage(0, 9);
    std::atomic<bool> joinedOnce{false};
    std::thread answer([&] {
        int32_t connection = -1;
        for (int i = 0; i < 1000 && connection < 0; ++i) {
            CSocket::waitReadable({&host}, 10);
            if (host.accept(connection) != 1)
                connection = -1;
        }
        host.send_ss(connection, playerId.data(), static_cast<int32_t>(playerId.size()));
        host.flush();
        // The second package leaves once the client has its number, so it arrives at a later tick.
        while (!joinedOnce)
            std::this_thread::yield();
        host.send_ss(connection, later.data(), static_cast<int32_t>(later.size()));
        host.flush();
    });
    NetShellHooks hooks = GetNetShellHooks();
    hooks.sleepMs = nullptr; // the join waits on its socket between turns
    SetNetShellHooks(hooks);
    shell.tick = 500;
    const bool joined = css_recordSession(file.c_str(), "127.0.0.1", host.getPort(), 10000);
    shell.tick = 620;
    joinedOnce = true;
    answer.join();
    ASSERT_TRUE(joined) << shell.gameLogText();
    EXPECT_TRUE(css_isRecording());
    EXPECT_FALSE(css_isReplaying());
    EXPECT_EQ(sThisPlayer, 3);
    std::vector<Bytes> hits;
    ASSERT_TRUE(net_setHandler(false, 58, [&hits](const NetMsgContext&, const uint8_t* msg, int32_t size) {
        hits.emplace_back(msg, msg + 2 + size);
    }));
    for (int i = 0; i < 1000 && hits.empty(); ++i) {
        CSocket::waitReadable({css_findSession()->tcpSocket()}, 10);
        css_poll();
        net_processIncoming(false);
    }
    ASSERT_EQ(hits.size(), 1u);
    css_leaveSession();
    EXPECT_FALSE(css_isRecording());

    hits.clear();
    shell.tick = 0;
    sThisPlayer = -1;
    ASSERT_TRUE(css_replaySession(file.c_str())) << shell.gameLogText();
    EXPECT_TRUE(css_isReplaying());
    EXPECT_TRUE(css_isClient());
    EXPECT_EQ(sThisPlayer, 3);
    net_setHandler(false, 58, [&hits](const NetMsgContext&, const uint8_t* msg, int32_t size) {
        hits.emplace_back(msg, msg + 2 + size);
    });
    for (int i = 0; i < 3; ++i) {
        css_poll();
        net_processIncoming(false);
    }
    EXPECT_TRUE(hits.empty()) << "the record waits for tick 620";
    shell.tick = 620;
    css_poll();
    net_processIncoming(false);
    EXPECT_EQ(hits.size(), 1u);
}

TEST_F(ReplayTest, DamagedFilesNeverHandOutMoreThanAFrame)
{
    writeReplay(5, {{5, Payload(1, 30)}, {9, Payload(2, 8)}, {9, HitPackage(0, 4)}, {20, Payload(4, 64)}});
    const std::string text = testsupport::ReadFile(file);
    const Bytes valid(text.begin(), text.end());
    testsupport::MutationPlan plan;
    plan.seed = 106;
    plan.count = 600;
    // "[init]"'s header and tick, the first records' ticks and sizes.
    plan.fields = {{4 + 20, 4}, {4 + 24, 4}, {4 + 60, 4}, {valid.size() - 8 - 64, 4}, {valid.size() - 4 - 64, 4}};
    testsupport::ForEachMutant(valid, plan, [&](const testsupport::Mutant& m) {
        std::ofstream(file, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(m.bytes.data()), static_cast<std::streamsize>(m.bytes.size()));
        if (!replay_startPlayback(file.c_str()))
            return;
        CReplayStream stream;
        stream.connect("127.0.0.1", 0, -1);
        int handedOut = 0;
        for (int i = 0; i < 20 && replay_nextTick() != -1; ++i) {
            const Bytes got = receiveAt(stream, 0x7FFFFFFF);
            ASSERT_LE(got.size(), static_cast<size_t>(kMaxReplayRecord)) << m.what;
            handedOut += !got.empty();
        }
        EXPECT_LE(handedOut, 20) << m.what;
        replay_stopPlayback();
    });
}

} // namespace

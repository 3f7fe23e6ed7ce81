// Session discovery over loopback datagrams: answers, the found list and the master-server path.
#include "net/Session.h"
#include "platform/Clock.h"

#include "NetTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

using namespace nettest;

namespace {

// The listener thread fills the lists; the test looks until the condition holds or 10 s are over.
template <class Fn> bool Eventually(Fn done)
{
    // Unsigned subtraction keeps the elapsed time right even when the millisecond counter wraps
    // round.
    const uint32_t start = platform::MonotonicMs();
    // The condition is tested before the time, so one that already holds returns at once. It is
    // called again and again, which lets callers put work such as css_poll() into it.
    while (!done()) {
        if (platform::MonotonicMs() - start > 10000)
            return false;
        std::this_thread::yield();
    }
    return true;
}

Bytes Datagram(const Bytes& payload)
{
    // Three header bytes come before the payload: the marker, then the size with its low byte
    // first. A payload of 169 bytes gives A9 00.
    Bytes frame{kFrameMarker, static_cast<uint8_t>(payload.size()), static_cast<uint8_t>(payload.size() >> 8)};
    frame.insert(frame.end(), payload.begin(), payload.end());
    return frame;
}

// Stands at both the start and the end of the payloads built here; returning the builder allows
// chaining.
PackageBuilder& Magic(PackageBuilder& b)
{
    return b.raw({'k', 'm', 'k', 'm'});
}

PackageBuilder& Text(PackageBuilder& b, const char* text, size_t width)
{
    Bytes field(width, 0);
    std::memcpy(field.data(), text, std::min(width, std::strlen(text)));
    return b.raw(field);
}

Bytes SessionsRequest(int32_t version)
{
    PackageBuilder b;
    Magic(b).i16(1).i32(version);
    return Magic(b).bytes;
}

// A full response has 170 bytes. cut removes bytes from the end, so it damages the closing magic
// and makes the size wrong.
Bytes SessionsResponse(int32_t uid, size_t cut = 0)
{
    PackageBuilder b;
    Magic(b).i16(256);
    Text(b, "255.255.255.255", 16).i16(4000).i16(1).i16(5).i16(0);
    Text(b, "spoof", 64).i32(7).i32(uid).fill(64);
    Magic(b);
    b.bytes.resize(b.bytes.size() - cut);
    return b.bytes;
}

Bytes MasterHost(const char* host, int32_t port)
{
    PackageBuilder b;
    Magic(b).i16(8193);
    Text(b, host, 16).i16(port).i32(0x12121212);
    return Magic(b).bytes;
}

// The host answers queries, the finder sends them and collects the answers, and raw is a bare
// socket for packages that neither of them would send. Answers are handled on a listener thread,
// so the tests wait for a visible result with Eventually before they check.
class DatagramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        shell.install();
        css_leaveSession();
        // Port 0 lets the system pick free ports, which the tests then read back from the
        // sessions. The zero in gPortUdp also leaves a broadcast without a target port, which the
        // last test relies on.
        gPortSession = 0;
        gPortUdp = 0;
        SessionHooks hooks;
        hooks.revision = [] { return 1234; };
        SetSessionHooks(hooks);
        // A failed ASSERT here skips the test body but not TearDown, which therefore has to cope
        // with a finder that was never made.
        ASSERT_TRUE(css_hostSession(0, "demo", 3));
        host = css_getSession(0);
        finder = std::make_unique<CCSSession>(0);
        ASSERT_TRUE(finder->udpListener_start(0));
        ASSERT_TRUE(raw.udp_open(0));
    }
    void TearDown() override
    {
        // The finder is destroyed first, while the hooks and the shell are still in place.
        finder.reset();
        css_leaveSession();
        net_setTransport(nullptr);
        net_setPackageProcessor(nullptr);
        SetSessionHooks(SessionHooks{});
        TestShell::uninstall();
    }

    std::string at(int32_t port) { return "127.0.0.1:" + std::to_string(port); }
    // A failed ASSERT leaves only this helper; the calling test goes on. The frame leaves through
    // raw's own handle, so an answer comes back to raw.
    void sendRaw(int32_t port, const Bytes& payload)
    {
        ASSERT_TRUE(raw.udp_setTargets(at(port).c_str()));
        const Bytes d = Datagram(payload);
        int error = 0;
        platform::SocketSendTo(raw.nativeHandle(), d.data(), d.size(),
                               platform::SocketAddress{platform::kIpLoopback, static_cast<uint16_t>(port)}, error);
    }
    // Log lines serve as the signal that the listener thread has handled a datagram, also where it
    // changes nothing else.
    size_t logCount(const std::string& what)
    {
        const std::string log = shell.gameLogText();
        size_t n = 0;
        for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1))
            ++n;
        return n;
    }

    TestShell shell;
    CCSSession* host = nullptr;
    std::unique_ptr<CCSSession> finder;
    CSocket raw;
};

TEST_F(DatagramTest, DirectQueryListsTheSessionOnceWithItsRealPort)
{
    ASSERT_TRUE(finder->querySessions_start(at(host->udpPort()).c_str(), kSessionVersionTag));
    ASSERT_TRUE(Eventually([&] { return finder->querySessions_getCount() == 1; }));
    FoundSession entry;
    ASSERT_TRUE(finder->querySessions_get(0, entry));
    EXPECT_STREQ(entry.strSessionName, "demo");
    EXPECT_STREQ(entry.strHostIP, "127.0.0.1");
    EXPECT_EQ(entry.lPortNo, host->getPort());
    // The host counts itself: 1 with nobody connected, and 3 + 1 = 4 at most.
    EXPECT_EQ(entry.lConnectedClients, 1);
    EXPECT_EQ(entry.lMaxClients, 4);
    EXPECT_EQ(entry.lVersion, 1234);
    EXPECT_EQ(entry.lUIDSession, host->getUid());
    EXPECT_FALSE(finder->querySessions_get(1, entry));

    uint8_t stored[160];
    WriteFoundSession(entry, stored);
    EXPECT_EQ(km::bytes::getU16(stored + 148), static_cast<uint16_t>(host->getPort()));

    // The same host answering again is not listed twice.
    ASSERT_TRUE(finder->querySessions_start(at(host->udpPort()).c_str(), kSessionVersionTag));
    // The count stays 1 whether or not the second answer has arrived, so the log line is what to
    // wait for.
    ASSERT_TRUE(Eventually([&] { return logCount("=> already in list => NOT added...\n") == 1; }));
    EXPECT_EQ(finder->querySessions_getCount(), 1);
}

TEST_F(DatagramTest, AnswerCountsTheClientsConnectedNow)
{
    auto players = [&] {
        // A session already in the list is not added again, so without clearing, the old client
        // count would be read.
        finder->querySessions_clear();
        EXPECT_TRUE(finder->querySessions_start(at(host->udpPort()).c_str(), kSessionVersionTag));
        EXPECT_TRUE(Eventually([&] { return finder->querySessions_getCount() == 1; }));
        FoundSession entry;
        return finder->querySessions_get(0, entry) ? entry.lConnectedClients : -1;
    };
    CSocket client;
    ASSERT_TRUE(client.connect("127.0.0.1", host->getPort(), -1));
    // The host takes in the connection only while it is polled, so the condition polls as well as
    // checks.
    ASSERT_TRUE(Eventually([&] {
        css_poll();
        return host->getClientCount() == 1;
    }));
    EXPECT_EQ(players(), 2);
    client.close();
    ASSERT_TRUE(Eventually([&] {
        css_poll();
        return host->getClientCount() == 0;
    }));
    EXPECT_EQ(players(), 1);
}

TEST_F(DatagramTest, TargetsWithoutAPortOrAnAddressAreSkippedWithAWarning)
{
    // The raw socket has no remote port: a part without one of its own cannot be sent to.
    EXPECT_TRUE(raw.udp_setTargets("127.0.0.1:4000, 127.0.0.1, :5, 127.0.0.1:x,,"));
    // ASSERT, since the next line reads element 0.
    ASSERT_EQ(raw.targets().size(), 1u);
    EXPECT_EQ(raw.targets()[0].port, 4000);
    EXPECT_EQ(logCount("[W] CSocket::udp_setTargets: no port for '127.0.0.1', skipped\n"), 1u);
    EXPECT_EQ(logCount("[W] CSocket::udp_setTargets: no port for '127.0.0.1:x', skipped\n"), 1u);
    EXPECT_EQ(logCount("[W] CSocket::udp_setTargets: ':5' does not resolve, skipped\n"), 1u);
}

TEST_F(DatagramTest, WrongVersionOrNoHostedSessionGetsNoAnswer)
{
    sendRaw(host->udpPort(), SessionsRequest(0x12121213));
    // The finder hosts nothing: it answers nobody.
    sendRaw(finder->udpPort(), SessionsRequest(kSessionVersionTag));
    // A valid request last: its answer proves that the two before it were handled.
    sendRaw(host->udpPort(), SessionsRequest(kSessionVersionTag));
    uint8_t answer[512];
    int answers = 0;
    const uint32_t start = platform::MonotonicMs();
    int fd = raw.nativeHandle();
    while (answers == 0 && platform::MonotonicMs() - start < 10000) {
        // The inner loop drains what is waiting, so a second, wrong answer that came along would
        // be counted too.
        if (platform::SocketWait(&fd, 1, 50) > 0)
            while (raw.receiveDatagram(answer, sizeof answer) > 0)
                ++answers;
    }
    EXPECT_EQ(answers, 1);
    // Three requests are logged, so the two unanswered ones did arrive and were refused.
    ASSERT_TRUE(Eventually([&] { return logCount("found a session request from:") == 3; }));
    // Nothing more is on its way.
    EXPECT_EQ(raw.receiveDatagram(answer, sizeof answer), 0);
}

TEST_F(DatagramTest, ResponsesOfTheWrongSizeAndFloodsAreBounded)
{
    sendRaw(finder->udpPort(), SessionsResponse(1, 1)); // 169 bytes
    // In steps, so that no datagram is lost in a full socket buffer.
    for (int32_t uid = 1; uid <= 300; ++uid) {
        // The responses differ only in their uid, which is what keeps them from being taken for
        // one session.
        sendRaw(finder->udpPort(), SessionsResponse(uid));
        if (uid % 20 == 0) {
            ASSERT_TRUE(Eventually([&] { return logCount("UDPRESP_SESSIONS...\n") == static_cast<size_t>(uid); }));
        }
    }
    EXPECT_EQ(finder->querySessions_getCount(), 256);
    // 300 responses less 256 places leave 44 refused.
    EXPECT_EQ(logCount("=> list full (256 sessions) => NOT added...\n"), 44u);
    FoundSession entry;
    EXPECT_FALSE(finder->querySessions_get(256, entry));
    // Entry 0 still has uid 1: a full list turns newcomers away and does not drop its oldest
    // entry.
    ASSERT_TRUE(finder->querySessions_get(0, entry));
    EXPECT_STREQ(entry.strHostIP, "127.0.0.1") << "the sender's address replaces 255.255.255.255";
    EXPECT_EQ(entry.lUIDSession, 1);
}

TEST_F(DatagramTest, HostsAreTakenOnlyFromTheAskedMasterServer)
{
    CSocket master;
    ASSERT_TRUE(master.udp_open(0));
    ASSERT_TRUE(finder->queryHosts_start(kSessionVersionTag, at(master.getPort()).c_str()));
    uint8_t request[64];
    int fd = master.nativeHandle();
    int32_t n = 0;
    // Waits at most 200 x 50 ms = 10 s for the request.
    for (int i = 0; i < 200 && n == 0; ++i)
        if (platform::SocketWait(&fd, 1, 50) > 0)
            n = master.receiveDatagram(request, sizeof request);
    ASSERT_EQ(n, 3 + 14);
    // The message type follows the 3 header bytes and the 4 magic bytes.
    EXPECT_EQ(km::bytes::getU16(request + 3 + 4), 4096);

    // Someone else naming a host is ignored.
    sendRaw(finder->udpPort(), MasterHost("127.0.0.1", host->udpPort()));
    ASSERT_TRUE(Eventually([&] { return logCount("UDPMS_SRV_SENDHOST...\n") == 1; }));
    ASSERT_TRUE(Eventually([&] { return logCount("[W] UDPMS_SRV_SENDHOST from") == 1; }));
    // The package was well formed; it is refused because raw is not the master server that was
    // asked.
    EXPECT_EQ(finder->queryHosts_get(), "");

    // The master answers with a host name that is no number: ignored too.
    const Bytes named = MasterHost("localhost", host->udpPort());
    // The payload goes in without Datagram(), unlike in sendRaw, and without an address: the one
    // datagram master has received is the finder's request.
    master.udp_respond(named.data(), static_cast<int32_t>(named.size()));
    ASSERT_TRUE(Eventually([&] { return logCount("[W] UDPMS_SRV_SENDHOST from") == 2; }));

    const Bytes reply = MasterHost("127.0.0.1", host->udpPort());
    master.udp_respond(reply.data(), static_cast<int32_t>(reply.size()));
    // No querySessions_start is called here: the finder queries an accepted host by itself, and
    // the host's answer fills the list.
    ASSERT_TRUE(Eventually([&] { return finder->querySessions_getCount() == 1; }));
    EXPECT_EQ(finder->queryHosts_get(), at(host->udpPort()) + ",");
    finder->queryHosts_clear();
    EXPECT_EQ(finder->queryHosts_get(), "");
}

TEST_F(DatagramTest, BroadcastQueryWithoutAPortFailsClearly)
{
    // A null target asks for a broadcast, which needs a configured port.
    EXPECT_FALSE(finder->querySessions_start(nullptr, kSessionVersionTag));
    EXPECT_STREQ(finder->get(),
                 "CCSSession::querySessions_start: no UDP port configured for a broadcast query (portUdp)...");
    CCSSession idle(0);
    // The target is complete, so the missing listener is the reason for this failure.
    EXPECT_FALSE(idle.querySessions_start("127.0.0.1:1", kSessionVersionTag));
    EXPECT_STREQ(idle.get(),
                 "CCSSession::querySessions_start: CCSSession::querySessions_start: udpListener not started...");
    EXPECT_FALSE(idle.queryHosts_start(kSessionVersionTag, ""));
}

} // namespace

// Send buffers: package framing, the 64-byte cut, whole messages only, counters and the network log.
#include "net/Multiplayer.h"
#include "net/NetMsgCatalogue.h"
#include "net/PlayerTable.h"
#include "net/Session.h"
#include "objects/store/ObjectStore.h"
#include "services/LocalParty.h"
#include "kmgen_lib/NetServices.h"

#include "NetTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace nettest;

namespace {

// Catches finished packages instead of sending them. The queued buffer, the immediate buffer and
// the counters are global, so they are emptied for each test; otherwise bytes left by one would
// appear in the next.
class SendBufferTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        shell.install();
        net_setTransport(&transport);
        net_resetPackage();
        net_resetImmPackage();
        net_resetStatistics();
    }
    void TearDown() override
    {
        net_resetPackage();
        net_resetImmPackage();
        net_setTransport(nullptr);
        TestShell::uninstall();
    }

    // A copy of the bytes still waiting in the queued buffer. The immediate buffer is not part of
    // it.
    static Bytes Held() { return Bytes(net_packageBytes().begin(), net_packageBytes().end()); }

    TestShell shell;
    CaptureTransport transport;
};

TEST_F(SendBufferTest, QueuedMessageWaitsForTheFrameAndGetsItsTick)
{
    // A message is written as its id followed by its payload values. The first write also opens
    // the package, with tick -1 standing in until SendPackage puts the current tick there.
    EXPECT_EQ(net_writeShort(58), 0);
    EXPECT_EQ(net_writeShort(12), 0);
    EXPECT_EQ(Held(), PackageBuilder().begin(-1).i16(58).i16(12).bytes);
    EXPECT_TRUE(transport.packages.empty());

    shell.tick = 777;
    SendPackage(-1);
    ASSERT_EQ(transport.packages.size(), 1u);
    EXPECT_EQ(transport.packages[0], HitPackage(777, 12));
    EXPECT_EQ(net_packagesSent(), 1);
    // The begin takes 6 bytes, the message 4 and the end 2.
    EXPECT_EQ(net_bytesSent(), 12);
    EXPECT_TRUE(Held().empty());

    // The next value opens a fresh package.
    net_writeShort(58);
    net_writeShort(13);
    EXPECT_EQ(Held(), PackageBuilder().begin(-1).i16(58).i16(13).bytes);
}

TEST_F(SendBufferTest, EmptyBuffersSendNothingAndCountNothing)
{
    SendPackage(-1);
    EXPECT_EQ(SendImmediatePackage(), 0);
    EXPECT_TRUE(transport.packages.empty());
    EXPECT_EQ(net_bytesSent(), 0);
    EXPECT_EQ(net_packagesSent(), 0);
}

TEST_F(SendBufferTest, PackageIsCutAtTheMessageDuringWhichItReached64Bytes)
{
    // 502 carries two floats: 10 bytes per message, so the sixth one takes the package from 56 to 66.
    for (int i = 0; i < 5; ++i) {
        // Five messages make 6 + 5 * 10 = 56 bytes, still below 64, so nothing leaves yet.
        net_writeShort(502);
        net_writeFloat(1.0f * static_cast<float>(i));
        net_writeFloat(2.0f);
    }
    EXPECT_TRUE(transport.packages.empty());
    net_writeShort(502);
    net_writeFloat(5.0f);
    // The id and first float bring the package to 62 bytes. The second float passes 64 and also
    // completes the message, so the cut comes there.
    EXPECT_TRUE(transport.packages.empty()) << "not in the middle of a message";
    net_writeFloat(6.0f);
    ASSERT_EQ(transport.packages.size(), 1u);
    EXPECT_EQ(transport.packages[0].size(), 6u + 6 * 10 + 2);
    // The result is the offset just behind the end id, here the whole package of 66 + 2 bytes.
    EXPECT_EQ(net_findPackageEnd(static_cast<int32_t>(transport.packages[0].size()), transport.packages[0].data()),
              68);

    // One large message alone makes a package longer than 64 bytes.
    char names[512] = "level.lvl";
    net_writeShort(9);
    net_writeData(512, names);
    ASSERT_EQ(transport.packages.size(), 2u);
    EXPECT_EQ(transport.packages[1].size(), 6u + 514 + 2);
}

TEST_F(SendBufferTest, ImmediatePackagesCarryTickZeroAndCountOnlyBytes)
{
    // A tick other than zero, so the zero found in the package cannot have come from the clock.
    shell.tick = 4000;
    net_writeImmShort(8);
    net_writeImmShort(3);
    EXPECT_EQ(SendImmediatePackage(), 0);
    ASSERT_EQ(transport.packages.size(), 1u);
    EXPECT_EQ(transport.packages[0], PackageBuilder().begin(0).i16(8).i16(3).end().bytes);
    EXPECT_EQ(net_bytesSent(), 12);
    EXPECT_EQ(net_packagesSent(), 0);
    // The queued buffer is untouched by the immediate one.
    EXPECT_TRUE(Held().empty());
}

TEST_F(SendBufferTest, MessageThatDoesNotFitSendsThePackageFirstAndOpensTheNext)
{
    net_writeShort(58);
    net_writeShort(1);
    // 17 with L = 16366 needs 16374 bytes: with the 10 held bytes and the closing 31 it passes 16384.
    const int16_t textLength = 16366;
    // The length of a text message varies, so it must be announced before the id is written; only
    // then can the writer decide whether the whole message fits. The 8 covers the id, both player
    // numbers and the length field.
    net_setMsgLength(static_cast<int16_t>(8 + textLength));
    EXPECT_EQ(net_writeShort(17), 0);
    ASSERT_EQ(transport.packages.size(), 1u);
    // The held message leaves alone as soon as the id of the large one is written, before any of
    // its payload.
    EXPECT_EQ(transport.packages[0], HitPackage(0, 1));
    net_writeShort(-1);
    net_writeShort(-1);
    net_writeShort(textLength);
    Bytes text(static_cast<size_t>(textLength), 'a');
    text.back() = 0;
    EXPECT_EQ(net_writeData(textLength, text.data()), 0);
    SendPackage(-1);
    ASSERT_EQ(transport.packages.size(), 2u);
    const Bytes& big = transport.packages[1];
    // 6 + 8 + 16366 + 2 = 16382 bytes, just within the limit of 16384 once the package is its own.
    EXPECT_EQ(big.size(), 6u + 8 + textLength + 2);
    EXPECT_EQ(net_findPackageEnd(static_cast<int32_t>(big.size()), big.data()), static_cast<int32_t>(big.size()));
}

TEST_F(SendBufferTest, MessageLargerThanAPackageIsRefusedWhole)
{
    const int16_t textLength = 16372; // 8 + L + the frame's 8 bytes pass 16384
    net_setMsgLength(static_cast<int16_t>(8 + textLength));
    // 8 + 16372 + 8 = 16388 bytes cannot fit even an empty package. The refusal holds for the rest
    // of the message: each later write of its payload also returns -1 and stores nothing.
    EXPECT_EQ(net_writeShort(17), -1);
    EXPECT_EQ(net_writeShort(-1), -1);
    EXPECT_EQ(net_writeShort(-1), -1);
    EXPECT_EQ(net_writeShort(textLength), -1);
    Bytes text(static_cast<size_t>(textLength), 'b');
    EXPECT_EQ(net_writeData(textLength, text.data()), -1);
    EXPECT_TRUE(Held().empty());
    EXPECT_NE(shell.gameLog.find("[E] net_writeShort: message 17 of 16380 bytes does not fit a package"),
              std::string::npos);
    // The writer is in step again for the next message.
    net_writeShort(58);
    net_writeShort(4);
    SendPackage(-1);
    ASSERT_EQ(transport.packages.size(), 1u);
    EXPECT_EQ(transport.packages[0], HitPackage(0, 4));
}

TEST_F(SendBufferTest, FailedSendIsLoggedAndTheBufferEmptied)
{
    transport.fail = true;
    net_writeShort(58);
    net_writeShort(1);
    SendPackage(-1);
    EXPECT_EQ(shell.gameLog, "[E] css_send failed: socket gone");
    // The bytes are dropped after a failed send and not kept for another try.
    EXPECT_TRUE(Held().empty());
    net_setTransport(nullptr);
    net_writeImmShort(8);
    net_writeImmShort(1);
    SendImmediatePackage();
    // The log accumulates, so the first line is still in front. Without a transport there is no
    // error text to append.
    EXPECT_EQ(shell.gameLog, "[E] css_send failed: socket gone[E] css_send failed: ");
}

TEST_F(SendBufferTest, LargeImmediatePackageIsReportedAndStillSent)
{
    Bytes text(8100, 'x');
    text.back() = 0;
    net_setImmMsgLength(static_cast<int16_t>(8 + text.size()));
    net_writeImmShort(17);
    net_writeImmShort(0);
    net_writeImmShort(-1);
    net_writeImmShort(static_cast<int16_t>(text.size()));
    net_writeImmData(static_cast<int32_t>(text.size()), text.data());
    EXPECT_EQ(shell.assertions, 1);
    // No SendImmediatePackage is called here; completing a message of this size sends the package
    // by itself, whereas small immediate messages gather until the call.
    ASSERT_EQ(transport.packages.size(), 1u);
    EXPECT_EQ(transport.packages[0].size(), 6u + 8 + 8100 + 2);
}

TEST_F(SendBufferTest, PlayerInfoCarriesTheTableFieldByField)
{
    // The player table is global, so it is cleared before and after the test.
    for (PlayerRecord& p : gPlayers)
        p = PlayerRecord{};
    gPlayers[1].sParty = 3;
    std::strcpy(gPlayers[1].strName, "Bob");
    gPlayers[1].lSocket = 2;
    gPlayers[1].bUsed = 1;
    gPlayers[1].bReady = 1;
    gPlayers[1].rcView[3] = 0x01020304;
    gPlayers[1].lInputModeTime = -2;
    SendPlayerInfo();
    ASSERT_EQ(transport.packages.size(), 1u);
    const Bytes& p = transport.packages[0];
    // The payload is eight records of 72 bytes, 576 in all, between the begin with the message id
    // and the end.
    ASSERT_EQ(p.size(), 6u + 2 + 576 + 2);
    // Skips 6 bytes of begin, 2 of message id and the 72 bytes of record 0, to reach player 1.
    const uint8_t* record = p.data() + 8 + 72;
    EXPECT_EQ(km::bytes::getI16(record), 3);
    EXPECT_STREQ(reinterpret_cast<const char*>(record + 2), "Bob");
    EXPECT_EQ(km::bytes::getI32(record + 36), 2);
    EXPECT_EQ(record[40], 1);
    EXPECT_EQ(record[43], 1);
    // Bytes 46 and 47 are the padding behind the six flag bytes and are expected to be zero.
    EXPECT_EQ(record[46], 0);
    EXPECT_EQ(record[47], 0);
    // rcView starts at 48, so its fourth value is at 48 + 3 * 4 = 60.
    EXPECT_EQ(km::bytes::getI32(record + 60), 0x01020304);
    EXPECT_EQ(km::bytes::getI32(record + 68), -2);
    for (PlayerRecord& r : gPlayers)
        r = PlayerRecord{};
}

TEST_F(SendBufferTest, NetworkLogOfAShortExchange)
{
    shell.netLogOn = true;
    shell.tick = 120;
    net_writeShort(51); // add object
    net_writeShort(7);
    net_writeLong(66001);
    net_writeShort(40);
    net_writeShort(2);
    net_writeShort(320);
    net_writeShort(-16);
    // The last value of the message is not printed in its log line, though its 2 bytes count in
    // the 36.
    net_writeShort(1);
    net_writeShort(102); // lock object
    net_writeShort(7);
    net_writeShort(1);
    net_writeShort(6); // log mark
    // An id without a readable name and without payload: the log shows it in hexadecimal, 21 as
    // 0x0015, and goes on with the next message.
    net_writeShort(21);
    SendPackage(-1);
    net_writeImmShort(173); // set path position
    net_writeImmShort(7);
    net_writeImmFloat(2.5f);
    // The index that follows becomes part of the logged name, so 3 and -9 read "sCnt3 = -9".
    net_writeImmShort(514);
    net_writeImmShort(3);
    net_writeImmShort(-9);
    net_writeImmShort(513);
    net_writeImmShort(44);
    SendImmediatePackage();

    const std::string expected = "\n[SEND 36 b.] @ ct:120\n"
                                 "s   NETMSG_PACKAGEBEGIN                 \n"
                                 "s   NETMSG_ADDOBJECT                    7 UID:66001 40 2 320 -16\n"
                                 "s   NETMSG_LOCKOBJECT                   <7> Player:1\n"
                                 "s   >>>>>>>><<<<<<<<\n>>> LOG MARK <<<\n>>>>>>>><<<<<<<<\n"
                                 "s   0x0015 (unknown)\n"
                                 "s   NETMSG_PACKAGEEND                   \n"
                                 "\n[SEND IMM. 26 b.] @ ct:120\n"
                                 "s   NETMSG_PACKAGEBEGIN                 \n"
                                 "s   NETMSG_SETPATHPOS  o:7 2.500000\n"
                                 "s   NETMSG_SETSCNT sCnt3 = -9\n"
                                 "s   NETMSG_SETOBJHEIGHTWANTED\t\t\t44\n"
                                 "s   NETMSG_PACKAGEEND                   \n";
    EXPECT_EQ(shell.netLog, expected);
}

TEST_F(SendBufferTest, CutIsLoggedWithThePackageLength)
{
    shell.netLogOn = true;
    char names[256] = {};
    net_writeShort(11);
    net_writeData(256, names);
    // 6 + 2 + 256 = 264, the length before the 2-byte end is added. Searching backwards from
    // position 0 tests that the log starts with this text.
    EXPECT_EQ(shell.netLog.rfind("\nlPackageLen: 264", 0), 0u) << shell.netLog;
}

TEST(PackageWalk, FindsEndAndOpenBegin)
{
    const Bytes end = PackageBuilder().end().bytes;
    EXPECT_EQ(net_findPackageEnd(2, end.data()), 2);
    const Bytes noEnd = PackageBuilder().begin(5).i16(58).i16(1).bytes;
    // Zero means that no end was found, so the bytes are not yet a whole package.
    EXPECT_EQ(net_findPackageEnd(static_cast<int32_t>(noEnd.size()), noEnd.data()), 0);
    // An id outside the catalogue has no payload: the walk steps over its id alone.
    const Bytes unknown = PackageBuilder().begin(5).i16(0x0999).i16(58).i16(1).end().bytes;
    // 6 for the begin, 2 for the unknown id, 4 for the known message and 2 for the end.
    EXPECT_EQ(net_findPackageEnd(static_cast<int32_t>(unknown.size()), unknown.data()), 14);

    const Bytes stamped = PackageBuilder().begin(7).end().begin(-1).i16(58).i16(1).bytes;
    // The first package has its tick and takes 8 bytes. The search passes over it and gives the
    // offset of the begin that still carries -1; without one it gives -1.
    EXPECT_EQ(net_findPackageBegin(stamped.data(), static_cast<int32_t>(stamped.size())), 8);
    EXPECT_EQ(net_findPackageBegin(end.data(), 2), -1);
}

} // namespace

namespace {

TEST_F(SendBufferTest, InstalledServicesWriteIntoTheQueuedPackage)
{
    bool network = false;
    // The function is asked again at each call, so the change of the variable below is seen
    // without installing anew.
    net_installServices([&network] { return network; });
    EXPECT_FALSE(km::NetworkGameFlag());
    network = true;
    EXPECT_TRUE(km::NetworkGameFlag());
    km::net_writeShort(58);
    km::net_writeShort(9);
    EXPECT_EQ(Held(), PackageBuilder().begin(-1).i16(58).i16(9).bytes);

    for (PlayerRecord& p : gPlayers)
        p = PlayerRecord{};
    gPlayers[2].bUsed = 1;
    // Being in use is not enough; a player counts as active once the ready flag is set as well.
    EXPECT_FALSE(km::GetNetServices()->isPlayerActive(2));
    gPlayers[2].bReady = 1;
    EXPECT_TRUE(km::GetNetServices()->isPlayerActive(2));
    // Number 8 is one past the last record and is answered with false.
    EXPECT_FALSE(km::GetNetServices()->isPlayerActive(8));
    gPlayers[2] = PlayerRecord{};
    // The installed function refers to a local variable, so the services must be removed before
    // the test ends.
    km::SetNetServices(nullptr);
}

// The object model decides who records messages through the installed services: the session's
// roles and the local player's party; in single player neither role, and the player plays the
// party the level started for.
TEST_F(SendBufferTest, InstalledServicesAnswerTheSessionRolesAndLocalParty)
{
    net_installServices([] { return true; });
    const km::NetServices* s = km::GetNetServices();
    struct Case
    {
        bool host, client;
        int16_t player;
    } cases[] = {{false, false, -1}, {true, false, 0}, {false, true, 3}};
    for (const Case& c : cases) {
        gIsHost = c.host;
        gIsClient = c.client;
        sThisPlayer = c.player;
        // The party is set to differ from the player number, 4 for player 0 and 7 for player 3, so
        // returning one for the other would show.
        if (c.player >= 0)
            gPlayers[c.player].sParty = static_cast<int16_t>(c.player + 4);
        EXPECT_EQ(s->isHost(), c.host);
        EXPECT_EQ(s->isClient(), c.client);
        EXPECT_EQ(s->localParty(), c.player >= 0 ? c.player + 4 : 0);
        EXPECT_EQ(km::ObjIsHost(), c.host);
        EXPECT_EQ(km::ObjIsClient(), c.client);
        // With neither role the object model does not use the service's answer of 0 but the party
        // the level started for.
        EXPECT_EQ(km::ObjLocalParty(), c.host || c.client ? s->localParty() : g_sLocalStartParty);
    }
    gIsHost = gIsClient = false;
    sThisPlayer = -1;
    for (PlayerRecord& p : gPlayers)
        p = PlayerRecord{};
    km::SetNetServices(nullptr);
}

} // namespace

// The session's level on the wire: a client in the lobby loads the level the host names and
// answers with its player record; a level it does not list, or one named while a level runs,
// changes nothing; the host refuses a client's choice and answers a request with its own level.
#include "units/LevelReceivers.h"

#include "map/Level.h"
#include "map/LevelObjects.h"
#include "net/Multiplayer.h"
#include "net/NetExecute.h"
#include "net/PlayerTable.h"
#include "net/Session.h"
#include "objects/PlacedObjects.h"
#include "platform/ProfileFile.h"
#include "services/NetMsgIds.h"
#include "services/PartyRecord.h"
#include "services/ShellState.h"

#include "support/ByteBuilder.h"
#include "support/ClientWorld.h"
#include "support/LevelFixture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace km;

namespace {

using Package = unittest::ClientPackage;

// The packages the machine sends, as they leave it.
struct ByteCapture : NetTransport
{
    std::vector<uint8_t> bytes;
    // Packages are appended end to end, so the buffer holds everything sent since the fixture was
    // set up. Returning true reports each send as successful.
    bool send(const uint8_t* data, int32_t length) override
    {
        bytes.insert(bytes.end(), data, data + length);
        return true;
    }
    const char* lastError() const override { return ""; }
};

class LevelReceivers : public unittest::ClientWorld
{
protected:
    void SetUp() override
    {
        ClientWorld::SetUp();
        testsupport::LevelFixture fixture(dir.path());
        // Each level places one unit of a different party. The party number found after loading
        // therefore tells which of the two levels was loaded.
        for (auto [id, party] : {std::pair{"arena", int16_t{3}}, std::pair{"canyon", int16_t{5}}}) {
            testsupport::FixtureLevel level;
            level.id = id;
            level.placements = {testsupport::FixturePlacement(objtest::ROW_UNIT, party, 100, 100, 1)};
            ASSERT_TRUE(fixture.writeLevel(level));
        }
        // The list is built from the relative path "Levels\\", so the temporary folder has to be
        // the current one before BuildLevelList runs.
        folder = std::make_unique<testsupport::CurrentFolderScope>(dir.path());
        ClearLevelList();
        gLevelCount = 0;
        BuildLevelList("Levels\\", gLevelCount);
        // Messages name a level by its index in the sorted list: arena becomes 0 and canyon 1.
        // Without the sort the indexes would depend on the order in which the folder is read.
        SortLevelList(gLevelCount);
        ASSERT_EQ(gLevelCount, 2);
        InstallPlacedObjects();
        sThisPlayer = 2;
        gPlayers[2].bUsed = 1;
        net.beClient();
        net_resetImmPackage();
        net_setTransport(&sent);
    }
    void TearDown() override
    {
        // The transport points at the member sent, so it is detached before anything else is taken
        // down.
        net_setTransport(nullptr);
        net_resetImmPackage();
        gIsHost = false;
        ClearLevelObjects(&gOpsTable);
        ClearLevelList();
        gLevelCount = 0;
        g_strLevelName.clear();
        gPlayers[2] = PlayerRecord{};
        sThisPlayer = 0;
        // The scope is ended by hand while dir still exists, so the working folder is not tied to
        // the temporary one when that goes.
        folder.reset();
        ClientWorld::TearDown();
    }
    std::string settings() const { return dir.path() + "/Tarvok.ini"; }

    // The first message of the first package sent: its id and the two bytes after it.
    std::vector<int32_t> firstSent() const
    {
        // The last value read takes bytes 10 and 11, so anything shorter than 12 bytes yields an
        // empty result, which callers can tell from a real message.
        if (sent.bytes.size() < 12)
            return {};
        // Joins two bytes with the low one first: 1 followed by 0 reads as 1. The message begins
        // at offset 6, behind the head of the package.
        const auto at = [this](size_t i) { return sent.bytes[i] | sent.bytes[i + 1] << 8; };
        return {at(6), at(8), at(10)};
    }

    ByteCapture sent;
    testsupport::TempDir dir;
    std::unique_ptr<testsupport::CurrentFolderScope> folder;
};

TEST_F(LevelReceivers, AClientInTheLobbyLoadsTheNamedLevelAndAnswersWithItsRecord)
{
    Run(Package().i16(NETMSG_SETLEVEL).i32(1).done());
    ASSERT_EQ(gOpsTable.sCount, 1) << netLog;
    EXPECT_EQ(gOpsTable.records[0].sParty, 5) << "canyon, the second of the sorted list";
    EXPECT_TRUE(g_Parties[5].bInUse);
    EXPECT_FALSE(g_Parties[3].bInUse);
    // The choice is also written to the settings as text, where the host test shows
    // CurrentLevelIndex looking for it.
    EXPECT_EQ(platform::ProfileReadString(settings(), "MultiplayerLevels", "CurrLevel", ""), "1");
    const std::vector<int32_t> answer = firstSent();
    ASSERT_FALSE(answer.empty());
    EXPECT_EQ(answer[0], NETMSG_SENDSINGLEPLAYER);
    EXPECT_EQ(answer[1], 2) << "the client's own player";
}

TEST_F(LevelReceivers, ALevelTheClientDoesNotListOrOneNamedDuringTheGameChangesNothing)
{
    struct Case
    {
        const char* what;
        int32_t index;
        const char* running;
        const char* logged;
    };
    // The third row names index 0, which is listed, so only the running level can be the reason
    // for ignoring it.
    const Case cases[] = {
        {"index 2 of two levels", 2, "", "level 2"},
        {"index -1", -1, "", "level -1"},
        {"a level while one runs", 0, "canyon", "while a level runs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        netLog.clear();
        // A level counts as running while this name is not empty, so the first two rows stay in
        // the lobby.
        g_strLevelName = c.running;
        Run(Package().i16(NETMSG_SETLEVEL).i32(c.index).done());
        EXPECT_EQ(gOpsTable.sCount, 0);
        EXPECT_TRUE(sent.bytes.empty());
        // The fallback "none" comes back only if the key was never written, which shows that the
        // settings were left alone as well.
        EXPECT_EQ(platform::ProfileReadString(settings(), "MultiplayerLevels", "CurrLevel", "none"), "none");
        EXPECT_NE(netLog.find(c.logged), std::string::npos) << netLog;
    }
}

// The host: a client's choice is refused and changes nothing; a request is answered with the
// level the settings keep, and with nothing while they keep none that is listed.
TEST_F(LevelReceivers, TheHostRefusesAClientsChoiceAndAnswersARequestWithItsLevel)
{
    // SetUp made this machine a client, so the flags and the network double are both switched to
    // the host's role before any message arrives.
    gIsClient = false;
    gIsHost = true;
    net.beHost();
    // Messages are handed in below as coming from socket 11. This entry ties that socket to player
    // 2, the number the refusal in the log must show.
    gPlayers[2].lSocket = 11;
    std::string gameLog;
    NetShellHooks shell;
    shell.netLogOn = [] { return true; };
    shell.netLog = [this](const char* text) { netLog += text; };
    shell.gameLog = [&gameLog](const char* text) { gameLog += text; };
    SetNetShellHooks(shell);
    const auto send = [](Package p) {
        const std::vector<uint8_t> bytes = p.done();
        ASSERT_EQ(net_process(bytes.data(), static_cast<int32_t>(bytes.size()), 11), 1);
    };

    send(std::move(Package().i16(NETMSG_SETLEVEL).i32(0)));
    EXPECT_EQ(gOpsTable.sCount, 0);
    EXPECT_TRUE(sent.bytes.empty());
    EXPECT_NE(gameLog.find("[E] NETMSG_SETLEVEL: level 0 from player 2 refused"), std::string::npos) << gameLog;

    send(std::move(Package().i16(NETMSG_REQUESTLEVEL)));
    EXPECT_TRUE(sent.bytes.empty()) << "no level chosen";
    // Three kinds of unusable setting: a number past the two listed levels, text that is no
    // number, and a negative number. All of them must read as -1, the same as no choice.
    for (const char* kept : {"7", "x", "-3"}) {
        ASSERT_TRUE(platform::ProfileWriteString(settings(), "MultiplayerLevels", "CurrLevel", kept));
        EXPECT_EQ(CurrentLevelIndex(), -1) << kept;
    }
    ASSERT_TRUE(platform::ProfileWriteString(settings(), "MultiplayerLevels", "CurrLevel", "1"));
    send(std::move(Package().i16(NETMSG_REQUESTLEVEL)));
    // The level index travels as 32 bits, low half first, so index 1 appears as the two 16-bit
    // values 1 and 0. Nothing was sent earlier in this test, so the first package is the answer.
    EXPECT_EQ(firstSent(), (std::vector<int32_t>{NETMSG_SETLEVEL, 1, 0}));
}

} // namespace

// Hostile clients on loopback: the real host with two raw clients. A request in another player's
// name, for another party, or naming an object number no object can have drops that client alone,
// while the other client plays on; a request naming another party's unit is refused and leaves
// the unit as it was.
#include "units/HostRequests.h"
#include "units/WorldReceivers.h"

#include "control/Selection.h"
#include "net/Multiplayer.h"
#include "net/NetExecute.h"
#include "net/NetTestSupport.h"
#include "net/PlayerTable.h"
#include "net/Session.h"
#include "net/Socket.h"
#include "objects/commands/CmdGroups.h"
#include "objects/commands/CmdList.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectStore.h"
#include "platform/Clock.h"
#include "platform/Sockets.h"
#include "services/GameClock.h"
#include "services/NetMsgIds.h"
#include "services/PartyRecord.h"
#include "support/ObjectWorld.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace km;
using nettest::Bytes;
using nettest::PackageBuilder;

namespace {

// The budget belongs to one pumpUntil call and starts anew with the next, so a test with several
// waits may run longer than ten seconds before it fails.
constexpr uint32_t kDeadlineMs = 10000;
// SetUp writes this number into the complex row and lets the request hook answer to it; both ends
// have to use the same number, or the container has no routine to ask.
constexpr int32_t kTakesUnitsHandler = 95;

// Stands in for a container's request routine: code 7 is answered with the number 1, any other
// code with no result. With it, a refusal to let a unit enter cannot come from the container
// itself.
RequestResult TakesUnits(_OBJECT*, _OBJECT*, int32_t code, intptr_t)
{
    return code == 7 ? RequestResult::number(1) : RequestResult::none();
}

// A client that only sends: the host's answers are read and dropped so no queue fills.
struct RawClient
{
    CSocket socket;

    bool connect(int32_t port) { return socket.connect("127.0.0.1", port, -1); }
    // The callback accepts a frame without looking at it. pumpUntil calls this in each round for
    // the clients whose socket is still open.
    void read()
    {
        socket.receiveFrames([](int32_t, const uint8_t*, int32_t) { return true; }, 1 << 20);
    }
    // Wraps the messages in one package and puts a three-byte head before it: 0x12, then the
    // package length, low byte first. A package of 300 bytes gets 0x2C, 0x01. The length has only
    // 16 bits, so a package must stay below 65536 bytes. The send result is not looked at; a lost
    // package shows as a pumpUntil that runs into its deadline.
    void send(const PackageBuilder& messages)
    {
        const Bytes package = PackageBuilder().begin(0).raw(messages.bytes).end().bytes;
        Bytes frame{0x12, static_cast<uint8_t>(package.size()), static_cast<uint8_t>(package.size() >> 8)};
        frame.insert(frame.end(), package.begin(), package.end());
        int error = 0;
        platform::SocketSend(socket.nativeHandle(), frame.data(), frame.size(), error);
    }
};

// Runs the host and both clients in one thread: a client's send only puts bytes on its socket, and
// the host acts on them when pumpUntil runs its frames. Connection, player and party share one
// number, 1 for the first client and 2 for the second, and the expected log lines are written with
// these numbers.
class HostileClient : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        // A complex takes every unit that asks to enter it (boarding and entering ask it first).
        extraCells[objtest::ROW_COMPLEX] = {{362, ItemDbValue::Int(kTakesUnitsHandler)}};
        ObjectWorld::SetUp();
        // Only the test's own handler number gets a routine; any other number gets null.
        GetObjectHooks().types.requestRoutineOfHandler = [](int32_t n) -> RequestRoutine {
            return n == kTakesUnitsHandler ? &TakesUnits : nullptr;
        };
        // The first test calls SetUp again for each case on the same fixture. An entry left from
        // the case before would end the next wait for a drop at once.
        lost.clear();
        net.beHost();
        shell.install();
        shell.dedicated = true;
        // The refusal tests search shell.netLog for their lines, so the log has to be on.
        shell.netLogOn = true;
        SessionHooks hooks;
        // Records the player number whose connection was lost. The hook holds a pointer to this
        // fixture, which is why TearDown replaces the hooks.
        hooks.connectionLostTo = [this](int16_t player) { lost.push_back(player); };
        SetSessionHooks(hooks);
        ResetSelection();
        InstallSelection();
        css_leaveSession();
        // No fixed port is asked for; the clients take the port from the session once it is
        // hosted.
        gPortSession = 0;
        gPortUdp = 0;
        ASSERT_TRUE(css_hostSession(0, "demo", 4));
        InstallWorldReceivers();
        InstallHostRequests();
        // The clients connect one after the other, and the second starts only when the host knows
        // the first as its player. Connecting both at once would leave open which of them becomes
        // player 1.
        for (int i = 0; i < 2; ++i) {
            clients.push_back(std::make_unique<RawClient>());
            ASSERT_TRUE(clients.back()->connect(css_getSession(0)->getPort()));
            const int16_t player = static_cast<int16_t>(i + 1);
            ASSERT_TRUE(pumpUntil([&] { return css_playerOfConnection(player) == player; }));
            gPlayers[player].sParty = player;
            g_Parties[player].bInUse = true;
        }
        mine = NewMain(1, objtest::ROW_UNIT, 1000.0f, 1000.0f);
        theirs = NewMain(2, objtest::ROW_UNIT, 1200.0f, 1000.0f);
        // -1 means locked by no player, so a lock cannot be the reason why a request has no
        // effect.
        mine->sLockParty = theirs->sLockParty = -1;
    }
    void TearDown() override
    {
        // The session ends while its hooks are still in place; the client sockets, the receivers
        // and the hooks go after it.
        css_leaveSession();
        // SetUp appends its clients. Without this, a second SetUp would leave the old pair at
        // indexes 0 and 1, where first() and second() look.
        clients.clear();
        net_clearHandlers();
        net_setPackageProcessor(nullptr);
        net_setTransport(nullptr);
        SetSessionHooks(SessionHooks{});
        nettest::TestShell::uninstall();
        ResetSelection();
        for (int16_t player : {1, 2})
            g_Parties[player].bInUse = false;
        ObjectWorld::TearDown();
    }
    // Host frames until the condition holds; false at the deadline.
    template <class Fn> bool pumpUntil(Fn done)
    {
        const uint32_t start = platform::MonotonicMs();
        for (;;) {
            // One round: take in all that the session has waiting, execute the received packages,
            // then send out what the host answered. Only after that do the clients read, so they
            // drain the answers of the same round.
            while (css_poll()) {
            }
            net_processIncoming(false);
            SendImmediatePackage();
            SendPackage(-1);
            for (auto& c : clients)
                if (c->socket.isOpen())
                    c->read();
            // Tested after a full round and before the clock, so a condition met in the last round
            // still counts as success.
            if (done())
                return true;
            if (platform::MonotonicMs() - start > kDeadlineMs)
                return false;
            // The list is built anew in each round, because a dropped client's socket may have
            // closed since the last one.
            std::vector<CSocket*> sockets{css_getSession(0)->tcpSocket()};
            for (auto& c : clients)
                if (c->socket.isOpen())
                    sockets.push_back(&c->socket);
            // Sleeps until one of the sockets has data, but only briefly, so that the condition
            // and the deadline are looked at again even when nothing arrives.
            CSocket::waitReadable(sockets, 5);
        }
    }
    RawClient& first() { return *clients[0]; }
    RawClient& second() { return *clients[1]; }
    // Appends the object's number and uid, the pair by which requests name an object; the uid lets
    // the host tell a stale name from a current one. Returns the same builder, so calls can be
    // chained or nested.
    static PackageBuilder& Named(PackageBuilder& p, const _OBJECT* obj)
    {
        return p.i16(obj->sObjNr).i32(static_cast<int32_t>(obj->uid));
    }

    nettest::TestShell shell;
    std::vector<std::unique_ptr<RawClient>> clients;
    std::vector<int16_t> lost;
    _OBJECT* mine = nullptr;
    _OBJECT* theirs = nullptr;
};

// Client 1 sends one bad message per case. The test waits for the drop, checks its log line and
// that player 2's state is untouched, then lets client 2 make a request of its own.
TEST_F(HostileClient, AClientActingForAnotherPlayerOrPartyIsDroppedAloneAndTheOtherPlaysOn)
{
    struct Case
    {
        const char* what;
        PackageBuilder message;
        // The text expected right after "[E] connection 1 dropped: " in the game log. The wording
        // depends on the message: some lines say "names player 2, sent by player 1", others "party
        // 2 of player 1".
        const char* line;
    };
    // Object numbers are tried on both sides of the range: 9000 and 8192 above it, -1, -3, -5 and
    // -7 below it.
    const std::vector<Case> cases = {
        {"a move for player 2", PackageBuilder().i16(NETMSG_ITIF_NEWDESTINATION).i16(2).i32(0).i16(500).i16(500),
         "NETMSG_ITIF_NEWDESTINATION names player 2, sent by player 1"},
        {"a deselection for player 2", PackageBuilder().i16(NETMSG_ITIF_DESELECT).i16(2),
         "NETMSG_ITIF_DESELECT names player 2, sent by player 1"},
        {"a race for party 2", PackageBuilder().i16(NETMSG_SETPARTYRACE).i16(2).i16(1),
         "NETMSG_SETPARTYRACE: party 2 of player 1"},
        {"a view of player 2", PackageBuilder().i16(NETMSG_CLIENTTELLVIEWPORT).i16(2).i16(0).i16(0).i16(9).i16(9),
         "NETMSG_CLIENTTELLVIEWPORT: player 2 of player 1"},
        {"a view of player 12", PackageBuilder().i16(NETMSG_CLIENTTELLVIEWPORT).i16(12).i16(0).i16(0).i16(9).i16(9),
         "NETMSG_CLIENTTELLVIEWPORT: player 12 of player 1"},
        {"a pause for player 2", PackageBuilder().i16(NETMSG_PAUSEGAME).i16(2).i16(1).i32(0),
         "NETMSG_PAUSEGAME names player 2, sent by player 1"},
        {"the menu of player 2", PackageBuilder().i16(NETMSG_SETINMENU).i16(2).i16(1),
         "NETMSG_SETINMENU names player 2, sent by player 1"},
        {"an object placed for party 2",
         PackageBuilder().i16(NETMSG_ADDOBJECT).i16(0).i32(0).i16(objtest::ROW_UNIT).i16(2).i16(300).i16(300).i16(1),
         "NETMSG_ADDOBJECT: party 2 of player 1"},
        {"a ground target for object 9000",
         PackageBuilder().i16(NETMSG_SETGROUNDTARGET).i16(9000).i32(1).i16(0).i16(0).i16(10),
         "NETMSG_SETGROUNDTARGET names object 9000, sent by player 1"},
        {"a pre-selection of object -5", PackageBuilder().i16(NETMSG_CLIENTPRESELECT).i16(1).i16(1).i16(-5).i32(1),
         "NETMSG_CLIENTPRESELECT names object -5, sent by player 1"},
        {"a silo rocket for party 2", PackageBuilder().i16(NETMSG_BUYSILOROCKET).i16(2),
         "NETMSG_BUYSILOROCKET names party 2, sent by player 1"},
        {"an upgrade of object 9000",
         PackageBuilder().i16(NETMSG_UPGRADEUPGRADESLOT).i16(9000).i32(1).i16(objtest::ROW_UNIT),
         "NETMSG_UPGRADEUPGRADESLOT: object 9000 of player 1"},
        {"the sight of party 2", PackageBuilder().i16(NETMSG_SETVISIBLEFORPARTY).i16(2).i16(0).i32(1).i16(1),
         "NETMSG_SETVISIBLEFORPARTY names party 2, sent by player 1"},
        {"a self-destruction of object -3", PackageBuilder().i16(NETMSG_SELFDESTRUCT_REQUEST).i16(-3).i32(1),
         "? names object -3, sent by player 1"},
        {"a squad stop for player 2", PackageBuilder().i16(NETMSG_SQUADSTOP).i16(2),
         "NETMSG_SQUADSTOP names player 2, sent by player 1"},
        {"a pick-up of object 9000",
         PackageBuilder().i16(NETMSG_ITIF_TRANSPORTERTOUNITS).i16(1).i16(9000).i16(-1).i16(0).i16(0).i32(0),
         "NETMSG_ITIF_TRANSPORTERTOUNITS names object 9000, sent by player 1"},
        {"an unlock of object 8192", PackageBuilder().i16(NETMSG_UNLOCKOBJECT).i16(8192).i32(1),
         "NETMSG_UNLOCKOBJECT names object 8192, sent by player 1"},
        {"a unit built by object -1", PackageBuilder().i16(NETMSG_ADDUNIT2BUILDLIST).i16(-1).i16(objtest::ROW_UNIT),
         "NETMSG_ADDUNIT2BUILDLIST names object -1, sent by player 1"},
        {"an upgrade bought by object 9000", PackageBuilder().i16(NETMSG_BUYUPGRADE).i16(9000).i32(1).i16(0),
         "NETMSG_BUYUPGRADE names object 9000, sent by player 1"},
        {"a squad released by object 8192", PackageBuilder().i16(NETMSG_RELEASESQUAD).i16(8192).i32(1).i16(0),
         "NETMSG_RELEASESQUAD names object 8192, sent by player 1"},
        {"a special action of object -7", PackageBuilder().i16(NETMSG_CLICKSPECIALACTION).i16(-7).i32(1).i16(0),
         "NETMSG_CLICKSPECIALACTION names object -7, sent by player 1"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // gtest has already run SetUp before the test body, so that world is taken down first.
        // Each case needs a new session because the case before it cost client 1 its connection.
        TearDown();
        SetUp();
        // Kept for two uses: to show that the bad message left party 2's race alone, and to put it
        // back after client 2 has changed it.
        const int16_t race = g_Parties[2].sRace;
        first().send(k.message);
        ASSERT_TRUE(pumpUntil([&] { return !lost.empty(); })) << shell.gameLogText();
        // Exactly one entry, player 1: neither a second drop nor the wrong player passes.
        EXPECT_EQ(lost, (std::vector<int16_t>{1}));
        EXPECT_NE(shell.gameLogText().find(std::string("[E] connection 1 dropped: ") + k.line), std::string::npos)
            << shell.gameLogText();
        EXPECT_EQ(g_Parties[2].sRace, race);
        EXPECT_EQ(gPlayers[2].bInMenu, 0);
        EXPECT_FALSE(g_bPaused);
        EXPECT_EQ(gPlayers[2].rcView[2], 0);

        // The other client's own requests still reach the host.
        PackageBuilder own;
        // The same kind of message that costs client 1 its connection in the race case; here the
        // sender belongs to party 2, so it is carried out.
        own.i16(NETMSG_SETPARTYRACE).i16(2).i16(3);
        second().send(own);
        ASSERT_TRUE(pumpUntil([&] { return g_Parties[2].sRace == 3; }));
        EXPECT_EQ(lost.size(), 1u);
        // A race left at 3 could satisfy the next case's wait before client 2's request had
        // arrived.
        g_Parties[2].sRace = race;
    }
}

// The placement key of a developer's client makes an object of the sender's party, which every
// client is told of.
TEST_F(HostileClient, APlacedObjectOfTheSendersOwnPartyIsMadeAndAnnounced)
{
    const int32_t before = gObjectList->lObjectCnt;
    // Emptied so that the first bytes found below belong to what the host sends after the request.
    net.bytes.clear();
    first().send(PackageBuilder().i16(NETMSG_ADDOBJECT).i16(0).i32(0).i16(objtest::ROW_UNIT).i16(1).i16(300).i16(
        400).i16(1));
    ASSERT_TRUE(pumpUntil([&] { return gObjectList->lObjectCnt == before + 1; }));
    // Relies on a new object being put at the end of the list.
    const _OBJECT* placed = static_cast<const _OBJECT*>(gObjectList->last()->pObj);
    EXPECT_EQ(placed->sParty, 1);
    EXPECT_EQ(placed->sState, 1);
    // Stops the test before the next line reads two bytes that are not there.
    ASSERT_GE(net.bytes.size(), 2u);
    // The message id is 16 bits, low byte first: bytes 0x2C and 0x01 would read as 300.
    EXPECT_EQ(net.bytes[0] | net.bytes[1] << 8, NETMSG_ADDOBJECT) << "announced to the clients";
    EXPECT_TRUE(lost.empty());
}

// Requests naming another party's unit are refused without a drop (the unit may have changed hands
// since the click); the player's own unit takes them.
TEST_F(HostileClient, RequestsForAnotherPartysUnitChangeNothingAndDropNobody)
{
    PackageBuilder ground;
    Named(ground.i16(NETMSG_SETGROUNDTARGET), theirs).i16(1400).i16(900).i16(256);
    PackageBuilder preferred;
    // The inner call names the unit that gets the order, the outer one its target. Only the first
    // belongs to the other party.
    Named(Named(preferred.i16(NETMSG_SETPREFERREDTARGET), theirs), mine);
    first().send(ground);
    first().send(preferred);
    PackageBuilder deconstruct;
    Named(deconstruct.i16(NETMSG_DECONSTRUCTBUILDING), theirs);
    first().send(deconstruct);
    PackageBuilder own;
    Named(own.i16(NETMSG_SETGROUNDTARGET), mine).i16(1400).i16(900).i16(256);
    // Sent last on purpose. One connection delivers in order, so once this request has taken
    // effect the three before it have been dealt with, and the checks that nothing changed do not
    // merely run too early.
    first().send(own);
    ASSERT_TRUE(pumpUntil([&] { return mine->cmdGroupMembership.pCmdGroup != nullptr; }));
    EXPECT_EQ(theirs->cmdGroupMembership.pCmdGroup, nullptr);
    EXPECT_FALSE(theirs->bDeleteMark);
    EXPECT_NE(shell.netLog.find("NETMSG_DECONSTRUCTBUILDING: player 1 may not order object"), std::string::npos)
        << shell.netLog;
    EXPECT_TRUE(lost.empty());
    EXPECT_EQ(css_playerOfConnection(1), 1);
}

// A transporter or hub of another party takes none of the player's units on the player's word;
// the player's own container does.
TEST_F(HostileClient, UnitsEnterOnlyContainersThePlayerMayOrder)
{
    // Both containers are of the same row and take units on request, so they differ only in their
    // party and place.
    _OBJECT* foreign = NewMain(2, objtest::ROW_COMPLEX, 1100.0f, 1100.0f);
    _OBJECT* own = NewMain(1, objtest::ROW_COMPLEX, 900.0f, 900.0f);
    foreign->sLockParty = own->sLockParty = -1;
    // The enter requests name only the container; the units meant are those in the player's
    // selection, which is filled here directly on the host.
    cui_playerSelection(1)->add(mine);
    // The lambda returns the builder by value: Named gives back a reference to the local p, and it
    // is copied before p goes away.
    const auto enter = [](int16_t id, const _OBJECT* container) {
        PackageBuilder p;
        return Named(p.i16(id).i16(1).i32(0), container);
    };
    first().send(enter(NETMSG_ITIF_ENTERTRANSPORTER, foreign));
    first().send(enter(NETMSG_ITIF_ENTERHUB, foreign));
    // Marks the end of the two refused requests. A ground target creates the unit's group but puts
    // no command in its list, so it does not disturb the check that follows.
    PackageBuilder marker;
    Named(marker.i16(NETMSG_SETGROUNDTARGET), mine).i16(1400).i16(900).i16(256);
    first().send(marker);
    ASSERT_TRUE(pumpUntil([&] { return mine->cmdGroupMembership.pCmdGroup != nullptr; }));
    const CCmdList* list = mine->cmdGroupMembership.pCmdList;
    // A missing list and an empty one both mean that no order was given.
    EXPECT_TRUE(!list || !list->pFirst) << "no order to enter another party's container";
    for (const char* name : {"NETMSG_ITIF_ENTERTRANSPORTER", "NETMSG_ITIF_ENTERHUB"})
        EXPECT_NE(shell.netLog.find(std::string(name) + ": player 1 may not order object " +
                                    std::to_string(foreign->sObjNr)),
                  std::string::npos)
            << shell.netLog;

    // The counterpart to the refusals: the same request for the player's own container does give
    // the unit a command.
    first().send(enter(NETMSG_ITIF_ENTERTRANSPORTER, own));
    ASSERT_TRUE(pumpUntil([&] {
        // The list is fetched again in each round, since it may not exist until the order arrives.
        const CCmdList* l = mine->cmdGroupMembership.pCmdList;
        return l && l->pFirst;
    })) << shell.netLog;
    EXPECT_TRUE(lost.empty());
}

} // namespace

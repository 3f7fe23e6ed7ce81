// The host's receivers of the players' requests: packages as a client sends them, run by the
// host's package execution, reach the request's host function for the sending connection's player;
// a request in another player's name, or naming what the player may not order, changes nothing.
#include "units/HostRequests.h"

#include "control/Selection.h"
#include "control/SectorGrid.h"
#include "control/SelectionGroups.h"
#include "net/Multiplayer.h"
#include "net/NetExecute.h"
#include "net/NetShell.h"
#include "net/PlayerTable.h"
#include "net/Session.h"
#include "objects/commands/CmdGroups.h"
#include "objects/commands/CmdList.h"
#include "objects/commands/CmdNode.h"
#include "objects/store/ObjectStore.h"
#include "services/NetMsgIds.h"
#include "units/OrderClicks.h"
#include "support/ByteBuilder.h"
#include "support/ObjectWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

using namespace km;

namespace {

constexpr int16_t kPlayer = 2;
constexpr int16_t kOpponent = 3;
constexpr int32_t kConnection = 11;
constexpr int32_t kOpponentConnection = 12;
constexpr int16_t ROW_FACTORY = objtest::ROW_BUILDING;
constexpr uint32_t kStoppedBits = (1u << 1) | (1u << 2); // a stopped group's attributes

struct RequestPackage : testsupport::ByteBuilder<RequestPackage>
{
    RequestPackage() { i16(NETMSG_PACKAGEBEGIN).i32(0); }
    RequestPackage& object(const _OBJECT* obj) { return i16(obj->sObjNr).i32(static_cast<int32_t>(obj->uid)); }
    std::vector<uint8_t> done() { return i16(NETMSG_PACKAGEEND).bytes; }
};

class HostRequests : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        extraCells[ROW_FACTORY][101] = ItemDbValue::Int(1);
        ObjectWorld::SetUp();
        ResetSelection();
        InstallSelection();
        cui_clearGroups();
        cui_resetGroupSlots();
        net_clearHandlers();
        InstallHostRequests();
        net.beHost();
        gIsHost = true;
        for (auto [player, party, connection] : {std::tuple{kPlayer, 1, kConnection},
                                                  std::tuple{kOpponent, 3, kOpponentConnection}}) {
            gPlayers[player].bUsed = 1;
            gPlayers[player].lSocket = connection;
            gPlayers[player].sParty = static_cast<int16_t>(party);
        }
        NetShellHooks shell;
        shell.netLogOn = [] { return true; };
        shell.netLog = [this](const char* text) { netLog += text; };
        SetNetShellHooks(shell);
        a = Unit(1, 1000.0f);
        b = Unit(1, 1100.0f);
        c = Unit(1, 900.0f);
        enemy = Unit(3, 1500.0f);
        factory = NewMain(1, ROW_FACTORY, 800.0f, 800.0f);
        factory->sLockParty = -1;
    }
    void TearDown() override
    {
        SetNetShellHooks(NetShellHooks{});
        net_clearHandlers();
        gIsHost = false;
        gPlayers[kPlayer] = PlayerRecord{};
        gPlayers[kOpponent] = PlayerRecord{};
        cui_clearGroups();
        cui_resetGroupSlots();
        ResetSelection();
        ObjectWorld::TearDown();
    }
    _OBJECT* Unit(int16_t party, float x)
    {
        _OBJECT* obj = NewMain(party, objtest::ROW_UNIT, x, 1000.0f);
        obj->sLockParty = -1;
        return obj;
    }
    void Send(std::vector<uint8_t> package, int32_t connection = kConnection)
    {
        ASSERT_EQ(net_process(package.data(), static_cast<int32_t>(package.size()), connection), 1);
    }
    // A pre-selection of the objects followed by the request (105, 104 or 216) with the group id.
    static std::vector<uint8_t> Selecting(int16_t player, const std::vector<_OBJECT*>& objects, int16_t request,
                                          int32_t groupId)
    {
        RequestPackage p;
        p.i16(NETMSG_CLIENTPRESELECT).i16(player).i16(static_cast<int16_t>(objects.size()));
        for (const _OBJECT* obj : objects)
            p.object(obj);
        return p.i16(request).i16(player).i32(groupId).done();
    }
    static bool Selected(const _OBJECT* obj)
    {
        for (const CObjHandle& h : cui_playerSelection(kPlayer)->members())
            if (h.getObject() == obj)
                return true;
        return false;
    }
    static size_t Nodes(const _OBJECT* obj)
    {
        size_t n = 0;
        const CCmdList* list = obj->cmdGroupMembership.pCmdList;
        for (const CCmdNode* node = list ? list->pFirst : nullptr; node; node = node->pNext)
            ++n;
        return n;
    }
    bool Answered(int32_t groupId) const
    {
        const std::vector<uint8_t> expected = {NETMSG_REQUESTPROCESSED, 0, kPlayer, 0,
                                               static_cast<uint8_t>(groupId), 0, 0, 0};
        return std::search(net.bytes.begin(), net.bytes.end(), expected.begin(), expected.end()) != net.bytes.end();
    }

    std::string netLog;
    _OBJECT* a = nullptr;
    _OBJECT* b = nullptr;
    _OBJECT* c = nullptr;
    _OBJECT* enemy = nullptr;
    _OBJECT* factory = nullptr;
};

// A client's selection, its orders and its deselection, each in a package of its own as the
// client's immediate packages come: each request does what its host function does, for the player
// of the connection it came from.
TEST_F(HostRequests, AClientsSelectionAndOrdersReachTheHostFunctions)
{
    Send(Selecting(kPlayer, {a, b}, NETMSG_SELECTOBJECT, 7));
    EXPECT_TRUE(Selected(a) && Selected(b));
    EXPECT_EQ(a->sLockParty, kPlayer);
    EXPECT_TRUE(Answered(7));

    Send(RequestPackage().i16(NETMSG_ITIF_NEWDESTINATION).i16(kPlayer).i32(0).i16(2000).i16(1000).done());
    EXPECT_GT(Nodes(a), 0u) << "the move";
    FreeCmdList(a);

    Send(RequestPackage().i16(NETMSG_ITIF_CONTINUEBUILDING).i16(kPlayer).i32(0).object(factory).done());
    EXPECT_GT(Nodes(a), 0u) << "a work order";
    FreeCmdList(a);

    Send(RequestPackage().i16(NETMSG_SETGROUNDTARGET).object(a).i16(1400).i16(900).i16(256).done());
    ASSERT_NE(a->cmdGroupMembership.pCmdGroup, nullptr);
    EXPECT_EQ(a->cmdGroupMembership.pCmdGroup->sGroundTargetX, 1400);
    EXPECT_EQ(a->cmdGroupMembership.pCmdGroup->sGroundTargetRadius, 256);

    Send(RequestPackage().i16(NETMSG_SETPREFERREDTARGET).object(a).object(enemy).done());
    EXPECT_EQ(CCmdGroup::getPreferredTargetObject(a->cmdGroupMembership.pCmdGroup), enemy);
    Send(RequestPackage().i16(NETMSG_SETPREFERREDTARGETGROUP).object(a).i16(objtest::ROW_UNIT).done());
    EXPECT_EQ(a->cmdGroupMembership.pCmdGroup->sPreferredTargetGroup, objtest::ROW_UNIT);

    Send(RequestPackage().i16(NETMSG_ITIF_NEWFACTORYDESTINATION).object(factory).i16(600).i16(700).i16(-1).i32(-1).done());
    EXPECT_EQ(factory->sRallyMode, kRallyModePoint);
    EXPECT_EQ(factory->sRallyX, 600);
    EXPECT_EQ(factory->sRallyY, 700);

    Send(RequestPackage().i16(NETMSG_ITIF_DESELECT).i16(kPlayer).done());
    EXPECT_EQ(a->sLockParty, -1);
    EXPECT_FALSE(Selected(a));

    // A rectangle makes one group of what it took; a join adds to the selection's group.
    Send(Selecting(kPlayer, {a}, NETMSG_ITIF_RECTSELECT, 8));
    EXPECT_TRUE(Answered(8));
    EXPECT_TRUE(Selected(a));
    Send(Selecting(kPlayer, {b}, NETMSG_GROUPOBJECTS, 9));
    EXPECT_TRUE(Answered(9));
    ASSERT_NE(a->cmdGroupMembership.pCmdGroupList, nullptr);
    EXPECT_EQ(a->cmdGroupMembership.pCmdGroupList, b->cmdGroupMembership.pCmdGroupList);
    EXPECT_EQ(netLog.find("not handled here yet"), std::string::npos) << netLog;
}

// The opponent's connection speaks in its own name only: a request carrying the player's number
// changes nothing, and target requests naming the player's units or factory are dropped.
TEST_F(HostRequests, AnotherPlayersConnectionCannotActForThePlayer)
{
    Send(Selecting(kPlayer, {a, b}, NETMSG_SELECTOBJECT, 7), kOpponentConnection);
    EXPECT_FALSE(Selected(a));
    EXPECT_EQ(a->sLockParty, -1);

    Send(Selecting(kOpponent, {a, b}, NETMSG_SELECTOBJECT, 7), kOpponentConnection);
    EXPECT_TRUE(cui_playerSelection(kOpponent)->members().empty()) << "another party's units are not taken";
    EXPECT_EQ(a->sLockParty, -1);

    Send(RequestPackage().i16(NETMSG_SETGROUNDTARGET).object(a).i16(1400).i16(900).i16(256).done(), kOpponentConnection);
    Send(RequestPackage().i16(NETMSG_SETPREFERREDTARGET).object(a).object(b).done(), kOpponentConnection);
    Send(RequestPackage().i16(NETMSG_SETPREFERREDTARGETGROUP).object(a).i16(objtest::ROW_UNIT).done(), kOpponentConnection);
    EXPECT_EQ(a->cmdGroupMembership.pCmdGroup, nullptr);
    Send(RequestPackage().i16(NETMSG_ITIF_NEWFACTORYDESTINATION).object(factory).i16(600).i16(700).i16(-1).i32(-1).done(),
         kOpponentConnection);
    EXPECT_NE(factory->sRallyMode, kRallyModePoint);
    EXPECT_NE(netLog.find("player 3 may not order object"), std::string::npos) << netLog;
}

// Target requests check what they name: a stale uid, a dead target or a row outside the data base
// is dropped with its line.
TEST_F(HostRequests, TargetRequestsNamingWhatIsGoneChangeNothing)
{
    GetOrCreateCmdGroup(a, &a->cmdGroupMembership);
    RequestPackage stale;
    stale.i16(NETMSG_SETGROUNDTARGET).i16(a->sObjNr).i32(static_cast<int32_t>(a->uid + 1)).i16(1).i16(2).i16(3);
    Send(stale.done());
    EXPECT_EQ(a->cmdGroupMembership.pCmdGroup->sGroundTargetRadius, 0);
    EXPECT_NE(netLog.find("NETMSG_SETGROUNDTARGET: uniqueid invalid..."), std::string::npos) << netLog;

    enemy->bDead = 1;
    Send(RequestPackage().i16(NETMSG_SETPREFERREDTARGET).object(a).object(enemy).done());
    EXPECT_EQ(CCmdGroup::getPreferredTargetObject(a->cmdGroupMembership.pCmdGroup), nullptr);
    Send(RequestPackage().i16(NETMSG_SETPREFERREDTARGETGROUP).object(a).i16(32000).done());
    EXPECT_EQ(a->cmdGroupMembership.pCmdGroup->sPreferredTargetGroup, 0);

    // A rally target gone since the click: the point stays, without the target.
    Send(RequestPackage().i16(NETMSG_ITIF_NEWFACTORYDESTINATION).object(factory).i16(600).i16(700).object(enemy).done());
    EXPECT_EQ(factory->sRallyX, 600);
    EXPECT_EQ(factory->sRallyTarget, -1);
}

// Requests on one object of the sender's own party: its party's sight of it, the switch into its
// alternate mode and its self-destruction. A stale uid or another party's object changes nothing;
// a request for another party's sight drops the sender before anything is looked up.
TEST_F(HostRequests, SightModeSwitchAndSelfDestructionActOnlyOnThePlayersOwnObject)
{
    const auto sight = [](int16_t party, const _OBJECT* obj, int16_t visible) {
        return RequestPackage().i16(NETMSG_SETVISIBLEFORPARTY).i16(party).object(obj).i16(visible).done();
    };
    Send(sight(1, a, 1));
    EXPECT_EQ(a->bVisibleTo[1], 1);
    Send(sight(1, a, 0));
    EXPECT_EQ(a->bVisibleTo[1], 0);
    Send(sight(3, a, 1));
    EXPECT_EQ(a->bVisibleTo[3], 0) << "another party's sight";
    Send(sight(1, enemy, 1));
    EXPECT_EQ(enemy->bVisibleTo[1], 0) << "another party's object";
    EXPECT_NE(netLog.find("player 2 may not order object"), std::string::npos) << netLog;

    const uint16_t energy = enemy->usEnergy;
    ASSERT_GT(energy, 0);
    Send(RequestPackage().i16(NETMSG_SELFDESTRUCT_REQUEST).object(enemy).done());
    EXPECT_EQ(enemy->usEnergy, energy) << "another party's object";
    RequestPackage stale;
    stale.i16(NETMSG_SELFDESTRUCT_REQUEST).i16(a->sObjNr).i32(static_cast<int32_t>(a->uid + 1));
    stale.i16(NETMSG_SWITCHALTMODE_REQUEST).i16(a->sObjNr).i32(static_cast<int32_t>(a->uid + 1)).i16(1);
    Send(stale.done());
    EXPECT_GT(a->usEnergy, 0);
    const size_t first = netLog.find("NETMSG_SWITCHALTERNATEMODE: uniqueid invalid...\n");
    ASSERT_NE(first, std::string::npos) << netLog;
    EXPECT_NE(netLog.find("NETMSG_SWITCHALTERNATEMODE: uniqueid invalid...\n", first + 1), std::string::npos)
        << "the self-destruction is refused under the same text: " << netLog;
    Send(RequestPackage().i16(NETMSG_SELFDESTRUCT_REQUEST).object(a).done());
    EXPECT_EQ(a->usEnergy, 0);
}

// A request naming an object whose uid changed since the click writes its own line, word for word,
// and changes nothing.
TEST_F(HostRequests, EachRequestNamingAStaleObjectWritesItsOwnLine)
{
    struct Case
    {
        int16_t id;
        const char* line;
        std::function<void(RequestPackage&)> body; // the fields after the stale object
        bool playerFirst = false;
        bool flagsFirst = false;
    };
    const auto none = [](RequestPackage&) {};
    const auto one = [](RequestPackage& p) { p.i16(1); };
    const auto three = [](RequestPackage& p) { p.i16(1).i16(1).i16(1); };
    const std::vector<Case> cases = {
        {NETMSG_UNLOCKOBJECT, "NETMSG_UNLOCKOBJECT", none},
        {NETMSG_ITIF_NEWTARGET, "NETMSG_ITIF_NEWTARGET", [](RequestPackage& p) { p.i32(0); }, true},
        {NETMSG_ITIF_CONTINUEBUILDING, "NETMSG_ITIF_NEWTARGET", none, true, true},
        {NETMSG_ITIF_DECONSTRUCT, "NETMSG_ITIF_DECONSTRUCT", none, true, true},
        {NETMSG_ITIF_ENTERTRANSPORTER, "NETMSG_ITIF_ENTERTRANSPORTER", none, true, true},
        {NETMSG_ITIF_ENTERHUB, "NETMSG_ITIF_ENTERHUB", none, true, true},
        {NETMSG_ITIF_REPAIRUNIT, "NETMSG_ITIF_REPAIRUNIT", none, true, true},
        {NETMSG_SETPREFERREDTARGETGROUP, "NETMSG_SETPREFERREDTARGETGROUP", one},
        {NETMSG_BUYUPGRADE, "NETMSG_BYUPGRADE", one},
        {NETMSG_SETGROUNDTARGET, "NETMSG_SETGROUNDTARGET", three},
        {NETMSG_SETGROUNDLINE, "NETMSG_SETGROUNDLINE", three},
        {NETMSG_SETPREFERREDTARGET, "NETMSG_SETPREFERREDTARGET", [](RequestPackage& p) { p.i16(-1).i32(0); }},
        {NETMSG_SWITCHALTMODE_REQUEST, "NETMSG_SWITCHALTERNATEMODE", one},
        {NETMSG_SELFDESTRUCT_REQUEST, "NETMSG_SWITCHALTERNATEMODE", none},
        {NETMSG_RELEASESQUAD, "NETMSG_RELEASESQUAD", one},
        {NETMSG_CLICKSPECIALACTION, "NETMSG_CLICKSPECIALACTION", one},
        {NETMSG_RELEASEALLUNITS, "NETMSG_RELEASEALLUNITS", none},
        {NETMSG_DECONSTRUCTBUILDING, "NETMSG_DECONSTRUCTBUILDING", none},
    };
    cui_playerSelection(kPlayer)->add(b);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.line);
        netLog.clear();
        RequestPackage p;
        p.i16(k.id);
        if (k.playerFirst)
            p.i16(kPlayer);
        if (k.flagsFirst)
            p.i32(0);
        p.i16(a->sObjNr).i32(static_cast<int32_t>(a->uid + 1));
        k.body(p);
        Send(p.done());
        EXPECT_NE(netLog.find(std::string("\n") + k.line + ": uniqueid invalid...\n"), std::string::npos) << netLog;
        EXPECT_EQ(netLog.find("[E]"), std::string::npos) << netLog;
        EXPECT_EQ(Nodes(b), 0u);
        EXPECT_FALSE(a->bDeleteMark);
    }
    // The sight of a party is asked by party first.
    netLog.clear();
    Send(RequestPackage().i16(NETMSG_SETVISIBLEFORPARTY).i16(1).i16(a->sObjNr).i32(static_cast<int32_t>(a->uid + 1)).i16(1).done());
    EXPECT_NE(netLog.find("\nNETMSG_SETVISIBLEFORPARTY: uniqueid invalid...\n"), std::string::npos) << netLog;
}

// The orders for the player's units that name nothing else, and the two that name a target: each
// reaches its order routine for the player's selection (byte layouts as the client writes them).
// The opponent's connection, in its own name and with nothing of its own selected, moves nobody.
TEST_F(HostRequests, OrderRequestsActOnTheSendersSelectionOnly)
{
    a->sCurrentWeapon = objtest::ROW_WEAPON;
    // The circle finds its targets through the sector grids.
    InstallSectorGrids();
    CreateGlobalSectorGrids(4096, 4096);
    struct Grids
    {
        ~Grids() { DestroyGlobalSectorGrids(); }
    } grids;
    Unit(3, 1520.0f);
    struct Case
    {
        const char* what;
        std::function<RequestPackage(int16_t player)> request;
        std::function<bool()> done;
    };
    const auto group = [](const _OBJECT* obj) { return obj->cmdGroupMembership.pCmdGroup; };
    const std::vector<Case> cases = {
        {"a formation line",
         [](int16_t p) {
             return std::move(RequestPackage().i16(NETMSG_ITIF_NEWDESTINATION_LINE).i16(p).i16(1200).i16(1400).i16(1600)
                                  .i16(1400));
         },
         [this] { return Nodes(a) + Nodes(b) > 0; }},
        {"a named target",
         [this](int16_t p) { return std::move(RequestPackage().i16(NETMSG_ITIF_NEWTARGET).i16(p).object(enemy).i32(0)); },
         [this, group] { return group(a) && group(a)->lAttr124 == enemy->goid; }},
        {"targets in a circle",
         [](int16_t p) {
             return std::move(RequestPackage().i16(NETMSG_ITIF_NEWTARGET_CIRCLE).i16(p).i16(1500).i16(1000).i16(100)
                                  .i16(objtest::ROW_UNIT).i16(3).i16(0).i32(0));
         },
         [this] { return Nodes(a) > 0; }},
        {"a pick-up of the player's own unit",
         [this](int16_t p) {
             return std::move(RequestPackage().i16(NETMSG_ITIF_TRANSPORTERTOUNITS).i16(p).i16(c->sObjNr).i16(-1).i16(1000)
                                  .i16(900).i32(0));
         },
         [this] { return Nodes(a) > 0; }},
        {"unloading",
         [](int16_t p) { return std::move(RequestPackage().i16(NETMSG_ITIF_TRANSPORTERUNLOADING).i16(p).i16(0).i16(0)); },
         [this] { return Nodes(a) > 0; }},
        {"waiting for the others", [](int16_t p) { return std::move(RequestPackage().i16(210).i16(p)); },
         [this] { return Nodes(a) == 2; }},
        {"a squad stop", [](int16_t p) { return std::move(RequestPackage().i16(NETMSG_SQUADSTOP).i16(p)); },
         [this, group] { return group(a) && (group(a)->lAttrs & kStoppedBits) != 0; }},
        {"a squad action", [](int16_t p) { return std::move(RequestPackage().i16(NETMSG_SQUADACTION).i16(p).i16(1).i16(1)); },
         [this] { return Nodes(a) > 0; }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        for (_OBJECT* obj : {a, b, c})
            FreeCmdList(obj);
        Send(Selecting(kPlayer, {a, b}, NETMSG_ITIF_RECTSELECT, 7));
        ASSERT_TRUE(group(a));
        group(a)->lAttrs &= ~kStoppedBits;
        group(a)->lAttr124 = 0;

        Send(k.request(kOpponent).done(), kOpponentConnection);
        EXPECT_FALSE(k.done()) << "the opponent has nothing selected";
        EXPECT_EQ(Nodes(enemy), 0u);
        Send(k.request(kPlayer).done());
        EXPECT_TRUE(k.done()) << netLog;
    }
    EXPECT_EQ(netLog.find("not handled here yet"), std::string::npos) << netLog;
}

// What the order requests name is checked: a target that is gone, units of another party to pick
// up, a squad action out of range; none of them adds anything.
TEST_F(HostRequests, OrderRequestsNamingWhatTheyMayNotChangeNothing)
{
    Send(Selecting(kPlayer, {a, b}, NETMSG_ITIF_RECTSELECT, 7));
    RequestPackage stale;
    stale.i16(NETMSG_ITIF_NEWTARGET).i16(kPlayer).i16(enemy->sObjNr).i32(static_cast<int32_t>(enemy->uid + 1)).i32(0);
    stale.i16(NETMSG_ITIF_TRANSPORTERTOUNITS).i16(kPlayer).i16(enemy->sObjNr).i16(-1).i16(1000).i16(1500).i32(0);
    stale.i16(NETMSG_SQUADACTION).i16(kPlayer).i16(5).i16(1);
    Send(stale.done());
    EXPECT_EQ(Nodes(a), 0u);
    EXPECT_EQ(Nodes(enemy), 0u);
    EXPECT_NE(a->cmdGroupMembership.pCmdGroup->lAttr124, enemy->goid);
    for (const char* line : {"NETMSG_ITIF_NEWTARGET: uniqueid invalid...",
                             "NETMSG_ITIF_TRANSPORTERTOUNITS: player 2 may not order object",
                             "NETMSG_SQUADACTION: action 5"})
        EXPECT_NE(netLog.find(line), std::string::npos) << line << "\n" << netLog;
}

// The ground line and the unlock act on the player's own objects only; an unlock leaves another
// player's lock alone and tells the clients of the one it clears.
TEST_F(HostRequests, GroundLineAndUnlockActOnlyOnThePlayersOwnObjects)
{
    const auto line = [](const _OBJECT* obj) {
        return RequestPackage().i16(NETMSG_SETGROUNDLINE).object(obj).i16(300).i16(400).i16(12).done();
    };
    Send(line(enemy));
    EXPECT_EQ(enemy->cmdGroupMembership.pCmdGroup, nullptr);
    Send(line(a));
    ASSERT_NE(a->cmdGroupMembership.pCmdGroup, nullptr);
    const int16_t* ground = a->cmdGroupMembership.pCmdGroup->sGroundLine;
    EXPECT_EQ((std::vector<int16_t>{ground[0], ground[1], ground[2]}), (std::vector<int16_t>{300, 400, 12}));

    const auto unlock = [](const _OBJECT* obj, uint32_t uid) {
        return RequestPackage().i16(NETMSG_UNLOCKOBJECT).i16(obj->sObjNr).i32(static_cast<int32_t>(uid)).done();
    };
    struct Case
    {
        const char* what;
        _OBJECT* obj;
        int16_t lock;
        bool stale;
        int16_t after;
    };
    const Case cases[] = {
        {"the player's own lock", a, kPlayer, false, -1},
        {"a stale uid", a, kPlayer, true, kPlayer},
        {"another player's lock", a, kOpponent, false, kOpponent},
        {"another party's object", enemy, kOpponent, false, kOpponent},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        net.bytes.clear();
        k.obj->sLockParty = k.lock;
        Send(unlock(k.obj, k.obj->uid + (k.stale ? 1 : 0)));
        EXPECT_EQ(k.obj->sLockParty, k.after);
        const std::vector<uint8_t> told = RequestPackage().i16(NETMSG_UNLOCKOBJECT).object(k.obj).bytes;
        const bool passedOn = std::search(net.bytes.begin(), net.bytes.end(), told.begin() + 6, told.end()) !=
                              net.bytes.end();
        EXPECT_EQ(passedOn, k.after == -1);
    }
    EXPECT_NE(netLog.find("NETMSG_UNLOCKOBJECT: uniqueid invalid..."), std::string::npos) << netLog;
}

} // namespace

// Order clicks: the cursor each routine answers while hovering, ground moves with the swallowed
// second click and the marker, a client's request, the host's single sequence, joining groups
// (whole, in part, full, a commander's pick-up), attack targets and the marker's fading.
#include "units/OrderClicks.h"

#include "control/ClickHandlers.h"
#include "control/MoveOrders.h"
#include "control/Selection.h"
#include "control/SelectionGroups.h"
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/OpsIdGrid.h"
#include "kmgen_lib/ShellServices.h"
#include "net/Multiplayer.h"
#include "net/PlayerTable.h"
#include "net/Session.h"
#include "objects/ops/CombatHooks.h"
#include "objects/commands/CmdGroups.h"
#include "objects/commands/CmdNode.h"
#include "objects/events/EventLines.h"
#include "objects/store/ObjectType.h"
#include "objects/commands/CmdProcess.h"
#include "objects/ops/StateSync.h"
#include "services/GameClock.h"
#include "services/MouseCommands.h"
#include "map/MapLayers.h"
#include "services/MouseInput.h"
#include "units/DestinationMarkers.h"
#include "support/ByteBuilder.h"
#include "support/ObjectWorld.h"

#include <gtest/gtest.h>

#include <vector>

using namespace km;

namespace {

constexpr int16_t ROW_CLICK_GROUND_GUN = 13;  // a unit whose weapon fires at the ground
constexpr int16_t ROW_GROUND_WEAPON = 14;
constexpr int16_t ROW_GROUPED = 15;     // hostile type whose whole group is the target
constexpr int16_t ROW_PLATE = 343;
constexpr int16_t ROW_CLICK_FACTORY = 16;
constexpr int16_t ROW_CLICK_TRANSPORTER = 4;
constexpr int16_t ROW_TELEPORTER = 856;
constexpr int16_t kClickingPlayer = 2;

// Builds expected messages by chaining. The builder takes the derived type as its template
// argument, so that i16() and the like can be followed by object() in the same expression.
struct ClickMsg : testsupport::ByteBuilder<ClickMsg>
{
    // An object travels as the number the host knows it by, 16 bits, followed by its 32-bit uid.
    // Several cases give sHostObjNr a value of its own, so that a local object number sent by
    // mistake would show.
    ClickMsg& object(const _OBJECT* obj) { return i16(obj->sHostObjNr).i32(static_cast<int32_t>(obj->uid)); }
};

// Kept outside the fixture because WatchEvents is a free function with no fixture to write to;
// SetUp empties it for each case.
std::vector<int32_t> g_clickEvents;
void WatchEvents(const _OBJECT*, int32_t event)
{
    g_clickEvents.push_back(event);
}

class OrderClicks : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        using V = ItemDbValue;
        extraCells[objtest::ROW_UNIT][441] = Floats({10.0f, 40.0f});
        // The group size limit that joining checks; the joining case rewrites this cell to 3 and 2
        // to get groups that are nearly full or full.
        extraCells[objtest::ROW_UNIT][445] = V::Int(8);
        extraCells[objtest::ROW_LEADER][125] = Ints({objtest::ROW_UNIT});
        extraCells[objtest::ROW_LEADER][441] = Floats({10.0f, 40.0f});
        extraCells[ROW_CLICK_GROUND_GUN] = {{98, V::Int(3)}, {3, V::Int(ROW_GROUND_WEAPON)}, {441, Floats({10.0f, 40.0f})}};
        extraCells[ROW_GROUND_WEAPON] = {{338, V::Int(1)}};
        extraCells[ROW_GROUPED] = {{98, V::Int(3)}, {454, V::Int(1)}};
        extraCells[ROW_PLATE] = {{98, V::Int(4)}};
        extraCells[ROW_CLICK_FACTORY] = {{98, V::Int(1)}, {101, V::Int(1)}};
        extraCells[ROW_TELEPORTER] = {{98, V::Int(1)}};
        extraCells[524][566] = Floats({1.0f, 1.0f});
        extraCells[524][562] = V::Int(1000);
        ObjectWorld::SetUp();
        ResetMoveOrderHooks();
        // Replaces the route search by a straight path of pathLength to the right of the probe,
        // stored with the destination first. With a length of 0 it returns without writing a path.
        // It captures the fixture, so TearDown has to reset the hooks.
        GetMoveOrderHooks().routeProbe = [this](_OBJECT* probe, int32_t, int32_t) {
            if (pathLength <= 0)
                return;
            const int16_t sx = static_cast<int16_t>(probe->fX), sy = static_cast<int16_t>(probe->fY);
            const int16_t points[4] = {static_cast<int16_t>(sx + pathLength), sy, sx, sy};
            do_path_reserve(probe, 2);
            do_path_copyPoints(probe, points, 2);
        };
        ResetSelection();
        cui_resetGroupSlots();
        cui_clearGroups();
        InstallSelection();
        net_resetImmPackage();
        // The player number is a global shared with other tests; the old value is kept here and
        // put back in TearDown.
        m_player = sThisPlayer;
        sThisPlayer = kClickingPlayer;
        gPlayers[kClickingPlayer].sParty = 1;
        net.local = 1;
        // Without this a ground click close to the last one of an earlier case would be swallowed
        // as a repeat.
        gLastGroundOrder = LastGroundOrder{};
        ModifierKeyState = 0;
        sDragAction = 0;
        g_clickEvents.clear();
        // Installed last, so events raised while the world is being set up are not counted.
        gEventFireWatcher = WatchEvents;
    }
    void TearDown() override
    {
        // The watcher goes first, so that the resets below cannot add to the event list.
        gEventFireWatcher = nullptr;
        ResetSelection();
        cui_resetGroupSlots();
        cui_clearGroups();
        net_resetImmPackage();
        // This also runs for the cases that made no grid, since just two of them create one.
        DeleteOpsIdGrid();
        sThisPlayer = m_player;
        gPlayers[kClickingPlayer] = PlayerRecord{};
        ModifierKeyState = 0;
        ResetMoveOrderHooks();
        ObjectWorld::TearDown();
    }

    // Makes a unit that nobody has locked, -1 being the unlocked value, and that has the same
    // number here as on the host. Cases that need the two numbers to differ overwrite sHostObjNr.
    _OBJECT* Unit(int16_t row, float x, float y, int16_t party = 1)
    {
        _OBJECT* obj = NewMain(party, row, x, y);
        obj->sLockParty = -1;
        obj->sHostObjNr = obj->sObjNr;
        return obj;
    }
    // Puts n units in a row 20 apart, each appended to the group of the first, which is returned.
    // With n = 1 nothing is appended, so cases that need a group for a lone unit create it
    // themselves.
    _OBJECT* Squad(int32_t n, float x = 1000.0f, float y = 1000.0f, int16_t row = objtest::ROW_UNIT)
    {
        _OBJECT* first = Unit(row, x, y);
        for (int32_t i = 1; i < n; ++i)
            AppendCmdGroup(Unit(row, x + 20.0f * static_cast<float>(i), y), first, true, false, false);
        return first;
    }
    // Collects the move nodes of the group's command list in list order; a unit without a list
    // gives an empty result. The nodes still belong to the list, so the pointers hold until it
    // changes.
    static std::vector<const CCmdNode*> Moves(const _OBJECT* obj)
    {
        std::vector<const CCmdNode*> out;
        const CCmdList* list = obj->cmdGroupMembership.pCmdList;
        for (const CCmdNode* n = list ? list->pFirst : nullptr; n; n = n->pNext)
            if (n->sCmd == GROUPCMD_GO)
                out.push_back(n);
        return out;
    }
    // A marker is an ordinary entry of the global object list, recognised here by its draw
    // function.
    static int Markers()
    {
        int n = 0;
        for (CObjectList::Node* node = gObjectList->first(); node; node = node->pNext)
            n += static_cast<_OBJECT*>(node->pObj)->pfnDraw == DrawDestination ? 1 : 0;
        return n;
    }
    static int Count(int32_t event)
    {
        int n = 0;
        for (int32_t e : g_clickEvents)
            n += e == event ? 1 : 0;
        return n;
    }

    // Length of the straight route the probe hook hands out. The default 0 suits cases that do not
    // care about the route.
    int16_t pathLength = 0;

private:
    int16_t m_player = 0;
};

TEST_F(OrderClicks, HoverAnswersTheCursorOfEachSituation)
{
    _OBJECT* own = Squad(2);
    SelectObject(own);
    _OBJECT* other = Unit(objtest::ROW_UNIT, 1500.0f, 1500.0f);
    _OBJECT* enemy = Unit(objtest::ROW_UNIT, 1600.0f, 1500.0f, 3);
    struct Case
    {
        const char* what;
        ClickRoutine routine;
        _OBJECT* target;
        std::function<void()> arrange;
        int16_t cursor;
    };
    // The rows share the same few objects, and an arrange step changes them for good, so the loop
    // below undoes those changes before the next row.
    const std::vector<Case> cases = {
        {"own unit", HandleObjectClick, other, [] {}, 1},
        {"locked for everyone", HandleObjectClick, other, [other] { other->sLockParty = kLockPartyInput; }, 36},
        {"locked by another player", HandleObjectClick, other, [other] { other->sLockParty = 5; }, 275},
        {"ground", HandleGroundOrderClick, nullptr, [] {}, 2},
        {"ground with ground orders blocked", HandleGroundOrderClick, nullptr,
         [own] { CCmdGroup::setAttribs(GetOrCreateCmdGroup(own, &own->cmdGroupMembership), CMDGROUP_NO_GROUND_ORDERS); },
         258},
        {"enemy", HandleAttackClick, enemy, [] {}, 3},
        {"nothing to order", HandleNoOrderClick, nullptr, [] {}, 4},
        {"joinable group", HandleJoinGroupClick, other, [] {}, 15},
        {"selected unit", HandleJoinGroupClick, own, [] {}, 4},
        {"joining refused", HandleJoinGroupClick, other,
         [other] { CCmdGroup::setAttribs(GetOrCreateCmdGroup(other, &other->cmdGroupMembership), CMDGROUP_NO_JOIN); },
         271},
        {"a unit out of joining", HandleJoinGroupClick, other, [other] { other->lCmdFlags |= CMDFLAG_NO_JOINING; }, 1},
    };
    for (const Case& c : cases) {
        // Back to the unlocked, joinable state. The group attributes can be cleared just where a
        // group exists, as a lone unit may not have one yet.
        other->sLockParty = -1;
        other->lCmdFlags &= ~CMDFLAG_NO_JOINING;
        for (_OBJECT* o : {own, other})
            if (CCmdGroup* g = o->cmdGroupMembership.pCmdGroup)
                CCmdGroup::clearAttribs(g, CMDGROUP_NO_GROUND_ORDERS | CMDGROUP_NO_JOIN);
        c.arrange();
        EXPECT_EQ(c.routine(c.target, 1200, 1200, CLICKF_QUERY), c.cursor) << c.what;
    }
    // Refusals answer on a click too, and change nothing.
    CCmdGroup::setAttribs(GetOrCreateCmdGroup(own, &own->cmdGroupMembership), CMDGROUP_NO_GROUND_ORDERS);
    // The same refusal that shows cursor 258 while hovering answers 4 on a real click, and no move
    // is queued.
    EXPECT_EQ(HandleGroundOrderClick(nullptr, 1200, 1200, CLICKF_ORDER), 4);
    EXPECT_TRUE(Moves(own).empty());
    other->sLockParty = 5;
    // The lock answers 275 for the hover and the click alike, and the click must not select the
    // unit either.
    EXPECT_EQ(HandleObjectClick(other, 0, 0, CLICKF_ORDER), 275);
    EXPECT_EQ(other->bSelected, 0);
}

TEST_F(OrderClicks, ASecondGroundClickWithin32IsSwallowed)
{
    _OBJECT* own = Squad(3);
    SelectObject(own);
    EXPECT_EQ(HandleGroundOrderClick(nullptr, 1400, 1000, CLICKF_ORDER), 0);
    const size_t first = Moves(own).size();
    EXPECT_GT(first, 0u);
    EXPECT_EQ(Markers(), 1);
    EXPECT_EQ(sDragAction, DRAG_FORMATION);
    // One answer event for each of the three members, not one for the group.
    EXPECT_EQ(Count(306), 3) << "the group answers";

    // 32 away (inclusive): only the remembered point moves.
    EXPECT_EQ(HandleGroundOrderClick(nullptr, 1400, 1032, CLICKF_ORDER), 2);
    // The swallowed click returns the ground cursor 2 instead of 0 and leaves the command list as
    // it was.
    EXPECT_EQ(Moves(own).size(), first);
    // The distance is measured from the latest click, not from the last order given: 1065 is 33
    // from 1032 and so counts as new, while the order itself went to 1000.
    EXPECT_EQ(gLastGroundOrder.y, 1032);
    // 33 from the remembered point: a new order, without a marker when the shell asks so.
    EXPECT_EQ(HandleGroundOrderClick(nullptr, 1400, 1065, CLICKF_ORDER | CLICKF_NO_MARKER), 0);
    EXPECT_GT(Moves(own).size(), 0u);
    EXPECT_EQ(Markers(), 1);
}

TEST_F(OrderClicks, PlacedObjectsRefuseGroundUnitsExceptOnAPlate)
{
    CreateOpsIdGrid(4096, 4096);
    _OBJECT* own = Squad(1);
    SelectObject(own);
    _OBJECT* building = Unit(objtest::ROW_BUILDING, 2000.0f, 2000.0f);
    _OBJECT* plate = Unit(ROW_PLATE, 2500.0f, 2000.0f);
    // The ground routine gets no target object and finds what stands at a point through the grid.
    // Making a unit does not fill the grid for this test, so both objects are entered by hand.
    SetOpsIdAtPos(building->sObjNr, 2000, 2000);
    SetOpsIdAtPos(plate->sObjNr, 2500, 2000);
    EXPECT_EQ(HandleGroundOrderClick(nullptr, 2000, 2000, CLICKF_QUERY), 4);
    EXPECT_EQ(HandleGroundOrderClick(nullptr, 2000, 2000, CLICKF_ORDER), 4);
    EXPECT_EQ(HandleGroundOrderClick(nullptr, 2500, 2000, CLICKF_QUERY), 2);
    // The present and the wanted height are set together, so the unit is fully in the air and not
    // on its way up or down.
    own->sObjHeight = own->sObjHeightWanted = 100; // airborne
    EXPECT_EQ(HandleGroundOrderClick(nullptr, 2000, 2000, CLICKF_QUERY), 2);
}

TEST_F(OrderClicks, AClientsGroundClickIsARequestAndTheHostMovesInOneSequence)
{
    pathLength = 3000;
    _OBJECT* own = Squad(2);
    SelectObject(own);
    // The target lies 3000 from the squad, matching the route length. The number of moves this
    // gives without a network is kept to compare with what the host does later.
    HandleGroundOrderClick(nullptr, 4000, 1000, CLICKF_ORDER);
    const size_t legs = Moves(own).size();
    ResetSelection();
    FreeCmdList(own);

    net.beClient();
    SelectObject(own);
    g_clickEvents.clear();
    // The client clicks on the same point as before, which would otherwise be taken for a repeat
    // and swallowed.
    gLastGroundOrder = LastGroundOrder{};
    ModifierKeyState = kAppendOrderModifier;
    HandleGroundOrderClick(nullptr, 4000, 1000, CLICKF_ORDER | CLICKF_NO_MARKER);
    EXPECT_EQ(Count(306), 0) << "appending: no answer";
    ModifierKeyState = 0;
    gLastGroundOrder = LastGroundOrder{};
    HandleGroundOrderClick(nullptr, 4100, 1000, CLICKF_ORDER);
    EXPECT_EQ(Count(306), 2);
    EXPECT_TRUE(Moves(own).empty()) << "a client changes no command list";
    // The request is 12 bytes, low byte first: code 200, player 2, 32 bits of order flags that are
    // 0 without the modifier, then x 0x1004 = 4100 and y 0x03e8 = 1000.
    const std::vector<uint8_t> expected = {200, 0, kClickingPlayer, 0, 0, 0, 0, 0, 0x04, 0x10, 0xe8, 0x03};
    const auto bytes = net_immPackageBytes();
    // Stops the test when the package is shorter than the request; the next line would otherwise
    // step back past its beginning.
    ASSERT_GE(bytes.size(), expected.size());
    // The package may already hold earlier messages, such as the appended click, so just its tail
    // is compared.
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - static_cast<std::ptrdiff_t>(expected.size()), bytes.end()), expected);

    // The host acts for the player's selection: one sequence where single player cut legs.
    net.beHost();
    ResetSelection();
    // The host orders the units selected by the player who sent the request, which it keeps per
    // player, apart from its own selection.
    cui_playerSelection(kClickingPlayer)->add(own);
    // The handler gets the message without its 2-byte code, so the data starts at the player field
    // and 10 bytes remain.
    HostNewDestination(kClickingPlayer, expected.data() + 2, static_cast<int32_t>(expected.size()) - 2);
    EXPECT_GT(legs, 1u);
    EXPECT_EQ(Moves(own).size(), 1u);

    // Another party's unit, a foreign player field or a short message: nothing.
    FreeCmdList(own);
    // The clicking player belongs to party 1, so a unit of party 4 in that player's selection must
    // not obey.
    own->sParty = 4;
    HostNewDestination(kClickingPlayer, expected.data() + 2, static_cast<int32_t>(expected.size()) - 2);
    own->sParty = 1;
    HostNewDestination(3, expected.data() + 2, static_cast<int32_t>(expected.size()) - 2);
    // Six bytes hold the player and the flags but end before the coordinates.
    HostNewDestination(kClickingPlayer, expected.data() + 2, 6);
    EXPECT_TRUE(Moves(own).empty());
}

TEST_F(OrderClicks, JoiningTakesWhatFitsAndACommanderPicksUpAGroup)
{
    struct Case
    {
        int32_t capacity;
        int16_t hover;
    };
    // Two squads of two make four. A limit of 8 takes the whole group, 3 leaves room for one unit,
    // and 2 is already reached, which gives the three different cursors.
    for (const Case& c : {Case{8, 15}, Case{3, 32}, Case{2, 33}}) {
        extraCells[objtest::ROW_UNIT][445] = ItemDbValue::Int(c.capacity);
        rewriteTypes();
        // The squads of the previous round stay in the world, so at least the selection has to
        // start empty.
        ResetSelection();
        _OBJECT* a = Squad(2, 1000.0f);
        _OBJECT* b = Squad(2, 1500.0f);
        SelectObject(a);
        EXPECT_EQ(HandleJoinGroupClick(b, 0, 0, CLICKF_QUERY), c.hover) << "capacity " << c.capacity;
        if (c.hover == 33) {
            EXPECT_EQ(HandleJoinGroupClick(b, 0, 0, CLICKF_ORDER), 33);
        }
        if (c.hover == 32) {
            // Room for one: the first member goes, the second is left behind.
            _OBJECT* second = GetCmdGroupMember(a, 1);
            // The return value is the member that found no room, which still has its old group
            // list.
            EXPECT_EQ(GroupWithObject(a, b), second);
            EXPECT_EQ(a->cmdGroupMembership.pCmdGroupList, b->cmdGroupMembership.pCmdGroupList);
            EXPECT_NE(second->cmdGroupMembership.pCmdGroupList, b->cmdGroupMembership.pCmdGroupList);
        }
        if (c.hover == 15) {
            EXPECT_EQ(HandleJoinGroupClick(b, 0, 0, CLICKF_ORDER), 0);
            EXPECT_EQ(b->cmdGroupMembership.pCmdGroupList->lObjectCnt, 4);
            // The unit clicked on was not selected before; joining moves the selection to the
            // enlarged group, which has the two former members and the two new ones.
            EXPECT_EQ(b->bSelected, 1) << "the joined group is the selection";
            EXPECT_EQ(GetSelectionList()->lObjectCnt, 4);
        }
    }

    // A lone commander takes the other group: it alone moves, both groups get bits 30 and 31.
    extraCells[objtest::ROW_UNIT][445] = ItemDbValue::Int(8);
    rewriteTypes();
    _OBJECT* leader = Unit(objtest::ROW_LEADER, 800.0f, 800.0f);
    _OBJECT* troop = Squad(2, 900.0f);
    EXPECT_EQ(GroupWithObject(leader, troop), leader);
    // Comparing the list pointers shows that both now stand in one group, not in two with equal
    // contents.
    EXPECT_EQ(leader->cmdGroupMembership.pCmdGroupList, troop->cmdGroupMembership.pCmdGroupList);
    // The mask covers two bits, and comparing with the whole mask demands both, where a plain
    // truth test would pass with one.
    EXPECT_EQ(CCmdGroup::getAttribs(troop->cmdGroupMembership.pCmdGroup) & CMDGROUP_COMMANDER_TOOK,
              CMDGROUP_COMMANDER_TOOK);
}

TEST_F(OrderClicks, AttackClicksSetTheTarget)
{
    _OBJECT* gun = Squad(1, 1000.0f, 1000.0f, ROW_CLICK_GROUND_GUN);
    gun->sCurrentWeapon = ROW_GROUND_WEAPON;
    gun->sTopSpeed = 40;
    SelectObject(gun);
    // Squad(1) forms no group, and the target is stored in the group, so it is created before the
    // click.
    GetOrCreateCmdGroup(gun, &gun->cmdGroupMembership);
    _OBJECT* enemy = Unit(objtest::ROW_UNIT, 1300.0f, 1100.0f, 3);
    // The target is taken from the enemy and not from the click: 1300 + 4 = 1304 and 1100 - 6 =
    // 1094, while the click was at 1290, 1090.
    enemy->sOffsetX = 4;
    enemy->sOffsetY = -6;
    EXPECT_EQ(HandleAttackClick(enemy, 1290, 1090, CLICKF_ORDER), 0);
    const CCmdGroup* g = gun->cmdGroupMembership.pCmdGroup;
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->sGroundTargetX, 1304);
    EXPECT_EQ(g->sGroundTargetY, 1094);
    EXPECT_EQ(g->sGroundTargetRadius, 256);
    // The enemy's goid is stored beside the ground point, so the group knows the object as well as
    // the place.
    EXPECT_EQ(g->lAttr124, enemy->goid);
    EXPECT_EQ(sDragAction, DRAG_AREA);
    EXPECT_FALSE(Moves(gun).empty()) << "the group also moves to the point";
    // A gun that cannot drive in its present mode (deployed, no top speed) only takes the target.
    _OBJECT* deployed = Squad(1, 2000.0f, 1000.0f, ROW_CLICK_GROUND_GUN);
    deployed->sCurrentWeapon = ROW_GROUND_WEAPON;
    deployed->sTopSpeed = 0;
    UnlockAllObjects();
    SelectObject(deployed);
    GetOrCreateCmdGroup(deployed, &deployed->cmdGroupMembership);
    EXPECT_EQ(HandleAttackClick(enemy, 1290, 1090, CLICKF_ORDER), 0);
    EXPECT_EQ(deployed->cmdGroupMembership.pCmdGroup->sGroundTargetX, 1304);
    EXPECT_EQ(deployed->cmdGroupMembership.pCmdGroup->sGroundTargetRadius, 256);
    EXPECT_TRUE(Moves(deployed).empty()) << "a deployed gun stays where it stands";
    // A game of one player has no player number: the click orders as the first record's player.
    sThisPlayer = -1;
    // A third gun with a group of its own, so that the target found below cannot be left over from
    // the clicks before. It has no top speed either, which keeps moves out of the picture.
    _OBJECT* alone = Squad(1, 2500.0f, 1000.0f, ROW_CLICK_GROUND_GUN);
    alone->sCurrentWeapon = ROW_GROUND_WEAPON;
    alone->sTopSpeed = 0;
    UnlockAllObjects();
    SelectObject(alone);
    GetOrCreateCmdGroup(alone, &alone->cmdGroupMembership);
    EXPECT_EQ(HandleAttackClick(enemy, 1290, 1090, CLICKF_ORDER), 0);
    EXPECT_EQ(alone->cmdGroupMembership.pCmdGroup->sGroundTargetRadius, 256);
    EXPECT_EQ(alone->cmdGroupMembership.pCmdGroup->lAttr124, enemy->goid);
    // The steps below compare marks by kClickingPlayer as the local player, so the number has to
    // be back before them and not just in TearDown.
    sThisPlayer = kClickingPlayer;

    // A target whose whole group counts: the first click marks it, the second makes it the target.
    _OBJECT* shooter = Squad(1, 600.0f);
    shooter->sCurrentWeapon = objtest::ROW_WEAPON;
    _OBJECT* grouped = Unit(ROW_GROUPED, 1500.0f, 1500.0f, 3);
    // A number unlike any default, so the mark found in the player record can be traced to this
    // object.
    grouped->sHostObjNr = 77;
    gPlayers[kClickingPlayer].sTargetHostObjNr = 0;
    // The first order stores the host number as the player's mark and the type row as the
    // preferred group, while the target object stays empty. The second order finds the mark equal
    // and sets the object.
    SetObjectAttackTarget(shooter, grouped, kClickingPlayer);
    EXPECT_EQ(gPlayers[kClickingPlayer].sTargetHostObjNr, 77);
    EXPECT_EQ(shooter->cmdGroupMembership.pCmdGroup->sPreferredTargetGroup, ROW_GROUPED);
    EXPECT_EQ(CCmdGroup::getPreferredTargetObject(shooter->cmdGroupMembership.pCmdGroup), nullptr);
    SetObjectAttackTarget(shooter, grouped, kClickingPlayer);
    EXPECT_EQ(CCmdGroup::getPreferredTargetObject(shooter->cmdGroupMembership.pCmdGroup), grouped);
    // The host carrying out another player's order keeps that player's mark, not its own, and
    // neither speaks nor marks anything on its screen.
    int voices = 0;
    // The hook counts through a reference to a local, so it is taken out again before the case
    // ends.
    GetCombatHooks().PlayUnitVoice = [&](int16_t, int32_t, _OBJECT*) { ++voices; };
    _OBJECT* remote = Squad(1, 700.0f);
    remote->sCurrentWeapon = objtest::ROW_WEAPON;
    constexpr int16_t kRemotePlayer = 3;
    // The local player's mark still holds 77 from the steps above. It is zeroed so that a remote
    // order writing to the wrong record would show.
    gPlayers[kClickingPlayer].sTargetHostObjNr = 0;
    gPlayers[kRemotePlayer].sTargetHostObjNr = 0;
    SetObjectAttackTarget(remote, grouped, kRemotePlayer);
    EXPECT_EQ(gPlayers[kRemotePlayer].sTargetHostObjNr, 77);
    EXPECT_EQ(gPlayers[kClickingPlayer].sTargetHostObjNr, 0);
    EXPECT_EQ(voices, 0);
    SetObjectAttackTarget(remote, grouped, kRemotePlayer);
    EXPECT_EQ(CCmdGroup::getPreferredTargetObject(remote->cmdGroupMembership.pCmdGroup), grouped);
    EXPECT_EQ(voices, 0);
    // With the mark zeroed this is a first click again; it is the local player's own, so the voice
    // plays once, where the two remote orders were silent.
    SetObjectAttackTarget(shooter, grouped, kClickingPlayer);
    EXPECT_EQ(voices, 1) << "the local player's own order";
    GetCombatHooks().PlayUnitVoice = nullptr;
    // TearDown resets just the clicking player's record, so the mark of the other player is
    // cleared by hand.
    gPlayers[kRemotePlayer].sTargetHostObjNr = 0;
    // Without a weapon nothing happens.
    _OBJECT* unarmed = Unit(objtest::ROW_UNIT, 100.0f, 100.0f);
    unarmed->sCurrentWeapon = 0;
    SetObjectAttackTarget(unarmed, enemy, kClickingPlayer);
    // Not even an empty group is created for a unit that has nothing to fire with.
    EXPECT_EQ(unarmed->cmdGroupMembership.pCmdGroup, nullptr);
}

TEST_F(OrderClicks, AMarkerFadesOverThreeSecondsAndGoes)
{
    // At age 0 the marker is opaque and adds 0x40 to each channel of the black below. Half way
    // through its 3000 ms both the alpha and the added light are halved, to about 0x80 and 0x20;
    // the tolerance of 1 allows for rounding.
    EXPECT_EQ(DestinationMarkerColour(0xff000000u, 0), 0xff404040u);
    const uint32_t half = DestinationMarkerColour(0xff000000u, 1500);
    EXPECT_NEAR(static_cast<int>(half >> 24), 0x80, 1);
    EXPECT_NEAR(static_cast<int>(half & 0xff), 0x20, 1);
    // Only the clicking player's machine makes it: the game's uids and goids go on without it.
    const uint32_t nextUid = gNextUid;
    const int32_t nextGoid = gNextGoid;
    _OBJECT* marker = CreateDestinationMarker(700, 800);
    ASSERT_NE(marker, nullptr);
    EXPECT_TRUE(IsCosmeticUid(marker->uid)) << marker->uid;
    // The marker takes neither a uid from the shared sequence nor a goid. If it did, this
    // machine's counters would run ahead of the other players' and later objects would get
    // different numbers.
    EXPECT_EQ(marker->goid, -1);
    EXPECT_EQ(gNextUid, nextUid);
    EXPECT_EQ(gNextGoid, nextGoid);
    // Drawing also ages the marker by the frame's ticks. 1500 / 66 gives 22 whole steps, and the
    // second draw brings the age to 3000 ms, so it marks the object for deletion.
    g_lFrameTicks = 1500;
    DrawDestination(marker);
    EXPECT_EQ(marker->bDeleteMark, 0);
    EXPECT_EQ(marker->sCnt[0], 22) << "one step each 66 ms";
    DrawDestination(marker);
    EXPECT_EQ(marker->bDeleteMark, 1);
    // The frame time is a global, so it is put back for the tests that follow.
    g_lFrameTicks = 0;
}

// Hovering, each work, rally and enter routine answers its cursor; refusals answer on the hover only
// where the routine says so.
TEST_F(OrderClicks, WorkAndRallyRoutinesAnswerTheirCursors)
{
    CreateOpsIdGrid(4096, 4096);
    _OBJECT* own = Squad(1);
    SelectObject(own);
    _OBJECT* building = Unit(objtest::ROW_BUILDING, 2000.0f, 2000.0f);
    SetOpsIdAtPos(building->sObjNr, 2000, 2000);
    _OBJECT* transporter = Unit(ROW_CLICK_TRANSPORTER, 1300.0f, 1300.0f);
    _OBJECT* teleporter = Unit(ROW_TELEPORTER, 1400.0f, 1300.0f);
    _OBJECT* enemy = Unit(objtest::ROW_UNIT, 1600.0f, 1500.0f, 3);
    struct Case
    {
        const char* what;
        ClickRoutine routine;
        _OBJECT* target;
        // Chooses what lies under the cursor: at y 2000 an x of 2000 hits the building entered in
        // the grid, while 1200 is open ground.
        int32_t x;
        std::function<void()> arrange;
        int16_t cursor;
    };
    const std::vector<Case> cases = {
        {"build here", ITIF_BuildBuilding, nullptr, 1200, [] {}, 5},
        {"rally point on the ground", ITIF_NewFactoryObjectsDestination, nullptr, 1200, [] {}, 26},
        {"rally point on a building", ITIF_NewFactoryObjectsDestination, nullptr, 2000, [] {}, 4},
        {"rally point on an own teleporter", ITIF_NewFactoryObjectsDestination, teleporter, 1200, [] {}, 26},
        {"rally point on another object", ITIF_NewFactoryObjectsDestination, enemy, 1200, [] {}, 0},
        {"harvest", ITIF_NewFountainToOccupy, building, 1200, [] {}, 21},
        {"deliver", ITIF_ExtractorToStation, building, 1200, [] {}, 21},
        {"continue building", ITIF_ContinueBuilding, building, 1200, [] {}, 5},
        {"take apart", ITIF_Deconstruct, building, 1200, [] {}, 21},
        {"repair", ITIF_RepairUnit, building, 1200, [] {}, 6},
        {"no repair for the group", ITIF_RepairUnit, building, 1200,
         [building] {
             CCmdGroup::setAttribs(GetOrCreateCmdGroup(building, &building->cmdGroupMembership), CMDGROUP_NO_REPAIR);
         },
         262},
        {"own transporter on the ground", ITIF_EnterTransporter, transporter, 1200, [] {}, 14},
        {"own transporter in the air", ITIF_EnterTransporter, transporter, 1200,
         [transporter] { transporter->sObjHeight = 100; }, 1},
        {"own hub", ITIF_EnterHub, building, 1200, [] {}, 14},
        {"a foreign hub", ITIF_EnterHub, enemy, 1200, [] {}, 1},
        // The drawn rectangle is 100 to 200 high: half way is still the upper half.
        {"upper half repairs", ITIF_RepairOrEnterTransporter, transporter, 1200, [] { MouseState.sY = 150; }, 29},
        {"lower half enters", ITIF_RepairOrEnterTransporter, transporter, 1200, [] { MouseState.sY = 151; }, 28},
        {"upper half repairs a station", ITIF_RepairOrExtractorToStation, transporter, 1200,
         [] { MouseState.sY = 150; }, 31},
        {"lower half delivers", ITIF_RepairOrExtractorToStation, transporter, 1200, [] { MouseState.sY = 190; }, 30},
    };
    // Entries 1 and 3 are the top and bottom of the drawn rectangle. Its middle is (100 + 200) / 2
    // = 150, so a mouse at 150 still repairs and one at 151 enters.
    transporter->rcScreen[1] = 100;
    transporter->rcScreen[3] = 200;
    for (const Case& c : cases) {
        // Height is the one thing undone between rows. The repair ban on the building stays in
        // force, and the click after the loop relies on it.
        transporter->sObjHeight = 0;
        c.arrange();
        EXPECT_EQ(c.routine(c.target, c.x, 2000, CLICKF_QUERY), c.cursor) << c.what;
    }
    // The banned repair shows cursor 262 while hovering but answers 4 on a click, and no order is
    // queued.
    EXPECT_EQ(ITIF_RepairUnit(building, 0, 0, CLICKF_ORDER), 4) << "a refused repair click";
    EXPECT_TRUE(Moves(own).empty());
    MouseState.sY = 0;
}

// A client's work, build and rally clicks are requests, byte for byte, and change no command list;
// the rally point is also set on the client, with its marker.
TEST_F(OrderClicks, AClientsWorkBuildAndRallyClicksAreRequests)
{
    net.beClient();
    _OBJECT* own = Squad(1);
    SelectObject(own);
    _OBJECT* building = Unit(objtest::ROW_BUILDING, 2000.0f, 2000.0f);
    // Differs from the local number, so the requests below prove that the host's number is the one
    // sent.
    building->sHostObjNr = 40;
    // The modifier appears in each request as the flag 0x20; without it the flag field would be 0.
    ModifierKeyState = kAppendOrderModifier;
    // Returns the last n bytes of the package, or nothing when it holds fewer, so that a request
    // that was not sent fails the comparison instead of reading out of range.
    const auto sent = [](size_t n) {
        const auto bytes = net_immPackageBytes();
        return n <= bytes.size() ? std::vector<uint8_t>(bytes.end() - static_cast<std::ptrdiff_t>(n), bytes.end())
                                 : std::vector<uint8_t>{};
    };
    struct Case
    {
        const char* what;
        ClickRoutine routine;
        // The layouts differ and have to be kept as they are: most requests put the flags before
        // the object, deliver puts them after it, and harvest sends the bare object number without
        // a uid.
        std::vector<uint8_t> request;
    };
    const std::vector<Case> cases = {
        {"continue building", ITIF_ContinueBuilding, ClickMsg().i16(211).i16(kClickingPlayer).i32(0x20).object(building).bytes},
        {"take apart", ITIF_Deconstruct, ClickMsg().i16(212).i16(kClickingPlayer).i32(0x20).object(building).bytes},
        {"repair", ITIF_RepairUnit, ClickMsg().i16(215).i16(kClickingPlayer).i32(0x20).object(building).bytes},
        {"enter", ITIF_EnterHub, ClickMsg().i16(214).i16(kClickingPlayer).i32(0x20).object(building).bytes},
        {"board", ITIF_EnterTransporter, ClickMsg().i16(213).i16(kClickingPlayer).i32(0x20).object(building).bytes},
        {"harvest", ITIF_NewFountainToOccupy, ClickMsg().i16(206).i16(kClickingPlayer).i16(40).i32(0x20).bytes},
        {"deliver", ITIF_ExtractorToStation, ClickMsg().i16(209).i16(kClickingPlayer).object(building).i32(0x20).bytes},
    };
    for (const Case& c : cases) {
        // Emptied for each row, so a request left by the row before cannot satisfy the comparison.
        net_resetImmPackage();
        EXPECT_EQ(c.routine(building, 0, 0, CLICKF_ORDER), 0) << c.what;
        EXPECT_EQ(sent(c.request.size()), c.request) << c.what;
    }
    // The build click takes the type to place from sOrderMode, which then appears in the request
    // between the flags and the position.
    sOrderMode = ROW_CLICK_FACTORY;
    ITIF_BuildBuilding(nullptr, 300, 400, CLICKF_ORDER);
    const auto build = ClickMsg().i16(205).i16(kClickingPlayer).i32(0x20).i16(ROW_CLICK_FACTORY).i16(300).i16(400).bytes;
    EXPECT_EQ(sent(build.size()), build);
    sOrderMode = 0;
    EXPECT_TRUE(Moves(own).empty()) << "a client changes no command list";
    // The client just asks for the building; counting it as placed is not done on this side.
    EXPECT_EQ(gBuildingsPlaced, 0);

    ResetSelection();
    _OBJECT* factory = Unit(ROW_CLICK_FACTORY, 800.0f, 800.0f);
    factory->sHostObjNr = 41;
    SelectObject(factory);
    ITIF_NewFactoryObjectsDestination(nullptr, 300, 400, CLICKF_ORDER | CLICKF_NO_MARKER);
    // Without a target object the target's number and uid are both -1. This message carries no
    // player or flags.
    const auto rally = ClickMsg().i16(204).object(factory).i16(300).i16(400).i16(-1).i32(-1).bytes;
    EXPECT_EQ(sent(rally.size()), rally);
    EXPECT_EQ(factory->sRallyMode, kRallyModePoint);
    // The marker appears although the click asked for none. The count of exactly one also shows
    // that the work and build clicks above left no markers.
    EXPECT_EQ(Markers(), 1) << "a rally point always leaves its marker";
}

// The rally point is kept in 16 bits: a point beyond the map is pulled to its edge instead of
// wrapping to the far side; the host tells the clients the packed point.
TEST_F(OrderClicks, TheRallyPointIsClampedIntoTheMap)
{
    gMapLayers.width = 2048;
    gMapLayers.height = 2048;
    net.beHost();
    _OBJECT* factory = Unit(ROW_CLICK_FACTORY, 800.0f, 800.0f);
    _OBJECT* teleporter = Unit(ROW_TELEPORTER, 900.0f, 900.0f);
    // 40000 does not fit into 16 signed bits and would wrap to -25536, far off the other side. The
    // clamped x has to lie near the right edge and y near the top; the ranges leave room for a
    // margin.
    SetObjectDestination(factory, 40000, -300, nullptr);
    EXPECT_GE(factory->sRallyX, 1900);
    EXPECT_LE(factory->sRallyX, 2047);
    EXPECT_GE(factory->sRallyY, 0);
    EXPECT_LE(factory->sRallyY, 200);
    EXPECT_EQ(factory->sRallyTarget, -1);
    // The expected message uses the stored rally point, so the clients get the clamped values and
    // not the ones passed in.
    const auto packed = ClickMsg()
                            .i16(269)
                            .i16(factory->sObjNr)
                            .u8(8)
                            .i16(factory->sRallyX)
                            .i16(factory->sRallyY)
                            .bytes;
    ASSERT_GE(net.bytes.size(), packed.size());
    EXPECT_EQ(std::vector<uint8_t>(net.bytes.end() - static_cast<std::ptrdiff_t>(packed.size()), net.bytes.end()),
              packed);
    SetObjectDestination(factory, 1000, 1000, teleporter);
    EXPECT_EQ(factory->sRallyX, 1000);
    // With a target given, the point is kept as well and the local object number is stored;
    // without one the field is -1.
    EXPECT_EQ(factory->sRallyTarget, teleporter->sObjNr);
    // The map size is global and is set back to none for the other tests.
    gMapLayers.width = gMapLayers.height = 0;
}

// A client's attack click on one target names the target to the host (260) before the group row
// (255 with 0); the target is also kept on the client.
TEST_F(OrderClicks, AClientsAttackClickNamesItsTarget)
{
    net.beClient();
    _OBJECT* shooter = Squad(1, 600.0f);
    shooter->sCurrentWeapon = objtest::ROW_WEAPON;
    shooter->sHostObjNr = 50;
    _OBJECT* enemy = Unit(objtest::ROW_UNIT, 1500.0f, 1500.0f, 3);
    enemy->sHostObjNr = 51;
    // Cleared after the units are made and compared as a whole below, so the two messages must be
    // the sole ones sent, in this order.
    net.immediate.clear();
    SetObjectAttackTarget(shooter, enemy, kClickingPlayer);
    // 260 carries the shooter and then the target, each as host number and uid; 255 carries the
    // shooter and a 0 for the group row. The numbers 50 and 51 tell the two objects apart in the
    // bytes.
    const auto expected = ClickMsg().i16(260).object(shooter).object(enemy).i16(255).object(shooter).i16(0).bytes;
    EXPECT_EQ(net.immediate, expected);
    EXPECT_EQ(CCmdGroup::getPreferredTargetObject(shooter->cmdGroupMembership.pCmdGroup), enemy);
}

} // namespace

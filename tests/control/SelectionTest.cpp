// The selection: a client's predictions and the requests they send (bytes checked), selecting and
// locking where the game logic runs, and the host's side of the selection requests with its
// party checks.
#include "control/Selection.h"

#include "control/PartyRelations.h"
#include "control/SelectionGroups.h"
#include "kmgen_lib/ObjectList.h"
#include "net/Multiplayer.h"
#include "net/PlayerTable.h"
#include "net/Session.h"
#include "objects/effects/Effects.h"
#include "objects/ops/StateSync.h"
#include "objects/store/ObjectHooks.h"
#include "support/ObjectWorld.h"

#include <cstdint>
#include <vector>

using namespace km;

namespace {

using Bytes = std::vector<uint8_t>;

// Writes the low byte first, as the messages do. The cast to unsigned keeps the shift well defined
// for negative values: -1 becomes 255, 255.
void Put16(Bytes& b, int32_t v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> 8));
}
// Same byte order over four bytes: the uid 0x1001 becomes 1, 16, 0, 0.
void Put32(Bytes& b, int32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}
// The rectangle, select and join requests share this eight-byte layout: 16-bit id, 16-bit player,
// 32-bit group id. The host's answer repeats the group id, which ties it to the request.
Bytes Request(int32_t id, int32_t player, int32_t groupId)
{
    Bytes b;
    Put16(b, id);
    Put16(b, player);
    Put32(b, groupId);
    return b;
}

// Six unlocked units of party 2, the party of local player 3, while player 4 belongs to party 5
// and serves as the opponent. Selection, groups, hooks, player records and party relations are
// global, so TearDown puts each back to its empty or saved state.
class Selection : public objtest::ObjectWorld
{
protected:
    static constexpr int16_t kPlayer = 3;
    static constexpr int16_t kParty = 2;

    void SetUp() override
    {
        ObjectWorld::SetUp();
        cui_clearGroups();
        cui_resetGroupSlots();
        ResetSelection();
        net_resetImmPackage();
        m_player = sThisPlayer;
        sThisPlayer = kPlayer;
        gPlayers[kPlayer].sParty = kParty;
        gPlayers[4].sParty = 5;
        InstallSelection();
        for (int i = 0; i < 6; ++i) {
            objs.push_back(NewMain(kParty, objtest::ROW_UNIT, 100.0f + 40.0f * i, 200.0f));
            objs.back()->sHostObjNr = static_cast<int16_t>(100 + i);
            objs.back()->uid = static_cast<uint32_t>(0x1000 + i);
            objs.back()->sLockParty = -1;
        }
        // The rectangle's coordinates are ignored: a test puts indices into inside, and those
        // units count as covered. With inside left empty, the rectangle finds nothing.
        GetSelectionHooks().collectRectObjects = [this](CObjectList* list, int32_t, int32_t, int32_t, int32_t) {
            for (int i : inside)
                list->insert(objs[static_cast<size_t>(i)]);
        };
    }
    void TearDown() override
    {
        // The hooks come off first because their lambdas capture this fixture and, in some tests,
        // local variables that are already gone by now.
        GetSelectionHooks() = SelectionHooks{};
        ResetSelection();
        cui_clearGroups();
        cui_resetGroupSlots();
        net_resetImmPackage();
        sThisPlayer = m_player;
        gPlayers[kPlayer] = PlayerRecord{};
        gPlayers[4] = PlayerRecord{};
        gPartyRelations = CPartyRelations{};
        ObjectWorld::TearDown();
    }

    Bytes Imm() const
    {
        const auto span = net_immPackageBytes();
        return Bytes(span.begin(), span.end());
    }
    // The immediate package's messages, without the package frame before the first one.
    Bytes ImmTail(size_t n) const
    {
        // If the package holds fewer than n bytes, the whole of it is returned, so a comparison
        // fails on the length instead of reading before the start.
        const Bytes all = Imm();
        return n <= all.size() ? Bytes(all.end() - static_cast<std::ptrdiff_t>(n), all.end()) : all;
    }
    // Builds the message that names objects to the host: a head of six bytes, then host number and
    // uid for each member in the given order. The uid is read at the moment of the call, so a test
    // can change it first to produce a stale entry.
    Bytes Preselect(std::vector<int> members) const
    {
        Bytes b;
        Put16(b, NETMSG_CLIENTPRESELECT);
        Put16(b, kPlayer);
        Put16(b, static_cast<int32_t>(members.size()));
        for (int i : members) {
            Put16(b, objs[static_cast<size_t>(i)]->sHostObjNr);
            Put32(b, static_cast<int32_t>(objs[static_cast<size_t>(i)]->uid));
        }
        return b;
    }
    bool Pending(int i) const { return (objs[static_cast<size_t>(i)]->lAttrs4 & ATTR4_PENDING_SELECTION) != 0; }
    // Translates the selection list back to indices into objs, in list order. An object that is
    // not in objs is left out, so sizes taken from this count the fixture's units only.
    std::vector<int> Selected() const
    {
        std::vector<int> out;
        for (const CObjectList::Node* n = GetSelectionList()->first(); n; n = n->pNext)
            for (size_t i = 0; i < objs.size(); ++i)
                if (n->pObj == objs[i])
                    out.push_back(static_cast<int>(i));
        return out;
    }

    std::vector<_OBJECT*> objs;
    std::vector<int> inside;

private:
    int16_t m_player = 0;
};

TEST_F(Selection, AnEmptyRectangleSendsOnlyTheDeselection)
{
    net.beClient();
    cui_deselectAll();
    cui_rectSelect(0, 0, 50, 50);
    Bytes expected;
    Put16(expected, NETMSG_ITIF_DESELECT);
    Put16(expected, kPlayer);
    // One byte more than the message is asked for; getting it proves that something precedes the
    // message. The next check then shows that the deselection is the last thing written, so the
    // empty rectangle added no request of its own.
    EXPECT_EQ(ImmTail(expected.size() + 1).size(), expected.size() + 1) << "the package frame comes first";
    EXPECT_EQ(ImmTail(expected.size()), expected);
    EXPECT_TRUE(cui_pendingGroups().empty());
}

TEST_F(Selection, ARectangleOverOneUnitOfAGroupMarksTheGroupAndSelectsTheUnit)
{
    net.beClient();
    Group({objs[0], objs[1], objs[2]});
    inside = {1};
    cui_rectSelect(0, 0, 50, 50);

    EXPECT_TRUE(Pending(0) && Pending(1) && Pending(2));
    EXPECT_FALSE(Pending(3));
    EXPECT_EQ(Selected(), std::vector<int>{1});
    EXPECT_EQ(objs[1]->bSelected, 1);
    EXPECT_EQ(objs[0]->bSelected, 0);
    // Request n names the rectangle, n + 1 the selection; the touched group outside waits with n.
    ASSERT_EQ(cui_pendingGroups().size(), 3u);
    // Objects 0 and 2, the members of the command group that the rectangle did not cover. They
    // carry the rectangle's id 1, so closing id 1 releases them along with the rectangle's own
    // group.
    EXPECT_EQ(cui_pendingGroups()[0].lId, 1);
    EXPECT_EQ(cui_pendingGroups()[0].set.size(), 2);
    EXPECT_EQ(cui_pendingGroups()[1].lId, 1);
    EXPECT_EQ(cui_pendingGroups()[2].lId, 2);

    // Each request comes right after a message naming its objects, so the same unit is named
    // twice: 12 + 8 bytes for the rectangle with id 1, then 12 + 8 for the selection with id 2.
    Bytes expected = Preselect({1});
    const Bytes rect = Request(NETMSG_ITIF_RECTSELECT, kPlayer, 1);
    expected.insert(expected.end(), rect.begin(), rect.end());
    const Bytes again = Preselect({1});
    expected.insert(expected.end(), again.begin(), again.end());
    const Bytes select = Request(NETMSG_SELECTOBJECT, kPlayer, 2);
    expected.insert(expected.end(), select.begin(), select.end());
    EXPECT_EQ(ImmTail(expected.size()), expected);
}

TEST_F(Selection, AClickOnAPendingUnitSelectsItsPendingGroupNotItsCommandGroup)
{
    net.beClient();
    Group({objs[0], objs[1], objs[2]});
    CObjectSet pending;
    pending.add(objs[1]);
    pending.add(objs[4]);
    // This takes id 1 from the counter, which is why the click further down sends its request with
    // id 2.
    cui_addSelectionGroup(pending, cui_newSelectionGroupId());
    std::vector<_OBJECT*> menus;
    GetSelectionHooks().buildOrderMenu = [&menus](_OBJECT* obj) { menus.push_back(obj); };

    cui_selectObject(objs[1]);
    EXPECT_EQ(Selected().size(), 2u);
    EXPECT_TRUE(objs[1]->bSelected && objs[4]->bSelected);
    EXPECT_FALSE(objs[0]->bSelected || objs[2]->bSelected);
    EXPECT_TRUE(Pending(1) && Pending(4));
    // The order menu is built once, for the clicked unit, although two units become selected.
    EXPECT_EQ(menus, std::vector<_OBJECT*>{objs[1]});
    EXPECT_EQ(ImmTail(8), Request(NETMSG_SELECTOBJECT, kPlayer, 2));

    // Without a pending group the command group is taken, whatever its locks.
    ResetSelection();
    cui_clearGroups();
    // A lock held by player 6 does not keep objs[2] out when a client clicks the group; joining,
    // tested next, does leave such units out.
    objs[2]->sLockParty = 6;
    cui_selectObject(objs[0]);
    EXPECT_EQ(Selected().size(), 3u);
}

TEST_F(Selection, JoiningKeepsTheSelectionAndSkipsForeignLocks)
{
    net.beClient();
    // The first selection uses up id 1, so the join is expected with id 2. Its bytes are discarded
    // below to leave only those of the join.
    cui_selectObject(objs[5]);
    Group({objs[0], objs[1], objs[2]});
    objs[1]->sLockParty = 6;
    objs[2]->sLockParty = kPlayer;
    net_resetImmPackage();

    cui_groupWithObject(objs[0]);
    const std::vector<int> selected = Selected();
    EXPECT_EQ(selected.size(), 3u);
    EXPECT_TRUE(objs[5]->bSelected && objs[0]->bSelected && objs[2]->bSelected);
    EXPECT_FALSE(objs[1]->bSelected);
    EXPECT_TRUE(Pending(5) && Pending(0) && Pending(2));
    // Only the newcomers are named. Unit 5 is already selected and unit 1 is locked by player 6,
    // whereas unit 2, locked by the local player, may come along.
    Bytes expected = Preselect({0, 2});
    const Bytes join = Request(NETMSG_GROUPOBJECTS, kPlayer, 2);
    expected.insert(expected.end(), join.begin(), join.end());
    EXPECT_EQ(ImmTail(expected.size()), expected);
}

TEST_F(Selection, SelectingLocksTheGroupAndShowsTheEffectWhereTheLogicRuns)
{
    Group({objs[0], objs[1]});
    SelectObject(objs[0]);
    EXPECT_EQ(Selected().size(), 2u);
    EXPECT_EQ(objs[0]->sLockParty, kPlayer);
    EXPECT_EQ(objs[1]->sLockParty, kPlayer);
    EXPECT_EQ(objs[0]->lEffectBits & 1, 0) << "display setting 0: no effect";
    EXPECT_TRUE(net.bytes.empty());

    // A host with effect recording: 150 for each member, 102 for each lock.
    ResetSelection();
    net.beHost();
    // A global switch, on only around the one call that should record effects, so that the client
    // part below and later tests do not inherit it.
    gSyncObjectEffects = true;
    GetSelectionHooks().displaySetting = [] { return int16_t{2}; };
    objs[0]->sLockParty = objs[1]->sLockParty = -1;
    objs[1]->fY = 1234.0f;
    SelectObject(objs[1]);
    gSyncObjectEffects = false;
    EXPECT_EQ(objs[1]->lEffectBits & 1, 1);
    // The effect's start value follows from the unit's y position: 1234 * 3 = 3702, and modulo
    // 3000 that leaves 702.
    EXPECT_EQ(objs[1]->effectState.lAccA, 1234 * 3 % 3000);
    Bytes expected;
    // The effects of both members come before the first lock. Within each run the order is that of
    // the group, 0 then 1, even though unit 1 was the one selected.
    for (int i : {0, 1}) {
        Put16(expected, NETMSG_ASSIGNOBJECTEFFECTS);
        Put16(expected, objs[static_cast<size_t>(i)]->sObjNr);
        Put32(expected, 1);
    }
    for (int i : {0, 1}) {
        Put16(expected, NETMSG_LOCKOBJECT);
        Put16(expected, objs[static_cast<size_t>(i)]->sObjNr);
        Put16(expected, kPlayer);
    }
    EXPECT_EQ(net.bytes, expected);

    // A client selects without locking.
    ResetSelection();
    net.beClient();
    objs[0]->sLockParty = objs[1]->sLockParty = -1;
    SelectObject(objs[0]);
    // The lock stays at -1 because a client leaves locking to the host; only the selection itself
    // changes here.
    EXPECT_EQ(objs[0]->sLockParty, -1);
    EXPECT_EQ(Selected().size(), 2u);
}

TEST_F(Selection, LockingAnOwnSelectedGroupForAnotherClearsTheSelectionFirst)
{
    int cleared = 0;
    GetSelectionHooks().clearOrderMenu = [&cleared] { ++cleared; };
    SelectObject(objs[0]);
    // Units 0 and 3 share no command group, so this second call shows that SelectObject adds to
    // the selection instead of replacing it.
    SelectObject(objs[3]);
    ASSERT_EQ(Selected().size(), 2u);
    // Locking again for the local player keeps it.
    SetObjectLock(objs[0], kPlayer);
    EXPECT_EQ(Selected().size(), 2u);
    EXPECT_EQ(cleared, 0);

    // A new holder other than the local player ends the whole selection before the lock is set.
    // Unit 3 therefore loses its lock too, while unit 0 ends with the new one.
    SetObjectLock(objs[0], kLockPartyInput);
    EXPECT_TRUE(Selected().empty());
    EXPECT_EQ(cleared, 1);
    EXPECT_EQ(objs[0]->sLockParty, kLockPartyInput);
    EXPECT_EQ(objs[3]->sLockParty, -1) << "the rest of the selection is unlocked";
    // A null object has to be accepted without effect.
    SetObjectLock(nullptr, 1);
}

// ---- host side ----

class HostSelection : public Selection
{
protected:
    // With local player 0, requests from player 3 come from somebody else. The recorded bytes are
    // cleared last, so each test starts from an empty record.
    void SetUp() override
    {
        Selection::SetUp();
        net.beHost();
        sThisPlayer = 0;
        net.bytes.clear();
    }
    // Handlers receive the message without its two-byte id, so data and length both skip it. The
    // sender is passed separately from the player field inside the message, which lets a test make
    // the two disagree.
    void Run(void (*handler)(int16_t, const uint8_t*, int32_t), const Bytes& message, int16_t from = kPlayer)
    {
        handler(from, message.data() + 2, static_cast<int32_t>(message.size()) - 2);
    }
    std::vector<int> SetOf(const CObjectSet* set) const
    {
        std::vector<int> out;
        for (const CObjHandle& h : set->members())
            for (size_t i = 0; i < objs.size(); ++i)
                if (h.getObject() == objs[i])
                    out.push_back(static_cast<int>(i));
        return out;
    }
    static Bytes Lock(const _OBJECT* obj, int16_t player)
    {
        Bytes b;
        Put16(b, NETMSG_LOCKOBJECT);
        Put16(b, obj->sObjNr);
        Put16(b, player);
        return b;
    }
    static Bytes Answer(int16_t player, int32_t id)
    {
        Bytes b;
        Put16(b, NETMSG_REQUESTPROCESSED);
        Put16(b, player);
        Put32(b, id);
        return b;
    }
    // The new host numbers stay on the objects after the call. The stale-object check at the end
    // depends on this: it calls the function just for that effect and builds its message with
    // Preselect.
    Bytes HostNumbers(std::vector<int> members)
    {
        // On the host a client names objects by the host's own numbers.
        for (int i : members)
            objs[static_cast<size_t>(i)]->sHostObjNr = objs[static_cast<size_t>(i)]->sObjNr;
        return Preselect(members);
    }
};

TEST_F(HostSelection, RequestsFillThePlayersSetsLockAndAnswer)
{
    // The pre-selection still accepts this unit; the foreign lock counts only when the selection
    // is made, so 0, 1 and 2 are pre-selected but just 0 and 1 selected.
    objs[2]->sLockParty = 6; // another player's
    Run(HostClientPreselect, HostNumbers({0, 1, 2}));
    EXPECT_EQ(SetOf(cui_playerPreselection(kPlayer)), (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(net.bytes.empty());

    Run(HostSelectObject, Request(NETMSG_SELECTOBJECT, kPlayer, 7));
    EXPECT_EQ(SetOf(cui_playerSelection(kPlayer)), (std::vector<int>{0, 1}));
    Bytes expected = Lock(objs[0], kPlayer);
    // The locks go out before the answer, so a client knows who holds the units by the time its
    // request is closed.
    for (const Bytes& b : {Lock(objs[1], kPlayer), Answer(kPlayer, 7)})
        expected.insert(expected.end(), b.begin(), b.end());
    EXPECT_EQ(net.bytes, expected);

    // Joining: the pre-selected objects join the group of the selection's first object.
    net.bytes.clear();
    Run(HostClientPreselect, HostNumbers({3, 4}));
    Run(HostGroupObjects, Request(NETMSG_GROUPOBJECTS, kPlayer, 8));
    EXPECT_EQ(SetOf(cui_playerSelection(kPlayer)), (std::vector<int>{0, 1, 3, 4}));
    ASSERT_NE(objs[3]->cmdGroupMembership.pCmdGroupList, nullptr);
    EXPECT_EQ(objs[3]->cmdGroupMembership.pCmdGroupList, objs[0]->cmdGroupMembership.pCmdGroupList);
    EXPECT_EQ(objs[4]->sLockParty, kPlayer);
    const Bytes answer = Answer(kPlayer, 8);
    // Only the end is compared, since messages about the locks and the group change may come
    // before the answer.
    ASSERT_GE(net.bytes.size(), answer.size());
    EXPECT_EQ(Bytes(net.bytes.end() - static_cast<std::ptrdiff_t>(answer.size()), net.bytes.end()), answer);

    // Deselecting unlocks what the player held and empties the set.
    net.bytes.clear();
    // The request has no group id, just message id 217 and the player, and the host closes no
    // request for it.
    Run(HostDeselect, Bytes{217, 0, kPlayer, 0});
    EXPECT_EQ(cui_playerSelection(kPlayer)->size(), 0);
    EXPECT_EQ(objs[0]->sLockParty, -1);
    EXPECT_EQ(objs[2]->sLockParty, 6);
    Bytes unlock;
    Put16(unlock, NETMSG_UNLOCKOBJECT);
    Put16(unlock, objs[0]->sObjNr);
    Put32(unlock, static_cast<int32_t>(objs[0]->uid));
    // Only the first message is checked: the unlock for unit 0, which names the object by number
    // and uid.
    EXPECT_EQ(Bytes(net.bytes.begin(), net.bytes.begin() + static_cast<std::ptrdiff_t>(unlock.size())), unlock);
}

TEST_F(HostSelection, ARectangleRequestGroupsThePreselectionForThePlayer)
{
    Run(HostClientPreselect, HostNumbers({1, 3, 4}));
    Run(HostRectSelect, Request(NETMSG_ITIF_RECTSELECT, kPlayer, 5));
    EXPECT_EQ(SetOf(cui_playerSelection(kPlayer)), (std::vector<int>{1, 3, 4}));
    // The units had no command group before. The request puts all three pre-selected units into
    // one shared list and locks them for the player.
    const CObjectList* group = objs[1]->cmdGroupMembership.pCmdGroupList;
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->lObjectCnt, 3);
    EXPECT_EQ(objs[4]->cmdGroupMembership.pCmdGroupList, group);
    EXPECT_EQ(objs[3]->sLockParty, kPlayer);
    const Bytes answer = Answer(kPlayer, 5);
    EXPECT_EQ(Bytes(net.bytes.end() - static_cast<std::ptrdiff_t>(answer.size()), net.bytes.end()), answer);
}

TEST_F(HostSelection, RequestsNamingAnOpponentsUnitsChangeNothing)
{
    _OBJECT* enemy = NewMain(5, objtest::ROW_UNIT);
    enemy->sLockParty = -1;
    // The fixture fills indices 0 to 5, so the opponent's unit becomes index 6 and can be named
    // like the others.
    objs.push_back(enemy);
    Run(HostClientPreselect, HostNumbers({6}));
    EXPECT_EQ(cui_playerPreselection(kPlayer)->size(), 0);
    Run(HostSelectObject, Request(NETMSG_SELECTOBJECT, kPlayer, 1));
    EXPECT_EQ(enemy->sLockParty, -1);
    EXPECT_EQ(cui_playerSelection(kPlayer)->size(), 0);

    // An allied party (relation 16) may be taken; the opponent's player may not be spoken for.
    gPartyRelations.set(kParty, 5, 16);
    gPartyRelations.set(5, kParty, 16);
    Run(HostClientPreselect, HostNumbers({6}));
    EXPECT_EQ(cui_playerPreselection(kPlayer)->size(), 1);
    net.bytes.clear();
    // The sender is player 3 but the message says 4. The pre-selection now holds a unit that could
    // be taken, so the silence and the unchanged lock come from the mismatch and not from an empty
    // set.
    Run(HostSelectObject, Request(NETMSG_SELECTOBJECT, 4, 2), kPlayer);
    EXPECT_TRUE(net.bytes.empty()) << "a player field other than the sender's is dropped";
    EXPECT_EQ(enemy->sLockParty, -1);

    // Counts that disagree with the length, or beyond 8192, are dropped whole.
    Bytes wrong = HostNumbers({0, 1});
    // Byte 4 is the low byte of the count, after id and player. The message now claims three
    // objects but carries two, and the earlier pre-selection {6} has to survive it.
    wrong[4] = 3;
    Run(HostClientPreselect, wrong);
    EXPECT_EQ(SetOf(cui_playerPreselection(kPlayer)), std::vector<int>{6});
    Bytes huge = HostNumbers({});
    huge[4] = 0x01;
    huge[5] = 0x20; // 8193
    Run(HostClientPreselect, huge);
    EXPECT_EQ(cui_playerPreselection(kPlayer)->size(), 1);
    // A dead or reused object is skipped.
    HostNumbers({0, 1, 2});
    // The uid is raised only while the message is built, so the message carries a wrong uid for a
    // living unit 0. Unit 1 is named correctly but dead, which leaves unit 2; the accepted message
    // also replaces the old content {6}.
    objs[0]->uid += 7;
    Bytes stale = Preselect({0, 1, 2});
    objs[0]->uid -= 7;
    objs[1]->bDead = 1;
    Run(HostClientPreselect, stale);
    EXPECT_EQ(SetOf(cui_playerPreselection(kPlayer)), std::vector<int>{2});
}

} // namespace

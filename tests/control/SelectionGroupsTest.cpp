// Pending selection groups: sharing objects, closing a request's groups, the pending marks, the
// foreign locks leaving the selection, the id counter, the host's player sets and message 220.
#include "control/SelectionGroups.h"

#include "kmgen_lib/ObjectList.h"
#include "net/Multiplayer.h"
#include "net/Session.h"
#include "objects/queries/ObjectQueries.h"
#include "support/ObjectWorld.h"

#include <vector>

using namespace km;

namespace {

// Fixture with four units of party 2 and local player 3. Groups, player sets and the outgoing
// package are global state, so they are emptied before and after each test.
class SelectionGroups : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        ObjectWorld::SetUp();
        cui_clearGroups();
        cui_resetGroupSlots();
        net_resetImmPackage();
        m_player = sThisPlayer;
        sThisPlayer = 3;
        for (int i = 0; i < 4; ++i) {
            objs.push_back(NewMain(2, objtest::ROW_UNIT));
            // Numbers from 100 up differ from the indices and stand out in the message bytes:
            // objs[2] is written as 102, 0.
            objs.back()->sHostObjNr = static_cast<int16_t>(100 + i);
        }
    }
    void TearDown() override
    {
        cui_clearGroups();
        cui_resetGroupSlots();
        net_resetImmPackage();
        sThisPlayer = m_player;
        ObjectWorld::TearDown();
    }

    CObjectSet Set(std::vector<int> members)
    {
        CObjectSet set;
        for (int i : members)
            set.add(objs[static_cast<size_t>(i)]);
        return set;
    }
    bool Pending(int i) const { return (objs[static_cast<size_t>(i)]->lAttrs4 & ATTR4_PENDING_SELECTION) != 0; }

    std::vector<_OBJECT*> objs;

private:
    int16_t m_player = 0;
};

TEST_F(SelectionGroups, SharedObjectsKeepTheirMarkUntilTheLastGroupCloses)
{
    EXPECT_EQ(cui_newSelectionGroupId(), 1);
    EXPECT_EQ(cui_newSelectionGroupId(), 2);
    cui_addSelectionGroup(Set({0, 1}), 1);
    cui_addSelectionGroup(Set({1, 2}), 2);
    cui_markPendingObjects();
    EXPECT_TRUE(Pending(0) && Pending(1) && Pending(2));
    EXPECT_FALSE(Pending(3));
    ASSERT_NE(cui_findGroupOf(objs[1]), nullptr);
    // objs[1] is in groups 1 and 2 and the lookup yields the newer one; once group 2 is closed
    // below, it falls back to 1.
    EXPECT_EQ(cui_findGroupOf(objs[1])->lId, 2);
    EXPECT_EQ(cui_findGroupOf(objs[0])->lId, 1);
    EXPECT_EQ(cui_findGroupOf(objs[3]), nullptr);

    cui_removeSelectionGroup(2);
    EXPECT_TRUE(Pending(1)) << "the older group still holds it";
    EXPECT_FALSE(Pending(2));
    EXPECT_EQ(cui_findGroupOf(objs[1])->lId, 1);

    // An answer without groups changes nothing.
    cui_removeSelectionGroup(9);
    EXPECT_EQ(cui_pendingGroups().size(), 1u);
    EXPECT_TRUE(Pending(0));

    cui_clearGroups();
    EXPECT_TRUE(cui_pendingGroups().empty());
    // Clearing the groups also restarts the counter: 1 and 2 were handed out above, yet the next
    // id is 1 again.
    EXPECT_EQ(cui_newSelectionGroupId(), 1);
}

TEST_F(SelectionGroups, ClosingARectanglesIdErasesAllItsGroups)
{
    CObjectList* list = CObjectList::create(kMainObjects, CObjectList::Untracked);
    list->insert(objs[3]);
    list->insert(objs[2]);
    cui_addSelectionGroup(Set({0}), 5);
    // Objects 3 and 2 go in by list and object 2 again through the last set, so id 5 covers three
    // groups and has to release objects 0, 2 and 3 together.
    cui_addSelectionGroupFromList(list, 5);
    cui_addSelectionGroup(Set({1}), 6);
    cui_addSelectionGroup(Set({2}), 5);
    cui_markPendingObjects();
    EXPECT_EQ(cui_pendingGroups()[1].set.members()[0].sObjNr, objs[3]->sObjNr) << "list order";

    // The selection keeps what the host locked for this player or for nobody.
    CObjectList* selection = CObjectList::create(kMainObjects, CObjectList::Untracked);
    // By index: nobody, the local player 3, player 4, player 0. Zero counts as a player and only
    // -1 as unlocked, so objects 2 and 3 have to leave the selection.
    const int16_t locks[] = {-1, 3, 4, 0};
    for (size_t i = 0; i < objs.size(); ++i) {
        objs[i]->sLockParty = locks[i];
        objs[i]->bSelected = 1;
        selection->insert(objs[i]);
    }
    GetObjectHooks().later.selectionList = [selection] { return selection; };

    cui_removeSelectionGroup(5);
    ASSERT_EQ(cui_pendingGroups().size(), 1u);
    EXPECT_EQ(cui_pendingGroups()[0].lId, 6);
    EXPECT_FALSE(Pending(0) || Pending(2) || Pending(3));
    EXPECT_TRUE(Pending(1));
    EXPECT_EQ(selection->lObjectCnt, 2);
    EXPECT_TRUE(selection->contains(objs[0]) && selection->contains(objs[1]));
    EXPECT_EQ(objs[2]->bSelected, 0);
    EXPECT_EQ(objs[3]->bSelected, 0);
    // The hook holds the raw list pointer, so it is taken out before the list is destroyed.
    GetObjectHooks().later.selectionList = nullptr;
    selection->destroy();
    list->destroy();
}

TEST_F(SelectionGroups, PlayerSetsNameTheActingObject)
{
    InstallSelectionGroups();
    // Numbers outside the slots yield null instead of a set: 9 and -1 fail, while 8 still has one.
    EXPECT_EQ(cui_playerSelection(9), nullptr);
    EXPECT_EQ(cui_playerPreselection(-1), nullptr);
    ASSERT_NE(cui_playerSelection(8), nullptr);
    cui_playerSelection(2)->add(objs[1]);
    cui_playerSelection(2)->add(objs[2]);
    objs[1]->uid += 1; // its record was reused
    // The handle stored for objs[1] carries the old uid and no longer resolves, so the search
    // moves on to the next member.
    EXPECT_EQ(GetFirstObjectOfSet(2), objs[2]);
    EXPECT_EQ(GetFirstObjectOfSet(3), nullptr);
    cui_playerPreselection(4)->add(objs[0]);
    cui_resetGroupSlots();
    EXPECT_EQ(cui_playerSelection(2)->size(), 0);
    EXPECT_EQ(cui_playerPreselection(4)->size(), 0);
}

TEST_F(SelectionGroups, PreselectionMessagesOnAClientOnly)
{
    CObjectList* list = CObjectList::create(kMainObjects, CObjectList::Untracked);
    list->insert(objs[2]);
    list->insert(objs[0]);
    cui_sendPreselectList(list);
    EXPECT_TRUE(net_immPackageBytes().empty()) << "single player sends nothing";

    net.beClient();
    objs[2]->uid = 0x01020304;
    objs[0]->uid = 0x0a0b0c0d;
    cui_sendPreselectList(list);
    // Id, player and count are 16-bit values, low byte first; then come six bytes per object, host
    // number and uid. The uid 0x01020304 becomes 4, 3, 2, 1, and the message has 6 + 2 * 6 = 18
    // bytes.
    const std::vector<uint8_t> expected = {220, 0, 3, 0, 2, 0, 102, 0, 4, 3, 2, 1, 100, 0, 13, 12, 11, 10};
    std::span<const uint8_t> bytes = net_immPackageBytes();
    ASSERT_GE(bytes.size(), expected.size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - static_cast<std::ptrdiff_t>(expected.size()), bytes.end()), expected);

    // The set form writes the members that still exist and counts only them.
    net_resetImmPackage();
    CObjectSet set = Set({0, 1});
    // The set was filled before this change, so its handle for objs[1] goes stale and the count
    // sent drops from 2 to 1.
    objs[1]->uid += 1;
    cui_sendPreselectSet(set);
    const std::vector<uint8_t> one = {220, 0, 3, 0, 1, 0, 100, 0, 13, 12, 11, 10};
    bytes = net_immPackageBytes();
    ASSERT_GE(bytes.size(), one.size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - static_cast<std::ptrdiff_t>(one.size()), bytes.end()), one);
    list->destroy();
}

TEST_F(SelectionGroups, APreselectionTooLargeForAPackageIsRefusedWhole)
{
    net.beClient();
    CObjectList* list = CObjectList::create(kMainObjects, CObjectList::Untracked);
    // The smallest count that no longer fits six bytes of head plus six per object. With a limit
    // of 100, 94 / 6 + 1 gives 16 objects needing 102 bytes, while 15 need 96.
    const int32_t n = (kLargestMessage - 6) / 6 + 1;
    for (int32_t i = 0; i < n; ++i)
        list->insert(NewMain(2, objtest::ROW_UNIT));
    ASSERT_EQ(list->lObjectCnt, n);
    cui_sendPreselectList(list);
    EXPECT_TRUE(net_immPackageBytes().empty());
    list->destroy();
}

} // namespace

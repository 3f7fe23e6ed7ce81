// Control groups follow their command groups frame by frame, survive a save by their first
// members' goids (short and long records too) and answer the digit keys.
#include "control/ControlGroups.h"

#include "kmgen_lib/SharedHelpers.h"
#include "objects/store/ObjectStore.h"
#include "services/SaveGameStream.h"
#include "support/ObjectWorld.h"

#include <string>
#include <vector>

using namespace km;

namespace {

constexpr int16_t kLocalParty = 1;

// The control groups and the key hooks are global, so both are reset before and after each test.
// The hooks of the digit key test refer to its local variables and must not stay set once it ends.
class ControlGroups : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        ObjectWorld::SetUp();
        gControlGroups.clear();
        GetControlGroupKeyHooks() = ControlGroupKeyHooks{};
    }
    void TearDown() override
    {
        gControlGroups.clear();
        GetControlGroupKeyHooks() = ControlGroupKeyHooks{};
        ObjectWorld::TearDown();
    }
    // Makes ungrouped units of the local party in a row, 10 apart from x onwards. A test that
    // needs a command group calls Group on them itself.
    std::vector<_OBJECT*> Units(int n, float x = 100.0f)
    {
        std::vector<_OBJECT*> units;
        for (int i = 0; i < n; ++i)
            units.push_back(NewMain(kLocalParty, objtest::ROW_UNIT, x + 10.0f * static_cast<float>(i), 200.0f));
        return units;
    }
    static int32_t Size(int n) { return gControlGroups.group(n).size(); }
};

TEST_F(ControlGroups, GroupsFollowTheirCommandGroupsFrameByFrame)
{
    // Five units, two die: the next frame holds three.
    std::vector<_OBJECT*> five = Units(5);
    Group(five);
    // Any member will do to name the group. The third unit is given, yet all five are taken and
    // the first of the command group leads.
    gControlGroups.assign(3, five[2]->goid);
    EXPECT_EQ(Size(3), 5);
    EXPECT_EQ(gControlGroups.getFirstObjectId(3), five[0]->goid);
    // The leader is among the dead, so the next frame has to find the command group through a
    // member that is left.
    FreeObject(five[0]->sObjNr, gObjectList, gObjectPool);
    FreeObject(five[4]->sObjNr, gObjectList, gObjectPool);
    gControlGroups.update(kLocalParty);
    EXPECT_EQ(Size(3), 3);
    EXPECT_EQ(gControlGroups.findGroupOfObject(five[1]->goid), 3);

    // A unit that leaves for another group: the control group follows the larger remaining one.
    std::vector<_OBJECT*> three = {five[1], five[2], five[3]};
    CObjectList* old = five[1]->cmdGroupMembership.pCmdGroupList;
    // The unit has to leave the old list before it gets a group of its own. Three members then
    // split into two and one, and the control group stays with the two.
    old->remove(five[3]);
    Group({five[3]});
    gControlGroups.update(kLocalParty);
    EXPECT_EQ(Size(3), 2);
    EXPECT_FALSE(gControlGroups.group(3).contains(five[3]->sObjNr));

    // Two control groups over one command group: the later one skips the earlier one's first.
    std::vector<_OBJECT*> pair = Units(2, 500.0f);
    Group(pair);
    // Both slots name the same command group through different members. After the update each
    // keeps its own leader, and both still hold the two units.
    gControlGroups.assign(1, pair[0]->goid);
    gControlGroups.assign(6, pair[1]->goid);
    _OBJECT* lone = NewMain(kLocalParty, objtest::ROW_UNIT, 900.0f, 200.0f);
    // A unit without a command group can be assigned as well.
    gControlGroups.assign(7, lone->goid);
    gControlGroups.update(kLocalParty);
    EXPECT_EQ(gControlGroups.getFirstObjectId(1), pair[0]->goid);
    EXPECT_EQ(Size(6), 2) << "the same command group, led by its other member";
    // This unit is in groups 1 and 6; the lower number is the answer.
    EXPECT_EQ(gControlGroups.findGroupOfObject(pair[0]->goid), 1);

    // Slots run from 0 to 9. Assigning outside that range does nothing, and asking there gives -1,
    // just as an empty slot does.
    gControlGroups.assign(10, lone->goid);
    gControlGroups.assign(-1, lone->goid);
    EXPECT_EQ(gControlGroups.getFirstObjectId(10), -1);
    EXPECT_EQ(gControlGroups.getFirstObjectId(9), -1);
}

// A command group sorted anew keeps its members: the next frame takes them in the new order, from
// whichever end of the group the change lies.
TEST_F(ControlGroups, AReorderedGroupIsTakenInItsNewOrder)
{
    // Both numbers are indexes into the seven units before the move. Moving 4 after 5 gives 0 1 2
    // 3 5 4 6, and moving 6 to the front gives 6 0 1 2 3 4 5.
    struct Case
    {
        const char* name;
        int moved;
        int after; // -1: to the front
    };
    for (const Case& c : {Case{"the last to the front", 6, -1}, Case{"two near the end swapped", 4, 5},
                          Case{"two near the start swapped", 1, 2}}) {
        gControlGroups.clear();
        std::vector<_OBJECT*> seven = Units(7);
        Group(seven);
        gControlGroups.assign(2, seven[0]->goid);
        // This frame makes the control group hold the old order, so that the next one has a real
        // change to notice.
        gControlGroups.update(kLocalParty);
        CObjectList* list = seven[0]->cmdGroupMembership.pCmdGroupList;
        ASSERT_NE(list, nullptr);
        // A null anchor puts the node at the front of the list.
        list->moveAfter(list->nodeOf(seven[static_cast<size_t>(c.moved)]),
                        c.after < 0 ? nullptr : list->nodeOf(seven[static_cast<size_t>(c.after)]));
        gControlGroups.update(kLocalParty);
        std::vector<int32_t> expected, held;
        for (CObjectList::Node* n = list->first(); n; n = n->pNext)
            expected.push_back(static_cast<_OBJECT*>(n->pObj)->goid);
        // A handle whose object is gone is noted as -1, so a stale member shows up as a mismatch
        // instead of crashing the test.
        for (const CObjHandle& h : gControlGroups.group(2).members())
            held.push_back(h.getObject() ? h.getObject()->goid : -1);
        EXPECT_EQ(held, expected) << c.name;
        // Each case makes its own seven units, so the old ones are freed before the next begins.
        for (_OBJECT* unit : seven)
            FreeObject(unit->sObjNr, gObjectList, gObjectPool);
    }
}

TEST_F(ControlGroups, SavedFirstsComeBackOnTheFirstFrameAfterLoading)
{
    std::vector<_OBJECT*> units = Units(3);
    Group({units[0], units[1]});
    gControlGroups.assign(0, units[0]->goid);
    gControlGroups.assign(5, units[2]->goid);
    SaveWriter out;
    gControlGroups.save(out);
    // Ten slots of one 4-byte goid each, empty ones included. Only the first member is stored; the
    // others come back through its command group.
    ASSERT_EQ(out.bytes.size(), 40u);
    std::vector<int32_t> saved(10);
    SaveReader back(out.bytes);
    for (int32_t& goid : saved)
        back.i32(goid);
    EXPECT_EQ(saved, (std::vector<int32_t>{units[0]->goid, -1, -1, -1, -1, units[2]->goid, -1, -1, -1, -1}));

    gControlGroups.clear();
    SaveReader in(out.bytes);
    // Loading only keeps the goids as pending. The members are looked up on the next update, which
    // also empties the pending list.
    EXPECT_TRUE(gControlGroups.load(in));
    EXPECT_EQ(Size(0), 0) << "nothing before the first frame";
    gControlGroups.update(kLocalParty);
    EXPECT_EQ(Size(0), 2);
    EXPECT_EQ(gControlGroups.getFirstObjectId(5), units[2]->goid);
    EXPECT_TRUE(gControlGroups.pending().empty());
}

TEST_F(ControlGroups, ShortLongAndForeignRecordsLoadSafely)
{
    std::vector<_OBJECT*> units = Units(2);
    _OBJECT* foreign = NewMain(2, objtest::ROW_UNIT, 300.0f, 200.0f);
    struct Case
    {
        const char* what;
        std::vector<int32_t> goids; // as stored
        std::vector<int32_t> expectedFirsts;
    };
    const int32_t a = units[0]->goid, b = units[1]->goid, f = foreign->goid;
    const std::vector<int32_t> none(10, -1);
    // Fills a short list of expected firsts with -1 up to the ten slots.
    auto with = [&](std::vector<int32_t> firsts) {
        firsts.resize(10, -1);
        return firsts;
    };
    // The units are not grouped here, so each slot holds just the unit its goid names. In the long
    // record the eleventh and twelfth goids are ignored, and in the last case the refused unit
    // leaves slot 0 empty without moving slot 1.
    const Case cases[] = {
        {"short: three goids", {a, -1, b}, with({a, -1, b})},
        {"empty", {}, none},
        {"long: twelve goids", {a, b, -1, -1, -1, -1, -1, -1, -1, -1, b, a}, with({a, b})},
        {"another party's unit is dropped", {f, a}, with({-1, a})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gControlGroups.clear();
        SaveWriter record;
        for (int32_t goid : c.goids)
            record.i32(goid);
        // Three goids thus make a record of 13 bytes, and the empty case one of a single byte. The
        // remainder must be neither read as a goid nor make the load fail.
        record.u8(7); // a stray byte that is no whole goid
        SaveReader in(record.bytes);
        EXPECT_TRUE(gControlGroups.load(in));
        // Whatever the record's length, ten entries are pending: missing ones are filled in and
        // surplus ones cut.
        EXPECT_EQ(gControlGroups.pending().size(), 10u);
        gControlGroups.update(kLocalParty);
        std::vector<int32_t> firsts;
        for (int n = 0; n < 10; ++n)
            firsts.push_back(gControlGroups.getFirstObjectId(n));
        EXPECT_EQ(firsts, c.expectedFirsts);
    }
}

TEST_F(ControlGroups, DigitKeysSelectThenCycleTheCameraOverClusters)
{
    // Two clusters: three units near 100 and two near 3000.
    std::vector<_OBJECT*> near = Units(3, 100.0f);
    std::vector<_OBJECT*> far = Units(2, 3000.0f);
    std::vector<_OBJECT*> all = near;
    all.insert(all.end(), far.begin(), far.end());
    // All five form one command group although they stand far apart, so the clusters can only come
    // from their positions.
    Group(all);
    CObjectList* selection = CObjectList::create();
    struct Selection : SelectionServices
    {
        CObjectList* list = nullptr;
        CTrackedObject* getSelected(int32_t position) override { return list->getAt(position); }
        const CItemDb* getItemDb() override { return &g_ItemDb; }
    } services;
    services.list = selection;
    // The services object and its list are local to this test, so the pointer is taken back at the
    // end, before the list is destroyed.
    SetSelectionServices(&services);
    int32_t now = 10000;
    std::vector<std::string> calls;
    ControlGroupKeyHooks& keys = GetControlGroupKeyHooks();
    // The test's own clock, moved on by hand, decides whether a press counts as a repeat.
    keys.nowMs = [&] { return now; };
    // Stands in for a click: the selection then holds just the unit given, which the following key
    // presses find there.
    keys.selectAsClick = [&](_OBJECT* obj) {
        calls.push_back("select " + std::to_string(obj->goid));
        selection->clear();
        selection->insert(obj);
    };
    // Whole thousands are enough to tell the clusters apart: the units near 100 give 0 and those
    // near 3000 give 3.
    keys.centerView = [&](int32_t x, int32_t) { calls.push_back("centre " + std::to_string(x / 1000)); };
    keys.playSound = [&](int32_t sound) { calls.push_back("sound " + std::to_string(sound)); };

    selection->insert(near[0]);
    // Action 673 stores the selection as group 3, and 683 below calls that group up. One selected
    // unit is enough to bring in its whole command group.
    EXPECT_TRUE(ControlGroupKeyAction(673));
    EXPECT_EQ(Size(3), 5);
    // With nothing selected, the next press has to select the group before the camera can move.
    selection->clear();
    now += 2000;
    EXPECT_TRUE(ControlGroupKeyAction(683));
    // Presses 300 ms apart count as repeats and step through the clusters: near, far, then near
    // again. After a gap of 900 ms the key starts over and selects.
    now += 300;
    ControlGroupKeyAction(683);
    now += 300;
    ControlGroupKeyAction(683);
    now += 300;
    ControlGroupKeyAction(683);
    now += 900;
    ControlGroupKeyAction(683);
    EXPECT_EQ(calls,
              (std::vector<std::string>{"sound 107", "select " + std::to_string(near[0]->goid), "centre 0",
                                        "centre 3", "centre 0", "select " + std::to_string(near[0]->goid)}));
    // An action that is not one of the digit keys is left for others to handle.
    EXPECT_FALSE(ControlGroupKeyAction(690));
    SetSelectionServices(nullptr);
    selection->destroy();
}

} // namespace

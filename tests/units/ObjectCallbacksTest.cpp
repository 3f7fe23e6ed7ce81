// The walkers' per-object routines: the filters of the target search and the group command lists,
// the collectors, counters and actions, and the group acknowledgement with one voice.
#include "control/PartyRelations.h"
#include "kmgen_lib/ObjectList.h"
#include "objects/store/ObjectScratch.h"
#include "objects/store/ObjectSet.h"
#include "units/ObjectCallbacks.h"

#include "support/ObjectWorld.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace km;

namespace {

// Runs the routines that object walkers apply to one object at a time, either directly or through
// ForEachObject and ForEachGroupMember, which return the sum of the routines' results. WalkerArgs
// carries the inputs: a list, another object and two numbers whose meaning depends on the routine,
// and which one routine also uses for its output. Calls into the object model go through a global
// table of services that tests replace with recording fakes. The fixture restores that table and
// the party relations around each test and supplies an empty list.
class ObjectCallbacks : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        ObjectWorld::SetUp();
        // A fresh table is not an empty one: its defaults lead to the object model's own routines,
        // which one test below relies on. Switching a service off takes an explicit nullptr.
        GetObjectWalkerServices() = ObjectWalkerServices{};
        gPartyRelations.reset();
        list = CObjectList::create();
    }
    void TearDown() override
    {
        // The list comes from create() and is given back through destroy(), before the base class
        // takes down the world its objects belong to.
        list->destroy();
        GetObjectWalkerServices() = ObjectWalkerServices{};
        gPartyRelations.reset();
        ObjectWorld::TearDown();
    }
    // A unit at map point (105, 194): position (100, 200) plus its type's offsets.
    _OBJECT* unit(int16_t party = 1)
    {
        _OBJECT* obj = NewMain(party, objtest::ROW_UNIT, 100.0f, 200.0f);
        EXPECT_TRUE(obj);
        return obj;
    }

    CObjectList* list = nullptr;
};

// The column fills the low 16 bits and the row the high ones: (6, 12) becomes 0x000C0006. A column
// outside 0 to 65535 would spill into the row.
int32_t PackCell(int32_t cellX, int32_t cellY)
{
    return cellX | (cellY << 16);
}

} // namespace

TEST_F(ObjectCallbacks, FiltersKeepWhatQualifiesAndRemoveTheRest)
{
    // The number passed in WalkerArgs::a is the attacker's type row; this fake lets only row 33
    // attack.
    GetObjectWalkerServices().do_obj_canBeAttackedBy = [](_OBJECT*, int16_t row) { return row == 33; };
    using Setup = std::function<void(_OBJECT*, WalkerArgs&)>;
    struct Case
    {
        const char* what;
        int32_t (*routine)(_OBJECT*, void*);
        Setup setup;
        // Result and list are checked separately because they do not always agree: the party and
        // type filters take the object out of the list and still return 0, while the other filters
        // return 1 on removal.
        int32_t result;
        bool kept;
    };
    _OBJECT* someoneElse = unit();
    const std::vector<Case> cases = {
        {"attackable", KeepAttackableCallback, [](_OBJECT*, WalkerArgs& a) { a.a = 33; }, 0, true},
        {"not by this type", KeepAttackableCallback, [](_OBJECT*, WalkerArgs& a) { a.a = 34; }, 1, false},
        {"frozen", KeepAttackableCallback,
         [](_OBJECT* o, WalkerArgs& a) {
             // Row 33 would be allowed to attack, so the frozen attribute alone causes the
             // removal.
             a.a = 33;
             o->lAttrs3 |= ATTR3_FROZEN;
         },
         1, false},
        {"self", RemoveUnlessSelfCallback, [](_OBJECT* o, WalkerArgs& a) { a.other = o; }, 0, true},
        {"not self", RemoveUnlessSelfCallback, [&](_OBJECT*, WalkerArgs& a) { a.other = someoneElse; }, 1,
         false},
        // (105, 194) against cell (6, 12) = (96, 192): 9.22 away.
        {"near enough", RemoveIfFartherCallback,
         [](_OBJECT*, WalkerArgs& a) {
             a.a = PackCell(6, 12);
             // The distance of 9.22 lies between the whole numbers 9 and 10, so the two limits
             // give opposite answers, and RemoveIfNearerCallback gives the reverse of
             // RemoveIfFartherCallback for each.
             a.b = 10;
         },
         0, true},
        {"too far", RemoveIfFartherCallback,
         [](_OBJECT*, WalkerArgs& a) {
             a.a = PackCell(6, 12);
             a.b = 9;
         },
         1, false},
        {"far enough", RemoveIfNearerCallback,
         [](_OBJECT*, WalkerArgs& a) {
             a.a = PackCell(6, 12);
             a.b = 9;
         },
         0, true},
        {"too near", RemoveIfNearerCallback,
         [](_OBJECT*, WalkerArgs& a) {
             a.a = PackCell(6, 12);
             a.b = 10;
         },
         1, false},
        {"visible to all", RemoveIfHiddenFromPartyCallback, [](_OBJECT*, WalkerArgs& a) { a.a = 2; }, 0,
         true},
        {"hidden from a friend", RemoveIfHiddenFromPartyCallback,
         [](_OBJECT* o, WalkerArgs& a) {
             // No relation is set here: after a reset parties 1 and 2 do not count as foes, so the
             // attribute alone does not hide the object.
             o->lAttrs3 |= ATTR3_INVISIBLEFORFOE;
             a.a = 2;
         },
         0, true},
        {"hidden from a foe", RemoveIfHiddenFromPartyCallback,
         [](_OBJECT* o, WalkerArgs& a) {
             o->lAttrs3 |= ATTR3_INVISIBLEFORFOE;
             gPartyRelations.set(1, 2, 0);
             a.a = 2;
         },
         1, false},
        {"hidden from relation 32", RemoveIfHiddenFromPartyCallback,
         [](_OBJECT* o, WalkerArgs& a) {
             o->lAttrs3 |= ATTR3_INVISIBLEFORFOE;
             // Set from the viewer's party towards the object's, while the cases around it set the
             // opposite direction. The object has to disappear either way.
             gPartyRelations.set(2, 1, 32);
             a.a = 2;
         },
         1, false},
        {"hidden from relation 33", RemoveIfHiddenFromPartyCallback,
         [](_OBJECT* o, WalkerArgs& a) {
             o->lAttrs3 |= ATTR3_INVISIBLEFORFOE;
             gPartyRelations.set(1, 2, 33);
             a.a = 2;
         },
         1, false},
        {"no viewing party", RemoveIfHiddenFromPartyCallback,
         [](_OBJECT* o, WalkerArgs& a) {
             o->lAttrs3 |= ATTR3_INVISIBLEFORFOE;
             // A viewing party of 0 means that nobody in particular is looking. The object stays
             // even though its relation to party 0 is the one that hides it from party 2 above.
             gPartyRelations.set(1, 0, 0);
             a.a = 0;
         },
         0, true},
        {"waiting", RemoveUnlessWaitingCallback,
         [](_OBJECT* o, WalkerArgs&) { o->lCmdFlags = CMDFLAG_WAITING; }, 0, true},
        {"not waiting", RemoveUnlessWaitingCallback, [](_OBJECT* o, WalkerArgs&) { o->lCmdFlags = 0; }, 1,
         false},
        {"waiting for two links", RemoveUnlessWaitingCallback,
         [&](_OBJECT* o, WalkerArgs&) {
             // With the links flag set the number of links decides as well: two entries end the
             // waiting state, while a single one, in the next case, leaves it in force.
             o->lCmdFlags = CMDFLAG_WAITING | CMDFLAG_WAIT_LINKS;
             o->pResLinks = new CObjectSet;
             o->pResLinks->add(someoneElse);
             o->pResLinks->add(o);
         },
         1, false},
        {"waiting for one link", RemoveUnlessWaitingCallback,
         [&](_OBJECT* o, WalkerArgs&) {
             o->lCmdFlags = CMDFLAG_WAITING | CMDFLAG_WAIT_LINKS;
             o->pResLinks = new CObjectSet;
             o->pResLinks->add(someoneElse);
         },
         0, true},
        {"same party", RemoveIfOtherPartyCallback, [](_OBJECT*, WalkerArgs& a) { a.a = 1; }, 0, true},
        {"other party", RemoveIfOtherPartyCallback, [](_OBJECT*, WalkerArgs& a) { a.a = 2; }, 0, false},
        {"same type", RemoveIfOtherTypeCallback, [](_OBJECT*, WalkerArgs& a) { a.a = objtest::ROW_UNIT; }, 0,
         true},
        {"other type", RemoveIfOtherTypeCallback, [](_OBJECT*, WalkerArgs& a) { a.a = objtest::ROW_SHOT; }, 0,
         false},
    };
    for (const Case& c : cases) {
        // The foe cases change the global relations, which would otherwise leak into the cases
        // after them.
        gPartyRelations.reset();
        _OBJECT* obj = unit();
        list->insert(obj);
        WalkerArgs args;
        args.list = list;
        // Runs after the object is in the list and args.list is set, so a case adds just what sets
        // it apart.
        c.setup(obj, args);
        EXPECT_EQ(c.routine(obj, &args), c.result) << c.what;
        EXPECT_EQ(list->contains(obj), c.kept) << c.what;
        list->clear();
    }
    // Without the object model's attack test nothing counts as attackable.
    GetObjectWalkerServices().do_obj_canBeAttackedBy = nullptr;
    _OBJECT* obj = unit();
    list->insert(obj);
    WalkerArgs args{list, nullptr, 33};
    // The same row 33 was accepted at the top of the test; without the service the routine removes
    // the object.
    EXPECT_EQ(KeepAttackableCallback(obj, &args), 1);
}

TEST_F(ObjectCallbacks, CollectorsCountersAndFlags)
{
    _OBJECT* a = unit();
    _OBJECT* b = unit(2);
    a->goid = 77;
    // The list being walked is kept apart from the one the callbacks fill or empty, so no walk
    // changes the list it is going through.
    CObjectList* source = CObjectList::create();
    source->insert(a);
    source->insert(b);

    WalkerArgs byGoid{list, nullptr, 77};
    EXPECT_EQ(ForEachObject(source, InsertIfGoidCallback, &byGoid), 1);
    EXPECT_TRUE(list->contains(a));
    EXPECT_FALSE(list->contains(b));
    list->clear();

    GetObjectWalkerServices().do_obj_isOperatable = [](_OBJECT*) { return true; };
    // The first number is the type row, the second the party; both objects have the row, so party
    // 2 leaves just b.
    WalkerArgs operatable{list, nullptr, objtest::ROW_UNIT, 2};
    EXPECT_EQ(ForEachObject(source, InsertIfOperatableCallback, &operatable), 1);
    EXPECT_TRUE(list->contains(b));
    // A party of -1 accepts any party, so the delete mark is the sole reason b is missing from the
    // next result.
    operatable.b = -1;
    b->bDeleteMark = 1;
    list->clear();
    EXPECT_EQ(ForEachObject(source, InsertIfOperatableCallback, &operatable), 1)
        << "a marked object is left out";
    EXPECT_TRUE(list->contains(a));
    b->bDeleteMark = 0;
    GetObjectWalkerServices().do_obj_isOperatable = nullptr;
    EXPECT_EQ(ForEachObject(source, InsertIfOperatableCallback, &operatable), 0);

    WalkerArgs into{list};
    list->clear();
    EXPECT_EQ(ForEachObject(source, InsertIntoListCallback, &into), 2);
    EXPECT_EQ(list->lObjectCnt, 2);
    EXPECT_EQ(ForEachObject(source, RemoveFromListCallback, &into), 2);
    EXPECT_EQ(list->lObjectCnt, 0);

    a->lCmdFlags = 0x7F;
    WalkerArgs flags{nullptr, nullptr, 0x21};
    EXPECT_EQ(ClearCmdFlagsCallback(a, &flags), 1);
    // The argument names the bits to clear: 0x7F without 0x21 is 0x5E.
    EXPECT_EQ(a->lCmdFlags, 0x5E);

    b->bDead = 1;
    EXPECT_EQ(ForEachObject(source, IsAliveCallback, nullptr), 1);

    // Positions: x as map x, y lifted by the height.
    b->sObjHeight = 118;
    // Here the two numbers are the output. They start at zero and the routine adds to them object
    // by object: 105 + 105 gives 210.
    WalkerArgs sums;
    EXPECT_EQ(ForEachObject(source, SumPositionCallback, &sums), 2);
    EXPECT_EQ(sums.a, 210);
    EXPECT_EQ(sums.b, 194 + 93); // 194 - 118 / 1.176, truncated

    // Members of the group whose target is the object.
    a->hTarget.set(b);
    b->hTarget.set(b);
    WalkerArgs group{source};
    // The return value does not tell the number of aimers: it is 1 even when none are found. The
    // count goes into the object, and b counts itself because it aims at itself.
    EXPECT_EQ(CountAimersCallback(b, &group), 1);
    EXPECT_EQ(b->lTargetedByCount, 2);
    EXPECT_EQ(CountAimersCallback(a, &group), 1);
    EXPECT_EQ(a->lTargetedByCount, 0);

    EXPECT_EQ(HasPendingCommandsCallback(a, nullptr), 0) << "no command list";

    GetObjectWalkerServices().countInBuildList = [](_OBJECT*, int16_t row) { return row == 5 ? 3 : 0; };
    WalkerArgs row5{nullptr, nullptr, 5};
    // The service's count is passed on unchanged, so a walk over several objects would add up
    // their build lists.
    EXPECT_EQ(CountInBuildListCallback(a, &row5), 3);
    source->destroy();
}

TEST_F(ObjectCallbacks, CyclingThePartyGoesThroughTheModelsSetter)
{
    std::vector<std::pair<int16_t, bool>> calls;
    GetObjectWalkerServices().do_obj_setParty = [&](int16_t party, _OBJECT*, bool record) {
        calls.emplace_back(party, record);
    };
    _OBJECT* a = unit(8);
    _OBJECT* b = unit(3);
    EXPECT_EQ(CyclePartyCallback(a, nullptr), 0);
    EXPECT_EQ(CyclePartyCallback(b, nullptr), 0);
    // Party 8 wraps round to 0 and party 3 moves on to 4. The routine asks the setter with the
    // record flag on and returns 0, so a walk's total says nothing about how many were changed.
    EXPECT_EQ(calls, (std::vector<std::pair<int16_t, bool>>{{0, true}, {4, true}}));
}

TEST_F(ObjectCallbacks, EnteringTakesTheObjectOnBoardWithinReachAndCapacity)
{
    std::vector<std::string> calls;
    ObjectWalkerServices& s = GetObjectWalkerServices();
    s.do_col_add = [&](_OBJECT* owner, int32_t col, _OBJECT* obj) {
        calls.push_back("col " + std::to_string(owner->sObjNr) + " " + std::to_string(col) + " " +
                        std::to_string(obj->sObjNr));
    };
    s.removeFromCurrentCommand = [&](_OBJECT*, _OBJECT* obj) {
        calls.push_back("cmd " + std::to_string(obj->sObjNr));
    };
    s.clearStatusEffectParams = [&](_OBJECT* obj) {
        calls.push_back("params " + std::to_string(obj->sObjNr));
    };
    // The message checked below is sent by the host.
    net.beHost();
    _OBJECT* carrier = NewMain(1, objtest::ROW_UNIT, 300.0f, 300.0f);
    _OBJECT* near = NewMain(1, objtest::ROW_UNIT, 300.0f + 128.0f, 300.0f);
    // Reach is 128 units inclusive: the object at 128 may enter, the one at 129 may not.
    _OBJECT* far = NewMain(1, objtest::ROW_UNIT, 300.0f + 129.0f, 300.0f);
    // An extra bit is set to show that boarding clears the waiting flag and leaves the rest.
    near->lCmdFlags = CMDFLAG_WAITING | 1;
    WalkerArgs args{nullptr, carrier, 1};
    // Drops what creating the objects may have sent, so the buffer can be compared as a whole.
    net.bytes.clear();
    EXPECT_EQ(EnterCollectionCallback(far, &args), 0);
    EXPECT_EQ(EnterCollectionCallback(near, &args), 1);
    EXPECT_EQ(carrier->sCnt[1], 1);
    EXPECT_EQ(near->lCmdFlags, 1);
    EXPECT_EQ(near->lEffectBits, EFFECT_ON_BOARD);
    const std::string n = std::to_string(near->sObjNr);
    // The order matters: effects are cleared and the current command is left before the object
    // joins collection 0. The refused object leaves no entry.
    EXPECT_EQ(calls, (std::vector<std::string>{"params " + n, "cmd " + n,
                                               "col " + std::to_string(carrier->sObjNr) + " 0 " + n}));
    const auto number = static_cast<uint16_t>(near->sObjNr);
    // Numbers go out low byte first, so object number 300 would be sent as 44, 1.
    const std::vector<uint8_t> message = {
        150, 0, static_cast<uint8_t>(number), static_cast<uint8_t>(number >> 8), 32, 0, 0, 0};
    EXPECT_EQ(net.bytes, message);
    // Full: the capacity of 1 is reached.
    far->fX = near->fX;
    // The object now stands at the accepted distance, which leaves the capacity as the only reason
    // for the refusal.
    EXPECT_EQ(EnterCollectionCallback(far, &args), 0);
    EXPECT_EQ(carrier->sCnt[1], 1);
}

// Without fakes the walkers reach the object model's own routines: an event's data lines run and
// boarding fills the carrier's first collection, which the host tells its clients.
TEST_F(ObjectCallbacks, DefaultServicesFireEventLinesAndFillCollections)
{
    extraCells[objtest::ROW_UNIT][307] = Ints({0, 9, 0, 0, 300, 0, 1});
    // The types were already written in SetUp, so a cell changed afterwards takes effect only once
    // they are written again.
    rewriteTypes();
    _OBJECT* obj = unit();
    WalkerArgs fire{nullptr, nullptr, 307, 1};
    EXPECT_EQ(FireEventCallback(obj, &fire), 1);
    EXPECT_TRUE(do_timer_isRunning(obj, 0));

    net.beHost();
    _OBJECT* carrier = NewMain(1, objtest::ROW_UNIT, 300.0f, 300.0f);
    _OBJECT* rider = NewMain(1, objtest::ROW_UNIT, 310.0f, 300.0f);
    WalkerArgs board{nullptr, carrier, 2};
    net.bytes.clear();
    EXPECT_EQ(EnterCollectionCallback(rider, &board), 1);
    EXPECT_EQ(do_col_getCount(0, carrier), 1);
    // Must hold before 8 is subtracted: the size is unsigned and a shorter buffer would wrap to a
    // huge index.
    ASSERT_GE(net.bytes.size(), 8u);
    const size_t at = net.bytes.size() - 8;
    EXPECT_EQ(net.bytes[at], 175) << "the collection message closes the boarding";
    // The cast keeps the low byte of the object number, the part sent at this place.
    EXPECT_EQ(net.bytes[at + 6], static_cast<uint8_t>(rider->sObjNr));
}

TEST_F(ObjectCallbacks, AGroupAcknowledgesAnOrderWithOneVoice)
{
    std::vector<int16_t> voices;
    std::vector<std::pair<int16_t, bool>> fired;
    ObjectWalkerServices& s = GetObjectWalkerServices();
    s.PlayUnitVoice = [&](int16_t row, int32_t event, _OBJECT*) {
        EXPECT_EQ(event, EVENT_ORDER_ACKNOWLEDGED);
        voices.push_back(row);
    };
    s.do_event_fire = [&](_OBJECT* obj, int32_t, bool force) {
        fired.emplace_back(obj->sObjNr, force);
        return true;
    };
    _OBJECT* leader = unit();
    // One object speaks for the squad; the plain member gets a different answer and stays silent.
    s.do_obj_isFirstSquadObject = [leader](_OBJECT* obj) { return obj == leader; };
    _OBJECT* member = unit();
    _OBJECT* commander = NewMain(1, objtest::ROW_LEADER);
    CObjectList* group = CObjectList::create();
    for (_OBJECT* o : {leader, member, commander}) {
        group->insert(o);
        // The group walk finds its objects through this pointer, so it can start from any member
        // and not just the leader.
        o->cmdGroupMembership.pCmdGroupList = group;
    }
    // The second number becomes the force flag of the fired event: 1 here, 0 in the second round.
    WalkerArgs ack{nullptr, nullptr, EVENT_ORDER_ACKNOWLEDGED, 1};
    EXPECT_EQ(ForEachGroupMember(member, FireEventCallback, &ack), 3);
    EXPECT_EQ(voices, (std::vector<int16_t>{objtest::ROW_UNIT, objtest::ROW_LEADER}))
        << "the one acting for the group and the commander type";
    // Silence does not stop the event: it is fired for the three objects, although two of them
    // speak.
    EXPECT_EQ(fired.size(), 3u);
    EXPECT_TRUE(fired[0].second);

    voices.clear();
    WalkerArgs other{nullptr, nullptr, 307, 0};
    EXPECT_EQ(ForEachGroupMember(member, FireEventCallback, &other), 3);
    EXPECT_TRUE(voices.empty());
    EXPECT_FALSE(fired.back().second);
    // The pointers are cleared first so that no object still refers to the list once it is
    // destroyed.
    for (_OBJECT* o : {leader, member, commander})
        o->cmdGroupMembership.pCmdGroupList = nullptr;
    group->destroy();
}

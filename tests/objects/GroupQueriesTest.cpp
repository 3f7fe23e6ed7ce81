// Command groups as one: queries on lone objects and on groups with and without a commander, the
// attack memory, regeneration, pairing codes, spawned children and the carrier's hand-over.
#include "objects/ops/GroupQueries.h"

#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/ProjectRand.h"
#include "objects/commands/CmdGroups.h"
#include "objects/commands/CmdList.h"
#include "objects/commands/CmdNode.h"
#include "objects/tick/DefaultTick.h"
#include "objects/effects/Effects.h"
#include "objects/events/EventLines.h"
#include "objects/events/ObjectGpe.h"
#include "objects/events/ObjectTimers.h"
#include "objects/tick/BuildingProcess.h"
#include "objects/ops/GroupOperations.h"
#include "objects/MessageSplit.h"
#include "objects/store/BuildList.h"
#include "objects/store/GameEvents.h"
#include "objects/store/ObjectSet.h"
#include "services/GameClock.h"
#include "support/ObjectWorld.h"

#include <vector>

using namespace km;

namespace {

// Checks what a command group answers and does as a unit, and what carriers, factories and
// buildings do on their own timers. Unit creates a rested object at full energy, Group joins
// several to the first, and a query may then be put to any member of the group. Events are
// recorded by object number, network traffic is read from net, and time advances by g_lFrameTicks
// with each call. Several tests repeat a call to show that it acts once or that time left over is
// carried on.
constexpr int16_t ROW_CARRIER = 20; // class 3, a child offset and a child height
constexpr int16_t ROW_PARTNER = 21; // class 3, capacity 4, joins ROW_UNIT
constexpr int16_t ROW_REGEN = 22;   // class 3, regenerates 5 a second
constexpr int16_t ROW_PRODUCER = 23; // class 1, producing building

// A world with carrier, partner, regenerating and producing types. Unlike a filtered watcher, the
// one here records every event, so tests clear the list just before the call they measure.
class GroupQueries : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        using V = km::ItemDbValue;
        // Column 9 offsets the child by (4, 2), column 21 adds (10, 20) and a height of 12, and
        // column 385 is the direction the child starts with.
        extraCells[ROW_CARRIER] = {
            {98, V::Int(3)}, {9, Ints({4, 2})}, {21, Ints({10, 20, 12})}, {385, V::Int(90)}};
        extraCells[ROW_PARTNER] = {
            {98, V::Int(3)}, {1, V::Int(50)}, {445, V::Int(4)}, {125, Ints({objtest::ROW_UNIT})}};
        extraCells[ROW_REGEN] = {{98, V::Int(3)}, {1, V::Int(100)}, {28, V::Int(5)}};
        extraCells[ROW_PRODUCER] = {{98, V::Int(1)}, {104, V::Int(1)}};
        // Both partner types hold four, and the leader lists the partner's row but not ROW_UNIT.
        // The pairing test relies on these lists.
        extraCells[objtest::ROW_UNIT][445] = V::Int(4);
        extraCells[objtest::ROW_LEADER][125] = Ints({ROW_PARTNER});
        extraCells[524] = {{414, V::Int(3000)}, {412, V::Float(2.0f)}, {413, V::Float(1.5f)}};
        ObjectWorld::SetUp();
        InstallGroupRoutines();
        // The list is static and survives from test to test, so it is emptied before the watcher
        // starts to fill it.
        s_events.clear();
        gEventFireWatcher = [](const _OBJECT* obj, int32_t event) {
            s_events.push_back({obj->sObjNr, event});
        };
    }
    void TearDown() override
    {
        gEventFireWatcher = nullptr;
        // The dead-state test turns this global switch on, and it must not reach the next test.
        gRecordEffects = 0;
        ObjectWorld::TearDown();
    }
    // Picks out one object's events in the order they fired and keeps repeats, so a comparison
    // with a one-element list also proves that the event came just once.
    static std::vector<int32_t> EventsOf(const _OBJECT* obj)
    {
        std::vector<int32_t> out;
        for (const auto& [nr, event] : s_events)
            if (nr == obj->sObjNr)
                out.push_back(event);
        return out;
    }
    static inline std::vector<std::pair<int16_t, int32_t>> s_events;
    // The age of 150000 ms lies far beyond the 8000 ms that count as fighting, so a new unit is at
    // rest until a test lowers lAge. The energy comes from column 1, which leaves a type without a
    // maximum at 0.
    _OBJECT* Unit(int16_t row = objtest::ROW_UNIT, int16_t party = 1, float x = 100.0f, float y = 200.0f)
    {
        _OBJECT* obj = NewMain(party, row, x, y);
        obj->sState = 2;
        obj->lAge = 150000;
        obj->usEnergy = obj->usMaxEnergy = static_cast<uint16_t>(g_ItemDb.getInt(row, 1));
        return obj;
    }
    // The objects in one group: every one joins the first.
    static void Group(std::vector<_OBJECT*> members)
    {
        // With one object or none the loop does nothing and no group arises.
        for (size_t i = 1; i < members.size(); ++i)
            AppendCmdGroup(members[i], members[0], false, false, false);
    }
};

// Without a group record the queries fall back to the object itself: one member, its own energy
// and its own position plus offset.
TEST_F(GroupQueries, LoneObjectAnswersForItself)
{
    _OBJECT* lone = Unit();
    lone->usEnergy = 40;
    EXPECT_EQ(do_group_getMemberCount(lone), 1);
    EXPECT_EQ(do_group_getSize(lone), 1);
    EXPECT_FALSE(do_group_hasCommander(lone));
    EXPECT_EQ(do_group_getMainGroup(lone), objtest::ROW_UNIT);
    EXPECT_EQ(do_group_getEnergy(lone), 40);
    EXPECT_EQ(do_group_getMaxEnergy(lone), 100);
    // The factor is the share lost: 40 of 100 left gives 0.6.
    EXPECT_FLOAT_EQ(do_group_getDesolationFactor(lone), 0.6f);
    EXPECT_EQ(do_group_getRowLength(lone), 0) << "no group record";
    int32_t x = 0, y = 0;
    do_group_getCenter(lone, x, y);
    EXPECT_EQ(x, static_cast<int32_t>(lone->fX) + lone->sOffsetX);
    EXPECT_EQ(y, static_cast<int32_t>(lone->fY) + lone->sOffsetY);
    // A commander alone is a group with a commander and no one to command.
    _OBJECT* leader = Unit(objtest::ROW_LEADER);
    EXPECT_TRUE(do_group_hasCommander(leader));
    // The size leaves commanders out, so a lone commander counts 0 although it does have a
    // commander.
    EXPECT_EQ(do_group_getSize(leader), 0);
    // A type without a maximum counts as unharmed.
    _OBJECT* plain = Unit(objtest::ROW_PLAIN3);
    EXPECT_FLOAT_EQ(do_group_getDesolationFactor(plain), 0.0f);
}

// A group list that its members have all left gives no centre (instead of dividing by its zero
// members), no energy and no movement.
TEST_F(GroupQueries, AnEmptiedGroupListHasNoCentre)
{
    _OBJECT* obj = Unit();
    // The list is built by hand, as a list without members is the one state that ordinary joining
    // does not give.
    CObjectList* empty = CObjectList::create(4);
    obj->cmdGroupMembership.pCmdGroupList = empty;
    // Starting from 7 shows that the zeros are written and not just left over.
    int32_t x = 7, y = 7;
    do_group_getCenter(obj, x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(do_group_getEnergy(obj), 0);
    EXPECT_FALSE(do_group_isMoving(obj));
    // The object must let go of the list before it is destroyed, or the later tear-down would meet
    // a dangling pointer.
    obj->cmdGroupMembership.pCmdGroupList = nullptr;
    empty->destroy();
}

// Puts the queries to different members on purpose, since each has to answer for the whole group.
// A commander is then added to show which counts include it.
TEST_F(GroupQueries, GroupsWithAndWithoutCommander)
{
    _OBJECT* a = Unit();
    _OBJECT* b = Unit();
    _OBJECT* c = Unit();
    Group({a, b, c});
    a->usEnergy = 50;
    EXPECT_EQ(do_group_getMemberCount(b), 3);
    EXPECT_EQ(do_group_getSize(b), 3);
    EXPECT_FALSE(do_group_hasCommander(b));
    EXPECT_EQ(do_group_getEnergy(c), 250);
    EXPECT_EQ(do_group_getMaxEnergy(c), 300);
    // This is the loss of the one damaged member, 50 of 100. Taken over the summed energy it would
    // be 1 - 250 / 300, about 0.17.
    EXPECT_FLOAT_EQ(do_group_getDesolationFactor(c), 0.5f);

    _OBJECT* leader = Unit(objtest::ROW_LEADER);
    AppendCmdGroup(leader, a, false, false, false);
    EXPECT_EQ(do_group_getMemberCount(a), 4);
    EXPECT_TRUE(do_group_hasCommander(a));
    // The commander raises the member count to 4 but not the size, which stays at 3.
    EXPECT_EQ(do_group_getSize(a), 3);
    EXPECT_EQ(do_group_getMainGroup(leader), objtest::ROW_UNIT) << "the first member that is no commander";
    c->sPathPoints = 0;
    EXPECT_FALSE(do_group_isMoving(a));
    EXPECT_FLOAT_EQ(do_group_getFightingFactor(a), 0.0f);
    b->lAge = 100;
    // One of four members fired lately, so the commander is part of the divisor: 1 / 4 and not 1 /
    // 3.
    EXPECT_FLOAT_EQ(do_group_getFightingFactor(a), 0.25f);
}

TEST_F(GroupQueries, UnderAttackReadsTheGroupRecordOrTheLastHit)
{
    g_lGameTick = 100000;
    _OBJECT* lone = Unit();
    lone->lLastHitTick = 97000;
    EXPECT_TRUE(do_group_isUnderAttack(lone)) << "3000 ms ago: within the memory";
    // One millisecond more makes it 3001 ms, and the hit is forgotten: the limit itself still
    // counts.
    lone->lLastHitTick = 96999;
    EXPECT_FALSE(do_group_isUnderAttack(lone));
    CCmdGroup* g = GetOrCreateCmdGroup(lone, &lone->cmdGroupMembership);
    g->lLastHitTick = 99000;
    // The object's own hit is still too old here, so the answer can only come from the record.
    EXPECT_TRUE(do_group_isUnderAttack(lone)) << "the record's time counts once there is one";
}

TEST_F(GroupQueries, RegenerationPausesWhileFighting)
{
    std::vector<int32_t> added;
    // The hook notes the amounts and leaves the energy at 50, so the object never fills up and
    // stops regenerating early.
    GetDefaultTickHooks().do_obj_addEnergy = [&](_OBJECT*, int32_t amount) { added.push_back(amount); };
    g_lGameTick = 1000000;
    _OBJECT* obj = Unit(ROW_REGEN);
    obj->usEnergy = 50;
    obj->lLastHitTick = 0;
    g_lFrameTicks = 400;
    obj->lAge = 7999; // fired 7999 ms ago
    for (int i = 0; i < 5; ++i)
        do_obj_regenerate(obj);
    EXPECT_TRUE(added.empty());
    // Time does not gather during the pause, so nothing is paid out at once when it ends.
    EXPECT_EQ(obj->lRegenTime, 0);
    obj->lAge = 8000;
    for (int i = 0; i < 5; ++i)
        do_obj_regenerate(obj);
    // Five steps of 400 ms run 400, 800, 1200, 600 and 1000. The 200 left after the first payment
    // is carried on, which is why a second one fits in and the rest is 0.
    EXPECT_EQ(added, (std::vector<int32_t>{5, 5})) << "every full 1000 ms";
    EXPECT_EQ(obj->lRegenTime, 0);
    obj->sPathPoints = 1;
    do_obj_regenerate(obj);
    EXPECT_EQ(obj->lRegenTime, 0) << "moving";
}

// Goes through the answers for two objects that might join: 2 for a commander taking a listed
// type, -1 for no match, 0 for joining whole, 1 for joining in part and -2 for a full group.
TEST_F(GroupQueries, RelationCodesWithTheirCounts)
{
    struct Case
    {
        const char* what;
        int32_t expected;
        int32_t count;
    };
    int32_t count = -99, commanders = -99;
    // A commander whose type lists the other's row takes it.
    _OBJECT* leader = Unit(objtest::ROW_LEADER);
    _OBJECT* partner = Unit(ROW_PARTNER);
    EXPECT_EQ(do_obj_getRelation(leader, partner, &count, &commanders), 2);
    // Main types that do not list each other never pair.
    _OBJECT* plain = Unit(objtest::ROW_PLAIN3);
    _OBJECT* unit = Unit();
    EXPECT_EQ(do_obj_getRelation(plain, unit, &count, &commanders), -1);
    // Join codes that differ keep groups apart.
    _OBJECT* u1 = Unit();
    _OBJECT* u2 = Unit();
    // The types alone would pair, as the cases further down show, so the differing codes 3 and 4
    // are what keeps these two apart.
    GetOrCreateCmdGroup(u1, &u1->cmdGroupMembership)->lWord = 3;
    GetOrCreateCmdGroup(u2, &u2->cmdGroupMembership)->lWord = 4;
    EXPECT_EQ(do_obj_getRelation(u1, u2, &count, &commanders), -1);
    // Capacity 4: a group of three and one more join whole (0, count 1).
    _OBJECT* a = Unit();
    _OBJECT* b = Unit();
    _OBJECT* c = Unit();
    Group({a, b, c});
    _OBJECT* single = Unit();
    // Reset so that the checks below cannot pass on values left by the earlier calls.
    count = commanders = -99;
    EXPECT_EQ(do_obj_getRelation(a, single, &count, &commanders), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(commanders, 0);
    // Three and two exceed it: one more may come (1, count 4 - 2 = 2).
    _OBJECT* d = Unit();
    _OBJECT* e = Unit();
    Group({d, e});
    // Together they would be five where four fit. The count is the room left in d's group, not the
    // number of members offered.
    EXPECT_EQ(do_obj_getRelation(a, d, &count, &commanders), 1);
    EXPECT_EQ(count, 2);
    // A b group that already holds the capacity is full (-2).
    _OBJECT* f = Unit();
    // The second group is full with four, and that is reported apart from the -1 for objects that
    // do not match.
    Group({f, Unit(), Unit(), Unit()});
    EXPECT_EQ(do_obj_getRelation(a, f, &count, &commanders), -2);
}

// Follows a spawned child from its position and supply to its state, height and owner, then checks
// the messages that carry the height.
TEST_F(GroupQueries, SpawnedChildStartsInsideItsParent)
{
    net.beHost();
    g_Parties[1].sSupplyUsed = 10;
    _OBJECT* parent = Unit(ROW_CARRIER, 1, 300.0f, 400.0f);
    // The parent's creation messages go, leaving just those of the spawn.
    net.bytes.clear();
    _OBJECT* child = do_obj_spawnChild(objtest::ROW_UNIT, parent);
    ASSERT_NE(child, nullptr);
    // Parent point 300 + 4 + 10, 400 + 2 + 20; less the child's own offset (5, -6).
    EXPECT_FLOAT_EQ(child->fX, 314.0f - 5.0f);
    EXPECT_FLOAT_EQ(child->fY, 422.0f + 6.0f);
    EXPECT_EQ(child->sParty, 1);
    EXPECT_EQ(g_Parties[1].sSupplyUsed, 10) << "the creation counted the child's supply 2, the spawn took it off";
    EXPECT_EQ(child->hOwner.getObject(), parent);
    EXPECT_EQ(child->sState, STATE_INSIDE_PARENT);
    EXPECT_TRUE(child->goid & GOID_INSIDE_PARENT);
    EXPECT_EQ(child->sObjHeight, 12);
    EXPECT_EQ(child->sObjHeightWanted, 12);
    EXPECT_FLOAT_EQ(child->fHeight, 12.0f);
    EXPECT_EQ(child->sDDir, 90);
    EXPECT_TRUE(do_col_getList(0, parent) && do_col_getList(0, parent)->contains(child->sObjNr));
    // The height goes to the child in its own update group (529), never as 300.
    const auto sent = objtest::SplitMessages(net.bytes);
    std::vector<int16_t> ids;
    for (const auto& m : sent)
        ids.push_back(m.id);
    const std::vector<int16_t> heightPart = {500, 513, 529, 519};
    // The four ids must follow one another without a gap, as the height message only makes sense
    // inside the group opened for this child.
    EXPECT_NE(std::search(ids.begin(), ids.end(), heightPart.begin(), heightPart.end()), ids.end());
    EXPECT_EQ(std::count(ids.begin(), ids.end(), int16_t(300)), 0);
    // The bound is written as i + 3 so that it cannot wrap around for fewer than three messages,
    // as size() - 3 would.
    for (size_t i = 0; i + 3 < sent.size(); ++i)
        if (sent[i].id == 500 && sent[i + 1].id == 513) {
            EXPECT_EQ(sent[i].i16(0), child->sObjNr);
            EXPECT_EQ(sent[i + 1].i16(0), 12);
            EXPECT_EQ(sent[i + 2].i16(0), 12);
        }
    // Single player records nothing.
    net = objtest::FakeNet{};
    ASSERT_NE(do_obj_spawnChild(objtest::ROW_UNIT, parent), nullptr);
    EXPECT_TRUE(net.bytes.empty());
}

// Takes one child through the carrier: kept while it moves, handed from collection 0 to collection
// 1 once idle, and cleared on the following call. Only that last call returns true.
TEST_F(GroupQueries, CarrierHandsOverAnIdleChildAndReportsWhenEmpty)
{
    gGameEvents.clear();
    net.local = 2; // the game events of the local party are kept
    _OBJECT* carrier = Unit(ROW_CARRIER, 2, 300.0f, 400.0f);
    carrier->sJobValue = 7;
    _OBJECT* child = do_obj_spawnChild(objtest::ROW_UNIT, carrier);
    ASSERT_NE(child, nullptr);
    child->sPathPoints = 1; // still moving: it stays
    EXPECT_FALSE(do_col_checkFirst(carrier, 500));
    EXPECT_EQ(do_col_getCount(0, carrier), 1);
    child->sPathPoints = 0;
    // The spawn left the child in its inside-parent state, so the test has to set the ordinary one
    // before the child counts as idle.
    child->sState = 2;
    const int16_t used = g_Parties[2].sSupplyUsed;
    EXPECT_FALSE(do_col_checkFirst(carrier, 500));
    EXPECT_EQ(do_col_getCount(0, carrier), 0);
    EXPECT_EQ(do_col_getCount(1, carrier), 1);
    // The spawn took the child's supply of 2 off the party, and the hand-over puts it back.
    EXPECT_EQ(g_Parties[2].sSupplyUsed, used + 2);
    ASSERT_NE(child->cmdGroupMembership.pCmdGroup, nullptr);
    EXPECT_EQ(child->cmdGroupMembership.pCmdGroup->lWord, 7) << "the carrier's job value is the join code";
    EXPECT_EQ(GameEventCount(), 1) << "the carrier is empty now";
    EXPECT_TRUE(do_col_checkFirst(carrier, 500));
    EXPECT_EQ(do_col_getCount(1, carrier), 0) << "both collections are cleared";
}

TEST_F(GroupQueries, AHaltStopsEveryMemberAndDropsTheGroupsOrders)
{
    _OBJECT* a = Unit();
    _OBJECT* b = Unit(objtest::ROW_UNIT, 1, 140.0f, 200.0f);
    Group({a, b});
    // Gives the group an order list, as otherwise there would be nothing for the halt to drop.
    CGroupCmdUtils::addSimpleCmd(GROUPCMD_NOP, a, 0);
    ASSERT_NE(a->cmdGroupMembership.pCmdList, nullptr);
    a->sActionMode = 4;
    // Joining and ordering may have fired events, which would spoil the exact lists compared
    // below.
    s_events.clear();
    do_group_halt(a, false);
    EXPECT_EQ(EventsOf(a), std::vector<int32_t>{EVENT_GROUP_HALTED});
    EXPECT_EQ(EventsOf(b), std::vector<int32_t>{EVENT_GROUP_HALTED});
    EXPECT_EQ(a->cmdGroupMembership.pCmdList, nullptr);
    EXPECT_EQ(b->cmdGroupMembership.pCmdList, nullptr);
    EXPECT_EQ(a->sActionMode, 1);
    // A lone object is halted alone.
    _OBJECT* lone = Unit(objtest::ROW_UNIT, 1, 500.0f, 500.0f);
    s_events.clear();
    do_group_halt(lone, true);
    EXPECT_EQ(s_events.size(), 1u);
    EXPECT_EQ(EventsOf(lone), std::vector<int32_t>{EVENT_GROUP_HALTED});
}

// Switches the supply of a group of two off, off again and on. Each unit uses 2, so the party goes
// from 10 to 6, stays there and returns to 10.
TEST_F(GroupQueries, NullSupplyMovesEachMembersSupplyAndTheHostTellsTheParty)
{
    _OBJECT* a = Unit();
    _OBJECT* b = Unit();
    Group({a, b});
    g_Parties[1].sSupplyUsed = 10;
    net.beHost();
    net.bytes.clear();
    do_group_setNullSupply(a, true);
    EXPECT_EQ(g_Parties[1].sSupplyUsed, 6);
    const auto sent = objtest::SplitMessages(net.bytes);
    ASSERT_EQ(sent.size(), 2u);
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].id, NETMSG_SETPARTYSUPPLY);
        EXPECT_EQ(sent[i].i16(0), 1);
        // One message goes out per member with the total reached so far, 8 and then 6, not one for
        // the whole group.
        EXPECT_EQ(sent[i].i16(2), i == 0 ? 8 : 6);
    }
    net.bytes.clear();
    do_group_setNullSupply(a, true);
    EXPECT_TRUE(net.bytes.empty()) << "members already without supply change nothing";
    net = objtest::FakeNet{};
    do_group_setNullSupply(a, false);
    EXPECT_EQ(g_Parties[1].sSupplyUsed, 10);
    EXPECT_TRUE(net.bytes.empty()) << "single player records nothing";
}

// Builds a job list with a gap at entry 1 to show where the search ends. A type with a count of 0
// does not end it, but an entry without a type does.
TEST_F(GroupQueries, AFactoryIsBusyWithAUnitInsideOrACountedJobBeforeTheFirstEmptyEntry)
{
    _OBJECT* factory = Unit(ROW_PRODUCER);
    EXPECT_FALSE(do_obj_isFactoryBusy(factory));
    EXPECT_FALSE(do_obj_isFactoryBusy(Unit())) << "not a producing type";
    CBuildList list;
    factory->pBuildList = &list;
    list.asTypeRows[0] = objtest::ROW_UNIT;
    list.asCounts[0] = 0;
    list.asTypeRows[2] = objtest::ROW_UNIT;
    list.asCounts[2] = 3;
    EXPECT_FALSE(do_obj_isFactoryBusy(factory)) << "a count behind the first empty entry does not count";
    // Filling the gap lets the search go on to entry 2 and its count of 3.
    list.asTypeRows[1] = objtest::ROW_UNIT;
    EXPECT_TRUE(do_obj_isFactoryBusy(factory));
    // The list lives on this test's stack, so the factory must not keep pointing at it.
    factory->pBuildList = nullptr;
    EXPECT_FALSE(do_obj_isFactoryBusy(factory));
    // With no job list at all, a unit in collection 0 is enough to make the factory busy.
    do_col_add(Unit(), factory, 0, false);
    EXPECT_TRUE(do_obj_isFactoryBusy(factory));
}

TEST_F(GroupQueries, ABuildingOffItsPartysMainNetworkLetsGoOfItsAim)
{
    _OBJECT* building = Unit(ROW_PRODUCER);
    _OBJECT* target = Unit(objtest::ROW_UNIT, 2);
    const struct
    {
        int16_t main;
        int16_t own;
        // Equal numbers are not enough: -1 means no network, so the last pair loses its aim
        // although both sides match.
        bool keeps;
    } cases[] = {{3, 3, true}, {3, 4, false}, {-1, -1, false}};
    for (const auto& c : cases) {
        g_Parties[1].sResNetwork = c.main;
        building->sResNetworkNr = c.own;
        // Set anew for each case, since the one before may have cleared it.
        building->hAimedOn.set(target);
        do_obj_checkNetwork(building);
        EXPECT_EQ(building->hAimedOn.isSet(), c.keeps) << c.main << " " << c.own;
    }
    g_Parties[1].sResNetwork = -1;
}

// Counts the wait in steps of 4000 ms: two without a target, one with a live target that sets it
// back to 0, then three more until it passes 10000.
TEST_F(GroupQueries, ADeployedBuildingClosesAfterTenSecondsWithNothingToAimAt)
{
    _OBJECT* building = Unit(ROW_PRODUCER);
    _OBJECT* target = Unit(objtest::ROW_UNIT, 2);
    g_lFrameTicks = 4000;
    EXPECT_FALSE(do_obj_checkLinkedObject(building));
    EXPECT_FALSE(do_obj_checkLinkedObject(building));
    building->hAimedOn.set(target);
    EXPECT_FALSE(do_obj_checkLinkedObject(building)) << "a live target restarts the wait";
    building->hAimedOn.clear();
    EXPECT_FALSE(do_obj_checkLinkedObject(building));
    EXPECT_FALSE(do_obj_checkLinkedObject(building));
    EXPECT_TRUE(do_obj_checkLinkedObject(building)) << "12000 ms since the target went";
    // The 2000 ms left over carry on, so this call brings the wait to 6000. The dead target then
    // adds 4000, which makes exactly 10000 and is enough.
    EXPECT_FALSE(do_obj_checkLinkedObject(building));
    target->bDead = 1;
    building->hAimedOn.set(target);
    EXPECT_TRUE(do_obj_checkLinkedObject(building)) << "a dead target is nothing to aim at: 10000 ms";
}

// Follows a building into state 41 and out again. Events are due only on the change, while the
// effects run on a 500 ms timer and are counted by the random numbers they draw.
TEST_F(GroupQueries, TheDeadStateFiresItsEventsOnceAndTheDeathEffectsPickTwicePerHalfSecond)
{
    // Gives the generator state after a number of draws from seed 5, which tells how many draws
    // the tested call made. It reseeds the shared generator itself, so the test seeds again before
    // the next measured call.
    const auto stateAfter = [](int draws) {
        ProjectSeedRand(5);
        for (int i = 0; i < draws; ++i)
            ProjectRand();
        return ProjectRandState();
    };
    _OBJECT* building = Unit(ROW_PRODUCER);
    g_lFrameTicks = 200;
    do_obj_updateDeathState(building);
    EXPECT_TRUE(s_events.empty()) << "a building outside state 41";
    building->sState = 41;
    gRecordEffects = 1;
    ProjectSeedRand(5);
    do_obj_updateDeathState(building);
    do_obj_updateDeathState(building);
    EXPECT_EQ(EventsOf(building), std::vector<int32_t>{EVENT_DEAD_STATE_ENTERED});
    EXPECT_EQ(gRecordEffects, 1) << "400 ms: no wrap yet";
    EXPECT_EQ(ProjectRandState(), stateAfter(0));
    ProjectSeedRand(5);
    // The third 200 ms step makes 600, which wraps once and leaves 100. One wrap draws twice.
    do_obj_updateDeathState(building);
    EXPECT_EQ(gRecordEffects, 0) << "the wrap at 500 ms clears the announcing switch";
    EXPECT_EQ(ProjectRandState(), stateAfter(2));
    ProjectSeedRand(5);
    g_lFrameTicks = 1000;
    // The 100 left plus 1000 holds two wraps, so four numbers are drawn in a single call.
    do_obj_deathTimerTick(building);
    EXPECT_EQ(ProjectRandState(), stateAfter(4)) << "a long frame picks twice per wrap";

    building->sState = 2;
    s_events.clear();
    do_obj_updateDeathState(building);
    do_obj_updateDeathState(building);
    // The second call finds the building already out of the state and fires nothing more.
    EXPECT_EQ(EventsOf(building), std::vector<int32_t>{EVENT_DEAD_STATE_LEFT});
    gRecordEffects = 1;
    ProjectSeedRand(5);
    do_obj_deathTimerTick(building);
    EXPECT_EQ(gRecordEffects, 1) << "outside the dead state no death effects run";
    EXPECT_EQ(ProjectRandState(), stateAfter(0));
}

} // namespace

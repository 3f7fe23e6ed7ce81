// Formations: spreading numbers, slots with their front events and commanders last, the squad
// speed balancing, dropped re-placements and the 10-second settle test.
#include "objects/ops/GroupFormation.h"

#include "kmgen_lib/ObjectList.h"
#include "map/MapLayers.h"
#include "objects/commands/CmdGroups.h"
#include "objects/commands/CmdProcess.h"
#include "objects/tick/DefaultTick.h"
#include "objects/events/EventLines.h"
#include "objects/events/ObjectGpe.h"
#include "objects/events/ObjectTimers.h"
#include "objects/ops/GroupQueries.h"
#include "objects/MessageSplit.h"
#include "objects/ops/ObjectOps.h"
#include "objects/store/ObjectRoutines.h"
#include "services/GameClock.h"
#include "support/ObjectWorld.h"

#include <algorithm>
#include <map>
#include <set>
#include <vector>

using namespace km;

namespace {

// Drives squads through numbering, placement, speed balancing and settling, and reads the results
// from the members, their group record, the fired events and the sent bytes. Squad builds a group
// around its first member, Path gives a member a remaining length, and SpeedStatus reads the
// balancing result back. Time passes only as the tests set it: g_lFrameTicks is what one step
// adds, g_lGameTick is the absolute clock. The item rows below give the types their formation,
// cap, holder and producer columns.
constexpr int16_t ROW_FORMATION_SQUAD = 20;  // formation type, rows of 4, spacing 20
constexpr int16_t ROW_CAPPED = 21; // the same with the 130 % cap
constexpr int16_t ROW_HOLDER = 22; // armed, its request routine lets every member go
constexpr int16_t ROW_MAKER = 23;  // a producing building

// Answers the members-held request with 99, far more than the two members its test puts in, so the
// whole collection is released. Other request codes get no answer.
RequestResult ReleaseEveryone(_OBJECT*, _OBJECT*, int32_t code, intptr_t)
{
    return code == REQUEST_MEMBERS_HELD ? RequestResult::number(99) : RequestResult::none();
}

// A world with the formation rows, the group and formation routines installed, and a watcher that
// notes front-slot events by object number. The event list is static because the watcher captures
// nothing and so has no fixture object to reach.
class GroupFormation : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        using V = km::ItemDbValue;
        // Keep these rows ahead of ObjectWorld::SetUp(), since no later line of this method hands
        // extraCells on.
        extraCells[ROW_FORMATION_SQUAD] = {{98, V::Int(3)}, {1, V::Int(60)}, {31, Ints({1, 4})}, {26, V::Int(20)}};
        extraCells[ROW_CAPPED] = {
            {98, V::Int(3)}, {1, V::Int(60)}, {31, Ints({1, 4})}, {26, V::Int(20)}, {123, V::Int(1)}};
        extraCells[ROW_HOLDER] = {{98, V::Int(3)}, {108, V::Int(1)}, {362, V::Int(1)}};
        extraCells[ROW_MAKER] = {{98, V::Int(1)}, {104, V::Int(1)}};
        ObjectWorld::SetUp();
        for (PartyRecord& p : g_Parties)
            p.sResNetwork = -1;
        InstallGroupRoutines();
        InstallFormationRoutines();
        // Filters to the two front events, so that others fired while objects are created, joined
        // or moved do not upset the counts.
        gEventFireWatcher = [](const _OBJECT* obj, int32_t event) {
            if (event == EVENT_LEFT_FRONT || event == EVENT_REACHED_FRONT)
                s_events.push_back({obj->sObjNr, event});
        };
        // The static list outlives a test, so the previous test's entries have to be dropped here.
        s_events.clear();
    }
    void TearDown() override
    {
        // Unhooked before the base tear-down, so nothing fired while the world is taken apart is
        // recorded.
        gEventFireWatcher = nullptr;
        ObjectWorld::TearDown();
    }
    _OBJECT* Member(int16_t row, float x, float y)
    {
        _OBJECT* obj = NewMain(1, row, x, y);
        obj->sState = 2;
        return obj;
    }
    // Lays the members out in lines of eight, 10 apart: member 9 stands at (110, 210). The others
    // all join member 0, which makes it the handle for the group. With n = 1 nothing is joined, so
    // the caller gets a lone object.
    std::vector<_OBJECT*> Squad(int n, int16_t row = ROW_FORMATION_SQUAD)
    {
        std::vector<_OBJECT*> members;
        for (int i = 0; i < n; ++i)
            members.push_back(
                Member(row, 100.0f + 10.0f * static_cast<float>(i % 8), 200.0f + 10.0f * (i / 8)));
        for (int i = 1; i < n; ++i)
            AppendCmdGroup(members[static_cast<size_t>(i)], members[0], false, false, false);
        return members;
    }
    // One path point at (x, y): the remaining length is the distance to it.
    static void Path(_OBJECT* obj, int16_t x, int16_t y, float speed)
    {
        const int16_t point[2] = {x, y};
        // A failed ASSERT leaves only this helper; the calling test carries on with a member that
        // has no path.
        ASSERT_TRUE(do_path_reserve(obj, 1));
        ASSERT_TRUE(do_path_copyPoints(obj, point, 1));
        // Sets the normal speed along with the current one, because balancing skips a member whose
        // normal speed is 0.
        obj->fSpeed = obj->fNormalSpeed = speed;
    }
    // Returns the value of the speed status, or -1 when there is none. Presence is asked first, so
    // a missing status cannot be confused with a stored value.
    static int32_t SpeedStatus(const _OBJECT* obj)
    {
        return GpeSlotsHas(kGpeSpeed, obj->aStatusEffects) ? GpeSlotsGetValue(kGpeSpeed, obj->aStatusEffects)
                                                           : -1;
    }

    static inline std::vector<std::pair<int16_t, int32_t>> s_events;
};

TEST_F(GroupFormation, TwentyFiveMembersSpreadOverTwentyNumbers)
{
    std::vector<_OBJECT*> squad = Squad(25);
    // Member 24 gets the smallest value, 976, and member 0 the largest, 1000, so a numbering that
    // followed the joining order would fail.
    for (size_t i = 0; i < squad.size(); ++i)
        squad[i]->sRandom = static_cast<int16_t>(1000 - i); // sorted by sRandom: the reverse order
    do_group_assignSlots(squad[0]);
    std::map<int16_t, int32_t> numbers;
    std::vector<int16_t> last;
    for (size_t i = 0; i < squad.size(); ++i) {
        // Reads the squad from its end, that is by rising sRandom, so i is the rank the numbering
        // should have used.
        const int16_t slot = squad[squad.size() - 1 - i]->sFormationSlot;
        if (i < 20)
            EXPECT_EQ(slot, static_cast<int16_t>(i)) << i;
        else
            last.push_back(slot);
    }
    // The 20 lowest ranks use up 0 to 19. The five left over are spread evenly in steps of 20 / 5
    // = 4 instead of taking 0 to 4.
    EXPECT_EQ(last, (std::vector<int16_t>{0, 4, 8, 12, 16}));
    // Phases: i x 500 / n.
    do_group_assignTimeOffsets(squad[0]);
    CObjectList* list = squad[0]->cmdGroupMembership.pCmdGroupList;
    int32_t i = 0;
    // Walks the group's own list, because the phases follow its order and not the order of squad.
    // With 25 members they are 20 apart, from 0 up to 480.
    for (CObjectList::Node* n = list->first(); n; n = n->pNext, ++i)
        EXPECT_EQ(static_cast<_OBJECT*>(n->pObj)->lGroupTimeOffset, i * 500 / 25) << i;
}

// Places six squad members and a commander twice: first with everyone crowded into one front slot,
// then with everyone in row 4. The first pass checks that slots are unique and that leaving is
// told, the second that reaching the front is told.
TEST_F(GroupFormation, PlacementFillsSlotsAndCommandersStandLast)
{
    std::vector<_OBJECT*> squad = Squad(6);
    _OBJECT* leader = Member(objtest::ROW_LEADER, 50.0f, 50.0f);
    AppendCmdGroup(leader, squad[0], false, false, false);
    squad[0]->cmdGroupMembership.pCmdGroup->lFormation = 4; // rows of 4, as the type's column 31 says
    // Everyone starts in the front slot (row 0, column 0).
    for (_OBJECT* m : GroupMembers(squad[0]))
        m->cmdGroupMembership.sFormationCol = m->cmdGroupMembership.sFormationRow = 0;
    // Drops events from building the squad, so that only those of the placement are counted.
    s_events.clear();
    do_group_placeInFormation(squad[0], false);
    std::set<std::pair<int16_t, int16_t>> slots;
    int32_t front = 0, left = 0;
    for (_OBJECT* m : GroupMembers(squad[0])) {
        const CCmdGroupMembership& ms = m->cmdGroupMembership;
        // The set refuses a pair it already holds, so two members sharing a slot fail at the
        // second one.
        EXPECT_TRUE(slots.insert({ms.sFormationCol, ms.sFormationRow}).second)
            << "each slot once: " << ms.sFormationCol << "," << ms.sFormationRow << " kind " << m->sFormationSlotKind
            << " leader " << (m == leader);
        front += (ms.sFormationRow == 0 && (ms.sFormationCol == 0 || ms.sFormationCol == -1)) ? 1 : 0;
    }
    for (const auto& e : s_events)
        left += e.second == EVENT_LEFT_FRONT ? 1 : 0;
    // All seven began in front, so whoever is not in front now must have left: with one member in
    // front, six events are due.
    EXPECT_EQ(left, 7 - front) << "every member that left the front slot was told";
    // The member order puts the commander last.
    CObjectList* list = squad[0]->cmdGroupMembership.pCmdGroupList;
    const _OBJECT* lastMember = nullptr;
    for (CObjectList::Node* n = list->first(); n; n = n->pNext)
        lastMember = static_cast<_OBJECT*>(n->pObj);
    // The commander joined the group last as well, so this checks that placement leaves it at the
    // end.
    EXPECT_EQ(lastMember, leader);
    ASSERT_NE(squad[0]->cmdGroupMembership.pCmdGroup, nullptr);
    EXPECT_TRUE(squad[0]->cmdGroupMembership.pCmdGroup->lAttrs & CMDGROUP_PLACED);
    // Placing again from the slots just taken: members reaching a front slot from elsewhere are told.
    for (_OBJECT* m : GroupMembers(squad[0]))
        m->cmdGroupMembership.sFormationRow = 4;
    s_events.clear();
    do_group_placeInFormation(squad[0], false);
    int32_t reached = 0;
    for (const auto& e : s_events)
        reached += e.second == EVENT_REACHED_FRONT ? 1 : 0;
    EXPECT_GE(reached, 1);
}

// Works out from the old and new slots which event each member is due and compares that with the
// events it got. Comparing whole lists also catches a repeated event or one of the wrong kind,
// which totals alone could miss.
TEST_F(GroupFormation, EachMemberLeavingOrReachingAFrontSlotIsToldOnce)
{
    // The front is two slots wide, column -1 or 0 of row 0, so a move between those two fires
    // nothing.
    const auto front = [](int16_t col, int16_t row) { return row == 0 && (col == -1 || col == 0); };
    struct Case
    {
        const char* name;
        int16_t row;                                  // the members' type
        std::vector<std::pair<int16_t, int16_t>> old; // column and row before, in list order
        // A value of -1 skips the check of the total, leaving just the comparison member by
        // member.
        int32_t left, reached;                        // how many events of each kind
    };
    const Case cases[] = {
        // Rows of 2 keep one of their two slots in front.
        {"six in the front slot, rows of 2",
         ROW_FORMATION_SQUAD,
         {{0, 0}, {0, 0}, {0, 0}, {-1, 0}, {0, 0}, {0, 0}},
         5,
         0},
        {"six far back, rows of 2", ROW_FORMATION_SQUAD, {{0, 5}, {1, 5}, {0, 6}, {-1, 7}, {2, 3}, {0, 4}}, 0, 1},
        // Without a formation type only the list's first member counts as standing in front.
        {"three plain units", objtest::ROW_UNIT, {{0, 0}, {0, 0}, {-1, 0}}, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one test body, so the previous squad has to be cleared by hand.
        DeleteAllObjects();
        std::vector<_OBJECT*> squad = Squad(static_cast<int>(c.old.size()), c.row);
        GetOrCreateCmdGroup(squad[0], &squad[0]->cmdGroupMembership)->lFormation = 2;
        // Copied before placing, because placement may reorder the group's list while the old
        // slots are given in the order it has now.
        const std::vector<_OBJECT*> members = GroupMembers(squad[0]);
        std::map<int16_t, bool> wasFront;
        for (size_t i = 0; i < members.size(); ++i) {
            CCmdGroupMembership& m = members[i]->cmdGroupMembership;
            m.sFormationCol = c.old[i].first;
            m.sFormationRow = c.old[i].second;
            // Keyed by object number, so the lookup does not depend on list order. For plain units
            // only the first in the list counts as having been in front, even though all three are
            // given a front slot.
            wasFront[members[i]->sObjNr] =
                c.row == ROW_FORMATION_SQUAD ? front(m.sFormationCol, m.sFormationRow) : i == 0;
        }
        s_events.clear();
        do_group_placeInFormation(squad[0], false);
        int32_t left = 0, reached = 0;
        for (_OBJECT* m : members) {
            const bool now = front(m->cmdGroupMembership.sFormationCol, m->cmdGroupMembership.sFormationRow);
            std::vector<int32_t> expected, got;
            // A member that was in front and still is expects an empty list. In the first case one
            // of six stays, which gives the five events of leaving.
            if (wasFront[m->sObjNr] && !now)
                expected.push_back(EVENT_LEFT_FRONT);
            if (!wasFront[m->sObjNr] && now)
                expected.push_back(EVENT_REACHED_FRONT);
            for (const auto& [nr, event] : s_events)
                if (nr == m->sObjNr)
                    got.push_back(event);
            EXPECT_EQ(got, expected) << "member " << m->sObjNr;
            left += static_cast<int32_t>(std::count(got.begin(), got.end(), EVENT_LEFT_FRONT));
            reached += static_cast<int32_t>(std::count(got.begin(), got.end(), EVENT_REACHED_FRONT));
        }
        if (c.left >= 0) {
            EXPECT_EQ(left, c.left);
        }
        if (c.reached >= 0) {
            EXPECT_EQ(reached, c.reached);
        }
    }
}

// Runs the same balancing as host and in single player. The member ends with the same status in
// both, but only the host records a message.
TEST_F(GroupFormation, TheHostTellsTheClientsOfEachSpeedStatusAndSinglePlayerOfNone)
{
    net.beHost();
    std::vector<_OBJECT*> squad = Squad(2);
    Path(squad[0], 100, 400, 10.0f);
    // The leader has 200 left to go and the member about 260, so the member lags by roughly 60 and
    // is raised to 150.
    Path(squad[1], 100, 460, 10.0f);
    g_lFrameTicks = 1000;
    net.bytes.clear();
    do_unit_processCommon(squad[0]);
    ASSERT_EQ(SpeedStatus(squad[1]), 150);
    std::vector<objtest::SentMessage> gpe;
    // Other messages may be recorded in the same step, so just the status ones are picked out.
    for (const objtest::SentMessage& m : objtest::SplitMessages(net.bytes))
        if (m.id == NETMSG_GPE_ADD)
            gpe.push_back(m);
    ASSERT_EQ(gpe.size(), 1u);
    EXPECT_EQ(gpe[0].i16(0), squad[1]->sObjNr);
    EXPECT_EQ(gpe[0].i16(2), kGpeSpeed);
    // The message holds the object number at 0, the status kind at 2, its duration at 4, its value
    // at 8 and the interval at 12.
    EXPECT_EQ(gpe[0].i32(4), kSpeedBalanceMs);
    EXPECT_EQ(gpe[0].i32(8), 150);
    EXPECT_EQ(gpe[0].i16(12), 0) << "no interval";

    DeleteAllObjects();
    // A fresh FakeNet takes the host role away and empties the bytes in one go.
    net = objtest::FakeNet{};
    squad = Squad(2);
    Path(squad[0], 100, 400, 10.0f);
    Path(squad[1], 100, 460, 10.0f);
    do_unit_processCommon(squad[0]);
    EXPECT_EQ(SpeedStatus(squad[1]), 150);
    EXPECT_TRUE(net.bytes.empty());
}

TEST_F(GroupFormation, TheCommonStepReleasesAHoldersMembersAndMovesABlockedExitEachSecond)
{
    // The hook returns the same routine for whatever handler is asked for, so the holder needs no
    // handler number of its own.
    GetObjectHooks().types.requestRoutineOfHandler = [](int32_t) { return &ReleaseEveryone; };
    _OBJECT* holder = Member(ROW_HOLDER, 500.0f, 500.0f);
    for (int i = 0; i < 2; ++i)
        do_col_add(Member(objtest::ROW_UNIT, 500.0f, 500.0f), holder, 0, false);
    g_lFrameTicks = 16;
    do_unit_processCommon(holder);
    EXPECT_EQ(do_col_getCount(0, holder), 0);
    // Released members are not lost: both move from the holder's collection 0 to collection 2.
    EXPECT_EQ(do_col_getCount(2, holder), 2);

    ASSERT_TRUE(gMapLayers.create(2048, 2048, 0));
    // Only the point (640, 640) is blocked. Everywhere else answers -1, so a free place is next to
    // it in any direction.
    GetObjectHooks().shell.mapBlockKind = [](int32_t x, int32_t y) { return x == 640 && y == 640 ? 1 : -1; };
    _OBJECT* maker = Member(ROW_MAKER, 600.0f, 600.0f);
    maker->hExitPoint[0] = maker->hExitPoint[1] = 640;
    // Three steps give 400, 800 and 1200 ms: the second must leave the exit alone and the third
    // passes the full second.
    g_lFrameTicks = 400;
    do_unit_processCommon(maker);
    do_unit_processCommon(maker);
    EXPECT_EQ(maker->hExitPoint[0], 640) << "not before the second has passed";
    EXPECT_EQ(maker->hExitPoint[1], 640);
    do_unit_processCommon(maker);
    EXPECT_FALSE(maker->hExitPoint[0] == 640 && maker->hExitPoint[1] == 640) << "the blocked exit moved";
    // The map layers are global and were created by this test, so it clears them itself.
    gMapLayers.clear();
}

// Checks the value given to a member for a given lag behind the leader, then two situations in
// which nothing is given. A member that is ahead is slowed and one that is behind is sped up.
TEST_F(GroupFormation, SquadSpeedIsBalancedByDistance)
{
    struct Case
    {
        int16_t row;
        float behind; // the member's remaining length less the leader's
        int32_t expected;
    };
    const Case cases[] = {
        {ROW_FORMATION_SQUAD, 60.0f, 150}, {ROW_CAPPED, 60.0f, 130}, {ROW_FORMATION_SQUAD, -30.0f, 80}, {ROW_FORMATION_SQUAD, 6.0f, 110}};
    for (const Case& c : cases) {
        DeleteAllObjects();
        std::vector<_OBJECT*> squad = Squad(2, c.row);
        _OBJECT* leader = squad[0];
        _OBJECT* member = squad[1];
        // Both stand on one spot, so the path ends alone make the difference: 300 for the leader
        // against 300 + behind for the member.
        leader->fX = member->fX = 100.0f;
        leader->fY = member->fY = 100.0f;
        Path(leader, 100, 400, 10.0f);
        Path(member, 100, static_cast<int16_t>(400 + c.behind), 10.0f);
        g_lFrameTicks = 1000;
        do_unit_processCommon(leader);
        EXPECT_EQ(SpeedStatus(member), c.expected) << c.behind;
        // The leader sets the pace and gets no status from its own step.
        EXPECT_EQ(SpeedStatus(leader), -1);
    }
    // A leader that carries a speed status balances nobody.
    DeleteAllObjects();
    std::vector<_OBJECT*> squad = Squad(2);
    Path(squad[0], 100, 400, 10.0f);
    Path(squad[1], 100, 460, 10.0f);
    // The lag of the member is again about 60, which gave 150 above, so only the leader's own
    // status can explain the missing one.
    ObjectGpeAdd(squad[0], kGpeSpeed, 3000, 120, 0, false);
    g_lFrameTicks = 1000;
    do_unit_processCommon(squad[0]);
    EXPECT_EQ(SpeedStatus(squad[1]), -1);
    // A member without a normal speed is never balanced.
    DeleteAllObjects();
    squad = Squad(2);
    Path(squad[0], 100, 400, 10.0f);
    Path(squad[1], 100, 460, 0.0f);
    do_unit_processCommon(squad[0]);
    EXPECT_EQ(SpeedStatus(squad[1]), -1);
}

TEST_F(GroupFormation, NoReplaceBitDropsTheRequestAndTheGroupSettlesAfterTenSeconds)
{
    std::vector<_OBJECT*> squad = Squad(3);
    CCmdGroup* g = GetOrCreateCmdGroup(squad[0], &squad[0]->cmdGroupMembership);
    // With both bits set the refusal wins: the step clears the request and leaves the destinations
    // as they were.
    g->lAttrs |= CMDGROUP_REPLACE_WANTED | CMDGROUP_NO_REPLACE;
    const int16_t before[2] = {squad[1]->ptDestinationWanted[0], squad[1]->ptDestinationWanted[1]};
    g_lFrameTicks = 16;
    // This step already adds its 16 ms to the group time, which shows up in the remainder checked
    // below.
    do_group_formationStep(squad[0]);
    EXPECT_FALSE(g->lAttrs & CMDGROUP_REPLACE_WANTED);
    EXPECT_EQ(squad[1]->ptDestinationWanted[0], before[0]);
    EXPECT_EQ(squad[1]->ptDestinationWanted[1], before[1]);

    // At rest and operational: settled once 10 s have gathered, not before.
    g_lGameTick = 50000;
    // The time gathered is 4016, 8016 and then 12016 ms, so the third step is the first past
    // 10000.
    g_lFrameTicks = 4000;
    g->lAttrs &= ~CMDGROUP_SETTLED; // joining marked the group idle
    ASSERT_TRUE(do_obj_isOperatable(squad[0]));
    do_group_formationStep(squad[0]);
    do_group_formationStep(squad[0]);
    EXPECT_FALSE(g->lAttrs & CMDGROUP_SETTLED);
    do_group_formationStep(squad[0]);
    EXPECT_TRUE(g->lAttrs & CMDGROUP_SETTLED);
    EXPECT_EQ(g->lAttribTime, 50000);
    // The 10 s are subtracted and not reset to zero, which leaves 2016.
    EXPECT_EQ(squad[0]->lGroupTime, 16 + 12000 - 10000);
    // Moving again clears it.
    squad[0]->fSpeed = 5.0f;
    // One short frame is enough: clearing the mark does not wait for any time to gather.
    g_lFrameTicks = 16;
    do_group_formationStep(squad[0]);
    EXPECT_FALSE(g->lAttrs & CMDGROUP_SETTLED);
}

} // namespace

// A member sent to its slot minutes into the game is routed now, its row's start step and the
// usual lead counted from now: the route server counts a request's time from the moment it is
// queued, so a slot move stamped with the game's absolute tick would wait for minutes.
TEST_F(GroupFormation, ASlotMoveLateInTheGameIsDueNowAndAControlledPartyIsServedAfterThePlayers)
{
    std::vector<ObjRouteRequest> requests;
    // Requests are collected here instead of being queued, so their times can be read directly.
    GetObjectHooks().sectors.queueRequest = [&](const ObjRouteRequest& r) { requests.push_back(r); };
    const int32_t savedTick = g_lGameTick;
    g_lGameTick = 300000;
    struct Case
    {
        bool controlled;
        int16_t row;
        int32_t kind;
        int32_t expected;
    };
    // The start step is 500 ms a row, so row 3 gives 1500. The lead taken off is 40000, or 20000
    // for a controlled party: -38500 against -18500, so the players' request is due earlier.
    const Case cases[] = {
        {false, 0, 0, -40000},
        {false, 3, 0, 1500 - 40000},
        {true, 3, 0, 1500 - 20000},
        {false, 3, 2, 1500}, // kind 2 keeps its time
    };
    int16_t step = 0;
    for (const Case& c : cases) {
        std::vector<_OBJECT*> squad = Squad(2);
        _OBJECT* m = squad[1];
        g_Parties[m->sParty].bNoFow = c.controlled;
        m->lRouteTicketKind = c.kind;
        m->cmdGroupMembership.sFormationRow = c.row;
        CCmdGroup* g = GetOrCreateCmdGroup(squad[0], &squad[0]->cmdGroupMembership);
        ASSERT_NE(g, nullptr);
        // The targets run 440, 480, 520 and 560.
        g->lLastX = 400 + 40 * ++step; // a new target each time, so a route is asked for
        g->lLastY = 400;
        // Joining and group set-up may have asked for routes of their own; only those of the slot
        // move are judged.
        requests.clear();
        do_group_moveToSlot(m);
        ASSERT_FALSE(requests.empty()) << "row " << c.row;
        for (const ObjRouteRequest& r : requests)
            EXPECT_EQ(r.lTime, c.expected) << "row " << c.row << " controlled " << c.controlled << " kind " << c.kind;
        // The object keeps the absolute time, 301500 for row 3, while the request carries the time
        // counted from now. The two must not be mixed up.
        EXPECT_EQ(m->lRouteTicketTime, 300000 + 500 * c.row);
    }
    // Party 1 is the one Member uses. Its flag and the clock are globals, so both are put back.
    g_Parties[1].bNoFow = false;
    g_lGameTick = savedTick;
}

// Command execution, command groups and the command step: the kind table, jumps, targets and
// queues, the groups' forming and dissolving, the route programs a move posts and the waits.
#include "objects/commands/CmdExecute.h"

#include "map/MapLayers.h"
#include "objects/commands/CmdGroups.h"
#include "objects/commands/CmdList.h"
#include "objects/commands/CmdProcess.h"
#include "objects/commands/Triggers.h"
#include "objects/tick/DefaultTick.h"
#include "objects/events/EventLines.h"
#include "objects/events/ObjectTimers.h"
#include "objects/ops/GroupQueries.h"
#include "objects/MessageSplit.h"
#include "objects/motion/ObjectPath.h"
#include "objects/store/ObjectSet.h"
#include "objects/store/ObjectStore.h"
#include "services/GameClock.h"
#include "support/ObjectWorld.h"

#include <algorithm>
#include <climits>
#include <cmath>

using namespace km;

namespace {

// The list is a function-local static, so it outlives each fixture. SetUp empties it, and tests
// that count or rule out events empty it again right before the step they look at.
std::vector<std::pair<int16_t, int32_t>>& Fired()
{
    static std::vector<std::pair<int16_t, int32_t>> fired;
    return fired;
}

// Stores the object's number instead of its pointer, so an entry can still be compared after the
// object is gone.
void WatchEvent(const _OBJECT* obj, int32_t event)
{
    Fired().push_back({obj->sObjNr, event});
}

// Fixture that swaps the route queue for the vector `requests`, so a test can read a posted route
// program back opcode by opcode. Events go to Fired() and network messages to `net`. The hooks
// capture `this` and are therefore set afresh for every test.
class Commands : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        // Set ahead of the base SetUp. The two values reappear in
        // TheTurningArcUsesTheStandingOrTheMovingRadius: 16 is the radius expected of a standing
        // unit, 48 that of a moving one.
        extraCells[objtest::ROW_UNIT][15] = Ints({16, 48});
        ObjectWorld::SetUp();
        ASSERT_TRUE(gMapLayers.create(640, 640, 0));
        gTriggers.clear();
        Fired().clear();
        gEventFireWatcher = WatchEvent;
        SectorGridHooks& s = GetObjectHooks().sectors;
        // Both queue hooks append to the same vector, so the order of posting is kept whichever
        // one a command uses. Nothing is counted here: the pending count is kept by the code under
        // test, and the tests compare it with the vector's size.
        s.queueRequest = [this](const ObjRouteRequest& r) { requests.push_back(r); };
        s.queueRequestObjects = s.queueRequest;
        // remove_if moves the kept requests to the front, so the distance from `gone` to the end
        // is the number dropped. With five queued and three of them this object's, the count goes
        // down by 3. That distance must be taken before the erase, which invalidates both
        // iterators.
        s.removeRequests = [this](_OBJECT* obj) {
            const auto gone = std::remove_if(requests.begin(), requests.end(),
                                             [&](const ObjRouteRequest& r) { return r.sObjNr == obj->sObjNr; });
            AddPendingRouteCount(obj->sObjNr, -static_cast<int32_t>(requests.end() - gone));
            requests.erase(gone, requests.end());
        };
        // Sorts a copy of the list's pointers and writes the order back in one go. Each entry has
        // to be an _OBJECT, because the comparison downcasts it to read its position.
        GetObjectHooks().cmds.SortObjectPtrsByDistance = [](CObjectList* list, int32_t x, int32_t y) {
            std::vector<CTrackedObject*> objs;
            for (CObjectList::Node* n = list->first(); n; n = n->pNext)
                objs.push_back(n->pObj);
            // Stable, so objects at equal distance keep their list order and the nearest-first
            // expectations stay repeatable.
            std::stable_sort(objs.begin(), objs.end(), [&](CTrackedObject* a, CTrackedObject* b) {
                auto d = [&](CTrackedObject* o) {
                    const _OBJECT* p = static_cast<_OBJECT*>(o);
                    return std::hypot(p->fX - static_cast<float>(x), p->fY - static_cast<float>(y));
                };
                return d(a) < d(b);
            });
            list->assignInOrder(objs.data(), static_cast<int32_t>(objs.size()));
        };
    }
    // The watcher is unhooked first, so events fired while the world is taken down are not logged.
    // The map layers and triggers are globals and would otherwise carry over into the next test.
    void TearDown() override
    {
        gEventFireWatcher = nullptr;
        gTriggers.clear();
        gMapLayers.clear();
        ObjectWorld::TearDown();
    }

    // Anchored at its position.
    _OBJECT* Unit(float x = 100.0f, float y = 200.0f)
    {
        _OBJECT* u = NewMain(2, objtest::ROW_UNIT, x, y);
        u->sOffsetX = u->sOffsetY = 0;
        return u;
    }

    // Appends a node with destination (0, 0) to the object's list and commits it. Tests fill in
    // the parameters afterwards through the returned pointer. Such a node stays with the list and
    // is not deleted by the test, unlike the loose ones made with NewCmdNode.
    CCmdNode* Add(_OBJECT* obj, int16_t kind, uint32_t flags = 0)
    {
        CCmdNode* n = CGroupCmdUtils::addPosCmd(kind, 0, 0, obj, flags);
        CGroupCmdUtils::commitCmd(obj);
        return n;
    }

    // Keeps the posting order and leaves out other objects' requests, so a whole program can be
    // compared with one expected vector.
    std::vector<uint16_t> Opcodes(int16_t objNr) const
    {
        std::vector<uint16_t> out;
        for (const ObjRouteRequest& r : requests)
            if (r.sObjNr == objNr)
                out.push_back(r.usOpcode);
        return out;
    }

    // A snapshot of what a handler may change.
    struct State
    {
        int16_t cmdState;
        int32_t cmdFlags;
        CCmdNode* current;
        int16_t sState;
        size_t requests;
        size_t bytes;
        // The defaulted comparison covers each field, so one added to the struct is compared
        // without further work.
        bool operator==(const State&) const = default;
    };
    // Takes only the sizes of the queue and the message buffer: it notices something added, not an
    // entry changed in place.
    State Snap(_OBJECT* u) const
    {
        return {u->cmdGroupMembership.sCmdState, u->lCmdFlags, u->cmdGroupMembership.pCurrentCmd, u->sState,
                requests.size(), net.bytes.size()};
    }

    // The area query answers the given objects; an object needs repair below 100 energy.
    void CmdHooksFill(const std::vector<_OBJECT*>& around)
    {
        ObjectCmdHooks& h = GetObjectHooks().cmds;
        // Captures `around` by value because the hook runs after this method has returned.
        // Position and radius are ignored, so a query gets the same objects wherever it is
        // centred.
        h.CollectObjectsInRadius = [around](CObjectList* out, int32_t, int32_t, int32_t) {
            for (_OBJECT* o : around)
                out->insert(o);
        };
        h.do_obj_needsRepair = [](_OBJECT* o) { return o->usEnergy < 100; };
    }

    // n units in one group, the first leading the append.
    std::vector<_OBJECT*> Group(int n, float x = 100.0f)
    {
        std::vector<_OBJECT*> out;
        for (int i = 0; i < n; ++i)
            out.push_back(Unit(x + 20.0f * static_cast<float>(i), 200.0f));
        // Starts at 1 because out[0] is the one being joined; with n = 1 no group call is made.
        // The units stand 20 apart, so Group(3) puts them at x = 100, 120 and 140.
        for (int i = 1; i < n; ++i)
            AppendCmdGroup(out[static_cast<size_t>(i)], out[0], true, false, false);
        return out;
    }

    // Requests of all objects in posting order. Tests clear it between steps;
    // AlternateModeSwitches hides it behind a local counter of the same name.
    std::vector<ObjRouteRequest> requests;
};

TEST_F(Commands, KindsWithoutAHandlerChangeNothing)
{
    // As host, a message sent by a handler would lengthen net.bytes and show up in the snapshot.
    // In single player nothing is recorded, so that part of the check would be empty.
    net.beHost();
    _OBJECT* u = Unit();
    for (int16_t kind : {6, 10, 14, 15, 18, 19, 31, 60, 0, 253, -4}) {
        CCmdNode* node = NewCmdNode(kind, 5, 5, nullptr);
        node->sParamA = 300;
        // A value other than 0, 1 or -1, the results the handlers in this file leave behind, so a
        // stray write would be seen.
        u->cmdGroupMembership.sCmdState = 7;
        net.bytes.clear();
        const State before = Snap(u);
        EXPECT_FALSE(ExecuteCommand(u, node)) << kind;
        EXPECT_EQ(Snap(u), before) << kind;
        delete node;
    }
}

// The list is a, b, j at indices 0, 1 and 2. sParamA is an offset counted from the jump node and
// sParamB the state to match, so -2 leads from j to a, while 5 points to index 7, past the tail.
TEST_F(Commands, JumpsTakeTheirTargetOrRestartAtTheHead)
{
    _OBJECT* u = Unit();
    CCmdNode* a = Add(u, GROUPCMD_NOP, CMDNODE_MAIN);
    CCmdNode* b = Add(u, GROUPCMD_WAIT);
    CCmdNode* j = Add(u, GROUPCMD_JMP_ONSTATE, CMDNODE_MAIN);
    j->sParamA = -2;
    j->sParamB = 1;
    // Makes j the current command, as it would be during a step, so the refused jump can be seen
    // to leave it in place.
    u->cmdGroupMembership.pCurrentCmd = j;
    u->cmdGroupMembership.sCmdState = 0;
    const State before = Snap(u);
    EXPECT_FALSE(ExecuteCommand(u, j)) << "state does not match";
    EXPECT_EQ(Snap(u), before);
    u->cmdGroupMembership.sCmdState = 1;
    EXPECT_TRUE(ExecuteCommand(u, j));
    EXPECT_EQ(u->cmdGroupMembership.pCurrentCmd, a);
    j->sCmd = GROUPCMD_JMP;
    j->sParamA = 5;
    EXPECT_TRUE(ExecuteCommand(u, j));
    EXPECT_EQ(u->cmdGroupMembership.pCurrentCmd, nullptr) << "past the end: the step starts at the head";
    // pCurrentCmd is null by now, so the walk has to start from the node passed in. Counting
    // backwards, j is the first main command, b is skipped for lack of CMDNODE_MAIN, and a is the
    // second, which is what -2 asks for.
    j->sCmd = GROUPCMD_JMP_ONSTATE_MAINCMD;
    j->sParamA = -2;
    EXPECT_TRUE(ExecuteCommand(u, j));
    EXPECT_EQ(u->cmdGroupMembership.pCurrentCmd, a) << "counts main commands, the jump node itself first";
    (void)b;
}

// sParamC and sParamD are the near and far edge of the distance window to the target. The units
// stand 60 apart: 40 to 80 contains that and nothing starts, while 40 to 50 does not, so the route
// is posted.
TEST_F(Commands, AMoveInsideItsWindowStartsNothingElseItPostsAProgram)
{
    _OBJECT* u = Unit(100.0f, 200.0f);
    _OBJECT* t = Unit(160.0f, 200.0f);
    CCmdNode* go = Add(u, GROUPCMD_GO, CMDNODE_MAIN);
    go->hCmdTarget.set(t);
    go->sParamC = 40;
    go->sParamD = 80;
    // Differs from the target's position (160, 200), which shows that the move heads for the
    // node's destination and uses the target only for the window.
    go->lDestX = 400;
    go->lDestY = 300;
    u->sState = 1;
    EXPECT_FALSE(ExecuteCommand(u, go));
    EXPECT_TRUE(requests.empty());
    EXPECT_EQ(u->sState, 1);
    go->sParamD = 50;
    ExecuteCommand(u, go);
    EXPECT_EQ(u->sState, 2);
    EXPECT_EQ(u->ptDestination[0], 400);
    EXPECT_EQ(u->ptDestination[1], 300);
    ASSERT_FALSE(requests.empty());
    // The pending count has to match what was really queued, since WAITFORPATHCOMPLETE relies on
    // it to tell a unit waiting for its route from one that has arrived.
    EXPECT_EQ(GetPendingRouteCount(u->sObjNr), static_cast<int16_t>(requests.size()));
    EXPECT_EQ(requests.front().uid, u->uid);
    const size_t posted = requests.size();
    ExecuteCommand(u, go);
    EXPECT_EQ(requests.size(), posted) << "the wanted destination again posts nothing";
}

TEST_F(Commands, WorkOrdersNeedALivingTargetWithinReach)
{
    _OBJECT* u = Unit(0.0f, 0.0f);
    _OBJECT* near = Unit(500.0f, 0.0f);
    _OBJECT* far = Unit(513.0f, 0.0f);
    // The near target at 500 is accepted and the far one at 513 refused, so the reach ends between
    // the two. A success sets the state of the work and command state 0; a failure leaves sState
    // at 1 and sets command state -1.
    struct Case
    {
        int16_t kind;
        _OBJECT* target;
        int16_t state;
        int16_t cmdState;
    } cases[] = {{GROUPCMD_BUILDBUILDING, near, 42, 0}, {GROUPCMD_BUILDBUILDING, far, 1, -1},
                 {GROUPCMD_REPAIRUNIT, near, 7, 0},    {GROUPCMD_REPAIRUNIT, far, 1, -1},
                 {GROUPCMD_REPAIRUNIT, nullptr, 1, -1}};
    for (const Case& c : cases) {
        CCmdNode* node = NewCmdNode(c.kind, 0, 0, nullptr);
        // Without this call the node's target stays unset, which is the last case: a missing
        // target fails the same way as one out of reach.
        if (c.target)
            node->hCmdTarget.set(c.target);
        u->sState = 1;
        // Cleared for each case, otherwise the advance flag of an earlier failure would count
        // against a later success.
        u->lCmdFlags = 0;
        ExecuteCommand(u, node);
        EXPECT_EQ(u->sState, c.state) << c.kind;
        EXPECT_EQ(u->cmdGroupMembership.sCmdState, c.cmdState) << c.kind;
        EXPECT_EQ((u->lCmdFlags & CMDFLAG_ADVANCE) != 0, c.cmdState == -1) << "a failure advances";
        delete node;
    }
}

// The range is measured from the node's point, not from the unit. Around x = 0 the object at 100
// is inside 512 and the one at 600 is dropped. With the point moved to 1000, the object at 100 is
// about 900 away and goes as well, although the unit has not moved.
TEST_F(Commands, AttackRepressKeepsTargetsInRangeOnly)
{
    _OBJECT* u = Unit(0.0f, 0.0f);
    _OBJECT* in = Unit(100.0f, 0.0f);
    _OBJECT* out = Unit(600.0f, 0.0f);
    CObjectList* targets = CObjectList::create(kMainObjects);
    targets->insert(out);
    targets->insert(in);
    CCmdNode* node = Add(u, GROUPCMD_ATTACK_REPRESS);
    // The node now uses the very list the test holds, which is why `targets` can be read after
    // each call to see what was dropped.
    node->pCmdObjects = targets;
    node->lParamX = 15; // cut to 0
    node->lRange = 512;
    ExecuteCommand(u, node);
    EXPECT_EQ(targets->lObjectCnt, 1);
    EXPECT_EQ(u->hTarget.getObject(), in);
    node->lParamX = 1000;
    // Made current again before the second call, so that the check below really sees an advance
    // away from this node.
    u->cmdGroupMembership.pCurrentCmd = node;
    ExecuteCommand(u, node);
    EXPECT_EQ(targets->lObjectCnt, 0);
    EXPECT_NE(u->cmdGroupMembership.pCurrentCmd, node) << "nothing left: advanced";
}

// Fourteen passengers stand at most 13 units from the carrier and one stands 200 away. Twelve
// board, so 15 - 12 = 3 stay in the list, the distant one among them. A full carrier counts as
// done even with passengers left over.
TEST_F(Commands, BeamingUpFillsToTwelveAndFiresTheEvent)
{
    net.beHost();
    _OBJECT* carrier = Unit(300.0f, 300.0f);
    CObjectList* passengers = CObjectList::create(kMainObjects);
    for (int i = 0; i < 14; ++i)
        passengers->insert(Unit(300.0f + static_cast<float>(i), 300.0f));
    _OBJECT* far = Unit(300.0f, 500.0f);
    passengers->insert(far);
    CCmdNode* node = Add(carrier, GROUPCMD_BEAMUNITSUP);
    node->pCmdObjects = passengers;
    // Drops what the setup recorded, so the effect messages counted below come from the command
    // alone: one for each unit that boarded.
    net.bytes.clear();
    ExecuteCommand(carrier, node);
    EXPECT_EQ(carrier->sCnt[2], kBeamCapacity);
    EXPECT_EQ(do_col_getCount(0, carrier), 12);
    EXPECT_EQ(passengers->lObjectCnt, 3);
    EXPECT_TRUE(passengers->contains(far));
    const std::pair<int16_t, int32_t> done{carrier->sObjNr, EVENT_BEAM_DONE};
    const bool fired = std::find(Fired().begin(), Fired().end(), done) != Fired().end();
    EXPECT_TRUE(fired);
    int effects = 0;
    for (const auto& m : objtest::SplitMessages(net.bytes))
        if (m.id == NETMSG_ASSIGNOBJECTEFFECTS) {
            ++effects;
            EXPECT_EQ(m.i32(2), 32);
        }
    EXPECT_EQ(effects, 12);
    // Not full and some left: state -1, no event.
    _OBJECT* other = Unit(0.0f, 0.0f);
    CObjectList* few = CObjectList::create(kMainObjects);
    // One unit is 10 away and can board, the other at 400 cannot. The carrier is then neither full
    // nor is the list empty, so the work is not finished.
    few->insert(Unit(0.0f, 10.0f));
    few->insert(Unit(0.0f, 400.0f));
    CCmdNode* again = Add(other, GROUPCMD_BEAMUNITSUP);
    again->pCmdObjects = few;
    Fired().clear();
    ExecuteCommand(other, again);
    EXPECT_EQ(other->cmdGroupMembership.sCmdState, -1);
    EXPECT_TRUE(Fired().empty());
}

// The lock is mutual: holder and station point at each other through hTarget, and that link is how
// a second unit is recognised as not the holder. One loose node serves both units because it
// belongs to neither's list.
TEST_F(Commands, StationLockAndQueues)
{
    _OBJECT* a = Unit();
    _OBJECT* b = Unit();
    _OBJECT* station = Unit(120.0f, 200.0f);
    CCmdNode* lock = NewCmdNode(GROUPCMD_LOCKEXTRACTORSTATION, 0, 0, nullptr);
    lock->hCmdTarget.set(station);
    ExecuteCommand(a, lock);
    EXPECT_EQ(a->cmdGroupMembership.sCmdState, 0);
    EXPECT_EQ(a->hTarget.getObject(), station);
    EXPECT_EQ(station->hTarget.getObject(), a);
    ExecuteCommand(b, lock);
    EXPECT_EQ(b->cmdGroupMembership.sCmdState, -1) << "held by another";
    // Unlike the failed work orders, a refused lock reports -1 without asking for the next
    // command.
    EXPECT_EQ(b->lCmdFlags & CMDFLAG_ADVANCE, 0) << "no advance";
    delete lock;

    CCmdNode* queue = NewCmdNode(GROUPCMD_QUEUEME, 0, 0, nullptr);
    queue->hCmdTarget.set(station);
    CCmdNode* first = NewCmdNode(GROUPCMD_ISFIRSTINQUEUE, 0, 0, nullptr);
    first->hCmdTarget.set(station);
    // b queues ahead of a although a holds the lock, so the queue order is independent of the
    // lock. The command state answers the question: 1 for the first in line, 0 for the others.
    ExecuteCommand(b, queue);
    ExecuteCommand(a, queue);
    ExecuteCommand(a, first);
    EXPECT_EQ(a->cmdGroupMembership.sCmdState, 0);
    ExecuteCommand(b, first);
    EXPECT_EQ(b->cmdGroupMembership.sCmdState, 1);
    EXPECT_NE(b->lCmdFlags & CMDFLAG_ADVANCE, 0);
    delete queue;
    delete first;
}

// The list is move, source, set at indices 0, 1 and 2. From `set`, sParamA = -2 names the node to
// change and sParamB = -1 the node whose object list is read.
TEST_F(Commands, DestinationWalksPastAnEndChangeNothing)
{
    _OBJECT* u = Unit(0.0f, 0.0f);
    _OBJECT* t = Unit(100.0f, 0.0f);
    CCmdNode* move = Add(u, GROUPCMD_GO);
    CCmdNode* source = Add(u, GROUPCMD_NOP);
    source->pCmdObjects = CObjectList::create(kMainObjects);
    source->pCmdObjects->insert(t);
    CCmdNode* set = Add(u, GROUPCMD_SETDESTINATION_TOFIRSTOBJECT);
    set->sParamA = -2;
    set->sParamB = -1;
    // Shifts the point along the line from the unit through the object. The object is at x = 100,
    // so -20 gives 80, short of it, and the later 10 gives 110, beyond it.
    set->sParamC = -20;
    ExecuteCommand(u, set);
    EXPECT_EQ(move->lDestX, 80) << "moved back toward the object";
    EXPECT_EQ(move->lDestY, 0);
    set->sCmd = GROUPCMD_SETSECONDARYDESTINATION_TOFIRSTOBJECT;
    set->sParamC = 10;
    ExecuteCommand(u, set);
    EXPECT_EQ(move->lDest2X, 110);
    // Marker values: 1 here and command state 5 in the loop would both be overwritten if a walk
    // off the list still did its work.
    move->lDestX = 1;
    // From index 2, -3 leads to one before the head and 1 to one past the tail, so both ends of
    // the list are covered.
    for (int16_t off : {-3, 1}) {
        set->sCmd = GROUPCMD_SETDESTINATION_TOFIRSTOBJECT;
        set->sParamA = off;
        ExecuteCommand(u, set);
        set->sCmd = GROUPCMD_SETDESTINATION_TOMOSTDAMAGEDOBJECT;
        u->cmdGroupMembership.sCmdState = 5;
        ExecuteCommand(u, set);
        EXPECT_EQ(u->cmdGroupMembership.sCmdState, 5) << off;
    }
    EXPECT_EQ(move->lDestX, 1);
}

// lParamE restricts the search to objects with that goid. The third object has the least energy
// (10) but another goid, so the choice is between 50 and 20 and falls on the one at (0, 100).
TEST_F(Commands, MostDamagedObjectWithTheGoidBecomesTheTarget)
{
    _OBJECT* u = Unit(0.0f, 0.0f);
    std::vector<_OBJECT*> around = {Unit(100.0f, 0.0f), Unit(0.0f, 100.0f), Unit(50.0f, 50.0f)};
    around[0]->usEnergy = 50, around[1]->usEnergy = 20, around[2]->usEnergy = 10;
    around[0]->goid = around[1]->goid = 777;
    CmdHooksFill(around);
    CCmdNode* move = Add(u, GROUPCMD_GO);
    CCmdNode* work = Add(u, GROUPCMD_REPAIRUNIT);
    CCmdNode* find = Add(u, GROUPCMD_SETDESTINATION_TOMOSTDAMAGEDOBJECT);
    find->lParamE = 777;
    // Offsets from `find` at index 2: -2 is the move that receives the position, and sParamC = -1
    // is the repair command that receives the object as its target.
    find->sParamA = -2;
    find->sParamB = 0;
    find->sParamC = -1;
    find->sParamD = 0;
    ExecuteCommand(u, find);
    EXPECT_EQ(u->cmdGroupMembership.sCmdState, 0);
    EXPECT_EQ(move->lDestX, 0);
    EXPECT_EQ(move->lDestY, 100);
    EXPECT_EQ(work->hCmdTarget.getObject(), around[1]);
    // No object carries this goid, so the search comes back empty and reports -1.
    find->lParamE = 5;
    ExecuteCommand(u, find);
    EXPECT_EQ(u->cmdGroupMembership.sCmdState, -1);
}

// The members stand 100, 80 and 60 from the destination. Kind 0 goes by formation row at 500 ticks
// a row: rows 0, 2, 1 give 1000, 2000, 1500. Kinds 1 and 2 go by nearness, 5 and 1000 ticks a
// place, so g[2] gets 1000 and g[0] gets 1010 or 3000.
TEST_F(Commands, RouteTicketsOfTheThreeKinds)
{
    // A start other than 0 shows that tickets are absolute game times, not delays.
    g_lGameTick = 1000;
    const auto g = Group(3);
    g[0]->cmdGroupMembership.sFormationRow = 0;
    g[1]->cmdGroupMembership.sFormationRow = 2;
    g[2]->cmdGroupMembership.sFormationRow = 1;
    CCmdNode* node = Add(g[0], GROUPCMD_ASSIGNGETROUTETIX);
    node->lDestX = 200; // g[2] stands nearest, then g[1], then g[0]
    node->lDestY = 200;
    for (int16_t kind : {0, 1, 2}) {
        node->sParamA = kind;
        ExecuteCommand(g[0], node);
        const int32_t expected[3][3] = {{1000, 2000, 1500}, {1010, 1005, 1000}, {3000, 2000, 1000}};
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(g[i]->lRouteTicketKind, kind);
            EXPECT_EQ(g[i]->lRouteTicketTime, expected[kind][i]) << "kind " << kind << " member " << i;
            EXPECT_EQ((g[i]->lAttrs4 & (1 << 17)) != 0, kind == 2);
        }
    }
    EXPECT_EQ(g[0]->cmdGroupMembership.pCmdGroup->lLastX, 200);
    // The tick is a global, so it is put back for the tests that follow.
    g_lGameTick = 0;
}

// The unit looks along +x from 100 to 300, and the check reaches past the destination: x = 364
// falls in cell 22, and y = 100 falls in cell 6, so the blocked one is row 7.
TEST_F(Commands, CheckMapThereFailsOnABlockedCell)
{
    _OBJECT* u = Unit(100.0f, 100.0f);
    CCmdNode* node = Add(u, GROUPCMD_CHECKMAPTHERE);
    node->lDestX = 300;
    node->lDestY = 100;
    ExecuteCommand(u, node);
    EXPECT_EQ(u->cmdGroupMembership.sCmdState, 0);
    // 64 units beyond the point, one cell aside.
    gMapLayers.fineGrid.cell_set((300 + 64) / 16, 100 / 16 + 1, 1u << 25);
    // Cleared so that the advance flag checked below can only come from the failing call.
    u->lCmdFlags = 0;
    ExecuteCommand(u, node);
    EXPECT_EQ(u->cmdGroupMembership.sCmdState, -1);
    EXPECT_NE(u->lCmdFlags & CMDFLAG_ADVANCE, 0);
}

// Here 0 means the footprint fits at the path point, and 1 means it does not or there is no path
// to test. The point (200, 200) lies in cell (12, 12), the one blocked for the last call.
TEST_F(Commands, FootprintTestAtTheFirstPathPoint)
{
    _OBJECT* u = Unit(100.0f, 100.0f);
    u->sFootprintW = 1;
    CCmdNode* node = Add(u, GROUPCMD_CHECKFOOTPRINT);
    ExecuteCommand(u, node);
    EXPECT_EQ(u->cmdGroupMembership.sCmdState, 1) << "without a path";
    do_path_setSinglePoint(u, 200, 200);
    ExecuteCommand(u, node);
    EXPECT_EQ(u->cmdGroupMembership.sCmdState, 0);
    gMapLayers.fineGrid.cell_set(200 / 16, 200 / 16, 1u << 28);
    ExecuteCommand(u, node);
    EXPECT_EQ(u->cmdGroupMembership.sCmdState, 1);
}

// A list holding nothing but dead objects fails. Once living ones are in it, the dead object at
// distance 10 is still the nearest and is chosen; sParamA = 100 has removed the one at 300 by
// then.
TEST_F(Commands, AssignNextTargetSkipsDeadListsAndSpreadsAGroup)
{
    _OBJECT* u = Unit(0.0f, 0.0f);
    _OBJECT* dead = Unit(10.0f, 0.0f);
    dead->bDead = 1;
    CCmdNode* node = Add(u, GROUPCMD_ASSIGNNEXTTARGET);
    node->pCmdObjects = CObjectList::create(kMainObjects);
    node->pCmdObjects->insert(dead);
    ExecuteCommand(u, node);
    EXPECT_EQ(u->cmdGroupMembership.sCmdState, -1);
    _OBJECT* far = Unit(300.0f, 0.0f);
    _OBJECT* near = Unit(50.0f, 0.0f);
    node->pCmdObjects->insert(far);
    node->pCmdObjects->insert(near);
    node->sParamA = 100; // keep what lies within 100 of (0, 0)
    ExecuteCommand(u, node);
    EXPECT_EQ(u->cmdGroupMembership.sCmdState, 0);
    EXPECT_FALSE(node->pCmdObjects->contains(far));
    EXPECT_EQ(u->hTarget.getObject(), dead) << "nearest first";

    // In a group the object that one member already aims at is preferred.
    const auto g = Group(3, 0.0f);
    CObjectList* list = CObjectList::create(kMainObjects);
    _OBJECT* t1 = Unit(30.0f, 0.0f);
    _OBJECT* t2 = Unit(60.0f, 0.0f);
    list->insert(t1);
    list->insert(t2);
    g[1]->hTarget.set(t2);
    AssignNextTarget(list, g[0]);
    EXPECT_EQ(g[0]->hTarget.getObject(), t2);
    g[2]->hTarget.set(t2);
    // Its own earlier choice is removed, so only g[1] and g[2] make up the count of 2.
    g[0]->hTarget.clear();
    AssignNextTarget(list, g[0]);
    EXPECT_EQ(g[0]->hTarget.getObject(), t2) << "a count of 2 comes before a count of 0";
    // This list was passed directly and never attached to a node, so the test has to free it.
    list->destroy();
}

// Members share one command list and one goid, and each append fires one change event. A unit of
// the leader row is kept at the end of the group list, so with three others it is member 3,
// although its sGroupIndex stays 0.
TEST_F(Commands, GroupsFormWithIndicesEventsAndOneList)
{
    net.beHost();
    _OBJECT* leader = NewMain(2, objtest::ROW_LEADER, 100.0f, 100.0f);
    std::vector<_OBJECT*> others = {Unit(), Unit(), Unit()};
    Add(leader, GROUPCMD_GO, CMDNODE_MAIN);
    // Dropped here so that only the events of the three appends are counted.
    Fired().clear();
    for (_OBJECT* o : others)
        AppendCmdGroup(o, leader, true, false, false);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(others[i]->sGroupIndex, static_cast<int16_t>(i));
        EXPECT_EQ(others[i]->cmdGroupMembership.pCmdList, leader->cmdGroupMembership.pCmdList);
        EXPECT_EQ(others[i]->cmdGroupMembership.pCurrentCmd, leader->cmdGroupMembership.pCmdList->pFirst);
        EXPECT_EQ(others[i]->goid, leader->goid);
        EXPECT_NE(others[i]->lCmdFlags & CMDFLAG_EXECUTE, 0);
    }
    EXPECT_EQ(leader->sGroupIndex, 0);
    EXPECT_EQ(GetCmdGroupSize(leader), 4);
    EXPECT_EQ(static_cast<_OBJECT*>(leader->cmdGroupMembership.pCmdGroupList->last()->pObj), leader)
        << "leaders last";
    EXPECT_EQ(std::count_if(Fired().begin(), Fired().end(), [](auto& f) { return f.second == EVENT_GROUP_CHANGED; }),
              3);
    EXPECT_EQ(GetCmdGroupMember(leader, 3), leader);
    EXPECT_EQ(GetCmdGroupMember(leader, 4), nullptr);

    // Emptied once for both steps: the refused append must add nothing, so the messages split
    // further down all come from the release.
    net.bytes.clear();
    AppendCmdGroup(others[0], others[1], true, false, false);
    EXPECT_TRUE(net.bytes.empty()) << "already one group";

    // Read before the release, which gives the leaving member a goid of its own. The remaining
    // indices close up: others[2] moves from 1 + 1 to 1.
    const int32_t goid = leader->goid;
    ReleaseFromCmdGroup(others[1]);
    EXPECT_NE(others[1]->goid, goid);
    EXPECT_EQ(others[1]->cmdGroupMembership.pCmdList, nullptr);
    EXPECT_EQ(others[1]->cmdGroupMembership.pCmdGroupList, nullptr);
    EXPECT_EQ(others[2]->sGroupIndex, 1);
    auto sent = objtest::SplitMessages(net.bytes);
    // An assert, because the next lines index the first two messages. The release has to come
    // before the unlock.
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[0].id, NETMSG_RELEASEFROMCMDGROUP);
    EXPECT_EQ(sent[1].id, NETMSG_UNLOCKOBJECT);
    EXPECT_EQ(static_cast<uint32_t>(sent[1].i32(2)), others[1]->uid);
}

// The command list belongs to the group as a whole. It goes with the last member: at once for a
// single unit, but for a pair it must survive the first release and vanish with the second.
TEST_F(Commands, ReleasingTheOnlyMemberFreesTheList)
{
    _OBJECT* u = Unit();
    Add(u, GROUPCMD_GO);
    Add(u, GROUPCMD_WAIT);
    ReleaseFromCmdGroup(u);
    EXPECT_EQ(u->cmdGroupMembership.pCmdList, nullptr);
    EXPECT_EQ(u->cmdGroupMembership.pCmdGroupList, nullptr);
    const auto g = Group(2);
    Add(g[0], GROUPCMD_GO);
    ReleaseFromCmdGroup(g[1]);
    ASSERT_NE(g[0]->cmdGroupMembership.pCmdList, nullptr);
    ReleaseFromCmdGroup(g[0]);
    EXPECT_EQ(g[0]->cmdGroupMembership.pCmdList, nullptr);
}

TEST_F(Commands, GroupListsTakeHighObjectNumbers)
{
    std::vector<_OBJECT*> units;
    for (int i = 0; i < 40; ++i)
        units.push_back(Unit());
    // Guards the test's purpose: if the numbers stayed below 16, the size check would pass without
    // any high number in the group.
    ASSERT_GE(units.back()->sObjNr, 16);
    for (size_t i = 1; i < units.size(); ++i)
        AppendCmdGroup(units[i], units[0], false, false, false);
    EXPECT_EQ(GetCmdGroupSize(units[0]), 40);
}

// Each refusal is caused by one condition, which is lifted again before the next is set up:
// frozen, wrong state, remaining path points. Only with all of them lifted does the exit go
// through.
TEST_F(Commands, ExitFromParentRefusals)
{
    _OBJECT* parent = NewMain(2, objtest::ROW_BUILDING, 300.0f, 300.0f);
    parent->ptDestination[0] = 400;
    parent->ptDestination[1] = 350;
    _OBJECT* child = Unit(300.0f, 300.0f);
    child->sState = 2;
    child->lAttrs3 |= ATTR3_FROZEN;
    EXPECT_FALSE(ExitObjectFromParent(child, parent)) << "held";
    child->lAttrs3 &= ~ATTR3_FROZEN;
    child->sState = 5;
    EXPECT_FALSE(ExitObjectFromParent(child, parent)) << "not in state 2";
    child->sState = 2;
    do_path_setSinglePoint(child, 10, 10);
    EXPECT_FALSE(ExitObjectFromParent(child, parent)) << "still has path points";
    ReleasePathArrays(child);
    // Set by hand so that its removal by the successful exit can be seen.
    child->goid |= GOID_INSIDE_PARENT;
    EXPECT_TRUE(ExitObjectFromParent(child, parent));
    // No rally point is set on this parent, so the child takes over its destination pair; the next
    // test covers a building that has one.
    EXPECT_EQ(child->ptDestinationWanted[0], 400);
    EXPECT_EQ(child->goid & GOID_INSIDE_PARENT, 0);
    EXPECT_EQ(child->bSelectable, 1);
    EXPECT_FALSE(requests.empty());
}

// A building's destination pair holds its tile position (position / 32) once its insert step ran:
// a unit that came out of it heads for the delivery point, not towards the map's corner.
TEST_F(Commands, AnExitingUnitHeadsForTheBuildingsDeliveryPoint)
{
    _OBJECT* parent = NewMain(2, objtest::ROW_BUILDING, 640.0f, 320.0f);
    parent->ptDestination[0] = 20;
    parent->ptDestination[1] = 10;
    // Far from the tile pair (20, 10), so a unit sent to the wrong pair would be noticed at once.
    parent->sRallyX = 256;
    parent->sRallyY = 512;
    parent->sRallyMode = 20;
    _OBJECT* child = Unit(640.0f, 384.0f);
    child->sState = 2;
    ASSERT_TRUE(ExitObjectFromParent(child, parent));
    EXPECT_EQ(child->ptDestinationWanted[0], 256);
    EXPECT_EQ(child->ptDestinationWanted[1], 512);
    EXPECT_EQ(child->ptDestination[0], 256);
}

// ---- the command step ----

TEST_F(Commands, NoPendingStepsDoNothing)
{
    _OBJECT* u = Unit();
    Add(u, GROUPCMD_WAIT);
    u->sPendingCmdSteps = 0;
    do_cmd_process(u);
    // A null current command means the list has not been started; with no pending step even the
    // head is not picked up.
    EXPECT_EQ(u->cmdGroupMembership.pCurrentCmd, nullptr);
    u->sPendingCmdSteps = 1;
    do_cmd_process(u);
    EXPECT_EQ(u->sState, 2) << "the wait ran";
}

// A unit that has just posted its route is still standing, which looks the same as having arrived.
// The pending count tells the two apart, and the wait may end only once it is 0.
TEST_F(Commands, PathCompleteWaitsWhileARequestIsQueued)
{
    _OBJECT* u = Unit();
    CCmdNode* go = Add(u, GROUPCMD_GO, CMDNODE_MAIN);
    go->lDestX = 300;
    go->lDestY = 300;
    CCmdNode* wait = Add(u, GROUPCMD_WAITFORPATHCOMPLETE, CMDNODE_LASTING);
    // One step is enough to run the move and go on to the wait, because the move does not hold the
    // step.
    u->sPendingCmdSteps = 1;
    do_cmd_process(u);
    EXPECT_EQ(u->cmdGroupMembership.pCurrentCmd, wait);
    ASSERT_GT(GetPendingRouteCount(u->sObjNr), 0);
    for (int i = 0; i < 3; ++i) {
        // Granted anew before every call, since do_cmd_process does nothing at 0.
        u->sPendingCmdSteps = 1;
        do_cmd_process(u);
        EXPECT_EQ(u->cmdGroupMembership.pCurrentCmd, wait) << "standing, but requests are queued";
    }
    // Empties the queue and lowers the count through the fixture's hook, without giving the unit a
    // path. It now stands with nothing pending, which ends the wait.
    GetObjectHooks().sectors.removeRequests(u);
    EXPECT_EQ(GetPendingRouteCount(u->sObjNr), 0);
    u->sPendingCmdSteps = 1;
    do_cmd_process(u);
    EXPECT_NE(u->cmdGroupMembership.pCurrentCmd, wait);
}

// a jumps one forward to b and b one back to a. Both match state 0 and neither changes it, so only
// the cap on nodes per call ends the walk. Which of the two is current afterwards depends on the
// cap and is left open.
TEST_F(Commands, JumpsThatLeadToEachOtherEndTheCall)
{
    _OBJECT* u = Unit();
    CCmdNode* a = Add(u, GROUPCMD_JMP_ONSTATE);
    CCmdNode* b = Add(u, GROUPCMD_JMP_ONSTATE);
    a->sParamA = 1, a->sParamB = 0;
    b->sParamA = -1, b->sParamB = 0;
    u->sPendingCmdSteps = 1;
    do_cmd_process(u); // returns: 256 nodes at most
    EXPECT_TRUE(u->cmdGroupMembership.pCurrentCmd == a || u->cmdGroupMembership.pCurrentCmd == b);
}

TEST_F(Commands, WaitForOthersEndsForAllAtOnce)
{
    const auto g = Group(3);
    // Added through g[0] only; the others see both nodes because the group shares one list.
    CCmdNode* wait = Add(g[0], GROUPCMD_WAITFOROTHERS, CMDNODE_LASTING);
    CCmdNode* after = Add(g[0], GROUPCMD_WAIT);
    for (size_t i = 0; i < 2; ++i) {
        g[i]->sPendingCmdSteps = 1;
        do_cmd_process(g[i]);
        EXPECT_EQ(g[i]->cmdGroupMembership.pCurrentCmd, wait);
    }
    // A second step by a member already counted must not stand in for the one still missing.
    g[0]->sPendingCmdSteps = 1;
    do_cmd_process(g[0]);
    EXPECT_EQ(g[0]->cmdGroupMembership.pCurrentCmd, wait) << "one member has not arrived";
    // The last arrival completes the group and moves on within its own step. The others leave the
    // wait at their next step, without having to gather again.
    g[2]->sPendingCmdSteps = 1;
    do_cmd_process(g[2]);
    EXPECT_EQ(g[2]->cmdGroupMembership.pCurrentCmd, after);
    for (size_t i = 0; i < 2; ++i) {
        g[i]->sPendingCmdSteps = 1;
        do_cmd_process(g[i]);
        EXPECT_EQ(g[i]->cmdGroupMembership.pCurrentCmd, after) << i;
    }
}

TEST_F(Commands, TriggerWaitsEndWhenFiredOrMissing)
{
    _OBJECT* u = Unit();
    const int16_t t = gTriggers.create();
    CGroupCmdUtils::addWaitForTrigger(u, t);
    CCmdNode* after = Add(u, GROUPCMD_WAIT);
    // The first step reaches the wait and the second repeats it, so the wait is shown to hold and
    // not merely to have been entered.
    u->sPendingCmdSteps = 1;
    do_cmd_process(u);
    u->sPendingCmdSteps = 1;
    do_cmd_process(u);
    EXPECT_NE(u->cmdGroupMembership.pCurrentCmd, after);
    gTriggers.fire(t);
    u->sPendingCmdSteps = 1;
    do_cmd_process(u);
    EXPECT_EQ(u->cmdGroupMembership.pCurrentCmd, after);
    EXPECT_EQ(u->cmdGroupMembership.sCmdState, 0);
    // The finished wait has handed its trigger back, and as nothing else uses it the entry is
    // gone.
    EXPECT_EQ(gTriggers.find(t), nullptr);
    FreeCmdList(u); // the wait was given back already: nothing twice
    EXPECT_TRUE(gTriggers.entries.empty());
}

// Each case posts one whole program and compares it opcode by opcode: 0x9000, the case's start,
// then the common tail. Option 0x1 puts 0x6800 and 0x7800 in front, and 0x8 slips 0x9800 with the
// rally point in before 0x2800, making 1 + 4 + 12 + 1 = 18 requests.
TEST_F(Commands, RouteProgramsFollowTheirOptions)
{
    _OBJECT* u = Unit(100.0f, 200.0f);
    u->sDDir = 2; // facing the destination: no turning arc
    struct Case
    {
        int32_t options;
        std::vector<uint16_t> start; // the requests after the first 0x9000
        bool controlledParty = false;
    } cases[] = {
        {0x1, {0x6800, 0x7800, 0x8000, 0x8800, 0x7000, 0x1000}},
        {0x20, {0x8000, 0x8800, 0x7000, 0x1000}},
        {0x80, {0x8000, 0x8800, 0x7000, 0x1000}},
        {0x100, {0x8000, 0x8800, 0x7000, 0x1000}},
        {0x400, {0x8000, 0x8800, 0x7000, 0x1000}},
        {0x8, {0x8000, 0x8800, 0x7000, 0x1000}},
        {0x0, {0x8000, 0x8800, 0x7000, 0x1000}, true},
    };
    const std::vector<uint16_t> tail = {0x4800, 0xA000, 0x9000, 0x2000, 0x2800, 0x0800, 0x3000,
                                        0x3800, 0x4004, 0x4800, 0x5802, 0x0800};
    u->sRallyX = 640;
    u->sRallyY = 480;
    for (const Case& c : cases) {
        requests.clear();
        // The count stops at 0, so subtracting far more than is pending resets it whatever the
        // last case left.
        AddPendingRouteCount(u->sObjNr, -1000);
        // Every case uses the same destination, and one that is already wanted posts nothing, so
        // the wish is reset first.
        u->ptDestinationWanted[0] = u->ptDestinationWanted[1] = 0;
        g_Parties[u->sParty].bNoFow = c.controlledParty;
        g_lGameTick = 50000;
        do_move_toDestination(u, 400, 300, 50000, 0, c.options);
        std::vector<uint16_t> want = {0x9000};
        want.insert(want.end(), c.start.begin(), c.start.end());
        want.insert(want.end(), tail.begin(), tail.end());
        if (c.options & 0x8)
            want.insert(std::find(want.begin(), want.end(), uint16_t{0x2800}), uint16_t{0x9800});
        EXPECT_EQ(Opcodes(u->sObjNr), want) << "options " << c.options;
        EXPECT_EQ(GetPendingRouteCount(u->sObjNr), static_cast<int16_t>(want.size()));
        // How far the program is dated back: with the tick at 50000 an ordinary case is stamped
        // 10000, a party with bNoFow set 30000, and option 0x400 the full 50000.
        const int32_t earlier = c.options & 0x400 ? 0 : c.controlledParty ? 20000 : 40000;
        EXPECT_EQ(requests.front().lTime, 50000 - earlier) << "options " << c.options;
        const auto dest = std::find_if(requests.begin(), requests.end(), [](auto& r) { return r.usOpcode == 0x2000; });
        EXPECT_EQ(dest->lParam1, 400);
        EXPECT_EQ(dest->lParam2, 300);
        const auto rally = std::find_if(requests.begin(), requests.end(), [](auto& r) { return r.usOpcode == 0x9800; });
        if (rally != requests.end()) {
            EXPECT_EQ(rally->lParam1, 640) << "the object's rally point";
            EXPECT_EQ(rally->lParam2, 480);
        }
    }
    g_Parties[u->sParty].bNoFow = false;
    EXPECT_EQ(u->cmdGroupMembership.pCmdGroup->lLastX, 400) << "option 0x20 set the group's position";
    requests.clear();
    // The last case left (400, 300) as the wanted destination, so this repeat has nothing to do.
    do_move_toDestination(u, 400, 300, 0, 0, 0);
    EXPECT_TRUE(requests.empty()) << "the wanted destination posts nothing";
    g_lGameTick = 0;
}

// A unit in the air plans its route in the air: with the group routines' airborne test every
// request from the clear on carries the airborne flag (8); on the ground none does.
TEST_F(Commands, AnAirborneUnitPlansItsRouteInTheAir)
{
    InstallGroupRoutines();
    _OBJECT* u = Unit(100.0f, 200.0f);
    u->sDDir = 2;
    for (const bool air : {false, true}) {
        requests.clear();
        AddPendingRouteCount(u->sObjNr, -1000);
        u->ptDestinationWanted[0] = u->ptDestinationWanted[1] = 0;
        // Current and wanted height are set together, so the unit is neither climbing nor sinking
        // when the airborne test looks at it.
        u->sObjHeight = u->sObjHeightWanted = air ? 100 : 0;
        do_move_toDestination(u, 400, 300, 0, 0, 0);
        ASSERT_FALSE(requests.empty());
        const auto flagged = std::count_if(requests.begin(), requests.end(),
                                           [](const ObjRouteRequest& r) { return (r.usOpcode & 8) != 0; });
        EXPECT_EQ(flagged > 0, air) << (air ? "in the air" : "on the ground");
    }
    // Undoes InstallGroupRoutines, so later tests do not run with these hooks.
    ResetDefaultTickHooks();
}

// The arc's points are offsets from the unit. The first ends a quarter turn, which on radius r
// lies r ahead and r aside, at distance r * sqrt(2): about 22.6 for the standing radius 16 and
// 67.9 for the moving radius 48. The tolerance of 1.5 absorbs rounding to whole units.
TEST_F(Commands, TheTurningArcUsesTheStandingOrTheMovingRadius)
{
    auto arcPoints = [&](_OBJECT* u) {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (const ObjRouteRequest& r : requests)
            if (r.sObjNr == u->sObjNr && r.usOpcode == 0xB800)
                out.push_back({r.lParam1, r.lParam2});
        return out;
    };
    _OBJECT* standing = Unit(100.0f, 100.0f);
    standing->sDDir = 0; // facing +x, the destination lies behind it
    do_move_routeTo(standing, 0, 0, 100, 0, 0);
    const auto s = arcPoints(standing);
    ASSERT_FALSE(s.empty());
    EXPECT_NEAR(std::hypot(s[0].first, s[0].second), 16.0 * std::sqrt(2.0), 1.5);
    EXPECT_LE(s.size(), 3u);
    _OBJECT* moving = Unit(100.0f, 300.0f);
    moving->sDDir = 0;
    // A speed other than 0 is the only difference in kind from the standing unit; it selects the
    // larger radius.
    moving->fSpeed = 5.0f;
    do_move_routeTo(moving, 0, 0, 300, 0, 0);
    const auto m = arcPoints(moving);
    ASSERT_FALSE(m.empty());
    EXPECT_NEAR(std::hypot(m[0].first, m[0].second), 48.0 * std::sqrt(2.0), 1.5);
    // Straight ahead: no arc.
    _OBJECT* ahead = Unit(100.0f, 500.0f);
    ahead->sDDir = 0;
    requests.clear();
    do_move_routeTo(ahead, 0, 400, 500, 0, 0);
    EXPECT_TRUE(arcPoints(ahead).empty());
}

TEST_F(Commands, AFreedNumberStartsWithoutPendingRequests)
{
    _OBJECT* u = Unit();
    do_move_toDestination(u, 300, 300, 0, 0, 0);
    // Copied out first, because the object must not be read once it has been freed.
    const int16_t nr = u->sObjNr;
    ASSERT_GT(GetPendingRouteCount(nr), 0);
    FreeObject(nr, gObjectList, gObjectPool);
    EXPECT_EQ(GetPendingRouteCount(nr), 0);
    EXPECT_EQ(Opcodes(nr).size(), 0u) << "its queued requests went with it";
    AddPendingRouteCount(nr, -5);
    EXPECT_EQ(GetPendingRouteCount(nr), 0) << "never below 0";
}

TEST_F(Commands, PathOperations)
{
    net.beHost();
    _OBJECT* u = Unit(0.0f, 0.0f);
    EXPECT_FALSE(do_path_reserve(u, -1));
    // The first count that a signed 16-bit number can no longer hold.
    EXPECT_FALSE(do_path_reserve(u, 32768));
    ASSERT_TRUE(do_path_reserve(u, 3));
    // Index 0 is the final point; the unit drives to index 2 first.
    const int16_t points[] = {30, 40, 30, 0, 10, 0};
    ASSERT_TRUE(do_path_copyPoints(u, points, 3));
    EXPECT_EQ(u->ptWaypoint[0], 10);
    // The stored length covers only the stretches between points: 20 from (10, 0) to (30, 0) and
    // 40 up to (30, 40). The remaining length adds the 10 from the unit to its first point, 70 in
    // all.
    EXPECT_EQ(do_path_getStoredLength(u), 60);
    EXPECT_FLOAT_EQ(do_path_getRemainingLength(u), 10.0f + 20.0f + 40.0f);
    int32_t x = 0, y = 0;
    do_path_getPointAtDistance(u, 0.5f, x, y);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(30, 40));
    // Distance is counted backwards from the final point: 40 of the 50 lead down to (30, 0), and
    // the other 10 go on towards (10, 0), ending at x = 20.
    do_path_getPointAtDistance(u, 50.0f, x, y);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(20, 0));
    // Ten units reach the first point, which is used up, and the other 15 lead on to x = 25.
    do_path_advance(u, 25.0f);
    EXPECT_EQ(u->sPathPoints, 2);
    EXPECT_FLOAT_EQ(u->fX, 25.0f);
    // Only 5 + 40 = 45 are left, so the unit stops at the final point instead of overshooting, and
    // its direction is cleared.
    do_path_advance(u, 1000.0f);
    EXPECT_EQ(u->sPathPoints, 0);
    EXPECT_FLOAT_EQ(u->fY, 40.0f);
    EXPECT_EQ(u->vDir[0], 0.0f);
    net.bytes.clear();
    do_path_free(u, true);
    auto sent = objtest::SplitMessages(net.bytes);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, NETMSG_FREENAVPOINTS);
    // Without path points there is no position to give; INT_MAX in x marks that.
    do_path_getPointAtDistance(u, 5.0f, x, y);
    EXPECT_EQ(x, INT_MAX);
    u->lAttrs4 |= ATTR4_PROBE;
    net.bytes.clear();
    do_path_free(u, true);
    EXPECT_TRUE(net.bytes.empty()) << "probes send nothing";
}

// Runs list, group, path and unlock operations without first becoming host or client. Several of
// them send messages when hosting, as other tests here show, so an empty buffer means the mode is
// respected.
TEST_F(Commands, SinglePlayerRecordsNothing)
{
    const auto g = Group(3);
    Add(g[0], GROUPCMD_GO, CMDNODE_MAIN);
    CCmdNode* n = NewCmdNode(GROUPCMD_WAIT, 0, 0, nullptr);
    InsertCommandIntoListAfter(n, g[0]->cmdGroupMembership.pCmdList->pFirst, g[0]);
    ReleaseFromCmdGroup(g[2]);
    do_path_setSinglePoint(g[1], 5, 5);
    do_path_free(g[1], true);
    FreeCmdList(g[0]);
    UnlockAllObjects();
    EXPECT_TRUE(net.bytes.empty());
}

TEST_F(Commands, AlternateModeSwitches)
{
    ObjectCmdHooks& h = GetObjectHooks().cmds;
    int requests = 0;
    bool may = true;
    h.hasAltModeUpgrade = [](_OBJECT*) { return true; };
    // The hooks refer to locals of this test, so they must not be called after it has returned.
    h.maySwitchAltMode = [&](_OBJECT*) { return may; };
    h.requestAltMode = [&](_OBJECT*, bool) { ++requests; };
    _OBJECT* u = Unit();
    SwitchAltMode(u, true);
    EXPECT_NE(u->lAttrs3 & (1 << 12), 0) << "alone: switch requested";
    // Switching back does not happen at once but is queued as three commands: keep a distance,
    // wait for the others, then switch. The last carries -1 in sParamA.
    SwitchAltMode(u, false);
    ASSERT_NE(u->cmdGroupMembership.pCmdList, nullptr);
    const int16_t kinds[] = {GROUPCMD_WAITFORDISTANCE, GROUPCMD_WAITFOROTHERS, GROUPCMD_SWITCHALTMODE};
    const uint32_t flags[] = {0x104, 0x500, 0x544};
    for (int i = 0; i < 3; ++i) {
        const CCmdNode* node = GetCommandAt(u, i);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->sCmd, kinds[i]);
        EXPECT_EQ(node->lCmdFlags, flags[i]) << i;
    }
    EXPECT_EQ(GetCommandAt(u, 2)->sParamA, -1);
    net.beClient();
    SwitchAltMode(u, true);
    // The counter is still 0 up to here: outside client mode the switch was handled locally both
    // times.
    EXPECT_EQ(requests, 1) << "a client asks the host";
    h.hasAltModeUpgrade = [](_OBJECT*) { return false; };
    SwitchAltMode(u, true);
    EXPECT_EQ(requests, 1) << "no upgrade: nothing";
}

TEST_F(Commands, UnlockingTheSelectionRecordsEachObject)
{
    net.beHost();
    CObjectList* selection = CObjectList::create(kMainObjects);
    // The selection is supplied through a hook, so the unlock functions work on the list this test
    // owns.
    GetObjectHooks().later.selectionList = [selection] { return selection; };
    _OBJECT* a = Unit();
    _OBJECT* b = Unit();
    for (_OBJECT* o : {a, b}) {
        o->bSelected = 1;
        o->sLockParty = 3;
        o->lEffectBits = 3;
        selection->insert(o);
    }
    EXPECT_EQ(CountLockedObjects(), 2);
    SetLockedObjectsState(9);
    EXPECT_EQ(a->sState, 9);
    // Discards what the state change may have sent, leaving two messages for each object: the
    // unlock, then the removal of effect 1, which turns the bits from 3 into 2.
    net.bytes.clear();
    UnlockAllObjects();
    EXPECT_EQ(selection->lObjectCnt, 0);
    EXPECT_EQ(a->sLockParty, -1);
    EXPECT_EQ(b->lEffectBits, 2);
    auto sent = objtest::SplitMessages(net.bytes);
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].id, NETMSG_UNLOCKOBJECT);
    EXPECT_EQ(sent[1].id, NETMSG_DEASSIGNOBJECTEFFECTS);
    EXPECT_EQ(sent[1].i32(2), 1);
    // Unhooked before the list is destroyed, so that no later call is handed a freed list.
    GetObjectHooks().later.selectionList = nullptr;
    selection->destroy();
}

} // namespace

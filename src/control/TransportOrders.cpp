// The transport and area orders (boarding, entering a hub, picking up, unloading, attacking every
// object of one type in an area, joining a group) and the short orders scripts shape lists with.
#include "control/GroupOrders.h"
#include "control/MoveOrders.h"
#include "control/OrderNodes.h"
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/geometry.h"
#include "kmgen_lib/itemDb.h"
#include "objects/commands/CmdGroups.h"
#include "objects/commands/CmdList.h"
#include "objects/ops/GroupOperations.h"
#include "objects/queries/ObjectQueries.h"
#include "objects/store/ObjectRoutines.h"
#include "objects/events/ObjectTimers.h"
#include "objects/store/ObjectType.h"
#include "services/GameData.h"

#include <vector>

namespace km {

namespace {

using ordernodes::N;
constexpr int32_t ORDER_QUEUE = 0x20;
constexpr int16_t COL_TRANSPORT = 346; // capacity, boarding distance, boarding wait
constexpr int16_t REQ_ENTRY_OFFSET = 1;
constexpr int16_t REQ_MAY_ENTER = 7;
constexpr int16_t EVENT_BOARDING = 379;
constexpr int32_t kPickUpLead = 128;
constexpr int16_t kRetryMs = 10000;
constexpr int16_t kHubNear = 50;
constexpr int16_t kAttackPause = 500;
constexpr int16_t kCutPathMs = 4000;

using ordernodes::Commit;
using ordernodes::Node;
using ordernodes::Trunc;

// Node makes the command and Commit completes it, which is skipped when no node came back. Steps
// that need a destination or a target object are written out by hand instead, because those fields
// are set between the two calls.
void Add(_OBJECT* obj, int16_t kind, uint32_t flags, int16_t a = N, int16_t b = N, int16_t c = N)
{
    if (Node(obj, kind, flags, -1, -1, a, b, c))
        Commit(obj);
}

void BasePos(_OBJECT* obj, int32_t& bx, int32_t& by)
{
    int16_t sx = 0, sy = 0;
    CGroupCmdUtils::getBasePos(obj, &sx, &sy);
    bx = sx, by = sy;
}

// Without queueing the group stops; a queued order whose point closes a patrol adds nothing.
bool StartStep(_OBJECT* obj, int32_t flags, int32_t x, int32_t y)
{
    if (!(flags & ORDER_QUEUE)) {
        StopGroupForOrder(obj);
        return true;
    }
    // The move call takes y before x. When it answers true the queued point was used up by the
    // patrol, and the caller must leave without adding its sequence.
    return !do_group_cmdMoveTo(y, x, obj);
}

// The members the transporter or hub takes (each answer reserves a place), in member order. When
// it takes only some, they leave their group and form one of their own behind the first, so the
// others keep their orders; the object that leads the new order comes back.
_OBJECT* TakeAccepted(_OBJECT* obj, _OBJECT* container)
{
    std::vector<_OBJECT*> all, accepted;
    // The members are copied out first because releasing them below changes the group that is
    // being walked.
    ForEachCmdMember(obj, [&](_OBJECT* m) { all.push_back(m); });
    // Each member is asked exactly once, as a second question would reserve a second place.
    for (_OBJECT* m : all)
        if (do_obj_callRequest(container, m, REQ_MAY_ENTER, 0).asInt() != 0)
            accepted.push_back(m);
    if (accepted.empty())
        return nullptr;
    // If a group of five has a, b and c accepted, all three are released, b is appended to a and c
    // to b, and a is returned to lead the order. When everyone is accepted the group stays as it
    // is and obj is returned.
    if (accepted.size() < all.size()) {
        for (_OBJECT* m : accepted)
            ReleaseFromCmdGroup(m);
        for (size_t i = 1; i < accepted.size(); ++i)
            AppendCmdGroup(accepted[i], accepted[i - 1], false, false, false);
    }
    return accepted.size() < all.size() ? accepted.front() : obj;
}

void PrepareGroup(_OBJECT* obj)
{
    CCmdGroup::setAttr132(GetOrCreateCmdGroup(obj, &obj->cmdGroupMembership), 0);
}

// A new object list that the node owns from here on; clients never receive it.
void GiveList(CCmdNode* node, CObjectList* list)
{
    // Either the node takes the list or it is destroyed here, so the caller must not touch it
    // afterwards.
    if (node)
        node->pCmdObjects = list;
    else
        list->destroy();
}

// Move, then wait ten seconds and move again while the move fails.
void AddMoveRetry(_OBJECT* obj, int16_t distance)
{
    // Jump offsets count nodes from the jump itself. State 0 jumps 3 ahead, just past this block;
    // otherwise the wait runs and -4 lands on the node directly before the block. The caller must
    // therefore place there whatever is to be repeated, usually the move. Adding or dropping a
    // step here means recounting the offsets here and in the sequences that use it.
    Add(obj, GROUPCMD_WAITFORDISTANCE, 0x104, distance);
    Add(obj, GROUPCMD_JMP_ONSTATE, 0xC, 3, 0);
    Add(obj, GROUPCMD_WAIT, 0x104, kRetryMs);
    Add(obj, GROUPCMD_JMP, 0x4, -4);
}

void KeepOnly(CObjectList* list, bool (*keep)(const _OBJECT*, int32_t), int32_t value)
{
    // Objects to drop are gathered first and removed after the walk, so the list does not change
    // under the loop.
    std::vector<_OBJECT*> drop;
    for (CObjectList::Node* n = list->first(); n; n = n->pNext) {
        auto* o = static_cast<_OBJECT*>(n->pObj);
        if (!keep(o, value))
            drop.push_back(o);
    }
    for (_OBJECT* o : drop)
        list->remove(o);
}

int32_t FloorToCell(int32_t v)
{
    // Rounds down to a multiple of 16 for negative values too, where plain division would round
    // toward zero: 37 gives 32, -1 gives -16, -16 stays -16 and -17 gives -32.
    return (v >= 0 ? v / 16 : (v - 15) / 16) * 16;
}

} // namespace

void CGroupOrders::addEnterTransporter(_OBJECT* obj, _OBJECT* transporter, int32_t flags)
{
    if (!obj || !transporter)
        return;
    const int32_t tx = Trunc(transporter->fX), ty = Trunc(transporter->fY);
    int32_t ex = tx, ey = ty;
    // The entry point is the transporter's position plus the offset it answers for this unit;
    // without a pair as answer it is the position itself.
    const RequestResult entry = do_obj_callRequest(transporter, obj, REQ_ENTRY_OFFSET, 0);
    if (entry.kind() == RequestResult::PAIR)
        ex += entry.first(), ey += entry.second();
    do_timer_stop(transporter, 0, false);
    // Acceptance comes before StartStep, so only the members that were taken are stopped and the
    // refused ones carry on with their orders. From here on obj may be a different object, the
    // head of the split group.
    obj = TakeAccepted(obj, transporter);
    if (!obj || !StartStep(obj, flags, tx, ty))
        return;
    PrepareGroup(obj);
    int32_t bx = 0, by = 0;
    BasePos(obj, bx, by);
    if (CCmdNode* n = Node(obj, GROUPCMD_CONTINUE, 0xC2, bx, by)) {
        n->lMarkX = bx, n->lMarkY = by;
        n->lDestX = ex, n->lDestY = ey;
        Commit(obj);
    }
    if (CCmdNode* n = Node(obj, GROUPCMD_ASSIGNGETROUTETIX, 0x804, -1, -1, 2)) {
        n->lDestX = ex, n->lDestY = ey;
        Commit(obj);
    }
    // The own point lies at the approach offset; nothing reads it.
    const RequestResult approach = do_obj_callRequest(transporter, obj, 8, 0);
    const int32_t ax = tx + (approach.kind() == RequestResult::PAIR ? approach.first() : 0);
    // The move is aimed at the transporter itself, while the two nodes before it carry the entry
    // point.
    if (CCmdNode* n = Node(obj, GROUPCMD_GO, 0x80, ax, ty)) {
        n->hCmdTarget.set(transporter);
        n->lDestX = tx, n->lDestY = ty;
        Commit(obj);
    }
    // Boarding runs in stages: come within the boarding distance, raise the boarding event, finish
    // the move, wait the boarding time and then enter. Distance and wait are read from the
    // transporter type's row now, when the order is given.
    Add(obj, GROUPCMD_WAITFORDISTANCE, 0x104,
        static_cast<int16_t>(g_ItemDb.getInt(transporter->sGroup, COL_TRANSPORT, 1)));
    Add(obj, GROUPCMD_CASTEVENT, 0x104, EVENT_BOARDING);
    Add(obj, GROUPCMD_WAITFORDISTANCE, 0x104, 0);
    Add(obj, GROUPCMD_WAIT, 0x104,
        static_cast<int16_t>(g_ItemDb.getInt(transporter->sGroup, COL_TRANSPORT, 2)));
    if (CCmdNode* n = Node(obj, GROUPCMD_ENTER, 0x100)) {
        n->hCmdTarget.set(transporter);
        Commit(obj);
    }
}

void CGroupOrders::addEnterHub(_OBJECT* obj, _OBJECT* hub, int32_t flags)
{
    if (!obj || !hub)
        return;
    const int32_t hx = Trunc(hub->fX), hy = Trunc(hub->fY);
    // As with a transporter, the hub chooses its members before anything is stopped. The rest is
    // simpler: the group heads for the hub's own position, and it enters once within kHubNear
    // without an event or a boarding wait.
    obj = TakeAccepted(obj, hub);
    if (!obj || !StartStep(obj, flags, hx, hy))
        return;
    PrepareGroup(obj);
    int32_t bx = 0, by = 0;
    BasePos(obj, bx, by);
    if (CCmdNode* n = Node(obj, GROUPCMD_CONTINUE, 0xC2, bx, by)) {
        n->lMarkX = bx, n->lMarkY = by;
        n->lDestX = hx, n->lDestY = hy;
        Commit(obj);
    }
    if (CCmdNode* n = Node(obj, GROUPCMD_ASSIGNGETROUTETIX, 0x804, -1, -1, 1)) {
        n->lDestX = hx, n->lDestY = hy;
        Commit(obj);
    }
    if (CCmdNode* n = Node(obj, GROUPCMD_GO, 0x80, bx, by)) {
        n->hCmdTarget.set(hub);
        n->lDestX = hx, n->lDestY = hy;
        Commit(obj);
    }
    Add(obj, GROUPCMD_WAITFORDISTANCE, 0x104, kHubNear);
    if (CCmdNode* n = Node(obj, GROUPCMD_ENTER, 0x100)) {
        n->hCmdTarget.set(hub);
        Commit(obj);
    }
}

void CGroupOrders::addBeamUnitsUp(int32_t x, _OBJECT* units, _OBJECT* transporter, int32_t y, int32_t flags)
{
    if (!units || !transporter)
        return;
    // The order belongs to the transporter; the units only go on this list, which is a snapshot of
    // their group at this moment. Units that join the group later are not picked up.
    CObjectList* list = CObjectList::create(kMainObjects);
    ForEachCmdMember(units, [&](_OBJECT* m) { list->insert(m); });
    if (!(flags & ORDER_QUEUE))
        StopGroupForOrder(transporter);
    // Moves the point to the middle of its 16-unit cell: x = 100 becomes 96 + 8 = 104.
    const int32_t px = FloorToCell(x) + 8, py = FloorToCell(y) + 8;
    int32_t bx = 0, by = 0;
    BasePos(transporter, bx, by);
    float ux = 0.0f, uy = 0.0f;
    NormalizeVector2D(ux, uy, static_cast<float>(px - bx), static_cast<float>(py - by));
    // The transporter stops 128 short of the point on its line of approach. Coming from (200,
    // 1000) to (1000, 1000), the direction is (1, 0) and the stop is (872, 1000).
    const int32_t sx = Trunc(static_cast<float>(px) - kPickUpLead * ux);
    const int32_t sy = Trunc(static_cast<float>(py) - kPickUpLead * uy);
    _OBJECT* t = transporter;
    if (CCmdNode* n = Node(t, GROUPCMD_GO, 0x4C2, bx, by)) {
        n->lDestX = sx, n->lDestY = sy;
        Commit(t);
    }
    AddMoveRetry(t, kPickUpLead);
    CCmdNode* beam = Node(t, GROUPCMD_BEAMUNITSUP, 0, px, py);
    if (beam)
        Commit(t);
    GiveList(beam, list);
    // State 0 after the pick-up skips 4 ahead to the ISLASTCOMMAND step. Otherwise the next step
    // takes the first object of the list two nodes back as destination for the move one node
    // ahead, and the jump of -8 returns to the distance wait after the first move, so the pick-up
    // is tried again.
    Add(t, GROUPCMD_JMP_ONSTATE, 0xC, 4, 0);
    Add(t, GROUPCMD_SETDESTINATION_TOFIRSTOBJECT, 0x1C, 1, -2, kPickUpLead);
    Add(t, GROUPCMD_GO_IMMEDIATE, 0);
    Add(t, GROUPCMD_JMP, 0x4, -8);
    Add(t, GROUPCMD_ISLASTCOMMAND, 0);
    // State 0 jumps 6 ahead to the closing CONTINUE, past the landing and its four retry nodes.
    Add(t, GROUPCMD_JMP_ONSTATE, 0xC, 6, 0);
    if (CCmdNode* n = Node(t, GROUPCMD_GO_LAND, 0, sx, sy)) {
        n->lDestX = sx, n->lDestY = sy;
        Commit(t);
    }
    AddMoveRetry(t, kPickUpLead);
    Add(t, GROUPCMD_CONTINUE, 0);
}

void CGroupOrders::addUnload(_OBJECT* transporter)
{
    if (!transporter)
        return;
    // There is no StartStep here, so the unloading is appended to whatever the transporter already
    // has to do. The mode switch and the end of the move come before the unloading.
    addSwitchAltMode(transporter, 0);
    Add(transporter, GROUPCMD_WAITFORDISTANCE, 0x104, 0);
    Add(transporter, GROUPCMD_UNLOAD, 0x542);
}

void CGroupOrders::addNewTargets(_OBJECT* obj, int32_t x, int32_t y, int32_t radius, int16_t typeRow,
                                 int16_t party, bool area, int32_t flags)
{
    if (!obj)
        return;
    // Collected before the start step: an order that finds nothing neither stops the group nor
    // adds anything.
    CObjectList* targets = CObjectList::create(kMainObjects);
    CollectObjectsInRadius(targets, x, y, radius);
    // Two passes leave only objects of the given party and type. KeepOnly takes a plain function
    // pointer, so the value to compare is passed beside the lambda, which cannot capture it.
    KeepOnly(
        targets, [](const _OBJECT* o, int32_t p) { return o->sParty == p; }, party);
    KeepOnly(
        targets, [](const _OBJECT* o, int32_t row) { return o->sGroup == row; }, typeRow);
    if (targets->lObjectCnt == 0) {
        targets->destroy();
        return;
    }
    if (!(flags & ORDER_QUEUE)) {
        StopGroupForOrder(obj);
    } else {
        // A queued order gets this step even when the patrol check below then ends it.
        addEnsureMoveable(obj);
        if (do_group_cmdMoveTo(y, x, obj)) {
            // The list has no owning node yet, so an early exit has to destroy it.
            targets->destroy();
            return;
        }
    }
    int32_t bx = 0, by = 0;
    BasePos(obj, bx, by);
    // With area set, the radius and centre go into the node beside the list, each cut to 16 bits;
    // without it the node gets a 0 and works from the list alone.
    CCmdNode* assign =
        area ? Node(obj, GROUPCMD_ASSIGNNEXTTARGET, 0x6 | CMDNODE_PARAM_B | CMDNODE_PARAM_C, bx, by,
                    static_cast<int16_t>(radius), static_cast<int16_t>(x), static_cast<int16_t>(y))
             : Node(obj, GROUPCMD_ASSIGNNEXTTARGET, 0x6, bx, by, 0);
    if (assign)
        Commit(obj);
    GiveList(assign, targets);
    // This node and the last JMP frame the attack loop. State -1, no target left, jumps 14 ahead
    // to WAITFOROTHERS; after each attack and pause the jump of -14 returns to ASSIGNNEXTTARGET
    // for the next one.
    Add(obj, GROUPCMD_JMP_ONSTATE, 0xC, 14, -1);
    Add(obj, GROUPCMD_SETSECONDARYDESTINATION_TOFIRSTOBJECT, 0x1C, 1, -2, -128);
    if (CCmdNode* n = Node(obj, GROUPCMD_GO_ATTACKPOS, 0x2C2, bx, by)) {
        n->lDestX = x, n->lDestY = y;
        Commit(obj);
    }
    // State 0 goes 3 ahead to the distance wait. Otherwise the path is cut and the jump of -6 goes
    // back to choosing a target.
    Add(obj, GROUPCMD_JMP_ONSTATE, 0xC, 3, 0);
    Add(obj, GROUPCMD_CUTPATH, 0x4, kCutPathMs);
    Add(obj, GROUPCMD_JMP, 0x4, -6);
    // The node before this block is the jump of -6, not the move. A failed move thus waits ten
    // seconds, lands on that jump and goes back to choosing a target.
    AddMoveRetry(obj, 1);
    Add(obj, GROUPCMD_CHECKFORFOE, 0);
    Add(obj, GROUPCMD_ATTACK, 0x100);
    Add(obj, GROUPCMD_WAIT, 0x104, kAttackPause);
    Add(obj, GROUPCMD_JMP, 0x4, -14);
    Add(obj, GROUPCMD_WAITFOROTHERS, 0x100);
    Add(obj, GROUPCMD_CONTINUE, 0);
}

void CGroupOrders::addGroupTo(_OBJECT* obj, _OBJECT* other)
{
    if (!obj || !other)
        return;
    addEnsureMoveable(obj);
    const auto goid = static_cast<uint32_t>(other->goid);
    // Node parameters hold 16 bits, so the goid travels in two halves, low half first. 0x0001F000
    // becomes -4096 and 1; whoever joins them again must mask the low half, or its sign spoils the
    // high one.
    Add(obj, GROUPCMD_GROUPTO, 0x106, static_cast<int16_t>(goid & 0xFFFF), static_cast<int16_t>(goid >> 16));
}

void CGroupOrders::addFireTrigger(_OBJECT* obj, int16_t trigger)
{
    Add(obj, GROUPCMD_FIRETRIGGER, 0x6, trigger);
}

void CGroupOrders::addWait(_OBJECT* obj, int16_t ms)
{
    Add(obj, GROUPCMD_WAIT, 0x106, ms);
}

void CGroupOrders::addJmpOnState(_OBJECT* obj, int16_t offset, int16_t state)
{
    // The flag for the second parameter is set only when a state is given; N stands for one left
    // out.
    Add(obj, GROUPCMD_JMP_ONSTATE_MAINCMD, 0x6 | (state != N ? CMDNODE_PARAM_B : 0), offset, state);
}

void CGroupOrders::addEndCommands(_OBJECT* obj)
{
    Add(obj, GROUPCMD_ENDCOMMANDS, 0x102);
}

void CGroupOrders::addWaitForOthers(_OBJECT* obj)
{
    // The group finishes its own move before it starts to wait for others.
    Add(obj, GROUPCMD_WAITFORDISTANCE, 0x104, 0);
    Add(obj, GROUPCMD_WAITFOROTHERS, 0x542);
}

void CGroupOrders::addSetDme(_OBJECT* obj, int16_t property, int16_t group)
{
    Add(obj, GROUPCMD_SETDME, 0x106 | (group != N ? CMDNODE_PARAM_B : 0), property, group);
}

void CGroupOrders::addDodgeBuildings(_OBJECT* obj)
{
    Add(obj, GROUPCMD_ISLASTMOVEMENTMAINCOMMAND, 0x2);
    // State 0 jumps to the next label, the CONTINUE at the end, so the waiting and dodging are
    // skipped.
    Add(obj, GROUPCMD_JMP_ONSTATE_LABEL, 0xC, 1, 0);
    Add(obj, GROUPCMD_WAITFOROTHERS, 0x100);
    Add(obj, GROUPCMD_DODGEBUILDINGS, 0x800);
    Add(obj, GROUPCMD_CONTINUE, 0x2000);
}

} // namespace km

// The work orders: the fixed command sequences that send a group to build, continue, repair or
// take apart a building, to harvest a resource or to deliver at a station.
#include "control/WorkOrders.h"

#include "control/GroupOrders.h"
#include "control/MoveOrders.h"
#include "control/OrderNodes.h"
#include "control/PartyRelations.h"
#include "kmgen_lib/geometry.h"
#include "kmgen_lib/itemDb.h"
#include "objects/commands/CmdGroups.h"
#include "objects/commands/CmdList.h"
#include "objects/commands/Formation.h"
#include "objects/ops/GroupOperations.h"
#include "objects/ops/GroupQueries.h"
#include "objects/ops/ResNetwork.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectRoutines.h"
#include "objects/store/ObjectSet.h"
#include "objects/store/ObjectStore.h"
#include "objects/store/ObjectType.h"
#include "services/GameData.h"
#include "services/PartyRecord.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace km {

namespace {

using ordernodes::N;
// StartStep tests this bit. TransportOrders.cpp has its own copy with the same value, and the two
// must stay equal because callers pass the same flags to both.
constexpr int32_t ORDER_QUEUE = 0x20;
constexpr int16_t COL_WORK_RADIUS = 441;
constexpr int16_t COL_FORMATION_WIDTHS = 31;
// Lower bound for the distance kept from a building, for types whose work radius is small or 0.
// addContinueBuilding also adds it once more as a margin.
constexpr int32_t kLeastWorkRadius = 128;
constexpr int32_t kFormationLead = 256;
constexpr int32_t kDeconstructDistance = 128;
constexpr int16_t kRetryMs = 10000;
constexpr int16_t kSettleMs = 500;
constexpr int16_t kQueueWaitMs = 4000;
constexpr int32_t kHarvestStopShort = 32;
constexpr int32_t kStationApproach = 500;
constexpr int16_t kStationNear = 200;
// Builders and harvesters that work only in operating mode 0.
constexpr int16_t GROUP_HU_BUILDBOT = 1;
constexpr int16_t GROUP_AI_WORKER = 324;

// Empty until filled through GetWorkOrderHooks; SiteAllowed treats an empty placement check as
// consent.
WorkOrderHooks s_hooks;

using ordernodes::Commit;
using ordernodes::Node;
using ordernodes::Trunc;

// The same two steps as in the longer sequences below, for commands that need nothing but
// parameters. Where SetTarget, SetLine or SetTargetObject are used, they come between Node and
// Commit.
void Add(_OBJECT* obj, int16_t kind, uint32_t flags, int16_t a = N, int16_t b = N)
{
    if (Node(obj, kind, flags, -1, -1, a, b))
        Commit(obj);
}

void SetTarget(CCmdNode* node, int32_t x, int32_t y)
{
    node->lDestX = x;
    node->lDestY = y;
}

void SetLine(CCmdNode* node, int32_t x, int32_t y)
{
    node->lMarkX = x;
    node->lMarkY = y;
}

void SetTargetObject(CCmdNode* node, _OBJECT* target)
{
    if (target)
        node->hCmdTarget.set(target);
    else
        node->hCmdTarget.clear();
}

// Move, then wait ten seconds and move again while the move fails.
void AddMoveRetry(_OBJECT* obj, int16_t distance)
{
    // Offsets count nodes from the jump itself: state 0 goes 3 ahead to the node after this block,
    // and -4 goes to the node directly before it. That node has to be the move that is to be
    // repeated. The larger jumps of -8 in this file also count these four nodes.
    Add(obj, GROUPCMD_WAITFORDISTANCE, 0x104, distance);
    Add(obj, GROUPCMD_JMP_ONSTATE, 0xC, 3, 0);
    Add(obj, GROUPCMD_WAIT, 0x104, kRetryMs);
    Add(obj, GROUPCMD_JMP, 0x4, -4);
}

// Commanders do not work: the group's commander leaves it.
void ReleaseCommander(_OBJECT* obj)
{
    // A group without a leader is left as it is.
    if (_OBJECT* leader = GetCmdGroupLeader(obj))
        ReleaseFromCmdGroup(leader);
}

// Without queueing the group stops; a queued order whose point closes a patrol adds nothing.
bool StartStep(_OBJECT* obj, int32_t flags, int32_t x, int32_t y)
{
    if (!(flags & ORDER_QUEUE)) {
        StopGroupForOrder(obj);
        return true;
    }
    // Mind the order of y and x. On a true answer the callers return at once, before they create
    // or add anything.
    return !do_group_cmdMoveTo(y, x, obj);
}

void BasePos(_OBJECT* obj, int32_t& bx, int32_t& by)
{
    int16_t sx = 0, sy = 0;
    CGroupCmdUtils::getBasePos(obj, &sx, &sy);
    bx = sx, by = sy;
}

void UnitToward(int32_t bx, int32_t by, int32_t x, int32_t y, float& ux, float& uy)
{
    // The direction runs from the base position to the point, so callers subtract a multiple of it
    // from the point to stop short on the near side.
    NormalizeVector2D(ux, uy, static_cast<float>(x - bx), static_cast<float>(y - by));
}

int32_t WorkRadius(const _OBJECT* building)
{
    // A missing building gives 0; the callers raise the result to kLeastWorkRadius.
    return building ? g_ItemDb.getInt(building->sGroup, COL_WORK_RADIUS) : 0;
}

bool WorksInMode0(const _OBJECT* obj)
{
    return obj->sGroup == GROUP_HU_BUILDBOT || obj->sGroup == GROUP_AI_WORKER;
}

// The point at the object plus the docking offset its request routine answers for the unit.
void DockingPoint(_OBJECT* target, _OBJECT* unit, int32_t& x, int32_t& y)
{
    x = Trunc(target->fX);
    y = Trunc(target->fY);
    // A target at (1000, 600) that answers (-40, 24) gives (960, 624). Any answer that is not a
    // pair leaves the target's own position.
    const RequestResult dock = do_obj_callRequest(target, unit, 1, 0);
    if (dock.kind() == RequestResult::PAIR)
        x += dock.first(), y += dock.second();
}

// The group's other members, each alone with the single path, then the object itself.
template <class Single> void SplitGroup(_OBJECT* obj, Single single)
{
    // A lone object skips the stop below, so a queued order for it really is queued.
    if (GetCmdGroupSize(obj) < 2) {
        single(obj);
        return;
    }
    CObjectSet others;
    // The members are copied before the first release, since releasing changes the group being
    // walked. They are kept as handles so that one which is no longer alive when its turn comes is
    // skipped.
    ForEachCmdMember(obj, [&](_OBJECT* m) {
        if (m != obj)
            others.add(m);
    });
    // A real group is stopped as a whole whatever the flags say; the queue bit then only affects
    // how each single order starts.
    StopGroupForOrder(obj);
    for (const CObjHandle& h : others.members())
        if (_OBJECT* m = h.getAliveObject()) {
            ReleaseFromCmdGroup(m);
            single(m);
        }
    single(obj);
}

void HarvestAlone(_OBJECT* obj, _OBJECT* res, int32_t flags)
{
    int32_t px = 0, py = 0;
    DockingPoint(res, obj, px, py);
    if (!StartStep(obj, flags, px, py))
        return;
    CCmdGroup::setLastPos(GetOrCreateCmdGroup(obj, &obj->cmdGroupMembership), px, py);
    if (obj->sGroup == GROUP_AI_WORKER)
        CGroupOrders::addSwitchAltMode(obj, 0);
    int32_t bx = 0, by = 0;
    BasePos(obj, bx, by);
    // The sequence is the move, its four retry nodes, EXTRACT, and then a retry of its own. State
    // 0 after EXTRACT jumps 3 ahead to the closing CONTINUE; otherwise the group waits ten seconds
    // and -8 leads back to this move, so the approach is made again as well.
    if (CCmdNode* go = Node(obj, GROUPCMD_GO_TORESOURCE, 0x4C2, bx, by)) {
        SetLine(go, bx, by);
        SetTargetObject(go, res);
        SetTarget(go, px, py);
        go->lRange = kHarvestStopShort;
        Commit(obj);
    }
    AddMoveRetry(obj, 1);
    if (CCmdNode* extract = Node(obj, GROUPCMD_EXTRACT, 0x100, px, py)) {
        SetLine(extract, px, py);
        SetTargetObject(extract, res);
        Commit(obj);
    }
    Add(obj, GROUPCMD_JMP_ONSTATE, 0xC, 3, 0);
    Add(obj, GROUPCMD_WAIT, 0x104, kRetryMs);
    Add(obj, GROUPCMD_JMP, 0x4, -8);
    Add(obj, GROUPCMD_CONTINUE, 0);
}

void DeliverAlone(_OBJECT* obj, _OBJECT* station, int32_t flags)
{
    int32_t px = 0, py = 0;
    DockingPoint(station, obj, px, py);
    if (!StartStep(obj, flags, px, py))
        return;
    CCmdGroup::setLastPos(GetOrCreateCmdGroup(obj, &obj->cmdGroupMembership), px, py);
    int32_t bx = 0, by = 0;
    BasePos(obj, bx, by);
    // 1-3: the start of the queue loop.
    if (Node(obj, GROUPCMD_NOP, 0, bx, by))
        Commit(obj);
    if (Node(obj, GROUPCMD_NOP, 0, bx, by))
        Commit(obj);
    if (CCmdNode* n = Node(obj, GROUPCMD_CONTINUE, 0xC2, bx, by)) {
        SetLine(n, bx, by);
        SetTarget(n, px, py);
        Commit(obj);
    }
    // 4-7: approach unless already within reach of the station.
    if (CCmdNode* n = Node(obj, GROUPCMD_ISINRANGE, 0x104, -1, -1, kStationApproach)) {
        SetTargetObject(n, station);
        Commit(obj);
    }
    Add(obj, GROUPCMD_JMP_ONSTATE, 0xC, 3, 1);
    if (CCmdNode* n = Node(obj, GROUPCMD_GO, 0, px, py)) {
        SetTarget(n, px, py);
        n->lRange = kStationApproach;
        Commit(obj);
    }
    Add(obj, GROUPCMD_WAITFORDISTANCE, 0x104, kStationNear);
    // 8-14: queue at the station until first.
    if (CCmdNode* n = Node(obj, GROUPCMD_QUEUEME, 0x100)) {
        SetTargetObject(n, station);
        Commit(obj);
    }
    // The label jumps below count the CONTINUE nodes added with 0x2000. This one is the start of
    // the waiting loop.
    Add(obj, GROUPCMD_CONTINUE, 0x2000);
    if (CCmdNode* n = Node(obj, GROUPCMD_ISFIRSTINQUEUE, 0x100)) {
        SetTargetObject(n, station);
        Commit(obj);
    }
    // State 1, first in the queue, goes to the next label and docks. State -1 goes to the second
    // label ahead, the end of the order, and so skips docking and delivery. Otherwise the
    // harvester waits four seconds and jumps back one label to ask again.
    Add(obj, GROUPCMD_JMP_ONSTATE_LABEL, 0xC, 1, 1);
    Add(obj, GROUPCMD_JMP_ONSTATE_LABEL, 0xC, 2, -1);
    Add(obj, GROUPCMD_WAIT, 0x104, kQueueWaitMs);
    Add(obj, GROUPCMD_JMP_LABEL, 0x4, -1);
    // 15-19: dock and unload.
    Add(obj, GROUPCMD_CONTINUE, 0x2000);
    // Only now does the harvester go to the docking point itself. The wait with distance 0 lets it
    // arrive before the resource is delivered.
    if (CCmdNode* n = Node(obj, GROUPCMD_GO_TOEXTRACTORSTATION, 0x4, px, py, 1)) {
        SetTargetObject(n, station);
        SetTarget(n, px, py);
        Commit(obj);
    }
    Add(obj, GROUPCMD_WAITFORDISTANCE, 0x104, 0);
    if (CCmdNode* n = Node(obj, GROUPCMD_DELIVERRESOURCE, 0x100)) {
        SetTargetObject(n, station);
        Commit(obj);
    }
    Add(obj, GROUPCMD_CONTINUE, 0x2000);
}

// Whether the party can have a building of the type: a free unit, or its cost in its networks.
bool CanPay(int16_t party, int16_t type)
{
    // A free unit counts before the networks are looked at, so a party with one can build without
    // any resources.
    if (party_countFreeUnits(party, type) > 0)
        return true;
    return GetTypeCost(type).isLE(gResNetworks.getPartyTotal(party));
}

bool Pay(int16_t party, int16_t type)
{
    // Uses the same order as CanPay: a free unit is taken first and then nothing is charged. The
    // answer can still be false after CanPay agreed, and the caller has to handle that.
    if (party_countFreeUnits(party, type) > 0)
        return party_takeFreeUnit(party, type);
    return gResNetworks.payCost(party, GetTypeCost(type));
}

bool SiteAllowed(_OBJECT* obj, int16_t type, int32_t x, int32_t y)
{
    // The party's own rule is asked only for a valid party number; the placement check applies to
    // everyone.
    if (IsValidParty(obj->sParty) &&
        !party_isBuildAllowed(g_Parties[obj->sParty], type, static_cast<int16_t>(x), static_cast<int16_t>(y)))
        return false;
    return !s_hooks.checkComplexPlacement || s_hooks.checkComplexPlacement(type, x, y);
}

bool Reachable(_OBJECT* obj, int32_t x, int32_t y)
{
    // The path is tried from the object's present position, not from the group's base position.
    return ProbeHasPath(CreateRoutedProbe(obj, Trunc(obj->fX), Trunc(obj->fY), x, y));
}

_OBJECT* CreateComplex(_OBJECT* obj, int16_t type, int32_t x, int32_t y)
{
    const auto& create = GetObjectHooks().cmds.do_complex_createForBuild;
    const auto& typeName = GetObjectHooks().types.typeName;
    if (!create)
        return nullptr;
    char name[96];
    const char* type_name = typeName ? typeName(type) : nullptr;
    // A name too long for the buffer is cut, and a type without a name gives just "Complex_".
    std::snprintf(name, sizeof name, "Complex_%s", type_name ? type_name : "");
    return create(x, y, obj->sParty, name, "01", type);
}

void RemoveComplex(_OBJECT* building)
{
    if (building)
        building->bDeleteMark = 1;
}

// GROUPCMD_GO toward the building, skipped at run time when the group already stands between R
// and 3R/2 from it.
void AddBandMove(_OBJECT* obj, _OBJECT* building, int32_t bx, int32_t by, int32_t x, int32_t y, int32_t r,
                 uint32_t flags)
{
    float ux = 0.0f, uy = 0.0f;
    UnitToward(bx, by, x, y, ux, uy);
    // The band goes along as the last two parameters, with the upper bound in whole numbers: r =
    // 200 gives 200 and 300, r = 129 gives 129 and 193.
    CCmdNode* go = Node(obj, GROUPCMD_GO, flags, bx, by, 0, 0, static_cast<int16_t>(r),
                        static_cast<int16_t>(r * 3 / 2));
    if (!go)
        return;
    SetTargetObject(go, building);
    // The destination lies r short of the building on the line from the base position. From (0, 0)
    // to (1000, 0) with r = 200 it is (800, 0).
    SetTarget(go, Trunc(static_cast<float>(x) - static_cast<float>(r) * ux),
              Trunc(static_cast<float>(y) - static_cast<float>(r) * uy));
    Commit(obj);
}

} // namespace

WorkOrderHooks& GetWorkOrderHooks()
{
    // Hands out the shared hooks themselves, so an assignment through the reference takes effect
    // at once.
    return s_hooks;
}

void ResetWorkOrderHooks()
{
    s_hooks = WorkOrderHooks{};
}

void CGroupOrders::addSwitchAltMode(_OBJECT* obj, int16_t mode)
{
    if (Node(obj, GROUPCMD_SWITCHALTMODE, 0x106, -1, -1, mode))
        Commit(obj);
}

// Returns the new building only when the order was added, and null on each refusal. The checks of
// site, path and means come before StartStep, so a refusal there does not stop the group's current
// orders.
_OBJECT* CGroupOrders::addBuildBuilding(_OBJECT* obj, int32_t flags, int16_t type, int32_t x, int32_t y,
                                        bool noPayment)
{
    if (!obj)
        return nullptr;
    ReleaseCommander(obj);
    if (!SiteAllowed(obj, type, x, y) || !Reachable(obj, x, y))
        return nullptr;
    // Refused before anything changes: a party without the means gets nothing built.
    if (!noPayment && !CanPay(obj->sParty, type))
        return nullptr;
    ReleaseCommander(obj);
    // A queued point that closes a patrol ends here, before a building is created or paid for.
    if (!StartStep(obj, flags, x, y))
        return nullptr;
    _OBJECT* building = CreateComplex(obj, type, x, y);
    if (!building)
        return nullptr;
    // Payment follows creation, so a building that could not be created costs nothing. If the
    // payment fails, the new building is marked for deletion. By then a group that was not
    // queueing has already been stopped.
    if (!noPayment && !Pay(obj->sParty, type)) {
        RemoveComplex(building);
        return nullptr;
    }
    if (const auto& mark = GetObjectHooks().cmds.do_obj_setAttr3Bit8)
        mark(building);
    if (WorksInMode0(obj))
        addSwitchAltMode(obj, 0);
    int32_t bx = 0, by = 0;
    BasePos(obj, bx, by);
    if (CCmdNode* n = Node(obj, GROUPCMD_CONTINUE, 0xC0, bx, by)) {
        SetTarget(n, x, y);
        Commit(obj);
    }
    float ux = 0.0f, uy = 0.0f;
    UnitToward(bx, by, x, y, ux, uy);
    // Only a main group type with a first formation width other than 0 forms up and gets the route
    // step; others go straight to the move.
    if (g_ItemDb.getInt(do_group_getMainGroup(obj), COL_FORMATION_WIDTHS, 0) != 0) {
        // Turns the direction by 270 degrees and keeps it below 360: 180 becomes 450 and then 90,
        // and 0 becomes 270.
        const int16_t facing = static_cast<int16_t>((GetDirectionTo(x, y, bx, by) + 270) % 360);
        const int16_t width = CCmdGroup::getAttr132(obj->cmdGroupMembership.pCmdGroup);
        if (CCmdNode* n = Node(obj, GROUPCMD_RECOMPUTEFORMATION, 0x806 | CMDNODE_PARAM_B, -1, -1, facing, width)) {
            // The formation is arranged around a point 256 before the site, while the route step
            // after it leads to the site itself.
            SetTarget(n, Trunc(static_cast<float>(x) - kFormationLead * ux),
                      Trunc(static_cast<float>(y) - kFormationLead * uy));
            Commit(obj);
        }
        if (CCmdNode* n = Node(obj, GROUPCMD_ASSIGNGETROUTETIX, 0x804, -1, -1, 0)) {
            SetTarget(n, x, y);
            Commit(obj);
        }
    }
    // A work radius of 50 is raised to 128, which makes the accepted band 128 to 192.
    const int32_t radius = std::max(WorkRadius(building), kLeastWorkRadius);
    AddBandMove(obj, building, bx, by, x, y, radius, 0x3C);
    AddMoveRetry(obj, 1);
    // A short pause on either side of the build step, half a second each.
    Add(obj, GROUPCMD_WAIT, 0x104, kSettleMs);
    if (CCmdNode* n = Node(obj, GROUPCMD_BUILDBUILDING, 0x104, -1, -1, type)) {
        SetTargetObject(n, building);
        Commit(obj);
    }
    Add(obj, GROUPCMD_WAIT, 0x104, kSettleMs);
    return building;
}

void CGroupOrders::addContinueBuilding(_OBJECT* obj, _OBJECT* building, int32_t flags)
{
    if (!obj || !building)
        return;
    const int32_t px = Trunc(building->fX), py = Trunc(building->fY);
    ReleaseCommander(obj);
    if (!StartStep(obj, flags, px, py))
        return;
    int32_t bx = 0, by = 0;
    BasePos(obj, bx, by);
    if (CCmdNode* n = Node(obj, GROUPCMD_CONTINUE, 0xC2, bx, by)) {
        SetTarget(n, px, py);
        Commit(obj);
    }
    float ux = 0.0f, uy = 0.0f;
    UnitToward(bx, by, px, py, ux, uy);
    // The group stops one least radius further out than for a new building: a work radius of 0
    // gives 256 and one of 200 gives 328.
    const int32_t r = std::max(WorkRadius(building), kLeastWorkRadius) + kLeastWorkRadius;
    if (CCmdNode* go = Node(obj, GROUPCMD_GO, 0, bx, by)) {
        SetTarget(go, Trunc(static_cast<float>(px) - static_cast<float>(r) * ux),
                  Trunc(static_cast<float>(py) - static_cast<float>(r) * uy));
        Commit(obj);
    }
    AddMoveRetry(obj, 1);
    Add(obj, GROUPCMD_WAIT, 0x104, kSettleMs);
    if (CCmdNode* n = Node(obj, GROUPCMD_BUILDBUILDING, 0x100)) {
        SetTargetObject(n, building);
        Commit(obj);
    }
    Add(obj, GROUPCMD_WAIT, 0x104, kSettleMs);
    // A failed build step moves again.
    Add(obj, GROUPCMD_JMP_ONSTATE, 0xC, -8, -1);
}

void CGroupOrders::addRepairUnit(_OBJECT* obj, _OBJECT* target, int32_t flags)
{
    if (!obj || !target)
        return;
    // The target supplies only the point, the work radius and the goid. No node keeps the object
    // itself, so the order can go on to others with the same goid.
    const int32_t px = Trunc(target->fX), py = Trunc(target->fY);
    ReleaseCommander(obj);
    if (!StartStep(obj, flags, px, py))
        return;
    const int32_t r = std::max(WorkRadius(target), kLeastWorkRadius);
    int32_t bx = 0, by = 0;
    BasePos(obj, bx, by);
    // With 0x2000 among its flags this CONTINUE is also the label to which the JMP_LABEL at the
    // end returns.
    if (CCmdNode* n = Node(obj, GROUPCMD_CONTINUE, 0x20C2, bx, by)) {
        SetTarget(n, px, py);
        Commit(obj);
    }
    // Picks the most damaged object of the goid near the point at run time and fills in the
    // move and the repair.
    if (CCmdNode* n = Node(obj, GROUPCMD_SETDESTINATION_TOMOSTDAMAGEDOBJECT, 0x3C, px, py, 2,
                           static_cast<int16_t>(-r), 8, 2)) {
        n->lParamE = target->goid;
        Commit(obj);
    }
    // State -1, nothing found to repair, leaves for the next label, the CONTINUE that ends the
    // sequence. This is how the repair loop finishes.
    if (Node(obj, GROUPCMD_JMP_ONSTATE_LABEL, 0xC, px, py, 1, -1))
        Commit(obj);
    // Added without a destination, because the search step fills it in at run time. The band from
    // r to 3r/2 is the same as in AddBandMove.
    if (Node(obj, GROUPCMD_GO, 0x400C | 0x30, bx, by, 0, 0, static_cast<int16_t>(r), static_cast<int16_t>(r * 3 / 2)))
        Commit(obj);
    AddMoveRetry(obj, 1);
    Add(obj, GROUPCMD_WAIT, 0x104, kSettleMs);
    Add(obj, GROUPCMD_REPAIRUNIT, 0x100);
    Add(obj, GROUPCMD_WAIT, 0x104, kSettleMs);
    // After each repair the group returns to the first label and searches again, so one order can
    // mend several objects in turn.
    Add(obj, GROUPCMD_JMP_LABEL, 0x4, -1);
    if (Node(obj, GROUPCMD_CONTINUE, 0x2000, px, py))
        Commit(obj);
}

void CGroupOrders::addDeconstruct(_OBJECT* obj, _OBJECT* building, int32_t flags)
{
    if (!obj || !building)
        return;
    const int32_t px = Trunc(building->fX), py = Trunc(building->fY);
    // Unlike the building and repair orders, this one does not release the commander first.
    if (!StartStep(obj, flags, px, py))
        return;
    int32_t bx = 0, by = 0;
    BasePos(obj, bx, by);
    float ux = 0.0f, uy = 0.0f;
    UnitToward(bx, by, px, py, ux, uy);
    if (CCmdNode* go = Node(obj, GROUPCMD_GO, 0x4C2, bx, by)) {
        SetLine(go, bx, by);
        SetTargetObject(go, building);
        // The stop lies a fixed 128 before the building, whatever its work radius. A building at
        // (1000, 0) approached from (0, 0) gives (872, 0).
        SetTarget(go, Trunc(static_cast<float>(px) - kDeconstructDistance * ux),
                  Trunc(static_cast<float>(py) - kDeconstructDistance * uy));
        Commit(obj);
    }
    AddMoveRetry(obj, 1);
    if (CCmdNode* n = Node(obj, GROUPCMD_DECONSTRUCT, 0x100, px, py)) {
        SetLine(n, px, py);
        SetTargetObject(n, building);
        Commit(obj);
    }
    // State 0 goes 3 ahead to the closing CONTINUE. Otherwise the group waits ten seconds, and -8
    // leads past DECONSTRUCT and the four retry nodes back to GO.
    Add(obj, GROUPCMD_JMP_ONSTATE, 0xC, 3, 0);
    Add(obj, GROUPCMD_WAIT, 0x104, kRetryMs);
    Add(obj, GROUPCMD_JMP, 0x4, -8);
    Add(obj, GROUPCMD_CONTINUE, 0);
}

void CGroupOrders::addHarvest(_OBJECT* obj, _OBJECT* resource, int32_t flags)
{
    if (!obj || !resource)
        return;
    // Each member is given an order of its own because the resource answers a docking point for
    // each unit separately.
    SplitGroup(obj, [&](_OBJECT* m) { HarvestAlone(m, resource, flags); });
}

void CGroupOrders::addExtractorToStation(_OBJECT* obj, _OBJECT* station, int32_t flags)
{
    if (!obj || !station)
        return;
    // Split for the same reason, and also because each harvester has to take its own place in the
    // station's queue.
    SplitGroup(obj, [&](_OBJECT* m) { DeliverAlone(m, station, flags); });
}

} // namespace km

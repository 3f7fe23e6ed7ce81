// Move orders: legs of far moves along a probe's route, the command sequence of one leg, the
// formation's arrival point, the dragged formation line and the switch out of immobile modes.
#include "control/MoveOrders.h"

#include "control/CirclePush.h"
#include "control/GroupOrders.h"
#include "control/RegionMap.h"
#include "control/RouteServer.h"
#include "kmgen_lib/geometry.h"
#include "objects/commands/CmdGroups.h"
#include "objects/commands/CmdNode.h"
#include "objects/commands/CmdProcess.h"
#include "objects/commands/Formation.h"
#include "objects/commands/PathStop.h"
#include "objects/tick/DefaultTick.h"
#include "objects/events/EventLines.h"
#include "objects/ops/GroupOperations.h"
#include "objects/ops/GroupQueries.h"
#include "objects/ops/ObjectOps.h"
#include "objects/ops/ObjectPredicates.h"
#include "objects/ops/ObjectUtilities.h"
#include "objects/ops/SquadActions.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectStore.h"
#include "objects/store/ObjectType.h"
#include "services/GameData.h"
#include "services/Log.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

namespace km {

namespace {

// Stands for a parameter left unset; AddParams fills in any of b, c and d that its caller omits
// with it.
constexpr int16_t kNone = kCmdParamNone;
constexpr int16_t kEventGroupStopped = 354;
constexpr int16_t kCmdCheckFootprint = GROUPCMD_CHECKFOOTPRINT;
constexpr int32_t kStopSteps = 250;
constexpr uint32_t kGroupMoveBits = 3u << 30;  // cleared by every leg
constexpr uint32_t kGroupRouteShared = 1u << 29; // one route ticket for the group
constexpr int32_t CMDFLAG_LANDS = 1 << 23;
constexpr int32_t kProbeRouteWidth = 1;
constexpr int32_t kProbeRouteFlags = 0x900;

// Saturates instead of overflowing, as casting an out-of-range float to int is undefined. The
// first test is negated so that NaN, which fails every comparison, also ends up as INT32_MIN.
int32_t Trunc(float v)
{
    if (!(v > static_cast<float>(INT32_MIN)))
        return INT32_MIN;
    // INT32_MAX has no exact float and rounds up to 2147483648, so the test must be >= to keep
    // that value away from the cast.
    if (v >= static_cast<float>(INT32_MAX))
        return INT32_MAX;
    return static_cast<int32_t>(v);
}

// Node parameters and the push search take 16-bit coordinates; clamping pins 40000 to 32767 where
// a plain cast would wrap it to a negative position.
int16_t Clamp16(int32_t v)
{
    return static_cast<int16_t>(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX));
}

int32_t TypeInt(int16_t row, int16_t column, int16_t element = 0)
{
    return g_ItemDb.getInt(row, column, element);
}

// Judged by the group's main type, not by the object handed in, so a mixed group gets one answer.
// Element 0 of the column doubles as the narrowest width, and 0 means no formation at all.
bool IsFormationType(const _OBJECT* obj)
{
    return TypeInt(do_group_getMainGroup(obj), COL_FORMATION, 0) != 0;
}

int32_t HeightOffset(const _OBJECT* obj)
{
    return Trunc(do_obj_getHeightOffset(obj));
}

// Angle of a vector in whole degrees plus three quarters of a turn: the facing across the way.
int32_t FacingAcross(float dx, float dy)
{
    // Adding 270 and wrapping keeps the result below 360: a vector angle of 200 gives 470, which
    // becomes 110.
    return (static_cast<int32_t>(GetAngleOfVector(dx, dy)) + 270) % 360;
}

// Appends one node; its fields are written through the returned pointer, then committed.
CCmdNode* Add(int16_t kind, _OBJECT* obj, uint32_t flags, int32_t x = -1, int32_t y = -1)
{
    // Can return null, so callers test the result before they write fields or commit.
    return CGroupCmdUtils::addPosCmd(kind, x, y, obj, flags);
}

void Commit(_OBJECT* obj)
{
    CGroupCmdUtils::commitCmd(obj);
}

void AddParams(int16_t kind, _OBJECT* obj, uint32_t flags, int16_t a, int16_t b = kNone, int16_t c = kNone,
               int16_t d = kNone)
{
    if (!Add(kind, obj, flags))
        return;
    // setCmdParams names no node, so it has to follow its own Add before another node is appended.
    CGroupCmdUtils::setCmdParams(a, b, c, d);
    Commit(obj);
}

// The retry after a move: arrived (state 0) skips it, else wait ten seconds and move again.
void AddRetry(_OBJECT* obj)
{
    // Jump offsets count from the jump's own node: 3 passes the wait and the jump back and lands
    // just behind this block.
    AddParams(GROUPCMD_JMP_ONSTATE, obj, 0, 3, 0);
    AddParams(GROUPCMD_WAIT, obj, CMDNODE_LASTING, kRetryWaitMs);
    // Four nodes back from here is the node two before the block. Callers must therefore append
    // the move node and its WAITFORDISTANCE directly before calling this; a node slipped in
    // between would make the retry miss the move.
    AddParams(GROUPCMD_JMP, obj, 0, -4);
}

} // namespace

void StopGroupForOrder(_OBJECT* obj)
{
    // The event goes out to dead members too, and before the command list is freed, so handlers
    // still find the old orders in place.
    for (_OBJECT* m : GroupMembers(obj))
        do_event_fire(m, kEventGroupStopped, false);
    FreeCmdList(obj);
    do_group_stop(obj, false, true, kStopSteps);
    const auto& setMode = GetObjectHooks().cmds.do_obj_setActionMode;
    for (_OBJECT* m : GroupMembers(obj)) {
        if (m->bDead)
            continue;
        // The hook takes precedence; the plain field write stands in only while no hook is
        // installed.
        if (setMode)
            setMode(m, 1);
        else
            m->sActionMode = 1;
    }
}

namespace {

// Waits while the party that locked the object holds its lock.
void AddLockWait(_OBJECT* obj, int32_t x, int32_t y)
{
    const int16_t party = obj->sLockParty;
    if (party == -1 || party == kNone)
        return;
    // Without the hook, or with an answer other than 1, no wait node is added and the order starts
    // without regard to the lock.
    const auto& flag = GetObjectHooks().cmds.partyLockFlag;
    if (!flag || flag(party) != 1)
        return;
    if (!Add(GROUPCMD_WAITFORPARTYLOCK, obj, CMDNODE_LASTING, x, y))
        return;
    CGroupCmdUtils::setCmdParams(party, kNone, kNone, kNone);
    Commit(obj);
}

// Runs the server once before the request and once after it. The second run is what leaves the
// path in the probe on return; callers read it straight away and don't wait for a later tick.
void RouteProbeNow(_OBJECT* probe, int32_t x, int32_t y)
{
    CRouteServer& server = GetRouteServer();
    server.run(kRouteImmediate);
    do_move_routeTo(probe, kImmediateRouteTime, x, y, kProbeRouteWidth, kProbeRouteFlags);
    server.run(kRouteImmediate);
}

// Starts with the real router in place, so far moves work even before InstallMoveOrders has run.
MoveOrderHooks g_hooks{RouteProbeNow};

// The leg length of split moves; 0 or less cannot split (one "[W]" line per data base).
int32_t LegLength()
{
    const int32_t length = TypeInt(ITEMDB_SETTINGS_ROW, COL_LEG_LENGTH);
    if (length > 0)
        return length;
    // The key joins the file name and the cell's address, so the line is logged once and comes
    // again only when another data base, or a reloaded one with its cell elsewhere, is in use.
    static std::string s_warnedFor;
    const std::string key = std::string(g_ItemDb.getFileName()) + "#" +
                            std::to_string(reinterpret_cast<uintptr_t>(g_ItemDb.getCell(ITEMDB_SETTINGS_ROW, COL_LEG_LENGTH)));
    if (key != s_warnedFor) {
        s_warnedFor = key;
        log_printf("[W] move orders: the leg length (row %d, column %d) is %d; far moves are not split\n",
                   ITEMDB_SETTINGS_ROW, COL_LEG_LENGTH, length);
    }
    // Zero makes addNewDestination skip its division by the leg length and order a single leg.
    return 0;
}

// The point a leg is planned from when the group is not queued.
void LegBase(_OBJECT* obj, bool formation, int32_t& bx, int32_t& by)
{
    if (formation) {
        CCmdGroup* g = GetOrCreateCmdGroup(obj, &obj->cmdGroupMembership);
        // A width of 0 means none was chosen yet; it takes the type's default from element 1
        // before the centre is computed.
        if (CCmdGroup::getAttr132(g) == 0)
            CCmdGroup::setAttr132(g, static_cast<int16_t>(TypeInt(obj->sGroup, COL_FORMATION, 1)));
        CFormation::sf_getGroupCenter(obj, &bx, &by);
        return;
    }
    // Without a formation the leg starts at the first member of the list, or at the object itself
    // when the list is missing or empty.
    const CObjectList* list = obj->cmdGroupMembership.pCmdGroupList;
    const _OBJECT* from = obj;
    if (list && list->first())
        from = static_cast<const _OBJECT*>(list->first()->pObj);
    bx = Trunc(from->sOffsetX + from->fX);
    by = Trunc(static_cast<float>(HeightOffset(obj)) + from->sOffsetY + from->fY);
}

// The move node of a leg, at the end of the list, with its destination.
void CommitMove(_OBJECT* obj, int32_t dx, int32_t dy)
{
    // Works on the node added last, so it must be called before anything else is appended.
    // Parameters set earlier stay as they are; this adds the destination and flags and does the
    // commit the caller left out.
    CCmdNode* node = CGroupCmdUtils::pLastAdded;
    if (!node)
        return;
    node->lDestX = dx;
    node->lDestY = dy;
    node->lRange = 0;
    CGroupCmdUtils::activateFirstCmd(obj);
    node->lCmdFlags |= CMDNODE_POSITION | CMDNODE_TARGETMARK;
    Commit(obj);
}

// Follows the normal move and its retry. Both label jumps leave the sequence early, to the
// labelled CONTINUE that addNewDestinationEx appends last; otherwise GO_LAND runs with its own
// distance wait and retry, laid out as AddRetry expects.
void AddLanding(_OBJECT* obj, int32_t options, int32_t bx, int32_t by, int32_t dx, int32_t dy)
{
    const int16_t arrival = static_cast<int16_t>(TypeInt(obj->sGroup, COL_ARRIVAL_DISTANCE));
    if (Add(kCmdCheckFootprint, obj, 0))
        Commit(obj);
    AddParams(GROUPCMD_JMP_ONSTATE_LABEL, obj, 0, 1, 0);
    if (Add(GROUPCMD_ISLASTCOMMAND, obj, 0))
        Commit(obj);
    AddParams(GROUPCMD_JMP_ONSTATE_LABEL, obj, 0, 1, 0);
    if (Add(GROUPCMD_GO_LAND, obj, 0, bx, by)) {
        CGroupCmdUtils::setCmdParams(0, static_cast<int16_t>(options), kNone, kNone);
        CommitMove(obj, dx, dy);
    }
    AddParams(GROUPCMD_WAITFORDISTANCE, obj, CMDNODE_LASTING, arrival);
    AddRetry(obj);
}

// Places the group at the point and takes the push offset and the overlap left.
void Place(_OBJECT* obj, int32_t facing, int32_t x, int32_t y, int32_t& ox, int32_t& oy, float& overlap)
{
    // The results come back in globals that the next call overwrites, so they are copied out at
    // once. The search uses the width currently stored in the group, which is how
    // FindFreeDestinationNear tries several.
    GetSquadPushOffset(obj, static_cast<int16_t>(facing), Clamp16(x), Clamp16(y));
    ox = sPushOffsetX;
    oy = sPushOffsetY;
    overlap = fPushOverlap;
}

int32_t Length(int32_t x, int32_t y)
{
    // Squares are taken in float, since the product of two large int offsets could overflow.
    return Trunc(std::sqrt(static_cast<float>(x) * static_cast<float>(x) + static_cast<float>(y) * static_cast<float>(y)));
}

// Moves an unreachable destination to the nearest region link the flood from the base reached.
void KeepReachable(_OBJECT* obj, int32_t facing, int32_t bx, int32_t by, int16_t& dx, int16_t& dy)
{
    // Groups with a path width above 1 are checked on the large map, because a gap open to small
    // units may be closed to them.
    CRegionMap& map = obj->sPathWidth > 1 ? GetLargeRegionMap() : GetSmallRegionMap();
    // Clearing the low four bits rounds down to the corner of a 16-unit cell, for negative values
    // too: 37 becomes 32 and -5 becomes -16.
    const int32_t x1 = bx & ~15, y1 = by & ~15;
    int32_t x2 = dx & ~15, y2 = dy & ~15;
    const auto from = FindNearestRegionCell(map, x1, y1);
    if (!from)
        return;
    const auto near = FindNearestRegionCell(map, x2, y2);
    if (!near)
        return;
    // The destination's own cell may have no region. The spiral offset, in cells, is that of the
    // latest search, so the search around the destination has to come after the one around the
    // base.
    if (!map.getRegionAt(x2, y2)) {
        x2 += map.sLastSpiralX * 16;
        y2 += map.sLastSpiralY * 16;
    }
    const auto to = map.getRegionAt(x2, y2);
    if (!to)
        return;
    // Sector and region are the same at both ends, so the point can be reached and the flood is
    // spared.
    if (from->sx == to->sx && from->sy == to->sy && from->region == to->region)
        return;
    // isReachable does more than answer: its flood marks the links it visits, and the loop below
    // depends on those marks.
    CRegionLink* start = map.findPortal(from->sx, from->sy, from->region);
    if (!start || map.isReachable(start, to->sx, to->sy, to->region))
        return;
    const CRegionLink* best = nullptr;
    int64_t bestDistance = 0;
    const int32_t cx = x2 / 16, cy = y2 / 16;
    for (int32_t i = 0; i < map.linkCount(); ++i) {
        const CRegionLink* link = map.link(i);
        // Only links the flood marked can be reached from the base; any other could be nearer yet
        // just as cut off as the destination.
        if (!(link->flags & _node::kProcessed))
            continue;
        const int64_t ddx = link->sCellX - cx, ddy = link->sCellY - cy;
        // Squared distance in cells is enough for comparing: link (10, 4) against destination cell
        // (13, 8) gives 9 + 16 = 25. On a tie the earlier link stays.
        const int64_t d = ddx * ddx + ddy * ddy;
        if (!best || d < bestDistance)
            best = link, bestDistance = d;
    }
    if (!best)
        return;
    int32_t ox = 0, oy = 0;
    float overlap = 0.0f;
    // The formation is laid out anew around the link, as the push offset found for the old
    // destination says nothing about this place.
    Place(obj, facing, best->sCellX * 16, best->sCellY * 16, ox, oy, overlap);
    dx = Clamp16(best->sCellX * 16 + ox);
    dy = Clamp16(best->sCellY * 16 + oy);
}

} // namespace

_OBJECT* CreateRoutedProbe(_OBJECT* obj, int32_t bx, int32_t by, int32_t x, int32_t y)
{
    // Only the host routes orders: the probe, gone at the end of the tick, takes a cosmetic uid, so
    // the objects host and clients both make next take the same game uids.
    const bool probing = gCreatingProbe, cosmetic = gAllocCosmetic;
    gCreatingProbe = gAllocCosmetic = true;
    _OBJECT* probe = CreateObject(obj->sParty, obj->sGroup, static_cast<float>(bx), static_cast<float>(by), nullptr,
                                  nullptr, kFromType, kFromType, kFromType, gObjectList, gObjectPool);
    // Both globals are restored before the null test, so a failed creation can't leave later
    // objects being made as probes or with cosmetic uids.
    gCreatingProbe = probing;
    gAllocCosmetic = cosmetic;
    if (!probe)
        return nullptr;
    probe->lAttrs4 |= ATTR4_PROBE | ATTR4_NO_EVENTS;
    probe->bSelectable = 0;
    // Positions are read as fX plus sOffsetX, so the offset is taken off here: base 500 with
    // offset 8 stores 492, and the probe stands exactly on the base point.
    probe->fX = static_cast<float>(bx - probe->sOffsetX);
    probe->fY = static_cast<float>(by - probe->sOffsetY);
    if (g_hooks.routeProbe)
        g_hooks.routeProbe(probe, x, y);
    // Marked only after routing. The caller may read the path during this tick but must not keep
    // the pointer beyond it.
    probe->bDeleteMark = 1;
    return probe;
}

bool ProbeHasPath(const _OBJECT* probe)
{
    // Accepts null, so the result of CreateRoutedProbe can be passed in unchecked.
    return probe && probe->sPathPointsStored > 0 && !(probe->lAttrs3 & ATTR3_NO_DESTINATION);
}

MoveOrderHooks& GetMoveOrderHooks()
{
    return g_hooks;
}

void ResetMoveOrderHooks()
{
    // Assigning a fresh struct empties every slot, so the default router has to be put back
    // afterwards.
    g_hooks = MoveOrderHooks{};
    g_hooks.routeProbe = RouteProbeNow;
}

// First snaps a ground group to a free position, then asks for the push that makes its formation
// fit, narrowing the formation if the push or overlap is too large, and last pulls the point back
// to reachable ground. The chosen width stays in the group, so callers must read it again.
void FindFreeDestinationNear(_OBJECT* obj, int32_t facing, int32_t bx, int32_t by, int16_t& dx, int16_t& dy)
{
    if (!obj)
        return;
    if (!do_obj_isAirborne(obj)) {
        int32_t x = dx, y = dy;
        if (do_map_findFreePos(x, y))
            dx = Clamp16(x), dy = Clamp16(y);
    }
    int32_t ox = 0, oy = 0;
    float overlap = 0.0f;
    Place(obj, facing, dx, dy, ox, oy, overlap);
    if (Length(ox, oy) <= kAcceptOffset && overlap <= kAcceptOverlap) {
        dx = Clamp16(dx + ox);
        dy = Clamp16(dy + oy);
    } else {
        // Narrower formations fit where a wide one does not: keep the one pushed least.
        CCmdGroup* g = obj->cmdGroupMembership.pCmdGroup;
        int16_t width = CCmdGroup::getAttr132(g);
        int16_t bestWidth = width;
        int32_t bestX = ox, bestY = oy, bestLength = Length(ox, oy);
        const int32_t narrowest = TypeInt(obj->sGroup, COL_FORMATION, 0);
        // Steps down by two and stops before the narrowest width: from 8 with a minimum of 2 it
        // tries 8, 6 and 4. Each try is placed around the same unmoved destination, so the lengths
        // compare fairly.
        while (width > narrowest) {
            CCmdGroup::setAttr132(g, width);
            Place(obj, facing, dx, dy, ox, oy, overlap);
            const int32_t length = Length(ox, oy);
            // Only a strictly shorter push replaces the best one, so on a tie the wider formation
            // stays. Overlap doesn't decide here; it only controls the early exit.
            if (length < bestLength) {
                bestX = ox, bestY = oy, bestLength = length, bestWidth = width;
                if (length <= kNarrowAcceptOffset && overlap <= kAcceptOverlap)
                    break;
            }
            width = static_cast<int16_t>(width - 2);
        }
        // The loop leaves the last width tried in the group, so the winning one must be written
        // back.
        CCmdGroup::setAttr132(g, bestWidth);
        dx = Clamp16(dx + bestX);
        dy = Clamp16(dy + bestY);
    }
    KeepReachable(obj, facing, bx, by, dx, dy);
}

void CGroupOrders::addEnsureMoveable(_OBJECT* obj)
{
    if (Add(GROUPCMD_ISINMOVEABLEOPMODE, obj, 0))
        Commit(obj);
    // State 1 jumps two nodes ahead to the CONTINUE, past the mode switch; with any other state
    // the switch runs first.
    AddParams(GROUPCMD_JMP_ONSTATE, obj, 0, 2, 1);
    if (CCmdNode* node = Add(GROUPCMD_SWITCHALTMODE, obj, CMDNODE_LASTING)) {
        node->sParamA = 0;
        Commit(obj);
    }
    if (Add(GROUPCMD_CONTINUE, obj, 0))
        Commit(obj);
}

// Appends one leg: preparation, start marker, formation and route ticket, move node, distance
// wait, retry and closing label. The leg options decide which parts are used. A plain move has
// neither flag below set, a first leg only legBeforeEnd, a middle leg both, and a last leg only
// laterLeg.
void CGroupOrders::addNewDestinationEx(int32_t y, _OBJECT* obj, int32_t flags, int32_t x, int32_t options,
                                       int32_t angle)
{
    if (!obj)
        return;
    const bool queued = (flags & MOVEORDER_QUEUE) != 0;
    const bool laterLeg = (options & (MOVEOPT_MIDDLE_LEG | MOVEOPT_LAST_LEG)) != 0;
    const bool legBeforeEnd = (options & (MOVEOPT_FIRST_LEG | MOVEOPT_MIDDLE_LEG)) != 0;
    // Later legs skip this, as the first leg has already stopped and prepared the group; stopping
    // again would free the legs just appended.
    if (!laterLeg) {
        if (!queued)
            StopGroupForOrder(obj);
        AddLockWait(obj, x, y);
        addEnsureMoveable(obj);
        // When the patrol loop takes the point, no move nodes follow; the lock wait and the mode
        // switch are already in the list by then.
        if (queued && (options & MOVEOPT_PATROL_CLOSE) && do_group_cmdMoveTo(y, x, obj))
            return;
    }
    const int32_t heightOffset = HeightOffset(obj);
    const int32_t groundY = y - heightOffset;
    if (CCmdGroup* g = obj->cmdGroupMembership.pCmdGroup)
        g->lAttrs &= ~kGroupMoveBits;

    const bool formation = IsFormationType(obj);
    int32_t bx = 0, by = 0;
    if (queued) {
        int16_t sx = 0, sy = 0;
        // A queued leg starts where the orders before it end, not where the group stands now.
        CGroupCmdUtils::getBasePos(obj, &sx, &sy);
        bx = sx, by = sy;
    } else {
        LegBase(obj, formation, bx, by);
    }

    // Only a plain move or the last leg gets the order's start node, so a far move split into legs
    // shows up as one order. It keeps the point as ordered, before any adjustment below.
    if (!legBeforeEnd) {
        if (CCmdNode* node = Add(GROUPCMD_CONTINUE, obj, CMDNODE_MAIN | CMDNODE_ORDERSTART | CMDNODE_POSITION, bx, by)) {
            node->lDestX = x;
            node->lDestY = y;
            node->lMarkX = bx;
            node->lMarkY = by;
            node->lRange = 0;
            Commit(obj);
        }
    }
    if (Add(GROUPCMD_WAITFOROTHERS, obj, CMDNODE_LASTING))
        Commit(obj);

    const bool ground = !do_obj_isAirborne(obj);
    int32_t dx = x, dy = groundY;
    // Points between legs are only passed through, so they stay on the probe's route; just the
    // final point is moved to a free position.
    if (!legBeforeEnd && ground)
        do_map_findFreePos(dx, dy);

    const int16_t param1 = static_cast<int16_t>(options);
    if (formation) {
        CCmdGroup* g = obj->cmdGroupMembership.pCmdGroup;
        int32_t facing = (flags & MOVEORDER_KEEP_FACING) ? CCmdGroup::getDirection(g) : angle;
        int16_t width = CCmdGroup::getAttr132(g);
        // The height offset was taken off dy but is still part of by, so it is added back to
        // compare both points at the same height.
        if (facing == -1)
            facing = FacingAcross(static_cast<float>(dx - bx), static_cast<float>(dy + heightOffset - by));
        if (!legBeforeEnd && ground && TypeInt(obj->sGroup, COL_NO_ARRIVAL_ADJUST) == 0) {
            int16_t fx = Clamp16(dx), fy = Clamp16(dy);
            FindFreeDestinationNear(obj, facing, bx, by, fx, fy);
            dx = fx, dy = fy;
            // The fitting may have narrowed the formation; the nodes below must carry the new
            // width, not the one read before.
            width = CCmdGroup::getAttr132(obj->cmdGroupMembership.pCmdGroup);
        }
        g = GetOrCreateCmdGroup(obj, &obj->cmdGroupMembership);
        CCmdGroup::setLastPos(g, dx, dy);
        // Stored for later orders: one with MOVEORDER_KEEP_FACING reads this direction back.
        CCmdGroup::setDirection(g, facing);
        // With the facing kept and a ticket already shared, the formation stays as it is and only
        // a route is requested.
        if ((flags & MOVEORDER_KEEP_FACING) && g && (g->lAttrs & kGroupRouteShared)) {
            if (CCmdNode* node = Add(GROUPCMD_ASSIGNGETROUTETIX, obj, CMDNODE_ONESHOT | CMDNODE_PARAM_A)) {
                node->lDestX = dx, node->lDestY = dy, node->lRange = 0;
                CGroupCmdUtils::setCmdParams(1, kNone, kNone, kNone);
                Commit(obj);
            }
        } else {
            if (CCmdNode* node = Add(GROUPCMD_RECOMPUTEFORMATION, obj, CMDNODE_ONESHOT | CMDNODE_MAIN | CMDNODE_PARAM_A)) {
                node->lDestX = dx, node->lDestY = dy;
                CGroupCmdUtils::setCmdParams(static_cast<int16_t>(facing), width, laterLeg ? 1 : 0, kNone);
                Commit(obj);
            }
            if (CCmdNode* node = Add(GROUPCMD_ASSIGNGETROUTETIX, obj, CMDNODE_ONESHOT | CMDNODE_PARAM_A)) {
                node->lDestX = dx, node->lDestY = dy;
                CGroupCmdUtils::setCmdParams((options & MOVEOPT_SCATTERED) ? 2 : 0, kNone, kNone, kNone);
                Commit(obj);
            }
        }
        if (legBeforeEnd) {
            if (CCmdNode* node = Add(GROUPCMD_CHECKMAPTHERE, obj, CMDNODE_ONESHOT, dx, dy)) {
                node->lDestX = dx, node->lDestY = dy;
                CGroupCmdUtils::setCmdParams(0, param1, width, static_cast<int16_t>(facing));
                Commit(obj);
            }
            // On state -1 this jumps six nodes on, past GO, the distance wait and the three retry
            // nodes, so the leg is skipped whole. Adding or removing a node in that stretch means
            // changing the 6.
            AddParams(GROUPCMD_ALL_JMP_ONSTATE, obj, CMDNODE_ONESHOT, 6, -1);
        }
        if (Add(GROUPCMD_GO, obj, 0, bx, by))
            CGroupCmdUtils::setCmdParams(0, param1, width, static_cast<int16_t>(facing));
    } else {
        // Without a formation there is no width or facing to pass on, so the ticket and the move
        // node leave those parameters unset.
        if (CCmdNode* node = Add(GROUPCMD_ASSIGNGETROUTETIX, obj, 0)) {
            node->lDestX = dx, node->lDestY = dy;
            CGroupCmdUtils::setCmdParams(1, kNone, kNone, kNone);
            Commit(obj);
        }
        if (Add(GROUPCMD_GO, obj, 0, bx, by))
            CGroupCmdUtils::setCmdParams(0, param1, kNone, kNone);
    }
    CommitMove(obj, dx, dy);

    if (Add(GROUPCMD_WAITFORDISTANCE, obj, CMDNODE_LASTING, bx, by)) {
        // An intermediate leg counts as arrived 512 units out, so the next one can begin before
        // the group halts; the final leg uses the type's own distance.
        if (legBeforeEnd)
            CGroupCmdUtils::setCmdParams(kLegArrivalDistance, 0, kNone, kNone);
        else
            CGroupCmdUtils::setCmdParams(static_cast<int16_t>(TypeInt(obj->sGroup, COL_ARRIVAL_DISTANCE)), kNone,
                                         kNone, kNone);
        Commit(obj);
    }
    AddRetry(obj);
    if ((obj->lCmdFlags & CMDFLAG_LANDS) && TypeInt(obj->sGroup, COL_GROUNDED_AT_REST) != 0)
        AddLanding(obj, options, bx, by, dx, dy);
    // Target of the label jumps in AddLanding, and the node that the retry's skip lands on when no
    // landing was added.
    if (Add(GROUPCMD_CONTINUE, obj, CMDNODE_LABEL))
        Commit(obj);
}

// Chooses between one leg and several. Flying types, airborne objects, single units and short
// distances go straight to addNewDestinationEx; the others have a probe routed first, and points
// on its path become the legs.
void CGroupOrders::addNewDestination(_OBJECT* obj, int32_t flags, int32_t x, int32_t y, int32_t angle)
{
    if (!obj)
        return;
    const CObjectList* list = obj->cmdGroupMembership.pCmdGroupList;
    if (TypeInt(obj->sGroup, COL_FLIGHT_HEIGHT) > 100 || do_obj_isAirborne(obj) || !list || list->lObjectCnt == 1) {
        addNewDestinationEx(y, obj, flags, x, 0, angle);
        return;
    }
    if (_OBJECT* lead = do_group_countSubgroups(obj))
        obj = lead;
    int32_t bx = 0, by = 0;
    if (flags & MOVEORDER_QUEUE) {
        int16_t sx = 0, sy = 0;
        CGroupCmdUtils::getBasePos(obj, &sx, &sy);
        bx = sx, by = sy;
    } else {
        bx = Trunc(do_obj_getX(obj));
        by = Trunc(do_obj_getY(obj));
    }
    const float ex = static_cast<float>(x - bx), ey = static_cast<float>(y - by);
    // Straight-line distance, tested before the costly probe: an offset of (600, 800) is 1000 and
    // stays one leg.
    if (std::sqrt(ex * ex + ey * ey) <= static_cast<float>(kMaxOneLegDistance)) {
        addNewDestinationEx(y, obj, flags, x, 0, angle);
        return;
    }

    _OBJECT* probe = CreateRoutedProbe(obj, bx, by, x, y);
    // With no route nothing is appended, and as the group hasn't been stopped yet, it carries on
    // with its present orders.
    if (!ProbeHasPath(probe))
        return;

    const int32_t total = do_path_getStoredLength(probe);
    const int32_t leg = LegLength();
    int32_t legs = 0;
    // A remainder under half a leg is merged into the last stretch. With a leg of 1000, a route of
    // 3300 gives 3 - 1 = 2 intermediate points, at 2300 and 1300, while 3700 gives 3, at 2700,
    // 1700 and 700.
    if (leg > 0 && total >= leg)
        legs = total / leg - (total % leg < leg / 2 ? 1 : 0);
    if (legs <= 0) {
        addNewDestinationEx(y, obj, flags, x, MOVEOPT_PATROL_CLOSE, angle);
        return;
    }
    for (int32_t i = 1; i <= legs; ++i) {
        int32_t px = 0, py = 0;
        do_path_getPointAtDistance(probe, static_cast<float>(total - i * leg), px, py);
        // Only the first leg keeps the caller's flags and so may stop the group. The rest are
        // forced to queue, which also makes each start from the end of the one before.
        if (i == 1)
            addNewDestinationEx(py, obj, flags, px, MOVEOPT_FIRST_LEG, angle);
        else
            addNewDestinationEx(py, obj, flags | MOVEORDER_QUEUE, px, MOVEOPT_MIDDLE_LEG, angle);
    }
    addNewDestinationEx(y, obj, flags | MOVEORDER_QUEUE, x, MOVEOPT_LAST_LEG, angle);
}

// The drag gives the destination by its first point, the facing by its direction and the row width
// by its length. The order always replaces the present ones and is never split into legs.
void CGroupOrders::addFormationMove(_OBJECT* obj, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if (!obj || !obj->cmdGroupMembership.pCmdGroupList)
        return;
    const CObjectList* list = obj->cmdGroupMembership.pCmdGroupList;
    int32_t living = 0;
    // Dead members still in the list take no slot, so they don't count towards the row length.
    for (const CObjectList::Node* n = list->first(); n; n = n->pNext)
        if (!static_cast<const _OBJECT*>(n->pObj)->bDead)
            ++living;
    _OBJECT* first = list->first() ? static_cast<_OBJECT*>(list->first()->pObj) : obj;
    const int32_t facing = FacingAcross(static_cast<float>(x2 - x1), static_cast<float>(y2 - y1));
    const int16_t mainType = do_group_getMainGroup(first);
    const int16_t row = CFormation::sf_getRowLength(x1, y1, x2, y2, Clamp16(living),
                                                    static_cast<int16_t>(TypeInt(mainType, COL_SLOT_SPACING)));
    const float lx = static_cast<float>(x2 - x1), ly = static_cast<float>(y2 - y1);
    int16_t width = 0;
    if (std::sqrt(lx * lx + ly * ly) <= static_cast<float>(kShortDragLine))
        width = CCmdGroup::getAttr132(first->cmdGroupMembership.pCmdGroup);
    else
        width = Clamp16(std::clamp<int32_t>(row, TypeInt(first->sGroup, COL_FORMATION, 0),
                                            std::max(TypeInt(first->sGroup, COL_FORMATION, 0),
                                                     TypeInt(first->sGroup, COL_FORMATION, 2))));
    StopGroupForOrder(first);
    // If the stop left a command list behind, the new order is dropped rather than appended to the
    // old ones.
    if (first->cmdGroupMembership.pCmdList)
        return;
    int16_t bx = 0, by = 0;
    CGroupCmdUtils::getBasePos(first, &bx, &by);
    if (CCmdNode* node = Add(GROUPCMD_CONTINUE, first, 0, bx, by)) {
        node->lMarkX = bx, node->lMarkY = by;
        Commit(first);
    }
    AddLockWait(first, bx, by);
    if (Add(GROUPCMD_WAITFOROTHERS, first, CMDNODE_LASTING))
        Commit(first);
    // Groups without a formation go directly to the move node, with neither a recompute nor a
    // route ticket.
    if (IsFormationType(first)) {
        if (CCmdNode* node = Add(GROUPCMD_RECOMPUTEFORMATION, first, CMDNODE_ONESHOT | CMDNODE_MAIN | CMDNODE_PARAM_A)) {
            node->lDestX = x1, node->lDestY = y1;
            CGroupCmdUtils::setCmdParams(static_cast<int16_t>(facing), width, kNone, kNone);
            Commit(first);
        }
        if (CCmdNode* node = Add(GROUPCMD_ASSIGNGETROUTETIX, first, CMDNODE_ONESHOT | CMDNODE_PARAM_A)) {
            node->lDestX = x1, node->lDestY = y1;
            CGroupCmdUtils::setCmdParams(0, kNone, kNone, kNone);
            Commit(first);
        }
    }
    if (CCmdNode* node = Add(GROUPCMD_GO, first, 0, bx, by)) {
        node->lDestX = x1, node->lDestY = y1, node->lRange = 0;
        CGroupCmdUtils::setCmdParams(0, 0, width, static_cast<int16_t>(facing));
        // Here the move node itself marks the start of the order, a role that addNewDestinationEx
        // gives to a separate CONTINUE.
        node->lCmdFlags |= CMDNODE_MAIN | CMDNODE_ORDERSTART | CMDNODE_POSITION | CMDNODE_TARGETMARK;
        Commit(first);
    }
    if (Add(GROUPCMD_WAITFORDISTANCE, first, CMDNODE_LASTING, bx, by)) {
        CGroupCmdUtils::setCmdParams(static_cast<int16_t>(TypeInt(first->sGroup, COL_ARRIVAL_DISTANCE)), kNone, kNone,
                                     kNone);
        Commit(first);
    }
    AddRetry(first);
    // Gives the retry's skip a node to land on at the end of the list.
    if (Add(GROUPCMD_CONTINUE, first, 0))
        Commit(first);
}

void InstallMoveOrders()
{
    // Also drops a route probe set earlier, so a test has to install its own after this call.
    ResetMoveOrderHooks();
    GetDefaultTickHooks().addNewDestinationEx = [](_OBJECT* obj, float x, float y, int32_t options,
                                                   int32_t angle) {
        // The flags are 0, so a move through this seam replaces the group's orders unless its
        // options mark it as a later leg.
        CGroupOrders::addNewDestinationEx(Trunc(y), obj, 0, Trunc(x), options, angle);
    };
    GetObjectHooks().groups.FindFreeDestinationNear = [](_OBJECT* obj, int32_t direction, int32_t x, int32_t y,
                                                         int32_t& outX, int32_t& outY) {
        if (!obj)
            return false;
        int16_t dx = Clamp16(x), dy = Clamp16(y);
        // The object's present position serves as the base for the reachability check. The result
        // is true for any object, even when the point didn't change; on null the outputs are left
        // untouched.
        FindFreeDestinationNear(obj, direction, Trunc(do_obj_getX(obj)), Trunc(do_obj_getY(obj)), dx, dy);
        outX = dx, outY = dy;
        return true;
    };
}

} // namespace km

// Command stepping, route programs, pending route requests and path operations.
#include "objects/commands/CmdProcess.h"

#include "kmgen_lib/NetServices.h"
#include "net/NetMessages.h"
#include "objects/commands/CmdGroups.h"
#include "objects/commands/CmdList.h"
#include "objects/store/ObjectHooks.h"
#include "objects/motion/ObjectPath.h"
#include "objects/store/ObjectStore.h"
#include "objects/record/MovCmdQueue.h"
#include "map/MapLayers.h"
#include "services/GameData.h"
#include "objects/store/ObjectType.h"
#include "objects/commands/Triggers.h"
#include "objects/commands/CmdExecute.h"
#include "objects/store/ObjectRoutines.h"
#include "objects/store/ObjectScratch.h"
#include "objects/events/ObjectTimers.h"
#include "services/Log.h"
#include "kmgen_lib/ObjectList.h"
#include "services/SaveGameHooks.h"
#include "services/SaveGameStream.h"

#include <algorithm>
#include <cmath>

namespace km {

namespace {

// Runs the command lists of objects, turns moves into programs of route requests and walks the
// resulting paths. do_cmd_process spends an object's pending steps by executing the current node,
// testing its wait and advancing. do_move_toDestination passes a new destination to
// do_move_routeTo, which posts its requests through RouteProgram; each queued request raises the
// object's entry in s_pendingRoutes, and the waits for distance and for path completion read that
// entry. Paths are stored with the destination at index 0 and are walked from the highest index
// down, sPathPoints being the number of points still ahead.
int16_t s_pendingRoutes[kMainObjects] = {};

bool IsMainNumber(int16_t nr)
{
    return nr >= 0 && nr < kMainObjects;
}

float Dist(float ax, float ay, float bx, float by)
{
    const float dx = bx - ax;
    const float dy = by - ay;
    return std::sqrt(dx * dx + dy * dy);
}

float PointX(const _OBJECT* obj, int32_t i)
{
    return static_cast<float>(obj->aPathPoints[2 * i]);
}

float PointY(const _OBJECT* obj, int32_t i)
{
    return static_cast<float>(obj->aPathPoints[2 * i + 1]);
}

} // namespace

int16_t GetPendingRouteCount(int16_t objNr)
{
    return IsMainNumber(objNr) ? s_pendingRoutes[objNr] : 0;
}

void AddPendingRouteCount(int16_t objNr, int32_t delta)
{
    if (!IsMainNumber(objNr))
        return;
    // The sum is formed in 32 bits and held within 0 to 32767, so taking away more than is pending
    // ends at 0: a count of 2 with a delta of -5 gives 0.
    const int32_t v = std::clamp<int32_t>(s_pendingRoutes[objNr] + delta, 0, INT16_MAX);
    s_pendingRoutes[objNr] = static_cast<int16_t>(v);
}

void ForgetRouteRequests(_OBJECT* obj)
{
    if (!obj || !IsMainNumber(obj->sObjNr))
        return;
    const SectorGridHooks& sectors = GetObjectHooks().sectors;
    // The hook is called just when something is pending. The count is cleared after it, so the
    // result is 0 whatever the hook does to the count.
    if (s_pendingRoutes[obj->sObjNr] != 0 && sectors.removeRequests)
        sectors.removeRequests(obj);
    s_pendingRoutes[obj->sObjNr] = 0;
}

void ClearPendingRouteCounts()
{
    std::fill(std::begin(s_pendingRoutes), std::end(s_pendingRoutes), int16_t(0));
}

// ---- paths ------------------------------------------------------------------------------------

void do_path_free(_OBJECT* obj, bool message)
{
    if (!obj)
        return;
    ReleasePathArrays(obj);
    // The message goes out when the caller asks for it, this machine is the host and the object
    // carries neither of the two attributes. The arrays are released in either case.
    if (message && ObjIsHost() && !(obj->lAttrs4 & (ATTR4_NO_EVENTS | ATTR4_PROBE))) {
        net_post(NetMsg<NETMSG_FREENAVPOINTS>{.objNr = obj->sObjNr});
    }
}

bool do_path_reserve(_OBJECT* obj, int32_t n)
{
    // The limit comes from the 16-bit point counts. It is tested before the release, so a refused
    // call leaves the old path untouched.
    if (!obj || n < 0 || n > INT16_MAX)
        return false;
    ReleasePathArrays(obj);
    // Reserving zero points is a valid way to drop the path.
    if (n == 0)
        return true;
    // Points are stored as x, y pairs, hence two numbers for each. Both arrays start zeroed.
    obj->aPathPoints = new int16_t[static_cast<size_t>(2 * n)]();
    obj->aPathSegLengths = new float[static_cast<size_t>(n)]();
    obj->sPathPointsStored = static_cast<int16_t>(n);
    obj->sPathPoints = static_cast<int16_t>(n);
    return true;
}

bool do_path_copyPoints(_OBJECT* obj, const int16_t* points, int32_t n)
{
    // do_path_reserve must have been called with the same n; a different count is refused rather
    // than copied in part.
    if (!obj || !points || n <= 0 || n != obj->sPathPointsStored || !obj->aPathPoints)
        return false;
    std::copy(points, points + 2 * n, obj->aPathPoints);
    // Entry i is the length from point i to point i + 1, and the last entry is 0. Points (0,0),
    // (3,4), (3,10) give 5, 6, 0.
    for (int32_t i = 0; i < n; ++i)
        obj->aPathSegLengths[i] =
            i + 1 < n ? Dist(PointX(obj, i), PointY(obj, i), PointX(obj, i + 1), PointY(obj, i + 1)) : 0.0f;
    // All points lie ahead again, so the walk restarts at the last stored point.
    obj->sPathPoints = static_cast<int16_t>(n);
    do_path_nextPoint(obj, false);
    return true;
}

void do_path_advance(_OBJECT* obj, float distance)
{
    if (!obj || !obj->aPathPoints || obj->sPathPoints <= 0)
        return;
    float left = distance;
    // Each pass heads for point sPathPoints - 1 and spends part of the distance. From (0,0) with
    // point 1 at (10,0), point 0 at (10,20) and a distance of 15, the first pass reaches (10,0)
    // with 5 left and the second stops at (10,5).
    while (obj->sPathPoints > 0) {
        const int32_t i = obj->sPathPoints - 1;
        const float d = Dist(obj->fX, obj->fY, PointX(obj, i), PointY(obj, i));
        // When the distance left equals d, the object lands exactly on the point and the arrival
        // code below runs. For a distance of 0 or more, d is above 0 inside this branch, so the
        // division holds.
        if (left < d) {
            obj->fX += (PointX(obj, i) - obj->fX) * left / d;
            obj->fY += (PointY(obj, i) - obj->fY) * left / d;
            return;
        }
        left -= d;
        obj->fX = PointX(obj, i);
        obj->fY = PointY(obj, i);
        // Point 0 is the end of the path: nothing lies ahead any more, the direction is cleared
        // and any distance left over is dropped.
        if (i == 0) {
            obj->sPathPoints = 0;
            obj->vDir[0] = obj->vDir[1] = 0.0f;
            return;
        }
        obj->sPathPoints = static_cast<int16_t>(i);
        do_path_nextPoint(obj, false);
    }
}

float do_path_getRemainingLength(const _OBJECT* obj)
{
    return obj ? do_path_getRemainingLengthFrom(obj, obj->fX, obj->fY, obj->sPathPoints) : 0.0f;
}

// Adds the way from (x, y) to the next point and the segments from there down to point 0. From
// (3,10) with pathPoints 2, point 1 at (3,4) and point 0 at (0,0), that is 6 + 5 = 11.
float do_path_getRemainingLengthFrom(const _OBJECT* obj, float x, float y, int16_t pathPoints)
{
    if (!obj || !obj->aPathPoints || pathPoints <= 0 || pathPoints > obj->sPathPointsStored)
        return 0.0f;
    const int32_t next = pathPoints - 1;
    float length = Dist(x, y, PointX(obj, next), PointY(obj, next));
    // A client measures the segments from the points themselves, so its result does not depend on
    // aPathSegLengths being filled.
    const bool client = ObjIsClient();
    for (int32_t i = 0; i < next; ++i)
        length += client ? Dist(PointX(obj, i), PointY(obj, i), PointX(obj, i + 1), PointY(obj, i + 1))
                         : obj->aPathSegLengths[i];
    return length;
}

// Measures the whole stored path, including the part already walked, rounded to the nearest whole
// number.
int32_t do_path_getStoredLength(const _OBJECT* obj)
{
    if (!obj || !obj->aPathSegLengths)
        return 0;
    float sum = 0.0f;
    for (int32_t i = 0; i < obj->sPathPointsStored; ++i)
        sum += obj->aPathSegLengths[i];
    return static_cast<int32_t>(std::lround(sum));
}

// Distance d counts from point 0, the destination end, back toward the start of the path. Without
// a path both results stay INT_MAX, which callers must test for.
void do_path_getPointAtDistance(const _OBJECT* obj, float d, int32_t& x, int32_t& y)
{
    x = y = INT_MAX;
    if (!obj || !obj->aPathPoints || obj->sPathPointsStored <= 0)
        return;
    x = obj->aPathPoints[0];
    y = obj->aPathPoints[1];
    if (d < 1.0f)
        return;
    float walked = 0.0f;
    for (int32_t i = 0; i + 1 < obj->sPathPointsStored; ++i) {
        const float seg = Dist(PointX(obj, i), PointY(obj, i), PointX(obj, i + 1), PointY(obj, i + 1));
        // The seg test skips doubled points, which would divide by zero. With points (0,0),
        // (10,0), (10,10) and d = 15, the first segment leaves walked at 10, and the second gives
        // t = 0.5 and the point (10,5).
        if (walked + seg >= d && seg > 0.0f) {
            const float t = (d - walked) / seg;
            x = static_cast<int32_t>(PointX(obj, i) + (PointX(obj, i + 1) - PointX(obj, i)) * t);
            y = static_cast<int32_t>(PointY(obj, i) + (PointY(obj, i + 1) - PointY(obj, i)) * t);
            return;
        }
        walked += seg;
    }
    // The path is shorter than d, so its far end is returned.
    const int32_t last = obj->sPathPointsStored - 1;
    x = obj->aPathPoints[2 * last];
    y = obj->aPathPoints[2 * last + 1];
}

// ---- route programs ---------------------------------------------------------------------------

namespace {

constexpr int32_t COL_TURN_RADIUS = 15;
constexpr int32_t COL_STRAIGHTEN = 372;
constexpr int32_t COL_ROUTE_FLAG8 = 194;
constexpr uint16_t kAirborneFlag = 8;
// A full circle has 32 directions, so one step is 11.25 degrees and kMaxArcTurn is a quarter turn.
constexpr int32_t kDirections = 32;
constexpr int32_t kMaxArcTurn = 8;
constexpr int32_t kMaxArcPoints = 4;
constexpr int32_t ATTR3_NO_DESTINATION = 1 << 10;
// The top four option bits. Any one of them makes do_move_routeTo clamp the destination to the
// map.
constexpr int32_t kLeaveMapModes = static_cast<int32_t>(0xF0000000u);

// Posts the object's requests of one program with one time.
class RouteProgram
{
public:
    RouteProgram(_OBJECT* obj, int32_t time) : m_obj(obj), m_time(time) {}

    // The current flags are merged into the opcode. A request that names an object uses
    // queueRequestObjects when that hook is installed, and otherwise the plain queue.
    void post(uint16_t opcode, int32_t p1 = 0, int32_t p2 = 0, _OBJECT* a = nullptr, _OBJECT* b = nullptr)
    {
        const SectorGridHooks& sectors = GetObjectHooks().sectors;
        ObjRouteRequest r;
        r.sObjNr = m_obj->sObjNr;
        r.uid = m_obj->uid;
        r.lTime = m_time;
        r.usOpcode = static_cast<uint16_t>(opcode | flags);
        r.lParam1 = p1;
        r.lParam2 = p2;
        if (a)
            r.hObjA.set(a);
        if (b)
            r.hObjB.set(b);
        const auto& queue = (a || b) && sectors.queueRequestObjects ? sectors.queueRequestObjects : sectors.queueRequest;
        if (!queue)
            return; // no route server: nothing is queued and nothing waits for it
        queue(r);
        // Counted per request, not per program, and after the check for a queue, so an object is
        // not left waiting for requests that were not queued.
        AddPendingRouteCount(m_obj->sObjNr, 1);
    }

    // Applies to requests posted after it changes, so callers can switch bits on for part of a
    // program.
    uint16_t flags = 0;

private:
    _OBJECT* m_obj;
    int32_t m_time;
};

// Rounds the angle to the nearest of the 32 directions, with 0 along +x and 8 along +y. atan2
// gives negative angles too, so (0,-10) first yields -8 and the last line wraps it to 24.
int32_t DirectionOf(float dx, float dy)
{
    const float a = std::atan2(dy, dx);
    int32_t d = static_cast<int32_t>(std::lround(a * static_cast<float>(kDirections) / (2.0f * 3.14159265f)));
    return ((d % kDirections) + kDirections) % kDirections;
}

// Up to four points on the turning circle from the drive direction toward the destination.
void PostTurningArc(RouteProgram& program, const _OBJECT* obj, int32_t driveDir, int32_t x, int32_t y)
{
    const bool moving = obj->fNormalSpeed > 0.001f || obj->fSpeed > 0.001f;
    // The item data holds separate radii for standing (index 0) and moving (index 1). A radius of
    // 0 means the unit needs no arc.
    const int32_t radius = g_ItemDb.getInt(obj->sGroup, COL_TURN_RADIUS, moving ? 1 : 0);
    if (radius == 0)
        return;
    const int32_t goal = DirectionOf(static_cast<float>(x) - obj->fX, static_cast<float>(y) - obj->fY);
    int32_t dir = driveDir;
    for (int32_t i = 0; i < kMaxArcPoints; ++i) {
        // Finds the shorter way round as a signed number: from 2 to 30 is 28 steps, which becomes
        // -4. An exact half turn stays +16.
        int32_t turn = ((goal - dir) % kDirections + kDirections) % kDirections;
        if (turn > kDirections / 2)
            turn -= kDirections;
        // Within one step of the goal direction the main route can take over.
        if (std::abs(turn) <= 1)
            return;
        // Turns by at most a quarter circle per pass. From 0 to a goal of 16, the passes give 8
        // and then 16, and the third pass finds nothing left to turn.
        dir = ((dir + std::clamp(turn, -kMaxArcTurn, kMaxArcTurn)) % kDirections + kDirections) % kDirections;
        const float angle = static_cast<float>(dir) * 2.0f * 3.14159265f / static_cast<float>(kDirections);
        // The straight line across a quarter of a circle is its radius times the square root of 2,
        // so a radius of 100 gives a step of 141.
        const float r = static_cast<float>(radius) * std::sqrt(2.0f);
        program.post(ROUTE_STEPBEGIN);
        if (i == kMaxArcPoints - 1)
            return;
        program.post(ROUTE_SETRELDESTINATION, static_cast<int32_t>(std::cos(angle) * r),
                     static_cast<int32_t>(std::sin(angle) * r));
        program.post(ROUTE_FILLMAP);
        program.post(ROUTE_GETDESTINATION);
        program.post(ROUTE_FINDPATH | 4);
        program.post(ROUTE_BREAK);
    }
}

} // namespace

int32_t RouteRequestLead(const _OBJECT* obj)
{
    // Parties with bNoFow set get half the lead of the others. A null object or an invalid party
    // gets the longer one.
    const bool controlled = obj && IsValidParty(obj->sParty) && g_Parties[obj->sParty].bNoFow;
    return controlled ? 20000 : 40000;
}

bool do_move_toDestination(_OBJECT* obj, int32_t x, int32_t y, int32_t tick, int32_t speed, int32_t options,
                           _OBJECT* related1, _OBJECT* related2)
{
    if (!obj)
        return true;
    // Asking again for the destination already wanted posts nothing and still reports success, so
    // callers can repeat an order cheaply.
    if (x == obj->ptDestinationWanted[0] && y == obj->ptDestinationWanted[1])
        return true;
    obj->ptDestination[0] = obj->ptDestinationWanted[0] = static_cast<int16_t>(x);
    obj->ptDestination[1] = obj->ptDestinationWanted[1] = static_cast<int16_t>(y);
    // Moves the time of the requests forward by the lead: a tick of 100000 becomes 60000 with the
    // longer one.
    if (!(options & MOVE_KEEP_ROUTE_TIME) && obj->lRouteTicketKind != 2)
        tick -= RouteRequestLead(obj);
    // Old requests must go before do_move_routeTo queues the new ones; the other way round, the
    // new route would be removed with them.
    if (options & MOVE_STOP_FIRST) {
        do_obj_setSpeed(obj, 0.0f);
        obj->lAttrs3 |= ATTR3_SPEED_HELD;
        const SectorGridHooks& sectors = GetObjectHooks().sectors;
        if (sectors.removeRequests)
            sectors.removeRequests(obj);
    }
    // speed is handed on as the formation width of the route program.
    return do_move_routeTo(obj, tick, x, y, speed, options, related1, related2);
}

// Posts the whole program in the order in which it is to run: the turning arc, the search for the
// destination, then the copy to the object. It returns true even when no queue is installed, so
// the result does not tell whether a route is coming.
bool do_move_routeTo(_OBJECT* obj, int32_t tick, int32_t x, int32_t y, int32_t formationWidth, int32_t options,
                     _OBJECT* doorA, _OBJECT* doorB)
{
    if (!obj)
        return false;
    const ObjectHooks& hooks = GetObjectHooks();
    RouteProgram program(obj, tick);
    program.post(ROUTE_STEPBEGIN);
    // The group's last position is taken from x and y as given, before the clamping to the map
    // further down.
    if (options & MOVE_SET_GROUP_POS) {
        if (CCmdGroup* g = GetOrCreateCmdGroup(obj, &obj->cmdGroupMembership)) {
            g->lLastX = x;
            g->lLastY = y;
        }
    }
    int32_t driveDir = obj->sDDir;
    // A stopping unit first waits for speed 0 and drops its navigation points. The arc then starts
    // from the direction predicted for the stop, not from the present one.
    if (options & MOVE_STOP_FIRST) {
        program.post(ROUTE_WAITFORSPEED0);
        program.post(ROUTE_CLEARNAVPOINTS);
        driveDir = PredictStopPosition(obj).sDDir;
    } else {
        if (obj->sPathPoints > 0)
            driveDir = PredictStopPosition(obj).sDDir;
        if (hooks.sectors.queueEarlierRequests)
            hooks.sectors.queueEarlierRequests(obj);
    }
    // Every job names its own origin: the server's origin otherwise still holds the end of
    // whichever route it found last, often another unit's, and the route would start there.
    program.post(ROUTE_SETORIGIN_OBJPOS);
    program.post(ROUTE_SETERRORHANDLING, 1, 1);
    program.post(ROUTE_SETFORMATIONWIDTH, formationWidth, 0);
    program.post(ROUTE_CLEAR);
    const bool airborne = hooks.cmds.isAirborne && hooks.cmds.isAirborne(obj);
    // Set after the opening requests, so these go out without the flag and those from the arc
    // onward carry it.
    if ((airborne && !(options & MOVE_KEEP_AIRBORNE_FLAGS)) || g_ItemDb.getInt(obj->sGroup, COL_ROUTE_FLAG8) != 0)
        program.flags = kAirborneFlag;
    PostTurningArc(program, obj, ((driveDir % kDirections) + kDirections) % kDirections, x, y);
    program.post(ROUTE_STRAIGHTENPATH, g_ItemDb.getInt(obj->sGroup, COL_STRAIGHTEN));
    program.post(ROUTE_DELETELASTNPS, 1);
    program.post(ROUTE_STEPBEGIN);
    if (options & kLeaveMapModes) {
        // A cell is 16 units wide, so 100 cells allow 0 to 1599. The inner max keeps the upper
        // bound from falling below 0 when the map has no cells, which std::clamp does not permit.
        const int32_t w = gMapLayers.cellsX * 16;
        const int32_t h = gMapLayers.cellsY * 16;
        x = std::clamp(x, 0, std::max(w - 1, 0));
        y = std::clamp(y, 0, std::max(h - 1, 0));
    }
    program.post(ROUTE_SETDESTINATION, x, y);
    if (options & MOVE_TO_RALLY_POINT)
        program.post(ROUTE_SETSECONDARYDEST, obj->sRallyX, obj->sRallyY);
    // The two extra bits belong to ROUTE_PREPAREMAPS alone; base restores the flags before the
    // search is posted.
    const uint16_t base = program.flags;
    if (options & 0x10)
        program.flags |= 0x100;
    if (options & (0x40 | 0x800))
        program.flags |= 0x400;
    program.post(ROUTE_PREPAREMAPS, 0, 0, doorA, doorB);
    program.flags = base;
    program.post(ROUTE_BREAK);
    program.post(ROUTE_FILLMAP);
    program.post(ROUTE_GETDESTINATION, options & 0x200);
    program.post(ROUTE_FINDPATH | 4);
    program.post(ROUTE_STRAIGHTENPATH, g_ItemDb.getInt(obj->sGroup, COL_STRAIGHTEN));
    // Runs before the copy is posted, so ROUTE_COPYPATH and the last break are queued after this
    // call.
    if (!(options & MOVE_NOT_AT_ONCE) && hooks.sectors.immediateMode && hooks.sectors.immediateMode() &&
        hooks.sectors.queueAtOnce)
        hooks.sectors.queueAtOnce(obj);
    program.post(ROUTE_COPYPATH | 2);
    program.post(ROUTE_BREAK);
    return true;
}

// ---- the command step -------------------------------------------------------------------------

namespace {

constexpr int32_t COL_PARTNER_JOINER = 105;
constexpr int32_t COL_LEADER = 102;
constexpr uint32_t CMDGROUP_PARTNER_WANTED = 1u << 11;
constexpr uint32_t CMDGROUP_PARTNER_READY = 1u << 10;
// Both bits are set together when a search ends without a partner.
constexpr uint32_t CMDGROUP_NO_PARTNER = (1u << 30) | (1u << 31);
constexpr int32_t ATTR3_SWITCH_WANTED = 1 << 11;
constexpr int32_t ATTR3_AI_MODE = 0x1C;
constexpr int32_t kPartnerRadius = 256;

bool Settled(const _OBJECT* o)
{
    return o->fSpeed <= 0.0f && o->fNormalSpeed <= 0.0f && o->sPathPoints == 0;
}

// Step 2: a group that wants a partner looks for one once it has settled; true when it did.
bool SearchPartner(_OBJECT* obj)
{
    CCmdGroup* group = obj->cmdGroupMembership.pCmdGroup;
    // The first member searches on behalf of the whole group; for the others the step goes on as
    // usual.
    if (!group || !(group->lAttrs & CMDGROUP_PARTNER_WANTED) || GetCmdGroupMember(obj, 0) != obj)
        return false;
    bool settled = true;
    ForEachCmdMember(obj, [&](_OBJECT* m) { settled = settled && Settled(m); });
    // The wanted bit stays set while anyone still moves, so a later call tries again.
    if (!settled)
        return false;
    const ObjectCmdHooks& hooks = GetObjectHooks().cmds;
    if (hooks.do_group_assignSlots)
        hooks.do_group_assignSlots(obj);
    _OBJECT* partner = nullptr;
    if (hooks.CollectPartyObjectsInRadius && hooks.do_obj_getRelation) {
        if (CObjectList* found = GetNextFreeObjectPtrs()) {
            // The list is locked while it is in use and must reach UnlockObjectPtrs below, so do
            // not leave this block early.
            LockAndClearObjectPtrs(__LINE__, found, __FILE__);
            hooks.CollectPartyObjectsInRadius(found, obj->sParty, static_cast<int32_t>(obj->fX),
                                              static_cast<int32_t>(obj->fY), kPartnerRadius);
            for (CObjectList::Node* n = found->first(); n && !partner; n = n->pNext) {
                _OBJECT* o = static_cast<_OBJECT*>(n->pObj);
                const int32_t relation = hooks.do_obj_getRelation(obj, o);
                const CCmdGroup* other = o->cmdGroupMembership.pCmdGroup;
                // A candidate needs a group that is already marked ready, and the first match ends
                // the loop.
                if (relation != -1 && relation != -2 && relation != 2 && other &&
                    (other->lAttrs & CMDGROUP_PARTNER_READY))
                    partner = o;
            }
            UnlockObjectPtrs(found);
        }
    }
    // Finding a partner and joining it are separate: a type that is no joiner, or is a leader,
    // stays as it is but still counts as having found one.
    if (partner && g_ItemDb.getInt(obj->sGroup, COL_PARTNER_JOINER) != 0 &&
        g_ItemDb.getInt(obj->sGroup, COL_LEADER) == 0 && hooks.GroupWithObject)
        hooks.GroupWithObject(obj, partner);
    // The group is fetched again because the joining hook may have changed the membership.
    // Clearing the wanted bit makes this a single search per request.
    if (CCmdGroup* g = obj->cmdGroupMembership.pCmdGroup) {
        g->lAttrs = (g->lAttrs | CMDGROUP_PARTNER_READY) & ~CMDGROUP_PARTNER_WANTED;
        if (!partner)
            g->lAttrs |= CMDGROUP_NO_PARTNER;
    }
    return true;
}

// do_cmd_process does not charge a step for these kinds.
bool IsJumpOnState(int16_t kind)
{
    return kind == GROUPCMD_JMP_ONSTATE || kind == GROUPCMD_JMP_ONSTATE_MAINCMD ||
           kind == GROUPCMD_JMP_ONSTATE_LABEL || kind == GROUPCMD_ALL_JMP_ONSTATE;
}

// The wait of the current node; true when it is over.
bool WaitIsOver(_OBJECT* obj, CCmdNode* node)
{
    CCmdGroupMembership& m = obj->cmdGroupMembership;
    const ObjectCmdHooks& hooks = GetObjectHooks().cmds;
    switch (node->sCmd) {
    case GROUPCMD_WAITFORPARTYLOCK:
        return !hooks.partyLockFlag || hooks.partyLockFlag(node->sParamA) == 1;
    case GROUPCMD_UNLOAD:
        if (obj->sPathPoints == 0 && do_col_getCount(0, obj) == 0)
            return true;
        // The request is repeated at each check until the unit stands and nothing is left in its
        // collection.
        do_obj_callRequest(obj, nullptr, 21, 0);
        return false;
    case GROUPCMD_SWITCHALTMODE:
        return !(obj->lAttrs3 & (ATTR3_SWITCH_WANTED | ATTR3_AI_MODE));
    case GROUPCMD_WAITFOROTHERS: {
        int32_t arrived = 0;
        // Members share the node, so comparing pointers shows who has arrived. In a group of
        // three, the first two keep waiting and the check that counts 3 releases everyone.
        ForEachCmdMember(obj, [&](_OBJECT* o) { arrived += o->cmdGroupMembership.pCurrentCmd == node ? 1 : 0; });
        if (arrived != GetCmdGroupSize(obj))
            return false;
        ForEachCmdMember(obj, [&](_OBJECT* o) {
            if (o != obj)
                o->lCmdFlags = (o->lCmdFlags | CMDFLAG_ADVANCE) & ~CMDFLAG_EXECUTE;
        });
        return true;
    }
    case GROUPCMD_WAITFORTRIGGER: {
        // A trigger that does not exist ends the wait with state -1, so the list cannot hang on
        // it. A fired one gives state 0 and uses up one count.
        if (!gTriggers.find(node->sParamA)) {
            m.sCmdState = -1;
            return true;
        }
        if (!gTriggers.isFired(node->sParamA))
            return false;
        gTriggers.addToCount(node->sParamA, -1);
        node->sParamB = 1; // its waiter is given back: freeing the list must not give it again
        m.sCmdState = 0;
        return true;
    }
    case GROUPCMD_GROUPTO: {
        _OBJECT* other = node->hCmdTarget.getAliveObject();
        // With no living partner, or with itself as partner, there is nothing to join and the list
        // goes on.
        if (!other || other == obj)
            return true;
        // Grouping is held back until neither unit is changing its mode and both have the same
        // operating mode.
        const CCmdNode* active = GetActiveCommand(other);
        if ((obj->lAttrs3 & ATTR3_AI_MODE) || (other->lAttrs3 & ATTR3_AI_MODE) ||
            obj->sOperatingMode != other->sOperatingMode || (active && active->sCmd == GROUPCMD_SWITCHALTMODE))
            return false;
        AppendCmdGroup(obj, other, false, false, false);
        return true;
    }
    case GROUPCMD_SETFORMATION: {
        if (CCmdGroup* g = GetOrCreateCmdGroup(obj, &m)) {
            // A parameter that is not given keeps the group's present value. The message carries
            // both values, changed or not.
            if (node->sParamA != kCmdParamNone)
                g->lFormation = node->sParamA;
            if (node->sParamB != kCmdParamNone)
                g->lDirection = node->sParamB;
            if (ObjIsHost()) {
                net_post(NetMsg<NETMSG_SETFORMATIONDATA>{
                    .objNr = obj->sHostObjNr,
                    .direction = static_cast<int16_t>(g->lDirection),
                    .formation = static_cast<int16_t>(g->lFormation)});
            }
        }
        return true;
    }
    case GROUPCMD_ENDCOMMANDS: {
        obj->lCmdFlags |= CMDFLAG_COMPLETED;
        CCmdList* list = m.pCmdList;
        // The list goes back to its first node. Unless that is already a NOP, a NOP at the
        // object's present position is added and committed.
        m.pCurrentCmd = list->pFirst;
        if (list->pFirst && list->pFirst->sCmd != GROUPCMD_NOP) {
            CCmdNode* pos = CGroupCmdUtils::addPosCmd(GROUPCMD_NOP, static_cast<int32_t>(obj->fX),
                                                      static_cast<int32_t>(obj->fY), obj, CMDNODE_MAIN | CMDNODE_POSITION);
            pos->lDestX = pos->lParamX;
            pos->lDestY = pos->lParamY;
            CGroupCmdUtils::commitCmd(obj);
            // Set once more so that the bit holds whatever the commit did to the flags.
            obj->lCmdFlags |= CMDFLAG_COMPLETED;
        }
        return true;
    }
    case GROUPCMD_WAITFORDISTANCE:
        if (obj->lAttrs3 & ATTR3_NO_DESTINATION) {
            m.sCmdState = -1;
            return true;
        }
        // While a route is still requested, the remaining length may belong to the old path, so
        // the wait goes on. A length equal to sParamA is near enough.
        if (GetPendingRouteCount(obj->sObjNr) != 0 || do_path_getRemainingLength(obj) > node->sParamA)
            return false;
        m.sCmdState = 0;
        return true;
    case GROUPCMD_WAITFORPATHCOMPLETE:
        return GetPendingRouteCount(obj->sObjNr) == 0;
    case GROUPCMD_ISINRANGE: {
        const _OBJECT* t = node->hCmdTarget.getAliveObject();
        // This is a test rather than a wait: it ends at once and leaves 1 or 0 in sCmdState for
        // later nodes. A dead target counts as out of range.
        m.sCmdState = t && std::hypot(t->fX - obj->fX, t->fY - obj->fY) < static_cast<float>(node->sParamA) ? 1 : 0;
        return true;
    }
    case GROUPCMD_ATTACK:
        // State 0 means that the target is gone, state 1 that the unit is aimed at another object
        // than its target. While both agree, the attack goes on.
        if (!obj->hTarget.isSet() || !obj->hTarget.getObject()) {
            m.sCmdState = 0;
            return true;
        }
        if (obj->hTarget.sObjNr != obj->hAimedOn.sObjNr) {
            m.sCmdState = 1;
            return true;
        }
        return false;
    // Kinds without a case do not end by themselves; a lasting node of such a kind stays until a
    // flag set elsewhere moves the object on.
    default:
        return false;
    }
}

} // namespace

void do_cmd_process(_OBJECT* obj)
{
    if (!obj)
        return;
    // The steps are taken and cleared first, so steps added while the commands run are kept for
    // the next call.
    const int32_t steps = obj->sPendingCmdSteps;
    obj->sPendingCmdSteps = 0;
    if (steps == 0)
        return;
    // A partner search uses up the whole call, including its steps.
    if (SearchPartner(obj))
        return;
    CCmdGroupMembership& m = obj->cmdGroupMembership;
    int32_t stepped = 0;
    int32_t ran = 0;
    CCmdNode* before = nullptr;
    // Repeats until the steps are spent or a pass leaves the current node in place, which is how a
    // wait ends the call.
    do {
        if (!m.pCmdList)
            return;
        // Conditional jumps cost no step, so a ring of them would otherwise run forever.
        if (++ran > kMaxCmdNodesPerCall) {
            log_printf("[W] object %d (uid %u): command list jumps without end; stopped after %d nodes\n",
                       static_cast<int>(obj->sObjNr), obj->uid, kMaxCmdNodesPerCall);
            return;
        }
        if (!m.pCurrentCmd) {
            m.pCurrentCmd = m.pCmdList->pFirst;
            obj->lCmdFlags |= CMDFLAG_EXECUTE;
            if (!m.pCurrentCmd)
                return;
        }
        before = m.pCurrentCmd;
        CCmdNode* node = m.pCurrentCmd;
        // An aborted or finished node is passed over without being executed, and the abort bit is
        // used up by this one node.
        if ((obj->lCmdFlags & CMDFLAG_ABORT) || (node->lCmdFlags & CMDNODE_DONE))
            obj->lCmdFlags = (obj->lCmdFlags & ~(CMDFLAG_EXECUTE | CMDFLAG_ABORT)) | CMDFLAG_ADVANCE;
        if (obj->lCmdFlags & CMDFLAG_EXECUTE) {
            const bool jumped = ExecuteCommand(obj, node);
            // A command can remove the list it stands in, and node must not be touched after that.
            if (!m.pCmdList)
                return;
            obj->lCmdFlags &= ~CMDFLAG_EXECUTE;
            // A one-shot node is marked done, so a later jump back to it skips it. Its jump result
            // is ignored.
            if (node->lCmdFlags & CMDNODE_ONESHOT) {
                node->lCmdFlags |= CMDNODE_DONE;
                obj->lCmdFlags |= CMDFLAG_ADVANCE;
            } else {
                if (!(node->lCmdFlags & CMDNODE_LASTING))
                    obj->lCmdFlags |= CMDFLAG_ADVANCE;
                // After a jump the current node is already the right one. Advancing would skip it,
                // so it is marked for execution instead.
                if (jumped)
                    obj->lCmdFlags = (obj->lCmdFlags & ~CMDFLAG_ADVANCE) | CMDFLAG_EXECUTE;
            }
        }
        // The wait is tested in the same pass that executed the node, so a lasting command that is
        // already fulfilled does not hold the object up.
        if (!(obj->lCmdFlags & (CMDFLAG_ADVANCE | CMDFLAG_EXECUTE)) && m.pCurrentCmd &&
            WaitIsOver(obj, m.pCurrentCmd))
            obj->lCmdFlags |= CMDFLAG_ADVANCE;
        if (!m.pCmdList)
            return;
        if (obj->lCmdFlags & CMDFLAG_ADVANCE) {
            AdvanceCommand(obj);
            // The node reached by advancing has not run yet, so it is marked for execution in the
            // next pass or the next call.
            obj->lCmdFlags = (obj->lCmdFlags & ~CMDFLAG_ADVANCE) | CMDFLAG_EXECUTE;
        }
        // With 2 steps, a conditional jump followed by two plain nodes is passed in one call,
        // because the jump is free.
        if (!IsJumpOnState(node->sCmd))
            ++stepped;
    } while (m.pCurrentCmd != before && stepped < steps);
}

// ---- set-up -----------------------------------------------------------------------------------

void InstallCommandRoutines()
{
    // Counts and triggers are cleared first, so nothing from an earlier game carries over.
    ClearPendingRouteCounts();
    ClearTriggersAndSubMissions();
    SaveGameHooks& save = GetSaveGameHooks();
    save.triggers.write = [](SaveWriter& out) { gTriggers.write(out); };
    save.triggers.read = [](SaveReader& in) { return gTriggers.read(in, true); };
    // check and read share one reader and differ in its second argument, so a change to the stored
    // form has to be made in one place.
    save.triggers.check = [](SaveReader& in) { return gTriggers.read(in, false); };
    save.subMissions.write = [](SaveWriter& out) { gSubMissions.write(out); };
    save.subMissions.read = [](SaveReader& in) { return gSubMissions.read(in, true); };
    save.subMissions.check = [](SaveReader& in) { return gSubMissions.read(in, false); };
}

} // namespace km

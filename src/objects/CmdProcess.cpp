// Command stepping, route programs, pending route requests and path operations.
#include "objects/CmdProcess.h"

#include "kmgen_lib/NetServices.h"
#include "objects/CmdGroups.h"
#include "objects/CmdList.h"
#include "objects/ObjectHooks.h"
#include "objects/ObjectPath.h"
#include "objects/ObjectStore.h"
#include "objects/Triggers.h"
#include "objects/WorldTick.h"
#include "services/SaveGameHooks.h"
#include "services/SaveGameStream.h"

#include <algorithm>
#include <cmath>

namespace km {

namespace {

// Counts the pending route requests of each main object and handles the points an object travels
// along. A path is reserved, filled by do_path_copyPoints and then consumed by do_path_advance.
// Points are stored backwards: index 0 is the destination, and sPathPoints counts those still
// ahead, so the next one is at sPathPoints - 1. sPathPointsStored keeps the full size for the
// queries over the whole path. InstallCommandRoutines connects the counts, the freeing of command
// lists and the saving of triggers to the other subsystems.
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

// Numbers outside the main range have no counter and read as 0.
int16_t GetPendingRouteCount(int16_t objNr)
{
    return IsMainNumber(objNr) ? s_pendingRoutes[objNr] : 0;
}

void AddPendingRouteCount(int16_t objNr, int32_t delta)
{
    if (!IsMainNumber(objNr))
        return;
    // Held within 0 to 32767: a count of 1 with delta -3 becomes 0, so a surplus decrement cannot
    // cancel a later request.
    const int32_t v = std::clamp<int32_t>(s_pendingRoutes[objNr] + delta, 0, INT16_MAX);
    s_pendingRoutes[objNr] = static_cast<int16_t>(v);
}

void ForgetRouteRequests(_OBJECT* obj)
{
    if (!obj || !IsMainNumber(obj->sObjNr))
        return;
    const SectorGridHooks& sectors = GetObjectHooks().sectors;
    // The grid is asked to remove requests only while some are counted; the counter is reset even
    // when no hook is installed.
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
    // Only the host reports the release, and not for objects marked ATTR4_NO_EVENTS or
    // ATTR4_PROBE.
    if (message && ObjIsHost() && !(obj->lAttrs4 & (ATTR4_NO_EVENTS | ATTR4_PROBE))) {
        net_writeShort(NETMSG_FREENAVPOINTS);
        net_writeShort(obj->sObjNr);
    }
}

bool do_path_reserve(_OBJECT* obj, int32_t n)
{
    // The counts are 16-bit, hence the upper limit. A bad n is refused before the old path is
    // released, so that path survives; n of 0 succeeds and leaves none.
    if (!obj || n < 0 || n > INT16_MAX)
        return false;
    ReleasePathArrays(obj);
    if (n == 0)
        return true;
    obj->aPathPoints = new int16_t[static_cast<size_t>(2 * n)]();
    obj->aPathSegLengths = new float[static_cast<size_t>(n)]();
    obj->sPathPointsStored = static_cast<int16_t>(n);
    obj->sPathPoints = static_cast<int16_t>(n);
    return true;
}

// Needs a do_path_reserve with the same n first; any other count is refused and nothing is
// written.
bool do_path_copyPoints(_OBJECT* obj, const int16_t* points, int32_t n)
{
    if (!obj || !points || n <= 0 || n != obj->sPathPointsStored || !obj->aPathPoints)
        return false;
    std::copy(points, points + 2 * n, obj->aPathPoints);
    // Entry i is the distance from point i to point i + 1, and the last is 0: (0,0), (3,4), (3,10)
    // give 5, 6, 0.
    for (int32_t i = 0; i < n; ++i)
        obj->aPathSegLengths[i] =
            i + 1 < n ? Dist(PointX(obj, i), PointY(obj, i), PointX(obj, i + 1), PointY(obj, i + 1)) : 0.0f;
    obj->sPathPoints = static_cast<int16_t>(n);
    do_path_nextPoint(obj, false);
    return true;
}

// Moves the object along its path and carries unused distance past a reached point. With the next
// point 3 away and a distance of 5, it lands on the point and goes 2 further toward the following
// one.
void do_path_advance(_OBJECT* obj, float distance)
{
    if (!obj || !obj->aPathPoints || obj->sPathPoints <= 0)
        return;
    float left = distance;
    while (obj->sPathPoints > 0) {
        const int32_t i = obj->sPathPoints - 1;
        const float d = Dist(obj->fX, obj->fY, PointX(obj, i), PointY(obj, i));
        // For a distance of 0 or more, left < d also means d is above 0, so the divisions below
        // are defined.
        if (left < d) {
            obj->fX += (PointX(obj, i) - obj->fX) * left / d;
            obj->fY += (PointY(obj, i) - obj->fY) * left / d;
            return;
        }
        left -= d;
        obj->fX = PointX(obj, i);
        obj->fY = PointY(obj, i);
        // Destination reached: any distance left is dropped and the direction cleared, while the
        // arrays stay until they are released.
        if (i == 0) {
            obj->sPathPoints = 0;
            obj->vDir[0] = obj->vDir[1] = 0.0f;
            return;
        }
        obj->sPathPoints = static_cast<int16_t>(i);
        do_path_nextPoint(obj, false);
    }
}

// Distance to the next point plus the segments from there to point 0. With three points left, next
// is 2 and segments 0 and 1 are added. A client measures these from the points instead of reading
// aPathSegLengths.
float do_path_getRemainingLength(const _OBJECT* obj)
{
    if (!obj || !obj->aPathPoints || obj->sPathPoints <= 0)
        return 0.0f;
    const int32_t next = obj->sPathPoints - 1;
    float length = Dist(obj->fX, obj->fY, PointX(obj, next), PointY(obj, next));
    const bool client = ObjIsClient();
    for (int32_t i = 0; i < next; ++i)
        length += client ? Dist(PointX(obj, i), PointY(obj, i), PointX(obj, i + 1), PointY(obj, i + 1))
                         : obj->aPathSegLengths[i];
    return length;
}

// Length of the whole stored path, however much of it is already travelled, rounded to the nearest
// integer.
int32_t do_path_getStoredLength(const _OBJECT* obj)
{
    if (!obj || !obj->aPathSegLengths)
        return 0;
    float sum = 0.0f;
    for (int32_t i = 0; i < obj->sPathPointsStored; ++i)
        sum += obj->aPathSegLengths[i];
    return static_cast<int32_t>(std::lround(sum));
}

// Measures d from the destination back toward the start. INT_MAX in both outputs means there is no
// path, d below 1 gives the destination, and d beyond the path gives the last stored point.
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
        // A zero-length segment is passed over, since it would divide by zero. For (0,0) and
        // (10,0) with d 4, t is 0.4 and the result (4,0).
        if (walked + seg >= d && seg > 0.0f) {
            const float t = (d - walked) / seg;
            x = static_cast<int32_t>(PointX(obj, i) + (PointX(obj, i + 1) - PointX(obj, i)) * t);
            y = static_cast<int32_t>(PointY(obj, i) + (PointY(obj, i + 1) - PointY(obj, i)) * t);
            return;
        }
        walked += seg;
    }
    const int32_t last = obj->sPathPointsStored - 1;
    x = obj->aPathPoints[2 * last];
    y = obj->aPathPoints[2 * last + 1];
}

// ---- set-up -----------------------------------------------------------------------------------

void InstallCommandRoutines()
{
    // Also resets the state: route counts, triggers and sub-missions are cleared, so a call during
    // a running game would lose them.
    GetObjectHooks().later.FreeCmdList = FreeCmdList;
    GetWorldTickServices().pendingRoutes = [](const _OBJECT* obj) {
        return obj ? static_cast<int32_t>(GetPendingRouteCount(obj->sObjNr)) : 0;
    };
    ClearPendingRouteCounts();
    ClearTriggersAndSubMissions();
    SaveGameHooks& save = GetSaveGameHooks();
    save.triggers.write = [](SaveWriter& out) { gTriggers.write(out); };
    // read and check use the same reading routine and differ only in its flag, so both follow one
    // stream layout.
    save.triggers.read = [](SaveReader& in) { return gTriggers.read(in, true); };
    save.triggers.check = [](SaveReader& in) { return gTriggers.read(in, false); };
    save.subMissions.write = [](SaveWriter& out) { gSubMissions.write(out); };
    save.subMissions.read = [](SaveReader& in) { return gSubMissions.read(in, true); };
    save.subMissions.check = [](SaveReader& in) { return gSubMissions.read(in, false); };
}

} // namespace km

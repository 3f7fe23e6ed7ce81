// Cutting paths short: dropping path points, stopping on the spot and stopping a group.
#include "objects/commands/PathStop.h"

#include "kmgen_lib/NetServices.h"
#include "kmgen_lib/ObjectList.h"
#include "net/NetMessages.h"
#include "objects/commands/CmdProcess.h"
#include "objects/motion/ObjectPath.h"
#include "objects/record/MovCmdQueue.h"
#include "objects/record/Object.h"
#include "objects/store/ObjectStore.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace km {

namespace {

template <typename T>
void DropFront(T* values, int32_t stored, int32_t n, int32_t perPoint)
{
    if (values)
        std::memmove(values, values + n * perPoint, sizeof(T) * static_cast<size_t>((stored - n) * perPoint));
}

float PointDistance(const int16_t* points, int32_t a, int32_t b)
{
    return std::hypot(static_cast<float>(points[2 * a] - points[2 * b]),
                      static_cast<float>(points[2 * a + 1] - points[2 * b + 1]));
}

// Puts the point in front of the stored ones as the new final point.
void PrependFinalPoint(_OBJECT* obj, int16_t x, int16_t y)
{
    const int32_t stored = obj->aPathPoints ? obj->sPathPointsStored : 0;
    const int32_t total = stored + 1;
    auto* points = new int16_t[static_cast<size_t>(2 * total)];
    auto* lengths = new float[static_cast<size_t>(total)]();
    int16_t* flags = obj->aPathSegFlags ? new int16_t[static_cast<size_t>(total)]() : nullptr;
    points[0] = x;
    points[1] = y;
    if (stored > 0)
        std::copy(obj->aPathPoints, obj->aPathPoints + 2 * stored, points + 2);
    for (int32_t i = 0; i < stored; ++i) {
        lengths[i + 1] = obj->aPathSegLengths ? obj->aPathSegLengths[i] : 0.0f;
        if (flags)
            flags[i + 1] = obj->aPathSegFlags[i];
    }
    // A segment length runs from a point to the one before it on the way (the next index up).
    lengths[0] = total > 1 ? PointDistance(points, 0, 1) : 0.0f;
    const int16_t left = static_cast<int16_t>(std::clamp<int32_t>(obj->sPathPoints, 0, stored) + 1);
    ReleasePathArrays(obj);
    obj->aPathPoints = points;
    obj->aPathSegLengths = lengths;
    obj->aPathSegFlags = flags;
    obj->sPathPointsStored = static_cast<int16_t>(total);
    obj->sPathPoints = left;
}

} // namespace

void do_path_drop(_OBJECT* obj, int32_t n)
{
    if (!obj || !obj->aPathPoints || n <= 0)
        return;
    const int32_t stored = obj->sPathPointsStored;
    n = std::min(n, stored);
    DropFront(obj->aPathPoints, stored, n, 2);
    if (!ObjIsClient())
        DropFront(obj->aPathSegLengths, stored, n, 1);
    DropFront(obj->aPathSegFlags, stored, n, 1);
    obj->sPathPointsStored = static_cast<int16_t>(stored - n);
    obj->sPathPoints = static_cast<int16_t>(std::max<int32_t>(obj->sPathPoints - n, 0));
}

int32_t do_obj_stopOnSpot(_OBJECT* obj, int32_t steps)
{
    if (!obj || !obj->aPathPoints || obj->sPathPoints <= 0)
        return 0;
    const PredictedPos stop = PredictPosition(obj, std::max(steps, 0));
    if (ObjIsClient())
        return 0;
    // The points still ahead at the stop lie beyond it: they go, the stop point ends the path.
    const int32_t dropped = std::clamp<int32_t>(stop.sPathPoints, 0, obj->sPathPoints);
    if (dropped == 0)
        return 0; // the path ends before the object could stop: it stops at its end anyway
    const int16_t x = static_cast<int16_t>(stop.x);
    const int16_t y = static_cast<int16_t>(stop.y);
    do_path_drop(obj, dropped);
    PrependFinalPoint(obj, x, y);
    do_path_nextPoint(obj, false);
    if (ObjIsHost()) {
        net_post(NetMsg<NETMSG_CUTPATH>{
            .objNr = obj->sObjNr,
            .dropped = static_cast<int16_t>(dropped),
            .x = x,
            .y = y});
    }
    return dropped;
}

void do_group_stop(_OBJECT* obj, bool keepSpeed, bool all, int32_t steps)
{
    if (!obj)
        return;
    std::vector<_OBJECT*> members;
    CObjectList* list = obj->cmdGroupMembership.pCmdGroupList;
    if (all && list) {
        for (CObjectList::Node* n = list->first(); n; n = n->pNext)
            members.push_back(static_cast<_OBJECT*>(n->pObj));
    } else {
        members.push_back(obj);
    }
    for (_OBJECT* m : members) {
        if (!m || m->bDead)
            continue;
        if (!keepSpeed && !(m->lCmdFlags & CMDFLAG_KEEP_SPEED) && m->fSpeed > 0.0f) {
            do_obj_setSpeed(m, 0.0f);
            m->lAttrs3 |= ATTR3_SPEED_HELD;
            if (ObjIsHost()) {
                net_post(NetMsg<NETMSG_STOPMOVING>{.objNr = m->sObjNr});
            }
        }
        do_obj_stopOnSpot(m, steps);
        ForgetRouteRequests(m);
    }
}

} // namespace km

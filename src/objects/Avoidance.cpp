// Braking before collisions: the half-second neighbour pass of a moving unit and the motion
// prediction it rests on.
#include "objects/Avoidance.h"

#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/geometry.h"
#include "objects/CmdProcess.h"
#include "objects/MovCmdQueue.h"
#include "objects/ObjectPath.h"
#include "objects/ObjectScratch.h"
#include "objects/ObjectStore.h"
#include "objects/StateSync.h"
#include "services/GameClock.h"

#include <cmath>
#include <cstdlib>

namespace km {

// Slows a unit when its predicted motion would bring it too close to a neighbour.
// do_obj_avoidCollisions gathers frame time and, once a period is full, has the neighbours
// collected into a borrowed list for Pass. Pass filters them with IsCandidate, runs both motions
// ahead in PredictObjectCollision and skips those that WaitsAnyway reports. Whatever remains sets
// a speed limit through BrakeFor. The braking flag and blocker number stored there are read again
// in later passes of other units, so that two units do not wait for each other.
int64_t gAvoidPredictions = 0;

namespace {

AvoidanceHooks g_hooks;

constexpr int32_t kRouteStepMs = 100;
// Start value of the search for the lowest speed; a neighbour whose half speed lies below it
// replaces it.
constexpr float kNoCandidate = 10000.0f;
constexpr float kHeightTolerance = 10.0f;

int32_t TypeInt(const _OBJECT* obj, int16_t column)
{
    return GetObjectTypeInt(obj, column);
}

// Position with its offset, cut toward zero to whole units; the radius query and the distance test
// both use it.
int32_t TruncX(const _OBJECT* obj)
{
    return static_cast<int32_t>(obj->fX + static_cast<float>(obj->sOffsetX));
}

int32_t TruncY(const _OBJECT* obj)
{
    return static_cast<int32_t>(obj->fY + static_cast<float>(obj->sOffsetY));
}

// Queues one step's route and turning steps on a motion record, counted from the game tick t.
void QueuePredictionStep(const ObjMotion& m, CMovCmdQueue& queue, int32_t t, int32_t length)
{
    CMovCmdQueue::insertRepeated(t, kRouteStepMs, length, queue, MOVCMD_ROUTESTEP);
    if (m.sDriveTurnTime > 0)
        CMovCmdQueue::insertRepeated(t, m.sDriveTurnTime, length, queue, MOVCMD_CHANGEDRIVEDIRECTION);
}

// Whether o may hold the object back at all (sub-steps 1 to 5); zeroCandidate is set when the
// object is the slower of the two.
bool IsCandidate(const _OBJECT* obj, const _OBJECT* o, bool& slower)
{
    slower = false;
    if (o == obj)
        return false;
    if ((obj->lCmdFlags & CMDFLAG_IGNORE_SAME_KIND) && (o->lCmdFlags & CMDFLAG_IGNORE_SAME_KIND))
        return false;
    // Heights 10 or more apart rule the neighbour out: 25 and 34 go on, 25 and 35 do not.
    if (!(std::fabs(obj->fHeight - o->fHeight) < kHeightTolerance))
        return false;
    const double dx = TruncX(o) - TruncX(obj), dy = TruncY(o) - TruncY(obj);
    const double reach = TypeInt(o, COL_NEIGHBOUR_RADIUS) + TypeInt(obj, COL_NEIGHBOUR_RADIUS);
    if (std::sqrt(dx * dx + dy * dy) > reach)
        return false;
    // The faster of two units does not brake for the slower, so with unequal top speeds at most
    // one of the pair gives way.
    if (obj->sTopSpeed > o->sTopSpeed)
        return false;
    if (obj->sTopSpeed < o->sTopSpeed) {
        slower = true;
        return true;
    }
    // Equal top speeds leave the choice to direction, counted in 32 steps of 11.25 degrees. A
    // neighbour 8 or more steps (90 degrees) off sDDir does not hold the object back.
    const int16_t toOther = VectorToDir32(static_cast<float>(dx), static_cast<float>(dy));
    const int16_t ahead = GetDir32Distance(toOther, obj->sDDir);
    if (ahead >= 8)
        return false;
    const int16_t toUs = VectorToDir32(static_cast<float>(-dx), static_cast<float>(-dy));
    // Each lies within 4 steps (45 degrees) of the other's direction, so they meet head-on. The
    // test reads the same from both sides, and neither brakes.
    if (ahead <= 4 && GetDir32Distance(toUs, o->sDDir) <= 4)
        return false;
    return true;
}

// Sub-step 7: o brakes for us already, stands idle or is about to arrive.
bool WaitsAnyway(const _OBJECT* obj, const _OBJECT* o)
{
    // Without this test two units could each brake for the other.
    if ((o->lAttrs3 & ATTR3_BRAKING_FOR_OTHER) && o->sBlockingObjNr == obj->sObjNr)
        return true;
    return (o->lFlags & FLAG_IDLE) != 0 || do_path_isNearFirstPoint(o);
}

void BrakeFor(_OBJECT* obj, float candidate, int16_t blocker)
{
    float speed = candidate;
    const float upper = GetObjectTypeFloat(obj, COL_AVOID_MAX_SPEED);
    if (speed > upper)
        speed = upper;
    // The lower bound comes last and so wins over the type's maximum; it also lifts the candidate
    // 0 of a slower object to kAvoidMinSpeed.
    if (speed <= kAvoidMinSpeed)
        speed = kAvoidMinSpeed;
    obj->lAttrs3 |= ATTR3_BRAKING_FOR_OTHER;
    obj->fSpeedLimitAvoid = speed;
    do_obj_setSpeed(obj, speed);
    obj->sBlockingObjNr = blocker;
}

void Pass(_OBJECT* obj, CObjectList* list)
{
    // The flag is decided anew in each pass; it stays clear unless BrakeFor sets it below.
    obj->lAttrs3 &= ~ATTR3_BRAKING_FOR_OTHER;
    float candidate = kNoCandidate;
    bool found = false;
    int16_t blocker = -1;
    for (CObjectList::Node* n = list->first(); n; n = n->pNext) {
        const auto* o = static_cast<const _OBJECT*>(n->pObj);
        bool slower = false;
        if (!IsCandidate(obj, o, slower))
            continue;
        if (slower)
            candidate = 0.0f;
        if (!PredictObjectCollision(obj, o, kAvoidSpanMs, kAvoidPassMs))
            continue;
        if (WaitsAnyway(obj, o))
            continue;
        // The slowest blocker decides: normal speeds of 40 and 30 give candidates 20 and then 15,
        // and the second becomes the blocker.
        if (o->fNormalSpeed * 0.5f < candidate) {
            candidate = o->fNormalSpeed * 0.5f;
            blocker = o->sObjNr;
        } else if (slower && blocker < 0) {
            // With the candidate already 0 no half speed can fall below it, so the first blocker
            // found is recorded here.
            blocker = o->sObjNr;
        }
        found = true;
    }
    if (found)
        BrakeFor(obj, candidate, blocker);
}

} // namespace

AvoidanceHooks& GetAvoidanceHooks()
{
    return g_hooks;
}

// Point 0 is the destination, because do_path_advance walks the stored points from the highest
// index down to 0.
bool do_path_isNearFirstPoint(const _OBJECT* obj)
{
    if (!obj || !obj->aPathPoints || obj->sPathPointsStored <= 0)
        return false;
    const float dx = static_cast<float>(obj->aPathPoints[0]) - (obj->fX + static_cast<float>(obj->sOffsetX));
    const float dy = static_cast<float>(obj->aPathPoints[1]) - (obj->fY + static_cast<float>(obj->sOffsetY));
    return std::sqrt(dx * dx + dy * dy) <= kNearFinalPoint;
}

bool PredictObjectCollision(const _OBJECT* a, const _OBJECT* b, int32_t spanMs, int32_t stepMs)
{
    if (!a || !b || stepMs <= 0)
        return false;
    const int32_t steps = spanMs / stepMs;
    if (steps <= 0)
        return false;
    ++gAvoidPredictions;
    ObjMotion ma = LoadMotion(a), mb = LoadMotion(b);
    // The queues are static and reused by later calls; steps left from an earlier prediction would
    // run in this one if they were not cleared.
    static CPredictionMovCmdQueue qa, qb;
    qa.clear();
    qb.clear();
    const float reach = static_cast<float>(TypeInt(a, COL_PREDICT_RADIUS) + TypeInt(b, COL_PREDICT_RADIUS));
    int32_t t = g_lGameTick;
    for (int32_t i = 0; i < steps; ++i) {
        // The first step is shortened so that later ones start on multiples of stepMs. At tick
        // 1230 with steps of 500, rest is 230 and length 270, so the next step starts at 1500. The
        // second modulo keeps rest from being negative when the tick is.
        const int32_t rest = ((t % stepMs) + stepMs) % stepMs;
        const int32_t length = i == 0 && rest != 0 ? stepMs - rest : stepMs;
        QueuePredictionStep(ma, qa, t, length);
        CMovCmdQueue::executeUntil(ma, a, qa, length);
        QueuePredictionStep(mb, qb, t, length);
        CMovCmdQueue::executeUntil(mb, b, qb, length);
        const float dx = ma.fX - mb.fX, dy = ma.fY - mb.fY;
        if (std::sqrt(dx * dx + dy * dy) <= reach)
            return true;
        t += length;
    }
    return false;
}

void do_obj_avoidCollisions(_OBJECT* obj)
{
    if (!obj)
        return;
    // No route pending, state 2 and no points left: the object is marked idle, which makes
    // WaitsAnyway skip it for others.
    if (GetPendingRouteCount(obj->sObjNr) == 0 && obj->sState == 2 && obj->sPathPoints <= 0) {
        obj->lFlags |= FLAG_IDLE;
        return;
    }
    obj->lFlags &= ~FLAG_IDLE;
    obj->lGroupTimeOffset += g_lFrameTicks;
    if (obj->lGroupTimeOffset >= kAvoidPassMs) {
        // Keeps the remainder so the rhythm does not drift: 530 with a period of 500 leaves 30. If
        // no list is free below, this pass is skipped until the next period.
        obj->lGroupTimeOffset %= kAvoidPassMs;
        CObjectList* list = GetNextFreeObjectPtrs();
        if (list) {
            LockAndClearObjectPtrs(__LINE__, list, __FILE__);
            if (g_hooks.CollectObjectsInRadius &&
                g_hooks.CollectObjectsInRadius(list, TruncX(obj), TruncY(obj), kAvoidQueryRadius))
                Pass(obj, list);
            do_obj_checkOwnerCell(obj);
            UnlockObjectPtrs(list);
            return;
        }
    }
    do_obj_checkOwnerCell(obj);
}

} // namespace km

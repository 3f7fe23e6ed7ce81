// Braking before collisions: the half-second neighbour pass of a moving unit and the motion
// prediction it rests on.
#include "objects/tick/Avoidance.h"

#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/geometry.h"
#include "objects/commands/CmdProcess.h"
#include "objects/record/MovCmdQueue.h"
#include "objects/motion/ObjectPath.h"
#include "objects/store/ObjectScratch.h"
#include "objects/store/ObjectStore.h"
#include "objects/ops/StateSync.h"
#include "services/GameClock.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <vector>

namespace km {

int64_t gAvoidPredictions = 0;

namespace {

AvoidanceHooks g_hooks;

constexpr int32_t kRouteStepMs = 100;
constexpr float kNoCandidate = 10000.0f;
constexpr float kHeightTolerance = 10.0f;

int32_t TypeInt(const _OBJECT* obj, int16_t column)
{
    return GetObjectTypeInt(obj, column);
}

int32_t TruncX(const _OBJECT* obj)
{
    return static_cast<int32_t>(obj->fX + static_cast<float>(obj->sOffsetX));
}

int32_t TruncY(const _OBJECT* obj)
{
    return static_cast<int32_t>(obj->fY + static_cast<float>(obj->sOffsetY));
}

// The distance from the tick start to the next multiple of the period (0 when start is one).
int32_t FirstRepeat(int32_t start, int32_t period)
{
    const int32_t rest = start % period;
    return rest == 0 ? 0 : period - (rest < 0 ? rest + period : rest);
}

// Queues one step's route and turning steps on a motion record, counted from the game tick t: the
// entries of the route steps' insertRepeated and then the turns', put in at once in their merged
// order (a route step before a turn of the same tick).
void QueuePredictionStep(const ObjMotion& m, CMovCmdQueue& queue, int32_t t, int32_t length)
{
    const int32_t turn = m.sDriveTurnTime;
    int32_t r = FirstRepeat(t, kRouteStepMs);
    int32_t u = turn > 0 ? FirstRepeat(t, turn) : length;
    const int64_t routes = r < length ? (length - 1 - r) / kRouteStepMs + 1 : 0;
    const int64_t turns = u < length ? (length - 1 - u) / turn + 1 : 0;
    if (queue.sCount != 0 || routes + turns > queue.sCapacity) {
        // A queue that would fill up keeps what the two inserts one after the other keep.
        CMovCmdQueue::insertRepeated(t, kRouteStepMs, length, queue, MOVCMD_ROUTESTEP);
        if (turn > 0)
            CMovCmdQueue::insertRepeated(t, turn, length, queue, MOVCMD_CHANGEDRIVEDIRECTION);
        return;
    }
    while (r < length || u < length) {
        if (r < length && r <= u) {
            queue.append(r, MOVCMD_ROUTESTEP, 0);
            r += kRouteStepMs;
        } else {
            queue.append(u, MOVCMD_CHANGEDRIVEDIRECTION, 0);
            u += turn;
        }
    }
}

// The length of step i of a look-ahead that starts at tick t: the first step ends on the next
// multiple of the step.
int32_t StepLength(int32_t i, int32_t t, int32_t stepMs)
{
    const int32_t rest = ((t % stepMs) + stepMs) % stepMs;
    return i == 0 && rest != 0 ? stepMs - rest : stepMs;
}

// Moves the motion record through one step of a look-ahead.
void PredictStep(ObjMotion& m, const _OBJECT* source, CMovCmdQueue& queue, int32_t t, int32_t length)
{
    QueuePredictionStep(m, queue, t, length);
    CMovCmdQueue::executeUntil(m, source, queue, length);
}

constexpr int32_t kAvoidSteps = kAvoidSpanMs / kAvoidPassMs;

// The passing object's own look-ahead, moved on only as far as some prediction needs it: each of
// its predictions would move it the same way, since nothing of it changes during its pass.
class OwnTrack
{
public:
    explicit OwnTrack(const _OBJECT* obj) : m_obj(obj) {}

    void position(int32_t i, int32_t t, int32_t length, float& x, float& y)
    {
        if (m_done == 0) {
            m_motion = LoadMotion(m_obj);
            m_queue.clear();
        }
        for (; m_done <= i; ++m_done) {
            PredictStep(m_motion, m_obj, m_queue, t, length);
            m_x[m_done] = m_motion.fX;
            m_y[m_done] = m_motion.fY;
        }
        x = m_x[i];
        y = m_y[i];
    }

private:
    const _OBJECT* m_obj;
    int32_t m_done = 0;
    ObjMotion m_motion;
    float m_x[kAvoidSteps] = {};
    float m_y[kAvoidSteps] = {};
    static inline CPredictionMovCmdQueue m_queue;
};

// PredictObjectCollision over the pass's span and step with the passing object's track.
bool PredictAgainst(OwnTrack& own, const _OBJECT* a, const _OBJECT* b)
{
    static_assert(kAvoidSteps > 0 && kAvoidSteps * kAvoidPassMs == kAvoidSpanMs);
    ++gAvoidPredictions;
    ObjMotion mb = LoadMotion(b);
    static CPredictionMovCmdQueue qb;
    qb.clear();
    const float reach = static_cast<float>(TypeInt(a, COL_PREDICT_RADIUS) + TypeInt(b, COL_PREDICT_RADIUS));
    int32_t t = g_lGameTick;
    for (int32_t i = 0; i < kAvoidSteps; ++i) {
        const int32_t length = StepLength(i, t, kAvoidPassMs);
        float ax = 0.0f, ay = 0.0f;
        own.position(i, t, length, ax, ay);
        PredictStep(mb, b, qb, t, length);
        const float dx = ax - mb.fX, dy = ay - mb.fY;
        if (std::sqrt(dx * dx + dy * dy) <= reach)
            return true;
        t += length;
    }
    return false;
}

// The column-25 radius of the type last asked for: a crowd is mostly of a few types.
class ReachMemo
{
public:
    int32_t of(const _OBJECT* o)
    {
        if (o->sGroup != m_row) {
            m_row = o->sGroup;
            m_value = TypeInt(o, COL_NEIGHBOUR_RADIUS);
        }
        return m_value;
    }

private:
    int32_t m_row = -1;
    int32_t m_value = 0;
};

// Whether o may hold the object back at all (sub-steps 1 to 5); zeroCandidate is set when the
// object is the slower of the two. ownReach is the object's own column-25 radius.
bool IsCandidate(const _OBJECT* obj, int32_t ownReach, ReachMemo& reaches, const _OBJECT* o, bool& slower)
{
    slower = false;
    if (o == obj)
        return false;
    if ((obj->lCmdFlags & CMDFLAG_IGNORE_SAME_KIND) && (o->lCmdFlags & CMDFLAG_IGNORE_SAME_KIND))
        return false;
    if (!(std::fabs(obj->fHeight - o->fHeight) < kHeightTolerance))
        return false;
    const double dx = TruncX(o) - TruncX(obj), dy = TruncY(o) - TruncY(obj);
    const double reach = reaches.of(o) + ownReach;
    // Whole numbers: the square against the squared reach decides as the root would.
    if (reach < 0.0 || dx * dx + dy * dy > reach * reach)
        return false;
    if (obj->sTopSpeed > o->sTopSpeed)
        return false;
    if (obj->sTopSpeed < o->sTopSpeed) {
        slower = true;
        return true;
    }
    const int16_t toOther = VectorToDir32(static_cast<float>(dx), static_cast<float>(dy));
    const int16_t ahead = GetDir32Distance(toOther, obj->sDDir);
    if (ahead >= 8)
        return false;
    const int16_t toUs = VectorToDir32(static_cast<float>(-dx), static_cast<float>(-dy));
    if (ahead <= 4 && GetDir32Distance(toUs, o->sDDir) <= 4)
        return false;
    return true;
}

// Sub-step 7: o brakes for us already, stands idle or is about to arrive.
bool WaitsAnyway(const _OBJECT* obj, const _OBJECT* o)
{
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
    if (speed <= kAvoidMinSpeed)
        speed = kAvoidMinSpeed;
    obj->lAttrs3 |= ATTR3_BRAKING_FOR_OTHER;
    obj->fSpeedLimitAvoid = speed;
    do_obj_setSpeed(obj, speed);
    obj->sBlockingObjNr = blocker;
}

// The neighbours of one pass in the order the query found them, each once. The storage stays
// from pass to pass.
class Neighbours
{
public:
    void clear()
    {
        m_objects.clear();
        if (++m_stamp == 0) {
            std::fill(std::begin(m_seen), std::end(m_seen), 0u);
            m_stamp = 1;
        }
    }
    void add(_OBJECT* o)
    {
        if (!o)
            return;
        if (o->sObjNr >= 0 && o->sObjNr < kMainObjects) {
            uint32_t& seen = m_seen[o->sObjNr];
            if (seen == m_stamp)
                return;
            seen = m_stamp;
        } else if (std::find(m_objects.begin(), m_objects.end(), o) != m_objects.end()) {
            return;
        }
        m_objects.push_back(o);
    }
    const std::vector<_OBJECT*>& objects() const { return m_objects; }

private:
    std::vector<_OBJECT*> m_objects;
    uint32_t m_seen[kMainObjects] = {};
    uint32_t m_stamp = 0;
};

template <class Range> void Pass(_OBJECT* obj, const Range& around)
{
    obj->lAttrs3 &= ~ATTR3_BRAKING_FOR_OTHER;
    float candidate = kNoCandidate;
    bool found = false;
    int16_t blocker = -1;
    const int32_t ownReach = TypeInt(obj, COL_NEIGHBOUR_RADIUS);
    ReachMemo reaches;
    OwnTrack own(obj);
    around([&](const _OBJECT* o) {
        bool slower = false;
        if (!IsCandidate(obj, ownReach, reaches, o, slower))
            return;
        if (slower)
            candidate = 0.0f;
        if (!PredictAgainst(own, obj, o))
            return;
        if (WaitsAnyway(obj, o))
            return;
        if (o->fNormalSpeed * 0.5f < candidate) {
            candidate = o->fNormalSpeed * 0.5f;
            blocker = o->sObjNr;
        } else if (slower && blocker < 0) {
            blocker = o->sObjNr;
        }
        found = true;
    });
    if (found)
        BrakeFor(obj, candidate, blocker);
}

// The pass over the visiting query: true when it ran (the grids are on and found someone).
bool PassOverVisit(_OBJECT* obj)
{
    static Neighbours near;
    near.clear();
    const bool on = g_hooks.VisitObjectsInRadius(
        TruncX(obj), TruncY(obj), kAvoidQueryRadius,
        [](_OBJECT* o, void* context) { static_cast<Neighbours*>(context)->add(o); }, &near);
    // As the list form, which reports whether the query added anyone.
    if (!on || near.objects().empty())
        return false;
    Pass(obj, [](auto&& each) {
        for (const _OBJECT* o : near.objects())
            each(o);
    });
    return true;
}

} // namespace

AvoidanceHooks& GetAvoidanceHooks()
{
    return g_hooks;
}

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
    static CPredictionMovCmdQueue qa, qb;
    qa.clear();
    qb.clear();
    const float reach = static_cast<float>(TypeInt(a, COL_PREDICT_RADIUS) + TypeInt(b, COL_PREDICT_RADIUS));
    int32_t t = g_lGameTick;
    for (int32_t i = 0; i < steps; ++i) {
        const int32_t length = StepLength(i, t, stepMs);
        PredictStep(ma, a, qa, t, length);
        PredictStep(mb, b, qb, t, length);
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
    if (GetPendingRouteCount(obj->sObjNr) == 0 && obj->sState == 2 && obj->sPathPoints <= 0) {
        obj->lFlags |= FLAG_IDLE;
        return;
    }
    obj->lFlags &= ~FLAG_IDLE;
    obj->lGroupTimeOffset += g_lFrameTicks;
    if (obj->lGroupTimeOffset >= kAvoidPassMs) {
        obj->lGroupTimeOffset %= kAvoidPassMs;
        if (g_hooks.VisitObjectsInRadius) {
            PassOverVisit(obj);
            do_obj_checkOwnerCell(obj);
            return;
        }
        CObjectList* list = GetNextFreeObjectPtrs();
        if (list) {
            LockAndClearObjectPtrs(__LINE__, list, __FILE__);
            if (g_hooks.CollectObjectsInRadius &&
                g_hooks.CollectObjectsInRadius(list, TruncX(obj), TruncY(obj), kAvoidQueryRadius))
                Pass(obj, [list](auto&& each) {
                    for (CObjectList::Node* n = list->first(); n; n = n->pNext)
                        each(static_cast<const _OBJECT*>(n->pObj));
                });
            do_obj_checkOwnerCell(obj);
            UnlockObjectPtrs(list);
            return;
        }
    }
    do_obj_checkOwnerCell(obj);
}

} // namespace km

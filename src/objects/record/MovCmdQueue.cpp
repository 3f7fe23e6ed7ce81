// Timed movement commands and the one integration routine that host, clients and predictions share.
#include "objects/record/MovCmdQueue.h"

#include "kmgen_lib/NetServices.h"
#include "kmgen_lib/geometry.h"
#include "net/NetMessages.h"
#include "objects/record/Object.h"
#include "services/GameClock.h"
#include "services/GameData.h"
#include "services/NetMsgIds.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace km {

// Moves an object along its path by working through commands sorted by tick. RunQueue splits the
// time at the commands, MoveSegment integrates each piece across waypoints, and
// MoveWithSpeedChange covers one straight stretch while speeding up or braking. All of them work
// on an ObjMotion: the live executeUntil loads it from the object and stores it back, while the
// predictions keep their own and only report where it ends. Ticks in a queue count from the start
// of the run, and a run leaves the queue empty.
bool gMovPredictionRunning = false;

MotionHooks& GetMotionHooks()
{
    static MotionHooks hooks;
    return hooks;
}

namespace {

constexpr int16_t COL_ACCELERATION = 14;
constexpr int16_t COL_BRAKING = 16;
constexpr float kArrivalDistance = 0.5f;
constexpr int32_t kRouteStepPeriod = 100;
constexpr int32_t kStopHorizon = 1000;
// A braking object needs a bounded number of horizons; this bounds a data base without sense.
constexpr int32_t kMaxStopHorizons = 64;

// Keeps the scope's prediction mark and restores the outer one.
class PredictionScope
{
public:
    // The old mark is saved rather than reset to false, so a prediction started inside another run
    // gives the outer run its own mark back.
    explicit PredictionScope(bool on) : m_old(gMovPredictionRunning) { gMovPredictionRunning = on; }
    ~PredictionScope() { gMovPredictionRunning = m_old; }

private:
    bool m_old;
};

// The route step of an entry with opcode 7: the live object gets its motion written back first,
// so the step sees and changes the record itself.
void RunRouteStep(_OBJECT* live, const _OBJECT* source, ObjMotion& m)
{
    auto& step = GetMotionHooks().routeStep;
    if (!step)
        return;
    if (live) {
        StoreMotion(m, live);
        step(live, nullptr);
        // Reloaded because the step may have changed the record; the older copy would overwrite
        // that change at the final StoreMotion.
        m = LoadMotion(live);
    } else if (source) {
        step(const_cast<_OBJECT*>(source), &m);
    }
}

// Stops the motion: wanted speed 0 (which the speed setter always takes as it is) and speed 0.
void Stop(ObjMotion& m)
{
    m.fNormalSpeed = 0.0f;
    m.fSpeed = 0.0f;
}

// Integrates one segment; true when the object arrived or stopped in it.
bool MoveSegment(ObjMotion& m, int32_t ms, float accel, float brake)
{
    // An object at rest with no wanted speed returns false, so standing still is not reported as a
    // new arrival in every segment.
    if (!(m.fSpeed > 0.0f || m.fNormalSpeed > 0.0f))
        return false;
    if (m.sPathPoints <= 0) {
        Stop(m);
        return true;
    }
    float dt = static_cast<float>(ms) / 1000.0f;
    // One segment can pass several waypoints; dt is the time still left after each.
    while (dt > 0.0f && m.sPathPoints > 0) {
        const float dx = static_cast<float>(m.ptWaypoint[0]) - m.anchorX();
        const float dy = static_cast<float>(m.ptWaypoint[1]) - m.anchorY();
        float d = std::sqrt(dx * dx + dy * dy);
        const float wanted = m.fGpeBoost * m.fNormalSpeed;
        const float before = d;
        const float left = MoveWithSpeedChange(m, d, dt, wanted, accel, brake);
        // Braked to a halt with nothing wanted: this counts as arrived even short of the waypoint.
        if (m.fSpeed == 0.0f && m.fNormalSpeed == 0.0f)
            return true;
        if (d <= kArrivalDistance) {
            bool more = false;
            if (m.sPathPoints > 1) {
                --m.sPathPoints;
                // Points are used from the end of the array, so a count of 3 drops to 2 and index
                // 1 comes next. Indexes beyond the stored points are skipped until a usable one is
                // found or the count is 0.
                while (!(more = MotionNextPoint(m, false)) && m.sPathPoints > 0)
                    --m.sPathPoints;
            } else {
                m.sPathPoints = 0;
            }
            if (!more) {
                m.sPathPoints = 0;
                Stop(m);
                return true;
            }
        } else if (d == before || !(left < dt)) {
            break; // no distance covered: waiting for speed would loop forever
        }
        dt = left;
    }
    return false;
}

// Host, client or prediction: the same segments and the same motion.
bool RunQueue(_OBJECT* live, const _OBJECT* source, ObjMotion& m, CMovCmdQueue& queue, int32_t end)
{
    const int16_t row = live ? live->sGroup : source ? source->sGroup : m.sGroup;
    const float accel = g_ItemDb.getFloat(row, COL_ACCELERATION);
    const float brake = g_ItemDb.getFloat(row, COL_BRAKING);
    bool arrived = false;
    int32_t previous = 0;
    // Piece k runs up to command k, and the last one up to end. Commands at 100 and 250 with end
    // 400 give the pieces 0-100, 100-250 and 250-400, each command taking effect before the piece
    // that follows it.
    for (int32_t k = 0; k <= queue.sCount; ++k) {
        if (k > 0) {
            const MovCmdEntry& e = queue.entry(k - 1);
            // Handled here because ExecuteMovCmd is not given the boost; the route step is handled
            // here too, as it needs the object.
            if (e.sOpcode == MOVCMD_SETSPEEDFACTOR) {
                m.fGpeBoost = e.asFloat();
            } else if (!ExecuteMovCmd(e.sOpcode, e.value, m.fX, m.fY, m.sDDir, m.sDDWanted, m.fNormalSpeed) &&
                       e.sOpcode == MOVCMD_ROUTESTEP) {
                RunRouteStep(live, source, m);
            }
            previous = e.lTick;
        }
        // A command of a package stamped far behind the clock may lie as far back as 32 bits reach.
        const int64_t until = k < queue.sCount ? queue.entry(k).lTick : end;
        // The difference is taken in 64 bits and capped, so the cast below cannot change its
        // value.
        const int64_t length = std::min<int64_t>(until - previous, INT32_MAX);
        if (length > 0 && MoveSegment(m, static_cast<int32_t>(length), accel, brake))
            arrived = true;
    }
    // PredictStopPosition refills the same queue for each horizon and relies on finding it empty.
    queue.clear();
    return arrived;
}

} // namespace

// Makes the point at index sPathPoints - 1 the waypoint and aims direction and wanted heading at
// it. Without a path, or with the index outside the stored points, it returns false and changes
// nothing. With jump the object is put on the point first, which leaves no direction to aim in.
bool MotionNextPoint(ObjMotion& m, bool jump)
{
    const int32_t index = m.sPathPoints - 1;
    if (!m.aPathPoints || index < 0 || index >= m.sPathPointsStored)
        return false;
    m.ptWaypoint[0] = m.aPathPoints[2 * index];
    m.ptWaypoint[1] = m.aPathPoints[2 * index + 1];
    if (jump) {
        // The anchor is position plus offset, so the offset is taken off to bring the anchor onto
        // the point.
        m.fX = static_cast<float>(m.ptWaypoint[0] - m.sOffsetX);
        m.fY = static_cast<float>(m.ptWaypoint[1] - m.sOffsetY);
    }
    const float dx = static_cast<float>(m.ptWaypoint[0]) - m.anchorX();
    const float dy = static_cast<float>(m.ptWaypoint[1]) - m.anchorY();
    const float length = std::sqrt(dx * dx + dy * dy);
    // Guards the division: on the point itself the direction becomes zero instead of NaN.
    if (length > 0.0f) {
        m.vDir[0] = dx / length;
        m.vDir[1] = dy / length;
        m.sDDWanted = VectorToDir32(dx, dy);
    } else {
        m.vDir[0] = m.vDir[1] = 0.0f;
        m.sDDWanted = 0;
    }
    return true;
}

// The path points are not duplicated: the motion refers to the object's own array, which must
// outlive it.
ObjMotion LoadMotion(const _OBJECT* obj)
{
    ObjMotion m;
    m.fX = obj->fX;
    m.fY = obj->fY;
    m.sOffsetX = obj->sOffsetX;
    m.sOffsetY = obj->sOffsetY;
    m.fSpeed = obj->fSpeed;
    m.fNormalSpeed = obj->fNormalSpeed;
    m.fGpeBoost = obj->fGpeBoost;
    m.vDir[0] = obj->vDir[0];
    m.vDir[1] = obj->vDir[1];
    m.ptWaypoint[0] = obj->ptWaypoint[0];
    m.ptWaypoint[1] = obj->ptWaypoint[1];
    m.sDDir = obj->sDDir;
    m.sDDWanted = obj->sDDWanted;
    m.sDriveTurnTime = obj->sDriveTurnTime;
    m.sPathPoints = obj->sPathPoints;
    m.sPathPointsStored = obj->sPathPointsStored;
    m.aPathPoints = obj->aPathPoints;
    m.sGroup = obj->sGroup;
    m.sObjNr = obj->sObjNr;
    return m;
}

// Writes back only what the integration changes. Offsets, turn time, the stored path, group and
// number stay as the object has them.
void StoreMotion(const ObjMotion& m, _OBJECT* obj)
{
    obj->fX = m.fX;
    obj->fY = m.fY;
    obj->fSpeed = m.fSpeed;
    obj->fNormalSpeed = m.fNormalSpeed;
    obj->fGpeBoost = m.fGpeBoost;
    obj->vDir[0] = m.vDir[0];
    obj->vDir[1] = m.vDir[1];
    obj->ptWaypoint[0] = m.ptWaypoint[0];
    obj->ptWaypoint[1] = m.ptWaypoint[1];
    obj->sDDir = m.sDDir;
    obj->sDDWanted = m.sDDWanted;
    obj->sPathPoints = m.sPathPoints;
}

bool CMovCmdQueue::insert(int32_t tick, int16_t opcode, uint32_t value)
{
    if (sCount >= sCapacity)
        return false;
    int32_t at = 0;
    // Equal ticks are passed over, so commands of the same tick run in the order they were
    // inserted.
    while (at < sCount && m_entries[at].lTick <= tick)
        ++at;
    for (int32_t i = sCount; i > at; --i)
        m_entries[i] = m_entries[i - 1];
    m_entries[at] = MovCmdEntry{tick, opcode, value};
    ++sCount;
    return true;
}

// Adds the opcode at the run ticks where start plus tick is a multiple of the period, keeping it
// in phase with the game clock. Start 1230, period 100 and end 250 give 70 and 170; a start of -30
// gives 30 first. A full queue ends the filling silently.
void CMovCmdQueue::insertRepeated(int32_t start, int32_t period, int32_t end, CMovCmdQueue& queue, int16_t opcode)
{
    if (period <= 0)
        return;
    const int32_t rest = start % period;
    int32_t t = rest == 0 ? 0 : period - (rest < 0 ? rest + period : rest);
    for (; t < end; t += period)
        if (!queue.insert(t, opcode, 0))
            return;
}

// The prediction flag sets the mark and holds back the arrival reports, but the object's motion is
// stored either way. A null object still has its queue emptied.
void CMovCmdQueue::executeUntil(_OBJECT* obj, CMovCmdQueue& queue, int32_t end, bool prediction)
{
    if (!obj) {
        queue.clear();
        return;
    }
    PredictionScope scope(prediction);
    ObjMotion m = LoadMotion(obj);
    const bool arrived = RunQueue(obj, nullptr, m, queue, end);
    StoreMotion(m, obj);
    // Reported after StoreMotion, so the hook sees the object already stopped at its final
    // position.
    if (arrived && !prediction) {
        if (const auto& arrived = GetMotionHooks().arrived)
            arrived(obj);
        const NetServices* net = GetNetServices();
        if (net && net->isHost()) {
            net_post(NetMsg<NETMSG_HOSTOBJUPDATE>{.objNr = obj->sObjNr});
            net_post(NetMsg<NETMSG_SETDRIVEDIRECTIONWANTED>{.direction = obj->sDDWanted});
        }
    }
}

// Changes only the caller's motion itself; source supplies the data base row and is what the route
// step is run on. Without a source the motion's own group is the row and route steps are left out.
bool CMovCmdQueue::executeUntil(ObjMotion& motion, const _OBJECT* source, CMovCmdQueue& queue, int32_t end)
{
    PredictionScope scope(true);
    return RunQueue(nullptr, source, motion, queue, end);
}

// Applies one command to the values passed in, reading the value's bits as a float where the
// opcode needs one. False means the opcode is not handled here and nothing was changed.
bool ExecuteMovCmd(int16_t opcode, uint32_t value, float& x, float& y, int16_t& driveDir, int16_t& driveDirWanted,
                   float& speedWanted)
{
    const MovCmdEntry e{0, opcode, value};
    switch (opcode) {
    case MOVCMD_SETSPEEDWANTED:
    case MOVCMD_SETSPEEDWANTED_MSG:
        speedWanted = e.asFloat();
        return true;
    case MOVCMD_SETDRIVEDIRECTIONWANTED:
    case MOVCMD_SETDRIVEDIRECTIONWANTED_MSG: {
        const float f = e.asFloat();
        // Converting NaN or a float beyond 16 bits would be undefined, so such values become 0.
        driveDirWanted = std::isfinite(f) && std::fabs(f) < 32768.0f ? static_cast<int16_t>(f) : 0;
        return true;
    }
    case MOVCMD_SETX:
    case MOVCMD_SETY: {
        float& axis = opcode == MOVCMD_SETX ? x : y;
        const float f = e.asFloat();
        // Differences up to 10 are ignored: from 100, a value of 110 changes nothing and 111 is
        // taken. NaN fails the comparison and is ignored too.
        if (std::fabs(f - axis) > 10.0f)
            axis = f;
        return true;
    }
    case MOVCMD_CHANGEDRIVEDIRECTION:
    case MOVCMD_CHANGEDRIVEDIRECTION_MSG:
        // The double modulo keeps the direction in 0..31 for negative sums as well: 0 turned by -1
        // gives 31.
        driveDir = static_cast<int16_t>(((driveDir + GetDir32TurnSign(driveDir, driveDirWanted)) % 32 + 32) % 32);
        return true;
    default:
        return false;
    }
}

// Moves along vDir for at most dt seconds or the distance d, lowers d by the way covered and
// returns the time left over. From rest with wanted 10, rate 5, d 100 and dt 3, the change takes 2
// s and covers 10, then 1 s at full speed covers 10 more, leaving d at 80 and no time.
float MoveWithSpeedChange(ObjMotion& m, float& d, float dt, float wanted, float accel, float brake)
{
    auto advance = [&](float s) {
        m.fX += m.vDir[0] * s;
        m.fY += m.vDir[1] * s;
        d -= s;
    };
    if (m.fSpeed != wanted) {
        const bool speedUp = wanted > m.fSpeed;
        const float rate = speedUp ? accel : brake;
        if (!(rate > 0.0f)) {
            m.fSpeed = wanted; // no rate in the data base: the change happens at once
        } else {
            const float a = speedUp ? rate : -rate;
            // When braking both the difference and a are negative, so the time comes out positive.
            const float tChange = (wanted - m.fSpeed) / a;
            const float t1 = tChange < dt ? tChange : dt;
            const float v = m.fSpeed;
            const float s1 = v * t1 + 0.5f * a * t1 * t1;
            // The waypoint is reached while the speed is still changing. From rest with a 5 and d
            // 2.5 the root is 5 and t is 1 s.
            if (s1 >= d) {
                // d = v t + a t^2 / 2 solved in the form that never divides by a.
                const float root = std::sqrt(std::fmax(v * v + 2.0f * a * d, 0.0f));
                const float denom = v + root;
                float t = denom > 0.0f ? 2.0f * d / denom : 0.0f;
                if (t > t1)
                    t = t1;
                m.fSpeed = v + a * t;
                if (m.fSpeed < 0.0f)
                    m.fSpeed = 0.0f;
                advance(d);
                return dt - t;
            }
            advance(s1);
            // Takes wanted itself rather than a computed value, so the exact comparisons with
            // wanted and with 0 hold afterwards.
            m.fSpeed = t1 >= tChange ? wanted : v + a * t1;
            dt -= t1;
            if (dt <= 0.0f)
                return 0.0f;
        }
    }
    const float v = m.fSpeed;
    // Standing still, the time comes back unused; MoveSegment takes that as a sign to stop
    // looping.
    if (!(v > 0.0f))
        return dt;
    if (v * dt >= d) {
        const float t = d / v;
        advance(d);
        return dt - t;
    }
    advance(v * dt);
    return 0.0f;
}

// Runs a copy of the motion ticks milliseconds ahead with only route steps queued. A null object
// gives the default result.
PredictedPos PredictPosition(const _OBJECT* obj, int32_t ticks)
{
    PredictedPos out;
    if (!obj)
        return out;
    ObjMotion m = LoadMotion(obj);
    CPredictionMovCmdQueue queue;
    CMovCmdQueue::insertRepeated(g_lGameTick, kRouteStepPeriod, ticks, queue, MOVCMD_ROUTESTEP);
    CMovCmdQueue::executeUntil(m, obj, queue, ticks);
    out.x = static_cast<int32_t>(m.anchorX());
    out.y = static_cast<int32_t>(m.anchorY());
    out.sDDir = m.sDDir;
    out.sPathPoints = m.sPathPoints;
    return out;
}

PredictedPos PredictStopPosition(const _OBJECT* obj)
{
    PredictedPos out;
    if (!obj)
        return out;
    ObjMotion m = LoadMotion(obj);
    // An object that still wants to move is not simulated; its current waypoint is the answer.
    if (m.fGpeBoost * m.fNormalSpeed > 0.0f) {
        out.x = m.ptWaypoint[0];
        out.y = m.ptWaypoint[1];
        float dx = static_cast<float>(m.ptWaypoint[0]) - m.anchorX();
        float dy = static_cast<float>(m.ptWaypoint[1]) - m.anchorY();
        // Points are used from the end, so the leg from point 1 to point 0 is the path's last, and
        // its heading is reported.
        if (m.sPathPoints > 1 && m.aPathPoints && m.sPathPointsStored >= 2) {
            dx = static_cast<float>(m.aPathPoints[0] - m.aPathPoints[2]);
            dy = static_cast<float>(m.aPathPoints[1] - m.aPathPoints[3]);
        }
        out.sDDir = VectorToDir32(dx, dy);
        out.sPathPoints = m.sPathPoints;
        return out;
    }
    CPredictionMovCmdQueue queue;
    int32_t start = g_lGameTick;
    // Simulates the braking second by second until the speed is practically gone or the path is
    // used up.
    for (int32_t i = 0; i < kMaxStopHorizons && m.fSpeed > 0.001f && m.sPathPoints > 0; ++i) {
        CMovCmdQueue::insertRepeated(start, kRouteStepPeriod, kStopHorizon, queue, MOVCMD_ROUTESTEP);
        // Inserted after the route steps, so on a shared tick the route step runs before the turn.
        if (m.sDriveTurnTime >= 1)
            CMovCmdQueue::insertRepeated(start, m.sDriveTurnTime, kStopHorizon, queue, MOVCMD_CHANGEDRIVEDIRECTION);
        CMovCmdQueue::executeUntil(m, obj, queue, kStopHorizon);
        // Moves the clock on with the simulation, so the next horizon's commands stay in phase.
        start += kStopHorizon;
    }
    out.x = static_cast<int32_t>(m.anchorX());
    out.y = static_cast<int32_t>(m.anchorY());
    out.sDDir = m.sDDir;
    out.sPathPoints = m.sPathPoints;
    return out;
}

} // namespace km

// The shared steps of the object state machines.
#include "units/ObjectSteps.h"

#include "gfx/GfxEngine.h"
#include "kmgen_lib/geometry.h"
#include "kmgen_lib/itemDb.h"
#include "kmgen_lib/NetServices.h"
#include "net/Multiplayer.h"
#include "net/NetMessages.h"
#include "net/NetObjects.h"
#include "objects/effects/Effects.h"
#include "objects/events/EventLines.h"
#include "objects/motion/ObjectPath.h"
#include "objects/ops/ObjectUtilities.h"
#include "objects/record/MovCmdQueue.h"
#include "objects/store/BuildList.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectStore.h"
#include "objects/store/ObjectType.h"
#include "services/DebugSwitches.h"
#include "services/GameClock.h"
#include "services/GameData.h"
#include "services/ShellRoutines.h"

#include <algorithm>
#include <cmath>

namespace km {

// Advances one object by a frame or a single event, working directly on the fields of the _OBJECT
// it is given. The emerge and height steps add g_lFrameTicks to a counter, spend the whole steps
// in it and keep the rest, so uneven frames lose no time. Routines from elsewhere go through
// g_hooks, whose entries may be empty and are tested before a call. Network messages are posted by
// the host alone. Driving speed runs as a chain: ApplyRouteSpeedLimit calls
// ComputeRouteSpeedLimit, which takes the tightest limit from FindBrakingPoint and sets the speed.
bool gReportRouteSpeed = true;

namespace {

constexpr int16_t COL_ROUTE_SPEED = 16; // 0 near-goal speed, 1 deceleration, 2 near-goal range, 3-4 slow-downs
constexpr int16_t COL_HEIGHT_STEP = 23;
constexpr int16_t COL_RISE_EVENT_HEIGHT = 370;
constexpr int16_t COL_FALL_EVENT_HEIGHT = 371;
constexpr int16_t COL_HIGH_FLYER = 436; // of the settings row: 0 height threshold, 1 depth offset
constexpr int32_t kPeriod1 = 1000;
constexpr int32_t kPeriod2 = 4000;
// Progress is kept in one byte, so 255 is both the number of steps and the finished value.
constexpr int32_t kEmergeSteps = 255;
constexpr int32_t kMovementTickMs = 100;
constexpr float kBrakingHorizon = 512.0f;
constexpr float kNoSpeedLimit = 10000.0f;
constexpr float kCorrectionJump = 2.0f;
constexpr float kCorrectionStep = 0.3f;
constexpr int32_t kClass4 = 4;
constexpr int32_t kClass5 = 5;

ObjectStepHooks g_hooks;

// The speed message is given no object number; the message before it names the object, so the two
// belong together in this order.
void RecordSpeedUpdate(int16_t objNr, float speed)
{
    net_post(NetMsg<NETMSG_HOSTOBJUPDATE>{.objNr = objNr});
    net_post(NetMsg<NETMSG_SETNORMALSPEEDWANTED>{.speed = speed});
}


// A producer that is there holds the progress unless it is on its party's network.
bool ProducerLetsProgress(_OBJECT* producer)
{
    if (!producer)
        return true;
    if (producer->sResNetworkNr == -1)
        return false;
    // With the hook empty, having a network number is enough to let progress through.
    return !g_hooks.do_obj_isOnPartyNetwork || g_hooks.do_obj_isOnPartyNetwork(producer);
}

void FinishEmerging(_OBJECT* obj, _OBJECT* producer)
{
    if (producer)
        do_obj_setProgressFactor(producer, 0.0f);
    // STATUS_EMERGING is the bit AdvanceEmerge tests on entry; taking it off keeps the finish from
    // running again on the next frame.
    if (g_hooks.DeassignObjectEffects)
        g_hooks.DeassignObjectEffects(STATUS_EMERGING, obj);
    obj->sState = CMD_STOP;
    if (obj->lAttrs3 & ATTR3_EMERGE_HIDDEN) {
        obj->lAttrs3 &= ~ATTR3_EMERGE_HIDDEN;
        // The message carries the whole attribute word, so the hidden bit has to be off before it
        // is built.
        if (ObjIsHost()) {
            net_post(NetMsg<NETMSG_HOSTOBJUPDATE>{.objNr = obj->sObjNr});
            net_post(NetMsg<NETMSG_SETATTRS3>{.attrs3 = obj->lAttrs3});
        }
    }
    // TakeNextBuildListEntry refuses to work without this flag, so a list given before the unit
    // was ready starts only now.
    if (obj->lCmdFlags & CMDFLAG_BUILD_LIST_ON_EMERGE)
        obj->lCmdFlags |= CMDFLAG_HAS_BUILD_LIST;
    obj->lAttrs3 |= ATTR3_OPENS_FOG;
    do_event_fire(obj, EVENT_BUILT, false);
}

float RouteSpeedElement(const _OBJECT* obj, int16_t element)
{
    return g_ItemDb.getFloat(obj->sGroup, COL_ROUTE_SPEED, element);
}

// Distance covered while slowing from v by the deceleration over t seconds.
float BrakingDistance(float v, float deceleration, float t)
{
    // At v 100 and deceleration 50, two seconds of braking cover 200 - 0.5 * 50 * 4 = 100 units.
    return v * t - 0.5f * deceleration * t * t;
}

void MarkBrakingPoint(const _OBJECT* obj, int32_t index)
{
    if (!g_debugSwitches.bRouteDebug || !obj->bSelected || !g_hooks.AddOtao)
        return;
    g_hooks.AddOtao(0, obj->aPathPoints[2 * index], obj->aPathPoints[2 * index + 1], OTAO_RECT);
}

} // namespace

ObjectStepHooks& GetObjectStepHooks()
{
    return g_hooks;
}

void ResetObjectStepHooks()
{
    g_hooks = ObjectStepHooks{};
    gReportRouteSpeed = true;
}

void AdvanceEntryState(_OBJECT* obj)
{
    // Read before the branches below change the state; tested afterwards it would be false and the
    // periodic counters would not restart.
    const bool entered = obj->sState == CMD_INIT_YOURSELF || obj->sState == CMD_INIT_BUILD;
    if (obj->sState == CMD_INIT_YOURSELF) {
        if (!(obj->lAttrs4 & ATTR4_NEVER_SELECTABLE)) {
            obj->bSelectable = 1;
            obj->lAttrs3 |= ATTR3_OPENS_FOG;
        }
        obj->sState = CMD_STOP;
        do_event_fire(obj, EVENT_STARTED, false);
    } else if (obj->sState == CMD_INIT_BUILD) {
        obj->bSelectable = (obj->lCmdFlags & CMDFLAG_SELECTABLE_AFTER_EMERGE) ? 1 : 0;
        obj->sState = CMD_BUILDING;
        do_event_fire(obj, EVENT_BUILD_STARTED, false);
    }
    if (entered) {
        obj->ccPeriodic1.init(kPeriod1, true);
        obj->ccPeriodic2.init(kPeriod2, true);
    }
    // One of the two tint events fires on every call, not just on entry. A tint of 0 counts as no
    // tint even when the hook returns true.
    uint32_t tint = 0;
    const auto& groundTint = GetObjectHooks().later.do_obj_getGroundTint;
    const bool tinted = groundTint && groundTint(obj, tint) && tint != 0;
    do_event_fire(obj, tinted ? EVENT_ON_GROUND_TINT : EVENT_OFF_GROUND_TINT, false);
    obj->sAnimStep = 1;
}

void AdvanceEmerge(_OBJECT* obj)
{
    if (!(obj->lEffectBits & STATUS_EMERGING))
        return;
    _OBJECT* producer = obj->hOwner.getLiveObject();
    if (!(obj->lCmdFlags & CMDFLAG_NO_EMERGE_PROGRESS)) {
        // A build time under 255 ms still moves one step per ms rather than never.
        const int32_t step = std::max(1, do_obj_getBuildTime(obj) / kEmergeSteps);
        // With a build time of 5100 ms a step is 20 ms: a frame of 50 ms from zero gives 2 steps
        // and leaves 10 ms for the next frame. The time is spent even while the producer withholds
        // progress, so a held unit does not catch up later.
        obj->lEmergeTime += g_lFrameTicks;
        if (obj->lEmergeTime >= step) {
            const int32_t n = obj->lEmergeTime / step;
            obj->lEmergeTime %= step;
            // A producer that is gone no longer holds the unit: it finishes at its own pace.
            if (n > 0 && ProducerLetsProgress(producer)) {
                // The sum is clamped before it goes back into the byte: 250 plus 10 would
                // otherwise wrap to 4 and the unit would start over.
                obj->bEmergeProgress = static_cast<uint8_t>(std::clamp(obj->bEmergeProgress + n, 0, kEmergeSteps));
                if (producer)
                    do_obj_setProgressFactor(producer, static_cast<float>(obj->bEmergeProgress) / 255.0f);
            }
        }
    }
    // Tested outside the progress branch, so a unit flagged CMDFLAG_NO_EMERGE_PROGRESS still
    // finishes once its progress has been set to 255 by other means.
    if (obj->bEmergeProgress == kEmergeSteps)
        FinishEmerging(obj, producer);
}

void ProcessIdleState(_OBJECT* obj)
{
    if (obj->sPendingCmdSteps == 0 && obj->sState == CMD_STOP && obj->sPathPoints == 0)
        obj->lFlags |= FLAG_IDLE;
    if (!g_hooks.do_cmd_getCurrentCode || g_hooks.do_cmd_getCurrentCode(obj) != GROUPCMD_WAIT)
        return;
    if (obj->lCmdFlags & CMDFLAG_WAIT_FROZEN)
        return;
    // The wait is held in seconds while frame ticks are milliseconds: a 40 ms frame takes off
    // 0.04.
    obj->fWaitTime -= static_cast<float>(g_lFrameTicks) / 1000.0f;
    if (obj->fWaitTime <= 0.0f && g_hooks.RewindCommandList)
        g_hooks.RewindCommandList(obj);
}

void DestroyYourself(_OBJECT* obj)
{
    obj->lStateTime = 0;
    const int32_t cls = GetObjectTypeInt(obj, COL_CLASS);
    // Other classes keep their state and stay alive; only their state time has been reset.
    if (cls != kClass4 && cls != kClass5)
        return;
    obj->lAnimTime = 0;
    obj->sState = STATE_DESTROYING;
    if (ObjIsHost()) {
        net_post(NetMsg<NETMSG_DESTROYYOURSELF>{.objNr = obj->sObjNr});
    }
    obj->bDead = 1;
}

bool TakeNextBuildListEntry(_OBJECT* obj)
{
    if (!(obj->lCmdFlags & CMDFLAG_HAS_BUILD_LIST))
        return false;
    int32_t param = 0;
    int16_t extra = 0;
    const int16_t row = GetNextBuildListEntry(&extra, obj, &param);
    // Row 0 marks an empty list, and the object's state is left alone.
    if (row == 0)
        return false;
    obj->sState = CMD_BUILD_UNIT;
    obj->sTypeParam = row;
    obj->sBuildParam = static_cast<int16_t>(param);
    obj->sBuildExtra = extra;
    // The entry leaves the list only after it has been copied into the object. The removal uses
    // the full 32-bit parameter, not the 16-bit copy.
    SubUnitFromBuildList(row, param, obj);
    if (obj->bSelected)
        g_lHudState |= HUD_ORDER_MENU_CHANGED;
    return true;
}

void UpdateObjectHeight(_OBJECT* obj)
{
    if (obj->sObjHeight == obj->sObjHeightWanted)
        return;
    const int32_t threshold = g_ItemDb.getInt(ITEMDB_SETTINGS_ROW, COL_HIGH_FLYER, 0);
    obj->sHeightDrawOffset = g_ItemDb.getCell(ITEMDB_SETTINGS_ROW, COL_HIGH_FLYER) && obj->sObjHeight >= threshold
                                 ? static_cast<int16_t>(g_ItemDb.getInt(ITEMDB_SETTINGS_ROW, COL_HIGH_FLYER, 1))
                                 : 0;
    const int32_t step = GetObjectTypeInt(obj, COL_HEIGHT_STEP);
    // Guards the division below; a type without a step time keeps its height.
    if (step <= 0)
        return;
    const int32_t oldHeight = obj->sObjHeight;
    obj->lHeightTime += g_lFrameTicks;
    // With a step of 30 ms, a frame of 100 ms moves 3 units and leaves 10 ms in the counter.
    const int32_t n = obj->lHeightTime / step;
    obj->lHeightTime %= step;
    const int32_t wanted = obj->sObjHeightWanted;
    // Bounded by the wanted height from either side, so a long frame cannot overshoot and make the
    // object swing around it.
    const int32_t newHeight = wanted > oldHeight ? std::min(wanted, oldHeight + n) : std::max(wanted, oldHeight - n);
    obj->sObjHeight = static_cast<int16_t>(newHeight);
    obj->fHeight = static_cast<float>(newHeight);
    if (ObjIsClient())
        return;
    // Landing means arriving at a wanted height of 0 or 1, not passing through it.
    if (newHeight == wanted && newHeight <= 1)
        do_event_fire(obj, EVENT_HEIGHT_LANDED, false);
    // A mark fires on the step that crosses it. With a mark of 10, rising from 8 to 12 fires and
    // going on from 12 to 15 does not; falling from 12 to 10 stays quiet and the step from 10 to 9
    // fires.
    if (newHeight > oldHeight) {
        const int32_t mark = GetObjectTypeInt(obj, COL_RISE_EVENT_HEIGHT);
        if (mark > oldHeight && mark <= newHeight)
            do_event_fire(obj, EVENT_HEIGHT_ROSE, false);
    } else if (newHeight < oldHeight) {
        const int32_t mark = GetObjectTypeInt(obj, COL_FALL_EVENT_HEIGHT);
        if (mark > newHeight && mark <= oldHeight)
            do_event_fire(obj, EVENT_HEIGHT_FELL, false);
    }
}

void QueueMovementTicks(_OBJECT* obj, CMovCmdQueue& queue)
{
    // Offsets within the frame: the route steps on the hundreds of game time, the turn steps on
    // the multiples of the turn time.
    if (!ObjIsClient())
        CMovCmdQueue::insertRepeated(g_lGameTick, kMovementTickMs, g_lFrameTicks, queue, MOVCMD_ROUTESTEP);
    // Unlike the route steps, turn steps are queued on a client as well.
    CMovCmdQueue::insertRepeated(g_lGameTick, obj->sDriveTurnTime, g_lFrameTicks, queue, MOVCMD_CHANGEDRIVEDIRECTION);
}

void ApplyRouteSpeedLimit(_OBJECT* obj)
{
    // Kept for the comparison below, so an object driving on at the same speed costs no message.
    const float before = obj->fNormalSpeed;
    if (obj->sPathPoints != 0)
        ComputeRouteSpeedLimit(obj, obj->fX, obj->fY);
    if (!ObjIsHost() || !gReportRouteSpeed || obj->fNormalSpeed == before)
        return;
    SendPackage(-1);
    RecordSpeedUpdate(obj->sObjNr, obj->fNormalSpeed);
}

// Walks the path from the nearest point towards the goal and keeps the lowest speed whose braking
// has to begin now. With cruise 100, deceleration 50 and a slow-down to 50 percent, braking takes
// 1 second and 75 units: a point 60 units away limits the speed to 50, one 80 units away does not
// yet.
float FindBrakingPoint(_OBJECT* obj, float x, float y, float cruise, int32_t* pointIndex)
{
    float best = kNoSpeedLimit;
    if (pointIndex)
        *pointIndex = -1;
    if (!obj->aPathPoints || obj->sPathPoints <= 0)
        return best;
    const float deceleration = RouteSpeedElement(obj, 1);
    // The offsets bring the position into the coordinates of the path points.
    const float mapX = x + obj->sOffsetX;
    const float mapY = y + obj->sOffsetY;
    float distance = 0.0f;
    // Points are stored backwards: the last index is the next point to reach and index 0 is the
    // goal.
    for (int32_t i = obj->sPathPoints - 1; i >= 0; --i) {
        if (i == obj->sPathPoints - 1)
            distance = std::hypot(obj->aPathPoints[2 * i] - mapX, obj->aPathPoints[2 * i + 1] - mapY);
        else
            distance += obj->aPathSegLengths ? obj->aPathSegLengths[i] : 0.0f;
        // The distance adds up along the path, so the points after this one lie beyond the horizon
        // too.
        if (distance > kBrakingHorizon)
            break;
        const int16_t flags = obj->aPathSegFlags ? obj->aPathSegFlags[i] : 0;
        // Without a deceleration there is no braking time: such a point sets no limit.
        if (!(flags & 3) || deceleration <= 0.0f)
            continue;
        // Flag bit 1 picks the percentage in element 4 and wins when both bits are set; bit 2
        // alone picks element 3.
        const float allowed = cruise * RouteSpeedElement(obj, (flags & 1) ? 4 : 3) / 100.0f;
        const float t = (cruise - allowed) / deceleration;
        // A point that allows cruise speed or more gives t of 0 or less and is passed over. The
        // strict comparison keeps the nearest point among equal limits.
        if (t > 0.0f && BrakingDistance(cruise, deceleration, t) > distance && allowed < best) {
            best = allowed;
            if (pointIndex)
                *pointIndex = i;
        }
    }
    return best;
}

void ComputeRouteSpeedLimit(_OBJECT* obj, float x, float y)
{
    // Leaves the speed and the braking attribute as they are.
    if (obj->lCmdFlags & CMDFLAG_NO_ROUTE_SPEED)
        return;
    const float cruise = static_cast<float>(GetGroupTopSpeed(obj));
    int32_t point = -1;
    float limit = FindBrakingPoint(obj, x, y, cruise, &point);
    if (point >= 0)
        MarkBrakingPoint(obj, point);
    // The goal distance is measured in a straight line, not along the path. Near the goal the
    // near-goal speed competes with the braking limit and the lower one wins.
    if (obj->aPathPoints && obj->sPathPoints > 0) {
        const int32_t dx = static_cast<int32_t>(obj->aPathPoints[0] - (x + obj->sOffsetX));
        const int32_t dy = static_cast<int32_t>(obj->aPathPoints[1] - (y + obj->sOffsetY));
        const auto length = static_cast<int16_t>(static_cast<int32_t>(std::sqrt(static_cast<float>(dx * dx + dy * dy))));
        // A type without a near-goal speed would stop short of its goal for ever: it keeps its
        // cruise speed there.
        const float nearGoal = RouteSpeedElement(obj, 0);
        if (length <= RouteSpeedElement(obj, 2) && nearGoal > 0.0f)
            limit = std::min(limit, nearGoal);
        else
            limit = std::min(limit, cruise);
    }
    if (limit < cruise) {
        obj->fSpeedLimitRoute = limit;
        obj->lAttrs3 |= ATTR3_BRAKING_FOR_ROUTE;
    } else {
        obj->lAttrs3 &= ~ATTR3_BRAKING_FOR_ROUTE;
    }
    do_obj_setSpeed(obj, limit);
}

// Position and correction move by the same step, so their sum, the place the host asked for, stays
// put while the gap closes. A correction of 5 is applied whole; one of 1 is worked off in steps of
// 0.3.
void SmoothClientPosition(_OBJECT* obj)
{
    auto axis = [](float& position, float& correction) {
        if (std::fabs(correction) > kCorrectionJump) {
            position += correction;
            correction = 0.0f;
            return;
        }
        StepTowards(position, position + correction, kCorrectionStep);
        StepTowards(correction, 0.0f, kCorrectionStep);
    };
    axis(obj->fX, obj->fCorrX);
    axis(obj->fY, obj->fCorrY);
}

int16_t GetObjectDrawDepth(const _OBJECT* obj)
{
    // The fraction is cut off last: height 10, draw offset 0, map offset 5 and y 200.7 give layer
    // 215.
    return static_cast<int16_t>(
        static_cast<int32_t>(static_cast<float>(obj->sObjHeight + obj->sHeightDrawOffset + obj->sOffsetY) + obj->fY));
}

void SetObjectDrawDepth(_OBJECT* obj)
{
    const int16_t depth = GetObjectDrawDepth(obj);
    // An installed hook replaces the engine call; with neither a hook nor an engine the layer
    // stays unchanged.
    if (g_hooks.setLayer)
        g_hooks.setLayer(depth);
    else if (CGfxEngine* engine = CGfxEngine::primary())
        engine->setLayer(depth);
}

} // namespace km

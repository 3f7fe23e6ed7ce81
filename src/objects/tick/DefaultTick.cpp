// The default per-tick routines of units and ticking objects and the shared steps they call.
#include "objects/tick/DefaultTick.h"

#include "kmgen_lib/geometry.h"
#include "kmgen_lib/NetServices.h"
#include "net/NetMessages.h"
#include "objects/tick/Avoidance.h"
#include "objects/commands/CmdProcess.h"
#include "objects/events/EventLines.h"
#include "objects/events/ObjectGpe.h"
#include "objects/events/ObjectTimers.h"
#include "objects/ops/GroupFormation.h"
#include "objects/ops/ObjectOps.h"
#include "objects/ops/StateSync.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectRoutines.h"
#include "objects/store/ObjectSet.h"
#include "objects/store/ObjectStore.h"
#include "objects/store/ObjectType.h"
#include "services/GameClock.h"
#include "services/GameData.h"
#include "services/NetMsgIds.h"
#include "services/PartyRecord.h"

#include <cmath>

namespace km {

namespace {

// Advances units and ticking objects by one frame. do_obj_processDefault does the part all
// machines share: movement from a queue of timed commands, drifting when dead, the shown energy,
// group step, lifetime and reload, with ClientMirror added on clients. do_unit_processDefault
// holds the simulation part, from timers and AI to firing and the state step, and returns at once
// on a client. Slower steps hang on cyclic counters in the object's record, so their rate does not
// follow the frame rate. Both take their time from g_lFrameTicks, and steps of other modules come
// through g_hooks, where an empty entry is skipped.
DefaultTickHooks& g_hooks = GetDefaultTickHooks();

// One queue reused for every object: each object's steps run within its own process call.
CPredictionMovCmdQueue g_movQueue;

constexpr int16_t kClassBuilding = 1;
constexpr int32_t kDrawModeRemoval = 3;
constexpr int32_t kRevealed = 10000;
constexpr int32_t kRevealStep = 1000;
constexpr int32_t kMicroAiOptions = 512;
constexpr int16_t kEvent311 = 311;
constexpr int16_t kEvent312 = 312;
constexpr int16_t kCmdKindFacing = 60;
constexpr int16_t COL_MICRO_AI_RANGE = 129; // value 1 of the attacker's weapon
constexpr int32_t kCommonStepMs = 1000;
constexpr int16_t COL_PRODUCER = 104;
constexpr int16_t COL_WEAPON_CARRIER = 108;

template <typename F, typename... A> void Call(const F& f, A&&... args)
{
    if (f)
        f(std::forward<A>(args)...);
}

int16_t Degrees(float x, float y)
{
    return NormalizeDegrees(static_cast<int16_t>(std::lround(GetAngleOfVector(x, y))));
}

bool IsClientRole()
{
    return ObjIsClient();
}

int32_t TypeInt(const _OBJECT* obj, int16_t column, int16_t index = 0)
{
    return GetObjectTypeInt(obj, column, index);
}

// The aimed-on object while it is alive, unmarked and still carries its uid.
_OBJECT* LiveAimedOn(const _OBJECT* obj)
{
    return obj->hAimedOn.isAlive() ? obj->hAimedOn.getObject() : nullptr;
}

// A client moves the due commands the package execution left in the object's queue into the
// shared one and counts the rest down by the frame time.
void TakeDueClientCommands(_OBJECT* obj, CMovCmdQueue& shared, int32_t ms)
{
    // Ticks count from the start of the frame, and the comparison is strict: with ms 40, ticks 10,
    // 40 and 90 give one due command, while the other two stay with 0 and 50. The rest goes into a
    // second queue, so the one being read does not change under the loop.
    CObjectMovCmdQueue rest;
    for (int32_t i = 0; i < obj->movQueue.sCount; ++i) {
        const MovCmdEntry& e = obj->movQueue.entry(i);
        if (e.lTick < ms)
            shared.insert(e.lTick, e.sOpcode, e.value);
        else
            rest.insert(e.lTick - ms, e.sOpcode, e.value);
    }
    obj->movQueue = rest;
}

// An object processed in slices runs the time it gathered at once. Standing still through that
// time, only a route step can start it, and a route step early in the gathered time would start
// it before it was even given its path; clients, told the new speed at the end of the frame,
// would then trail it by up to a second of driving. A simulated object at rest therefore takes
// only the route steps of the current frame.
void DropRouteStepsBeforeThisFrame(const _OBJECT* obj, CMovCmdQueue& queue, int32_t ms)
{
    // Runs that are no longer than the frame need no filtering, nor do objects already moving. For
    // 400 gathered ms and a frame of 40, route steps below tick 360 are dropped; other commands
    // are kept.
    const int32_t frame = g_lFrameTicksCopy;
    if (frame <= 0 || frame >= ms || obj->fSpeed != 0.0f || obj->fNormalSpeed != 0.0f)
        return;
    CPredictionMovCmdQueue kept;
    for (int32_t i = 0; i < queue.sCount; ++i) {
        const MovCmdEntry& e = queue.entry(i);
        if (e.sOpcode != MOVCMD_ROUTESTEP || e.lTick >= ms - frame)
            kept.insert(e.lTick, e.sOpcode, e.value);
    }
    queue.clear();
    for (int32_t i = 0; i < kept.sCount; ++i)
        queue.insert(kept.entry(i).lTick, kept.entry(i).sOpcode, kept.entry(i).value);
}

void Move(_OBJECT* obj, int32_t ms)
{
    // The shared queue still holds the previous object's commands, so it is emptied before the
    // steps of this one go in.
    g_movQueue.clear();
    Call(g_hooks.QueueMovementSteps, obj, g_movQueue);
    if (IsClientRole())
        TakeDueClientCommands(obj, g_movQueue, ms);
    else
        DropRouteStepsBeforeThisFrame(obj, g_movQueue, ms);
    CMovCmdQueue::executeUntil(obj, g_movQueue, ms, false);
}

} // namespace

// Works on a copy of the motion and leaves the object and its queue untouched, so it can be called
// repeatedly without moving anything. Only the object's own queued commands are replayed, not the
// steps Move gets from its hook.
ObjMotion GetCaughtUpMotion(const _OBJECT* obj, int32_t ms)
{
    ObjMotion motion = LoadMotion(obj);
    if (ms <= 0 || obj->bDead)
        return motion;
    CPredictionMovCmdQueue queue;
    for (int32_t i = 0; i < obj->movQueue.sCount; ++i) {
        const MovCmdEntry& e = obj->movQueue.entry(i);
        if (e.lTick < ms)
            queue.insert(e.lTick, e.sOpcode, e.value);
    }
    CMovCmdQueue::executeUntil(motion, obj, queue, ms);
    return motion;
}

// The position the object would have after running the time gathered in lAccumTime; the stored fX
// and fY do not include it yet.
void GetCaughtUpPosition(const _OBJECT* obj, float& x, float& y)
{
    const ObjMotion motion = GetCaughtUpMotion(obj, obj->lAccumTime);
    x = motion.fX;
    y = motion.fY;
}

namespace {

bool DeathEffectEnded(const _OBJECT* obj)
{
    return obj->sDmeRow == ROW_DEATH_EFFECT && obj->sDmeCol == COL_DEATH_EFFECT && !obj->dmeTimer.looped &&
           obj->dmeTimer.position >= obj->dmeTimer.period;
}

void Lifetime(_OBJECT* obj, int32_t ms)
{
    _cyclicCounter& life = obj->timers[kTimerLifetime];
    if (!life.isRunning() || life.advance(ms) == 0)
        return;
    Call(g_hooks.DestroyYourself, obj);
    do_obj_kill(obj, false);
}

void Reload(_OBJECT* obj, int32_t ms)
{
    if (obj->lAttrs3 & ATTR3_NO_RELOAD) {
        obj->lReloadTime = 0;
        return;
    }
    // Here the weapon step counts the reload itself, and adding the frame time as well would count
    // it twice; clients do not run that step and still count below.
    if (g_hooks.weaponStepReloads && !IsClientRole())
        return;
    const int32_t full = GetWeaponAttr128(obj);
    if (obj->lReloadTime < full)
        obj->lReloadTime = obj->lReloadTime + ms < full ? obj->lReloadTime + ms : full;
}

void ClientMirror(_OBJECT* obj, int32_t ms)
{
    do_timer_update(obj, ms);
    Call(g_hooks.SmoothClientPosition, obj);
    if (obj->bDead)
        return;
    _OBJECT* target = LiveAimedOn(obj);
    const int16_t weapon = obj->sCurrentWeapon;
    // Weapon kind 2 does not aim at the target here and takes the ordinary frame step instead, as
    // an object without a target does.
    if (target && (weapon <= 0 || g_ItemDb.getInt(weapon, COL_WEAPON_KIND) != 2)) {
        Call(g_hooks.CalcAimPoint, obj, target);
        Call(g_hooks.CalcAimDirection, obj);
    } else {
        Call(g_hooks.AdvanceObjectFrame, obj);
    }
    // With neither a route nor a target to turn to, the copy takes the direction the host wants.
    if (obj->sPathPoints <= 0 && !target)
        obj->sDDWanted = obj->sDDWantedHost;
    do_event_callHandler(obj, EVENT_CLIENT_TICK);
}

void StateStep(_OBJECT* obj)
{
    switch (obj->sState) {
    case 2: Call(g_hooks.ProcessIdleState, obj); break;
    case 40:
        gDeathRecording = true;
        for (int32_t& v : obj->lDamageRecord)
            v = 0;
        if (ObjIsHost()) {
            net_post(NetMsg<NETMSG_ASSIGNOBJECTEFFECTS>{.objNr = obj->sObjNr, .bits = 4});
        }
        obj->lDamageFlags |= 1 << 2;
        // The emerge step that follows runs only under the emerging effect, which the message
        // above gives the clients' copies.
        obj->bEmergeProgress = 0;
        obj->lEmergeTime = 0;
        obj->effectState.bCounterC = 0;
        obj->lEffectBits |= 4;
        gDeathRecording = false;
        // States 1 and 40 leave through the same hook; 40 first resets the emerge fields and sets
        // the effect bit, so the hook finds them ready.
        Call(g_hooks.EnterNextObjectState, obj);
        break;
    case 1: Call(g_hooks.EnterNextObjectState, obj); break;
    case 41: Call(g_hooks.ProcessDeadState, obj); break;
    default: break;
    }
}

void Fire(_OBJECT* obj)
{
    if (TypeInt(obj, COL_HAS_WEAPON) == 0 || (obj->lAttrs3 & (ATTR3_HOLD_FIRE | ATTR3_FROZEN | ATTR3_INACTIVE)))
        return;
    if (g_hooks.do_unit_weaponStep && g_hooks.do_unit_weaponStep(obj))
        Call(g_hooks.do_weapon_fire, obj);
}

// Step 5 of the group step: a group under attack turns on its attacker or keeps its distance.
void ReactToAttack(_OBJECT* obj, CCmdGroup* group)
{
    if (!g_hooks.do_group_isUnderAttack || !g_hooks.do_group_isUnderAttack(obj))
        return;
    _OBJECT* attacker = gObjectUidMap.getObject(group->lLastAttackerGoid);
    if (!attacker || attacker->bDead) {
        Call(g_hooks.do_squad_stop, obj);
        return;
    }
    float cx = 0, cy = 0, ax = 0, ay = 0;
    if (!g_hooks.do_group_getCenter || !g_hooks.do_group_getCenter(obj, cx, cy) ||
        !g_hooks.do_group_getCenter(attacker, ax, ay))
        return;
    float wx = ax - cx, wy = ay - cy;
    const float length = std::sqrt(wx * wx + wy * wy);
    // Coinciding centres leave the direction at 0, 0 instead of dividing by zero.
    if (length > 0.0f)
        wx /= length, wy /= length;
    if (g_hooks.do_group_isMoving && g_hooks.do_group_isMoving(obj)) {
        float hx = 0, hy = 0;
        do_group_getHeading(obj, hx, hy);
        // A moving group whose heading is more than 90 degrees off the attacker's direction keeps
        // going, and its hit tick is cleared.
        if (GetDegreesDistance(Degrees(hx, hy), Degrees(wx, wy)) > 90) {
            group->lLastHitTick = 0;
            return;
        }
    }
    const bool stronger = g_hooks.do_stat_compareBattle && g_hooks.do_stat_compareBattle(obj, attacker);
    const float shortBy = stronger ? (g_hooks.do_weapon_getMidRange ? g_hooks.do_weapon_getMidRange(obj) : 0.0f)
                                   : 1.5f * GetObjectTypeFloat(attacker, COL_MICRO_AI_RANGE, 1);
    // The goal lies shortBy before the attacker, seen from the group. With the group at 0, 0 and
    // the attacker at 1000, 0, a mid range of 300 gives 700, 0; the weaker side with 1.5 * 800 =
    // 1200 gets -200, 0 and so backs away.
    Call(g_hooks.addNewDestinationEx, obj, ax - wx * shortBy, ay - wy * shortBy, kMicroAiOptions, -1);
    if (stronger)
        group->sPreferredTargetGroup = attacker->sGroup;
    group->ctrMicroAi.init(stronger ? group->lMicroAiAltPeriod : group->lMicroAiPeriod, true);
}

void GroupMicroAi(_OBJECT* obj, int32_t periods)
{
    CCmdGroup* group = obj->cmdGroupMembership.pCmdGroup;
    if (!group)
        return;
    const auto& leader = GetObjectHooks().later.do_group_isLeader;
    if (TypeInt(obj, COL_HAS_WEAPON) != 0 && leader && leader(obj)) {
        const bool moving = g_hooks.do_group_isMoving && g_hooks.do_group_isMoving(obj);
        // While a mode 2 group stands idle and unengaged, its period starts over at each step, so
        // the time before a reaction is counted from the last such step.
        if (do_group_getMicroAiMode(obj) == 2 && !do_group_isEngaged(obj) && !moving)
            group->ctrMicroAi.init(group->lMicroAiPeriod, true);
        if (group->ctrMicroAi.advance(periods * kGroupStepMs) > 0)
            group->lAttrs |= CMDGROUP_MICRO_AI_DUE;
    }
    // The flag is tested outside the leader's branch, so a member that is not the leader also
    // serves it when set; clearing it afterwards makes one reaction per setting.
    if (group->lAttrs & CMDGROUP_MICRO_AI_DUE) {
        ReactToAttack(obj, group);
        group->lAttrs &= ~CMDGROUP_MICRO_AI_DUE;
    }
}

void GroupStepOnce(_OBJECT* obj)
{
    const bool airborne = obj->sObjHeight >= 64 && obj->sObjHeightWanted >= 64;
    if (!airborne && obj->sPathPoints > 0)
        do_obj_updateGroundTint(obj);
    if (_OBJECT* target = obj->hAimedOn.getAliveObject())
        if (IsValidParty(target->sParty))
            obj->sRevealedTo[target->sParty] = kRevealed;
    const int16_t row = obj->sGroup;
    if ((row == 25 || row == 339 || row == 691) && IsValidParty(obj->sParty)) {
        // Event 312 is kept in line with the party's flag: 312 fires when the flag is set but the
        // event is not active, 311 when the flag is gone and 312 still is.
        const bool bit = (g_Parties[obj->sParty].lAlarmFlags & PARTY_FLAG_EVENT_312) != 0;
        const bool active = do_event_isActive(kEvent312, obj);
        if (!bit && active)
            do_event_fire(obj, kEvent311, false);
        else if (bit && !active)
            do_event_fire(obj, kEvent312, false);
    }
    GroupMicroAi(obj, 1);
    // Runs after the refresh above: while the target lasts, the value goes to 10000 and down to
    // 9000 in the same step, and nine more steps bring it to 0 once the target is lost.
    for (int16_t& r : obj->sRevealedTo)
        r = r >= kRevealStep ? static_cast<int16_t>(r - kRevealStep) : int16_t(0);
}

} // namespace

bool gDeathRecording = false;

void do_unit_processCommon(_OBJECT* obj)
{
    if (!obj)
        return;
    do_obj_updateActiveFlag(obj);
    do_group_formationStep(obj);
    // Only a holder has members to release; the others need not ask their type how many.
    if (g_ItemDb.getInt(obj->sGroup, COL_WEAPON_CARRIER) != 0 && do_col_getCount(0, obj) > 0)
        do_col_releaseAll(obj);
    _cyclicCounter& counter = obj->ccPeriodic1;
    if (!counter.isStarted())
        counter.init(kCommonStepMs, true);
    if (counter.advance(g_lFrameTicks) > 0) {
        if (g_ItemDb.getInt(obj->sGroup, COL_PRODUCER) != 0)
            do_obj_updateExitPoint(obj);
        if (g_ItemDb.getInt(obj->sGroup, COL_FORMATION) != 0)
            do_group_balanceSpeed(obj);
    }
    do_weapon_warmUp(obj);
}

void do_obj_drift(_OBJECT* obj, int32_t ms)
{
    const float dt = static_cast<float>(ms) / 1000.0f;
    obj->fX += obj->vDir[0] * dt;
    obj->fY += obj->vDir[1] * dt;
    const float speed = std::sqrt(obj->vDir[0] * obj->vDir[0] + obj->vDir[1] * obj->vDir[1]);
    // Braking is linear and ends at rest: at speed 100 with 50 per second, 100 ms take 5 and scale
    // the vector by 0.95. A step larger than the speed gives 0, so the drift does not turn round.
    if (speed >= 0.001f) {
        const float step = GetObjectTypeFloat(obj, COL_DRIFT, 1) * dt;
        const float scale = step > speed ? 0.0f : (speed - step) / speed;
        obj->vDir[0] *= scale;
        obj->vDir[1] *= scale;
    }
    if (TypeInt(obj, COL_DRIFT, kDrawModeRemoval) != 0 && DeathEffectEnded(obj))
        obj->bDeleteMark = 1;
}

void do_obj_updateShownEnergy(_OBJECT* obj, int32_t ms)
{
    if (obj->sShownEnergy <= obj->usEnergy) {
        obj->sShownEnergy = obj->usEnergy;
        return;
    }
    const float rate = GetObjectTypeFloat(obj, COL_SHOWN_ENERGY_RATE, 1);
    // A fall rate of 0 or less has nothing to divide by: the bar shows the energy at once.
    if (!(rate > 0.0f)) {
        obj->sShownEnergy = obj->usEnergy;
        return;
    }
    int32_t steps = ms / 100;
    // Frames shorter than 100 ms make no whole step, so the game tick's phase supplies it: with ms
    // 40 a step is added at phases 0 and 61 to 99, which is 40 of 100, or one step per 100 ms on
    // average.
    const int32_t phase = g_lGameTick % 100;
    if (phase == 0 || phase >= 101 - ms)
        ++steps;
    const int32_t max =
        TypeInt(obj, COL_CLASS) == kClassBuilding ? obj->usMaxEnergy : do_type_getMaxEnergy(obj->sGroup);
    // A step takes max / rate: with 1000 and 20 that is 50. The fall is held in 64 bits, and the
    // result is stopped at the true energy before it is narrowed to 16 bits.
    const auto fall = static_cast<int64_t>(static_cast<float>(steps) * (static_cast<float>(max) / rate));
    const int64_t shown = static_cast<int64_t>(obj->sShownEnergy) - fall;
    obj->sShownEnergy = shown < obj->usEnergy ? obj->usEnergy : static_cast<uint16_t>(shown);
}

void do_obj_groupStep(_OBJECT* obj, int32_t ms)
{
    _cyclicCounter& c = obj->timers[kTimerGroupStep];
    if (!c.isStarted())
        c.init(kGroupStepMs, true);
    // Runs once per ended period, so a long frame makes up for all the steps it covers.
    for (int32_t n = c.advance(ms); n > 0; --n)
        GroupStepOnce(obj);
}

void do_obj_healPulse(_OBJECT* obj, int32_t ms)
{
    if (obj->sHealLeft == 0)
        return;
    _cyclicCounter& c = obj->timers[kTimerHealPulse];
    if (!c.isRunning())
        c.init(kHealPeriodMs, true);
    const int32_t p = c.advance(ms);
    if (p <= 0)
        return;
    // Each full 100 of d adds a term, half the one before: 350 in one period gives 1000 + 500 +
    // 250 = 1750, and with a heal step of 100 that is 175000 / 1000 = 175 energy, while 50 stays
    // in sHealLeft.
    const int32_t d = obj->sHealLeft / p;
    int64_t sum = 0;
    for (int32_t k = 0; k < p; ++k) {
        for (int32_t i = 0; i < d / 100 && i < 16; ++i)
            sum += static_cast<int64_t>(1000 >> i) * obj->sHealStep;
        obj->sHealLeft = static_cast<int16_t>(obj->sHealLeft - (d / 100) * 100);
    }
    // Less than 100 per period heals nothing, so the effects are left out too.
    if (sum == 0)
        return;
    Call(g_hooks.do_obj_addEnergy, obj, static_cast<int32_t>(sum / 1000));
    Call(GetObjectHooks().later.do_dme_set, obj, COL_HEAL_EFFECT, true);
    ObjectGpeAdd(obj, 131, 2000, 0, 0, true);
    ObjectGpeAdd(obj, 14, 16000, 0, 0, true);
}

void do_obj_idleFacing(_OBJECT* obj)
{
    int32_t turn = 0;
    if (TypeInt(obj, COL_IDLE_FACING_90) != 0)
        turn = 90;
    else if (TypeInt(obj, COL_IDLE_FACING_180) != 0)
        turn = 180;
    // The idle turn must not fight a route, a target or a state other than 2.
    if (turn == 0 || GetPendingRouteCount(obj->sObjNr) != 0 || obj->sState != 2 || obj->sPathPoints > 0 || LiveAimedOn(obj))
        return;
    if (obj->cmdGroupMembership.pCmdGroup && g_hooks.do_cmd_getCurrentCode &&
        g_hooks.do_cmd_getCurrentCode(obj) == kCmdKindFacing)
        return;
    obj->sDDWanted = DegreesToDir32(static_cast<float>(obj->cmdGroupMembership.sFormationDir + turn));
}

void do_obj_updateFlightHeight(_OBJECT* obj)
{
    _OBJECT* holder = obj->hParent.getAliveObject();
    const CObjectSet* carried = holder ? do_col_getList(0, holder) : nullptr;
    // The parent link alone is not enough: the holder's list must contain the object before the
    // holder's type sets the height.
    if (carried && carried->contains(obj->sObjNr)) {
        obj->sObjHeightWanted = static_cast<int16_t>(GetObjectTypeInt(holder, COL_CARRIED_HEIGHT, 2));
        return;
    }
    if (TypeInt(obj, COL_GROUNDED_AT_REST) != 0 && obj->fSpeed == 0.0f && obj->sPathPoints <= 0) {
        obj->sObjHeightWanted = 0;
        return;
    }
    const bool mode1 = do_ai_getOperatingMode(obj) == 1;
    obj->sObjHeightWanted = static_cast<int16_t>(TypeInt(obj, mode1 ? COL_FLIGHT_HEIGHT_MODE1 : COL_FLIGHT_HEIGHT));
}

void do_obj_processAI(_OBJECT* obj, int32_t ms)
{
    // Both requests are served in turn: the one that also stops the route comes last and wins.
    if (obj->lAttrs3 & ATTR3_WAIT_REQUEST_0) {
        Call(g_hooks.AI_startWaiting, obj, 0);
        obj->lAttrs3 &= ~ATTR3_WAIT_REQUEST_0;
    }
    if (obj->lAttrs3 & ATTR3_WAIT_REQUEST_1) {
        Call(g_hooks.AI_startWaiting, obj, 1);
        obj->lAttrs3 &= ~ATTR3_WAIT_REQUEST_1;
    }
    Call(g_hooks.AI_process, obj, ms);
}

void do_obj_tickEvent(_OBJECT* obj)
{
    if (gEventSuspendCount != 0 || (obj->lAttrs4 & (ATTR4_NO_TICK_EVENT | ATTR4_NO_TICK_EVENT_B)) || ObjIsClient())
        return;
    // The handler runs first, and the event fires only when it returns true.
    if (do_event_callHandler(obj, EVENT_HOST_TICK))
        do_event_fire(obj, EVENT_HOST_TICK, true);
}

void do_obj_processDefault(_OBJECT* obj)
{
    const int32_t ms = g_lFrameTicks;
    do_event_setCurrentObject(obj);
    Call(g_hooks.do_status_advance, obj, ms);
    if (!obj->bDead)
        Move(obj, ms);
    else
        do_obj_drift(obj, ms);
    do_obj_updateShownEnergy(obj, ms);
    if (do_obj_isOnScreen(obj, 0, kEmitterBorder) || TypeInt(obj, COL_KIND) == 10) {
        Call(g_hooks.do_emit_process, obj);
        Call(g_hooks.do_pem_process, obj);
    }
    Call(g_hooks.do_animstate_advance, obj);
    Call(g_hooks.do_dme_advance, obj);
    do_obj_groupStep(obj, ms);
    Lifetime(obj, ms);
    Reload(obj, ms);
    if (IsClientRole())
        ClientMirror(obj, ms);
    // Tested again because the lifetime step above may have killed the object.
    if (!obj->bDead)
        Call(g_hooks.UpdateObjectHeight, obj);
}

void do_unit_processDefault(_OBJECT* obj)
{
    if (IsClientRole())
        return;
    const int32_t ms = g_lFrameTicks;
    if (ObjIsHost())
        do_obj_syncState(TypeInt(obj, COL_SYNC_KIND3) != 0 ? 3 : 1, 0, obj);
    do_timer_update(obj, ms);
    do_obj_healPulse(obj, ms);
    // A dead, frozen or inactive unit loses AI, commands and regeneration, but its timers, heal
    // pulse and state step go on.
    if (!obj->bDead && !(obj->lAttrs3 & (ATTR3_FROZEN | ATTR3_INACTIVE))) {
        if (obj->lAttrs3 & ATTR3_AIM_DIRECTION)
            Call(g_hooks.CalcAimDirection, obj);
        else
            Call(g_hooks.AdvanceObjectFrame, obj);
        do_obj_processAI(obj, ms);
        do_obj_avoidCollisions(obj);
        do_cmd_process(obj);
        Call(g_hooks.do_obj_regenerate, obj);
        Call(g_hooks.do_unit_processCommon, obj);
        do_obj_updateFlightHeight(obj);
        do_obj_idleFacing(obj);
    }
    do_obj_tickEvent(obj);
    Fire(obj);
    UpdateObjectGpe(obj, ms);
    StateStep(obj);
    // Comes last, so that the second synchronisation covers the changes of the whole tick, with
    // the mask the object answers.
    if (ObjIsHost()) {
        const int32_t mask = do_obj_callRequest(obj, nullptr, REQUEST_SYNC_COUNTERS, 0).asInt();
        do_obj_syncState(2, mask, obj);
    }
}

void do_obj_processTicking(_OBJECT* obj)
{
    const int32_t ms = g_lFrameTicks;
    Call(g_hooks.do_dme_advance, obj);
    if (g_hooks.do_obj_moveAccelerated) {
        // The start is read before the hook moves the object, so that lnMove spans the way covered
        // in this tick.
        const float x0 = do_obj_getX(obj), y0 = do_obj_getY(obj), z0 = obj->fHeight;
        g_hooks.do_obj_moveAccelerated(obj);
        obj->lnMove = CLine3D(x0, y0, z0, do_obj_getX(obj), do_obj_getY(obj), obj->fHeight);
    }
    Call(g_hooks.do_animstate_advance, obj);
    if (do_obj_isOnScreen(obj, 0, kEmitterBorder)) {
        Call(g_hooks.do_emit_process, obj);
        Call(g_hooks.do_pem_process, obj);
    }
    do_timer_update(obj, ms);
    if (IsClientRole())
        do_event_fire(obj, EVENT_CLIENT_TICK, false);
    else
        do_obj_tickEvent(obj);
}

} // namespace km

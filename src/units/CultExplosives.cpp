// The Cult siege machine, wall mine, air mine and homing missiles.
#include "units/CultExplosives.h"

#include "control/SectorGrid.h"
#include "kmgen_lib/NetServices.h"
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/ProjectRand.h"
#include "kmgen_lib/geometry.h"
#include "net/NetMessages.h"
#include "objects/combat/Damage.h"
#include "objects/events/EventLines.h"
#include "objects/ops/ObjectOps.h"
#include "objects/queries/ObjectQueries.h"
#include "objects/store/ObjectScratch.h"
#include "objects/store/ObjectSet.h"
#include "objects/store/ObjectStore.h"
#include "objects/events/ObjectTimers.h"
#include "objects/store/ObjectType.h"
#include "services/GameData.h"
#include "services/NetMsgIds.h"
#include "units/HandlerTable.h"
#include "units/ObjectEvents.h"
#include "units/RoutineHelpers.h"
#include "units/TimerDelays.h"
#include "units/ObjectStateOps.h"
#include "units/ShotSegments.h"

#include <vector>

namespace km {

namespace {

// The meaning of the elements depends on the routine: for the siege machine and wall mine [0] is
// the blast radius and [1] the damage, for the missiles they are steering periods handed to the
// timer.
constexpr int16_t COL_PARAMS = 346;
constexpr int32_t ATTR3_UNFINISHED = 1 << 8;
constexpr int32_t ATTR4_FREE_AIM = 1 << 19;

// Each timer number must match the EVENT_TIMER_n case that handles it. The fuse devices use timers
// 0 and 1, the missiles 2 and 3.
constexpr int32_t kFuseTimer = 0, kFuseMs = 2000;
constexpr int32_t kArmTimer = 1, kArmMaxMs = 2000;
constexpr int32_t kLaunchTimer = 2, kLaunchMs = 1000;
constexpr int32_t kSteerTimer = 3;
// The siege machine's shield: a short segment across its heading and a long one along it.
constexpr float kSiegeCrossReach = 25.0f;
constexpr float kSiegeAlongReach = 70.0f;

using routines::Col;
using routines::Fire;
using routines::GroupOf;
using routines::SubState;

// Returns a reference, so callers test, set and count down the slot in place.
int16_t& Fuse(_OBJECT* obj)
{
    return obj->sCnt[kFuseSlot];
}

// The fuse value is set before the delay runs, so the device already counts as armed while it
// waits. The random delay lets devices armed by one order start their countdowns at different
// moments.
void Arm(_OBJECT* obj, int16_t fuse)
{
    Fuse(obj) = fuse;
    do_timer_start(obj, kArmTimer, RandomTimerDelay(kArmMaxMs), false, false);
}

// The fuse burns down every tick of timer 0; at 1 the device hits itself, which sets it off.
void BurnFuse(_OBJECT* obj)
{
    // The siege machine's fuse of 11 reaches 1 on the tenth tick, the wall mine's fuse of 4 on the
    // third. The counter is still 1 when the device dies, which evtCuSiegemachine needs to tell an
    // armed death from an unarmed one.
    if (--Fuse(obj) > 1)
        return;
    // No blast happens here: the hit only destroys the device, and the blast follows from its
    // EVENT_KILLED case.
    do_obj_hit(kFuseSelfHit, 0, nullptr, obj, 0, 1.0f);
    do_obj_checkDestroyed(obj);
}

void JoinBlockerGrid(_OBJECT* obj)
{
    // EVENT_STARTED and EVENT_BUILT both lead here; the flag keeps the object from being added a
    // second time. An inactive object gets the flag but is not added here.
    if (obj->lAttrs3 & ATTR3_IN_SHARED_SECTORS)
        return;
    obj->lAttrs3 |= ATTR3_IN_SHARED_SECTORS;
    if (!(obj->lAttrs3 & ATTR3_INACTIVE))
        GetSectorGrid(SECTORS_SHARED).addObject(obj);
}

// ---- missiles --------------------------------------------------------------------------------

void SetHeading(_OBJECT* obj, int16_t dir)
{
    // Heading, aim and flight velocity have to change together, so every turn of a missile goes
    // through this function.
    obj->sDDir = obj->sADir = dir;
    obj->fFlightVel[0] = GetDir32Sin(dir);
    obj->fFlightVel[1] = 2.0f * GetDir32Cos(dir);
    if (!ObjIsHost())
        return;
    // The position goes along with the direction, cut to whole map units.
    net_post(NetMsg<NETMSG_SETWEAPONDATA>{
        .objNr = obj->sObjNr,
        .x = static_cast<int16_t>(obj->fX),
        .y = static_cast<int16_t>(obj->fY),
        .direction = obj->sDDir});
}

void Launch(_OBJECT* obj)
{
    // Muzzles 0 to 3 give headings 4, 12, 20 and 28 of 32, the four diagonals; the mask keeps
    // larger indices in range. The missile holds this heading until timer 2 starts the steering.
    SetHeading(obj, static_cast<int16_t>((obj->sMuzzleIndex * 8 + 4) & 31));
    do_timer_start(obj, kLaunchTimer, kLaunchMs, false, false);
}

// The direction from the missile to the target point (y doubled) and one step of turning toward
// it. False when it already heads there.
bool SteerTowards(_OBJECT* obj, float px, float py2)
{
    // Both sides of the subtraction are in doubled y, so py2 must arrive already doubled.
    const int16_t want = VectorToDir32(px - (static_cast<float>(obj->sOffsetX) + obj->fX),
                                       py2 - 2.0f * (static_cast<float>(obj->sOffsetY) + obj->fY));
    // Leaving early also saves the host a network message on ticks without a turn.
    if (want == obj->sDDir)
        return false;
    SetHeading(obj, TurnDir32(obj->sDDir, want, 1, true));
    return true;
}

} // namespace

// Works in two passes: targets are first copied out of the shared scratch list, then hit after it
// is unlocked, so the list is not held while damage is dealt.
void BlastHostilesAround(_OBJECT* obj)
{
    const auto x = static_cast<int32_t>(do_obj_getX(obj));
    const auto y = static_cast<int32_t>(do_obj_getY(obj));
    std::vector<_OBJECT*> hit;
    // Without a free scratch list nobody is hit, but event 359 still fires.
    if (CObjectList* scratch = GetNextFreeObjectPtrs()) {
        LockAndClearObjectPtrs(__LINE__, scratch, __FILE__);
        CollectHostileObjectsInRadius(scratch, x, y, Col(obj, COL_PARAMS), obj->sParty, false, false);
        for (CObjectList::Node* n = scratch->first(); n; n = n->pNext)
            if (auto* o = static_cast<_OBJECT*>(n->pObj); o != obj && !o->bDead && !o->bDeleteMark)
                hit.push_back(o);
        UnlockObjectPtrs(scratch);
    }
    const auto damage = static_cast<float>(Col(obj, COL_PARAMS, 1));
    for (_OBJECT* o : hit)
        BlastHitObject(o, damage, 1, x, y, kExplosiveBlastStrength);
    Fire(obj, EVENT_TYPE_359);
}

// Once armed, timer 1 ends the random delay and starts the repeating timer 0, whose ticks burn the
// fuse until the machine destroys itself and EVENT_KILLED sets off the blast.
bool evtCuSiegemachine(_OBJECT* obj, int32_t event)
{
    switch (event) {
    case EVENT_STARTED:
    case EVENT_BUILT:
        JoinBlockerGrid(obj);
        break;
    case EVENT_AI_MODE_4:
        obj->sADir = obj->sADWanted = obj->sDDir;
        if (ObjIsHost()) {
            // The direction message has no object number of its own; the update before it names
            // the object, so keep the two in this order.
            net_post(NetMsg<NETMSG_HOSTOBJUPDATE>{.objNr = obj->sObjNr});
            net_post(NetMsg<NETMSG_SETAIMDIRECTIONWANTED>{.direction = obj->sDDir});
        }
        break;
    case EVENT_TIMER_1:
        do_timer_start(obj, kFuseTimer, kFuseMs, true, false);
        break;
    case EVENT_TIMER_0:
        BurnFuse(obj);
        break;
    // An armed machine shot down before its fuse runs out also explodes, as its counter is not 0.
    case EVENT_KILLED:
        // Unarmed, it is only wrecked.
        if (Fuse(obj) != 0)
            BlastHostilesAround(obj);
        break;
    default:
        break;
    }
    return true;
}

RequestResult reqCuSiegemachine(_OBJECT* self, _OBJECT* other, int32_t code, intptr_t param)
{
    switch (code) {
    case REQ_ACTION_STATUS:
        return RequestResult::number(1);
    case REQ_ACTION_DO:
        // One order arms the whole group. Members already counting down are skipped, so repeating
        // the order does not reset their fuse.
        for (_OBJECT* m : GroupOf(self))
            if (Fuse(m) == 0)
                Arm(m, kSiegeFuse);
        return RequestResult::none();
    case REQ_SHOT_BLOCKED: {
        if (!ShotMayBeStoppedBy(self, other, param))
            return RequestResult::none();
        const float x = do_obj_getX(self), y = do_obj_getY(self);
        // Adding 24 of 32 steps turns the heading by a quarter circle: heading 10 becomes 34 % 32
        // = 2.
        const bool crossed = ShotCrossesSegment(other, x, y, static_cast<int16_t>((self->sDDir + 24) % 32),
                                                kSiegeCrossReach) ||
                             ShotCrossesSegment(other, x, y, self->sDDir, kSiegeAlongReach);
        // 0 means the shot was tested and missed both segments, while none above means the test
        // did not apply.
        return RequestResult::number(crossed ? 1 : 0);
    }
    default:
        return RequestResult::none();
    }
}

bool evtCuWallmine(_OBJECT* obj, int32_t event)
{
    switch (event) {
    case EVENT_TIMER_1:
        do_timer_start(obj, kFuseTimer, kFuseMs, true, false);
        break;
    case EVENT_TIMER_0:
        BurnFuse(obj);
        break;
    // Unlike the siege machine, the mine explodes on any death, armed or not.
    case EVENT_KILLED:
        BlastHostilesAround(obj);
        break;
    default:
        break;
    }
    return true;
}

RequestResult reqCuWallmine(_OBJECT* self, _OBJECT*, int32_t code, intptr_t)
{
    if (code == REQ_ACTION_STATUS)
        return RequestResult::number(1);
    if (code == REQ_ACTION_DO) {
        if (Fuse(self) == 0)
            Arm(self, kWallMineFuse);
        // Fires on every order, even when the fuse is already burning.
        Fire(self, EVENT_TYPE_356);
    }
    return RequestResult::none();
}

// The action mode runs from ready to aimed (event 356), free aim (event 357) and fired (event
// 359), and event 396 makes it ready again.
bool evtCuAirmine(_OBJECT* obj, int32_t event)
{
    switch (event) {
    case EVENT_STARTED:
        obj->lAttrs4 &= ~ATTR4_FREE_AIM;
        obj->sActionMode = AIRMINE_READY;
        break;
    case EVENT_AIM_LOCKED:
        // A lock counts only for a finished mine that is ready; in any other mode the new lock is
        // dropped at once.
        if (!(obj->lAttrs3 & ATTR3_UNFINISHED) && obj->sActionMode == AIRMINE_READY) {
            obj->sActionMode = AIRMINE_AIMED;
            Fire(obj, EVENT_TYPE_356);
        } else {
            do_obj_unlockAimPosition(obj);
        }
        break;
    case EVENT_SHOT_LAUNCHED:
        obj->lAttrs4 &= ~ATTR4_FREE_AIM;
        obj->sActionMode = AIRMINE_FIRED;
        Fire(obj, EVENT_TYPE_359);
        break;
    case EVENT_TYPE_357:
        obj->lAttrs4 |= ATTR4_FREE_AIM;
        obj->sActionMode = AIRMINE_FREE_AIM;
        break;
    case EVENT_TYPE_396:
        // Until this event a fired mine refuses new aim locks, because its mode is not ready.
        obj->sActionMode = AIRMINE_READY;
        do_obj_unlockAimPosition(obj);
        break;
    default:
        break;
    }
    return true;
}

RequestResult reqCuAirmine(_OBJECT*, _OBJECT*, int32_t, intptr_t)
{
    return RequestResult::none();
}

bool evtCuAirmineW1(_OBJECT* obj, int32_t event)
{
    switch (event) {
    case EVENT_STARTED:
        Launch(obj);
        break;
    case EVENT_TIMER_2:
        do_timer_start(obj, kSteerTimer, Col(obj, COL_PARAMS), true, false);
        break;
    case EVENT_TIMER_3:
        // With no target the heading stays as it is and the missile flies straight on.
        if (const _OBJECT* target = GetObjectTarget(obj)) {
            const HitPointOffsets hit = GetHitPointOffsets(target, obj->sObjNrCopy);
            // The hit offset's y is already doubled, so only the target's own y is multiplied. The
            // result of the turn is ignored, as this missile keeps one steering period.
            SteerTowards(obj, target->fX + static_cast<float>(hit.x),
                         2.0f * target->fY + static_cast<float>(hit.yDoubled));
        }
        break;
    default:
        break;
    }
    return true;
}

// The sub-state is 0 after launch, 1 while steering at the first period and 2 once the second
// period has been set.
bool evtCuScoutW2(_OBJECT* obj, int32_t event)
{
    switch (event) {
    case EVENT_STARTED:
        Launch(obj);
        SubState(obj) = 0;
        break;
    case EVENT_TIMER_2:
        do_timer_start(obj, kSteerTimer, Col(obj, COL_PARAMS), true, false);
        SubState(obj) = 1;
        break;
    case EVENT_TIMER_3:
        if (const _OBJECT* target = GetObjectTarget(obj)) {
            const bool turned = SteerTowards(obj, do_obj_getX(target), 2.0f * do_obj_getY(target));
            // On course, it steers at its second period from now on.
            if (!turned && SubState(obj) < 2) {
                // Happens once per flight. With heading 10 and wanted 12, two ticks turn the
                // missile and the third finds it on course and restarts the same timer with
                // element [1]; later ticks still correct the heading.
                SubState(obj) = 2;
                do_timer_start(obj, kSteerTimer, Col(obj, COL_PARAMS, 1), true, false);
            }
        }
        break;
    default:
        break;
    }
    return true;
}

// The two missiles register event routines only.
void InstallCultExplosives()
{
    RegisterHandlerRoutine("evtCuSiegemachine", &evtCuSiegemachine);
    RegisterHandlerRoutine("reqCuSiegemachine", &reqCuSiegemachine);
    RegisterHandlerRoutine("evtCuWallmine", &evtCuWallmine);
    RegisterHandlerRoutine("reqCuWallmine", &reqCuWallmine);
    RegisterHandlerRoutine("evtCuAirmine", &evtCuAirmine);
    RegisterHandlerRoutine("reqCuAirmine", &reqCuAirmine);
    RegisterHandlerRoutine("evtCuAirmineW1", &evtCuAirmineW1);
    RegisterHandlerRoutine("evtCuScoutW2", &evtCuScoutW2);
}

} // namespace km

// The AI race's units: troopers' front shields, the heavy unit's drain and the stalker drone's
// fog opening; the shield grid and the line tests the shielded types share.
#include "units/AiRaceUnits.h"

#include "kmgen_lib/NetServices.h"
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/geometry.h"
#include "map/FogOfWarMap.h"
#include "net/NetMessages.h"
#include "kmgen_lib/ProjectRand.h"
#include "objects/combat/Damage.h"
#include "objects/events/ObjectGpe.h"
#include "objects/ops/ObjectOps.h"
#include "objects/store/ObjectType.h"
#include "objects/ops/SquadActions.h"
#include "objects/ops/StateSync.h"
#include "objects/store/ObjectHooks.h"
#include "objects/queries/ObjectQueries.h"
#include "objects/store/ObjectScratch.h"
#include "objects/store/ObjectStore.h"
#include "objects/events/ObjectTimers.h"
#include "services/NetMsgIds.h"
#include "units/AiRaceSupport.h"
#include "units/HandlerTable.h"
#include "units/HumanUnits.h"
#include "units/ObjectEvents.h"
#include "units/ShotSegments.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace km {

using namespace airace;

namespace {

// The trooper's front shield reaches this far to both sides.
constexpr float kTrooperReach = 25.0f;
// The largest radius a fog opening's message can carry.
constexpr int32_t kMaxOpeningRadius = 32767;

constexpr int32_t EVENT_FINISH_BUILDING = 438;
constexpr int32_t EVENT_WEAPON_CYCLE_ENDED = 292;
constexpr int32_t ATTR4_BUILT_FLAG = 1 << 25;
// The droneship's work on a building it aims at: a mark of 5000 ms, and a value that finishes the
// building once it passes 9999.
constexpr int32_t kDroneWorkMs = 5000;
constexpr int32_t kBuiltValue = 9999;
// A skimmer that fired in its alternate mode burns out after 3000 ms.
constexpr int32_t kBurnOutMs = 3000;
constexpr int32_t kBurnOutDamage = 20000;
// The skimmers' own timer phase (the heavy tanks keep theirs).
int32_t s_skimmerPhase = 0;

void StartOnce(_OBJECT* obj, int32_t timer, int32_t ms)
{
    do_timer_start(obj, timer, ms, false, false);
}

// Whole degrees, rounded, so that a line lying exactly on a sector's end is not lost to the
// float error of the angle.
int32_t WholeDegrees(float angle)
{
    // Rounding comes before the wrap: 359.7 becomes 360 and then 0, and -10.6 becomes -11 and then
    // 349.
    const int32_t a = static_cast<int32_t>(std::lround(angle)) % 360;
    return a < 0 ? a + 360 : a;
}

// The live objects hostile to the party within r of the point.
std::vector<_OBJECT*> HostilesAround(const _OBJECT* obj, int32_t r)
{
    std::vector<_OBJECT*> found;
    // Without a free scratch list the result is empty, as if no hostile were near.
    CObjectList* scratch = GetNextFreeObjectPtrs();
    if (!scratch)
        return found;
    LockAndClearObjectPtrs(__LINE__, scratch, __FILE__);
    CollectHostileObjectsInRadius(scratch, static_cast<int32_t>(obj->fX), static_cast<int32_t>(obj->fY), r,
                                  obj->sParty, false, false);
    for (CObjectList::Node* n = scratch->first(); n; n = n->pNext)
        if (auto* o = static_cast<_OBJECT*>(n->pObj); o != obj && !o->bDead && !o->bDeleteMark)
            found.push_back(o);
    // The result is a copy, so the list can be released before the caller hits anything.
    UnlockObjectPtrs(scratch);
    return found;
}

// Hits every hostile around and heals by the drained amount; the heal is clamped to what the
// unit lacks (and to what it has, for a negative factor) before it becomes a whole number.
void HeavyDrain(_OBJECT* obj)
{
    const int32_t damage = Col(obj, COL_PARAMS, 1);
    const std::vector<_OBJECT*> victims = HostilesAround(obj, Col(obj, COL_PARAMS, 0));
    for (_OBJECT* victim : victims)
        do_obj_hit(damage, 0, nullptr, victim, 0, 1.0f);
    // The heal counts the full damage for each victim, whatever the victim had left. Damage 20,
    // factor 0.5 and three victims give 30; a unit that lacks 12 gets 12.
    const double heal =
        static_cast<double>(ColF(obj, COL_PARAMS, 2)) * damage * static_cast<double>(victims.size());
    // Covers the case without victims, and a NaN, which the clamp would let through to the integer
    // conversion.
    if (heal == 0.0 || std::isnan(heal))
        return;
    const double room = static_cast<double>(obj->usMaxEnergy) - obj->usEnergy;
    // Energy above the maximum makes room negative; raising it to 0 keeps the upper bound from
    // falling below the lower one.
    const double clamped = std::clamp(heal, -static_cast<double>(obj->usEnergy), std::max(room, 0.0));
    do_obj_addEnergy(static_cast<int32_t>(clamped), obj);
}

// The drone uncovers its party's fog around itself; the radius comes from the type row and is cut
// to the map (and to what the message carries) first.
void StalkerReveal(_OBJECT* obj)
{
    const int32_t hold = Col(obj, COL_PARAMS, 0);
    int32_t radius = std::clamp(Col(obj, COL_PARAMS, 1), 0, kMaxOpeningRadius);
    CFogOfWarMap* fog = IsValidParty(obj->sParty) ? g_Parties[obj->sParty].pFogOfWar : nullptr;
    if (fog) {
        // The larger cell count times the larger cell side covers the map in both directions. With
        // 200 by 100 cells of 32 by 16 the extent is 6400, and a radius of 10000 is cut to that.
        const float extent = static_cast<float>(std::max(fog->getWidth(), fog->getHeight())) *
                             std::max(fog->fCellWidth, fog->fCellHeight);
        radius = std::min(
            radius, static_cast<int32_t>(std::clamp(extent, 0.0f, static_cast<float>(kMaxOpeningRadius))));
        CFogOfWarMap::revealCircle(hold, fog, obj->fX, obj->fY, static_cast<float>(radius), false);
    }
    // The fog is opened locally on every machine that runs this, but only the host posts the
    // message.
    if (!ObjIsHost())
        return;
    // The radius already fits 16 bits. The hold time is clamped only for the message; the local
    // opening above uses it in full.
    net_post(NetMsg<NETMSG_OPENFOW>{.party = obj->sParty,
                                    .x = static_cast<int32_t>(obj->fX),
                                    .y = static_cast<int32_t>(obj->fY),
                                    .radius = static_cast<int16_t>(radius),
                                    .hold = static_cast<int16_t>(std::clamp(hold, -32768, 32767))});
}

// True for a unit already under way and also for one whose boosted normal speed is not zero, even
// if its current speed still is. evtAIReaper uses this to put off leaving its firing state.
bool Moves(const _OBJECT* obj)
{
    return obj->fSpeed != 0.0f || obj->fNormalSpeed * obj->fGpeBoost != 0.0f;
}

// The damage has no attacker, and the check straight after it settles whether the object is
// destroyed. A unit with energy left survives the call.
void DestroySelf(_OBJECT* obj, int32_t damage)
{
    do_dmg_apply(damage, nullptr, obj, 1.0f);
    do_obj_checkDestroyed(obj);
}

// Every second on the building it aims at: the finishing event while no drone works on it yet,
// the work mark, and on an unfinished building the value that finishes it above 9999.
void DroneshipWork(_OBJECT* obj)
{
    _OBJECT* target = obj->hAimedOn.getAliveObject();
    // The aim handle may outlast its target; a dead or vanished target ends this tick's work.
    if (!target)
        return;
    // Tested before the mark is set below, since afterwards the mark would be found each time and
    // the event would not fire.
    if (!ObjectGpeHas(target, GPE_GROUP_BUILD))
        Fire(target, EVENT_FINISH_BUILDING);
    // The mark lasts 5000 ms and the work comes every 1000 ms, so it holds between the ticks of a
    // working drone.
    ObjectGpeAdd(target, GPE_GROUP_BUILD, kDroneWorkMs, 0, 0, true);
    if (target->lAttrs4 & ATTR4_BUILT_FLAG)
        return;
    ObjectGpeAdd(target, GPE_GROUP_BUILD, kDroneWorkMs, 0, 0, true);
    // The value is kept on the target and not on the drone, so several drones add to the same sum.
    // With 9600 stored and 500 from the type row it becomes 10100, which passes 9999 and finishes
    // the building.
    const int64_t value = int64_t{ObjectGpeGetValue(target, GPE_GROUP_BUILD)} + Col(obj, COL_PARAMS, 0);
    const auto stored = static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
    ObjectGpeSetValue(GPE_GROUP_BUILD, target, stored);
    if (stored > kBuiltValue)
        do_obj_setBuilt(true, target);
}

} // namespace

// The phase is one value for all skimmers, handed to StartTankTimers whenever a skimmer starts.
void ResetSkimmerPhase()
{
    s_skimmerPhase = 0;
}

int32_t GetSkimmerPhase()
{
    return s_skimmerPhase;
}

// Enters the object in the shared sectors under its party. The attribute makes a second call do
// nothing, so callers need not track membership themselves.
void JoinShieldGrid(_OBJECT* obj)
{
    if (obj->lAttrs3 & ATTR3_IN_SHARED_SECTORS)
        return;
    // Set even for an inactive object, which is not put into the grid. reqAiTrooper reads this
    // attribute as the sign that the shield is up.
    obj->lAttrs3 |= ATTR3_IN_SHARED_SECTORS;
    const SectorGridHooks& grids = GetObjectHooks().sectors;
    if (!(obj->lAttrs3 & ATTR3_INACTIVE) && grids.addObject)
        grids.addObject(SECTORS_SHARED, obj->sParty, obj);
}

// Reverses JoinShieldGrid and does nothing for an object that has not joined. The removal names
// the party the object has at this moment, which has to be the one it joined under.
void LeaveShieldGrid(_OBJECT* obj)
{
    if (!(obj->lAttrs3 & ATTR3_IN_SHARED_SECTORS))
        return;
    obj->lAttrs3 &= ~ATTR3_IN_SHARED_SECTORS;
    const SectorGridHooks& grids = GetObjectHooks().sectors;
    if (!(obj->lAttrs3 & ATTR3_INACTIVE) && grids.removeObject)
        grids.removeObject(SECTORS_SHARED, obj->sParty, obj);
}

// Halves y to go from the flight's coordinates to map coordinates: a flight from (0, 0) to (100,
// 200) becomes (0, 0) to (100, 100).
MapLine MapLineOfFlight(const CLine2D& flight)
{
    return {flight.x1, flight.y1 / 2.0f, flight.x2, flight.y2 / 2.0f};
}

// Tells whether a shot flying along (dx, dy), in map coordinates, meets the front shield. The
// shield's line lies a quarter turn from the trooper's direction, and it has to be roughly square
// to the shot.
bool TrooperShieldFaces(const _OBJECT* trooper, float dx, float dy)
{
    // A shot without a direction has no angle to compare, so it is not faced.
    if (dx == 0.0f && dy == 0.0f)
        return false;
    // Eight of the 32 directions make 90 degrees; the remainder keeps the result in 0 to 31.
    const int16_t facing = static_cast<int16_t>((trooper->sDDir + 8) % 32);
    const float fx = GetDir32Sin(facing), fy = GetDir32Cos(facing) / 2.0f;
    // Both vectors have halved y values, and doubling them restores the true angles before they
    // are compared.
    const int32_t b = WholeDegrees(GetAngleOfVector(fx, 2.0f * fy));
    const int32_t a = WholeDegrees(GetAngleOfVector(dx, 2.0f * dy));
    // The sector reaches 80 degrees to each side of a + 270. For a = 0 it runs from 190 to 350.
    // For a = 90 it runs from 280 through 0 to 80, which is why the test below has a second form
    // for start above end.
    const int32_t start = (a + 190) % 360, end = (a + 350) % 360;
    return start <= end ? b >= start && b <= end : b >= start || b <= end;
}

// ---- trooper ---------------------------------------------------------------------------------

bool evtAiTrooper(_OBJECT* obj, int32_t event)
{
    // The shield exists only in mode 1. Entering that mode raises it with full charges, absorbed
    // hits use them up, and after the last one timer 0 runs until it is raised again.
    switch (event) {
    case EVENT_AI_MODE_4:
        if (obj->sOperatingMode != 0)
            obj->lAttrs3 |= ATTR3_KEEP_MODE;
        else
            obj->lAttrs3 &= ~ATTR3_KEEP_MODE;
        // Taking the shield down also has to stop the recharge, or timer 0 would raise it again
        // during the change of mode.
        do_timer_stop(obj, 0, false);
        LeaveShieldGrid(obj);
        break;
    case EVENT_MODE_APPLIED:
        if (obj->sOperatingMode == 1) {
            JoinShieldGrid(obj);
            // Charges are refilled with each raising, so a shield half used before a mode change
            // comes back whole.
            SubState(obj) = static_cast<int16_t>(Col(obj, COL_PARAMS, 0));
        } else {
            // The shield belongs to the alternate mode: back in mode 0 it is down.
            do_timer_stop(obj, 0, false);
            LeaveShieldGrid(obj);
        }
        break;
    case EVENT_TIMER_0:
        Fire(obj, EVENT_TYPE_358);
        // From here on reqAiTrooper answers again, since it goes by the grid attribute.
        JoinShieldGrid(obj);
        do_timer_stop(obj, 0, false);
        SubState(obj) = static_cast<int16_t>(Col(obj, COL_PARAMS, 0));
        break;
    case EVENT_HIT_ABSORBED:
        --SubState(obj);
        Fire(obj, EVENT_TYPE_356);
        // With 2 charges, the first hit fires only 356; the second also fires 359, takes the
        // shield down and starts the recharge.
        if (SubState(obj) <= 0) {
            Fire(obj, EVENT_TYPE_359);
            LeaveShieldGrid(obj);
            StartOnce(obj, 0, Col(obj, COL_PARAMS, 1));
        }
        break;
    default:
        break;
    }
    return true;
}

RequestResult reqAiTrooper(_OBJECT* self, _OBJECT* other, int32_t code, intptr_t param)
{
    // The attribute doubles as the shield's state: with the shield down, the trooper leaves each
    // request unanswered.
    if (!(self->lAttrs3 & ATTR3_IN_SHARED_SECTORS))
        return RequestResult::none();
    switch (code) {
    case REQ_ABSORB_HIT_2:
        // This kind of hit is absorbed from any side; only the other kind is checked against the
        // direction.
        return RequestResult::number(1);
    case REQ_ABSORB_HIT_1: {
        // The hit hands its flight line by address; a hit without one is not faced.
        const auto* flight = reinterpret_cast<const CLine2D*>(param);
        if (!flight)
            return RequestResult::number(0);
        const MapLine line = MapLineOfFlight(*flight);
        return RequestResult::number(TrooperShieldFaces(self, line.x2 - line.x1, line.y2 - line.y1) ? 1 : 0);
    }
    case REQ_SHOT_BLOCKED: {
        // The shield stops hostile shots only: the own party's fire passes through it.
        if (!ShotMayBeStoppedBy(self, other, param))
            return RequestResult::number(0);
        const MapLine line = MapLineOfFlight(other->lnMove);
        const int16_t facing = static_cast<int16_t>((self->sDDir + 8) % 32);
        // Facing the shot is not enough: its path must also cross the shield's line within 25
        // units of the trooper. A shot passing farther off is let through.
        const bool blocks = TrooperShieldFaces(self, line.x2 - line.x1, line.y2 - line.y1) &&
                            ShotCrossesSegment(other, self->fX, self->fY, facing, kTrooperReach);
        return RequestResult::number(blocks ? 1 : 0);
    }
    default:
        return RequestResult::none();
    }
}

bool evtAiHeavy(_OBJECT* obj, int32_t event)
{
    // Each end of timer 0 gives one drain of everything hostile in range.
    if (event == EVENT_TIMER_0)
        HeavyDrain(obj);
    return true;
}

bool evtAIStalkerDrone(_OBJECT* obj, int32_t event)
{
    // Both ends of the event range count, so each kind of hit in it uncovers the fog.
    if (event >= EVENT_HIT_PLAIN && event <= EVENT_HIT_LAST)
        StalkerReveal(obj);
    return true;
}

// In mode 0 the unit must prepare before it aims freely: a lock fires 356 and sets sSubState to 1,
// and free aim follows 500 ms later. After the aim is released, timers 1 and 2 lead back to rest.
// In mode 1 it aims freely at once, but timer 3 damages it every second while the aim is locked.
bool evtAIReaper(_OBJECT* obj, int32_t event)
{
    const bool mode0 = obj->sOperatingMode == 0;
    switch (event) {
    case EVENT_STARTED:
        obj->lAttrs4 &= ~ATTR4_FREE_AIM;
        SubState(obj) = 0;
        break;
    case EVENT_AI_MODE_4:
        SubState(obj) = 0;
        // Timer 2 may run on, as it only sets sSubState to 0, which is done here already.
        for (int32_t timer : {0, 1, 3})
            do_timer_stop(obj, timer, false);
        break;
    case EVENT_MODE_APPLIED:
        // Mode 0 starts without free aim, which timer 0 grants after a lock; mode 1 has it from
        // the start.
        if (mode0)
            obj->lAttrs4 &= ~ATTR4_FREE_AIM;
        else if (obj->sOperatingMode == 1)
            obj->lAttrs4 |= ATTR4_FREE_AIM;
        SubState(obj) = 0;
        break;
    case EVENT_TIMER_2:
        SubState(obj) = 0;
        break;
    case EVENT_WEAPON_CYCLE_ENDED:
        if (SubState(obj) == 1)
            Fire(obj, EVENT_TYPE_396);
        break;
    case EVENT_PATH_END:
    case EVENT_STARTS_MOVING:
        // The movement events are for a unit at rest; during the firing state they are held back.
        if (SubState(obj) == 0 && mode0)
            Fire(obj, event == EVENT_PATH_END ? EVENT_TYPE_357 : EVENT_TYPE_358);
        break;
    case EVENT_AIM_LOCKED:
        if (mode0) {
            // A lock on another target while already prepared does not start the preparation
            // again.
            if (SubState(obj) == 0) {
                Fire(obj, EVENT_TYPE_356);
                StartOnce(obj, 0, 500);
                SubState(obj) = 1;
            }
            // A new lock cancels the countdown to rest that an earlier release may have started.
            do_timer_stop(obj, 1, false);
        } else if (obj->sOperatingMode == 1) {
            // A timer paused by a release is resumed and not started anew, so a short break in
            // aiming does not reset the time to the next damage.
            if (do_timer_isPaused(obj, 3))
                do_timer_resume(obj, 3, false);
            else
                do_timer_start(obj, 3, 1000, true, false);
        }
        break;
    case EVENT_AIM_RELEASED:
        // The unit stays ready for 5000 ms, so a new target in that time needs no new preparation.
        if (SubState(obj) == 1)
            StartOnce(obj, 1, 5000);
        if (obj->sOperatingMode == 1)
            do_timer_pause(obj, 3, false);
        break;
    case EVENT_TIMER_0:
        obj->lAttrs4 |= ATTR4_FREE_AIM;
        do_timer_stop(obj, 1, false);
        break;
    case EVENT_TIMER_1:
        // While the unit moves, the return to rest is put off by another 1000 ms at a time.
        if (Moves(obj)) {
            StartOnce(obj, 1, 1000);
        } else {
            obj->lAttrs4 &= ~ATTR4_FREE_AIM;
            Fire(obj, EVENT_TYPE_359);
            // sSubState stays 1 for one more second after 359, and until timer 2 ends a lock does
            // not fire 356.
            StartOnce(obj, 2, 1000);
        }
        break;
    case EVENT_TIMER_3:
        DestroySelf(obj, Col(obj, COL_PARAMS, 0));
        break;
    default:
        break;
    }
    return true;
}

// Reacts to no event; it gives the name registered in InstallAiRaceUnits a routine to lead to.
bool evtAIHaymakerToxicShot(_OBJECT*, int32_t)
{
    return true;
}

bool evtAiDroneship(_OBJECT* obj, int32_t event)
{
    switch (event) {
    case EVENT_PATH_END:
    case EVENT_AIM_LOCKED:
        // Only mode 1 works on buildings. The repeating timer calls DroneshipWork each second
        // until the drone moves, loses its aim or changes mode.
        if (do_ai_getOperatingMode(obj) == 1)
            do_timer_start(obj, 0, 1000, true, false);
        break;
    case EVENT_AI_MODE_4:
        do_timer_stop(obj, 0, false);
        if (obj->sOperatingMode != 0)
            obj->lAttrs3 |= ATTR3_KEEP_MODE;
        else
            obj->lAttrs3 &= ~ATTR3_KEEP_MODE;
        break;
    case EVENT_STARTS_MOVING:
    case EVENT_AIM_RELEASED:
        do_timer_stop(obj, 0, false);
        break;
    case EVENT_TIMER_0:
        DroneshipWork(obj);
        break;
    default:
        break;
    }
    return true;
}

bool evtAiSkimmer(_OBJECT* obj, int32_t event)
{
    // Mode and link are read once, before the switch, so each case judges the state as it was when
    // the event came in.
    const bool mode1 = obj->sOperatingMode == 1;
    const bool linked = SubState(obj) != 0;
    switch (event) {
    case EVENT_STARTED:
    case EVENT_BUILD_STARTED:
        StartTankTimers(obj, s_skimmerPhase);
        break;
    case EVENT_SHOT_LAUNCHED:
        if (mode1) {
            // The shot starts the countdown, and when timer 4 ends the skimmer damages itself with
            // 20000.
            StartOnce(obj, 4, kBurnOutMs);
            Fire(obj, EVENT_TYPE_396);
        }
        break;
    case EVENT_TIMER_4:
        DestroySelf(obj, kBurnOutDamage);
        break;
    case EVENT_MODE_APPLIED:
        // In mode 1 only a linked skimmer aims freely; in the other modes free aim is given with
        // or without a link.
        if (mode1 && linked) {
            obj->lAttrs4 |= ATTR4_FREE_AIM;
            Fire(obj, EVENT_TYPE_356);
        } else if (mode1) {
            obj->lAttrs4 &= ~ATTR4_FREE_AIM;
        } else {
            obj->lAttrs4 |= ATTR4_FREE_AIM;
            Fire(obj, EVENT_TYPE_359);
        }
        break;
    case EVENT_TIMER_0:
        // Only the first object of a squad searches, so a squad does not look for a link several
        // times over.
        if (!linked && do_obj_isFirstSquadObject(obj))
            SearchTankLink(obj);
        break;
    case EVENT_TIMER_1:
        // The link ends when its own conditions fail or when this skimmer is no longer the first
        // of its squad.
        if (linked && (!TankLinkHolds(obj) || !do_obj_isFirstSquadObject(obj)))
            BreakTankLink(obj);
        break;
    case EVENT_TIMER_2:
        if (!linked && mode1 && do_obj_isFirstSquadObject(obj))
            Fire(obj, EVENT_TYPE_358);
        // Restarted whether or not the event fired, so the cycle goes on through modes and links.
        // The random part keeps skimmers out of step: a draw of 52345 adds 2345 and gives 12345
        // ms.
        do_timer_start(obj, 2, 10000 + ProjectRand() % 10000, false, false);
        break;
    default:
        break;
    }
    return true;
}

RequestResult reqAiSkimmer(_OBJECT*, _OBJECT*, int32_t, intptr_t)
{
    return RequestResult::none();
}

// Prepares the shot as it starts: the size of its parent's command group sets the damage bonus and
// is kept in sSubState for reqAiSkimmerW2.
bool evtAiSkimmerW2(_OBJECT* obj, int32_t event)
{
    if (event != EVENT_STARTED)
        return true;
    _OBJECT* parent = obj->hParent.getObject();
    // Without its parent the group size is unknown, so the shot is marked for deletion and gets no
    // bonus.
    if (!parent) {
        SubState(obj) = 0;
        obj->bDeleteMark = 1;
        return true;
    }
    // The size is capped before it is narrowed, so a huge group cannot turn into a negative
    // number.
    SubState(obj) = static_cast<int16_t>(std::min(GetCmdGroupSize(parent), 32767));
    // The bonus grows with the group: held in the shot's 16-bit damage word, it saturates.
    const int64_t damage = int64_t{obj->sDamage} + int64_t{SubState(obj)} * Col(obj, COL_CHARGES);
    // A base damage of 50, a group of 6 and 10 per member give 110.
    obj->sDamage = static_cast<int16_t>(std::clamp<int64_t>(damage, -32768, 32767));
    return true;
}

RequestResult reqAiSkimmerW2(_OBJECT* self, _OBJECT*, int32_t code, intptr_t param)
{
    if (code != REQUEST_OBJECT_VALUE)
        return RequestResult::none();
    const int16_t size = SubState(self);
    // Param 0 asks for a scaled size: 6 members and a factor of 0.5 give 3.4.
    if (param == 0)
        return RequestResult::real(static_cast<float>(size) * ColF(self, COL_PARAMS, 0) + 0.4f);
    // The integer division drops the remainder: for a group of 7, param 1 gives 7, 2 gives 3 and 3
    // gives 2.
    if (param >= 1 && param <= 3)
        return RequestResult::number(size / static_cast<int32_t>(param));
    return RequestResult::none();
}

// Ties each routine to the name it is looked up by. The buildings' routines are registered here as
// well, so a new one of either kind needs its line in this list.
void InstallAiRaceUnits()
{
    RegisterHandlerRoutine("evtAiLab", &evtAiLab);
    RegisterHandlerRoutine("evtAiModule", &evtAiModule);
    RegisterHandlerRoutine("reqAiModule", &reqAiModule);
    RegisterHandlerRoutine("evtAiTrooper", &evtAiTrooper);
    RegisterHandlerRoutine("reqAiTrooper", &reqAiTrooper);
    RegisterHandlerRoutine("evtAiHeavy", &evtAiHeavy);
    RegisterHandlerRoutine("evtAiPlate", &evtAiPlate);
    RegisterHandlerRoutine("reqAiPlate", &reqAiPlate);
    RegisterHandlerRoutine("evtAIStalkerDrone", &evtAIStalkerDrone);
    RegisterHandlerRoutine("evtAIReaper", &evtAIReaper);
    RegisterHandlerRoutine("evtAIHaymakerToxicShot", &evtAIHaymakerToxicShot);
    RegisterHandlerRoutine("evtAiDroneship", &evtAiDroneship);
    RegisterHandlerRoutine("evtAiSkimmer", &evtAiSkimmer);
    RegisterHandlerRoutine("reqAiSkimmer", &reqAiSkimmer);
    RegisterHandlerRoutine("evtAiSkimmerW2", &evtAiSkimmerW2);
    RegisterHandlerRoutine("reqAiSkimmerW2", &reqAiSkimmerW2);
    RegisterHandlerRoutine("evtAiTeleporter", &evtAiTeleporter);
    RegisterHandlerRoutine("reqAiTeleporter", &reqAiTeleporter);
    RegisterHandlerRoutine("evtAiDominator", &evtAiDominator);
    RegisterHandlerRoutine("evtAiEnhancer", &evtAiEnhancer);
    RegisterHandlerRoutine("reqAiEnhancer", &reqAiEnhancer);
}

} // namespace km

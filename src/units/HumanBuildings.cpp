// The Human buildings' routines: supply, silo loading, network presence, protection while linked
// and the walls that stop hostile shots.
#include "units/HumanBuildings.h"

#include "control/SectorGrid.h"
#include "kmgen_lib/NetServices.h"
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/itemDb.h"
#include "net/NetMessages.h"
#include "objects/combat/Damage.h"
#include "objects/events/EventLines.h"
#include "objects/ops/GroupQueries.h"
#include "objects/ops/ObjectOps.h"
#include "objects/queries/ObjectQueries.h"
#include "objects/store/ObjectScratch.h"
#include "objects/store/ObjectStore.h"
#include "objects/events/ObjectTimers.h"
#include "objects/store/ObjectType.h"
#include "objects/ops/ObjectUtilities.h"
#include "objects/ops/ResNetwork.h"
#include "objects/ops/StateSync.h"
#include "services/GameData.h"
#include "services/NetMsgIds.h"
#include "services/PartyRecord.h"
#include "units/HandlerTable.h"
#include "units/ObjectEvents.h"
#include "units/RoutineHelpers.h"
#include "units/ShotSegments.h"

#include <algorithm>
#include <cstdint>

namespace km {
namespace {

// Gives buildings their behaviour through event routines, which react to starts, timers and hits,
// and request routines, which answer questions with a number or with none. Start events arm the
// object's timers, and the timer events then do the recurring work. What must last between calls
// is kept in the object: silo state, progress, counters and the sub-state. Radar and hook reuse
// the transmitter's routines, spike and reactor the pylon's. InstallHumanBuildings registers the
// routines by name.
constexpr int16_t COL_PARAMS = 346;
constexpr int16_t COL_WALL_REACH = 348;
constexpr int16_t COL_LOAD_SECONDS = 4;
constexpr float kScreenLift = 1.176f;
constexpr int32_t kSupplyPeriodMs = 1000;
constexpr int32_t kPylonPeriodMs = 2000;
constexpr int32_t kLoadStepMs = 500;
// The transmitter's on-air counter (index 9 of the counter message) and the Cult hook's mark.
constexpr int kOnAirCounter = 8;
// Both counter constants are indexes into sCnt, which starts at 0, while the counter message
// counts from 1.
constexpr int kHookMarkCounter = 7;
constexpr int16_t kHookMark = 12;
constexpr intptr_t kValueBuildStage = 10;
constexpr intptr_t kValueOnMainNetwork = 0;
// The two diagonals of the 32 directions, along which a wall's blocking segments lie.
constexpr int16_t kWallDiagonals[] = {4, 12};

using routines::Fire;
using routines::SubState;

int32_t Col(int16_t row, int16_t column, int16_t element = 0)
{
    return g_ItemDb.getInt(row, column, element);
}

// ---- supply -----------------------------------------------------------------------------------

void SupplyTroopers(_OBJECT* obj)
{
    // The list is borrowed and must be given back with UnlockObjectPtrs on each path after the
    // lock. If none is free, this round is skipped and the next timer event tries again.
    CObjectList* list = GetNextFreeObjectPtrs();
    if (!list)
        return;
    LockAndClearObjectPtrs(__LINE__, list, __FILE__);
    const int32_t x = static_cast<int32_t>(do_obj_getX(obj));
    // The height is taken off the y coordinate, scaled by the lift: at y 500 and height 118 the
    // search centre is 500 - 100.34, cut to 399.
    const int32_t y = static_cast<int32_t>(do_obj_getY(obj) - obj->fHeight / kScreenLift);
    // Column 346 holds the search radius in element 0 and the time given to each trooper found in
    // element 1.
    CollectPartyObjectsInRadius(list, x, y, Col(obj->sGroup, COL_PARAMS, 0), obj->sParty);
    const int32_t time = Col(obj->sGroup, COL_PARAMS, 1);
    for (CObjectList::Node* n = list->first(); n; n = n->pNext) {
        auto* o = static_cast<_OBJECT*>(n->pObj);
        if (o->sGroup == ROW_SUPPLIED_TROOPER_A || o->sGroup == ROW_SUPPLIED_TROOPER_B)
            do_obj_setGpe7State(true, o, time);
    }
    UnlockObjectPtrs(list);
}

// ---- silo -------------------------------------------------------------------------------------

void StartLoading(_OBJECT* silo)
{
    do_obj_setProgressFactor(silo, 0.0f);
    // A rocket without a loading time is loaded on the next tick instead of never.
    const int64_t ms = static_cast<int64_t>(Col(kSiloRocketRow, COL_LOAD_SECONDS)) * 1000;
    // The product is formed in 64 bits and then limited: 30 seconds give 30000 ms, 0 gives 1, and
    // 3000000 seconds, too many for 32 bits, give INT32_MAX. Timer 0 ends the loading, while timer
    // 1 only moves the progress display.
    do_timer_start(silo, 0, static_cast<int32_t>(std::clamp<int64_t>(ms, 1, INT32_MAX)), false, false);
    do_timer_start(silo, 1, kLoadStepMs, true, false);
    do_obj_setSiloState(kSiloLoading, silo);
}

float LoadingProgress(const _OBJECT* silo)
{
    // Progress is the elapsed share of timer 0: position 7500 of period 30000 gives 0.25. While
    // that timer is not running, the last progress stays.
    const _cyclicCounter& t = silo->timers[0];
    if (t.period <= 0 || t.position < 0)
        return silo->fProgress;
    return std::min(1.0f, static_cast<float>(t.position) / static_cast<float>(t.period));
}

// ---- transmitter ------------------------------------------------------------------------------

void JoinNetworks(_OBJECT* obj)
{
    // The sync flag is forced on just for this call and then put back, so a caller that had it off
    // finds it off again.
    const bool sync = gResNetworks.sync;
    gResNetworks.sync = true;
    gResNetworks.addObject(obj);
    gResNetworks.sync = sync;
}

void SetOnAir(_OBJECT* obj, int16_t on)
{
    obj->sCnt[kOnAirCounter] = on;
    if (!ObjIsHost())
        return;
    // The counter message carries no object number, so the update that names the object has to go
    // out right before it. Clients set their own counter but post nothing.
    net_post(NetMsg<NETMSG_HOSTOBJUPDATE>{.objNr = obj->sObjNr});
    net_post(NetMsg<NETMSG_SETSCNT>{.index = kOnAirCounter + 1, .value = on});
}

// Must list the same events that evtHuTransmitter handles; one added only there would never reach
// the radar or the hook.
bool IsTransmitterEvent(int32_t event)
{
    return event == EVENT_STARTED || event == EVENT_BUILT || event == EVENT_TYPE_356 ||
           event == EVENT_NOT_OPERATIONAL;
}

// ---- pylon ------------------------------------------------------------------------------------

// Protected: it takes no damage now, for good or while linked.
bool IsProtected(const _OBJECT* obj)
{
    return !do_obj_testHoldState(obj);
}

} // namespace

bool CanBuySiloRocket(int16_t party)
{
    if (!IsValidParty(party))
        return false;
    // The party is checked before it indexes g_Parties, and a party without a main network cannot
    // buy. The price is held against that network's amounts, and some silo of the party must be
    // idle.
    const CResNetwork* main = gResNetworks.get(g_Parties[party].sResNetwork);
    return main && GetTypeCost(kSiloRocketRow).isLE(main->amounts) && do_party_findIdleSilo(party);
}

bool evtHuSupply(_OBJECT* obj, int32_t event)
{
    if (event == EVENT_STARTED || event == EVENT_BUILD_STARTED)
        do_timer_start(obj, 0, kSupplyPeriodMs, true, false);
    else if (event == EVENT_TIMER_0)
        SupplyTroopers(obj);
    return true;
}

bool evtHuSilo(_OBJECT* obj, int32_t event)
{
    switch (event) {
    case EVENT_STARTED:
    case EVENT_BUILD_STARTED:
        do_obj_setSiloState(kSiloIdle, obj);
        break;
    case EVENT_TIMER_1:
        do_obj_setProgressFactor(obj, LoadingProgress(obj));
        break;
    case EVENT_TIMER_0:
        do_obj_setSiloState(kSiloLoaded, obj);
        // Without this stop, timer 1 would go on writing progress over the 0 set next.
        do_timer_stop(obj, 1, false);
        do_obj_setProgressFactor(obj, 0.0f);
        break;
    default:
        break;
    }
    return true;
}

RequestResult reqHuSilo(_OBJECT* self, _OBJECT*, int32_t code, intptr_t)
{
    // The status is answered for the whole party: a busy silo still reports 1 while another one is
    // idle and the price can be paid.
    if (code == REQ_ACTION_STATUS)
        return RequestResult::number(CanBuySiloRocket(self->sParty) ? 1 : 0);
    if (code != REQ_LOAD_ROCKET)
        return RequestResult::none();
    // A load request to a silo that is loading or loaded changes nothing, so a running load is not
    // restarted. The answer is 0 either way.
    if (self->sSiloState == kSiloIdle)
        StartLoading(self);
    return RequestResult::number(0);
}

bool evtHuTransmitter(_OBJECT* obj, int32_t event)
{
    switch (event) {
    case EVENT_STARTED:
        JoinNetworks(obj);
        // The active flag is brought up to date with events suspended; the operational attribute
        // is then read directly to decide whether to go on air.
        do_event_suspend();
        do_obj_updateActiveFlag(obj);
        do_event_resume();
        if (static_cast<uint32_t>(obj->lAttrs3) & ATTR3_OPERATIONAL)
            SetOnAir(obj, 1);
        break;
    case EVENT_BUILT:
        JoinNetworks(obj);
        break;
    case EVENT_TYPE_356:
        JoinNetworks(obj);
        SetOnAir(obj, 1);
        break;
    case EVENT_NOT_OPERATIONAL:
        SetOnAir(obj, 0);
        break;
    default:
        break;
    }
    return true;
}

RequestResult reqHuTransmitter(_OBJECT* self, _OBJECT*, int32_t code, intptr_t param)
{
    if (code != REQUEST_OBJECT_VALUE)
        return RequestResult::none();
    // Maps build progress to a stage from 5 to 20, cut to a whole number: 0 gives 5, 0.5 gives 12
    // and 1 gives 20.
    if (param == kValueBuildStage)
        return RequestResult::number(static_cast<int32_t>(do_obj_getBuildProgress(self) * 15.0f + 5.0f));
    if (param == kValueOnMainNetwork) {
        const bool main =
            IsValidParty(self->sParty) && self->sResNetworkNr == g_Parties[self->sParty].sResNetwork;
        return RequestResult::number(main ? 1 : 0);
    }
    return RequestResult::number(0);
}

bool evtAiRadar(_OBJECT* obj, int32_t event)
{
    return IsTransmitterEvent(event) ? evtHuTransmitter(obj, event) : true;
}

RequestResult reqAiRadar(_OBJECT* self, _OBJECT* other, int32_t code, intptr_t param)
{
    return code == REQUEST_OBJECT_VALUE ? reqHuTransmitter(self, other, code, param) : RequestResult::none();
}

bool evtCuHook(_OBJECT* obj, int32_t event)
{
    // The mark is written on every event, even those evtAiRadar then ignores.
    obj->sCnt[kHookMarkCounter] = kHookMark;
    return evtAiRadar(obj, event);
}

RequestResult reqCuHook(_OBJECT* self, _OBJECT* other, int32_t code, intptr_t param)
{
    return reqAiRadar(self, other, code, param);
}

bool evtHuPylon(_OBJECT* obj, int32_t event)
{
    switch (event) {
    case EVENT_STARTED:
    case EVENT_BUILD_STARTED:
        do_timer_start(obj, 0, kPylonPeriodMs, true, false);
        break;
    case EVENT_TIMER_0:
        // The sub-state remembers the protection last seen, so each change fires one event.
        // Protected at one check fires 356 and sets 1; later checks stay silent until protection
        // is gone, which fires 359 and sets 0. A change can go unnoticed for up to one timer
        // period.
        if (SubState(obj) == 0 && IsProtected(obj)) {
            Fire(obj, EVENT_TYPE_356);
            SubState(obj) = 1;
        } else if (SubState(obj) == 1 && !IsProtected(obj)) {
            Fire(obj, EVENT_TYPE_359);
            SubState(obj) = 0;
        }
        break;
    case EVENT_HIT_NOT_ABSORBED:
        // Asks for the protection at this moment and not the sub-state, which may lag behind.
        if (IsProtected(obj))
            Fire(obj, EVENT_TYPE_358);
        break;
    default:
        break;
    }
    return true;
}

bool evtAiSpike(_OBJECT* obj, int32_t event)
{
    return evtHuPylon(obj, event);
}

bool evtCuReactor(_OBJECT* obj, int32_t event)
{
    return evtHuPylon(obj, event);
}

RequestResult reqCuReactor(_OBJECT*, _OBJECT*, int32_t, intptr_t)
{
    return RequestResult::none();
}

bool evtHuWall(_OBJECT* obj, int32_t event)
{
    if ((event != EVENT_STARTED && event != EVENT_BUILT) || (obj->lAttrs3 & ATTR3_IN_SHARED_SECTORS))
        return true;
    // The mark keeps a wall that gets both events from being entered twice. An inactive wall is
    // marked but not added to the grid here.
    obj->lAttrs3 |= ATTR3_IN_SHARED_SECTORS;
    if (!(obj->lAttrs3 & ATTR3_INACTIVE))
        GetSectorGrid(SECTORS_SHARED).addObject(obj);
    return true;
}

RequestResult reqHuWall(_OBJECT* self, _OBJECT* other, int32_t code, intptr_t param)
{
    // None means the question does not apply; 0 means the shot was tested and passes.
    if (code != REQ_SHOT_BLOCKED || !ShotMayBeStoppedBy(self, other, param))
        return RequestResult::none();
    const float reach = g_ItemDb.getFloat(self->sGroup, COL_WALL_REACH, 0);
    const float x = do_obj_getX(self), y = do_obj_getY(self);
    // Of 32 directions, 4 and 12 lie at 45 and 135 degrees, so the two segments cross at the
    // wall's position. One crossing is enough to stop the shot.
    for (int16_t dir : kWallDiagonals)
        if (ShotCrossesSegment(other, x, y, dir, reach))
            return RequestResult::number(1);
    return RequestResult::number(0);
}

void InstallHumanBuildings()
{
    // The strings are the keys the routines are found by, so renaming a function must leave its
    // string as it is.
    RegisterHandlerRoutine("evtHuSupply", &evtHuSupply);
    RegisterHandlerRoutine("evtHuSilo", &evtHuSilo);
    RegisterHandlerRoutine("reqHuSilo", &reqHuSilo);
    RegisterHandlerRoutine("evtHuTransmitter", &evtHuTransmitter);
    RegisterHandlerRoutine("reqHuTransmitter", &reqHuTransmitter);
    RegisterHandlerRoutine("evtAiRadar", &evtAiRadar);
    RegisterHandlerRoutine("reqAiRadar", &reqAiRadar);
    RegisterHandlerRoutine("evtCuHook", &evtCuHook);
    RegisterHandlerRoutine("reqCuHook", &reqCuHook);
    RegisterHandlerRoutine("evtHuPylon", &evtHuPylon);
    RegisterHandlerRoutine("evtAiSpike", &evtAiSpike);
    RegisterHandlerRoutine("evtCuReactor", &evtCuReactor);
    RegisterHandlerRoutine("reqCuReactor", &reqCuReactor);
    RegisterHandlerRoutine("evtHuWall", &evtHuWall);
    RegisterHandlerRoutine("reqHuWall", &reqHuWall);
}

} // namespace km

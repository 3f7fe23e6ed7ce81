// The Cult hub's event and request routines: attaching to its resource, the level that follows
// the slaves inside, the payout and drain, reservations and setting released slaves down.
#include "units/CultHub.h"

#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/itemDb.h"
#include "objects/tick/BuildingModel.h"
#include "objects/commands/CmdGroups.h"
#include "objects/commands/CmdProcess.h"
#include "objects/combat/Damage.h"
#include "objects/events/EventLines.h"
#include "objects/data/GameDataLoading.h"
#include "objects/ops/ObjectOps.h"
#include "objects/store/ObjectRoutines.h"
#include "objects/queries/ObjectQueries.h"
#include "objects/store/ObjectScratch.h"
#include "objects/store/ObjectSet.h"
#include "objects/store/ObjectStore.h"
#include "objects/events/ObjectTimers.h"
#include "objects/store/ObjectType.h"
#include "objects/ops/ObjectUtilities.h"
#include "objects/ops/ResNetwork.h"
#include "objects/ops/StateSync.h"
#include "services/GameData.h"
#include "services/Log.h"
#include "services/Price.h"
#include "units/HandlerTable.h"
#include "units/HumanBuildings.h"
#include "units/ObjectEvents.h"
#include "units/ObjectSteps.h"
#include "units/Transporters.h"

#include <algorithm>
#include <vector>

namespace km {

namespace {

constexpr int16_t COL_HUB =
    346; // capacity, resources per level (float), slaves per level, payout interval (s)
constexpr int16_t COL_RESOURCE_KIND = 399;
constexpr int16_t COL_DRAIN = 376; // of the settings row: energy per stored unit, factor when exhausted
constexpr int16_t COL_CLASS_OF = 98;
constexpr int32_t kResourceClass = 1;
constexpr int32_t kResourceRadius = 128;
constexpr int32_t kPayoutTimer = 0, kReservationTimer = 1, kSetDownTimer = 2;
constexpr int32_t kReservationMs = 2000, kSetDownMs = 500;
constexpr int32_t kSetDownMoveMode = 48;
constexpr int32_t kWalkOff = 256;
constexpr int32_t REQ_TRANSMITTER = 40;
constexpr int32_t kTopLevelWithEvents = 4;
// The events of the levels: leaving level 1-4 going down, reaching level 1-4 going up.
constexpr int32_t kLevelLeft[kTopLevelWithEvents + 1] = {
    0, EVENT_TYPE_PHASE_FIRST + 1, EVENT_TYPE_PHASE_FIRST + 4, EVENT_TYPE_PHASE_FIRST + 5, EVENT_TYPE_420};
constexpr int32_t kLevelReached[kTopLevelWithEvents + 1] = {
    0, EVENT_TYPE_PHASE_FIRST + 2, EVENT_TYPE_PHASE_FIRST, EVENT_TYPE_PHASE_LAST, EVENT_TYPE_419};

int32_t Count(const _OBJECT* obj, int32_t col)
{
    return do_col_getCount(col, obj);
}

_OBJECT* Resource(const _OBJECT* hub)
{
    return hub->hParent.getAliveObject();
}

// The first object of class 1 within reach becomes the hub's resource, closed to building.
void AttachResource(_OBJECT* hub)
{
    CObjectList* scratch = GetNextFreeObjectPtrs();
    if (!scratch)
        return;
    LockAndClearObjectPtrs(__LINE__, scratch, __FILE__);
    CollectObjectsInRadius(scratch, static_cast<int32_t>(hub->fX), static_cast<int32_t>(hub->fY),
                           kResourceRadius);
    _OBJECT* resource = nullptr;
    for (CObjectList::Node* n = scratch->first(); n && !resource; n = n->pNext) {
        auto* o = static_cast<_OBJECT*>(n->pObj);
        if (o != hub && g_ItemDb.getInt(o->sGroup, COL_CLASS_OF) == kResourceClass)
            resource = o;
    }
    UnlockObjectPtrs(scratch);
    if (!resource)
        return;
    do_obj_setSelectable(resource, 0);
    do_obj_setParent(resource, hub);
    do_event_fire(resource, EVENT_TYPE_356, false);
}

void JoinNetworks(_OBJECT* hub)
{
    const bool was = gResNetworks.sync;
    gResNetworks.sync = true;
    gResNetworks.addObject(hub);
    gResNetworks.sync = was;
}

void StartTimers(_OBJECT* hub)
{
    const int32_t interval = g_ItemDb.getInt(hub->sGroup, COL_HUB, 3) * 1000;
    do_timer_start(hub, kPayoutTimer, interval, true, false);
    do_timer_start(hub, kReservationTimer, kReservationMs, true, false);
    do_timer_start(hub, kSetDownTimer, kSetDownMs, true, false);
}

void FreeResource(_OBJECT* hub)
{
    _OBJECT* resource = Resource(hub);
    if (!resource)
        return;
    do_obj_setSelectable(resource, 1);
    do_ctrl_runNode(resource, "c_buildgrid_insert");
    do_event_fire(resource, EVENT_TYPE_359, false);
}

// One step at a time toward the level of the slaves inside, each with its event.
void StepLevel(_OBJECT* hub, int32_t level)
{
    while (hub->sSubState > level) {
        if (hub->sSubState <= kTopLevelWithEvents)
            do_event_fire(hub, kLevelLeft[hub->sSubState], false);
        --hub->sSubState;
    }
    while (hub->sSubState < level) {
        ++hub->sSubState;
        if (hub->sSubState <= kTopLevelWithEvents)
            do_event_fire(hub, kLevelReached[hub->sSubState], false);
    }
}

// The resources of one payout: the resource's kind times the amount per level times the level,
// scaled down at an exhausted resource.
CPrice Payout(const _OBJECT* hub, const _OBJECT* resource, int32_t level)
{
    CPrice p;
    const int32_t slot = PriceSlotOfKind(g_ItemDb.getInt(resource->sGroup, COL_RESOURCE_KIND));
    if (slot < 0)
        return p;
    p.amounts[slot] = 1.0f;
    p = p.multiply(g_ItemDb.getFloat(hub->sGroup, COL_HUB, 1)).multiply(static_cast<float>(level));
    if (resource->usEnergy == 0)
        p = p.multiply(g_ItemDb.getFloat(ITEMDB_SETTINGS_ROW, COL_DRAIN, 1));
    return p;
}

void PayOut(_OBJECT* hub)
{
    const int32_t level = HubLevelFor(hub, Count(hub, kHubInsideCol));
    StepLevel(hub, level);
    _OBJECT* resource = Resource(hub);
    if (!resource || level == 0 || !do_obj_isOnPartyNetwork(hub) || !do_obj_isOperatable(hub))
        return;
    const CPrice paid = Payout(hub, resource, level);
    CPrice rest = paid;
    gResNetworks.addResources(hub->sParty, rest);
    const CPrice stored = paid.difference(rest);
    const float drain = stored.getMax() * g_ItemDb.getFloat(ITEMDB_SETTINGS_ROW, COL_DRAIN, 0);
    if (drain != 0.0f)
        do_obj_addEnergyF(-drain, resource);
}

// The first released slave walks out below the hub.
void SetDownNext(_OBJECT* hub)
{
    if (Count(hub, kHubReleasedCol) == 0)
        return;
    if (_OBJECT* slave = do_col_getList(kHubReleasedCol, hub)->members().front().getAliveObject()) {
        // The slave's point lands on the hub's: its position is the hub's less the type's offset.
        int32_t x = static_cast<int32_t>(hub->fX), y = static_cast<int32_t>(hub->fY);
        ClampIntoMap(x, y);
        do_obj_setPosition(slave, x, y);
        do_obj_setActive(true, slave, true);
        slave->hParent.set(hub);
        RecordSetDown(slave);
        slave->lCmdFlags |= CMDFLAG_TAKES_DAMAGE;
        ReleaseFromCmdGroup(slave);
        int32_t tx = static_cast<int32_t>(slave->fX), ty = static_cast<int32_t>(slave->fY) + kWalkOff;
        ClampIntoMap(tx, ty);
        if (do_move_toDestination(slave, tx, ty, 0, 0, kSetDownMoveMode))
            slave->sState = CMD_STOP;
    }
    do_col_removeAt(kHubReleasedCol, hub, 0, true);
}

void CheckReservations(_OBJECT* hub)
{
    CObjectSet* reserved = do_col_getList(kHubReservedCol, hub);
    for (int32_t i = reserved ? reserved->size() - 1 : -1; i >= 0; --i) {
        const CObjHandle handle = reserved->members()[static_cast<size_t>(i)];
        const _OBJECT* slave = handle.getAliveObject();
        if (slave && CommandsLeadInto(slave, hub, true))
            continue;
        do_col_removeAt(kHubReservedCol, hub, i, true);
    }
}

// Said once per load: a hub row without slaves per level counts one slave a level.
void WarnHubsWithoutSlavesPerLevel()
{
    for (int16_t row = 0; row < g_ItemDb.getRowCount(); ++row)
        if (GetTypeEventRoutine(row) == &evtCuHub && g_ItemDb.getInt(row, COL_HUB, 2) <= 0)
            log_printf("[W] LoadItemDb: Cult hub row %d gives no slaves per level (column %d, element 2); "
                       "one slave a level is taken\n",
                       row, COL_HUB);
}

} // namespace

int32_t HubLevelFor(const _OBJECT* hub, int32_t slavesInside)
{
    const int32_t perLevel = g_ItemDb.getInt(hub->sGroup, COL_HUB, 2);
    return slavesInside / (perLevel > 0 ? perLevel : 1);
}

bool evtCuHub(_OBJECT* obj, int32_t event)
{
    switch (event) {
    case EVENT_STARTED:
        AttachResource(obj);
        JoinNetworks(obj);
        StartTimers(obj);
        break;
    case EVENT_BUILD_STARTED:
        AttachResource(obj);
        StartTimers(obj);
        break;
    case EVENT_BUILT:
    case EVENT_TYPE_356:
        JoinNetworks(obj);
        StartTimers(obj);
        break;
    case EVENT_KILLED:
        FreeResource(obj);
        break;
    case EVENT_TIMER_0:
        PayOut(obj);
        break;
    case EVENT_TIMER_2:
        SetDownNext(obj);
        break;
    case EVENT_TIMER_1:
        CheckReservations(obj);
        break;
    default:
        break;
    }
    return true;
}

RequestResult reqCuHub(_OBJECT* self, _OBJECT* other, int32_t code, intptr_t param)
{
    switch (code) {
    case REQ_TAKE_IN:
        // Unlike a transporter the hub takes slaves in whatever it is doing, though never more
        // than it holds.
        if (!other || !ContainerHasPlaceFor(self, other, g_ItemDb.getInt(self->sGroup, COL_HUB), kHubInsideCol,
                                            kHubReservedCol))
            return RequestResult::number(0);
        do_col_remove(self, other, kHubReservedCol, true);
        do_col_add(other, self, kHubInsideCol, true);
        do_obj_setActive(false, other, true);
        if (!other->pCmdOwner)
            ReleaseFromCmdGroup(other);
        return RequestResult::number(1);
    case REQ_ACCEPT_UNIT:
        if (!other || g_ItemDb.getInt(self->sGroup, COL_HUB) - Count(self, kHubReservedCol) -
                              Count(self, kHubInsideCol) <
                          1)
            return RequestResult::number(0);
        do_col_add(other, self, kHubReservedCol, true);
        return RequestResult::number(1);
    case REQ_TYPE_11:
        return RequestResult::number(Count(self, kHubReleasedCol) + Count(self, kHubInsideCol));
    case REQ_RELEASE_COUNT:
        return RequestResult::number(Count(self, kHubInsideCol));
    case REQ_TYPE_13:
        return RequestResult::number(Count(self, kHubReleasedCol));
    case REQ_ACTION_STATUS:
        // Its menu's release buttons can be pressed while slaves are inside: without this answer
        // they would stay greyed out and the slaves inside for good.
        if (param == kHubReleaseSquad || param == kHubReleaseAll)
            return RequestResult::number(Count(self, kHubInsideCol) > 0 ? 1 : 0);
        return RequestResult::none();
    case REQ_ACTION_DO:
        // The hub addressed releases, not whatever the local player has selected: on a host
        // running a client's request the selection is the host player's.
        if (param == kHubReleaseSquad)
            do_col_releaseDown(0, self);
        else if (param == kHubReleaseAll)
            do_col_releaseAll(self);
        return RequestResult::number(0);
    case REQ_TRANSMITTER:
        return reqHuTransmitter(self, other, code, param);
    default:
        return RequestResult::none();
    }
}

void InstallCultHub()
{
    RegisterHandlerRoutine("evtCuHub", &evtCuHub);
    RegisterHandlerRoutine("reqCuHub", &reqCuHub);
    static bool warnsAtLoad = false;
    if (!warnsAtLoad) {
        GetGameDataHooks().loaded.push_back(WarnHubsWithoutSlavesPerLevel);
        warnsAtLoad = true;
    }
}

} // namespace km

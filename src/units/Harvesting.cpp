// The harvest cycle's event and request routines: extractor, stations, resources, AI worker.
#include "units/Harvesting.h"

#include "control/ClickHandlers.h"
#include "control/GroupOrders.h"
#include "kmgen_lib/PartyRelations.h"
#include "kmgen_lib/itemDb.h"
#include "map/MapLayers.h"
#include "objects/commands/CmdList.h"
#include "objects/combat/Damage.h"
#include "objects/events/EventLines.h"
#include "objects/ops/GroupOperations.h"
#include "objects/ops/GroupQueries.h"
#include "objects/events/ObjectGpe.h"
#include "objects/ops/ObjectOps.h"
#include "objects/store/ObjectStore.h"
#include "objects/events/ObjectTimers.h"
#include "objects/store/ObjectType.h"
#include "objects/ops/ResNetwork.h"
#include "objects/tick/BuildingModel.h"
#include "services/GameData.h"
#include "services/PartyRecord.h"
#include "units/HandlerTable.h"
#include "units/HumanUnits.h"
#include "units/ObjectEvents.h"
#include "units/RoutineHelpers.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace km {

namespace {

// Runs the harvest cycle as event and timer handlers. A slow tick starts the work timer once a
// command has put the extractor in an extracting or unloading mode. Each work tick then moves load
// between resource, extractor counters and station network, and the idle timer sends a lone
// extractor on its next trip. An extractor with nowhere to go steps aside and a third timer brings
// it back. The AI worker wraps the extractor's handler and adds deconstruction, hiding and a build
// hook. They share the load counters, the hWork and hStation links and collection 2 of the
// resource or station being used.
constexpr int32_t kWorkTimer = 0;
// The timer numbers pair with the EVENT_TIMER_ cases below: timer 1 arrives as EVENT_TIMER_1,
// timer 6 as EVENT_TIMER_6. Changing one means changing the other.
constexpr int32_t kIdleTimer = 1;
constexpr int32_t kHideTimer = 3;
constexpr int32_t kAsideTimer = 6;
constexpr int32_t kWorkMs = 1000;
constexpr int32_t kIdleMs = 2000;
constexpr int32_t kAsideMs = 4000;
constexpr int32_t kHideMs = 4000;
// Identifies the slow-down effect that extraction adds to a loaded extractor and the end of
// unloading takes off again, so both sides must use the same number.
constexpr int32_t kGpeLoaded = 2;
constexpr float kAsideDistance = 128.0f;
constexpr int32_t kHideRadius = 768;
constexpr int32_t kFindResourceRadius = 1024;
constexpr int16_t kColClass = 98;
constexpr int32_t kResourceClass = 1;
constexpr int16_t COL_SIZE_CLASS = 11; // 1: a small unit passes a resource through one block
constexpr int32_t ATTR3_HIDDEN_FROM_FOE = 1 << 9;
constexpr int32_t ATTR3_UNFINISHED = 1 << 8;
constexpr int32_t EVENT_HIDES = 356;
constexpr int32_t EVENT_SHOWS = 359;
// The first extractor of a finished station stands this far from it.
constexpr float kNewExtractorDX = -80.0f;
constexpr float kNewExtractorDY = -48.0f;

// Hooks supplied from outside through GetHarvestHooks; an unset buildBotEvent is tolerated.
HarvestHooks s_hooks;

// An extractor's resource and station kept while it waits aside, by object number. Every move
// aside writes both, so a record that a new object takes over never inherits them.
struct SavedLinks
{
    CObjHandle resource;
    CObjHandle station;
};
SavedLinks s_saved[kMainObjects];

// An object number outside the table gets a shared dummy that is emptied on every call, so what is
// written there is gone at the next call and nothing is written out of bounds.
SavedLinks& Saved(const _OBJECT* obj)
{
    static SavedLinks none;
    return obj->sObjNr >= 0 && obj->sObjNr < kMainObjects ? s_saved[obj->sObjNr] : (none = SavedLinks{});
}

// A null object clears the slot instead of leaving it alone, so an old link cannot survive a new
// save.
void Keep(CObjHandle& slot, _OBJECT* obj)
{
    if (obj)
        slot.set(obj);
    else
        slot.clear();
}

int32_t Col(int16_t row, int16_t column, int16_t element = 0)
{
    return g_ItemDb.getInt(row, column, element);
}

float ColF(int16_t row, int16_t column, int16_t element = 0)
{
    return g_ItemDb.getFloat(row, column, element);
}

int32_t Capacity(const _OBJECT* obj)
{
    return Col(obj->sGroup, COL_HARVEST, 0);
}

// Returns a reference into the object's counters, so callers can assign through it. The kind must
// already be 0 to 3; there is no check here.
int16_t& Load(_OBJECT* obj, int32_t kind)
{
    return obj->sCnt[kLoadCounterBase + kind];
}

// The resource kind of a resource object; -1 outside 0-3.
int32_t ResourceKind(const _OBJECT* res)
{
    const int32_t kind = Col(res->sGroup, COL_RESOURCE_KIND);
    return kind >= 0 && kind < 4 ? kind : -1;
}

using routines::Fire;

// Keeps begin events single: the work ticks call this every time, but the event fires only while
// it is not already active.
void FireUnlessActive(_OBJECT* obj, int32_t event)
{
    if (!do_event_isActive(event, obj))
        Fire(obj, event);
}

// The end of an extracting or unloading phase: the list goes on, the work timer stops.
void EndPhase(_OBJECT* obj)
{
    // Only ends the work itself. Callers fire the matching end event and leave the collection
    // themselves, since those differ between extracting and unloading.
    RewindCommandList(obj);
    obj->sActionMode = ACTIONMODE_IDLE;
    do_timer_stop(obj, kWorkTimer, false);
}

// Leaves a running timer untouched, which matters because the slow tick calls this again and again
// during work.
void StartTimerOnce(_OBJECT* obj, int32_t timer, int32_t ms)
{
    if (!do_timer_isRunning(obj, timer))
        do_timer_start(obj, timer, ms, true, false);
}

// A cell of zero or less means the type names no station row, and the human extractor station is
// used.
int16_t StationRow(const _OBJECT* obj)
{
    const int32_t row = Col(obj->sGroup, COL_STATION_ROW);
    return static_cast<int16_t>(row > 0 ? row : GROUP_HU_EXTRACTORSTATION);
}

// The nearest operatable object of the row and the party, not marked for deletion.
_OBJECT* NearestOfRow(const _OBJECT* obj, int16_t row)
{
    // Compares squared distances, which gives the same order without a square root. On a tie the
    // object earlier in the list stays chosen.
    _OBJECT* best = nullptr;
    float bestD = std::numeric_limits<float>::max();
    for (CObjectList::Node* n = gObjectList ? gObjectList->first() : nullptr; n; n = n->pNext) {
        auto* o = static_cast<_OBJECT*>(n->pObj);
        if (o == obj || o->sGroup != row || o->sParty != obj->sParty || o->bDeleteMark || !do_obj_isOperatable(o))
            continue;
        const float dx = o->fX - obj->fX, dy = o->fY - obj->fY;
        const float d = dx * dx + dy * dy;
        if (d < bestD)
            bestD = d, best = o;
    }
    return best;
}

// The nearest resource within kFindResourceRadius that still holds energy and whose kind the
// extractor has room for.
_OBJECT* NearestResource(const _OBJECT* obj)
{
    float fractions[4];
    // A type with a capacity of 0 reports 1.0 for all four kinds, so such an object finds no
    // resource.
    do_extractor_getLoadFractions(obj, fractions);
    _OBJECT* best = nullptr;
    // Starting from the squared radius makes the distance test serve as the range limit too: 1024
    // * 1024 = 1048576. The comparison is strict, so a resource exactly 1024 away is not taken.
    float bestD = static_cast<float>(kFindResourceRadius) * static_cast<float>(kFindResourceRadius);
    for (CObjectList::Node* n = gObjectList ? gObjectList->first() : nullptr; n; n = n->pNext) {
        auto* o = static_cast<_OBJECT*>(n->pObj);
        if (o->bDead || o->bDeleteMark || o->usEnergy == 0 || Col(o->sGroup, kColClass) != kResourceClass ||
            !g_ItemDb.getCell(o->sGroup, COL_RESOURCE_KIND))
            continue;
        const int32_t kind = ResourceKind(o);
        if (kind < 0 || fractions[kind] >= 1.0f)
            continue;
        const float dx = o->fX - obj->fX, dy = o->fY - obj->fY;
        const float d = dx * dx + dy * dy;
        if (d < bestD)
            bestD = d, best = o;
    }
    return best;
}

bool IsStationRow(int16_t row)
{
    return row == GROUP_HU_EXTRACTORSTATION || row == GROUP_AI_STATION;
}

// The resource's worker is the first live member of its collection 2; a free resource takes the
// extractor. False while another extractor works it. The host tells the clients, whose state
// checks count the collections.
bool ClaimResource(_OBJECT* res, _OBJECT* obj)
{
    // Dead members at the front are removed one by one until a live one or an empty collection is
    // reached. For example, with a dead, then a live other extractor in the list, the first pass
    // removes the dead one and the second returns false.
    for (;;) {
        const CObjectSet* set = do_col_getList(2, res);
        if (!set || set->size() == 0)
            break;
        _OBJECT* first = set->members().front().getAliveObject();
        if (first == obj)
            return true;
        if (first)
            return false;
        do_col_removeAt(2, res, 0, true);
    }
    do_col_add(obj, res, 2, true);
    return true;
}

// Null for an invalid party or one whose network number leads to none; callers have to handle
// that.
CResNetwork* MainNetwork(int16_t party)
{
    return IsValidParty(party) ? gResNetworks.get(g_Parties[party].sResNetwork) : nullptr;
}

void SendNetworkUpdate(const CResNetwork* network)
{
    if (network && ObjIsHost())
        gResNetworks.sendUpdate(network->number);
}

// Timer 0 in mode 10: one tick of extraction at the target resource.
void ExtractTick(_OBJECT* obj)
{
    // The target can vanish between two ticks; the phase then closes with its end event so that
    // the begin event does not stay open.
    _OBJECT* res = obj->hTarget.getAliveObject();
    if (!res) {
        EndPhase(obj);
        Fire(obj, EVENT_EXTRACT_ENDS);
        return;
    }
    // Remembered so that the idle check can send the extractor back to the same resource after
    // unloading.
    obj->hWork.set(res);
    // While another extractor holds the resource, mode and timer stay as they are, so a later tick
    // can try again.
    if (!ClaimResource(res, obj))
        return;
    FireUnlessActive(obj, EVENT_EXTRACT_BEGINS);
    const int32_t kind = ResourceKind(res);
    if (kind < 0)
        return;
    const int32_t capacity = Capacity(obj);
    int32_t rate = Col(obj->sGroup, COL_HARVEST, 1);
    do_obj_faceObject(obj, res);
    // An exhausted resource still yields, at a reduced rate. The product is cut to a whole number:
    // a rate of 10 with a factor of 0.25 gives 2, and a small enough product gives 0.
    if (res->usEnergy == 0)
        rate = static_cast<int32_t>(static_cast<float>(rate) * ColF(ITEMDB_SETTINGS_ROW, COL_EXTRACTION_FACTORS, 1));
    // With capacity 100, load 95 and rate 10 the sum is 105, so the branch below cuts the rate to
    // 5 and the load to 100, and the resource loses only those 5.
    int32_t load = Load(obj, kind) + rate;
    if (load >= capacity) {
        // Only what fits is taken; a capacity of 0 is full at once.
        rate = std::max(0, capacity - Load(obj, kind));
        // A load already above capacity is kept, not cut: load 120 with capacity 100 gives a rate
        // of 0 and stays at 120.
        load = std::max<int32_t>(capacity, Load(obj, kind));
        EndPhase(obj);
        Fire(obj, EVENT_EXTRACT_ENDS);
        // Leaving the collection frees the resource, so that the next extractor can claim it.
        do_col_remove(res, obj, 2, true);
    }
    Load(obj, kind) = static_cast<int16_t>(load);
    if (rate != 0)
        do_obj_addEnergy(-rate, res);
    // The loaded slow-down is a speed percentage: a type without one (0) would stop for good.
    const int32_t loadedSpeed = Col(obj->sGroup, COL_HARVEST, 3);
    // The threshold looks at the kind being extracted, not the sum of all kinds, and divides in
    // whole numbers: a capacity of 100 slows the extractor from a load of 33.
    if (load >= capacity / 3 && capacity > 0 && loadedSpeed > 0)
        ObjectGpeAdd(obj, kGpeLoaded, -1, loadedSpeed, 0, true);
}

// Timer 0 in mode 11: one tick of unloading into the station's network.
void UnloadTick(_OBJECT* obj)
{
    FireUnlessActive(obj, EVENT_UNLOAD_BEGINS);
    _OBJECT* station = obj->hTarget.getAliveObject();
    if (!station) {
        EndPhase(obj);
        Fire(obj, EVENT_UNLOAD_ENDS);
        return;
    }
    obj->hStation.set(station);
    // Splits the load into the part leaving this tick and the rest. With 50 of a kind loaded and a
    // step of 20, rest is 30 and leaving is 20. If the network takes only 15 of them, 5 remain in
    // leaving and the new load is 35.
    const CPrice before = ExtractorLoadAsPrice(obj);
    CPrice rest = before;
    CPrice step;
    step = step.plusScalar(ColF(obj->sGroup, COL_HARVEST, 2));
    CPrice::cancelOut(rest, step);
    CPrice leaving = before.difference(rest);
    // A copy is needed because the deposit reduces leaving to what was refused, and the loop below
    // compares the two.
    const CPrice offered = leaving;
    CResNetwork* network = gResNetworks.get(station->sResNetworkNr);
    if (network) {
        network->depositAll(leaving);
        SendNetworkUpdate(network);
    }
    // What the network could not take stays loaded.
    rest.add(leaving);
    SetExtractorLoadFromPrice(obj, rest);
    // Unloading continues only if some load is left and each offered kind was taken completely.
    // One kind the network cannot take in full ends the phase, even if other kinds could still go
    // in.
    bool goesOn = false, allTaken = true;
    for (int32_t kind = 0; kind < 4; ++kind) {
        const int32_t slot = PriceSlotOfKind(kind);
        if (Load(obj, kind) > 0)
            goesOn = true;
        if (offered.amounts[slot] > 0.0f && leaving.amounts[slot] > 0.0f)
            allTaken = false;
    }
    // Without a network nothing was deposited and the whole load went back, so the phase must end
    // instead of repeating without effect.
    if (!network)
        allTaken = false;
    if (goesOn && allTaken) {
        obj->sDDWanted = 28;
        return;
    }
    EndPhase(obj);
    Fire(obj, EVENT_UNLOAD_ENDS);
    do_col_remove(station, obj, 2, true);
    // The slow-down is lifted with the end of the phase, whatever load is left. The effect is both
    // reverted and taken out of its slot.
    if (GpeSlotsHas(kGpeLoaded, obj->aStatusEffects)) {
        ObjectGpeRevert(kGpeLoaded, obj);
        RemoveStatusEffect(kGpeLoaded, obj->aStatusEffects);
    }
}

// An object without a command group counts as alone. Members of a larger group are not sent on
// trips by the idle check.
bool Alone(const _OBJECT* obj)
{
    const CObjectList* list = obj->cmdGroupMembership.pCmdGroupList;
    return !list || list->lObjectCnt <= 1;
}

// Timer 1: an idle extractor alone picks its next trip.
void IdleCheck(_OBJECT* obj)
{
    if (!Alone(obj) || !do_obj_isIdle(obj) || do_cmd_isBusy(obj))
        return;
    // Delivery comes before harvesting: this is true when the extractor carries a kind that its
    // network has room for.
    if (do_extractor_getNetworkFill(obj)) {
        if (_OBJECT* station = obj->hStation.getAliveObject()) {
            CGroupOrders::addExtractorToStation(obj, station, 0);
        } else if (_OBJECT* nearest = NearestOfRow(obj, StationRow(obj))) {
            // Only the link is set here; the order to go there follows at the next idle check,
            // which then finds hStation alive.
            obj->hStation.set(nearest);
        } else {
            // With no station of the row left there is nothing to retry. The timer starts again
            // when a slow tick finds the extractor at work, or when a wait aside ends with a load
            // it can deliver.
            do_timer_stop(obj, kIdleTimer, false);
        }
        return;
    }
    if (_OBJECT* res = obj->hWork.getAliveObject()) {
        float fractions[4];
        do_extractor_getLoadFractions(obj, fractions);
        const int32_t kind = ResourceKind(res);
        if (kind >= 0 && fractions[kind] < 1.0f) {
            CGroupOrders::addHarvest(obj, res, 0);
        } else {
            // Must run before hWork is cleared, because it saves that link for the return.
            // Clearing first would lose the resource.
            do_extractor_findStation(obj);
            obj->hWork.clear();
        }
        return;
    }
    const _OBJECT* target = obj->hTarget.getAliveObject();
    // The last target was a station, there is no resource to return to and nothing can be
    // delivered, so the extractor makes way for others.
    if (target && IsStationRow(target->sGroup)) {
        do_extractor_findStation(obj);
        obj->hWork.clear();
        return;
    }
    // A harvester without a resource takes the nearest field near it with a kind it has room for.
    if (_OBJECT* res = NearestResource(obj))
        CGroupOrders::addHarvest(obj, res, 0);
}

// Timer 6: the extractor waiting aside goes back to work once it can deliver or is empty.
void AsideCheck(_OBJECT* obj)
{
    // False both for an empty extractor and for one whose carried kinds are all full in the
    // network, which is why emptiness is tested separately.
    const bool canDeliver = do_extractor_getNetworkFill(obj);
    bool empty = true;
    for (int32_t kind = 0; kind < 4; ++kind)
        empty = empty && Load(obj, kind) == 0;
    if (!canDeliver && !empty)
        return;
    if (canDeliver) {
        // Needed because the move aside stopped the group, and that handler stops the idle timer.
        do_timer_start(obj, kIdleTimer, kIdleMs, true, false);
    }
    do_timer_stop(obj, kAsideTimer, false);
    // A saved link whose object has died is skipped, leaving the current link as it is.
    if (_OBJECT* res = Saved(obj).resource.getAliveObject())
        obj->hWork.set(res);
    if (_OBJECT* station = Saved(obj).station.getAliveObject())
        obj->hStation.set(station);
}

// Removes the extractor from both possible places, since a stop can come during extracting or
// unloading. The links themselves stay, so later trips can still use them.
void LeaveCollections(_OBJECT* obj)
{
    if (_OBJECT* station = obj->hStation.getAliveObject())
        do_col_remove(station, obj, 2, true);
    if (_OBJECT* res = obj->hWork.getAliveObject())
        do_col_remove(res, obj, 2, true);
}

bool IsOperatingMode1(const _OBJECT* obj)
{
    return obj->sOperatingMode == 1;
}

// Without a hook the answer is true, the same result as for a handled event.
bool BuildBotEvent(_OBJECT* obj, int32_t event)
{
    return s_hooks.buildBotEvent ? s_hooks.buildBotEvent(obj, event) : true;
}

// A hostile party: no alliance between two real parties.
bool Hostile(int16_t a, int16_t b)
{
    return IsPartyRelationHostile(a, b);
}

// The range includes its edge: a hostile object exactly 768 away counts. Objects that are not
// operatable do not.
bool HostileNear(const _OBJECT* obj)
{
    const float r2 = static_cast<float>(kHideRadius) * static_cast<float>(kHideRadius);
    for (CObjectList::Node* n = gObjectList ? gObjectList->first() : nullptr; n; n = n->pNext) {
        auto* o = static_cast<_OBJECT*>(n->pObj);
        if (o == obj || o->bDead || !Hostile(obj->sParty, o->sParty) || !do_obj_isOperatable(o))
            continue;
        const float dx = o->fX - obj->fX, dy = o->fY - obj->fY;
        if (dx * dx + dy * dy <= r2)
            return true;
    }
    return false;
}

// Timer 0 in mode 20: one tick of taking the target apart.
void DeconstructTick(_OBJECT* obj)
{
    _OBJECT* target = obj->hTarget.getAliveObject();
    if (!target) {
        RewindCommandList(obj);
        obj->sActionMode = ACTIONMODE_IDLE;
        do_timer_stop(obj, kWorkTimer, false);
        Fire(obj, EVENT_DECONSTRUCT_ENDS);
        return;
    }
    do_obj_faceObject(obj, target);
    // Element 0 of the deconstruction cell is the damage per tick, element 1 the amount gained per
    // tick. The hit lands even if the party has no network to receive the gain.
    do_obj_hit(Col(obj->sGroup, COL_DECONSTRUCTION, 0), 0, nullptr, target, 0, 1.0f);
    CResNetwork* network = MainNetwork(obj->sParty);
    if (!network)
        return;
    // Only the kinds the target costs come back.
    const CPrice cost = GetTypeCost(target->sGroup);
    const float amount = static_cast<float>(Col(obj->sGroup, COL_DECONSTRUCTION, 1));
    CPrice gained;
    // The gain does not depend on how high the cost is, only on whether there is one. A cost of
    // 100, 0, 50, 0 with an amount of 5 gives 5, 0, 5, 0 each tick.
    for (int i = 0; i < 4; ++i)
        gained.amounts[i] = cost.amounts[i] != 0.0f ? amount : 0.0f;
    network->addResources(gained);
    SendNetworkUpdate(network);
}

} // namespace

HarvestHooks& GetHarvestHooks()
{
    return s_hooks;
}

// Kinds and price slots are numbered differently, so both this and SetExtractorLoadFromPrice go
// through PriceSlotOfKind; an index used directly would mix up the resources.
CPrice ExtractorLoadAsPrice(const _OBJECT* obj)
{
    CPrice price;
    for (int32_t kind = 0; kind < 4; ++kind)
        price.amounts[PriceSlotOfKind(kind)] = static_cast<float>(obj->sCnt[kLoadCounterBase + kind]);
    return price;
}

// Rounds to the nearest whole number and limits the result to 0 to 32767, the range a counter can
// hold: 12.4 becomes 12, -3 becomes 0.
void SetExtractorLoadFromPrice(_OBJECT* obj, const CPrice& load)
{
    for (int32_t kind = 0; kind < 4; ++kind) {
        const float v = std::round(load.amounts[PriceSlotOfKind(kind)]);
        obj->sCnt[kLoadCounterBase + kind] =
            static_cast<int16_t>(std::clamp(v, 0.0f, static_cast<float>(std::numeric_limits<int16_t>::max())));
    }
}

// Answers yes or no, not a ratio: true if at least one kind the extractor carries is below full in
// its party's main network. An empty extractor, a missing network or a network capacity of 0 gives
// false.
bool do_extractor_getNetworkFill(const _OBJECT* obj)
{
    const CResNetwork* network = MainNetwork(obj->sParty);
    if (!network)
        return false;
    const CPrice fill = network->getFillRatio();
    const int32_t capacity = network->getCapacity();
    for (int32_t kind = 0; kind < 4; ++kind)
        if (obj->sCnt[kLoadCounterBase + kind] > 0 && capacity > 0 && fill.amounts[PriceSlotOfKind(kind)] < 1.0f)
            return true;
    return false;
}

// A capacity of 0 counts as full, which also avoids the division by zero. Loads above capacity
// give values over 1.0.
void do_extractor_getLoadFractions(const _OBJECT* obj, float fractions[4])
{
    const int32_t capacity = Capacity(obj);
    for (int32_t kind = 0; kind < 4; ++kind)
        fractions[kind] = capacity > 0 ? static_cast<float>(obj->sCnt[kLoadCounterBase + kind]) /
                                             static_cast<float>(capacity)
                                       : 1.0f;
}

// Leaves the station's collection before dropping the link, because the link is what leads to the
// station. Null is accepted.
void do_obj_releaseStation(_OBJECT* obj)
{
    if (!obj)
        return;
    if (_OBJECT* station = obj->hStation.getAliveObject())
        do_col_remove(station, obj, 2, true);
    obj->hStation.clear();
}

// Searches for no station: it moves the extractor 128 towards the map centre to wait. On a map of
// 4096 by 4096, an extractor at 1048, 2048 gets the direction 1, 0 and the destination 1176, 2048.
// Exactly at the centre the direction stays 0, 0 and so does the position.
void do_extractor_findStation(_OBJECT* obj)
{
    float ux = static_cast<float>(gMapLayers.width) / 2.0f - obj->fX;
    float uy = static_cast<float>(gMapLayers.height) / 2.0f - obj->fY;
    const float length = std::sqrt(ux * ux + uy * uy);
    if (length > 0.0f)
        ux /= length, uy /= length;
    const int32_t x = static_cast<int32_t>(obj->fX + kAsideDistance * ux);
    const int32_t y = static_cast<int32_t>(obj->fY + kAsideDistance * uy);
    _OBJECT* res = obj->hWork.getAliveObject();
    _OBJECT* station = obj->hStation.getAliveObject();
    // The move stops the group first, which forgets saved links: they are kept after it.
    CGroupOrders::addNewDestinationEx(y, obj, 0, x, 0, -1);
    Keep(Saved(obj).resource, res);
    Keep(Saved(obj).station, station);
    // Started after the move for the same reason as the links: the group stop also stops this
    // timer.
    do_timer_start(obj, kAsideTimer, kAsideMs, true, false);
}

bool evtHuExtractor(_OBJECT* obj, int32_t event)
{
    switch (event) {
    case EVENT_STARTED:
    case EVENT_BUILT:
        if (_OBJECT* station = NearestOfRow(obj, StationRow(obj)))
            obj->hStation.set(station);
        // The idle check puts a new harvester to work.
        StartTimerOnce(obj, kIdleTimer, kIdleMs);
        break;
    case EVENT_TICK_SLOW:
        if (obj->hTarget.getAliveObject()) {
            if (obj->sActionMode == ACTIONMODE_EXTRACT || obj->sActionMode == ACTIONMODE_UNLOAD) {
                // The running timer marks a phase already under way, so the links are set once at
                // its start and not on every slow tick.
                if (!do_timer_isRunning(obj, kWorkTimer)) {
                    do_timer_start(obj, kWorkTimer, kWorkMs, true, false);
                    if (obj->sActionMode == ACTIONMODE_EXTRACT)
                        obj->hWork.set(obj->hTarget.getAliveObject());
                    else
                        obj->hStation.set(obj->hTarget.getAliveObject());
                }
                StartTimerOnce(obj, kIdleTimer, kIdleMs);
            }
        }
        break;
    // The mode decides what a work tick does; in any other mode it passes without effect. The AI
    // worker relies on this when it uses the same timer for deconstruction.
    case EVENT_TIMER_0:
        if (obj->sActionMode == ACTIONMODE_EXTRACT)
            ExtractTick(obj);
        else if (obj->sActionMode == ACTIONMODE_UNLOAD)
            UnloadTick(obj);
        break;
    case EVENT_TIMER_1:
        IdleCheck(obj);
        break;
    case EVENT_TIMER_6:
        AsideCheck(obj);
        break;
    case EVENT_GROUP_STOPPED:
        LeaveCollections(obj);
        // Sends the end event only if extraction had begun, so begin and end stay paired.
        if (do_event_isActive(EVENT_EXTRACT_BEGINS, obj))
            Fire(obj, EVENT_EXTRACT_ENDS);
        obj->hTarget.clear();
        Saved(obj) = SavedLinks{};
        // With the mode idle, a work timer that still runs finds nothing to do.
        obj->sActionMode = ACTIONMODE_IDLE;
        do_timer_stop(obj, kIdleTimer, false);
        do_timer_stop(obj, kAsideTimer, false);
        break;
    default:
        break;
    }
    return true;
}

RequestResult reqHuExtractor(_OBJECT*, _OBJECT*, int32_t code, intptr_t)
{
    return code == REQ_COUNTER_MASK ? RequestResult::number(kLoadCounterMask) : RequestResult::none();
}

bool evtHuExtractorStation(_OBJECT* obj, int32_t event)
{
    if (event != EVENT_BUILT)
        return true;
    // The station's first extractor, announced to the clients.
    const int32_t announce = gAnnounceNewObjects;
    // The previous value is put back after the creation, so the forced announcement covers this
    // one object only.
    gAnnounceNewObjects = 1;
    _OBJECT* extractor = CreateObject(obj->sParty, GROUP_HU_EXTRACTOR, obj->fX + kNewExtractorDX,
                                      obj->fY + kNewExtractorDY, nullptr, nullptr, kFromType, kFromType, kFromType,
                                      gObjectList, gObjectPool);
    gAnnounceNewObjects = announce;
    // Creation can fail; the station then simply stands without a first extractor.
    if (extractor)
        extractor->hStation.set(obj);
    return true;
}

RequestResult reqHuExtractorStation(_OBJECT*, _OBJECT*, int32_t code, intptr_t)
{
    return code == REQ_DOCK_OFFSET ? RequestResult::pair(-32, -8) : RequestResult::none();
}

RequestResult reqAiStation(_OBJECT*, _OBJECT*, int32_t code, intptr_t)
{
    return code == REQ_DOCK_OFFSET ? RequestResult::pair(-56, 40) : RequestResult::none();
}

bool evtResource(_OBJECT* obj, int32_t event)
{
    if (event == EVENT_STARTED)
        do_timer_start(obj, kWorkTimer, kWorkMs, true, false);
    else if (event == EVENT_TIMER_0)
        do_obj_addEnergy(static_cast<int32_t>(ColF(ITEMDB_SETTINGS_ROW, COL_REGROWTH, 0)), obj);
    return true;
}

RequestResult reqResource(_OBJECT* self, _OBJECT* other, int32_t code, intptr_t)
{
    if (code == REQ_PASSAGE_OPEN) {
        // A request without another object opens the wide passage.
        const bool small = other && Col(other->sGroup, COL_SIZE_CLASS) == 1;
        do_ctrl_runNode(self, small ? "c_open_1block" : "c_open_3block");
        return RequestResult::number(1);
    }
    if (code == REQ_PASSAGE_CLOSE) {
        do_ctrl_runNode(self, "c_close");
        return RequestResult::number(1);
    }
    return RequestResult::none();
}

bool evtAiWorker(_OBJECT* obj, int32_t event)
{
    switch (event) {
    case EVENT_STARTED:
    case EVENT_STARTS_MOVING:
    case EVENT_BUILT:
    case EVENT_TIMER_2: {
        const bool a = evtHuExtractor(obj, event);
        const bool b = BuildBotEvent(obj, event);
        // Both calls are made before the results are combined; joining them in one expression
        // would skip the hook whenever the first returned true.
        return a || b;
    }
    case EVENT_TIMER_1:
    case EVENT_TIMER_6:
        // In operating mode 1 the worker takes no trips by itself: neither the idle check nor the
        // return from waiting aside runs.
        if (!IsOperatingMode1(obj)) {
            evtHuExtractor(obj, event);
            BuildBotEvent(obj, event);
        }
        return true;
    case EVENT_TICK_SLOW:
        evtHuExtractor(obj, event);
        BuildBotEvent(obj, event);
        // The extractor's handler starts the work timer only for extracting and unloading, so
        // deconstruction is started here. The timer test keeps the begin event to one per start.
        if (obj->hTarget.getAliveObject() && obj->sActionMode == ACTIONMODE_DECONSTRUCT &&
            !do_timer_isRunning(obj, kWorkTimer)) {
            do_timer_start(obj, kWorkTimer, kWorkMs, true, false);
            Fire(obj, EVENT_DECONSTRUCT_BEGINS);
        }
        return true;
    case EVENT_TIMER_0:
        evtHuExtractor(obj, event);
        BuildBotEvent(obj, event);
        if (obj->sActionMode == ACTIONMODE_DECONSTRUCT)
            DeconstructTick(obj);
        return true;
    case EVENT_GROUP_STOPPED:
        // Must come before the extractor's handler, which sets the mode to idle and would make
        // this test fail.
        if (obj->sActionMode == ACTIONMODE_DECONSTRUCT)
            Fire(obj, EVENT_DECONSTRUCT_ENDS);
        evtHuExtractor(obj, event);
        BuildBotEvent(obj, event);
        // The extractor's handler stops the idle and aside timers but not this one.
        do_timer_stop(obj, kWorkTimer, false);
        return true;
    case EVENT_AI_MODE_4:
        BuildBotEvent(obj, event);
        if (obj->lAttrs3 & ATTR3_HIDDEN_FROM_FOE) {
            obj->lAttrs3 &= ~ATTR3_HIDDEN_FROM_FOE;
            Fire(obj, EVENT_SHOWS);
        }
        // Otherwise the next hide check could hide the worker again.
        do_timer_stop(obj, kHideTimer, false);
        return true;
    case EVENT_MODE_APPLIED:
        if (IsOperatingMode1(obj))
            do_timer_start(obj, kHideTimer, kHideMs, true, false);
        return true;
    case EVENT_TIMER_3: {
        const bool hostile = HostileNear(obj);
        // Acts only when the state has to change, so the show and hide events come once per change
        // and not at every check.
        if (hostile && (obj->lAttrs3 & ATTR3_HIDDEN_FROM_FOE)) {
            obj->lAttrs3 &= ~ATTR3_HIDDEN_FROM_FOE;
            Fire(obj, EVENT_SHOWS);
        } else if (!hostile && !(obj->lAttrs3 & ATTR3_HIDDEN_FROM_FOE)) {
            obj->lAttrs3 |= ATTR3_HIDDEN_FROM_FOE;
            Fire(obj, EVENT_HIDES);
        }
        return true;
    }
    case EVENT_TIMER_4:
        // The hook gets this timer only while the worker has neither a live station nor a live
        // resource, that is, while it is not tied to harvesting.
        if (!obj->hStation.getAliveObject() && !obj->hWork.getAliveObject())
            BuildBotEvent(obj, event);
        return true;
    default:
        return true;
    }
}

// The order a click on the object means for the worker: take a hostile building apart (in
// operating mode 1), unload at or repair its station, continue or repair its party's building.
RequestResult WorkerClickOrder(_OBJECT* self, _OBJECT* other)
{
    const int32_t cls = Col(other->sGroup, kColClass);
    const bool building = cls == 4 || cls == 5;
    const bool buildable = building && do_unit_canBuildRow(self, other->sGroup);
    // Has to precede the party test below, which turns away objects of other parties.
    if (self->sOperatingMode == 1 && building && IsPartyRelationHostile(self->sParty, other->sParty))
        return RequestResult::orderRoutine(CLICK_DECONSTRUCT);
    if (other->sParty != self->sParty || !building)
        return RequestResult::none();
    // Tested before the general repair case, so a damaged station gets the order that combines
    // repair with unloading instead of plain repair.
    if (buildable && other->sGroup == GROUP_AI_STATION && do_obj_isOperatable(other))
        return RequestResult::orderRoutine(do_obj_needsRepair(other) ? CLICK_REPAIR_OR_EXTRACTOR_TO_STATION
                                                                     : CLICK_EXTRACTOR_TO_STATION);
    if (buildable && (other->lAttrs3 & ATTR3_UNFINISHED))
        return RequestResult::orderRoutine(CLICK_CONTINUE_BUILDING);
    if (do_obj_canEnter(other, self) && do_obj_needsRepair(other))
        return RequestResult::orderRoutine(CLICK_REPAIR_UNIT);
    return RequestResult::none();
}

RequestResult reqAiWorker(_OBJECT* self, _OBJECT* other, int32_t code, intptr_t)
{
    if (code == REQ_COUNTER_MASK)
        return RequestResult::number(kLoadCounterMask);
    if (code == REQ_CLICK_ORDER && other)
        return WorkerClickOrder(self, other);
    return RequestResult::none();
}

// The names must match the registry, since an unknown one registers nothing and only returns
// false.
void InstallHarvesting()
{
    RegisterHandlerRoutine("evtHuExtractor", &evtHuExtractor);
    RegisterHandlerRoutine("reqHuExtractor", &reqHuExtractor);
    RegisterHandlerRoutine("evtHuExtractorStation", &evtHuExtractorStation);
    RegisterHandlerRoutine("reqHuExtractorStation", &reqHuExtractorStation);
    RegisterHandlerRoutine("reqAiStation", &reqAiStation);
    // The three resource types share one behaviour and differ only in their registered names;
    // their kind comes from the item data base.
    for (const char* name : {"evtEBResource", "evtYBResource", "evtCBResource"})
        RegisterHandlerRoutine(name, &evtResource);
    for (const char* name : {"reqEBResource", "reqYBResource", "reqCBResource"})
        RegisterHandlerRoutine(name, &reqResource);
    RegisterHandlerRoutine("evtAiWorker", &evtAiWorker);
    RegisterHandlerRoutine("reqAiWorker", &reqAiWorker);
}

} // namespace km

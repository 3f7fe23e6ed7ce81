// The object model started and reset as one.
#include "objects/ObjectModel.h"

#include "objects/ops/CombatHooks.h"
#include "objects/commands/CmdGroups.h"
#include "objects/commands/CmdProcess.h"
#include "objects/combat/Damage.h"
#include "objects/effects/Effects.h"
#include "objects/events/EventLines.h"
#include "objects/events/ObjectTimers.h"
#include "objects/tick/ObjectProcess.h"
#include "objects/record/MovCmdQueue.h"
#include "objects/ops/SquadActions.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectStore.h"
#include "objects/combat/WeaponFire.h"
#include "objects/tick/WorldTick.h"

namespace km {

namespace {

constexpr int32_t EVENT_ARRIVED = 300; // an object's motion arrived or stopped

// Fills the store's hooks with routines of the other object modules, so the store can reach them
// without including them. Running it again assigns the same routines.
void ConnectStoreSteps()
{
    ObjectStoreHooks& store = GetObjectStoreHooks();
    store.fireEvent = [](_OBJECT* obj, int32_t event) { do_event_fire(obj, event, false); };
    store.updateVisibility = [](int16_t party, _OBJECT* obj) { UpdateObjectVisibility(party, obj); };
    store.forgetEventObject = ForgetEventObject;
    store.freeCmdList = FreeCmdList;
    // Two releases share one hook: the collections go first, then the effect list.
    store.freeCollectionsAndEffects = [](_OBJECT* obj) {
        do_col_freeAll(obj);
        FreeFxList(obj);
    };
    store.forgetRouteRequests = ForgetRouteRequests;
    store.resetWeaponScratch = ResetWeaponScratch;
    store.clearScheduledEventLines = ClearScheduledEventLines;
    // Arrival comes from the motion hooks, not the store, and is turned into an object event here.
    GetMotionHooks().arrived = [](_OBJECT* obj) { do_event_fire(obj, EVENT_ARRIVED, false); };
}

} // namespace

void InitObjectStore()
{
    ConnectStoreSteps();
    InitObjectPools();
    InstallObjectWorldTick();
    InstallCommandRoutines();
    // The tick passes an object, while the count is kept by sObjNr; null counts as no pending
    // routes.
    GetWorldTickServices().pendingRoutes = [](const _OBJECT* obj) {
        return obj ? static_cast<int32_t>(GetPendingRouteCount(obj->sObjNr)) : 0;
    };
}

void ResetObjectHooks()
{
    // Assigning a fresh record empties all its entries at once, including ones added later. Of the
    // motion hooks, the next line clears routeStep alone.
    GetObjectHooks() = ObjectHooks{};
    GetMotionHooks().routeStep = nullptr;
    ResetCombatHooks();
    ResetDamageHooks();
    ResetSquadHooks();
}

} // namespace km

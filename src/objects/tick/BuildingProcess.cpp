// The default building process and its action modes, research, deconstruction with refund and the
// free spot search around a building.
#include "objects/tick/BuildingProcess.h"

#include "kmgen_lib/NetServices.h"
#include "kmgen_lib/ProjectRand.h"
#include "net/NetMessages.h"
#include "net/NetObjects.h"
#include "objects/tick/BuildingModel.h"
#include "objects/combat/Damage.h"
#include "objects/tick/DefaultTick.h"
#include "objects/effects/Effects.h"
#include "objects/events/EventLines.h"
#include "objects/events/ObjectGpe.h"
#include "objects/events/ObjectTimers.h"
#include "objects/ops/GroupOperations.h"
#include "objects/ops/ObjectOps.h"
#include "objects/ops/ObjectUtilities.h"
#include "objects/ops/ResNetwork.h"
#include "objects/ops/StateSync.h"
#include "objects/store/GameEvents.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectRoutines.h"
#include "objects/store/ObjectStore.h"
#include "objects/store/ObjectType.h"
#include "services/GameClock.h"
#include "services/GameData.h"
#include "services/PartyRecord.h"

#include <algorithm>
#include <cmath>

namespace km {

namespace {

// Advances a building by one frame and carries out the owner's order to deconstruct it.
// do_bldg_processDefault does tiles, effects and counters on all machines, then lets clients go
// and continues with the simulation, whose state 2 runs the action modes. A producer with a new
// job passes through modes 4, 30, 7, 1015 and 5, pauses in 0 and returns through 3; a deploying
// building goes 4, 1015, 5, 1010, 3 and back to 4. Progress between ticks lives in the object's
// mode fields and timers, and the steps of other modules are reached through s_hooks.
BuildingHooks s_hooks;

template <typename F, typename... A> void Call(const F& f, A&&... args)
{
    if (f)
        f(std::forward<A>(args)...);
}

bool Has(const _OBJECT* obj, int16_t column)
{
    return g_ItemDb.getInt(obj->sGroup, column) != 0;
}

bool AnimStopped(const _OBJECT* obj)
{
    // A building that never started a frame animation (mode 0) has none to wait for.
    return obj->sAnimMode == 0 || obj->sAnimMode == 3 || obj->sAnimMode == 4;
}

void SetMode(_OBJECT* obj, int16_t mode)
{
    do_obj_setActionMode(-1, obj, mode, 0);
}

void UnloadAndAnnounce(_OBJECT* obj)
{
    do_obj_unloadAll(obj, 28);
    do_event_fire(obj, EVENT_UNLOADED, false);
}

// Mode 4: what the building waits for before it opens, produces or closes.
void WaitingMode(_OBJECT* obj)
{
    if (Has(obj, COL_AIMS_DEPLOYED)) {
        bool open = false;
        // Weapon kind 3 opens on the deploy request alone, and the bit stays set here. Other
        // weapons open for an aimed-on object or an open request; the latter is used up, so it
        // opens the building once.
        if (g_ItemDb.getInt(obj->sCurrentWeapon, COL_WEAPON_DEPLOY_KIND) == 3) {
            open = (obj->lCmdFlags & CMDFLAG_DEPLOY_REQUEST) != 0;
        } else if (obj->hAimedOn.isSet() && obj->hAimedOn.getObject()) {
            open = true;
        } else if (obj->lCmdFlags & CMDFLAG_OPEN_REQUEST) {
            obj->lCmdFlags &= ~CMDFLAG_OPEN_REQUEST;
            open = true;
        }
        if (open)
            SetMode(obj, 1015);
        return;
    }
    if (!Has(obj, COL_PRODUCER))
        return;
    // The carry bit decides the mode that follows a taken job: already set, the building unloads
    // at once and goes to mode 7; otherwise mode 30 waits for the animation, sets the bit and then
    // does the same.
    if (s_hooks.TakeProductionJob && s_hooks.TakeProductionJob(obj)) {
        obj->sState = 2;
        if (obj->lCmdFlags & CMDFLAG_CARRIES) {
            UnloadAndAnnounce(obj);
            SetMode(obj, 7);
        } else {
            SetMode(obj, 30);
        }
        return;
    }
    const bool busy = s_hooks.do_obj_isFactoryBusy && s_hooks.do_obj_isFactoryBusy(obj);
    // Without a job the bit is cleared before mode 31, which returns to mode 4 once the animation
    // halts; left set, it would send the building to mode 31 again and again.
    if ((obj->lCmdFlags & CMDFLAG_CARRIES) && !busy) {
        obj->lCmdFlags &= ~CMDFLAG_CARRIES;
        SetMode(obj, 31);
    }
}

} // namespace

BuildingHooks& GetBuildingHooks()
{
    return s_hooks;
}

void do_bldg_research(_OBJECT* obj, int32_t ms)
{
    _cyclicCounter& counter = obj->timers[0];
    const int16_t row = obj->sTypeParam;
    // Progress is counted in hundredths: the counter's period is a hundredth of the research time,
    // so 50 seconds give 50 / 100 * 1000 = 500 ms. It is set up on the first tick and reset at the
    // end, so the next research gets its own period.
    if (!counter.isRunning()) {
        // A research time of 0 or less still needs one ms a period.
        const float seconds = static_cast<float>(g_ItemDb.getInt(row, COL_RESEARCH_TIME));
        counter.init(std::max(static_cast<int32_t>(seconds / 100.0f * 1000.0f), 1), true);
    }
    const int16_t periods = counter.advance(ms);
    if (periods == 0)
        return;
    // Whole hundredths, so that a hundred periods reach 1 exactly.
    obj->fProgress = (std::round(obj->fProgress * 100.0f) + static_cast<float>(periods)) / 100.0f;
    if (obj->fProgress >= 1.0f) {
        obj->fProgress = 0.0f;
        counter.reset();
        party_setUpgradeState(obj->sParty, 2, row);
        obj->sActionMode = 0;
        GameEventAdd(3, static_cast<int32_t>(obj->fY), obj->sParty, &gGameEvents, static_cast<int32_t>(obj->fX), row);
        do_event_fire(obj, EVENT_RESEARCH_DONE, false);
    }
    // Reached only when a period has ended. The progress message carries no object number, so the
    // update message naming the object has to go first.
    if (ObjIsHost()) {
        net_post(NetMsg<NETMSG_HOSTOBJUPDATE>{.objNr = obj->sObjNr});
        net_post(NetMsg<NETMSG_SETPROGRESSFACTOR>{.progress = obj->fProgress});
    }
}

void do_bldg_actionModes(_OBJECT* obj, int32_t ms)
{
    switch (obj->sActionMode) {
    case 0:
        if (obj->lActionModeDuration > 0) {
            obj->lActionModeElapsed += ms;
            if (obj->lActionModeElapsed >= obj->lActionModeDuration) {
                // The excess is worked out before the mode changes and stored afterwards, so the
                // new mode starts with it: 9990 + 40 ms against a duration of 10000 leaves 30.
                const int32_t rest = obj->lActionModeElapsed - obj->lActionModeDuration;
                SetMode(obj, obj->sActionModeSaved);
                obj->lActionModeElapsed = rest;
            }
        }
        break;
    case 3:
        if (AnimStopped(obj)) {
            if (Has(obj, COL_PRODUCER))
                obj->lCmdFlags |= CMDFLAG_PRODUCES;
            SetMode(obj, 4);
        }
        break;
    case 4:
        WaitingMode(obj);
        break;
    case 5:
        if (Has(obj, COL_PRODUCER)) {
            if (do_col_checkFirst(obj, 500))
                do_obj_setActionMode(3, obj, 0, 10000);
        } else if (Has(obj, COL_AIMS_DEPLOYED)) {
            if (s_hooks.do_obj_checkLinkedObject && s_hooks.do_obj_checkLinkedObject(obj))
                SetMode(obj, 1010);
        }
        break;
    case 7:
        if (Has(obj, COL_PRODUCER) && do_col_hasEntries(obj)) {
            do_event_fire(obj, EVENT_COLLECTION_READY, false);
            SetMode(obj, 1015);
        }
        break;
    case 30:
        if (AnimStopped(obj)) {
            obj->lCmdFlags |= CMDFLAG_CARRIES;
            UnloadAndAnnounce(obj);
            SetMode(obj, 7);
        }
        break;
    case 31:
        if (AnimStopped(obj))
            SetMode(obj, 4);
        break;
    case 1010:
        if (Has(obj, COL_AIMS_DEPLOYED)) {
            // The wanted direction is set again on each tick of the mode, and the deployed bit
            // stays until sADir has reached 4; only then does the building go on to mode 3.
            obj->sADWanted = 4;
            if (obj->sADir == 4) {
                obj->lAttrs4 &= ~ATTR4_DEPLOYED;
                SetMode(obj, 3);
            }
        }
        break;
    case 1014:
        do_bldg_research(obj, ms);
        break;
    case 1015:
        if (AnimStopped(obj)) {
            if (Has(obj, COL_AIMS_DEPLOYED)) {
                obj->lAttrs4 |= ATTR4_DEPLOYED;
                obj->sADir = obj->sADWanted = 4;
            }
            SetMode(obj, 5);
        }
        break;
    default:
        break;
    }
}

void do_bldg_processDefault(_OBJECT* obj)
{
    if (!obj)
        return;
    const int32_t ms = g_lFrameTicks;
    const DefaultTickHooks& tick = GetDefaultTickHooks();
    const bool client = ObjIsClient();
    do_event_setCurrentObject(obj);
    // Null for a row outside the data base; the uses below then pass a null model and tile set -1.
    BuildingTypeModel* model = GetBuildingTypeModel(obj->sGroup);
    if (do_model_serveTileRequest())
        return;

    do_obj_updateShownEnergy(obj, ms);
    if (do_obj_isOnScreen(obj, 0, kEmitterBorder)) {
        Call(tick.do_emit_process, obj);
        Call(tick.do_pem_process, obj);
    }
    Call(tick.do_animstate_advance, obj);
    // Clients run the object timers here and return later; the others run them after that return,
    // so the timers advance once a frame on either side.
    if (client)
        do_timer_update(obj, ms);
    if (Has(obj, COL_NETWORK_NODE))
        obj->sHeightDrawOffset = 0;

    do_model_updateLayers(obj);
    do_obj_groupStep(obj, ms);
    _cyclicCounter& life = obj->timers[kTimerLifetime];
    // The tick goes on after the kill, which is why the client aim and the main simulation block
    // below test bDead.
    if (life.isRunning() && life.advance(ms) != 0) {
        Call(tick.DestroyYourself, obj);
        do_obj_kill(obj, false);
    }

    if (client) {
        if (!obj->bDead)
            Call(s_hooks.UpdateClientBuildingAim, obj);
        if (Has(obj, COL_DEAD_STATE))
            Call(s_hooks.do_obj_deathTimerTick, obj);
        do_event_callHandler(obj, EVENT_CLIENT_BUILDING_TICK);
    }

    // Clients do not reach the state switch below, so they leave states 1 and 40 here, and only
    // state 1 starts the insert sequence. State 110 is handled on clients and the others alike.
    if (obj->sState == 1 && client) {
        Call(s_hooks.StartInsertSequence, obj);
        obj->sState = 2;
    } else if (obj->sState == 40 && client) {
        obj->sState = 2;
    } else if (obj->sState == 110) {
        do_ctrl_runDestroy(obj, model ? model->model : nullptr, model ? model->tileSet : int16_t(-1));
    }
    if (client)
        return;
    const bool host = ObjIsHost();
    // The host synchronises twice: kind 1 before the simulation steps and kind 2 after them, with
    // the mask the object itself answers.
    if (host)
        do_obj_syncState(1, 0, obj);

    do_timer_update(obj, ms);
    do_obj_healPulse(obj, ms);
    if (!obj->bDead) {
        if (Has(obj, COL_HAS_WEAPON))
            Call(s_hooks.SearchTarget, obj);
        if (obj->lAttrs3 & ATTR3_AIM_DIRECTION)
            Call(tick.CalcAimDirection, obj);
        else
            Call(tick.AdvanceObjectFrame, obj);
        Call(tick.do_obj_regenerate, obj);
        Call(tick.do_unit_processCommon, obj);
        if (Has(obj, COL_DEAD_STATE))
            Call(s_hooks.do_obj_updateDeathState, obj);
        if (Has(obj, COL_AIMS_DEPLOYED))
            Call(s_hooks.do_obj_checkNetwork, obj);

        do_obj_tickEvent(obj);

        // Buildings fire regardless of the hold-fire bit units have.
        if (Has(obj, COL_HAS_WEAPON) && !(obj->lAttrs3 & (ATTR3_FROZEN | ATTR3_INACTIVE)) && tick.do_unit_weaponStep &&
            tick.do_unit_weaponStep(obj))
            Call(tick.do_weapon_fire, obj);
        UpdateObjectGpe(obj, ms);

        switch (obj->sState) {
        case 1:
        case 40:
            Call(s_hooks.ProcessBuildingInit, obj, model ? model->model : nullptr);
            obj->sActionMode = 4;
            break;
        case 2:
            do_bldg_actionModes(obj, ms);
            break;
        case 41:
            if (Has(obj, COL_DEAD_STATE)) {
                // The death accumulator keeps the ms toward the next second.
                obj->lStateTime += ms;
                // A long frame can owe several seconds: 2500 ms give two calls and leave 500.
                while (obj->lStateTime >= 1000) {
                    obj->lStateTime -= 1000;
                    do_obj_addBuildStatus(1000, obj);
                }
            }
            Call(s_hooks.ProcessBuildingDeath, obj, model ? model->model : nullptr);
            // The state is read again because the hook before it may have ended state 41.
            if (obj->sState == 41)
                Call(s_hooks.AdvanceConstruction, obj, model ? model->model : nullptr);
            break;
        default:
            break;
        }
    }

    if (host) {
        const int32_t mask = do_obj_callRequest(obj, nullptr, REQUEST_SYNC_COUNTERS, 0).asInt();
        do_obj_syncState(2, mask, obj);
    }
}

// In stage 1 the time since placing picks the factor: with a window of 10000 and a building placed
// at tick 5000, value 1 holds up to and including tick 15000 and value 2 after it. Other stages
// take value 3.
float do_obj_deconstructFactor(const _OBJECT* obj)
{
    if (obj->sBuildStage != 1)
        return g_ItemDb.getFloat(ITEMDB_SETTINGS_ROW, COL_DECONSTRUCT_REFUND, 3);
    const int32_t window = g_ItemDb.getInt(ITEMDB_SETTINGS_ROW, COL_DECONSTRUCT_REFUND, 0);
    const bool early = static_cast<int64_t>(g_lGameTick) - obj->lPlacedTime <= window;
    return g_ItemDb.getFloat(ITEMDB_SETTINGS_ROW, COL_DECONSTRUCT_REFUND, early ? 1 : 2);
}

void do_obj_deconstruct(_OBJECT* obj)
{
    if (!obj)
        return;
    // A client changes nothing itself: it sends the host's number for the object together with the
    // uid and leaves the rest to the host.
    if (ObjIsClient()) {
        net_postImm(NetMsg<NETMSG_DECONSTRUCTBUILDING>{
            .objNr = obj->sHostObjNr,
            .uid = static_cast<int32_t>(obj->uid)});
        return;
    }
    // A building that is already dead, marked for deletion or running out its lifetime pays no
    // refund.
    if (obj->bDead || obj->bDeleteMark || obj->timers[kTimerLifetime].isRunning())
        return;
    CPrice refund = GetTypeCost(obj->sGroup).multiply(do_obj_deconstructFactor(obj));
    if (auto& add = GetObjectHooks().resnet.addResources)
        add(obj->sParty, refund);
    do_obj_addEnergy(-kDeconstructEnergy, obj);
    do_obj_checkDestroyed(obj);
}

// With a grid step of 64 the search starts at offset -128, -128 and reaches the building's own
// cell thirteenth. dx and dy are written only on success, so a caller keeps its values when false
// is returned.
bool do_group_placeAround(const _OBJECT* obj, int32_t gridSize, int32_t& dx, int32_t& dy)
{
    for (int32_t row = -2; row <= 2; ++row)
        for (int32_t column = -2; column <= 2; ++column) {
            const int32_t ox = column * gridSize, oy = row * gridSize;
            const int32_t x = static_cast<int32_t>(obj->fX) + ox, y = static_cast<int32_t>(obj->fY) + oy;
            if (!s_hooks.isCellTakenByOtherGroup || !s_hooks.isCellTakenByOtherGroup(obj, x, y)) {
                dx = ox;
                dy = oy;
                return true;
            }
        }
    return false;
}

void InstallBuildingProcess()
{
    InstallBuildingModels();
}

// The counter doubles as the memory of the last state: it is started while the building is known
// to be in state 41, so comparing the two finds the change and fires one event for it.
void do_obj_updateDeathState(_OBJECT* obj)
{
    if (!obj)
        return;
    _cyclicCounter& effects = obj->timers[kTimerDeathEffect];
    const bool dead = obj->sState == 41;
    if (dead && !effects.isStarted()) {
        effects.init(kDeathEffectMs, true);
        do_event_fire(obj, EVENT_DEAD_STATE_ENTERED, false);
    } else if (!dead && effects.isStarted()) {
        effects.reset();
        do_event_fire(obj, EVENT_DEAD_STATE_LEFT, false);
    }
    do_obj_deathTimerTick(obj);
}

void do_obj_deathTimerTick(_OBJECT* obj)
{
    if (!obj)
        return;
    _cyclicCounter& effects = obj->timers[kTimerDeathEffect];
    if (!effects.isStarted())
        return;
    // One round per ended period: a frame of 1200 ms on a fresh counter makes two rounds, hence
    // four picks.
    for (int16_t wraps = effects.advance(g_lFrameTicks); wraps > 0; --wraps) {
        gRecordEffects = 0;
        // Every machine makes the death effects' two picks, so the game sequence stays in step.
        ProjectRand();
        ProjectRand();
    }
}

} // namespace km

// The default building process: the building's tiles, its insert and destroy sequences and the
// action modes through which factories produce, labs research and deploying buildings open and
// close; deconstruction by the owner and the free spot search around a building.
#pragma once
#include "objects/record/Object.h"
#include "services/NetMsgIds.h"

#include <cstdint>
#include <functional>

namespace km {

class CTileGroup;


// Type columns of the building process.
constexpr int16_t COL_RESEARCH_TIME = 4; // of the upgrade row, seconds
constexpr int16_t COL_PRODUCER = 104;
constexpr int16_t COL_DEAD_STATE = 352;
constexpr int16_t COL_AIMS_DEPLOYED = 353;
constexpr int16_t COL_WEAPON_DEPLOY_KIND = 338; // of the weapon row
constexpr int16_t COL_DECONSTRUCT_REFUND = 570; // of the settings row: ms, early, unfinished, finished
// Events of the process.
constexpr int32_t EVENT_CLIENT_BUILDING_TICK = 349;
constexpr int32_t EVENT_UNLOADED = 320;
constexpr int32_t EVENT_COLLECTION_READY = 321;
constexpr int32_t EVENT_RESEARCH_DONE = 389;
constexpr int32_t EVENT_DEAD_STATE_ENTERED = 320;
constexpr int32_t EVENT_DEAD_STATE_LEFT = 321;
// The counter of a building's death effects runs exactly while the building is in its dead state,
// so the record's timers keep both through a saved game; it wraps every 500 ms.
constexpr int kTimerDeathEffect = 7;
constexpr int32_t kDeathEffectMs = 500;
// lCmdFlags bits of the action modes.
constexpr int32_t CMDFLAG_CARRIES = 1 << 1;
constexpr int32_t CMDFLAG_DEPLOY_REQUEST = 1 << 13;
constexpr int32_t CMDFLAG_OPEN_REQUEST = 1 << 18;
constexpr int32_t CMDFLAG_PRODUCES = 1 << 29;
constexpr int32_t ATTR4_DEPLOYED = 1 << 19;
constexpr int32_t kDeconstructEnergy = 200000;

// What the process needs of the object types and of the later object steps; an empty entry leaves
// its step out (no target search, no production job, nothing to unload).
// Filled by InstallBuildings (units/BuildingBinding.cpp), InstallBuildingConstruction
// (units/BuildingConstruction.cpp).
struct BuildingHooks
{
    std::function<void(_OBJECT* obj)> StartInsertSequence;
    std::function<void(_OBJECT* obj, CTileGroup* model)> ProcessBuildingInit;
    std::function<void(_OBJECT* obj, CTileGroup* model)> ProcessBuildingDeath;
    // State 41: the builders' progress and the stages of the construction.
    std::function<void(_OBJECT* obj, CTileGroup* model)> AdvanceConstruction;
    std::function<void(_OBJECT* obj)> UpdateClientBuildingAim;
    std::function<void(_OBJECT* obj)> SearchTarget;
    std::function<bool(_OBJECT* obj)> TakeProductionJob;
    std::function<void(_OBJECT* obj)> do_obj_deathTimerTick;
    std::function<void(_OBJECT* obj)> do_obj_updateDeathState;
    std::function<void(_OBJECT* obj)> do_obj_checkNetwork;
    std::function<bool(_OBJECT* obj)> do_obj_isFactoryBusy;
    std::function<bool(_OBJECT* obj)> do_obj_checkLinkedObject;
    // Whether the cell of a point lies inside another command group's extent (the free spot
    // search); empty: every cell is free.
    std::function<bool(const _OBJECT* obj, int32_t x, int32_t y)> isCellTakenByOtherGroup;
};
BuildingHooks& GetBuildingHooks();

// Classes 1, 4 and 5.
void do_bldg_processDefault(_OBJECT* obj);
// The action mode step of a building in state 2.
void do_bldg_actionModes(_OBJECT* obj, int32_t ms);
// Mode 1014: the research of the upgrade row in sTypeParam.
void do_bldg_research(_OBJECT* obj, int32_t ms);
// The refund factor (settings row column 570) of deconstructing the building now.
float do_obj_deconstructFactor(const _OBJECT* obj);
void do_obj_deconstruct(_OBJECT* obj);
// The first of the 5 x 5 offsets (grid steps, rows then columns) whose cell no other command group
// covers; false when every one is taken.
bool do_group_placeAround(const _OBJECT* obj, int32_t gridSize, int32_t& dx, int32_t& dy);

// Fills the class defaults' building process and the removal's seams.
void InstallBuildingProcess();

// Events 320 on entering the dead state (41) and 321 on leaving it, once each; then the death
// effects' tick.
void do_obj_updateDeathState(_OBJECT* obj);
void do_obj_deathTimerTick(_OBJECT* obj);

} // namespace km

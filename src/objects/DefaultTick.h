// The default per-tick routines of units and ticking objects and the shared steps the type
// handlers call: movement or drift, shown energy, emitters, lifetime, reload, a client's mirror
// steps, and on the simulating side timers, heal pulse, AI, avoidance, commands, tick event,
// firing, state steps and the state comparison.
#pragma once
#include "objects/record/MovCmdQueue.h"
#include "objects/record/Object.h"
#include "objects/WeaponFire.h" // COL_WEAPON_KIND

#include <cstdint>
#include <functional>

namespace km {

class CObjectList;

// Columns and rows of the tick.
constexpr int16_t COL_SHOWN_ENERGY_RATE = 36; // value 1
constexpr int16_t COL_DRIFT = 91;             // value 1 friction, value 3 removal
constexpr int16_t COL_SYNC_KIND3 = 103;
constexpr int16_t COL_HAS_WEAPON = 108;
constexpr int16_t COL_IDLE_FACING_90 = 363;
constexpr int16_t COL_IDLE_FACING_180 = 424;
constexpr int16_t COL_CARRIED_HEIGHT = 21; // value 2, of the holder
constexpr int16_t COL_FLIGHT_HEIGHT = 30;
constexpr int16_t COL_GROUNDED_AT_REST = 245;
constexpr int16_t COL_FLIGHT_HEIGHT_MODE1 = 425;
constexpr int16_t ROW_DEATH_EFFECT = 913;
constexpr int16_t COL_DEATH_EFFECT = 343;
constexpr int16_t ROW_HEAL_EFFECT = 352;
constexpr int16_t COL_HEAL_EFFECT = 341;
constexpr int32_t EVENT_HOST_TICK = 350;
constexpr int32_t REQUEST_SYNC_COUNTERS = 9;
constexpr int32_t kEmitterBorder = 128;
constexpr int32_t kGroupStepMs = 1000;
constexpr int32_t kHealPeriodMs = 1000;

// Bits the tick reads.
constexpr int32_t ATTR3_NO_RELOAD = 1 << 5;
constexpr int32_t ATTR3_HOLD_FIRE = 1 << 8;
constexpr int32_t ATTR3_WAIT_REQUEST_0 = 1 << 11;
constexpr int32_t ATTR3_WAIT_REQUEST_1 = 1 << 12;
constexpr int32_t ATTR3_AIM_DIRECTION = 1 << 27;
constexpr int32_t ATTR4_NO_TICK_EVENT = 1 << 23;
constexpr int32_t ATTR4_NO_TICK_EVENT_B = 1 << 24;
constexpr int32_t CMDGROUP_MICRO_AI_DUE = 1 << 7;
constexpr uint32_t PARTY_FLAG_EVENT_312 = 1u << 29;

// Steps of other Parts the routines reach through a seam. An empty entry means that subsystem is
// not built: the step is left out (no emitters run, no AI decides, nothing fires).
// Filled by InstallEmitters (objects/Emitters.cpp), InstallGroupRoutines
// (objects/GroupQueries.cpp), InstallGroupOperations (objects/GroupOperations.cpp),
// InstallDrawModeEffects (objects/DrawModeEffects.cpp), InstallEffects (objects/Effects.cpp),
// InstallAnimStates (objects/AnimStates.cpp), InstallFireControl (units/CombatBinding.cpp),
// InstallCombat (units/CombatBinding.cpp), InstallDefaultTick (units/DefaultTickBinding.cpp),
// InstallAltModeSwitch (units/AltModeSwitch.cpp), InstallMoveOrders (control/MoveOrders.cpp).
struct DefaultTickHooks
{
    // Unit control's shared steps.
    std::function<void(_OBJECT* obj, CMovCmdQueue& queue)> QueueMovementSteps;
    std::function<void(_OBJECT* obj)> SmoothClientPosition;
    std::function<void(_OBJECT* obj)> AdvanceObjectFrame;
    std::function<void(_OBJECT* obj)> UpdateObjectHeight;
    std::function<void(_OBJECT* obj)> EnterNextObjectState;
    std::function<void(_OBJECT* obj)> ProcessIdleState;
    std::function<void(_OBJECT* obj)> ProcessDeadState;
    std::function<void(_OBJECT* obj)> DestroyYourself;
    // The AI: a pending wait (kind 0 or 1), the state step with the frame time, the AI mode.
    std::function<void(_OBJECT* obj, int32_t kind)> AI_startWaiting;
    std::function<void(_OBJECT* obj, int32_t ms)> AI_process;
    // Status effects, emitters, anim states and the draw-mode effect.
    std::function<void(_OBJECT* obj, int32_t ms)> do_status_advance;
    std::function<void(_OBJECT* obj)> do_emit_process;
    std::function<void(_OBJECT* obj)> do_pem_process;
    std::function<void(_OBJECT* obj)> do_animstate_advance;
    std::function<void(_OBJECT* obj)> do_dme_advance;
    // Aiming, firing, commands, regeneration, the common unit step, accelerated motion.
    std::function<void(_OBJECT* obj, _OBJECT* target)> CalcAimPoint;
    std::function<void(_OBJECT* obj)> CalcAimDirection;
    std::function<bool(_OBJECT* obj)> do_unit_weaponStep;
    std::function<void(_OBJECT* obj)> do_weapon_fire;
    std::function<int16_t(_OBJECT* obj)> do_cmd_getCurrentCode;
    std::function<void(_OBJECT* obj)> do_obj_regenerate;
    std::function<void(_OBJECT* obj)> do_unit_processCommon;
    std::function<void(_OBJECT* obj)> do_obj_moveAccelerated;
    std::function<void(_OBJECT* obj, int32_t amount)> do_obj_addEnergy;
    // The group step's reaction to an attack.
    std::function<bool(_OBJECT* obj)> do_group_isUnderAttack;
    std::function<bool(_OBJECT* obj)> do_group_isMoving;
    std::function<bool(_OBJECT* obj, float& x, float& y)> do_group_getCenter;
    std::function<bool(_OBJECT* obj, _OBJECT* attacker)> do_stat_compareBattle;
    std::function<float(_OBJECT* obj)> do_weapon_getMidRange;
    std::function<void(_OBJECT* obj, float x, float y, int32_t options, int32_t param)> addNewDestinationEx;
    std::function<void(_OBJECT* obj)> do_squad_stop;
    // The simulating side's weapon step counts the reload itself (it sets the loaded mark); the
    // default step then counts it only on a client, for the reload bar.
    bool weaponStepReloads = false;
};
DefaultTickHooks& GetDefaultTickHooks();
// On while a dying object's damage record is being set up.
extern bool gDeathRecording;
void ResetDefaultTickHooks();

// Class 3 and kinds 8-10: the common step on every machine, then the simulating side's unit step.
void do_obj_processDefault(_OBJECT* obj);
void do_unit_processDefault(_OBJECT* obj);
// Class 6.
void do_obj_processTicking(_OBJECT* obj);

// The shared steps.
void do_obj_updateShownEnergy(_OBJECT* obj, int32_t ms);
void do_obj_drift(_OBJECT* obj, int32_t ms);
void do_obj_groupStep(_OBJECT* obj, int32_t ms);
void do_obj_healPulse(_OBJECT* obj, int32_t ms);
void do_obj_idleFacing(_OBJECT* obj);
void do_obj_updateFlightHeight(_OBJECT* obj);
void do_obj_processAI(_OBJECT* obj, int32_t ms);
// The host's tick event: the handler with 350, then the lines of column 350.
void do_obj_tickEvent(_OBJECT* obj);
// Where a living object stands once the time it gathered since its last process step has run: an
// object processed in slices lags behind the clock by that time. Its motion and its due client
// commands run on a copy; the object itself does not change.
void GetCaughtUpPosition(const _OBJECT* obj, float& x, float& y);
// The object's motion once `ms` of its time since its last process step has run, on a copy.
ObjMotion GetCaughtUpMotion(const _OBJECT* obj, int32_t ms);

} // namespace km

// The default per-tick routines of units and ticking objects and the shared steps the type
// handlers call: movement or drift, shown energy, emitters, lifetime, reload, a client's mirror
// steps, and on the simulating side timers, heal pulse, AI, avoidance, commands, tick event,
// firing, state steps and the state comparison.
#pragma once
#include "objects/record/MovCmdQueue.h"
#include "objects/record/Object.h"
#include "objects/ops/DefaultTickHooks.h"
#include "objects/combat/WeaponFire.h" // COL_WEAPON_KIND

#include <cstdint>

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

// On while a dying object's damage record is being set up.
extern bool gDeathRecording;

// Class 3 and kinds 8-10: the common step on every machine, then the simulating side's unit step.
void do_obj_processDefault(_OBJECT* obj);
void do_unit_processDefault(_OBJECT* obj);
// Class 6.
void do_obj_processTicking(_OBJECT* obj);
// The common per-tick step of units and buildings (the tick's do_unit_processCommon): the active
// flag, the formation step, a weapon carrier's releases, each 1000 ms a producer's exit point and a
// formation's speed balance, and the weapon warm-up.
void do_unit_processCommon(_OBJECT* obj);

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

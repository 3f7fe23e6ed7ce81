// Object emitters (timed and trail casts of an effect column) and particle emitters (particle
// objects thrown in angle steps and shapes): slot tables, start and stop, strobe and the per-tick
// emission.
#pragma once
#include "objects/record/Object.h"
#include "services/NetMsgIds.h"

#include <cstdint>
#include <functional>

namespace km {

constexpr int32_t kEmitterSlots = 12;
constexpr int32_t kPemSlots = 5;
// Trail points cast per slot and frame at most.
constexpr int32_t kMaxTrailPoints = 512;

// The emitter rate factor (debug console): multiplies the time of timed emitters and the
// particle counts, divides the trail spacing. 0 or less emits no trail points and no particles.
extern float gEmitterRateFactor;

// Emitter slot 1-12 to its column (0 outside) and back (-1: not an emitter column).
int16_t GetEmitterColumn(int32_t slot);
int32_t GetEmitterSlot(int16_t column);
// Particle slot 1-5 to its columns A-D (which 0-3; 0 outside) and column A back to the slot (-1).
int16_t GetPemColumn(int32_t slot, int32_t which);
int32_t GetPemSlot(int16_t column);

// One particle for the fragment spawner.
struct FragmentSpawn
{
    int16_t row = 0;
    float x = 0.0f;
    float y = 0.0f; // doubled, as the emission points
    float z = 0.0f;
    float angle = 0.0f;    // degrees
    float vertical = 0.0f; // vertical direction component
    float tilt = 0.0f;     // degrees
    float speed = 0.0f;
    float value3 = 0.0f;
    float value4 = 0.0f;
    int32_t value7 = 0;
    bool shape3 = false; // velocity = speed x dir
    float dir[3] = {};
};
// What the emitters need of the object behaviours: the particle object itself.
// Filled by InstallFragments (objects/effects/Fragments.cpp).
struct EmitterHooks
{
    std::function<_OBJECT*(const FragmentSpawn& spawn)> do_fragment_spawn;
};
EmitterHooks& GetEmitterHooks();

// Start (run value: -1 without end, > 0 ms to run), stop and test by column; the host records
// 980-983. Starting a running slot replaces its run value only.
void do_emit_start(int16_t column, _OBJECT* obj, int32_t value);
void do_emit_stop(_OBJECT* obj, int16_t column);
bool do_emit_isRunning(int16_t column, const _OBJECT* obj);
void do_pem_start(int16_t column, _OBJECT* obj, int32_t value);
void do_pem_stop(_OBJECT* obj, int16_t column);
bool do_pem_isRunning(int16_t column, const _OBJECT* obj);
// Casts the emitter column's effects count x rate factor times at once.
void do_emit_strobe(int16_t column, int32_t count, _OBJECT* obj);

// The per-tick steps.
void do_emit_process(_OBJECT* obj, int32_t ms);
void do_pem_process(_OBJECT* obj, int32_t ms);
// One particle emission of the slot at the base position with extra offsets.
void do_pem_spawn(_OBJECT* obj, int32_t slot, float directionAngle, float extraX, float extraY, float extraZ);

// Whether the object emits for the local player (a foe hidden to it does not).
bool EmitsForLocalPlayer(const _OBJECT* obj);

// Fills the object model's seams for the emitters (event lines, the default tick, the debug
// console's rate factor).
void InstallEmitters();

} // namespace km

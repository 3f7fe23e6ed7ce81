// Energy and damage: the energy setter with its quarter-mark events, hits and their filters,
// destruction with remains, blast pushes, directions, party changes and the aim-position lock.
#pragma once
#include "objects/record/Object.h"

#include <cstdint>
#include <functional>
#include <string>

namespace km {

// Events of energy and damage.
constexpr int32_t EVENT_ENERGY_BELOW_75 = 400;
constexpr int32_t EVENT_ENERGY_ABOVE_50 = 401;
constexpr int32_t EVENT_ENERGY_ABOVE_75 = 402;
constexpr int32_t EVENT_ENERGY_BELOW_25 = 403;
constexpr int32_t EVENT_ENERGY_BELOW_50 = 404;
constexpr int32_t EVENT_ENERGY_ABOVE_25 = 405;
constexpr int32_t EVENT_HIT = 339;
constexpr int32_t EVENT_HIT_ABSORBED = 494;
constexpr int32_t EVENT_DESTROYED = 557;
constexpr int32_t EVENT_AIM_LOCKED = 381;
constexpr int32_t EVENT_AIM_UNLOCKED = 382;
// Type columns.
constexpr int16_t COL_BLAST = 91;         // [0] push strength, [1] mass, [2] turn away from the push
constexpr int16_t COL_REMAINS_TIME = 558; // ms a destroyed object stays
// Request codes of the type's request routine.
constexpr int32_t REQUEST_HIT_KIND1 = 61;
constexpr int32_t REQUEST_HIT_KIND2 = 62;
// lCmdFlags bits.
constexpr int32_t CMDFLAG_TAKES_DAMAGE = 1 << 19;
constexpr int32_t CMDFLAG_SHIELDED_BY_LINKS = 1 << 3;
// lAttrs3 bits.
constexpr int32_t ATTR3_HALF_DAMAGE = 1 << 15;

// What the damage routines hand to areas built elsewhere. An empty entry leaves that part out.
// Filled by InstallCombatGroupQueries (units/CombatBinding.cpp).
struct DamageHooks
{
    // A rising text over a map point that the effect owns (the local machine only).
    std::function<void(int32_t x, int32_t y, const std::string& text)> addRisingText;
    // A building's complex runs its party-change control node ("c_changeCC").
    std::function<void(_OBJECT* obj)> runChangeControlNode;
    // The party registries and grids: the object leaves them before, and rejoins after, a
    // party change.
    std::function<void(_OBJECT* obj)> leavePartyRegistries;
    std::function<void(_OBJECT* obj)> joinPartyRegistries;
};
DamageHooks& GetDamageHooks();
void ResetDamageHooks();

// The maximum energy: a class-1 object keeps its own, every other takes its type's.
int32_t do_obj_getMaxEnergy(const _OBJECT* obj);
// Fires the quarter-mark events that the change from old energy by amount crosses; a maximum of
// 0 fires none.
void do_obj_fireEnergyEvents(int32_t oldEnergy, int32_t amount, _OBJECT* obj);
// Adds the amount (32-bit arithmetic) clamped to 0 ... maximum; the host records a change.
void do_obj_addEnergy(int32_t amount, _OBJECT* obj);
// The same with a float amount, truncated toward zero (NaN adds nothing, beyond 32 bits clamps).
void do_obj_addEnergyF(float amount, _OBJECT* obj);
// Applies a hit's damage (per-second rate for the damage log) from the attacker.
void do_dmg_apply(int32_t damage, _OBJECT* attacker, _OBJECT* obj, float rate);
// A hit of a kind (1 and 2 may be absorbed); true when it destroyed the object. accepted (when
// given) tells whether the hit reached the object's energy (not ignored, refused or absorbed).
// value goes to the absorbing request as it is: a shot's hit hands its flight line's address.
bool do_obj_hit(int32_t damage, intptr_t value, _OBJECT* attacker, _OBJECT* obj, int32_t hitKind, float rate,
                bool* accepted = nullptr);
// Starts destruction once the energy is 0: event 557, then remains or the kill. True when started.
bool do_obj_checkDestroyed(_OBJECT* obj);
void do_obj_setRemainsTimer(_OBJECT* obj, int32_t ms);
// Counts the remains time; the object is killed when it has run out.
void do_obj_advanceRemains(_OBJECT* obj, int32_t ms);
// Pushes an object whose type has a blast column along the direction.
void do_obj_applyBlast(_OBJECT* obj, float dx, float dy, float strength);
void do_obj_setAllDirections(int16_t direction, _OBJECT* obj);
void do_obj_faceObject(_OBJECT* obj, const _OBJECT* other);
// Moves the object to a party (also the creation party with the flag); nothing when unchanged.
void do_obj_setParty(int16_t party, _OBJECT* obj, bool alsoCreationParty);
void do_obj_unlockAimPosition(_OBJECT* obj);
void do_obj_updateAimLock(_OBJECT* obj);
// Whether hits can take the object's energy now.
bool do_obj_testHoldState(const _OBJECT* obj);
// Adds damage to the party's statistic (saturating); parties outside 0-8 count nothing.
void do_party_addStatDamage(int16_t party, int32_t damage);

} // namespace km

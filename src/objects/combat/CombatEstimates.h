// Combat estimates: probes that sum the damage of the foes that meet them, the danger they rate for
// a unit type, the value of a unit moving to a probe against a list of targets, and a short battle
// simulation that compares two squads.
#pragma once
#include "objects/record/Object.h"

#include <cstdint>
#include <span>

namespace km {

// The sums of afProbeDamage: class (ground 0, air 9) + family (plain 0, column 470 3, column
// 474 6) + slot, then the plasma and toxic figures.
constexpr int32_t kProbeAir = 9;
constexpr int32_t kProbeFamily470 = 3;
constexpr int32_t kProbeFamily474 = 6;
constexpr int32_t kProbePlasma = 18;
constexpr int32_t kProbeToxic = 19;
// Simulated steps of 5000 ms before a comparison that is not decided gives its answer.
constexpr int32_t kCompareBattleSteps = 720;

struct TargetEvaluation
{
    int32_t value = 0;
    int32_t bestGroup = 0;
    int32_t bestGoid = -1;
};

// A probe of the row for the party at a map point (null outside the map or when the store is full).
_OBJECT* do_obj_createProbe(int32_t x, int32_t y, int16_t row, int16_t party, int16_t mode);
void do_stat_addWeaponDamage(int16_t weaponRow, float* triple, float factor);
// Counts the attacker's weapon at the probe once.
void do_stat_addTargetDamage(_OBJECT* probe, _OBJECT* attacker);
// Damage per second the counted attackers deal to a unit of the group at the probe.
float do_stat_rateGroup(const _OBJECT* probe, int16_t groupRow, bool flying);
TargetEvaluation do_stat_evaluateTargets(_OBJECT* unit, int32_t mode, _OBJECT* probe,
                                         std::span<_OBJECT* const> targets, float speed, float involatility,
                                         float pushDx, float pushDy, bool debug);
// True when a is expected to fare at least as well as b.
bool do_stat_compareBattle(_OBJECT* a, _OBJECT* b);
// Where the object's group stands for the estimates: its centre once it has settled for 12 s,
// else its last destination.
void do_stat_getReferencePosition(const _OBJECT* obj, float& x, float& y);

} // namespace km

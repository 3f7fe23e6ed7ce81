// Formations of command groups: members numbered for slot spreading and phased for avoidance,
// the placement of a group into formation slots, moves to a slot, the periodic group step and the
// squad speed balancing.
#pragma once
#include <cstdint>

namespace km {

struct _OBJECT;

// Group record bits of the formation step.
constexpr uint32_t CMDGROUP_SETTLED = 1u << 1;
constexpr uint32_t CMDGROUP_WAIT_SETTLE = 1u << 2;
constexpr uint32_t CMDGROUP_NO_REPLACE = 1u << 28;
constexpr uint32_t CMDGROUP_PLACED = 1u << 29;
constexpr uint32_t CMDGROUP_REPLACE_WANTED = 1u << 30;
constexpr uint32_t CMDGROUP_REPLACE_NOW = 1u << 31;
// Events of a member that leaves or reaches the front slots.
constexpr int32_t EVENT_LEFT_FRONT = 455;
constexpr int32_t EVENT_REACHED_FRONT = 456;
constexpr int32_t kSettleTestMs = 10000;
// The squad speed balancing: status kind 8 for 3000 ms.
constexpr int32_t kGpeSpeed = 8;
constexpr int32_t kSpeedBalanceMs = 3000;

// A member's point relative to its group for the slot sorts: x, doubled y, and whether its type
// commands the group.
struct FormationPoint
{
    float x = 0.0f;
    float y = 0.0f;
    bool commander = false;
    _OBJECT* obj = nullptr;
};
// Commanders last; then nearer the origin first (row), ascending y x 16 + x (line), ascending x
// (column). Negative, 0 or positive as qsort orders.
int do_formation_cmpRow(const FormationPoint* a, const FormationPoint* b);
int do_formation_cmpLine(const FormationPoint* a, const FormationPoint* b);
int do_formation_cmpCol(const FormationPoint* a, const FormationPoint* b);

// Spreading numbers 0-19: the list sorted by sRandom, then back into member order.
void do_group_assignSlots(_OBJECT* obj);
// Member i of n gets the avoidance phase i x 500 / n ms.
void do_group_assignTimeOffsets(_OBJECT* obj);
// Every member takes a slot of the group's formation around its last position.
void do_group_placeInFormation(_OBJECT* obj, bool usePathEnds);
// Sends the member to its slot at the group's last position.
void do_group_moveToSlot(_OBJECT* member);
// The per-tick group step: re-placement on request and the 10-second settle test.
void do_group_formationStep(_OBJECT* obj);
// Members that lag behind the squad's object speed up, those ahead slow down, for 3000 ms.
void do_group_balanceSpeed(_OBJECT* obj);

// Fills the seams of the tick and the command executor with the formation routines.
void InstallFormationRoutines();

} // namespace km

// Formations of command groups: members numbered for slot spreading and phased for avoidance,
// the placement of a group into formation slots, moves to a slot, the periodic group step and the
// common per-tick step of units and buildings.
#pragma once
#include <cstdint>

namespace km {

struct _OBJECT;

// Spreading numbers 0-19: the list sorted by sRandom, then back into member order.
void do_group_assignSlots(_OBJECT* obj);
// Member i of n gets the avoidance phase i x 500 / n ms.
void do_group_assignTimeOffsets(_OBJECT* obj);

} // namespace km

// The default process of shots: waiting for launch, flight by kind, hits along the motion line by
// hit mode, the shield impact at the end of a straight flight, and the shot's per-tick steps.
#pragma once
#include "objects/record/Object.h"

#include <cstdint>

namespace km {

constexpr int16_t STATE_SHOT_WAITING_LAUNCH = 22;
constexpr int16_t COL_HIT_VALUE_FACTOR = 530; // value 1
constexpr int16_t COL_BLOCKER_KIND = 144;
constexpr int32_t REQUEST_SHIELD = 60;
constexpr int32_t EVENT_SHOT_CLIENT_TICK = 349;

// One tick of a shot after its arming delay.
void do_obj_processByState(_OBJECT* shot);
// Whether the object stops shots that hit it.
bool do_obj_blocksShots(_OBJECT* obj, _OBJECT* shot);

} // namespace km

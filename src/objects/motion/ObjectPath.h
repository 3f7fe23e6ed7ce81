// An object's path points, the step to the next point, and the speed setter movement stops with.
#pragma once
#include "objects/record/MovCmdQueue.h"

#include <cstdint>

namespace km {

struct _OBJECT;

// lAttrs3 bits of the speed setter.
constexpr int32_t ATTR3_BRAKING_FOR_ROUTE = 1 << 17;
constexpr int32_t ATTR3_BRAKING_FOR_OTHER = 1 << 18;
constexpr int32_t ATTR3_SPEED_HELD = 1 << 19;
constexpr int32_t ATTR3_SPEED_LOCKED = 1 << 22;

// The object's next path point becomes its waypoint (MotionNextPoint on the object's motion).
bool do_path_nextPoint(_OBJECT* obj, bool jump);
// A path of the one point, then the step to it without jump (a received single destination).
void do_path_setSinglePoint(_OBJECT* obj, int16_t x, int16_t y);

// The point on the way from the object to (x, y), or to the other object, that stops distance
// short of it; the object's own position when it is nearer than that.
void do_obj_pointTowards(const _OBJECT* obj, float x, float y, float distance, float& outX, float& outY);
void do_obj_pointTowardsObject(const _OBJECT* obj, const _OBJECT* other, float distance, float& outX, float& outY);

// Stores the wanted speed when allowed: 0 always, a decrease always, an increase unless held,
// capped while braking; an object starting to move fires event 305 (not during a prediction).
bool do_obj_setSpeed(_OBJECT* obj, float speed);

} // namespace km

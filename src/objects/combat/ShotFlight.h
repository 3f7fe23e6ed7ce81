// Shot flight: a new shot's start (corridor targets, pierce mark, direction, fog fade), falling,
// arcing and straight flight with their hit tests, and fragments that bounce and slide to a stop.
#pragma once
#include "objects/record/Object.h"

#include <cstdint>

namespace km {

// Shot type columns.
constexpr int16_t COL_GRAVITY = 14; // gravity per second, or a straight shot's acceleration
constexpr int16_t COL_HIT_RADIUS = 35;
constexpr int16_t COL_ARC_UP_EVENT_HEIGHT = 370;
constexpr int16_t COL_ARC_DOWN_EVENT_HEIGHT = 371;
constexpr int16_t COL_PIERCE = 471;
constexpr int16_t COL_STRAIGHT_RANGE = 568;
constexpr int16_t COL_SHOT_KIND = 355; // of the launcher
constexpr int16_t COL_FRAGMENT_REST = 510;
// Events of the flight.
constexpr int32_t EVENT_SHOT_STARTED = 299;
constexpr int32_t EVENT_ARC_TOP = 384;
constexpr int32_t EVENT_ARC_UP = 318;
constexpr int32_t EVENT_ARC_DOWN = 319;
constexpr int32_t kArcTopHeight = 2048;
// sState of a flying shot.
constexpr int16_t STATE_SHOT_FLYING = 3;
// lAttrs3 bits 0 and 1 of a shot: no hit test on the target.
constexpr int32_t ATTR3_SHOT_NO_HIT_TEST = 3;

// Initialises a new shot at the start of its flight line.
void do_unit_acquireTargets(_OBJECT* shot);
float do_shot_getSpeedFactor(const _OBJECT* shot);
// The effect of a passing shot's hit on the object at the map point.
void do_shot_hitEffect(_OBJECT* hit, _OBJECT* shot, float x, float y);
// One frame of flight; true when the shot hit or reached the ground.
bool do_shot_flyBallistic(_OBJECT* shot);
bool do_shot_flyArc(_OBJECT* shot);
bool do_shot_flyStraight(_OBJECT* shot);
// One frame of a fragment in velocity or direction form; true when it ended.
bool do_debris_fly(_OBJECT* fragment);
bool do_obj_moveAccelerated(_OBJECT* fragment);
bool do_obj_parentHasAttr102(const _OBJECT* obj);
bool do_obj_testAge(_OBJECT* obj, int32_t now);
// The screen fields follow the 3D flight position.
void SetFlightScreenFields(_OBJECT* obj);

} // namespace km

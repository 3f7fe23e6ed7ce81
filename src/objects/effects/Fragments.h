// Particle fragments: the debris objects that particle emitters throw, made at a 3D point with
// their type's lifetime, gravity, bounce and stop rule.
#pragma once
#include "objects/effects/Emitters.h"
#include "objects/record/Object.h"

#include <cstdint>

namespace km {

// Item data base columns of a fragment type.
constexpr int16_t COL_FRAGMENT_LIFETIME = 505; // ms, random between values 0 and 1
constexpr int16_t COL_FRAGMENT_GRAVITY = 506;
constexpr int16_t COL_FRAGMENT_STOP = 507; // set: deleted at the first ground contact
constexpr int16_t COL_FRAGMENT_BOUNCE = 508;
constexpr int16_t COL_FRAGMENT_SPREAD = 509;   // degrees a bounce may turn the heading
constexpr int16_t COL_FRAGMENT_ANYWHERE = 559; // made even off screen

// A fragment of the row at (x, doubled y, z); null when the row has no column 559 and the point
// (x, y / 2 - z / 1.176) lies outside the view widened by 128, or the store is full. With pitch 0
// the direction is (cos, sin of the heading, zPart) made unit length, else (0, 1, 0) turned up by
// the pitch and then by 360 - heading degrees. In velocity form the direction times the speed is
// its velocity (`sCnt[0]` 1); else it stays a unit direction. Fires event 299 without its handler.
_OBJECT* do_fragment_spawn(float x, float y, float z, int16_t row, float heading, float zPart, float pitch,
                           float speed, float acceleration, float topSpeed, float turnDistance,
                           bool velocity);
// The emitters' particle: velocity form when it has a tilt, or its own direction (shape 3).
_OBJECT* SpawnEmitterFragment(const FragmentSpawn& spawn);
// Gives the emitters their particle (EmitterHooks::do_fragment_spawn).
void InstallFragments();

} // namespace km

// What shots look like: the machine gun's tracer, the test shot's squares, and the missile trail's
// smoke puffs.
#pragma once
#include "objects/record/Object.h"

#include <cstdint>

namespace km {

// The tracer, between 30 and 500 units of flight, fading as it goes.
void DrawMGShot(_OBJECT* shot);
// Two squares at the shot; with the test-shot switch its world point and its target too.
void DrawTestShot(_OBJECT* shot);
// A trail point's smoke puff (the callback of SpawnTrail): an effect animation at the point; the
// host announces it while effect messages are on.
void SpawnTrailPuff(void* data, float x, float y, float dx, float dy, int32_t pass, float fraction);

// Registers the draw routines.
void RegisterShotDrawing();

} // namespace km

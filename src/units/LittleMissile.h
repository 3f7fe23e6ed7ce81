// The little missile, a shot that leaves a smoke trail, and the trail spawner that places points
// at even spacing along a flown segment.
#pragma once
#include "objects/record/Object.h"

#include <cstdint>

namespace km {

// One trail point: callback data, the point, the segment's unit direction, the pass-through value
// and the point's fraction of the walked length.
using TrailCallback = void (*)(void* data, float x, float y, float dx, float dy, int32_t pass,
                               float fraction);

// Calls the callback at every spacing along the segment, the first point at phase modulo spacing
// from its start, over at most 128 units and 255 points. Returns how far the next point lies
// beyond the walked length; 0 when the walk stopped otherwise, on a dedicated server, for a
// segment of length 0 and for a spacing that is not positive.
float SpawnTrail(float x0, float y0, float x1, float y1, float phase, float spacing, int32_t pass,
                 TrailCallback callback, void* data);

// Launches (state 22) and flies the missile, puffing every 10 units along each step.
void ProcessLittleMissile(_OBJECT* missile);
// The missile's image of its direction, lifted by its height.
void DrawLittleMissile(_OBJECT* missile);

// Registers both routines.
void RegisterLittleMissile();

} // namespace km

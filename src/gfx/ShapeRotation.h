// Whole-degree rotations of shape points and vertices with the program's angle tables.
#pragma once
#include <cstdint>

namespace km {

// Turns point[0..1] by a signed whole-degree angle (normalised to 0..359) about the centre (or the
// origin when it is null); 0 leaves the point as it is.
void RotatePointByDegrees(int32_t angle, const float* centre, float* point);
// The same with a table index 0..359 taken as it is, on the x and y of a vertex; an index outside
// that range leaves the vertex unchanged.
void RotateVertexByDegrees(int32_t index, float* vertex, const float* centre);

} // namespace km

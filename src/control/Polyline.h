// Measures of a route polyline: its length and the point at a distance along it.
#pragma once
#include "kmgen_lib/geometry.h"

#include <vector>

namespace km {

// The sum of the segment lengths; 0 for a single point. An empty polyline raises the range error
// "vector" and answers 0.
float GetPolylineLength(const std::vector<_vec2>& points);
// The point at path distance d from the first point, stored into out and returned: the first
// point for d <= 0, the last beyond the end. An empty polyline raises "vector" and leaves out.
_vec2& GetPolylinePointAtDistance(const std::vector<_vec2>& points, _vec2& out, float d);

} // namespace km

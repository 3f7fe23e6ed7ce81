// Length of a route polyline and the point at a distance along it.
#include "control/Polyline.h"

#include "kmgen_lib/_exception.h"

namespace km {
namespace {

// Walks the segments of a polyline in order and adds up their lengths, either to the end or until
// the wanted distance falls inside a segment. Both functions report an empty polyline through
// RaiseEmpty before reading a point.
void RaiseEmpty()
{
    _exception::raise(_string("vector"));
}

} // namespace

float GetPolylineLength(const std::vector<_vec2>& points)
{
    if (points.empty()) {
        RaiseEmpty();
        return 0.0f;
    }
    float length = 0.0f;
    for (size_t i = 1; i < points.size(); ++i)
        length += (points[i] - points[i - 1]).length();
    return length;
}

_vec2& GetPolylinePointAtDistance(const std::vector<_vec2>& points, _vec2& out, float d)
{
    if (points.empty()) {
        RaiseEmpty();
        return out;
    }
    if (d <= 0.0f) {
        out = points.front();
        return out;
    }
    float walked = 0.0f;
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        _vec2 direction = points[i + 1] - points[i];
        const float length = direction.length();
        // For (0,0), (10,0), (10,10) and d = 14, the second segment spans 10 to 20, giving (10,4).
        if (walked <= d && d <= walked + length) {
            direction.normalize();
            out = points[i] + direction * _vec2(d - walked, d - walked);
            return out;
        }
        walked += length;
    }
    out = points.back();
    return out;
}

} // namespace km

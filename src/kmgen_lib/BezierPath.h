// Bezier smoothing of routes: handles around every corner point, quadratic and cubic evaluation.
#pragma once
#include <cstdint>

namespace km {

// A point of a route: x, y and a value carried along with the point; the last three fields
// belong to the route code.
struct SmoothPathRecord
{
    float x = 0.0f;
    float y = 0.0f;
    float value = 0.0f;
    int32_t unused[3] = {};
};
static_assert(sizeof(SmoothPathRecord) == 24);

// Handle length per unit of segment length (0.5) and the longest handle of an inner point (100).
void SetBezierParams(float factor, float largest);
// 0: handles follow the mean of the incoming and outgoing directions; 1: the incoming one;
// 2: the outgoing one.
void SetBezierTangentMode(int16_t mode);

// The smoothed path buffer: n records (none for n <= 0), fill count 0.
void AllocSmoothPath(int16_t n);
void ResetSmoothPath();
SmoothPathRecord* GetSmoothPathBuffer();
int16_t GetSmoothPathCapacity();
int16_t GetSmoothPathCount();
void SetSmoothPathCount(int16_t n);

// The curve BezierEval evaluates: each point is an (x, y) float pair; a null p3 makes the curve
// quadratic with p2 as its end. The points are borrowed and must outlive the evaluations.
void SetBezierCurve(const float* p0, const float* p1, const float* p2, const float* p3);
// The curve point at t into out[0], out[1]; nothing without a curve.
void BezierEval(float* out, float t);

// Number of records SmoothPathBezier writes for n points: 3 (n - 1) + 1, 0 for n < 1.
int32_t SmoothPathRecordCount(int32_t n);
// Writes the points with a handle on each side of every inner point, a handle after the first
// and before the last (equal to their points until the start and end handles are set). False,
// with nothing written and a count of 0, when out cannot hold SmoothPathRecordCount (n) records.
bool SmoothPathBezier(const SmoothPathRecord* points, int32_t n, SmoothPathRecord* out, int32_t outCapacity,
                      int32_t& outCount);
// Sets the handle after the first point (record 1) in the direction of the angle, its length
// the handle factor x scale x the distance to the next point (record 3). Needs 4 records.
void SetBezierStartHandle(SmoothPathRecord* records, int32_t count, float angle, float scale);
// Sets the handle before the last point (record count - 2) the same way, from the distance
// between the last point and the one before it (record count - 4). Needs 4 records.
void SetBezierEndHandle(SmoothPathRecord* records, int32_t count, float angle, float scale);

} // namespace km

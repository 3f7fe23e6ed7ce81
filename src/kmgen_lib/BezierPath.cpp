// Bezier route smoothing: handle placement, the smoothed path buffer and curve evaluation.
#include "kmgen_lib/BezierPath.h"

#include "kmgen_lib/geometry.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace km {
namespace {

// Turns a polyline into Bezier control points and evaluates single curves. SmoothPathBezier reads
// the handle factor, length limit and tangent mode set beforehand and writes the points with their
// handles into the caller's array; SetBezierStartHandle and SetBezierEndHandle then replace the
// two outer handles. The path buffer and the current curve are separate file-wide state:
// AllocSmoothPath must run before the fill count can rise above 0, and SetBezierCurve before
// BezierEval writes a point.
float g_handleFactor = 0.5f;
float g_largestHandle = 100.0f;
int16_t g_tangentMode = 0;
const float* g_curve[4] = {};

// Frees the smoothed path buffer at exit.
struct SmoothPathBufferOwner
{
    std::unique_ptr<SmoothPathRecord[]> records;
    int16_t capacity = 0;
    int16_t count = 0;
};

SmoothPathBufferOwner g_path;

float Distance(const SmoothPathRecord& a, const SmoothPathRecord& b)
{
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

SmoothPathRecord Handle(const SmoothPathRecord& p, float direction, float length)
{
    SmoothPathRecord h;
    // Sine goes to x and cosine to y, so angle 0 points along +y and 90 along +x. A negative
    // length puts the handle on the opposite side of the point.
    h.x = p.x + length * SinDeg(direction);
    h.y = p.y + length * CosDeg(direction);
    return h;
}

SmoothPathRecord AtPoint(const SmoothPathRecord& p)
{
    SmoothPathRecord h;
    h.x = p.x;
    h.y = p.y;
    return h;
}

} // namespace

void SetBezierParams(float factor, float largest)
{
    g_handleFactor = factor;
    g_largestHandle = largest;
}

void SetBezierTangentMode(int16_t mode)
{
    g_tangentMode = mode;
}

void AllocSmoothPath(int16_t n)
{
    // The old buffer goes first, so pointers taken earlier from GetSmoothPathBuffer are dead after
    // this call, even for the same size.
    g_path.records.reset();
    g_path.capacity = 0;
    g_path.count = 0;
    if (n > 0) {
        g_path.records = std::make_unique<SmoothPathRecord[]>(static_cast<size_t>(n));
        g_path.capacity = n;
    }
}

void ResetSmoothPath()
{
    g_path.count = 0;
}

SmoothPathRecord* GetSmoothPathBuffer()
{
    return g_path.records.get();
}

int16_t GetSmoothPathCapacity()
{
    return g_path.capacity;
}

int16_t GetSmoothPathCount()
{
    return g_path.count;
}

void SetSmoothPathCount(int16_t n)
{
    // Without a buffer the capacity is 0, so the count stays 0 whatever is asked for.
    g_path.count = std::clamp<int16_t>(n, 0, g_path.capacity);
}

void SetBezierCurve(const float* p0, const float* p1, const float* p2, const float* p3)
{
    g_curve[0] = p0;
    g_curve[1] = p1;
    g_curve[2] = p2;
    g_curve[3] = p3;
}

void BezierEval(float* out, float t)
{
    const float* const* p = g_curve;
    // The fourth point is not tested here, since null is its valid value for a quadratic curve.
    if (!out || !p[0] || !p[1] || !p[2])
        return;
    const float a = 1.0f - t;
    for (int i = 0; i < 2; ++i) {
        if (p[3])
            out[i] = a * a * a * p[0][i] + 3.0f * a * a * t * p[1][i] + 3.0f * a * t * t * p[2][i] +
                     t * t * t * p[3][i];
        else
            out[i] = a * a * p[0][i] + 2.0f * a * t * p[1][i] + t * t * p[2][i];
    }
}

int32_t SmoothPathRecordCount(int32_t n)
{
    return n < 1 ? 0 : 3 * (n - 1) + 1;
}

bool SmoothPathBezier(const SmoothPathRecord* points, int32_t n, SmoothPathRecord* out, int32_t outCapacity,
                      int32_t& outCount)
{
    outCount = 0;
    const int32_t needed = SmoothPathRecordCount(n);
    if (needed > outCapacity || (needed > 0 && (!points || !out)))
        return needed == 0;

    // out must not overlap points: the first round already writes record 1, which would overwrite
    // the second point before it is read.
    int32_t k = 0;
    for (int32_t i = 0; i < n; ++i) {
        const SmoothPathRecord& p = points[i];
        // An end point stands in for its missing neighbour, which makes the length on that side 0.
        const SmoothPathRecord& a = i > 0 ? points[i - 1] : p;
        const SmoothPathRecord& b = i < n - 1 ? points[i + 1] : p;
        const float inLength = Distance(a, p);
        const float outLength = Distance(p, b);
        const float inAngle = GetAngleOfVector(p.x - a.x, p.y - a.y);
        const float outAngle = GetAngleOfVector(b.x - p.x, b.y - p.y);
        const float direction = g_tangentMode == 1   ? inAngle
                                : g_tangentMode == 2 ? outAngle
                                                     : GetMeanAngle(inAngle, outAngle);
        // The last point has outLength 0 and so gets its handle on itself. With the default
        // settings an incoming length of 60 puts the handle 30 behind the point, and one of 300 is
        // cut from 150 to 100.
        if (i > 0)
            out[k++] = outLength > 0.0f
                           ? Handle(p, direction, -std::min(g_handleFactor * inLength, g_largestHandle))
                           : AtPoint(p);
        out[k++] = p;
        if (i < n - 1)
            out[k++] = inLength > 0.0f
                           ? Handle(p, direction, std::min(g_handleFactor * outLength, g_largestHandle))
                           : AtPoint(p);
    }
    outCount = k;
    return true;
}

void SetBezierStartHandle(SmoothPathRecord* records, int32_t count, float angle, float scale)
{
    if (!records || count < 4)
        return;
    // The largest handle length does not apply here: factor 0.5, distance 400 and scale 1 give
    // 200.
    const float length = g_handleFactor * Distance(records[0], records[3]) * scale;
    records[1] = Handle(records[0], angle, length);
}

void SetBezierEndHandle(SmoothPathRecord* records, int32_t count, float angle, float scale)
{
    if (!records || count < 4)
        return;
    const float length = g_handleFactor * Distance(records[count - 1], records[count - 4]) * scale;
    // The length is positive, so the handle lies on the side the angle points to, not behind the
    // point as in SmoothPathBezier.
    records[count - 2] = Handle(records[count - 1], angle, length);
}

} // namespace km

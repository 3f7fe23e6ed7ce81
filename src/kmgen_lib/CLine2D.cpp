// Line segments: intersection, Bresenham walks, sampling and division.
#include "kmgen_lib/CLine2D.h"

#include <cmath>
#include <cstdlib>

namespace km {
namespace {

// Writes points c, c + step, ... while c <= length and room is left; the point at c is the start
// plus c times the unit vector (dims components). Returns the count and leaves c behind the end.
int32_t Sample(const float* start, const float* unit, int dims, float length, float step, float& offset,
               float* out, int32_t capacity)
{
    // The negated test also catches a NaN step. The offset is left as it was on this path.
    if (!(step > 0.0f) || !out) {
        return 0;
    }
    // Room counts whole points: 7 floats hold two 3D points, and the seventh stays untouched.
    const int32_t room = capacity > 0 ? capacity / dims : 0;
    float c = std::fmod(offset, step);
    int32_t n = 0;
    while (c <= length && n < room) {
        for (int d = 0; d < dims; ++d)
            out[n * dims + d] = start[d] + c * unit[d];
        ++n;
        c += step;
    }
    // With length 25, step 10 and offset 0 the points lie at 0, 10 and 20, c ends at 30 and 5 is
    // carried to the next segment. If the room runs out first, c has not passed the end and the
    // result is not positive.
    offset = c - length;
    return n;
}

// Both moves use the unit vector taken before any coordinate changes. Shift 2 and extension 1 turn
// (0, 0)-(10, 0) into (-1, -2)-(11, -2).
void Extend(float& x1, float& y1, float& x2, float& y2, float shift, float extension)
{
    const float dx = x2 - x1;
    const float dy = y2 - y1;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (length == 0.0f)
        return;
    const float ux = dx / length;
    const float uy = dy / length;
    x1 -= ux * extension;
    y1 -= uy * extension;
    x2 += ux * extension;
    y2 += uy * extension;
    const float sx = uy * shift;
    const float sy = -ux * shift;
    x1 += sx;
    y1 += sy;
    x2 += sx;
    y2 += sy;
}

} // namespace

void CLine2D::set(float ax, float ay, float bx, float by)
{
    x1 = ax;
    y1 = ay;
    x2 = bx;
    y2 = by;
}

float CLine2D::dirX() const
{
    return (x2 - x1) / length();
}

float CLine2D::dirY() const
{
    return (y2 - y1) / length();
}

float CLine2D::length() const
{
    const float dx = x2 - x1;
    const float dy = y2 - y1;
    return std::sqrt(dx * dx + dy * dy);
}

float CLine2D::isoDirX() const
{
    const float dx = x2 - x1;
    // Extents of 20 and 10 count as 20 and 20, so both direction components come out as about
    // 0.707.
    const float dy = 2.0f * (y2 - y1);
    return dx / std::sqrt(dx * dx + dy * dy);
}

float CLine2D::isoDirY() const
{
    const float dx = x2 - x1;
    const float dy = 2.0f * (y2 - y1);
    return dy / std::sqrt(dx * dx + dy * dy);
}

int32_t CLine2D::samplePoints(float step, float& offset, float* out, int32_t capacity) const
{
    const float l = length();
    const float start[2] = {x1, y1};
    // A segment without length gets a zero direction instead of 0 / 0, so a sample on it is the
    // start point, not NaN.
    const float unit[2] = {l > 0.0f ? (x2 - x1) / l : 0.0f, l > 0.0f ? (y2 - y1) / l : 0.0f};
    return Sample(start, unit, 2, l, step, offset, out, capacity);
}

bool CLine2D::intersect(CLine2D& other)
{
    // The slopes below divide by the x extent, so neither segment may stay vertical.
    if (x1 == x2)
        x1 += 0.001f;
    if (other.x1 == other.x2)
        other.x1 += 0.001f;

    const double s = (double(y2) - y1) / (double(x2) - x1);
    const double t = (double(other.y2) - other.y1) / (double(other.x2) - other.x1);
    // Parallel segments have no single crossing, so this also rejects two that overlap on the same
    // line. ix and iy keep their old values.
    if (s == t)
        return false;
    const double b = y1 - x1 * s;
    const double c = other.y1 - other.x1 * t;
    // Solves b + s * x = c + t * x. For (0, 0)-(10, 10) and (0, 10)-(10, 0), b = 0, s = 1, c = 10
    // and t = -1 give x = 5 and y = 5.
    const double x = -((b - c) / (s - t));
    const double y = b + s * x;

    // Each product is negative only when the crossing lies outside that pair of ends, whichever
    // end is larger; on an end it is 0 and still counts. The result goes into this segment only,
    // not into other.
    if ((x - x2) * (x1 - x) < 0 || (other.x1 - x) * (x - other.x2) < 0 || (y1 - y) * (y - y2) < 0 ||
        (other.y1 - y) * (y - other.y2) < 0)
        return false;
    ix = static_cast<float>(x);
    iy = static_cast<float>(y);
    return true;
}

void CLine2D::extendAndShift(float shift, float extension)
{
    Extend(x1, y1, x2, y2, shift, extension);
}

void CLine2D::rasterWalk(const std::function<void(int32_t x, int32_t y)>& callback, bool fourConnected) const
{
    int32_t x = static_cast<int32_t>(x1);
    int32_t y = static_cast<int32_t>(y1);
    const int32_t ex = static_cast<int32_t>(x2);
    const int32_t ey = static_cast<int32_t>(y2);
    const int32_t dx = std::abs(ex - x);
    const int32_t dy = std::abs(ey - y);
    const int32_t sx = ex >= x ? 1 : -1;
    const int32_t sy = ey >= y ? 1 : -1;
    const bool xMajor = dx >= dy;
    const int32_t major = xMajor ? dx : dy;
    const int32_t minor = xMajor ? dy : dx;

    callback(x, y);
    // The error is kept doubled so that it stays an integer. From (0, 0) to (4, 2) it starts at 0,
    // and the walk visits (0, 0), (1, 1), (2, 1), (3, 2) and (4, 2).
    int32_t error = 2 * minor - major;
    for (int32_t i = 0; i < major; ++i) {
        if (error >= 0) {
            if (xMajor)
                y += sy;
            else
                x += sx;
            error -= 2 * major;
            // Reports the cell between the minor and the major step: in the walk above, (0, 1)
            // comes before (1, 1).
            if (fourConnected)
                callback(x, y);
        }
        error += 2 * minor;
        if (xMajor)
            x += sx;
        else
            y += sy;
        callback(x, y);
    }
}

int32_t CLine2D::divide(float step, int16_t* xs, int16_t* ys, int32_t max) const
{
    if (max <= 0 || !xs || !ys)
        return 0;
    const float l = length();
    // The count stays a double until it is compared with max, because a tiny step could give a
    // number too large for an integer. Length 25 and step 10 give 3 points.
    const double steps = step > 0.0f ? std::trunc(double(l) / step) + 1.0 : double(max);
    int32_t n = steps < double(max) ? static_cast<int32_t>(steps) : max;
    // More points were wanted than fit, so the step is widened: length 100, step 10 and max 5 give
    // a step of 20, with points at 0, 20, 40, 60 and the end at 100.
    if (n == max && steps > double(max))
        step = l / static_cast<float>(max);
    const float ux = l > 0.0f ? (x2 - x1) / l : 0.0f;
    const float uy = l > 0.0f ? (y2 - y1) / l : 0.0f;

    xs[0] = static_cast<int16_t>(x1);
    ys[0] = static_cast<int16_t>(y1);
    for (int32_t i = 1; i < n - 1; ++i) {
        xs[i] = static_cast<int16_t>(x1 + ux * step * static_cast<float>(i));
        ys[i] = static_cast<int16_t>(y1 + uy * step * static_cast<float>(i));
    }
    // The end is copied rather than computed, so rounding cannot miss it. With n = 1, as for
    // length 5 and step 10, the start is the only point.
    if (n > 1) {
        xs[n - 1] = static_cast<int16_t>(x2);
        ys[n - 1] = static_cast<int16_t>(y2);
    }
    return n;
}

// This override also feeds dirX, dirY and divide of CLine2D, which call length(). isoDirX, isoDirY
// and extendAndShift work out their own length from x and y and ignore z.
float CLine3D::length() const
{
    const float dx = x2 - x1;
    const float dy = y2 - y1;
    const float dz = z2 - z1;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

float CLine3D::dirZ() const
{
    return (z2 - z1) / length();
}

int32_t CLine3D::samplePoints(float step, float& offset, float* out, int32_t capacity) const
{
    const float l = length();
    const float start[3] = {x1, y1, z1};
    const float unit[3] = {l > 0.0f ? (x2 - x1) / l : 0.0f, l > 0.0f ? (y2 - y1) / l : 0.0f,
                           l > 0.0f ? (z2 - z1) / l : 0.0f};
    return Sample(start, unit, 3, l, step, offset, out, capacity);
}

int32_t CLine3D::samplePointsIso(float step, float& offset, float* out, int32_t capacity) const
{
    const float dx = x2 - x1;
    const float dy = (y2 - y1) / 2.0f;
    const float dz = z2 - z1;
    const float l = std::sqrt(dx * dx + dy * dy + dz * dz);
    const float start[3] = {x1, y1, z1};
    // Unit vector of the isometric length with the y component stretched back onto the segment.
    const float unit[3] = {l > 0.0f ? dx / l : 0.0f, l > 0.0f ? 2.0f * (dy / l) : 0.0f,
                           l > 0.0f ? dz / l : 0.0f};
    // step and offset are isometric lengths here: from (0, 0, 0) to (0, 20, 0) the length is 10,
    // and step 5 gives y = 0, 10 and 20. An offset left by this method therefore does not fit
    // samplePoints.
    return Sample(start, unit, 3, l, step, offset, out, capacity);
}

void ExtendAndShiftInt(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2, float shift, float extension)
{
    float fx1 = static_cast<float>(x1), fy1 = static_cast<float>(y1);
    float fx2 = static_cast<float>(x2), fy2 = static_cast<float>(y2);
    Extend(fx1, fy1, fx2, fy2, shift, extension);
    // Casting cuts toward zero, so -1.5 becomes -1 and 1.5 becomes 1.
    x1 = static_cast<int32_t>(fx1);
    y1 = static_cast<int32_t>(fy1);
    x2 = static_cast<int32_t>(fx2);
    y2 = static_cast<int32_t>(fy2);
}

} // namespace km

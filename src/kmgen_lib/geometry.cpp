// Angles, directions, vectors, points, rectangles, the search spiral, shape tests and scalar helpers.
#include "kmgen_lib/geometry.h"

#include "kmgen_lib/ProjectRand.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace km {

namespace {

// Sine and cosine tables for whole degrees and for the 32-step directions. SinDeg, CosDeg,
// GetDir32Sin and GetDir32Cos read them after folding their argument into the index range.
struct TrigTables
{
    float degSin[360];
    float degCos[360];
    float dirSin[32];
    float dirCos[32];

    TrigTables()
    {
        for (int i = 0; i < 360; ++i) {
            degSin[i] = static_cast<float>(std::sin(i * kDegToRad));
            degCos[i] = static_cast<float>(std::cos(i * kDegToRad));
        }
        // The sine or cosine of a rounded multiple of pi comes out as a tiny non-zero number.
        // GetAngleOfVector compares with exact zero, so the axis entries are set to zero;
        // otherwise GetDir32Angle(16) could miss its exact 180.
        degSin[0] = degSin[180] = 0.0f;
        degCos[90] = degCos[270] = 0.0f;
        for (int d = 0; d < 32; ++d) {
            dirSin[d] = static_cast<float>(std::sin(d * kDir32ToRad));
            dirCos[d] = static_cast<float>(std::cos(d * kDir32ToRad));
        }
        dirSin[0] = dirSin[16] = 0.0f;
        dirCos[8] = dirCos[24] = 0.0f;
    }
};

// Built on first use, so no caller can read them before they are filled.
const TrigTables& Tables()
{
    static const TrigTables tables;
    return tables;
}

// Whole degrees of an angle as a table index 0-359; negative angles wrap round.
int DegreeIndex(float angle)
{
    // Converting NaN or infinity to int is undefined, so both use entry 0.
    if (!std::isfinite(angle))
        return 0;
    // The reduction runs in double before the conversion, so a huge angle still fits an int. The
    // fraction is cut toward zero: -10.5 becomes -10 and then index 350.
    int i = static_cast<int>(std::fmod(std::trunc(static_cast<double>(angle)), 360.0));
    return i < 0 ? i + 360 : i;
}

// Remainder in 0 to period - 1, also for negative v, where % alone would give a negative result:
// Wrap(-1, 32) is 31. The period must be positive.
int Wrap(int v, int period)
{
    int r = v % period;
    return r < 0 ? r + period : r;
}

} // namespace

// ---- vectors and points ----

float _vec2::length() const
{
    return std::sqrt(x * x + y * y);
}

void _vec2::normalize()
{
    float len = length();
    if (len > 0.0f) {
        x /= len;
        y /= len;
    }
}

float _vec2::angleDeg() const
{
    return GetAngleOfVector(x, y);
}

void _vec2::scaled(_vec2& out, const _vec2& v, float f)
{
    out.x = v.x * f;
    out.y = v.y * f;
}

void _vec2::set(const _ipoint& p)
{
    x = static_cast<float>(p.x);
    y = static_cast<float>(p.y);
}

void _ipoint::abs()
{
    x = std::abs(x);
    y = std::abs(y);
}

bool PointIsSet(const _ipoint& p)
{
    return !(p.x == _ipoint::kUnset && p.y == _ipoint::kUnset);
}

// ---- rectangles ----

void _rect::normalize()
{
    // Ordering an unset rectangle could move its 2147483647 marker to another corner.
    if (isValid())
        order();
}

void _rect::order()
{
    if (x1 > x2)
        std::swap(x1, x2);
    if (y1 > y2)
        std::swap(y1, y2);
}

void _rect::inflate(int32_t n)
{
    // Adding to the unset marker would overflow or turn it into an ordinary coordinate.
    if (!isValid())
        return;
    x1 -= n;
    y1 -= n;
    x2 += n;
    y2 += n;
    // A negative n shrinks the rectangle and can make the corners cross: (0,0,3,3) with n = -2
    // becomes (2,2,1,1), which is reordered to (1,1,2,2).
    normalize();
}

bool _rect::intersect(const _rect& other)
{
    // The overlap is built in locals so that a failed test leaves this rectangle untouched.
    // Corners are inclusive, so (0,0,5,5) and (5,5,9,9) overlap in the single cell (5,5,5,5).
    int32_t nx1 = std::max(x1, other.x1);
    int32_t ny1 = std::max(y1, other.y1);
    int32_t nx2 = std::min(x2, other.x2);
    int32_t ny2 = std::min(y2, other.y2);
    if (nx1 > nx2 || ny1 > ny2)
        return false;
    set(nx1, ny1, nx2, ny2);
    return true;
}

void _rect::unite(const _rect& other)
{
    if (!other.isValid())
        return;
    if (!isValid()) {
        *this = other;
        return;
    }
    // Both corners of both rectangles enter each minimum and maximum, so reversed input still
    // gives an ordered box.
    int32_t minX = std::min({x1, x2, other.x1, other.x2});
    int32_t minY = std::min({y1, y2, other.y1, other.y2});
    int32_t maxX = std::max({x1, x2, other.x1, other.x2});
    int32_t maxY = std::max({y1, y2, other.y1, other.y2});
    set(minX, minY, maxX, maxY);
}

// Expects both rectangles set and ordered: x1 and y1 are compared only with x1 and y1, and an
// unset rectangle would leave 2147483647 as the far corner.
void _rect::uniteRaw(const _rect& other)
{
    x1 = std::min(x1, other.x1);
    y1 = std::min(y1, other.y1);
    x2 = std::max(x2, other.x2);
    y2 = std::max(y2, other.y2);
}

// Accepts the corners in either order and counts the border as inside.
bool _rect::contains(int32_t x, int32_t y) const
{
    return x >= std::min(x1, x2) && x <= std::max(x1, x2) && y >= std::min(y1, y2) && y <= std::max(y1, y2);
}

// ---- angles and directions ----

float GetAngleOfVector(float dx, float dy)
{
    // Vectors on an axis are answered exactly and never reach the division; the zero vector gives
    // the no-direction value -1.
    if (dx == 0.0f) {
        if (dy == 0.0f)
            return -1.0f;
        return dy > 0.0f ? 0.0f : 180.0f;
    }
    if (dy == 0.0f)
        return dx > 0.0f ? 90.0f : 270.0f;
    // The arctangent is measured from the +x or -x axis and subtracted from that axis's angle:
    // (1,1) gives 90 - 45 = 45, (1,-1) gives 90 + 45 = 135 and (-1,1) gives 270 + 45 = 315.
    double base = dx > 0.0f ? 90.0 : 270.0;
    float angle = static_cast<float>(base - std::atan(static_cast<double>(dy / dx)) / kDegToRad);
    // A nearly vertical vector left of the axis can round up to 360, which is 0.
    if (angle >= 360.0f)
        angle -= 360.0f;
    return angle;
}

// Same sense of rotation as GetAngleOfVector, but without a no-direction result: zero components
// are replaced by a tiny positive value, so (0,0) yields pi/4 and axis vectors are only very
// nearly exact.
float AngleOfVectorRad(float x, float y)
{
    const float tiny = 1e-7f;
    if (x == 0.0f)
        x = tiny;
    if (y == 0.0f)
        y = tiny;
    // Quadrant number in turning order from +y. The ratio is chosen so that its arctangent grows
    // from 0 at the start of each quadrant: x/y in 0 and 2, y/x in 1 and 3. For (1,-1) that is one
    // quarter turn plus pi/4, or 135 degrees.
    int q;
    if (x > 0.0f)
        q = y > 0.0f ? 0 : 1;
    else
        q = y < 0.0f ? 2 : 3;
    float r = (q == 1 || q == 3) ? y / x : x / y;
    return static_cast<float>(q * 1.570796327 + std::fabs(std::atan(static_cast<double>(r))));
}

float AngleOfVectorDeg(float x, float y)
{
    return static_cast<float>(AngleOfVectorRad(x, y) / kDegToRad);
}

int16_t DegreesToDir64(float angle)
{
    // Exactly -1 means no direction and not one degree below zero, so it must be caught before
    // negative angles are wrapped.
    if (angle == -1.0f || !std::isfinite(angle))
        return 0;
    if (angle < 0.0f) {
        angle = std::fmod(angle, 360.0f) + 360.0f;
        // A tiny negative angle can round to 360 when the turn is added.
        if (angle >= 360.0f)
            angle -= 360.0f;
    }
    // Steps are cut, not rounded: 100 degrees is 17.8 steps and gives 17. The last fmod folds
    // angles of a full turn or more back into 0-63.
    double steps = std::fmod(std::trunc(angle / 5.625), 64.0);
    return static_cast<int16_t>(steps);
}

int16_t DegreesToDir32(float angle)
{
    if (angle == -1.0f)
        return 0;
    // Coarse step d takes in the fine steps 2d - 1 and 2d, so 17 and 18 both give 9, while 63 and
    // 0 both give 0. GetDir64DistanceToDir32 relies on the same pairing.
    return static_cast<int16_t>(((DegreesToDir64(angle) + 1) % 64) / 2);
}

int16_t VectorToDir64(float dx, float dy)
{
    if (dx == 0.0f && dy == 0.0f)
        return 0;
    return DegreesToDir64(GetAngleOfVector(dx, dy));
}

int16_t VectorToDir32(float dx, float dy)
{
    return static_cast<int16_t>(((VectorToDir64(dx, dy) + 1) % 64) / 2);
}

// Plain scaling without wrapping: 32 gives 360 and -8 gives -90, where GetDir32Angle gives 0 and
// 270.
float Dir32ToDegrees(int16_t d)
{
    return d / 32.0f * 360.0f;
}

float GetDir32Sin(int16_t d)
{
    return Tables().dirSin[Wrap(d, 32)];
}

float GetDir32Cos(int16_t d)
{
    return Tables().dirCos[Wrap(d, 32)];
}

float GetDir32Angle(int16_t d)
{
    return GetAngleOfVector(GetDir32Sin(d), GetDir32Cos(d));
}

float SinDeg(float angle)
{
    return Tables().degSin[DegreeIndex(angle)];
}

float CosDeg(float angle)
{
    return Tables().degCos[DegreeIndex(angle)];
}

int16_t NormalizeDegrees(int16_t a)
{
    if (a >= 0)
        return static_cast<int16_t>(a % 360);
    return static_cast<int16_t>(360 - ((-a) % 360));
}

// Shorter way round the circle for directions in 0-31: 30 and 2 differ by 28, so the result is 32
// - 28 = 4.
int16_t GetDir32Distance(int16_t a, int16_t b)
{
    int d = std::abs(a - b);
    return static_cast<int16_t>(32 - d < d ? 32 - d : d);
}

// Expects angles less than a full turn apart: 350 and 10 give 360 - 340 = 20.
int16_t GetDegreesDistance(int16_t a, int16_t b)
{
    int d = std::abs(a - b);
    return static_cast<int16_t>(360 - d < d ? 360 - d : d);
}

// Distance in fine steps to the nearer of the two fine steps that make up the coarse one. For
// coarse 0 these are -1, wrapped to 63, and 0, so fine 62 is 1 away.
int16_t GetDir64DistanceToDir32(int16_t fine, int16_t coarse)
{
    auto dist64 = [](int a, int b) {
        int d = std::abs(Wrap(a, 64) - Wrap(b, 64));
        return std::min(d, 64 - d);
    };
    return static_cast<int16_t>(std::min(dist64(fine, 2 * coarse - 1), dist64(fine, 2 * coarse)));
}

int16_t GetDir32TurnSign(int16_t current, int16_t target)
{
    if (current == target)
        return 0;
    // Number of upward steps to the target: from 30 to 2 it is 4, so the sign is +1.
    int up = Wrap(target - current, 32);
    if (up == 0)
        return 0;
    // Both ways are equally long at a half turn, so the unwrapped values decide: 0 to 16 turns up,
    // 16 to 0 turns down.
    if (up == 16)
        return target > current ? 1 : -1;
    return up < 16 ? 1 : -1;
}

int16_t TurnDir32(int16_t current, int16_t target, int16_t n, bool flag)
{
    if (current == target)
        return current;
    int cur = current;
    // Unwrapped difference, so 31 also means neighbours, across the 31 to 0 seam.
    int diff = std::abs(cur - target);
    if (!flag && (diff == 1 || diff == 31))
        return current;
    if (n >= diff)
        return target;
    int steps = n;
    // A half turn has no shorter side, so one step down is spent first and the test below then
    // settles on down. From 0 to 16 with n = 3, cur goes to -1, then -3, and is returned as 29.
    if (diff == 16) {
        if (steps == 0)
            return current;
        --cur;
        --steps;
    }
    bool up;
    if (target > cur)
        up = std::abs(cur - target) <= std::abs(cur - target + 32);
    else
        up = (target - cur + 32) <= (cur - target);
    for (int i = 0; i < steps; ++i) {
        // The short way may need fewer steps than the unwrapped difference: from 30 to 2 with n =
        // 10 the target is reached after 4 steps, and going on would overshoot it.
        if (Wrap(cur, 32) == Wrap(target, 32))
            break;
        cur += up ? 1 : -1;
    }
    return static_cast<int16_t>(Wrap(cur, 32));
}

// Adds the two unit vectors, so the mean lies on the shorter arc: 340 and 40 give about 10, not
// 190. Fractions of a degree are dropped by the tables, and 0 with 180 cancels out to -1.
float GetMeanAngle(float a, float b)
{
    return GetAngleOfVector(SinDeg(a) + SinDeg(b), CosDeg(a) + CosDeg(b));
}

// Both limits count as outside. The sector may cross 0: start 350 and end 10 leave 10 to 350 as
// outside. Angles are expected in 0-359.
bool IsAngleOutsideSector(int16_t angle, int16_t start, int16_t end)
{
    if (start < end)
        return (angle >= 0 && angle <= start) || (angle >= end && angle <= 359);
    return angle >= end && angle <= start;
}

// Limits are inclusive and corrected by at most one turn. When start is not below end the sector
// crosses 0, so -10 to 10 becomes 350 to 10 and accepts 355 and 5; equal limits accept every
// ordinary angle.
bool IsAngleInSectorF(float angle, float start, float end)
{
    if (start < 0.0f)
        start += 360.0f;
    else if (start > 360.0f)
        start -= 360.0f;
    if (end < 0.0f)
        end += 360.0f;
    else if (end > 360.0f)
        end -= 360.0f;
    if (start < end)
        return angle >= start && angle <= end;
    return angle >= start || angle <= end;
}

float AtanF(float x)
{
    return std::atan(x);
}

// ---- vectors ----

float VectorLength2D(float x, float y)
{
    return std::sqrt(x * x + y * y);
}

float GetVectorLength(float x, float y)
{
    return std::sqrt(x * x + y * y);
}

float GetVectorLengthShort(int16_t dx, int16_t dy)
{
    // Two squares of -32768 add up to 2147483648, one more than int32 can hold.
    int64_t sq = static_cast<int64_t>(dx) * dx + static_cast<int64_t>(dy) * dy;
    return static_cast<float>(std::sqrt(static_cast<double>(sq)));
}

float VectorLength3D(float x, float y, float z)
{
    return std::sqrt(x * x + y * y + z * z);
}

// The inputs are passed by value, so the outputs may be the same variables.
void NormalizeVector2D(float& outX, float& outY, float x, float y)
{
    float len = VectorLength2D(x, y);
    outX = x / len;
    outY = y / len;
}

void NormalizeVector3D(float& outX, float& outY, float& outZ, float x, float y, float z)
{
    float len = VectorLength3D(x, y, z);
    outX = x / len;
    outY = y / len;
    outZ = z / len;
}

// Size of the x component once the vector is scaled to length r; the sign is lost. For (3,4) and r
// = 10 this is 6, and ScaledVectorAbsY gives 8. The vector must not be zero.
float ScaledVectorAbsX(float x, float y, float r)
{
    return std::sqrt(r * r * x * x / (x * x + y * y));
}

float ScaledVectorAbsY(float x, float y, float r)
{
    return std::sqrt(r * r * y * y / (x * x + y * y));
}

// ---- shapes ----

bool PointInDiamond(int16_t cx, int16_t cy, int16_t x, int16_t y, int16_t w, int16_t h)
{
    // Offsets from the centre in units of the half size; a point is inside when they add up to
    // less than 1, so the edge is outside. With w = 64 and h = 32, the offset (16,4) gives 0.5 +
    // 0.25 and is inside.
    float u = static_cast<float>(std::abs(x - cx)) / (w / 2.0f);
    float v = static_cast<float>(std::abs(y - cy)) / (h / 2.0f);
    if (u > 1.0f || v > 1.0f)
        return false;
    return v < 1.0f - u;
}

const _ipoint& PickTileEdgeMidpoint(int32_t tileW, int32_t x, int32_t y, int32_t tileH)
{
    static _ipoint result;
    if (tileW <= 0 || tileH <= 0) {
        result = {x, y};
        return result;
    }
    int32_t inX = x % tileW;
    int32_t inY = y % tileH;
    float fx = static_cast<float>(inX) / tileW;
    float fy = static_cast<float>(inY) / tileH;
    int32_t left = x - inX;
    int32_t top = y - inY;
    // The tile's two diagonals cut it into four triangles, one per edge. For a 64 x 32 tile and
    // the point (100,40), fx is 0.5625 and fy is 0.25, which picks the top edge and (96,32).
    // Points on a diagonal fall to the later branches.
    if (fy < fx && fy < 1.0f - fx)
        result = {left + tileW / 2, top};
    else if (fy < fx)
        result = {left + tileW, top + tileH / 2};
    else if (fy >= 1.0f - fx)
        result = {left + tileW / 2, top + tileH};
    else
        result = {left, top + tileH / 2};
    return result;
}

// Tells whether d lies in the cyclic range from a up to but not including c. With period 24, a =
// 20 and c = 4, the values 22 and 2 are inside and 4 is not. Equal ends make an empty range.
bool IsInCyclicRange(int32_t a, int32_t period, int32_t c, int32_t d)
{
    if (a == c || period <= 0)
        return false;
    a = Wrap(a, period);
    c = Wrap(c, period);
    d = Wrap(d, period);
    if (a <= d && d < c)
        return true;
    return c < a && (d >= a || d < c);
}

const _ipoint* GetSpiralOffset(int32_t n)
{
    struct Spiral
    {
        int16_t x[kSpiralEntries];
        int16_t y[kSpiralEntries];
        Spiral()
        {
            // Left, up, right, down, with the leg length growing by one after every two legs:
            // (0,0), (-1,0), (-1,-1), (0,-1), (1,-1), (1,0), (1,1) and so on.
            static const int dirs[4][2] = {{-1, 0}, {0, -1}, {1, 0}, {0, 1}};
            int px = 0, py = 0, dir = 0, leg = 1, i = 0;
            x[i] = y[i] = 0;
            ++i;
            // The table ends in the middle of a leg, so each of the nested loops has to test the
            // limit to stay inside the arrays.
            while (i < kSpiralEntries) {
                for (int twice = 0; twice < 2 && i < kSpiralEntries; ++twice) {
                    for (int s = 0; s < leg && i < kSpiralEntries; ++s) {
                        px += dirs[dir][0];
                        py += dirs[dir][1];
                        x[i] = static_cast<int16_t>(px);
                        y[i] = static_cast<int16_t>(py);
                        ++i;
                    }
                    dir = (dir + 1) % 4;
                }
                ++leg;
            }
        }
    };
    static const Spiral spiral;
    static _ipoint result;
    if (n < 0 || n >= kSpiralEntries)
        return nullptr;
    result = {spiral.x[n], spiral.y[n]};
    return &result;
}

bool PointInTriangle(const _vec2 t[3], float x, float y)
{
    // Each value is a cross product telling on which side of one edge the point lies. All three
    // share a sign only inside, whichever way round the corners are listed.
    float e1 = (y - t[1].y) * (t[2].x - t[1].x) - (x - t[1].x) * (t[2].y - t[1].y);
    float e2 = (t[1].x - t[0].x) * (y - t[0].y) - (x - t[0].x) * (t[1].y - t[0].y);
    float e3 = (y - t[2].y) * (t[0].x - t[2].x) - (t[0].y - t[2].y) * (x - t[2].x);
    return e1 * e2 > 0.0f && e1 * e3 > 0.0f;
}

// Gives the point on the line from s to e that is as far from s as p is; this is not the
// perpendicular foot. For s = (0,0), e = (10,0) and p = (3,4) the distance is 5 and out is (5,0).
bool PointOnRayAtDistance2D(const _vec2& p, const _vec2& s, const _vec2& e, _vec2& out)
{
    _vec2 ray = e - s;
    float rayLen = ray.length();
    float dist = (p - s).length();
    // Fails when p is at least as far from s as e is. A zero-length ray always fails here, which
    // keeps the division below from dividing by zero; out is then not written.
    if (!(rayLen > dist))
        return false;
    out.x = s.x + dist * ray.x / rayLen;
    out.y = s.y + dist * ray.y / rayLen;
    return true;
}

bool PointOnRayAtDistance3D(const float p[3], const float s[3], const float e[3], float out[3])
{
    float ray[3] = {e[0] - s[0], e[1] - s[1], e[2] - s[2]};
    float rayLen = VectorLength3D(ray[0], ray[1], ray[2]);
    float dist = VectorLength3D(p[0] - s[0], p[1] - s[1], p[2] - s[2]);
    if (!(rayLen > dist))
        return false;
    for (int i = 0; i < 3; ++i)
        out[i] = s[i] + dist * ray[i] / rayLen;
    return true;
}

// Measures from p to the point at equal distance from s, so the result can exceed the
// perpendicular distance: p = (3,4) on a ray along x is compared with (5,0), about 4.47 away
// instead of 4.
bool IsPointNearRay2D(const _vec2& p, const _vec2& s, const _vec2& e, float r)
{
    _vec2 q;
    return PointOnRayAtDistance2D(p, s, e, q) && (p - q).length() <= r;
}

bool IsPointNearRay3D(const float p[3], const float s[3], const float e[3], float r)
{
    float q[3];
    return PointOnRayAtDistance3D(p, s, e, q) && VectorLength3D(p[0] - q[0], p[1] - q[1], p[2] - q[2]) <= r;
}

// Tests each axis separately, so it accepts a square around the ray point: the offset (-2,4)
// passes with r = 4, though IsPointNearRay2D refuses it.
bool IsPointNearRayBox(const _vec2& p, const _vec2& s, const _vec2& e, float r)
{
    _vec2 q;
    return PointOnRayAtDistance2D(p, s, e, q) && std::fabs(p.x - q.x) <= r && std::fabs(p.y - q.y) <= r;
}

bool IsPointInBox(float x, float y, const _vec2& a, const _vec2& b)
{
    return x >= std::min(a.x, b.x) && x <= std::max(a.x, b.x) && y >= std::min(a.y, b.y) &&
           y <= std::max(a.y, b.y);
}

bool BoxesTouchByCorner(const _vec2& a1, const _vec2& b1, const _vec2& a2, const _vec2& b2)
{
    return IsPointInBox(a1.x, a1.y, a2, b2) || IsPointInBox(b1.x, a1.y, a2, b2) ||
           IsPointInBox(a1.x, b1.y, a2, b2) || IsPointInBox(b1.x, b1.y, a2, b2);
}

bool IsWithinRadiusInt(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t r)
{
    // Doubles keep the differences and squares of distant int32 coordinates from overflowing.
    double dx = static_cast<double>(x2) - x1;
    double dy = static_cast<double>(y2) - y1;
    return std::sqrt(dx * dx + dy * dy) <= r;
}

// ---- scalars ----

void ClampFloat(float& value, float lo, float hi)
{
    // The argument order matters for NaN: both comparisons are then false, and the result is lo.
    value = std::max(lo, std::min(value, hi));
}

void ClampInt(int32_t& value, int32_t lo, int32_t hi)
{
    value = std::max(lo, std::min(value, hi));
}

void ClampShort(int16_t& value, int16_t lo, int16_t hi)
{
    value = std::max(lo, std::min(value, hi));
}

bool FloatInRange(float x, float lo, float hi)
{
    return lo <= x && x <= hi;
}

bool IntInRange(int32_t v, int32_t lo, int32_t hi)
{
    return lo <= v && v <= hi;
}

bool FloatNearlyEqual(float a, float b, float tolerance)
{
    return std::fabs(a - b) <= tolerance;
}

// Moves by at most step and stops on the target, so repeated calls settle there without swinging
// around it. The step should not be negative.
void StepTowards(float& value, float target, float step)
{
    if (value < target)
        value = std::min(value + step, target);
    else if (value > target)
        value = std::max(value - step, target);
}

void StepTowardsShort(int16_t& value, int16_t target, int16_t step)
{
    // The sum is formed and limited as int, since it can pass the int16 range: 32000 + 1000
    // towards 32500 ends at 32500.
    if (value < target)
        value = static_cast<int16_t>(std::min<int>(value + step, target));
    else if (value > target)
        value = static_cast<int16_t>(std::max<int>(value - step, target));
}

// Maps e linearly from the range c to d onto a to b, without clamping: 1 in 0 to 4 onto 10 to 20
// gives 12.5. c and d must differ.
float MapRange(float a, float b, float c, float d, float e)
{
    return a + (b - a) * ((e - c) / (d - c));
}

bool AddToByteSaturated(uint8_t& byte, int32_t amount, bool wrap)
{
    int64_t sum = static_cast<int64_t>(byte) + amount;
    if (sum >= 0 && sum <= 255) {
        byte = static_cast<uint8_t>(sum);
        return false;
    }
    // 250 + 10 makes 260, which wraps to 4 or is limited to 255; 3 - 10 makes -7, which wraps to
    // 249 or is limited to 0.
    if (wrap)
        byte = static_cast<uint8_t>(sum & 0xFF);
    else
        byte = sum < 0 ? 0 : 255;
    return true;
}

int32_t RandomInt(int32_t lo, int32_t hi)
{
    // The full int32 span has 4294967296 values, so the count needs 64 bits.
    int64_t range = static_cast<int64_t>(hi) - lo + 1;
    if (range <= 0)
        return lo;
    return static_cast<int32_t>(lo + ProjectRand() % range);
}

float RandomFloat(float a, float b)
{
    return a + static_cast<float>(ProjectRand() % 1001) / 1000.0f * (b - a);
}

int32_t NextPowerOfTwo(int32_t n)
{
    if (n <= 1)
        return 1;
    // Without this limit the doubling below would pass the largest int32 power of two. Smaller
    // values round up, 5 to 8, and a power of two stays as it is.
    if (n > (1 << 30))
        return 0; // no int32 power of two is that large
    int32_t p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

float FloatMod(float a, float b)
{
    return std::fmod(a, b);
}

int32_t ClampedInt(float value)
{
    // NaN must be caught first, because clamp would pass it on to the conversion.
    if (!(value == value))
        return 0;
    // The upper limit is the largest float below 2^31; 2147483647 itself would round up to 2^31
    // and no longer fit.
    return static_cast<int32_t>(std::clamp(value, -2147483648.0f, 2147483520.0f));
}

void SwapBytes(uint8_t& a, uint8_t& b)
{
    std::swap(a, b);
}

void SwapInt32(int32_t& a, int32_t& b)
{
    std::swap(a, b);
}

float CalcIsoY(float a, float b)
{
    return a / 2.0f - b / 1.176f;
}

// Uses the two terms of CalcIsoY but adds them, then negates and divides by 10, so the result
// falls as either argument grows: (100, 117.6) gives about -15.
float CalcIsoDepth(float a, float b)
{
    return -(a / 2.0f + b / 1.176f) / 10.0f;
}

} // namespace km

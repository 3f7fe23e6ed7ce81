// Angles, directions, vectors, points, rectangles, the search spiral, shape tests and scalar helpers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Angles are degrees measured from +y towards +x: 0 along +y, 90 along +x, 180 along -y, 270
// along -x, results in [0, 360) and -1 for no direction. 64-step and 32-step directions count in
// the same sense (5.625 and 11.25 degrees a step).
namespace km {

constexpr double kDegToRad = 0.017453292522222223;
constexpr double kDir32ToRad = 0.196349540875;

struct _ipoint;

// Plain float vector of the map plane.
struct _vec2
{
    float x = 0.0f;
    float y = 0.0f;

    _vec2() = default;
    _vec2(float x_, float y_) : x(x_), y(y_) {}

    float length() const;
    // Divides by the length; the zero vector stays as it is.
    void normalize();
    float angleDeg() const;
    static void scaled(_vec2& out, const _vec2& v, float f);

    void set(float x_, float y_)
    {
        x = x_;
        y = y_;
    }
    void set(const _ipoint& p);
    void clear() { x = y = 0.0f; }
    bool isZero() const { return x == 0.0f && y == 0.0f; }

    _vec2& operator*=(float f)
    {
        x *= f;
        y *= f;
        return *this;
    }
    _vec2& operator/=(float f)
    {
        x /= f;
        y /= f;
        return *this;
    }
    _vec2& operator+=(const _vec2& o)
    {
        x += o.x;
        y += o.y;
        return *this;
    }
    _vec2& operator-=(const _vec2& o)
    {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    _vec2& operator*=(const _vec2& o)
    {
        x *= o.x;
        y *= o.y;
        return *this;
    }
    _vec2& operator/=(const _vec2& o)
    {
        x /= o.x;
        y /= o.y;
        return *this;
    }
    _vec2 operator+(const _vec2& o) const { return {x + o.x, y + o.y}; }
    _vec2 operator-(const _vec2& o) const { return {x - o.x, y - o.y}; }
    _vec2 operator*(const _vec2& o) const { return {x * o.x, y * o.y}; }
    _vec2 operator/(const _vec2& o) const { return {x / o.x, y / o.y}; }
    _vec2 operator-() const { return {-x, -y}; }
    _vec2 operator/(float f) const { return {x / f, y / f}; }
};

// Growable polyline of map points (routes are built and measured as these).
class _itemArray
{
public:
    virtual ~_itemArray() = default;

    void add(const _vec2& p) { m_points.push_back(p); }
    void clear() { m_points.clear(); }
    int32_t count() const { return static_cast<int32_t>(m_points.size()); }
    const _vec2& operator[](int32_t i) const { return m_points[static_cast<size_t>(i)]; }
    _vec2& operator[](int32_t i) { return m_points[static_cast<size_t>(i)]; }

private:
    std::vector<_vec2> m_points;
};

// Integer point; unset when both fields hold the largest int32.
struct _ipoint
{
    static constexpr int32_t kUnset = 2147483647;

    int32_t x = kUnset;
    int32_t y = kUnset;

    _ipoint() = default;
    _ipoint(int32_t x_, int32_t y_) : x(x_), y(y_) {}

    void reset() { x = y = kUnset; }
    bool operator==(const _ipoint& o) const { return x == o.x && y == o.y; }
    bool operator!=(const _ipoint& o) const { return !(*this == o); }
    _ipoint& operator+=(const _ipoint& o)
    {
        x += o.x;
        y += o.y;
        return *this;
    }
    _ipoint& operator-=(const _ipoint& o)
    {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    _ipoint operator+(const _ipoint& o) const { return {x + o.x, y + o.y}; }
    _ipoint operator-(const _ipoint& o) const { return {x - o.x, y - o.y}; }
    // Both fields made non-negative.
    void abs();
};

// False only when both fields are unset.
bool PointIsSet(const _ipoint& p);

// Integer rectangle with inclusive corners; unset when any field holds the largest int32.
struct _rect
{
    static constexpr int32_t kUnset = 2147483647;

    int32_t x1 = kUnset;
    int32_t y1 = kUnset;
    int32_t x2 = kUnset;
    int32_t y2 = kUnset;

    _rect() = default;
    _rect(int32_t ax1, int32_t ay1, int32_t ax2, int32_t ay2) : x1(ax1), y1(ay1), x2(ax2), y2(ay2) {}

    void reset() { x1 = y1 = x2 = y2 = kUnset; }
    bool isValid() const { return x1 != kUnset && y1 != kUnset && x2 != kUnset && y2 != kUnset; }
    void set(int32_t ax1, int32_t ay1, int32_t ax2, int32_t ay2)
    {
        x1 = ax1;
        y1 = ay1;
        x2 = ax2;
        y2 = ay2;
    }
    // 0 for an unset rectangle; the Raw forms skip that test.
    int32_t width() const { return isValid() ? widthRaw() : 0; }
    int32_t height() const { return isValid() ? heightRaw() : 0; }
    int32_t widthRaw() const { return x2 - x1 + 1; }
    int32_t heightRaw() const { return y2 - y1 + 1; }
    int32_t centerX() const { return x1 + (x2 - x1 + 1) / 2; }
    int32_t centerY() const { return y1 + (y2 - y1 + 1) / 2; }
    // Swaps the corners into order; an unset rectangle stays unset.
    void normalize();
    // normalize without the unset test.
    void order();
    void inflate(int32_t n);
    // The overlap of the two; false (and this unchanged) when they do not overlap. A reversed
    // rectangle never overlaps anything.
    bool intersect(const _rect& other);
    // Bounding box of both; an unset other changes nothing, an unset this takes other.
    void unite(const _rect& other);
    void uniteRaw(const _rect& other);
    bool contains(int32_t x, int32_t y) const;
    bool notEqual(const _rect& o) const { return x1 != o.x1 || y1 != o.y1 || x2 != o.x2 || y2 != o.y2; }
    bool operator==(const _rect& o) const { return !notEqual(o); }
    bool operator!=(const _rect& o) const { return notEqual(o); }
};

// Angles and directions.
float GetAngleOfVector(float dx, float dy);
float AngleOfVectorRad(float x, float y);
float AngleOfVectorDeg(float x, float y);
int16_t VectorToDir64(float dx, float dy);
int16_t VectorToDir32(float dx, float dy);
int16_t DegreesToDir64(float angle);
int16_t DegreesToDir32(float angle);
float Dir32ToDegrees(int16_t d);
float GetDir32Angle(int16_t d);
float GetDir32Sin(int16_t d);
float GetDir32Cos(int16_t d);
float SinDeg(float angle);
float CosDeg(float angle);
int16_t NormalizeDegrees(int16_t a);
int16_t GetDir32Distance(int16_t a, int16_t b);
int16_t GetDegreesDistance(int16_t a, int16_t b);
int16_t GetDir64DistanceToDir32(int16_t fine, int16_t coarse);
int16_t GetDir32TurnSign(int16_t current, int16_t target);
// Turns a 32-step direction by at most n steps towards the target. Without the flag a target
// one step away is not turned to at all (units do not twitch by one step).
int16_t TurnDir32(int16_t current, int16_t target, int16_t n, bool flag);
float GetMeanAngle(float a, float b);
bool IsAngleOutsideSector(int16_t angle, int16_t start, int16_t end);
bool IsAngleInSectorF(float angle, float start, float end);
float AtanF(float x);

// Vectors.
float VectorLength2D(float x, float y);
float GetVectorLength(float x, float y);
float GetVectorLengthShort(int16_t dx, int16_t dy);
float VectorLength3D(float x, float y, float z);
// Unit vectors; a zero vector gives NaN components (callers test the length first).
void NormalizeVector2D(float& outX, float& outY, float x, float y);
void NormalizeVector3D(float& outX, float& outY, float& outZ, float x, float y, float z);
float ScaledVectorAbsX(float x, float y, float r);
float ScaledVectorAbsY(float x, float y, float r);

// Shape tests and constructions.
bool PointInDiamond(int16_t cx, int16_t cy, int16_t x, int16_t y, int16_t w, int16_t h);
// Midpoint of the tile edge whose quadrant holds (x, y); the result is static storage
// overwritten by the next call. A tile size of 0 or less gives (x, y) itself.
const _ipoint& PickTileEdgeMidpoint(int32_t tileW, int32_t x, int32_t y, int32_t tileH);
bool IsInCyclicRange(int32_t a, int32_t period, int32_t c, int32_t d);
// Entry n of the 2048-entry square spiral of search offsets around (0, 0), in static storage
// overwritten by the next call; null for n outside 0-2047. Entries 0-2024 cover every cell
// within 22 of the origin.
const _ipoint* GetSpiralOffset(int32_t n);
constexpr int32_t kSpiralEntries = 2048;
// Points on an edge are outside.
bool PointInTriangle(const _vec2 triangle[3], float x, float y);
bool PointOnRayAtDistance2D(const _vec2& p, const _vec2& s, const _vec2& e, _vec2& out);
bool PointOnRayAtDistance3D(const float p[3], const float s[3], const float e[3], float out[3]);
bool IsPointNearRay2D(const _vec2& p, const _vec2& s, const _vec2& e, float r);
bool IsPointNearRay3D(const float p[3], const float s[3], const float e[3], float r);
bool IsPointNearRayBox(const _vec2& p, const _vec2& s, const _vec2& e, float r);
bool IsPointInBox(float x, float y, const _vec2& a, const _vec2& b);
// Only the corners of box 1 are tested, so a box 2 wholly inside box 1 is not found.
bool BoxesTouchByCorner(const _vec2& a1, const _vec2& b1, const _vec2& a2, const _vec2& b2);
bool IsWithinRadiusInt(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t r);

// Scalars. The clamps let lo win when lo > hi.
void ClampFloat(float& value, float lo, float hi);
void ClampInt(int32_t& value, int32_t lo, int32_t hi);
void ClampShort(int16_t& value, int16_t lo, int16_t hi);
bool FloatInRange(float x, float lo, float hi);
bool IntInRange(int32_t v, int32_t lo, int32_t hi);
bool FloatNearlyEqual(float a, float b, float tolerance);
void StepTowards(float& value, float target, float step);
void StepTowardsShort(int16_t& value, int16_t target, int16_t step);
float MapRange(float a, float b, float c, float d, float e);
// False when byte + amount stays within 0-255; otherwise true and the byte is limited to 0 or
// 255, or takes the wrapped sum when wrap is set.
bool AddToByteSaturated(uint8_t& byte, int32_t amount, bool wrap);
// lo to hi inclusive from the project generator; lo when hi < lo (nothing is drawn then).
int32_t RandomInt(int32_t lo, int32_t hi);
// a + k / 1000 x (b - a) for a drawn k in 0-1000.
float RandomFloat(float a, float b);
int32_t NextPowerOfTwo(int32_t n);
float FloatMod(float a, float b);
// Toward zero, held to the range of int32 (a conversion outside it is undefined); NaN gives 0.
int32_t ClampedInt(float value);
void SwapBytes(uint8_t& a, uint8_t& b);
void SwapInt32(int32_t& a, int32_t& b);
float CalcIsoY(float a, float b);
float CalcIsoDepth(float a, float b);

} // namespace km

// Line segments in 2D and 3D: intersection, raster walks, even sampling and division.
#pragma once
#include <cstdint>
#include <functional>

namespace km {

class CLine2D
{
public:
    CLine2D() = default;
    CLine2D(float x1, float y1, float x2, float y2) : x1(x1), x2(x2), y1(y1), y2(y2) {}
    virtual ~CLine2D() = default;
    CLine2D(const CLine2D&) = default;
    CLine2D& operator=(const CLine2D&) = default;

    void set(float ax, float ay, float bx, float by);

    // Direction components: the extents divided by the (virtual) length, so a CLine3D gives
    // the components of its 3D direction.
    virtual float dirX() const;
    virtual float dirY() const;
    virtual float length() const;
    // Points every step along the segment, the first at offset (taken modulo step) from the
    // start, into out (two floats a point, capacity floats in all). Leaves in offset how far
    // beyond the end the next point would lie, so that a polyline continues evenly on its next
    // segment. Returns the number of points.
    virtual int32_t samplePoints(float step, float& offset, float* out, int32_t capacity) const;

    // Direction with the y extent counted double, as on the isometric screen.
    float isoDirX() const;
    float isoDirY() const;
    // The crossing point with the other segment (end points included) into ix, iy. A vertical
    // segment is nudged by 0.001 in x1 first, and keeps that nudge.
    bool intersect(CLine2D& other);
    // Lengthens both ends by extension, then moves the segment sideways by shift along
    // (dy, -dx) / length. A segment of length 0 stays.
    void extendAndShift(float shift, float extension);
    // Visits the integer cells from (x1, y1) to (x2, y2) by Bresenham's method; with
    // fourConnected every minor step is its own cell, so neighbours always share an edge.
    void rasterWalk(const std::function<void(int32_t x, int32_t y)>& callback, bool fourConnected) const;
    // Integer points from start to end about step apart into xs and ys (at most max of them);
    // the last is the end point. Returns the count.
    int32_t divide(float step, int16_t* xs, int16_t* ys, int32_t max) const;

    float x1 = 0.0f;
    float x2 = 0.0f;
    float y1 = 0.0f;
    float y2 = 0.0f;
    float ix = 0.0f; // the last intersection point
    float iy = 0.0f;
};

class CLine3D : public CLine2D
{
public:
    CLine3D() = default;
    CLine3D(float x1, float y1, float z1, float x2, float y2, float z2)
        : CLine2D(x1, y1, x2, y2), z1(z1), z2(z2)
    {
    }

    float length() const override;
    // As CLine2D::samplePoints with three floats a point.
    int32_t samplePoints(float step, float& offset, float* out, int32_t capacity) const override;
    // Samples by the isometric length, in which y counts half, so the points still lie on the
    // segment but are spaced evenly on the screen.
    virtual int32_t samplePointsIso(float step, float& offset, float* out, int32_t capacity) const;
    virtual float dirZ() const;

    float z1 = 0.0f;
    float z2 = 0.0f;
};

// CLine2D::extendAndShift for integer end points, each result truncated.
void ExtendAndShiftInt(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2, float shift, float extension);

} // namespace km

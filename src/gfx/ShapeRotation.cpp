// Whole-degree rotations of shape points and vertices.
#include "gfx/ShapeRotation.h"

#include "kmgen_lib/geometry.h"

namespace km {

namespace {

// Rotates a 2D point in place about a centre, or about the origin when that is null. Both public
// functions check or normalise their angle first and then share this routine, which expects
// 0..359.
void Turn(int32_t index, const float* centre, float* xy)
{
    const float s = SinDeg(static_cast<float>(index)), c = CosDeg(static_cast<float>(index));
    const float cx = centre ? centre[0] : 0.0f, cy = centre ? centre[1] : 0.0f;
    const float dx = xy[0] - cx, dy = xy[1] - cy;
    xy[0] = dx * c - dy * s + cx;
    xy[1] = dy * c + dx * s + cy;
}

} // namespace

void RotatePointByDegrees(int32_t angle, const float* centre, float* point)
{
    if (angle == 0 || !point)
        return;
    // -90 becomes 360 - 90 = 270, and -360 becomes 360, which the modulo below folds to 0. The
    // 64-bit step keeps negating INT32_MIN defined.
    if (angle < 0)
        angle = 360 - static_cast<int32_t>(-static_cast<int64_t>(angle) % 360);
    Turn(angle % 360, centre, point);
}

void RotateVertexByDegrees(int32_t index, float* vertex, const float* centre)
{
    if (!vertex || index < 0 || index >= 360)
        return;
    Turn(index, centre, vertex);
}

} // namespace km

// Whole-degree rotations of points and vertices with the angle tables.
#include "gfx/ShapeRotation.h"

#include <gtest/gtest.h>

using namespace km;

// Checks whole-degree rotation of points, about the origin or a given centre, and of vertices,
// comparing results within 1e-4. A positive quarter turn takes +x to +y, so (10, 0) becomes (0,
// 10).
TEST(ShapeRotation, PointsAndVertices)
{
    const float centre[2] = {5, 5};
    const struct
    {
        int32_t angle;
        const float* centre;
        float x, y;
        float wantX, wantY;
    } points[] = {
        {0, nullptr, 10, 0, 10, 0},        {90, nullptr, 10, 0, 0, 10},     {-90, nullptr, 10, 0, 0, -10},
        {270, nullptr, 10, 0, 0, -10},     {450, nullptr, 10, 0, 0, 10},    {-360, nullptr, 10, 0, 10, 0},
        {180, centre, 10, 5, 0, 5},
    };
    for (const auto& p : points) {
        SCOPED_TRACE(p.angle);
        float point[2] = {p.x, p.y};
        RotatePointByDegrees(p.angle, p.centre, point);
        EXPECT_NEAR(point[0], p.wantX, 1e-4);
        EXPECT_NEAR(point[1], p.wantY, 1e-4);
    }
    float vertex[3] = {10, 0, 7};
    RotateVertexByDegrees(90, vertex, nullptr);
    EXPECT_NEAR(vertex[0], 0, 1e-4);
    EXPECT_NEAR(vertex[1], 10, 1e-4);
    EXPECT_EQ(vertex[2], 7) << "z stays";
    // Points accept angles beyond a full turn, as 450 and -360 above show, but the vertex call
    // uses its angle as a table index, so -1 and 360 miss just either end.
    for (int32_t index : {-1, 360}) {
        float v[3] = {10, 0, 0};
        RotateVertexByDegrees(index, v, nullptr);
        EXPECT_EQ(v[0], 10) << "an index outside the table leaves the vertex alone";
    }
}

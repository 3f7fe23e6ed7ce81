// Bezier route smoothing: record counts, handle placement by tangent mode, evaluation, capacity.
#include "kmgen_lib/BezierPath.h"

#include <gtest/gtest.h>

#include <vector>

using km::SmoothPathRecord;

namespace {

// Checks how route points become cubic Bezier records and how a curve is evaluated. For n points
// the output holds 3(n - 1) + 1 records in the order point, handle, handle, point, so with three
// points the route stands at 0, 3 and 6 and the handles between them. Tangent mode, handle factor
// and bound, the record buffer and the current curve are global state in km, which TearDown resets
// after each test.
SmoothPathRecord Point(float x, float y, float value = 0)
{
    SmoothPathRecord r;
    r.x = x;
    r.y = y;
    r.value = value;
    return r;
}

class BezierPath : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // HandlesFollowTheTangentMode counts on this factor and bound without setting them.
        km::SetBezierParams(0.5f, 100.0f);
        km::SetBezierTangentMode(0);
        km::AllocSmoothPath(0);
        km::SetBezierCurve(nullptr, nullptr, nullptr, nullptr);
    }
};

} // namespace

TEST_F(BezierPath, RecordCounts)
{
    // Gives 0, 1, 4, 7 and 13 records, so 16 are enough for each case.
    for (int32_t n : {0, 1, 2, 3, 5}) {
        std::vector<SmoothPathRecord> points(static_cast<size_t>(n), Point(1, 1));
        for (int32_t i = 0; i < n; ++i)
            points[static_cast<size_t>(i)].x = static_cast<float>(10 * i);
        std::vector<SmoothPathRecord> out(16);
        int32_t count = -1;
        EXPECT_TRUE(km::SmoothPathBezier(points.data(), n, out.data(), 16, count));
        EXPECT_EQ(count, n < 1 ? 0 : 3 * (n - 1) + 1) << n;
    }

    // An output that cannot hold the records is refused untouched.
    const SmoothPathRecord points[3] = {Point(0, 0), Point(10, 0), Point(20, 0)};
    // Three points need 7 records, one more than this buffer holds. The count must then become 0,
    // not keep its -1.
    km::AllocSmoothPath(6);
    int32_t count = -1;
    EXPECT_FALSE(
        km::SmoothPathBezier(points, 3, km::GetSmoothPathBuffer(), km::GetSmoothPathCapacity(), count));
    EXPECT_EQ(count, 0);
}

TEST_F(BezierPath, HandlesFollowTheTangentMode)
{
    // A right-angle corner: up along +y, then along +x.
    const SmoothPathRecord points[3] = {Point(0, 0, 7), Point(0, 10, 8), Point(20, 10, 9)};
    const struct
    {
        // Mode 1 uses the direction of the arriving segment on both sides of the corner: (0,10) -
        // 5 along +y gives (0,5), and + 10 gives (0,20). Mode 2 uses the leaving segment's
        // direction, +x, in the same way.
        int16_t mode;
        float beforeX, beforeY, afterX, afterY;
    } cases[] = {
        // mean direction 45 degrees; before: 0.5 x 10 back, after: 0.5 x 20 forward
        {0, -3.5355f, 6.4645f, 7.0711f, 17.0711f},
        {1, 0.0f, 5.0f, 0.0f, 20.0f},
        {2, -5.0f, 10.0f, 10.0f, 10.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        km::SetBezierTangentMode(c.mode);
        SmoothPathRecord out[7];
        int32_t count = 0;
        ASSERT_TRUE(km::SmoothPathBezier(points, 3, out, 7, count));
        ASSERT_EQ(count, 7);
        // The points keep their third field; the end handles sit on their points.
        EXPECT_EQ(out[0].value, 7.0f);
        EXPECT_EQ(out[3].value, 8.0f);
        EXPECT_EQ(out[6].value, 9.0f);
        EXPECT_EQ(out[1].x, 0.0f);
        EXPECT_EQ(out[1].y, 0.0f);
        EXPECT_EQ(out[5].x, 20.0f);
        EXPECT_EQ(out[5].y, 10.0f);
        EXPECT_NEAR(out[2].x, c.beforeX, 1e-3f);
        EXPECT_NEAR(out[2].y, c.beforeY, 1e-3f);
        EXPECT_NEAR(out[4].x, c.afterX, 1e-3f);
        EXPECT_NEAR(out[4].y, c.afterY, 1e-3f);
    }

    // The largest handle bounds inner handles.
    km::SetBezierTangentMode(2);
    // Unbounded, the handles would be 5 and 10 long; both are cut to 3.
    km::SetBezierParams(0.5f, 3.0f);
    SmoothPathRecord out[7];
    int32_t count = 0;
    km::SmoothPathBezier(points, 3, out, 7, count);
    EXPECT_NEAR(out[4].x, 3.0f, 1e-4f);
    EXPECT_NEAR(out[2].x, -3.0f, 1e-4f);

    // Start and end handles: factor x scale x the distance to the neighbouring point, unbounded.
    km::SetBezierStartHandle(out, count, 90.0f, 2.0f); // 0.5 x 10 x 2 along +x
    EXPECT_NEAR(out[1].x, 10.0f, 1e-4f);
    EXPECT_NEAR(out[1].y, 0.0f, 1e-4f);
    km::SetBezierEndHandle(out, count, 180.0f, 1.0f); // 0.5 x 20 along -y
    EXPECT_NEAR(out[5].x, 20.0f, 1e-4f);
    EXPECT_NEAR(out[5].y, 0.0f, 1e-4f);
}

TEST_F(BezierPath, EvaluationHitsTheEndsAndTheMiddle)
{
    const float p0[2] = {0, 0}, p1[2] = {10, 20}, p2[2] = {20, 20}, p3[2] = {30, 0};
    float out[2];
    km::SetBezierCurve(p0, p1, p2, p3);
    km::BezierEval(out, 0.0f);
    EXPECT_FLOAT_EQ(out[0], 0.0f);
    km::BezierEval(out, 1.0f);
    EXPECT_FLOAT_EQ(out[0], 30.0f);
    EXPECT_FLOAT_EQ(out[1], 0.0f);
    // The weights are 1/8, 3/8, 3/8, 1/8: x = (0 + 30 + 60 + 30) / 8 = 15.
    km::BezierEval(out, 0.5f);
    EXPECT_FLOAT_EQ(out[0], 15.0f);
    EXPECT_FLOAT_EQ(out[1], 15.0f);

    // Without a fourth point the curve is quadratic and ends at p2; its middle is y = (0 + 2 x 20
    // + 20) / 4 = 15.
    km::SetBezierCurve(p0, p1, p2, nullptr);
    km::BezierEval(out, 1.0f);
    EXPECT_FLOAT_EQ(out[0], 20.0f);
    EXPECT_FLOAT_EQ(out[1], 20.0f);
    km::BezierEval(out, 0.5f);
    EXPECT_FLOAT_EQ(out[0], 10.0f);
    EXPECT_FLOAT_EQ(out[1], 15.0f);
}

TEST_F(BezierPath, SmoothPathBuffer)
{
    km::AllocSmoothPath(10);
    EXPECT_EQ(km::GetSmoothPathCapacity(), 10);
    EXPECT_EQ(km::GetSmoothPathCount(), 0);
    km::SetSmoothPathCount(4);
    km::ResetSmoothPath();
    EXPECT_EQ(km::GetSmoothPathCount(), 0);
    // A negative size releases the buffer instead of keeping the old 10 records.
    km::AllocSmoothPath(-3);
    EXPECT_EQ(km::GetSmoothPathBuffer(), nullptr);
    EXPECT_EQ(km::GetSmoothPathCapacity(), 0);
}

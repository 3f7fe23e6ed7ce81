// The easing curves, at the points where their rules turn and outside the usual range.
#include "services/TransFunc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(TransFunc, CurvesAndTheirEdges)
{
    struct Case
    {
        int16_t kind;
        float t;
        float expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Kind by kind between 10 and 20: the delayed curve still stands at 10 at t = 0.8, and at 0.9
    // is (0.9 - 0.8) / 0.2 = half way, 15. NaN, infinity and 3.0e9 do not fit an int32_t, and
    // converting such a float is undefined, so the sine must settle on its middle value, 15,
    // instead.
    const Case cases[] = {
        {TRANSFUNC_LINEAR, 0.25f, 12.5f},
        {TRANSFUNC_LINEAR_AFTER_4_5THS, 0.5f, 10.0f},
        {TRANSFUNC_LINEAR_AFTER_4_5THS, 0.9f, 15.0f},
        {TRANSFUNC_LINEAR_AFTER_4_5THS, 0.8f, 10.0f},
        {TRANSFUNC_SINUS, 0.25f, 20.0f},
        {TRANSFUNC_SINUS, 1.0f, 15.0f},
        {TRANSFUNC_SINUS, -0.25f, 10.0f},
        {TRANSFUNC_SINUS, nan, 15.0f},
        {TRANSFUNC_SINUS, inf, 15.0f},
        {TRANSFUNC_SINUS, 3.0e9f, 15.0f},
        {TRANSFUNC_EASEOUT, 0.5f, 17.5f},
        {TRANSFUNC_EASEIN, 0.5f, 12.5f},
        {7, 0.5f, 0.0f},
        {-1, 0.5f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(TransFunc(c.kind, 10.0f, 20.0f, c.t), c.expected, 1e-4) << c.kind << " at " << c.t;
}

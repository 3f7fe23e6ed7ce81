// Leading a target: standing and moving targets against a brute-force search for the first
// meeting, targets that cannot be reached, and the meeting time of two moving circles.
#include "objects/motion/Ballistics.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace km;

namespace {

struct Shot
{
    float sx, sy, k, a, tx, ty, dx, dy, s;
};

// The first time at which the shot, flying straight at speed k from offset a, can reach the target
// (real vertical units, the inputs' verticals being doubled); -1 when none within the limit.
float FirstMeeting(const Shot& c, float limit)
{
    const float vx = c.dx * c.s, vy = c.dy * c.s; // real vertical velocity
    for (float t = 0.0f; t < limit; t += 0.0005f) {
        const float x = c.tx + vx * t - c.sx;
        const float y = (c.ty - c.sy) / 2.0f + vy * t;
        if (std::sqrt(x * x + y * y) <= c.k * t + c.a)
            return t;
    }
    return -1.0f;
}

TEST(Ballistics, AStandingTargetIsHitWhereItStands)
{
    float mx = 0, my = 0, t = 0;
    ASSERT_TRUE(CalcInterceptPointEx(0, 0, 10, 5, 30, 80, 1, 0, 0, mx, my, &t));
    EXPECT_EQ(mx, 30.0f);
    EXPECT_EQ(my, 80.0f);
    EXPECT_FLOAT_EQ(t, 5.0f) << "length of (30, 80 / 2) over the speed";
    ASSERT_TRUE(CalcInterceptPoint(0, 0, 10, 30, 80, 0, 0, 7, mx, my));
}

TEST(Ballistics, AMovingTargetIsMetAtTheFirstPossibleTime)
{
    const Shot cases[] = {
        {0, 0, 20, 0, 100, 0, 0, 1, 5},     // crossing upward
        {0, 0, 20, 0, 100, 40, -1, 0, 8},   // coming closer
        {50, 60, 30, 10, 200, -100, 0.6f, 0.8f, 12}, // with a launch offset
        {0, 0, 15, -5, -80, 120, 0.8f, -0.6f, 6},    // negative offset, target left of the shooter
        {0, 0, 20, 0, 100, 0, 1, 0, 10},    // running away slower than the shot
    };
    for (const Shot& c : cases) {
        float mx = 0, my = 0, t = -1;
        ASSERT_TRUE(CalcInterceptPointEx(c.sx, c.sy, c.k, c.a, c.tx, c.ty, c.dx, c.dy, c.s, mx, my, &t)) << c.tx;
        const float first = FirstMeeting(c, 100.0f);
        ASSERT_GE(first, 0.0f);
        EXPECT_NEAR(t, first, 0.01f) << c.tx << "," << c.ty;
        // The target stands at the meeting point then.
        EXPECT_NEAR(mx, c.tx + t * c.dx * c.s, 1.0f);
        EXPECT_NEAR(my, c.ty + t * 2.0f * c.dy * c.s, 1.0f);
    }
}

TEST(Ballistics, UnreachableTargetsWriteNothing)
{
    const Shot cases[] = {
        {0, 0, 10, 0, 100, 0, 1, 0, 20},   // running away faster than the shot
        {0, 0, 10, 0, 0, 200, 0, 1, 11},   // running away vertically
        {0, 0, 0, 0, 100, 0, 1, 0, 5},     // a shot that does not move
        {0, 0, 0, 0, 100, 0, 0, 0, 0},
    };
    for (const Shot& c : cases) {
        float mx = 123, my = 456, t = 789;
        EXPECT_FALSE(CalcInterceptPointEx(c.sx, c.sy, c.k, c.a, c.tx, c.ty, c.dx, c.dy, c.s, mx, my, &t)) << c.s;
        EXPECT_EQ(mx, 123.0f);
        EXPECT_EQ(my, 456.0f);
        EXPECT_EQ(t, 789.0f);
    }
}

TEST(Ballistics, CirclesTouchAtTheEarliestTime)
{
    struct Case
    {
        MovingCircle a, b;
        bool touches;
        float time;
    };
    const Case cases[] = {
        {{0, 0, 0, 0, 1}, {10, 0, -1, 0, 1}, true, 8.0f},     // approaching
        {{0, 0, 1, 0, 1}, {10, 0, -1, 0, 1}, true, 4.0f},     // both moving
        {{0, 0, 0, 0, 3}, {2, 0, 1, 0, 3}, true, 4.0f},       // overlapping now: the later root
        {{0, 0, 0, 0, 1}, {10, 0, 1, 0, 1}, false, 0.0f},     // moving apart
        {{0, 0, 0, 0, 1}, {10, 10, -1, 0, 1}, false, 0.0f},   // passing by
        {{0, 0, 2, 2, 1}, {10, 0, 2, 2, 1}, false, 0.0f},     // no relative motion
    };
    for (const Case& c : cases) {
        float t = -1.0f;
        EXPECT_EQ(CircleCollisionTime(c.a, c.b, t), c.touches) << c.b.x << "," << c.b.vx;
        if (c.touches) {
            EXPECT_NEAR(t, c.time, 1e-4f);
        }
    }
}

} // namespace

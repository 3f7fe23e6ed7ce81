// Leading a moving target: where and when a shot of known speed meets it.
#include "objects/motion/Ballistics.h"

#include "kmgen_lib/geometry.h"

#include <cmath>

namespace km {

namespace {

// Solves for the moment a shot and a moving target share a point, and for the moment two moving
// circles touch. The intercept turns the meeting condition into a quadratic for the horizontal
// part of the firing direction, then checks each candidate against the target's real position.
// Vertical values are doubled throughout, so the vertical part of a distance is halved before it
// is measured. Both calculations keep no state and write their results only on success.
constexpr float kNoMeeting = 1000000.0f;
constexpr float kMeetTolerance = 1.0f;

} // namespace

bool CalcInterceptPointEx(float sx, float sy, float k, float a, float tx, float ty, float dirX, float dirY, float s,
                          float& meetX, float& meetY, float* time)
{
    // A shot that does not move meets nothing.
    if (!(k > 0.0f))
        return false;
    const float dx = tx - sx;
    const float dy = ty - sy;
    if (dirX * s == 0.0f && dirY * s == 0.0f) {
        meetX = tx;
        meetY = ty;
        // With dx 30, doubled dy 80 and shot speed 10, the distance is the root of 30² + 40²,
        // which is 50, and the time is 5.
        if (time)
            *time = std::sqrt(dx * dx + (dy / 2.0f) * (dy / 2.0f)) / k;
        return true;
    }
    const float vx = dirX * s;
    const float vy = 2.0f * dirY * s;
    // For a direction with horizontal part c and vertical part v, removing the time from both
    // meeting equations leaves B * c + 2 * C * v = A. Squaring with v² = 1 - c² gives c² + p * c +
    // q = 0.
    const float A = vy * dx - vx * dy;
    const float B = vy * a - dy * k;
    const float C = dx * k - vx * a;
    const float D = B * B + 4.0f * C * C;
    const float p = -(2.0f * B * A) / D;
    const float q = (A * A - 4.0f * C * C) / D;
    // D is 0 when B and C both are, and the division then gives no finite value.
    if (!std::isfinite(p) || !std::isfinite(q))
        return false;
    const float disc = p * p / 4.0f - q;
    if (disc < 0.0f)
        return false;
    float roots[2] = {-p / 2.0f, 0.0f};
    int count = 1;
    if (disc > 0.0f) {
        const float w = std::sqrt(disc);
        roots[0] = -p / 2.0f + w;
        roots[1] = -p / 2.0f - w;
        count = 2;
    }
    float best = kNoMeeting, bestX = 0.0f, bestY = 0.0f;
    for (int i = 0; i < count; ++i) {
        float c = roots[i];
        // With dx 40, dy 0, shot speed 10 and a target moving straight along y at factor 6, c is
        // 0.8 and t is 40 / 8 = 5. The shot's y offset is 50 * 2 * 0.6 = 60, which equals 5 * 12.
        float t = (dx - a * c) / (k * c - vx);
        // A negative time is mirrored into a new candidate, which counts only if it passes the
        // position test below.
        if (t < 0.0f) {
            c = -c;
            t = -t;
        }
        // Without a real vertical component there is no firing direction.
        if (!std::isfinite(t) || !(std::fabs(c) <= 1.0f))
            continue;
        const float r = k * t + a;
        const float x = sx + r * c;
        const float vertical = r * 2.0f * std::sqrt(1.0f - c * c);
        for (const float y : {sy + vertical, sy - vertical}) {
            // Squaring lost the sign of the vertical part, so both are tried and the target's
            // position decides. The strict comparison keeps the earliest match.
            if (t < best && FloatNearlyEqual(tx + t * vx, x, kMeetTolerance) &&
                FloatNearlyEqual(ty + t * vy, y, kMeetTolerance)) {
                best = t;
                bestX = x;
                bestY = y;
            }
        }
    }
    if (best >= kNoMeeting)
        return false;
    meetX = bestX;
    meetY = bestY;
    if (time)
        *time = best;
    return true;
}

bool CalcInterceptPoint(float sx, float sy, float k, float tx, float ty, float dirX, float dirY, float s, float& meetX,
                        float& meetY, float* time)
{
    return CalcInterceptPointEx(sx, sy, k, 0.0f, tx, ty, dirX, dirY, s, meetX, meetY, time);
}

bool CircleCollisionTime(const MovingCircle& a, const MovingCircle& b, float& time)
{
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float vx = b.vx - a.vx, vy = b.vy - a.vy;
    const float reach = a.radius + b.radius;
    const float qa = vx * vx + vy * vy;
    const float qb = 2.0f * (dx * vx + dy * vy);
    const float qc = dx * dx + dy * dy - reach * reach;
    if (qa == 0.0f)
        return false; // no relative motion: the distance never changes
    const float disc = qb * qb - 4.0f * qa * qc;
    if (disc < 0.0f)
        return false;
    const float w = std::sqrt(disc);
    const float t1 = (-qb - w) / (2.0f * qa);
    const float t2 = (-qb + w) / (2.0f * qa);
    // With centres 10 apart closing at 2 and radii adding up to 2, the roots are 4 and 6, and 4 is
    // taken. Circles that already overlap have a negative first root, so the answer is when their
    // edges touch again on parting.
    const float t = t1 >= 0.0f ? t1 : t2;
    if (t < 0.0f)
        return false;
    time = t;
    return true;
}

} // namespace km

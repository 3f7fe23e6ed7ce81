// Leading a moving target: where and when a shot of known speed meets it.
#pragma once

namespace km {

// Shooter and target positions with their vertical values already doubled; the target moves
// along the unit direction times the speed factor (its vertical velocity is doubled here). Writes
// the meeting point (doubled vertical) and, when asked, the flight time; false, writing nothing,
// when no meeting point lies below a flight time of 1000000.
bool CalcInterceptPointEx(float shooterX, float shooterY, float shotSpeed, float launchOffset, float targetX,
                          float targetY, float dirX, float dirY, float speedFactor, float& meetX, float& meetY,
                          float* time = nullptr);
// The same without a launch offset.
bool CalcInterceptPoint(float shooterX, float shooterY, float shotSpeed, float targetX, float targetY, float dirX,
                        float dirY, float speedFactor, float& meetX, float& meetY, float* time = nullptr);

struct MovingCircle
{
    float x = 0.0f;
    float y = 0.0f;
    float vx = 0.0f;
    float vy = 0.0f;
    float radius = 0.0f;
};
// The earliest time t >= 0 at which the two circles touch; false when they never do.
bool CircleCollisionTime(const MovingCircle& a, const MovingCircle& b, float& time);

} // namespace km

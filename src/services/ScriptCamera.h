// The scripted camera: a position that glides toward its target, or toward the centre of the
// objects of a goid while it follows one. Level scripts set it; the shell's view moves the view to
// it each frame and steps it (StepCamera, app/GameView.h, which finds a followed group among the
// objects).
#pragma once
#include <cstdint>

class CCamera
{
public:
    static constexpr float kAcceleration = 1500.0f; // map units per second squared
    static constexpr float kMinSpeed = 100.0f;      // map units per second
    static constexpr float kBrakeDistance = 100.0f; // it slows down inside this distance
    static constexpr float kSnapDistance = 2.0f;

    float fPosX = 0.0f, fPosY = 0.0f;
    float fTargetX = 0.0f, fTargetY = 0.0f;
    float fSpeed = 0.0f;
    float fMaxSpeed = 1500.0f;
    // The fraction of the screen at which the camera position is shown.
    float fAnchorX = 0.5f, fAnchorY = 0.5f;
    int32_t lFollowGoid = -1;

    bool isFollowing() const { return lFollowGoid != -1; }
    bool isAtTarget() const { return fPosX == fTargetX && fPosY == fTargetY; }
    // What scripts see as moving: away from the target on both axes, or following a group.
    bool isMoving() const { return (fPosX != fTargetX && fPosY != fTargetY) || isFollowing(); }
    // At rest at (x, y), following nothing.
    void placeAt(float x, float y)
    {
        fPosX = fTargetX = x;
        fPosY = fTargetY = y;
        fSpeed = 0.0f;
        lFollowGoid = -1;
    }
};
extern CCamera g_camera;

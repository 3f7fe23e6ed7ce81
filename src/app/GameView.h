// The view over the map: its origin (km::CameraPositionX/Y), scrolling and centring, the scripted
// camera that glides to a target or follows a group, following the selection, and the cut-scene
// bars (g_cinescope).
#pragma once
#include "services/ScriptCamera.h"

#include <cstdint>

class CGfxEngine;
namespace km {
class CObjectList;
}

// The view origin kept inside the map (on a map narrower than the screen it may end negative).
void ClampView(int32_t mapWidth, int32_t mapHeight);
// The map point at the screen centre, clamped.
void CenterView(int32_t x, int32_t y, int32_t mapWidth, int32_t mapHeight);
void ScrollView(int32_t dx, int32_t dy, int32_t mapWidth, int32_t mapHeight);
// The same on the map that is loaded.
void CenterViewOnMap(int32_t x, int32_t y);
void ScrollViewOnMap(int32_t dx, int32_t dy);

// The integer centre of the list's objects (0 for an empty or missing list); y is lifted by the
// objects' height above ground as they are drawn.
int32_t GroupCenterX(const km::CObjectList* list);
int32_t GroupCenterY(const km::CObjectList* list);

// One frame of the camera's movement: toward its target, or toward the centre of its followed
// goid's objects in sight (when none is left it stays where it is and follows nothing).
void StepCamera(CCamera& camera, int32_t frameMs);

// The frame's steps: the view moves to the camera (while it is away from its target on either
// axis or follows a group, and once more on the frame that snaps it onto the target), then the
// camera steps; the view follows the selection while following is on.
void ApplyCameraToView();
void FollowSelection();

// The cut-scene bars of g_cinescope: at rest without bars; slid by the frame time (500 ms in or
// out); drawn over the screen.
void Cinescope_reset();
void Cinescope_step(int32_t frameMs);
void Cinescope_draw(CGfxEngine* engine);
// The bars are out and do not jump: the hover and info panels show.
bool Cinescope_isOut();

// What scripts set of the screen's presentation and the frames read: the letter-box bars of cut
// scenes, the mouse handed to the GUI alone, and the mini-map's visibility. The screen fade is
// g_screenFade (ColorFade.h).
//
// Shared seam: the view fills FrameHooks::view's cinescope steps from g_cinescope; the game
// frame reads the flags. None of this goes into save games.
#pragma once
#include <cstdint>

struct CCinescope
{
    // 1 the bars come in, -1 they go out, 0 at rest.
    int16_t sDirection = 0;
    // 0 (no bars) to 1 (bars fully in).
    float fPosition = 0.0f;
    // The bars jump instead of moving.
    uint8_t bInstant = 0;
    // How far the bars reach into the screen when fully in, in pixels.
    int16_t sCinescopeHeight = 100;

    // At rest without bars (every level start).
    void reset() { *this = CCinescope{}; }
};
extern CCinescope g_cinescope;

// Mouse clicks in the game view give no orders; only the GUI reacts to the mouse.
extern uint8_t g_bGuiMouseOnly;
// The mini-map is shown while this is not 0 (1 at start); the cached transform of the mini-map's
// picture is rebuilt when its flag is clear.
extern int32_t g_lMiniMapShown;
extern uint8_t g_bMiniMapTransformCached;

// The goid of the object group drawn highlighted (-1 none; "camera::setHilight").
extern int32_t g_lHighlightGoid;
// Non-zero while the view keeps the selection at the screen centre.
extern int32_t g_lFollowSelection;

// Back to the start values, the scripted camera too (tests).
void ResetScreenStateForTests();

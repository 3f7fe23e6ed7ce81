// What the game state's mouse commands read of the player's options: the mouse scheme and the
// edge-scroll values, set by the options screens' script functions.
#pragma once
#include "kmgen_lib/_cyclicCounter.h"

#include <cstdint>
#include <string>

// 0: the left button selects and the right button orders; 1: the left button does both;
// 2: scheme 0, but a pending order of the order menu is given with the left button and cancelled
// with the right one. Any other value turns every scheme-dependent step off.
extern int16_t sMouseHandling;

// The edge-scroll parameters: the step while the mouse is away from the edges, the largest step,
// the growth of the step per scroll step and the game milliseconds per scroll step.
struct EdgeScrollParams
{
    int16_t sMin = 32;
    int16_t sMax = 32;
    int16_t sIncrease = 0;
    int32_t sDelay = 500;
};
extern EdgeScrollParams g_EdgeScroll;

namespace km {
struct _OBJECT;
}

// What a drag that starts now will do: set by the press callbacks and the click routines.
enum DragAction : int16_t {
    DRAG_NOTHING = 0,
    DRAG_FORMATION = 1,
    DRAG_AREA = 2,
    DRAG_RECTANGLE = 3,
};
extern int16_t sDragAction;
// The drag under way: set at drag start from sDragAction, cleared at release.
extern int32_t bFormationDrag;
extern int32_t bAreaDrag;
extern int32_t bDragRectPending;
// A left press on the mini map: the edge-scroll step centres the view on the mini-map point.
extern uint8_t bMiniMapDrag;
// Map positions of the last left and right presses.
extern int16_t sLeftPressMapX;
extern int16_t sLeftPressMapY;
extern int16_t sRightPressMapX;
extern int16_t sRightPressMapY;
// A left double click that hit no HUD object; the pointer drawing consumes it.
extern uint8_t bViewDoubleClick;
// The HUD object whose click routine ran last.
extern km::_OBJECT* pClickedHudObject;
// The type row of the building chosen in the order menu that waits to be placed; 0 none.
extern int16_t sOrderMode;
// The current edge-scroll step in map pixels, and the game tick of the last scroll step.
extern int16_t sScrollSpeed;
extern int32_t lLastScrollTick;
// Zoom of the mini map, shared with its drawing.
extern float fMiniMapZoom;

// The fade of the replay controls' feedback image under the pointer (the replay controls start it).
extern km::_cyclicCounter g_ReplayFeedbackFade;

// The two texts scripts set for the pointer's text box: the code run with the hovered object's
// uid (its result is the first line) and the line below it.
struct TooltipTexts
{
    std::string code;
    std::string second;
};
extern TooltipTexts g_TooltipTexts;

// Every value above back to its start (level start clears the drags; tests all).
void ResetMouseCommands();

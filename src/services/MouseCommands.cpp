// The player's mouse scheme, the edge-scroll values and the state of the game state's mouse commands.
#include "services/MouseCommands.h"

// Holds the values that the mouse callbacks, the edge scroll and the pointer drawing share, as
// plain globals with no access functions. The options set the scheme and the scroll parameters; a
// press chooses sDragAction, and the start of a drag turns that choice into one of the drag flags.
// ResetMouseCommands returns the gesture, scroll and mini-map state to its starting values.
int16_t sMouseHandling = 0;
EdgeScrollParams g_EdgeScroll;

int16_t sDragAction = DRAG_NOTHING;
int32_t bFormationDrag = 0;
int32_t bAreaDrag = 0;
int32_t bDragRectPending = 0;
uint8_t bMiniMapDrag = 0;
int16_t sLeftPressMapX = 0;
int16_t sLeftPressMapY = 0;
int16_t sRightPressMapX = 0;
int16_t sRightPressMapY = 0;
uint8_t bViewDoubleClick = 0;
km::_OBJECT* pClickedHudObject = nullptr;
int16_t sOrderMode = 0;
int16_t sScrollSpeed = 32;
int32_t lLastScrollTick = 0;
float fMiniMapZoom = 1.0f;
km::_cyclicCounter g_ReplayFeedbackFade;
TooltipTexts g_TooltipTexts;

// Leaves sMouseHandling, g_EdgeScroll and g_TooltipTexts alone, so the player's options last from
// level to level. A new piece of per-level state has to be added here as well as given its initial
// value above.
void ResetMouseCommands()
{
    sDragAction = DRAG_NOTHING;
    bFormationDrag = bAreaDrag = bDragRectPending = 0;
    bMiniMapDrag = 0;
    sLeftPressMapX = sLeftPressMapY = sRightPressMapX = sRightPressMapY = 0;
    bViewDoubleClick = 0;
    // Forgets the object without touching it: the pointer is a mere reference, and nothing here
    // owns what it points to.
    pClickedHudObject = nullptr;
    sOrderMode = 0;
    // Repeats the literal from the definition instead of reading g_EdgeScroll.sMin, so keep the
    // two numbers equal when either changes.
    sScrollSpeed = 32;
    lLastScrollTick = 0;
    fMiniMapZoom = 1.0f;
    g_ReplayFeedbackFade = km::_cyclicCounter{};
}

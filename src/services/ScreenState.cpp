// The screen presentation state the scripts set.
#include "services/ScreenState.h"
#include "services/ScriptCamera.h"

// These start values are repeated in the reset below, so a changed default must be changed in both
// places; the two structs take theirs from member defaults.
CCinescope g_cinescope;
CCamera g_camera;
uint8_t g_bGuiMouseOnly = 0;
int32_t g_lMiniMapShown = 1;
uint8_t g_bMiniMapTransformCached = 0;
int32_t g_lHighlightGoid = -1;
int32_t g_lFollowSelection = 0;

void ResetScreenStateForTests()
{
    g_cinescope.reset();
    g_bGuiMouseOnly = 0;
    g_lMiniMapShown = 1;
    g_bMiniMapTransformCached = 0;
    g_lHighlightGoid = -1;
    g_lFollowSelection = 0;
    g_camera = CCamera{};
}

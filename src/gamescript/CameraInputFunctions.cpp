// The level script moves and locks the scripted camera, highlights a placement, binds script lines
// to keys and reads the mouse. The shell's view moves the screen to the camera each frame; these
// functions only set and read its state. On the host a camera move is recorded so that every
// client's camera glides alike.
#include "gamescript/GameScriptBinding.h"
#include "gamescript/GameScriptFunctions.h"
#include "gamescript/ScriptVarObject.h"

#include "control/Selection.h"
#include "gfx/GfxEngine.h"
#include "kmgen_lib/NetServices.h"
#include "kmgen_lib/ShellServices.h"
#include "net/NetExecute.h"
#include "net/NetMessages.h"
#include "objects/queries/ObjectQueries.h"
#include "services/KeyBindings.h"
#include "services/MouseInput.h"
#include "services/NetMsgIds.h"
#include "services/ScreenState.h"
#include "services/ScriptCamera.h"

#include <optional>

namespace {

bool IsHost()
{
    const km::NetServices* net = km::GetNetServices();
    return net && net->isHost();
}

// The map point at the screen centre.
float ViewCentreX()
{
    return static_cast<float>(km::CameraPositionX) + static_cast<float>(CGfxEngine::s_lScreenWidth) / 2.0f;
}

float ViewCentreY()
{
    return static_cast<float>(km::CameraPositionY) + static_cast<float>(CGfxEngine::s_lScreenHeight) / 2.0f;
}

// The camera starts from what the player sees and glides to the point, following nothing.
void GlideTo(int32_t x, int32_t y)
{
    g_camera.fPosX = ViewCentreX();
    g_camera.fPosY = ViewCentreY();
    g_camera.fTargetX = static_cast<float>(x);
    g_camera.fTargetY = static_cast<float>(y);
    g_camera.fSpeed = 0.0f;
    g_camera.lFollowGoid = -1;
}

int32_t CameraMoveTo(int32_t x, int32_t y)
{
    if (IsHost()) {
        net_post(NetMsg<NETMSG_CAMERAMOVETO>{.x = x, .y = y});
    }
    GlideTo(x, y);
    return 0;
}

int32_t CameraIsMoving()
{
    return g_camera.isMoving() ? 1 : 0;
}

// A speed that is not positive would never reach the target (or drive the camera away from it for
// ever): such a speed crawls at the slowest pace instead.
int32_t CameraSetSpeed(float speed)
{
    g_camera.fMaxSpeed = speed > CCamera::kMinSpeed ? speed : CCamera::kMinSpeed;
    return 1;
}

int32_t CameraLockTo(int32_t opsId)
{
    g_camera.placeAt(ViewCentreX(), ViewCentreY());
    g_camera.lFollowGoid = opsId;
    return 1;
}

int32_t CameraSetCenter(float x, float y)
{
    g_camera.fAnchorX = x;
    g_camera.fAnchorY = y;
    return 1;
}

int32_t CameraSetHilight(int32_t opsId)
{
    g_lHighlightGoid = opsId;
    return 1;
}

int32_t KeysBind(int32_t attributes, const char* key, const char* script, std::optional<int32_t> ownThread)
{
    g_KeyBindings.bind(attributes, key ? key[0] : '\0', script, ownThread.value_or(0) != 0);
    return 1;
}

int32_t KeysClear()
{
    g_KeyBindings.clear();
    return 1;
}

int32_t MouseX()
{
    return MouseState.sX;
}

int32_t MouseY()
{
    return MouseState.sY;
}

int32_t MouseButtonStatus(int32_t button)
{
    if (button < MOUSE_LEFT || button > MOUSE_MIDDLE)
        return 0;
    return MouseState.bDown[button] ? 1 : 0;
}

int32_t MouseHoverObject()
{
    return ScriptObjectValue(
        km::PickObjectAt(km::CameraPositionX + MouseState.sX, km::CameraPositionY + MouseState.sY, 1));
}

int32_t MouseSelectedObject()
{
    return ScriptObjectValue(km::GetFirstSelected());
}

// A client's camera glides as the host's script moved it.
void OnCameraMoveTo(const NetMsgContext&, const NetMsg<NETMSG_CAMERAMOVETO>& m)
{
    GlideTo(m.x, m.y);
}

} // namespace

void InstallCameraReceivers()
{
    net_on<NETMSG_CAMERAMOVETO>(false, OnCameraMoveTo);
}

GAME_SCRIPT_FUNCTION(gsf_camera_setSpeed, CameraSetSpeed, "(sSpeed [400 = normal])", "*")
GAME_SCRIPT_FUNCTION(gsf_camera_moveTo, CameraMoveTo, "(x,y)", "value,value")
GAME_SCRIPT_FUNCTION(gsf_camera_isMoving, CameraIsMoving, "()", "")
GAME_SCRIPT_FUNCTION(gsf_camera_lockTo, CameraLockTo, "(sOpsId)", "*")
GAME_SCRIPT_FUNCTION(gsf_camera_setCenter, CameraSetCenter, "(fX,fY)", "*,*")
GAME_SCRIPT_FUNCTION(gsf_camera_setHilight, CameraSetHilight, "(sOpsId)", "*")
GAME_SCRIPT_FUNCTION(gsf_keys_bind, KeysBind, "(lKPAttribs, cKey, pszScript [, bExecuteAsOwnThread = false ])",
                     "*,string,string", "*,string,string,*")
GAME_SCRIPT_FUNCTION(gsf_keys_clear, KeysClear, "()", "")
GAME_SCRIPT_FUNCTION(gsf_mouse_getX, MouseX, "()", "")
GAME_SCRIPT_FUNCTION(gsf_mouse_getY, MouseY, "()", "")
GAME_SCRIPT_FUNCTION(gsf_mouse_getButtonStatus, MouseButtonStatus, "(sButton(0=left,1=right,2=middle))", "*")
GAME_SCRIPT_FUNCTION(gsf_mouse_getHoverObject, MouseHoverObject, "()", "")
GAME_SCRIPT_FUNCTION(gsf_mouse_getSelectedObject, MouseSelectedObject, "()", "")

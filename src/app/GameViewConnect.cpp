// The game view's frame steps and the view services the object model and the shell's keys reach.
#include "app/GameView.h"
#include "app/ServiceConnections.h"

#include "gamescript/GameScriptFunctions.h"
#include "gfx/GfxEngine.h"
#include "kmgen_lib/ShellServices.h"
#include "objects/store/ObjectHooks.h"
#include "services/FrameHooks.h"

// Fills the view slots of the frame hooks and the object model's shell hooks, so callers reach the
// view through the hook tables. The frame's scroll and centre slots get the variants for the
// loaded map, while the object model's CenterView takes the map size from its caller.
void ConnectGameView()
{
    FrameHooks::View& view = GetFrameHooks().view;
    view.applyCameraToView = ApplyCameraToView;
    view.followSelection = FollowSelection;
    view.cinescopeStep = Cinescope_step;
    view.cinescopeReset = Cinescope_reset;
    view.cinescopeOut = Cinescope_isOut;
    view.scrollView = ScrollViewOnMap;
    view.centerView = CenterViewOnMap;

    km::ObjectShellHooks& shell = km::GetObjectHooks().shell;
    shell.CenterView = CenterView;
    // Stores the origin as given, without ClampView, so keeping it inside the map is up to the
    // caller.
    shell.setViewOrigin = [](int32_t x, int32_t y) {
        km::CameraPositionX = x;
        km::CameraPositionY = y;
    };
    InstallCameraReceivers();
}

// The game frame's object drawing: the main drawing list and the markers through the object
// render pass on the game's engine, the game view the objects are placed in, and what the
// selection overlays ask of the shell and unit control.
#include "app/ServiceConnections.h"

#include "app/LevelStart.h"

#include "gfx/GfxEngine.h"
#include "kmgen_lib/ShellServices.h"
#include "control/RouteServer.h"
#include "objects/ObjectDebugPanel.h"
#include "objects/effects/ObjectDrawHooks.h"
#include "objects/store/ObjectHooks.h"
#include "objects/queries/ObjectQueries.h"
#include "objects/ObjectRender.h"
#include "objects/store/ObjectSet.h"
#include "objects/store/ObjectStore.h"
#include "services/CommandLineSettings.h"
#include "services/FrameHooks.h"
#include "services/MouseInput.h"
#include "services/ShellServices.h"
#include "services/ShortcutSet.h"
#include "units/NameTables.h"
#include "units/ObjectStateOps.h"

#include <algorithm>
#include <vector>

namespace {

constexpr uint16_t kShowAllAction = 641;

// The objects draw on the game's engine, whichever engine the window made last.
void DrawMainObjects()
{
    km::SetObjectDrawEngine(CGfxEngine::primary());
    km::DrawObjectList(km::gDrawList, false, true);
    km::DrawObjectList(km::gMarkerList, false, false);
    km::DrawObjectDebugPanel(km::gDrawList, false);
}

} // namespace

void ConnectObjectRendering()
{
    FrameHooks& h = GetFrameHooks();
    h.units.drawMapObjects = DrawMainObjects;
    // The dedicated server runs the draw routines for what they do besides drawing; it has no
    // view, so nothing is on its screen.
    h.units.drawServerObjects = [] {
        km::SetObjectDrawEngine(CGfxEngine::primary());
        km::DrawObjectList(km::gDrawList, false, true);
    };
    km::ObjectShellHooks& shell = km::GetObjectHooks().shell;
    if (!shell.getView && !IsDedicated()) {
        shell.getView = [] {
            return km::ObjectViewRect{km::CameraPositionX, km::CameraPositionY, CGfxEngine::s_lScreenWidth,
                                      CGfxEngine::s_lScreenHeight, 1.0f};
        };
    }
    km::ObjectRenderHooks& render = km::GetObjectRenderHooks();
    render.isDedicated = [] { return IsDedicated(); };
    render.pointer = [](int32_t& x, int32_t& y) {
        x = MouseState.sX;
        y = MouseState.sY;
    };
    // The interface is the HUD's panels and buttons, whether or not they take clicks.
    render.pointerOverInterface = [] {
        return km::FindListedObjectAt(MouseState.sX, MouseState.sY, 0, 0) != nullptr;
    };
    render.showAllPressed = [] { return g_ModifierQueryShortcuts.isActionPressed(kShowAllAction); };
    // An object waits for the network nodes linked to it.
    render.waitList = [](const km::_OBJECT* obj) {
        return obj && obj->pResLinks ? obj->pResLinks->members() : std::vector<km::CObjHandle>{};
    };
    render.objectsInView = [] { return km::gCVPList; };
    km::ObjectDebugPanelHooks& debug = km::GetObjectDebugPanelHooks();
    debug.routeRequests = [](const km::_OBJECT* obj) {
        std::vector<km::RouteRequestView> out;
        for (const km::CRouteRequest& r : km::GetRouteServer().queue())
            if (r.object.resolve() == obj)
                out.push_back({r.opcode >> 11, r.p1, r.p2});
        return out;
    };
    debug.stateName = [](int32_t state) { return km::CmdNames().getName(state); };
    debug.markPath = [](const km::_OBJECT* obj) { km::GetRouteServer().MarkPathDebugEffects(obj); };
    render.objectScreenBox = [](const km::_OBJECT* obj, km::RenderBox& box) {
        km::ObjectScreenBox b;
        km::GetObjectScreenBox(obj, b);
        if (b.x1 == km::ObjectScreenBox::kEmpty)
            return;
        if (!box.valid) {
            box = {b.x1, b.y1, b.x2, b.y2, true};
            return;
        }
        box.left = std::min(box.left, b.x1);
        box.top = std::min(box.top, b.y1);
        box.right = std::max(box.right, b.x2);
        box.bottom = std::max(box.bottom, b.y2);
    };
}

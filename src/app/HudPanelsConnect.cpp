// The HUD panels and the script dialog windows joined to the frame, the pointer, the order menu and the rich text's icons.
#include "app/GameMouse.h"
#include "app/PointerDrawing.h"
#include "app/ServiceConnections.h"
#include "gui/HudFrames.h"
#include "gui/HudText.h"
#include "gui/HudTextPanels.h"
#include "gui/ScriptDialogs.h"
#include "kmgen_lib/ObjectList.h"
#include "objects/record/Object.h"
#include "objects/combat/ObjectInfo.h"
#include "objects/queries/ObjectQueries.h"
#include "objects/store/ObjectStore.h"
#include "kmgen_lib/SharedHelpers.h"
#include "services/GameData.h"
#include "services/FrameHooks.h"
#include "services/LocalParty.h"
#include "services/GameClock.h"
#include "units/HandlerTable.h"
#include "units/OrderMenu.h"

#include <algorithm>

namespace {

bool TextBoxShown()
{
    return km::GetObjectTextBox().hasRows();
}

void HideTextBox()
{
    km::GetObjectTextBox().setObject(nullptr, 0, 0);
}

// The type's text box beside an order button, with the party's resources as its inputs so that
// it is laid out again when they change.
void ShowCostPanel(int16_t row, int32_t x, int32_t y)
{
    const int16_t party = km::ObjLocalParty();
    const auto& resources = km::GetInfoPanelHooks().partyResources;
    const km::CPrice have = resources ? resources(party) : km::CPrice{};
    km::CTypeTextBox& box = km::GetTypeTextBox();
    km::TypeTextBox_fill(box, row, party, have.amounts[0], have.amounts[1], have.amounts[2], have.amounts[3], 0);
    box.sX = static_cast<int16_t>(x);
    box.sY = static_cast<int16_t>(y);
    box.drawPanel();
}

constexpr int32_t kInfoPanelHandlerSlot = 144;
constexpr int32_t kPopupHoverMs = 250;
constexpr int16_t COL_NO_TYPE_POPUP = 115;

// What a type popup shows of an object: its type row, operating mode (0 or 1) and party; the
// empty triple fades the popup out.
InfoTriple PopupTriple(const km::_OBJECT* obj)
{
    if (!obj)
        return InfoTriple{};
    return InfoTriple{obj->sGroup, static_cast<int16_t>(obj->sOperatingMode == 1 ? 1 : 0), obj->sParty};
}

InfoTriple SelectedTriple()
{
    return PopupTriple(static_cast<km::_OBJECT*>(km::GetFirstSelectedObject()));
}

// The object under the pointer once it has rested on it for the hover time, unless it is
// selected (the first popup shows that) or its type asks for no popup.
InfoTriple HoveredTriple()
{
    static const km::_OBJECT* s_last = nullptr;
    static uint32_t s_lastUid = 0;
    static int32_t s_restedMs = 0;
    const km::_OBJECT* obj = km::PickObjectAt(MouseMapX(), MouseMapY(), 1);
    if (obj != s_last || (obj && obj->uid != s_lastUid)) {
        s_last = obj;
        s_lastUid = obj ? obj->uid : 0;
        s_restedMs = 0;
    } else {
        s_restedMs = std::min(s_restedMs + std::max(g_lFrameTicks, 0), kPopupHoverMs);
    }
    if (!obj || s_restedMs < kPopupHoverMs || obj->bSelected ||
        g_ItemDb.getInt(obj->sGroup, COL_NO_TYPE_POPUP) != 0)
        return InfoTriple{};
    return PopupTriple(obj);
}

} // namespace

void CreateInfoPanelObject()
{
    const char* name = km::GetObjectHandlerSlotName(kInfoPanelHandlerSlot);
    const km::ObjectRoutine draw = name ? km::FindObjectRoutine(name) : nullptr;
    if (!draw || !km::gInterfaceList || !km::gInterfacePool || !km::gInterfacePool->last())
        return;
    for (km::CObjectList::Node* node = km::gInterfaceList->first(); node; node = node->pNext)
        if (static_cast<km::_OBJECT*>(node->pObj)->pfnDraw == draw)
            return;
    // No type: the panel takes everything it shows from the selection. Its rectangle stays empty,
    // so the pointer over it still reaches the map, as it does when nothing is selected.
    if (km::_OBJECT* panel =
            km::AllocObject(km::gInterfacePool, 0, 0, 0.0f, 0.0f, nullptr, draw, km::gInterfaceList))
        panel->bSelectable = 0;
}

void ConnectHudPanels()
{
    FrameHooks& h = GetFrameHooks();
    h.units.selectedTriple = SelectedTriple;
    h.units.hoveredTriple = HoveredTriple;
    h.hud.drawInfoPanel = [](int32_t, int32_t x, const InfoTriple& shown, float alpha) {
        km::DrawTypePopup(x, shown, alpha);
    };
    h.hud.drawObjectTextBox = [] {
        km::CObjectTextBox& box = km::GetObjectTextBox();
        box.update(g_lFrameTicks);
        box.drawPanel();
    };
    // The game's clean-up also closes the description window.
    h.gui.clearPanels = [previous = h.gui.clearPanels] {
        if (previous)
            previous();
        HideTextBox();
    };
    h.gui.closeScriptDialogs = [] { km::GetScriptDialogs().closeAll(); };
    h.gui.drawScriptDialogs = [] { km::GetScriptDialogs().draw(); };
    km::GetOrderMenuHooks().drawGuiFrame = [](int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        km::DrawGuiFrame(x1, y1, x2, y2, 0, 1.0f, km::kFrameAllCorners);
    };
    km::GetOrderMenuHooks().showCostPanel = ShowCostPanel;
    km::GetHudTextServices().infoPanelIcon = km::InfoPanel_getIcon;
    // The unit info panel is the draw routine of the interface object that shows it.
    km::RegisterHandlerRoutine("InfoPanel_draw", &km::InfoPanel_draw);

    PointerHooks& pointer = GetPointerHooks();
    pointer.textBoxShown = TextBoxShown;
    pointer.hideTextBox = HideTextBox;
    pointer.openTextBox = [](km::_OBJECT* obj, int32_t x, int32_t y) { km::GetObjectTextBox().setObject(obj, x, y); };
    pointer.drawNameBox = [](km::_OBJECT* obj, int32_t x, int32_t y) {
        km::CObjectNameBox& box = km::GetObjectNameBox();
        box.setObject(obj, x, y);
        box.drawPanel();
    };
    GameMouseHooks& mouse = GetGameMouseHooks();
    mouse.textBoxShown = TextBoxShown;
    mouse.hideTextBox = HideTextBox;
}

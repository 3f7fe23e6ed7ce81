// The HUD panels joined to the frame, the order menu and the rich text's icons.
#include "app/ServiceConnections.h"
#include "gui/HudFrames.h"
#include "gui/HudText.h"
#include "services/FrameHooks.h"
#include "units/OrderMenu.h"

void ConnectHudPanels()
{
    GetFrameHooks().hud.drawInfoPanel = [](int32_t, int32_t x, const InfoTriple& shown, float alpha) {
        km::DrawTypePopup(x, shown, alpha);
    };
    km::GetOrderMenuHooks().drawGuiFrame = [](int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        km::DrawGuiFrame(x1, y1, x2, y2, 0, 1.0f, km::kFrameAllCorners);
    };
    km::GetHudTextServices().infoPanelIcon = km::InfoPanel_getIcon;
}

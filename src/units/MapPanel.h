// The map panel in the bottom-right corner: the terrain picture, the party's groups and buildings,
// network links, a grid, the visible part of the map and the game events.
#pragma once
#include "objects/record/Object.h"

#include <cstdint>
#include <functional>

namespace km {

constexpr int32_t kMapPanelSize = 192;
constexpr int16_t kMapPanelHeight = 256;

// Where the panel is drawn: the engine's state setters and primitives, the mini-map pictures and
// the named images the panel shows.
class MapPanelSurface
{
public:
    virtual ~MapPanelSurface() = default;
    virtual void setDrawMode(int16_t mode) = 0;
    virtual void setColor(uint32_t argb) = 0;
    virtual void setLineWidth(int32_t width) = 0;
    virtual void setDrawEffect(int32_t effect) = 0;
    virtual void pushClip(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    virtual void popClip() = 0;
    virtual void rect(int32_t x1, int32_t y1, int32_t x2, int32_t y2) = 0;
    virtual void frame(int32_t x1, int32_t y1, int32_t x2, int32_t y2) = 0;
    virtual void line(int32_t x1, int32_t y1, int32_t x2, int32_t y2) = 0;
    // "Gen_WhiteCircle_Smooth" shape 0 centred at the point.
    virtual void disc(int32_t x, int32_t y, float scale) = 0;
    virtual void miniMap(int32_t x, int32_t y, float zoom, float mapX, float mapY) = 0;
    virtual void overlay(int32_t x, int32_t y, float scale, float mapX, float mapY) = 0;
    // "GUI_SmallIcons" frame at the point.
    virtual void eventMark(int32_t frame, int32_t x, int32_t y) = 0;
    // "guiframe" frame 0 at the point.
    virtual void panelFrame(int32_t x, int32_t y) = 0;
};

// What the panel reads of the shell; an empty entry reads false or 0.
// Nothing in the game fills it yet (only tests do): every slot stays empty and its step is skipped.
struct MapPanelHooks
{
    // The map display setting: 1 shows the panel while the map toggle is off.
    std::function<int32_t()> displaySetting;
    // The bottom bar of the cut scenes is held whole.
    std::function<bool()> cinescopeHold;
    std::function<bool()> takingScreenshot;
    // The mini-map overlay switch.
    std::function<bool()> overlayOn;
};
MapPanelHooks& GetMapPanelHooks();

// Places the panel at the screen's bottom-right corner (map coordinates), makes it clickable with
// the map toggle and, unless it is hidden, draws it on the surface; the picture scale is the
// mini-map picture's pixels a map unit.
void DrawMapPanel(MapPanelSurface& surface, _OBJECT* panel, float pictureScale = 1.0f / 32.0f);
// The panel's draw routine in the object pass: it places the panel and takes its toggle.
void DrawMap(_OBJECT* panel);
// Draws the panel on the object drawing engine in the HUD pass, over the fog of war; nothing for
// an object that is not a map panel.
void DrawMapOnHud(_OBJECT* panel);

void InstallMapPanel();

} // namespace km

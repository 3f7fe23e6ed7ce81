// The HUD's ornamental window frames, the two type popups at the bottom of the game view and the
// unit info icons they share with the rich text and the info panel. All of it draws through
// g_gui.pCanvas and nothing while that is null.
#pragma once
#include "services/FrameHooks.h"

#include <cstdint>
#include <limits>

struct PureGfx;

namespace km {

struct _OBJECT;

// A coordinate that says "no rectangle": the frame is drawn at the given points as they are.
constexpr int32_t kUnsetCoordinate = std::numeric_limits<int32_t>::max();

// Corners of DrawGuiFrame.
constexpr int32_t kFrameTopLeft = 1;
constexpr int32_t kFrameTopRight = 2;
constexpr int32_t kFrameBottomLeft = 4;
constexpr int32_t kFrameBottomRight = 8;
constexpr int32_t kFrameAllCorners = 15;

// Corner ornaments of "guiframe" around the rectangle grown by the margin, at the opacity (0-1).
void DrawGuiFrame(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t margin, float opacity,
                  int32_t corners);

// One type popup at left position x: the triple is (type row, operating mode, party); the
// opacity is how far the popup has faded in (0-1).
void DrawTypePopup(int32_t x, const InfoTriple& shown, float opacity);

// Unit info icon n (10-99 by the icon table); null for a number without an icon.
PureGfx* InfoPanel_getIcon(int32_t number);
// One unit info icon at (x, y); the stat icons get their framed square.
void InfoPanel_drawIcon(int32_t y, int32_t number, int32_t x);

// The info panel's pictures: set 0 its background strip ("GUI_sg"), set 1 the portrait frame
// ("GUI_sgpt"); null when missing.
PureGfx* InfoPanelImage(int32_t set, int32_t index);
// Draws every placed icon of the unit info panel's list at (x + its x offset, y + its y offset).
void InfoPanel_drawPlacedIcons(int32_t y, int32_t x);
// The unit info panel at the top centre for the first selected object (the draw routine of the
// interface object; its screen position becomes the panel's corner).
void InfoPanel_draw(_OBJECT* panelObject);

// Forgets the named graphics sets looked up so far (after the graphics caches were cleared).
void ResetHudFrameSets();

} // namespace km

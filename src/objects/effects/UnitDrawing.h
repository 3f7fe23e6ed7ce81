// Default unit drawing: the layer colour, the fog fade of colours, the layers of a unit with its
// draw-mode passes and the time-line ring.
#pragma once
#include "objects/record/Object.h"

#include <cstdint>

class CGfxEngine;
class GfxShapeSet;
struct PureGfx;

namespace km {

// clrOverride when set, else the party colour lifted by the party's brightness of set 1 (class 3)
// or set 2 (other classes).
uint32_t do_obj_getLayerColor(const _OBJECT* obj);
// Scales the colour by the object's fog fade for the draw mode (modes 0, 1, 4, 6 the alpha, mode
// 0 then drawn as 6; modes 2 and 5 red, green and blue), sets mode and colour on the engine and
// answers the colour.
uint32_t do_draw_fadeColor(uint32_t colour, int16_t mode, const _OBJECT* obj);
// Draws the layer triples of the current draw set (shadow, body, party colour, each with its
// draw-mode passes); answers the number drawn. The first body frame sets rcScreen, widened by 10.
int32_t do_draw_defaultUnit(_OBJECT* obj);
// The time-line ring of special objects: the first frame of the "tmline" sprites as rings by the
// type's column 355 (3: counter 8 := 24 and nothing drawn).
void do_draw_timeLine(_OBJECT* obj);
// Item index of the shape set at the object's screen position (its height lifted), turned to the
// 32-step direction, in the colour with draw mode 1; false when nothing was drawn.
bool do_draw_objectGfx(const _OBJECT* obj, GfxShapeSet* set, int32_t index, uint32_t colour, int16_t direction);
// A ring outline around (x, y) with the engine's line width, colour, draw mode and shape scale,
// the frame's colours along its circumference from u0 to u1 (v0 to v1 across it).
void DrawTexturedRing(CGfxEngine* engine, PureGfx* frame, float u0, float v0, float u1, float v1, int32_t x,
                      int32_t y, int32_t radius, float segmentsPer100, float yFactor);

} // namespace km

// Default unit drawing: the layer colour, the fog fade of colours, the layers of a unit with its
// draw-mode passes and the time-line ring.
#pragma once
#include "objects/Object.h"

#include <cstdint>

class CGfxEngine;

namespace km {

// clrOverride when set, else the party colour lifted by the party's brightness of set 1 (class 3)
// or set 2 (other classes).
uint32_t do_obj_getLayerColor(const _OBJECT* obj);
// Scales the colour by the object's fog fade for the draw mode (modes 0, 1, 4, 6 the alpha, mode
// 0 then drawn as 6; modes 2 and 5 red, green and blue), sets mode and colour on the engine and
// answers the colour.
uint32_t do_draw_fadeColor(uint32_t colour, int16_t mode, const _OBJECT* obj);

} // namespace km

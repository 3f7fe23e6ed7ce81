// Shaded drawing of a whole tile group: building previews at the pointer and planned buildings.
#pragma once
#include <cstdint>

namespace km {

class CTileGroup;
class CTiles;

// Shading of DrawTileGroupPreview.
enum : int16_t {
    TGP_GLOW = 0,   // pulsing outline of twelve offset copies around the group
    TGP_BRIGHT = 1, // once, brightened (shade 32)
    TGP_DIMMED = 2, // once, dimmed (shade 80)
};

// Draws the group with its sub-groups, recursively, so that the top-left corner of their common
// box lands at (x, y) in screen pixels. tiles is the tile set the group belongs to (&gTiles[slot]
// for the slot a lookup gave). Draws through the installed map draw target, or on the primary graphics engine
// when none is installed; nothing when neither exists. The min-tile shade override is -1 after.
void DrawTileGroupPreview(const CTileGroup* group, const CTiles* tiles, int32_t x, int32_t y, int16_t mode);

} // namespace km

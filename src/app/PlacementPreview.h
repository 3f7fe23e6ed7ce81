// The pointer's preview of a building site while a building type waits to be placed: the tile check
// grid around the site, the complex's display glowing at it and the lines to the resource network
// buildings it would join.
#pragma once
#include <cstdint>

class CGfxEngine;

// Map pixels: the site is the mouse map position.
void DrawPlacementPreview(CGfxEngine& engine, int16_t row, int32_t mapX, int32_t mapY);
// The lattice cells near the site: white where the footprint's ground fits, red where it does not,
// grey fading with the distance outside it (skipped where the ground does not fit), with a flicker
// near the map objects that forbid building.
void DrawTileCheckGrid(CGfxEngine& engine, int16_t row, int32_t mapX, int32_t mapY);
// The type's "Complex_<name>" model's "c_display" group, glowing at the snapped site.
void DrawComplexDisplay(int16_t row, int32_t mapX, int32_t mapY);
// A line from the site to every building of the local party that a network building there would
// link with.
void DrawConnectionLines(CGfxEngine& engine, int16_t row, int32_t mapX, int32_t mapY);

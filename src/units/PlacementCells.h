// The lattice the placement test walks, cell by cell, for the pointer's preview of a building site.
#pragma once
#include <cstdint>
#include <functional>

namespace km {

// One lattice point around a building site: its map position and offset from the site's diamond
// centre, whether it lies in the type's footprint and whether the "checkTile" tile fits there.
struct PlacementCell
{
    int32_t x = 0, y = 0;
    int32_t dx = 0, dy = 0;
    bool inFootprint = false;
    bool fits = true;
};

// Every lattice point of the placement test around the diamond that holds (x, y): rows 32 pixels
// apart within 384 up and down, columns 128 apart within 768 sideways, odd rows shifted by 64.
void ForEachPlacementCell(int16_t row, int32_t x, int32_t y, const std::function<void(const PlacementCell&)>& visit);

} // namespace km

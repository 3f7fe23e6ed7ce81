// Cell flag maps made in code (walls with gaps, pockets, plateaus, ramps), set as the map's cell
// flag grid for the route, region and line-of-sight tests.
#pragma once
#include "kmgen_lib/MapServices.h"
#include "kmgen_lib/_mrb.h"

#include <cstdint>

namespace testsupport {

class CellFlagMap
{
public:
    static constexpr uint32_t kImpassable = 0x80000000u; // bit 31
    static constexpr uint32_t kSolid = 0x40000000u;      // bit 30
    static constexpr uint32_t kRaised = 1u << 22;
    static constexpr int kKindShift = 23; // bits 23-24: terrain kind 1, 2, 3 (ramps)
    static constexpr int kLevelShift = 14; // bits 14-16: height level

    // width x height cells of 16 map units, all free; installed as the map's cell flag grid.
    CellFlagMap(int32_t width, int32_t height) : w(width), h(height)
    {
        grid._mrb_alloc32(width, height, nullptr);
        km::SetMapCellFlagGrid(&grid);
    }
    ~CellFlagMap()
    {
        if (km::GetMapCellFlagGrid() == &grid)
            km::SetMapCellFlagGrid(nullptr);
    }
    CellFlagMap(const CellFlagMap&) = delete;
    CellFlagMap& operator=(const CellFlagMap&) = delete;

    const uint32_t* data() const { return reinterpret_cast<const uint32_t*>(grid.getData()); }
    uint32_t at(int32_t x, int32_t y) { return grid.cell_get(x, y); }
    // ORs bits into the inclusive rectangle (cut to the map).
    CellFlagMap& mark(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t bits)
    {
        for (int32_t y = y1; y <= y2; ++y)
            for (int32_t x = x1; x <= x2; ++x)
                if (x >= 0 && y >= 0 && x < w && y < h)
                    grid.cell_set(x, y, grid.cell_get(x, y) | bits);
        return *this;
    }
    CellFlagMap& clear(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
    {
        for (int32_t y = y1; y <= y2; ++y)
            for (int32_t x = x1; x <= x2; ++x)
                if (x >= 0 && y >= 0 && x < w && y < h)
                    grid.cell_set(x, y, 0);
        return *this;
    }
    CellFlagMap& wall(int32_t x1, int32_t y1, int32_t x2, int32_t y2) { return mark(x1, y1, x2, y2, kImpassable); }
    // A closed ring of wall around the inclusive rectangle's inside: a pocket.
    CellFlagMap& pocket(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
    {
        wall(x1, y1, x2, y1).wall(x1, y2, x2, y2).wall(x1, y1, x1, y2).wall(x2, y1, x2, y2);
        return *this;
    }
    // Raised cells (a plateau) of a height level.
    CellFlagMap& plateau(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t level)
    {
        return mark(x1, y1, x2, y2, kRaised | (level << kLevelShift));
    }
    // One cell of a ramp: its terrain kind (1 foot, 2 slope, 3 top) and its height level.
    CellFlagMap& ramp(int32_t x, int32_t y, uint32_t kind, uint32_t level)
    {
        return mark(x, y, x, y, (kind << kKindShift) | (level << kLevelShift));
    }

    int32_t w;
    int32_t h;
    km::_mrb grid;
};

} // namespace testsupport

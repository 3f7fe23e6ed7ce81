// The route server's 16-bit block grid, refilled from masked bits of the map's cell flag grid.
#pragma once
#include "kmgen_lib/_mrb.h"

namespace km {

// The mask operations read the map's cell flag grid (SetMapCellFlagGrid) cell for cell and do
// nothing while there is none. A rectangle of four -1 selects the clip rectangle; an explicit one
// is cut to both grids. Values are 16-bit.
class CBlockMaskGrid : public _mrb
{
public:
    // The cell that addFromMask leaves alone.
    static constexpr uint16_t kNoAdd = 0x800F;

    CBlockMaskGrid(int32_t width, int32_t height);

    // cell = value where the flag cell has any bit of the mask, else 0.
    void fillFromMask(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint16_t value, uint32_t mask);
    // cell = value where the flag cell has any bit of the mask; other cells keep theirs.
    void markFromMask(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint16_t value, uint32_t mask);
    // cell += value (wrapping at 16 bits) where the flag cell has any bit of the mask and the cell
    // is not kNoAdd.
    void addFromMask(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint16_t value, uint32_t mask);
    void outline(uint32_t value, int32_t mode);

private:
    template <class Op>
    void forMaskedCells(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t mask, Op op);
};

// ORs 1 into the cell (x / 16, y / 16) of each point of a float list (x, y, x, y, ...) ended by
// a point whose x is -1.0; with block set, into the 3x3 cells around it. Cells outside the grid
// are skipped.
void MarkPointsInGrid(const float* points, _mrb& grid, bool block);

} // namespace km

// The route server's 16-bit block grid, refilled from masked bits of the map's cell flag grid.
#include "kmgen_lib/BlockMaskGrid.h"

#include "kmgen_lib/MapServices.h"

#include <algorithm>
#include <cmath>

namespace km {

// Writes 16-bit cells according to masked bits in the same cells of a 32-bit flag grid.
// forMaskedCells checks both grids, cuts the rectangle and hands each cell to an operation;
// fillFromMask, markFromMask and addFromMask differ only in that operation. The flag grid is
// fetched anew on each call. MarkPointsInGrid works apart from it, on a grid passed in.
CBlockMaskGrid::CBlockMaskGrid(int32_t width, int32_t height) : _mrb(width, height, 2) {}

template <class Op>
void CBlockMaskGrid::forMaskedCells(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t mask, Op op)
{
    _mrb* flags = GetMapCellFlagGrid();
    // The loop reads flags as 32-bit and writes cells as 16-bit values, so grids with other cell
    // sizes must be turned away before the casts.
    if (!flags || flags->getBytesPerCell() != 4 || !flags->getData() || !usable() || m_bytesPerCell != 2)
        return;
    _rect r;
    if (x1 == -1 && y1 == -1 && x2 == -1 && y2 == -1) {
        r = getClipRect();
    } else {
        if (x1 >= m_width || y1 >= m_height || x2 < 0 || y2 < 0)
            return;
        r.set(std::max(x1, 0), std::max(y1, 0), std::min(x2, m_width - 1), std::min(y2, m_height - 1));
    }
    // The two grids may differ in size, so the clip rectangle needs this cut as well.
    r.x2 = std::min(r.x2, flags->getWidth() - 1);
    r.y2 = std::min(r.y2, flags->getHeight() - 1);
    if (r.x1 > r.x2 || r.y1 > r.y2)
        return;
    const auto* flagCells = reinterpret_cast<const uint32_t*>(flags->getData());
    auto* cells = reinterpret_cast<uint16_t*>(m_cells);
    const int32_t flagWidth = flags->getWidth();
    for (int32_t y = r.y1; y <= r.y2; ++y) {
        // Each row start uses its own grid's width; a shared offset would drift apart from row 1
        // on when the widths differ.
        const uint32_t* f = flagCells + static_cast<int64_t>(y) * flagWidth;
        uint16_t* c = cells + static_cast<int64_t>(y) * m_width;
        for (int32_t x = r.x1; x <= r.x2; ++x)
            op(c[x], (f[x] & mask) != 0);
    }
}

void CBlockMaskGrid::fillFromMask(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint16_t value,
                                  uint32_t mask)
{
    forMaskedCells(x1, y1, x2, y2, mask, [value](uint16_t& c, bool hit) { c = hit ? value : 0; });
}

void CBlockMaskGrid::markFromMask(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint16_t value,
                                  uint32_t mask)
{
    forMaskedCells(x1, y1, x2, y2, mask, [value](uint16_t& c, bool hit) {
        if (hit)
            c = value;
    });
}

void CBlockMaskGrid::addFromMask(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint16_t value,
                                 uint32_t mask)
{
    forMaskedCells(x1, y1, x2, y2, mask, [value](uint16_t& c, bool hit) {
        // The test sees the cell before the addition. A sum that lands on kNoAdd is stored, and
        // later calls then leave that cell alone.
        if (hit && c != kNoAdd)
            c = static_cast<uint16_t>(c + value);
    });
}

void CBlockMaskGrid::outline(uint32_t value, int32_t mode)
{
    outline_mark(value, 0x888F, mode);
}

void MarkPointsInGrid(const float* points, _mrb& grid, bool block)
{
    if (!points)
        return;
    const int32_t reach = block ? 1 : 0;
    // Only an x of exactly -1.0 ends the list, so the caller must supply that end point.
    for (const float* p = points; p[0] != -1.0f; p += 2) {
        // Truncation goes toward zero: x = 40 gives cell 2, and x = -8 still gives cell 0.
        const double cx = std::trunc(p[0] / 16.0f);
        const double cy = std::trunc(p[1] / 16.0f);
        // Checked before the integer conversion, which is undefined for values out of range; the
        // negated form also skips NaN. One cell beyond each edge is let through because its 3x3
        // block still touches the grid.
        if (!(cx >= -1.0 && cy >= -1.0 && cx <= grid.getWidth() && cy <= grid.getHeight()))
            continue;
        const int32_t x = static_cast<int32_t>(cx), y = static_cast<int32_t>(cy);
        // Cut by hand: a rectangle starting at x = -1 would select the whole clip rectangle.
        const int32_t x1 = std::max(x - reach, 0), y1 = std::max(y - reach, 0);
        const int32_t x2 = std::min(x + reach, grid.getWidth() - 1),
                      y2 = std::min(y + reach, grid.getHeight() - 1);
        // Without block, a point in column -1 gives x1 = 0 and x2 = -1 and is dropped here.
        if (x1 <= x2 && y1 <= y2)
            grid.rect_or(x1, y1, x2, y2, 1);
    }
}

} // namespace km

// Rectangle operations on row-major grids of 32-bit cells.
#include "kmgen_lib/IntGrid.h"

#include <cstddef>

namespace km {
namespace {

// Applies one operation to every cell of a rectangle in a row-major grid. The public functions
// that touch cells pass a small callable to ForEachCell, which hands it the cell and the cell's
// index in a dense w x h array; the copies use that index for their other side. With w = 4, the
// cell in row 1, column 2 has index 6. The clipped functions first let IntGridClipRect cut the
// rectangle in place, while the others walk it as given.
template <typename Grid, typename Cell>
void ForEachCell(int32_t rowLength, Grid* grid, int16_t x, int16_t y, int16_t w, int16_t h, Cell cell)
{
    for (int32_t row = 0; row < h; ++row) {
        // Widened before the multiplication so that large grids do not overflow 32 bits.
        Grid* line = grid + static_cast<ptrdiff_t>(y + row) * rowLength + x;
        for (int32_t col = 0; col < w; ++col)
            cell(line[col], row * w + col);
    }
}

} // namespace

void IntGridFillRect(int32_t rowLength, int32_t* grid, int16_t x, int16_t y, int16_t w, int16_t h,
                     int32_t value)
{
    ForEachCell(rowLength, grid, x, y, w, h, [value](int32_t& c, int32_t) { c = value; });
}

void IntGridAndRect(int32_t rowLength, int32_t* grid, int16_t x, int16_t y, int16_t w, int16_t h,
                    int32_t mask)
{
    ForEachCell(rowLength, grid, x, y, w, h, [mask](int32_t& c, int32_t) { c &= mask; });
}

void IntGridXorRect(int32_t rowLength, int32_t* grid, int16_t x, int16_t y, int16_t w, int16_t h,
                    int32_t mask)
{
    ForEachCell(rowLength, grid, x, y, w, h, [mask](int32_t& c, int32_t) { c ^= mask; });
}

void IntGridCopyOut(int32_t rowLength, const int32_t* grid, int16_t x, int16_t y, int16_t w, int16_t h,
                    int32_t* out)
{
    ForEachCell(rowLength, grid, x, y, w, h, [out](const int32_t& c, int32_t i) { out[i] = c; });
}

void IntGridCopyIn(int32_t rowLength, int32_t* grid, int16_t x, int16_t y, int16_t w, int16_t h,
                   const int32_t* in)
{
    ForEachCell(rowLength, grid, x, y, w, h, [in](int32_t& c, int32_t i) { c = in[i]; });
}

int32_t IntGridSumRect(int32_t rowLength, const int32_t* grid, int16_t x, int16_t y, int16_t w, int16_t h)
{
    // Summed with 32-bit wrap-around, as the cells are.
    uint32_t sum = 0;
    // Added as unsigned because signed overflow is undefined in C++.
    ForEachCell(rowLength, grid, x, y, w, h,
                [&sum](const int32_t& c, int32_t) { sum += static_cast<uint32_t>(c); });
    return static_cast<int32_t>(sum);
}

bool IntGridClipRect(int32_t gridHeight, int32_t gridWidth, int16_t& x, int16_t& y, int16_t& w, int16_t& h)
{
    // Leaves the rectangle unchanged, unlike a false result at the end, where the cut values have
    // been stored and the width or height may be 0 or negative.
    if (x >= gridWidth || y >= gridHeight)
        return false;
    int32_t cx = x, cy = y, cw = w, ch = h;
    if (cx + cw > gridWidth)
        cw = gridWidth - cx;
    if (cy + ch > gridHeight)
        ch = gridHeight - cy;
    // A negative start shortens the side by the part outside: x = -2, w = 5 becomes x = 0, w = 3.
    if (cx < 0) {
        cw += cx;
        cx = 0;
    }
    if (cy < 0) {
        ch += cy;
        cy = 0;
    }
    x = static_cast<int16_t>(cx);
    y = static_cast<int16_t>(cy);
    w = static_cast<int16_t>(cw);
    h = static_cast<int16_t>(ch);
    return cw > 0 && ch > 0 && cx < gridWidth && cy < gridHeight;
}

void IntGridOrRectClipped(int32_t gridHeight, int32_t gridWidth, int32_t* grid, int16_t x, int16_t y,
                          int16_t w, int16_t h, int32_t mask)
{
    // The clip works on this function's own copies of the rectangle, so the caller's values stay
    // as they were. The grid's width doubles as its row length.
    if (IntGridClipRect(gridHeight, gridWidth, x, y, w, h))
        ForEachCell(gridWidth, grid, x, y, w, h, [mask](int32_t& c, int32_t) { c |= mask; });
}

void IntGridAndRectClipped(int32_t gridHeight, int32_t gridWidth, int32_t* grid, int16_t x, int16_t y,
                           int16_t w, int16_t h, int32_t mask)
{
    if (IntGridClipRect(gridHeight, gridWidth, x, y, w, h))
        ForEachCell(gridWidth, grid, x, y, w, h, [mask](int32_t& c, int32_t) { c &= mask; });
}

} // namespace km

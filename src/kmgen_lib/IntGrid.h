// Rectangle operations on grids of 32-bit cells stored row by row.
#pragma once
#include <cstdint>

namespace km {

// A rectangle is x, y, width, height in cells; a width or height of 0 does nothing. Only the
// clipped operations test the rectangle: the others rely on the caller keeping it inside.
void IntGridFillRect(int32_t rowLength, int32_t* grid, int16_t x, int16_t y, int16_t w, int16_t h,
                     int32_t value);
void IntGridAndRect(int32_t rowLength, int32_t* grid, int16_t x, int16_t y, int16_t w, int16_t h,
                    int32_t mask);
void IntGridXorRect(int32_t rowLength, int32_t* grid, int16_t x, int16_t y, int16_t w, int16_t h,
                    int32_t mask);
// The rectangle to or from a dense array of w x h values.
void IntGridCopyOut(int32_t rowLength, const int32_t* grid, int16_t x, int16_t y, int16_t w, int16_t h,
                    int32_t* out);
void IntGridCopyIn(int32_t rowLength, int32_t* grid, int16_t x, int16_t y, int16_t w, int16_t h,
                   const int32_t* in);
int32_t IntGridSumRect(int32_t rowLength, const int32_t* grid, int16_t x, int16_t y, int16_t w, int16_t h);
// Cuts the rectangle to a grid of the given size; true when cells remain.
bool IntGridClipRect(int32_t gridHeight, int32_t gridWidth, int16_t& x, int16_t& y, int16_t& w, int16_t& h);
void IntGridOrRectClipped(int32_t gridHeight, int32_t gridWidth, int32_t* grid, int16_t x, int16_t y,
                          int16_t w, int16_t h, int32_t mask);
void IntGridAndRectClipped(int32_t gridHeight, int32_t gridWidth, int32_t* grid, int16_t x, int16_t y,
                           int16_t w, int16_t h, int32_t mask);

} // namespace km

// The grid record of save games: a raster buffer of 1- or 2-byte cells as width, height, cell
// width and runs (repeat runs and literal runs, each behind the mark 0x1314).
#pragma once
#include <cstdint>

namespace km {
class _mrb;
}
class SaveReader;
class SaveWriter;

constexpr uint16_t kRleRunMark = 0x1314;
constexpr uint32_t kRleLiteralBit = 0x80000000u;
// The most cells a stored grid may claim (4096 x 4096).
constexpr int64_t kRleMaxCells = int64_t{1} << 24;

// Grids of other cell widths than 1 and 2 get their header only.
void WriteRleGrid(const km::_mrb& grid, SaveWriter& out);
// Checks the whole record first: a size within kRleMaxCells, cells of 1 or 2 bytes, every run
// behind its mark, not empty and inside the grid, the runs covering it exactly. Only then is the
// grid replaced (its clip rectangle kept when it still fits); false leaves it as it was.
bool ReadRleGrid(SaveReader& in, km::_mrb& grid);

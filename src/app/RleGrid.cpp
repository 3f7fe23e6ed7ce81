// Run-length coding of the save games' raster grids.
#include "app/RleGrid.h"

#include "services/SaveGameStream.h"
#include "kmgen_lib/_mrb.h"

#include <cstring>
#include <vector>

namespace {

// Compares whole cells by index, not by byte offset, so the same test serves both cell widths.
bool SameCell(const uint8_t* cells, int64_t a, int64_t b, int16_t width)
{
    return std::memcmp(cells + a * width, cells + b * width, static_cast<size_t>(width)) == 0;
}

void WriteRun(SaveWriter& out, uint32_t count)
{
    out.u16(kRleRunMark).u32(count);
}

} // namespace

// Alternates a repeat run with a literal run until the cells are used up. The cells A A A B C C
// become a repeat of 3 with A stored once, a literal of 1 holding B, and a repeat of 2 with C.
void WriteRleGrid(const km::_mrb& grid, SaveWriter& out)
{
    const int16_t width = grid.getBytesPerCell();
    out.i32(grid.getWidth()).i32(grid.getHeight()).u16(static_cast<uint16_t>(width));
    const uint8_t* cells = grid.getData();
    if ((width != 1 && width != 2) || !cells)
        return;
    // Widened before the multiplication so that two large 32-bit sides cannot overflow.
    const int64_t n = static_cast<int64_t>(grid.getWidth()) * grid.getHeight();
    int64_t at = 0;
    while (at < n) {
        int64_t end = at + 1;
        while (end < n && SameCell(cells, at, end, width))
            ++end;
        if (end - at >= 2) {
            WriteRun(out, static_cast<uint32_t>(end - at));
            out.block(cells + at * width, static_cast<size_t>(width));
            at = end;
        }
        end = at;
        // A literal stops before the next equal pair, which the outer loop then takes as a repeat;
        // the last cell has no neighbour and is always included.
        while (end < n && !(end + 1 < n && SameCell(cells, end, end + 1, width)))
            ++end;
        // Two repeats in a row leave no literal between them, and ReadRleGrid refuses an empty
        // run.
        if (end > at) {
            WriteRun(out, static_cast<uint32_t>(end - at) | kRleLiteralBit);
            out.block(cells + at * width, static_cast<size_t>((end - at) * width));
            at = end;
        }
    }
}

bool ReadRleGrid(SaveReader& in, km::_mrb& grid)
{
    int32_t w = 0, h = 0;
    uint16_t width = 0;
    if (!in.i32(w) || !in.i32(h) || !in.u16(width) || w <= 0 || h <= 0 || (width != 1 && width != 2))
        return false;
    const int64_t n = static_cast<int64_t>(w) * h;
    // Tested before the allocation, so a damaged header can ask for 32 MiB at most.
    if (n > kRleMaxCells)
        return false;
    std::vector<uint8_t> cells(static_cast<size_t>(n * width));
    int64_t at = 0;
    while (at < n) {
        uint16_t mark = 0;
        uint32_t count = 0;
        if (!in.u16(mark) || !in.u32(count) || mark != kRleRunMark)
            return false;
        const bool literal = (count & kRleLiteralBit) != 0;
        const int64_t cellsInRun = count & ~kRleLiteralBit;
        // An empty run would never advance the loop, and a longer one than the cells left would
        // write past the buffer.
        if (cellsInRun == 0 || cellsInRun > n - at)
            return false;
        uint8_t* dest = cells.data() + at * width;
        if (literal) {
            if (!in.block(dest, static_cast<size_t>(cellsInRun * width)))
                return false;
        } else {
            uint8_t value[2] = {};
            if (!in.block(value, width))
                return false;
            for (int64_t i = 0; i < cellsInRun; ++i)
                std::memcpy(dest + i * width, value, width);
        }
        at += cellsInRun;
    }
    const km::_rect clip = grid.getClipRect();
    // Compared before setSize replaces the old dimensions.
    const bool keepClip = grid.getWidth() == w && grid.getHeight() == h;
    grid.setSize(w, h, static_cast<int16_t>(width));
    grid.data_alloc();
    std::memcpy(grid.getData(), cells.data(), cells.size());
    if (keepClip)
        grid.clip_set(clip.x1, clip.y1, clip.x2, clip.y2);
    return true;
}

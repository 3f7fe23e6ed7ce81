// Fuzz target: the raster buffer block of saved games. A refused block leaves the buffer as it
// was; a taken one is a consistent buffer whose every operation stays inside its cells, and it
// saves back to the bytes it was read from.
#include "FuzzTarget.h"
#include "kmgen_lib/_exception.h"
#include "kmgen_lib/_mrb.h"
#include "kmgen_lib/csb.h"

#include <vector>

using km::_datastream;
using km::_mrb;

namespace {

// Swallows raised errors while an input runs, so a refused block shows only in what state_set
// returns.
void IgnoreRaise(const km::_string&, bool) {}

// Makes each cell's value depend on its place, so a moved cell shows in a comparison: with seed
// 500, cell (2, 1) gets 500 + 31 + 14 = 545.
void Fill(_mrb& m, uint32_t seed)
{
    for (int32_t y = 0; y < m.getHeight(); ++y)
        for (int32_t x = 0; x < m.getWidth(); ++x)
            m.cell_set(x, y, seed + static_cast<uint32_t>(y * 31 + x * 7));
}

std::vector<uint32_t> Cells(_mrb& m)
{
    std::vector<uint32_t> cells;
    for (int32_t y = 0; y < m.getHeight(); ++y)
        for (int32_t x = 0; x < m.getWidth(); ++x)
            cells.push_back(m.cell_get(x, y));
    return cells;
}

} // namespace

void KmFuzzSeeds(std::vector<std::string>& seeds)
{
    const int shapes[][3] = {{1, 5, 3}, {2, 4, 4}, {4, 3, 2}};
    for (const auto& shape : shapes) {
        _mrb source(shape[1], shape[2], static_cast<int16_t>(shape[0]));
        Fill(source, 1);
        // A clip narrower than the buffer, so it has to be saved as well: width 5 gives columns 1
        // to 3, width 3 only column 1.
        source.clip_set(1, 0, shape[1] - 2, shape[2] - 1);
        _datastream saved(64);
        KM_FUZZ_CHECK(source.state_get(saved));
        seeds.emplace_back(reinterpret_cast<const char*>(saved.getBuffer()), static_cast<size_t>(saved.getPos()));
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    km::_exception::setErrorHook(IgnoreRaise);
    _mrb target(3, 3, 2);
    Fill(target, 500);
    const std::vector<uint32_t> before = Cells(target);
    _datastream in(data, static_cast<int32_t>(size));
    if (!target.state_set(in)) {
        KM_FUZZ_CHECK(target.getWidth() == 3 && target.getHeight() == 3);
        KM_FUZZ_CHECK(Cells(target) == before);
    } else {
        const km::_rect clip = target.getClipRect();
        // An axis of length zero has no cell a clip could name, so its bounds are checked only
        // when there is one.
        KM_FUZZ_CHECK(target.getWidth() == 0 || (clip.x1 >= 0 && clip.x2 < target.getWidth()));
        KM_FUZZ_CHECK(target.getHeight() == 0 || (clip.y1 >= 0 && clip.y2 < target.getHeight()));
        _datastream again(64);
        KM_FUZZ_CHECK(target.state_get(again));
        // The input may go on after the block, so the saved length is held against what state_set
        // consumed, not against size.
        KM_FUZZ_CHECK(again.getPos() == in.getPos());
        KM_FUZZ_CHECK(again.equalsBlock(again.getPos(), data));
        // The values are dropped; reading every cell is the test.
        Cells(target);
        target.rect_fill(-1, 0, 0, 0, 9);
        target.border_fill(1, 3);
        target.smooth();
    }
    km::_exception::setErrorHook(nullptr);
    return 0;
}

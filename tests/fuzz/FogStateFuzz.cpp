// Fuzz target: the saved fog of war map. A refused state leaves the map as it was; a taken one has
// 16-bit cells and a positive, finite cell size, answers its queries and saves back to its bytes.
#include "FuzzTarget.h"
#include "kmgen_lib/_exception.h"
#include "kmgen_lib/csb.h"
#include "map/FogOfWarMap.h"

#include <cmath>
#include <vector>

namespace {

void IgnoreRaise(const km::_string&, bool) {}

// Flattens the map row by row, so that two snapshots can be compared with one ==.
std::vector<uint32_t> Cells(CFogOfWarMap& m)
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
    // Cell size and map width; the height is half the width. No width is a whole number of cells,
    // for example 1025 = 8 * 128 + 1.
    const int sizes[][2] = {{64, 300}, {128, 1025}, {32, 100}};
    for (const auto& s : sizes) {
        CFogOfWarMap fog;
        fog.create(s[0], s[1], s[1] / 2);
        CFogOfWarMap::revealCircle(10, &fog, 40.0f, 40.0f, 200.0f, false);
        CFogOfWarMap::revealCircle(10, &fog, 90.0f, 20.0f, 130.0f, true);
        fog.fadeStep(true);
        km::_datastream saved(256);
        KM_FUZZ_CHECK(fog.state_get(saved));
        seeds.emplace_back(reinterpret_cast<const char*>(saved.getBuffer()), static_cast<size_t>(saved.getPos()));
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Checked before the size is cast to int32_t, which keeps the cast in range.
    if (size > (1u << 20))
        return 0;
    km::_exception::setErrorHook(IgnoreRaise);
    CFogOfWarMap fog;
    fog.create(128, 300, 200);
    // Set before the snapshot, so the comparison covers a cell written after creation and not just
    // a newly created map.
    fog.cell_set(1, 1, 0x0A00);
    const std::vector<uint32_t> before = Cells(fog);
    km::_datastream in(data, static_cast<int32_t>(size));
    if (!fog.state_set(in)) {
        // The flat snapshot cannot tell 4 x 3 cells from 3 x 4, so the dimensions are checked
        // separately.
        KM_FUZZ_CHECK(fog.getWidth() == 4 && fog.getHeight() == 3 && fog.fCellWidth == 128.0f);
        KM_FUZZ_CHECK(Cells(fog) == before);
    } else {
        KM_FUZZ_CHECK(fog.getBytesPerCell() == 2 && fog.getWidth() > 0 && fog.getHeight() > 0);
        // Both halves are needed: infinity would pass the test for greater than zero alone.
        KM_FUZZ_CHECK(std::isfinite(fog.fCellWidth) && fog.fCellWidth > 0.0f);
        KM_FUZZ_CHECK(std::isfinite(fog.fCellHeight) && fog.fCellHeight > 0.0f);
        km::_datastream again(256);
        KM_FUZZ_CHECK(fog.state_get(again));
        // Input bytes behind the state are allowed. Only as many as the load consumed must come
        // back, and the next check compares just those with the start of the input.
        KM_FUZZ_CHECK(again.getPos() == in.getPos());
        KM_FUZZ_CHECK(again.equalsBlock(again.getPos(), data));
        // Points far outside the map on both sides, its corner and an ordinary one. The answers
        // are dropped, as only getting through the calls matters here. This comes after the byte
        // comparison because revealing and fading may change cells.
        for (float p : {-1e30f, 0.0f, 77.0f, 1e30f}) {
            (void)fog.isCovered(p, p);
            (void)fog.isAreaUnexplored(p, -p);
            CFogOfWarMap::revealCircle(200, &fog, p, p, 1e30f, false);
        }
        fog.fadeStep(true);
    }
    km::_exception::setErrorHook(nullptr);
    return 0;
}

// Region maps and sector grids: the prepathing of generated maps with walls, reachability across
// the large map, re-filing 8,000 moving objects per tick and tracing 64-cell lines.
#include "control/RegionMap.h"
#include "control/SectorGrid.h"
#include "kmgen_lib/_mrb.h"
#include "objects/ObjectModel.h"
#include "objects/store/ObjectSet.h"
#include "objects/store/ObjectStore.h"
#include "units/TileTrace.h"

#include <benchmark/benchmark.h>

#include <optional>
#include <vector>

namespace {

// side x side cells: a wall every 64 cells in both directions with a gap in every segment, and scattered
// blocks of 3 x 3 cells.
std::vector<uint32_t> WalledMap(int32_t side)
{
    std::vector<uint32_t> cells(static_cast<size_t>(side) * static_cast<size_t>(side), 0);
    auto at = [&](int32_t x, int32_t y) -> uint32_t& { return cells[static_cast<size_t>(y) * static_cast<size_t>(side) + static_cast<size_t>(x)]; };
    // Walls stand at 32, 96, 160 and so on, so a side of 512 gets eight in each direction.
    for (int32_t w = 32; w < side; w += 64)
        for (int32_t k = 0; k < side; ++k) {
            // The gap is four cells, offsets 10 to 13. Walls cross at offset 32, so no gap falls
            // on a crossing, and the stretch from 32 to 96 opens at 74 to 77.
            const bool gap = (k % 64) >= 10 && (k % 64) < 14; // one gap in every wall segment
            if (!gap) {
                at(w, k) = km::CELL_IMPASSABLE;
                at(k, w) = km::CELL_IMPASSABLE;
            }
        }
    uint32_t seed = 12345;
    // A side of 512 gets 655 blocks and one of 2048 gets 10,485. Blocks may overlap each other or
    // the walls, so the blocked share is not exact.
    for (int32_t n = 0; n < side * side / 400; ++n) {
        seed = seed * 1103515245u + 12345u;
        // The remainder is at most side - 4, so the block's last cell, x + 2, stays inside the
        // map. The side must be greater than 3.
        const auto x = static_cast<int32_t>((seed >> 8) % static_cast<uint32_t>(side - 3));
        seed = seed * 1103515245u + 12345u;
        const auto y = static_cast<int32_t>((seed >> 8) % static_cast<uint32_t>(side - 3));
        for (int32_t j = 0; j < 3; ++j)
            for (int32_t i = 0; i < 3; ++i)
                at(x + i, y + j) = km::CELL_IMPASSABLE;
    }
    return cells;
}

void BM_Prepathing(benchmark::State& state)
{
    const auto side = static_cast<int32_t>(state.range(0));
    const std::vector<uint32_t> cells = WalledMap(side);
    // Both maps live outside the loop, so create is called again on maps that already hold the
    // previous iteration's result.
    km::CRegionMap small, large;
    for (auto _ : state) {
        small.create(cells.data(), side, side, 256, 1);
        small.buildAll();
        small.buildLinks();
        large.create(cells.data(), side, side, 256, 3);
        large.buildAll();
        large.buildLinks();
        benchmark::DoNotOptimize(large.linkCount());
    }
    // Read after the timed loop, these totals describe the maps of the last iteration.
    state.counters["links"] = static_cast<double>(small.linkCount() + large.linkCount());
    state.counters["regions"] = static_cast<double>(small.regionCount() + large.regionCount());
}
BENCHMARK(BM_Prepathing)->Arg(512)->Arg(2048)->Unit(benchmark::kMillisecond);

void BM_IsReachableAcrossTheLargeMap(benchmark::State& state)
{
    const int32_t side = 2048;
    const std::vector<uint32_t> cells = WalledMap(side);
    km::CRegionMap map;
    map.create(cells.data(), side, side, 256, 3);
    map.buildAll();
    map.buildLinks();
    // Cell (8, 8) may lie under a scattered block, so the start is looked up near it and may be
    // empty.
    const auto from = km::FindNearestRegionCell(map, 8, 8);
    // The farthest cell along the diagonal that lies in the start's connected part.
    std::optional<km::RegionCell> to;
    // The search runs from the far corner back and stops at the first match. getRegionAt takes map
    // units, 16 to a cell, while componentOfCell takes cells. Without a start the loop does not
    // run and to stays empty.
    for (int32_t d = side - 2; d > 0 && from && !to; --d) {
        const auto cell = map.getRegionAt(d * 16, d * 16);
        if (cell && map.componentOfCell(d, d) == map.componentOfCell(from->cellX, from->cellY))
            to = cell;
    }
    km::CRegionLink* start = from ? map.findPortal(from->sx, from->sy, from->region) : nullptr;
    bool reached = false;
    for (auto _ : state) {
        // An empty to short-circuits the query, which also covers a missing start. A null result
        // means not reachable.
        reached = to && map.isReachable(start, to->sx, to->sy, to->region) != nullptr;
        benchmark::DoNotOptimize(reached);
    }
    // Shows whether the timed query succeeded; an early failure could otherwise pass for a fast
    // search.
    state.counters["reached"] = reached ? 1 : 0;
    state.counters["toCell"] = to ? to->cellX : -1;
    state.counters["links"] = map.linkCount();
}
BENCHMARK(BM_IsReachableAcrossTheLargeMap)->Unit(benchmark::kMillisecond);

void BM_MoveObject8000PerTick(benchmark::State& state)
{
    km::InitObjectStore();
    km::CSectorGrid grid(km::SECTORS_SHARED);
    grid.create(65, 65, km::NewSectorObjectSetCell); // a 16,384-unit map
    std::vector<km::_OBJECT*> objects;
    for (int16_t i = 0; i < 8000; ++i) {
        km::_OBJECT* obj = km::MainObject(i);
        obj->uid = static_cast<uint32_t>(i + 1);
        // 37 shares no factor with 16000, so the 8,000 x values are all different. The products
        // are computed in int and stay far below its limit.
        obj->fX = static_cast<float>((i * 37) % 16000);
        obj->fY = static_cast<float>((i * 91) % 16000);
        grid.addObject(obj);
        objects.push_back(obj);
    }
    // Three units are little beside a sector of roughly 250, so a move seldom changes the sector.
    float step = 3.0f;
    for (auto _ : state) {
        for (km::_OBJECT* obj : objects) {
            obj->fX += step;
            if (obj->fX > 16000.0f)
                obj->fX -= 16000.0f;
            grid.moveObject(obj);
        }
        // Reversing the direction each tick makes objects swing back and forth instead of drifting
        // over the map.
        step = -step;
    }
    state.SetItemsProcessed(state.iterations() * 8000);
    km::InitObjectStore();
}
BENCHMARK(BM_MoveObject8000PerTick)->Unit(benchmark::kMicrosecond);

void BM_TraceTileLine10000x64(benchmark::State& state)
{
    km::_mrb flags(256, 256, 4);
    // Marks full-height columns at x = 0, 9, 18 and so on. Lines from x 10 to 74 start and end
    // between columns and cross seven of them, 18 to 72.
    for (int32_t x = 0; x < 256; x += 9)
        flags.rect_fill(x, 0, x, 255, 1u << 22);
    int32_t free = 0;
    for (auto _ : state) {
        for (int32_t i = 0; i < 10000; ++i) {
            // y is at most 191 and the slope adds at most 63, so the lowest end is row 254, inside
            // the 256 rows.
            const int32_t y = i % 192;
            free += km::TraceTileLine(&flags, 10, y, 600.0f, 74, y + (i % 64), 600.0f, nullptr, nullptr, nullptr,
                                      nullptr, 0, 0);
        }
    }
    // Using the sum keeps the compiler from dropping the traces as unused work.
    benchmark::DoNotOptimize(free);
}
BENCHMARK(BM_TraceTileLine10000x64)->Unit(benchmark::kMillisecond);

} // namespace

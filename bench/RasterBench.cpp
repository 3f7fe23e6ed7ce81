// Benchmarks of the raster buffer's per-frame work on a 1024 x 1024 map-sized buffer.
#include "kmgen_lib/_mrb.h"

#include <benchmark/benchmark.h>

using km::_mrb;

namespace {

constexpr int32_t kSize = 1024;

void BM_RectFill(benchmark::State& state)
{
    // The argument is the number of bytes per cell: 1, 2 or 4.
    const auto bpc = static_cast<int16_t>(state.range(0));
    _mrb m(kSize, kSize, bpc);
    uint32_t v = 0;
    for (auto _ : state) {
        // The value changes with every pass, so no fill writes what is already there. The byte
        // count below takes the -1 as a request for the whole buffer.
        m.rect_fill(-1, 0, 0, 0, ++v);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kSize * kSize * bpc);
}
BENCHMARK(BM_RectFill)->Arg(1)->Arg(2)->Arg(4);

// A rectangle with an odd start: 2-byte cells fall back to cell-by-cell work.
void BM_RectFillUnaligned16(benchmark::State& state)
{
    _mrb m(kSize, kSize, 2);
    uint32_t v = 0;
    for (auto _ : state) {
        m.rect_fill(1, 0, kSize - 2, kSize - 1, ++v);
        benchmark::ClobberMemory();
    }
    // Columns 1 to 1022 are filled, both ends included, which is kSize - 2 cells in each of 1,024
    // rows. At two bytes a cell that makes 2,093,056 bytes per pass.
    state.SetBytesProcessed(state.iterations() * (kSize - 2) * kSize * 2);
}
BENCHMARK(BM_RectFillUnaligned16);

void BM_RectTest16(benchmark::State& state)
{
    _mrb m(kSize, kSize, 2);
    // The test has no effect the compiler must keep, so its result is passed to DoNotOptimize to
    // stop the call from being dropped.
    for (auto _ : state)
        benchmark::DoNotOptimize(m.rect_test(-1, 0, 0, 0, 1, 1));
    state.SetBytesProcessed(state.iterations() * kSize * kSize * 2);
}
BENCHMARK(BM_RectTest16);

void BM_Blit(benchmark::State& state)
{
    const auto bpc = static_cast<int16_t>(state.range(0));
    // Both buffers have the same size and the copy starts at (0, 0), so source and target overlap
    // completely and nothing is clipped.
    _mrb src(kSize, kSize, bpc), dst(kSize, kSize, bpc);
    for (auto _ : state) {
        dst.blit(src, 0, 0);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kSize * kSize * bpc);
}
BENCHMARK(BM_Blit)->Arg(1)->Arg(2)->Arg(4);

void BM_BlitOr16(benchmark::State& state)
{
    _mrb src(kSize, kSize, 2), dst(kSize, kSize, 2);
    for (auto _ : state) {
        dst.blit_or(src, 0, 0);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kSize * kSize * 2);
}
BENCHMARK(BM_BlitOr16);

// Fills the whole inside of the buffer, alternating two values so every pass does the full work.
void BM_FloodFill(benchmark::State& state)
{
    const auto bpc = static_cast<int16_t>(state.range(0));
    _mrb m(kSize, kSize, bpc);
    // Gives the buffer a border of 9, a value that is neither of the two being swapped, so the
    // fill stops there in every pass.
    m.border_fill(1, 9);
    uint32_t from = 0, to = 1;
    for (auto _ : state) {
        m.floodFill(to, kSize / 2, kSize / 2, from);
        // The first pass turns 0 into 1, the second 1 into 0, and so on. Without the swap, the
        // second pass would find no cell left to change.
        std::swap(from, to);
        benchmark::ClobberMemory();
    }
    // Counts the cells inside the border, 1022 x 1022 = 1,044,484 per pass.
    state.SetItemsProcessed(state.iterations() * (kSize - 2) * (kSize - 2));
}
BENCHMARK(BM_FloodFill)->Arg(1)->Arg(2);

} // namespace

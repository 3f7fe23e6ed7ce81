// The textured-mesh spans the game view spends its frame in, at each vector level: a 256 x 256
// shadow texture drawn three times its size with linear sampling, modulated and darkening the target,
// and a flat colour shaded row by row.
#include "platform/render/MeshSpans.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

using namespace platform::render;

namespace {

constexpr int kSpan = 96, kRows = 256;

// Noise in one 16 x 16 block of five, zeros elsewhere, as the game's shadow textures are mostly 0.
std::vector<uint32_t> Shadows()
{
    std::vector<uint32_t> texels(256 * 256);
    uint32_t seed = 7;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            seed = seed * 1664525u + 1013904223u;
            texels[size_t(y) * 256 + size_t(x)] = (x / 16 + y / 16) % 5 == 0 ? seed : 0;
        }
    return texels;
}

bool Runs(benchmark::State& state, SpanSimd level)
{
    if (static_cast<int>(level) > static_cast<int>(BestSpanSimd())) {
        state.SkipWithError("this processor lacks the instruction set");
        return false;
    }
    return true;
}

// range(0): the vector level (0 plain, 1 SSE2, 2 AVX2).
void BM_LinearRowMagnified(benchmark::State& state)
{
    const auto level = static_cast<SpanSimd>(state.range(0));
    if (!Runs(state, level))
        return;
    const std::vector<uint32_t> texels = Shadows();
    MeshShade shade;
    shade.texture = {texels.data(), 256, 256, true, 8, 255, 255};
    shade.linear = true;
    shade.colorOp = shade.alphaOp = StageOp{2, StageArg::Texture, StageArg::Factor};
    shade.factor = 0x80C0A060u;
    shade.blend = Blend::Darken;
    const MeshPlan plan = PlanMesh(shade, level);
    std::vector<uint32_t> target(kSpan * kRows, 0xFF808080u);
    for (auto _ : state) {
        for (int y = 0; y < kRows; ++y) {
            MeshSpan span;
            span.U = (int64_t(y % 7) << 32) + 0x2AAAAAAA;
            span.V = (int64_t(y) << 32) / 3 + 0x7FFFFFFF;
            span.dU = 0x55555555;
            span.flat = 0xFFFFFFFFu;
            ShadeMeshSpan(plan, span, target.data() + y * kSpan, kSpan);
        }
        benchmark::DoNotOptimize(target.data());
    }
    state.SetItemsProcessed(state.iterations() * kSpan * kRows);
}
BENCHMARK(BM_LinearRowMagnified)->Arg(0)->Arg(1)->Arg(2);

// Colours that change down the rows only, alpha-blended.
void BM_ShadedRows(benchmark::State& state)
{
    const auto level = static_cast<SpanSimd>(state.range(0));
    if (!Runs(state, level))
        return;
    MeshShade shade;
    shade.colorOp = shade.alphaOp = StageOp{1, StageArg::Diffuse, StageArg::Diffuse};
    shade.blend = Blend::Alpha;
    const MeshPlan plan = PlanMesh(shade, level);
    std::vector<uint32_t> target(kSpan * kRows, 0xFF808080u);
    for (auto _ : state) {
        for (int y = 0; y < kRows; ++y) {
            MeshSpan span;
            span.gouraud = true;
            const int64_t c[4] = {120, 10 + y % 200, 200, 40};
            for (int k = 0; k < 4; ++k)
                span.C[k] = c[k] << 16;
            ShadeMeshSpan(plan, span, target.data() + y * kSpan, kSpan);
        }
        benchmark::DoNotOptimize(target.data());
    }
    state.SetItemsProcessed(state.iterations() * kSpan * kRows);
}
BENCHMARK(BM_ShadedRows)->Arg(0)->Arg(1)->Arg(2);

} // namespace

// The textured-mesh spans the game view spends its frame in, at each vector level: a 256 x 256
// shadow texture drawn three times its size with linear sampling, modulated and darkening the target,
// a flat colour shaded row by row, and whole shadow sprites and rings through the rasteriser.
#include "platform/render/MeshSpans.h"
#include "platform/render/Rasteriser.h"

#include <benchmark/benchmark.h>

#include <cmath>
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

// 250 unit shadows on a 1024 x 768 target without alpha, as the game view draws them: 32 x 32
// frames of a 256 x 256 texture, 0 but for a patch of 20 x 10 texels in each, three times their
// size with linear sampling, times a grey and darkening the target.
void BM_ShadowSprites(benchmark::State& state)
{
    const auto level = static_cast<SpanSimd>(state.range(0));
    if (!Runs(state, level))
        return;
    Surface texture;
    texture.resize(256, 256, true);
    uint32_t seed = 5;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            if (x % 32 >= 7 && x % 32 < 27 && y % 32 >= 19 && y % 32 < 29) {
                seed = seed * 1664525u + 1013904223u;
                texture.pixels[size_t(y) * 256 + size_t(x)] = (seed >> 8 & 0x7F) * 0x01010101u;
            }
    Surface target;
    target.resize(1024, 768, false);
    PipelineState shadow;
    shadow.blend = Blend::Darken;
    shadow.filter = Filter::Linear;
    shadow.colorOp = shadow.alphaOp = StageOp{2, StageArg::Texture, StageArg::Diffuse};
    RasterJob job;
    job.target = &target;
    job.viewport = {0, 0, 1024, 768};
    job.texture = &texture;
    job.state = &shadow;
    job.simd = level;
    std::vector<Vertex> quads;
    for (int i = 0; i < 250; ++i) {
        const float x = float(i % 25 * 40), y = float(i / 25 * 70);
        const float u = float(i % 8) / 8, v = float(i / 8 % 8) / 8;
        for (const int corner : {0, 1, 2, 3}) {
            const float cx = float(corner & 1), cy = float(corner >> 1);
            const float px = x + 96 * cx, py = y + 96 * cy;
            quads.push_back({px / 512 - 1, 1 - py / 384, 0, 0xFF404040u, u + cx / 8, v + cy / 8, 0, 0});
        }
    }
    for (const int i : {0, 5, 10, 15})
        job.transform[i] = 1.0;
    for (auto _ : state) {
        for (size_t q = 0; q < quads.size(); q += 4)
            Rasterise(job, quads.data() + q, Primitive::TriangleStrip, 2);
        benchmark::DoNotOptimize(target.pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * 250 * 96 * 96);
}
BENCHMARK(BM_ShadowSprites)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// Twelve rings as the time lines draw theirs: bands 48 pixels wide around a radius of 125, half as
// high as wide, of 253 points each (504 triangles, most of them slivers a pixel or two wide), a
// texture laid along them with linear sampling, times a colour and added to the target.
void BM_TexturedRings(benchmark::State& state)
{
    const auto level = static_cast<SpanSimd>(state.range(0));
    if (!Runs(state, level))
        return;
    Surface texture;
    texture.resize(256, 256, true);
    uint32_t seed = 9;
    for (auto& p : texture.pixels) {
        seed = seed * 1664525u + 1013904223u;
        p = seed;
    }
    Surface target;
    target.resize(1024, 768, false);
    PipelineState ring;
    ring.blend = Blend::Additive;
    ring.filter = Filter::Linear;
    ring.alphaTest = true;
    ring.colorOp = ring.alphaOp = StageOp{2, StageArg::Texture, StageArg::Diffuse};
    RasterJob job;
    job.target = &target;
    job.viewport = {0, 0, 1024, 768};
    job.texture = &texture;
    job.state = &ring;
    job.simd = level;
    for (const int i : {0, 5, 10, 15})
        job.transform[i] = 1.0;
    constexpr int kPoints = 4 * 62 + 5;
    std::vector<Vertex> bands;
    for (int r = 0; r < 12; ++r) {
        const double cx = 130 + r % 4 * 250, cy = 120 + r / 4 * 260;
        for (int i = 0; i < kPoints; ++i) {
            const double a = 6.283185307179586 * i / (kPoints - 1);
            for (const double radius : {101.0, 149.0}) {
                const double x = cx + radius * std::cos(a), y = cy + radius * 0.5 * std::sin(a);
                bands.push_back({float(x / 512 - 1), float(1 - y / 384), 0, 0xFF9060C0u,
                                 float(i) / (kPoints - 1), radius < 125 ? 0.875f : 1.0f, 0, 0});
            }
        }
    }
    for (auto _ : state) {
        for (int r = 0; r < 12; ++r)
            Rasterise(job, bands.data() + r * 2 * kPoints, Primitive::TriangleStrip, 2 * kPoints - 2);
        benchmark::DoNotOptimize(target.pixels.data());
    }
}
BENCHMARK(BM_TexturedRings)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace

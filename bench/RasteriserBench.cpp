// Frame rate of the software back-end: 5,000 alpha-blended, point-sampled 32x32 sprites on 1024x768.
#include "gfx/kmgapi.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr int kWidth = 1024, kHeight = 768, kSprites = 5000, kCache = 256;

// Texels of eight 32x32 sprites in a 256x256 cache: soft-edged discs, or every texel half-transparent.
uint32_t CacheTexel(int x, int y, bool translucent)
{
    const int sx = x % 32, sy = y % 32, kind = (y / 32) * 8 + x / 32;
    const uint32_t rgb = (uint32_t(40 + kind * 3) << 16) | (uint32_t(200 - kind * 2) << 8) | uint32_t(sx * 8);
    if (translucent)
        return 0x80000000u | rgb;
    const double d = std::hypot(sx - 15.5, sy - 15.5);
    const double a = std::clamp((15.5 - d) * 64.0, 0.0, 255.0);
    return uint32_t(a) << 24 | rgb;
}

void DrawFrames(benchmark::State& state)
{
    const bool translucent = state.range(0) != 0;
    CSubApiD3D9Tracked api;
    api.m_lWidth = kWidth;
    api.m_lHeight = kHeight;
    if (api.subapi_init() != 0 || api.vcp_create(0, 65536) != 0 || api.tp_create(0) != 0) {
        state.SkipWithError("no device");
        return;
    }
    kmgTexture cache;
    api.texture_create(&cache, 0, kCache, kCache, 5);
    void* bits = nullptr;
    api.texture_open(&cache, &bits);
    auto* p = static_cast<uint32_t*>(bits);
    for (int y = 0; y < kCache; ++y)
        for (int x = 0; x < kCache; ++x)
            *p++ = CacheTexel(x, y, translucent);
    api.texture_close();

    // One quad per slot, as the image caches build them (one-texel border inside the slot).
    std::vector<kmgVC> quads(64);
    for (int i = 0; i < 64; ++i) {
        const float u0 = float(i % 8 * 32) / kCache, v0 = float(i / 8 * 32) / kCache;
        const float u1 = u0 + 32.0f / kCache, v1 = v0 + 32.0f / kCache;
        const float xy[8] = {0, 0, 32, 0, 0, 32, 32, 32};
        const float uv[8] = {u0, v0, u1, v0, u0, v1, u1, v1};
        const uint32_t colors[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
        api.vc_init(&quads[i], 0, 4);
        api.vcp_open(&quads[i]);
        api.vc_writeXYs(xy, 4);
        api.vc_rewind();
        api.vc_writeUVs(uv, 4);
        api.vc_rewind();
        api.vc_writeColors(colors, 4);
        api.vcp_close();
    }

    struct Sprite
    {
        float x, y;
        int slot;
    };
    std::vector<Sprite> sprites(kSprites);
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    for (auto& s : sprites)
        s = {float(int(next() % (kWidth + 32)) - 16), float(int(next() % (kHeight + 32)) - 16),
             int(next() % 64)};

    api.pipe_setViewPort(0, 0, kWidth, kHeight);
    api.matrix_setTranslation(0, 0, 0);
    api.matrix_scale(2.0f / kWidth, -2.0f / kHeight, 1);
    api.matrix_translate(-1, 1, 0);
    api.pipe_setProjectionMatrix();
    api.matrix_setScaling(1, 1, 0);
    api.pipe_setViewMatrix();

    for (auto _ : state) {
        api.pipe_begin();
        api.state_setPreset(25);
        api.pipe_setTextureFactor(0xFFFFFFFF);
        for (const auto& s : sprites) {
            api.matrix_setTranslation(s.x, s.y, 0);
            api.pipe_setWorldMatrix();
            api.pipe_setTexture(&cache);
            api.pipe_renderVC(&quads[s.slot], KMG_PT_TRIANGLESTRIP);
        }
        api.pipe_end();
        benchmark::ClobberMemory();
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["sprites/s"] =
        benchmark::Counter(double(state.iterations()) * kSprites, benchmark::Counter::kIsRate);
    api.subapi_free();
}

void DrawSprites(benchmark::State& state)
{
    kmgapi_setLogHook([](const char*) {});
    DrawFrames(state);
    kmgapi_setLogHook({});
}

} // namespace

BENCHMARK(DrawSprites)->ArgName("translucent")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

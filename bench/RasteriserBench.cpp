// Frame rate of the software back-end: 5,000 alpha-blended, point-sampled 32x32 sprites on 1024x768,
// and the same scene through SDL's software renderer as a yardstick.
#include "gfx/kmgapi.h"
#include "platform/render/RenderDevice.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Draws one scene of sprites through two software renderers and reports frames and sprites per
// second for each. CacheTexel supplies the sprite texture and PlaceSprites the positions, both
// free of outside state, so the two benchmarks work on equal input and their rates can be
// compared. DrawSprites silences the log and hands over to DrawFrames, which uses the graphics
// API; DrawSpritesSdlSoftware does the same with SDL. Textures, quads and positions are prepared
// before the timed loop, so only drawing is measured.
constexpr int kWidth = 1024, kHeight = 768, kSprites = 5000, kCache = 256;

// Texels of eight 32x32 sprites in a 256x256 cache: soft-edged discs, or every texel half-transparent.
uint32_t CacheTexel(int x, int y, bool translucent)
{
    // The cache is an 8 x 8 grid of slots and kind is the slot number, 0 to 63: texel (70, 33)
    // gives sx 6, sy 1, kind 10. At kind 63 red is 229 and green 74, and blue ends at 248, so no
    // channel spills into its neighbour.
    const int sx = x % 32, sy = y % 32, kind = (y / 32) * 8 + x / 32;
    const uint32_t rgb = (uint32_t(40 + kind * 3) << 16) | (uint32_t(200 - kind * 2) << 8) | uint32_t(sx * 8);
    if (translucent)
        return 0x80000000u | rgb;
    // 15.5 is the middle of a 32-texel side, between texels 15 and 16, which keeps the disc
    // symmetric.
    const double d = std::hypot(sx - 15.5, sy - 15.5);
    // The factor 64 makes a rim about four texels wide: distance 11.5 gives 256, clamped to 255,
    // 13.5 gives 128, and from 15.5 outwards alpha is 0.
    const double a = std::clamp((15.5 - d) * 64.0, 0.0, 255.0);
    return uint32_t(a) << 24 | rgb;
}

struct Sprite
{
    float x, y;
    // 0 to 63; picks the prepared quad in one renderer and the source rectangle in the other.
    int slot;
};

// The same scattering for both renderers: some sprites hang over the edges.
std::vector<Sprite> PlaceSprites()
{
    std::vector<Sprite> sprites(kSprites);
    // A fixed seed and wrapping unsigned arithmetic repeat the same sequence on each call, which
    // is what keeps the two scenes equal.
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods, so higher ones are used;
        // results are 0 to 32767.
        return (seed >> 16) & 0x7FFF;
    };
    // x runs from -16 to 1039 and y from -16 to 783. The cast to int comes before the subtraction,
    // which would wrap in unsigned arithmetic.
    for (auto& s : sprites)
        s = {float(int(next() % (kWidth + 32)) - 16), float(int(next() % (kHeight + 32)) - 16),
             int(next() % 64)};
    return sprites;
}

void CountFrames(benchmark::State& state)
{
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["sprites/s"] =
        benchmark::Counter(double(state.iterations()) * kSprites, benchmark::Counter::kIsRate);
}

void DrawFrames(benchmark::State& state)
{
    const bool translucent = state.range(0) != 0;
    // Without a display the default back-end is the null one, which draws nothing to measure.
    platform::render::SetDriverFactory(platform::render::MakeSoftwareDriver);
    // The destructor resets the factory on the early return too. Being declared before api, it
    // runs after api is destroyed.
    struct DefaultDriverAfter
    {
        ~DefaultDriverAfter() { platform::render::SetDriverFactory({}); }
    } restore;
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
        // Slot 10 is column 2, row 1, so u0 is 64 / 256 = 0.25 and v0 is 32 / 256 = 0.125.
        const float u0 = float(i % 8 * 32) / kCache, v0 = float(i / 8 * 32) / kCache;
        const float u1 = u0 + 32.0f / kCache, v1 = v0 + 32.0f / kCache;
        // Corners go top left, top right, bottom left, bottom right: as a strip, the two triangles
        // share the middle two.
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

    const std::vector<Sprite> sprites = PlaceSprites();

    api.pipe_setViewPort(0, 0, kWidth, kHeight);
    // Pixels become clip coordinates with y pointing up: x 0 and 1024 map to -1 and 1, y 0 and 768
    // to 1 and -1.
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
    CountFrames(state);
    api.subapi_free();
}

void DrawSprites(benchmark::State& state)
{
    kmgapi_setLogHook([](const char*) {});
    DrawFrames(state);
    kmgapi_setLogHook({});
}

// SDL's software renderer on a 32-bit surface: the same texels, the same places, blended per texel.
void DrawSpritesSdlSoftware(benchmark::State& state)
{
    const bool translucent = state.range(0) != 0;
    // A failed step leaves the later pointers null, so testing cache alone covers the whole chain.
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* renderer = target ? SDL_CreateSoftwareRenderer(target) : nullptr;
    SDL_Texture* cache = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                                      SDL_TEXTUREACCESS_STATIC, kCache, kCache)
                                  : nullptr;
    if (!cache) {
        state.SkipWithError(SDL_GetError());
    } else {
        std::vector<uint32_t> texels(kCache * kCache);
        for (int y = 0; y < kCache; ++y)
            for (int x = 0; x < kCache; ++x)
                texels[size_t(y * kCache + x)] = CacheTexel(x, y, translucent);
        SDL_UpdateTexture(cache, nullptr, texels.data(), kCache * 4);
        SDL_SetTextureBlendMode(cache, SDL_BLENDMODE_BLEND);
        const std::vector<Sprite> sprites = PlaceSprites();
        for (auto _ : state) {
            SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
            SDL_RenderClear(renderer);
            for (const auto& s : sprites) {
                const SDL_Rect from{s.slot % 8 * 32, s.slot / 8 * 32, 32, 32};
                const SDL_FRect to{s.x, s.y, 32, 32};
                SDL_RenderCopyF(renderer, cache, &from, &to);
            }
            // Presenting carries out commands still queued, so their cost falls inside the
            // iteration.
            SDL_RenderPresent(renderer);
            benchmark::ClobberMemory();
        }
        CountFrames(state);
    }
    // Texture, renderer, surface: each goes before the object it depends on.
    if (cache)
        SDL_DestroyTexture(cache);
    if (renderer)
        SDL_DestroyRenderer(renderer);
    if (target)
        SDL_FreeSurface(target);
}

} // namespace

BENCHMARK(DrawSprites)->ArgName("translucent")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(DrawSpritesSdlSoftware)->ArgName("translucent")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

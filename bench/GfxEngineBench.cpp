// The 2D engine's cost: on the null back-end a frame of 5,000 sprite draws recorded and replayed
// against the same draws made directly, and cache placement with recycling; on the software
// back-end whole frames of min tiles, sprites with shadows, and text.
#include "gfx/Font.h"
#include "gfx/GfxEngine.h"
#include "platform/render/RenderDevice.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr int kSprites = 5000;

struct ImageDeleter
{
    void operator()(PureGfx* image) const { pureGfx_free(image); }
};
using ImagePtr = std::unique_ptr<PureGfx, ImageDeleter>;

ImagePtr Sprite(int16_t w, int16_t h, int seed)
{
    ImagePtr image(pureGfx_create(2, w, h, nullptr));
    auto* p = image->pixels16();
    for (int i = 0; i < w * h; ++i)
        p[i] = static_cast<uint16_t>(0x8000 | ((i + seed) * 131 % 0x7FFF) | 1);
    image->uFormat = PGA_FORMAT16BIT | PGA_FORMAT1555;
    return image;
}

// Owns the engine on the null driver for one benchmark run.
struct Rig
{
    Rig()
    {
        platform::render::SetDriverFactory([] { return platform::render::MakeNullDriver(); });
        kmgapi_setLogHook([](const char*) {});
        ok = engine.init(nullptr, false, 1024, 768, 0, 0, false, 32, 1) == 0;
        engine.gfxCachesCreate(8, CT_NORMAL, 256, 256);
    }
    ~Rig()
    {
        sprites.clear();
        platform::render::SetDriverFactory({});
        kmgapi_setLogHook({});
    }
    // Images first in the declaration order: the engine must go before them.
    std::vector<ImagePtr> sprites;
    CGfxEngine engine;
    bool ok = false;
};

void DrawSprites(CGfxEngine& engine, const std::vector<ImagePtr>& sprites)
{
    for (int i = 0; i < kSprites; ++i)
        engine.drawPureGfx(sprites[i % sprites.size()].get(), static_cast<float>(i * 37 % 992),
                           static_cast<float>(i * 53 % 736));
}

void BM_PipeRecordAndReplay(benchmark::State& state)
{
    Rig rig;
    if (!rig.ok) {
        state.SkipWithError("no device");
        return;
    }
    for (int i = 0; i < 64; ++i)
        rig.sprites.push_back(Sprite(32, 32, i));
    rig.engine.sceneBegin();
    for (auto _ : state) {
        rig.engine.beginPipe();
        DrawSprites(rig.engine, rig.sprites);
        rig.engine.endPipe();
        rig.engine.finishFrame();
    }
    rig.engine.sceneEnd();
    state.SetItemsProcessed(state.iterations() * kSprites);
}
BENCHMARK(BM_PipeRecordAndReplay)->Unit(benchmark::kMillisecond);

void BM_DirectDraws(benchmark::State& state)
{
    Rig rig;
    if (!rig.ok) {
        state.SkipWithError("no device");
        return;
    }
    for (int i = 0; i < 64; ++i) {
        rig.sprites.push_back(Sprite(32, 32, i));
        rig.engine.cachePureGfx(rig.sprites.back().get());
    }
    rig.engine.gfxCachesUnlock();
    rig.engine.sceneBegin();
    for (auto _ : state)
        DrawSprites(rig.engine, rig.sprites);
    rig.engine.sceneEnd();
    state.SetItemsProcessed(state.iterations() * kSprites);
}
BENCHMARK(BM_DirectDraws)->Unit(benchmark::kMillisecond);

// 10,000 images of mixed sizes through eight 256x256 caches, a frame (unlock) every 250 images, so
// the caches fill, get recycled and are refilled all the time.
void BM_CachePlacement(benchmark::State& state)
{
    Rig rig;
    if (!rig.ok) {
        state.SkipWithError("no device");
        return;
    }
    const int16_t sizes[] = {6, 12, 17, 24, 30, 40, 64, 90};
    for (int i = 0; i < 10000; ++i)
        rig.sprites.push_back(Sprite(sizes[i % 8], sizes[(i / 8) % 8], i));
    for (auto _ : state) {
        for (size_t i = 0; i < rig.sprites.size(); ++i) {
            benchmark::DoNotOptimize(rig.engine.cachePureGfx(rig.sprites[i].get()));
            if (i % 250 == 249) {
                rig.engine.gfxCachesUsageDecrease(0.99f);
                rig.engine.gfxCachesUnlock();
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_CachePlacement)->Unit(benchmark::kMillisecond);

// ---- whole frames on the software back-end (rasteriser included), ms per frame ----

struct SoftRig
{
    SoftRig()
    {
        // Asked for by name: where no display is reachable the default driver is the null back-end.
        platform::render::SetDriverFactory([] { return platform::render::MakeSoftwareDriver(); });
        kmgapi_setLogHook([](const char*) {});
        ok = engine.init(nullptr, false, 1024, 768, 0, 0, false, 32, 1) == 0;
        engine.gfxCachesCreate(8, CT_NORMAL, 256, 256);
        engine.gfxCachesMinTileCreate(4, CT_NORMAL, 256, 256);
    }
    ~SoftRig()
    {
        platform::render::SetDriverFactory({});
        kmgapi_setLogHook({});
    }
    std::vector<ImagePtr> sprites;
    std::vector<std::unique_ptr<GfxMinTile>> tiles;
    std::vector<std::vector<uint16_t>> tilePixels;
    CGfxEngine engine;
    bool ok = false;
};

// A 1024 x 768 screen of 32 x 32 min tiles, shading mode 0 (range(0) = 0) or mode 3 (range(0) = 3).
void BM_MinTileScreen(benchmark::State& state)
{
    SoftRig rig;
    if (!rig.ok) {
        state.SkipWithError("no device");
        return;
    }
    for (int i = 0; i < 64; ++i) {
        rig.tilePixels.emplace_back(32 * 32);
        for (int p = 0; p < 32 * 32; ++p)
            rig.tilePixels.back()[p] = static_cast<uint16_t>(0x8000 | ((p + i * 97) * 131 % 0x7FFF));
        rig.tiles.push_back(std::make_unique<GfxMinTile>());
        rig.tiles.back()->pPixels = std::make_unique<uint16_t[]>(32 * 32);
        std::copy(rig.tilePixels.back().begin(), rig.tilePixels.back().end(),
                  rig.tiles.back()->pPixels.get());
    }
    const auto code = static_cast<int16_t>(state.range(0) == 3 ? 96 + 6 : 6);
    rig.engine.sceneBegin();
    for (auto _ : state) {
        rig.engine.gfxCachesMinTileUsageDecrease(0.99f);
        rig.engine.beginPipe();
        for (int y = 0; y < 768; y += 32)
            for (int x = 0; x < 1024; x += 32)
                rig.engine.drawMinTileShaded(rig.tiles[(x / 32 + y / 32 * 7) % 64].get(), x, y, code, 1.0f,
                                             false);
        rig.engine.endPipe();
        rig.engine.finishFrame();
    }
    rig.engine.sceneEnd();
}
BENCHMARK(BM_MinTileScreen)->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond);

// 2,000 32 x 32 sprites, each with its shadow (a third of the size, drawn three times enlarged).
void BM_SpritesWithShadows(benchmark::State& state)
{
    SoftRig rig;
    if (!rig.ok) {
        state.SkipWithError("no device");
        return;
    }
    std::vector<ImagePtr> shadows;
    for (int i = 0; i < 32; ++i) {
        rig.sprites.push_back(Sprite(32, 32, i));
        shadows.push_back(Sprite(11, 11, i));
    }
    rig.engine.sceneBegin();
    for (auto _ : state) {
        rig.engine.beginPipe();
        for (int i = 0; i < 2000; ++i) {
            const int x = i * 37 % 992, y = i * 53 % 736;
            rig.engine.drawPureGfxShadow(shadows[i % 32].get(), x + 8, y + 8);
            rig.engine.setDrawMode(3);
            rig.engine.setColor(0xFFFFFFFF);
            rig.engine.drawPureGfxAt(rig.sprites[i % 32].get(), x, y);
        }
        rig.engine.endPipe();
        rig.engine.finishFrame();
    }
    rig.engine.sceneEnd();
    shadows.clear();
}
BENCHMARK(BM_SpritesWithShadows)->Unit(benchmark::kMillisecond);

// 200 lines of 60 characters in a 6 x 8 font.
void BM_TextLines(benchmark::State& state)
{
    SoftRig rig;
    if (!rig.ok) {
        state.SkipWithError("no device");
        return;
    }
    PureGfx* table[256] = {};
    for (int c = 32; c < 128; ++c) {
        rig.sprites.push_back(Sprite(5, 7, c));
        table[c] = rig.sprites.back().get();
    }
    km::CFont font(table);
    rig.engine.setFont(&font);
    const char* line = "The quick brown fox jumps over the lazy dog 0123456789 again.";
    rig.engine.sceneBegin();
    for (auto _ : state) {
        rig.engine.beginPipe();
        rig.engine.setDrawMode(4);
        rig.engine.setColor(0xFFFFFFFF);
        for (int i = 0; i < 200; ++i)
            rig.engine.drawText(line, (i % 3) * 340, (i / 3) * 11);
        rig.engine.endPipe();
        rig.engine.finishFrame();
    }
    rig.engine.sceneEnd();
}
BENCHMARK(BM_TextLines)->Unit(benchmark::kMillisecond);

} // namespace

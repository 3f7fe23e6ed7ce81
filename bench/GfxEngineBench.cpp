// The 2D engine's own cost on the null back-end: a frame of 5,000 sprite draws recorded into the
// pipe and replayed against the same draws made directly, and cache placement with recycling.
#include "gfx/GfxEngine.h"
#include "platform/render/RenderDevice.h"

#include <benchmark/benchmark.h>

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

} // namespace

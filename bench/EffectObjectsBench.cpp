// One drawn frame of 5,000 effect objects (half the spawner's markers and particles, half effect
// types with four shapes) recorded into the engine's pipe and replayed into a recording sub-API,
// the trail spawner over a 128-unit segment, and a tick of 500 animated tiles exchanging their map
// tiles.
#include "gfx/GfxEngine.h"
#include "gfx/GfxMapShape.h"
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/_exception.h"
#include "objects/effects/Effects.h"
#include "objects/effects/ObjectDrawHooks.h"
#include "objects/ObjectModel.h"
#include "objects/store/ObjectHooks.h"
#include "objects/ObjectRender.h"
#include "objects/store/ObjectStore.h"
#include "platform/render/RenderDevice.h"
#include "services/GameClock.h"
#include "support/RecordingSubApi.h"
#include "units/EffectObjects.h"
#include "map/MapLayers.h"
#include "map/MinTiles.h"
#include "support/BuildingTileSets.h"
#include "units/LittleMissile.h"
#include "units/TileAnimation.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// Both the number of objects World creates and the items counted per frame, so the reported rate
// is per effect. The position formula in World repeats only after 37,000 objects, so at 5,000 no
// two share a spot.
constexpr int kEffects = 5000;

// Reports its references and its build as successful without making any geometry, so no model data
// is needed.
class Mesh : public GfxMapShape
{
public:
    Mesh() { fRadius = 40.0f; }
    bool checkRefs() override { return true; }
    bool build(bool, int16_t) override { return true; }
};

class Shapes : public GfxShapeList
{
public:
    int32_t shapeCount() const override { return 4; }
    // The mask keeps an index within the four meshes: frame 31 of the particles' 0 to 31 counter
    // would give 31 & 3 = 3.
    GfxMapShape* shapeAt(int32_t index) override { return &meshes[index & 3]; }
    Mesh meshes[4];
};

struct World
{
    // The driver factory and the sub-API are set before init, and objects are created only if init
    // succeeded. A failure at either step leaves ok false, which the benchmark must check before
    // drawing.
    World()
    {
        km::_exception::setErrorHook([](const km::_string&, bool) {});
        platform::render::SetDriverFactory([] { return platform::render::MakeNullDriver(); });
        engine.useSubApi(&api);
        ok = engine.init(nullptr, false, 1024, 768, 0, 0, false, 32, 1) == 0;
        km::InitObjectStore();
        km::SetObjectDrawEngine(&engine);
        km::GetObjectHooks().shell.getView = [] { return km::ObjectViewRect{0, 0, 1024, 768, 1.0f}; };
        km::InstallEffectObjects();
        for (int i = 0; i < kEffects && ok; ++i) {
            // Keeps x in 12 to 1011 and y in 14 to 753, so every position lies inside the 1024 x
            // 768 view set above. For i = 30, x is 1110 % 1000 + 12 = 122 and y is 1590 % 740 + 14
            // = 124.
            const auto x = static_cast<float>(i * 37 % 1000 + 12), y = static_cast<float>(i * 53 % 740 + 14);
            km::_OBJECT* e =
                km::CreateObject(0, 0, x, y, nullptr, nullptr, 0, 0, 0, km::gObjectList, km::gObjectPool);
            if (!e) {
                ok = false;
                break;
            }
            km::_OTAO& o = e->otao;
            e->sState = 3;
            e->fFogFade = 1.0f;
            // Even indices split again by four: 1,250 markers, 1,250 particles and, from the odd
            // indices, 2,500 effect types. Only the effect types are given a process routine here.
            if (i % 2 == 0) {
                // The spawner's kinds: markers that last and particles of 32 frames.
                if (i % 4 == 0) {
                    e->pfnDraw = km::DrawOtaoRect;
                    o.sSize = 6;
                    e->sSubState = 30000;
                    o.clrStart = 0xffff0000u, o.clrEnd = 0xff00ff00u;
                } else {
                    e->pfnDraw = km::DrawOtaoParticle;
                    o.pShapes = &shapes;
                    o.animCounter.set(0, 31, 1000, 1, false);
                    o.lEffectDuration = 1 << 30;
                    o.sScale = 100;
                    o.clrStart = 0xff404080u, o.clrEnd = 0xff000000u;
                }
            } else {
                e->pfnProcess = km::ProcessOtaoEffect;
                e->pfnDraw = km::DrawOtaoEffect;
                o.pShapes = &shapes;
                o.lEffectDuration = o.lLifetime = 1000;
                o.cLoop = 1;
                o.bColorCount = 3;
                o.clrStart = 0xffffffffu, o.clrEnd = 0xffff8000u, o.clrMid = 0x00000000u;
                o.bValueCount = 2;
                o.fValStart = 0.5f, o.fValEnd = 1.5f;
                // Frames 0 to 3 match the four shapes of the list, one shape a frame.
                o.animCounter.set(0, 3, 50, 1, false);
            }
        }
    }
    // The draw engine pointer is cleared before the engine is freed, and the object store is reset
    // while the shapes its objects point at still exist.
    ~World()
    {
        km::GetEffectRoutines() = km::EffectRoutines{};
        km::ResetObjectHooks();
        km::SetObjectDrawEngine(nullptr);
        km::InitObjectStore();
        engine.free();
        platform::render::SetDriverFactory({});
        km::_exception::setErrorHook(nullptr);
    }

    // Declared before the engine, which is given its address, so that it is destroyed after the
    // engine.
    gfxtest::RecordingSubApi api;
    CGfxEngine engine;
    Shapes shapes;
    bool ok = false;
};

void BM_DrawEffects5000(benchmark::State& state)
{
    World w;
    if (!w.ok) {
        state.SkipWithError("no world");
        return;
    }
    g_lFrameTicks = 16;
    for (auto _ : state) {
        // The effect types' clocks run in the tick; the frame draws everything.
        for (km::CObjectList::Node* n = km::gObjectList->first(); n; n = n->pNext) {
            auto* e = static_cast<km::_OBJECT*>(n->pObj);
            if (e->pfnProcess)
                e->pfnProcess(e);
        }
        w.engine.beginPipe();
        w.engine.sceneBegin();
        km::DrawObjectList(km::gObjectList, false, false);
        w.engine.sceneEnd();
        w.engine.endPipe();
        w.engine.finishFrame();
        // Without this the record would grow with every frame, and later frames would pay for the
        // memory of earlier ones.
        w.api.calls.clear();
    }
    state.SetItemsProcessed(state.iterations() * kEffects);
}
BENCHMARK(BM_DrawEffects5000)->Unit(benchmark::kMillisecond);

// The data pointer must be the address of an int64_t, as BM_SpawnTrail128 passes it; the point's
// own values are ignored.
void CountPoint(void* data, float, float, float, float, int32_t, float)
{
    ++*static_cast<int64_t*>(data);
}

void BM_SpawnTrail128(benchmark::State& state)
{
    int64_t points = 0;
    float phase = 95.0f;
    for (auto _ : state) {
        // The segment runs 90 along x and 91 along y, a length of about 127.99.
        benchmark::DoNotOptimize(
            km::SpawnTrail(10.0f, 20.0f, 100.0f, 111.0f, phase, 10.0f, 0, CountPoint, &points));
        // Shifts the phase so that successive passes do not repeat the same input.
        phase += 1.0f;
    }
    // Items are the points handed to CountPoint, not the passes, so the rate is per spawned point.
    state.SetItemsProcessed(points);
}
BENCHMARK(BM_SpawnTrail128);

// 500 animations of four 32 x 32 tiles on a 2048 x 2048 map, one per tile cell of 100 cells a row
// apart in 5 rows, a fifth of them doors and the rest playing ping-pong at 50 ms a frame: a tick
// exchanges the tiles of the frames that changed.
void BM_TileAnimations500Tick(benchmark::State& state)
{
    km::_exception::setErrorHook([](const km::_string&, bool) {});
    km::InitObjectStore();
    km::gMapLayers.clear();
    km::gMapLayers.create(2048, 2048, 0);
    // Owns the tiles and the group that the map layers and the animations refer to, so it has to
    // outlive the loop.
    testsupport::BuildingTileSets sets;
    std::vector<km::_TILE*> tiles;
    for (int i = 0; i < 4; ++i)
        tiles.push_back(sets.tile(static_cast<int16_t>(32 * i), 0));
    km::gMapLayers.setTileSetSlot(sets.slot());
    km::CTileGroup* group = sets.group("anim", nullptr, tiles);
    std::vector<km::_OBJECT*> animations;
    for (int i = 0; i < 500; ++i) {
        // Fifty columns 40 apart and ten rows 192 apart. The last one, i = 499, lands at 1976,
        // 1744, still on the map, and the spacing exceeds a tile's 32, so no two animations share
        // a tile cell.
        const float x = static_cast<float>((i % 50) * 40 + 16), y = static_cast<float>((i / 50) * 192 + 16);
        km::_OBJECT* obj =
            km::CreateObject(0, 0, x, y, nullptr, nullptr, 0, 0, 0, km::gObjectList, km::gObjectPool);
        if (!obj) {
            state.SkipWithError("no object");
            return;
        }
        obj->pModelNode = group;
        // Every fifth animation gets mode 2, 100 in all, and the other 400 get mode 1.
        obj->sPlayMode = static_cast<int16_t>(i % 5 == 0 ? 2 : 1);
        obj->sPlaySpeed = 50;
        obj->sState = 1;
        animations.push_back(obj);
    }
    // At 16 a tick, a 50 ms frame spans 50 / 16 = 3.125 ticks, so the cost per pass averages ticks
    // with and without a frame change.
    g_lFrameTicks = 16;
    for (auto _ : state) {
        for (km::_OBJECT* obj : animations)
            km::ProcessTileAnimation(obj);
        // Emptied each pass so that changed cells do not pile up over the run and every tick
        // starts from the same state.
        km::gChangedCells.clear();
    }
    state.SetItemsProcessed(state.iterations() * 500);
    // The store and the map are reset here, before the tile sets go out of scope at the end of the
    // function.
    km::InitObjectStore();
    km::gMapLayers.clear();
    km::_exception::setErrorHook(nullptr);
}
BENCHMARK(BM_TileAnimations500Tick)->Unit(benchmark::kMicrosecond);

} // namespace

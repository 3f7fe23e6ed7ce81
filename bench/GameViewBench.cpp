// The game view's costs: the fog-of-war pass over a 1024 x 768 view of 32-pixel cells recorded into
// the pipe and drawn on the software back-end, the mini map's fog overlay of a 256 x 256-tile map,
// and the map shapes' vertex pools built for 2,000 shapes.
#include "BenchItemDb.h"
#include "app/GameFrameSteps.h"
#include "gfx/GameGfxEngine.h"
#include "kmgen_lib/_exception.h"
#include "kmgen_lib/_mrb.h"
#include "map/3DShapeGrid.h"
#include "map/LevelObjects.h"
#include "map/MapLayers.h"
#include "objects/FakeSectorGrids.h"
#include "objects/ObjectHooks.h"
#include "objects/ObjectStore.h"
#include "platform/render/RenderDevice.h"
#include "support/RecordingSubApi.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A fog map of 32-pixel cells over a 2048 x 2048 map: explored, seen and unexplored patches, so
// the pass fills with all three kinds.
std::unique_ptr<km::_mrb> PatchyFog(int32_t cells)
{
    auto fog = std::make_unique<km::_mrb>();
    fog->setSize(cells, cells, 2);
    fog->data_alloc();
    for (int32_t y = 0; y < cells; ++y)
        for (int32_t x = 0; x < cells; ++x) {
            const int32_t band = (x / 5 + y / 7) % 3;
            fog->cell_set(x, y, band == 0 ? 255 : band == 1 ? 127 : static_cast<uint32_t>((x * 37 + y * 11) % 256));
        }
    return fog;
}

struct Rig
{
    explicit Rig(bool software)
    {
        // The default driver is the null back-end wherever no display is reachable, so the
        // software rasteriser is asked for by name.
        if (!software)
            platform::render::SetDriverFactory([] { return platform::render::MakeNullDriver(); });
        else
            platform::render::SetDriverFactory([] { return platform::render::MakeSoftwareDriver(); });
        kmgapi_setLogHook([](const char*) {});
        ok = engine.init(nullptr, false, 1024, 768, 0, 0, false, 32, 1) == 0;
    }
    ~Rig()
    {
        platform::render::SetDriverFactory({});
        kmgapi_setLogHook({});
    }
    CGameGfxEngine engine;
    bool ok = false;
};

// range(0) = 0: recorded only (the frame's pipe); 1: recorded and drawn on the software back-end.
void BM_FogOfWarPass(benchmark::State& state)
{
    const bool draw = state.range(0) == 1;
    Rig rig(draw);
    if (!rig.ok) {
        state.SkipWithError("no device");
        return;
    }
    auto fog = PatchyFog(66);
    rig.engine.sceneBegin();
    for (auto _ : state) {
        rig.engine.beginPipe();
        rig.engine.drawFogOfWar(fog.get(), 32, 32, 300, 200);
        rig.engine.endPipe();
        if (draw)
            rig.engine.replayPipe();
        rig.engine.resetPipe();
    }
    rig.engine.sceneEnd();
}
BENCHMARK(BM_FogOfWarPass)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_MiniMapFogOverlay(benchmark::State& state)
{
    Rig rig(false);
    if (!rig.ok) {
        state.SkipWithError("no device");
        return;
    }
    // 256 x 256 tiles of 64 pixels; the overlay has one pixel per 128-pixel fog cell.
    rig.engine.createMiniMap(16384, 16384, 0.03125f, 0.0078125f);
    auto fog = PatchyFog(16384 / 128 + 2);
    for (auto _ : state)
        rig.engine.updateMiniMapFog(fog.get());
    state.SetItemsProcessed(state.iterations() * 128 * 128);
}
BENCHMARK(BM_MiniMapFogOverlay)->Unit(benchmark::kMicrosecond);

// 2,000 map shapes of the neutral party, every fourth one in the dynamic pool, each a strip of 30
// indices over three vertices: the level start's pass that counts them, sizes both pools and builds
// every shape into its pool.
void BM_CreateMapShapePools(benchmark::State& state)
{
    km::_exception::setErrorHook([](const km::_string&, bool) {});
    km::CItemDbWriter w(benchdb::Columns());
    for (int r = 0; r <= km::GROUP_3DSHAPE; ++r)
        w.addRow("r" + std::to_string(r), {});
    platform::render::SetDriverFactory([] { return platform::render::MakeNullDriver(); });
    gfxtest::RecordingSubApi api;
    CGameGfxEngine engine;
    engine.useSubApi(&api);
    objtest::FakeSectorGrids grids{8, 8};
    if (!benchdb::Load(w, "km-view-bench.idb") || engine.init(nullptr, false, 1024, 768, 0, 0, false, 32, 1) != 0) {
        state.SkipWithError("no device or item data base");
        return;
    }
    km::InitObjectStore();
    grids.install();
    km::gMapLayers.width = km::gMapLayers.height = 4096;
    for (int i = 0; i < 2000; ++i) {
        km::_OBJECT* obj = km::CreateObject(0, km::GROUP_3DSHAPE, static_cast<float>(i % 64 * 64),
                                            static_cast<float>(i / 64 * 64), nullptr, nullptr, km::kFromType,
                                            km::kFromType, km::kFromType, km::gObjectList, km::gObjectPool);
        if (!obj)
            break;
        auto* shape = new km::C3DShapeGrid;
        shape->mesh.vertices.resize(3);
        for (int16_t k = 0; k < 30; ++k)
            shape->mesh.indices.entries.push_back(static_cast<int16_t>(k % 3));
        shape->mesh.indices.entries.push_back(-1);
        shape->mesh.sPool = i % 4 == 0 ? GfxMapShape::kPoolDynamic : GfxMapShape::kPoolStatic;
        obj->pShape = shape;
    }
    for (auto _ : state)
        CreateMapShapePools();
    state.SetItemsProcessed(state.iterations() * 2000);
    km::DeleteAllObjects();
    km::InitObjectStore();
    km::ResetObjectHooks();
    km::gMapLayers.width = km::gMapLayers.height = 0;
    engine.free();
    platform::render::SetDriverFactory({});
    km::_exception::setErrorHook(nullptr);
    g_ItemDb.clear();
}
BENCHMARK(BM_CreateMapShapePools)->Unit(benchmark::kMicrosecond);

} // namespace

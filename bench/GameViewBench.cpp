// The game view's costs: the fog-of-war pass over a 1024 x 768 view of 32-pixel cells recorded into
// the pipe and drawn on the software back-end, the mini map's fog overlay of a 256 x 256-tile map,
// the map shapes' vertex pools built for 2,000 shapes, and the whole game frame of the demo's
// generated level with 300 units in view and the HUD, drawn through the software rasteriser.
#include "BenchDemoGame.h"
#include "BenchItemDb.h"
#include "app/GameFrameSteps.h"
#include "app/LevelServices.h"
#include "app/LevelStart.h"
#include "control/CmdListMirror.h"
#include "control/MoveOrders.h"
#include "control/PartyRelations.h"
#include "control/RegionMap.h"
#include "control/RouteServer.h"
#include "control/SectorGrid.h"
#include "control/SelectionGroups.h"
#include "kmgen_lib/ShellServices.h"
#include "gfx/GameGfxEngine.h"
#include "kmgen_lib/_exception.h"
#include "kmgen_lib/_mrb.h"
#include "map/3DShapeGrid.h"
#include "map/LevelObjects.h"
#include "map/MapLayers.h"
#include "objects/FakeSectorGrids.h"
#include "objects/ObjectModel.h"
#include "objects/store/ObjectHooks.h"
#include "map/MapRenderPass.h"
#include "objects/effects/Effects.h"
#include "objects/tick/ObjectProcess.h"
#include "objects/store/ObjectStore.h"
#include "objects/PlacedObjects.h"
#include "objects/store/ObjectType.h"
#include "kmgen_lib/ObjectList.h"
#include "services/GameData.h"
#include "services/LocalParty.h"
#include "units/ClassDefaults.h"
#include "units/DefaultTickBinding.h"
#include "units/HandlerTable.h"
#include "units/ObjectListSorting.h"
#include "units/ObjectStateOps.h"
#include "units/PickMarkerBoxes.h"
#include "units/TileTrace.h"
#include "platform/render/RenderDevice.h"
#include "support/RecordingSubApi.h"

#include <benchmark/benchmark.h>

#include <algorithm>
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
            fog->cell_set(x, y,
                          band == 0   ? 255
                          : band == 1 ? 127
                                      : static_cast<uint32_t>((x * 37 + y * 11) % 256));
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
    if (!benchdb::Load(w, "km-view-bench.idb") ||
        engine.init(nullptr, false, 1024, 768, 0, 0, false, 32, 1) != 0) {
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

// The Humans' trooper of the demo's item rows.
constexpr int16_t kTrooperRow = 13;
constexpr int32_t kUnitsInView = 300;

int32_t CountUnits()
{
    int32_t units = 0;
    for (km::CObjectList::Node* n = km::gObjectList ? km::gObjectList->first() : nullptr; n; n = n->pNext) {
        const auto* o = static_cast<const km::_OBJECT*>(n->pObj);
        if (!o->bDeleteMark && g_ItemDb.getInt(o->sGroup, km::COL_CLASS) == 3)
            ++units;
    }
    return units;
}


// The demo level started as the menu's "Play" starts it, run until it has faded in; then troopers
// of the player's party stand in rows over the view until 300 units live, so every one of the
// level's own units counts among them wherever it is.
struct DemoLevel
{
    DemoLevel()
    {
        if (game.error) {
            error = game.error;
            return;
        }
        benchdemo::QuietOutput quiet;
        RunMenuScriptLine("menu_play ();");
        for (int i = 0; i < 5000 && !(g_sGameState == GAMESTATE_GAME && LevelClockRunning()); ++i)
            FrameTick();
        if (g_sGameState != GAMESTATE_GAME || !LevelClockRunning()) {
            error = "the demo level did not start";
            return;
        }
        Run(2000);
        const int16_t party = g_sLocalStartParty > 0 ? g_sLocalStartParty : 1;
        // As a level script adds units: announced, so the sectors, parties and the view take them.
        const int32_t announce = km::gAnnounceNewObjects;
        km::gAnnounceNewObjects = 1;
        for (int32_t i = 0; CountUnits() < kUnitsInView && i < 20 * 15; ++i)
            km::CreateObject(party, kTrooperRow, static_cast<float>(km::CameraPositionX + 40 + i % 20 * 48),
                             static_cast<float>(km::CameraPositionY + 60 + i / 20 * 44), km::UseTypeRoutine,
                             km::UseTypeRoutine, km::kFromType, km::kFromType, km::kFromType, km::gObjectList,
                             km::gObjectPool);
        km::gAnnounceNewObjects = announce;
        Run(500);
        units = CountUnits();
    }
    // Frames for the given real time, so fades by the real clock come to their end.
    static void Run(double ms)
    {
        const double until = km::GetTimeMs() + ms;
        while (km::GetTimeMs() < until)
            FrameTick();
    }
    benchdemo::Game game{"km_view_bench", InstallLevelServices};
    const char* error = nullptr;
    int32_t units = 0;
};

// range(0): the rasteriser's vector level (0 the plain kernels, 1 SSE2, 2 AVX2). The whole game
// frame as the main loop runs it (input, level script, world tick, view, HUD, the finished frame),
// without the pacing a headless window would add.
void BM_GameViewFrame300Units(benchmark::State& state)
{
    static DemoLevel level;
    if (level.error) {
        state.SkipWithError(level.error);
        return;
    }
    benchdemo::g_level = static_cast<platform::render::SpanSimd>(state.range(0));
    if (static_cast<int>(benchdemo::g_level) > static_cast<int>(platform::render::BestSpanSimd())) {
        state.SkipWithError("this processor lacks the instruction set");
        return;
    }
    const long long drawsBefore = benchdemo::g_drawCalls;
    {
        benchdemo::QuietOutput quiet;
        for (auto _ : state)
            FrameTick();
    }
    // The engine rigs above share the graphics engine's globals: once one of them ran after the
    // level's start, the level's frames reach no device and would time an empty frame.
    const long long draws = benchdemo::g_drawCalls - drawsBefore;
    if (draws == 0) {
        state.SkipWithError("the frames drew nothing; run it alone (--benchmark_filter=GameViewFrame)");
        return;
    }
    state.counters["draws_per_frame"] =
        static_cast<double>(draws) /
        static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["units"] = static_cast<double>(CountUnits());
    state.counters["units_at_start"] = static_cast<double>(level.units);
}
BENCHMARK(BM_GameViewFrame300Units)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace

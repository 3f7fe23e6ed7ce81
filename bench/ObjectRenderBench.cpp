// The object render pass over 8,000 objects with 200 of them selected, into the recording device
// (the frame's pipe recorded, then replayed into the recording sub-API), the overlays of the 200
// selected alone, and the object panel's mark-up of one unit.
#include "BenchItemDb.h"

#include "gfx/GfxEngine.h"
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/_exception.h"
#include "objects/effects/ObjectDrawHooks.h"
#include "objects/ObjectModel.h"
#include "objects/store/ObjectHooks.h"
#include "objects/combat/ObjectInfo.h"
#include "objects/ObjectRender.h"
#include "objects/store/ObjectStore.h"
#include "platform/render/RenderDevice.h"
#include "services/ShellRoutines.h"
#include "services/ShellServices.h"
#include "support/RecordingSubApi.h"

#include <benchmark/benchmark.h>

#include <map>
#include <vector>

namespace {

using V = km::ItemDbValue;

constexpr int kObjects = 8000;
// Must divide kObjects evenly: the world selects every 8000 / 200 = 40th object, and the overlay
// runs count their items by this constant.
constexpr int kSelected = 200;

V Ints(std::vector<int32_t> values)
{
    std::vector<V> e;
    for (int32_t v : values)
        e.push_back(V::Int(v));
    return V::List(e);
}

// Row 1: a unit with brackets, bars of 32 pixels, a weapon with a reload bar, loads and texts of
// the panel; row 2 its weapon.
bool LoadTypes()
{
    km::CItemDbWriter w(benchdb::Columns());
    // Keys are column numbers. This becomes row 1, the row the world creates its objects with,
    // because the empty "none" row is added first.
    std::map<int, V> unit{{1, V::Int(100)},  {3, V::Int(2)},    {29, V::Int(2)},   {36, Ints({20, 32, 0})},
                          {97, Ints({1})},   {98, V::Int(3)},   {346, V::Int(50)}, {469, V::Int(2)},
                          {480, V::Int(1)}};
    std::map<int, V> weapon{{128, Ints({2, 1000, 15})}, {131, benchdb::Floats({0.0f, 0.5f})},
                            {423, V::Int(1)},           {473, benchdb::Floats({0.0f, 4.0f})},
                            {469, V::Int(2)}};
    w.addRow("none", {});
    w.addRow("unit", unit);
    w.addRow("weapon", weapon);
    // Empty rows 3 to 524 bring the table to 525 rows, so a lookup of any row number up to 524
    // finds a row.
    for (int r = 3; r <= 524; ++r)
        w.addRow("r" + std::to_string(r), {});
    return benchdb::Load(w, "km-render-bench.idb");
}

// A draw routine that is set but paints nothing, which keeps the painting of objects out of the
// measured pass.
void DrawNothing(km::_OBJECT*) {}

// The object store with 8,000 units over a 1024 x 768 view, every 40th selected.
struct World
{
    World()
    {
        km::_exception::setErrorHook([](const km::_string&, bool) {});
        platform::render::SetDriverFactory([] { return platform::render::MakeNullDriver(); });
        engine.useSubApi(&api);
        // The engine starts only if the types loaded, and 0 from init counts as success. The null
        // driver and the recording sub-API are put in place first so that init finds them. If this
        // fails, the object loop is skipped and the benchmarks report an error.
        ok = LoadTypes() && engine.init(nullptr, false, 1024, 768, 0, 0, false, 32, 1) == 0;
        km::InitObjectStore();
        km::SetObjectDrawEngine(&engine);
        km::GetObjectHooks().shell.getView = [] { return km::ObjectViewRect{0, 0, 1024, 768, 1.0f}; };
        selection = km::CObjectList::create(km::kMainObjects, km::CObjectList::Untracked);
        // The lambda holds this, so the world must stay at its address while the hook is
        // installed.
        km::GetObjectHooks().later.selectionList = [this] { return selection; };
        GetShellNet().localParty = [] { return int16_t(1); };
        GetShellGame().objectParty = [](const km::_OBJECT* obj, bool) { return obj->sParty; };
        for (int i = 0; i < kObjects && ok; ++i) {
            // The two remainders scatter the units over the view: x runs from 12 to 1011 and y
            // from 14 to 753, inside 1024 x 768. Unit 100 lands at x = 3700 % 1000 + 12 = 712 and
            // y = 5300 % 740 + 14 = 134. The pair repeats only after 37,000 units, so no two of
            // the 8,000 start at the same place.
            km::_OBJECT* obj = km::CreateObject(1, 1, static_cast<float>(i * 37 % 1000 + 12),
                                                static_cast<float>(i * 53 % 740 + 14), nullptr, nullptr, km::kFromType,
                                                km::kFromType, km::kFromType, km::gObjectList, km::gObjectPool);
            if (!obj) {
                ok = false;
                break;
            }
            obj->pfnDraw = DrawNothing;
            obj->usMaxEnergy = 100;
            obj->usEnergy = static_cast<uint16_t>(i % 100);
            // Shown and real energy differ by 5 on every unit. The selected ones have numbers
            // divisible by 40, so their energies are 0, 20, 40, 60 and 80, shown as 5, 25, 45, 65
            // and 85.
            obj->sShownEnergy = static_cast<uint16_t>(i % 100 + 5);
            obj->sCurrentWeapon = 2;
            obj->lReloadTime = i % 1000;
            obj->sCnt[2] = static_cast<int16_t>(i % 50);
            if (i % (kObjects / kSelected) == 0) {
                obj->bSelected = 1;
                selection->insert(obj);
            }
        }
    }
    // Undoes the global set-up, as the benchmark library may run a function several times and each
    // run builds a new world. The hooks that refer to this world go before the selection list they
    // return, and the engine is detached from drawing before it is freed.
    ~World()
    {
        km::ResetObjectHooks();
        km::SetObjectDrawEngine(nullptr);
        selection->destroy();
        km::InitObjectStore();
        GetShellNet().localParty = [] { return int16_t(0); };
        GetShellGame() = ShellGameServices{};
        engine.free();
        platform::render::SetDriverFactory({});
        km::_exception::setErrorHook(nullptr);
    }
    // One frame: the pass recorded into the pipe and (unless only recorded) replayed into the
    // device.
    void frame(km::CObjectList* list, bool replay = true)
    {
        engine.beginPipe();
        engine.sceneBegin();
        km::DrawObjectList(list, false, true);
        engine.sceneEnd();
        engine.endPipe();
        if (replay)
            engine.finishFrame();
        else
            engine.resetPipe();
        // Without this the recorded calls would pile up from frame to frame.
        api.calls.clear();
    }

    // Declared before the engine, which is given its address, so that it is destroyed after the
    // engine.
    gfxtest::RecordingSubApi api;
    CGfxEngine engine;
    km::CObjectList* selection = nullptr;
    bool ok = false;
};

void BM_DrawObjectList8000With200Selected(benchmark::State& state)
{
    World world;
    if (!world.ok) {
        state.SkipWithError("the world could not be set up");
        return;
    }
    for (auto _ : state)
        world.frame(km::gDrawList);
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_DrawObjectList8000With200Selected)->Unit(benchmark::kMillisecond);

// The overlays alone: the draw routines are gone, the selection feedback of 200 objects stays.
void BM_SelectionOverlays200(benchmark::State& state)
{
    World world;
    if (!world.ok) {
        state.SkipWithError("the world could not be set up");
        return;
    }
    for (km::CObjectList::Node* n = km::gDrawList->first(); n; n = n->pNext)
        static_cast<km::_OBJECT*>(n->pObj)->pfnDraw = nullptr;
    for (auto _ : state)
        world.frame(km::gDrawList);
    state.SetItemsProcessed(state.iterations() * kSelected);
}
BENCHMARK(BM_SelectionOverlays200)->Unit(benchmark::kMicrosecond);

// The same, recorded into the pipe only: the pass's own share of the frame.
void BM_SelectionOverlays200RecordOnly(benchmark::State& state)
{
    World world;
    if (!world.ok) {
        state.SkipWithError("the world could not be set up");
        return;
    }
    for (km::CObjectList::Node* n = km::gDrawList->first(); n; n = n->pNext)
        static_cast<km::_OBJECT*>(n->pObj)->pfnDraw = nullptr;
    for (auto _ : state)
        world.frame(km::gDrawList, false);
    // The pass still gets the whole draw list, but the rate counts only the 200 selected units.
    state.SetItemsProcessed(state.iterations() * kSelected);
}
BENCHMARK(BM_SelectionOverlays200RecordOnly)->Unit(benchmark::kMicrosecond);

void BM_InfoBuildPanel(benchmark::State& state)
{
    World world;
    if (!world.ok) {
        state.SkipWithError("the world could not be set up");
        return;
    }
    km::_OBJECT* unit = static_cast<km::_OBJECT*>(km::gDrawList->getFirst());
    for (auto _ : state) {
        km::_string panel = km::do_info_buildPanel(unit, 5);
        benchmark::DoNotOptimize(panel.c_str());
    }
}
BENCHMARK(BM_InfoBuildPanel)->Unit(benchmark::kMicrosecond);

} // namespace

// The in-game pointer: the selection rectangle's filter over 2,000 objects inside it, and one frame
// of the pointer drawing with 500 objects in view while a rectangle is dragged over them (the
// filter and the highlight set included), recorded into the engine's pipe.
#include "BenchItemDb.h"
#include "app/GameMouse.h"
#include "app/PointerDrawing.h"
#include "gfx/GfxEngine.h"
#include "kmgen_lib/NetServices.h"
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/ShellServices.h"
#include "kmgen_lib/_exception.h"
#include "objects/FakeSectorGrids.h"
#include "objects/ObjectModel.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectStore.h"
#include "platform/render/RenderDevice.h"
#include "services/MouseCommands.h"
#include "services/MouseInput.h"
#include "services/PartyRecord.h"
#include "support/RecordingSubApi.h"
#include "units/RectSelection.h"

#include <benchmark/benchmark.h>

#include <map>

namespace {

using V = km::ItemDbValue;

// Row 1: a grouping unit (column 105) of 20 x 20 pixels.
bool LoadTypes()
{
    km::CItemDbWriter w(benchdb::Columns());
    // Rows are numbered in the order they are added, so this empty row 0 is needed to make the
    // unit row 1, the type World asks for.
    w.addRow("none", {});
    w.addRow("unit", std::map<int, V>{{98, V::Int(3)}, {105, V::Int(1)}, {17, V::Int(20)}, {18, V::Int(20)}});
    // Adds 523 empty rows, which brings the table to 525 with type numbers 0 to 524.
    for (int r = 2; r <= 524; ++r)
        w.addRow("r" + std::to_string(r), {});
    return benchdb::Load(w, "km-pointer-bench.idb");
}

// A single-player game of party 1: nothing is sent.
class LocalParty : public km::NetServices
{
public:
    bool isNetworkGame() const override { return false; }
    void writeShort(int16_t) override {}
    void writeLong(int32_t) override {}
    void writeByte(uint8_t) override {}
    void writeFloat(float) override {}
    bool isPlayerActive(int32_t) const override { return false; }
    int16_t localParty() const override { return 1; }
};

// The object store with units of party 1 spread over a 1024 x 768 view.
struct World
{
    explicit World(int objects)
    {
        km::_exception::setErrorHook([](const km::_string&, bool) {});
        // The driver factory has to be set before engine.init below, so that the engine comes up
        // on the null driver and needs no window or graphics card.
        platform::render::SetDriverFactory([] { return platform::render::MakeNullDriver(); });
        engine.useSubApi(&api);
        // The engine is started only if the types loaded, and init reports success with 0. The
        // size matches the 1024 x 768 area over which the units are spread.
        ok = LoadTypes() && engine.init(nullptr, false, 1024, 768, 0, 0, false, 32, 1) == 0;
        km::SetNetServices(&net);
        km::InitObjectStore();
        grids.install();
        for (PartyRecord& p : g_Parties)
            p.bInUse = true;
        // The units themselves go into km::gObjectList. This separate list is only handed to the
        // filter, and World owns it until its destructor destroys it.
        list = km::CObjectList::create(km::kMainObjects);
        // The same fixed spread on every run: x from 12 to 1011 and y from 14 to 753. The first
        // object that cannot be made sets ok to false and ends the loop.
        for (int i = 0; i < objects && ok; ++i) {
            km::_OBJECT* obj = km::CreateObject(1, 1, static_cast<float>(i * 37 % 1000 + 12),
                                                static_cast<float>(i * 53 % 740 + 14), nullptr, nullptr, km::kFromType,
                                                km::kFromType, km::kFromType, km::gObjectList, km::gObjectPool);
            ok = obj != nullptr;
            if (obj) {
                obj->bSelectable = 1;
                obj->sLockParty = -1;
            }
        }
    }
    ~World()
    {
        // The list goes before the store is initialised again, and the engine is freed before the
        // driver factory is taken away.
        list->destroy();
        km::ResetObjectHooks();
        km::InitObjectStore();
        km::SetNetServices(nullptr);
        engine.free();
        platform::render::SetDriverFactory({});
        km::_exception::setErrorHook(nullptr);
        g_ItemDb.clear();
    }

    bool ok = false;
    LocalParty net;
    objtest::FakeSectorGrids grids{8, 8};
    // Declared before the engine that uses it. Members are destroyed in reverse order, so the
    // recorder outlives the engine.
    gfxtest::RecordingSubApi api;
    CGfxEngine engine;
    km::CObjectList* list = nullptr;
};

void BM_FilterRectSelection(benchmark::State& state)
{
    World world(2000);
    if (!world.ok) {
        state.SkipWithError("the world could not be made");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(km::FilterRectSelection(1, world.list, 0, 0, 1023, 767));
    // Reports the speed in objects: each pass counts as 2,000 items, whatever number the filter
    // keeps.
    state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_FilterRectSelection)->Unit(benchmark::kMicrosecond);

void BM_DrawGameScreenDuringRectangleDrag(benchmark::State& state)
{
    World world(500);
    if (!world.ok) {
        state.SkipWithError("the world could not be made");
        return;
    }
    // Sets up a left-button drag by hand, from the press at (5, 5) to the pointer at (900, 700).
    // The rectangle leaves out part of the units: number 26, for example, is placed at x = 26 * 37
    // % 1000 + 12 = 974.
    MouseState.sX = 900;
    MouseState.sY = 700;
    MouseState.buttons[MOUSE_LEFT].bDragging = true;
    bDragRectPending = 1;
    sLeftPressMapX = 5;
    sLeftPressMapY = 5;
    for (auto _ : state) {
        world.engine.beginPipe();
        benchmark::DoNotOptimize(DrawGameScreen(world.engine));
        world.engine.endPipe();
        // Each frame is recorded into a pipe that was reset after the one before, so the recording
        // does not grow from pass to pass.
        world.engine.resetPipe();
    }
    // Read before the mouse commands are reset. It shows how many objects the last frame
    // highlighted, and so whether the drag really reached the filter.
    state.counters["highlighted"] = static_cast<double>(HighlightedObjects().size());
    // The mouse state is global and not part of World, so it is put back here; otherwise the next
    // user would start in the middle of a drag.
    ResetMouseCommands();
    MouseState = MouseStateRecord{};
}
BENCHMARK(BM_DrawGameScreenDuringRectangleDrag)->Unit(benchmark::kMicrosecond);

} // namespace

// Event lines, timers and effects: firing an event of four lines, one tick of timers and effects
// over 8000 objects, and counting down 10,000 scheduled lines.
#include "kmgen_lib/itemDbWriter.h"
#include "kmgen_lib/ObjectList.h"
#include "objects/events/EventLines.h"
#include "objects/events/ObjectGpe.h"
#include "objects/events/ObjectTimers.h"
#include "objects/ObjectModel.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectStore.h"
#include "services/GameData.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <unistd.h>

namespace {

constexpr int16_t kRow = 1;
constexpr int32_t kEvent = 440;

km::ItemDbValue Line(int32_t delay, int32_t action, int32_t cond)
{
    using V = km::ItemDbValue;
    return V::List({V::Int(delay), V::Int(action), V::Int(0), V::Int(0), V::Int(300), V::Int(cond), V::Int(1)});
}

// One type whose event 440 has four lines (two timer starts, an anim state, a timer stop) and
// whose timer events have none.
void LoadTypes()
{
    using V = km::ItemDbValue;
    std::vector<std::string> columns(600);
    for (size_t i = 0; i < columns.size(); ++i)
        columns[i] = "c" + std::to_string(i);
    km::CItemDbWriter w(columns);
    std::vector<V> lines;
    for (const V& l : {Line(0, 9, 0), Line(0, 11, 40), Line(0, 1, 10), Line(0, 14, 20)})
        lines.insert(lines.end(), l.elements.begin(), l.elements.end());
    const std::map<int, V> cells = {{98, V::Int(3)}, {kEvent, V::List(lines)}};
    w.addRow("t0", {});
    w.addRow("t1", cells);
    const std::string file = "/tmp/objevents-bench-" + std::to_string(getpid()) + ".idb";
    w.write(file.c_str());
    g_ItemDb.load(file.c_str());
    std::remove(file.c_str());
}

void SetUpWorld(int objects)
{
    km::ResetObjectHooks();
    km::InitObjectStore();
    LoadTypes();
    for (int i = 0; i < objects; ++i)
        km::CreateObject(1, kRow, static_cast<float>(i % 4000), static_cast<float>(i / 4), nullptr, nullptr, 0, 0, 1,
                         km::gObjectList, km::gObjectPool);
}

void TearDownWorld()
{
    km::gScheduledEventLines.clear();
    km::ResetObjectHooks();
    km::InitObjectStore();
    g_ItemDb.clear();
}

void BM_EventFireFourLines(benchmark::State& state)
{
    SetUpWorld(1);
    km::_OBJECT* obj = static_cast<km::_OBJECT*>(km::gObjectList->first()->pObj);
    for (auto _ : state)
        benchmark::DoNotOptimize(km::do_event_fire(obj, kEvent, true));
    TearDownWorld();
}
BENCHMARK(BM_EventFireFourLines);

// Two repeating timers and two effects on every object, advanced by one 33-ms tick.
void BM_TimersAndEffectsTick(benchmark::State& state)
{
    constexpr int kObjects = 8000;
    SetUpWorld(kObjects);
    for (auto* n = km::gObjectList->first(); n; n = n->pNext) {
        auto* obj = static_cast<km::_OBJECT*>(n->pObj);
        km::do_timer_start(obj, 0, 1000, true, false);
        km::do_timer_start(obj, 3, 700, true, false);
        km::ObjectGpeAdd(obj, 2, -1, 120, 0, false);
        km::ObjectGpeAdd(obj, 9, -1, 5, 500, false);
    }
    for (auto _ : state) {
        for (auto* n = km::gObjectList->first(); n; n = n->pNext) {
            auto* obj = static_cast<km::_OBJECT*>(n->pObj);
            km::do_timer_update(obj, 33);
            km::UpdateObjectGpe(obj, 33);
        }
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
    TearDownWorld();
}
BENCHMARK(BM_TimersAndEffectsTick)->Unit(benchmark::kMicrosecond);

// 10,000 lines far from due, counted down once per frame: no line runs and nothing is allocated.
void BM_RunScheduledTenThousand(benchmark::State& state)
{
    SetUpWorld(100);
    int i = 0;
    for (auto* n = km::gObjectList->first(); n; n = n->pNext)
        for (int k = 0; k < 100; ++k, ++i)
            km::do_event_schedule(static_cast<km::_OBJECT*>(n->pObj), kEvent, i % 4, 1 << 30);
    for (auto _ : state)
        km::do_event_runScheduled(33);
    state.SetItemsProcessed(state.iterations() * 10000);
    TearDownWorld();
}
BENCHMARK(BM_RunScheduledTenThousand)->Unit(benchmark::kMicrosecond);

} // namespace

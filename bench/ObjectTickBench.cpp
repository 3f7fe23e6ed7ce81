// The default unit tick of 8000 driving units with no later subsystem bound, one avoidance pass of
// 500 units crossing in a crowd, and a state snapshot with its comparison when nothing changed.
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/itemDbWriter.h"
#include "objects/tick/Avoidance.h"
#include "objects/tick/DefaultTick.h"
#include "objects/ObjectModel.h"
#include "objects/store/ObjectHooks.h"
#include "objects/motion/ObjectPath.h"
#include "objects/store/ObjectStore.h"
#include "objects/ops/StateSync.h"
#include "services/GameClock.h"
#include "services/GameData.h"

#include "AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <new>
#include <filesystem>
#include <string>
#include <vector>


namespace {

// Row 1: a unit of top speed 60 with neighbour radius 40 and prediction radius 12.
void LoadUnitType()
{
    std::vector<std::string> columns(200);
    for (size_t i = 0; i < columns.size(); ++i)
        columns[i] = "c" + std::to_string(i);
    km::CItemDbWriter w(columns);
    w.addRow("none", {});
    w.addRow("unit", {{1, km::ItemDbValue::Int(100)},
                      {2, km::ItemDbValue::Int(60)},
                      {5, km::ItemDbValue::Int(40)},
                      {14, km::ItemDbValue::Float(30.0f)},
                      {16, km::ItemDbValue::Float(60.0f)},
                      {24, km::ItemDbValue::Int(12)},
                      {25, km::ItemDbValue::Int(40)},
                      {98, km::ItemDbValue::Int(3)},
                      {123, km::ItemDbValue::Int(1)}});
    const std::string file = (std::filesystem::temp_directory_path() / "km-tick-bench.idb").string();
    w.write(file.c_str());
    g_ItemDb.load(file.c_str());
    std::filesystem::remove(file);
}

km::_OBJECT* NewUnit(float x, float y)
{
    return km::CreateObject(1, 1, x, y, nullptr, nullptr, 0, 0, 1, km::gObjectList, km::gObjectPool);
}

// Puts a unit on a one-point route at speed 60 and takes it out of idling; the mask clears the
// idle flag and leaves the other flags alone.
void Send(km::_OBJECT* obj, int16_t x, int16_t y)
{
    km::do_path_setSinglePoint(obj, x, y);
    km::do_obj_setSpeed(obj, 60.0f);
    obj->sState = 3;
    obj->lFlags &= ~km::FLAG_IDLE;
}

void BM_DefaultUnitTick8000(benchmark::State& state)
{
    km::ResetObjectHooks();
    km::ResetDefaultTickHooks();
    km::InitObjectStore();
    LoadUnitType();
    std::vector<km::_OBJECT*> units;
    for (int i = 0; i < 8000; ++i) {
        // Integer division makes 80 rows of 100 units, 3 apart in x and 16 in y: unit 250 stands
        // at x = 100 + 50 * 3 = 250 and y = 50 + 2 * 16 = 82. Each is sent east along its own y to
        // 32000, which still fits int16_t.
        units.push_back(NewUnit(static_cast<float>(100 + (i % 100) * 3), static_cast<float>(50 + i / 100 * 16)));
        Send(units.back(), 32000, static_cast<int16_t>(units.back()->fY));
    }
    g_lFrameTicks = 16;
    for (auto _ : state) {
        for (km::_OBJECT* obj : units) {
            km::do_obj_processDefault(obj);
            km::do_unit_processDefault(obj);
        }
        // Advanced after the loop so that all units of one iteration see the same tick; the step
        // equals g_lFrameTicks.
        g_lGameTick += 16;
    }
    state.SetItemsProcessed(state.iterations() * 8000);
    km::InitObjectStore();
}
BENCHMARK(BM_DefaultUnitTick8000)->Unit(benchmark::kMillisecond);

// 500 units on a 25 x 20 grid 30 apart, half driving east and half south through each other; every
// unit's pass is due in each iteration. The neighbours come from a scan of the 500 either into the
// pass's object list (the list form of the query) or handed over one by one (the visiting form the
// game installs).
void AvoidCrowd(benchmark::State& state, bool visiting)
{
    km::ResetObjectHooks();
    km::InitObjectStore();
    LoadUnitType();
    // Static so that the hook lambdas below can use it without a capture. It outlives the call and
    // is emptied first, as pointers from an earlier run belong to a store that has been set up
    // anew since.
    static std::vector<km::_OBJECT*> units;
    units.clear();
    for (int i = 0; i < 500; ++i) {
        const float x = static_cast<float>(1000 + (i % 25) * 30), y = static_cast<float>(1000 + (i / 25) * 30);
        units.push_back(NewUnit(x, y));
        // With 25 units to a row, odd and even numbers alternate down the columns as well as along
        // the rows: unit 1 drives east, while units 0 and 2 beside it and unit 26 below it drive
        // south.
        if (i % 2)
            Send(units.back(), 20000, static_cast<int16_t>(y));
        else
            Send(units.back(), static_cast<int16_t>(x), 20000);
        // The wanted direction becomes the current one at once, so the crowd starts without a turn
        // still to make.
        units.back()->sDDir = units.back()->sDDWanted;
    }
    // Distance is taken to position plus offset, and a unit exactly at r counts as inside. Both
    // query forms use this test and scan in the same order, so they yield the same neighbours.
    auto within = [](const km::_OBJECT* o, int32_t x, int32_t y, int32_t r) {
        const float dx = o->fX + o->sOffsetX - static_cast<float>(x), dy = o->fY + o->sOffsetY - static_cast<float>(y);
        return std::sqrt(dx * dx + dy * dy) <= static_cast<float>(r);
    };
    if (visiting)
        km::GetAvoidanceHooks().VisitObjectsInRadius = [within](int32_t x, int32_t y, int32_t r,
                                                                km::ObjectVisitor visit, void* context) {
            for (km::_OBJECT* o : units)
                if (within(o, x, y, r))
                    visit(o, context);
            return true;
        };
    else
        km::GetAvoidanceHooks().CollectObjectsInRadius = [within](km::CObjectList* list, int32_t x, int32_t y,
                                                                  int32_t r) {
            for (km::_OBJECT* o : units)
                if (within(o, x, y, r))
                    list->insert(o);
            return true;
        };
    g_lFrameTicks = km::kAvoidPassMs;
    // The prediction count is a running total, so its start value is kept and subtracted at the
    // end, while the allocation count is set to 0.
    const int64_t before = km::gAvoidPredictions;
    s_allocations = 0;
    for (auto _ : state) {
        // Counting is on only around the passes, which keeps allocations of the set-up out of the
        // figure.
        s_counting = true;
        for (km::_OBJECT* obj : units) {
            // Every pass starts from the full speed, whatever the one before left in the field.
            obj->fNormalSpeed = 60.0f;
            km::do_obj_avoidCollisions(obj);
        }
        s_counting = false;
    }
    // One iteration is a pass of all 500 units, so a figure of 1000 would mean two allocations per
    // unit.
    state.counters["allocs/pass"] = static_cast<double>(s_allocations) / static_cast<double>(state.iterations());
    state.counters["predictions/pass"] =
        static_cast<double>(km::gAvoidPredictions - before) / static_cast<double>(state.iterations());
    // The hooks go before the store is set up anew, as they scan pointers into it. This also keeps
    // one query form from staying installed while the other is measured.
    km::GetAvoidanceHooks() = km::AvoidanceHooks{};
    km::InitObjectStore();
}

void BM_AvoidCollisions500(benchmark::State& state)
{
    AvoidCrowd(state, false);
}
BENCHMARK(BM_AvoidCollisions500)->Unit(benchmark::kMillisecond);

void BM_AvoidCollisions500Visiting(benchmark::State& state)
{
    AvoidCrowd(state, true);
}
BENCHMARK(BM_AvoidCollisions500Visiting)->Unit(benchmark::kMillisecond);

void BM_SyncSnapshotUnchanged(benchmark::State& state)
{
    km::ResetObjectHooks();
    km::InitObjectStore();
    LoadUnitType();
    km::_OBJECT* obj = NewUnit(100, 100);
    for (auto _ : state) {
        km::do_obj_syncState(km::SYNC_SNAPSHOT, 0x1ff, obj);
        // Uses the same mask as the snapshot, the nine low bits, and nothing touches the unit in
        // between, so there is no difference to find.
        km::do_obj_syncState(km::SYNC_COMPARE, 0x1ff, obj);
        benchmark::DoNotOptimize(obj->sSyncedState);
    }
    km::InitObjectStore();
}
BENCHMARK(BM_SyncSnapshotUnchanged);

} // namespace

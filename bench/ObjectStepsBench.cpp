// The class default unit routines per tick: 2,000 idle units processed (500 of them on 50-point
// paths through the route speed look-ahead after their movement step) and 2,000 on-screen units
// drawn into counting drawing seams.
#include "kmgen_lib/itemDbWriter.h"
#include "kmgen_lib/ObjectList.h"
#include "objects/ObjectModel.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectStore.h"
#include "services/GameClock.h"
#include "services/GameData.h"
#include "units/ClassDefaults.h"
#include "units/ObjectSteps.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kUnits = 2000;
constexpr int kPathUnits = 500;
constexpr int kPathPoints = 50;
constexpr int16_t kUnitRow = 1;

// Shared by both benchmarks. The path units point straight into points, lengths and flags, so
// these vectors must not be resized once the units exist.
struct World
{
    std::vector<km::_OBJECT*> units;
    std::vector<int16_t> points;
    std::vector<float> lengths;
    std::vector<int16_t> flags;
    int64_t drawCalls = 0;
};

// Static storage keeps the path arrays alive while units point at them, and lets the drawing hooks
// reach the counter without a capture.
World& TheWorld()
{
    static World world;
    return world;
}

void LoadUnitType()
{
    using V = km::ItemDbValue;
    std::vector<std::string> columns(600);
    for (size_t i = 0; i < columns.size(); ++i)
        columns[i] = "c" + std::to_string(i);
    km::CItemDbWriter writer(columns);
    writer.addRow("none", {});
    writer.addRow("unit", {{1, V::Int(100)},
                           {2, V::Int(60)},
                           {16, V::List({V::Float(20), V::Float(30), V::Float(40), V::Float(50), V::Float(25)})},
                           {98, V::Int(3)}});
    const std::string path = (std::filesystem::temp_directory_path() / "km_steps_bench.idb").string();
    writer.write(path.c_str());
    g_ItemDb.load(path.c_str());
}

// Each path runs along +x from the unit, one slow-down point in five.
void BuildWorld()
{
    World& w = TheWorld();
    // The second benchmark, or a repeated run, finds the units in place and goes on with them as
    // the earlier run left them.
    if (!w.units.empty())
        return;
    LoadUnitType();
    km::InitObjectStore();
    w.points.resize(2 * kPathPoints);
    w.lengths.assign(kPathPoints, 16.0f);
    w.flags.resize(kPathPoints);
    for (int i = 0; i < kPathPoints; ++i) {
        // Points are stored from the far end to the near one: entry 0 has x = 100 + 16 * 50 = 900
        // and entry 49 has x = 116, one segment of 16 from the unit at 100. The flag is set on
        // entries 0, 5 and so on up to 45, ten in all.
        w.points[2 * i] = static_cast<int16_t>(100 + 16 * (kPathPoints - i));
        w.points[2 * i + 1] = 200;
        w.flags[i] = i % 5 == 0 ? 1 : 0;
    }
    for (int i = 0; i < kUnits; ++i) {
        km::_OBJECT* obj = km::CreateObject(1, kUnitRow, 100.0f, 200.0f, nullptr, nullptr, km::kFromType,
                                            km::kFromType, km::kFromType, km::gObjectList, km::gObjectPool);
        obj->sState = km::CMD_STOP;
        obj->fFogFade = 1.0f;
        if (i < kPathUnits) {
            // The 500 path units use the same arrays, so a change made through one of them would
            // show in the others.
            obj->aPathPoints = w.points.data();
            obj->aPathSegLengths = w.lengths.data();
            obj->aPathSegFlags = w.flags.data();
            obj->sPathPoints = kPathPoints;
        }
        w.units.push_back(obj);
    }
    km::GetObjectStepHooks().setLayer = [](int16_t) { ++TheWorld().drawCalls; };
    km::ClassDefaultHooks& draw = km::GetClassDefaultHooks();
    // Answers yes for every unit, so the on-screen test drops none of the 2,000.
    draw.do_obj_isOnScreen = [](km::_OBJECT*, int32_t) { return true; };
    draw.do_obj_updateFade = [](km::_OBJECT*) {};
    draw.do_draw_defaultUnit = [](km::_OBJECT*) { ++TheWorld().drawCalls; };
}

void BM_ProcessDefaultUnitTick(benchmark::State& state)
{
    BuildWorld();
    World& w = TheWorld();
    g_lFrameTicks = 16;
    for (auto _ : state) {
        for (km::_OBJECT* obj : w.units) {
            km::ProcessDefaultUnit(obj);
            // Tested after the unit step, so the look-ahead runs only for units that have path
            // points at that moment.
            if (obj->sPathPoints > 0)
                km::ApplyRouteSpeedLimit(obj);
        }
    }
}
BENCHMARK(BM_ProcessDefaultUnitTick)->Unit(benchmark::kMillisecond);

void BM_DrawDefaultUnitFrame(benchmark::State& state)
{
    BuildWorld();
    World& w = TheWorld();
    // The counter lives in the static world, so the calls of earlier runs would otherwise be
    // included.
    w.drawCalls = 0;
    for (auto _ : state)
        for (km::_OBJECT* obj : w.units)
            km::DrawDefaultUnit(obj);
    // kAvgIterations divides the total by the iterations. Layer changes and default unit drawings
    // are counted together.
    state.counters["draw calls per frame"] =
        benchmark::Counter(static_cast<double>(w.drawCalls), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DrawDefaultUnitFrame)->Unit(benchmark::kMillisecond);

} // namespace

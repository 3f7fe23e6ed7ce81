// Movement and its helpers: one 16 ms movement tick of 8000 driving units, a stop prediction, an
// intercept point, and the free-place search whose free cell lies 100 rings away.
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/itemDbWriter.h"
#include "map/MapLayers.h"
#include "objects/motion/Ballistics.h"
#include "objects/ObjectModel.h"
#include "objects/record/MovCmdQueue.h"
#include "objects/queries/ObjectFootprint.h"
#include "objects/store/ObjectHooks.h"
#include "objects/motion/ObjectPath.h"
#include "objects/store/ObjectStore.h"
#include "services/GameClock.h"
#include "services/GameData.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kUnits = 8000;

// A data base whose row 1 is a unit accelerating at 30 and braking at 60 units per second squared.
void LoadUnitType()
{
    std::vector<std::string> columns(100);
    for (size_t i = 0; i < columns.size(); ++i)
        columns[i] = "c" + std::to_string(i);
    km::CItemDbWriter w(columns);
    w.addRow("none", {});
    w.addRow("unit", {{2, km::ItemDbValue::Int(60)},
                      {5, km::ItemDbValue::Int(40)},
                      {14, km::ItemDbValue::Float(30.0f)},
                      {16, km::ItemDbValue::Float(60.0f)},
                      {98, km::ItemDbValue::Int(3)}});
    const std::string file = (std::filesystem::temp_directory_path() / "km-motion-bench.idb").string();
    w.write(file.c_str());
    g_ItemDb.load(file.c_str());
    std::filesystem::remove(file);
}

km::_OBJECT* NewUnit(float x, float y)
{
    return km::CreateObject(1, 1, x, y, nullptr, nullptr, 0, 0, 1, km::gObjectList, km::gObjectPool);
}

void SendAcross(km::_OBJECT* obj)
{
    const auto target = static_cast<int16_t>(obj->fX < 16000.0f ? 32000 : 100);
    km::do_path_setSinglePoint(obj, target, static_cast<int16_t>(obj->fY));
    km::do_obj_setSpeed(obj, 60.0f);
}

// The host's movement step of one frame: route steps and turning steps queued, then each queue run.
void BM_MovementTick8000(benchmark::State& state)
{
    km::ResetObjectHooks();
    km::InitObjectStore();
    LoadUnitType();
    std::vector<km::_OBJECT*> units;
    for (int i = 0; i < kUnits; ++i) {
        units.push_back(NewUnit(static_cast<float>(100 + (i % 100) * 3), static_cast<float>(50 + i / 100 * 16)));
        SendAcross(units.back());
    }
    for (auto _ : state) {
        const int32_t start = g_lGameTick;
        for (km::_OBJECT* obj : units) {
            km::CMovCmdQueue::insertRepeated(start, 100, 16, obj->movQueue, km::MOVCMD_ROUTESTEP);
            km::CMovCmdQueue::insertRepeated(start, obj->sDriveTurnTime, 16, obj->movQueue,
                                             km::MOVCMD_CHANGEDRIVEDIRECTION);
            km::CMovCmdQueue::executeUntil(obj, obj->movQueue, 16, false);
            if (obj->sPathPoints == 0)
                SendAcross(obj);
        }
        g_lGameTick += 16;
    }
    state.SetItemsProcessed(state.iterations() * kUnits);
    km::InitObjectStore();
    g_ItemDb.clear();
}
BENCHMARK(BM_MovementTick8000)->Unit(benchmark::kMicrosecond);

// Where a unit at full speed comes to rest once its wanted speed is 0.
void BM_PredictStopPosition(benchmark::State& state)
{
    km::ResetObjectHooks();
    km::InitObjectStore();
    LoadUnitType();
    km::_OBJECT* obj = NewUnit(100.0f, 100.0f);
    km::do_path_setSinglePoint(obj, 30000, 100);
    obj->fSpeed = 60.0f;
    obj->fNormalSpeed = 0.0f;
    for (auto _ : state)
        benchmark::DoNotOptimize(km::PredictStopPosition(obj));
    km::InitObjectStore();
    g_ItemDb.clear();
}
BENCHMARK(BM_PredictStopPosition)->Unit(benchmark::kMicrosecond);

void BM_CalcInterceptPointEx(benchmark::State& state)
{
    float x = 0, y = 0, t = 0;
    float tx = 300.0f;
    for (auto _ : state) {
        tx = tx > 400.0f ? 300.0f : tx + 0.5f;
        benchmark::DoNotOptimize(km::CalcInterceptPointEx(10.0f, 20.0f, 200.0f, 8.0f, tx, 180.0f, 0.6f, 0.8f, 40.0f, x,
                                                          y, &t));
    }
}
BENCHMARK(BM_CalcInterceptPointEx);

// Every cell blocked but one on the 100th ring around the start.
void BM_FindOccupantAtCellHundredRings(benchmark::State& state)
{
    km::gMapLayers.create(4096, 4096, 0); // 256 x 256 cells
    for (int32_t y = 0; y < 256; ++y)
        for (int32_t x = 0; x < 256; ++x)
            km::gMapLayers.fineGrid.cell_set(x, y, 0x80000000u);
    km::gMapLayers.fineGrid.cell_set(128 + 99, 128, 0);
    for (auto _ : state) {
        int32_t x = 128, y = 128;
        benchmark::DoNotOptimize(km::FindOccupantAtCell(nullptr, x, y, 1, 1, 0x80000000u));
    }
    km::gMapLayers.clear();
}
BENCHMARK(BM_FindOccupantAtCellHundredRings)->Unit(benchmark::kMicrosecond);

} // namespace

// What a computer party rebuilds every few frames: object lists of the whole map (everything, one
// party, a circle) over 8,000 objects, a 200-object sector cell read into a list, the record filter
// over 1,000 remembered objects, and a list's 64 KiB saved form written and read.
#include "control/SectorGrid.h"
#include "gamescript/GameScriptContext.h"
#include "gamescript/RecordFilter.h"
#include "gamescript/ScriptVarObjectSector.h"
#include "gamescript/ScriptVarOlss.h"
#include "kmgen_lib/csb.h"
#include "map/MapLayers.h"
#include "objects/ObjectModel.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectStore.h"
#include "services/PartyRecord.h"
#include "zaririvo_lib/ScriptArray.h"

#include "BenchItemDb.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int32_t kMap = 4096;

// 8,000 objects of parties 1-4 spread over a 4096 x 4096 map, filed in the party grids; the first
// 200 of party 1 stand in one cell.
struct World
{
    World()
    {
        // Row 1: a unit type, so that every object is filed in its party's grid.
        km::CItemDbWriter types(benchdb::Columns());
        types.addRow("none", {});
        types.addRow("unit", {{98, km::ItemDbValue::Int(3)}});
        benchdb::Load(types, "km-ai-bookkeeping-bench.idb");
        km::ResetObjectHooks();
        km::InitObjectStore();
        km::gMapLayers.width = km::gMapLayers.height = kMap;
        km::CreateGlobalSectorGrids(kMap, kMap);
        km::InstallSectorGrids();
        for (int16_t p = 0; p < 5; ++p)
            g_Parties[p].bInUse = true;
        for (int32_t i = 0; i < 8000; ++i) {
            const bool cell = i < 200;
            const float x =
                cell ? 2060.0f + static_cast<float>(i % 20) * 8.0f : static_cast<float>((i * 37) % kMap);
            const float y =
                cell ? 2060.0f + static_cast<float>(i / 20) * 8.0f : static_cast<float>((i * 91) % kMap);
            km::_OBJECT* obj = km::CreateObject(static_cast<int16_t>(cell ? 1 : 1 + i % 4), 1, x, y, nullptr,
                                                nullptr, 0, 0, 1, km::gObjectList, km::gObjectPool);
            if (obj)
                obj->goid = 100 + i;
        }
    }
    ~World()
    {
        km::DestroyGlobalSectorGrids();
        km::ResetObjectHooks();
        km::InitObjectStore();
    }
};

// Arg 0: every object; 1: party 2; 2: every object within 1024 of the centre.
void BM_OlssCreate(benchmark::State& state)
{
    World world;
    CScriptVarOLSS list;
    const int64_t kind = state.range(0);
    for (auto _ : state) {
        if (kind == 0)
            list.create(OLSS_ALL, false, 0, 0, 0, false);
        else if (kind == 1)
            list.create(OLSS_PARTY1 + 1, false, 0, 0, 0, false);
        else
            list.create(OLSS_ALL, true, kMap / 2, kMap / 2, 1024, false);
        benchmark::DoNotOptimize(list.size());
    }
    state.counters["objects"] = list.size();
}
BENCHMARK(BM_OlssCreate)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_SectorCellIntoList(benchmark::State& state)
{
    World world;
    CScriptVarObjectSector sector;
    sector.setValue(PackObjectSector(1, 8, 8));
    CScriptVarOLSS list;
    for (auto _ : state) {
        sector.fillOlss(list);
        benchmark::DoNotOptimize(list.size());
    }
    state.counters["objects"] = list.size();
}
BENCHMARK(BM_SectorCellIntoList)->Unit(benchmark::kMicrosecond);

// 1,000 records (goid, x, y) of which every tenth object has moved away: method 1.
void BM_FilterRecordsNearTheirPlace(benchmark::State& state)
{
    World world;
    CGameScriptContext context;
    const int32_t intArray = context.classTable.find("array.int");
    std::vector<int32_t> records;
    for (int32_t i = 0; i < 1000; ++i) {
        const km::_OBJECT& obj = km::gObjectArray[8191 - i];
        records.push_back(obj.goid);
        records.push_back(static_cast<int32_t>(obj.fX) + (i % 10 == 0 ? 500 : 0));
        records.push_back(static_cast<int32_t>(obj.fY));
    }
    int32_t left = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto* array = static_cast<CScriptArray*>(context.classTable.createValue(intArray, ""));
        for (int32_t v : records)
            array->addArrayElement()->setValue(v);
        state.ResumeTiming();
        FilterRecords(*array, 1, 3, 0, 1, 2, 0, 0, 0);
        left = array->getCount() / 3;
        state.PauseTiming();
        array->release();
        state.ResumeTiming();
    }
    state.counters["records_left"] = left;
}
BENCHMARK(BM_FilterRecordsNearTheirPlace)->Unit(benchmark::kMicrosecond);

void BM_OlssSaveAndLoad(benchmark::State& state)
{
    World world;
    CScriptVarOLSS list;
    list.create(OLSS_ALL, false, 0, 0, 0, false);
    CScriptVarOLSS loaded;
    for (auto _ : state) {
        km::_datastream out(static_cast<int32_t>(CScriptVarOLSS::kSavedSize));
        list.save(out);
        km::_datastream in(out.getBuffer(), out.getPos());
        loaded.load(in);
        benchmark::DoNotOptimize(loaded.size());
    }
}
BENCHMARK(BM_OlssSaveAndLoad)->Unit(benchmark::kMicrosecond);

} // namespace

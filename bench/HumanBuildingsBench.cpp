// The Human base and the mode switch: one tick of the switch for 2000 units in the middle of it
// (groups of ten whose leaders wait for one slow member), and one second of game time of 50
// supply buildings among 4000 objects (each building's one-second round over its reach).
#include "BenchItemDb.h"
#include "control/SectorGrid.h"
#include "kmgen_lib/ObjectList.h"
#include "objects/ObjectModel.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectStore.h"
#include "services/GameClock.h"
#include "services/PartyRecord.h"
#include "units/AltModeSwitch.h"
#include "units/HumanBuildings.h"
#include "units/ObjectEvents.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <vector>

namespace {

using km::_OBJECT;

constexpr int16_t kSwitchRow = 30; // no flags, a long delay into the alternate mode
constexpr int16_t kSupplyRow = 21; // reach 300, 2500 ms
constexpr int16_t kOtherRow = 15;
constexpr int kGroupSize = 10;

void LoadTypes()
{
    using V = km::ItemDbValue;
    km::CItemDbWriter w(benchdb::Columns());
    std::vector<std::map<int, V>> rows(525);
    auto ints = [](std::vector<int32_t> values) {
        std::vector<V> e;
        for (int32_t v : values)
            e.push_back(V::Int(v));
        return V::List(e);
    };
    rows[kSwitchRow] = {{98, V::Int(3)}, {152, ints({3600000, 3600000})}};
    rows[kSupplyRow] = {{98, V::Int(1)}, {346, ints({300, 2500})}};
    for (int16_t row : {km::ROW_SUPPLIED_TROOPER_A, km::ROW_SUPPLIED_TROOPER_B, kOtherRow})
        rows[static_cast<size_t>(row)] = {{98, V::Int(3)}};
    for (size_t i = 0; i < rows.size(); ++i)
        w.addRow("t" + std::to_string(i), rows[i]);
    benchdb::Load(w, "km_human_buildings_bench.idb");
}

_OBJECT* Make(int16_t row, float x, float y, int16_t party = 1)
{
    _OBJECT* obj = km::CreateObject(party, row, x, y, nullptr, nullptr, km::kFromType, km::kFromType,
                                    km::kFromType, km::gObjectList, km::gObjectPool);
    obj->sState = 2;
    return obj;
}

void Setup()
{
    km::ResetObjectHooks();
    LoadTypes();
    km::InitObjectStore();
    for (PartyRecord& p : g_Parties)
        p = PartyRecord{};
}

void BM_SwitchTickOf2000Units(benchmark::State& state)
{
    Setup();
    std::vector<_OBJECT*> units;
    std::vector<km::CObjectList*> groups;
    for (int g = 0; g < 2000 / kGroupSize; ++g) {
        km::CObjectList* list = km::CObjectList::create();
        groups.push_back(list);
        for (int m = 0; m < kGroupSize; ++m) {
            _OBJECT* u = Make(kSwitchRow, 100.0f + 20.0f * m, 100.0f + 20.0f * g);
            list->insert(u);
            u->cmdGroupMembership.pCmdGroupList = list;
            km::AI_startWaiting(u, false);
            units.push_back(u);
        }
        // Nine reach the group's finish; the last still waits out its delay.
        for (int m = 0; m < kGroupSize - 1; ++m) {
            _OBJECT* u = units[units.size() - kGroupSize + static_cast<size_t>(m)];
            u->timers[km::kTimerBehaviour11].init(0, false);
            for (int step = 0; step < 3; ++step)
                km::AI_process(u, 16);
        }
    }
    // A frame time of 0 keeps every unit where it is: the slow members' delays and the leaders'
    // wait for them never run out while the loop repeats the same tick.
    for (auto _ : state)
        for (_OBJECT* u : units)
            km::AI_process(u, 0);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(units.size()));
    state.counters["finishing"] = static_cast<double>(std::count_if(
        units.begin(), units.end(), [](const _OBJECT* u) { return km::GetAltModeState(u) == 5; }));
    for (km::CObjectList* list : groups)
        list->destroy();
    km::InitObjectStore();
}
BENCHMARK(BM_SwitchTickOf2000Units)->Unit(benchmark::kMicrosecond);

void BM_SupplySecondOf50BuildingsAmong4000Objects(benchmark::State& state)
{
    Setup();
    km::InstallSectorGrids();
    km::CreateGlobalSectorGrids(8192, 8192);
    g_Parties[1].bInUse = g_Parties[2].bInUse = true;
    std::vector<_OBJECT*> suppliers;
    for (int i = 0; i < 4000; ++i) {
        const float x = 64.0f + static_cast<float>((i * 97) % 8000);
        const float y = 64.0f + static_cast<float>((i * 61) % 8000);
        const int16_t row = i % 3 == 0   ? kOtherRow
                            : i % 3 == 1 ? km::ROW_SUPPLIED_TROOPER_A
                                         : km::ROW_SUPPLIED_TROOPER_B;
        Make(row, x, y, static_cast<int16_t>(1 + i % 2));
    }
    for (int i = 0; i < 50; ++i)
        suppliers.push_back(Make(kSupplyRow, 200.0f + 150.0f * static_cast<float>(i % 50),
                                 200.0f + 1500.0f * static_cast<float>(i / 10)));
    for (auto _ : state)
        for (_OBJECT* s : suppliers)
            km::evtHuSupply(s, km::EVENT_TIMER_0);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(suppliers.size()));
    km::InitObjectStore();
    km::DestroyGlobalSectorGrids();
}
BENCHMARK(BM_SupplySecondOf50BuildingsAmong4000Objects)->Unit(benchmark::kMicrosecond);

} // namespace

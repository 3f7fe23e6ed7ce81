// Level placements and formations: the level's objects from 2048 placements in 200 parent groups,
// one formation placement of 100 members, and the common unit step over 8000 units.
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/StrDupMem.h"
#include "map/LevelObjects.h"
#include "objects/commands/CmdGroups.h"
#include "objects/tick/DefaultTick.h"
#include "objects/ops/GroupFormation.h"
#include "objects/ops/GroupQueries.h"
#include "objects/ObjectModel.h"
#include "objects/PlacedObjects.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectStore.h"
#include "services/GameClock.h"
#include "services/GameData.h"

#include "BenchItemDb.h"

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace {

constexpr int16_t kSquadRow = 1; // class 3, formation type with rows of 5

// A data base of one squad type and the settings row, written once.
void LoadTypes()
{
    static bool loaded = false;
    if (loaded)
        return;
    using V = km::ItemDbValue;
    km::CItemDbWriter w(benchdb::Columns());
    std::vector<std::map<int, V>> rows(525);
    // Armed, as squads mostly are: the common step then asks for members to release each tick.
    rows[kSquadRow] = {{1, V::Int(100)},
                       {98, V::Int(3)},
                       {26, V::Int(20)},
                       {31, V::List({V::Int(1), V::Int(5)})},
                       {108, V::Int(1)}};
    for (size_t i = 0; i < rows.size(); ++i)
        w.addRow("t" + std::to_string(i), rows[i]);
    loaded = benchdb::Load(w, "km_placement_bench.idb");
}

void Setup()
{
    LoadTypes();
    km::ResetObjectHooks();
    km::InitObjectStore();
    km::InstallPlacedObjects();
    km::InstallGroupRoutines();
}

// 2048 placements: 200 parents, each with about nine children.
void FillOpsTable()
{
    km::ClearLevelObjects(&km::gOpsTable);
    for (int16_t i = 0; i < km::kMaxOpsRecords; ++i) {
        km::_OPSRECORD& r = km::gOpsTable.records[i];
        r.sGroup = kSquadRow;
        r.sParty = static_cast<int16_t>(1 + i % 8);
        r.sX = static_cast<int16_t>(64 + (i % 64) * 40);
        r.sY = static_cast<int16_t>(64 + (i / 64) * 40);
        r.sOpsId = static_cast<int16_t>(i + 1);
        r.sParent = i < 200 ? int16_t(0) : static_cast<int16_t>(1 + i % 200);
        r.ulFlags = km::OPSF_CREATE;
    }
    km::gOpsTable.sCount = km::kMaxOpsRecords;
}

void BM_CreatePlacedObjects(benchmark::State& state)
{
    Setup();
    for (auto _ : state) {
        state.PauseTiming();
        FillOpsTable();
        state.ResumeTiming();
        km::CreatePlacedObjects();
    }
    state.SetItemsProcessed(state.iterations() * km::kMaxOpsRecords);
    km::DeleteAllObjects();
    km::ClearLevelObjects(&km::gOpsTable);
}
BENCHMARK(BM_CreatePlacedObjects)->Unit(benchmark::kMillisecond);

std::vector<km::_OBJECT*> MakeSquad(int n)
{
    std::vector<km::_OBJECT*> squad;
    for (int i = 0; i < n; ++i) {
        squad.push_back(km::CreateObject(
            1, kSquadRow, static_cast<float>(100 + (i % 10) * 30), static_cast<float>(100 + (i / 10) * 30),
            nullptr, nullptr, km::kFromType, km::kFromType, km::kFromType, km::gObjectList, km::gObjectPool));
        squad.back()->sState = 2;
    }
    for (int i = 1; i < n; ++i)
        km::AppendCmdGroup(squad[static_cast<size_t>(i)], squad[0], false, false, false);
    return squad;
}

void BM_PlaceInFormation(benchmark::State& state)
{
    Setup();
    std::vector<km::_OBJECT*> squad = MakeSquad(100);
    for (auto _ : state)
        km::do_group_placeInFormation(squad[0], false);
    state.SetItemsProcessed(state.iterations() * 100);
    km::DeleteAllObjects();
}
BENCHMARK(BM_PlaceInFormation)->Unit(benchmark::kMicrosecond);

// One tick of the common step for 8000 units in squads of 20.
void BM_UnitProcessCommon(benchmark::State& state)
{
    Setup();
    std::vector<km::_OBJECT*> units;
    for (int s = 0; s < 400; ++s)
        for (km::_OBJECT* m : MakeSquad(20))
            units.push_back(m);
    g_lFrameTicks = 33;
    for (auto _ : state) {
        g_lGameTick += 33;
        for (km::_OBJECT* obj : units)
            km::do_unit_processCommon(obj);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(units.size()));
    km::DeleteAllObjects();
}
BENCHMARK(BM_UnitProcessCommon)->Unit(benchmark::kMicrosecond);

} // namespace

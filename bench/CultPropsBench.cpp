// Map props and Cult escorts: one catch round of 20 snares among 300 complex buildings (each
// tested by its footprint cells) and 30 spawns choosing their targets among 500 hostiles.
#include "BenchItemDb.h"
#include "control/SectorGrid.h"
#include "kmgen_lib/PartyRelations.h"
#include "map/MapLayers.h"
#include "objects/ObjectModel.h"
#include "objects/ops/ObjectUtilities.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectStore.h"
#include "services/GameClock.h"
#include "support/BuildingTileSets.h"
#include "units/ComplexModels.h"
#include "units/CultSpawns.h"
#include "units/ObjectEvents.h"
#include "units/PropRoutines.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int16_t ROW_BARRACK = 16; // a complex of footprint size 3: nine cells
constexpr int16_t ROW_SNARE = 30;   // reach 300
constexpr int16_t ROW_FREAK = 31;   // guard radius 600 through its weapon
constexpr int16_t ROW_FOE = 32;
constexpr int16_t ROW_WEAPON = 33;
constexpr int32_t kMap = 4096;

uint8_t s_relations[81];

void StartWorld(std::unique_ptr<testsupport::BuildingTileSets>& sets)
{
    using V = km::ItemDbValue;
    km::ResetObjectHooks();
    km::InitObjectStore();
    km::CItemDbWriter w(benchdb::Columns());
    for (int16_t row = 0; row <= ROW_WEAPON; ++row) {
        std::map<int, V> cells;
        if (row == ROW_BARRACK)
            cells = {{98, V::Int(4)}, {1, V::Int(500)}};
        else if (row == ROW_SNARE)
            cells = {{98, V::Int(6)}, {346, V::List({V::Int(300)})}};
        else if (row == ROW_FREAK || row == ROW_FOE || row == km::GROUP_CU_SPAWN)
            cells = {{98, V::Int(3)}, {1, V::Int(100)}};
        else if (row == ROW_WEAPON)
            cells = {{129, benchdb::Floats({0.0f, 600.0f})}};
        w.addRow("t" + std::to_string(row), cells);
    }
    benchdb::Load(w, "km-cult-props-bench.idb");
    km::gMapLayers.clear();
    km::gMapLayers.create(kMap, kMap, 0);
    km::InstallSectorGrids();
    km::CreateGlobalSectorGrids(kMap, kMap);
    km::InstallComplexModels();
    km::ResetComplexModels();
    sets = std::make_unique<testsupport::BuildingTileSets>();
    sets->model("GROUP_HU_BARRACK", "01", 3);
    for (int a = 0; a < 9; ++a)
        for (int b = 0; b < 9; ++b)
            s_relations[a * 9 + b] = a == b ? '+' : '!';
    km::SetPartyRelationTable(9, s_relations);
}

void EndWorld(std::unique_ptr<testsupport::BuildingTileSets>& sets)
{
    km::DeleteAllObjects();
    km::InitObjectStore();
    km::DestroyGlobalSectorGrids();
    km::SetPartyRelationTable(0, nullptr);
    km::ResetComplexModels();
    sets.reset();
    km::gMapLayers.clear();
    km::ResetObjectHooks();
    g_ItemDb.clear();
}

km::_OBJECT* New(int16_t party, int16_t row, float x, float y)
{
    km::_OBJECT* obj = km::CreateObject(party, row, x, y, nullptr, nullptr, km::kFromType, km::kFromType,
                                        km::kFromType, km::gObjectList, km::gObjectPool);
    if (obj)
        obj->sState = 2;
    return obj;
}

// 300 buildings on a 20 x 15 lattice 180 apart, 20 snares among them; one round is every snare's
// 5-second tick.
void BM_SnareCatchRound20Among300Buildings(benchmark::State& state)
{
    std::unique_ptr<testsupport::BuildingTileSets> sets;
    StartWorld(sets);
    for (int i = 0; i < 300; ++i)
        New(1 + i % 3, ROW_BARRACK, 300.0f + 180.0f * static_cast<float>(i % 20),
            300.0f + 180.0f * static_cast<float>(i / 20));
    std::vector<km::_OBJECT*> snares;
    for (int i = 0; i < 20; ++i)
        snares.push_back(New(0, ROW_SNARE, 390.0f + 720.0f * static_cast<float>(i % 5),
                             390.0f + 540.0f * static_cast<float>(i / 5)));
    for (km::_OBJECT* s : snares)
        km::evtPropSnare(s, km::EVENT_TIMER_0); // the first round marks and re-files the buildings
    for (auto _ : state)
        for (km::_OBJECT* s : snares)
            km::evtPropSnare(s, km::EVENT_TIMER_0);
    EndWorld(sets);
}
BENCHMARK(BM_SnareCatchRound20Among300Buildings)->Unit(benchmark::kMicrosecond);

// A freak with 30 spawns around it and 500 hostiles within its guard radius of 600; one round is
// every spawn's choice of target in one tick.
void BM_SpawnTargets30Among500Hostiles(benchmark::State& state)
{
    std::unique_ptr<testsupport::BuildingTileSets> sets;
    StartWorld(sets);
    km::_OBJECT* freak = New(1, ROW_FREAK, 2000.0f, 2000.0f);
    freak->sCurrentWeapon = ROW_WEAPON;
    std::vector<km::_OBJECT*> spawns;
    for (int i = 0; i < 30; ++i) {
        spawns.push_back(New(1, km::GROUP_CU_SPAWN, 1850.0f + 10.0f * static_cast<float>(i), 1900.0f));
        km::do_obj_setParent(freak, spawns.back());
    }
    for (int i = 0; i < 500; ++i)
        New(2, ROW_FOE, 1600.0f + static_cast<float>((i * 37) % 800),
            1600.0f + static_cast<float>((i * 53) % 800));
    int32_t found = 0;
    for (auto _ : state) {
        g_lGameTick += 16; // a new tick: the candidates are collected anew
        for (km::_OBJECT* s : spawns)
            found += km::ChooseSpawnTarget(s, freak, 600) != nullptr;
    }
    state.counters["found"] =
        benchmark::Counter(static_cast<double>(found), benchmark::Counter::kAvgIterations);
    EndWorld(sets);
}
BENCHMARK(BM_SpawnTargets30Among500Hostiles)->Unit(benchmark::kMicrosecond);

} // namespace

// Combat queries and steps: a radius query of 512 among 8000 objects on the level's sector grids,
// the target choice among 200 hostile candidates, aim point plus target test for one pair, and
// firing one shot.
#include "control/SectorGrid.h"
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/PartyRelations.h"
#include "map/MapLayers.h"
#include "objects/combat/Aiming.h"
#include "objects/ObjectModel.h"
#include "objects/queries/ObjectQueries.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectStore.h"
#include "objects/combat/TargetChoice.h"
#include "objects/combat/WeaponFire.h"
#include "services/GameData.h"
#include "services/PartyRecord.h"

#include "BenchItemDb.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr int16_t ROW_UNIT = 1;
constexpr int16_t ROW_WEAPON = 2;
constexpr int32_t kMap = 8192;

// Row 1: a targetable unit armed with row 2; row 2: a gun of range 600 with an arc.
void LoadTypes()
{
    using V = km::ItemDbValue;
    km::CItemDbWriter w(benchdb::Columns());
    // The empty row takes index 0, so the unit and the gun land on ROW_UNIT and ROW_WEAPON. Rows
    // are numbered by the order of these calls; a row added in between would break both constants
    // and the weapon link in column 3.
    w.addRow("none", {});
    w.addRow("unit", {{3, V::Int(ROW_WEAPON)}, {98, V::Int(3)}, {452, V::Int(1)}, {454, V::Int(1)}});
    w.addRow("gun", {{2, V::Int(200)},
                     {98, V::Int(2)},
                     {128, benchdb::Floats({1.0f, 1000.0f, 10.0f, 0.0f})},
                     {129, benchdb::Floats({20.0f, 600.0f})},
                     {130, benchdb::Floats({10.0f, 60.0f})},
                     {417, V::Int(1)},
                     {469, V::Int(2)}});
    benchdb::Load(w, "km-combat-bench.idb");
}

uint8_t s_relations[81];

// A fresh world on a map of 8192 x 8192 with the level's grids, parties 1 and 2 hostile.
void StartWorld()
{
    km::ResetObjectHooks();
    km::InitObjectStore();
    LoadTypes();
    km::gMapLayers.create(kMap, kMap, 0);
    km::InstallSectorGrids();
    km::CreateGlobalSectorGrids(kMap, kMap);
    // Entry a * 9 + b holds how party a stands to party b: 16 for a party to itself, 1 for other
    // pairs.
    for (int a = 0; a < 9; ++a)
        for (int b = 0; b < 9; ++b)
            s_relations[a * 9 + b] = a == b ? 16 : 1;
    // Indices 11 and 19 are the pair 1 and 2 seen from either side. Both are set, so the hostility
    // holds whichever party asks.
    s_relations[1 * 9 + 2] = s_relations[2 * 9 + 1] = 0;
    km::SetPartyRelationTable(9, s_relations);
}

void EndWorld()
{
    km::DeleteAllObjects();
    km::InitObjectStore();
    km::DestroyGlobalSectorGrids();
    km::SetPartyRelationTable(0, nullptr);
    km::gMapLayers.clear();
    km::ResetObjectHooks();
    g_ItemDb.clear();
}

km::_OBJECT* NewUnit(int16_t party, float x, float y)
{
    km::_OBJECT* obj = km::CreateObject(party, ROW_UNIT, x, y, nullptr, nullptr, km::kFromType, km::kFromType,
                                        km::kFromType, km::gObjectList, km::gObjectPool);
    // The units are marked as seen in every entry of bVisibleTo, so the target queries do not
    // depend on a visibility step having run first. A failed creation is handed on as null.
    if (obj)
        for (uint8_t& seen : obj->bVisibleTo)
            seen = 1;
    return obj;
}

void BM_CollectObjectsInRadius512Among8000(benchmark::State& state)
{
    StartWorld();
    // 7919 and 104729 are odd, so modulo 8192 no x and no y comes up twice among the 8,000
    // objects. The layout is the same in every run: object 1 stands at 7919, 6425. Parties go
    // round from 1 to 8.
    for (int i = 0; i < 8000; ++i)
        NewUnit(static_cast<int16_t>(1 + i % 8), static_cast<float>((i * 7919) % kMap),
                static_cast<float>((i * 104729) % kMap));
    km::CObjectList* list = km::CObjectList::create(km::kMainObjects);
    int32_t found = 0, k = 0;
    for (auto _ : state) {
        list->clear();
        // The remainder is at most 7167, so a centre coordinate is at most 7679 and the circle
        // ends at 8191, still on the map. The two factors move the centre between queries: k = 1
        // gives 1749, 4083.
        const int32_t x = 512 + (k * 1237) % (kMap - 1024), y = 512 + (k * 3571) % (kMap - 1024);
        ++k;
        km::CollectObjectsInRadius(list, x, y, 512);
        found += list->lObjectCnt;
    }
    // found is summed over all queries and kAvgIterations turns it into hits per query. An even
    // spread would give about 98: 8,000 times the circle's share of the map, 823,550 / 67,108,864.
    state.counters["found"] =
        benchmark::Counter(static_cast<double>(found), benchmark::Counter::kAvgIterations);
    list->destroy();
    EndWorld();
}
BENCHMARK(BM_CollectObjectsInRadius512Among8000)->Unit(benchmark::kMicrosecond);

void BM_FindBestTargetAmong200(benchmark::State& state)
{
    StartWorld();
    km::_OBJECT* attacker = NewUnit(1, 4000.0f, 4000.0f);
    // The candidates form 20 columns by 10 rows, 40 apart, with x from 3600 to 4360 and y from
    // 4060 to 4420. The farthest is 400 across and 420 down from the attacker, 580 units, so all
    // lie within the gun's range of 600.
    for (int i = 0; i < 200; ++i)
        NewUnit(2, 4000.0f + static_cast<float>(-400 + (i % 20) * 40),
                4000.0f + static_cast<float>(60 + (i / 20) * 40));
    for (auto _ : state)
        benchmark::DoNotOptimize(km::FindBestTarget(attacker, -1, nullptr, false));
    EndWorld();
}
BENCHMARK(BM_FindBestTargetAmong200)->Unit(benchmark::kMicrosecond);

void BM_AimPointAndTargetTest(benchmark::State& state)
{
    StartWorld();
    km::_OBJECT* attacker = NewUnit(1, 4000.0f, 4000.0f);
    km::_OBJECT* target = NewUnit(2, 4300.0f, 4200.0f);
    target->fSpeed = 20.0f;
    target->vDir[0] = 0.6f;
    target->vDir[1] = 1.6f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(km::CalcAimPoint(attacker, target));
        benchmark::DoNotOptimize(km::IsValidTarget(attacker, target));
    }
    EndWorld();
}
BENCHMARK(BM_AimPointAndTargetTest)->Unit(benchmark::kNanosecond);

void BM_WeaponFire(benchmark::State& state)
{
    StartWorld();
    km::_OBJECT* shooter = NewUnit(1, 4000.0f, 4000.0f);
    km::_OBJECT* target = NewUnit(2, 4300.0f, 4000.0f);
    // Target and aim point are set once before the loop, so the timed part holds the firing
    // without the aiming.
    shooter->hAimedOn.set(target);
    km::CalcAimPoint(shooter, target);
    for (auto _ : state) {
        km::do_weapon_fire(shooter);
        // The new shot is taken to be the last object in the list. This needs every call to create
        // one at the end; otherwise the last entry would be one of the two units, and that would
        // be freed.
        auto* shot = static_cast<km::_OBJECT*>(km::gObjectList->last()->pObj);
        state.PauseTiming();
        // Freeing the shot outside the timing keeps the list and the pool at the same fill for
        // every iteration.
        km::FreeObject(shot->sObjNr, km::gObjectList, km::gObjectPool);
        state.ResumeTiming();
    }
    EndWorld();
}
BENCHMARK(BM_WeaponFire)->Unit(benchmark::kNanosecond);

} // namespace

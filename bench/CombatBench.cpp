// Combat at the scale of a battle: one tick of 300 straight shots in flight, each testing its live
// target (a fifth of them hit in the tick); 20 splash hits among 1,000 hostile units (collection,
// relations, terrain traces); and the target scan of 500 armed units in the tick their 1.5-second
// cycle comes round. Each reports the heap allocations it made per tick.
#include "control/SectorGrid.h"
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/PartyRelations.h"
#include "map/MapLayers.h"
#include "objects/ops/CombatHooks.h"
#include "objects/combat/Damage.h"
#include "objects/ObjectModel.h"
#include "objects/combat/ShotFlight.h"
#include "objects/tick/ShotProcess.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectSet.h"
#include "objects/store/ObjectStore.h"
#include "services/GameClock.h"
#include "services/GameData.h"
#include "units/FireControl.h"
#include "units/ObjectHit.h"

#include "BenchItemDb.h"

#include "AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <new>
#include <vector>


namespace {

constexpr int16_t ROW_UNIT = 1;
constexpr int16_t ROW_BULLET = 2;
constexpr int16_t ROW_SHELL = 3;
constexpr int16_t ROW_GUN = 4;
constexpr int16_t ROW_ARMOUR = 5;
constexpr int32_t kMap = 4096;
constexpr int32_t kTick = 16;

// Row 1: a targetable unit of energy 60000, hit radius 10, armed with row 4; row 2: a straight
// shot of speed 1000 and hit radius 4 that never runs out of range; row 3: a shell splashing 100
// around its impact; row 4: a gun of range 600.
void LoadTypes()
{
    using V = km::ItemDbValue;
    km::CItemDbWriter w(benchdb::Columns());
    w.addRow("none", {});
    w.addRow("unit", {{1, V::Int(60000)},
                      {3, V::Int(ROW_GUN)},
                      {35, V::Float(10.0f)},
                      {98, V::Int(3)},
                      {144, V::Int(ROW_ARMOUR)},
                      {452, V::Int(1)},
                      {454, V::Int(1)}});
    w.addRow("bullet", {{2, V::Int(5000)},
                        {35, V::Float(4.0f)},
                        {98, V::Int(2)},
                        {128, benchdb::Floats({1000.0f, 1000.0f, 1.0f})},
                        {129, benchdb::Floats({0.0f, 600.0f})},
                        {327, V::Int(0)},
                        {568, V::Int(1000000000)}});
    w.addRow("shell", {{98, V::Int(2)},
                       {128, benchdb::Floats({40.0f, 1000.0f, 1.0f})},
                       {131, benchdb::Floats({100.0f, 1.0f})},
                       {138, V::Int(1)}});
    w.addRow("gun", {{2, V::Int(200)},
                     {98, V::Int(2)},
                     {128, benchdb::Floats({1.0f, 1000.0f, 10.0f, 0.0f})},
                     {129, benchdb::Floats({20.0f, 600.0f})},
                     {417, V::Int(1)},
                     {469, V::Int(2)}});
    w.addRow("armour", {{145, V::Float(1.0f)}, {146, V::Float(1.0f)}, {147, V::Float(1.0f)}});
    benchdb::Load(w, "km-combat-scale-bench.idb");
}

uint8_t s_relations[81];

// A fresh world on a flat map of 4096 x 4096 with the level's grids, parties 1 and 2 hostile, and
// hits that cost energy.
void StartWorld()
{
    km::ResetObjectHooks();
    km::ResetCombatHooks();
    km::InitObjectStore();
    LoadTypes();
    km::gMapLayers.create(kMap, kMap, 0);
    km::InstallSectorGrids();
    km::CreateGlobalSectorGrids(kMap, kMap);
    for (int a = 0; a < 9; ++a)
        for (int b = 0; b < 9; ++b)
            s_relations[a * 9 + b] = a == b ? 16 : 1;
    s_relations[1 * 9 + 2] = s_relations[2 * 9 + 1] = 0;
    km::SetPartyRelationTable(9, s_relations);
    km::GetCombatHooks().ProcessObjectHit = km::ProcessObjectHit;
    g_lFrameTicks = kTick;
}

void EndWorld()
{
    km::DeleteAllObjects();
    km::InitObjectStore();
    km::DestroyGlobalSectorGrids();
    km::SetPartyRelationTable(0, nullptr);
    km::gMapLayers.clear();
    km::ResetCombatHooks();
    km::ResetObjectHooks();
    g_ItemDb.clear();
}

km::_OBJECT* New(int16_t party, int16_t row, float x, float y)
{
    km::_OBJECT* obj = km::CreateObject(party, row, x, y, nullptr, nullptr, km::kFromType, km::kFromType,
                                        km::kFromType, km::gObjectList, km::gObjectPool);
    if (obj) {
        obj->lCmdFlags |= km::CMDFLAG_TAKES_DAMAGE;
        for (uint8_t& seen : obj->bVisibleTo)
            seen = 1;
    }
    return obj;
}

void ReportAllocations(benchmark::State& state)
{
#if defined(__SANITIZE_ADDRESS__)
    return;
#endif
    state.counters["allocs/tick"] =
        benchmark::Counter(static_cast<double>(s_allocations), benchmark::Counter::kAvgIterations);
    s_allocations = 0;
}

struct Flight
{
    km::_OBJECT* shot;
    km::_OBJECT* target;
    float startX;
};

// The shot back at its start, flying along +x at its target's row, 10 above the ground.
void Rearm(const Flight& f)
{
    km::_OBJECT* shot = f.shot;
    shot->fFlightPos[0] = f.startX;
    shot->fFlightPos[1] = 2.0f * f.target->fY;
    shot->fFlightPos[2] = 10.0f;
    shot->fShotStartHeightCopy = 10.0f;
    shot->fShotDirZCopy = 0.0f;
    shot->fFlown = 0.0f;
    shot->fFlightSpeed = 1000.0f;
    shot->bDeleteMark = 0;
    shot->sState = 3;
    shot->hTarget.set(f.target);
    if (f.target->usEnergy < 1000)
        f.target->usEnergy = 60000;
}

void BM_ThreeHundredShotsInFlightOneTick(benchmark::State& state)
{
    StartWorld();
    std::vector<km::_OBJECT*> targets;
    for (int i = 0; i < 100; ++i)
        targets.push_back(New(2, ROW_UNIT, 2000.0f, 200.0f + 30.0f * static_cast<float>(i)));
    std::vector<Flight> flights;
    for (int i = 0; i < 300; ++i) {
        km::_OBJECT* target = targets[static_cast<size_t>(i % 100)];
        // Two in ten start 8 or 24 short of their target and hit in the tick; the others are on their way.
        const float start = target->fX - 8.0f - 16.0f * static_cast<float>(i % 10);
        km::_OBJECT* shot = New(1, ROW_BULLET, start, target->fY);
        shot->fShotStart[0] = start;
        shot->fShotStart[1] = 2.0f * target->fY;
        shot->fShotDir[0] = 1.0f;
        shot->fAimX = target->fX;
        shot->fAimY2 = 2.0f * target->fY;
        km::do_unit_acquireTargets(shot);
        flights.push_back({shot, target, start});
    }
    int64_t hits = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (const Flight& f : flights)
            Rearm(f);
        state.ResumeTiming();
        s_counting = true;
        for (const Flight& f : flights)
            km::do_obj_processByState(f.shot);
        s_counting = false;
        for (const Flight& f : flights)
            hits += f.shot->bDeleteMark;
    }
    state.counters["hits/tick"] =
        benchmark::Counter(static_cast<double>(hits), benchmark::Counter::kAvgIterations);
    ReportAllocations(state);
    EndWorld();
}
BENCHMARK(BM_ThreeHundredShotsInFlightOneTick)->Unit(benchmark::kMicrosecond);

void BM_TwentySplashHitsAmongAThousandUnits(benchmark::State& state)
{
    StartWorld();
    std::vector<km::_OBJECT*> units;
    for (int i = 0; i < 1000; ++i)
        units.push_back(New(2, ROW_UNIT, 500.0f + static_cast<float>((i * 7919) % 2000),
                            500.0f + static_cast<float>((i * 104729) % 2000)));
    std::vector<km::_OBJECT*> shells;
    for (int i = 0; i < 20; ++i) {
        km::_OBJECT* shell =
            New(1, ROW_SHELL, 600.0f + 90.0f * static_cast<float>(i), 600.0f + 85.0f * static_cast<float>(i));
        shell->sDamage = 40;
        shells.push_back(shell);
    }
    for (auto _ : state) {
        s_counting = true;
        for (km::_OBJECT* shell : shells)
            km::ApplySplashDamage(shell, nullptr);
        s_counting = false;
        state.PauseTiming();
        for (km::_OBJECT* u : units)
            if (u->usEnergy < 1000)
                u->usEnergy = 60000;
        state.ResumeTiming();
    }
    ReportAllocations(state);
    EndWorld();
}
BENCHMARK(BM_TwentySplashHitsAmongAThousandUnits)->Unit(benchmark::kMicrosecond);

void BM_ScanForTargetsFiveHundredArmedUnits(benchmark::State& state)
{
    StartWorld();
    std::vector<km::_OBJECT*> armed;
    for (int i = 0; i < 500; ++i)
        armed.push_back(New(1, ROW_UNIT, 400.0f + 60.0f * static_cast<float>(i % 25),
                            400.0f + 60.0f * static_cast<float>(i / 25)));
    for (int i = 0; i < 500; ++i)
        New(2, ROW_UNIT, 1000.0f + 60.0f * static_cast<float>(i % 25),
            400.0f + 60.0f * static_cast<float>(i / 25));
    int64_t chosen = 0;
    for (auto _ : state) {
        // Every unit's cycle comes round in this tick, each for a full search.
        for (km::_OBJECT* u : armed) {
            u->lScanTime = km::kScanPeriodMs - kTick;
            u->lScanCount = 3;
            km::ClearAimedOnObject(u);
        }
        s_counting = true;
        for (km::_OBJECT* u : armed)
            chosen += km::ScanForTargets(u) ? 1 : 0;
        s_counting = false;
    }
    state.counters["chosen/tick"] =
        benchmark::Counter(static_cast<double>(chosen), benchmark::Counter::kAvgIterations);
    ReportAllocations(state);
    EndWorld();
}
BENCHMARK(BM_ScanForTargetsFiveHundredArmedUnits)->Unit(benchmark::kMicrosecond);

} // namespace

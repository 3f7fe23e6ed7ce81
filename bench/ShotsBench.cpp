// Shots and damage: 2,000 first-hit shots flying one tick, each testing a collection of 50; a hit
// on each of 8,000 objects; a target evaluation over 100 targets at a probe.
#include "kmgen_lib/ObjectList.h"
#include "objects/combat/CombatEstimates.h"
#include "objects/combat/Damage.h"
#include "objects/events/ObjectTimers.h"
#include "objects/ObjectModel.h"
#include "objects/combat/ShotFlight.h"
#include "objects/tick/ShotProcess.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectStore.h"
#include "services/GameClock.h"
#include "services/GameData.h"

#include "BenchItemDb.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// Times three combat calls on small worlds made from a generated item table. StartWorld resets the
// hooks and the store, loads the types and sets the frame length; New then creates objects from
// those rows, and EndWorld takes it all down. Hooks, object lists, item table and frame length are
// global, so each benchmark keeps its work between StartWorld and EndWorld.
constexpr int16_t ROW_UNIT = 1;
constexpr int16_t ROW_SHOT = 2;
constexpr int16_t ROW_ARMOUR = 3;

// Row 1: a unit of energy 60000 taking damage, armed with row 2; row 2: a straight first-hit shot
// that never runs out of range.
void LoadTypes()
{
    using V = km::ItemDbValue;
    // Rows are numbered in the order they are added. The empty "none" takes row 0, so unit, shot
    // and armour land on 1, 2 and 3 as the ROW_ constants expect; a row put in between would shift
    // them.
    km::CItemDbWriter w(benchdb::Columns());
    w.addRow("none", {});
    w.addRow("unit", {{1, V::Int(60000)}, {3, V::Int(ROW_SHOT)}, {98, V::Int(3)}, {144, V::Int(ROW_ARMOUR)}});
    w.addRow("shot", {{2, V::Int(5000)},
                      {98, V::Int(2)},
                      {138, V::Int(2)},
                      {327, V::Int(0)},
                      {469, V::Int(2)},
                      {128, benchdb::Floats({1000.0f, 1000.0f, 10.0f})},
                      {129, benchdb::Floats({0.0f, 600.0f})},
                      {568, V::Int(1000000000)}});
    w.addRow("armour", {{145, V::Float(1.0f)}, {146, V::Float(1.0f)}, {147, V::Float(1.0f)}});
    benchdb::Load(w, "km-shots-bench.idb");
}

void StartWorld()
{
    km::ResetObjectHooks();
    km::InitObjectStore();
    LoadTypes();
    g_lFrameTicks = 16;
}

void EndWorld()
{
    // Objects go first, while the item rows they were created from are still loaded.
    km::DeleteAllObjects();
    km::InitObjectStore();
    km::ResetObjectHooks();
    g_ItemDb.clear();
}

km::_OBJECT* New(int16_t party, int16_t row, float x, float y)
{
    return km::CreateObject(party, row, x, y, nullptr, nullptr, km::kFromType, km::kFromType, km::kFromType,
                            km::gObjectList, km::gObjectPool);
}

void BM_TwoThousandShotsTestingFiftyEachOneTick(benchmark::State& state)
{
    StartWorld();
    std::vector<km::_OBJECT*> targets;
    // The targets stand at y 7000 and the shots start at y 10 to 4008, flying along x. That leaves
    // at least 2992 between them, so the loop times tests against distant targets.
    for (int i = 0; i < 50; ++i)
        targets.push_back(New(2, ROW_UNIT, 100.0f + 10.0f * i, 7000.0f));
    std::vector<km::_OBJECT*> shots;
    for (int i = 0; i < 2000; ++i) {
        km::_OBJECT* shot = New(1, ROW_SHOT, 100.0f, 10.0f + 2.0f * i);
        shot->fShotStart[0] = 100.0f;
        // The shot's start and aim take y doubled: a shot at fY 10 gets 20 in both. Equal values
        // keep the line level, in step with the direction along x.
        shot->fShotStart[1] = 2.0f * shot->fY;
        shot->fShotDir[0] = 1.0f;
        shot->fAimX = 1000.0f;
        shot->fAimY2 = shot->fShotStart[1];
        km::do_unit_acquireTargets(shot);
        for (km::_OBJECT* t : targets)
            km::do_col_add(t, shot, 0, false);
        shots.push_back(shot);
    }
    // The shots are not put back between passes but fly on from where they were, which is why
    // their type must not run out of range.
    for (auto _ : state)
        for (km::_OBJECT* shot : shots)
            km::do_obj_processByState(shot);
    state.counters["shots"] = static_cast<double>(shots.size());
    EndWorld();
}
BENCHMARK(BM_TwoThousandShotsTestingFiftyEachOneTick)->Unit(benchmark::kMicrosecond);

void BM_HitOnEightThousandObjects(benchmark::State& state)
{
    StartWorld();
    std::vector<km::_OBJECT*> objects;
    for (int i = 0; i < 8000; ++i) {
        // A grid of 90 objects a row, 90 apart: object 7999 stands at x 79 * 90 = 7110, y 88 * 90
        // = 7920.
        km::_OBJECT* obj =
            New(1 + i % 8, ROW_UNIT, static_cast<float>(i % 90) * 90.0f, static_cast<float>(i / 90) * 90.0f);
        obj->lCmdFlags |= km::CMDFLAG_TAKES_DAMAGE;
        objects.push_back(obj);
    }
    for (auto _ : state) {
        for (km::_OBJECT* obj : objects) {
            // Tops the energy up before the hit, so objects last through any number of passes: 99
            // goes back to the type's 60000, while 100 is left alone.
            if (obj->usEnergy < 100)
                obj->usEnergy = 60000;
            km::do_obj_hit(3, 0, nullptr, obj, 0, 1.0f);
        }
    }
    EndWorld();
}
BENCHMARK(BM_HitOnEightThousandObjects)->Unit(benchmark::kMicrosecond);

void BM_EvaluateTargetsOverOneHundred(benchmark::State& state)
{
    StartWorld();
    // Answers 1 for every area, so the evaluation needs no map. EndWorld resets the hooks and with
    // them this one.
    km::GetObjectHooks().shell.passGridArea = [](int32_t, int32_t, bool) { return 1; };
    km::_OBJECT* unit = New(1, ROW_UNIT, 1000.0f, 1000.0f);
    km::_OBJECT* probe = New(1, ROW_UNIT, 1300.0f, 1200.0f);
    std::vector<km::_OBJECT*> targets;
    for (int i = 0; i < 100; ++i) {
        // A block of ten by ten, 20 apart: target 57 stands at x 1340, y 1400.
        km::_OBJECT* t = New(2, ROW_UNIT, 1200.0f + 20.0f * (i % 10), 1300.0f + 20.0f * (i / 10));
        t->lCmdFlags |= km::CMDFLAG_TAKES_DAMAGE;
        targets.push_back(t);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(
            km::do_stat_evaluateTargets(unit, 0, probe, targets, 20.0f, 0.5f, 0.0f, 0.0f, false));
    EndWorld();
}
BENCHMARK(BM_EvaluateTargetsOverOneHundred)->Unit(benchmark::kMicrosecond);

} // namespace

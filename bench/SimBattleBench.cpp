// The battle simulation an AI runs before an attack: 20 and 100 squads a side played until one
// side is wiped out or nothing has a target, and one squad's target choice among 200 units.
#include "objects/combat/SimBattle.h"
#include "objects/combat/WeaponFire.h"
#include "services/GameData.h"

#include "BenchItemDb.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int16_t ROW_TROOPER = 1;
constexpr int16_t ROW_TANK = 2;
constexpr int16_t ROW_GUN = 3;
constexpr int16_t ROW_CANNON = 4;
constexpr int16_t ROW_ARMOUR = 5;
constexpr int16_t ROW_SETTINGS = 524;

// Two unit types with their guns, one armour row and the damage kind multiplier.
void LoadTypes()
{
    using V = km::ItemDbValue;
    km::CItemDbWriter w(benchdb::Columns());
    w.addRow("none", {});
    w.addRow("trooper", {{1, V::Int(100)}, {3, V::Int(ROW_GUN)}, {98, V::Int(3)}, {144, V::Int(ROW_ARMOUR)}});
    w.addRow("tank", {{1, V::Int(400)},
                      {3, V::Int(ROW_CANNON)},
                      {98, V::Int(3)},
                      {108, V::Int(1)},
                      {144, V::Int(ROW_ARMOUR)}});
    w.addRow("gun", {{98, V::Int(2)},
                     {138, V::Int(0)},
                     {469, V::Int(2)},
                     {128, benchdb::Floats({1.0f, 1000.0f, 10.0f})}});
    w.addRow("cannon", {{98, V::Int(2)},
                        {138, V::Int(1)},
                        {469, V::Int(0)},
                        {128, benchdb::Floats({1.0f, 2000.0f, 60.0f})}});
    w.addRow("armour",
             {{145, V::Float(1.0f)}, {146, V::Float(0.8f)}, {147, V::Float(0.5f)}, {525, V::Float(1.0f)}});
    for (int16_t row = 6; row < ROW_SETTINGS; ++row)
        w.addRow("r" + std::to_string(row), {});
    w.addRow("settings", {{413, V::Float(1.0f)}});
    benchdb::Load(w, "km-simbattle-bench.idb");
    km::ResetWeaponScratch();
}

// n squads a side, troopers and tanks mixed, of three to six members; the second side a little
// stronger so that the fight is decided.
void Fill(km::CSimBattle& battle, int32_t n)
{
    battle.units().reserve(static_cast<size_t>(2 * n));
    for (int32_t side = 0; side < 2; ++side)
        for (int32_t i = 0; i < n; ++i) {
            km::CSimUnit u;
            const bool tank = i % 3 == 2;
            u.sGroup = tank ? ROW_TANK : ROW_TROOPER;
            u.sWeaponNormal = tank ? ROW_CANNON : ROW_GUN;
            u.sMembers = static_cast<int16_t>(3 + i % 4);
            u.fEnergy = static_cast<float>(u.sMembers * (tank ? 400 : 100)) * (side == 1 ? 1.1f : 1.0f);
            u.bHostile = static_cast<uint8_t>(side);
            battle.addUnit(u);
        }
}

void BM_SimBattleUntilDecided(benchmark::State& state)
{
    LoadTypes();
    const int32_t n = static_cast<int32_t>(state.range(0));
    int32_t elapsed = 0;
    for (auto _ : state) {
        km::CSimBattle battle;
        Fill(battle, n);
        elapsed = battle.runUntilDecided(5000, 1000);
        benchmark::DoNotOptimize(battle.getLossRatio(1));
    }
    state.counters["simulated_s"] = static_cast<double>(elapsed) / 1000.0;
}
BENCHMARK(BM_SimBattleUntilDecided)->Arg(20)->Arg(100)->Unit(benchmark::kMicrosecond);

void BM_ChooseTargetAmong200(benchmark::State& state)
{
    LoadTypes();
    km::CSimBattle battle;
    Fill(battle, 100);
    km::CSimUnit& chooser = battle.units().front();
    chooser.chooseTarget(battle); // the figures are looked up once per battle
    for (auto _ : state) {
        chooser.chooseTarget(battle);
        benchmark::DoNotOptimize(chooser.pTarget);
    }
}
BENCHMARK(BM_ChooseTargetAmong200)->Unit(benchmark::kMicrosecond);

} // namespace

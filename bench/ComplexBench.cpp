// Building complexes: the placement test for footprints of sizes 1 to 5 (run on every mouse move of
// the placement preview), the snapped position once the caches hold the type, and the start of a
// complex whose model makes six members.
#include "BenchItemDb.h"
#include "objects/ObjectModel.h"
#include "units/BuildingComplex.h"
#include "map/MapLayers.h"
#include "objects/store/ObjectStore.h"
#include "support/BuildingTileSets.h"
#include "units/ComplexModels.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Rows with names in the type table, one model each: footprint sizes 1 to 5.
constexpr int16_t kRows[5] = {16, 21, 18, 19, 20};
constexpr const char* kNames[5] = {"GROUP_HU_BARRACK", "GROUP_HU_LAB", "GROUP_HU_WARFACTORY",
                                   "GROUP_HU_EXTRACTORSTATION", "GROUP_HU_TRANSMITTER"};
constexpr int16_t kSixRow = 22; // GROUP_HU_HANGAR: six members

struct World
{
    std::unique_ptr<testsupport::BuildingTileSets> sets;
};

World& Setup()
{
    static World* world = nullptr;
    if (!world) {
        world = new World;
        using V = km::ItemDbValue;
        km::CItemDbWriter w(benchdb::Columns());
        for (int16_t row = 0; row <= kSixRow; ++row)
            w.addRow("t" + std::to_string(row), {{98, V::Int(4)}});
        benchdb::Load(w, "km_complex_bench.idb");
        km::InitObjectStore();
        km::InstallComplexModels();
        world->sets = std::make_unique<testsupport::BuildingTileSets>();
        world->sets->checkTile();
        for (int i = 0; i < 5; ++i)
            world->sets->model(kNames[i], "01", i + 1);
        world->sets->model("GROUP_HU_HANGAR", "01", 2, 6);
        km::gMapLayers.clear();
        km::gMapLayers.create(8192, 8192, 0);
    }
    return *world;
}

void BM_CheckComplexPlacement(benchmark::State& state)
{
    Setup();
    const int16_t row = kRows[state.range(0) - 1];
    int32_t x = 1000;
    for (auto _ : state) {
        benchmark::DoNotOptimize(km::CheckComplexPlacement(row, x, 1000));
        x = x < 6000 ? x + 37 : 1000; // the mouse moves
    }
}
BENCHMARK(BM_CheckComplexPlacement)->DenseRange(1, 5);

void BM_GetComplexSnapPos(benchmark::State& state)
{
    Setup();
    km::GetComplexSnapPos(kRows[1], 0, 0); // the first call fills the caches
    int32_t x = 1000;
    for (auto _ : state) {
        benchmark::DoNotOptimize(km::GetComplexSnapPos(kRows[1], x, 1000));
        x = x < 6000 ? x + 37 : 1000;
    }
}
BENCHMARK(BM_GetComplexSnapPos);

void BM_BuildComplexOfSixMembers(benchmark::State& state)
{
    Setup();
    for (auto _ : state) {
        km::ClearComplexBuildObjects();
        benchmark::DoNotOptimize(km::BuildComplex(kSixRow, "Complex_GROUP_HU_HANGAR", "01", 1, 2000, 2000, true));
        state.PauseTiming();
        km::DeleteAllObjects();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BuildComplexOfSixMembers);

} // namespace

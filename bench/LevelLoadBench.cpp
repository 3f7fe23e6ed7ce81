// Benchmarks of the level start's load sequence on a generated level: 8 tile sets of 64 tiles, a
// map of 256 x 256 tiles, 20,000 tile actions, 2048 placements; and the same-tile-sets restart.
// StartMap to game state 30 in single player, headless, with a new level and the same level again.
#include "app/AppMain.h"
#include "app/LevelStart.h"
#include "kmgen_lib/ProjectRand.h"
#include "map/FogOfWarMap.h"
#include "map/Level.h"
#include "map/LevelObjects.h"
#include "map/MapHooks.h"
#include "map/MapLayers.h"
#include "map/TileActionData.h"
#include "objects/ObjectStore.h"
#include "platform/FileSystem.h"
#include "support/LevelFixture.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

namespace {

struct QuietHooks : km::MapHooks
{
    void logLine(const char*) override {}
};

const std::string& Installation()
{
    static const std::string root = [] {
        const std::string folder = (std::filesystem::temp_directory_path() / "km_level_bench").string();
        std::filesystem::remove_all(folder);
        testsupport::LevelFixture fixture(folder);
        testsupport::FixtureLevel level;
        level.width = 256 * 32;
        level.height = 256 * 32;
        for (int s = 0; s < 8; ++s) {
            const std::string name = s < 3 ? km::kBuildingTileSets[s] : "ground" + std::to_string(s) + ".tsn";
            fixture.addTileSet(name, 64, "grp_" + name);
            level.tileSets.push_back(name);
        }
        // 8 begin actions and 19,992 placements spread over the map.
        uint32_t seed = 12345;
        auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFF; };
        for (int16_t s = 0; s < 8; ++s) {
            std::vector<std::array<int32_t, 3>> tiles;
            for (int i = 0; i < 2499; ++i)
                tiles.push_back({static_cast<int32_t>(1 + next() % 64), static_cast<int32_t>(next() % 254),
                                 static_cast<int32_t>(next() % 254)});
            testsupport::AddTileActions(level.actions, s + 1, s, tiles);
        }
        for (int i = 0; i < km::kMaxOpsRecords; ++i)
            level.placements.emplace_back(static_cast<int16_t>(1 + i % 3), static_cast<int16_t>(1 + i % 8),
                                          static_cast<int16_t>(next() % 8192), static_cast<int16_t>(next() % 8192),
                                          static_cast<int16_t>(i + 1));
        fixture.typeNames = {"none", "a", "b", "c"};
        fixture.writeLevel(level);
        return folder;
    }();
    return root;
}

void LevelStart(bool sameTileSets)
{
    km::LoadLevelIni("mission1");
    km::LoadLevelObjects("Levels\\mission1", &km::gOpsTable, 2);
    km::LoadLevelData("Levels\\mission1");
    km::gTileActionData.applyToMap(km::gMapLayers);
    km::CreateSectorGrids(km::gMapLayers.width, km::gMapLayers.height);
    km::LoadLevelObjects("Levels\\mission1", &km::gOpsTable, 1);
    km::ClearLevelObjects(&km::gOpsTable);
    if (!sameTileSets)
        km::ReleaseTileSets();
}

void Prepare()
{
    static QuietHooks hooks;
    km::SetMapHooks(&hooks);
    km::InitObjectStore();
    km::LinkTileSetSlots();
}

void BM_LevelLoad(benchmark::State& state)
{
    const std::string root = Installation();
    testsupport::CurrentFolderScope folder(root);
    Prepare();
    for (auto _ : state)
        LevelStart(false);
    state.counters["actions"] = static_cast<double>(km::gTileActionData.actions.size());
}
BENCHMARK(BM_LevelLoad)->Unit(benchmark::kMillisecond);

void BM_LevelRestartSameTileSets(benchmark::State& state)
{
    const std::string root = Installation();
    testsupport::CurrentFolderScope folder(root);
    Prepare();
    LevelStart(true); // the sets are loaded once; every start below finds them
    for (auto _ : state)
        LevelStart(true);
    km::ReleaseTileSets();
}
BENCHMARK(BM_LevelRestartSameTileSets)->Unit(benchmark::kMillisecond);

// The level start's own steps without the menu frames and the loading screen (no GUI headless).
void BM_StartMap(benchmark::State& state, bool sameLevel)
{
    const std::string root = Installation();
    testsupport::CurrentFolderScope folder(root);
    Prepare();
    ConnectLevelStartSteps();
    GetLevelStartSteps().menuFrames = nullptr;
    GetLevelStartSteps().setLoadProgress = nullptr;
    for (auto _ : state) {
        if (!sameLevel)
            g_strLoadedLevel.clear();
        g_sGameState = GAMESTATE_MENU;
        StartMap("mission1", 1);
    }
    state.counters["state"] = g_sGameState;
    km::DeleteAllObjects();
    km::ClearLevelObjects(&km::gOpsTable);
    km::ReleaseTileSets();
    ResetLevelStartForTests();
    g_sGameState = GAMESTATE_MENU;
}
BENCHMARK_CAPTURE(BM_StartMap, new_level, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StartMap, same_level, true)->Unit(benchmark::kMillisecond);

} // namespace

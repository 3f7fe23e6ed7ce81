// Benchmarks of the level start's load sequence on a generated level: 8 tile sets of 64 tiles, a
// map of 256 x 256 tiles, 20,000 tile actions, 2048 placements; and the same-tile-sets restart.
// StartMap to game state 30 in single player, headless, with a new level and the same level again;
// the per-frame game-script step with the level script and 20 side scripts.
#include "app/AppMain.h"
#include "app/LevelStart.h"
#include "gamescript/GameFlow.h"
#include "gamescript/GameScriptContexts.h"
#include "kmgen_lib/ProjectRand.h"
#include "map/FogOfWarMap.h"
#include "map/Level.h"
#include "map/LevelObjects.h"
#include "map/MapHooks.h"
#include "map/MapLayers.h"
#include "map/TileActionData.h"
#include "objects/ObjectModel.h"
#include "objects/store/ObjectStore.h"
#include "platform/FileSystem.h"
#include "services/GameClock.h"
#include "zaririvo_lib/ScriptContext.h"
#include "support/LevelFixture.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Swallows each line passed to logLine, so the timed loads include no log output.
struct QuietHooks : km::MapHooks
{
    void logLine(const char*) override {}
};

// Generates the installation on the first call and returns the same folder afterwards, because the
// lambda initialises a static. The benchmarks that call it therefore share one level. A folder
// left by an earlier run is deleted first, so old files cannot mix with the new ones.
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
            // The first three sets take their names from the building sets, the other five become
            // ground3.tsn to ground7.tsn. The level lists them in the order they are added.
            const std::string name = s < 3 ? km::kBuildingTileSets[s] : "ground" + std::to_string(s) + ".tsn";
            fixture.addTileSet(name, 64, "grp_" + name);
            level.tileSets.push_back(name);
        }
        // 8 begin actions and 19,992 placements spread over the map.
        uint32_t seed = 12345;
        // A linear congruential step on an unsigned value, which wraps on overflow. With its fixed
        // seed it repeats the same sequence in each run. The result is bits 8 to 23, so 0 to
        // 65535.
        auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFF; };
        for (int16_t s = 0; s < 8; ++s) {
            std::vector<std::array<int32_t, 3>> tiles;
            for (int i = 0; i < 2499; ++i)
                tiles.push_back({static_cast<int32_t>(1 + next() % 64), static_cast<int32_t>(next() % 254),
                                 static_cast<int32_t>(next() % 254)});
            // One call per set, each with 2499 tiles: 8 x 2499 = 19,992. Tile numbers run from 1
            // to 64, the count given to addTileSet, and both coordinates from 0 to 253, inside the
            // 256 x 256 map.
            testsupport::AddTileActions(level.actions, s + 1, s, tiles);
        }
        // Type numbers cycle through 1 to 3, which are a, b and c in typeNames below; 0 stays free
        // for "none". Positions lie within the map's 8192 pixels, and the last value is different
        // for each record, counting up from 1.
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

// Runs one load and the clean-up that lets it be repeated. With sameTileSets the tile sets stay
// loaded, so the next call finds them; without it they are released and the next call has to read
// them again.
void LevelStart(bool sameTileSets)
{
    km::LoadLevelIni("mission1");
    km::LoadLevelObjects("Levels\\mission1", &km::gOpsTable, 2);
    km::LoadLevelData("Levels\\mission1");
    // Uses the actions that LoadLevelData has just read, so it cannot move above that call. The
    // sector grids after it take their size from the same map layers.
    km::gTileActionData.applyToMap(km::gMapLayers);
    km::CreateSectorGrids(km::gMapLayers.width, km::gMapLayers.height);
    km::LoadLevelObjects("Levels\\mission1", &km::gOpsTable, 1);
    km::ClearLevelObjects(&km::gOpsTable);
    if (!sameTileSets)
        km::ReleaseTileSets();
}

void Prepare()
{
    // The hooks are handed over by address, so they are static and outlive this function.
    static QuietHooks hooks;
    km::SetMapHooks(&hooks);
    km::InitObjectStore();
    km::LinkTileSetSlots();
}

void BM_LevelLoad(benchmark::State& state)
{
    const std::string root = Installation();
    // The level paths are relative, such as Levels\mission1, so the current folder has to be the
    // generated installation for as long as the loop runs.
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
    // LevelStart(true) leaves the sets loaded, so they are released here, outside the timing,
    // before another benchmark runs.
    km::ReleaseTileSets();
}
BENCHMARK(BM_LevelRestartSameTileSets)->Unit(benchmark::kMillisecond);

// The level start's own steps without the menu frames and the loading screen (no GUI headless).
void BM_StartMap(benchmark::State& state, bool sameLevel)
{
    const std::string root = Installation();
    testsupport::CurrentFolderScope folder(root);
    Prepare();
    // Connect the steps first, then take out the two that need a GUI.
    ConnectLevelStartSteps();
    GetLevelStartSteps().menuFrames = nullptr;
    GetLevelStartSteps().setLoadProgress = nullptr;
    for (auto _ : state) {
        // The map name is the same in each round, so emptying the loaded level's name is what
        // makes StartMap treat it as a new level. In the other variant the name left by the
        // previous round stays.
        if (!sameLevel)
            g_strLoadedLevel.clear();
        // Each round begins from the menu state, since the start before it moved the game state
        // on.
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

// One frame's game-script step: the level script's thread and 20 side scripts, each counting and
// sleeping a frame, at a frame time of 16 ms.
void BM_RunGameScript(benchmark::State& state)
{
    const std::filesystem::path root = std::filesystem::temp_directory_path() / "km_script_bench";
    std::filesystem::create_directories(root / "scripts");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a script asks for it.
    std::ofstream(root / "scripts" / "side.script")
        << "int n;\nwhile (1)\n{\n    n++;\n    thread::sleep(16);\n}\n";
    testsupport::CurrentFolderScope folder(root.string());
    CreateGameScriptContexts();
    g_consoleScript->addDirectCode("int consoleIdle;");
    g_consoleScript->compile();
    g_consoleScript->start(nullptr, CScriptContext::RUNSTATE_RUN);
    LinkGameScriptContexts(false);
    g_gameScript->clearScript();
    // The side scripts hang below the level script's main thread, which starts them.
    g_gameScript->addCodepart("level.script", "int i;\n"
                                              "function main()\n{\n    int k;\n    for (k = 0, k < 20, k++)\n"
                                              "    {\n        game::execScript(\"side.script\");\n    }\n"
                                              "    while (1)\n    {\n        i++;\n"
                                              "        thread::sleep(16);\n    }\n}\n");
    g_lFrameTicks = 16;
    // Steps the script untimed until all 20 side scripts exist, giving up after 200 frames. If
    // compiling or starting fails, no step runs and the count check below reports it.
    if (g_gameScript->compile() && g_gameScript->start("main", CScriptContext::RUNSTATE_RUN))
        for (int frame = 0; frame < 200 && ExtraScriptCount() < 20; ++frame)
            sm_runGameScript();
    if (ExtraScriptCount() != 20) {
        // get() may return null, which cannot be appended to a string, so an empty text stands in
        // for it.
        state.SkipWithError(("side scripts: " + std::to_string(ExtraScriptCount()) + " " +
                             (g_gameScript->get() ? g_gameScript->get() : ""))
                                .c_str());
        DestroyGameScriptContexts();
        return;
    }
    for (auto _ : state)
        sm_runGameScript();
    state.counters["side_scripts"] = static_cast<double>(ExtraScriptCount());
    DeleteExtraScripts();
    ResetGameFlowForTests();
    DestroyGameScriptContexts();
    g_lFrameTicks = 0;
}
BENCHMARK(BM_RunGameScript)->Unit(benchmark::kMicrosecond);

} // namespace

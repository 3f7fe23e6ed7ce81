// Save games of a full level: 8000 objects in 400 groups of 20, each with a path, each group
// sharing a command list of three orders, the groups' leaders with build lists and collections. SaveGame
// writes the whole file; the load checks it and reads every chunk; the object blocks alone both ways. The
// file size is a counter.
#include "app/SaveGame.h"
#include "app/SaveGameObjects.h"
#include "app/SaveRegistry.h"
#include "kmgen_lib/ChunkFile.h"
#include "kmgen_lib/ObjectList.h"
#include "objects/commands/CmdList.h"
#include "objects/ObjectModel.h"
#include "objects/store/BuildList.h"
#include "objects/store/ObjectSet.h"
#include "objects/store/ObjectStore.h"
#include "objects/store/ObjectType.h"
#include "platform/FileSystem.h"
#include "services/SaveGameStream.h"

#include "support/SaveGameFixture.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

// Times a full save, a full load and the object chunks alone, each over a level that MakeLevel
// builds before the timed loop. The level lives in global state, so every benchmark starts through
// MakeLevel, which resets that state first, and ends with ResetSaveState. Two benchmarks go
// through a scratch file, which they delete afterwards. The third stays in memory, and its Arg
// picks writing (0) or reading (1).
constexpr int kGroups = 400;
constexpr int kGroupSize = 20;

void MakeLevel()
{
    using namespace km;
    testsupport::ResetSaveState();
    testsupport::MakeSaveFixtureLevel();
    InitObjectStore();
    for (int g = 0; g < kGroups; ++g) {
        CObjectList* members = CObjectList::create(kMainObjects, CObjectList::FreeWhenEmpty);
        CCmdNode* move = NewCmdNode(3, 400 + g, 260, nullptr);
        move->setText(2, "rally");
        CCmdNode* attack = NewCmdNode(5, 900, 300 + g, nullptr);
        CCmdNode* wait = NewCmdNode(9, 0, 0, nullptr);
        // The chain must be linked both ways: move, attack, wait. The list below is then given its
        // first node, its last node and attack, so the order in its braces is not the chain order.
        move->pNext = attack;
        attack->pPrev = move;
        attack->pNext = wait;
        wait->pPrev = attack;
        auto* cmds = new CCmdList{move, wait, attack};
        _OBJECT* leader = nullptr;
        for (int i = 0; i < kGroupSize; ++i) {
            // The first argument cycles through 1 to 8 and the positions spread by group and
            // member. The last member of group 399 gets 1 + 399 % 8 = 8, x 4009 and y 190.
            _OBJECT* obj = CreateObject(static_cast<int16_t>(1 + g % 8), 1, static_cast<float>(g * 10 + i),
                                        static_cast<float>(i * 10), nullptr, nullptr, kFromType, kFromType,
                                        kFromType, gObjectList, gObjectPool);
            members->insert(obj);
            obj->cmdGroupMembership.pCmdGroupList = members;
            obj->cmdGroupMembership.pCmdList = cmds;
            // Members of one group stand at different commands of the shared list, so their
            // current command points into the middle of the chain as well as at its head.
            obj->cmdGroupMembership.pCurrentCmd = i % 2 ? attack : move;
            const int16_t points = static_cast<int16_t>(4 + i % 8);
            // Each point takes two values, x then y, and one length, so member 5 with 4 + 5 = 9
            // points needs 18 shorts and 9 floats. The lengths run on from the start: point p has
            // p * 35.7, close to the distance that p steps of (32, 16) add up to.
            obj->aPathPoints = new int16_t[2 * points];
            obj->aPathSegLengths = new float[points];
            for (int p = 0; p < points; ++p) {
                obj->aPathPoints[2 * p] = static_cast<int16_t>(p * 32);
                obj->aPathPoints[2 * p + 1] = static_cast<int16_t>(p * 16);
                obj->aPathSegLengths[p] = static_cast<float>(p) * 35.7f;
            }
            // Both counts must agree with the arrays just allocated.
            obj->sPathPointsStored = obj->sPathPoints = points;
            if (!leader)
                leader = obj;
            else
                obj->hTarget.set(leader);
        }
        // Runs only after the loop, when the leader's membership already names its list, commands
        // and current command.
        GetOrCreateCmdGroup(leader, &leader->cmdGroupMembership);
        leader->pBuildList = new CBuildList;
        leader->pBuildList->asTypeRows[0] = 1;
        leader->pBuildList->asCounts[0] = 2;
        // The set takes every member, the leader included, so each group adds twenty more object
        // references to the save.
        leader->collections[0].pSet = new CObjectSet;
        for (CObjectList::Node* n = members->first(); n; n = n->pNext)
            leader->collections[0].pSet->add(static_cast<_OBJECT*>(n->pObj));
    }
}

// The process id in the name keeps two benchmark runs at the same time from writing over each
// other's file.
std::string ScratchFile(const char* name)
{
    return "/tmp/km-savebench-" + std::to_string(getpid()) + "-" + name;
}

void BM_SaveGame(benchmark::State& state)
{
    MakeLevel();
    const std::string path = ScratchFile("save.sg");
    for (auto _ : state)
        benchmark::DoNotOptimize(SaveGame(path, "bench"));
    // Read after the loop, when the last save is complete, and before the file is removed.
    state.counters["file_bytes"] = static_cast<double>(platform::GetFileStatus(path, false).size);
    std::remove(path.c_str());
    testsupport::ResetSaveState();
}
BENCHMARK(BM_SaveGame)->Unit(benchmark::kMillisecond);

// The check and every reader, as the load runs them, into the store the save came from.
void BM_LoadSaveGame(benchmark::State& state)
{
    MakeLevel();
    const std::string path = ScratchFile("load.sg");
    // Written once outside the timing; every pass then reads this same file.
    SaveGame(path, "bench");
    for (auto _ : state)
        benchmark::DoNotOptimize(testsupport::CheckAndReadSave(path));
    state.counters["file_bytes"] = static_cast<double>(platform::GetFileStatus(path, false).size);
    std::remove(path.c_str());
    testsupport::ResetSaveState();
}
BENCHMARK(BM_LoadSaveGame)->Unit(benchmark::kMillisecond);

// The object blocks alone: registering and writing them, and checking, reading and linking them.
void BM_ObjectBlocks(benchmark::State& state)
{
    MakeLevel();
    const bool load = state.range(0) != 0;
    // Filled for both arguments: reading takes it as input, while writing needs it only for the
    // chunk_bytes counter.
    SaveWriter out;
    {
        // The registry is complete before the first block is written, since each block is written
        // with the whole registry at hand. The scope drops it before the timed loop.
        CSaveRegistry registry;
        CollectSaveObjects(registry);
        for (const CSaveRegistryEntry& e : registry.entries())
            WriteSaveBlock(e, registry, out);
    }
    for (auto _ : state) {
        if (load) {
            std::string reason;
            benchmark::DoNotOptimize(ApplyObjectBlocks(out.bytes, reason));
        } else {
            // Registry and writer start empty on every pass, so registering is part of the time
            // and the output does not grow from pass to pass.
            CSaveRegistry registry;
            CollectSaveObjects(registry);
            SaveWriter w;
            for (const CSaveRegistryEntry& e : registry.entries())
                WriteSaveBlock(e, registry, w);
            benchmark::DoNotOptimize(w.bytes.data());
        }
    }
    state.counters["chunk_bytes"] = static_cast<double>(out.bytes.size());
    testsupport::ResetSaveState();
}
BENCHMARK(BM_ObjectBlocks)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

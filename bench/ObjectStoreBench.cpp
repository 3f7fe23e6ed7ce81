// The object store: one tick of the per-tick pass over 8000 objects, and create/free churn.
#include "kmgen_lib/ObjectList.h"
#include "objects/ObjectModel.h"
#include "objects/tick/ObjectProcess.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectStore.h"
#include "services/GameClock.h"

#include <benchmark/benchmark.h>

namespace {

void EmptyRoutine(km::_OBJECT*) {}

void CreateMany(int count)
{
    for (int i = 0; i < count; ++i)
        km::CreateObject(static_cast<int16_t>(1 + (i & 7)), 0, static_cast<float>(i % 4000),
                         static_cast<float>(i / 4), EmptyRoutine, nullptr, 0, 0, 1, km::gObjectList,
                         km::gObjectPool);
}

// One world tick's share of the object model: fog cycle, clocks, both processing lists (a quarter
// of the objects every tick, the rest sliced), the end-of-tick removal.
void BM_ObjectTick(benchmark::State& state)
{
    constexpr int kObjects = 8000;
    km::ResetObjectHooks();
    km::GetObjectHooks().types.isObjectVisibleToParty = [](int16_t, km::_OBJECT*) { return 1; };
    km::GetObjectHooks().fog.isPartyInPlay = [](int16_t party) { return party == 1 || party == 2; };
    km::InitObjectStore();
    CreateMany(kObjects);
    int i = 0;
    for (auto* n = km::gObjectList->first(); n; n = n->pNext, ++i)
        if (i % 4 != 0) {
            km::gCVPList->remove(n->pObj);
            km::gNCVPList->insert(n->pObj);
        }
    int32_t ticks = 0;
    for (auto _ : state) {
        g_lPrevGameTick = g_lGameTick;
        g_lGameTick += 33;
        g_lFrameTicks = 33;
        km::CycleObjectVisibility(km::gPartyObjects);
        km::AccumulateObjectTime(km::gObjectList, 33);
        ++ticks;
        km::ProcessObjectList(km::gCVPList, 0, 1);
        km::ProcessObjectList(km::gNCVPList, ticks % 32, 32);
        km::DeleteDeadObjects(km::gObjectPool, km::gObjectList);
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
    km::ResetObjectHooks();
    km::InitObjectStore();
}
BENCHMARK(BM_ObjectTick)->Unit(benchmark::kMicrosecond);

// Every record of the main pool created and freed again through the end-of-tick removal.
void BM_CreateFreeChurn(benchmark::State& state)
{
    constexpr int kObjects = 8192;
    km::ResetObjectHooks();
    km::InitObjectStore();
    for (auto _ : state) {
        CreateMany(kObjects);
        for (auto* n = km::gObjectList->first(); n; n = n->pNext)
            static_cast<km::_OBJECT*>(n->pObj)->bDeleteMark = 1;
        km::DeleteDeadObjects(km::gObjectPool, km::gObjectList);
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
    km::InitObjectStore();
}
BENCHMARK(BM_CreateFreeChurn)->Unit(benchmark::kMicrosecond);

} // namespace

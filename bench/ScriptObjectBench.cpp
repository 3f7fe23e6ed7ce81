// Script object values and lists: member reads through values (plain and following the leader),
// the first live object behind dead elements, sort and ops id disambiguation of long lists.
#include "gamescript/GameScriptContext.h"
#include "gamescript/ScriptVarObjectArray.h"
#include "objects/ObjectModel.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectStore.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

km::_OBJECT* NewObject(int i)
{
    return km::CreateObject(1, 0, static_cast<float>(i % 4000), static_cast<float>(i / 4), nullptr, nullptr, 0, 0, 1,
                            km::gObjectList, km::gObjectPool);
}

struct World
{
    World()
    {
        km::ResetObjectHooks();
        km::InitObjectStore();
    }
    ~World() { km::InitObjectStore(); }
};

// 1,000 values, three member reads each (x, y, sEnergy); arg 1: the values follow their leader.
void BM_ObjectMemberReads(benchmark::State& state)
{
    World world;
    const bool follow = state.range(0) != 0;
    std::vector<CScriptVarObject> values(1000);
    for (size_t i = 0; i < values.size(); ++i)
        values[i].setObject(NewObject(static_cast<int>(i)), follow);
    for (auto _ : state) {
        int64_t sum = 0;
        for (const CScriptVarObject& v : values)
            sum += v.getMemberValue(2) + v.getMemberValue(3) + v.getMemberValue(10);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 3000);
}
BENCHMARK(BM_ObjectMemberReads)->Arg(0)->Arg(1);

CScriptVarObjectArray* NewList(CGameScriptContext& context)
{
    return static_cast<CScriptVarObjectArray*>(
        context.classTable.createValue(context.classTable.find("array.object"), ""));
}

void BM_FirstLiveBehindDeadElements(benchmark::State& state)
{
    World world;
    CGameScriptContext context;
    CScriptVarObjectArray* list = NewList(context);
    for (int i = 0; i < 101; ++i) {
        km::_OBJECT* obj = NewObject(i);
        static_cast<CScriptVarObject*>(list->addArrayElement())->setObject(obj);
        obj->bDead = i < 100 ? 1 : 0;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(list->getFirstLiveObject());
    list->release();
}
BENCHMARK(BM_FirstLiveBehindDeadElements);

// 2,000 elements: arg 0 sorts (keys from a fixed sequence), arg 1 disambiguates (goids repeating
// every 500) a fresh copy each time.
void BM_ListOperation(benchmark::State& state)
{
    World world;
    CGameScriptContext context;
    CScriptVarObjectArray* source = NewList(context);
    uint32_t seed = 12345;
    for (int i = 0; i < 2000; ++i) {
        km::_OBJECT* obj = NewObject(i);
        seed = seed * 1103515245u + 12345u;
        obj->lSortScore = static_cast<int32_t>((seed >> 16) & 0x3FF);
        obj->goid = i % 500;
        static_cast<CScriptVarObject*>(source->addArrayElement())->setObject(obj);
    }
    CScriptVarObjectArray* list = NewList(context);
    for (auto _ : state) {
        state.PauseTiming();
        list->assignFrom(source);
        state.ResumeTiming();
        if (state.range(0) == 0)
            list->sortBySortValue();
        else
            list->disambOpsIds();
    }
    list->release();
    source->release();
}
BENCHMARK(BM_ListOperation)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

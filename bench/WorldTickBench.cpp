// The world tick over 8000 objects: a quarter on screen, re-classification every fifth tick.
#include "kmgen_lib/ObjectList.h"
#include "objects/record/Object.h"
#include "objects/tick/WorldTick.h"
#include "services/GameClock.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// The world's lists hold game objects.
inline km::_OBJECT* Obj(const km::CObjectList::Node* node)
{
    // The cast is unchecked, so it holds only for lists filled with _OBJECT pointers, as the
    // set-up below does.
    return static_cast<km::_OBJECT*>(node->pObj);
}

// Builds the global lists itself, gives the tick three cheap services and times WorldTick alone.
// Each object enters the live, draw, sight and every-tick lists, and each list is created with
// room for 8000.
void BM_WorldTick(benchmark::State& state)
{
    constexpr int kObjects = 8000;
    ResetWorldTickForTests();
    std::vector<km::CObjectList*> lists;
    // Going through the addresses of the global pointers lets one loop fill them in and keep
    // copies for the clean-up.
    for (km::CObjectList** l :
         {&g_WorldLists.mainFree, &g_WorldLists.mainLive, &g_WorldLists.markerFree, &g_WorldLists.markerLive,
          &g_WorldLists.interfaceFree, &g_WorldLists.interfaceLive, &g_WorldLists.drawList,
          &g_WorldLists.sightList, &g_WorldLists.everyTick, &g_WorldLists.sliced, &g_WorldLists.waiting}) {
        *l = km::CObjectList::create(kObjects);
        lists.push_back(*l);
    }
    // The array owns the objects and outlives the lists, which are handed bare pointers to them.
    auto objects = std::make_unique<km::_OBJECT[]>(kObjects);
    for (int i = 0; i < kObjects; ++i) {
        km::_OBJECT& o = objects[i];
        o.sObjNr = static_cast<int16_t>(i);
        o.uid = 1000 + i;
        o.lAge = 100000;
        g_WorldLists.mainLive->insert(&o);
        g_WorldLists.drawList->insert(&o);
        g_WorldLists.sightList->insert(&o);
        g_WorldLists.everyTick->insert(&o);
    }
    // The object model's per-object work stands in as its bare bookkeeping.
    WorldTickServices& s = GetWorldTickServices();
    s.isOnScreen = [](const km::_OBJECT* o, int32_t) { return (o->sObjNr & 3) == 0; };
    s.accumulateObjectTime = [](km::CObjectList* list, int32_t ticks) {
        for (auto* n = list->first(); n; n = n->pNext)
            Obj(n)->lAccumTime += ticks;
    };
    // Clears only the objects whose turn it is: with 5 slots, uid 1007 gives 1007 % 5 = 2 and is
    // handled in slot 2.
    s.processObjectList = [](km::CObjectList* list, int32_t slot, int32_t slots) {
        for (auto* n = list->first(); n; n = n->pNext)
            if (Obj(n)->uid % static_cast<uint32_t>(slots) == static_cast<uint32_t>(slot))
                Obj(n)->lAccumTime = 0;
    };
    g_lFrameTicks = 33;
    for (auto _ : state)
        WorldTick();
    state.SetItemsProcessed(state.iterations() * kObjects);
    // The lists are destroyed through the saved copies and the globals blanked afterwards, so no
    // global is left pointing at a destroyed list.
    for (km::CObjectList* l : lists)
        l->destroy();
    g_WorldLists = WorldLists{};
    ResetWorldTickForTests();
}
BENCHMARK(BM_WorldTick)->Unit(benchmark::kMicrosecond);

} // namespace

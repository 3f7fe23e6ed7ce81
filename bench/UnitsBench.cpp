// Object types and unit lists: the handler binding pass over a large data base, the registry
// lookup (hashed against the plain name table), the draw sort of a frame and the key sort of a
// nearly sorted list.
#include "objects/data/GameDataLoading.h"
#include "kmgen_lib/itemDbWriter.h"
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/ProjectRand.h"
#include "objects/ObjectModel.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectStore.h"
#include "services/GameData.h"
#include "units/HandlerTable.h"
#include "units/ObjectListSorting.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// Measures handler-name and list-sorting work on synthetic data. A generated data base file is
// loaded again, untimed, before each binding pass, and the registry's names also feed the lookup
// benchmark, which runs them through either of two searches. The sort benchmarks create objects in
// the global store, disturb their order or keys while the clock is paused and time only the sort
// itself. Store, hooks and random sequence are global, so each sort benchmark first resets the
// hooks and the store and seeds its own sequence.
constexpr int kRows = 2000;
constexpr int kColumns = 600;

// 5 % of the cells hold "fn:" texts (registered names in mixed case, one in ten unknown), the
// rest integers.
std::string WriteLargeDataBase()
{
    const std::string path = (std::filesystem::temp_directory_path() / "km_units_bench.idb").string();
    std::vector<std::string> columns(kColumns);
    for (int c = 0; c < kColumns; ++c)
        columns[static_cast<size_t>(c)] = "c" + std::to_string(c);
    const km::_enumTable& registry = km::InitHandlerNameTable();
    km::CItemDbWriter writer(columns);
    // The counter runs on across rows, but 600 is a multiple of 20, so the texts land in the same
    // 30 columns (0, 20, up to 580) of each row: 60,000 texts among 1,200,000 cells.
    int n = 0;
    for (int r = 0; r < kRows; ++r) {
        std::map<int, km::ItemDbValue> cells;
        for (int c = 0; c < kColumns; ++c, ++n) {
            if (n % 20 != 0) {
                cells[c] = km::ItemDbValue::Int(n);
                continue;
            }
            // n / 20 numbers the text cells, so the registered names are taken in turn and wrap
            // round at the registry's count. Cells 0, 200, 400 and so on get the unknown name
            // instead.
            std::string name = n % 200 == 0 ? "fn:NotRegistered(_OBJECT*)"
                                            : registry.getEntryName((n / 20) % registry.getCount());
            // Every second text is upper-cased as a whole, prefix included. Multiples of 200 are
            // multiples of 40 as well, so the unknown name appears only in capitals.
            if (n % 40 == 0)
                for (char& ch : name)
                    ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            cells[c] = km::ItemDbValue::String(name);
        }
        writer.addRow("row" + std::to_string(r), cells);
    }
    writer.write(path.c_str());
    return path;
}

void BM_BindHandlerNames(benchmark::State& state)
{
    km::ResetObjectHooks();
    km::InstallObjectTypeHandlers();
    const std::string path = WriteLargeDataBase();
    for (auto _ : state) {
        state.PauseTiming();
        // Reloading gives each pass the texts as they were written to the file, whatever the
        // previous pass left in the data base.
        g_ItemDb.load(path.c_str());
        state.ResumeTiming();
        BindHandlerNames();
    }
    state.SetItemsProcessed(state.iterations() * kRows * kColumns);
    g_ItemDb.clear();
    std::filesystem::remove(path);
    km::ResetObjectHooks();
}
BENCHMARK(BM_BindHandlerNames)->Unit(benchmark::kMillisecond);

// Takes each registered name once, lower-casing those at even indexes so that about half of the
// lookups depend on case being ignored, and ends with one name that is not registered, so the
// failing search is measured too.
std::vector<std::string> LookupNames()
{
    std::vector<std::string> names;
    const km::_enumTable& registry = km::InitHandlerNameTable();
    for (int i = 0; i < registry.getCount(); ++i) {
        std::string name = registry.getEntryName(i);
        if (i % 2 == 0)
            for (char& ch : name)
                ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        names.push_back(name);
    }
    names.emplace_back("fn:NotRegistered(_OBJECT*)");
    return names;
}

void BM_HandlerNameLookup(benchmark::State& state)
{
    const std::vector<std::string> names = LookupNames();
    const bool hashed = state.range(0) != 0;
    const km::_enumTable& registry = km::InitHandlerNameTable();
    size_t i = 0;
    for (auto _ : state) {
        // Visiting the names in rotation makes the time an average over early, late and failing
        // entries instead of the cost of one position.
        const char* name = names[i++ % names.size()].c_str();
        benchmark::DoNotOptimize(hashed ? km::GetHandlerNumberOfName(name) : registry.getValue(name, true));
    }
    state.SetLabel(hashed ? "hashed registry" : "plain name table");
}
BENCHMARK(BM_HandlerNameLookup)->Arg(1)->Arg(0);

void EmptyRoutine(km::_OBJECT*) {}

// The draw list of 8000 objects at random depths: range 0 sorts it from a shuffled order, range 1
// re-sorts a sorted list in which one object in twenty moved, as from one frame to the next.
void BM_SortForDrawing(benchmark::State& state)
{
    constexpr int kObjects = 8000;
    km::ResetObjectHooks();
    km::InitObjectStore();
    // The fixed seed gives both ranges the same starting positions.
    km::ProjectSeedRand(7);
    for (int i = 0; i < kObjects; ++i) {
        km::_OBJECT* obj = km::CreateObject(1, 0, static_cast<float>(km::ProjectRand() % 4000),
                                            static_cast<float>(km::ProjectRand() % 3000), EmptyRoutine,
                                            nullptr, 0, 0, 1, km::gObjectList, km::gObjectPool);
        obj->sHostObjNr = obj->sObjNr;
    }
    // The objects are copied out once because the shuffle needs random access, which linked nodes
    // do not offer; assignInOrder then puts the shuffled order back into the list.
    std::vector<km::CTrackedObject*> objects;
    for (auto* n = km::gDrawList->first(); n; n = n->pNext)
        objects.push_back(n->pObj);
    const bool steady = state.range(0) != 0;
    // The steady range needs a sorted list before its first pass; later passes start from the
    // previous result.
    km::SortObjectPtrsForDrawing(km::gDrawList);
    for (auto _ : state) {
        state.PauseTiming();
        if (steady) {
            // The chosen objects move by -4 to +4 in y. The moves add up over the passes, but each
            // sort leaves the list in order for the next one.
            for (auto* n = km::gDrawList->first(); n; n = n->pNext)
                if (n->pObj->sObjNr % 20 == 0)
                    static_cast<km::_OBJECT*>(n->pObj)->fY +=
                        static_cast<float>(km::ProjectRand() % 9) - 4.0f;
        } else {
            std::shuffle(objects.begin(), objects.end(),
                         std::minstd_rand(static_cast<unsigned>(state.iterations())));
            km::gDrawList->assignInOrder(objects.data(), static_cast<int32_t>(objects.size()));
        }
        state.ResumeTiming();
        km::SortObjectPtrsForDrawing(km::gDrawList);
    }
    state.SetLabel(steady ? "one frame later" : "shuffled");
    state.SetItemsProcessed(state.iterations() * kObjects);
    km::InitObjectStore();
}
BENCHMARK(BM_SortForDrawing)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// 1000 objects sorted by score, then ten of them given new scores before each sort.
void BM_SortObjectPtrsNearlySorted(benchmark::State& state)
{
    constexpr int kObjects = 1000;
    km::ResetObjectHooks();
    km::InitObjectStore();
    km::CObjectList* list = km::NewObjectPtrs(false, km::CObjectList::Untracked);
    std::vector<km::_OBJECT*> objects;
    for (int i = 0; i < kObjects; ++i) {
        km::_OBJECT* obj = km::CreateObject(1, 0, 0.0f, 0.0f, EmptyRoutine, nullptr, 0, 0, 1, km::gObjectList,
                                            km::gObjectPool);
        // Scores start 10 apart, so a single change of -100 to +99 carries an object only about
        // ten places.
        obj->lSortScore = i * 10;
        list->insert(obj);
        objects.push_back(obj);
    }
    km::ProjectSeedRand(3);
    for (auto _ : state) {
        state.PauseTiming();
        // The ten picks are independent, so one object can be drawn twice and fewer than ten may
        // change.
        for (int k = 0; k < 10; ++k)
            objects[static_cast<size_t>(km::ProjectRand() % kObjects)]->lSortScore +=
                km::ProjectRand() % 200 - 100;
        state.ResumeTiming();
        km::SortObjectPtrs(list, km::ScoreKey, 0, 0, false);
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
    // The list holds pointers to the store's objects, so it goes before the store is emptied.
    list->destroy();
    km::InitObjectStore();
}
BENCHMARK(BM_SortObjectPtrsNearlySorted)->Unit(benchmark::kMicrosecond);

} // namespace

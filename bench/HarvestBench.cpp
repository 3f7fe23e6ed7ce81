// The harvest cycle and the work orders: one host tick of the type routines of 400 extractors
// (half extracting at 100 resources, half unloading at 20 stations) and 200 build bots repairing,
// with their timers advanced as the default process advances them; and the harvest order of a
// 100-member group, which splits it into 100 harvesters of their own.
#include "BenchItemDb.h"
#include "control/GroupOrders.h"
#include "kmgen_lib/ObjectList.h"
#include "objects/commands/CmdGroups.h"
#include "objects/commands/CmdList.h"
#include "objects/events/EventLines.h"
#include "objects/events/ObjectTimers.h"
#include "objects/ObjectModel.h"
#include "objects/ops/ResNetwork.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectStore.h"
#include "objects/store/ObjectType.h"
#include "services/GameClock.h"
#include "services/PartyRecord.h"
#include "units/Harvesting.h"
#include "units/HumanUnits.h"

#include <benchmark/benchmark.h>

#include <map>
#include <vector>

namespace {

using km::_OBJECT;

// These numbers are rows in the item data base built by LoadTypes and are passed to CreateObject
// as the type. The benchmark loop also compares an object's sGroup with kExtractorRow to tell
// extractors from build bots.
constexpr int16_t kExtractorRow = km::GROUP_HU_EXTRACTOR;
constexpr int16_t kStationRow = km::GROUP_HU_EXTRACTORSTATION;
constexpr int16_t kResourceRow = 9;
constexpr int16_t kBotRow = 1;
constexpr int16_t kDepotRow = 2;
// Handler number of the extractor routine; the next one, 102, stands for the build bot. The types
// carry the numbers in column 326 and the hook in Setup turns them into functions, so both places
// must agree.
constexpr int32_t kEventHandlers = 101;

void LoadTypes()
{
    using V = km::ItemDbValue;
    km::CItemDbWriter w(benchdb::Columns());
    // The index in this vector is the row number. All 525 rows are written, empty ones too,
    // because leaving one out would shift every later row; the last index, 524, is filled below.
    std::vector<std::map<int, V>> rows(525);
    std::vector<V> harvest = {V::Int(1000), V::Int(10), V::Int(20), V::Int(0)};
    rows[kBotRow] = {{98, V::Int(3)}, {442, V::Int(5)}, {6, V::Int(0)}, {326, V::Int(kEventHandlers + 1)}};
    rows[kDepotRow] = {{98, V::Int(4)}, {1, V::Int(30000)}, {453, V::Int(1)}};
    // Two entries tie this type to others: column 390 names the station's row and column 326 the
    // event handler.
    rows[kExtractorRow] = {{98, V::Int(3)}, {346, V::List(harvest)}, {390, V::Int(kStationRow)},
                           {326, V::Int(kEventHandlers)}};
    rows[kResourceRow] = {{98, V::Int(1)}, {1, V::Int(30000)}, {399, V::Int(1)}};
    rows[kStationRow] = {{98, V::Int(4)}, {117, V::Int(30000)}, {107, V::Int(1)}};
    rows[524] = {{376, benchdb::Floats({0.0f, 0.5f})}, {377, benchdb::Floats({1.0f})}};
    for (size_t i = 0; i < rows.size(); ++i)
        w.addRow("t" + std::to_string(i), rows[i]);
    benchdb::Load(w, "km_harvest_bench.idb");
}

// Creates an object of the given row for party 1 unless told otherwise; the resources pass 0. The
// kFromType arguments leave those values to the type, and the state is then set by hand.
_OBJECT* Make(int16_t row, float x, float y, int16_t party = 1)
{
    _OBJECT* obj = km::CreateObject(party, row, x, y, nullptr, nullptr, km::kFromType, km::kFromType, km::kFromType,
                                    km::gObjectList, km::gObjectPool);
    obj->sState = 2;
    return obj;
}

// Gives each benchmark the same starting point. The types are loaded before any object is made
// from them, and store, networks and party records are emptied so nothing from an earlier
// benchmark carries over.
void Setup()
{
    LoadTypes();
    km::InitObjectStore();
    km::gResNetworks.clear();
    for (PartyRecord& p : g_Parties)
        p = PartyRecord{};
    // Maps handler 101 to the extractor routine and 102 to the build bot routine; any other number
    // yields nullptr, meaning no routine.
    km::GetObjectHooks().types.eventRoutineOfHandler = [](int32_t n) -> km::EventRoutine {
        return n == kEventHandlers ? &km::evtHuExtractor : n == kEventHandlers + 1 ? &km::evtHuBuildBot : nullptr;
    };
}

// One host step of every worker: its timers advance (expiring into the timer events) and the
// processing step's event 350 runs.
void HostStep(const std::vector<_OBJECT*>& workers)
{
    for (_OBJECT* w : workers) {
        km::do_timer_update(w, g_lFrameTicks);
        km::do_event_callHandler(w, km::EVENT_TICK_SLOW);
    }
}

void BM_HostTickOf400ExtractorsAnd200BuildBots(benchmark::State& state)
{
    Setup();
    std::vector<_OBJECT*> workers;
    std::vector<_OBJECT*> stations;
    km::CResNetwork* net = km::gResNetworks.newNetwork();
    // Same party as the stations, which Make creates for party 1 by default.
    net->party = 1;
    for (int i = 0; i < 20; ++i) {
        stations.push_back(Make(kStationRow, 200.0f + 300.0f * static_cast<float>(i), 200.0f));
        net->addMember(stations.back());
    }
    std::vector<_OBJECT*> resources;
    for (int i = 0; i < 100; ++i)
        resources.push_back(Make(kResourceRow, 100.0f + 60.0f * static_cast<float>(i), 1200.0f, 0));
    for (int i = 0; i < 400; ++i) {
        _OBJECT* ex = Make(kExtractorRow, 100.0f + 15.0f * static_cast<float>(i), 800.0f);
        const bool extracting = i % 2 == 0;
        ex->sActionMode = extracting ? km::ACTIONMODE_EXTRACT : km::ACTIONMODE_UNLOAD;
        // For the even, extracting numbers i / 2 counts 0 to 199 and % 100 folds that onto the
        // resources: extractors 0 and 200 both work on resource 0, so each resource has two.
        ex->hTarget.set(extracting ? resources[static_cast<size_t>(i / 2 % 100)] : stations[static_cast<size_t>(i % 20)]);
        // Extractors at a resource start empty and those at a station start with 1000, so both
        // have work to do in the first step.
        ex->sCnt[km::kLoadCounterBase + 1] = extracting ? 0 : 1000;
        workers.push_back(ex);
    }
    for (int i = 0; i < 200; ++i) {
        _OBJECT* bot = Make(kBotRow, 100.0f + 30.0f * static_cast<float>(i), 1600.0f);
        // Every bot gets a building of its own, 40 units to its right, so no two bots repair the
        // same one.
        _OBJECT* depot = Make(kDepotRow, bot->fX + 40.0f, 1600.0f);
        depot->usEnergy = 100;
        bot->sState = 7;
        bot->hBuildTarget.set(depot);
        workers.push_back(bot);
    }
    // HostStep passes this global to the timers, so it has to be set before the loop.
    g_lFrameTicks = 16;
    for (auto _ : state) {
        // Loads and stock stay in their working range, so every step does the same work.
        for (_OBJECT* w : workers)
            if (w->sGroup == kExtractorRow)
                w->sCnt[km::kLoadCounterBase + 1] = w->sActionMode == km::ACTIONMODE_UNLOAD ? 1000 : 0;
        net->amounts = km::CPrice{};
        HostStep(workers);
    }
    // One item is one worker's step: 400 extractors and 200 bots make 600 per iteration.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(workers.size()));
    // The network holds the stations as members, so it is cleared before the store that owns the
    // objects is reset.
    km::gResNetworks.clear();
    km::InitObjectStore();
}
BENCHMARK(BM_HostTickOf400ExtractorsAnd200BuildBots)->Unit(benchmark::kMicrosecond);

void BM_HarvestOrderFor100Members(benchmark::State& state)
{
    Setup();
    _OBJECT* res = Make(kResourceRow, 2000.0f, 2000.0f, 0);
    for (auto _ : state) {
        // The order breaks the group up, so each iteration needs a fresh one. Rebuilding it costs
        // far more than should count, hence the paused timer.
        state.PauseTiming();
        km::InitObjectStore();
        // Made again after each reset of the store; a pointer from before the reset must not be
        // used.
        res = Make(kResourceRow, 2000.0f, 2000.0f, 0);
        _OBJECT* leader = Make(kExtractorRow, 100.0f, 100.0f);
        // Starts at 1 because the leader is the first of the 100 members. The others fill a 10 by
        // 10 grid with 12 units between them, from (112, 100) for member 1 to (208, 208) for
        // member 99, and the leader stands on the free corner.
        for (int i = 1; i < 100; ++i)
            km::AppendCmdGroup(Make(kExtractorRow, 100.0f + 12.0f * static_cast<float>(i % 10),
                                    100.0f + 12.0f * static_cast<float>(i / 10)),
                               leader, true, false, false);
        state.ResumeTiming();
        km::CGroupOrders::addHarvest(leader, res, 0);
    }
    km::InitObjectStore();
}
BENCHMARK(BM_HarvestOrderFor100Members)->Unit(benchmark::kMicrosecond);

} // namespace

// Buildings and resource networks: removing the middle of a 500-building chain (the split files
// every member again), a building joining two such chains, paying over 50 networks, and the
// default building process of 1,000 buildings per tick.
#include "BenchItemDb.h"
#include "objects/FakeSectorGrids.h"
#include "objects/tick/BuildingProcess.h"
#include "objects/ObjectModel.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectStore.h"
#include "objects/ops/ResNetwork.h"
#include "services/GameClock.h"
#include "services/PartyRecord.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int16_t kNodeRow = 1;     // a network node with storage
constexpr int16_t kBuildingRow = 2; // a plain building
constexpr float kStep = 700.0f;     // chain spacing: inside the link radius, two steps beyond it
constexpr int kPerRow = 45;

// The order of the addRow calls gives the row numbers, so it must match kNodeRow and kBuildingRow;
// the empty first row takes number 0.
void LoadTypes()
{
    using V = km::ItemDbValue;
    km::CItemDbWriter w(benchdb::Columns());
    w.addRow("none", {});
    w.addRow("node", {{98, V::Int(1)}, {96, V::Int(1)}, {117, V::Int(100)}});
    w.addRow("building", {{98, V::Int(1)}});
    benchdb::Load(w, "km_building_bench.idb");
}

struct World
{
    objtest::FakeSectorGrids grids{128, 128};
};

// Types, grids and network hooks are set up once per process, on the first call, and the world is
// never deleted, so the installed grids outlive every benchmark. Objects and networks do carry
// over from one benchmark to the next, hence the separate Clear.
World& Setup()
{
    static World* world = nullptr;
    if (!world) {
        world = new World;
        LoadTypes();
        km::InitObjectStore();
        world->grids.install();
        km::InstallResNetworks();
        for (PartyRecord& p : g_Parties)
            p.bInUse = true;
    }
    return *world;
}

// Only makes the object. It belongs to no network until the caller passes it to
// gResNetworks.addObject, which lets a benchmark time that step alone.
km::_OBJECT* Node(float x, float y, int16_t party = 1)
{
    km::_OBJECT* b = km::CreateObject(party, kNodeRow, x, y, nullptr, nullptr, km::kFromType, km::kFromType,
                                      km::kFromType, km::gObjectList, km::gObjectPool);
    b->sState = 2;
    b->sOffsetX = b->sOffsetY = 0;
    return b;
}

// Empties the networks before the store that holds their member objects is reset.
void Clear()
{
    km::gResNetworks.clear();
    km::InitObjectStore();
}

// Position i of a serpentine chain starting at row y0: rows of kPerRow nodes two steps apart,
// joined at alternating ends by one turn node, so that only neighbours link.
void ChainPoint(int i, float y0, float& x, float& y)
{
    // A period is 45 row nodes plus one turn node. With y0 = 500, node 250 is row 5, k = 20; odd
    // rows run backwards, so x = 500 + 700 * 24 = 17300 and y = 500 + 7000 = 7500.
    const int period = kPerRow + 1;
    const int row = i / period, k = i % period;
    const bool forward = row % 2 == 0;
    // The turn node sits halfway between two rows, at the end where the row finishes. Node 45 is
    // at x = 31300, y0 + 700, between node 44 at y0 and node 46 at y0 + 1400.
    if (k == kPerRow) {
        x = forward ? 500.0f + kStep * (kPerRow - 1) : 500.0f;
        y = y0 + 2 * kStep * static_cast<float>(row) + kStep;
        return;
    }
    x = 500.0f + kStep * static_cast<float>(forward ? k : kPerRow - 1 - k);
    y = y0 + 2 * kStep * static_cast<float>(row);
}

// Adds n nodes from position first on, in chain order, so each one links to the node before it.
// Starting at a later position allows two chains with a gap between them.
std::vector<km::_OBJECT*> Chain(int first, int n, float y0)
{
    std::vector<km::_OBJECT*> chain;
    for (int i = first; i < first + n; ++i) {
        float x = 0, y = 0;
        ChainPoint(i, y0, x, y);
        chain.push_back(Node(x, y));
        km::gResNetworks.addObject(chain.back());
    }
    return chain;
}

void BM_SplitChainOf500(benchmark::State& state)
{
    Setup();
    for (auto _ : state) {
        state.PauseTiming();
        Clear();
        // Removal breaks the chain, so each iteration builds a new one off the clock.
        std::vector<km::_OBJECT*> chain = Chain(0, 500, 500.0f);
        state.ResumeTiming();
        // Leaves nodes 0 to 249 on one side and 251 to 499 on the other, 250 and 249 members.
        km::gResNetworks.removeObject(chain[250]);
        benchmark::DoNotOptimize(chain[0]->sResNetworkNr);
    }
}
BENCHMARK(BM_SplitChainOf500)->Unit(benchmark::kMillisecond);

void BM_JoinTwoChainsOf500(benchmark::State& state)
{
    Setup();
    for (auto _ : state) {
        state.PauseTiming();
        Clear();
        // Two chains of 250 on the same serpentine, positions 0 to 249 and 251 to 500. Nodes 249
        // and 251 are two steps apart and do not link until the bridge at 250 is added.
        Chain(0, 250, 500.0f);
        Chain(251, 250, 500.0f);
        float x = 0, y = 0;
        ChainPoint(250, 500.0f, x, y);
        km::_OBJECT* bridge = Node(x, y);
        state.ResumeTiming();
        km::gResNetworks.addObject(bridge);
        benchmark::DoNotOptimize(bridge->sResNetworkNr);
    }
}
BENCHMARK(BM_JoinTwoChainsOf500)->Unit(benchmark::kMillisecond);

void BM_PayCostOver50Networks(benchmark::State& state)
{
    Setup();
    Clear();
    // Nodes stand 2000 apart, more than the two chain steps of 1400 that are already out of reach,
    // so each forms a network of its own.
    for (int i = 0; i < 50; ++i)
        km::gResNetworks.addObject(Node(100.0f + 2000.0f * static_cast<float>(i % 10), 100.0f + 2000.0f * (i / 10)));
    km::CPrice cost;
    cost.amounts[0] = 1.0f;
    for (auto _ : state) {
        state.PauseTiming();
        // Refilled off the clock, so every payment meets the same stock of 100 in each network.
        // Empty slots in the list are skipped.
        for (auto& n : km::gResNetworks.networks)
            if (n)
                n->amounts.amounts[0] = 100.0f;
        state.ResumeTiming();
        benchmark::DoNotOptimize(km::gResNetworks.payCost(1, cost));
    }
}
BENCHMARK(BM_PayCostOver50Networks);

void BM_BuildingProcess1000(benchmark::State& state)
{
    Setup();
    Clear();
    std::vector<km::_OBJECT*> buildings;
    // These buildings are not added to any network; 40 to a row, 64 apart, they fill 25 rows.
    for (int i = 0; i < 1000; ++i) {
        km::_OBJECT* b = km::CreateObject(1, kBuildingRow, 100.0f + 64.0f * static_cast<float>(i % 40),
                                          100.0f + 64.0f * static_cast<float>(i / 40), nullptr, nullptr, km::kFromType,
                                          km::kFromType, km::kFromType, km::gObjectList, km::gObjectPool);
        b->sState = 2;
        b->sActionMode = 0;
        buildings.push_back(b);
    }
    // The frame length is a global that is set once here, so each pass over the buildings stands
    // for a tick of the same length.
    g_lFrameTicks = 16;
    for (auto _ : state)
        for (km::_OBJECT* b : buildings)
            km::do_bldg_processDefault(b);
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_BuildingProcess1000)->Unit(benchmark::kMicrosecond);

} // namespace

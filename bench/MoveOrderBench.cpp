// Move orders and circle push: a far move of a ten-member group on a generated 512 x 512-cell map
// (the probe's two route-server runs included), the push offset of a 50-member formation among 200
// obstacles, and the solver's worst case of 256 group circles against 1,024 obstacle circles for
// all 50 passes.
#include "control/CirclePush.h"
#include "control/GroupOrders.h"
#include "control/MoveOrders.h"
#include "control/RegionMap.h"
#include "control/RouteGrids.h"
#include "control/RouteServer.h"
#include "control/SectorGrid.h"
#include "kmgen_lib/MapServices.h"
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/_mrb.h"
#include "objects/commands/CmdGroups.h"
#include "objects/ObjectModel.h"
#include "objects/store/ObjectStore.h"
#include "objects/store/ObjectType.h"
#include "units/ObjectStateOps.h"

#include "BenchItemDb.h"
#include "support/RouteMaps.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace {

using km::_OBJECT;

constexpr int16_t ROW_UNIT = 1;

// A formation type: widths 1, 3 and 7, circle 10 with a spacing limit of 40, members 40 apart.
void LoadTypes()
{
    static bool loaded = false;
    if (loaded)
        return;
    using V = km::ItemDbValue;
    km::CItemDbWriter w(benchdb::Columns());
    std::vector<std::map<int, V>> rows(525);
    std::vector<V> widths = {V::Int(1), V::Int(3), V::Int(7)};
    rows[ROW_UNIT] = {{1, V::Int(100)}, {2, V::Int(100)}, {98, V::Int(3)}, {26, V::Int(40)},
                      {31, V::List(widths)}, {373, V::Int(48)}, {441, benchdb::Floats({10.0f, 40.0f})},
                      {15, benchdb::Floats({0.0f, 0.0f, 120.0f, 40.0f})}, {372, benchdb::Floats({8.0f, 0.5f, 100.0f})}};
    rows[524] = {{562, V::Int(1000)}, {566, benchdb::Floats({1.0f, 1.0f})}};
    for (size_t i = 0; i < rows.size(); ++i)
        w.addRow("t" + std::to_string(i), rows[i]);
    if (!benchdb::Load(w, "moveorderbench.idb"))
        std::fprintf(stderr, "move order bench: the type data base cannot be written\n");
    loaded = true;
}

_OBJECT* NewUnit(float x, float y)
{
    return km::CreateObject(1, ROW_UNIT, x, y, nullptr, nullptr, km::kFromType, km::kFromType, km::kFromType,
                            km::gObjectList, km::gObjectPool);
}

_OBJECT* Squad(int32_t n, int16_t width, float x, float y)
{
    _OBJECT* leader = NewUnit(x, y);
    for (int32_t i = 1; i < n; ++i)
        km::AppendCmdGroup(NewUnit(x + 12.0f * static_cast<float>(i % 8), y + 12.0f * static_cast<float>(i / 8)),
                           leader, true, false, false);
    km::CCmdGroup::setAttr132(km::GetOrCreateCmdGroup(leader, &leader->cmdGroupMembership), width);
    return leader;
}

// The probes a far move leaves marked for deletion go, as the world tick would remove them.
void DropProbes()
{
    std::vector<int16_t> marked;
    for (km::CObjectList::Node* n = km::gObjectList->first(); n; n = n->pNext)
        if (static_cast<_OBJECT*>(n->pObj)->bDeleteMark)
            marked.push_back(static_cast<_OBJECT*>(n->pObj)->sObjNr);
    for (int16_t number : marked)
        km::FreeObject(number, km::gObjectList, km::gObjectPool);
}

void BM_AddNewDestinationFarMove(benchmark::State& state)
{
    LoadTypes();
    km::InitObjectStore();
    routemaps::FlagMap map = routemaps::Rectangles(512, 512, 77, 15);
    // A clear start and goal area.
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 40; ++x) {
            map.at(20 + x, 20 + y) &= ~routemaps::kBlocked;
            map.at(200 + x, 150 + y) &= ~routemaps::kBlocked;
        }
    km::_mrb flags;
    flags._mrb_alloc32(map.w, map.h, nullptr);
    std::memcpy(flags.getData(), map.cells.data(), map.cells.size() * 4);
    km::SetMapCellFlagGrid(&flags);
    km::InstallRouteServer();
    km::GetRouteServerHooks().markFootprint = [](const _OBJECT* obj, km::_mrb& grid, uint32_t value) {
        km::MarkObjectFootprint(obj, grid, value, 0);
    };
    km::GetSmallRegionMap().create(map.cells.data(), map.w, map.h, 256, 1);
    km::GetSmallRegionMap().buildAll();
    km::GetSmallRegionMap().buildLinks();
    km::GetLargeRegionMap().create(map.cells.data(), map.w, map.h, 256, 3);
    km::GetLargeRegionMap().buildAll();
    km::GetLargeRegionMap().buildLinks();
    km::CreateRouteGrids(map.w, map.h);
    km::InstallMoveOrders();
    _OBJECT* group = Squad(10, 3, 40 * 16.0f, 40 * 16.0f);
    const int32_t goalX = 220 * 16, goalY = 170 * 16; // about 3,000 units away
    int64_t legs = 0;
    for (auto _ : state) {
        km::CGroupOrders::addNewDestination(group, 0, goalX, goalY, -1);
        state.PauseTiming();
        DropProbes();
        int32_t moves = 0;
        for (const km::CCmdNode* n = group->cmdGroupMembership.pCmdList ? group->cmdGroupMembership.pCmdList->pFirst
                                                                         : nullptr;
             n; n = n->pNext)
            moves += n->sCmd == km::GROUPCMD_GO;
        legs += moves;
        state.ResumeTiming();
    }
    state.counters["legs"] = benchmark::Counter(static_cast<double>(legs), benchmark::Counter::kAvgIterations);
    km::GetRouteServer().clear();
    km::DestroyRouteGrids();
    km::GetSmallRegionMap().create(nullptr, 0, 0, 256, 1);
    km::GetLargeRegionMap().create(nullptr, 0, 0, 256, 3);
    km::SetMapCellFlagGrid(nullptr);
    km::InitObjectStore();
}
BENCHMARK(BM_AddNewDestinationFarMove)->Unit(benchmark::kMillisecond);

void BM_SquadPushOffsetAmongObstacles(benchmark::State& state)
{
    LoadTypes();
    km::InitObjectStore();
    km::CreateGlobalSectorGrids(8192, 8192);
    km::ProjectSeedRand(5);
    for (int32_t i = 0; i < 200; ++i) {
        _OBJECT* rock = NewUnit(static_cast<float>(3600 + routemaps::Draw(1000)),
                                static_cast<float>(3600 + routemaps::Draw(1000)));
        rock->sGroup = km::kPushCircleObjectRow;
        rock->sCircleCount = 1;
        rock->aCircles[0][2] = 1;
        km::GetSectorGrid(km::SECTORS_OBJECTS).addObjectRef(rock);
    }
    _OBJECT* group = Squad(50, 7, 4000.0f, 4000.0f);
    for (auto _ : state) {
        km::GetSquadPushOffset(group, 90, 4100, 4100);
        benchmark::DoNotOptimize(km::sPushOffsetX);
    }
    state.counters["overlap"] = km::fPushOverlap;
    km::DestroyGlobalSectorGrids();
    km::InitObjectStore();
}
BENCHMARK(BM_SquadPushOffsetAmongObstacles)->Unit(benchmark::kMicrosecond);

// 256 touching circles of radius 10 in rows of 16, the push benchmarks' group before each call.
void LayOutGroup(float (*group)[3])
{
    for (int32_t i = 0; i < 256; ++i) {
        group[i][0] = 100.0f + 20.0f * static_cast<float>(i % 16);
        group[i][1] = 20.0f * static_cast<float>(i / 16);
        group[i][2] = 10.0f;
    }
}

// One obstacle wide enough that the group never leaves it in 50 steps of 40, and 1,023 others
// apart: the push never turns back, and the far obstacles are passed over by the group's box.
void BM_PushCirclesApartWorstCase(benchmark::State& state)
{
    // Heap storage: with function statics the optimised build reported a distance that changed
    // from run to run (valgrind: read uninitialised), while the same calls on the heap are stable.
    const auto groupStore = std::make_unique<float[][3]>(256);
    const auto obstacleStore = std::make_unique<float[][3]>(1024);
    float(*group)[3] = groupStore.get();
    float(*obstacles)[3] = obstacleStore.get();
    obstacles[0][0] = 0.0f, obstacles[0][1] = 0.0f, obstacles[0][2] = 10000.0f;
    for (int32_t i = 1; i < 1024; ++i) {
        obstacles[i][0] = 50000.0f + 30.0f * static_cast<float>(i % 32);
        obstacles[i][1] = 30.0f * static_cast<float>(i / 32);
        obstacles[i][2] = 10.0f;
    }
    for (auto _ : state) {
        LayOutGroup(group);
        km::PushCirclesApart(group, 256, obstacles, 1024);
        benchmark::DoNotOptimize(group[0][0]);
    }
    // 50 steps of 40: 2000 units.
    state.counters["moved"] = std::hypot(group[0][0] - 100.0f, group[0][1]);
}
BENCHMARK(BM_PushCirclesApartWorstCase)->Unit(benchmark::kMillisecond);

// 1,024 wide obstacles on one spot: every pass collects the most hits (each against all 256
// members), the heaviest pass the push has.
void BM_PushCirclesApartAllOverlapping(benchmark::State& state)
{
    const auto groupStore = std::make_unique<float[][3]>(256);
    const auto obstacleStore = std::make_unique<float[][3]>(1024);
    float(*group)[3] = groupStore.get();
    float(*obstacles)[3] = obstacleStore.get();
    for (int32_t i = 0; i < 1024; ++i)
        obstacles[i][0] = static_cast<float>(i % 4), obstacles[i][1] = 0.0f, obstacles[i][2] = 10000.0f;
    for (auto _ : state) {
        LayOutGroup(group);
        km::PushCirclesApart(group, 256, obstacles, 1024);
        benchmark::DoNotOptimize(group[0][0]);
    }
    state.counters["moved"] = std::hypot(group[0][0] - 100.0f, group[0][1]);
}
BENCHMARK(BM_PushCirclesApartAllOverlapping)->Unit(benchmark::kMillisecond);

} // namespace

// Route search through the real route server on generated maps (rectangles, mazes, open ground,
// unit footprints), 1,000 seeded reachable pairs each, each routed as the standard move job in
// run-all mode; side by side with a textbook A* on the same grids and pairs; a frame of 100 due
// jobs with the per-frame budget off and on.
#include "control/RegionMap.h"
#include "control/RouteGrids.h"
#include "control/RouteServer.h"
#include "kmgen_lib/MapServices.h"
#include "kmgen_lib/_mrb.h"
#include "kmgen_lib/itemDbWriter.h"
#include "objects/ObjectModel.h"
#include "objects/motion/ObjectPath.h"
#include "objects/store/ObjectStore.h"
#include "services/GameData.h"
#include "units/ObjectStateOps.h"

#include "support/RouteMaps.h"

#include "AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <new>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <queue>
#include <string>
#include <vector>


namespace {

using Clock = std::chrono::steady_clock;
using km::_OBJECT;
using km::CRouteServer;

// Row numbers in the type data base: LoadTypes fills these rows and CreateObject is given them as
// the type.
constexpr int16_t ROW_UNIT = 1;
constexpr int16_t ROW_BLOCKER = 2;

double Micros(Clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

// A type data base of a unit (speed 100, smoothing and straightening as a standard unit) and a
// 2 x 2-cell blocker.
void LoadTypes()
{
    // g_ItemDb is global and outlives a World, so the file is written and loaded for the first
    // World only.
    static bool loaded = false;
    if (loaded)
        return;
    using V = km::ItemDbValue;
    // The integer keys of the rows below are column numbers, so the table must be wider than the
    // highest one used, 372.
    std::vector<std::string> columns(600);
    for (size_t i = 0; i < columns.size(); ++i)
        columns[i] = "c" + std::to_string(i);
    km::CItemDbWriter w(columns);
    auto floats = [](std::vector<float> values) {
        std::vector<V> e;
        for (float v : values)
            e.push_back(V::Float(v));
        return V::List(e);
    };
    // Rows without values are written too, which keeps a type's row number equal to its index
    // here.
    std::vector<std::map<int, V>> rows(525);
    rows[ROW_UNIT] = {{1, V::Int(100)}, {2, V::Int(100)}, {98, V::Int(3)},
                      {15, floats({0.0f, 0.0f, 120.0f, 40.0f})}, {372, floats({8.0f, 0.5f, 100.0f})}};
    rows[ROW_BLOCKER] = {{1, V::Int(100)}, {98, V::Int(3)}, {11, V::Int(2)}};
    for (size_t i = 0; i < rows.size(); ++i)
        w.addRow("t" + std::to_string(i), rows[i]);
    const std::string file = (std::filesystem::temp_directory_path() / "routebench.idb").string();
    // Loading is tried only if writing succeeded. A failure is reported but does not stop the
    // benchmark.
    if (!w.write(file.c_str()) || !g_ItemDb.load(file.c_str()))
        std::fprintf(stderr, "route bench: the type data base cannot be written\n");
    std::filesystem::remove(file);
    loaded = true;
}

// One generated map with its region maps, grids, server, unit and pairs.
struct World
{
    routemaps::FlagMap map;
    km::_mrb flags;
    km::CRegionMap small;
    km::CRegionMap large;
    std::unique_ptr<CRouteServer> server;
    std::vector<routemaps::Pair> pairs;
    _OBJECT* unit = nullptr;
    // Must stay declared after map: members are initialised in declaration order, and this one is
    // copied from map once the argument has been moved there. Only AStar reads it; the server
    // meets footprints through its hook.
    routemaps::FlagMap blockedMap; // the map's blocked cells and the units' footprints

    explicit World(routemaps::FlagMap m, int32_t footprints = 0, int32_t margin = 3)
        : map(std::move(m)), blockedMap(map)
    {
        LoadTypes();
        km::InitObjectStore();
        flags._mrb_alloc32(map.w, map.h, nullptr);
        std::memcpy(flags.getData(), map.cells.data(), map.cells.size() * 4);
        // The grid is registered globally by address, so only one World may exist at a time and it
        // must stay where it was built. The destructor withdraws the pointer.
        km::SetMapCellFlagGrid(&flags);
        small.create(map.cells.data(), map.w, map.h, 256, 1);
        small.buildAll();
        small.buildLinks();
        large.create(map.cells.data(), map.w, map.h, 256, 3);
        large.buildAll();
        large.buildLinks();
        km::CreateRouteGrids(map.w, map.h);
        server = std::make_unique<CRouteServer>();
        server->setRegionMaps(&small, &large);
        // Lets the server mark units with the same function that fills blockedMap below, so both
        // searches face the same footprints.
        km::GetRouteServerHooks().markFootprint = [](const _OBJECT* obj, km::_mrb& grid, uint32_t value) {
            km::MarkObjectFootprint(obj, grid, value, 0);
        };
        // Pairs are reachable on the bare map. Footprints come later and may still close a
        // passage, which is why the benchmarks count failures.
        pairs = routemaps::ReachablePairs(map, 1000, 4242, 16, margin);
        // Footprints stand on free ground away from the pairs' ends.
        km::ProjectSeedRand(99);
        // The limit on tries ends the loop on a crowded map, which may then hold fewer blockers
        // than asked for.
        for (int32_t placed = 0, tries = 0; placed < footprints && tries < 100000; ++tries) {
            // The border of four cells leaves room for the window from x - 4 to x + 4 that is read
            // below.
            const int32_t x = 4 + routemaps::Draw(map.w - 8), y = 4 + routemaps::Draw(map.h - 8);
            if (map.blocked(x, y) || map.blocked(x + 1, y + 1))
                continue;
            bool nearEnd = false;
            for (const routemaps::Pair& p : pairs)
                nearEnd = nearEnd || (std::abs(p.x1 - x) < 5 && std::abs(p.y1 - y) < 5) ||
                          (std::abs(p.x2 - x) < 5 && std::abs(p.y2 - y) < 5);
            if (nearEnd)
                continue;
            // x * 16 + 16 is the line between cells x and x + 1, the middle of a 2 x 2 block: for
            // x = 10 it is 176, where cell 11 begins.
            _OBJECT* b = km::CreateObject(1, ROW_BLOCKER, x * 16.0f + 16, y * 16.0f + 16, nullptr, nullptr,
                                          km::kFromType, km::kFromType, km::kFromType, km::gObjectList, km::gObjectPool);
            // The footprint is marked around the cell position, which filing on the sector grids
            // would set; units of the type pass through each other, a standing blocker does not.
            b->sCellPosX = static_cast<int16_t>(x * 16 + 16);
            b->sCellPosY = static_cast<int16_t>(y * 16 + 16);
            b->lCmdFlags &= ~km::CMDFLAG_PASS_THROUGH;
            // A fresh grid holds this blocker's marks alone. They are then merged into blockedMap
            // with an OR, so flags already set in a cell survive.
            km::_mrb marks;
            marks._mrb_alloc32(map.w, map.h, nullptr);
            km::MarkObjectFootprint(b, marks, 1, 0);
            for (int32_t yy = y - 4; yy <= y + 4; ++yy)
                for (int32_t xx = x - 4; xx <= x + 4; ++xx)
                    if (marks.cell_get(xx, yy))
                        blockedMap.at(xx, yy) |= routemaps::kBlocked;
            ++placed;
        }
        unit = km::CreateObject(1, ROW_UNIT, 100.0f, 100.0f, nullptr, nullptr, km::kFromType, km::kFromType,
                                km::kFromType, km::gObjectList, km::gObjectPool);
    }
    ~World()
    {
        // The server was given the addresses of small and large and works on the global grids, so
        // it goes before any of them.
        server.reset();
        km::DestroyRouteGrids();
        km::SetMapCellFlagGrid(nullptr);
        km::InitObjectStore();
    }

    // The standard job of a move (no detours, smoothing on) for the unit standing at the pair's
    // start.
    void queueJob(_OBJECT* obj, const routemaps::Pair& p, int32_t time)
    {
        // The unit is placed so that its position plus its offset is the middle of the cell: cell
        // 10 gives 10 * 16 + 8 = 168.
        obj->fX = static_cast<float>(p.x1 * 16 + 8 - obj->sOffsetX);
        obj->fY = static_cast<float>(p.y1 * 16 + 8 - obj->sOffsetY);
        // The same unit is used for job after job, so the arrays of its previous path are given up
        // first.
        km::ReleasePathArrays(obj);
        CRouteServer& s = *server;
        auto q = [&](uint16_t op, int32_t a = 0, int32_t b = 0) { s.queueRequestParams(obj, time, op, a, b); };
        // Order matters: origin and destination come before the maps are prepared, the fill before
        // the path is found in it, and straightening and smoothing before the result is copied to
        // the unit.
        q(km::RA_CMD_STEPBEGIN);
        q(km::RA_CMD_IP_SETORIGIN_OBJPOS);
        q(km::RA_CMD_SETERRORHANDLING, 1, 1);
        q(km::RA_CMD_SETFORMATIONWIDTH);
        q(km::RA_CMD_IP_CLEAR);
        q(km::RA_CMD_STEPBEGIN);
        q(km::RA_CMD_IP_SETDESTINATION, p.x2 * 16 + 8, p.y2 * 16 + 8);
        q(km::RA_CMD_IP_PREPAREMAPS);
        q(km::RA_CMD_BREAK);
        q(km::RA_CMD_IP_FILLMAP);
        q(km::RA_CMD_IP_GETDESTINATION);
        q(km::RA_CMD_IP_FINDPATH | km::RA_FLAG_TRACE16);
        q(km::RA_CMD_IP_STRAIGHTENPATH, 8);
        q(km::RA_CMD_IP_SMOOTHPATH);
        q(km::RA_CMD_IP_COPYPATH | km::RA_FLAG_FIRST_SEGMENT);
        q(km::RA_CMD_BREAK);
    }
};

// A textbook A*: binary heap, octile heuristic, 8 neighbours without corner cutting, over the
// map's blocked cells and the two-cell frame. Arrays are reused between searches.
class AStar
{
public:
    // m_g starts without meaning: a cost counts only where the cell's stamp equals the current
    // generation. Stamps start at 0 and the first search uses generation 1, so no cell looks
    // visited.
    explicit AStar(const routemaps::FlagMap& m) : m_map(m), m_g(m.cells.size()), m_stamp(m.cells.size(), 0) {}

    // Cost of the path (x 10 straight, x 14 diagonal), -1 when none; counts expanded cells.
    int32_t search(int32_t sx, int32_t sy, int32_t tx, int32_t ty, int64_t& expanded)
    {
        // Raising the generation invalidates the costs of the previous search at once, without
        // clearing an array of up to 263,169 cells.
        ++m_generation;
        const int32_t w = m_map.w;
        // The cost on open ground: for dx 5 and dy 2 it is 50 + 8 = 58, the same as three straight
        // and two diagonal steps. It never exceeds the real cost, so the path found is a cheapest
        // one.
        auto h = [&](int32_t i) {
            const int32_t dx = std::abs(i % w - tx), dy = std::abs(i / w - ty);
            return 10 * std::max(dx, dy) + 4 * std::min(dx, dy);
        };
        // The frame test comes first, so blocked is not asked about cells outside the map and
        // neighbour indices stay in range.
        auto free = [&](int32_t x, int32_t y) { return x >= 2 && y >= 2 && x < w - 2 && y < m_map.h - 2 && !m_map.blocked(x, y); };
        using Entry = std::pair<int32_t, int32_t>; // f, cell
        std::vector<Entry>& heap = m_heap;
        heap.clear();
        const int32_t start = sy * w + sx, goal = ty * w + tx;
        open(start, 0);
        heap.push_back({h(start), start});
        while (!heap.empty()) {
            // std::greater turns the standard max-heap into a min-heap on f; equal f values are
            // ordered by cell number.
            std::pop_heap(heap.begin(), heap.end(), std::greater<>());
            const auto [f, c] = heap.back();
            heap.pop_back();
            const int32_t g = m_g[static_cast<size_t>(c)];
            // Costs are not lowered inside the heap; a better one is pushed as a second entry. If
            // a cell was pushed with cost 34 and later with 28, the older entry still yields 34 >
            // 28 and is dropped here.
            if (f - h(c) > g)
                continue; // a stale entry
            ++expanded;
            // The goal is tested when taken from the heap, not when found, since a cheaper way to
            // it could still turn up until then.
            if (c == goal)
                return g;
            const int32_t x = c % w, y = c / w;
            static const int32_t kDirs[8][3] = {{1, 0, 10}, {-1, 0, 10}, {0, 1, 10}, {0, -1, 10},
                                                {1, 1, 14}, {-1, 1, 14}, {1, -1, 14}, {-1, -1, 14}};
            for (const auto& d : kDirs) {
                const int32_t nx = x + d[0], ny = y + d[1];
                if (!free(nx, ny))
                    continue;
                // A diagonal step needs both cells beside it free: from (5, 5) to (6, 6) these are
                // (6, 5) and (5, 6).
                if (d[0] != 0 && d[1] != 0 && (!free(x + d[0], y) || !free(x, y + d[1])))
                    continue;
                const int32_t n = ny * w + nx, ng = g + d[2];
                // Costs left by an earlier search fail the stamp test and are ignored. An equal
                // cost is skipped too, which saves a duplicate entry.
                if (m_stamp[static_cast<size_t>(n)] == m_generation && m_g[static_cast<size_t>(n)] <= ng)
                    continue;
                open(n, ng);
                heap.push_back({ng + h(n), n});
                std::push_heap(heap.begin(), heap.end(), std::greater<>());
            }
        }
        return -1;
    }

private:
    void open(int32_t i, int32_t g)
    {
        m_stamp[static_cast<size_t>(i)] = m_generation;
        m_g[static_cast<size_t>(i)] = g;
    }
    // Held by reference, so the map must outlive the search object.
    const routemaps::FlagMap& m_map;
    std::vector<int32_t> m_g;
    std::vector<uint32_t> m_stamp;
    uint32_t m_generation = 0;
    // Kept between searches so that its capacity is reused and later searches seldom allocate.
    std::vector<std::pair<int32_t, int32_t>> m_heap;
};

// Kind 4 takes the default branch and gets the same rectangles as kind 0; the callers add its 500
// footprints. The numbers must match PairMargin and the order of kMapNames.
routemaps::FlagMap MakeMap(int kind)
{
    switch (kind) {
    case 0: return routemaps::Rectangles(256, 256, 1);
    case 1: return routemaps::Maze(257, 257, 2);
    case 2: return routemaps::FlagMap(512, 512);
    case 3: return routemaps::Maze(513, 513, 4);
    default: return routemaps::Rectangles(256, 256, 1);
    }
}

// Maze passages are three cells wide: pairs keep one free cell around them there.
int32_t PairMargin(int kind)
{
    return kind == 1 || kind == 3 ? 1 : 3;
}

const char* kMapNames[] = {"256 rects 25%", "256 maze", "512 open", "512 maze", "256 rects + 500 units"};

// Routes the pairs one after another with a single unit. A job's time covers queueing and running
// it, while allocations are counted during the run alone.
void BM_RouteJobs(benchmark::State& state)
{
    const int kind = static_cast<int>(state.range(0));
    World world(MakeMap(kind), kind == 4 ? 500 : 0, PairMargin(kind));
    CRouteServer& s = *world.server;
    std::vector<double> jobs;
    int64_t failed = 0, cells = 0, allocations = 0;
    double total = 0.0;
    for (auto _ : state) {
        jobs.clear();
        s.resetCellsFilled();
        allocations = 0;
        const auto start = Clock::now();
        for (const routemaps::Pair& p : world.pairs) {
            const auto t0 = Clock::now();
            world.queueJob(world.unit, p, km::kRouteImmediate);
            // The counter is switched on only around run, which keeps the growth of the queue and
            // of the jobs vector out of the figure.
            s_allocations = 0;
            s_counting = true;
            s.run(km::kRouteImmediate);
            s_counting = false;
            allocations += s_allocations;
            jobs.push_back(Micros(Clock::now() - t0));
            // A unit without stored path points after its run counts as a failed job.
            failed += world.unit->sPathPointsStored == 0;
        }
        total = Micros(Clock::now() - start);
        cells = s.cellsFilled();
    }
    state.SetLabel(kMapNames[kind]);
    state.counters["pairs"] = static_cast<double>(world.pairs.size());
    state.counters["failed"] = static_cast<double>(failed);
    state.counters["job_us_median"] = Percentile(jobs, 0.5);
    state.counters["job_us_p99"] = Percentile(jobs, 0.99);
    // total is in microseconds: 1,000 jobs in 500,000 of them make 2,000 per second.
    state.counters["jobs_per_s"] = static_cast<double>(jobs.size()) / (total / 1e6);
    state.counters["cells_per_job"] = static_cast<double>(cells) / static_cast<double>(jobs.size());
    state.counters["server_bytes"] = static_cast<double>(s.memoryBytes());
    // The run's heap allocations per job (the object's own path arrays included).
    state.counters["allocs_per_job"] = static_cast<double>(allocations) / static_cast<double>(jobs.size());
    state.counters["grid_bytes"] = static_cast<double>(world.map.w * world.map.h * 4);
}

// The fill alone: cells expanded per millisecond of fill time.
void BM_RouteFill(benchmark::State& state)
{
    const int kind = static_cast<int>(state.range(0));
    World world(MakeMap(kind), kind == 4 ? 500 : 0, PairMargin(kind));
    CRouteServer& s = *world.server;
    double fillUs = 0.0;
    int64_t cells = 0;
    for (auto _ : state) {
        fillUs = 0.0;
        s.resetCellsFilled();
        for (const routemaps::Pair& p : world.pairs) {
            // Sets the ends directly in map units, at cell centres, in place of the queued
            // commands that queueJob would use.
            s.sOriginX = static_cast<int16_t>(p.x1 * 16 + 8), s.sOriginY = static_cast<int16_t>(p.y1 * 16 + 8);
            s.sDestX = static_cast<int16_t>(p.x2 * 16 + 8), s.sDestY = static_cast<int16_t>(p.y2 * 16 + 8);
            // Prepares the search outside the timed part. When it fails there is nothing to fill,
            // and the pair adds no time.
            if (!s.computeRoute(world.unit, nullptr, nullptr, 0))
                continue;
            const auto t0 = Clock::now();
            // The fill works in portions and reports Unfinished while cells remain, so the empty
            // loop drives it to its end.
            while (s.fillMap(CRouteServer::kImmediateFillBudget) == CRouteServer::FillResult::Unfinished) {
            }
            fillUs += Micros(Clock::now() - t0);
        }
        cells = s.cellsFilled();
    }
    state.SetLabel(kMapNames[kind]);
    // fillUs / 1000 is milliseconds: 50,000 cells in 2,000 microseconds give 25,000 per
    // millisecond.
    state.counters["fill_cells_per_ms"] = static_cast<double>(cells) / (fillUs / 1000.0);
    state.counters["fill_us_per_job"] = fillUs / static_cast<double>(world.pairs.size());
}

void BM_AStar(benchmark::State& state)
{
    const int kind = static_cast<int>(state.range(0));
    World world(MakeMap(kind), kind == 4 ? 500 : 0, PairMargin(kind));
    const std::vector<routemaps::Pair>& pairs = world.pairs;
    // blockedMap includes the footprints, so kind 4 presents the same obstacles as it does to the
    // route server. For the other kinds it equals the plain map.
    AStar astar(world.blockedMap);
    std::vector<double> paths;
    int64_t expanded = 0, failed = 0;
    double total = 0.0;
    for (auto _ : state) {
        paths.clear();
        expanded = 0;
        const auto start = Clock::now();
        for (const routemaps::Pair& p : pairs) {
            const auto t0 = Clock::now();
            // A negative cost means no path. expanded keeps growing over the pairs and is divided
            // by their number at the end.
            failed += astar.search(p.x1, p.y1, p.x2, p.y2, expanded) < 0;
            paths.push_back(Micros(Clock::now() - t0));
        }
        total = Micros(Clock::now() - start);
    }
    state.SetLabel(kMapNames[kind]);
    state.counters["failed"] = static_cast<double>(failed);
    state.counters["path_us_median"] = Percentile(paths, 0.5);
    state.counters["path_us_p99"] = Percentile(paths, 0.99);
    state.counters["cells_per_ms"] = static_cast<double>(expanded) / (total / 1000.0);
    state.counters["cells_per_path"] = static_cast<double>(expanded) / static_cast<double>(pairs.size());
}

// 100 jobs of 100 units fall due in one frame of 40 ms: the run with the budget off finishes them
// all; with it on no run fills more than 150 cells per frame millisecond.
void BM_RouteFrame(benchmark::State& state)
{
    const bool budget = state.range(0) != 0;
    World world(MakeMap(0));
    CRouteServer& s = *world.server;
    s.bFrameBudget = budget;
    std::vector<_OBJECT*> units;
    // Each job gets its own unit, since the jobs wait in the queue together and a job belongs to
    // one object.
    for (int i = 0; i < 100; ++i)
        units.push_back(km::CreateObject(1, ROW_UNIT, 100.0f, 100.0f, nullptr, nullptr, km::kFromType, km::kFromType,
                                         km::kFromType, km::gObjectList, km::gObjectPool));
    double frameUs = 0.0, firstRunUs = 0.0;
    int64_t mostCells = 0, runs = 0;
    for (auto _ : state) {
        // The due time 40 equals the time given to run below, so the jobs are due from the first
        // run on. The first 100 pairs of the map are used.
        for (int i = 0; i < 100; ++i)
            world.queueJob(units[static_cast<size_t>(i)], world.pairs[static_cast<size_t>(i)], 40);
        const auto t0 = Clock::now();
        runs = 0;
        // Each run stands for one frame, though the time stays at 40. The limit ends the loop if
        // the queue does not drain.
        while (!s.queue().empty() && runs < 100000) {
            // Resetting before each run makes cellsFilled the figure of that run, from which the
            // largest is kept.
            s.resetCellsFilled();
            const auto r0 = Clock::now();
            s.run(40);
            if (runs == 0)
                firstRunUs = Micros(Clock::now() - r0);
            mostCells = std::max(mostCells, s.cellsFilled());
            ++runs;
        }
        frameUs = Micros(Clock::now() - t0);
    }
    state.SetLabel(budget ? "budget on" : "budget off");
    state.counters["first_run_ms"] = firstRunUs / 1000.0;
    state.counters["all_jobs_ms"] = frameUs / 1000.0;
    state.counters["frames"] = static_cast<double>(runs);
    state.counters["most_cells_per_run"] = static_cast<double>(mostCells);
    // The limit for one run of 40 ms, 6,000 cells, reported beside most_cells_per_run for
    // comparison.
    state.counters["budget_cells"] = 150.0 * 40.0;
}

} // namespace

// The range includes both ends, so the five map kinds each run. One iteration already covers the
// whole list of pairs, and the failed counters, which are not reset between iterations, then
// describe a single pass.
BENCHMARK(BM_RouteJobs)->DenseRange(0, 4)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AStar)->DenseRange(0, 4)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RouteFill)->DenseRange(0, 4)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RouteFrame)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

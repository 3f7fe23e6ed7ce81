// Route search and the route server: the steps of a search on small maps made in code, the queue
// and its run, the error handling, the hand-over to objects and clients, the kept paths, and
// properties of routes over generated maps.
#include "control/RegionMap.h"
#include "control/RouteGrids.h"
#include "control/RouteServer.h"
#include "objects/commands/CmdProcess.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectStore.h"
#include "services/FrameHooks.h"
#include "map/Level.h"
#include "map/MapHooks.h"
#include "objects/effects/Effects.h"
#include "objects/motion/ObjectPath.h"
#include "units/ObjectStateOps.h"

#include "support/CellFlagMap.h"
#include "support/ObjectWorld.h"
#include "support/RouteMaps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace km;
using testsupport::CellFlagMap;

namespace {

constexpr uint32_t kBit25 = 1u << 25;
constexpr uint32_t kBit26 = 1u << 26;

void Free(_OBJECT* obj)
{
    FreeObject(obj->sObjNr, gObjectList, gObjectPool);
}

class RouteWorld : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        ObjectWorld::SetUp();
        // Straightening tolerance 8, smoothing handles 0.5 and 100; slow-down windows 40 and 120.
        extraCells[objtest::ROW_UNIT][372] = Floats({8.0f, 0.25f, 24.0f});
        extraCells[objtest::ROW_UNIT][15] = Floats({0.0f, 0.0f, 120.0f, 40.0f});
        rewriteTypes();
        GetRouteServerHooks() = RouteServerHooks{};
        GetRouteServerHooks().markFootprint = [](const _OBJECT* obj, _mrb& grid, uint32_t value) {
            MarkObjectFootprint(obj, grid, value, 0);
        };
    }
    void TearDown() override
    {
        server.reset();
        DestroyRouteGrids();
        GetRouteServerHooks() = RouteServerHooks{};
        map.reset();
        ObjectWorld::TearDown();
    }

    // A free map of w x h cells; walls follow through the returned flags before build().
    CellFlagMap& makeMap(int32_t w, int32_t h)
    {
        map = std::make_unique<CellFlagMap>(w, h);
        return *map;
    }
    void build()
    {
        small.create(map->data(), map->w, map->h, 256, 1);
        small.buildAll();
        small.buildLinks();
        large.create(map->data(), map->w, map->h, 256, 3);
        large.buildAll();
        large.buildLinks();
        CreateRouteGrids(map->w, map->h);
        server = std::make_unique<CRouteServer>();
        server->setRegionMaps(&small, &large);
        target = server.get();
    }
    _OBJECT* unitAt(int32_t x, int32_t y)
    {
        _OBJECT* obj = NewMain(1, objtest::ROW_UNIT, static_cast<float>(x), static_cast<float>(y));
        obj->fX = static_cast<float>(x - obj->sOffsetX);
        obj->fY = static_cast<float>(y - obj->sOffsetY);
        return obj;
    }
    void q(_OBJECT* obj, uint16_t op, int32_t p1 = 0, int32_t p2 = 0, int32_t time = kRouteImmediate)
    {
        target->queueRequestParams(obj, time, op, p1, p2);
    }
    // The search of one segment from (ox, oy) to (dx, dy) in map units, run at once.
    bool search(_OBJECT* obj, int32_t ox, int32_t oy, int32_t dx, int32_t dy, uint16_t flags = 0)
    {
        q(obj, RA_CMD_SETERRORHANDLING, 1, 1);
        q(obj, RA_CMD_IP_SETORIGIN, ox, oy);
        q(obj, RA_CMD_IP_SETDESTINATION, dx, dy);
        q(obj, RA_CMD_IP_PREPAREMAPS | flags);
        q(obj, RA_CMD_IP_FILLMAP);
        q(obj, RA_CMD_IP_GETDESTINATION);
        q(obj, RA_CMD_IP_FINDPATH | RA_FLAG_TRACE16);
        server->run(kRouteImmediate);
        return !(obj->lAttrs3 & ATTR3_NO_DESTINATION) && server->routeCount() > 0;
    }
    // The standard job's last step group (without detours) for the object to (x, y).
    void standardJob(_OBJECT* obj, int32_t x, int32_t y, bool smooth, int32_t time = kRouteImmediate,
                     int16_t tolerance = 8)
    {
        q(obj, RA_CMD_STEPBEGIN, 0, 0, time);
        q(obj, RA_CMD_IP_SETORIGIN_OBJPOS, 0, 0, time);
        q(obj, RA_CMD_SETERRORHANDLING, 1, 1, time);
        q(obj, RA_CMD_SETFORMATIONWIDTH, 0, 0, time);
        q(obj, RA_CMD_IP_CLEAR, 0, 0, time);
        q(obj, RA_CMD_STEPBEGIN, 0, 0, time);
        q(obj, RA_CMD_IP_SETDESTINATION, x, y, time);
        q(obj, RA_CMD_IP_PREPAREMAPS, 0, 0, time);
        q(obj, RA_CMD_BREAK, 0, 0, time);
        q(obj, RA_CMD_IP_FILLMAP, 0, 0, time);
        q(obj, RA_CMD_IP_GETDESTINATION, 0, 0, time);
        q(obj, RA_CMD_IP_FINDPATH | RA_FLAG_TRACE16, 0, 0, time);
        q(obj, RA_CMD_IP_STRAIGHTENPATH, tolerance, 0, time);
        if (smooth)
            q(obj, RA_CMD_IP_SMOOTHPATH, 0, 0, time);
        q(obj, RA_CMD_IP_COPYPATH | RA_FLAG_FIRST_SEGMENT, 0, 0, time);
        q(obj, RA_CMD_BREAK, 0, 0, time);
    }
    uint16_t cost(int32_t x, int32_t y) { return static_cast<uint16_t>(GetRouteCostMap()->cell_get(x, y)); }
    uint16_t fill(int32_t x, int32_t y) { return static_cast<uint16_t>(GetRouteFillMap()->cell_get(x, y)); }
    std::vector<RoutePoint> route() const
    {
        return {server->routePoints(), server->routePoints() + server->routeCount()};
    }
    std::vector<uint16_t> fillCells()
    {
        const auto* p = reinterpret_cast<const uint16_t*>(GetRouteFillMap()->getData());
        return {p, p + static_cast<size_t>(map->w * map->h)};
    }

    std::unique_ptr<CellFlagMap> map;
    CRegionMap small;
    CRegionMap large;
    std::unique_ptr<CRouteServer> server;
    CRouteServer* target = nullptr; // the server q() queues to
};

// ---- the grids ----

TEST_F(RouteWorld, CreatedGridsCarryTheirBorderFrames)
{
    makeMap(40, 30);
    build();
    for (int32_t x = 0; x < 40; ++x) {
        EXPECT_EQ(cost(x, 1), ROUTE_COST_BLOCKED);
        EXPECT_EQ(fill(x, 28), ROUTE_FILL_CLOSED);
    }
    EXPECT_EQ(cost(2, 2), 0);
    EXPECT_EQ(fill(2, 2), 0);
    EXPECT_EQ(cost(37, 27), 0);
    EXPECT_EQ(cost(38, 27), ROUTE_COST_BLOCKED);
}

// ---- prepare, fill, destination, trace ----

TEST_F(RouteWorld, EndpointsNearTheEdgeAreClampedAndStillRouted)
{
    makeMap(48, 48);
    build();
    _OBJECT* obj = unitAt(100, 100);
    struct Case { int32_t ox, oy, dx, dy; int32_t cellX, cellY; };
    const Case cases[] = {{8, 8, 600, 600, 2, 2}, {600, 600, 760, 10, 2, 2}, {760, 760, 100, 100, 46, 46}};
    for (const Case& c : cases) {
        q(obj, RA_CMD_IP_CLEAR);
        ASSERT_TRUE(search(obj, c.ox, c.oy, c.dx, c.dy)) << c.ox << "," << c.oy;
        // The fill's origin cell is clamped into the third cell.
        EXPECT_EQ(fill(std::clamp(c.ox / 16, 2, 45), std::clamp(c.oy / 16, 2, 45)), ROUTE_FILL_ORIGIN);
        const std::vector<RoutePoint> r = route();
        EXPECT_GE(r.front().x, 32.0f);
        EXPECT_GE(r.front().y, 32.0f);
        EXPECT_LT(r.front().x, 47 * 16.0f);
    }
}

TEST_F(RouteWorld, BlockedDestinationTakesTheNearestAcceptableCell)
{
    CellFlagMap& m = makeMap(48, 48);
    m.wall(20, 20, 24, 24);     // the wanted cell (22, 22) is inside a block
    m.mark(30, 30, 30, 30, kBit25);
    m.mark(10, 10, 10, 10, kBit25 | kBit26);
    build();
    _OBJECT* obj = unitAt(100, 100);
    struct Case { int32_t x, y; float foundX, foundY; };
    const Case cases[] = {
        {22 * 16, 22 * 16, 19 * 16, 20 * 16}, // the spiral's first cell outside the block (ring 3)
        {10 * 16, 10 * 16, 10 * 16, 10 * 16}, // bit 26 makes a bit-25 cell acceptable
        {30 * 16, 30 * 16, 29 * 16, 30 * 16}, // bit 25 alone is refused
    };
    for (const Case& c : cases) {
        q(obj, RA_CMD_IP_CLEAR);
        ASSERT_TRUE(search(obj, 100, 100, c.x, c.y, RA_FLAG_NO_RINGS));
        EXPECT_EQ(server->fFoundX, c.foundX) << c.x;
        EXPECT_EQ(server->fFoundY, c.foundY) << c.y;
    }
    // With no acceptable cell within 25 turns the step fails and says so.
    CellFlagMap& closed = makeMap(48, 48);
    closed.mark(0, 0, 47, 47, kBit25);
    build();
    _OBJECT* other = unitAt(100, 100);
    EXPECT_FALSE(search(other, 100, 100, 500, 500));
    EXPECT_TRUE(other->lAttrs3 & ATTR3_NO_DESTINATION);
}

// The cell flags are read with the row step the level announced; strides of another map are
// reported once and not followed, so walls keep their place.
TEST_F(RouteWorld, CellFlagsFollowTheAnnouncedStridesAndStaleOnesAreReported)
{
    struct Lines : MapHooks
    {
        std::vector<std::string> lines;
        void logLine(const char* text) override { lines.emplace_back(text); }
    } log;
    SetMapHooks(&log);
    CellFlagMap& m = makeMap(48, 48);
    m.wall(20, 0, 21, 40); // a wall with a gap below it
    build();
    _OBJECT* obj = unitAt(100, 100);
    auto routeTo = [&](const RouteStrides& strides) {
        server->strides = strides;
        q(obj, RA_CMD_IP_CLEAR);
        EXPECT_TRUE(search(obj, 10 * 16, 10 * 16, 30 * 16, 10 * 16));
        return std::make_pair(route(), fillCells());
    };
    const auto unannounced = routeTo({});
    const int32_t c = 48;
    const RouteStrides own{c * 48, 4 * c, -4 * c, 4 * c + 4, 8 * c, 4 * c - 8};
    const int32_t o = 64; // a map of 64 x 48 cells
    const RouteStrides stale{o * 48, 4 * o, -4 * o, 4 * o + 4, 8 * o, 4 * o - 8};
    struct Case { const char* name; RouteStrides strides; size_t reports; };
    const Case cases[] = {{"this map's", own, 0}, {"another map's", stale, 1}, {"the same stale again", stale, 1}};
    for (const Case& k : cases) {
        const auto got = routeTo(k.strides);
        EXPECT_EQ(got.second, unannounced.second) << k.name;
        ASSERT_EQ(got.first.size(), unannounced.first.size()) << k.name;
        for (size_t i = 0; i < got.first.size(); ++i) {
            EXPECT_EQ(got.first[i].x, unannounced.first[i].x) << k.name << " point " << i;
            EXPECT_EQ(got.first[i].y, unannounced.first[i].y) << k.name << " point " << i;
        }
        EXPECT_EQ(log.lines.size(), k.reports) << k.name;
    }
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].rfind("[E] route: the map's strides (3072 cells, row 256 bytes) do not describe its 48 x "
                                 "48 cells",
                                 0),
              0u)
        << log.lines[0];
    // The route passes below the wall, not through it.
    float deepest = 0.0f;
    for (const RoutePoint& p : unannounced.first)
        deepest = std::max(deepest, p.y);
    EXPECT_GT(deepest, 40 * 16.0f);
    SetMapHooks(nullptr);
}

TEST_F(RouteWorld, BoxedOriginSeedsAtTheFirstFreeDistanceAndMovesTheOrigin)
{
    CellFlagMap& m = makeMap(48, 48);
    // Origin (10, 10): its straight neighbours at distances 1 and 2 are blocked, (13, 10) is free.
    m.wall(8, 8, 12, 12).clear(10, 10, 10, 10);
    m.wall(10, 7, 10, 7).wall(10, 13, 10, 13).wall(7, 10, 7, 10);
    build();
    _OBJECT* obj = unitAt(300, 300);
    ASSERT_TRUE(search(obj, 10 * 16, 10 * 16, 30 * 16, 10 * 16, RA_FLAG_NO_RINGS));
    EXPECT_EQ(fill(12, 10), ROUTE_FILL_ORIGIN);
    EXPECT_NE(fill(10, 10), ROUTE_FILL_ORIGIN);
    const std::vector<RoutePoint> r = route();
    // The route ends at the moved origin (plus the origin's sub-cell offset 0).
    EXPECT_EQ(r.back().x, 12 * 16.0f);
    EXPECT_EQ(r.back().y, 10 * 16.0f);
    // The server's own origin field is the route's new start: point 0.
    EXPECT_EQ(server->sOriginX, static_cast<int16_t>(r.front().x));
}

TEST_F(RouteWorld, CorridorWallsStopTheWaveAndCarryNoCostRing)
{
    CellFlagMap& m = makeMap(160, 48); // sectors 10 x 3
    // A block in the first sector row only: the corridor from (1,1) to (3,1) misses sector x 7+.
    m.wall(40, 20, 42, 22);
    build();
    _OBJECT* obj = unitAt(100, 100);
    ASSERT_TRUE(search(obj, 20 * 16, 20 * 16, 60 * 16, 20 * 16));
    // Sector 5 (cells 80-95) is outside the corridor: its side walls are at cells 78, 79.
    EXPECT_FALSE(server->inCorridor(5, 1));
    EXPECT_EQ(cost(79, 20), ROUTE_COST_BLOCKED);
    EXPECT_EQ(cost(78, 20), ROUTE_COST_BLOCKED);
    EXPECT_EQ(fill(79, 20), ROUTE_FILL_OPEN);
    // No cost-1 band along the wall (cells 73 ... 77 are free), while the block has its rings.
    for (int32_t x = 73; x <= 77; ++x)
        EXPECT_EQ(cost(x, 20), 0) << x;
    EXPECT_EQ(cost(39, 21), ROUTE_COST_NEAR);
    EXPECT_EQ(cost(37, 21), ROUTE_COST_NEAR);
    EXPECT_EQ(cost(36, 21), 0);
    // Map-edge walls: the frame's two rows.
    EXPECT_EQ(cost(20, 1), ROUTE_COST_BLOCKED);
    EXPECT_EQ(cost(20, 46), ROUTE_COST_BLOCKED);
}

TEST_F(RouteWorld, WidthGrowsObstaclesAndSelectsTheLargeRegionMap)
{
    CellFlagMap& m = makeMap(64, 64);
    m.wall(30, 30, 30, 30);
    build();
    struct Case { int16_t width; int32_t grown; };
    for (const Case c : {Case{1, 0}, Case{3, 1}, Case{5, 2}}) {
        _OBJECT* obj = unitAt(100, 100);
        obj->sPathWidth = c.width;
        ASSERT_TRUE(search(obj, 10 * 16, 10 * 16, 50 * 16, 50 * 16, RA_FLAG_NO_RINGS)) << c.width;
        EXPECT_EQ(server->pCurrentRegionMap, c.width > 1 ? &large : &small);
        EXPECT_EQ(cost(30 + c.grown, 30), ROUTE_COST_BLOCKED) << c.width;
        EXPECT_EQ(cost(30 - c.grown, 30 - c.grown), ROUTE_COST_BLOCKED) << c.width;
        EXPECT_EQ(cost(31 + c.grown, 30), 0) << c.width;
    }
}

TEST_F(RouteWorld, FillInSmallBudgetsEqualsOneLargeBudget)
{
    routemaps::FlagMap g = routemaps::Rectangles(64, 64, 7);
    CellFlagMap& m = makeMap(64, 64);
    std::memcpy(m.grid.getData(), g.cells.data(), g.cells.size() * 4);
    build();
    _OBJECT* obj = unitAt(100, 100);
    const auto pairs = routemaps::ReachablePairs(g, 3, 11);
    ASSERT_EQ(pairs.size(), 3u);
    for (const routemaps::Pair& p : pairs) {
        for (int32_t budget : {1, 7, CRouteServer::kImmediateFillBudget}) {
            server->sOriginX = static_cast<int16_t>(p.x1 * 16), server->sOriginY = static_cast<int16_t>(p.y1 * 16);
            server->sDestX = static_cast<int16_t>(p.x2 * 16), server->sDestY = static_cast<int16_t>(p.y2 * 16);
            ASSERT_TRUE(server->computeRoute(obj, nullptr, nullptr, 0));
            int32_t calls = 0;
            while (server->fillMap(budget) == CRouteServer::FillResult::Unfinished)
                ++calls;
            static std::vector<uint16_t> reference;
            if (budget == 1) {
                EXPECT_GT(calls, 100);
                reference = fillCells();
            } else {
                EXPECT_EQ(fillCells(), reference) << "budget " << budget;
            }
        }
    }
}

// The cost and fill maps after the prepare and fill steps of many searches, hashed cell for cell
// (stale cells outside each corridor included). The figures are those of the plain form of the
// steps: every cell of every corridor sector visited in turn for each growth pass, one cell taken
// from the work lists at a time. A faster form must leave every cell as they did.
TEST_F(RouteWorld, PreparedAndFilledMapsMatchThePlainStepsCellForCell)
{
    struct Case
    {
        int kind;
        uint64_t expected;
    };
    auto hashGrid = [](uint64_t h, const _mrb& grid) {
        const auto* p = reinterpret_cast<const uint16_t*>(const_cast<_mrb&>(grid).getData());
        for (int32_t i = 0; i < grid.getWidth() * grid.getHeight(); ++i)
            h = (h ^ p[i]) * 1099511628211ull;
        return h;
    };
    for (const Case c : {Case{0, 1649974358399465668ull}, Case{1, 17103319359694012631ull},
                         Case{2, 6471291388696932354ull}}) {
        routemaps::FlagMap g = c.kind == 1 ? routemaps::Maze(97, 97, 5) : routemaps::Rectangles(96, 96, 3 + c.kind);
        CellFlagMap& m = makeMap(g.w, g.h);
        std::memcpy(m.grid.getData(), g.cells.data(), g.cells.size() * 4);
        build();
        _OBJECT* obj = unitAt(100, 100);
        if (c.kind == 2)
            for (int32_t i = 0; i < 40; ++i) {
                _OBJECT* b = NewMain(1, objtest::ROW_UNIT, static_cast<float>(48 + (i * 37) % 1400),
                                     static_cast<float>(48 + (i * 53) % 1400));
                b->sPathWidth = 2;
            }
        uint64_t h = 14695981039346656037ull;
        int32_t searched = 0;
        const auto pairs = routemaps::ReachablePairs(g, 12, 31 + c.kind, 12, 1);
        ASSERT_EQ(pairs.size(), 12u);
        for (size_t i = 0; i < pairs.size(); ++i) {
            const routemaps::Pair& p = pairs[i];
            struct Variant { int16_t width; uint16_t flags; int32_t budget; };
            for (const Variant v : {Variant{1, 0, CRouteServer::kImmediateFillBudget}, Variant{3, 0, 97},
                                    Variant{5, RA_FLAG_NO_RINGS, 1000}, Variant{1, RA_FLAG_NO_OBJECTS, 13}}) {
                obj->sPathWidth = v.width;
                server->sOriginX = static_cast<int16_t>(p.x1 * 16 + 8);
                server->sOriginY = static_cast<int16_t>(p.y1 * 16 + 8);
                server->sDestX = static_cast<int16_t>(p.x2 * 16 + 8);
                server->sDestY = static_cast<int16_t>(p.y2 * 16 + 8);
                if (!server->computeRoute(obj, nullptr, nullptr, v.flags))
                    continue;
                ++searched;
                h = hashGrid(h, *GetRouteCostMap());
                int32_t calls = 0;
                CRouteServer::FillResult r;
                while ((r = server->fillMap(v.budget)) == CRouteServer::FillResult::Unfinished && calls < 100000)
                    ++calls;
                EXPECT_EQ(r, CRouteServer::FillResult::Finished);
                h = hashGrid(hashGrid(h, *GetRouteFillMap()), *GetRouteCostMap());
            }
        }
        EXPECT_GE(searched, 30) << "map " << c.kind;
        EXPECT_EQ(h, c.expected) << "map " << c.kind;
    }
}

// The traced and straightened routes of many standard jobs (without smoothing, whose curve comes
// from the maths library) and the marks their traces leave in the cost map, hashed: the figures of
// the plain trace, which a faster one must match point for point.
TEST_F(RouteWorld, TracedRoutesMatchThePlainTracePointForPoint)
{
    struct Case
    {
        int kind;
        uint64_t expected;
    };
    auto mix = [](uint64_t h, uint32_t v) { return (h ^ v) * 1099511628211ull; };
    for (const Case c : {Case{0, 7402869102097917506ull}, Case{1, 12956897502757377367ull}}) {
        routemaps::FlagMap g = c.kind == 1 ? routemaps::Maze(97, 97, 7) : routemaps::Rectangles(96, 96, 13);
        CellFlagMap& m = makeMap(g.w, g.h);
        std::memcpy(m.grid.getData(), g.cells.data(), g.cells.size() * 4);
        build();
        gRouteMarkerColour = 3;
        uint64_t h = 14695981039346656037ull;
        const auto pairs = routemaps::ReachablePairs(g, 20, 41 + c.kind, 12, 1);
        ASSERT_EQ(pairs.size(), 20u);
        int32_t points = 0;
        for (const routemaps::Pair& p : pairs)
            for (const int16_t tolerance : {int16_t{0}, int16_t{8}}) {
                _OBJECT* obj = unitAt(p.x1 * 16 + 8, p.y1 * 16 + 8);
                standardJob(obj, p.x2 * 16 + 3, p.y2 * 16 + 11, false, kRouteImmediate, tolerance);
                server->run(kRouteImmediate);
                h = mix(h, static_cast<uint32_t>(server->routeCount()));
                for (const RoutePoint& r : route()) {
                    uint32_t bits[2];
                    std::memcpy(bits, &r, sizeof bits);
                    h = mix(mix(h, bits[0]), bits[1]);
                }
                points += server->routeCount();
                const auto* cells = reinterpret_cast<const uint16_t*>(GetRouteCostMap()->getData());
                for (int32_t i = 0; i < g.w * g.h; ++i)
                    h = mix(h, cells[i]);
                Free(obj);
            }
        gRouteMarkerColour = 0;
        EXPECT_GT(points, 100) << "map " << c.kind;
        EXPECT_EQ(h, c.expected) << "map " << c.kind;
    }
}

TEST_F(RouteWorld, TwoFindPathStepsPutTheLaterSegmentInFront)
{
    makeMap(64, 64);
    build();
    _OBJECT* obj = unitAt(100, 100);
    ASSERT_TRUE(search(obj, 5 * 16, 5 * 16, 20 * 16, 5 * 16));
    const std::vector<RoutePoint> first = route();
    // The second segment starts where the first ended (the server's origin is point 0).
    q(obj, RA_CMD_IP_SETDESTINATION, 20 * 16, 40 * 16);
    q(obj, RA_CMD_IP_PREPAREMAPS);
    q(obj, RA_CMD_IP_FILLMAP);
    q(obj, RA_CMD_IP_GETDESTINATION);
    q(obj, RA_CMD_IP_FINDPATH);
    server->run(kRouteImmediate);
    const std::vector<RoutePoint> both = route();
    ASSERT_GT(both.size(), first.size());
    const size_t later = both.size() - first.size();
    EXPECT_EQ(both.front().y, 40 * 16.0f);
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(both[later + i].x, first[i].x);
        EXPECT_EQ(both[later + i].y, first[i].y);
    }
}

// Moves posted the way units post them, one after another and without stopping first: each route
// starts where its own unit stands, or at the end of the path the unit still drives, never where
// the server's previous search ended (another unit's goal).
TEST_F(RouteWorld, EachMovedUnitsRouteStartsAtTheUnit)
{
    makeMap(64, 64);
    build();
    SectorGridHooks& sectors = GetObjectHooks().sectors;
    sectors.queueRequest = [this](const ObjRouteRequest& in) {
        CRouteRequest r;
        r.object.sObjNr = in.sObjNr;
        r.object.uid = in.uid;
        r.time = in.lTime;
        r.opcode = in.usOpcode;
        r.p1 = in.lParam1;
        r.p2 = in.lParam2;
        server->insertRequest(r);
    };
    auto move = [&](_OBJECT* unit, int32_t x, int32_t y) {
        ASSERT_TRUE(do_move_routeTo(unit, 0, x, y, 0, 0));
        server->run(16);
        ASSERT_GT(unit->sPathPointsStored, 0);
        ASSERT_FALSE(unit->lAttrs3 & ATTR3_NO_DESTINATION);
    };
    // The point the unit drives to first, and the route's length from there.
    auto firstPoint = [](const _OBJECT* unit) {
        const int32_t last = unit->sPathPointsStored - 1;
        return std::pair<int32_t, int32_t>{unit->aPathPoints[2 * last], unit->aPathPoints[2 * last + 1]};
    };
    _OBJECT* a = unitAt(100, 100);
    _OBJECT* b = unitAt(900, 100);
    move(a, 900, 900);
    move(b, 900, 300);
    const auto [bx, by] = firstPoint(b);
    EXPECT_LT(std::hypot(bx - 900.0f, by - 100.0f), 48.0f) << "b's route starts at " << bx << ", " << by;
    for (int32_t i = 0; i < b->sPathPointsStored; ++i)
        EXPECT_LT(b->aPathPoints[2 * i + 1], 340) << "b's route passes " << b->aPathPoints[2 * i] << ", "
                                                  << b->aPathPoints[2 * i + 1];
    // A second move while a path is left goes on from that path's end.
    const int16_t endX = b->aPathPoints[0], endY = b->aPathPoints[1];
    move(b, 600, 300);
    ASSERT_EQ(b->sPathPointsStored, b->sPathPoints);
    EXPECT_EQ(b->aPathPoints[0] / 16, 600 / 16);
    bool throughEnd = false;
    for (int32_t i = 1; i < b->sPathPointsStored; ++i)
        throughEnd = throughEnd || std::hypot(b->aPathPoints[2 * i] - endX, b->aPathPoints[2 * i + 1] - endY) < 24.0f;
    EXPECT_TRUE(throughEnd) << "the new segment begins at the end of the old one";
    Free(a);
    Free(b);
}

// A search through a door opens it before the costs are written and closes it after the seeds:
// the model nodes run only for doors of classes 4 and 5 whose type answers nothing itself.
TEST_F(RouteWorld, DoorsOfASearchOpenAndCloseThroughTheirModelNodes)
{
    makeMap(64, 64);
    build();
    std::vector<std::pair<int16_t, std::string>> nodes;
    GetRouteServerHooks().runModelNode = [&](_OBJECT* door, const char* node) {
        nodes.push_back({door->sObjNr, node});
    };
    _OBJECT* unit = unitAt(100, 100);
    struct Case
    {
        int16_t row;
        bool runs;
    } cases[] = {{objtest::ROW_COMPLEX, true}, {objtest::ROW_PART, true}, {objtest::ROW_BUILDING, false}};
    for (const Case& c : cases) {
        _OBJECT* a = NewMain(1, c.row, 600.0f, 600.0f);
        _OBJECT* b = NewMain(1, c.row, 700.0f, 600.0f);
        nodes.clear();
        q(unit, RA_CMD_SETERRORHANDLING, 1, 1);
        q(unit, RA_CMD_IP_SETORIGIN, 100, 100);
        q(unit, RA_CMD_IP_SETDESTINATION, 500, 500);
        server->queueRequestObjects(unit, a, b, kRouteImmediate, RA_CMD_IP_PREPAREMAPS | RA_FLAG_NO_OBJECTS);
        server->run(kRouteImmediate);
        const std::vector<std::pair<int16_t, std::string>> both = {
            {a->sObjNr, "c_opendoor"}, {b->sObjNr, "c_opendoor"}, {a->sObjNr, "c_closedoor"}, {b->sObjNr, "c_closedoor"}};
        EXPECT_EQ(nodes, c.runs ? both : decltype(both){}) << "row " << c.row;
        Free(a);
        Free(b);
    }
    Free(unit);
}

// The server's model node and mark hooks reach the building models and the effect objects.
TEST_F(RouteWorld, TheInstalledServerRunsModelNodesAndMakesMarks)
{
    const auto frameHook = GetFrameHooks().units.runRouteServer;
    const auto strideHook = GetLevelHooks().setRouteStrides;
    InstallRouteServer();
    const RouteServerHooks hooks = GetRouteServerHooks();
    GetFrameHooks().units.runRouteServer = frameHook;
    GetLevelHooks().setRouteStrides = strideHook;
    ASSERT_TRUE(hooks.runModelNode);
    ASSERT_TRUE(hooks.addOtao);
    _OBJECT* door = NewMain(1, objtest::ROW_COMPLEX, 600.0f, 600.0f);
    hooks.runModelNode(door, "c_opendoor"); // a type without a model: nothing to run, no harm
    const int64_t before = GetEffectCounts().spawned;
    hooks.addOtao(7, 300, 300, OTAO_FRAME);
    EXPECT_EQ(GetEffectCounts().spawned, before + 1);
    Free(door);
}

TEST_F(RouteWorld, DistancesSaturateBelowTheSentinels)
{
    // Cells of cost 500 along a long passage drive distances to the cap: they stop at 16382, and
    // beyond it the wave ends (no cell holds 16383 or a value above the open mark).
    CellFlagMap& m = makeMap(64, 64);
    m.wall(3, 3, 60, 9).clear(4, 6, 59, 6);
    build();
    _OBJECT* obj = unitAt(100, 100);
    server->sOriginX = 5 * 16, server->sOriginY = 6 * 16, server->sDestX = 58 * 16, server->sDestY = 6 * 16;
    ASSERT_TRUE(server->computeRoute(obj, nullptr, nullptr, RA_FLAG_NO_RINGS));
    for (int32_t x = 6; x <= 59; ++x)
        GetRouteCostMap()->cell_set(x, 6, ROUTE_COST_PLANNED);
    while (server->fillMap(1000) == CRouteServer::FillResult::Unfinished) {
    }
    int32_t capped = 0;
    for (int32_t x = 6; x <= 59; ++x) {
        const uint16_t v = fill(x, 6);
        EXPECT_TRUE(v <= ROUTE_FILL_MAX || v == ROUTE_FILL_OPEN) << x << ": " << v;
        capped += v == ROUTE_FILL_MAX;
    }
    EXPECT_GE(capped, 1);
    EXPECT_EQ(fill(59, 6), ROUTE_FILL_OPEN);
}

// ---- the queue and the run ----

TEST_F(RouteWorld, QueueKeepsOrderOfEqualTimesAndPutsImmediateFirst)
{
    makeMap(32, 32);
    build();
    _OBJECT* a = unitAt(100, 100);
    q(a, RA_CMD_IP_SETORIGIN, 1, 0, 50);
    q(a, RA_CMD_IP_SETORIGIN, 2, 0, 20);
    q(a, RA_CMD_IP_SETORIGIN, 3, 0, 50);
    q(a, RA_CMD_IP_SETORIGIN, 4, 0, kRouteImmediate);
    q(a, RA_CMD_IP_SETORIGIN, 5, 0, 20);
    std::vector<int32_t> order;
    for (const CRouteRequest& r : server->queue())
        order.push_back(r.p1);
    EXPECT_EQ(order, (std::vector<int32_t>{4, 2, 5, 1, 3}));
    EXPECT_EQ(server->pendingRequests(a->sObjNr), 5);
    // removeRequests leaves the immediate one.
    server->removeRequests(a);
    ASSERT_EQ(server->queue().size(), 1u);
    EXPECT_EQ(server->queue()[0].p1, 4);
    EXPECT_EQ(server->pendingRequests(a->sObjNr), 1);
}

TEST_F(RouteWorld, RunAgesTimesAndRunAllExecutesOnlyImmediateRequests)
{
    makeMap(32, 32);
    build();
    _OBJECT* a = unitAt(100, 100);
    q(a, RA_CMD_IP_SETORIGIN, 7, 0, 30);
    server->run(0);
    EXPECT_EQ(server->queue()[0].time, 30);
    server->run(kRouteImmediate);
    EXPECT_EQ(server->queue()[0].time, 30);
    EXPECT_EQ(server->sOriginX, 0);
    q(a, RA_CMD_IP_SETORIGIN, 9, 0, kRouteImmediate);
    server->run(kRouteImmediate);
    EXPECT_EQ(server->sOriginX, 9);
    ASSERT_EQ(server->queue().size(), 1u);
    server->run(20);
    EXPECT_EQ(server->queue()[0].time, 10);
    server->run(10);
    EXPECT_TRUE(server->queue().empty());
    EXPECT_EQ(server->sOriginX, 7);
    EXPECT_EQ(server->pendingRequests(a->sObjNr), 0);
}

TEST_F(RouteWorld, StartedJobTurnsImmediateAndKeepsItsPlace)
{
    makeMap(32, 32);
    build();
    _OBJECT* a = unitAt(100, 100);
    _OBJECT* b = unitAt(200, 100);
    q(a, RA_CMD_WAITFORSPEED0, 0, 0, 10);
    q(a, RA_CMD_IP_SETORIGIN, 1, 0, 10);
    q(b, RA_CMD_IP_SETORIGIN, 2, 0, 10);
    server->bFrameBudget = true;
    a->fSpeed = 5.0f;
    server->run(10); // a's wait ends the run: its job is immediate now, b's is due but not run
    ASSERT_EQ(server->queue().size(), 2u);
    EXPECT_EQ(server->queue()[0].time, kRouteImmediate);
    EXPECT_EQ(server->queue()[1].time, 0);
    server->run(1);
    EXPECT_TRUE(server->queue().empty());
    EXPECT_EQ(server->sOriginX, 2);
}

TEST_F(RouteWorld, RequestsOfGoneObjectsArePurgedBeforeTheLoop)
{
    makeMap(32, 32);
    build();
    _OBJECT* a = unitAt(100, 100);
    _OBJECT* b = unitAt(200, 100);
    q(a, RA_CMD_IP_SETORIGIN, 1, 0);
    q(b, RA_CMD_IP_SETORIGIN, 2, 0);
    server->queueRequest(nullptr, kRouteImmediate, RA_CMD_IP_SETORIGIN);
    a->bDead = 1;
    server->run(kRouteImmediate);
    EXPECT_TRUE(server->queue().empty());
    EXPECT_EQ(server->sOriginX, 2);
    EXPECT_EQ(server->pendingRequests(a->sObjNr), 0);
}

TEST_F(RouteWorld, FailedStepCancelsItsStepsAndNeverRepeats)
{
    makeMap(48, 48);
    build();
    _OBJECT* a = unitAt(100, 100);
    _OBJECT* b = unitAt(200, 100);
    using V = std::vector<uint16_t>;
    const uint16_t SB = RA_CMD_STEPBEGIN, CL = RA_CMD_IP_CLEAR;
    struct Case { int16_t mode, count; V left; };
    // (1, 1): through the next STEPBEGIN of a; (1, 2): through the one after. Every other
    // handling (which would repeat the step for ever): the head and the rest up to the next
    // STEPBEGIN, which stays.
    const Case cases[] = {
        {1, 1, {CL, SB, CL}}, {1, 2, {CL}}, {0, 0, {SB, CL, SB, CL}}, {1, 0, {SB, CL, SB, CL}}, {2, 1, {SB, CL, SB, CL}},
    };
    server->bFrameBudget = true;
    for (const Case& c : cases) {
        server->clear();
        a->lAttrs3 = 0;
        q(a, RA_CMD_SETERRORHANDLING, c.mode, c.count, 0);
        q(a, RA_CMD_IP_SETDESTINATION, 40000, 100, 0); // off the map: no region cell
        q(a, RA_CMD_IP_PREPAREMAPS, 0, 0, 0);
        q(b, RA_CMD_BREAK, 0, 0, 0); // b's break ends the run right after the failure
        q(a, RA_CMD_IP_FILLMAP, 0, 0, 0);
        q(b, RA_CMD_IP_CLEAR, 0, 0, 0);
        for (int i = 0; i < 2; ++i) {
            q(a, SB, 0, 0, 0);
            q(a, CL, 0, 0, 0);
        }
        server->run(1);
        V left;
        for (const CRouteRequest& r : server->queue())
            if (r.object.sObjNr == a->sObjNr)
                left.push_back(r.opcode);
        EXPECT_EQ(left, c.left) << c.mode << "," << c.count;
        EXPECT_EQ(server->pendingRequests(a->sObjNr), static_cast<int16_t>(c.left.size()));
        EXPECT_EQ(server->pendingRequests(b->sObjNr), 1) << "b's other request stays";
        EXPECT_TRUE(a->lAttrs3 & ATTR3_NO_DESTINATION);
    }
}

// ---- hand-over ----

TEST_F(RouteWorld, CopyPathAppendsTheRemainingPointsAndPublishesTheRoute)
{
    makeMap(64, 64);
    build();
    net.beHost();
    _OBJECT* obj = unitAt(200, 200);
    // Three points still to drive (of five stored).
    obj->aPathPoints = new int16_t[10]{900, 900, 800, 800, 700, 700, 600, 600, 500, 500};
    obj->aPathSegLengths = new float[5]{1, 2, 3, 4, 5};
    obj->sPathPointsStored = 5;
    obj->sPathPoints = 3;
    obj->lAttrs3 |= ATTR3_SPEED_HELD;
    ASSERT_TRUE(search(obj, 200, 200, 600, 300));
    const int32_t n = server->routeCount();
    net.bytes.clear();
    net.msgLengths.clear();
    q(obj, RA_CMD_IP_COPYPATH | RA_FLAG_FIRST_SEGMENT);
    server->run(kRouteImmediate);
    EXPECT_EQ(obj->sPathPointsStored, n + 3);
    EXPECT_EQ(obj->sPathPoints, n + 3);
    EXPECT_EQ(obj->aPathPoints[2 * n], 900);
    EXPECT_EQ(obj->aPathPoints[2 * (n + 2)], 700);
    EXPECT_FLOAT_EQ(obj->aPathSegLengths[n + 1], 2.0f);
    // The last new point's segment reaches the first kept point.
    const float dx = 900.0f - obj->aPathPoints[2 * (n - 1)], dy = 900.0f - obj->aPathPoints[2 * (n - 1) + 1];
    EXPECT_FLOAT_EQ(obj->aPathSegLengths[n - 1], std::hypot(dx, dy));
    EXPECT_TRUE(obj->aPathSegFlags[0] & 4);
    EXPECT_FALSE(obj->lAttrs3 & ATTR3_SPEED_HELD);
    EXPECT_EQ(obj->ptWaypoint[0], 700);
    // 170: id, object, count, the route's n points and the three still to drive before them as
    // float pairs (clients replace their path with them); then 173: id, object, float.
    const int32_t sent = n + 3;
    ASSERT_EQ(net.bytes.size(), static_cast<size_t>(6 + 8 * sent + 8));
    // The counted message announces its whole length, so a package never ends after its head.
    EXPECT_EQ(net.msgLengths, std::vector<int16_t>{static_cast<int16_t>(6 + 8 * sent)});
    auto u16 = [&](size_t at) { return static_cast<int16_t>(net.bytes[at] | (net.bytes[at + 1] << 8)); };
    auto f32 = [&](size_t at) {
        float f;
        std::memcpy(&f, &net.bytes[at], 4);
        return f;
    };
    EXPECT_EQ(u16(0), 170);
    EXPECT_EQ(u16(2), obj->sObjNr);
    EXPECT_EQ(u16(4), sent);
    EXPECT_EQ(f32(6), server->routePoints()[0].x);
    EXPECT_EQ(f32(6 + 8 * (n - 1) + 4), server->routePoints()[n - 1].y);
    EXPECT_EQ(f32(6 + 8 * n), 900.0f);
    EXPECT_EQ(f32(6 + 8 * (sent - 1) + 4), 700.0f);
    for (int32_t i = 0; i < sent; ++i)
        EXPECT_EQ(static_cast<int16_t>(f32(6 + 8 * i)), obj->aPathPoints[2 * i]) << "the host's own path, point " << i;
    EXPECT_EQ(u16(6 + 8 * sent), 173);
    EXPECT_EQ(u16(8 + 8 * sent), obj->sObjNr);
    EXPECT_GT(f32(10 + 8 * sent), 0.0f);

    // Freeing the path: 172 with the object number; nothing for a probe.
    net.bytes.clear();
    q(obj, RA_CMD_CLEARNAVPOINTS);
    server->run(kRouteImmediate);
    EXPECT_EQ(obj->sPathPoints, 0);
    EXPECT_EQ(obj->aPathPoints, nullptr);
    ASSERT_EQ(net.bytes.size(), 4u);
    EXPECT_EQ(u16(0), 172);
    EXPECT_EQ(u16(2), obj->sObjNr);
    net.bytes.clear();
    obj->lAttrs4 |= 1 << 24;
    q(obj, RA_CMD_IP_COPYPATH);
    q(obj, RA_CMD_CLEARNAVPOINTS);
    server->run(kRouteImmediate);
    EXPECT_TRUE(net.bytes.empty());
}

// Long kept paths: the message carries the whole path while it fits one message, else the
// route and the kept points nearest to it, always in the host's own order.
TEST_F(RouteWorld, LongPathsReachClientsWholeOrByTheirEnd)
{
    makeMap(64, 64);
    build();
    net.beHost();
    _OBJECT* obj = unitAt(200, 200);
    ASSERT_TRUE(search(obj, 200, 200, 600, 300));
    const int32_t n = server->routeCount();
    const int32_t limit = CRouteServer::kMaxNavPointsPerMessage;
    struct Case { int32_t kept; int32_t sent; };
    const Case cases[] = {{1100 - n, 1100}, {limit - n, limit}, {limit - n + 1, limit}, {3000, limit}};
    auto f32 = [&](size_t at) {
        float f;
        std::memcpy(&f, &net.bytes[at], 4);
        return f;
    };
    for (const Case& c : cases) {
        auto* kept = new int16_t[static_cast<size_t>(2 * c.kept)];
        for (int32_t i = 0; i < 2 * c.kept; ++i)
            kept[i] = static_cast<int16_t>(1000 + i % 500);
        ReleasePathArrays(obj);
        obj->aPathPoints = kept;
        obj->aPathSegLengths = new float[static_cast<size_t>(c.kept)]();
        obj->sPathPointsStored = static_cast<int16_t>(c.kept);
        obj->sPathPoints = static_cast<int16_t>(c.kept);
        net.bytes.clear();
        net.msgLengths.clear();
        q(obj, RA_CMD_IP_COPYPATH);
        server->run(kRouteImmediate);
        ASSERT_EQ(obj->sPathPoints, n + c.kept) << c.kept;
        ASSERT_EQ(net.msgLengths, std::vector<int16_t>{static_cast<int16_t>(6 + 8 * c.sent)}) << c.kept;
        ASSERT_EQ(net.bytes.size(), static_cast<size_t>(6 + 8 * c.sent + 8)) << c.kept;
        EXPECT_EQ(net.bytes[4] | (net.bytes[5] << 8), c.sent) << c.kept;
        for (int32_t i = 0; i < c.sent; ++i) {
            ASSERT_EQ(static_cast<int16_t>(f32(6 + 8 * i)), obj->aPathPoints[2 * i]) << c.kept << " point " << i;
            ASSERT_EQ(static_cast<int16_t>(f32(10 + 8 * i)), obj->aPathPoints[2 * i + 1]) << c.kept << " point " << i;
        }
        EXPECT_EQ(net.bytes[6 + 8 * c.sent] | (net.bytes[7 + 8 * c.sent] << 8), 173) << c.kept;
    }
}

TEST_F(RouteWorld, ClientsGetNoSegmentsAndSendNothing)
{
    makeMap(64, 64);
    build();
    net.beClient();
    _OBJECT* obj = unitAt(200, 200);
    ASSERT_TRUE(search(obj, 200, 200, 600, 300));
    q(obj, RA_CMD_IP_COPYPATH);
    q(obj, RA_CMD_CLEARNAVPOINTS);
    q(obj, RA_CMD_IP_COPYPATH);
    server->run(kRouteImmediate);
    EXPECT_TRUE(net.bytes.empty());
    EXPECT_EQ(obj->aPathSegFlags, nullptr);
    EXPECT_GT(obj->sPathPoints, 0);
}

TEST_F(RouteWorld, SegmentFlagsMarkShortWindows)
{
    makeMap(64, 64);
    build();
    _OBJECT* obj = unitAt(200, 200);
    // A one-point route (a search to the spot itself), then appended points, each a new point 0:
    // 100 apart, then 30 (windows of 120: flag 2), then 10 (windows of 40: flag 1).
    ASSERT_TRUE(search(obj, 560, 200, 560, 200));
    ASSERT_EQ(server->routeCount(), 1);
    float last = server->routePoints()[0].x;
    const float steps[] = {-100, -100, -100, -100, -30, -30, -30, -30, -10, -10, -10, -10};
    for (float s : steps) {
        q(obj, RA_CMD_IP_APPENDNP, static_cast<int32_t>(s), 0);
        last += s;
    }
    server->run(kRouteImmediate);
    ASSERT_EQ(server->routeCount(), 13);
    EXPECT_EQ(server->routePoints()[0].x, last);
    q(obj, RA_CMD_IP_COPYPATH);
    server->run(kRouteImmediate);
    const int16_t* f = obj->aPathSegFlags;
    ASSERT_NE(f, nullptr);
    // Segments 0-3 are 10 long: windows ending at them sum 40 (flag 1); 4-7 are 30 (flag 2).
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(f[i] & 1) << i;
    for (int i = 4; i < 8; ++i)
        EXPECT_TRUE(f[i] & 2) << i;
    EXPECT_EQ(f[11], 0);
    EXPECT_FLOAT_EQ(obj->aPathSegLengths[12], 0.0f);
    // Debug marks: red frames for flag 1, green for 2, a blue square where the length is 0.
    std::vector<std::pair<int32_t, int16_t>> marks;
    GetRouteServerHooks().addOtao = [&](int32_t word, int32_t, int32_t, int16_t kind) { marks.push_back({word, kind}); };
    server->MarkPathDebugEffects(obj);
    EXPECT_EQ(std::count(marks.begin(), marks.end(), std::make_pair(7, int16_t{OTAO_FRAME})), 4);
    EXPECT_EQ(std::count(marks.begin(), marks.end(), std::make_pair(522, int16_t{OTAO_RECT})), 1);
    EXPECT_GE(std::count(marks.begin(), marks.end(), std::make_pair(261, int16_t{OTAO_FRAME})), 3);
}

// ---- kept paths ----

TEST_F(RouteWorld, KeptPathsAreTimedNodesAlongTheRoute)
{
    makeMap(64, 64);
    build();
    _OBJECT* obj = unitAt(200, 200);
    obj->sTopSpeed = 100;
    ASSERT_TRUE(search(obj, 100, 200, 700, 200, RA_FLAG_NO_RINGS));
    const float length = std::abs(server->routePoints()[0].x - server->routePoints()[server->routeCount() - 1].x);
    struct Case { int32_t spacing; size_t nodes; };
    for (const Case c : {Case{64, static_cast<size_t>(std::ceil(length / 64))},
                         Case{4, static_cast<size_t>(std::ceil(length / 16))}}) {
        q(obj, RA_CMD_IP_KEEPPATHASOBSTACLE, c.spacing);
        server->run(kRouteImmediate);
        ASSERT_EQ(server->timedNodes().size(), c.nodes) << c.spacing;
        const RouteTimedNode& first = server->timedNodes()[0];
        EXPECT_EQ(first.timeLeft, 10000);
        EXPECT_EQ(first.owner, obj->goid);
        EXPECT_EQ(server->timedNodes()[1].timeLeft, 10000 + std::max(c.spacing, 16) * 10);
    }
    // Without a speed nothing is kept (and the old nodes go).
    obj->sTopSpeed = 0;
    q(obj, RA_CMD_IP_KEEPPATHASOBSTACLE, 32);
    server->run(kRouteImmediate);
    EXPECT_TRUE(server->timedNodes().empty());
    // A long route keeps at most 1024 nodes.
    obj->sTopSpeed = 100;
    for (int i = 0; i < 200; ++i)
        q(obj, RA_CMD_IP_APPENDNP, 0, (i % 2) ? 200 : -200);
    q(obj, RA_CMD_IP_KEEPPATHASOBSTACLE, 1);
    server->run(kRouteImmediate);
    EXPECT_EQ(server->timedNodes().size(), static_cast<size_t>(CRouteServer::kMaxNodesPerPath));
}

TEST_F(RouteWorld, NodesAgeOutAndDeadOwnersArePurged)
{
    makeMap(64, 64);
    build();
    _OBJECT* a = unitAt(200, 200);
    _OBJECT* b = unitAt(200, 600);
    a->sTopSpeed = b->sTopSpeed = 10; // a node every 100 units: 10 s apart
    ASSERT_TRUE(search(a, 100, 200, 700, 200, RA_FLAG_NO_RINGS));
    q(a, RA_CMD_IP_KEEPPATHASOBSTACLE, 100);
    q(b, RA_CMD_IP_KEEPPATHASOBSTACLE, 100);
    server->run(kRouteImmediate);
    const size_t all = server->timedNodes().size();
    ASSERT_EQ(all, 12u);
    server->run(10500); // the first node of each path (10 s) runs out; the first purge finds both alive
    EXPECT_EQ(server->timedNodes().size(), 10u);
    const int32_t goidA = a->goid, goidB = b->goid;
    Free(a);
    server->run(9499);
    EXPECT_EQ(server->timedNodes().size(), 10u);
    server->run(1); // 20 s of run time: the purge drops a's nodes, b's second runs out
    ASSERT_EQ(server->timedNodes().size(), 4u);
    for (const RouteTimedNode& n : server->timedNodes()) {
        EXPECT_EQ(n.owner, goidB);
        EXPECT_NE(n.owner, goidA);
    }
}

TEST_F(RouteWorld, PlannedPathsOfOthersCostMoreNearTheirLines)
{
    CellFlagMap& m = makeMap(64, 64);
    m.wall(30, 20, 30, 20);
    build();
    _OBJECT* a = unitAt(100, 100);
    _OBJECT* b = unitAt(100, 800);
    a->sTopSpeed = b->sTopSpeed = 100;
    // a plans a path along row 21 (next to the block at (30, 20), whose ring cells cost 1).
    ASSERT_TRUE(search(a, 10 * 16, 21 * 16, 50 * 16, 21 * 16, RA_FLAG_NO_RINGS));
    q(a, RA_CMD_IP_KEEPPATHASOBSTACLE, 16);
    // b's own kept path far away adds no line between b's and a's nodes.
    q(b, RA_CMD_IP_CLEAR);
    q(b, RA_CMD_IP_APPENDNP, 0, 0);
    server->run(kRouteImmediate);
    ASSERT_TRUE(search(b, 10 * 16, 50 * 16, 50 * 16, 50 * 16));
    q(b, RA_CMD_IP_KEEPPATHASOBSTACLE, 16);
    server->run(kRouteImmediate);
    // A search of b: the ring cells along a's line become 500, free cells stay 0.
    q(b, RA_CMD_IP_CLEAR);
    server->run(kRouteImmediate);
    ASSERT_TRUE(search(b, 10 * 16, 40 * 16, 50 * 16, 40 * 16));
    EXPECT_EQ(cost(29, 21), ROUTE_COST_PLANNED);
    EXPECT_EQ(cost(31, 22), ROUTE_COST_PLANNED);
    EXPECT_EQ(cost(10, 22), 0);
    // Between a's last node and b's first node (other owners) no line: cells in between keep 0/1.
    EXPECT_NE(cost(50, 35), ROUTE_COST_PLANNED);
    // a's own search ignores a's nodes.
    q(a, RA_CMD_IP_CLEAR);
    server->run(kRouteImmediate);
    ASSERT_TRUE(search(a, 10 * 16, 40 * 16, 50 * 16, 40 * 16));
    EXPECT_EQ(cost(29, 21), ROUTE_COST_NEAR);
}

// ---- faults built soundly ----

TEST_F(RouteWorld, FullWorkListFailsTheFillInsteadOfLooping)
{
    // An open 400 x 400 map: a wavefront of more than 30000 cells... the lists are 30000 long,
    // the front of an open map is far shorter, so shrink it through a diagonal comb instead.
    makeMap(600, 600);
    build();
    _OBJECT* obj = unitAt(100, 100);
    server->sOriginX = 300 * 16, server->sOriginY = 300 * 16, server->sDestX = 590 * 16, server->sDestY = 590 * 16;
    ASSERT_TRUE(server->computeRoute(obj, nullptr, nullptr, RA_FLAG_AIR));
    // Every free cell with cost 1 goes to the slow list; the slow list overflows.
    for (int32_t y = 2; y < 598; ++y)
        for (int32_t x = 2; x < 598; ++x)
            if (GetRouteCostMap()->cell_get(x, y) == 0)
                GetRouteCostMap()->cell_set(x, y, 1);
    CRouteServer::FillResult r = CRouteServer::FillResult::Unfinished;
    int32_t calls = 0;
    while (r == CRouteServer::FillResult::Unfinished && calls < 100000) {
        r = server->fillMap(CRouteServer::kImmediateFillBudget);
        ++calls;
    }
    EXPECT_LT(calls, 100000);
    EXPECT_NE(r, CRouteServer::FillResult::Unfinished);
}

TEST_F(RouteWorld, SegmentPastTheRouteCapacityFailsAndKeepsTheRoute)
{
    makeMap(64, 64);
    build();
    _OBJECT* obj = unitAt(100, 100);
    ASSERT_TRUE(search(obj, 100, 100, 300, 100));
    const int32_t n = server->routeCount();
    for (int32_t i = n; i < CRouteServer::kMaxRoutePoints - 1; ++i)
        q(obj, RA_CMD_IP_APPENDNP, 0, 0);
    server->run(kRouteImmediate);
    ASSERT_EQ(server->routeCount(), CRouteServer::kMaxRoutePoints - 1);
    const std::vector<RoutePoint> before = route();
    EXPECT_FALSE(search(obj, 300, 100, 800, 700));
    EXPECT_EQ(server->routeCount(), CRouteServer::kMaxRoutePoints - 1);
    EXPECT_EQ(std::memcmp(before.data(), server->routePoints(), before.size() * sizeof(RoutePoint)), 0);
}

TEST_F(RouteWorld, TraceStopsAtTheBorderFrame)
{
    makeMap(48, 48);
    build();
    _OBJECT* obj = unitAt(100, 100);
    ASSERT_TRUE(search(obj, 100, 100, 600, 100));
    // A found destination in a cell no wave reached, with the walk heading off the map: fails.
    server->fFoundX = 45 * 16, server->fFoundY = 45 * 16;
    GetRouteFillMap()->rect_fill(2, 2, 45, 45, ROUTE_FILL_OPEN);
    EXPECT_FALSE(server->findPath(0));
    GetRouteFillMap()->cell_set(44, 45, 9000);
    EXPECT_FALSE(server->findPath(0));
}

// ---- properties on generated maps ----

class RouteProperties : public RouteWorld, public ::testing::WithParamInterface<int>
{
};

// Walks the segment in one-unit steps; the deepest a step gets into blocked cells, in units
// (0 when it never enters one).
float DeepestBlockedStep(const routemaps::FlagMap& g, const RoutePoint& a, const RoutePoint& b)
{
    const float length = std::hypot(b.x - a.x, b.y - a.y);
    float deepest = 0.0f;
    for (float t = 0.0f; t <= length; t += 1.0f) {
        const float x = a.x + (b.x - a.x) * (length > 0 ? t / length : 0);
        const float y = a.y + (b.y - a.y) * (length > 0 ? t / length : 0);
        const int32_t cx = static_cast<int32_t>(x) / 16, cy = static_cast<int32_t>(y) / 16;
        if (!g.blocked(cx, cy))
            continue;
        // Distance to the nearest free cell's edge.
        float best = 1e9f;
        for (int32_t yy = cy - 3; yy <= cy + 3; ++yy)
            for (int32_t xx = cx - 3; xx <= cx + 3; ++xx)
                if (xx >= 0 && yy >= 0 && xx < g.w && yy < g.h && !g.blocked(xx, yy)) {
                    const float nx = std::clamp(x, xx * 16.0f, xx * 16.0f + 15.999f);
                    const float ny = std::clamp(y, yy * 16.0f, yy * 16.0f + 15.999f);
                    best = std::min(best, std::hypot(nx - x, ny - y));
                }
        deepest = std::max(deepest, best);
    }
    return deepest;
}

TEST_P(RouteProperties, PublishedRoutesKeepOutOfBlockedCellsAndRepeat)
{
    const int kind = GetParam();
    const bool smoothing = true;
    routemaps::FlagMap g = kind == 0 ? routemaps::Rectangles(96, 96, 3) : routemaps::Maze(97, 97, 5);
    CellFlagMap& m = makeMap(g.w, g.h);
    std::memcpy(m.grid.getData(), g.cells.data(), g.cells.size() * 4);
    build();
    const auto pairs = routemaps::ReachablePairs(g, 25, 17, 12, 1);
    ASSERT_EQ(pairs.size(), 25u);
    CRouteServer second;
    second.setRegionMaps(&small, &large);
    for (const routemaps::Pair& p : pairs) {
        const int32_t ox = p.x1 * 16 + 8, oy = p.y1 * 16 + 8, dx = p.x2 * 16 + 8, dy = p.y2 * 16 + 8;
        // Tolerance 0, no smoothing: no one-unit step of any segment enters a blocked cell.
        _OBJECT* obj = unitAt(ox, oy);
        standardJob(obj, dx, dy, false, kRouteImmediate, 0);
        server->run(kRouteImmediate);
        ASSERT_GT(obj->sPathPointsStored, 0) << p.x1 << "," << p.y1 << " -> " << p.x2 << "," << p.y2;
        std::vector<RoutePoint> pts;
        for (int i = obj->sPathPointsStored - 1; i >= 0; --i)
            pts.push_back({static_cast<float>(obj->aPathPoints[2 * i]), static_cast<float>(obj->aPathPoints[2 * i + 1])});
        for (size_t i = 0; i + 1 < pts.size(); ++i)
            EXPECT_EQ(DeepestBlockedStep(g, pts[i], pts[i + 1]), 0.0f) << "segment " << i;
        // The standard settings (tolerance 8, smoothing): no point in a blocked cell, and no
        // segment deeper than the tolerance.
        _OBJECT* again = unitAt(ox, oy);
        standardJob(again, dx, dy, smoothing);
        server->run(kRouteImmediate);
        const std::vector<RoutePoint> first = route();
        ASSERT_FALSE(first.empty());
        for (size_t i = 0; i < first.size(); ++i) {
            EXPECT_FALSE(g.blocked(static_cast<int32_t>(first[i].x) / 16, static_cast<int32_t>(first[i].y) / 16)) << i;
            if (i + 1 < first.size()) {
                EXPECT_LE(DeepestBlockedStep(g, first[i], first[i + 1]), 8.0f) << i;
            }
        }
        // The same job again, and on a second server: the same points.
        ReleasePathArrays(again);
        standardJob(again, dx, dy, smoothing);
        server->run(kRouteImmediate);
        EXPECT_EQ(route().size(), first.size());
        EXPECT_EQ(std::memcmp(route().data(), first.data(), first.size() * sizeof(RoutePoint)), 0);
        ReleasePathArrays(again);
        target = &second;
        standardJob(again, dx, dy, smoothing);
        second.run(kRouteImmediate);
        target = server.get();
        ASSERT_EQ(second.routeCount(), static_cast<int32_t>(first.size()));
        EXPECT_EQ(std::memcmp(second.routePoints(), first.data(), first.size() * sizeof(RoutePoint)), 0);
        Free(obj);
        Free(again);
    }
}

INSTANTIATE_TEST_SUITE_P(Maps, RouteProperties, ::testing::Values(0, 1));

// ---- memory ----

TEST_F(RouteWorld, MemoryStaysWithinItsStatedBoundAndReturnsAfterClear)
{
    routemaps::FlagMap g = routemaps::Rectangles(128, 128, 9);
    CellFlagMap& m = makeMap(g.w, g.h);
    std::memcpy(m.grid.getData(), g.cells.data(), g.cells.size() * 4);
    build();
    const size_t fixed = server->memoryBytes();
    const auto pairs = routemaps::ReachablePairs(g, 300, 23, 8, 1);
    const size_t perRequest = sizeof(CRouteRequest);
    size_t most = 0, peakQueue = 0;
    std::vector<_OBJECT*> units;
    for (size_t i = 0; i < pairs.size(); ++i) {
        _OBJECT* obj = unitAt(pairs[i].x1 * 16 + 8, pairs[i].y1 * 16 + 8);
        obj->sTopSpeed = 50;
        standardJob(obj, pairs[i].x2 * 16, pairs[i].y2 * 16, true, static_cast<int32_t>(i % 7) * 40);
        q(obj, RA_CMD_IP_KEEPPATHASOBSTACLE, 16, 0, static_cast<int32_t>(i % 7) * 40);
        units.push_back(obj);
        if (i % 5 == 4)
            Free(units[i - 2]); // some die with requests queued
        if (i % 3 == 0)
            server->run(40);
        peakQueue = std::max(peakQueue, server->queue().size());
        // The stated figure: 2 x 40 bytes per request and 2 x 20 bytes per node at their peaks.
        EXPECT_LE(server->memoryBytes(), server->statedBytes());
        EXPECT_GE(server->statedBytes(), server->fixedBytes() + 2 * peakQueue * perRequest);
        EXPECT_LE(server->timedNodes().size(), static_cast<size_t>(CRouteServer::kMaxTimedNodes));
        most = std::max(most, server->memoryBytes());
    }
    for (int i = 0; i < 400; ++i)
        server->run(40);
    EXPECT_GT(most, fixed);
    server->clear();
    EXPECT_EQ(server->memoryBytes(), server->fixedBytes());
}

} // namespace

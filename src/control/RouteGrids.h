// The route search's two level grids: the cost map and the fill map, both W x H route cells of
// 16 bits with a two-cell frame along the map border.
#pragma once
#include "kmgen_lib/BlockMaskGrid.h"
#include "kmgen_lib/_mrb.h"

#include <cstdint>

namespace km {

// Cost map values.
constexpr uint16_t ROUTE_COST_FREE = 0;
constexpr uint16_t ROUTE_COST_NEAR = 1;       // near an obstacle: taken from the slow list
constexpr uint16_t ROUTE_COST_PLANNED = 500;  // near a path another object is about to drive
constexpr uint16_t ROUTE_COST_BLOCKED = 0x800F;

// Fill map values.
constexpr uint16_t ROUTE_FILL_ORIGIN = 1;
constexpr uint16_t ROUTE_FILL_MAX = 16382;    // largest distance a cell can hold
constexpr uint16_t ROUTE_FILL_LIMIT = 0x3FFF; // no neighbour gave a distance
constexpr uint16_t ROUTE_FILL_OPEN = 0x4000;  // inside the corridor, not reached
constexpr uint16_t ROUTE_FILL_CLOSED = 0x4FFF; // queued, or the border frame

// A route point: a map position.
struct RoutePoint
{
    float x = 0.0f;
    float y = 0.0f;
};

// The fill map: the distance raster of the current search and the trace of its route points.
class CRouteFillMap : public _mrb
{
public:
    static constexpr int32_t kMaxTrace = 1024;

    CRouteFillMap(int32_t width, int32_t height);

    RoutePoint trace[kMaxTrace];
    int16_t sTraceCount = 0;
    int16_t sTraceNeighbours = 16; // 4, 8 or 16
};

// The level's cost and fill maps (null before the first level).
CBlockMaskGrid* GetRouteCostMap();
CRouteFillMap* GetRouteFillMap();
// Replaces both grids with new ones of the map's cells, framed: the cost map holds
// ROUTE_COST_BLOCKED and the fill map ROUTE_FILL_CLOSED in the two outer rows and columns.
void CreateRouteGrids(int32_t cellsX, int32_t cellsY);
void DestroyRouteGrids();

} // namespace km

// The route search's cost and fill maps of the level.
#include "control/RouteGrids.h"

#include <memory>

namespace km {

namespace {

// Both grids belong to this module, so the pointers the getters hand out go stale when
// CreateRouteGrids or DestroyRouteGrids runs.
std::unique_ptr<CBlockMaskGrid> s_costMap;
std::unique_ptr<CRouteFillMap> s_fillMap;

} // namespace

CRouteFillMap::CRouteFillMap(int32_t width, int32_t height) : _mrb(width, height, 2) {}

CBlockMaskGrid* GetRouteCostMap()
{
    return s_costMap.get();
}

CRouteFillMap* GetRouteFillMap()
{
    return s_fillMap.get();
}

void CreateRouteGrids(int32_t cellsX, int32_t cellsY)
{
    // The old pair goes before the size test, so a call with a zero or negative dimension leaves
    // both getters returning null.
    DestroyRouteGrids();
    if (cellsX <= 0 || cellsY <= 0)
        return;
    s_costMap = std::make_unique<CBlockMaskGrid>(cellsX, cellsY);
    s_fillMap = std::make_unique<CRouteFillMap>(cellsX, cellsY);
    s_costMap->border_fill(2, ROUTE_COST_BLOCKED);
    s_fillMap->border_fill(2, ROUTE_FILL_CLOSED);
}

void DestroyRouteGrids()
{
    s_costMap.reset();
    s_fillMap.reset();
}

} // namespace km

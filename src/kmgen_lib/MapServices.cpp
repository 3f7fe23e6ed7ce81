// What the general library reads of the loaded map; the map subsystem fills it when a level loads.
#include "kmgen_lib/MapServices.h"

namespace km {

namespace {
_mrb* g_mapCellFlagGrid = nullptr;
}

void SetMapCellFlagGrid(_mrb* grid)
{
    g_mapCellFlagGrid = grid;
}

_mrb* GetMapCellFlagGrid()
{
    return g_mapCellFlagGrid;
}

} // namespace km

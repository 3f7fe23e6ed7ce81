// What the general library reads of the loaded map; the map subsystem fills it when a level loads.
#pragma once

namespace km {

class _mrb;

// The map's cell flag grid: 4-byte cells, one per 16-unit map cell, holding the cell's flag
// bits. Null while no map is loaded. The grid stays owned by the map subsystem.
void SetMapCellFlagGrid(_mrb* grid);
_mrb* GetMapCellFlagGrid();

} // namespace km

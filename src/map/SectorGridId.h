// The ids of the level's sector grids: the level sizes and names them, the unit control keeps them
// and every object records its filing position in each.
#pragma once
#include <cstdint>

namespace km {

// Sector grid ids: the slot of each grid in an object's filing positions.
enum SectorGridId : int16_t
{
    SECTORS_PARTY = 0,     // "psectors", one grid per party
    SECTORS_SHARED = 1,    // "ssectors"
    SECTORS_TYPE = 2,      // "tsectors"
    SECTORS_OBJECTS = 3,   // "osectors", counted
    SECTORS_LASTPOS = 4,   // "osectors_lp", counted by the group's last position
    SECTORS_PROBES = 5,    // "pbsectors"
    SECTOR_GRID_COUNT = 6,
};

// Every grid's cells are squares of this many map units.
constexpr int32_t kSectorCellSize = 256;

} // namespace km

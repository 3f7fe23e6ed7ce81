// Footprints of standing objects in the collision raster: tests, writes, the search for a free
// place, and the host's recorded OR and AND of flag values.
#pragma once
#include <cstdint>

namespace km {

struct _OBJECT;
class CMapLayers;

// Collision raster cell: bits 0-13 the occupant (object number + 1), the rest flags.
constexpr uint32_t kCellOccupantMask = 0x3FFFu;
constexpr uint32_t kCellRegionMask = 0x01800000u; // bits 23-24: cells of equal bits reach each other
constexpr uint32_t kCellOutsideBits = 0x90000000u;
constexpr int32_t kFreePlaceRings = 100;

// What the last footprint test saw: the last occupant (null when none), the last cell with
// masked bits (-1 when none, also for a footprint outside the map) and the ORed masked bits.
struct FootprintTest
{
    _OBJECT* lastOccupant = nullptr;
    int32_t cellX = -1;
    int32_t cellY = -1;
    uint32_t bits = 0;
};
extern FootprintTest gFootprintTest;

// Cell x, y name the footprint's centre cell; x = -1 takes the object's footprint at its anchor
// cell. A size of 0 or less holds no cell. Nonzero when an occupant other than the ignored
// object number, or a masked bit in a cell the ignored object does not hold, was seen; a
// footprint leaving the map counts as occupied with bits 0x90000000.
uint32_t FindFootprintOccupant(int32_t width, int32_t cellX, int32_t cellY, _OBJECT* obj, uint32_t mask,
                               int32_t height, int32_t ignoredObjNr);
// Spiral search from the cell (updated in place) for the first free footprint in the start
// cell's region; 0 when found, -1 when none within 100 rings.
int32_t FindOccupantAtCell(_OBJECT* obj, int32_t& cellX, int32_t& cellY, int32_t width, int32_t height,
                           uint32_t mask);
// Clears the occupant bits of the footprint's cells and, unless clearOnly, writes the object's
// number + 1 there; nothing when the footprint leaves the map.
void WriteObjectFootprint(int32_t width, int32_t cellY, int32_t height, _OBJECT* obj, int32_t cellX, bool clearOnly);
// Clears the object's own occupant bits; an object with lCmdFlags bit 16 answers another such
// object on the footprint, else the occupant and the value's flag bits (-1: the object's lFlags)
// are cleared in every cell of the footprint. Null when nothing blocks.
_OBJECT* UpdateObjectFootprint(int32_t cellX, _OBJECT* obj, int32_t value, int32_t cellY, int32_t width,
                               int32_t height);
// Each cell of the rectangle (top-left cell x, y; x = y = -1: the object's footprint) becomes value OR / AND its flags with
// the occupant set to the object's number + 1 (0 without object); value -1 takes the object's
// lFlags. The rectangle is clipped to the map. The host records 600 / 601.
void OrCollisionMap(int32_t cellX, int32_t cellY, _OBJECT* obj, int32_t value, int32_t width, int32_t height);
void AndCollisionMap(int32_t cellX, _OBJECT* obj, int32_t cellY, int32_t value, int32_t width, int32_t height);

} // namespace km

// The opsid grid: which level object placement owns each 64 x 32 cell of the map.
#pragma once
#include <cstdint>

namespace km {

class _mrb;

constexpr int16_t kOpsIdCellWidth = 64;
constexpr int16_t kOpsIdCellHeight = 32;
constexpr int16_t kOpsIdNone = -1;

// A grid for a map of the given size in map units, every cell without an opsid. Replaces the
// grid there was.
void CreateOpsIdGrid(int32_t mapWidth, int32_t mapHeight);
void DeleteOpsIdGrid();
// Null before CreateOpsIdGrid.
_mrb* GetOpsIdGrid();

// On the host of a network game first writes message 198 (x, y, id); then sets the cell of the map
// position.
// A position outside the grid only sets the grid's error word.
void SetOpsIdAtPos(int16_t id, int32_t x, int32_t y);
// The opsid of the cell of the map position; 0 outside the grid (error word set), -1 without one.
int16_t GetOpsIdCell(int32_t x, int32_t y);
// The opsid that owns a map position: the cell of the nearest tile edge midpoint, else the same
// opsid found within ten cells on both sides of it, else that cell or the one left of it.
int32_t GetOpsIdAtPos(int32_t x, int32_t y);

// A placed item's box in map units.
struct OpsIdItemBox
{
    int16_t x = 0;
    int16_t y = 0;
    int16_t width = 0;
    int16_t height = 0;
};

// Sets id at the centre of every item's box moved by (dx, dy); with only not -1 just where the
// centre's cell holds only. Null items are skipped. Returns the number of items.
int32_t SetOpsIdsOfItems(const OpsIdItemBox* const* items, int32_t count, int16_t id, int32_t dx, int32_t dy,
                         int16_t only);

// Debug view: a small blue square on every cell of the grid's clip rectangle, a red one and the
// opsid where a cell has one.
void DrawOpsIdGrid();

} // namespace km

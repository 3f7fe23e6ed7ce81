// The opsid grid of level object placements, its network message and its debug view.
#include "kmgen_lib/OpsIdGrid.h"

#include "kmgen_lib/GfxServices.h"
#include "kmgen_lib/NetServices.h"
#include "kmgen_lib/ShellServices.h"
#include "kmgen_lib/_mrb.h"
#include "kmgen_lib/geometry.h"

#include <cstdio>
#include <memory>

namespace km {
namespace {

// Deletes the grid at exit.
struct OpsIdGridOwner
{
    // Stores one opsid per map cell in a single grid, which lives from CreateOpsIdGrid until it is
    // replaced, deleted or the program exits. Map positions are divided by the cell size to get
    // column and row. SetOpsIdAtPos writes a cell and, on a host, also queues the change;
    // SetOpsIdsOfItems goes through it for each item. GetOpsIdCell reads one cell, while
    // GetOpsIdAtPos may search along the row. CellAt and Inside need an existing grid, so their
    // callers test for it first.
    std::unique_ptr<_mrb> grid;
};

OpsIdGridOwner g_owner;

int16_t CellAt(int32_t column, int32_t row)
{
    // The cast turns a stored 0xFFFF back into -1, which is kOpsIdNone.
    return static_cast<int16_t>(g_owner.grid->cell_get(column, row));
}

bool Inside(int32_t column, int32_t row)
{
    const _mrb& g = *g_owner.grid;
    return column >= 0 && row >= 0 && column < g.getWidth() && row < g.getHeight();
}

} // namespace

void CreateOpsIdGrid(int32_t mapWidth, int32_t mapHeight)
{
    // A map 640 wide gets 640 / 64 + 1 = 11 columns, so position 640 on the far edge still has a
    // cell.
    const int32_t width = mapWidth / kOpsIdCellWidth + 1;
    const int32_t height = mapHeight / kOpsIdCellHeight + 1;
    g_owner.grid = std::make_unique<_mrb>(width > 0 ? width : 1, height > 0 ? height : 1, 2);
    g_owner.grid->rect_fill(-1, 0, 0, 0, 0xFFFF);
}

void DeleteOpsIdGrid()
{
    g_owner.grid.reset();
}

_mrb* GetOpsIdGrid()
{
    return g_owner.grid.get();
}

void SetOpsIdAtPos(int16_t id, int32_t x, int32_t y)
{
    // The host tells the clients; a client setting a cell (its own copy of the host's change) tells
    // nobody, as the host would run no such message.
    if (NetworkGameFlag() && GetNetServices()->isHost()) {
        // NetworkGameFlag has already ruled out null services. The message is written even when
        // this machine has no grid.
        GetNetServices()->writeSetBuildGrid(x, y, id);
    }
    if (g_owner.grid)
        g_owner.grid->cell_set(x / kOpsIdCellWidth, y / kOpsIdCellHeight, static_cast<uint16_t>(id));
}

int16_t GetOpsIdCell(int32_t x, int32_t y)
{
    if (!g_owner.grid)
        return kOpsIdNone;
    return CellAt(x / kOpsIdCellWidth, y / kOpsIdCellHeight);
}

int32_t GetOpsIdAtPos(int32_t x, int32_t y)
{
    if (!g_owner.grid)
        return kOpsIdNone;
    const _ipoint mid = PickTileEdgeMidpoint(2 * kOpsIdCellWidth, x, y, 2 * kOpsIdCellHeight);
    const int32_t c = mid.x / kOpsIdCellWidth;
    const int32_t r = mid.y / kOpsIdCellHeight;
    const int16_t own = CellAt(c, r);
    if (own != kOpsIdNone)
        return own;

    // Cells beyond the grid are no placement, so the search never takes them for one.
    int16_t left = kOpsIdNone;
    int16_t right = kOpsIdNone;
    // Each side keeps the first opsid it meets. From column 10, with opsid 7 in columns 8 and 13,
    // left is found at i = 2 and right at i = 3, which returns 7. If the two sides differ, later
    // cells cannot change that and the search fails.
    for (int32_t i = 0; i < 10; ++i) {
        if (left == kOpsIdNone && Inside(c - i, r))
            left = CellAt(c - i, r);
        if (right == kOpsIdNone && Inside(c + i, r))
            right = CellAt(c + i, r);
        if (left != kOpsIdNone && right != kOpsIdNone && left == right)
            return left;
    }
    return CellAt(c - 1, r); // the own cell is known to be empty here
}

int32_t SetOpsIdsOfItems(const OpsIdItemBox* const* items, int32_t count, int16_t id, int32_t dx, int32_t dy,
                         int16_t only)
{
    if (!items)
        return 0;
    for (int32_t i = 0; i < count; ++i) {
        const OpsIdItemBox* item = items[i];
        if (!item)
            continue;
        // Odd sizes round up: x 10 and width 3 give 10 + (3 + 1) / 2 = 12 before dx is added.
        const int32_t cx = item->x + (item->width + 1) / 2 + dx;
        const int32_t cy = item->y + (item->height + 1) / 2 + dy;
        // The cell is read just before it is written, so an earlier item in the same call can
        // change what a later one finds.
        if (only != -1 && GetOpsIdCell(cx, cy) != only)
            continue;
        SetOpsIdAtPos(id, cx, cy);
    }
    return count;
}

void DrawOpsIdGrid()
{
    GfxServices* gfx = GetGfxServices();
    _mrb* grid = g_owner.grid.get();
    if (!gfx || !grid)
        return;
    const _rect clip = grid->getClipRect();
    // Both ends of the clip rectangle are included.
    for (int32_t j = clip.y1; j <= clip.y2; ++j) {
        for (int32_t i = clip.x1; i <= clip.x2; ++i) {
            // Subtracting the camera position turns the cell's upper left corner into screen
            // coordinates.
            const int32_t sx = i * kOpsIdCellWidth - CameraPositionX;
            const int32_t sy = j * kOpsIdCellHeight - CameraPositionY;
            gfx->setDrawMode(111);
            gfx->setColor(0xFF0000FF);
            gfx->drawRect(sx - 3, sy - 3, sx + 3, sy + 3);
            const int16_t id = CellAt(i, j);
            if (id == kOpsIdNone)
                continue;
            gfx->setColor(0xFFFF0000);
            gfx->drawRect(sx - 5, sy - 5, sx + 5, sy + 5);
            char text[16];
            std::snprintf(text, sizeof text, "%d", id);
            gfx->setDrawMode(4);
            gfx->setStandardFont();
            gfx->setColor(0xFFFFFFFF);
            gfx->drawText(text, sx + 5, sy + 5);
        }
    }
}

} // namespace km

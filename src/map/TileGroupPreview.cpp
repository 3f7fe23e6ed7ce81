// Shaded drawing of a tile group with its sub-groups through the map draw target.
#include "map/TileGroupPreview.h"

#include "gfx/GfxEngine.h"
#include "map/GfxMapDrawTarget.h"
#include "map/TileDrawing.h"
#include "map/TileGroups.h"

namespace km {

namespace {

// Group trees are linked without cycles; the walk is bounded all the same.
constexpr int kMaxDepth = 1024;
constexpr int32_t kPreviewFlags = TDF_NOSELECTION | TDF_NOSELECTFRAME;

// Two counters that make the glow pulse: each advances once per glow drawn.
int16_t g_outerPulse = 0;
int16_t g_innerPulse = 0;

void drawTree(const CTileGroup& group, const CTiles* tiles, int32_t x, int32_t y, int depth)
{
    if (depth > kMaxDepth)
        return;
    group.draw(tiles, x, y, kPreviewFlags);
    for (const CTileGroup* sub : group.subGroups)
        if (sub)
            drawTree(*sub, tiles, x, y, depth + 1);
}

void drawRing(const CTileGroup& group, const CTiles* tiles, int32_t x, int32_t y, int32_t d)
{
    drawTree(group, tiles, x - d, y, 0);
    drawTree(group, tiles, x + d, y, 0);
    drawTree(group, tiles, x, y - d, 0);
    drawTree(group, tiles, x, y + d, 0);
}

void drawShaded(MapDrawTarget& target, const CTileGroup& group, const CTiles* tiles, int32_t x, int32_t y,
                int16_t mode)
{
    if (mode == TGP_GLOW) {
        g_outerPulse = static_cast<int16_t>((g_outerPulse + 1) & 0x7FFF);
        g_innerPulse = static_cast<int16_t>((g_innerPulse + 1) & 0x7FFF);
        target.setMinTileShadeOverride(static_cast<int16_t>((g_outerPulse + 8) % 32 + 32));
        drawRing(group, tiles, x, y, 3);
        drawRing(group, tiles, x, y, 2);
        target.setMinTileShadeOverride(static_cast<int16_t>(g_innerPulse % 32 + 64));
        drawRing(group, tiles, x, y, 1);
        drawTree(group, tiles, x, y, 0);
    } else {
        target.setMinTileShadeOverride(mode == TGP_BRIGHT ? 32 : 80);
        drawTree(group, tiles, x, y, 0);
    }
    target.setMinTileShadeOverride(-1);
}

} // namespace

// Min-tile by min-tile: a preview shows only the min-tiles that hold pixels. The editor's tile
// drawing lays a dark rectangle over the tile's whole box first, which beside a building's picture
// showed as dark blocks wherever the picture is clear.
void CTileGroup::draw(const CTiles* tiles, int32_t x, int32_t y, int32_t flags) const
{
    for (_TILE* tile : members) {
        if (!tile || (tile->ulFlags & TF_HIDDEN))
            continue;
        _TILE* shown = tile;
        if (tile->sType != TILE_IMAGE && tile->sType != TILE_REFERENCE)
            shown = tiles ? tiles->resolve(tile) : nullptr;
        if (!shown || (shown->sType != TILE_IMAGE && shown->sType != TILE_REFERENCE))
            continue;
        const int32_t left = (tile->sX & ~0x1F) + x, top = (tile->sY & ~0x1F) + y;
        const int32_t columns = shown->columns();
        gMinTileShade = (tile->ulFlags & TF_SHADE88) ? int16_t(88) : static_cast<int16_t>(tile->shadeCode());
        for (int32_t i = 0; i < columns * shown->rows(); ++i)
            DrawMinTile(tiles, shown, i, left + kMinTileSize * (i % columns), top + kMinTileSize * (i / columns),
                        flags | TDF_NESTED);
        gMinTileShade = 0;
    }
}

void DrawTileGroupPreview(const CTileGroup* group, const CTiles* tiles, int32_t x, int32_t y, int16_t mode)
{
    if (!group)
        return;
    TileGroupBox box;
    group->getBoundingBox(box, true, true);
    if (box.x1 > box.x2)
        return; // no tile anywhere in the tree
    const int32_t ox = x - box.x1, oy = y - box.y1;
    if (MapDrawTarget* target = GetMapDrawTarget()) {
        drawShaded(*target, *group, tiles, ox, oy, mode);
        return;
    }
    CGfxEngine* engine = CGfxEngine::primary();
    if (!engine)
        return;
    CGfxMapDrawTarget onEngine(*engine);
    SetMapDrawTarget(&onEngine);
    drawShaded(onEngine, *group, tiles, ox, oy, mode);
    SetMapDrawTarget(nullptr);
}

} // namespace km

// Drawing of tiles, min-tiles, bones and bone points through the installed draw target.
#include "map/TileDrawing.h"

#include "map/TileActionData.h"

namespace km {

// Paints tiles, bones, vertex references and the tiles of an action through one installed target,
// and draws nothing while none is set. Tile calls meet in drawTileAt, which walks the cells and
// hands them to DrawMinTile; reference cells and resolved tiles recurse down to image tiles. The
// outermost call puts the shade in this global and sets it back to 0 at its end, so drawing must
// not run on two threads at once. Coordinates stay unscaled until they are passed to the target.
int16_t gMinTileShade = 0;

namespace {

MapDrawTarget* g_target = nullptr;

constexpr int32_t kModeAutoAdd = 111;
constexpr int32_t kModeAddSource = 1;
constexpr int16_t kShade88 = 88;
constexpr float kPickDistance = 10.0f;

// Truncates toward zero: at scale 0.5, 5 becomes 2 and -5 becomes -2.
int32_t scaled(int32_t v, float scale)
{
    return static_cast<int32_t>(static_cast<float>(v) * scale);
}

void frame(MapDrawTarget& d, const _TILE* tile, int32_t x, int32_t y, float scale)
{
    // Scales the far edge as a sum, not the width by itself, so neighbours share an edge. At scale
    // 0.5 a tile at 3 with width 3 ends at 3, where the tile at 6 begins; scaling the width
    // separately would give 2.
    d.drawFrame(scaled(x, scale), scaled(y, scale), scaled(x + tile->sWidth, scale),
                scaled(y + tile->sHeight, scale));
}

void selectionFrame(MapDrawTarget& d, const _TILE* tile, int32_t index, int32_t x, int32_t y, int32_t flags,
                    float scale)
{
    // The attribute list may be shorter than the tile's cell count, so the index is checked before
    // it is read.
    if ((flags & TDF_NOSELECTFRAME) || index < 0 ||
        static_cast<size_t>(index) >= tile->minTileAttribs.size() ||
        !(tile->minTileAttribs[static_cast<size_t>(index)] & MTF_SELECTED))
        return;
    d.setColor(0xFF400000);
    d.drawFrame(scaled(x, scale), scaled(y, scale), scaled(x + kMinTileSize, scale),
                scaled(y + kMinTileSize, scale));
}

} // namespace

// Stores the pointer without taking ownership; the object must live until another target or null
// is installed.
void SetMapDrawTarget(MapDrawTarget* target)
{
    g_target = target;
}

MapDrawTarget* GetMapDrawTarget()
{
    return g_target;
}

void DrawMinTile(const CTiles* tiles, _TILE* tile, int32_t index, int32_t x, int32_t y, int32_t flags)
{
    MapDrawTarget* d = g_target;
    if (!d || !tile || index < 0)
        return;
    const float scale = d->viewScale();
    if (tile->sType == TILE_IMAGE) {
        if (static_cast<size_t>(index) >= tile->minTileIndex.size())
            return;
        const uint16_t slot = tile->minTileIndex[static_cast<size_t>(index)];
        _MINTILE* record =
            slot == kNoMinTile || !tiles || !tiles->minTiles ? nullptr : tiles->minTiles->at(slot);
        // A record without pixels is drawn only when its flag says that this is intended.
        if (record && (record->pPixels || (record->uFlags & MTF_NOPIXELS))) {
            d->drawMinTileShaded(record, scaled(x, scale), scaled(y, scale), gMinTileShade, scale);
            if (flags & TDF_ATTRIBS)
                d->drawValueGrid(record->ulCellAttribs, 2, 2, scaled(x, scale), scaled(y, scale), scale);
        }
        if (flags & TDF_MARKS) {
            if (GetBelowGroundLevel(tiles, tile) < 0) {
                const int32_t height = GetMinTileHeight(tiles, tile, index);
                // Moves the marker 4 pixels from the cell centre per height step, so height 3
                // gives 12 pixels.
                const int32_t mx = x + kMinTileSize / 2, my = y + kMinTileSize / 2 + 4 * height;
                d->setColor(0xFF202080);
                d->setDrawMode(kModeAutoAdd);
                d->drawRect(scaled(mx - 1, scale), scaled(my - 1, scale), scaled(mx + 1, scale),
                            scaled(my + 1, scale));
            }
            selectionFrame(*d, tile, index, x, y, flags, scale);
        }
        return;
    }
    if (tile->sType == TILE_REFERENCE) {
        if (static_cast<size_t>(index) >= tile->refs.size())
            return;
        auto [image, i] = ResolveMinTile(tile, index, tiles);
        // The image's own selection is suppressed, as it belongs to another tile. The frame below
        // uses the reference's attributes and comes last so that the image does not cover it.
        if (image)
            DrawMinTile(tiles, image, i, x, y, flags | TDF_NOSELECTFRAME);
        if (flags & TDF_MARKS)
            selectionFrame(*d, tile, index, x, y, flags, scale);
    }
}

namespace {

// DrawTile at exactly this position (no (-1, -1) rule: a view offset may land there).
void drawTileAt(const CTiles* tiles, _TILE* tile, int32_t x, int32_t y, int32_t flags)
{
    MapDrawTarget* d = g_target;
    if (!d || !tile)
        return;
    bool setShade = false;
    // Only the outermost call tests the hidden flag and picks the shade. A hidden tile reached
    // through another is therefore still drawn, in the outer tile's shade.
    if (!(flags & TDF_NESTED)) {
        if (tile->ulFlags & TF_HIDDEN)
            return;
        gMinTileShade = (tile->ulFlags & TF_SHADE88) ? kShade88 : static_cast<int16_t>(tile->shadeCode());
        flags |= TDF_NESTED;
        setShade = true;
    }
    // Overrides the shade chosen above, in nested calls too, since the flag is passed down.
    if (flags & TDF_SHADE88) {
        gMinTileShade = kShade88;
        setShade = true;
    }
    const float scale = d->viewScale();
    if (!(flags & TDF_NOMINTILES)) {
        if (tile->sType == TILE_IMAGE) {
            d->setColor(0xFF200000);
            d->drawRect(scaled(x, scale), scaled(y, scale), scaled(x + tile->sWidth, scale),
                        scaled(y + tile->sHeight, scale));
        }
        if (tile->sType == TILE_IMAGE || tile->sType == TILE_REFERENCE) {
            const int32_t columns = tile->columns();
            // Cells run row by row: with 5 columns, index 7 is column 2 of row 1.
            for (int32_t i = 0; i < columns * tile->rows(); ++i)
                DrawMinTile(tiles, tile, i, x + kMinTileSize * (i % columns),
                            y + kMinTileSize * (i / columns), flags);
        } else if (tiles) {
            _TILE* shown = tiles->resolve(tile);
            // A tile that resolves to itself would recurse without end. Frame and selection are
            // switched off for the shown tile because the outer tile draws its own below.
            if (shown && shown != tile)
                drawTileAt(tiles, shown, x, y, (flags & ~TDF_FRAME) | TDF_NOSELECTION);
        }
    }
    if (flags & TDF_FRAME) {
        d->setLineWidth(1);
        d->setDrawMode(kModeAutoAdd);
        d->setColor((tile->ulFlags & TF_BELOWGROUND) ? 0xFF808000 : 0xFF101010);
        frame(*d, tile, x, y, scale);
    }
    if (tile->ulFlags & TF_MARK3) {
        d->setLineWidth(5);
        d->setColor(0xFFFF0000);
        frame(*d, tile, x, y, scale);
    }
    if (tile->ulFlags & TF_MARK1) {
        d->setLineWidth(5);
        d->setColor(0xFFFF00FF);
        frame(*d, tile, x, y, scale);
    }
    if ((tile->ulFlags & TF_SELECTED) && !(flags & TDF_NOSELECTION)) {
        d->setColor(0xFF008000);
        d->setLineWidth(1);
        frame(*d, tile, x, y, scale);
    }
    // Sets only the draw mode, so this second frame takes the colour and line width left by the
    // last block that ran, for instance 0xFF008000 at width 1 after the selection frame.
    if (flags & TDF_FRAME) {
        d->setDrawMode(kModeAutoAdd);
        frame(*d, tile, x, y, scale);
    }
    if (setShade)
        gMinTileShade = 0;
}

} // namespace

void DrawTile(const CTiles* tiles, _TILE* tile, int32_t x, int32_t y, int32_t flags)
{
    if (!tile)
        return;
    // The pair (-1, -1) asks for the tile's own position, rounded down to a multiple of 32: 70
    // becomes 64 and -5 becomes -32.
    if (x == -1 && y == -1) {
        x = tile->sX & ~0x1F;
        y = tile->sY & ~0x1F;
    }
    drawTileAt(tiles, tile, x, y, flags);
}

void DrawTileAt(const CTiles* tiles, _TILE* tile, int32_t x, int32_t y, int32_t flags)
{
    drawTileAt(tiles, tile, x, y, flags);
}

void DrawTiles(const CTiles* tiles, int32_t viewX, int32_t viewY, int32_t flags)
{
    MapDrawTarget* d = g_target;
    if (!d || !tiles)
        return;
    const float scale = d->viewScale();
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    const bool clipped = d->visibleArea(left, top, right, bottom);
    for (const auto& entry : tiles->tiles) {
        _TILE* tile = entry.get();
        if (!tile)
            continue;
        int32_t x = tile->sX, y = tile->sY, f = flags;
        // With flags 0 tiles keep their exact position. Otherwise they are aligned to 32 pixels,
        // and the tile's own flag decides about the marks, whatever the caller passed for them.
        if (flags) {
            x &= ~0x1F;
            y &= ~0x1F;
            f = (tile->ulFlags & TF_SHOWHEIGHTS) ? (flags | TDF_MARKS) : (flags & ~TDF_MARKS);
        }
        // Subtracted after the alignment, so the view can scroll by single pixels.
        x -= viewX;
        y -= viewY;
        // Compared in scaled coordinates; a tile that just touches the border is still drawn.
        if (clipped && (scaled(x + tile->sWidth, scale) < left || scaled(x, scale) > right ||
                        scaled(y + tile->sHeight, scale) < top || scaled(y, scale) > bottom))
            continue;
        drawTileAt(tiles, tile, x, y, f);
    }
}

void DrawBones(CTileBones& bones, int32_t mouseX, int32_t mouseY)
{
    MapDrawTarget* d = g_target;
    if (!d)
        return;
    const float scale = d->viewScale();
    for (size_t i = 0; i < bones.bones.size(); ++i) {
        const TileBone* bone = bones.bones[i].get();
        if (!bone)
            continue;
        int32_t ax, ay, bx, by;
        if (!bones.pointPosition(bone->lTileA, bone->sPointA, ax, ay) ||
            !bones.pointPosition(bone->lTileB, bone->sPointB, bx, by)) {
            // A bone is freed only when one of its tiles is gone; if just a point is unset, it is
            // skipped and kept. Without a tile list every bone counts as lost, so set the pointer
            // before drawing.
            if (!bones.tiles || !bones.tiles->findByNumber(bone->lTileA) ||
                !bones.tiles->findByNumber(bone->lTileB))
                bones.freeBone(static_cast<int32_t>(i));
            continue;
        }
        d->setDrawMode(kModeAutoAdd);
        d->setLineWidth(static_cast<int32_t>(3.0f * scale));
        // The mouse position has to be in unscaled map pixels, like the bone ends.
        d->setColor(IsNearBoneLine(mouseX, mouseY, ax, ay, bx, by, kPickDistance) ? 0xFFC400C4 : 0xFF400040);
        d->drawLine(scaled(ax, scale), scaled(ay, scale), scaled(bx, scale), scaled(by, scale));
    }
}

void DrawBonePoint(const CTileBones& bones, const _TILE* tile, int32_t point)
{
    MapDrawTarget* d = g_target;
    if (!d || !tile || point < 0 || point >= kBonePoints || tile->boneColumn(point) == -1)
        return;
    const float scale = d->viewScale();
    // Without linked references the vertex is -1, which VertexColour turns into its colour for
    // points without a vertex.
    const int32_t vertex =
        bones.references ? bones.references->vertexOfPoint(tile->lNumber, static_cast<int16_t>(point)) : -1;
    d->setDrawMode(kModeAddSource);
    d->setLineWidth(static_cast<int32_t>(5.0f * scale));
    d->setColor(VertexColour(vertex));
    d->drawCircle(scaled(tile->sX + tile->boneColumn(point) * kMinTileSize, scale),
                  scaled(tile->sY + tile->boneRow(point) * kMinTileSize, scale),
                  static_cast<int32_t>(15.0f * scale));
}

void DrawBonePoints(const CTileBones& bones, const _TILE* tile)
{
    for (int32_t point = 0; point < kBonePoints; ++point)
        DrawBonePoint(bones, tile, point);
}

void DrawVertexReference(const CTileBoneVertexReferences& references,
                         const TileBoneVertexReference& reference)
{
    MapDrawTarget* d = g_target;
    if (!d)
        return;
    // Borrowed only for pointPosition; the references carry the tile list it needs.
    CTileBones positions;
    positions.tiles = references.tiles;
    int32_t ax, ay, bx, by;
    if (!positions.pointPosition(reference.lTileA, reference.sPointA, ax, ay) ||
        !positions.pointPosition(reference.lTileB, reference.sPointB, bx, by))
        return;
    const float scale = d->viewScale();
    d->setLineWidth(3);
    d->setColor(VertexColour(reference.lVertexId));
    d->drawLine(scaled(ax, scale), scaled(ay, scale), scaled(bx, scale), scaled(by, scale));
}

void DrawActionTiles(const CTileActionData& data, int32_t actionId, int32_t viewX, int32_t viewY)
{
    if (!g_target)
        return;
    // Placements before the first begin record belong to id -1 and slot 0, so they are drawn only
    // when -1 is asked for.
    int32_t id = -1;
    int32_t slot = 0;
    for (const TileAction& action : data.actions) {
        if (action.sType == TILEACTION_BEGIN) {
            id = action.lValue;
            // A begin record keeps its slot in sX. A slot out of range becomes -1, which skips the
            // placements up to the next begin and keeps gTiles from being indexed outside its
            // range.
            slot = action.sX >= 0 && action.sX < kTileSetSlots ? action.sX : -1;
            continue;
        }
        if (action.sType != TILEACTION_PLACE || slot < 0 || id != actionId)
            continue;
        _TILE* tile = gTiles[slot].findByNumber(action.lValue);
        if (!tile)
            continue;
        // In a placement sX and sY count cells, hence the multiplication.
        const int32_t x = action.sX * kMinTileSize - viewX, y = action.sY * kMinTileSize - viewY;
        drawTileAt(&gTiles[slot], tile, x, y, TDF_FRAME | TDF_NOMINTILES);
        static constexpr int32_t kOffsets[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
        // Draws the min-tiles four times, one pixel off to each side, over the frame drawn first.
        // The offsets are scaled as well, so at 0.5 the positions 10 and 11 both land on 5.
        for (const auto& o : kOffsets)
            drawTileAt(&gTiles[slot], tile, x + o[0], y + o[1], TDF_SHADE88);
    }
}

} // namespace km

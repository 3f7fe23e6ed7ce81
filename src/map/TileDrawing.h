// Drawing of tiles, min-tiles, bones and bone points in the tile set and level views.
#pragma once
#include <cstdint>

#include "map/MinTiles.h"
#include "map/TileBones.h"
#include "map/Tiles.h"

namespace km {

// The drawing operations these views use; the graphics engine installs its implementation.
// Coordinates are screen pixels.
class MapDrawTarget
{
public:
    virtual ~MapDrawTarget() = default;
    virtual float viewScale() = 0;
    virtual void drawMinTileShaded(_MINTILE* tile, int32_t x, int32_t y, int16_t shade, float scale) = 0;
    // The 2 x 2 cell attributes of a min-tile as a debug value grid.
    virtual void drawValueGrid(const uint32_t* cells, int32_t columns, int32_t rows, int32_t x, int32_t y,
                               float scale) = 0;
    virtual void setColor(uint32_t argb) = 0;
    virtual void setDrawMode(int32_t mode) = 0;
    virtual void setLineWidth(int32_t width) = 0;
    virtual void drawRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2) = 0;
    virtual void drawFrame(int32_t x1, int32_t y1, int32_t x2, int32_t y2) = 0;
    virtual void drawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) = 0;
    virtual void drawCircle(int32_t x, int32_t y, int32_t radius) = 0;
    // The shade every following min-tile is drawn with instead of its own; -1 ends the override.
    virtual void setMinTileShadeOverride(int16_t code) = 0;
    // The visible screen area, corners inclusive; false when the target does not clip, and every
    // tile of a list is drawn.
    virtual bool visibleArea(int32_t& /*left*/, int32_t& /*top*/, int32_t& /*right*/, int32_t& /*bottom*/)
    {
        return false;
    }
};

// Null (the default) while no engine draws; nothing is drawn then.
void SetMapDrawTarget(MapDrawTarget* target);
MapDrawTarget* GetMapDrawTarget();

// Draw flags of tiles and min-tiles.
enum : int32_t {
    TDF_FRAME = 0x001,
    TDF_NOSELECTION = 0x002,
    TDF_MARKS = 0x004,
    TDF_ATTRIBS = 0x008,
    TDF_NOMINTILES = 0x010,
    TDF_NOSELECTFRAME = 0x020,
    TDF_NESTED = 0x080,
    TDF_SHADE88 = 0x100,
};

// The shade code the min-tiles are drawn with.
extern int16_t gMinTileShade;

void DrawMinTile(const CTiles* tiles, _TILE* tile, int32_t index, int32_t x, int32_t y, int32_t flags);
// Position (-1, -1) is the tile's own snapped position.
void DrawTile(const CTiles* tiles, _TILE* tile, int32_t x, int32_t y, int32_t flags);
// DrawTile at exactly (x, y), with no (-1, -1) rule: an offset position may land there.
void DrawTileAt(const CTiles* tiles, _TILE* tile, int32_t x, int32_t y, int32_t flags);
// Every tile of the list whose rectangle, at its position minus the view and scaled, meets the
// target's visible area. With flags 0 a tile is drawn at its own position; otherwise at its
// position snapped to 32 pixels, with the editor marks (TDF_MARKS) exactly when it shows heights.
void DrawTiles(const CTiles* tiles, int32_t viewX, int32_t viewY, int32_t flags);

// Bones whose tiles are missing are freed instead of drawn; the one under the mouse is highlighted.
void DrawBones(CTileBones& bones, int32_t mouseX, int32_t mouseY);
void DrawBonePoint(const CTileBones& bones, const _TILE* tile, int32_t point);
// All 16 points of a tile; points without a column are left out.
void DrawBonePoints(const CTileBones& bones, const _TILE* tile);
void DrawVertexReference(const CTileBoneVertexReferences& references,
                         const TileBoneVertexReference& reference);

class CTileActionData;
// Every tile placed by one action, highlighted: once with draw flags 0x11 and four times one pixel
// left, right, up and down with the forced shade; positions are the placement cells minus the view.
void DrawActionTiles(const CTileActionData& data, int32_t actionId, int32_t viewX, int32_t viewY);

} // namespace km

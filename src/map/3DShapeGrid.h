// 3D shapes: textured meshes laid over the map (water, glows, roads) that scroll and wave.
#pragma once
#include "gfx/GfxMapShape.h"
#include "map/MapShape.h"
#include "map/MinTiles.h"

#include <cstdint>
#include <memory>
#include <vector>

class CGfxEngine;

namespace km {

class _enumTable;

// Texture mapping modes and mesh modifiers of a shape.
enum : int16_t {
    SM_TOCV = 0,
    SM_SCREEN = 1,
    SM_REFLECTION = 2,
    SM_TOCV_FIXWIDTH = 3,
};
enum : int16_t {
    SMMF_NONE = 0,
    SMMF_ROTATE = 1,
    SMMF_SINUS_X = 2,
    SMMF_SINUS_Y = 3,
};

// The mapping-mode and modifier names, built on first use.
const _enumTable& ShapeMappingNames();
const _enumTable& ShapeModifierNames();

// One control vertex: its position relative to the shape (pixels, y down), texture coordinates and
// colour.
struct C3DShapeCV
{
    static constexpr uint16_t kSelected = 0x1;

    uint16_t usState = 0;
    float x = 0, y = 0, z = 0;
    float u = 0, v = 0;
    uint32_t ulColor = 0xFFFFFFFF;

    bool isSelected() const { return (usState & kSelected) != 0; }
};

// A shape's defaults are those of a new shape; a stored record overwrites the fields of its version.
class C3DShape : public GfxMapsShape
{
public:
    // Dirty flags.
    static constexpr uint8_t kDirtyPushUV = 0x1;
    static constexpr uint8_t kDirtyComputeUV = 0x2;
    static constexpr uint8_t kDirtyCells = 0x4;
    static constexpr uint8_t kDirtyBox = 0x8;
    // Debug flag bits of the drawing.
    static constexpr uint32_t kDebugSolid = 0x4000;
    static constexpr uint32_t kDebugUntextured = 0x100;
    static constexpr uint32_t kDebugHideUntextured = 0x80;

    C3DShape() = default;
    ~C3DShape() override = default;
    C3DShape(const C3DShape&) = delete;
    C3DShape& operator=(const C3DShape&) = delete;

    // ---- slots ----
    virtual std::unique_ptr<C3DShape> clone() const = 0;
    virtual void build() = 0;
    virtual void drawOverlay(CGfxEngine& engine, bool highlight);
    // Modes 1 and 2 (fixed to the map, reflection); the grid adds 0 and 3.
    virtual void computeTexCoords();
    virtual void pushTexCoords();
    virtual void draw(CGfxEngine& engine);
    virtual void drawWithOptions(CGfxEngine& engine, bool highlight, bool overlayArgument, int32_t debug);
    virtual void drawCVHandle(CGfxEngine& engine, int32_t index);
    // Advances the scrollers and the running time; a visible shape with a modifier waves.
    virtual void process(int32_t elapsedMs, bool visible);

    // ---- queries and preparation ----
    bool containsPoint(int32_t x, int32_t y) const;
    // The map box of the mesh (recomputed with dirty flag 8); false for an empty mesh.
    bool getBoundingBox(int32_t box[4]);
    void getCentre(int32_t out[2]);
    // The drawing's preparation without the drawing: covered cells and texture coordinates.
    void prepare();
    void updateCoveredCells();
    // The draw mode the engine gets: untextured modes 1, 2, 4, 5 become 51 and 52, 0-9 become 20-29.
    int16_t mappedDrawMode() const;
    // The whole-degree tables' wave of the mesh into the animated copy.
    void applyModifier();

    View mapsView() override;

    // ---- editing ----
    void toggleSelectAll();
    void selectInRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool select);
    void selectInRadius(int32_t x, int32_t y, int32_t radius, bool select);
    void selectByColor(uint32_t color, bool select);
    void deselectAll();
    void setSelectedColor(uint32_t color);
    // The colour of the first selected vertex as a signed value; -1 when none is selected.
    int64_t firstSelectedColor() const;
    // The vertex within 5 pixels of the map point, -1 when none.
    int32_t vertexAt(int32_t x, int32_t y) const;
    void moveVertices(float dx, float dy, bool selectedOnly);
    void pullVertices(int32_t x, int32_t y, float radius, float dx, float dy);
    void rotateSelected(int32_t degrees, int32_t x, int32_t y);
    void scaleSelected(float factor, int32_t x, int32_t y);

    std::vector<C3DShapeCV> cvs;
    CMapShape mesh;
    std::unique_ptr<CMapShape> pAnimMesh;
    CTileCellSet coveredCells;
    int32_t lBox[4] = {10000000, 10000000, -10000000, -10000000}; // left, top, right, bottom
    int16_t sOrder = 2048;
    float fTexWidth = 256.0f;
    float fTexHeight = 256.0f;
    float fTexOffsetU = 0.0f;
    float fTexOffsetV = 0.0f;
    float fScroll1U = 10.0f;
    float fScroll1V = 10.0f;
    float fScroll1Period = 1000.0f;
    float fScroll1Kind = 0.0f;
    float fScroll2U = 0.0f;
    float fScroll2V = 0.0f;
    float fScroll2Period = 1000.0f;
    float fScroll2Kind = -100.0f;
    int32_t lRunTime = 0;
    int16_t sDrawMode = 0;
    int16_t sTexture = 1; // 1-based in the "maps" texture set, 0 = none
    int16_t sMapping = SM_TOCV;
    uint8_t ucDirty = 0;
    float fWaveX = 1.0f;
    float fWaveY = -1.0f;
    float fWaveTime = 0.1f;
    float fWaveAmpX = 4.0f;
    float fWaveAmpY = 4.0f;
    int16_t sModifier = SMMF_NONE;
    int16_t sX = 0;
    int16_t sY = 0;

protected:
    void copyFieldsTo(C3DShape& other) const;
    // Sets flag 8, and 2 and 4 as well in the mapping modes that follow the vertices.
    void markMoved();
    void rasteriseTriangle(const int16_t triangle[3]);
    // Map point of a mesh vertex.
    void mapPoint(const MapShapeVertex& v, float out[2]) const;
    bool pointInMesh(const CMapShape& m, float x, float y) const;
};

// The only kind of shape that is made: a grid of (columns + 1) x (rows + 1) control vertices.
class C3DShapeGrid : public C3DShape
{
public:
    // Grid edges.
    static constexpr int32_t kEdgeTop = 1;
    static constexpr int32_t kEdgeBottom = 2;
    static constexpr int32_t kEdgeRight = 3;
    static constexpr int32_t kEdgeLeft = 4;

    std::unique_ptr<C3DShape> clone() const override;
    // The mesh from the control vertices, one strip per column; a damaged grid leaves the mesh
    // empty with an "[E]" line.
    void build() override;
    void drawOverlay(CGfxEngine& engine, bool highlight) override;
    void computeTexCoords() override;

    void createGrid(int16_t width, int16_t height, int16_t columns, int16_t rows);
    void addRowOrColumn(int32_t edge);
    void removeRowOrColumn(int32_t edge);
    void selectEdge(int32_t edge);
    // The first edge, in the order 1, 2, 4, 3, whose vertices are all selected; 0 when none.
    int32_t selectedEdge() const;
    // True when the control vertices fill the grid exactly.
    bool isGridComplete() const;

    int16_t sGridWidth = 0;
    int16_t sGridHeight = 0;
    int16_t sGridColumns = 1;
    int16_t sGridRows = 1;

private:
    bool edgeVertex(int32_t edge, size_t k) const;
};

} // namespace km

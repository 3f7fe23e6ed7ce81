// 3D shapes: the grid and its mesh, draw modes and colours, texture mappings, scrolling and waving,
// bounds and covered cells, the debug drawing modes, and the editing of vertices, rows and columns.
#include "MapTestSupport.h"
#include "gfx/EngineTestSupport.h"
#include "kmgen_lib/ShellServices.h"
#include "kmgen_lib/_enumTable.h"
#include "map/3DShapeGrid.h"
#include "services/DebugSwitches.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <climits>

using namespace km;

namespace {

// The camera position is a global that the reflection test changes. It is set back to 0 here so
// that the mappings of later tests do not shift.
class Shape3D : public maptest::MapTest
{
protected:
    void TearDown() override
    {
        CameraPositionX = CameraPositionY = 0;
        MapTest::TearDown();
    }
    // A built grid at (x, y).
    static std::unique_ptr<C3DShapeGrid> Grid(int16_t w, int16_t h, int16_t c, int16_t r, int16_t x = 0,
                                              int16_t y = 0)
    {
        // The vertices are relative to sX and sY. The width and height are those of the whole
        // grid, so 64 pixels in 2 columns put the points 32 apart.
        auto s = std::make_unique<C3DShapeGrid>();
        s->sX = x;
        s->sY = y;
        s->createGrid(w, h, c, r);
        s->build();
        return s;
    }
    // Brings the covered cells up to date and returns them sorted, so that a comparison does not
    // depend on the order in which the shape found them.
    static std::vector<std::pair<int, int>> Cells(C3DShape& s)
    {
        s.updateCoveredCells();
        std::vector<std::pair<int, int>> out;
        for (const auto& c : s.coveredCells.cells())
            out.emplace_back(c.x, c.y);
        std::sort(out.begin(), out.end());
        return out;
    }
};

} // namespace

// A grid of c columns and r rows has (c + 1) x (r + 1) points, numbered row by row from the top
// left: here 3 x 2 = 6.
TEST_F(Shape3D, TwoByOneGridHasSixVerticesAndTwoColumnStrips)
{
    auto s = Grid(64, 32, 2, 1);
    const float want[6][2] = {{0, 0}, {32, 0}, {64, 0}, {0, 32}, {32, 32}, {64, 32}};
    ASSERT_EQ(s->cvs.size(), 6u);
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(s->cvs[k].x, want[k][0]) << k;
        EXPECT_EQ(s->cvs[k].y, want[k][1]) << k;
        EXPECT_EQ(s->cvs[k].ulColor, 0xFFFFFFFFu);
        // The mesh uses ten units to a pixel, so point 4 at (32, 32) becomes (320, -320).
        EXPECT_EQ(s->mesh.vertices[k].x, 10 * want[k][0]);
        EXPECT_EQ(s->mesh.vertices[k].y, -10 * want[k][1]) << "mesh y points up";
    }
    // Each column is one strip that goes down in pairs of left and right points, such as 0, 1 and
    // then 3, 4. The value -2 closes a strip.
    EXPECT_EQ(s->mesh.indices.entries, (std::vector<int16_t>{0, 1, 3, 4, -2, 1, 2, 4, 5, -2}));
    // The mask asks for these three bits and leaves the rest of the flags open.
    EXPECT_EQ(s->ucDirty & 0x0E, 0x0E);
    EXPECT_EQ(s->mesh.bCentred, 1);
}

TEST_F(Shape3D, DamagedGridsMakeNoMesh)
{
    C3DShapeGrid zero;
    zero.createGrid(64, 32, 0, 1);
    EXPECT_TRUE(zero.cvs.empty()) << "zero columns make no grid";
    zero.build();
    EXPECT_TRUE(zero.mesh.vertices.empty());

    auto wrongCount = Grid(64, 32, 2, 1);
    // Two columns and one row need 6 points, and 5 are left. Grid() has already built a mesh, so
    // the second build must also empty the old one.
    wrongCount->cvs.pop_back();
    wrongCount->build();
    EXPECT_TRUE(wrongCount->mesh.vertices.empty() && wrongCount->mesh.indices.entries.empty());
    EXPECT_TRUE(hooks.logged("[E] C3DShapeGrid::build"));

    auto huge = Grid(2000, 2000, 200, 200);
    // The points are made, but the highest index would be 40400, above the 32767 that an int16_t
    // index can hold, so the mesh stays empty.
    EXPECT_EQ(huge->cvs.size(), 201u * 201u);
    EXPECT_TRUE(huge->mesh.vertices.empty()) << "indices beyond 16 bits";
    int32_t box[4];
    // The box and the cells come from the mesh, so a grid without one has neither, although its
    // points exist.
    EXPECT_FALSE(huge->getBoundingBox(box));
    EXPECT_TRUE(Cells(*huge).empty());
}

// With a texture, the small modes move up by 20: 1 becomes 21 and 9 becomes 29. Without one, 1 and
// 4 become 51 and 2 and 5 become 52, while 0 and 3 still move up by 20. The values 51, 110 and -1
// pass through as they are.
TEST_F(Shape3D, DrawModesMapByTexture)
{
    const struct
    {
        int16_t mode, texture, want;
    } rows[] = {{1, 0, 51}, {1, 1, 21}, {4, 0, 51},  {2, 0, 52},    {5, 0, 52}, {0, 0, 20},
                {9, 1, 29}, {3, 0, 23}, {51, 1, 51}, {110, 1, 110}, {-1, 1, -1}};
    for (const auto& r : rows) {
        C3DShapeGrid s;
        s.sDrawMode = r.mode;
        s.sTexture = r.texture;
        EXPECT_EQ(s.mappedDrawMode(), r.want) << r.mode << " texture " << r.texture;
    }
}

// Mode 1 multiplies the colour by its alpha and then makes it opaque: 0x80FF0000 has red 255 x 128
// / 255 = 128, which gives 0xFF800000. Mode 2 just sets the alpha to FF, and mode 0 changes
// nothing.
TEST_F(Shape3D, VertexColoursFollowTheMappedMode)
{
    const struct
    {
        int16_t mode, texture;
        uint32_t in, want;
    } rows[] = {
        {1, 1, 0x00123456, 0xFF000000}, {1, 1, 0xFF123456, 0xFF123456}, {1, 1, 0x80FF0000, 0xFF800000},
        {1, 0, 0x80FF0000, 0xFF800000}, {2, 1, 0x00123456, 0xFF123456}, {0, 1, 0x00123456, 0x00123456},
    };
    for (const auto& r : rows) {
        C3DShapeGrid s;
        s.sDrawMode = r.mode;
        s.sTexture = r.texture;
        s.createGrid(32, 32, 1, 1);
        // The colour has to be set between the two calls: createGrid makes the points, and build
        // copies their colours into the mesh.
        s.cvs[3].ulColor = r.in;
        s.build();
        EXPECT_EQ(s.mesh.vertices[3].color, r.want) << std::hex << r.in << " mode " << r.mode;
    }
}

TEST_F(Shape3D, TextureCoordinatesByMappingMode)
{
    auto tocv = Grid(96, 32, 3, 1);
    tocv->prepare();
    for (int k = 0; k < 4; ++k) {
        // A new grid maps by its own points: 32 pixels on a texture 256 wide make 0.125 a step.
        // With four points in a row, point k + 4 lies right below point k.
        EXPECT_FLOAT_EQ(tocv->cvs[k].u, 0.125f * k);
        EXPECT_FLOAT_EQ(tocv->mesh.vertices[k].u, 0.125f * k) << "pushed into the mesh";
        EXPECT_FLOAT_EQ(tocv->cvs[k + 4].v, 0.125f);
    }
    EXPECT_EQ(tocv->ucDirty & 0x3, 0) << "both texture flags done";

    auto screen = Grid(64, 64, 1, 1, 128, 256);
    screen->sMapping = SM_SCREEN;
    screen->prepare();
    // Here the place on the map counts: (128 + 64) / 256 = 0.75 across and (256 + 64) / 256 = 1.25
    // down.
    EXPECT_FLOAT_EQ(screen->cvs[3].u, 0.75f);
    EXPECT_FLOAT_EQ(screen->cvs[3].v, 1.25f);

    auto reflection = Grid(64, 64, 1, 1, 128, 256);
    reflection->sMapping = SM_REFLECTION;
    reflection->fTexOffsetU = 0.5f;
    CameraPositionX = 64;
    reflection->prepare();
    // Half of the camera's 64 is taken off: (128 - 32) / 256 = 0.375. The offset is added in the
    // mesh and not in the point, so scrolling does not pile up in the points.
    EXPECT_FLOAT_EQ(reflection->cvs[0].u, 0.375f) << "half the camera";
    EXPECT_FLOAT_EQ(reflection->mesh.vertices[0].u, 0.875f) << "plus the offset";

    // Fixed width, odd points per row: u from the middle, v along the middle column.
    auto odd = Grid(64, 64, 2, 2);
    odd->sMapping = SM_TOCV_FIXWIDTH;
    odd->cvs[8].x = 96; // the last row's right point reaches farther
    odd->prepare();
    // Three points in a row make point 1 the middle. From there point 2 is 32 pixels to the right
    // and point 0 is 32 to the left, which gives 0.125 and -0.125. Point 8, moved to 96, is 64
    // away and gets 0.25.
    EXPECT_FLOAT_EQ(odd->cvs[1].u, 0);
    EXPECT_FLOAT_EQ(odd->cvs[2].u, 0.125f);
    EXPECT_FLOAT_EQ(odd->cvs[0].u, -0.125f);
    EXPECT_FLOAT_EQ(odd->cvs[8].u, 0.25f);
    EXPECT_FLOAT_EQ(odd->cvs[7].v, 0.25f);

    // Three columns give four points in a row and so no middle point to measure from. The 7 is a
    // mark that any write to u would replace.
    auto even = Grid(96, 64, 3, 2);
    even->sMapping = SM_TOCV_FIXWIDTH;
    for (C3DShapeCV& cv : even->cvs)
        cv.u = 7;
    even->prepare();
    for (const C3DShapeCV& cv : even->cvs)
        EXPECT_EQ(cv.u, 7) << "an even row keeps u";
    EXPECT_FLOAT_EQ(even->cvs[4].v, 0.125f);

    // A texture size of zero or below gives 0 for u and v instead of a division by it. The grid
    // stands at (10, 10) so that the screen mapping has places other than 0 to divide.
    for (int16_t mapping : {SM_TOCV, SM_SCREEN, SM_TOCV_FIXWIDTH}) {
        auto flat = Grid(64, 64, 2, 2, 10, 10);
        flat->sMapping = mapping;
        flat->fTexWidth = 0;
        flat->fTexHeight = -5;
        flat->prepare();
        for (const C3DShapeCV& cv : flat->cvs) {
            EXPECT_EQ(cv.u, 0) << "mapping " << mapping;
            EXPECT_EQ(cv.v, 0) << "mapping " << mapping;
        }
    }
}

TEST_F(Shape3D, ScrollersMoveTheTexture)
{
    C3DShapeGrid sine;
    // Ten steps of 100 ms make one full period, in which the forward and backward halves of the
    // sine cancel out.
    sine.fScroll1Kind = 2;
    for (int i = 0; i < 10; ++i)
        sine.process(100, false);
    EXPECT_NEAR(sine.fTexOffsetU, 0, 1e-6) << "a whole sine period nets nothing";
    EXPECT_NEAR(sine.fTexOffsetV, 0, 1e-6);
    EXPECT_EQ(sine.lRunTime, 1000);

    C3DShapeGrid still;
    still.fScroll2Kind = 0;
    still.process(500, false);
    EXPECT_EQ(still.fTexOffsetU, 0) << "both kinds 0: no scrolling";

    C3DShapeGrid defaults;
    // Half a second moves the texture by 5 pixels, so the first scroller runs at 10 pixels a
    // second. The large value would show at once if the second one took part.
    defaults.fScroll2U = 1000; // the second scroller's kind -100 adds nothing
    defaults.process(500, false);
    EXPECT_FLOAT_EQ(defaults.fTexOffsetU, 5.0f / 256);
    EXPECT_FLOAT_EQ(defaults.fTexOffsetV, 5.0f / 256);

    C3DShapeGrid broken;
    // A period or texture width of 0 must leave the offsets at 0, not at infinity or NaN.
    broken.fScroll1Period = 0;
    broken.fTexWidth = 0;
    broken.process(500, false);
    EXPECT_EQ(broken.fTexOffsetU, 0);
    EXPECT_EQ(broken.fTexOffsetV, 0.0f);

    C3DShapeGrid old;
    old.lRunTime = INT32_MAX - 10;
    old.process(100, false);
    // 2147483637 + 100 passes the highest int32_t value; less 2147483648 it leaves 89, so the time
    // never turns negative.
    EXPECT_EQ(old.lRunTime, 89) << "the running time starts over";
}

TEST_F(Shape3D, VisibleShapesWaveInAnAnimatedCopy)
{
    auto s = Grid(32, 32, 1, 1);
    s->sModifier = SMMF_SINUS_X;
    // The hidden shape's time still runs on to 900, which is why the next call, with 0 ms, already
    // finds the wave at its peak.
    s->process(900, false);
    EXPECT_EQ(s->pAnimMesh, nullptr) << "only visible shapes wave";
    s->process(0, true);
    ASSERT_NE(s->pAnimMesh, nullptr);
    // Vertex 0 at (0, 0): phase 900 x 0.1 = 90 degrees, sine 1, amplitude 4 pixels.
    EXPECT_NEAR(s->pAnimMesh->vertices[0].x, 40, 1e-3);
    EXPECT_EQ(s->mesh.vertices[0].x, 0) << "the mesh stays";
    // The map draws the animated copy while a modifier is set, and the built mesh stays as the
    // unchanged source for the next frame.
    EXPECT_EQ(s->mapsView().mesh, s->pAnimMesh.get());
    EXPECT_EQ(s->pAnimMesh->sPool, GfxMapShape::kPoolDynamic);

    // With the time back at 0 the sine is 0 and the cosine 1, so the whole amplitude moves from x
    // to y.
    s->sModifier = SMMF_ROTATE;
    s->lRunTime = 0;
    s->process(0, true);
    EXPECT_NEAR(s->pAnimMesh->vertices[0].x, 0, 1e-3);
    EXPECT_NEAR(s->pAnimMesh->vertices[0].y, 40, 1e-3) << "cosine of 0";

    // Phases far beyond the integer range are reduced before they become whole degrees.
    s->fWaveTime = 1e30f;
    s->lRunTime = INT32_MAX - 1;
    s->process(0, true);
    s->fWaveTime = FLT_MAX;
    s->fWaveY = -FLT_MAX;
    s->process(0, true);
    for (const MapShapeVertex& v : s->pAnimMesh->vertices)
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));

    s->sModifier = SMMF_NONE;
    // The copy still exists at this point; the modifier decides which mesh is shown.
    EXPECT_EQ(s->mapsView().mesh, &s->mesh);
}

TEST_F(Shape3D, BoundsCentreAndPointTest)
{
    auto s = Grid(64, 32, 2, 1, 100, 200);
    int32_t box[4];
    ASSERT_TRUE(s->getBoundingBox(box));
    // The box holds left, top, right and bottom in map pixels, with the shape's position added.
    EXPECT_EQ((std::vector<int32_t>(box, box + 4)), (std::vector<int32_t>{100, 200, 164, 232}));
    int32_t centre[2];
    s->getCentre(centre);
    EXPECT_EQ(centre[0], 132);
    EXPECT_EQ(centre[1], 216);
    EXPECT_TRUE(s->containsPoint(110, 210));
    EXPECT_FALSE(s->containsPoint(99, 210));
    // The point test is strict: what lies exactly on an edge is outside.
    EXPECT_FALSE(s->containsPoint(100, 200)) << "a corner is on an edge";

    // Without the flag the stored box answers, even after the shape moved.
    s->sX = 0;
    s->getBoundingBox(box);
    EXPECT_EQ(box[0], 100);
    s->ucDirty |= C3DShape::kDirtyBox;
    s->getBoundingBox(box);
    EXPECT_EQ(box[0], 0);

    C3DShapeGrid empty;
    empty.ucDirty |= C3DShape::kDirtyBox;
    EXPECT_FALSE(empty.getBoundingBox(box));
    // The box is written to even when the answer is false, so a caller must look at the result
    // before using the numbers.
    EXPECT_EQ(box[0], 10000000);
}

TEST_F(Shape3D, CoveredCellsNeedACornerInsideATriangle)
{
    // A 64-pixel square at (64, 32): the four cells under it, none of the cells its edges touch.
    auto square = Grid(64, 64, 1, 1, 64, 32);
    // Cells are 32 pixels wide, so x from 64 to 128 gives columns 2 and 3, and y from 32 to 96
    // gives rows 1 and 2.
    EXPECT_EQ(Cells(*square), (std::vector<std::pair<int, int>>{{2, 1}, {2, 2}, {3, 1}, {3, 2}}));

    // A triangle over cell (1, 1)'s centre that holds none of its corners.
    C3DShapeGrid centreOnly;
    // In pixels these are (40, 40), (56, 40) and (48, 56), all inside the cell from 32 to 64. The
    // mesh is filled in directly, as createGrid makes no single triangle.
    centreOnly.mesh.vertices = {{400, -400}, {560, -400}, {480, -560}};
    centreOnly.mesh.indices.entries = {0, 1, 2, -1};
    // No build has run on this shape, so the flags that ask for a new box and new cells are set by
    // hand.
    centreOnly.ucDirty = C3DShape::kDirtyBox | C3DShape::kDirtyCells;
    EXPECT_TRUE(centreOnly.containsPoint(48, 48));
    EXPECT_TRUE(Cells(centreOnly).empty());

    auto small = Grid(20, 20, 2, 2, 36, 36);
    EXPECT_TRUE(Cells(*small).empty()) << "triangles inside one cell cover nothing";

    // A damaged vertex far away: the cells stay within the shape's clamped bound.
    auto damaged = Grid(64, 64, 1, 1);
    // The damage goes into the mesh and not into the points, since a build would copy the points
    // over it.
    damaged->mesh.vertices[3].x = 1e30f;
    damaged->mesh.vertices[3].y = -1e30f;
    const auto cells = Cells(*damaged);
    EXPECT_FALSE(cells.empty());
    for (const auto& c : cells)
        EXPECT_LE(c.first, 1026);
}

class Shape3DDrawing : public gfxtest::EngineFixture
{
};

// 0x4000 gives mode 111 with a fixed colour, and 0x100 turns the modes 0 to 3 into 50 to 53 but
// leaves 110 alone. 0x80 hides a shape without a texture; together with 0x100 it hides a textured
// one too.
TEST_F(Shape3DDrawing, DebugFlagsChangeTheDrawMode)
{
    const struct
    {
        uint32_t debug;
        int16_t mode, texture;
        int32_t wantMode; // -1: nothing drawn
        uint32_t wantColor;
    } rows[] = {
        {0, 1, 1, 21, 0},
        {0x4000, 1, 1, 111, 0xFF400000},
        {0x100, 1, 1, 51, 0},
        {0x100, 2, 1, 52, 0},
        {0x100, 3, 1, 53, 0},
        {0x100, 0, 1, 50, 0},
        {0x80, 1, 0, -1, 0},
        {0x80, 1, 1, 21, 0},
        {0x80 | 0x100, 1, 1, -1, 0},
        {0x100, 110, 1, 110, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << r.debug << std::dec << " mode " << r.mode);
        g_lDebugFlags = r.debug;
        C3DShapeGrid s;
        s.createGrid(32, 32, 1, 1);
        s.build();
        s.sDrawMode = r.mode;
        s.sTexture = r.texture;
        engine.beginPipe();
        s.draw(engine);
        // These starting values stand for "no such command", so a shape that is not drawn shows up
        // as mode -1 and colour 0.
        int32_t mode = -1;
        uint32_t color = 0;
        for (const GfxCommand* c : engine.commands()) {
            // Opcode 0 carries the draw mode in lA and opcode 1 the colour. If one comes more than
            // once, the last counts.
            if (c->sOpcode == 0)
                mode = c->lA;
            if (c->sOpcode == 1)
                color = static_cast<uint32_t>(c->lA);
        }
        // The commands are read before the pipe is closed, and the reset keeps them out of the
        // next row's result.
        engine.endPipe();
        engine.resetPipe();
        EXPECT_EQ(mode, r.wantMode);
        EXPECT_EQ(color, r.wantColor);
    }
    g_lDebugFlags = 4;
}

// The last column is the index of the first point on the new edge: a bottom row starts after the 6
// old points, a right column ends the first row at 3, and top and left begin at 0.
TEST_F(Shape3D, RowsAndColumnsAreAddedAndRemovedAtTheirEdges)
{
    const struct
    {
        int32_t edge;
        int16_t columns, rows;
        size_t copied;
    } rows[] = {{C3DShapeGrid::kEdgeTop, 2, 2, 0},
                {C3DShapeGrid::kEdgeBottom, 2, 2, 6},
                {C3DShapeGrid::kEdgeRight, 3, 1, 3},
                {C3DShapeGrid::kEdgeLeft, 3, 1, 0}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.edge);
        auto s = Grid(64, 32, 2, 1);
        // A selection made beforehand shows that adding an edge replaces the selection and does
        // not extend it.
        s->cvs[0].usState = C3DShapeCV::kSelected;
        s->addRowOrColumn(r.edge);
        EXPECT_EQ(s->sGridColumns, r.columns);
        EXPECT_EQ(s->sGridRows, r.rows);
        ASSERT_TRUE(s->isGridComplete());
        EXPECT_EQ(s->selectedEdge(), r.edge) << "the new edge is selected, the old selection gone";
        EXPECT_TRUE(s->cvs[r.copied].isSelected());
        EXPECT_EQ(s->ucDirty & C3DShape::kDirtyBox, C3DShape::kDirtyBox);
        // Taking away the edge just added must lead back to the starting grid, which the point
        // count and, after a build, the indices show.
        s->removeRowOrColumn(r.edge);
        EXPECT_EQ(s->cvs.size(), 6u);
        EXPECT_EQ(s->selectedEdge(), 0);
        s->build();
        EXPECT_EQ(s->mesh.indices.entries, (std::vector<int16_t>{0, 1, 3, 4, -2, 1, 2, 4, 5, -2}));
    }
    auto one = Grid(32, 32, 1, 1);
    one->removeRowOrColumn(C3DShapeGrid::kEdgeTop);
    EXPECT_EQ(one->sGridRows, 1) << "a grid keeps one cell";
    one->selectEdge(C3DShapeGrid::kEdgeLeft);
    EXPECT_EQ(one->selectedEdge(), C3DShapeGrid::kEdgeLeft);
    one->toggleSelectAll();
    EXPECT_EQ(one->selectedEdge(), C3DShapeGrid::kEdgeRight);
}

TEST_F(Shape3D, EditingSelectedVertices)
{
    auto s = Grid(64, 64, 2, 2, 100, 100);
    // Point 1 stands at (132, 100), and a click 3 pixels below still hits it. (140, 140) is 8
    // pixels off in both directions from the nearest point and hits none.
    EXPECT_EQ(s->vertexAt(132, 103), 1);
    EXPECT_EQ(s->vertexAt(140, 140), -1);
    s->selectInRect(90, 90, 140, 140, true);
    // The rectangle holds the points at 100 and 132 on both axes, which are 0, 1, 3 and 4.
    EXPECT_EQ(
        std::count_if(s->cvs.begin(), s->cvs.end(), [](const C3DShapeCV& cv) { return cv.isSelected(); }), 4);
    EXPECT_EQ(s->firstSelectedColor(), 0xFFFFFFFF);
    s->setSelectedColor(0xFF0000FF);
    s->deselectAll();
    EXPECT_EQ(s->firstSelectedColor(), -1);
    s->selectByColor(0xFF0000FF, true);
    EXPECT_EQ(s->cvs[4].ulColor, 0xFF0000FFu);
    // Cleared so that the comparison below shows exactly the flags that the move sets.
    s->ucDirty = 0;
    s->sMapping = SM_SCREEN;
    s->moveVertices(10, 0, true);
    EXPECT_EQ(s->cvs[0].x, 10);
    EXPECT_EQ(s->cvs[2].x, 64) << "unselected";
    EXPECT_EQ(s->ucDirty, C3DShape::kDirtyBox | C3DShape::kDirtyComputeUV | C3DShape::kDirtyCells);
    s->deselectAll();
    s->cvs[0].x = 0;
    // The nearest other points are 32 pixels away, so a radius of 1 selects point 0 alone.
    s->selectInRadius(100, 100, 1, true);
    s->pullVertices(100, 100, 10, 4, 0);
    EXPECT_FLOAT_EQ(s->cvs[0].x, 3) << "0.75 of the pull at the centre";
    s->rotateSelected(90, 110, 100);
    // The point is at (103, 100), 7 pixels left of the pivot (110, 100). A turn of 90 degrees puts
    // it 7 above, at (110, 93), which is (10, -7) from the shape's position.
    EXPECT_NEAR(s->cvs[0].x, 10, 1e-4);
    EXPECT_NEAR(s->cvs[0].y, -7, 1e-4);
    s->scaleSelected(2, 110, 100);
    // The distance of 7 from the same pivot doubles to 14, and x stays because the point is
    // straight above it.
    EXPECT_NEAR(s->cvs[0].y, -14, 1e-4);

    s->lRunTime = 77;
    s->sTexture = 3;
    const auto copy = s->clone();
    // clone answers with the base type; the cast shows that a full grid was made, with its points,
    // mesh and running time.
    auto* grid = dynamic_cast<C3DShapeGrid*>(copy.get());
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->sGridColumns, 2);
    EXPECT_EQ(grid->lRunTime, 77);
    EXPECT_EQ(grid->sTexture, 3);
    EXPECT_EQ(grid->cvs.size(), s->cvs.size());
    EXPECT_EQ(grid->mesh.indices.entries, s->mesh.indices.entries);
}

TEST(Shape3DNames, MappingAndModifierTables)
{
    // The lower-case name is found with the second argument true; the exact spelling is used with
    // false below.
    EXPECT_EQ(ShapeMappingNames().getValue("sm_tocv_fixwidth", true), SM_TOCV_FIXWIDTH);
    EXPECT_STREQ(ShapeMappingNames().getName(SM_REFLECTION), "SM_REFLECTION");
    EXPECT_EQ(ShapeModifierNames().getValue("SMMF_SINUS_Y", false), SMMF_SINUS_Y);
    EXPECT_EQ(ShapeModifierNames().getCount(), 4);
}

// Grid shapes: the grid of control vertices, its mesh of column strips, its texture mappings and
// the editing of its rows and columns.
#include "map/3DShapeGrid.h"

#include "gfx/GfxEngine.h"
#include "kmgen_lib/ShellServices.h"
#include "kmgen_lib/geometry.h"
#include "map/MapHooks.h"

#include <cmath>

namespace km {

namespace {

// The largest vertex index a mesh's 16-bit index list holds.
constexpr int64_t kMaxVertexIndex = 32767;

// Adjusts a control vertex's colour to the mapped draw mode that build() passes in. The first
// group of modes gets colour multiplied by alpha, the second keeps its colour but is made opaque,
// and other modes leave the value alone.
uint32_t ApplyColourRule(int16_t mode, uint32_t c)
{
    const uint32_t a = c >> 24;
    switch (mode) {
    case 1:
    case 4:
    case 21:
    case 24:
    case 51: {
        if (a >= 255)
            return c;
        // Premultiplied and opaque: the blend adds the colour weighted by its alpha.
        auto channel = [&](int shift) { return (((c >> shift) & 0xFF) * a / 255) << shift; };
        // With c = 0x80FF4000 the alpha is 128: red gives 255 * 128 / 255 = 128, green 64 * 128 /
        // 255 = 32 and blue 0, so the result is 0xFF802000.
        return 0xFF000000u | channel(16) | channel(8) | channel(0);
    }
    case 2:
    case 5:
    case 22:
    case 25:
    case 52:
        return c | 0xFF000000u;
    default:
        return c;
    }
}

float Distance(const C3DShapeCV& a, const C3DShapeCV& b)
{
    // Only x and y count; a vertex's z has no effect on the length.
    return VectorLength2D(a.x - b.x, a.y - b.y);
}

} // namespace

std::unique_ptr<C3DShape> C3DShapeGrid::clone() const
{
    auto copy = std::make_unique<C3DShapeGrid>();
    // copyFieldsTo() handles the base class's part; the four fields that the grid itself declares
    // follow here, so a new grid field needs its own line.
    copyFieldsTo(*copy);
    copy->sGridWidth = sGridWidth;
    copy->sGridHeight = sGridHeight;
    copy->sGridColumns = sGridColumns;
    copy->sGridRows = sGridRows;
    return copy;
}

bool C3DShapeGrid::isGridComplete() const
{
    // The sign test is needed besides the product: -3 columns and -2 rows would give (-2) * (-1) =
    // 2 and match a list of two vertices.
    if (sGridColumns <= 0 || sGridRows <= 0)
        return false;
    // A grid of 4 columns and 2 rows needs 5 * 3 = 15 control vertices. The indexing by row and
    // column in the other methods relies on this match.
    const int64_t points = (int64_t(sGridColumns) + 1) * (int64_t(sGridRows) + 1);
    return points == static_cast<int64_t>(cvs.size());
}

void C3DShapeGrid::createGrid(int16_t width, int16_t height, int16_t columns, int16_t rows)
{
    // The sizes are stored before the counts are checked, so a zero or negative count leaves an
    // empty vertex list that isGridComplete() rejects. Only control vertices are made here; the
    // mesh comes from build().
    sGridWidth = width;
    sGridHeight = height;
    sGridColumns = columns;
    sGridRows = rows;
    cvs.clear();
    if (columns <= 0 || rows <= 0)
        return;
    // Vertices are stored row by row, so the one at row i and column j has index i * (columns + 1)
    // + j, an order the whole class depends on. A width of 256 with 4 columns gives x = 0, 64,
    // 128, 192, 256.
    const float cw = static_cast<float>(width) / columns, ch = static_cast<float>(height) / rows;
    for (int32_t i = 0; i <= rows; ++i)
        for (int32_t j = 0; j <= columns; ++j) {
            C3DShapeCV cv;
            cv.x = static_cast<float>(j) * cw;
            cv.y = static_cast<float>(i) * ch;
            cvs.push_back(cv);
        }
}

void C3DShapeGrid::build()
{
    // The old mesh and its animated copy go first, so the early return below leaves no geometry
    // that disagrees with the control vertices.
    mesh.clear();
    pAnimMesh.reset();
    fTexOffsetU = fTexOffsetV = 0;
    mesh.centre[0] = mesh.centre[1] = mesh.centre[2] = 0;
    mesh.bCentred = 1;
    mesh.bColored = 1;
    mesh.sPool = GfxMapShape::kPoolStatic;
    ucDirty |= kDirtyComputeUV | kDirtyCells | kDirtyBox;
    // The highest index is the vertex count less one, and it must fit the int16_t entries pushed
    // below; 32768 vertices are the most that pass.
    if (!isGridComplete() || static_cast<int64_t>(cvs.size()) - 1 > kMaxVertexIndex) {
        MapLog("[E] C3DShapeGrid::build: %zu control vertices do not make a %d x %d grid; the shape at %d, "
               "%d has "
               "no mesh\n",
               cvs.size(), sGridColumns, sGridRows, sX, sY);
        return;
    }
    const int16_t mode = mappedDrawMode();
    for (const C3DShapeCV& cv : cvs) {
        MapShapeVertex v;
        // Mesh units are a tenth of a pixel and y points up, so a control vertex at (64, 32)
        // becomes (640, -320).
        v.x = 10 * cv.x;
        v.y = -10 * cv.y;
        v.color = ApplyColourRule(mode, cv.ulColor);
        mesh.vertices.push_back(v);
    }
    const int32_t p = sGridColumns + 1;
    std::vector<int16_t>& e = mesh.indices.entries;
    // Each strip runs down one column, alternating its left and right vertices. With 2 columns and
    // 1 row p is 3, and the entries are 0, 1, 3, 4, end, then 1, 2, 4, 5, end. The end mark keeps
    // neighbouring columns from being joined.
    for (int32_t i = 0; i < sGridColumns; ++i) {
        for (int32_t j = 0; j <= sGridRows; ++j) {
            e.push_back(static_cast<int16_t>(i + j * p));
            e.push_back(static_cast<int16_t>(i + 1 + j * p));
        }
        e.push_back(CMapShapeIndices::kEndStrip);
    }
}

void C3DShapeGrid::computeTexCoords()
{
    // The two mappings tied to the control vertices are worked out here; the others go to the base
    // class, which then does its own handling of the dirty flags.
    if (sMapping != SM_TOCV && sMapping != SM_TOCV_FIXWIDTH) {
        C3DShape::computeTexCoords();
        return;
    }
    if (!(ucDirty & kDirtyComputeUV))
        return;
    // The flags change before the grid is checked, so a damaged grid is not tried again on each
    // call. The push flag marks the new coordinates in cvs as still to be handed on.
    ucDirty = static_cast<uint8_t>((ucDirty & ~kDirtyComputeUV) | kDirtyPushUV);
    if (!isGridComplete())
        return;
    // A texture size of zero or less would spoil the divisions below, so the coordinates they
    // would give become 0 instead.
    const bool usable = fTexWidth > 0 && fTexHeight > 0;
    const size_t p = static_cast<size_t>(sGridColumns) + 1;
    if (sMapping == SM_TOCV) {
        // Cell sizes come from the nominal grid size, not from where the vertices now lie, so
        // moving a vertex stretches the texture with it. With a width of 256, 4 columns and a
        // texture width of 128, column 3 gets u = 3 * 64 / 128 = 1.5.
        const float cw = static_cast<float>(sGridWidth) / sGridColumns;
        const float ch = static_cast<float>(sGridHeight) / sGridRows;
        for (size_t k = 0; k < cvs.size(); ++k) {
            cvs[k].u = usable ? static_cast<float>(k % p) * cw / fTexWidth : 0.0f;
            cvs[k].v = usable ? static_cast<float>(k / p) * ch / fTexHeight : 0.0f;
        }
        return;
    }
    // Fixed width: v follows the middle column's length, u the row's own length from the middle.
    const size_t m = p / 2, rows = static_cast<size_t>(sGridRows) + 1;
    float v = 0;
    for (size_t i = 0; i < rows; ++i) {
        // v grows from row to row: with middle vertices 100 apart and a texture height of 200 the
        // rows get 0, 0.5 and 1.
        if (i > 0 && usable)
            v += Distance(cvs[i * p + m], cvs[(i - 1) * p + m]) / fTexHeight;
        for (size_t j = 0; j < p; ++j)
            cvs[i * p + j].v = usable ? v : 0.0f;
        // An even number of vertices per row has no middle one to measure from, so such rows get
        // only v and their u stays as it was.
        if (p % 2 == 0)
            continue;
        C3DShapeCV* row = &cvs[i * p];
        row[m].u = 0;
        float sum = 0;
        // u grows to the right of the middle and falls to the left. With neighbours 64 apart and a
        // texture width of 256, five vertices get -0.5, -0.25, 0, 0.25 and 0.5.
        for (size_t j = m + 1; j < p; ++j) {
            sum += Distance(row[j], row[j - 1]);
            row[j].u = usable ? sum / fTexWidth : 0.0f;
        }
        sum = 0;
        // The test decrements after comparing, so j runs from m - 1 down to 0 and the unsigned
        // index is not used after it wraps.
        for (size_t j = m; j-- > 0;) {
            sum += Distance(row[j], row[j + 1]);
            row[j].u = usable ? -sum / fTexWidth : 0.0f;
        }
    }
}

void C3DShapeGrid::drawOverlay(CGfxEngine& engine, bool highlight)
{
    engine.setColor(highlight ? 0xFFFFFFFF : 0xFF202020);
    engine.setDrawMode(highlight ? 110 : 111);
    if (isGridComplete()) {
        const size_t p = static_cast<size_t>(sGridColumns) + 1;
        auto screen = [&](size_t k, int32_t out[2]) {
            out[0] = sX + static_cast<int32_t>(std::lround(cvs[k].x)) - CameraPositionX;
            out[1] = sY + static_cast<int32_t>(std::lround(cvs[k].y)) - CameraPositionY;
        };
        // Each vertex draws only to its right and lower neighbours, so no line is drawn twice. The
        // first test stops the last column from linking to the next row, the second stops at the
        // last row.
        for (size_t k = 0; k < cvs.size(); ++k) {
            int32_t a[2], b[2];
            screen(k, a);
            if (k % p + 1 < p) {
                screen(k + 1, b);
                engine.drawLine(a[0], a[1], b[0], b[1]);
            }
            if (k + p < cvs.size()) {
                screen(k + p, b);
                engine.drawLine(a[0], a[1], b[0], b[1]);
            }
        }
    }
    // Handles need no row or column arithmetic, so they are drawn even for a damaged grid, and
    // after the lines.
    if (highlight)
        for (size_t k = 0; k < cvs.size(); ++k)
            drawCVHandle(engine, static_cast<int32_t>(k));
}

// ---- rows and columns ----

bool C3DShapeGrid::edgeVertex(int32_t edge, size_t k) const
{
    // Callers check isGridComplete() first, which keeps p from being zero in the remainders below.
    // With 3 columns and 2 rows the bottom edge is k = 8 to 11 and the right edge k = 3, 7 and 11.
    const size_t p = static_cast<size_t>(sGridColumns) + 1, rows = static_cast<size_t>(sGridRows) + 1;
    switch (edge) {
    case kEdgeTop:
        return k < p;
    case kEdgeBottom:
        return k >= (rows - 1) * p;
    case kEdgeRight:
        return k % p == p - 1;
    case kEdgeLeft:
        return k % p == 0;
    default:
        return false;
    }
}

void C3DShapeGrid::addRowOrColumn(int32_t edge)
{
    if (!isGridComplete() || edge < kEdgeTop || edge > kEdgeLeft)
        return;
    // The old selection is dropped before copying, so only the new row or column ends up selected.
    deselectAll();
    const size_t p = static_cast<size_t>(sGridColumns) + 1, rows = static_cast<size_t>(sGridRows) + 1;
    std::vector<C3DShapeCV> out;
    out.reserve(cvs.size() + std::max(p, rows));
    auto selected = [](C3DShapeCV cv) {
        cv.usState |= C3DShapeCV::kSelected;
        return cv;
    };
    // The new edge is a copy of the old one at the same positions, so its cells have no area until
    // the selected vertices are moved. Each copy is inserted where the row-by-row order needs it.
    for (size_t i = 0; i < rows; ++i) {
        if (edge == kEdgeTop && i == 0)
            for (size_t j = 0; j < p; ++j)
                out.push_back(selected(cvs[j]));
        for (size_t j = 0; j < p; ++j) {
            if (edge == kEdgeLeft && j == 0)
                out.push_back(selected(cvs[i * p]));
            out.push_back(cvs[i * p + j]);
            if (edge == kEdgeRight && j == p - 1)
                out.push_back(selected(cvs[i * p + j]));
        }
        if (edge == kEdgeBottom && i == rows - 1)
            for (size_t j = 0; j < p; ++j)
                out.push_back(selected(cvs[i * p + j]));
    }
    cvs = std::move(out);
    // The count must change together with cvs, or isGridComplete() fails. The nominal width and
    // height stay, so SM_TOCV spreads the same extent over one more cell.
    if (edge == kEdgeTop || edge == kEdgeBottom)
        ++sGridRows;
    else
        ++sGridColumns;
    markMoved();
}

void C3DShapeGrid::removeRowOrColumn(int32_t edge)
{
    if (!isGridComplete() || edge < kEdgeTop || edge > kEdgeLeft)
        return;
    // A grid keeps at least one cell.
    if ((edge == kEdgeTop || edge == kEdgeBottom) ? sGridRows <= 1 : sGridColumns <= 1)
        return;
    std::vector<C3DShapeCV> out;
    // Vertices that stay keep their relative order, which is already the row-by-row order of the
    // smaller grid.
    for (size_t k = 0; k < cvs.size(); ++k)
        if (!edgeVertex(edge, k))
            out.push_back(cvs[k]);
    cvs = std::move(out);
    if (edge == kEdgeTop || edge == kEdgeBottom)
        --sGridRows;
    else
        --sGridColumns;
    markMoved();
}

void C3DShapeGrid::selectEdge(int32_t edge)
{
    // Deselecting comes before the check, so a damaged grid or an unknown edge number ends with
    // nothing selected.
    deselectAll();
    if (!isGridComplete())
        return;
    for (size_t k = 0; k < cvs.size(); ++k)
        if (edgeVertex(edge, k))
            cvs[k].usState |= C3DShapeCV::kSelected;
}

int32_t C3DShapeGrid::selectedEdge() const
{
    if (!isGridComplete())
        return 0;
    for (int32_t edge : {kEdgeTop, kEdgeBottom, kEdgeLeft, kEdgeRight}) {
        bool all = true;
        // Vertices off the edge are ignored, so extra selected ones do not matter, and a fully
        // selected grid reports the top edge. After addRowOrColumn() this finds the edge just
        // added.
        for (size_t k = 0; k < cvs.size() && all; ++k)
            all = !edgeVertex(edge, k) || cvs[k].isSelected();
        if (all)
            return edge;
    }
    return 0;
}

} // namespace km

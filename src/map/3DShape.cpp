// 3D shapes: texture coordinates, bounds, covered cells, drawing, scrolling, waving and editing.
#include "map/3DShapeGrid.h"

#include "gfx/GameGfxEngine.h"
#include "kmgen_lib/ShellServices.h"
#include "kmgen_lib/_enumTable.h"
#include "kmgen_lib/geometry.h"
#include "map/MapLayers.h"
#include "gfx/ShapeRotation.h"
#include "services/DebugSwitches.h"
#include "services/TransFunc.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace km {

namespace {

// Serves as the clamp limit for coordinates and as the start of an empty box. The value is exact
// as a float, so its conversion to an integer loses nothing.
constexpr float kBoxStart = 10000000.0f;
// Cell bounds of the covered cells stay near the largest map, so damaged vertices make no huge sets.
constexpr int32_t kCellLimit = kMaxMapSide / 32 + 2;

// A float truncated toward zero into the box's range (NaN gives 0).
int32_t ClampToInt(float f)
{
    // NaN is the one value that differs from itself. It must go first, and the clamp must come
    // before the cast, because converting NaN or a value out of range to an integer is undefined.
    if (!(f == f))
        return 0;
    return static_cast<int32_t>(std::clamp(f, -kBoxStart, kBoxStart));
}

int32_t ClampCell(int32_t c)
{
    return std::clamp(c, -kCellLimit, kCellLimit);
}

// Hands every triangle of the mesh to visit, the last run first and each run's last triangle first,
// until visit answers true. One walk over the indices: the run queries rescan them on every call,
// which made a 32 x 32 grid take milliseconds.
template <typename Visit> void VisitTrianglesFromTheEnd(const CMapShape& m, Visit visit)
{
    // A run covers the entries from start up to, but not including, terminator. The negative entry
    // at terminator tells the kind of the run. Entries after the last terminator belong to no run
    // and are not visited.
    struct Run
    {
        int32_t start, terminator;
    };
    std::vector<Run> runs;
    const std::vector<int16_t>& e = m.indices.entries;
    int32_t start = 0;
    for (int32_t i = 0; i < static_cast<int32_t>(e.size()); ++i)
        if (e[static_cast<size_t>(i)] < 0) {
            runs.push_back({start, i});
            start = i + 1;
        }
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
        const int32_t n = run->terminator - run->start;
        const int16_t kind = e[static_cast<size_t>(run->terminator)];
        const bool strip = kind == CMapShapeIndices::kEndStrip;
        // A strip of 5 entries has 3 triangles. A list of 7 has 2, and its last entry is left
        // over. Runs of another kind give none.
        const int32_t count = strip ? std::max(0, n - 2) : kind == CMapShapeIndices::kEndList ? n / 3 : 0;
        for (int32_t k = count; k-- > 0;) {
            // Strip triangles overlap and start one entry apart, list triangles three apart. A
            // strip 10, 11, 12, 13 yields 11, 12, 13 first and then 10, 11, 12.
            const auto first = static_cast<size_t>(run->start + (strip ? k : 3 * k));
            const int16_t t[3] = {e[first], e[first + 1], e[first + 2]};
            if (visit(t))
                return;
        }
    }
}

void Select(C3DShapeCV& cv, bool select)
{
    if (select)
        cv.usState |= C3DShapeCV::kSelected;
    else
        cv.usState &= static_cast<uint16_t>(~C3DShapeCV::kSelected);
}

// The scroller's movement over the step from t0 to t1 ms of running time.
float ScrollDelta(float kind, float distance, float period, double t0, double t1)
{
    // Written as a negated comparison so that NaN is caught along with zero and negative periods,
    // before the period is used as a divisor.
    if (!(period > 0) || !std::isfinite(period))
        return 0;
    const auto k = static_cast<int16_t>(std::clamp(kind, -32768.0f, 32767.0f));
    // The step is the difference of two positions on the curve, both taken from absolute time, so
    // successive steps add up to the whole movement whatever the frame rate. The division is done
    // in double and narrowed afterwards.
    return TransFunc(k, 0, distance, static_cast<float>(t1 / period)) -
           TransFunc(k, 0, distance, static_cast<float>(t0 / period));
}

// Whole degrees 0..359 of a wave phase, reduced in double before the conversion.
int32_t WavePhase(double value)
{
    if (!std::isfinite(value))
        return 0;
    // The cast truncates toward zero before a negative phase is wrapped: -30.5 becomes -30 and
    // then 330, while -0.5 becomes 0.
    auto phase = static_cast<int32_t>(std::fmod(value, 360.0));
    return phase < 0 ? phase + 360 : phase;
}

} // namespace

// The table is built on the first call and lives until the program ends, so the reference may be
// kept. A null pointer ends the list of name and value pairs.
const _enumTable& ShapeMappingNames()
{
    static const _enumTable table("SM_TOCV", SM_TOCV, "SM_SCREEN", SM_SCREEN, "SM_REFLECTION", SM_REFLECTION,
                                  "SM_TOCV_FIXWIDTH", SM_TOCV_FIXWIDTH, nullptr);
    return table;
}

const _enumTable& ShapeModifierNames()
{
    static const _enumTable table("SMMF_NONE", SMMF_NONE, "SMMF_ROTATE", SMMF_ROTATE, "SMMF_SINUS_X",
                                  SMMF_SINUS_X, "SMMF_SINUS_Y", SMMF_SINUS_Y, nullptr);
    return table;
}

// ---- fields ----

void C3DShape::copyFieldsTo(C3DShape& o) const
{
    // Fields are copied one by one, so a new field that a copy should carry needs its own line
    // here. The mesh is copied by member too; what is not named, such as sPool, keeps the value it
    // has in o.
    o.cvs = cvs;
    o.mesh.vertices = mesh.vertices;
    o.mesh.indices.entries = mesh.indices.entries;
    std::copy_n(mesh.centre, 3, o.mesh.centre);
    o.mesh.bCentred = mesh.bCentred;
    o.mesh.bColored = mesh.bColored;
    o.mesh.fRadius = mesh.fRadius;
    // The animated mesh is duplicated rather than shared, because each shape owns its own.
    if (pAnimMesh)
        o.pAnimMesh = std::make_unique<CMapShape>(*pAnimMesh);
    o.coveredCells = coveredCells;
    std::copy_n(lBox, 4, o.lBox);
    o.sOrder = sOrder;
    o.fTexWidth = fTexWidth;
    o.fTexHeight = fTexHeight;
    o.fTexOffsetU = fTexOffsetU;
    o.fTexOffsetV = fTexOffsetV;
    o.fScroll1U = fScroll1U;
    o.fScroll1V = fScroll1V;
    o.fScroll1Period = fScroll1Period;
    o.fScroll1Kind = fScroll1Kind;
    o.fScroll2U = fScroll2U;
    o.fScroll2V = fScroll2V;
    o.fScroll2Period = fScroll2Period;
    o.fScroll2Kind = fScroll2Kind;
    o.lRunTime = lRunTime;
    o.sDrawMode = sDrawMode;
    o.sTexture = sTexture;
    o.sMapping = sMapping;
    o.ucDirty = ucDirty;
    o.fWaveX = fWaveX;
    o.fWaveY = fWaveY;
    o.fWaveTime = fWaveTime;
    o.fWaveAmpX = fWaveAmpX;
    o.fWaveAmpY = fWaveAmpY;
    o.sModifier = sModifier;
    o.sX = sX;
    o.sY = sY;
}

// Without a texture, modes 1 and 4 become 51, and 2 and 5 become 52. What is still in 0 to 9 then
// moves to 20 to 29, so mode 4 gives 24 with a texture and 51 without. The order matters: after
// the shift the first tests would no longer match.
int16_t C3DShape::mappedDrawMode() const
{
    int16_t mode = sDrawMode;
    if (sTexture == 0) {
        if (mode == 1 || mode == 4)
            mode = 51;
        else if (mode == 2 || mode == 5)
            mode = 52;
    }
    if (mode >= 0 && mode <= 9)
        mode = static_cast<int16_t>(mode + 20);
    return mode;
}

// The view borrows the mesh pointer, so it must not outlive the shape. The animated mesh is used
// once applyModifier has built it; until then a shape with a modifier shows its plain mesh. The
// scale fields carry the texture's width and height.
GfxMapsShape::View C3DShape::mapsView()
{
    View v;
    v.mesh = sModifier != SMMF_NONE && pAnimMesh ? pAnimMesh.get() : &mesh;
    v.sTexture = sTexture;
    v.sMapping = sMapping;
    v.fOffsetU = fTexOffsetU;
    v.fOffsetV = fTexOffsetV;
    v.fScaleU = fTexWidth;
    v.fScaleV = fTexHeight;
    v.sOrder = sOrder;
    return v;
}

// ---- texture coordinates ----

void C3DShape::computeTexCoords()
{
    // First half of a two-step update: the compute flag is exchanged for the push flag, which
    // pushTexCoords then consumes. For mappings other than screen and reflection the coordinates
    // in cvs stay as they are, but they are still pushed.
    if (!(ucDirty & kDirtyComputeUV))
        return;
    ucDirty = static_cast<uint8_t>((ucDirty & ~kDirtyComputeUV) | kDirtyPushUV);
    if (sMapping != SM_SCREEN && sMapping != SM_REFLECTION)
        return;
    // A texture size of zero, below zero or NaN gives coordinates of 0 instead of a division by
    // it.
    const bool usable = fTexWidth > 0 && fTexHeight > 0;
    // A reflection shifts by half the camera position. With sX 100, cv.x 28 and a width of 64, u
    // is 128 / 64 = 2 at camera 0 and (128 - 32) / 64 = 1.5 at camera 64.
    const float halfX = sMapping == SM_REFLECTION ? static_cast<float>(CameraPositionX) / 2 : 0.0f;
    const float halfY = sMapping == SM_REFLECTION ? static_cast<float>(CameraPositionY) / 2 : 0.0f;
    for (C3DShapeCV& cv : cvs) {
        cv.u = usable ? (static_cast<float>(sX) + cv.x - halfX) / fTexWidth : 0.0f;
        cv.v = usable ? (static_cast<float>(sY) + cv.y - halfY) / fTexHeight : 0.0f;
    }
}

void C3DShape::pushTexCoords()
{
    if (!(ucDirty & kDirtyPushUV))
        return;
    ucDirty = static_cast<uint8_t>(ucDirty & ~kDirtyPushUV);
    const bool reflection = sMapping == SM_REFLECTION;
    // The two arrays may differ in length; surplus entries on either side are left alone.
    const size_t n = std::min(cvs.size(), mesh.vertices.size());
    for (size_t k = 0; k < n; ++k) {
        // The scroll offset is added on the way into the mesh, not in cvs, so pushing again does
        // not add it twice.
        mesh.vertices[k].u = cvs[k].u + (reflection ? fTexOffsetU : 0.0f);
        mesh.vertices[k].v = cvs[k].v + (reflection ? fTexOffsetV : 0.0f);
    }
}

// ---- bounds and covered cells ----

void C3DShape::mapPoint(const MapShapeVertex& v, float out[2]) const
{
    // Ten mesh units make one map unit, and y points the other way. With sX 100 and sY 50, the
    // vertex (250, 30) lies at (125, 47) on the map.
    out[0] = static_cast<float>(sX) + v.x / 10;
    out[1] = static_cast<float>(sY) - v.y / 10;
}

// Answers left, top, right and bottom in map units, truncated toward zero, from a cached box that
// is rebuilt when kDirtyBox is set. box is written even when the answer is false; without vertices
// a rebuilt box is inverted and must not be used as an area.
bool C3DShape::getBoundingBox(int32_t box[4])
{
    if (ucDirty & kDirtyBox) {
        ucDirty = static_cast<uint8_t>(ucDirty & ~kDirtyBox);
        // Starting inverted makes the first vertex set all four sides.
        lBox[0] = lBox[1] = static_cast<int32_t>(kBoxStart);
        lBox[2] = lBox[3] = -static_cast<int32_t>(kBoxStart);
        for (const MapShapeVertex& v : mesh.vertices) {
            float p[2];
            mapPoint(v, p);
            const int32_t x = ClampToInt(p[0]), y = ClampToInt(p[1]);
            lBox[0] = std::min(lBox[0], x);
            lBox[1] = std::min(lBox[1], y);
            lBox[2] = std::max(lBox[2], x);
            lBox[3] = std::max(lBox[3], y);
        }
    }
    std::copy_n(lBox, 4, box);
    return !mesh.vertices.empty() && lBox[0] <= lBox[2];
}

// Both edges count as part of the box: 10 to 15 gives 10 + 6 / 2 = 13. The answer of
// getBoundingBox is ignored, so the result has no meaning for a mesh without vertices.
void C3DShape::getCentre(int32_t out[2])
{
    int32_t b[4];
    getBoundingBox(b);
    out[0] = b[0] + (b[2] - b[0] + 1) / 2;
    out[1] = b[1] + (b[3] - b[1] + 1) / 2;
}

void C3DShape::updateCoveredCells()
{
    if (!(ucDirty & kDirtyCells))
        return;
    // The cells have their own flag, apart from that of the box. With a mesh without vertices the
    // set stays empty, and nothing is computed again until the flag is set once more.
    ucDirty = static_cast<uint8_t>(ucDirty & ~kDirtyCells);
    coveredCells.clear();
    int32_t b[4];
    if (!getBoundingBox(b))
        return;
    // The bounds must be set before cells are added. A box from 40 to 100 gives the cells 1 to 4,
    // one more than 100 / 32, and rasteriseTriangle clips to the same range.
    coveredCells.setBounds(
        static_cast<int16_t>(ClampCell(b[0] / 32)), static_cast<int16_t>(ClampCell(b[1] / 32)),
        static_cast<int16_t>(ClampCell(b[2] / 32 + 1)), static_cast<int16_t>(ClampCell(b[3] / 32 + 1)));
    // Answering false keeps the walk going, so no triangle is left out.
    VisitTrianglesFromTheEnd(mesh, [this](const int16_t t[3]) {
        rasteriseTriangle(t);
        return false;
    });
}

// Adds the cells of one triangle. Indices come from the mesh data and may point past the vertices;
// such a triangle is skipped as a whole.
void C3DShape::rasteriseTriangle(const int16_t t[3])
{
    _vec2 corner[3];
    for (int i = 0; i < 3; ++i) {
        if (t[i] < 0 || static_cast<size_t>(t[i]) >= mesh.vertices.size())
            return;
        float p[2];
        mapPoint(mesh.vertices[static_cast<size_t>(t[i])], p);
        corner[i] = {p[0], p[1]};
    }
    const float left = std::min({corner[0].x, corner[1].x, corner[2].x});
    const float right = std::max({corner[0].x, corner[1].x, corner[2].x});
    const float top = std::min({corner[0].y, corner[1].y, corner[2].y});
    const float bottom = std::max({corner[0].y, corner[1].y, corner[2].y});
    // Multiples of 32 toward zero; the cell range stays inside the shape's own bound.
    const int32_t x0 = ClampToInt(left) / 32 * 32, x1 = (ClampToInt(right) + 32) / 32 * 32;
    const int32_t y0 = ClampToInt(top) / 32 * 32, y1 = (ClampToInt(bottom) + 32) / 32 * 32;
    int32_t b[4];
    getBoundingBox(b);
    // For a triangle from 40 to 100, x0 is 32 and x1 is 132 / 32 * 32 = 128, so the cells run from
    // 1 to 1 + 97 / 32 - 1 = 3. The limits from the box keep the loops short when a coordinate is
    // far off the map.
    const int32_t cx0 = std::max(x0 / 32, ClampCell(b[0] / 32));
    const int32_t cy0 = std::max(y0 / 32, ClampCell(b[1] / 32));
    const int32_t cx1 = std::min(x0 / 32 + (x1 - x0 + 1) / 32 - 1, ClampCell(b[2] / 32 + 1));
    const int32_t cy1 = std::min(y0 / 32 + (y1 - y0 + 1) / 32 - 1, ClampCell(b[3] / 32 + 1));
    for (int32_t cx = cx0; cx <= cx1; ++cx)
        for (int32_t cy = cy0; cy <= cy1; ++cy) {
            // A cell is 32 units wide, so its corner points lie at offsets 0 and 31. These four
            // points decide whether the triangle covers the cell.
            const auto X = static_cast<float>(cx * 32), Y = static_cast<float>(cy * 32);
            if (PointInTriangle(corner, X, Y) || PointInTriangle(corner, X + 31, Y + 31) ||
                PointInTriangle(corner, X + 31, Y) || PointInTriangle(corner, X, Y + 31))
                coveredCells.add(static_cast<int16_t>(cx), static_cast<int16_t>(cy));
        }
}

// Works on the mesh passed in but places it with this shape's sX and sY. The walk ends at the
// first triangle that holds the point.
bool C3DShape::pointInMesh(const CMapShape& m, float x, float y) const
{
    bool inside = false;
    VisitTrianglesFromTheEnd(m, [&](const int16_t t[3]) {
        _vec2 corner[3];
        for (int i = 0; i < 3; ++i) {
            // Answering false here skips the damaged triangle and goes on with the next one.
            if (t[i] < 0 || static_cast<size_t>(t[i]) >= m.vertices.size())
                return false;
            float p[2];
            mapPoint(m.vertices[static_cast<size_t>(t[i])], p);
            corner[i] = {p[0], p[1]};
        }
        inside = PointInTriangle(corner, x, y);
        return inside;
    });
    return inside;
}

// Tests the undeformed mesh, so a waving shape is hit where it would lie at rest.
bool C3DShape::containsPoint(int32_t x, int32_t y) const
{
    return pointInMesh(mesh, static_cast<float>(x), static_cast<float>(y));
}

// ---- drawing ----

void C3DShape::prepare()
{
    // Reflection coordinates depend on the camera, whose movement sets no flag here, so they are
    // marked for a new computation on each draw.
    if (sMapping == SM_REFLECTION)
        ucDirty |= kDirtyComputeUV;
    updateCoveredCells();
    // Must come before pushTexCoords, because it sets the flag that the push waits for; the other
    // way round the mesh would lag one draw behind.
    computeTexCoords();
    pushTexCoords();
}

void C3DShape::draw(CGfxEngine& engine)
{
    prepare();
    int16_t mode = mappedDrawMode();
    const uint32_t debug = g_lDebugFlags;
    // The solid view replaces the mode altogether, so the two untextured switches have no effect
    // while it is on.
    if (debug & kDebugSolid) {
        mode = 111;
        engine.setColor(0xFF400000);
    } else {
        // Sends the modes 20 to 29 to their counterparts from 50 to 53: 21 and 24 give 51, 22 and
        // 25 give 52, 23 and 26 give 53, and the rest give 50.
        if ((debug & kDebugUntextured) && mode >= 20 && mode <= 29) {
            if (mode == 21 || mode == 24)
                mode = 51;
            else if (mode == 22 || mode == 25)
                mode = 52;
            else if (mode == 23 || mode == 26)
                mode = 53;
            else
                mode = 50;
        }
        // Tested after the remapping, so with both switches on a textured shape that has just
        // become 51 or 52 is hidden too.
        if ((debug & kDebugHideUntextured) && (mode == 51 || mode == 52))
            return;
    }
    engine.setDrawMode(mode);
    // Rotation and scale are set to neutral values so that those of an earlier draw do not carry
    // over to this shape.
    engine.setShapeRotation(0, 0);
    engine.setShapeScale(1.0f);
    // Map shapes need the game's engine; with another engine the state above is set but nothing is
    // drawn. The position handed over is relative to the camera.
    if (auto* game = dynamic_cast<CGameGfxEngine*>(&engine))
        game->drawMapShape(this, sX - CameraPositionX, sY - CameraPositionY);
}

void C3DShape::drawWithOptions(CGfxEngine& engine, bool highlight, bool overlayArgument, int32_t debug)
{
    draw(engine);
    if (highlight)
        drawOverlay(engine, overlayArgument);
    // The value 1 alone marks the covered cells. They are current at this point because draw() has
    // run prepare(), unless cells are marked dirty in between.
    if (debug != 1)
        return;
    engine.setColor(0xFF200000);
    engine.setDrawMode(111);
    for (const CTileCellSet::Cell& c : coveredCells.cells()) {
        const int32_t x = c.x * 32 - CameraPositionX, y = c.y * 32 - CameraPositionY;
        // Each rectangle is a little smaller than the 32-unit cell, so that neighbouring cells can
        // be told apart.
        engine.drawRect(nullptr, x, y, x + 29, y + 29);
    }
}

// Draws nothing itself; drawWithOptions calls it after the shape when highlight is set.
void C3DShape::drawOverlay(CGfxEngine&, bool) {}

void C3DShape::drawCVHandle(CGfxEngine& engine, int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= cvs.size())
        return;
    const C3DShapeCV& cv = cvs[static_cast<size_t>(index)];
    // Vertex positions are relative to the shape, so sX and sY are added before the camera is
    // taken off. ClampToInt keeps a damaged coordinate from an undefined conversion.
    const int32_t x = sX + ClampToInt(cv.x) - CameraPositionX, y = sY + ClampToInt(cv.y) - CameraPositionY;
    engine.setColor(0xFF808080);
    engine.setDrawMode(112);
    engine.drawFrame(x - 2, y - 2, x + 2, y + 2);
    // The second frame shows the selection: its colour and draw mode depend on the vertex's state.
    engine.setColor(cv.isSelected() ? 0xFFFF0000 : 0xFF808080);
    engine.setDrawMode(cv.isSelected() ? 110 : 111);
    engine.drawFrame(x - 1, y - 1, x + 3, y + 3);
}

// ---- processing ----

void C3DShape::process(int32_t elapsedMs, bool visible)
{
    // A negative step counts as zero, so neither the running time nor the scrolling goes backwards
    // because of it.
    const int32_t a = std::max(elapsedMs, 0);
    const double t0 = lRunTime, t1 = t0 + a;
    // The kinds are fractions in storage but compared as whole numbers: 0.5 truncates to 0 and
    // counts as no scroller. The clamp keeps the cast in range.
    const auto k1 = static_cast<int32_t>(std::clamp(fScroll1Kind, -1e9f, 1e9f));
    const auto k2 = static_cast<int32_t>(std::clamp(fScroll2Kind, -1e9f, 1e9f));
    if (k1 != 0 || k2 != 0) {
        // Both scrollers act on the same offsets, and their movements are added. t1 is taken
        // before the running time starts over, so the step that crosses the limit is still
        // measured correctly.
        const float du = ScrollDelta(fScroll1Kind, fScroll1U, fScroll1Period, t0, t1) +
                         ScrollDelta(fScroll2Kind, fScroll2U, fScroll2Period, t0, t1);
        const float dv = ScrollDelta(fScroll1Kind, fScroll1V, fScroll1Period, t0, t1) +
                         ScrollDelta(fScroll2Kind, fScroll2V, fScroll2Period, t0, t1);
        // Distances are divided by the texture's size to become texture coordinates: 32 on a width
        // of 64 moves the offset by 0.5. An axis without a positive size does not scroll.
        if (fTexWidth > 0)
            fTexOffsetU += du / fTexWidth;
        if (fTexHeight > 0)
            fTexOffsetV += dv / fTexHeight;
    }
    // The running time starts over instead of overflowing (after about 24 days).
    const int64_t next = static_cast<int64_t>(lRunTime) + a;
    // The sum is formed in 64 bits, where it cannot overflow: 2147483647 + 16 starts over at 15.
    lRunTime = static_cast<int32_t>(next > INT32_MAX ? next - INT32_MAX - 1 : next);
    // Skipping this for hidden shapes loses nothing, since the wave follows from the running time
    // and not from the previous frame.
    if (visible && sModifier != SMMF_NONE)
        applyModifier();
}

void C3DShape::applyModifier()
{
    // Every call starts again from the undeformed mesh, otherwise the displacements would pile up
    // from frame to frame. After the first call only the contents are refreshed, so the copy keeps
    // its dynamic pool.
    if (!pAnimMesh) {
        pAnimMesh = std::make_unique<CMapShape>(mesh);
        pAnimMesh->sPool = GfxMapShape::kPoolDynamic;
    } else {
        pAnimMesh->vertices = mesh.vertices;
        pAnimMesh->indices.entries = mesh.indices.entries;
        std::copy_n(mesh.centre, 3, pAnimMesh->centre);
    }
    pAnimMesh->bCentred = mesh.bCentred;
    pAnimMesh->bColored = mesh.bColored;
    // Computed in double because the running time can reach ten digits, more than a float holds
    // exactly.
    const double time = static_cast<double>(lRunTime) * fWaveTime;
    for (MapShapeVertex& v : pAnimMesh->vertices) {
        // The phase comes from the vertex before it is displaced, and both axes use it. With
        // fWaveY 2, fWaveX 0 and time 0, a vertex at y 100 has the phase 200.
        const int32_t phase =
            WavePhase(static_cast<double>(v.y) * fWaveY + time + static_cast<double>(v.x) * fWaveX);
        const auto deg = static_cast<float>(phase);
        // The factor 10 turns map units into mesh units: an amplitude of 3 moves a vertex by up to
        // 30 mesh units, which mapPoint turns back into 3. SMMF_ROTATE passes both tests, so its
        // vertices run along an ellipse.
        if (sModifier == SMMF_SINUS_X || sModifier == SMMF_ROTATE)
            v.x += SinDeg(deg) * fWaveAmpX * 10;
        if (sModifier == SMMF_SINUS_Y || sModifier == SMMF_ROTATE)
            v.y += CosDeg(deg) * fWaveAmpY * 10;
    }
}

// ---- editing ----

void C3DShape::markMoved()
{
    // Called after control vertices have changed. It only sets flags; the work is done when the
    // box is asked for or the shape is next prepared.
    ucDirty |= kDirtyBox;
    // SM_TOCV_FIXWIDTH gets the compute flag too, though computeTexCoords calculates nothing for
    // it and just passes it on to the push.
    if (sMapping == SM_SCREEN || sMapping == SM_REFLECTION || sMapping == SM_TOCV_FIXWIDTH)
        ucDirty |= kDirtyComputeUV | kDirtyCells;
}

// Inverts each vertex separately, so a partial selection becomes its complement.
void C3DShape::toggleSelectAll()
{
    for (C3DShapeCV& cv : cvs)
        cv.usState ^= C3DShapeCV::kSelected;
}

void C3DShape::selectInRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool select)
{
    // The corners may come in any order and are moved into the shape's own coordinates: with sX
    // 100, x values 130 and 110 give the range 10 to 30. Vertices on the edge count as inside, and
    // those outside keep their state.
    const float l = static_cast<float>(std::min(x1, x2) - sX), r = static_cast<float>(std::max(x1, x2) - sX);
    const float t = static_cast<float>(std::min(y1, y2) - sY), b = static_cast<float>(std::max(y1, y2) - sY);
    for (C3DShapeCV& cv : cvs)
        if (cv.x >= l && cv.x <= r && cv.y >= t && cv.y <= b)
            Select(cv, select);
}

void C3DShape::selectInRadius(int32_t x, int32_t y, int32_t radius, bool select)
{
    for (C3DShapeCV& cv : cvs) {
        const float dx = cv.x + static_cast<float>(sX - x), dy = cv.y + static_cast<float>(sY - y);
        // Comparing squares avoids a root and includes the rim of the circle. A negative radius
        // acts like a positive one.
        if (dx * dx + dy * dy <= static_cast<float>(radius) * static_cast<float>(radius))
            Select(cv, select);
    }
}

void C3DShape::selectByColor(uint32_t color, bool select)
{
    for (C3DShapeCV& cv : cvs)
        if (cv.ulColor == color)
            Select(cv, select);
}

void C3DShape::deselectAll()
{
    for (C3DShapeCV& cv : cvs)
        Select(cv, false);
}

void C3DShape::setSelectedColor(uint32_t color)
{
    for (C3DShapeCV& cv : cvs)
        if (cv.isSelected())
            cv.ulColor = color;
}

// The wider type keeps the answers apart: each 32-bit colour, 0xFFFFFFFF included, differs from
// -1. With several vertices selected, the one with the lowest index decides.
int64_t C3DShape::firstSelectedColor() const
{
    for (const C3DShapeCV& cv : cvs)
        if (cv.isSelected())
            return cv.ulColor;
    return -1;
}

// Takes the first vertex within 5 map units (25 is the square), not the nearest, so of two close
// vertices the lower index wins.
int32_t C3DShape::vertexAt(int32_t x, int32_t y) const
{
    for (size_t k = 0; k < cvs.size(); ++k) {
        const float dx = cvs[k].x + static_cast<float>(sX - x), dy = cvs[k].y + static_cast<float>(sY - y);
        if (dx * dx + dy * dy <= 25.0f)
            return static_cast<int32_t>(k);
    }
    return -1;
}

// Changes cvs and not mesh.vertices, which the bounding box and containsPoint read.
void C3DShape::moveVertices(float dx, float dy, bool selectedOnly)
{
    for (C3DShapeCV& cv : cvs)
        if (!selectedOnly || cv.isSelected()) {
            cv.x += dx;
            cv.y += dy;
        }
    markMoved();
}

// Drags selected vertices with a strength that falls off in a straight line from 0.75 at the point
// to 0 at the radius. At a distance of 10 with radius 40, f is 0.75 * 30 / 40 = 0.5625, so a dx of
// 16 moves the vertex by 9.
void C3DShape::pullVertices(int32_t x, int32_t y, float radius, float dx, float dy)
{
    // Also refuses NaN, and keeps the division by radius below valid.
    if (!(radius > 0))
        return;
    for (C3DShapeCV& cv : cvs) {
        if (!cv.isSelected())
            continue;
        const float d = VectorLength2D(cv.x + static_cast<float>(sX - x), cv.y + static_cast<float>(sY - y));
        if (d >= radius)
            continue;
        const float f = 0.75f * (radius - d) / radius;
        cv.x += dx * f;
        cv.y += dy * f;
    }
    markMoved();
}

void C3DShape::rotateSelected(int32_t degrees, int32_t x, int32_t y)
{
    // The centre arrives in map coordinates, while the vertices are relative to the shape, so it
    // is converted once before the loop.
    const float centre[2] = {static_cast<float>(x - sX), static_cast<float>(y - sY)};
    for (C3DShapeCV& cv : cvs)
        if (cv.isSelected()) {
            float p[2] = {cv.x, cv.y};
            RotatePointByDegrees(degrees, centre, p);
            cv.x = p[0];
            cv.y = p[1];
        }
    markMoved();
}

void C3DShape::scaleSelected(float factor, int32_t x, int32_t y)
{
    const float centre[3] = {static_cast<float>(x - sX), static_cast<float>(y - sY), 0};
    for (C3DShapeCV& cv : cvs)
        if (cv.isSelected()) {
            // z goes into the scaling because ScalePointAbout takes three coordinates, but it is
            // not written back: the depth of a vertex stays as it was.
            float p[3] = {cv.x, cv.y, cv.z};
            ScalePointAbout(p, centre, factor);
            cv.x = p[0];
            cv.y = p[1];
        }
    markMoved();
}

} // namespace km

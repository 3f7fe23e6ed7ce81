// Drawing primitives: unit and keyed meshes, rectangles, frames, lines, circles and text.
#include "gfx/GfxEngine.h"

#include "gfx/Font.h"
#include "kmgen_lib/_exception.h"
#include "kmgen_lib/geometry.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace {

// Draws shapes by stretching and moving small cached meshes instead of writing new vertices for
// each call. While the engine is recording, a draw call stores a command with its coordinates in
// 16-bit fields; otherwise it finds or builds the mesh, sets scale and offset in the matrix and
// ends in drawMesh. Gradients, rings, arcs and strips are kept by key in small tables shared
// through TheMeshes, and a mesh is written again once its vertex chunk is no longer valid. Text
// goes glyph by glyph through drawPureGfx.
constexpr float kTwoPi = 6.283185307f;
// The most vertices one mesh can hold (chunks count them in 16 bits).
constexpr int32_t kMaxMeshVertices = 0x7FFF;

// A mesh written once and reused while its vertex chunk stays valid.
void WriteMesh(kmgapi& api, kmgVC& vc, int32_t n, const float* xyz, const float* uv, const uint32_t* colors)
{
    // The count is narrowed to 16 bits here, so n must not exceed kMaxMeshVertices; callers with
    // variable counts check that first.
    api.vc_init(&vc, 0, static_cast<int16_t>(n));
    // On failure the mesh stays unwritten, and no error reaches the caller.
    if (api.vcp_open(&vc) < 0)
        return;
    api.vc_writeXYZs(xyz, n);
    if (uv) {
        api.vc_rewind();
        api.vc_writeUVs(uv, n);
    }
    // Needed with or without texture coordinates, since writing the positions has already moved
    // past the last vertex.
    api.vc_rewind();
    if (colors) {
        api.vc_writeColors(colors, n);
    } else {
        // Without colours each vertex becomes opaque white.
        for (int32_t i = 0; i < n; ++i)
            api.vc_setColor(0xFFFFFFFF);
    }
    api.vcp_close();
}

// Identifies a ring, disc or arc: c0 is the colour at the centre or inner edge, c1 the one at the
// outer edge. Radii and arc are compared exactly, so the slightest difference makes a new mesh.
// Full circles leave arc at 0.
struct CircleKey
{
    uint32_t c0 = 0, c1 = 0;
    int16_t segments = 0;
    float inner = 0, outer = 0, arc = 0;
    bool operator==(const CircleKey&) const = default;
};

// Four corner colours in the vertex order of the quad: top left, top right, bottom left, bottom
// right.
struct ColorKey4
{
    uint32_t c[4] = {};
    bool operator==(const ColorKey4&) const = default;
};

// Like ColorKey4, but with the centre colour in front of the four corners.
struct ColorKey5
{
    uint32_t c[5] = {};
    bool operator==(const ColorKey5&) const = default;
};

// A fixed number of meshes by key; a miss takes the slot at the cursor, which moves on in turn.
template <class Key, int N> struct MeshCache
{
    Key keys[N];
    kmgVC meshes[N];
    // Keeps a default key in an unused slot from counting as a hit.
    bool used[N] = {};
    int cursor = 0;

    template <class Build> kmgVC* get(kmgapi& api, const Key& key, Build build)
    {
        for (int i = 0; i < N; ++i)
            if (used[i] && keys[i] == key) {
                // A hit whose vertex chunk has gone is rebuilt in its own slot, and the cursor
                // does not move.
                if (!api.vc_isValid(&meshes[i]))
                    build(meshes[i]);
                return &meshes[i];
            }
        // Slots are replaced in order of filling, not of use: with N = 5 the sixth miss overwrites
        // slot 0 even if it was hit a moment ago. A pointer returned earlier for that slot then
        // shows the new mesh, so don't hold on to it across further calls.
        const int i = cursor;
        cursor = (cursor + 1) % N;
        keys[i] = key;
        used[i] = true;
        build(meshes[i]);
        return &meshes[i];
    }
    void reset()
    {
        for (int i = 0; i < N; ++i) {
            used[i] = false;
            // Assigning a fresh kmgVC also drops the link to the old chunk, so nothing stale is
            // drawn later.
            meshes[i] = kmgVC{};
        }
        cursor = 0;
    }
};

struct Meshes
{
    kmgVC unitQuad, unitLine, unitFrame;
    MeshCache<ColorKey4, 5> gradient;
    MeshCache<ColorKey5, 64> centreGradient;
    MeshCache<CircleKey, 10> circles;
    MeshCache<CircleKey, 5> arcs;
    MeshCache<int32_t, 5> strips;
};

Meshes& TheMeshes()
{
    // Created on the first call and shared by all engine objects in the process.
    static Meshes meshes;
    return meshes;
}

kmgVC* UnitQuad(kmgapi& api)
{
    kmgVC& vc = TheMeshes().unitQuad;
    if (!api.vc_isValid(&vc)) {
        // One unit wide and high with its origin at the top left, so the scale is directly the
        // size in pixels and the translation the corner.
        const float xyz[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
        const float uv[] = {0, 0, 1, 0, 0, 1, 1, 1};
        WriteMesh(api, vc, 4, xyz, uv, nullptr);
    }
    return &vc;
}

kmgVC* UnitLine(kmgapi& api)
{
    kmgVC& vc = TheMeshes().unitLine;
    if (!api.vc_isValid(&vc)) {
        // The diagonal of the unit square: scaling by the two differences turns it into any line,
        // and negative factors point it left or up.
        const float xyz[] = {0, 0, 0, 1, 1, 0};
        const float uv[] = {0, 0, 1, 1};
        WriteMesh(api, vc, 2, xyz, uv, nullptr);
    }
    return &vc;
}

kmgVC* UnitFrame(kmgapi& api)
{
    kmgVC& vc = TheMeshes().unitFrame;
    if (!api.vc_isValid(&vc)) {
        // The first corner is repeated as a fifth point, because a line strip does not close by
        // itself.
        const float xyz[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 0};
        WriteMesh(api, vc, 5, xyz, nullptr, nullptr);
    }
    return &vc;
}

kmgVC* GradientQuad(kmgapi& api, const uint32_t* colors)
{
    // The colours are copied into the key, which the build step below also reads, so mesh and key
    // cannot differ.
    ColorKey4 key;
    std::memcpy(key.c, colors, sizeof key.c);
    return TheMeshes().gradient.get(api, key, [&](kmgVC& vc) {
        const float xyz[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
        const float uv[] = {0, 0, 1, 0, 0, 1, 1, 1};
        WriteMesh(api, vc, 4, xyz, uv, key.c);
    });
}

kmgVC* CentreGradientQuad(kmgapi& api, const uint32_t* colors)
{
    ColorKey5 key;
    std::memcpy(key.c, colors, sizeof key.c);
    return TheMeshes().centreGradient.get(api, key, [&](kmgVC& vc) {
        const float xyz[] = {0.5f, 0.5f, 0, 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 0};
        const float uv[] = {0.5f, 0.5f, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0};
        // A fan must go round the rim, while the key lists bottom left before bottom right; that
        // is why entries 4 and 3 change places. The top left corner comes twice to close the fan.
        const uint32_t c[] = {key.c[0], key.c[1], key.c[2], key.c[4], key.c[3], key.c[1]};
        WriteMesh(api, vc, 6, xyz, uv, c);
    });
}

// Rim points of a circle or arc: count points from angle 0 in steps, truncated to whole units.
void RimPoint(float step, int32_t i, float radius, float* x, float* y)
{
    // Truncation goes towards zero: radius 10 at 45 degrees gives 7.07, so the point lies at (7,
    // 7).
    const float t = static_cast<float>(i) * step;
    *x = std::trunc(std::cos(t) * radius);
    *y = std::trunc(std::sin(t) * radius);
}

// Fan (inner 0), line strip (one-pixel ring) or band between inner and outer radius.
void BuildRing(kmgapi& api, kmgVC& vc, const CircleKey& k, int32_t points, float step, bool oneLine)
{
    std::vector<float> xyz, uv;
    std::vector<uint32_t> colors;
    // This is tested before oneLine, and callers choose their primitive type in the same order; if
    // the two disagreed, the vertices would be read as the wrong shape. The fan has one vertex
    // more than there are rim points.
    if (k.inner == 0) {
        xyz = {0, 0, 0};
        uv = {0, 0};
        colors = {k.c0};
        for (int32_t i = 0; i < points; ++i) {
            float x, y;
            RimPoint(step, i, k.outer, &x, &y);
            xyz.insert(xyz.end(), {x, y, 0});
            uv.insert(uv.end(), {0, 0});
            colors.push_back(k.c1);
        }
    } else if (oneLine) {
        for (int32_t i = 0; i < points; ++i) {
            float x, y;
            RimPoint(step, i, k.outer, &x, &y);
            xyz.insert(xyz.end(), {x, y, 0});
            uv.insert(uv.end(), {0, 0});
            colors.push_back(k.c0);
        }
    } else {
        // Both callers pass at least 2 points, so this is never zero.
        const float last = static_cast<float>(points - 1);
        for (int32_t i = 0; i < points; ++i) {
            float x, y;
            // Outer and inner points alternate to form a triangle strip, which takes 2 * points
            // vertices. The first texture coordinate runs from 0 inside to 1 outside, the second
            // from 0 to 1 along the ring.
            RimPoint(step, i, k.outer, &x, &y);
            xyz.insert(xyz.end(), {x, y, 0});
            uv.insert(uv.end(), {1, static_cast<float>(i) / last});
            colors.push_back(k.c1);
            RimPoint(step, i, k.inner, &x, &y);
            xyz.insert(xyz.end(), {x, y, 0});
            uv.insert(uv.end(), {0, static_cast<float>(i) / last});
            colors.push_back(k.c0);
        }
    }
    WriteMesh(api, vc, static_cast<int32_t>(colors.size()), xyz.data(), uv.data(), colors.data());
}

} // namespace

void CGfxEngine::resetMeshCaches()
{
    Meshes& m = TheMeshes();
    // Meshes handed out before this call are blanked too, so fetch them again before drawing.
    m.unitQuad = m.unitLine = m.unitFrame = kmgVC{};
    m.gradient.reset();
    m.centreGradient.reset();
    m.circles.reset();
    m.arcs.reset();
    m.strips.reset();
}

void CGfxEngine::drawMesh(kmgVC* mesh, int32_t kind)
{
    // The caller must have set up the matrix before this, since it is passed on here for the mesh
    // that follows.
    m_pApi->pipe_setWorldMatrix();
    m_pApi->pipe_renderVC(mesh, kind);
}

kmgVC* CGfxEngine::getStripMesh(int16_t segments, int16_t shape)
{
    // Each of the segments + 1 rows has two vertices, so 16382 segments (32766 vertices) is the
    // most that fits.
    if (segments < 1 || 2 * int32_t(segments) + 2 > kMaxMeshVertices)
        return nullptr;
    kmgapi& api = *m_pApi;
    // The shape goes into the upper 16 bits and the segment count into the lower ones, so
    // different pairs cannot meet in one key.
    const int32_t key = int32_t(shape) << 16 | uint16_t(segments);
    return TheMeshes().strips.get(api, key, [&](kmgVC& vc) {
        std::vector<float> xyz, uv;
        for (int32_t j = 0; j <= segments; ++j) {
            const float t = static_cast<float>(j) / static_cast<float>(segments);
            // With a shape other than 0 the strip bulges in z along a half sine wave: flat at both
            // ends and highest at t = 0.5, which is 90 degrees.
            const float z = shape ? km::SinDeg(t * 180.0f) : 0.0f;
            xyz.insert(xyz.end(), {0, t, z, 1, t, z});
            uv.insert(uv.end(), {0, t, 1, t});
        }
        WriteMesh(api, vc, 2 * segments + 2, xyz.data(), uv.data(), nullptr);
    });
}

kmgVC* CGfxEngine::getUnitQuad()
{
    return UnitQuad(*m_pApi);
}

kmgVC* CGfxEngine::getCircleMesh(uint32_t innerColor, uint32_t outerColor, int16_t segments, float inner,
                                 float outer, int32_t* kind)
{
    if (segments < 0)
        return nullptr;
    CircleKey key;
    key.c0 = innerColor;
    key.c1 = outerColor;
    key.segments = segments;
    key.inner = inner;
    key.outer = outer;
    const bool oneLine = inner == outer;
    // segments counts the extra points in each quarter. The last point repeats the first after a
    // full turn: 3 segments give 17 points, 22.5 degrees apart. drawCircleMesh uses the same cache
    // and must derive points and step in the same way.
    const int32_t points = 4 * int32_t(segments) + 5;
    // Checks against a band's two vertices per point, whatever the shape, which allows up to 4094
    // segments.
    if (2 * points > kMaxMeshVertices)
        return nullptr;
    const float step = kTwoPi / static_cast<float>(4 * int32_t(segments) + 4);
    kmgapi& api = *m_pApi;
    // The mesh can only be drawn with this primitive type. It is not written when the call returns
    // null.
    if (kind)
        *kind = inner == 0 ? KMG_PT_TRIANGLEFAN : (oneLine ? KMG_PT_LINESTRIP : KMG_PT_TRIANGLESTRIP);
    return TheMeshes().circles.get(api, key, [&](kmgVC& vc) { BuildRing(api, vc, key, points, step, oneLine); });
}

bool CGfxEngine::isVertexPoolFull(int16_t pool)
{
    // A pool that does not exist counts as not full.
    const kmgVCPool* entry = m_pApi->vcp_get(pool);
    if (!entry)
        return false;
    // The threshold is a fraction of the pool: at 0.5, a pool of 1000 vertices would count as full
    // from 500 on.
    return static_cast<float>(entry->m_lVertexNext) >=
           static_cast<float>(entry->m_lVertices) * s_fVertexPoolThreshold;
}

bool CGfxEngine::dynvc_discard(int16_t pool)
{
    if (isRecording())
        km::ErrorBox("dynvc_discard() not allowed in pipe.");
    if (!m_commands.empty())
        km::ErrorBox("dynvc_discard() not allowed with filled pipe.");
    // The meshes in this file are set up in pool 0; their vc_isValid test decides at the next use
    // whether they have to be written again.
    m_pApi->vcp_recreate(pool);
    return true;
}

bool CGfxEngine::drawRect(const PureGfx* image, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    checkPrimary("drawRect");
    const int32_t hx = image ? image->sHotX : 0, hy = image ? image->sHotY : 0;
    if (!isVisible(x1 + hx, y1 + hy, x2 + hx, y2 + hy))
        return false;
    if (isRecording()) {
        GfxCommand* c = record(203);
        c->uMarker = (m_ulFlags & F_MARKDRAWN) ? 0x8000 : 0;
        c->pB = image;
        c->x = static_cast<int16_t>(x1 + hx);
        c->y = static_cast<int16_t>(y1 + hy);
        // Both corners belong to the rectangle, so 10 to 19 is stored as a width of 10.
        c->width = static_cast<int16_t>(x2 - x1 + 1);
        c->height = static_cast<int16_t>(y2 - y1 + 1);
        return true;
    }
    // Computed in 64 bits so that far apart corners do not overflow. Growth counts on both sides:
    // 10 to 19 with m_lGrowX 2 is 14 wide and starts at 8. Negative growth can leave nothing to
    // draw.
    const int64_t w = int64_t(x2) - x1 + 1 + 2 * int64_t(m_lGrowX);
    const int64_t h = int64_t(y2) - y1 + 1 + 2 * int64_t(m_lGrowY);
    if (w <= 0 || h <= 0)
        return false;
    kmgapi& api = *m_pApi;
    kmgVC* mesh;
    int32_t kind = KMG_PT_TRIANGLESTRIP;
    // The four-colour gradient wins if both flags are set. The centre gradient is a fan and needs
    // its own primitive type.
    if (m_ulFlags & F_GRADIENT4) {
        mesh = GradientQuad(api, m_colors);
    } else if (m_ulFlags & F_GRADIENT5) {
        mesh = CentreGradientQuad(api, m_colors);
        kind = KMG_PT_TRIANGLEFAN;
    } else {
        mesh = UnitQuad(api);
    }
    // Scaling comes before translation; the other way round the offset would be scaled as well.
    api.matrix_setScaling(static_cast<float>(w), static_cast<float>(h), 0);
    api.matrix_translate(static_cast<float>(int64_t(x1) - m_lGrowX),
                         static_cast<float>(int64_t(y1) - m_lGrowY), 0);
    drawMesh(mesh, kind);
    if (!(m_ulFlags & F_NORECTUSAGE) && image)
        gfxCachesUsageNotify(image);
    m_ulFlags &= ~F_RECTDRAWN;
    return true;
}

bool CGfxEngine::drawRectSized(kmgTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height)
{
    checkPrimary("drawRect");
    if (!isVisible(x, y, x + width, y + height))
        return false;
    if (isRecording()) {
        GfxCommand* c = record(221);
        c->uMarker = (m_ulFlags & F_MARKDRAWN) ? 0x8000 : 0;
        // Only the pointer is recorded, so the texture must still exist when the command is
        // played.
        c->pB = texture;
        c->x = static_cast<int16_t>(x);
        c->y = static_cast<int16_t>(y);
        c->width = static_cast<int16_t>(width);
        c->height = static_cast<int16_t>(height);
        return true;
    }
    if (width <= 0 || height <= 0)
        return false;
    kmgapi& api = *m_pApi;
    api.pipe_setTexture(texture);
    api.matrix_setScaling(static_cast<float>(width), static_cast<float>(height), 0);
    api.matrix_translate(static_cast<float>(x), static_cast<float>(y), 0);
    drawMesh(UnitQuad(api), KMG_PT_TRIANGLESTRIP);
    return true;
}

bool CGfxEngine::drawFrame(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t carried)
{
    checkPrimary("drawFrame");
    // Puts the corners in order, since the bars and sizes below count on x1 <= x2 and y1 <= y2.
    if (x2 < x1)
        std::swap(x1, x2);
    if (y2 < y1)
        std::swap(y1, y2);
    if (isRecording()) {
        GfxCommand* c = record(204);
        c->uMarker = (m_ulFlags & F_MARKDRAWN) ? 0x8000 : 0;
        c->lA = carried;
        c->x = static_cast<int16_t>(x1);
        c->y = static_cast<int16_t>(y1);
        c->width = static_cast<int16_t>(x2 - x1 + 1);
        c->height = static_cast<int16_t>(y2 - y1 + 1);
        return true;
    }
    const int32_t w = m_lLineWidth;
    // A thick frame is four filled bars inside the given corners. The side bars take the full
    // height and the others just fill the gap, so no corner is painted twice: for 0 to 9 with
    // width 2 they cover 0-1, 8-9 and 2-7.
    if (w > 1) {
        bool drawn = drawRect(nullptr, x1, y1, x1 + w - 1, y2);
        drawn |= drawRect(nullptr, x2 - w + 1, y1, x2, y2);
        // When the side bars already meet, there is no gap and the top and bottom bars are left
        // out.
        if (x1 + w <= x2 - w) {
            drawn |= drawRect(nullptr, x1 + w, y1, x2 - w, y1 + w - 1);
            drawn |= drawRect(nullptr, x1 + w, y2 - w + 1, x2 - w, y2);
        }
        return drawn;
    }
    kmgapi& api = *m_pApi;
    // No + 1 here: the line's points must land on x1 and x2 themselves, so 10 to 19 scales by 9.
    api.matrix_setScaling(static_cast<float>(x2 - x1), static_cast<float>(y2 - y1), 0);
    api.matrix_translate(static_cast<float>(x1), static_cast<float>(y1), 0);
    drawMesh(UnitFrame(api), KMG_PT_LINESTRIP);
    return true;
}

bool CGfxEngine::drawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t carried)
{
    if (s_ucDebugSwitches & DBG_NOLINES)
        return false;
    checkPrimary("drawLine");
    if (isRecording()) {
        GfxCommand* c = record(205);
        c->uMarker = (m_ulFlags & F_MARKDRAWN) ? 0x8000 : 0;
        c->lA = carried;
        c->x = static_cast<int16_t>(x1);
        c->y = static_cast<int16_t>(y1);
        // A signed difference rather than a size, so that the direction of the line is kept.
        c->width = static_cast<int16_t>(x2 - x1);
        c->height = static_cast<int16_t>(y2 - y1);
        return true;
    }
    kmgapi& api = *m_pApi;
    api.matrix_setScaling(static_cast<float>(int64_t(x2) - x1), static_cast<float>(int64_t(y2) - y1), 0);
    api.matrix_translate(static_cast<float>(x1), static_cast<float>(y1), 0);
    drawMesh(UnitLine(api), KMG_PT_LINESTRIP);
    return true;
}

// kind: 0 circle, 1 disc, 2 ellipse (an arc).
bool CGfxEngine::drawCircleMesh(int kind, int32_t cx, int32_t cy, int32_t radius, float arc, int16_t segments,
                                float yFactor)
{
    checkPrimary("drawCircle");
    if (isRecording()) {
        // Indexed by kind, which therefore has to be 0, 1 or 2.
        static const int16_t opcodes[] = {207, 209, 222};
        GfxCommand* c = record(opcodes[kind]);
        auto* block = static_cast<int16_t*>(pipeAlloc(8));
        block[0] = static_cast<int16_t>(cx);
        block[1] = static_cast<int16_t>(cy);
        block[2] = static_cast<int16_t>(radius);
        block[3] = segments;
        c->pB = block;
        // Only an ellipse needs both floats. For the others yFactor travels as raw bits in lA and
        // must be turned back the same way, not converted as a number.
        if (kind == 2) {
            c->fx = arc;
            c->fy = yFactor;
        } else {
            c->lA = std::bit_cast<int32_t>(yFactor);
        }
        // The command also carries the enclosing square: centre 100 with radius 10 gives x 90 and
        // width 21. yFactor does not change it.
        c->x = static_cast<int16_t>(cx - radius);
        c->y = static_cast<int16_t>(cy - radius);
        c->width = c->height = static_cast<int16_t>(2 * radius + 1);
        return true;
    }
    if (radius <= 0 || segments < 0)
        return false;
    CircleKey key;
    key.c0 = m_colors[0];
    key.c1 = m_colors[1];
    key.segments = segments;
    key.outer = static_cast<float>(radius);
    // An inner radius of 0 makes BuildRing fill a disc; equal radii make a thin outline.
    key.inner = kind == 1 ? 0.0f : key.outer;
    if (kind != 1 && m_lLineWidth > 1) {
        // The line width is split evenly around the radius: 20 with width 4 becomes a band from 18
        // to 22. If the inner radius comes out as exactly 0, the shape is drawn as a filled fan.
        key.inner = static_cast<float>(radius) - static_cast<float>(m_lLineWidth) / 2;
        key.outer = static_cast<float>(radius) + static_cast<float>(m_lLineWidth) / 2;
    }
    const bool oneLine = m_lLineWidth == 1 && key.inner == key.outer;
    int32_t points;
    float step;
    if (kind == 2) {
        key.arc = arc;
        // An arc stays open and ends exactly at its angle: 90 degrees with 2 segments gives 4
        // points at 0, 30, 60 and 90.
        points = int32_t(segments) + 2;
        step = (arc / 360.0f * kTwoPi) / static_cast<float>(int32_t(segments) + 1);
    } else {
        points = 4 * int32_t(segments) + 5;
        step = kTwoPi / static_cast<float>(4 * int32_t(segments) + 4);
    }
    if (2 * points > kMaxMeshVertices)
        return false;
    kmgapi& api = *m_pApi;
    auto build = [&](kmgVC& vc) { BuildRing(api, vc, key, points, step, oneLine); };
    kmgVC* mesh =
        kind == 2 ? TheMeshes().arcs.get(api, key, build) : TheMeshes().circles.get(api, key, build);
    // Must follow the same order of tests as BuildRing, because the mesh itself does not say how
    // it is to be drawn.
    const int32_t primitive =
        key.inner == 0 ? KMG_PT_TRIANGLEFAN : (oneLine ? KMG_PT_LINESTRIP : KMG_PT_TRIANGLESTRIP);
    // Arcs are built from angle 0, so their start angle comes from this rotation, and one mesh
    // serves every direction. The squash by yFactor follows the rotation.
    if (kind == 2) {
        api.matrix_setRotationZ(m_fShapeRotA);
        api.matrix_scale(1, yFactor, 1);
    } else {
        api.matrix_setScaling(1, yFactor, 1);
    }
    api.matrix_translate(static_cast<float>(cx), static_cast<float>(cy), 0);
    drawMesh(mesh, primitive);
    return true;
}

bool CGfxEngine::drawCircle(int32_t cx, int32_t cy, int32_t radius, int16_t segments, float yFactor)
{
    return drawCircleMesh(0, cx, cy, radius, 0, segments, yFactor);
}

bool CGfxEngine::drawDisc(int32_t cx, int32_t cy, int32_t radius, int16_t segments, float yFactor)
{
    return drawCircleMesh(1, cx, cy, radius, 0, segments, yFactor);
}

bool CGfxEngine::drawEllipse(int32_t cx, int32_t cy, int32_t radius, float arc, int16_t segments,
                             float yFactor)
{
    return drawCircleMesh(2, cx, cy, radius, arc, segments, yFactor);
}

bool CGfxEngine::drawTextGlyphs(const char* text, int32_t x, int32_t y)
{
    // m_pFont must be set; drawText makes sure of that before it calls.
    const km::CFont& font = *m_pFont;
    const int32_t startX = x;
    int32_t column = 0;
    for (const char* p = text; *p; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c == 9) {
            // Tabs go to the next multiple of 4 columns: from column 5, k is 3 and the next column
            // is 8. Fonts without a fixed width use the average width for each column skipped.
            const int32_t k = 4 - column % 4;
            x += k * (font.sFixedWidth ? font.sFixedWidth : font.sAverageWidth);
            column += k;
        } else if (c == 10) {
            y += font.sMaxHeight + font.sLineSpacing;
            x = startX;
            column = 0;
        } else {
            if (PureGfx* glyph = font.getGlyph(c))
                drawPureGfx(glyph, static_cast<float>(x + glyph->sHotX),
                            static_cast<float>(y + glyph->sHotY));
            // The position advances even if the font has no glyph for the character, which leaves
            // a gap.
            x += font.sFixedWidth ? font.sFixedWidth : font.getCharWidth(c);
            ++column;
        }
    }
    return true;
}

bool CGfxEngine::drawText(const char* text, int32_t x, int32_t y)
{
    if (!text || !m_pFont)
        return false;
    if (isRecording()) {
        for (const char* p = text; *p; ++p) {
            // The cast keeps characters above 127 from becoming negative.
            const auto c = static_cast<unsigned char>(*p);
            if (c == 9 || c == 10)
                continue;
            // Glyphs are cached before the text command itself is recorded; tabs and line feeds
            // draw nothing and are skipped.
            if (PureGfx* glyph = m_pFont->getGlyph(c))
                cacheForRecording(glyph);
        }
        // The text is copied along with its final zero, so the caller may change or free the
        // string before the command is played.
        const size_t n = std::strlen(text) + 1;
        auto* copy = static_cast<char*>(pipeAlloc(static_cast<int32_t>(n)));
        std::memcpy(copy, text, n);
        GfxCommand* c = record(218);
        c->pA = copy;
        c->x = static_cast<int16_t>(x);
        c->y = static_cast<int16_t>(y);
        return true;
    }
    // Saved because the shadow pass sets m_lEffect to 0; both values are put back at the end.
    const int32_t effect = m_lEffect;
    const intptr_t parameter = m_lEffectParam;
    if (effect == EFFECT_SHADOWTEXT) {
        const auto p = static_cast<int32_t>(parameter);
        push(s_sDrawMode);
        push(static_cast<int32_t>(m_colors[0]));
        setDrawMode(5);
        setColor(0xFF808080);
        m_lEffect = 0;
        // The shadow is drawn first so that the text covers it. It lies p + 1 pixels to the right
        // and down, so a parameter of 0 still shifts it by one.
        drawTextGlyphs(text, x + p + 1, y + p + 1);
        // Popped in reverse order of the pushes: the colour first, then the draw mode.
        setColor(static_cast<uint32_t>(pop()));
        setDrawMode(static_cast<int16_t>(pop()));
    }
    drawTextGlyphs(text, x, y);
    m_lEffect = effect;
    m_lEffectParam = parameter;
    return true;
}

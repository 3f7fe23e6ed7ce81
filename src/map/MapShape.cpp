// Map shapes: copying, centre and radius, index runs and the upload into a vertex pool.
#include "map/MapShape.h"

#include "gfx/GfxEngine.h"
#include "gfx/GfxSet.h"
#include "map/MapHooks.h"
#include "gfx/NamedRef.h"

#include <algorithm>
#include <cmath>

namespace km {

namespace {

// A vertex block counts its vertices in 16 bits.
constexpr size_t kMaxBlockVertices = 32767;

} // namespace

// The base is built fresh instead of copied, so no uploaded block is shared between two shapes;
// the copy needs its own build. bColored is 0 again, which makes that build write white until it
// is set.
CMapShape::CMapShape(const CMapShape& other) : GfxMapShape(), vertices(other.vertices)
{
    std::copy_n(other.centre, 3, centre);
    indices.entries = other.indices.entries;
}

// Centre, radius, bCentred, bColored and texture keep their values.
void CMapShape::clear()
{
    vertices.clear();
    indices.entries.clear();
    runs.clear();
    runKinds.clear();
}

// Scaling is about the origin. Because the centre moves along with the vertices, the centred
// positions that build uploads grow by exactly the same factor.
void CMapShape::scale(float factor)
{
    for (MapShapeVertex& v : vertices) {
        v.x *= factor;
        v.y *= factor;
        v.z *= factor;
    }
    for (float& c : centre)
        c *= factor;
}

void CMapShape::computeCentre()
{
    // The start values presume coordinates within -10000..10000. Without vertices they average to
    // a centre of 0 on each axis, which counts as centred. Vertices from 20 to 140 on x give 80,
    // so bCentred becomes 0.
    float lo[3] = {10000, 10000, 10000}, hi[3] = {-10000, -10000, -10000};
    for (const MapShapeVertex& v : vertices) {
        const float p[3] = {v.x, v.y, v.z};
        for (int i = 0; i < 3; ++i) {
            lo[i] = std::min(lo[i], p[i]);
            hi[i] = std::max(hi[i], p[i]);
        }
    }
    bool inside = true;
    for (int i = 0; i < 3; ++i) {
        centre[i] = (lo[i] + hi[i]) / 2;
        inside = inside && centre[i] >= -50 && centre[i] <= 50;
    }
    bCentred = inside ? 1 : 0;
}

// Distances are taken from the stored centre, so computeCentre has to run first when the vertices
// have changed.
void CMapShape::computeRadius()
{
    float r = 0;
    for (const MapShapeVertex& v : vertices) {
        const float dx = v.x - centre[0], dy = v.y - centre[1], dz = v.z - centre[2];
        r = std::max(r, std::sqrt(dx * dx + dy * dy + dz * dz));
    }
    fRadius = r;
}

void CMapShape::quadToStrip()
{
    const std::vector<int16_t>& e = indices.entries;
    // Seven entries are two triangles of three indices plus the list terminator.
    if (e.size() != 7 || e[6] != CMapShapeIndices::kEndList)
        return;
    // A terminator among the first six entries would mean several shorter runs, not two triangles.
    for (int i = 0; i < 6; ++i)
        if (e[static_cast<size_t>(i)] < 0)
            return;
    const int16_t a[3] = {e[0], e[1], e[2]}, b[3] = {e[3], e[4], e[5]};
    auto inB = [&](int16_t v) { return v == b[0] || v == b[1] || v == b[2]; };
    auto inA = [&](int16_t v) { return v == a[0] || v == a[1] || v == a[2]; };
    int onlyA = -1, shared = 0;
    for (int i = 0; i < 3; ++i) {
        if (inB(a[i]))
            ++shared;
        else
            onlyA = i;
    }
    int onlyB = -1;
    for (int i = 0; i < 3; ++i)
        if (!inA(b[i]))
            onlyB = i;
    // Identical triangles share three corners and others share fewer than two; neither makes a
    // strip. Example: 0 1 2, 2 1 3, -1 has 0 alone in the first and 3 alone in the second, which
    // gives 0 1 2 3, -2.
    if (shared != 2 || onlyA < 0 || onlyB < 0)
        return;
    // The first triangle's own vertex leads, its two shared ones follow in its winding.
    indices.entries = {a[onlyA], a[(onlyA + 1) % 3], a[(onlyA + 2) % 3], b[onlyB],
                       CMapShapeIndices::kEndStrip};
}

// ---- index runs ----

int32_t CMapShape::runCount() const
{
    // Terminators are counted, so trailing indices without one do not form a run yet.
    return static_cast<int32_t>(
        std::count_if(indices.entries.begin(), indices.entries.end(), [](int16_t v) { return v < 0; }));
}

int32_t CMapShape::runStart(int32_t n) const
{
    if (n == 0)
        return 0;
    // Run n begins behind the terminator of run n - 1, when run n exists.
    return n < 0 || n >= runCount() ? -1 : runEnd(n - 1);
}

// One past the terminator of run n; -1 when there is no run n.
int32_t CMapShape::runEnd(int32_t n) const
{
    if (n < 0)
        return -1;
    int32_t seen = 0;
    const std::vector<int16_t>& e = indices.entries;
    // seen only advances on terminators, because the sign test comes first. For 0 1 2 -1 3 4 5 6
    // -2 the end of run 0 is 4 and that of run 1 is 9.
    for (size_t i = 0; i < e.size(); ++i)
        if (e[i] < 0 && seen++ == n)
            return static_cast<int32_t>(i + 1);
    return -1;
}

int16_t CMapShape::runKind(int32_t n) const
{
    const int32_t end = runEnd(n);
    return end < 0 ? 0 : indices.entries[static_cast<size_t>(end - 1)];
}

int32_t CMapShape::triangleCount(int32_t n) const
{
    const int32_t s = runStart(n), e = runEnd(n);
    // runStart answers 0 for run 0 even in an empty shape, so there the missing run shows in
    // runEnd.
    if (s < 0 || e < 0)
        return 0;
    switch (runKind(n)) {
    case CMapShapeIndices::kEndStrip:
        // The span includes the terminator: four strip vertices span 5 entries and make 2
        // triangles. The maximum catches strips too short for one triangle.
        return std::max(0, e - s - 3);
    case CMapShapeIndices::kEndList:
        // Integer division drops one or two leftover indices at the end of a list.
        return (e - s - 1) / 3;
    default:
        return 0;
    }
}

bool CMapShape::getTriangle(int32_t n, int32_t k, int16_t out[3]) const
{
    if (k < 0 || k >= triangleCount(n))
        return false;
    const int32_t s = runStart(n);
    // Strip triangles overlap and start one entry apart, list triangles three apart. Strip corners
    // come out in stored order; the winding of odd triangles is not turned.
    const int32_t first = runKind(n) == CMapShapeIndices::kEndStrip ? s + k : s + 3 * k;
    for (int i = 0; i < 3; ++i)
        out[i] = indices.entries[static_cast<size_t>(first + i)];
    return true;
}

bool CMapShape::setTriangle(int32_t n, int32_t k, const int16_t in[3])
{
    // Neighbouring strip triangles share entries, so writing one would change the others. The new
    // indices are not checked; a negative one would act as a terminator and split the run.
    if (runKind(n) != CMapShapeIndices::kEndList || k < 0 || k >= triangleCount(n))
        return false;
    const int32_t first = runStart(n) + 3 * k;
    for (int i = 0; i < 3; ++i)
        indices.entries[static_cast<size_t>(first + i)] = in[i];
    return true;
}

int32_t CMapShape::countIndices() const
{
    return static_cast<int32_t>(
        std::count_if(indices.entries.begin(), indices.entries.end(), [](int16_t v) { return v >= 0; }));
}

bool CMapShape::isIndex(int32_t k) const
{
    return k >= 0 && static_cast<size_t>(k) < indices.entries.size() &&
           indices.entries[static_cast<size_t>(k)] >= 0;
}

// Taking off a terminator reopens the last run: its indices no longer count as a run until a new
// terminator is appended.
void CMapShape::removeLastEntry()
{
    if (!indices.entries.empty())
        indices.entries.pop_back();
}

// A cyclic shift, a b c to b c a, which keeps the winding.
void CMapShape::rotateTriangle(int16_t t[3])
{
    const int16_t a = t[0];
    t[0] = t[1];
    t[1] = t[2];
    t[2] = a;
}

// ---- upload ----

bool CMapShape::build(bool withTexture, int16_t pool)
{
    runs.clear();
    runKinds.clear();
    float rect[4] = {0, 0, 1, 1};
    if (withTexture) {
        // The lookup is made once; a texture marked as not found, which includes one without a
        // name, is not searched for again.
        if (!texture.pResolved && !texture.isNotFound()) {
            if (texture.getName() && *texture.getName())
                texture.resolveGfx(&gGfxRefs, true);
            else
                texture.flags |= CNamedRef::kNotFound;
        }
        const CGfxSet* set = imageSet();
        if (const float* atlas = set ? pureGfx_getAtlasRect(set->get(0)) : nullptr)
            std::copy_n(atlas, 4, rect);
    }
    CGfxEngine* engine = CGfxEngine::primary();
    // Without an engine the runs are still walked, but none is uploaded.
    kmgapi* api = engine ? &engine->subApi() : nullptr;
    std::vector<float> xyz, uv;
    std::vector<uint32_t> colors;
    bool broken = false;
    for (const int16_t entry : indices.entries) {
        if (entry >= 0) {
            if (static_cast<size_t>(entry) >= vertices.size()) {
                // The rest of the run is still read, so that its terminator is reached and the
                // next run starts fresh.
                broken = true;
                continue;
            }
            const MapShapeVertex& v = vertices[static_cast<size_t>(entry)];
            // Tenths of a pixel become pixels around the centre, with z turned over: x 250 at
            // centre 50 gives 20, z 30 at centre 10 gives -2.
            xyz.insert(xyz.end(), {(v.x - centre[0]) / 10, (v.y - centre[1]) / 10, (v.z - centre[2]) / -10});
            uv.insert(uv.end(), {rect[0] + (rect[2] - rect[0]) * v.u, rect[1] + (rect[3] - rect[1]) * v.v});
            colors.push_back(bColored ? v.color : 0xFFFFFFFFu);
            continue;
        }
        // An unknown negative entry ends the whole upload, not just its run.
        if (entry != CMapShapeIndices::kEndList && entry != CMapShapeIndices::kEndStrip)
            break;
        const size_t n = colors.size();
        kmgVC block;
        if (broken) {
            MapLog("[E] CMapShape::build: a run indexes beyond the %zu vertices; skipped\n", vertices.size());
        } else if (n > kMaxBlockVertices) {
            MapLog("[E] CMapShape::build: a run of %zu vertices is larger than a vertex block; skipped\n", n);
        } else if (n > 0 && api && api->vc_init(&block, pool, static_cast<int16_t>(n)) >= 0 &&
                   api->vcp_open(&block) >= 0) {
            const auto count = static_cast<int32_t>(n);
            api->vc_writeXYZs(xyz.data(), count);
            // Positions, coordinates and colours are separate passes over the same vertices, so
            // the block is rewound between them.
            api->vc_rewind();
            api->vc_writeUVs(uv.data(), count);
            api->vc_rewind();
            api->vc_writeColors(colors.data(), count);
            api->vcp_close();
            runs.push_back(block);
            // Both vectors grow together. A skipped run leaves no entry, so position i here need
            // not be index run i.
            runKinds.push_back(entry == CMapShapeIndices::kEndStrip ? kRunStrip : kRunList);
        }
        xyz.clear();
        uv.clear();
        colors.clear();
        broken = false;
    }
    return true;
}

bool CMapShape::checkRefs()
{
    CGfxEngine* engine = CGfxEngine::primary();
    // Tested on its own because all_of is true for an empty range.
    if (runs.empty() || !engine)
        return false;
    kmgapi& api = engine->subApi();
    return std::all_of(runs.begin(), runs.end(), [&](const kmgVC& vc) { return api.vc_isValid(&vc); });
}

// Each axis keeps its centre and stretches the offset from it: point 10, centre 4, factor 2 gives
// 16.
void ScalePointAbout(float* point, const float* centre, float factor)
{
    if (!point)
        return;
    for (int i = 0; i < 3; ++i) {
        const float c = centre ? centre[i] : 0.0f;
        point[i] = c + (point[i] - c) * factor;
    }
}

} // namespace km

// Mesh sets and their frames: boxes, radii, the two-triangle quad, scaling and the upload of a frame
// for drawing.
#include "gfx/G3DMeshSet.h"

#include "gfx/GfxEngine.h"
#include "gfx/NamedRef.h"
#include "gfx/GfxSet.h"
#include "kmgen_lib/StrDupMem.h"

#include <algorithm>
#include <cmath>

namespace {

// The engine's own pool, created with the engine.
constexpr int16_t kEnginePool = 0;
// A vertex block counts its vertices in 16 bits.
constexpr size_t kMaxBlockVertices = 32767;

} // namespace

// Turns the frames handed over by the mesh reader into drawable meshes. addMesh stores the lists
// and works out box, radius and quad once; checkRefs later tells whether the uploaded blocks still
// hold, and build uploads them anew by expanding the index runs. runs and runKinds are filled in
// step, one kind per block. The set owns its meshes and lends out plain pointers, which last until
// deleteAll or the end of the set. Without a primary engine both checkRefs and build return false.
CMesh::CMesh()
{
    sPool = kEnginePool;
    bCentred = 1;
}

// Gives the full length per axis, not a distance from the origin: x from -3 to 5 gives 8.
void CMesh::computeBox()
{
    if (vertices.empty()) {
        extents[0] = extents[1] = extents[2] = 0.0f;
        return;
    }
    float low[3] = {vertices[0].x, vertices[0].y, vertices[0].z};
    float high[3] = {low[0], low[1], low[2]};
    for (const G3DVertex& v : vertices) {
        const float p[3] = {v.x, v.y, v.z};
        for (int axis = 0; axis < 3; ++axis) {
            low[axis] = std::min(low[axis], p[axis]);
            high[axis] = std::max(high[axis], p[axis]);
        }
    }
    for (int axis = 0; axis < 3; ++axis)
        extents[axis] = high[axis] - low[axis];
}

void CMesh::computeRadius()
{
    float largest = 0.0f;
    for (const G3DVertex& v : vertices)
        largest = std::max(largest, v.x * v.x + v.y * v.y + v.z * v.z);
    radius = std::sqrt(largest);
}

// Triangles 0 1 2 and 2 1 3 share the edge 1-2, so 3 goes in after 1 and the list becomes 0 1 3 2
// -1. A pair that does not have exactly two corners in common is left as it was.
void CMesh::mergeTrianglePair()
{
    if (indices.size() != 7 || indices[6] != -1)
        return;
    const int16_t a[3] = {indices[0], indices[1], indices[2]};
    const int16_t b[3] = {indices[3], indices[4], indices[5]};
    auto inFirst = [&](int16_t v) { return v == a[0] || v == a[1] || v == a[2]; };
    int shared = 0;
    int16_t extra = -1;
    for (int16_t v : b) {
        if (inFirst(v))
            ++shared;
        else
            extra = v;
    }
    if (shared != 2 || extra < 0)
        return;
    auto inSecond = [&](int16_t v) { return v == b[0] || v == b[1] || v == b[2]; };
    // The new corner goes between the two corners of the shared edge, so the quad runs round.
    std::vector<int16_t> quad;
    for (int i = 0; i < 3; ++i) {
        quad.push_back(a[i]);
        if (inSecond(a[i]) && inSecond(a[(i + 1) % 3]) && (i < 2))
            quad.push_back(extra);
    }
    // Here the shared edge runs from the last corner back to the first, so the extra corner
    // belongs at the end: 0 1 2 with 0 2 3 gives 0 1 2 3.
    if (quad.size() == 3)
        quad.push_back(extra);
    quad.push_back(-1);
    indices = std::move(quad);
}

int32_t CMesh::countIndices() const
{
    return static_cast<int32_t>(
        std::count_if(indices.begin(), indices.end(), [](int16_t v) { return v >= 0; }));
}

bool CMesh::checkRefs()
{
    CGfxEngine* engine = CGfxEngine::primary();
    // A mesh that was not built yet counts as invalid, which makes drawMapShape build it.
    if (runs.empty() || !engine)
        return false;
    kmgapi& api = engine->subApi();
    return std::all_of(runs.begin(), runs.end(), [&](const kmgVC& vc) { return api.vc_isValid(&vc); });
}

bool CMesh::build(bool withTexture, int16_t pool)
{
    runs.clear();
    runKinds.clear();
    float largest = 0.0f;
    for (const G3DVertex& v : vertices)
        largest = std::max(largest, v.x * v.x + v.y * v.y + v.z * v.z);
    // Taken from the vertices as they are now, so a scaling since addMesh is included.
    fRadius = std::sqrt(largest);
    float rect[4] = {0, 0, 1, 1};
    if (withTexture) {
        if (!texture.pResolved && !texture.isNotFound()) {
            if (texture.getName() && *texture.getName())
                texture.resolveGfx(&km::gGfxRefs, true);
            else
                texture.flags |= km::CNamedRef::kNotFound;
        }
        // Texture coordinates are mapped into the picture's part of the atlas: between 0.25 and
        // 0.5, a u of 0.5 becomes 0.375. Without an atlas rectangle they stay as they are.
        const CGfxSet* set = imageSet();
        if (const float* atlas = set ? pureGfx_getAtlasRect(set->get(0)) : nullptr)
            std::copy_n(atlas, 4, rect);
    }
    CGfxEngine* engine = CGfxEngine::primary();
    if (!engine)
        return false;
    kmgapi& api = engine->subApi();
    std::vector<int16_t> run;
    std::vector<float> xyz, uv;
    std::vector<uint32_t> colors;
    // The extra pass beyond the end acts as a -1 and closes a last run that lacks one.
    for (size_t k = 0; k <= indices.size(); ++k) {
        const int16_t entry = k < indices.size() ? indices[k] : int16_t{-1};
        if (entry >= 0) {
            run.push_back(entry);
            continue;
        }
        // The merged quad 0 1 3 2 becomes the strip 0 1 2 3, whose triangles 0 1 2 and 1 2 3 cover
        // the original pair.
        const bool quad = run.size() == 4;
        if (quad)
            std::swap(run[2], run[3]); // round the quad, then across it: a strip
        const bool inside = std::all_of(run.begin(), run.end(),
                                        [&](int16_t i) { return static_cast<size_t>(i) < vertices.size(); });
        if (run.size() >= 3 && run.size() <= kMaxBlockVertices && inside) {
            // Each index gets its own copy of its vertex, so the block needs no index list.
            // Positions are divided by ten and z is negated: 10, 20, 30 becomes 1, 2, -3.
            for (const int16_t i : run) {
                const G3DVertex& v = vertices[static_cast<size_t>(i)];
                xyz.insert(xyz.end(), {v.x / 10, v.y / 10, v.z / -10});
                uv.insert(uv.end(),
                          {rect[0] + (rect[2] - rect[0]) * v.u, rect[1] + (rect[3] - rect[1]) * v.v});
                colors.push_back(0xFFFFFFFFu);
            }
            const auto n = static_cast<int32_t>(run.size());
            kmgVC block;
            if (api.vc_init(&block, pool, static_cast<int16_t>(n)) >= 0 && api.vcp_open(&block) >= 0) {
                api.vc_writeXYZs(xyz.data(), n);
                // Each write fills one attribute for all n vertices, so the position goes back to
                // the first vertex before the next.
                api.vc_rewind();
                api.vc_writeUVs(uv.data(), n);
                api.vc_rewind();
                api.vc_writeColors(colors.data(), n);
                api.vcp_close();
                runs.push_back(block);
                runKinds.push_back(quad ? kRunStrip : kRunList);
            }
        }
        run.clear();
        xyz.clear();
        uv.clear();
        colors.clear();
    }
    return true;
}

GfxMapShape* CG3DMeshSet::shapeAt(int32_t index)
{
    if (index < 0 || index >= shapeCount())
        return nullptr;
    CMesh& mesh = *meshes[static_cast<size_t>(index)];
    // The loaders name the texture after reading; the reference takes the name before its first use.
    if (!mesh.texture.getName() && !mesh.textureName.empty())
        km::StrDupMemReplace(mesh.textureName.c_str(), mesh.texture.pName);
    return &mesh;
}

namespace {
MeshSetReleaseHook g_releaseHook = nullptr;
}

void SetMeshSetReleaseHook(MeshSetReleaseHook hook)
{
    g_releaseHook = hook;
}

CG3DMeshSet::~CG3DMeshSet()
{
    // Runs before the members are destroyed, so the hook still finds the meshes in place.
    if (g_releaseHook)
        g_releaseHook(this);
}

void CG3DMeshSet::setFlags(uint32_t flags)
{
    ulFlags = flags & (2u | 4u);
}

void CG3DMeshSet::addMesh(std::vector<G3DVertex> vertices, std::vector<int16_t> indices, bool boxLess)
{
    auto mesh = std::make_unique<CMesh>();
    mesh->vertices = std::move(vertices);
    mesh->indices = std::move(indices);
    mesh->boxLess = boxLess;
    if (!boxLess)
        mesh->computeBox();
    mesh->computeRadius();
    mesh->mergeTrianglePair();
    meshes.push_back(std::move(mesh));
}

// Blocks already uploaded keep their old size until build runs again.
void ScaleG3DMeshes(CG3DMeshSet& set, float factor)
{
    for (auto& mesh : set.meshes) {
        for (G3DVertex& v : mesh->vertices) {
            v.x *= factor;
            v.y *= factor;
            v.z *= factor;
        }
        for (float& e : mesh->extents)
            e *= factor;
    }
}

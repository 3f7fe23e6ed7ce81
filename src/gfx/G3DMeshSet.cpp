// Mesh sets and their frames: boxes, radii, the two-triangle quad and scaling.
#include "gfx/G3DMeshSet.h"

#include <algorithm>
#include <cmath>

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
    if (quad.size() == 3)
        quad.push_back(extra);
    quad.push_back(-1);
    indices = std::move(quad);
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

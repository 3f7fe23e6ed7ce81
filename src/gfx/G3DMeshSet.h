// Mesh sets: the frames read from a ".g3d" section, kept as vertex and index lists and drawn as the
// items of a 3D shape set.
#pragma once
#include "gfx/G3DChunkFile.h"
#include "gfx/GfxMapShape.h"
#include "gfx/ResPtrList.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One mesh frame: 24-byte vertices, 16-bit indices whose runs end with -1, extents and radius.
// Drawn as a map shape about its origin (coordinates in tenths of a pixel, as map shapes take them),
// uploaded into the engine's own vertex pool 0, which every initialised engine has: effects draw
// outside any level, where the map's pools may not exist.
class CMesh : public GfxMapShape
{
public:
    CMesh();

    std::vector<G3DVertex> vertices;
    std::vector<int16_t> indices;
    float extents[3] = {};
    bool boxLess = false;
    float radius = 0.0f;
    // Set when the set's texture is named (the resource name of its image set).
    std::string textureName;

    // Extents: the largest absolute coordinate per axis.
    void computeBox();
    // The largest distance of a vertex from the origin.
    void computeRadius();
    // Rewrites an index list of exactly two triangles (seven entries with the final -1) as one quad.
    void mergeTrianglePair();

    bool checkRefs() override;
    // Each run of three or more indices: a four-index run (the merged quad) as a strip, any other
    // as a triangle list; a run naming a vertex that does not exist is skipped.
    bool build(bool withTexture, int16_t pool) override;
    int32_t countIndices() const override;
};

// A 3D resource: the mesh frames of one section, its flags and its texture's resource name; kept in
// the named list of 3D graphics (km::gResG3D). As a shape set its items are its frames and its
// flags (2 and 4 as read) are the shape list's flag bits.
class CG3DMeshSet : public G3DMeshSetTarget, public km::CResource, public GfxShapeSet
{
public:
    std::vector<std::unique_ptr<CMesh>> meshes;
    std::string textureName;

    ~CG3DMeshSet() override;
    void setFlags(uint32_t flags) override;
    void addMesh(std::vector<G3DVertex> vertices, std::vector<int16_t> indices, bool boxLess) override;
    // Deletes every mesh; the set stays, empty.
    void deleteAll() { meshes.clear(); }

    int32_t shapeCount() const override { return static_cast<int32_t>(meshes.size()); }
    // Frame index, its texture named by the frame's texture name; null outside the frames.
    GfxMapShape* shapeAt(int32_t index) override;
};

// Called with every mesh set about to be deleted, so tables that name it without owning it can
// forget it. Null removes the hook.
using MeshSetReleaseHook = void (*)(const CG3DMeshSet* set);
void SetMeshSetReleaseHook(MeshSetReleaseHook hook);

// Multiplies every vertex coordinate and the extents of each mesh by the factor.
void ScaleG3DMeshes(CG3DMeshSet& set, float factor);

// Mesh files (".g3d"): named mesh sets of textured triangle frames, and their textures.
#pragma once
#include "gfx/PureGfx.h"
#include "kmgen_lib/ChunkFile.h"

#include <cstdint>
#include <vector>

// A chunk file holding "[meshes]" and "[textures]".
class CG3DChunkFile : public km::CChunkFile
{
public:
    CG3DChunkFile() = default;
    ~CG3DChunkFile() override = default;
};

// A mesh vertex as the mesh objects keep it: position, texture coordinates and the third value a
// face gives each corner.
struct G3DVertex
{
    float x = 0;
    float y = 0;
    float z = 0;
    float u = 0;
    float v = 0;
    float w = 0;
};

// What the reader fills: the mesh set of the 3D-shape code implements it.
class G3DMeshSetTarget
{
public:
    virtual ~G3DMeshSetTarget() = default;
    // The set's flags as read (only the values 2 and 4 are kept).
    virtual void setFlags(uint32_t flags) = 0;
    // Appends one frame: its vertices and its triangle indices, the run ended by -1. A box-less mesh
    // (the set's name begins with '_') gets zero extents and its box-less flag; any other computes
    // its box. Every mesh then computes its radius and merges a frame of exactly two triangles
    // into a quad.
    virtual void addMesh(std::vector<G3DVertex> vertices, std::vector<int16_t> indices, bool boxLess) = 0;
};

// Appends the frames of "[meshes]" / setName to the mesh set; false when the set is missing, its
// flags cannot be read or a frame is damaged (frames read before stay appended). The error is then
// in the chunk file's error text.
bool g3d_readMeshes(km::CChunkFile& file, G3DMeshSetTarget& meshSet, const char* setName);
// The info block of the named set (its texture name; empty for none) in a buffer the next call
// overwrites; null when the set is missing or too short.
const char* g3d_readMeshInfo(const char* setName, km::CChunkFile& file);
// The texture as a compressed 16-bit image: 4444 when an alpha chunk "<name>/a" sits beside it,
// else in the device pixel format. Null when it is missing or cannot be read.
PureGfx* g3d_readTexture(const char* textureName, km::CChunkFile& file);

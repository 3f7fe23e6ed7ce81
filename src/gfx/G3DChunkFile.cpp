// Mesh files (".g3d"): named mesh sets of textured triangle frames, and their textures.
#include "gfx/G3DChunkFile.h"

#include "gfx/GfxUtility.h"
#include "gfx/TGAUtilityChunkFile.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>

namespace {

// Walks a chunk file to pull out mesh frames, an info string and textures. A mesh read goes to the
// named set, passes on its flags, then steps from frame to frame and moves each finished one into
// the target. Record counts are checked against the chunk's size before memory is taken for them,
// and face corners against the vertex count. The readers move the file's current chunk, so a
// caller must not count on its position afterwards.
constexpr int32_t kInfoOffset = 10;
constexpr int32_t kInfoSize = 256;
constexpr int32_t kVertexBytes = 12;
constexpr int32_t kFaceBytes = 48;
// Indices are 16-bit and -1 ends a run.
constexpr int32_t kMaxVertices = INT16_MAX;

// One byte longer than the longest read, so zeroing it first leaves the text terminated.
char g_infoBuffer[kInfoSize + 1];

int32_t readInt32(const uint8_t* p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

float readFloat(const uint8_t* p)
{
    float v;
    std::memcpy(&v, p, 4);
    return v;
}

// The current chunk's records: a 16-bit value (unused), a 32-bit count, then count records.
bool readRecords(km::CChunkFile& file, int32_t recordBytes, int32_t& count, std::vector<uint8_t>& records)
{
    const int32_t size = file.getChunkDataSize();
    int16_t unused = 0;
    if (size < 6 || !file.readInt16(unused) || !file.readInt32(count))
        return false;
    // Dividing the room that is left avoids an overflowing product when the count is damaged. A
    // 30-byte chunk of 12-byte records holds at most (30 - 6) / 12 = 2.
    if (count < 0 || count > (size - 6) / recordBytes) {
        file.setErrorText("g3d: %d records of %d bytes do not fit a chunk of %d bytes...", count, recordBytes,
                          size);
        return false;
    }
    records.resize(static_cast<size_t>(count) * recordBytes);
    return file.readChunkData(static_cast<int32_t>(records.size()), records.data());
}

// Reads the "[vertices]" and "[faces]" of the frame chunk the file stands in.
bool readFrame(km::CChunkFile& file, std::vector<G3DVertex>& vertices, std::vector<int16_t>& indices)
{
    std::vector<uint8_t> records;
    int32_t count = 0;
    if (!file.gotoSubChunk() || !file.findChunk("[vertices]") ||
        !readRecords(file, kVertexBytes, count, records))
        return false;
    if (count > kMaxVertices) {
        file.setErrorText("g3d: %d vertices are more than a mesh can index...", count);
        return false;
    }
    vertices.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* p = records.data() + static_cast<size_t>(i) * kVertexBytes;
        vertices[i] = {readFloat(p), readFloat(p + 4), readFloat(p + 8), 0, 0, 0};
    }
    // Faces come after the vertices because each corner is checked against the vertex count and
    // writes into the vertex it names.
    int32_t faces = 0;
    if (!file.findChunk("[faces]") || !readRecords(file, kFaceBytes, faces, records))
        return false;
    indices.reserve(static_cast<size_t>(faces) * 3 + 1);
    for (int32_t f = 0; f < faces; ++f) {
        const uint8_t* p = records.data() + static_cast<size_t>(f) * kFaceBytes;
        int32_t corner[3];
        for (int k = 0; k < 3; ++k) {
            corner[k] = readInt32(p + 4 * k);
            if (corner[k] < 0 || corner[k] >= count) {
                file.setErrorText("g3d: face %d names vertex %d of %d...", f, corner[k], count);
                return false;
            }
            // Texture values follow the three 4-byte corners: pairs at 12, 20 and 28, third values
            // at 36, 40 and 44, which fills the 48 bytes. A vertex shared by several faces keeps
            // the values of the last one.
            G3DVertex& v = vertices[corner[k]];
            v.u = readFloat(p + 12 + 8 * k);
            v.v = readFloat(p + 16 + 8 * k);
            v.w = readFloat(p + 36 + 4 * k);
        }
        // The file winds its triangles the other way round.
        indices.push_back(static_cast<int16_t>(corner[0]));
        indices.push_back(static_cast<int16_t>(corner[2]));
        indices.push_back(static_cast<int16_t>(corner[1]));
    }
    indices.push_back(-1);
    // Back up to the frame chunk, from which g3d_readMeshes looks for the next one.
    return file.gotoParentChunk();
}

} // namespace

bool g3d_readMeshes(km::CChunkFile& file, G3DMeshSetTarget& meshSet, const char* setName)
{
    uint32_t flags = 0;
    // The flags take bytes 6 to 9 of the set's data, right before the info block at 10.
    if (!setName || !file.gotoChunkPath("[meshes]", setName) || !file.seekChunkData(6) ||
        !file.readUInt32(flags))
        return false;
    meshSet.setFlags((flags & 2) | (flags & 4));
    const bool boxLess = setName[0] == '_';
    // A set without frames is valid and adds nothing.
    if (!file.gotoSubChunk() || !file.findChunk("[frame]"))
        return true;
    // Damaged links can lead back to a frame already read; each frame is read once.
    std::set<int32_t> read;
    do {
        if (!read.insert(file.getChunkPos()).second) {
            file.setErrorText("g3d: frame links of '%s' loop...", setName);
            return false;
        }
        std::vector<G3DVertex> vertices;
        std::vector<int16_t> indices;
        if (!readFrame(file, vertices, indices))
            return false;
        meshSet.addMesh(std::move(vertices), std::move(indices), boxLess);
    } while (file.findNextChunk("[frame]"));
    // The loop ends the same way at the last frame and at a damaged link, so the two are told
    // apart here.
    if (file.linkDamaged()) {
        file.setErrorText("g3d: frame links of '%s' loop...", setName);
        return false;
    }
    return true;
}

const char* g3d_readMeshInfo(const char* setName, km::CChunkFile& file)
{
    if (!setName || !file.gotoChunkPath("[meshes]", setName))
        return nullptr;
    const int32_t size = file.getChunkDataSize();
    if (size <= kInfoOffset || !file.seekChunkData(kInfoOffset))
        return nullptr;
    std::memset(g_infoBuffer, 0, sizeof(g_infoBuffer));
    // Takes 256 bytes or what the chunk has left, whichever is less: 30 bytes of data give 20.
    if (!file.readChunkData(std::min(kInfoSize, size - kInfoOffset), g_infoBuffer))
        return nullptr;
    return g_infoBuffer;
}

namespace {

using ImagePtr = std::unique_ptr<PureGfx, decltype(&pureGfx_free)>;

// The image of the current chunk, widened to 16 bits.
ImagePtr readWidened(km::CChunkFile& file)
{
    // Created empty for the chunk reader to fill; the deleter frees it on each path that does not
    // release it.
    ImagePtr image(pureGfx_create(0, 0, 0, nullptr), &pureGfx_free);
    if (!pureGfx_readChunk(file, image.get(), file.getChunkDataSize(), 0))
        image.reset();
    else
        pureGfx_convertTo16Bit(image.get(), true);
    return image;
}

} // namespace

PureGfx* g3d_readTexture(const char* textureName, km::CChunkFile& file)
{
    if (!textureName || !file.gotoChunkPath("[textures]", textureName))
        return nullptr;
    ImagePtr image = readWidened(file);
    if (!image)
        return nullptr;
    const std::string alphaName = std::string(textureName) + "/a";
    if (!file.findChunk(alphaName.c_str())) {
        // A 4444 texture is final; the converters take only 0555.
        if (!(image->uFormat & PGA_FORMAT4444))
            pureGfx_convertToDeviceFormat(image.get());
    } else {
        ImagePtr alpha = readWidened(file);
        // An alpha chunk that is present but unreadable fails the whole texture; the colour image
        // is freed on the way out.
        if (!alpha)
            return nullptr;
        pureGfx_convert555to8Bit(alpha.get());
        pureGfx_convert555to4444(alpha.get(), image.get());
    }
    if (image->sBpp == 2 && !image->isCompressed())
        pureGfx_compress(image.get());
    // Ownership passes to the caller, who frees the image with pureGfx_free.
    return image.release();
}

// Resource files written with our own chunk writers: image sections under "[TGAs]", font files
// (glyph images under "[TGAs]" / "[CharSet]" with one "[ftIdx]" per glyph) and mesh sections under
// "[meshes]" with a texture under "[textures]". Each writer answers false when a write failed.
#pragma once
#include "gfx/PureGfx.h"
#include "gfx/TGAUtilityChunkFile.h"
#include "kmgen_lib/ByteCodec.h"
#include "kmgen_lib/ChunkFile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct PureGfxFree
{
    void operator()(PureGfx* image) const { pureGfx_free(image); }
};
using OwnedGfx = std::unique_ptr<PureGfx, PureGfxFree>;

// An uncompressed 0555 image of one colour.
inline OwnedGfx MakeSolidImage(int16_t width, int16_t height, uint16_t pixel)
{
    PureGfx* image = pureGfx_create(2, width, height, nullptr);
    image->uFormat = PGA_FORMAT16BIT | PGA_FORMAT0555;
    for (int32_t i = 0; i < int32_t(width) * height; ++i)
        image->pixels16()[i] = pixel;
    return OwnedGfx(image);
}

// Writes the images as the children of the current chunk (the first one as its sub-chunk).
inline bool WriteImageRow(km::CChunkFile& file, const std::vector<const PureGfx*>& images, const char* chunkName)
{
    bool first = true;
    for (const PureGfx* image : images) {
        if (!(first ? file.addSubChunk(chunkName) : file.addChunk(chunkName)) || !CTGAUtilityChunkFile::save(image, file))
            return false;
        first = false;
    }
    return images.empty() || file.gotoParentChunk();
}

struct ImageSection
{
    std::string name;
    std::vector<const PureGfx*> images;
};

// "[TGAs]" / section / one image chunk per image, the sections in the order given.
inline bool WriteImageSections(const std::string& path, const std::vector<ImageSection>& sections)
{
    km::CChunkFile file;
    if (!file.open(path.c_str(), km::CChunkFile::kCreate) || !file.addChunk("[TGAs]"))
        return false;
    bool first = true;
    for (const ImageSection& section : sections) {
        if (!(first ? file.addSubChunk(section.name.c_str()) : file.addChunk(section.name.c_str())) ||
            !WriteImageRow(file, section.images, "[image]"))
            return false;
        first = false;
    }
    file.close();
    return true;
}

struct FontGlyph
{
    uint16_t code;
    const PureGfx* image;
};

// A font file; indexCount (when smaller) writes only the first codes, as a damaged file would.
inline bool WriteFontFile(const std::string& path, const std::vector<FontGlyph>& glyphs,
                          size_t indexCount = static_cast<size_t>(-1))
{
    km::CChunkFile file;
    if (!file.open(path.c_str(), km::CChunkFile::kCreate) || !file.addChunk("[TGAs]") ||
        !file.addSubChunk("[CharSet]"))
        return false;
    std::vector<const PureGfx*> images;
    for (const FontGlyph& glyph : glyphs)
        images.push_back(glyph.image);
    if (!WriteImageRow(file, images, "[glyph]"))
        return false;
    for (size_t i = 0; i < glyphs.size() && i < indexCount; ++i) {
        uint8_t code[2];
        km::bytes::putU16(code, glyphs[i].code);
        if (!file.addChunk("[ftIdx]") || !file.addSubChunk("[code]") || !file.writeChunkData(code, 2) ||
            !file.gotoParentChunk())
            return false;
    }
    file.close();
    return true;
}

struct MeshSectionSource
{
    std::string name;
    std::vector<std::vector<float>> frames; // x, y, z triples per frame, no faces
    std::string texture;                    // the info block's texture name, empty for none
};

// "[meshes]" / section / "[frame]" ("[vertices]", "[faces]"), then "[textures]" / name when an
// image is given.
inline bool WriteMeshSections(const std::string& path, const std::vector<MeshSectionSource>& sections,
                              const PureGfx* texture = nullptr, const std::string& textureName = "")
{
    km::CChunkFile file;
    if (!file.open(path.c_str(), km::CChunkFile::kCreate) || !file.addChunk("[meshes]"))
        return false;
    bool firstSection = true;
    for (const MeshSectionSource& s : sections) {
        if (!(firstSection ? file.addSubChunk(s.name.c_str()) : file.addChunk(s.name.c_str())))
            return false;
        firstSection = false;
        std::vector<uint8_t> head(2 + 4 + 4 + 256, 0);
        km::bytes::putI32(head.data() + 6, 0);
        for (size_t i = 0; i < s.texture.size() && i < 255; ++i)
            head[10 + i] = static_cast<uint8_t>(s.texture[i]);
        if (!file.writeChunkData(head.data(), static_cast<int32_t>(head.size())))
            return false;
        bool firstFrame = true;
        for (const auto& xyz : s.frames) {
            if (!(firstFrame ? file.addSubChunk("[frame]") : file.addChunk("[frame]")) ||
                !file.addSubChunk("[vertices]"))
                return false;
            firstFrame = false;
            std::vector<uint8_t> v(2 + 4 + 4 * xyz.size(), 0);
            km::bytes::putI32(v.data() + 2, static_cast<int32_t>(xyz.size() / 3));
            for (size_t i = 0; i < xyz.size(); ++i)
                km::bytes::putF32(v.data() + 6 + 4 * i, xyz[i]);
            std::vector<uint8_t> faces(2 + 4, 0);
            if (!file.writeChunkData(v.data(), static_cast<int32_t>(v.size())) || !file.addChunk("[faces]") ||
                !file.writeChunkData(faces.data(), static_cast<int32_t>(faces.size())) || !file.gotoParentChunk())
                return false;
        }
        if (!s.frames.empty() && !file.gotoParentChunk())
            return false;
    }
    if (!file.gotoParentChunk())
        return false;
    if (texture && (!file.addChunk("[textures]") || !file.addSubChunk(textureName.c_str()) ||
                    !CTGAUtilityChunkFile::save(texture, file)))
        return false;
    file.close();
    return true;
}

} // namespace testsupport

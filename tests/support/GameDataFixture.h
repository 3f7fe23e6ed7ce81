// Test installations for the data loading: item data bases, mesh files and sprite chunk files,
// and named resource lists standing in for the map subsystem's.
#pragma once
#include "gfx/GameResources.h"
#include "gfx/G3DMeshSet.h"
#include "gfx/GfxSet.h"
#include "gfx/TGAUtilityChunkFile.h"
#include "kmgen_lib/ChunkFile.h"
#include "kmgen_lib/itemDbWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace datatest {

// Names each column after its index, "c0" to "c359" by default, so a column number in a test maps
// straight to its name. A count of zero gives an empty list.
inline std::vector<std::string> ColumnNames(int count = 360)
{
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        names.push_back("c" + std::to_string(i));
    return names;
}

// Appends n raw bytes as they lie in memory, so integers and floats are stored in the byte order
// of the machine running the test.
inline void AppendBytes(std::vector<uint8_t>& out, const void* p, size_t n)
{
    const auto* b = static_cast<const uint8_t*>(p);
    out.insert(out.end(), b, b + n);
}

// A mesh set chunk under "[meshes]": one frame per vertex list, no faces; `texture` names the
// set's texture in its info block.
struct MeshSection
{
    std::string name;
    // Each list's length must be a multiple of 3: the stored count is size / 3, yet all floats are
    // written.
    std::vector<std::vector<float>> frames; // x, y, z triples
    // Keep it under 256 characters, so the info block keeps its fixed size and a closing zero
    // byte.
    std::string texture;
};

// Walks the chunk tree with one current position: addSubChunk goes a level down, addChunk adds
// beside the current chunk, gotoParentChunk goes up. A failed ASSERT_TRUE returns from this
// function only, so the caller carries on; a test that must stop there has to check for the
// failure itself.
inline void WriteMeshFile(const std::string& path, const std::vector<MeshSection>& sections,
                          const PureGfx* texture = nullptr, const std::string& textureName = "")
{
    km::CChunkFile file;
    ASSERT_TRUE(file.open(path.c_str(), km::CChunkFile::kCreate));
    ASSERT_TRUE(file.addChunk("[meshes]"));
    bool firstSection = true;
    for (const MeshSection& s : sections) {
        ASSERT_TRUE(firstSection ? file.addSubChunk(s.name.c_str()) : file.addChunk(s.name.c_str()));
        firstSection = false;
        // The section's own data is 266 bytes: 6 zero bytes, the 4-byte flags and the 256-byte
        // info block. It is written before the first frame moves the position down.
        std::vector<uint8_t> head(6, 0);
        const int32_t flags = 0;
        AppendBytes(head, &flags, 4);
        std::string info(256, '\0');
        info.replace(0, s.texture.size(), s.texture);
        AppendBytes(head, info.data(), info.size());
        ASSERT_TRUE(file.writeChunkData(head.data(), static_cast<int32_t>(head.size())));
        bool firstFrame = true;
        for (const auto& xyz : s.frames) {
            ASSERT_TRUE(firstFrame ? file.addSubChunk("[frame]") : file.addChunk("[frame]"));
            firstFrame = false;
            ASSERT_TRUE(file.addSubChunk("[vertices]"));
            // Two zero bytes, a 4-byte count, then 12 bytes a vertex: two vertices give 2 + 4 + 24
            // = 30 bytes.
            std::vector<uint8_t> v(2, 0);
            const int32_t n = static_cast<int32_t>(xyz.size() / 3);
            AppendBytes(v, &n, 4);
            for (float f : xyz)
                AppendBytes(v, &f, 4);
            ASSERT_TRUE(file.writeChunkData(v.data(), static_cast<int32_t>(v.size())));
            ASSERT_TRUE(file.addChunk("[faces]"));
            std::vector<uint8_t> faces(2, 0);
            const int32_t none = 0;
            AppendBytes(faces, &none, 4);
            ASSERT_TRUE(file.writeChunkData(faces.data(), static_cast<int32_t>(faces.size())));
            // Back up from "[faces]" to its "[frame]", so the next frame is added beside this one
            // and not inside it.
            ASSERT_TRUE(file.gotoParentChunk());
        }
        // A section without frames never went down a level, so going up here would leave the
        // section itself.
        if (!s.frames.empty()) {
            ASSERT_TRUE(file.gotoParentChunk());
        }
    }
    // From the last section up to "[meshes]", which puts "[textures]" beside it. This counts on at
    // least one section having been written.
    ASSERT_TRUE(file.gotoParentChunk());
    if (texture) {
        ASSERT_TRUE(file.addChunk("[textures]"));
        ASSERT_TRUE(file.addSubChunk(textureName.c_str()));
        ASSERT_TRUE(CTGAUtilityChunkFile::save(texture, file));
    }
    file.close();
}

// A sprite chunk file: "[TGAs]" / set name / one image chunk per frame.
inline void WriteSpriteFile(const std::string& path, const std::map<std::string, std::vector<PureGfx*>>& sets)
{
    // The sets come from a std::map, so they are stored in name order, whatever order the test
    // added them in.
    km::CChunkFile file;
    ASSERT_TRUE(file.open(path.c_str(), km::CChunkFile::kCreate));
    ASSERT_TRUE(file.addChunk("[TGAs]"));
    bool firstSet = true;
    for (const auto& [name, images] : sets) {
        ASSERT_TRUE(firstSet ? file.addSubChunk(name.c_str()) : file.addChunk(name.c_str()));
        firstSet = false;
        bool firstImage = true;
        for (const PureGfx* image : images) {
            ASSERT_TRUE(firstImage ? file.addSubChunk("[image]") : file.addChunk("[image]"));
            firstImage = false;
            ASSERT_TRUE(CTGAUtilityChunkFile::save(image, file));
        }
        // An empty set stays a chunk without children, and the position is already on it.
        if (!images.empty()) {
            ASSERT_TRUE(file.gotoParentChunk());
        }
    }
    file.close();
}

// The named lists of graphics, 3D graphics and resources, owning what they hold.
class FakeResourceLists
{
public:
    // The hooks capture this object's address, so it must outlive every call made through them.
    // Names are turned into std::string keys and must not be null.
    FakeResourceLists()
    {
        GameResourceHooks& h = GetGameResourceHooks();
        h.findGfx = [this](const char* name) -> CGfxSet* {
            auto it = gfx.find(name);
            return it == gfx.end() ? nullptr : it->second.get();
        };
        // Takes ownership only when it returns true. For a name already in the list the old set
        // stays, and the new one is still the caller's.
        h.addGfx = [this](const char* name, CGfxSet* set) {
            if (gfx.count(name))
                return false;
            gfx[name].reset(set);
            return true;
        };
        h.findMesh = [this](const char* name) -> CG3DMeshSet* {
            auto it = meshes.find(name);
            return it == meshes.end() ? nullptr : it->second.get();
        };
        h.addMesh = [this](const char* name, CG3DMeshSet* set) {
            if (meshes.count(name))
                return false;
            meshes[name].reset(set);
            return true;
        };
        // Destroys the set, so pointers that findMesh gave out for this name are dead afterwards.
        // An unknown name changes nothing.
        h.removeMesh = [this](const char* name) { meshes.erase(name); };
        h.findResource = [this](const char* name) -> ResPtrListEntry* {
            auto it = resources.find(name);
            return it == resources.end() ? nullptr : it->second;
        };
    }
    // Puts default hooks back, not the ones found at construction, so two of these objects must
    // not overlap in time.
    ~FakeResourceLists() { GetGameResourceHooks() = GameResourceHooks{}; }

    std::map<std::string, std::unique_ptr<CGfxSet>> gfx;
    std::map<std::string, std::unique_ptr<CG3DMeshSet>> meshes;
    // Plain pointers, filled by the test directly: unlike the two lists above, the entries are not
    // owned and must stay alive while they can be looked up.
    std::map<std::string, ResPtrListEntry*> resources;
};

} // namespace datatest

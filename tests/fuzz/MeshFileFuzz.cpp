// Fuzz target: ".g3d" mesh files (mesh sets, frames of vertices and faces, textures). Every mesh
// handed to the target has its indices inside its vertices and ends with -1, no damaged file
// makes the reader go round its frames again, and textures are consistent images.
#include "FuzzScratch.h"
#include "GfxFuzzSupport.h"
#include "gfx/G3DChunkFile.h"
#include "gfx/GfxTestSupport.h"
#include "gfx/GfxUtility.h"
#include "gfx/PureGfx.h"
#include "gfx/TGAUtilityChunkFile.h"
#include "kmgen_lib/ChunkFile.h"
#include "kmgen_lib/_exception.h"
#include "platform/MessageBox.h"

#include <cstring>

using gfxtest::ImagePtr;
using km::CChunkFile;

namespace {

// Installed as the error hook for a run, since damaged input is expected to raise errors and those
// alone are no finding.
void IgnoreRaise(const km::_string&, bool) {}

struct MeshSet : G3DMeshSetTarget
{
    void setFlags(uint32_t) override {}
    void addMesh(std::vector<G3DVertex> vertices, std::vector<int16_t> indices, bool) override
    {
        // The cap turns a reader that keeps repeating its frames into a failed check instead of a
        // hang.
        KM_FUZZ_CHECK(++meshes <= 4096);
        KM_FUZZ_CHECK(!indices.empty() && indices.back() == -1);
        // Stops before the closing -1, so a -1 anywhere earlier fails; with 3 vertices only 0 to 2
        // pass.
        for (size_t i = 0; i + 1 < indices.size(); ++i)
            KM_FUZZ_CHECK(indices[i] >= 0 && static_cast<size_t>(indices[i]) < vertices.size());
    }
    int meshes = 0;
};

// Appends the low byte first whatever the host's byte order: 6 becomes 06 00 00 00.
void PutWord(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Two zero bytes, the count, then the raw bits of each float. The count is not compared with the
// values, so Records(2, {}) gives a bare 6-byte header to append faces to.
std::vector<uint8_t> Records(int32_t count, const std::vector<float>& values)
{
    std::vector<uint8_t> out = {0, 0};
    PutWord(out, static_cast<uint32_t>(count));
    for (float v : values) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        PutWord(out, bits);
    }
    return out;
}

void Write(CChunkFile& file, const std::vector<uint8_t>& bytes)
{
    KM_FUZZ_CHECK(file.writeChunkData(bytes.data(), static_cast<int32_t>(bytes.size())));
}

} // namespace

void KmFuzzSeeds(std::vector<std::string>& seeds)
{
    kmfuzz::GfxWorld();
    const std::string path = kmfuzz::ScratchFolder() + "/seed.g3d";
    CChunkFile file;
    KM_FUZZ_CHECK(file.open(path.c_str(), CChunkFile::kCreate));
    KM_FUZZ_CHECK(file.addChunk("[meshes]"));
    KM_FUZZ_CHECK(file.addSubChunk("ship"));
    std::vector<uint8_t> set = {1, 2, 3, 4, 5, 6};
    PutWord(set, 6);
    set.resize(set.size() + 256, 0);
    // Offset 10 is just past the 6 single bytes and the 4-byte word; the zeros behind it end the
    // name, which matches the "hull" texture stored below.
    std::memcpy(set.data() + 10, "hull", 4);
    Write(file, set);
    for (int frame = 0; frame < 2; ++frame) {
        // The first frame goes in as a child of "ship"; by the second pass the file stands on the
        // previous frame, so this one is added beside it.
        KM_FUZZ_CHECK(frame == 0 ? file.addSubChunk("[frame]") : file.addChunk("[frame]"));
        KM_FUZZ_CHECK(file.addSubChunk("[vertices]"));
        Write(file, Records(3, {0, 0, 0, 1, 0, 0, 0, 1, 0}));
        KM_FUZZ_CHECK(file.addChunk("[faces]"));
        std::vector<uint8_t> faces = Records(2, {});
        for (int face = 0; face < 2; ++face) {
            // The second face takes the corners as 2, 1, 0, the same triangle wound the other way.
            for (int corner : {0, 1, 2})
                PutWord(faces, static_cast<uint32_t>(face ? 2 - corner : corner));
            for (int k = 0; k < 9; ++k)
                PutWord(faces, 0x3F000000u);
        }
        Write(file, faces);
        KM_FUZZ_CHECK(file.gotoParentChunk());
    }
    // Climbs from the last frame to "ship", then to "[meshes]", so that "[textures]" lands beside
    // "[meshes]" and not inside it.
    KM_FUZZ_CHECK(file.gotoParentChunk());
    KM_FUZZ_CHECK(file.gotoParentChunk());
    KM_FUZZ_CHECK(file.addChunk("[textures]"));
    ImagePtr hull = kmfuzz::PatternImage(2, 3, 2, 1);
    ImagePtr alpha = kmfuzz::PatternImage(1, 3, 2, 1);
    KM_FUZZ_CHECK(file.addSubChunk("hull"));
    KM_FUZZ_CHECK(CTGAUtilityChunkFile::save(hull.get(), file));
    KM_FUZZ_CHECK(file.addChunk("hull/a"));
    KM_FUZZ_CHECK(CTGAUtilityChunkFile::save(alpha.get(), file));
    file.close();
    seeds.push_back(kmfuzz::ReadAll(path));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kmfuzz::GfxWorld();
    km::_exception::setErrorHook(IgnoreRaise);
    const std::string path = kmfuzz::Write("input.g3d", data, size);
    for (const int mode : {CChunkFile::kRead, CChunkFile::kMemoryImage}) {
        CG3DChunkFile file;
        if (!file.open(path.c_str(), mode))
            continue;
        // Fresh for each mode, so the mesh count starts again at 0; its checks run as the reader
        // hands meshes over.
        MeshSet set;
        g3d_readMeshes(file, set, "ship");
        if (const char* info = g3d_readMeshInfo("ship", file))
            KM_FUZZ_CHECK(std::strlen(info) <= 256u);
        ImagePtr texture(g3d_readTexture("hull", file));
        if (texture && texture->isCompressed())
            KM_FUZZ_CHECK(pureGfx_checkCompressed(texture.get()));
    }
    // Reached even when both opens fail, as those only skip to the next mode.
    km::_exception::setErrorHook(nullptr);
    return 0;
}

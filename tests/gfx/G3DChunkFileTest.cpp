// Mesh files: frames, faces and their winding, set flags and info, textures with alpha maps.
#include "gfx/G3DChunkFile.h"
#include "gfx/GfxTestSupport.h"
#include "gfx/GfxUtility.h"
#include "gfx/TGAUtilityChunkFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

using namespace gfxtest;

namespace {

// Collects what g3d_readMeshes delivers, so that a test can compare the vertices, the indices and
// the flags after the read has returned.
struct FakeMeshSet : G3DMeshSetTarget
{
    struct Mesh
    {
        std::vector<G3DVertex> vertices;
        std::vector<int16_t> indices;
        bool boxLess;
    };
    void setFlags(uint32_t f) override { flags = f; }
    void addMesh(std::vector<G3DVertex> vertices, std::vector<int16_t> indices, bool boxLess) override
    {
        meshes.push_back({std::move(vertices), std::move(indices), boxLess});
    }
    // Starts at a value that no test expects. When _flare must end with 0, the check therefore
    // proves that setFlags was called and not that the field was left alone.
    uint32_t flags = 99;
    std::vector<Mesh> meshes;
};

// One face as addFrame writes it: three vertex indices, a u, v pair for each corner in the same
// order, then one w for each corner. That makes 12 + 24 + 12 = 48 bytes in the file.
struct Face
{
    int32_t a, b, c;
    float uv[6];
    float w[3];
};

// Builds a chunk's content by appending the bytes of each value in the memory order of the
// machine. Nothing is padded: an i16 followed by an i32 takes 6 bytes, where a struct of the two
// would normally take 8.
class Bytes
{
public:
    Bytes& i16(int16_t v) { return raw(&v, 2); }
    Bytes& i32(int32_t v) { return raw(&v, 4); }
    Bytes& f32(float v) { return raw(&v, 4); }
    Bytes& raw(const void* p, size_t n)
    {
        const auto* b = static_cast<const uint8_t*>(p);
        data.insert(data.end(), b, b + n);
        return *this;
    }
    std::vector<uint8_t> data;
};

// A failed ASSERT_TRUE returns from this helper alone. The caller goes on, although the test is
// already marked as failed.
void write(km::CChunkFile& file, const Bytes& bytes)
{
    ASSERT_TRUE(file.writeChunkData(bytes.data.data(), static_cast<int32_t>(bytes.data.size())));
}

// A set chunk: 6 bytes, the flags, the info block.
Bytes setData(uint32_t flags, const std::string& texture)
{
    Bytes b;
    // Puts the flags at offset 6 and the info block at offset 10, so a complete set chunk has 266
    // bytes.
    b.raw("\1\2\3\4\5\6", 6).i32(static_cast<int32_t>(flags));
    std::string info(256, '\0');
    // Overwrites the start of the block and leaves its length at 256: "hull" replaces four zeros
    // and 252 remain. Those zeros end the name for readers that treat it as a C string, so the
    // texture name must be shorter than the block.
    info.replace(0, texture.size(), texture);
    return b.raw(info.data(), info.size());
}

// Adds a "[frame]" as a sibling (or the first sub-chunk) and returns to its level.
void addFrame(km::CChunkFile& file, bool first, const std::vector<float>& xyz, const std::vector<Face>& faces,
              int32_t vertexCount = -1)
{
    // The first frame goes below the set chunk. A later one becomes a sibling of the previous
    // frame, which is where the last call left the file.
    ASSERT_TRUE(first ? file.addSubChunk("[frame]") : file.addChunk("[frame]"));
    ASSERT_TRUE(file.addSubChunk("[vertices]"));
    Bytes v;
    // Without an explicit count the number comes from the coordinates, 12 floats giving 4
    // vertices. A count of 0 or more is written as it stands, which lets "badcount" claim more
    // vertices than it holds.
    v.i16(0).i32(vertexCount >= 0 ? vertexCount : static_cast<int32_t>(xyz.size() / 3));
    for (float f : xyz)
        v.f32(f);
    write(file, v);
    ASSERT_TRUE(file.addChunk("[faces]"));
    Bytes f;
    f.i16(0).i32(static_cast<int32_t>(faces.size()));
    for (const Face& face : faces) {
        f.i32(face.a).i32(face.b).i32(face.c);
        for (float x : face.uv)
            f.f32(x);
        for (float x : face.w)
            f.f32(x);
    }
    write(file, f);
    // Climbs from "[faces]" to "[frame]", so that the next addFrame adds a sibling and one more
    // gotoParentChunk in SetUp reaches the set.
    ASSERT_TRUE(file.gotoParentChunk());
}

class G3D : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The pixel format is a global setting that outlives the fixture, which is why TearDown
        // sets it again.
        SetGfxPixelFormat(1);
        km::CChunkFile file;
        ASSERT_TRUE(file.open(path().c_str(), km::CChunkFile::kCreate));
        ASSERT_TRUE(file.addChunk("[meshes]"));

        ASSERT_TRUE(file.addSubChunk("ship"));
        // Of the flags 0x0F the read test expects 6, so bits 0 and 3 must not reach the target. By
        // the same rule the 0x01 of "_flare" arrives as 0.
        write(file, setData(0x0F, "hull"));
        // Frame 0: a triangle and a vertex that no face names; vertex 1 is named twice.
        addFrame(file, true, {0, 0, 0, 1, 0, 0, 0, 1, 0, 5, 5, 5},
                 {{0, 1, 2, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}, {7, 8, 9}},
                  {2, 1, 0, {1.1f, 1.2f, 1.3f, 1.4f, 1.5f, 1.6f}, {17, 18, 19}}});
        addFrame(file, false, {1, 2, 3}, {});
        ASSERT_TRUE(file.gotoParentChunk());

        ASSERT_TRUE(file.addChunk("_flare"));
        write(file, setData(0x01, ""));
        addFrame(file, true, {0, 0, 0}, {});
        ASSERT_TRUE(file.gotoParentChunk());

        ASSERT_TRUE(file.addChunk("badface"));
        write(file, setData(0, ""));
        // The frame has vertices 0 and 1, so index 2 is the first one out of range.
        addFrame(file, true, {0, 0, 0, 1, 1, 1}, {{0, 1, 2, {}, {}}});
        ASSERT_TRUE(file.gotoParentChunk());

        ASSERT_TRUE(file.addChunk("badcount"));
        write(file, setData(0, ""));
        // Claims 1000 vertices, which need 12000 bytes, but stores a single one of 12 bytes.
        addFrame(file, true, {0, 0, 0}, {}, 1000);
        ASSERT_TRUE(file.gotoParentChunk());

        ASSERT_TRUE(file.addChunk("short"));
        // Nine bytes end inside the flags, which occupy offsets 6 to 9, so neither the flags nor
        // the info block can be read.
        write(file, Bytes().raw("012345678", 9));
        // This set has no frames, so one step up already leads from the set to "[meshes]". The
        // next chunk, "[textures]", thereby becomes a sibling of "[meshes]".
        ASSERT_TRUE(file.gotoParentChunk());

        ASSERT_TRUE(file.addChunk("[textures]"));
        ImagePtr hull = image16(2, 1, {0x7FFF, 0});
        ImagePtr hullAlpha = imageBytes(1, 2, 1, {0xFF, 0x40});
        ImagePtr plain = image16(2, 1, {0x7FFF, 0});
        ASSERT_TRUE(file.addSubChunk("hull"));
        ASSERT_TRUE(CTGAUtilityChunkFile::save(hull.get(), file));
        // The alpha map is a sibling of its texture and is tied to it by the name alone; the slash
        // does not make it a sub-chunk.
        ASSERT_TRUE(file.addChunk("hull/a"));
        ASSERT_TRUE(CTGAUtilityChunkFile::save(hullAlpha.get(), file));
        ASSERT_TRUE(file.addChunk("plain"));
        ASSERT_TRUE(CTGAUtilityChunkFile::save(plain.get(), file));
    }
    void TearDown() override { SetGfxPixelFormat(2); }

    std::string path() const { return dir / "mesh.g3d"; }

    testsupport::TempDir dir;
};

} // namespace

TEST_F(G3D, ReadsFramesWithReversedWinding)
{
    CG3DChunkFile file;
    ASSERT_TRUE(file.open(path().c_str(), km::CChunkFile::kMemoryImage));
    FakeMeshSet set;
    ASSERT_TRUE(g3d_readMeshes(file, set, "ship")) << file.getErrorText();
    EXPECT_EQ(set.flags, 6u);
    ASSERT_EQ(set.meshes.size(), 2u);
    const auto& mesh = set.meshes[0];
    EXPECT_FALSE(mesh.boxLess);
    // The first corner stays and the other two change places: 0, 1, 2 becomes 0, 2, 1 and 2, 1, 0
    // becomes 2, 0, 1. A -1 closes the list, so a frame without faces still yields one index.
    EXPECT_EQ(mesh.indices, (std::vector<int16_t>{0, 2, 1, 2, 0, 1, -1}));
    ASSERT_EQ(mesh.vertices.size(), 4u);
    // The last face naming a vertex gives its values: face 2 names 2, 1, 0 with its corners.
    EXPECT_FLOAT_EQ(mesh.vertices[2].u, 1.1f);
    EXPECT_FLOAT_EQ(mesh.vertices[2].v, 1.2f);
    EXPECT_FLOAT_EQ(mesh.vertices[2].w, 17);
    // Vertex 0 is the third corner of the second face, so it gets uv[4] = 1.5 and w[2] = 19 in
    // place of the first face's 0.1 and 7.
    EXPECT_FLOAT_EQ(mesh.vertices[0].u, 1.5f);
    EXPECT_FLOAT_EQ(mesh.vertices[0].w, 19);
    EXPECT_FLOAT_EQ(mesh.vertices[1].x, 1);
    // No face names vertex 3. It keeps its place and position, and its texture coordinates are 0
    // and not left undefined.
    EXPECT_FLOAT_EQ(mesh.vertices[3].x, 5);
    EXPECT_FLOAT_EQ(mesh.vertices[3].u, 0);
    EXPECT_FLOAT_EQ(mesh.vertices[3].v, 0);
    EXPECT_EQ(set.meshes[1].indices, std::vector<int16_t>{-1});

    FakeMeshSet flare;
    ASSERT_TRUE(g3d_readMeshes(file, flare, "_flare"));
    EXPECT_EQ(flare.flags, 0u);
    ASSERT_EQ(flare.meshes.size(), 1u);
    EXPECT_TRUE(flare.meshes[0].boxLess);
}

TEST_F(G3D, RefusesMissingAndDamagedSets)
{
    CG3DChunkFile file;
    ASSERT_TRUE(file.open(path().c_str(), km::CChunkFile::kRead));
    // The same open file serves all four names, so a refused set must leave it usable for the next
    // search.
    for (const char* name : {"nothing", "short", "badface", "badcount"}) {
        FakeMeshSet set;
        EXPECT_FALSE(g3d_readMeshes(file, set, name)) << name;
        EXPECT_TRUE(set.meshes.empty()) << name;
    }
    FakeMeshSet set;
    // Reads this set again because the loop ended with "badcount", whose failure has its own
    // message.
    g3d_readMeshes(file, set, "badface");
    EXPECT_STREQ(file.getErrorText(), "g3d: face 0 names vertex 2 of 2...");
}

TEST_F(G3D, FrameLinksThatLoopEndTheRead)
{
    int32_t first = 0, second = 0;
    {
        km::CChunkFile file;
        // The inner scope closes this reader before the bytes of the file are changed below.
        ASSERT_TRUE(file.open(path().c_str(), km::CChunkFile::kRead));
        ASSERT_TRUE(file.gotoChunkPath("[meshes]", "ship") && file.gotoSubChunk() &&
                    file.findChunk("[frame]"));
        first = file.getChunkPos();
        ASSERT_TRUE(file.findNextChunk("[frame]"));
        second = file.getChunkPos();
    }
    // The second frame's next link leads back to the first.
    {
        // Opening for both reading and writing keeps the existing content; output mode alone would
        // truncate the file.
        std::fstream f(path(), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(second + 8);
        f.write(reinterpret_cast<const char*>(&first), 4);
    }
    CG3DChunkFile file;
    ASSERT_TRUE(file.open(path().c_str(), km::CChunkFile::kRead));
    FakeMeshSet set;
    EXPECT_FALSE(g3d_readMeshes(file, set, "ship"));
    // Both frames were delivered before the loop showed itself. A false result therefore does not
    // promise an empty target.
    EXPECT_EQ(set.meshes.size(), 2u);
    EXPECT_STREQ(file.getErrorText(), "g3d: frame links of 'ship' loop...");
}

TEST_F(G3D, ReadsTheInfoBlock)
{
    CG3DChunkFile file;
    ASSERT_TRUE(file.open(path().c_str(), km::CChunkFile::kMemoryImage));
    const char* info = g3d_readMeshInfo("ship", file);
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info, "hull");
    info = g3d_readMeshInfo("_flare", file);
    ASSERT_NE(info, nullptr);
    // An empty info block gives an empty string, while a missing or cut-off set gives null.
    // Callers must keep the two apart.
    EXPECT_STREQ(info, "");
    EXPECT_EQ(g3d_readMeshInfo("short", file), nullptr);
    EXPECT_EQ(g3d_readMeshInfo("nothing", file), nullptr);
}

TEST_F(G3D, ReadsTexturesWithAndWithoutAlpha)
{
    CG3DChunkFile file;
    ASSERT_TRUE(file.open(path().c_str(), km::CChunkFile::kMemoryImage));
    ErrorBoxes boxes;
    // The returned image belongs to the caller, so the smart pointer takes it over.
    ImagePtr hull(g3d_readTexture("hull", file));
    ASSERT_TRUE(hull);
    EXPECT_EQ(hull->uFormat, PGA_COMPRESSED | PGA_FORMAT16BIT | PGA_FORMAT4444);
    const auto pixels = expand(hull.get());
    // The alpha bytes shrink to four bits: 0xFF gives 0xF and 0x40 gives 4. The second pixel is
    // black, so its whole value is 0x4000.
    EXPECT_EQ(pixels[0] & 0xF000, 0xF000);
    EXPECT_EQ(pixels[1], 0x4000);

    ImagePtr plain(g3d_readTexture("plain", file));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->uFormat, PGA_COMPRESSED | PGA_FORMAT16BIT | PGA_FORMAT0565);
    // The five green bits move into a field of six and the new lowest bit stays 0, which turns
    // 0x7FFF into 0xFFDF and not 0xFFFF.
    EXPECT_EQ(expand(plain.get()), (std::vector<uint16_t>{0xFFDF, 0}));

    EXPECT_EQ(g3d_readTexture("missing", file), nullptr);
    EXPECT_TRUE(boxes.texts.empty());
}

// Damaged input for the image and mesh readers: every mutant must load or fail cleanly, never crash or hang.
#include "gfx/G3DChunkFile.h"
#include "gfx/GfxList.h"
#include "gfx/MtuArchive.h"
#include "gfx/GfxSet.h"
#include "gfx/GfxTestSupport.h"
#include "gfx/GfxUtility.h"
#include "gfx/PureGfx.h"
#include "gfx/TGAUtility.h"
#include "gfx/TGAUtilityChunkFile.h"
#include "kmgen_lib/ChunkFile.h"
#include "kmgen_lib/_exception.h"

#include "support/Mutation.h"
#include "support/SpriteArchiveFixture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

using namespace gfxtest;
using km::CChunkFile;
using km::ChunkHeader;
using testsupport::ForEachMutant;
using testsupport::Mutant;
using testsupport::MutationPlan;
using testsupport::MutationRandom;

namespace {

class GfxRobustness : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // These settings belong to the whole process and not to one test: the pixel format is set
        // anew for each test, and message boxes are answered Yes at once, so a damaged file that
        // raises one cannot stall the run.
        SetGfxPixelFormat(2);
        platform::SetMessageBoxCallback([](const platform::BoxRequest&) { return platform::BoxAnswer::Yes; });
    }
    void TearDown() override { platform::SetMessageBoxCallback({}); }

    testsupport::TempDir dir;
};

// An image of the given pixel size with runs and noise, so both packet kinds occur.
ImagePtr PatternImage(int16_t bpp, int16_t width, int16_t height, MutationRandom& random)
{
    ImagePtr image(pureGfx_create(bpp, width, height, nullptr));
    // Of each seven bytes three are 0 and four random: bytes 0 to 2 are zero, 3 to 6 noise, 7 to 9
    // zero again. The caller's generator moves on, so later images get other noise while a fixed
    // seed repeats the whole sequence.
    for (int32_t i = 0; i < image->lSize; ++i)
        image->pData[i] = i % 7 < 3 ? 0 : static_cast<uint8_t>(random.next());
    if (bpp == 2)
        image->uFormat = PGA_FORMAT16BIT | PGA_FORMAT0555;
    if (bpp == 4)
        image->uFormat = PGA_FORMAT32BIT;
    return image;
}

// Every pixel of a decoded image, read through its own size, so the sanitizer checks the block.
void TouchPixels(const PureGfx* image)
{
    if (!image->pData) {
        EXPECT_EQ(image->lSize, 0);
        return;
    }
    uint32_t sum = 0;
    for (int32_t i = 0; i < image->lSize; ++i)
        sum += image->pData[i];
    (void)sum;
}

// The header fields a TGA reader trusts: id length, type, colour map, size, depth, descriptor.
const std::vector<testsupport::MutationField> kTGAFields = {{0, 1},  {2, 1},  {5, 2},  {7, 1},
                                                            {12, 2}, {14, 2}, {16, 1}, {17, 1}};

TEST_F(GfxRobustness, TGADecodeOfDamagedData)
{
    MutationRandom random(201);
    struct Variant
    {
        uint8_t type;
        int16_t bpp;
        uint32_t options;
    };
    const Variant variants[] = {
        {10, 2, 0},
        {10, 2, TGA_TODEVICEFORMAT},
        {11, 1, 0},
        {10, 3, TGA_24TO16},
        {10, 3, 0},
        {10, 4, TGA_32TO16},
        {10, 4, 0},
        {2, 2, 0},
        {2, 3, TGA_24TO16 | TGA_24TO16_NODITHER},
        {2, 4, TGA_32TO16 | TGA_32TO16_NODITHER},
        {3, 1, 0},
        {9, 1, 0},
    };
    for (const Variant& v : variants) {
        ImagePtr image = PatternImage(v.bpp, 9, 4, random);
        std::vector<uint8_t> valid(TGA_HEADER_SIZE);
        pureGfx_makeTGAHeader(image.get(), valid.data());
        valid[2] = v.type;
        if (v.type < 9) {
            // Raw pixels, bottom row first, as the file stores them; a colour map block ahead of them.
            valid[5] = 2;
            valid[7] = 24;
            valid.insert(valid.end(), {1, 2, 3, 4, 5, 6});
            for (int32_t y = image->sHeight - 1; y >= 0; --y)
                valid.insert(valid.end(), image->pData + y * image->sWidth * v.bpp,
                             image->pData + (y + 1) * image->sWidth * v.bpp);
        } else {
            std::vector<uint8_t> data;
            ASSERT_GT(pureGfx_createTGAData(image.get(), data), 0);
            // A raw packet of two pixels in front of the writer's run packets.
            valid[14] = static_cast<uint8_t>(image->sHeight + 1);
            // The byte 1 starts a raw packet of 1 + 1 = 2 pixels, whose bytes the loop below
            // supplies. The height in byte 14 was raised by one because this packet and the next
            // add a row of their own.
            valid.push_back(1);
            for (int k = 0; k < 2 * v.bpp; ++k)
                valid.push_back(static_cast<uint8_t>(k));
            // A run of (9 - 3) + 1 = 7 pixels: with the two raw ones it fills the added row of 9
            // exactly, so the writer's data still begins at the start of a row.
            valid.push_back(static_cast<uint8_t>(0x80 | (image->sWidth - 3)));
            valid.insert(valid.end(), v.bpp, 0x11);
            valid.insert(valid.end(), data.begin(), data.end());
        }
        {
            // The undamaged bytes must decode first; otherwise refusals of the mutants would prove
            // nothing.
            ImagePtr decoded(pureGfx_create(0, 0, 0, nullptr));
            ASSERT_TRUE(pureGfx_decodeTGA(decoded.get(), valid.data(), valid.size(), v.options))
                << int(v.type) << "/" << v.bpp << ": " << pureGfx_getTGAError();
        }
        MutationPlan plan;
        // Type and pixel size select the seed: type 10 with 2 bytes gives 202 + 80 + 2 = 284.
        // Pixel sizes stay below 8, so no two different pairs share one.
        plan.seed = 202 + v.type * 8 + static_cast<uint64_t>(v.bpp);
        plan.count = 1500;
        plan.truncateAllUpTo = 0;
        plan.truncations = 100;
        plan.fields = kTGAFields;
        int decodedCount = 0;
        ForEachMutant(valid, plan, [&](const Mutant& m) {
            SCOPED_TRACE(m.what);
            ImagePtr decoded(pureGfx_create(0, 0, 0, nullptr));
            if (!pureGfx_decodeTGA(decoded.get(), m.bytes.data(), m.bytes.size(), v.options)) {
                EXPECT_STRNE(pureGfx_getTGAError(), "");
                return;
            }
            ++decodedCount;
            // Both sides are widened to 64 bits, since damaged sizes such as 32767 x 32767 x 4 do
            // not fit in 32 bits. An accepted image must have exactly the size its fields
            // describe, as TouchPixels goes by lSize alone.
            ASSERT_EQ(static_cast<int64_t>(decoded->lSize),
                      static_cast<int64_t>(decoded->sWidth) * decoded->sHeight * decoded->sBpp);
            TouchPixels(decoded.get());
        });
        EXPECT_GT(decodedCount, 100) << "changed pixels still decode";
    }
}

// A checked stream holds exactly its rows, each covering the width, inside its block.
void WalkCheckedStream(const PureGfx* image)
{
    const auto words = wordsOf(image);
    size_t i = 0;
    for (int32_t y = 0; y < image->sHeight; ++y) {
        ASSERT_LT(i, words.size());
        // The first word of a row is its length in bytes and counts itself. A row of 7 stored
        // pixels is the length 24, the run word 7 << 1 | 1 = 15 and 4 words of pixels: 6 words. A
        // length of 0 leaves the loop below unentered, and the width check then fails.
        const size_t rowEnd = i + words[i] / 4;
        ASSERT_LE(rowEnd, words.size());
        ++i;
        int64_t covered = 0;
        while (i < rowEnd) {
            const uint32_t run = words[i++];
            // The count is in the upper 31 bits; a set low bit means that this many 16-bit pixels
            // follow, two to a word and rounded up. A clear bit means pixels that take no data but
            // still count towards the width.
            covered += run >> 1;
            if (run & 1)
                i += ((run >> 1) + 1) / 2;
            // Checked after each run, before the next word is read, so a wrong count cannot lead
            // past the row.
            ASSERT_LE(i, rowEnd);
        }
        ASSERT_EQ(covered, image->sWidth);
    }
    ASSERT_EQ(i + 1, words.size());
    ASSERT_EQ(words[i], 0u);
    ASSERT_EQ(expand(image).size(), static_cast<size_t>(image->sWidth) * image->sHeight);
}

TEST_F(GfxRobustness, CompressedStreamCheckOfDamagedStreams)
{
    MutationRandom random(203);
    int accepted = 0;
    for (const int16_t width : {1, 2, 7, 16}) {
        ImagePtr image = PatternImage(2, width, 3, random);
        pureGfx_compress(image.get());
        ASSERT_TRUE(pureGfx_checkCompressed(image.get()));
        const std::vector<uint8_t> valid = bytesOf(image.get());
        MutationPlan plan;
        plan.seed = 204 + static_cast<uint64_t>(width);
        plan.count = 3000;
        // Each word of the stream is a target of its own, so row lengths, run words and the
        // closing zero are hit as well as pixels.
        for (size_t word = 0; word < valid.size() / 4; ++word)
            plan.fields.push_back({4 * word, 4});
        ForEachMutant(valid, plan, [&](const Mutant& m) {
            SCOPED_TRACE(m.what);
            // The image is built by hand around the damaged bytes: size and format stay correct,
            // so a refusal comes from the stream itself.
            ImagePtr damaged(pureGfx_create(0, 0, 0, nullptr));
            damaged->sBpp = 2;
            damaged->sWidth = damaged->sRowLen = width;
            damaged->sHeight = 3;
            damaged->uFormat = PGA_COMPRESSED | PGA_FORMAT16BIT | PGA_FORMAT0555;
            uint8_t* block = pureGfx_allocData(m.bytes.size());
            if (block)
                std::memcpy(block, m.bytes.data(), m.bytes.size());
            damaged->takeData(block, static_cast<int32_t>(m.bytes.size()));
            if (!pureGfx_checkCompressed(damaged.get()))
                return;
            ++accepted;
            // Walks the stream with the test's own code, so pureGfx_checkCompressed is not judged
            // by its own logic. This comes before the converters, which follow the same counts.
            WalkCheckedStream(damaged.get());
            // The converters walk an accepted stream by its own counts.
            pureGfx_convert555Pixels(damaged.get(), 0, 1);
            pureGfx_convertToDeviceFormat(damaged.get());
        });
    }
    EXPECT_GT(accepted, 100) << "changed pixels keep a stream well formed";
}

// ---- images in chunk files

void PutWord(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// "[TGAs]" / "units" with one image of every kind the savers write, and one of the older form.
std::vector<uint8_t> ValidTGAsFile(const std::string& path, MutationPlan& plan)
{
    std::vector<testsupport::MutationField>& fields = plan.fields;
    MutationRandom random(205);
    CChunkFile file;
    // EXPECT and not ASSERT in this function: ASSERT returns without a value, which a function
    // that returns a vector does not allow.
    EXPECT_TRUE(file.open(path.c_str(), CChunkFile::kCreate));
    // Notes the chunk that was just added, so it has to run before the next chunk moves
    // getChunkPos. The seven header words become targets, and the chunk's own position joins
    // fieldValues.
    auto headerFields = [&] {
        plan.fieldValues.push_back(static_cast<uint32_t>(file.getChunkPos()));
        for (int field = 0; field < 7; ++field)
            fields.push_back({static_cast<size_t>(file.getChunkPos()) + 4 * field, 4});
    };
    EXPECT_TRUE(file.addChunk("[TGAs]"));
    EXPECT_TRUE(file.addSubChunk("units"));
    headerFields();
    ImagePtr p555 = PatternImage(2, 5, 3, random);
    ImagePtr p4444 = PatternImage(2, 4, 2, random);
    p4444->uFormat = PGA_FORMAT16BIT | PGA_FORMAT4444;
    ImagePtr p8 = PatternImage(1, 3, 3, random);
    ImagePtr p24 = PatternImage(3, 2, 2, random);
    ImagePtr p32 = PatternImage(4, 2, 3, random);
    bool first = true;
    for (const PureGfx* image : {p555.get(), p4444.get(), p8.get(), p24.get(), p32.get()}) {
        EXPECT_TRUE(first ? file.addSubChunk("img") : file.addChunk("img"));
        first = false;
        headerFields();
        // The TGA header sits behind the marker of a 4444 image.
        const size_t header = static_cast<size_t>(file.getChunkPos()) + ChunkHeader::kSize +
                              (image->uFormat & PGA_FORMAT4444 ? 4 : 0);
        // The kTGAFields offsets count from the TGA header, so they are moved to where that header
        // will lie in the file: chunk position, chunk header, and 4 bytes of marker for the 4444
        // image.
        for (const auto& field : kTGAFields)
            fields.push_back({header + field.offset, field.width});
        EXPECT_TRUE(CTGAUtilityChunkFile::save(image, file));
    }
    ImagePtr compressed = PatternImage(2, 6, 2, random);
    pureGfx_compress(compressed.get());
    const std::vector<uint8_t> stream = bytesOf(compressed.get());
    // The older form is built by hand: marker word, a TGA header that is zero but for width 6 and
    // height 2, the length of the stream, then the stream. The three extra fields noted below are
    // those two sizes and that length.
    std::vector<uint8_t> older;
    PutWord(older, PUREGFX_CHUNK_COMPRESSED);
    older.resize(4 + TGA_HEADER_SIZE, 0);
    older[4 + 12] = 6;
    older[4 + 14] = 2;
    PutWord(older, static_cast<uint32_t>(stream.size()));
    older.insert(older.end(), stream.begin(), stream.end());
    EXPECT_TRUE(file.addChunk("img"));
    headerFields();
    const size_t data = static_cast<size_t>(file.getChunkPos()) + ChunkHeader::kSize;
    fields.push_back({data + 4 + 12, 2});
    fields.push_back({data + 4 + 14, 2});
    fields.push_back({data + 4 + TGA_HEADER_SIZE, 4});
    EXPECT_TRUE(file.writeChunkData(older.data(), static_cast<int32_t>(older.size())));
    file.close();
    return testsupport::ReadBytes(path);
}

void CheckListed(const PureGfx* image)
{
    if (!image)
        return;
    if (image->isCompressed()) {
        ASSERT_TRUE(pureGfx_checkCompressed(image));
        return;
    }
    // The block may be larger than the pixels need but not smaller. The product is taken in 64
    // bits so that a damaged size cannot wrap.
    ASSERT_GE(static_cast<int64_t>(image->lSize),
              static_cast<int64_t>(image->sRowLen) * image->sHeight * image->sBpp);
    TouchPixels(image);
}

TEST_F(GfxRobustness, TGAsChunksAndChunkFormsOfDamagedFiles)
{
    const std::string path = dir / "images.chk";
    MutationPlan plan;
    const std::vector<uint8_t> valid = ValidTGAsFile(path, plan);
    {
        // The inner scope closes the file before the loop writes mutants to the same path. The six
        // images are the five saved ones and the older one.
        CChunkFile file;
        ASSERT_TRUE(file.open(path.c_str(), CChunkFile::kRead));
        CPureGfxList list;
        ASSERT_TRUE(LoadTGAsChunk(file, list, "units", true));
        ASSERT_EQ(list.size(), 6);
    }
    plan.seed = 206;
    plan.count = 1500;
    plan.truncateAllUpTo = 0;
    plan.truncations = 150;
    int index = 0;
    ForEachMutant(valid, plan, [&](const Mutant& m) {
        SCOPED_TRACE(m.what);
        ASSERT_TRUE(testsupport::WriteBytes(path, m.bytes));
        CChunkFile file;
        // Mutants alternate between the two ways of opening, the first as a memory image. The
        // counter moves even when opening fails, and with index % 3 below, a cycle of six covers
        // both flag values with both modes.
        if (!file.open(path.c_str(), index++ % 2 ? CChunkFile::kRead : CChunkFile::kMemoryImage))
            return;
        CPureGfxList list;
        LoadTGAsChunk(file, list, "units", index % 3 == 0);
        for (int32_t i = 0; i < list.size(); ++i)
            CheckListed(list.get(i));
        // Each image chunk on its own, with the decode options.
        if (!file.gotoChunkPath("[TGAs]", "units") || !file.gotoSubChunk())
            return;
        // The limit of 8 ends the walk when a damaged link leads back to an earlier chunk; the
        // valid file has 6.
        for (int i = 0; i < 8; ++i) {
            ImagePtr image(pureGfx_create(0, 0, 0, nullptr));
            const uint32_t options = i % 2 ? TGA_24TO16 | TGA_32TO16 : TGA_TODEVICEFORMAT;
            if (pureGfx_readChunk(file, image.get(), file.getChunkDataSize(), options))
                CheckListed(image.get());
            if (!file.gotoNextChunk())
                break;
        }
    });
}

// ---- meshes

struct MeshSet : G3DMeshSetTarget
{
    void setFlags(uint32_t) override {}
    void addMesh(std::vector<G3DVertex> vertices, std::vector<int16_t> indices, bool) override
    {
        // A damaged file can name no more frames than it has chunks.
        if (++meshes > 64)
            throw std::runtime_error("frames read again and again");
        EXPECT_FALSE(indices.empty());
        // The last index is the end mark -1, so the loop stops one short of it. Each index before
        // it must name a vertex of this same mesh.
        EXPECT_EQ(indices.back(), -1);
        for (size_t i = 0; i + 1 < indices.size(); ++i) {
            EXPECT_GE(indices[i], 0);
            EXPECT_LT(static_cast<size_t>(indices[i]), vertices.size());
        }
    }
    // Counts across the calls for one set; passing 64 throws out of the reader, which is how an
    // endless chain of frames ends. The test catches it and fails.
    int meshes = 0;
};

void WriteBytesToChunk(CChunkFile& file, const std::vector<uint8_t>& bytes)
{
    EXPECT_TRUE(file.writeChunkData(bytes.data(), static_cast<int32_t>(bytes.size())));
}

std::vector<uint8_t> Records(int32_t count, const std::vector<float>& values)
{
    // Two zero bytes come first, so the count sits at offset 2, where note(2) looks for it. The
    // count is written as given and not checked against the values.
    std::vector<uint8_t> out = {0, 0};
    PutWord(out, static_cast<uint32_t>(count));
    for (float v : values) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        PutWord(out, bits);
    }
    return out;
}

std::vector<uint8_t> ValidMeshFile(const std::string& path, MutationPlan& plan)
{
    std::vector<testsupport::MutationField>& fields = plan.fields;
    MutationRandom random(207);
    CChunkFile file;
    EXPECT_TRUE(file.open(path.c_str(), CChunkFile::kCreate));
    auto note = [&](int32_t countOffset) {
        plan.fieldValues.push_back(static_cast<uint32_t>(file.getChunkPos()));
        for (int field = 0; field < 7; ++field)
            fields.push_back({static_cast<size_t>(file.getChunkPos()) + 4 * field, 4});
        if (countOffset >= 0)
            fields.push_back({static_cast<size_t>(file.getChunkPos()) + ChunkHeader::kSize + countOffset, 4});
    };
    EXPECT_TRUE(file.addChunk("[meshes]"));
    EXPECT_TRUE(file.addSubChunk("ship"));
    note(-1);
    // 6 bytes, a 4-byte word and 256 bytes of text make 266 in all. The name goes to offset 10,
    // where the text starts, and the zero fill ends it.
    std::vector<uint8_t> set = {1, 2, 3, 4, 5, 6};
    PutWord(set, 6);
    set.resize(set.size() + 256, 0);
    std::memcpy(set.data() + 10, "hull", 4);
    WriteBytesToChunk(file, set);
    for (int frame = 0; frame < 2; ++frame) {
        EXPECT_TRUE(frame == 0 ? file.addSubChunk("[frame]") : file.addChunk("[frame]"));
        note(-1);
        EXPECT_TRUE(file.addSubChunk("[vertices]"));
        note(2);
        WriteBytesToChunk(file, Records(3, {0, 0, 0, 1, 0, 0, 0, 1, 0}));
        EXPECT_TRUE(file.addChunk("[faces]"));
        note(2);
        std::vector<uint8_t> faces = Records(2, {});
        for (int face = 0; face < 2; ++face) {
            // Marks the first corner of this face before it is written. A face takes 12 words or
            // 48 bytes, so the offsets are 6 and 54 within the chunk data.
            fields.push_back(
                {static_cast<size_t>(file.getChunkPos()) + ChunkHeader::kSize + faces.size(), 4});
            for (int corner : {0, 1, 2})
                PutWord(faces, static_cast<uint32_t>(face ? 2 - corner : corner));
            for (int k = 0; k < 9; ++k)
                PutWord(faces, 0x3F000000u);
        }
        WriteBytesToChunk(file, faces);
        // Back from the faces to the frame, so that the next frame is added beside it and not
        // below.
        EXPECT_TRUE(file.gotoParentChunk());
    }
    // Two steps up, from the frame to the ship and from there to the mesh chunk, put the textures
    // beside the meshes at the top level.
    EXPECT_TRUE(file.gotoParentChunk());
    EXPECT_TRUE(file.gotoParentChunk());
    EXPECT_TRUE(file.addChunk("[textures]"));
    ImagePtr hull = PatternImage(2, 3, 2, random);
    ImagePtr alpha = PatternImage(1, 3, 2, random);
    ImagePtr other = PatternImage(3, 2, 2, random);
    EXPECT_TRUE(file.addSubChunk("hull"));
    note(-1);
    EXPECT_TRUE(CTGAUtilityChunkFile::save(hull.get(), file));
    EXPECT_TRUE(file.addChunk("hull/a"));
    note(-1);
    EXPECT_TRUE(CTGAUtilityChunkFile::save(alpha.get(), file));
    EXPECT_TRUE(file.addChunk("other"));
    note(-1);
    EXPECT_TRUE(CTGAUtilityChunkFile::save(other.get(), file));
    file.close();
    return testsupport::ReadBytes(path);
}

TEST_F(GfxRobustness, MeshFilesOfDamagedData)
{
    const std::string path = dir / "mesh.g3d";
    MutationPlan plan;
    const std::vector<uint8_t> valid = ValidMeshFile(path, plan);
    {
        CG3DChunkFile file;
        ASSERT_TRUE(file.open(path.c_str(), CChunkFile::kRead));
        MeshSet set;
        ASSERT_TRUE(g3d_readMeshes(file, set, "ship")) << file.getErrorText();
        ASSERT_EQ(set.meshes, 2);
        ImagePtr texture(g3d_readTexture("hull", file));
        ASSERT_TRUE(texture && texture->isCompressed());
    }
    plan.seed = 208;
    plan.count = 1500;
    plan.truncateAllUpTo = 0;
    plan.truncations = 150;
    int index = 0;
    ForEachMutant(valid, plan, [&](const Mutant& m) {
        SCOPED_TRACE(m.what);
        ASSERT_TRUE(testsupport::WriteBytes(path, m.bytes));
        CG3DChunkFile file;
        if (!file.open(path.c_str(), index++ % 2 ? CChunkFile::kRead : CChunkFile::kMemoryImage))
            return;
        MeshSet set;
        try {
            g3d_readMeshes(file, set, "ship");
        } catch (const std::runtime_error& e) {
            FAIL() << e.what();
        }
        // The text field holds 256 bytes, so a longer result would have been read past its end.
        if (const char* info = g3d_readMeshInfo("ship", file)) {
            EXPECT_LE(std::strlen(info), 256u);
        }
        for (const char* name : {"hull", "other"}) {
            ImagePtr texture(g3d_readTexture(name, file));
            if (texture)
                CheckListed(texture.get());
        }
    });
}

} // namespace

namespace {

// Sprite archives and "DynGFX.ini" sections: damaged archives are refused entry by entry and fill
// only the slots their list names; damaged sections read the same twice and add nothing again.
TEST_F(GfxRobustness, SpriteArchivesAndGfxListsOfDamagedData)
{
    testsupport::TempWorkDir work;
    ASSERT_TRUE(work.entered());
    SetImageFolder("GFX\\");
    const std::string list = "[S]\nLoad1=m.mtu F 0 3 ANIM_MAP 0 GROUNDSHADOW 1 1\n"
                             "Load2=m.mtu F 0 1 ANIM_MAP 10 RENDERSHADOW4 ANIM_MAP 0\n"
                             "Load3=m.mtu F 2 3 ANIM_MAP 20 ALPHA4 ANIM_MAP 0\nData3=ANIMNR,2,5\n";
    auto entries = testsupport::MakeFrameEntries("F", 0, 3, 0x100);
    // LAST is a valid entry that the list does not name, so it must not fill a slot.
    entries.push_back({"LAST", testsupport::MakeTgaFrame(3, 3, 0x7C00)});
    const std::vector<uint8_t> valid = testsupport::MtuImage(entries);
    MutationPlan plan;
    plan.fields.push_back({0, 2});
    // Entries are 264 bytes long from offset 4, and the last 4 bytes of each are a target: entry 1
    // has them at 4 + 264 + 260 = 528.
    for (size_t i = 0; i < entries.size(); ++i)
        plan.fields.push_back({4 + 264 * i + 260, 4});
    plan.seed = 211;
    plan.count = 400;
    plan.truncateAllUpTo = 0;
    plan.truncations = 60;
    // Only the listed frames, their shadows and alpha images may appear.
    std::vector<int32_t> allowed = {1024, 1025, 1026, 1027, 1028, 1029, 1044, 1049};
    ForEachMutant(valid, plan, [&](const Mutant& m) {
        SCOPED_TRACE(m.what);
        CMtuArchive archive;
        if (archive.parse(m.bytes, "m")) {
            EXPECT_LE(archive.validCount(), archive.storedCount());
            // Goes over all stored entries, not just the valid ones; data that is handed out must
            // not be longer than the file.
            for (int32_t i = 0; i < archive.storedCount(); ++i) {
                size_t n = 0;
                if (archive.entryData(i, &n)) {
                    EXPECT_LE(n, m.bytes.size());
                }
            }
        }
        ASSERT_TRUE(work.write("GFX/m.mtu", std::string(m.bytes.begin(), m.bytes.end())).size() > 0);
        GfxList gfx;
        LoadGFXListFromText(gfx, "S", list);
        // GfxTab outlasts the loop body, so slots filled by the mutant before have to go first.
        GfxTab_clear();
        LoadNumberedGfxSet(gfx.files[0]);
        for (int32_t slot = 0; slot < GFXTAB_PLANES * GFXTAB_PLANE_SIZE; ++slot) {
            if (GfxTab[slot]) {
                EXPECT_NE(std::find(allowed.begin(), allowed.end(), slot % GFXTAB_PLANE_SIZE), allowed.end()) << slot;
            }
        }
    });
    GfxTab_clear();

    const std::vector<uint8_t> text(list.begin(), list.end());
    MutationPlan textPlan;
    textPlan.seed = 212;
    textPlan.count = 600;
    ForEachMutant(text, textPlan, [&](const Mutant& m) {
        SCOPED_TRACE(m.what);
        const std::string section(m.bytes.begin(), m.bytes.end());
        GfxList gfx;
        LoadGFXListFromText(gfx, "S", section);
        size_t entries = 0;
        for (const auto& file : gfx.files)
            entries += file.entries.size();
        // The second load goes into the same list, so the count stays equal only if entries
        // already there are recognised.
        LoadGFXListFromText(gfx, "S", section);
        size_t again = 0;
        for (const auto& file : gfx.files)
            again += file.entries.size();
        EXPECT_EQ(again, entries);
    });
    // Undoes the setting made at the start, which would otherwise reach later tests.
    SetImageFolder("");
}

} // namespace

// Images inside chunk files: both pure-gfx chunk forms and the "[TGAs]" image lists.
#include "gfx/TGAUtilityChunkFile.h"
#include "gfx/GfxSet.h"
#include "gfx/GfxTestSupport.h"
#include "gfx/GfxUtility.h"
#include "kmgen_lib/ChunkFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace gfxtest;
using km::CChunkFile;

namespace {

// Writes small images into a chunk file in a temporary folder and reads them back, singly with
// pureGfx_readChunk or as named lists with LoadTGAsChunk. saveAll puts image i into a top-level
// chunk called "img" plus i, and readBack and chunkData reopen the same path and look the chunk up
// by that name, so a test has to write before it reads. Writers sit in their own scope so that
// they are gone before the file is opened again. Tests that need a layout save does not produce
// write the chunk bytes themselves.
class ChunkImages : public ::testing::Test
{
protected:
    // The pixel format is a global setting that keeps its value between tests, so it is set before
    // each one.
    void SetUp() override { SetGfxPixelFormat(2); }

    std::string path() const { return dir / "images.chk"; }

    // Writes the images, each as the data of its own top-level chunk.
    void saveAll(const std::vector<const PureGfx*>& images)
    {
        CChunkFile file;
        ASSERT_TRUE(file.open(path().c_str(), CChunkFile::kCreate));
        for (size_t i = 0; i < images.size(); ++i) {
            ASSERT_TRUE(file.addChunk(("img" + std::to_string(i)).c_str()));
            // The result is not asserted because one test passes images that save refuses. The
            // chunk is added first, so a refused image leaves an empty chunk and the numbering of
            // the others stays intact.
            CTGAUtilityChunkFile::save(images[i], file);
        }
    }

    // Reads the image of top-level chunk i.
    ImagePtr readBack(int i, uint32_t options = 0)
    {
        CChunkFile file;
        // EXPECT is used because ASSERT needs a function that returns void.
        EXPECT_TRUE(file.open(path().c_str(), CChunkFile::kMemoryImage));
        EXPECT_TRUE(file.findChunk(("img" + std::to_string(i)).c_str()));
        ImagePtr image(pureGfx_create(0, 0, 0, nullptr));
        // A failed read is reported as a null pointer, which is what the tests for damaged chunks
        // look for.
        if (!pureGfx_readChunk(file, image.get(), file.getChunkDataSize(), options))
            image.reset();
        return image;
    }

    // Returns the raw bytes of chunk i, so that tests can check the stored form without going
    // through the image reader.
    std::vector<uint8_t> chunkData(int i)
    {
        CChunkFile file;
        EXPECT_TRUE(file.open(path().c_str(), CChunkFile::kRead));
        EXPECT_TRUE(file.findChunk(("img" + std::to_string(i)).c_str()));
        std::vector<uint8_t> data(static_cast<size_t>(file.getChunkDataSize()));
        file.readChunkData(static_cast<int32_t>(data.size()), data.data());
        return data;
    }

    // GoogleTest builds a new fixture object for each test, so each test works in a folder object
    // of its own.
    testsupport::TempDir dir;
};

// Appends the value low byte first: 0x12345678 becomes 78 56 34 12.
void putWord(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

} // namespace

TEST_F(ChunkImages, SavedImagesReadBack)
{
    ImagePtr alpha = image16(3, 1, {0xF123, 0x0000, 0x5001}, PGA_FORMAT16BIT | PGA_FORMAT4444);
    alpha->sHotX = 4;
    alpha->sHotY = -6;
    ImagePtr opaque = image16(2, 1, {0x8001, 0x7FFF}, PGA_FORMAT16BIT | PGA_FORMAT1555);
    ImagePtr grey = imageBytes(1, 2, 1, {9, 9});
    saveAll({alpha.get(), opaque.get(), grey.get()});

    const auto data = chunkData(0);
    // 22 is the four-byte mark plus the 18-byte TGA header; the assertion guards the indexing
    // below.
    ASSERT_GE(data.size(), 22u);
    EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.begin() + 4),
              (std::vector<uint8_t>{0xFE, 0xCA, 0xFE, 0xCA}));
    // The 4444 image has a mark before its header, so the type byte at header offset 2 moves to 6.
    // The other two images start directly with the header. Type 10 is run-length colour and 11
    // run-length grey.
    EXPECT_EQ(data[4 + 2], 10);
    EXPECT_EQ(chunkData(2)[2], 11);
    EXPECT_EQ(chunkData(1)[2], 10);

    ImagePtr back = readBack(0);
    ASSERT_TRUE(back);
    EXPECT_EQ(pixelsOf(back.get()), pixelsOf(alpha.get()));
    EXPECT_EQ(back->uFormat, 0x50);
    EXPECT_EQ(back->sHotX, 4);
    EXPECT_EQ(back->sHotY, -6);

    // 1555 pixels come back unchanged, flagged 0555.
    back = readBack(1);
    ASSERT_TRUE(back);
    // 0x8001 keeps its top bit although the flags no longer tell of it.
    EXPECT_EQ(pixelsOf(back.get()), pixelsOf(opaque.get()));
    EXPECT_EQ(back->uFormat, 0x41);

    back = readBack(2);
    ASSERT_TRUE(back);
    EXPECT_EQ(bytesOf(back.get()), (std::vector<uint8_t>{9, 9}));
}

TEST_F(ChunkImages, SaveRefusesOther16BitLayouts)
{
    // Has to exist before saveAll runs, as it collects the two messages compared at the end, one
    // for each refused image.
    ErrorBoxes boxes;
    ImagePtr image = image16(1, 1, {1}, PGA_FORMAT16BIT | PGA_FORMAT0565);
    ImagePtr packed = image16(1, 1, {1});
    pureGfx_compress(packed.get());
    saveAll({image.get(), packed.get()});
    EXPECT_TRUE(chunkData(0).empty());
    EXPECT_TRUE(chunkData(1).empty());
    const std::string message = "CTGAUtilityChunkFile::save: wrong format: expecting format 0555 | 1555 | "
                                "4444 & uncompressed with 16 bit...";
    EXPECT_EQ(boxes.texts, (std::vector<std::string>{message, message}));
}

TEST_F(ChunkImages, OlderCompressedFormIsTakenAsItIs)
{
    ImagePtr source = image16(3, 1, {0, 5, 7});
    pureGfx_compress(source.get());
    const auto stream = bytesOf(source.get());
    // Builds the chunk data by hand: mark word, 18-byte header, stream length word, then the
    // stream. The length n is separate from the bytes so that a case can claim more than it holds.
    auto form = [&](int32_t n, const std::vector<uint8_t>& bytes) {
        std::vector<uint8_t> d;
        putWord(d, PUREGFX_CHUNK_COMPRESSED);
        // Header: origin (2, 3), 3 x 1; its type and depth are not looked at.
        std::vector<uint8_t> header(18, 0);
        header[8] = 2;
        header[10] = 3;
        header[12] = 3;
        header[14] = 1;
        d.insert(d.end(), header.begin(), header.end());
        putWord(d, static_cast<uint32_t>(n));
        d.insert(d.end(), bytes.begin(), bytes.end());
        return d;
    };
    std::vector<uint8_t> damaged = stream;
    damaged[4] = 0x41; // a run far past the width
    // In order: a sound stream, one whose length word claims four bytes more than the chunk has,
    // and one with a damaged byte but a correct length.
    const std::vector<std::vector<uint8_t>> forms = {
        form(static_cast<int32_t>(stream.size()), stream),
        form(static_cast<int32_t>(stream.size()) + 4, stream),
        form(static_cast<int32_t>(damaged.size()), damaged),
    };
    {
        CChunkFile file;
        ASSERT_TRUE(file.open(path().c_str(), CChunkFile::kCreate));
        for (size_t i = 0; i < forms.size(); ++i) {
            ASSERT_TRUE(file.addChunk(("img" + std::to_string(i)).c_str()));
            ASSERT_TRUE(file.writeChunkData(forms[i].data(), static_cast<int32_t>(forms[i].size())));
        }
    }
    // Option 0x01 makes the TGA decoder convert to the device format, yet here the stored stream
    // has to come back byte for byte.
    ImagePtr image = readBack(0, 0x01);
    ASSERT_TRUE(image);
    // This is 0x41, the value plain 0555 images get in these tests, with 0x100 added.
    EXPECT_EQ(image->uFormat, 0x141);
    EXPECT_EQ(image->sWidth, 3);
    EXPECT_EQ(image->sHotX, 2);
    EXPECT_EQ(image->sHotY, 3);
    EXPECT_EQ(bytesOf(image.get()), stream);
    EXPECT_FALSE(readBack(1)) << "a stream length past the chunk";
    EXPECT_FALSE(readBack(2)) << "a damaged stream";
}

TEST_F(ChunkImages, HeaderPeekKeepsThePosition)
{
    ImagePtr image = image16(2, 1, {3, 4});
    saveAll({image.get()});
    CChunkFile file;
    ASSERT_TRUE(file.open(path().c_str(), CChunkFile::kRead));
    ASSERT_TRUE(file.findChunk("img0"));
    uint8_t header[18];
    ASSERT_TRUE(pureGfx_readChunkHeader(file, header));
    EXPECT_EQ(header[12], 2);
    uint8_t again[18];
    // Reading moves the position on, so this returns the same 18 bytes only if the peek put the
    // position back to the start of the data.
    ASSERT_TRUE(file.readChunkData(18, again));
    EXPECT_EQ(std::vector<uint8_t>(header, header + 18), std::vector<uint8_t>(again, again + 18));
}

TEST_F(ChunkImages, TGAsChunkFillsAList)
{
    ImagePtr keyed = image16(3, 1, {0x0000, 0x03E0, 0x0421});
    ImagePtr alpha = image16(1, 1, {0x5000}, PGA_FORMAT16BIT | PGA_FORMAT4444);
    ImagePtr grey = imageBytes(1, 1, 1, {7});
    {
        CChunkFile file;
        ASSERT_TRUE(file.open(path().c_str(), CChunkFile::kCreate));
        ASSERT_TRUE(file.addChunk("[other]"));
        ASSERT_TRUE(file.addChunk("[TGAs]"));
        // addSubChunk goes one level down and addChunk adds a sibling on the current level. The
        // tree is "[TGAs]" holding "icons" and "ships", with the four images under "ships";
        // "icons" is an empty list that the search has to pass over.
        ASSERT_TRUE(file.addSubChunk("icons"));
        ASSERT_TRUE(file.addChunk("ships"));
        ASSERT_TRUE(file.addSubChunk("0"));
        ASSERT_TRUE(CTGAUtilityChunkFile::save(keyed.get(), file));
        ASSERT_TRUE(file.addChunk("1"));
        ASSERT_TRUE(CTGAUtilityChunkFile::save(alpha.get(), file));
        ASSERT_TRUE(file.addChunk("2"));
        ASSERT_TRUE(CTGAUtilityChunkFile::save(grey.get(), file));
        ASSERT_TRUE(file.addChunk("broken"));
        // Two bytes cannot hold an 18-byte header, so this entry fails to load.
        ASSERT_TRUE(file.writeChunkData("xy", 2));
    }
    CChunkFile file;
    ASSERT_TRUE(file.open(path().c_str(), CChunkFile::kMemoryImage));
    CPureGfxList plain;
    EXPECT_FALSE(LoadTGAsChunk(file, plain, "ships", false)) << "the broken image ends the list";
    // The images read before the failure stay in the list, although the call returns false.
    ASSERT_EQ(plain.size(), 3);
    // Without the fix-up, zero stays zero and other pixels get the top bit: 0x03E0 becomes 0x83E0.
    EXPECT_EQ(expand(plain.get(0)), (std::vector<uint16_t>{0, 0x83E0, 0x8421}));
    EXPECT_EQ(plain.get(0)->uFormat, PGA_COMPRESSED | PGA_FORMAT16BIT | PGA_FORMAT1555);
    EXPECT_EQ(expand(plain.get(1)), std::vector<uint16_t>{0x5000});
    EXPECT_EQ(plain.get(1)->uFormat, PGA_COMPRESSED | 0x50);
    EXPECT_EQ(bytesOf(plain.get(2)), std::vector<uint8_t>{7});

    ErrorBoxes boxes;
    CPureGfxList fixed;
    LoadTGAsChunk(file, fixed, "ships", true);
    // With the last argument true, pure green 0x03E0 is the key and turns into 0. Black would then
    // look the same as the key, so 0x0000 becomes 0x8001. The 4444 image below is left as it was.
    EXPECT_EQ(expand(fixed.get(0)), (std::vector<uint16_t>{0x8001, 0, 0x8421}));
    EXPECT_EQ(expand(fixed.get(1)), std::vector<uint16_t>{0x5000});
    EXPECT_TRUE(boxes.texts.empty());

    CPureGfxList none;
    EXPECT_FALSE(LoadTGAsChunk(file, none, "planes", false));
    EXPECT_EQ(none.size(), 0);
}

TEST_F(ChunkImages, TGAsChunkStopsWhereTheLinksLoop)
{
    ImagePtr image = image16(2, 1, {0x7FFF, 0});
    int32_t first = 0, second = 0;
    {
        CChunkFile file;
        ASSERT_TRUE(file.open(path().c_str(), CChunkFile::kCreate));
        ASSERT_TRUE(file.addChunk("[TGAs]"));
        ASSERT_TRUE(file.addSubChunk("ships"));
        ASSERT_TRUE(file.addSubChunk("0"));
        // The position is taken while the image's own chunk is current, since the next addChunk
        // moves on to its sibling.
        first = file.getChunkPos();
        ASSERT_TRUE(CTGAUtilityChunkFile::save(image.get(), file));
        ASSERT_TRUE(file.addChunk("1"));
        second = file.getChunkPos();
        ASSERT_TRUE(CTGAUtilityChunkFile::save(image.get(), file));
    }
    // The second image's next link leads back to the first.
    {
        // Opening for both input and output keeps the existing contents; output alone would
        // truncate the file.
        std::fstream f(path(), std::ios::in | std::ios::out | std::ios::binary);
        // The link to the next sibling lies 8 bytes after the chunk's position.
        f.seekp(second + 8);
        f.write(reinterpret_cast<const char*>(&first), 4);
    }
    CChunkFile file;
    ASSERT_TRUE(file.open(path().c_str(), CChunkFile::kRead));
    CPureGfxList list;
    EXPECT_FALSE(LoadTGAsChunk(file, list, "ships", false));
    // The walk goes 0, 1 and back to 0, where it has to stop: each image is loaded once and kept,
    // and the call reports failure.
    EXPECT_EQ(list.size(), 2);
    EXPECT_STREQ(file.getErrorText(), "LoadTGAsChunk; image links of 'ships' loop...");
}

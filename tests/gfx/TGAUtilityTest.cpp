// TGA decoding and encoding and image files with the image-folder fallback.
#include "gfx/TGAUtility.h"
#include "gfx/GfxTestSupport.h"
#include "gfx/GfxUtility.h"
#include "kmgen_lib/_file.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace gfxtest;

namespace {

// Assembles TGA files byte by byte and checks decoding, encoding, and loading by file name with
// the image folder as fallback. A test describes a header with this struct, adds pixel bytes
// through with(), and hands the result to decode(), which fills an image from emptyImage(). On
// failure the reason is read from pureGfx_getTGAError(). The encoder is checked against exact
// packet bytes, and then by decoding its own output.
struct Tga
{
    // Rows top to bottom unless the descriptor says otherwise.
    Tga(uint8_t type_, uint8_t depth_, uint16_t width_, uint16_t height_, uint8_t descriptor_ = 0x20)
        : type(type_), depth(depth_), width(width_), height(height_), descriptor(descriptor_)
    {
    }

    uint8_t type;
    uint8_t depth;
    uint16_t width;
    uint16_t height;
    // Bit 0x20 means the first row in the file is the top one; 0 means rows run from the bottom
    // up.
    uint8_t descriptor;
    int16_t originX = 0;
    int16_t originY = 0;
    std::vector<uint8_t> id;
    // A length other than zero also sets the colour map byte of the header.
    uint16_t mapLength = 0;
    uint8_t mapBits = 0;

    // Joins header, id, colour map and pixels in file order, with two-byte fields low byte first.
    // The pixel bytes are not checked against width, height or depth, so damaged files can be
    // built the same way.
    std::vector<uint8_t> with(const std::vector<uint8_t>& pixels) const
    {
        std::vector<uint8_t> d(18, 0);
        d[0] = static_cast<uint8_t>(id.size());
        d[1] = mapLength ? 1 : 0;
        d[2] = type;
        d[5] = static_cast<uint8_t>(mapLength);
        d[6] = static_cast<uint8_t>(mapLength >> 8);
        d[7] = mapBits;
        // Negative origins are stored in two's complement: -3 gives the bytes FD FF.
        d[8] = static_cast<uint8_t>(originX);
        d[9] = static_cast<uint8_t>(originX >> 8);
        d[10] = static_cast<uint8_t>(originY);
        d[11] = static_cast<uint8_t>(originY >> 8);
        d[12] = static_cast<uint8_t>(width);
        d[13] = static_cast<uint8_t>(width >> 8);
        d[14] = static_cast<uint8_t>(height);
        d[15] = static_cast<uint8_t>(height >> 8);
        d[16] = depth;
        d[17] = descriptor;
        d.insert(d.end(), id.begin(), id.end());
        // Entry size is rounded up to whole bytes, so 3 entries of 15 bits take 6 bytes. The 0xEE
        // filler would show up in the pixels if the decoder did not skip the map.
        d.insert(d.end(), static_cast<size_t>(mapLength) * ((mapBits + 7) / 8), 0xEE);
        d.insert(d.end(), pixels.begin(), pixels.end());
        return d;
    }
};

bool decode(PureGfx* image, const std::vector<uint8_t>& data, uint32_t options = 0)
{
    return pureGfx_decodeTGA(image, data.data(), data.size(), options);
}

ImagePtr emptyImage()
{
    return ImagePtr(pureGfx_create(0, 0, 0, nullptr));
}

} // namespace

TEST(TGAUtility, DecodesPixelLayouts)
{
    struct Case
    {
        const char* name;
        Tga header;
        // In packet data the high bit of the first byte marks a run and the low seven bits hold
        // the count less one: 0x82, 5 is three pixels of 5, while 0x01, 5, 6 is two literal
        // pixels.
        std::vector<uint8_t> data;
        // 0x06 reduces to 0555: blue 8 and red 255 lose three bits each and give 1 and 31, so
        // 0x7C01. 0x18 reduces to 4444 by keeping the high half of each byte, which gives 0xF321.
        uint32_t options;
        // The expected bytes are in memory order. 24-bit pixels are turned to red first, whereas
        // 32-bit pixels keep the blue-first order of the file, and one with alpha 0 is cleared
        // entirely.
        std::vector<uint8_t> bytes;
        int16_t bpp;
        uint16_t format;
    } cases[] = {
        {"24-bit kept as rgb",
         {2, 24, 2, 1},
         {10, 20, 30, 40, 50, 60},
         0,
         {30, 20, 10, 60, 50, 40},
         3,
         PGA_FORMAT24BIT},
        {"32-bit transparent loses its colour",
         {2, 32, 2, 1},
         {255, 255, 255, 0, 1, 2, 3, 4},
         0,
         {0, 0, 0, 0, 1, 2, 3, 4},
         4,
         PGA_FORMAT32BIT},
        {"16-bit taken as it is", {2, 16, 1, 1}, {0x34, 0x92}, 0, {0x34, 0x92}, 2, 0x41},
        {"8-bit grey", {3, 8, 2, 1}, {7, 9}, 0, {7, 9}, 1, PGA_FORMAT8BIT},
        {"24 to 0555 by shifting", {2, 24, 1, 1}, {8, 0, 255}, 0x06, {0x01, 0x7C}, 2, 0x41},
        {"32 to 4444 by shifting", {2, 32, 1, 1}, {0x10, 0x20, 0x30, 0xFF}, 0x18, {0x21, 0xF3}, 2, 0x50},
        {"type 9 pixels used as they are", {9, 8, 3, 1}, {0x82, 5}, 0, {5, 5, 5}, 1, PGA_FORMAT8BIT},
        {"type 10 run and literal", {10, 16, 3, 1}, {0x81, 1, 0, 0x00, 2, 0}, 0, {1, 0, 1, 0, 2, 0}, 2, 0x41},
        {"type 11 grey runs", {11, 8, 2, 2}, {0x81, 4, 0x01, 5, 6}, 0, {4, 4, 5, 6}, 1, PGA_FORMAT8BIT},
    };
    for (const auto& c : cases) {
        ImagePtr image = emptyImage();
        ASSERT_TRUE(decode(image.get(), c.header.with(c.data), c.options)) << c.name << pureGfx_getTGAError();
        EXPECT_EQ(bytesOf(image.get()), c.bytes) << c.name;
        EXPECT_EQ(image->sBpp, c.bpp) << c.name;
        EXPECT_EQ(image->uFormat, c.format) << c.name;
    }
}

TEST(TGAUtility, RowOrderHotSpotAndSkippedBlocks)
{
    Tga header{2, 8, 1, 2, 0};
    header.originX = -3;
    header.originY = 5;
    header.id = {'h', 'i'};
    // With the two id bytes and six map bytes, the pixels start at offset 18 + 2 + 6 = 26.
    header.mapLength = 3;
    header.mapBits = 15;
    ImagePtr image = emptyImage();
    ASSERT_TRUE(decode(image.get(), header.with({'A', 'B'})));
    // The descriptor is 0, so the file's first row 'A' is the bottom row of the image.
    EXPECT_EQ(bytesOf(image.get()), (std::vector<uint8_t>{'B', 'A'}));
    EXPECT_EQ(image->sHotX, -3);
    EXPECT_EQ(image->sHotY, 5);

    header.descriptor = 0x20;
    header.type = 11;
    // Decodes into the image that already holds the first result, which has to be replaced. Each
    // row is one literal packet of one pixel.
    ASSERT_TRUE(decode(image.get(), header.with({0x00, 'A', 0x00, 'B'})));
    EXPECT_EQ(bytesOf(image.get()), (std::vector<uint8_t>{'A', 'B'}));
}

TEST(TGAUtility, DeviceFormatOption)
{
    SetGfxPixelFormat(1);
    ImagePtr image = emptyImage();
    ASSERT_TRUE(decode(image.get(), Tga{2, 16, 1, 1}.with({0xFF, 0x7F}), 0x01));
    // White 0x7FFF has green 31, which becomes 62 in the six-bit field with its low bit left 0,
    // hence 0xFFDF and not 0xFFFF.
    EXPECT_EQ(pixelsOf(image.get())[0], 0xFFDF);
    EXPECT_EQ(image->uFormat, PGA_FORMAT16BIT | PGA_FORMAT0565);
    // The format is global, so the tests that follow must not be left with 1.
    SetGfxPixelFormat(2);
}

TEST(TGAUtility, RefusesUnsupportedAndDamagedData)
{
    struct Case
    {
        const char* name;
        // The pixel data misses by little: 11 bytes where 2 x 2 x 3 = 12 are needed, runs of three
        // pixels in rows of two, or packets for 6 of 8 pixels. The 1000 x 1000 case has a valid
        // first packet but two bytes in all, and its message differs from the one for packets that
        // run out, so hopeless sizes are told apart.
        std::vector<uint8_t> data;
        const char* reason;
    } cases[] = {
        {"short header", std::vector<uint8_t>(17, 0), "TGA data shorter than its header"},
        {"colour-mapped type", Tga{1, 8, 1, 1}.with({0}), "TGA image type not supported"},
        {"15-bit depth", Tga{2, 15, 1, 1}.with({0, 0}), "TGA pixel depth not supported"},
        {"uncompressed data short", Tga{2, 24, 2, 2}.with(std::vector<uint8_t>(11, 1)),
         "TGA data shorter than its pixels"},
        {"packet across a row end", Tga{10, 8, 2, 2}.with({0x82, 1, 0x00, 2}),
         "TGA run-length packet crosses a row end"},
        {"literal across a row end", Tga{11, 8, 2, 2}.with({0x02, 1, 2, 3, 0x81, 4}),
         "TGA run-length packet crosses a row end"},
        {"packets end early", Tga{10, 16, 4, 2}.with({0x83, 1, 0, 0x01, 2, 0}),
         "TGA data ends inside the pixels"},
        {"run-length data far too short", Tga{10, 8, 1000, 1000}.with({0xFF, 1}),
         "TGA data shorter than its pixels"},
        {"id runs past the end",
         [] {
             auto d = Tga{2, 8, 1, 1}.with({});
             // The header now announces 40 id bytes, but the data ends right after the header.
             d[0] = 40;
             return d;
         }(),
         "TGA data ends inside its header"},
    };
    for (const auto& c : cases) {
        ImagePtr image = emptyImage();
        EXPECT_FALSE(decode(image.get(), c.data)) << c.name;
        // The text describes the latest decode, so it is compared before the next case runs.
        EXPECT_STREQ(pureGfx_getTGAError(), c.reason) << c.name;
    }
}

TEST(TGAUtility, EncodesRunPacketsBottomUp)
{
    struct Case
    {
        const char* name;
        ImagePtr image;
        // The encoder writes only runs, so a lone pixel costs a packet of its own starting with
        // 0x80. Rows go out last first. A packet holds at most 128 pixels: 130 equal ones become
        // 0xFF for 128 and 0x81 for the other 2.
        std::vector<uint8_t> data;
    };
    Case cases[] = {
        {"four equal", image16(4, 1, {9, 9, 9, 9}), {0x83, 9, 0}},
        {"four different", image16(4, 1, {1, 2, 3, 4}), {0x80, 1, 0, 0x80, 2, 0, 0x80, 3, 0, 0x80, 4, 0}},
        {"rows from the last", imageBytes(1, 2, 2, {1, 1, 2, 3}), {0x80, 2, 0x80, 3, 0x81, 1}},
        {"rgb written as bgr", imageBytes(3, 1, 1, {10, 20, 30}), {0x80, 30, 20, 10}},
        {"runs stop at 128", imageBytes(1, 130, 1, std::vector<uint8_t>(130, 5)), {0xFF, 5, 0x81, 5}},
    };
    for (auto& c : cases) {
        std::vector<uint8_t> data;
        // The return value is the number of bytes produced; a refused image gives 0, as checked
        // below.
        EXPECT_EQ(pureGfx_createTGAData(c.image.get(), data), static_cast<int32_t>(c.data.size())) << c.name;
        EXPECT_EQ(data, c.data) << c.name;
    }
    ErrorBoxes boxes;
    ImagePtr packed = image16(1, 1, {1});
    pureGfx_compress(packed.get());
    std::vector<uint8_t> data;
    EXPECT_EQ(pureGfx_createTGAData(packed.get(), data), 0);
    EXPECT_EQ(boxes.texts,
              std::vector<std::string>{"pureGfx_createTGAData: wrong format, expected uncompressed..."});
}

TEST(TGAUtility, EncodedImagesDecodeToThemselves)
{
    // Most images have two different rows, so a header that disagreed with the encoder's bottom-up
    // order would show as a flip. The 32-bit pixels have alpha 4 because the decoder would clear
    // the colour at alpha 0.
    ImagePtr images[] = {
        imageBytes(1, 3, 2, {1, 1, 2, 3, 3, 3}),
        image16(3, 2, {0, 0x8001, 0x8001, 7, 7, 0}),
        imageBytes(3, 2, 2, {1, 2, 3, 1, 2, 3, 4, 5, 6, 7, 8, 9}),
        imageBytes(4, 2, 1, {1, 2, 3, 4, 1, 2, 3, 4}),
    };
    for (auto& image : images) {
        image->sHotX = -2;
        image->sHotY = 9;
        std::vector<uint8_t> data(18);
        // Writes just the 18 header bytes; the packets are made separately and appended to form a
        // whole file.
        pureGfx_makeTGAHeader(image.get(), data.data());
        EXPECT_EQ(data[2], image->sBpp == 1 ? 11 : 10);
        std::vector<uint8_t> pixels;
        pureGfx_createTGAData(image.get(), pixels);
        data.insert(data.end(), pixels.begin(), pixels.end());
        ImagePtr back = emptyImage();
        ASSERT_TRUE(decode(back.get(), data)) << image->sBpp;
        EXPECT_EQ(bytesOf(back.get()), bytesOf(image.get())) << image->sBpp;
        EXPECT_EQ(back->sHotX, -2);
        EXPECT_EQ(back->sHotY, 9);
    }
}

TEST(TGAUtility, FilesAndTheImageFolder)
{
    testsupport::TempDir dir;
    const std::vector<uint8_t> tga = Tga{2, 16, 1, 1}.with({0x21, 0x04});
    dir.mkdir("GFX");
    // The stream is a temporary, so the file is closed at the end of the statement and complete
    // before it is loaded.
    std::ofstream(dir / "GFX/gfx2_only_in_folder.tga", std::ios::binary)
        .write(reinterpret_cast<const char*>(tga.data()), static_cast<std::streamsize>(tga.size()));
    // Ten bytes are fewer than a header, so this file is found but cannot be decoded.
    std::ofstream(dir / "GFX/short.tga", std::ios::binary) << "0123456789";

    // "<folder>\\<name>" with the folder "...\\GFX\\" doubles the backslash, which still resolves.
    SetImageFolder((dir.path() + "\\GFX\\").c_str());
    ImagePtr image = emptyImage();
    // The bare name can only be found through the image folder, since the file was written nowhere
    // else.
    EXPECT_TRUE(LoadImageFile("gfx2_only_in_folder.tga", image.get(), 0));
    EXPECT_EQ(pixelsOf(image.get()), std::vector<uint16_t>{0x0421});
    EXPECT_FALSE(LoadImageFile("gfx2_missing.tga", image.get(), 0));
    EXPECT_FALSE(LoadImageFile("short.tga", image.get(), 0));

    // Written and read back through the working-folder path.
    const std::string written = dir / "written.tga";
    ImagePtr source = image16(2, 1, {5, 5});
    {
        // The inner scope ends the writer before the file's size is taken and the file is read.
        km::_file file;
        ASSERT_TRUE(file.open(written.c_str(), "wb"));
        EXPECT_TRUE(pureGfx_writeTGA(source.get(), file));
    }
    // 18 header bytes and one packet: 0x81 for two equal pixels, then the two bytes of the value
    // 5.
    EXPECT_EQ(std::filesystem::file_size(written), 18u + 3u);
    EXPECT_TRUE(LoadImageFile(written.c_str(), image.get(), 0));
    EXPECT_EQ(pixelsOf(image.get()), (std::vector<uint16_t>{5, 5}));

    ErrorBoxes boxes;
    pureGfx_compress(source.get());
    km::_file file;
    ASSERT_TRUE(file.open((dir / "packed.tga").c_str(), "wb"));
    EXPECT_FALSE(pureGfx_writeTGA(source.get(), file));
    file.close();
    // The compressed image is refused before the header goes out, so nothing is written. The file
    // is closed first so that buffered bytes would count.
    EXPECT_EQ(std::filesystem::file_size(dir / "packed.tga"), 0u);
    // The image folder is a global setting and must not go on pointing into this test's temporary
    // folder.
    SetImageFolder("");
}

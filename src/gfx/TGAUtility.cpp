// TGA data to and from PureGfx images: the decoder, the run-length encoder and image files.
#include "gfx/TGAUtility.h"

#include "gfx/GfxUtility.h"
#include "kmgen_lib/StoredRecord.h"
#include "kmgen_lib/_exception.h"
#include "kmgen_lib/_file.h"

#include <cstring>
#include <string>

namespace {

// The second place LoadImageFile looks; empty means there is none.
std::string g_imageFolder;
// Holds the latest decoding failure. A successful decode does not clear it, and a file that cannot
// be opened does not set it, so read it only after a decode has failed.
km::_errorText g_tgaError;

// Returning false lets callers record the reason and leave in one statement. The "%s" keeps a
// percent sign in the reason from being read as a format.
bool fail(const char* reason)
{
    g_tgaError.set("%s", reason);
    return false;
}

// Not the file's byte layout: the compiler may pad it, and the colour map type and first index are
// missing because the record below treats them as constants.
struct TGAHeader
{
    uint8_t idLength;
    uint8_t imageType;
    uint16_t colourMapLength;
    uint8_t colourMapBits;
    int16_t originX;
    int16_t originY;
    uint16_t width;
    uint16_t height;
    uint8_t depth;
    uint8_t descriptor;
};

// The file's 18 header bytes; reading and writing follow this one table.
constexpr auto kHeaderRecord = km::rec::record<TGAHeader>(
    "tga header", km::rec::field("idLength", &TGAHeader::idLength),
    km::rec::constant<uint8_t>("colourMapType", 0), km::rec::field("imageType", &TGAHeader::imageType),
    km::rec::constant<uint16_t>("colourMapFirst", 0),
    km::rec::field("colourMapLength", &TGAHeader::colourMapLength),
    km::rec::field("colourMapBits", &TGAHeader::colourMapBits), km::rec::field("originX", &TGAHeader::originX),
    km::rec::field("originY", &TGAHeader::originY), km::rec::field("width", &TGAHeader::width),
    km::rec::field("height", &TGAHeader::height), km::rec::field("depth", &TGAHeader::depth),
    km::rec::field("descriptor", &TGAHeader::descriptor));
// The fields take 15 bytes and the two constants 3, which makes 18.
static_assert(kHeaderRecord.size == TGA_HEADER_SIZE);

// The caller must have made sure that TGA_HEADER_SIZE bytes are there.
TGAHeader readHeader(const uint8_t* d)
{
    TGAHeader h{};
    kHeaderRecord.read(h, d, TGA_HEADER_SIZE);
    return h;
}

// Turns stored pixels into the image's memory layout.
class PixelWriter
{
public:
    // Both sizes are in bytes per pixel, not bits: fileBpp as stored in the file, bpp as kept in
    // memory.
    PixelWriter(int fileBpp, int bpp, uint32_t options) : m_fileBpp(fileBpp), m_bpp(bpp), m_options(options)
    {
    }

    // The position x, y is that of the pixel in the finished image and matters only for dithering.
    void put(const uint8_t* in, uint8_t* out, int x, int y) const
    {
        switch (m_fileBpp) {
        case 3:
            // 24-bit pixels are turned round to red, green, blue in memory, whereas 32-bit ones
            // below keep the file's blue, green, red, alpha. pureGfx_createTGAData relies on this
            // difference.
            if (m_bpp == 3) {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
            } else {
                const bool shift = m_options & TGA_24TO16_NODITHER;
                const int r = reduce(in[2], 5, shift, x, y);
                const int g = reduce(in[1], 5, shift, x, y);
                const int b = reduce(in[0], 5, shift, x, y);
                // Five bits per channel with the top bit clear. Without dithering, red 255, green
                // 128, blue 0 become 31, 16, 0, which pack to 0x7E00.
                store16(out, static_cast<uint16_t>(r << 10 | g << 5 | b));
            }
            break;
        case 4: {
            // Fully transparent pixels lose their colour, so they compare and filter as empty.
            const uint8_t a = in[3];
            const uint8_t b = a ? in[0] : 0, g = a ? in[1] : 0, r = a ? in[2] : 0;
            if (m_bpp == 4) {
                out[0] = b;
                out[1] = g;
                out[2] = r;
                out[3] = a;
            } else {
                const bool shift = m_options & TGA_32TO16_NODITHER;
                // Four bits each, alpha on top. Without dithering, alpha 255, red 128, green 64,
                // blue 0 pack to 0xF840.
                store16(out, static_cast<uint16_t>(
                                 reduce(a, 4, shift, x, y) << 12 | reduce(r, 4, shift, x, y) << 8 |
                                 reduce(g, 4, shift, x, y) << 4 | reduce(b, 4, shift, x, y)));
            }
            break;
        }
        default:
            // 8-bit and 16-bit pixels are copied unchanged; the conversion options do not touch
            // them, so both sizes are equal here.
            std::memcpy(out, in, static_cast<size_t>(m_fileBpp));
            break;
        }
    }

private:
    // Shifting simply drops the low bits, so 200 at five bits gives 25. Dithering makes the result
    // depend on the position as well.
    static int reduce(int value, int bits, bool shift, int x, int y)
    {
        return shift ? value >> (8 - bits) : pureGfx_ditherByte(bits, value, x, y);
    }
    // Copying bytes avoids a 16-bit store to an address that may not be aligned.
    static void store16(uint8_t* out, uint16_t v) { std::memcpy(out, &v, 2); }

    int m_fileBpp;
    int m_bpp;
    uint32_t m_options;
};

// Expects pData and sBpp to be set. For uncompressed data it does no bounds checks of its own:
// pureGfx_decodeTGA must already have compared the length with the header.
bool decodeRows(PureGfx* image, const TGAHeader& h, const uint8_t* p, const uint8_t* end, int fileBpp,
                uint32_t options)
{
    const PixelWriter writer(fileBpp, image->sBpp, options);
    const bool runLength = h.imageType >= 9;
    const bool topDown = (h.descriptor & 0x20) != 0;
    const int32_t width = h.width;
    const size_t rowBytes = static_cast<size_t>(width) * image->sBpp;
    for (int32_t stored = 0; stored < h.height; ++stored) {
        // Without descriptor bit 0x20 the file starts with the bottom row: at height 3, stored row
        // 0 goes to y = 2.
        const int32_t y = topDown ? stored : h.height - 1 - stored;
        uint8_t* row = image->pData + static_cast<size_t>(y) * rowBytes;
        int32_t x = 0;
        if (!runLength) {
            for (; x < width; ++x, p += fileBpp)
                writer.put(p, row + static_cast<size_t>(x) * image->sBpp, x, y);
            continue;
        }
        while (x < width) {
            if (end - p < 1)
                return fail("TGA data ends inside the pixels");
            const uint8_t packet = *p++;
            // The low seven bits hold the count less one and the top bit marks a run: 0x83 is one
            // pixel repeated four times, 0x03 is four separate pixels.
            const int32_t count = (packet & 0x7F) + 1;
            // This keeps the writes inside the row, and on the last stored row inside the buffer.
            if (count > width - x)
                return fail("TGA run-length packet crosses a row end");
            const bool run = packet & 0x80;
            // A run stores a single pixel, other packets store each one: four separate 24-bit
            // pixels need 12 bytes.
            const ptrdiff_t need = static_cast<ptrdiff_t>(run ? 1 : count) * fileBpp;
            if (end - p < need)
                return fail("TGA data ends inside the pixels");
            // A run converts its pixel anew at each x, because dithering may give neighbours
            // different values.
            for (int32_t i = 0; i < count; ++i, ++x)
                writer.put(run ? p : p + static_cast<ptrdiff_t>(i) * fileBpp,
                           row + static_cast<size_t>(x) * image->sBpp, x, y);
            p += need;
        }
    }
    return true;
}

} // namespace

void SetImageFolder(const char* folder)
{
    // Null becomes an empty folder, which turns off the second lookup in LoadImageFile.
    g_imageFolder = folder ? folder : "";
}

const char* GetImageFolder()
{
    // The pointer is good only until the next SetImageFolder.
    return g_imageFolder.c_str();
}

const char* pureGfx_getTGAError()
{
    return g_tgaError.get();
}

// Tries the name as given first, then below the image folder.
bool LoadImageFile(const char* fileName, PureGfx* image, uint32_t options)
{
    if (!fileName || !image)
        return false;
    km::_file file;
    if (!file.open(fileName, "rb")) {
        // Without an image folder there is nowhere else to look (an empty one would name the root).
        if (g_imageFolder.empty())
            return false;
        const std::string path = g_imageFolder + "\\" + fileName;
        if (!file.open(path.c_str(), "rb"))
            return false;
    }
    if (!file.seekEnd(0))
        return false;
    const int64_t length = file.tell();
    // This also catches a negative position from tell.
    if (length < static_cast<int64_t>(TGA_HEADER_SIZE) || !file.seekSet(0))
        return false;
    const uint8_t* data = file.readAll(static_cast<size_t>(length));
    if (!data)
        return false;
    // A failure before this point leaves the image's old contents in place; after it they are
    // gone.
    image->freeData();
    return pureGfx_decodeTGA(image, data, static_cast<size_t>(length), options);
}

bool pureGfx_decodeTGA(PureGfx* image, const uint8_t* data, size_t size, uint32_t options)
{
    if (!image)
        return false;
    image->freeData();
    if (!data || size < TGA_HEADER_SIZE)
        return fail("TGA data shorter than its header");
    const TGAHeader h = readHeader(data);
    if (h.depth != 8 && h.depth != 16 && h.depth != 24 && h.depth != 32)
        return fail("TGA pixel depth not supported");
    // Types 2 and 3 hold plain pixels; 9, 10 and 11 are run-length coded, which is why the code
    // below splits at 9.
    if (h.imageType != 2 && h.imageType != 3 && h.imageType != 9 && h.imageType != 10 && h.imageType != 11)
        return fail("TGA image type not supported");
    const int fileBpp = h.depth / 8;
    int bpp = fileBpp;
    // Only 24-bit and 32-bit sources can be reduced to 16 bits, each by its own option.
    if (fileBpp == 3 && (options & TGA_24TO16))
        bpp = 2;
    if (fileBpp == 4 && (options & TGA_32TO16))
        bpp = 2;
    const int64_t pixels = static_cast<int64_t>(h.width) * h.height;
    // The image keeps its sides in int16_t and its size in int32_t. The product is computed in 64
    // bits so that it cannot overflow before this test.
    if (h.width > INT16_MAX || h.height > INT16_MAX || pixels * bpp > INT32_MAX)
        return fail("TGA image too large");

    size_t offset = TGA_HEADER_SIZE + h.idLength;
    // The colour map is skipped, not used. Entry sizes round up to whole bytes: 256 entries of 15
    // bits take 512 bytes.
    if (h.colourMapLength && h.colourMapBits)
        offset += static_cast<size_t>(h.colourMapLength) * ((h.colourMapBits + 7) / 8);
    // Must come before the subtraction below, which would wrap round to a huge size.
    if (offset > size)
        return fail("TGA data ends inside its header");
    const size_t left = size - offset;
    // Check the data against what the header declares before allocating for it.
    if (h.imageType < 9) {
        if (static_cast<uint64_t>(pixels) * fileBpp > left)
            return fail("TGA data shorter than its pixels");
    } else if (h.width > 0) {
        // The least a coded row can take: a packet covers up to 128 pixels and needs one count
        // byte plus one pixel. Width 300 needs 3 packets, so 12 bytes per row at 24 bits. Passing
        // does not prove the data complete; decodeRows still checks every packet.
        const uint64_t packetsPerRow = (h.width + 127u) / 128u;
        if (packetsPerRow * h.height * (1u + fileBpp) > left)
            return fail("TGA data shorter than its pixels");
    }

    image->sBpp = static_cast<int16_t>(bpp);
    image->sWidth = static_cast<int16_t>(h.width);
    // The row length counts pixels, not bytes, and equals the width because decodeRows writes rows
    // without gaps.
    image->sRowLen = static_cast<int16_t>(h.width);
    image->sHeight = static_cast<int16_t>(h.height);
    image->sHotX = h.originX;
    image->sHotY = h.originY;
    image->lSize = static_cast<int32_t>(pixels * bpp);
    image->pData = pureGfx_allocData(static_cast<size_t>(image->lSize));
    switch (bpp) {
    case 1:
        image->uFormat = PGA_FORMAT8BIT;
        break;
    case 2:
        // Must match what PixelWriter packs: 4444 from 32-bit files, 0555 from 24-bit ones. Files
        // stored with 16 bits are taken as 0555.
        image->uFormat = PGA_FORMAT16BIT | (fileBpp == 4 ? PGA_FORMAT4444 : PGA_FORMAT0555);
        break;
    case 3:
        image->uFormat = PGA_FORMAT24BIT;
        break;
    default:
        image->uFormat = PGA_FORMAT32BIT;
        break;
    }
    // On failure the image keeps its buffer and whatever rows were decoded, so callers must go by
    // the result and not by pData.
    if (!decodeRows(image, h, data + offset, data + size, fileBpp, options))
        return false;
    if ((options & TGA_TODEVICEFORMAT) && bpp == 2)
        pureGfx_convertToDeviceFormat(image);
    return true;
}

// Describes the data made by pureGfx_createTGAData: always run-length coded, type 11 for one byte
// per pixel and 10 otherwise. The descriptor stays 0, meaning bottom row first, so the two
// functions must change together. The image must not be null.
void pureGfx_makeTGAHeader(const PureGfx* image, uint8_t header[TGA_HEADER_SIZE])
{
    TGAHeader h{};
    h.imageType = image->sBpp == 1 ? 11 : 10;
    h.originX = image->sHotX;
    h.originY = image->sHotY;
    h.width = static_cast<uint16_t>(image->sWidth);
    h.height = static_cast<uint16_t>(image->sHeight);
    h.depth = static_cast<uint8_t>(8 * image->sBpp);
    kHeaderRecord.write(h, header);
}

// Returns the number of bytes made, without a header; 0 means that nothing could be encoded.
int32_t pureGfx_createTGAData(const PureGfx* image, std::vector<uint8_t>& data)
{
    data.clear();
    if (!image)
        return 0;
    if (image->isCompressed()) {
        km::ErrorBox("pureGfx_createTGAData: wrong format, expected uncompressed...");
        return 0;
    }
    const int bpp = image->sBpp;
    // The last test makes sure that all rows, at their full row length, lie inside the buffer
    // before any is read.
    if (bpp < 1 || bpp > 4 || !image->pData || image->sWidth <= 0 || image->sHeight <= 0 ||
        static_cast<int64_t>(image->sRowLen) * image->sHeight * bpp > image->lSize)
        return 0;
    // The worst case is a packet for each pixel, one count byte plus the pixel, so the pushes
    // below do not reallocate.
    data.reserve(static_cast<size_t>(image->sWidth) * image->sHeight * (bpp + 1));
    for (int32_t y = image->sHeight - 1; y >= 0; --y) {
        const uint8_t* row = image->pData + static_cast<size_t>(y) * image->sRowLen * bpp;
        int32_t x = 0;
        while (x < image->sWidth) {
            const uint8_t* pixel = row + static_cast<size_t>(x) * bpp;
            int32_t count = 1;
            // Runs stop at the row end, because decodeRows rejects packets that cross it, and at
            // 128, the most a count byte can hold.
            while (count < 128 && x + count < image->sWidth &&
                   std::memcmp(pixel, row + static_cast<size_t>(x + count) * bpp, static_cast<size_t>(bpp)) ==
                       0)
                ++count;
            // Only run packets are written; a lone pixel is a run of one, 0x80. A plain row of 200
            // pixels becomes runs of 128 and 72, with count bytes 0xFF and 0xC7.
            data.push_back(static_cast<uint8_t>((count - 1) | 0x80));
            if (bpp == 3) {
                // Memory holds red, green, blue; the file wants blue, green, red.
                data.push_back(pixel[2]);
                data.push_back(pixel[1]);
                data.push_back(pixel[0]);
            } else {
                data.insert(data.end(), pixel, pixel + bpp);
            }
            x += count;
        }
    }
    data.shrink_to_fit();
    return static_cast<int32_t>(data.size());
}

bool pureGfx_writeTGA(const PureGfx* image, km::_file& file)
{
    if (!image)
        return false;
    std::vector<uint8_t> data;
    // Encoding comes before any writing, so an image that cannot be encoded adds nothing to the
    // file.
    if (pureGfx_createTGAData(image, data) == 0)
        return false;
    uint8_t header[TGA_HEADER_SIZE];
    pureGfx_makeTGAHeader(image, header);
    // The header goes first and the pixels are tried only if it was written; a failure there can
    // leave a header without its data.
    return file.writeBlock(header, sizeof(header)) && file.writeBlock(data.data(), data.size());
}

// The image record PureGfx: creation, copies, run-length compression and the tolerant comparison.
#include "gfx/PureGfx.h"

#include "gfx/GfxSet.h"

#include "kmgen_lib/_exception.h"
#include "kmgen_lib/geometry.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

// Creates, copies, compresses and compares images, and manages the pixel block each record owns. A
// new block comes from pureGfx_allocData() and is handed over through pureGfx_create() or
// takeData(); the destructor takes the image out of the cache before freeing it. Compression
// builds the stream in a scratch buffer and then swaps it in, while pureGfx_checkCompressed()
// walks the same row and run words to verify a stream. The tolerant comparison works on raw 16-bit
// pixels with channel masks shared by all calls, so these must be set to match the pixel format
// first.
PureGfx::~PureGfx()
{
    // A cache slot must never outlive its image.
    UncachePureGfx(this);
    freeData();
}

void PureGfx::freeData()
{
    pureGfx_freeDataBlock(pData);
    pData = nullptr;
    lSize = 0;
}

void PureGfx::takeData(uint8_t* data, int32_t size)
{
    // Passing the block already held only updates the size; freeing it here would leave pData
    // dangling.
    if (data != pData)
        pureGfx_freeDataBlock(pData);
    pData = data;
    lSize = size;
}

uint8_t* pureGfx_allocData(size_t n)
{
    if (n == 0)
        return nullptr;
    // Blocks are used as 16- and 32-bit words; malloc storage may hold any of them.
    return static_cast<uint8_t*>(std::calloc(n, 1));
}

void pureGfx_freeDataBlock(uint8_t* data)
{
    std::free(data);
}

PureGfx* pureGfx_create(int16_t bpp, int16_t width, int16_t height, uint8_t* data)
{
    auto* image = new PureGfx;
    // Negative dimensions count as 0, giving an empty image. A 64 x 32 image at 2 bytes per pixel
    // gives 4096.
    const int64_t size = static_cast<int64_t>(std::max<int16_t>(width, 0)) * std::max<int16_t>(height, 0) *
                         std::max<int16_t>(bpp, 0);
    image->sBpp = bpp;
    image->sWidth = width;
    image->sHeight = height;
    image->sRowLen = width;
    image->lSize = static_cast<int32_t>(size);
    image->pData = data ? data : pureGfx_allocData(static_cast<size_t>(size));
    switch (bpp) {
    case 1:
        image->uFormat = PGA_FORMAT8BIT;
        break;
    case 2:
        image->uFormat = PGA_FORMAT16BIT | PGA_FORMAT0555;
        break;
    case 3:
        image->uFormat = PGA_FORMAT24BIT;
        break;
    default:
        break;
    }
    return image;
}

// Bytes per pixel and row length stay 0, so pureGfx_hasPixels() returns false for such a buffer
// although it has storage: 10 x 4 cells take 80 bytes.
PureGfx* pureGfx_create8Bit(int16_t width, int16_t height)
{
    auto* image = new PureGfx;
    const int64_t size = static_cast<int64_t>(std::max<int16_t>(width, 0)) * std::max<int16_t>(height, 0) * 2;
    image->sWidth = width;
    image->sHeight = height;
    image->lSize = static_cast<int32_t>(size);
    image->pData = pureGfx_allocData(static_cast<size_t>(size));
    return image;
}

void pureGfx_free(PureGfx* image)
{
    delete image;
}

namespace {

// The hot spot and the cache fields are not carried over; they keep their defaults of 0 and null.
PureGfx* copyWhole(const PureGfx* source)
{
    auto* copy = new PureGfx;
    copy->sBpp = source->sBpp;
    copy->sWidth = source->sWidth;
    copy->sHeight = source->sHeight;
    copy->sRowLen = source->sRowLen;
    copy->uFormat = source->uFormat;
    copy->lSize = source->lSize;
    copy->pData = pureGfx_allocData(static_cast<size_t>(std::max(source->lSize, 0)));
    if (copy->pData && source->pData)
        std::memcpy(copy->pData, source->pData, static_cast<size_t>(source->lSize));
    return copy;
}

PureGfx* copyRect(const km::_rect& rect, const PureGfx* source)
{
    if (!rect.isValid() || rect.x2 < rect.x1 || rect.y2 < rect.y1)
        return nullptr;
    // Both corners belong to the rectangle, so x 10 to 19 is 10 pixels. The 64-bit arithmetic
    // keeps extreme corners from overflowing before the range test.
    const int64_t width = static_cast<int64_t>(rect.x2) - rect.x1 + 1;
    const int64_t height = static_cast<int64_t>(rect.y2) - rect.y1 + 1;
    if (width > INT16_MAX || height > INT16_MAX)
        return nullptr;
    auto* copy =
        pureGfx_create(source->sBpp, static_cast<int16_t>(width), static_cast<int16_t>(height), nullptr);
    // pureGfx_create() marks 2-byte images as 0555; the source may use another layout, so its
    // flags replace that.
    copy->uFormat = source->uFormat;
    const int32_t bpp = source->sBpp;
    // Clip to the source. With a source 20 wide and x 15 to 24, the copy is 10 wide, columns 15 to
    // 19 are copied and the last 5 stay 0.
    const int32_t x1 = std::max(rect.x1, 0);
    const int32_t y1 = std::max(rect.y1, 0);
    const int32_t x2 = std::min(rect.x2, static_cast<int32_t>(source->sWidth) - 1);
    const int32_t y2 = std::min(rect.y2, static_cast<int32_t>(source->sHeight) - 1);
    // A rectangle wholly outside the source still yields an image of the requested size, all zero.
    if (bpp <= 0 || !source->pData || x1 > x2 || y1 > y2)
        return copy;
    // The part inside the source goes to the copy's top-left corner, whatever the rectangle's start.
    const size_t rowBytes = static_cast<size_t>(x2 - x1 + 1) * bpp;
    for (int32_t y = y1; y <= y2; ++y) {
        const uint8_t* from = source->pData + (static_cast<size_t>(y) * source->sRowLen + x1) * bpp;
        uint8_t* to = copy->pData + static_cast<size_t>(y - y1) * copy->sRowLen * bpp;
        std::memcpy(to, from, rowBytes);
    }
    return copy;
}

void put32(std::vector<uint8_t>& out, size_t pos, uint32_t value)
{
    std::memcpy(out.data() + pos, &value, 4);
}

} // namespace

PureGfx* pureGfx_copy(const km::_rect* rect, const PureGfx* source, bool compress)
{
    if (!source)
        return nullptr;
    if (source->isCompressed()) {
        km::ErrorBox("pureGfx_copy: expecting uncompressed data...");
        return nullptr;
    }
    if (!rect)
        return copyWhole(source);
    PureGfx* copy = copyRect(*rect, source);
    // If the image is not 2 bytes per pixel, pureGfx_compress() reports it and the copy is
    // returned uncompressed.
    if (copy && compress)
        pureGfx_compress(copy);
    return copy;
}

// For one row of 3 pixels, opaque, transparent, opaque: 4 + 8 + 4 + 8 = 24 = 6 * 3 + 6, and the
// end word makes 28.
size_t pureGfx_compressBound(int32_t width, int32_t height)
{
    // The worst row alternates a lone opaque pixel (run word and padded pixel, 8 bytes) with a lone
    // transparent one (4 bytes) and starts and ends opaque: 6 x width + 2 bytes, plus the row word.
    // The end word follows the last row.
    return (6 * static_cast<size_t>(std::max(width, 0)) + 6) * static_cast<size_t>(std::max(height, 0)) + 4;
}

void pureGfx_compress(PureGfx* image)
{
    if (!image)
        return;
    if (image->sBpp != 2) {
        km::ErrorBox("pureGfx_compress: wrong format, expected 2 byte sized...");
        return;
    }
    if (image->isCompressed()) {
        km::ErrorBox("pureGfx_compress: wrong format, expected uncompressed...");
        return;
    }
    const int32_t width = std::max<int32_t>(image->sWidth, 0);
    const int32_t height = std::max<int32_t>(image->sHeight, 0);
    // Sized for the worst case, which is why the writes below need no bounds checks.
    std::vector<uint8_t> out(pureGfx_compressBound(width, height));
    const uint16_t* pixels = image->pixels16();
    size_t pos = 0;
    for (int32_t y = 0; y < height; ++y) {
        const uint16_t* row = pixels + static_cast<size_t>(y) * image->sRowLen;
        // The row word's place is skipped now and filled after the row, when its length is known;
        // run words are handled the same way.
        const size_t rowStart = pos;
        pos += 4;
        int32_t x = 0;
        while (x < width) {
            const size_t runPos = pos;
            pos += 4;
            uint32_t word;
            if (row[x] == 0) {
                // Bit 0 of a run word marks an opaque run and the bits above it count pixels, so
                // each pixel adds 2. The row 0, 0, A, B, C gives run word 4, then 7 followed by A
                // B and C 0; with the row word, 20 bytes.
                word = 0;
                while (x < width && row[x] == 0) {
                    word += 2;
                    ++x;
                }
            } else {
                word = 1;
                while (x < width && row[x] != 0) {
                    // Opaque pixels are stored in pairs to fill 32-bit words; a pixel without an
                    // opaque neighbour to its right goes out alone with a zero filler.
                    if (x + 1 < width && row[x + 1] != 0) {
                        std::memcpy(out.data() + pos, row + x, 4);
                        word += 4;
                        x += 2;
                        pos += 4;
                    } else {
                        std::memcpy(out.data() + pos, row + x, 2);
                        out[pos + 2] = 0;
                        out[pos + 3] = 0;
                        word += 2;
                        x += 1;
                        pos += 4;
                        // The next pixel is transparent or past the row, so the run ends here.
                        break;
                    }
                }
            }
            put32(out, runPos, word);
        }
        put32(out, rowStart, static_cast<uint32_t>(pos - rowStart));
    }
    // Zero can serve as the end mark because row words are at least 4 and run words at least 2.
    put32(out, pos, 0);
    pos += 4;
    uint8_t* block = pureGfx_allocData(pos);
    std::memcpy(block, out.data(), pos);
    // This frees the old block, into which pixels and row point, so it must come after the last
    // read of them.
    image->takeData(block, static_cast<int32_t>(pos));
    image->uFormat |= PGA_COMPRESSED;
}

bool pureGfx_hasPixels(const PureGfx* image)
{
    if (!image || !image->pData || image->isCompressed() || image->sBpp <= 0 || image->sWidth <= 0 ||
        image->sHeight <= 0 || image->sRowLen < image->sWidth)
        return false;
    // The product is formed in 64 bits so that large dimensions cannot wrap and slip under lSize.
    return static_cast<int64_t>(image->sRowLen) * image->sHeight * image->sBpp <= image->lSize;
}

// Neither the compressed flag nor the pixel size is looked at here, only the stream against the
// image's width and height.
bool pureGfx_checkCompressed(const PureGfx* image)
{
    if (!image || !image->pData || image->lSize < 4 || image->lSize % 4 != 0)
        return false;
    const size_t count = static_cast<size_t>(image->lSize) / 4;
    auto word = [image](size_t i) {
        uint32_t w;
        std::memcpy(&w, image->pData + i * 4, 4);
        return w;
    };
    size_t i = 0;
    for (int32_t y = 0; y < image->sHeight; ++y) {
        // The rows before may have used up the block: this row has no word left.
        if (i >= count)
            return false;
        const uint32_t rowBytes = word(i);
        // The row length counts its own word, hence the minimum of 4. Comparing in words against
        // what is left avoids an addition that could overflow.
        if (rowBytes < 4 || rowBytes % 4 != 0 || rowBytes / 4 > count - i)
            return false;
        const size_t rowEnd = i + rowBytes / 4;
        ++i;
        int64_t covered = 0;
        while (i < rowEnd) {
            const uint32_t run = word(i++);
            const uint32_t n = run >> 1;
            // Run words 0 and 1 cover no pixels, and a 0 inside a row would read as the end word
            // to pureGfx_forEachCompressedPixel().
            if (n == 0)
                return false;
            covered += n;
            if (run & 1) {
                // Two pixels per word, rounded up for the filler: 3 pixels take (3 + 1) / 2 = 2
                // words.
                const size_t pixelWords = (n + (n & 1)) / 2;
                if (pixelWords > rowEnd - i)
                    return false;
                i += pixelWords;
            }
        }
        if (covered != image->sWidth)
            return false;
    }
    // Exactly one word may remain and it must be zero; the count is tested first so that word(i)
    // never reads past the block.
    return i + 1 == count && word(i) == 0;
}

namespace {
// The starting values fit 0555: each unit is its mask's lowest bit. The alpha mask and unit of 0
// make that channel's difference and limit both 0, so it always passes.
uint16_t g_compareMasks[4] = {0x7C00, 0x03E0, 0x001F, 0x0000};
uint16_t g_compareUnits[4] = {0x0400, 0x0020, 0x0001, 0x0000};
} // namespace

void pureGfx_setCompareChannels(const uint16_t masks[4], const uint16_t units[4])
{
    std::copy(masks, masks + 4, g_compareMasks);
    std::copy(units, units + 4, g_compareUnits);
}

int pureGfx_compareTolerant(int16_t tolerance, const uint16_t* a, const uint16_t* b, int32_t x, int32_t y,
                            int32_t width, int32_t height, int32_t rowLen)
{
    // Both images are read at the same position and with the same row length.
    const size_t start = static_cast<size_t>(x) + static_cast<size_t>(y) * rowLen;
    for (int32_t row = 0; row < height; ++row) {
        const uint16_t* pa = a + start + static_cast<size_t>(row) * rowLen;
        const uint16_t* pb = b + start + static_cast<size_t>(row) * rowLen;
        for (int32_t col = 0; col < width; ++col) {
            if (pa[col] == pb[col])
                continue;
            for (int c = 0; c < 4; ++c) {
                // The limits are 16-bit values, as the tile comparison was tuned with them.
                const auto diff =
                    static_cast<int16_t>((pa[col] & g_compareMasks[c]) - (pb[col] & g_compareMasks[c]));
                const auto d = static_cast<int16_t>(diff < 0 ? -diff : diff);
                // With the starting units and tolerance 2, the red limit is 2 * 0x0400 = 0x0800,
                // so reds 0x2000 and 0x2800 still match, while tolerance 1 tells them apart. Red
                // limits stay within 16 bits up to tolerance 31, which gives 31744.
                const auto limit = static_cast<int16_t>(tolerance * g_compareUnits[c]);
                if (d > limit)
                    return 0;
            }
        }
    }
    return 1;
}

// The image record PureGfx: pixel formats, creation, copies and the run-length compressed form.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>

namespace km {
struct _rect;
}

// Pixel blocks and compressed streams are used in place as 16- and 32-bit words; the files that
// carry them are little-endian.
static_assert(std::endian::native == std::endian::little, "pixel blocks assume a little-endian machine");

// Filled in by the texture caches while the image sits in one of their slots.
struct CGfxCacheEntry;
class CGfxCachePureGfx;

enum : uint16_t {
    PGA_FORMAT0555 = 0x0001,
    PGA_FORMAT0565 = 0x0002,
    PGA_FORMAT0655 = 0x0004,
    PGA_FORMAT1555 = 0x0008,
    PGA_FORMAT4444 = 0x0010,
    PGA_FORMAT8BIT = 0x0020,
    PGA_FORMAT16BIT = 0x0040,
    PGA_FORMAT24BIT = 0x0080,
    PGA_COMPRESSED = 0x0100,
    PGA_FORMAT32BIT = 0x0200,
    PGA_TILE = 0x8000,
};

// The bits a pixel-format conversion replaces; compression, tiling and the other high bits stay.
constexpr uint16_t PGA_LAYOUTMASK = 0x003F | PGA_FORMAT16BIT | PGA_FORMAT24BIT | PGA_FORMAT32BIT;

// One image. Rows run top to bottom, each sRowLen pixels; a compressed image (16-bit only) holds
// the stream described at pureGfx_compress instead. The record owns its pixel block, which is
// always allocated with pureGfx_allocData (malloc-backed, zero-filled) and freed with the record.
struct PureGfx
{
    int16_t sBpp = 0;
    int16_t sWidth = 0;
    int16_t sHeight = 0;
    int16_t sRowLen = 0;
    // Offset of the top-left pixel from the draw position.
    int16_t sHotX = 0;
    int16_t sHotY = 0;
    // Bytes in pData: width x height x bpp, or the compressed stream's length.
    int32_t lSize = 0;
    uint8_t* pData = nullptr;
    CGfxCacheEntry* pCacheEntry = nullptr;
    CGfxCachePureGfx* pCache = nullptr;
    int16_t sCacheSlot = 0;
    uint16_t uFormat = 0;

    PureGfx() = default;
    ~PureGfx();
    PureGfx(const PureGfx&) = delete;
    PureGfx& operator=(const PureGfx&) = delete;

    bool isCompressed() const { return (uFormat & PGA_COMPRESSED) != 0; }
    uint16_t* pixels16() { return reinterpret_cast<uint16_t*>(pData); }
    const uint16_t* pixels16() const { return reinterpret_cast<const uint16_t*>(pData); }
    // Drops the pixel block; lSize becomes 0.
    void freeData();
    // Replaces the pixel block by one the caller allocated with pureGfx_allocData.
    void takeData(uint8_t* data, int32_t size);
};

// Zero-filled pixel storage of n bytes (null for 0).
uint8_t* pureGfx_allocData(size_t n);
void pureGfx_freeDataBlock(uint8_t* data);

// New record; the pixel block is the one given (from pureGfx_allocData, taken over) or a new zeroed
// one. Flags by bytes per pixel: 1 8-bit, 2 16-bit 0555, 3 24-bit, 4 none. (0, 0, 0, null) makes
// the empty record the loaders fill.
PureGfx* pureGfx_create(int16_t bpp, int16_t width, int16_t height, uint8_t* data);
// A plain buffer of width x height 16-bit cells with bytes per pixel and flags 0.
PureGfx* pureGfx_create8Bit(int16_t width, int16_t height);
// Copy of an uncompressed image, whole (compress is then ignored) or of a rectangle (inclusive
// corners; the part inside the source lands at the copy's top-left, the rest stays 0), optionally
// compressed. Null for a compressed source (reported), an unset or reversed rectangle, or a
// rectangle larger than an image can be.
PureGfx* pureGfx_copy(const km::_rect* rect, const PureGfx* source, bool compress);
// Frees the pixel block and the record; null is allowed.
void pureGfx_free(PureGfx* image);

// Converts an uncompressed 2-byte image into the compressed stream: per row a row word holding the
// row record's byte length, then alternating maximal runs (2n transparent; 2n + 1 opaque followed by
// the n pixels and a zero filler when n is odd), all 32-bit aligned; a zero word ends the stream.
void pureGfx_compress(PureGfx* image);
// The largest stream an image of this size can compress to.
size_t pureGfx_compressBound(int32_t width, int32_t height);
// True when the image holds an uncompressed block of sRowLen x sHeight pixels within its size.
bool pureGfx_hasPixels(const PureGfx* image);
// True when the compressed stream of the image is well formed: row records that cover exactly the
// width, run data inside the block, the end word last. Streams read from files are checked so.
bool pureGfx_checkCompressed(const PureGfx* image);

// Calls fn(pixel) for every pixel word of the opaque runs of a compressed stream (filler words
// included), walking the words flat; stops at the end word or the block's end.
template <typename Fn> void pureGfx_forEachCompressedPixel(PureGfx* image, Fn fn)
{
    auto* words = reinterpret_cast<uint32_t*>(image->pData);
    const size_t count = image->pData ? static_cast<size_t>(image->lSize) / 4 : 0;
    size_t i = 0;
    while (i < count) {
        const uint32_t word = words[i++];
        if (word == 0)
            return;
        if ((word & 1) == 0)
            continue;
        const uint32_t n = word >> 1;
        const size_t pixelWords = (n + (n & 1)) / 2;
        if (pixelWords > count - i)
            return;
        auto* p = reinterpret_cast<uint16_t*>(words + i);
        for (uint32_t k = 0; k < n + (n & 1); ++k)
            fn(p[k]);
        i += pixelWords;
    }
}

// Channel masks and units (value of one step) of the tolerant comparison, in the order red, green,
// blue, alpha; the min-tile code sets them from the current pixel format.
void pureGfx_setCompareChannels(const uint16_t masks[4], const uint16_t units[4]);
// 1 when every pixel of the rectangle differs from its partner by at most tolerance units in each
// channel (16-bit arithmetic), else 0.
int pureGfx_compareTolerant(int16_t tolerance, const uint16_t* a, const uint16_t* b, int32_t x, int32_t y,
                            int32_t width, int32_t height, int32_t rowLen);

// Images inside chunk files: the pure-gfx chunk form and the "[TGAs]" image lists.
#include "gfx/TGAUtilityChunkFile.h"

#include "gfx/GfxSet.h"
#include "gfx/GfxUtility.h"
#include "gfx/TGAUtility.h"
#include "kmgen_lib/ChunkFile.h"
#include "kmgen_lib/_exception.h"

#include <set>
#include <vector>

namespace {

// Joins the bytes low byte first, so the result does not depend on the host's byte order or on
// alignment: 0x40 0x01 gives 0x0140, which is 320.
uint16_t le16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// The older form: header fields and the compressed 0555 stream as it was in memory.
bool readCompressedForm(km::CChunkFile& file, PureGfx* image, int32_t dataSize)
{
    // The chunk holds the marker word, the 18 header bytes, a 32-bit stream length and then the
    // stream. pureGfx_readChunkHeader steps back after reading, so the header has to be skipped by
    // a seek before the length can be read.
    uint32_t magic = 0;
    uint8_t header[TGA_HEADER_SIZE];
    int32_t n = 0;
    if (!file.readUInt32(magic) || !pureGfx_readChunkHeader(file, header) ||
        !file.rawSeek(TGA_HEADER_SIZE, 1) || !file.readInt32(n))
        return false;
    const uint16_t width = le16(header + 12);
    const uint16_t height = le16(header + 14);
    // 26 is what comes before the stream: 4 marker, 18 header and 4 length bytes. A chunk of 100
    // bytes can thus hold a stream of at most 74, and one below 26 bytes fails for every n. The
    // size fields of the image are signed 16-bit, so a larger width or height would turn negative.
    if (n < 0 || n > dataSize - 26 || width > INT16_MAX || height > INT16_MAX)
        return false;
    // The old pixels go only once the fields have passed the checks. A failure after this point
    // leaves the image changed, so a caller must not use it when the result is false.
    image->freeData();
    image->sBpp = 2;
    image->sWidth = static_cast<int16_t>(width);
    image->sRowLen = static_cast<int16_t>(width);
    image->sHeight = static_cast<int16_t>(height);
    // The hot spot is signed, unlike the size: 0xFFFF becomes -1.
    image->sHotX = static_cast<int16_t>(le16(header + 8));
    image->sHotY = static_cast<int16_t>(le16(header + 10));
    image->uFormat = PGA_COMPRESSED | PGA_FORMAT16BIT | PGA_FORMAT0555;
    image->takeData(pureGfx_allocData(static_cast<size_t>(n)), n);
    if (!file.readChunkData(n, image->pData))
        return false;
    // The converters and the caches walk the stream by its own counts.
    return pureGfx_checkCompressed(image);
}

} // namespace

// The order of writing is the one pureGfx_readChunk expects: optional marker, header, pixel data.
// A false result can come after part of it has been written.
bool CTGAUtilityChunkFile::save(const PureGfx* image, km::CChunkFile& file)
{
    if (!image)
        return false;
    // Only 16-bit images are tested here; other depths go on to the encoder as they are.
    if (image->sBpp == 2 &&
        (image->isCompressed() || !(image->uFormat & (PGA_FORMAT0555 | PGA_FORMAT1555 | PGA_FORMAT4444)))) {
        km::ErrorBox(
            "CTGAUtilityChunkFile::save: wrong format: expecting format 0555 | 1555 | 4444 & uncompressed "
            "with 16 bit...");
        return false;
    }
    std::vector<uint8_t> data;
    // A length of 0 is a failure only if the image has pixel data; an empty image is still saved,
    // as a header without data.
    if (pureGfx_createTGAData(image, data) == 0 && image->lSize > 0)
        return false;
    uint8_t header[TGA_HEADER_SIZE];
    pureGfx_makeTGAHeader(image, header);
    // The marker is what lets the reader tell 4444 from 0555, since decoded 16-bit data is flagged
    // 0555 without it.
    if (image->sBpp == 2 && (image->uFormat & PGA_FORMAT4444) && !file.writeUInt32(PUREGFX_CHUNK_4444))
        return false;
    return file.writeChunkData(header, TGA_HEADER_SIZE) &&
           file.writeChunkData(data.data(), static_cast<int32_t>(data.size()));
}

// The header size is unsigned, so it is cast before the minus sign; negating it directly would
// give a huge positive offset. The step back happens only after a complete read.
bool pureGfx_readChunkHeader(km::CChunkFile& file, uint8_t header[18])
{
    return file.readChunkData(TGA_HEADER_SIZE, header) &&
           file.rawSeek(-static_cast<int64_t>(TGA_HEADER_SIZE), 1);
}

bool pureGfx_readChunk(km::CChunkFile& file, PureGfx* image, int32_t dataSize, uint32_t options)
{
    if (!image || dataSize < 4)
        return false;
    uint32_t magic = 0;
    // Plain TGA data has no marker, and these four bytes are then the start of its header. The
    // position therefore goes back before the form is chosen.
    if (!file.readUInt32(magic) || !file.rawSeek(-4, 1))
        return false;
    if (magic == PUREGFX_CHUNK_COMPRESSED)
        return readCompressedForm(file, image, dataSize);
    const bool is4444 = magic == PUREGFX_CHUNK_4444;
    // The marker is not part of the TGA data, so it is skipped and taken off the size: a chunk of
    // 104 bytes leaves 100 for the decoder.
    if (is4444) {
        file.rawSeek(4, 1);
        dataSize -= 4;
    }
    uint8_t header[TGA_HEADER_SIZE];
    // The header is read here only as a test. If that fails, the image still has its old pixels,
    // because freeData comes later.
    if (!pureGfx_readChunkHeader(file, header))
        return false;
    image->freeData();
    std::vector<uint8_t> data(static_cast<size_t>(dataSize));
    if (!file.readChunkData(dataSize, data.data()))
        return false;
    if (!pureGfx_decodeTGA(image, data.data(), data.size(), options))
        return false;
    // The decoder cannot know about the marker, so the layout bits are replaced here. They are
    // cleared first, or the image would carry two layouts at once.
    if (is4444 && image->sBpp == 2)
        image->uFormat =
            static_cast<uint16_t>((image->uFormat & ~PGA_LAYOUTMASK) | PGA_FORMAT16BIT | PGA_FORMAT4444);
    return true;
}

// Goes down two levels, first to "[TGAs]" and then to the named list, and reads the images along
// the chunk links. On a failure part way, the images already stored stay in the list.
bool LoadTGAsChunk(km::CChunkFile& file, CPureGfxList& list, const char* name, bool fixColours)
{
    if (!name || !file.gotoChunkAtPos(4) || !file.findChunk("[TGAs]") || !file.gotoSubChunk() ||
        !file.findChunk(name) || !file.gotoSubChunk())
        return false;
    // Damaged links can lead back to an image already read; each chunk is read once.
    std::set<int32_t> read;
    for (int32_t i = 0;; ++i) {
        // insert reports false for a position seen before. With links A, B, A the third pass stops
        // here instead of running forever.
        if (!read.insert(file.getChunkPos()).second) {
            file.setErrorText("LoadTGAsChunk; image links of '%s' loop...", name);
            return false;
        }
        // The image belongs to this loop until list.set accepts it, so each earlier way out has to
        // free it.
        PureGfx* image = pureGfx_create(0, 0, 0, nullptr);
        if (!pureGfx_readChunk(file, image, file.getChunkDataSize(), 0)) {
            pureGfx_free(image);
            return false;
        }
        // The colour key belongs to 0555 pictures; other layouts have nothing to fix.
        if (fixColours && (image->uFormat & PGA_FORMAT0555)) {
            // The order matters. Black moves to 1 before the key becomes 0; the other way round,
            // the key pixels would turn to 0 and then to 1, and so be visible.
            pureGfx_convert555Pixels(image, 0x0000, 0x0001);
            pureGfx_convert555Pixels(image, 0x03E0, 0x0000);
        }
        if (!(image->uFormat & PGA_FORMAT4444))
            pureGfx_convertToDeviceFormat(image);
        // Images stored in the older form arrive compressed already and skip this step.
        if (image->sBpp == 2 && !image->isCompressed())
            pureGfx_compress(image);
        // A slot filled before keeps its image.
        if (!list.set(i, image))
            pureGfx_free(image);
        // gotoNextChunk is false both at the end of the list and on a bad link; linkDamaged tells
        // the two apart.
        if (!file.gotoNextChunk()) {
            if (!file.linkDamaged())
                return true;
            file.setErrorText("LoadTGAsChunk; image links of '%s' loop...", name);
            return false;
        }
    }
}

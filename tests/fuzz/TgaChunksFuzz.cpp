// Fuzz target: pictures in chunk files (the "[TGAs]" lists and the single image chunk forms,
// the older compressed form among them). Every image handed out is consistent: a compressed one
// passes the stream check, a plain one holds its rows.
#include "FuzzScratch.h"
#include "GfxFuzzSupport.h"
#include "gfx/GfxSet.h"
#include "gfx/GfxTestSupport.h"
#include "gfx/GfxUtility.h"
#include "gfx/PureGfx.h"
#include "gfx/TGAUtility.h"
#include "gfx/TGAUtilityChunkFile.h"
#include "kmgen_lib/ChunkFile.h"
#include "kmgen_lib/_exception.h"
#include "platform/MessageBox.h"

using gfxtest::ImagePtr;
using km::CChunkFile;

namespace {

// The input is written to disk and opened in two modes, so both ways of reading a chunk file see
// the same bytes. In each mode the list is first loaded whole, with both values of the fix flag,
// and then its chunks are read one at a time with alternating conversion options; the resulting
// pictures go through CheckImage. The empty raise hook stays installed while this runs, so errors
// raised by malformed chunks are dropped, and it is removed at the end. The seed holds five plain
// pictures and a hand-built compressed one.
void IgnoreRaise(const km::_string&, bool) {}

// A null picture is accepted. A compressed one returns early, because the length of its stream
// depends on its pixels and not on width times height.
void CheckImage(const PureGfx* image)
{
    if (!image)
        return;
    if (image->isCompressed()) {
        KM_FUZZ_CHECK(pureGfx_checkCompressed(image));
        return;
    }
    // Widened before multiplying, so large dimensions cannot overflow the product. A row length of
    // 5, a height of 3 and 2 bytes per pixel need at least 30 bytes.
    KM_FUZZ_CHECK(static_cast<int64_t>(image->lSize) >=
                  static_cast<int64_t>(image->sRowLen) * image->sHeight * image->sBpp);
    // Reads each byte that lSize promises, so a block shorter than that shows up under the memory
    // checker; the sum itself is not used.
    uint32_t sum = 0;
    for (int32_t i = 0; i < image->lSize; ++i)
        sum += image->pData[i];
    (void)sum;
}

} // namespace

void KmFuzzSeeds(std::vector<std::string>& seeds)
{
    kmfuzz::GfxWorld();
    const std::string path = kmfuzz::ScratchFolder() + "/seed.chk";
    CChunkFile file;
    KM_FUZZ_CHECK(file.open(path.c_str(), CChunkFile::kCreate));
    KM_FUZZ_CHECK(file.addChunk("[TGAs]"));
    KM_FUZZ_CHECK(file.addSubChunk("units"));
    ImagePtr p555 = kmfuzz::PatternImage(2, 5, 3, 1);
    ImagePtr p4444 = kmfuzz::PatternImage(2, 4, 2, 1);
    p4444->uFormat = PGA_FORMAT16BIT | PGA_FORMAT4444;
    ImagePtr p8 = kmfuzz::PatternImage(1, 3, 3, 1);
    ImagePtr p24 = kmfuzz::PatternImage(3, 2, 2, 1);
    ImagePtr p32 = kmfuzz::PatternImage(4, 2, 3, 1);
    bool first = true;
    for (const PureGfx* image : {p555.get(), p4444.get(), p8.get(), p24.get(), p32.get()}) {
        // The first picture opens the level below "units"; the later ones are added beside it, not
        // inside the picture before.
        KM_FUZZ_CHECK(first ? file.addSubChunk("img") : file.addChunk("img"));
        first = false;
        KM_FUZZ_CHECK(CTGAUtilityChunkFile::save(image, file));
    }
    // The older form of a compressed image: marker, TGA header, stream size, stream words.
    ImagePtr packed = kmfuzz::PatternImage(2, 6, 2, 1);
    pureGfx_compress(packed.get());
    const std::vector<uint8_t> stream = gfxtest::bytesOf(packed.get());
    std::vector<uint8_t> older;
    for (uint32_t word : {static_cast<uint32_t>(PUREGFX_CHUNK_COMPRESSED)})
        for (int k = 0; k < 4; ++k)
            older.push_back(static_cast<uint8_t>(word >> (8 * k)));
    // The header starts behind the 4 marker bytes and is zero apart from the low bytes of width
    // and height at its offsets 12 and 14, here 6 and 2 to match the packed picture.
    older.resize(4 + TGA_HEADER_SIZE, 0);
    older[4 + 12] = 6;
    older[4 + 14] = 2;
    for (int k = 0; k < 4; ++k)
        older.push_back(static_cast<uint8_t>(stream.size() >> (8 * k)));
    older.insert(older.end(), stream.begin(), stream.end());
    KM_FUZZ_CHECK(file.addChunk("img"));
    KM_FUZZ_CHECK(file.writeChunkData(older.data(), static_cast<int32_t>(older.size())));
    // Closed before the file is read back, so that the seed holds what was written.
    file.close();
    seeds.push_back(kmfuzz::ReadAll(path));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kmfuzz::GfxWorld();
    km::_exception::setErrorHook(IgnoreRaise);
    const std::string path = kmfuzz::Write("input.chk", data, size);
    for (const int mode : {CChunkFile::kRead, CChunkFile::kMemoryImage}) {
        CChunkFile file;
        if (!file.open(path.c_str(), mode))
            continue;
        for (const bool fix : {false, true}) {
            CPureGfxList list;
            LoadTGAsChunk(file, list, "units", fix);
            for (int32_t i = 0; i < list.size(); ++i)
                CheckImage(list.get(i));
        }
        // Loading the lists has moved the position in the file, so the path is looked up again
        // before stepping down to the first picture.
        if (!file.gotoChunkPath("[TGAs]", "units") || !file.gotoSubChunk())
            continue;
        // The limit of 16 bounds the time a file with many chunks can take. A picture that fails
        // to read does not end the loop; its next neighbour is still tried.
        for (int i = 0; i < 16; ++i) {
            ImagePtr image(pureGfx_create(0, 0, 0, nullptr));
            const uint32_t options = i % 2 ? TGA_24TO16 | TGA_32TO16 : TGA_TODEVICEFORMAT;
            if (pureGfx_readChunk(file, image.get(), file.getChunkDataSize(), options))
                CheckImage(image.get());
            if (!file.gotoNextChunk())
                break;
        }
    }
    km::_exception::setErrorHook(nullptr);
    return 0;
}

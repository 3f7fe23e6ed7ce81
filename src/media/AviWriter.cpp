// The AVI writer for tests and generated intro videos.
#include "media/AviWriter.h"
#include "kmgen_lib/ByteCodec.h"
#include "media/AviReader.h"
#include "media/RiffReader.h"
#include "media/RiffWriter.h"
#include "platform/FileReplace.h"

#include <algorithm>
#include <string_view>

// Builds a whole AVI file in memory: headers, the movie list with one video chunk per frame and
// its share of audio, then an optional index. EncodeAviFrame prepares the frame bytes that callers
// pass to MakeAviFile, and WriteAviFile puts the result on disk. Settings must be the same for
// both steps, since the frame bytes are stored as given while the format header is derived from
// the settings.
std::vector<uint8_t> EncodeAviFrame(const AviWriteSettings& settings, const uint32_t* pixels)
{
    AviBitmapFormat f;
    f.width = settings.width;
    f.bitCount = settings.bitCount;
    const size_t stride = static_cast<size_t>(f.stride());
    const size_t bytesPerPixel = settings.bitCount / 8u;
    // The zero fill also supplies the padding at the end of each row, which the pixel loop never
    // writes.
    std::vector<uint8_t> out(stride * static_cast<size_t>(settings.height), 0);
    for (int32_t y = 0; y < settings.height; ++y) {
        // Input rows run top first, so in a bottom-up frame of height 2 input row 0 lands in
        // stored row 1.
        const int32_t row = settings.topDown ? y : settings.height - 1 - y;
        uint8_t* p = out.data() + static_cast<size_t>(row) * stride;
        for (int32_t x = 0; x < settings.width; ++x) {
            const uint32_t c =
                pixels[static_cast<size_t>(y) * static_cast<size_t>(settings.width) + static_cast<size_t>(x)];
            // Bytes are stored blue, green, red: 0xFF112233 becomes 33 22 11. The alpha of the
            // input is dropped, and a 32-bit pixel gets a zero fourth byte.
            p[0] = static_cast<uint8_t>(c);
            p[1] = static_cast<uint8_t>(c >> 8);
            p[2] = static_cast<uint8_t>(c >> 16);
            if (bytesPerPixel == 4)
                p[3] = 0;
            p += bytesPerPixel;
        }
    }
    return out;
}

namespace {

void StreamHeader(CRiffWriter& riff, uint32_t type, uint32_t handler, uint32_t scale, uint32_t rate,
                  uint32_t length, uint32_t sampleSize, int32_t width, int32_t height)
{
    // Fields not set below stay zero, including the start time and the left and top of the frame
    // rectangle.
    uint8_t h[56] = {};
    km::bytes::putU32(h, type);
    km::bytes::putU32(h + 4, handler);
    km::bytes::putU32(h + 20, scale);
    km::bytes::putU32(h + 24, rate);
    km::bytes::putU32(h + 32, length);
    km::bytes::putU32(h + 40, 0xFFFFFFFFu); // quality: default
    km::bytes::putU32(h + 44, sampleSize);
    km::bytes::putI16(h + 52, static_cast<int16_t>(width));
    km::bytes::putI16(h + 54, static_cast<int16_t>(height));
    riff.chunk(RiffFourCC("strh"), h, sizeof h);
}

} // namespace

std::vector<uint8_t> MakeAviFile(const AviWriteSettings& s, const std::vector<std::vector<uint8_t>>& frames,
                                 const std::vector<uint8_t>& audio)
{
    const uint32_t frameCount = static_cast<uint32_t>(frames.size());
    // Falls back to 1 when there is no audio or no block size, because the block is a divisor
    // below.
    const uint32_t block = s.withAudio && s.audioFormat.blockAlign ? s.audioFormat.blockAlign : 1;
    CRiffWriter riff;
    riff.beginList(RiffFourCC("RIFF"), RiffFourCC("AVI "));
    riff.beginList(RiffFourCC("LIST"), RiffFourCC("hdrl"));
    uint8_t avih[56] = {};
    // Microseconds per frame, multiplied in 64 bits before dividing: scale 1 and rate 25 give
    // 40000. A zero rate writes 0 instead of dividing by it.
    km::bytes::putU32(avih, s.rate ? static_cast<uint32_t>(1000000ull * s.scale / s.rate) : 0);
    km::bytes::putU32(avih + 12, s.writeIndex ? 0x10 : 0);
    km::bytes::putU32(avih + 16, frameCount);
    km::bytes::putU32(avih + 24, s.withAudio ? 2 : 1);
    km::bytes::putI32(avih + 32, s.width);
    km::bytes::putI32(avih + 36, s.height);
    riff.chunk(RiffFourCC("avih"), avih, sizeof avih);

    riff.beginList(RiffFourCC("LIST"), RiffFourCC("strl"));
    StreamHeader(riff, RiffFourCC("vids"), s.handler, s.scale, s.rate, frameCount, 0, s.width, s.height);
    AviBitmapFormat bitmap;
    bitmap.width = s.width;
    bitmap.height = s.topDown ? -s.height : s.height;
    bitmap.planes = 1;
    bitmap.bitCount = s.bitCount;
    bitmap.compression = s.compression;
    // Uses the positive height from the settings, since bitmap.height is negative for top-down
    // frames and would wrap when converted.
    bitmap.sizeImage = static_cast<uint32_t>(bitmap.stride() * static_cast<uint64_t>(s.height));
    uint8_t bih[AviBitmapFormat::kStoredSize];
    bitmap.encode(bih);
    riff.chunk(RiffFourCC("strf"), bih, sizeof bih);
    riff.endList();
    if (s.withAudio) {
        riff.beginList(RiffFourCC("LIST"), RiffFourCC("strl"));
        // Rate over scale is blocks per second: 176400 bytes per second with 4-byte blocks gives
        // 44100. The length is counted in blocks for the same reason.
        StreamHeader(riff, RiffFourCC("auds"), 0, block, s.audioFormat.avgBytesPerSec,
                     static_cast<uint32_t>(audio.size() / block), block, 0, 0);
        uint8_t wf[WaveFormat::kStoredSize];
        s.audioFormat.encode(wf);
        riff.chunk(RiffFourCC("strf"), wf, sizeof wf);
        riff.endList();
    }
    riff.endList();

    struct Entry
    {
        uint32_t id, offset, size;
    };
    std::vector<Entry> index;
    // Taken before the list begins; adding 8 skips the list's id and size and lands on its "movi"
    // type field, the point index offsets count from. The first chunk therefore has offset 4.
    const size_t moviType = riff.position() + 8;
    riff.beginList(RiffFourCC("LIST"), RiffFourCC("movi"));
    // Rounded down to whole blocks so no sample is split between chunks: 1000 bytes over 3 frames
    // with 4-byte blocks gives 332 each.
    const size_t perFrame = frameCount ? audio.size() / frameCount / block * block : 0;
    size_t audioDone = 0;
    for (uint32_t i = 0; i < frameCount; ++i) {
        // The entry is recorded before the chunk is written, so its offset names the chunk's
        // header and not its data.
        index.push_back({RiffFourCC("00dc"), static_cast<uint32_t>(riff.position() - moviType),
                         static_cast<uint32_t>(frames[i].size())});
        riff.chunk(RiffFourCC("00dc"), frames[i].data(), frames[i].size());
        if (s.withAudio) {
            // The last frame takes whatever the rounding left over, 336 bytes in the example of
            // 1000 bytes over 3 frames.
            const size_t n =
                i + 1 == frameCount ? audio.size() - audioDone : std::min(perFrame, audio.size() - audioDone);
            index.push_back({RiffFourCC("01wb"), static_cast<uint32_t>(riff.position() - moviType),
                             static_cast<uint32_t>(n)});
            riff.chunk(RiffFourCC("01wb"), audio.data() + audioDone, n);
            audioDone += n;
        }
    }
    riff.endList();
    if (s.writeIndex) {
        riff.beginChunk(RiffFourCC("idx1"));
        for (const Entry& e : index) {
            uint8_t b[16];
            km::bytes::putU32(b, e.id);
            km::bytes::putU32(b + 4, 0x10);
            // Adding moviType back undoes the subtraction made when the entry was recorded, which
            // yields an offset from the file's start. CAviReader accepts either form.
            km::bytes::putU32(b + 8, s.absoluteIndex ? static_cast<uint32_t>(e.offset + moviType) : e.offset);
            km::bytes::putU32(b + 12, e.size);
            riff.append(b, sizeof b);
        }
        riff.endChunk();
    }
    riff.endList();
    return riff.bytes();
}

bool WriteAviFile(const std::string& nativePath, const AviWriteSettings& settings,
                  const std::vector<std::vector<uint8_t>>& frames, const std::vector<uint8_t>& audio)
{
    const std::vector<uint8_t> bytes = MakeAviFile(settings, frames, audio);
    // The view only borrows the bytes, which stay alive until the call returns.
    return platform::ReplaceFileAtomically(
        nativePath, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

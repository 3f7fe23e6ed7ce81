// WAV and Ogg Vorbis writers for test fixtures and the demo data.
#include "media/SoundWriters.h"
#include "media/RiffReader.h"
#include "media/RiffWriter.h"
#include "platform/FileReplace.h"

#include <vorbis/vorbisenc.h>

#include <cstdlib>
#include <ctime>
#include <string_view>

// The format goes in as its 18-byte form, cbSize included, and ahead of the samples, because a WAV
// reader needs the format before it reaches the data. Nothing is checked here: a format that
// checkPcm would refuse is written as it stands.
std::vector<uint8_t> MakeWaveFile(const WaveFormat& format, const void* pcm, size_t bytes)
{
    CRiffWriter riff;
    riff.beginList(RiffFourCC("RIFF"), RiffFourCC("WAVE"));
    uint8_t fmt[WaveFormat::kStoredSize];
    format.encode(fmt);
    riff.chunk(RiffFourCC("fmt "), fmt, sizeof fmt);
    riff.chunk(RiffFourCC("data"), pcm, bytes);
    riff.endList();
    return riff.bytes();
}

bool WriteWaveFile(const std::string& nativePath, const WaveFormat& format, const void* pcm, size_t bytes)
{
    const std::vector<uint8_t> file = MakeWaveFile(format, pcm, bytes);
    return platform::ReplaceFileAtomically(
        nativePath, std::string_view(reinterpret_cast<const char*>(file.data()), file.size()));
}

namespace {

// A page from libogg points into the stream's own memory, which the next call on the stream may
// reuse, so header and body are copied at once.
void Append(std::string& out, const ogg_page& page)
{
    out.append(reinterpret_cast<const char*>(page.header), static_cast<size_t>(page.header_len));
    out.append(reinterpret_cast<const char*>(page.body), static_cast<size_t>(page.body_len));
}

bool Fail(std::string* error, const char* reason)
{
    if (error)
        *error = reason;
    return false;
}

} // namespace

bool WriteOggFile(const std::string& nativePath, int channels, int rate, const int16_t* samples,
                  size_t frames, float quality, std::string* error)
{
    // Refused before any library state exists, so this return has nothing to release.
    if (channels < 1 || channels > 2 || rate < 1)
        return Fail(error, "1 or 2 channels and a positive rate are needed");
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, rate, quality) != 0) {
        vorbis_info_clear(&info);
        return Fail(error, "the encoder refuses this rate or quality");
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    // A fixed serial number: the same input always gives the same file.
    ogg_stream_init(&stream, 0x4B4D5354);

    std::string out;
    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    ogg_page page;
    // Flushing forces out the header pages even when they are not full, because Vorbis audio must
    // begin on a fresh page.
    while (ogg_stream_flush(&stream, &page) != 0)
        Append(out, page);

    // Takes every block the encoder can form from the samples so far, passes it through the
    // bitrate stage and stores the pages that are full. Samples too few for a block stay in dsp,
    // and packets too few for a page stay in the stream, until a later call.
    auto drain = [&]() {
        ogg_packet packet;
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0)
                    Append(out, page);
            }
        }
    };
    const size_t chunk = 1024;
    for (size_t done = 0; done < frames;) {
        const size_t n = frames - done < chunk ? frames - done : chunk;
        float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
        // Splits the interleaved samples into one buffer per channel and scales them to -1..1: in
        // stereo, channel 1 of frame 5 is samples[11], and -32768 becomes -1.0.
        for (size_t i = 0; i < n; ++i)
            for (int c = 0; c < channels; ++c)
                buffer[c][i] =
                    samples[(done + i) * static_cast<size_t>(channels) + static_cast<size_t>(c)] / 32768.0f;
        vorbis_analysis_wrote(&dsp, static_cast<int>(n));
        drain();
        done += n;
    }
    // A count of zero marks the end of the input, so the encoder releases its last blocks. The
    // flush below then writes the final page, however little it holds.
    vorbis_analysis_wrote(&dsp, 0);
    drain();
    while (ogg_stream_flush(&stream, &page) != 0)
        Append(out, page);

    // The block goes before dsp, and info goes last because dsp refers to it.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    if (!platform::ReplaceFileAtomically(nativePath, out))
        return Fail(error, "the file cannot be written");
    return true;
}

// The Ogg Vorbis and WAV decoders.
#include "media/SoundDecoder.h"
#include "platform/Paths.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <climits>
#include <cstdio>

// Turns Ogg Vorbis and WAV files into PCM bytes behind one pull interface: open() reports format
// and decoded size, read() then delivers bytes in order, and seek() and rewind() move the read
// point. The Ogg side hands a stdio file to libvorbisfile through four callbacks; the WAV side
// finds its chunks with the RIFF reader and copies the data bytes as stored. A failed open passes
// its reason through fail(), which stores it and returns false, and leaves the decoder closed, so
// a later read() gives 0.
bool CSoundDecoder::fail(std::string reason)
{
    m_error = std::move(reason);
    return false;
}

// ---- Ogg Vorbis ----

namespace {

size_t OggRead(void* ptr, size_t size, size_t count, void* source)
{
    return std::fread(ptr, size, count, static_cast<std::FILE*>(source));
}

int OggSeek(void* source, ogg_int64_t offset, int whence)
{
    return fseeko(static_cast<std::FILE*>(source), static_cast<off_t>(offset), whence);
}

int OggClose(void* source)
{
    return std::fclose(static_cast<std::FILE*>(source));
}

long OggTell(void* source)
{
    return static_cast<long>(ftello(static_cast<std::FILE*>(source)));
}

const ov_callbacks& OggCallbacks()
{
    // Positional initialisation: the order must stay read, seek, close, tell, as ov_callbacks
    // declares them.
    static const ov_callbacks callbacks = {&OggRead, &OggSeek, &OggClose, &OggTell};
    return callbacks;
}

} // namespace

struct COggDecoder::State
{
    // Holds a valid stream only while open is true; frameBytes is set by a successful open and is
    // the divisor in seek().
    OggVorbis_File file{};
    bool open = false;
    uint32_t frameBytes = 0;
};

COggDecoder::COggDecoder() : m_state(std::make_unique<State>()) {}

COggDecoder::~COggDecoder()
{
    close();
}

bool COggDecoder::open(const char* fileName, WaveFormat* format, uint64_t* dataSize)
{
    close();
    m_error.clear();
    if (!fileName)
        return fail("no file name");
    std::FILE* f = std::fopen(platform::NativePath(fileName).c_str(), "rb");
    if (!f)
        return fail("cannot open the file");
    // From a successful call on, libvorbisfile owns f and closes it through OggClose when ov_clear
    // runs.
    if (ov_open_callbacks(f, &m_state->file, nullptr, 0, OggCallbacks()) < 0) {
        // On failure the stream stays ours to close.
        std::fclose(f);
        return fail("not an Ogg Vorbis file");
    }
    m_state->open = true;
    const vorbis_info* info = ov_info(&m_state->file, -1);
    const ogg_int64_t total = ov_pcm_total(&m_state->file, -1);
    if (!info || info->channels < 1 || info->channels > 2 || info->rate < 1 || info->rate > 192000 ||
        total < 0) {
        // info points into the stream, so it must not be used after this close.
        close();
        return fail("the Ogg stream is not 1-2 channels at 1-192000 Hz");
    }
    const WaveFormat f16 =
        WaveFormat::Pcm(static_cast<uint16_t>(info->channels), 16, static_cast<uint32_t>(info->rate));
    m_state->frameBytes = f16.blockAlign;
    if (format)
        *format = f16;
    // Decoded size is frames times frame size: 44100 stereo frames of 16 bits take 44100 x 4 =
    // 176400 bytes.
    if (dataSize)
        *dataSize = static_cast<uint64_t>(total) * m_state->frameBytes;
    return true;
}

uint32_t COggDecoder::read(uint32_t n, uint8_t* buffer)
{
    if (!m_state->open)
        return 0;
    uint32_t done = 0;
    // ov_read may return far less than was asked for, so the loop goes on until the buffer is
    // full.
    while (done < n) {
        int section = 0;
        const int ask = static_cast<int>(std::min<uint32_t>(n - done, INT_MAX));
        // The arguments 0, 2, 1 ask for little-endian, 16-bit, signed samples, matching the format
        // open() reports.
        const long got =
            ov_read(&m_state->file, reinterpret_cast<char*>(buffer + done), ask, 0, 2, 1, &section);
        // Zero is the end of the stream and a negative value an error; both end the loop with the
        // bytes gathered so far.
        if (got <= 0)
            break;
        done += static_cast<uint32_t>(got);
    }
    return done;
}

bool COggDecoder::seek(uint64_t byteOffset)
{
    if (!m_state->open)
        return false;
    // Vorbis seeks by sample frame, so the offset rounds down: byte 10 with 4-byte frames goes to
    // frame 2.
    return ov_pcm_seek(&m_state->file, static_cast<ogg_int64_t>(byteOffset / m_state->frameBytes)) == 0;
}

bool COggDecoder::rewind()
{
    return seek(0);
}

void COggDecoder::close()
{
    if (m_state->open)
        ov_clear(&m_state->file);
    // Clearing the flag makes a repeated close() do nothing, which open() and the destructor rely
    // on.
    m_state->open = false;
}

// ---- WAV ----

bool CWaveDecoder::open(const char* fileName, WaveFormat* format, uint64_t* dataSize)
{
    close();
    m_error.clear();
    if (!fileName)
        return fail("no file name");
    if (!m_file.open(platform::NativePath(fileName)))
        return fail("cannot open the file");
    if (!openSource(m_file, format, dataSize)) {
        m_file.close();
        return false;
    }
    return true;
}

bool CWaveDecoder::openSource(CRiffSource& source, WaveFormat* format, uint64_t* dataSize)
{
    // Stays null until every check has passed, so a failed open cannot leave read() with a
    // half-parsed source.
    m_source = nullptr;
    CRiffReader reader(source);
    RiffChunk root, fmt, data;
    if (!reader.openForm(RiffFourCC("WAVE"), &root))
        return fail("not a RIFF WAVE file");
    if (!reader.findChild(root, RiffFourCC("fmt "), &fmt) || fmt.size < WaveFormat::kMinStoredSize)
        return fail("no format chunk of at least 16 bytes");
    uint8_t bytes[WaveFormat::kStoredSize] = {};
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(fmt.size, WaveFormat::kStoredSize));
    WaveFormat wf;
    if (!reader.read(fmt, 0, bytes, n) || !wf.decode(bytes, n))
        return fail("the format chunk cannot be read");
    std::string reason;
    if (!wf.checkPcm(&reason))
        return fail(reason);
    if (!reader.findChild(root, RiffFourCC("data"), &data))
        return fail("no data chunk");
    // The size is already cut to the bytes in the file; keep whole sample frames only.
    data.size -= data.size % wf.blockAlign;
    // With 4-byte frames, a chunk of 1002 bytes has been cut to 1000 here.
    m_data = data;
    m_position = 0;
    m_source = &source;
    if (format)
        *format = wf;
    if (dataSize)
        *dataSize = data.size;
    return true;
}

uint32_t CWaveDecoder::read(uint32_t n, uint8_t* buffer)
{
    if (!m_source || m_position >= m_data.size)
        return 0;
    const uint32_t take = static_cast<uint32_t>(std::min<uint64_t>(n, m_data.size - m_position));
    // A failed read leaves m_position where it was and looks like the end of the data to the
    // caller.
    if (!m_source->readAt(m_data.dataOffset + m_position, buffer, take))
        return 0;
    m_position += take;
    return take;
}

bool CWaveDecoder::rewind()
{
    if (!m_source)
        return false;
    m_position = 0;
    return true;
}

bool CWaveDecoder::seek(uint64_t byteOffset)
{
    if (!rewind())
        return false;
    // An offset past the end is cut to the end, where read() gives 0. Offsets are not rounded to
    // frames, so callers pass whole ones.
    m_position = std::min(byteOffset, m_data.size);
    return true;
}

void CWaveDecoder::close()
{
    m_source = nullptr;
    m_file.close();
}

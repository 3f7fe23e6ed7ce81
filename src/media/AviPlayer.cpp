// The video player on our AVI reader: frames by time, audio halves refilled into a looping voice.
#include "media/AviPlayer.h"
#include "media/MediaLog.h"
#include "media/SoundDevice.h"
#include "platform/Paths.h"
#include "platform/audio/Mixer.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// Consulted only when the bitmap header gives compression 0, so a stream with another handler is
// still refused. The codes are compared exactly, so "DIB " and "dib " pass but "Dib " does not.
bool IsUncompressedHandler(uint32_t handler)
{
    return handler == 0 || handler == RiffFourCC("DIB ") || handler == RiffFourCC("dib ") ||
           handler == RiffFourCC("RGB ") || handler == RiffFourCC("rgb ") || handler == RiffFourCC("raw ");
}

} // namespace

CAviPlayer::~CAviPlayer()
{
    close();
}

// Takes the text by value, so passing m_error itself is fine. close() leaves m_error alone, which
// lets the reason outlive the reset. The false return allows callers to write "return fail(...)".
bool CAviPlayer::fail(std::string reason)
{
    m_error = std::move(reason);
    close();
    return false;
}

bool CAviPlayer::open(const char* fileName, bool loop)
{
    if (!fileName)
        return false;
    close();
    m_error.clear();
    // Must follow close(), which resets the loop flag to 0.
    m_bLoop = loop ? 1 : 0;
    m_fileName = fileName;
    if (!m_reader.open(platform::NativePath(fileName)))
        return fail(m_reader.getErrorText());
    m_videoStream = m_reader.findStream(kAviVideoStream);
    if (m_videoStream < 0)
        return fail("no video stream");
    const AviStream& video = m_reader.stream(static_cast<size_t>(m_videoStream));
    const AviStreamHeader& h = video.header;
    if (h.scale == 0 || h.rate == 0)
        return fail("the video's rate or scale is 0");
    if (h.length == 0 || video.chunks.empty())
        return fail("the video has no frames");
    // The time of the stream's end in ms, divided by its frames; wide enough for any header.
    const unsigned __int128 endMs = static_cast<unsigned __int128>(h.length) * h.scale * 1000u / h.rate;
    // Whole milliseconds, rounded down: 300 frames at scale 1001 and rate 30000 end at 10010 ms,
    // giving 33 ms per frame.
    const unsigned __int128 frameTime = endMs / h.length;
    if (frameTime < 1)
        return fail("the frame time is below 1 ms");
    const uint64_t count = std::min<uint64_t>(h.length, video.chunks.size());
    // Keeps the end time of the playable frames within int32_t, the type getFrame takes its time
    // in.
    if (frameTime > INT32_MAX || static_cast<unsigned __int128>(count) * frameTime > INT32_MAX)
        return fail("the video is too long");
    m_lFrameTime = static_cast<int32_t>(frameTime);
    m_lFrameCount = static_cast<int32_t>(count);
    // close() left this at 0; without -1 the getFrame(0) below would take frame 0 as already shown
    // and decode nothing.
    m_lCurrentFrame = -1;
    if (!checkVideoFormat(fileName))
        return false;
    // Set before the first getFrame, which refuses to work on a player that is not open. A failing
    // openAudio only makes the video silent.
    m_bOpen = 1;
    m_bSound = openAudio(fileName) ? 1 : 0;
    bool changed = false;
    if (!getFrame(0, &changed))
        return fail(m_error.empty() ? "the first frame cannot be decoded" : m_error);
    return true;
}

bool CAviPlayer::checkVideoFormat(const char* fileName)
{
    const AviStream& video = m_reader.stream(static_cast<size_t>(m_videoStream));
    if (!m_bitmap.decode(video.format.data(), static_cast<uint32_t>(video.format.size())))
        return fail("the video format is missing");
    std::string name;
    // The first mismatch names the format in the message: compression, then stream handler, then
    // bit depth. An empty name means plain 24-bit or 32-bit RGB, which decodeFrame relies on.
    if (m_bitmap.compression != 0)
        name = RiffFourCCText(m_bitmap.compression);
    else if (!IsUncompressedHandler(video.header.handler))
        name = RiffFourCCText(video.header.handler);
    else if (m_bitmap.bitCount != 24 && m_bitmap.bitCount != 32)
        name = std::to_string(m_bitmap.bitCount) + "-bit RGB";
    if (!name.empty()) {
        MediaLog("[W] video '%s': format '%s' is not supported, video skipped\n", fileName, name.c_str());
        return fail("format '" + name + "' is not supported");
    }
    // A negative height marks rows stored top-down. Widening before the negation keeps the lowest
    // int32_t value from overflowing.
    const int64_t height = m_bitmap.height < 0 ? -static_cast<int64_t>(m_bitmap.height) : m_bitmap.height;
    if (m_bitmap.width < 1 || m_bitmap.width > kMaxSide || height < 1 || height > kMaxSide)
        return fail("the frame size is out of range");
    m_lWidth = m_bitmap.width;
    m_lHeight = static_cast<int32_t>(height);
    return true;
}

bool CAviPlayer::openAudio(const char* fileName)
{
    m_audioStream = m_reader.findStream(kAviAudioStream);
    if (m_audioStream < 0)
        return false;
    const AviStream& audio = m_reader.stream(static_cast<size_t>(m_audioStream));
    WaveFormat f;
    std::string reason;
    if (!f.decode(audio.format.data(), static_cast<uint32_t>(audio.format.size())))
        reason = "no format record";
    else if (f.checkPcm(&reason) && f.avgBytesPerSec != f.samplesPerSec * f.blockAlign)
        reason = "bytes per second do not match rate x block align";
    else if (reason.empty() && f.avgBytesPerSec / 2 < f.blockAlign)
        reason = "rate too low for a half-second buffer"; // each half of the buffer holds a sample
    if (!reason.empty()) {
        MediaLog("[W] video '%s': audio %s, video plays silently\n", fileName, reason.c_str());
        return false;
    }
    m_audioFormat = f;
    if (IsSoundDedicatedServer() || !GetSoundDevice()->hasObject())
        return false;
    platform::audio::PcmFormat pcm{f.channels, f.bitsPerSample, f.samplesPerSec};
    platform::audio::VoiceControls none;
    none.volume = false;
    none.pan = false;
    // The voice buffer holds one second. For 22050 Hz 16-bit stereo that is 88200 bytes: two
    // halves of 44100 bytes, or 11025 samples of 4 bytes each.
    m_voice = GetSoundDevice()->mixer()->createVoice(pcm, f.avgBytesPerSec, none);
    if (!m_voice)
        return false;
    m_lAudioBytes = f.avgBytesPerSec;
    m_lHalfBytes = m_lAudioBytes / 2;
    m_lSamplesPerHalf = m_lHalfBytes / f.blockAlign;
    // The smaller of the header's claim and the samples the chunks really hold, so fillAudio does
    // not count on data past the stored bytes.
    m_lTrackSamples = std::min<uint64_t>(audio.header.length, audio.totalBytes / f.blockAlign);
    m_lNextHalf = 0;
    m_lReadSample = 0;
    return true;
}

// Null for a closed player, a negative time or a time past the last frame. With 40 ms frames, 95
// ms gives frame 2. The pixels belong to the player, and the next decoded frame overwrites them.
const uint32_t* CAviPlayer::getFrame(int32_t timeMs, bool* changed)
{
    if (changed)
        *changed = false;
    if (!m_bOpen || timeMs < 0 || m_lFrameTime <= 0)
        return nullptr;
    const int32_t index = timeMs / m_lFrameTime;
    if (index >= m_lFrameCount)
        return nullptr;
    if (index == m_lCurrentFrame)
        return m_pixels.data();
    const bool decoded = decodeFrame(index);
    // A failed decode still returns the previous picture if there is one, with changed left false.
    // The index then counts as current, so a damaged frame is not retried on each call.
    if (m_pixels.empty())
        return nullptr;
    m_lCurrentFrame = index;
    if (changed)
        *changed = decoded;
    return m_pixels.data();
}

// False means the pixels were not touched, either because the right picture is already there or
// because of an error; getFrame tells the cases apart by whether any pixels exist.
bool CAviPlayer::decodeFrame(int32_t index)
{
    const AviStream& video = m_reader.stream(static_cast<size_t>(m_videoStream));
    // An empty chunk repeats the picture before it.
    int32_t k = index;
    // If chunks 4 and 5 are empty and 3 is not, frame 5 uses chunk 3, and nothing is decoded when
    // chunk 3 was the last one decoded.
    while (k >= 0 && video.chunks[static_cast<size_t>(k)].size == 0)
        --k;
    if (k < 0) {
        m_error = "no picture before an empty frame";
        return false;
    }
    if (k == m_lDecodedChunk)
        return false;
    const uint64_t stride = m_bitmap.stride();
    const uint64_t need = stride * static_cast<uint64_t>(m_lHeight);
    // The size is tested before m_pixels is resized or written, so a short frame cannot spoil the
    // picture on show.
    if (video.chunks[static_cast<size_t>(k)].size < need ||
        !m_reader.readChunk(static_cast<size_t>(m_videoStream), static_cast<size_t>(k), m_chunk)) {
        m_error = "frame " + std::to_string(k) + " is shorter than its picture";
        if (!m_pixels.empty())
            MediaLog("[W] video '%s': frame %d is damaged, the previous picture stays\n", m_fileName.c_str(),
                     k);
        return false;
    }
    const size_t w = static_cast<size_t>(m_lWidth);
    const size_t bpp = m_bitmap.bitCount / 8u;
    m_pixels.resize(w * static_cast<size_t>(m_lHeight));
    const bool topDown = m_bitmap.height < 0;
    for (int32_t y = 0; y < m_lHeight; ++y) {
        // Bottom-up images store the last row first: at height 240, output row 0 comes from stored
        // row 239.
        const int32_t row = topDown ? y : m_lHeight - 1 - y;
        const uint8_t* src = m_chunk.data() + static_cast<size_t>(row) * stride;
        uint32_t* dst = m_pixels.data() + static_cast<size_t>(y) * w;
        // Stored bytes run blue, green, red; 10 20 30 (hex) becomes 0xFF302010. A fourth byte in
        // 32-bit frames is skipped and alpha is always full.
        for (size_t x = 0; x < w; ++x, src += bpp)
            dst[x] = 0xFF000000u | static_cast<uint32_t>(src[2]) << 16 | static_cast<uint32_t>(src[1]) << 8 |
                     src[0];
    }
    m_lDecodedChunk = k;
    ++m_lDecodes;
    return true;
}

// Refills one half while the voice plays the other. Without force it returns while the cursor is
// still inside the half due next, so it has to be called often enough to catch each half.
void CAviPlayer::fillAudio(bool force)
{
    if (!m_bSound || !m_voice)
        return;
    uint32_t cursor = 0;
    if (!m_voice->getPosition(&cursor))
        return;
    const int32_t half = m_lNextHalf;
    if (!force) {
        const bool inFirst = cursor < m_lHalfBytes;
        if ((half == 1 && !inFirst) || (half == 0 && inFirst))
            return;
    }
    uint8_t* bytes = nullptr;
    if (!m_voice->lock(static_cast<uint32_t>(half) * m_lHalfBytes, m_lHalfBytes, &bytes))
        return;
    // Switched only after the lock succeeded, so a failed lock leaves the same half due on the
    // next call.
    m_lNextHalf = 1 - half;
    const uint32_t block = m_audioFormat.blockAlign;
    const uint32_t want = m_lSamplesPerHalf * block;
    uint32_t got = 0;
    uint64_t sample = m_lReadSample;
    // A short looping track may wrap several times: 3000 samples fill a half of 11025 as 3000 +
    // 3000 + 3000 + 2025.
    while (got < want) {
        if (sample >= m_lTrackSamples) {
            if (!m_bLoop || m_lTrackSamples == 0)
                break;
            sample = 0; // a looping player reads on from the start
        }
        const uint64_t left = (m_lTrackSamples - sample) * block;
        const uint32_t ask = static_cast<uint32_t>(std::min<uint64_t>(want - got, left));
        const uint32_t n =
            m_reader.readBytes(static_cast<size_t>(m_audioStream), sample * block, ask, bytes + got);
        got += n;
        sample += n / block;
        if (n < ask)
            break;
    }
    // Silence fills whatever was not read; 8-bit PCM is unsigned, so its silence is 128 rather
    // than 0.
    std::memset(bytes + got, m_audioFormat.bitsPerSample == 8 ? 128 : 0, m_lHalfBytes - got);
    m_voice->unlock();
    // Advances by a full half even after a short read, keeping the sound in step with time. In the
    // looping example above, 11025 % 3000 gives 2025, just where the reading stopped.
    m_lReadSample += m_lSamplesPerHalf;
    if (m_bLoop && m_lTrackSamples)
        m_lReadSample %= m_lTrackSamples;
}

// Fills the first half before playback starts there, and must force it because the old cursor may
// lie in that half. The second half is then due at the next fillAudio.
bool CAviPlayer::restart()
{
    if (!m_bSound || !m_voice)
        return false;
    m_lNextHalf = 0;
    m_lReadSample = 0;
    fillAudio(true);
    m_voice->setPosition(0);
    m_voice->play(true);
    return m_voice->isPlaying();
}

void CAviPlayer::close()
{
    if (m_voice) {
        m_voice->stop();
        m_voice.reset();
    }
    m_reader.close();
    m_pixels.clear();
    m_pixels.shrink_to_fit();
    m_bOpen = 0;
    m_bSound = 0;
    m_videoStream = -1;
    m_audioStream = -1;
    m_lCurrentFrame = 0;
    // A chunk number left from the old video would make decodeFrame skip the same chunk of the
    // next one.
    m_lDecodedChunk = -1;
    m_lWidth = m_lHeight = 0;
    m_lFrameTime = m_lFrameCount = 0;
    m_lDecodes = 0;
    m_audioFormat = WaveFormat{};
    m_lAudioBytes = m_lHalfBytes = m_lSamplesPerHalf = 0;
    m_lNextHalf = 0;
    m_lReadSample = m_lTrackSamples = 0;
    m_bLoop = 0;
}

// Sound buffers on mixer voices: loading, volume, play state, fades and the double-buffer refill.
#include "media/SoundBuffer.h"
#include "media/SoundDevice.h"
#include "kmgen_lib/SlotLock.h"
#include "platform/audio/Mixer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

std::string Lowered(const char* name)
{
    // The name must not be null; load checks that before calling.
    std::string s(name);
    // The cast to unsigned char matters: tolower is undefined for negative values other than EOF.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

float Clamp01(float v)
{
    // Written as a negation so that NaN also gives 0.
    if (!(v > 0.0f))
        return 0.0f;
    return v > 1.0f ? 1.0f : v;
}

} // namespace

CSoundBuffer::CSoundBuffer() = default;

CSoundBuffer::~CSoundBuffer()
{
    km::CSlotLock lock(0);
    m_voice.reset();
    m_decoder.reset();
}

// The reason is taken by value because load passes the error text of the very decoder that is
// dropped here.
bool CSoundBuffer::fail(std::string reason)
{
    m_error = std::move(reason);
    m_decoder.reset();
    return false;
}

// 8-bit PCM is unsigned with its middle at 128; 16-bit PCM is signed around 0.
uint8_t CSoundBuffer::silenceByte() const
{
    return m_format.bitsPerSample == 8 ? 128 : 0;
}

// Converts a linear factor to hundredths of a decibel: 0.5 gives 2000 * log10(0.5) = -602.06, cut
// to -602. Factors of 1 and more give 0; zero, negative and NaN give the minimum.
int32_t CSoundBuffer::VolumeOfFactor(float factor)
{
    if (factor >= 1.0f)
        return 0;
    if (!(factor > 0.0f))
        return platform::audio::kVolumeMin;
    const double mB = std::trunc(2000.0 * std::log10(static_cast<double>(factor)));
    return mB < platform::audio::kVolumeMin ? platform::audio::kVolumeMin : static_cast<int32_t>(mB);
}

bool CSoundBuffer::load(const char* fileName, uint32_t flags, int32_t startSample)
{
    m_error.clear();
    // A dedicated server records the flags and reports success without opening the file or
    // creating a voice.
    if (IsSoundDedicatedServer()) {
        m_flags = flags & ~SNDF_STATEMASK;
        if (flags & SNDF_STREAM)
            m_value = static_cast<int32_t>(kStreamBytes);
        m_nextHalf = 0;
        m_endMarker = -1;
        m_lastPosition = 0;
        return true;
    }
    CSoundDevice* device = GetSoundDevice();
    if (!device->hasObject())
        return fail("no sound device");
    if (!fileName)
        return fail("no file name");

    // This lock has to be re-entrant for one thread: load calls setVolume, and play and update
    // call fillHalf, with it already held.
    km::CSlotLock lock(0);
    m_voice.reset();
    const std::string lowered = Lowered(fileName);
    // The extension is searched for anywhere in the name, not just at its end; names without
    // ".ogg" go to the wave decoder.
    if (lowered.find(".ogg") != std::string::npos)
        m_decoder = std::make_unique<COggDecoder>();
    else
        m_decoder = std::make_unique<CWaveDecoder>();
    if (!m_decoder->open(fileName, &m_format, &m_dataSize))
        return fail(m_decoder->getErrorText());
    if (m_format.bitsPerSample != 8 && m_format.bitsPerSample != 16)
        return fail("only 8- and 16-bit sounds are played");
    if (lowered.find(".wav") != std::string::npos && m_format.channels != 1)
        return fail("WAV files must be mono");

    const bool stream = (flags & SNDF_STREAM) != 0;
    std::vector<uint8_t> data;
    uint32_t bytes = kStreamBytes;
    if (stream) {
        if (startSample > 0)
            m_decoder->seek(static_cast<uint64_t>(startSample) * 2);
    } else {
        // Static sounds are decoded whole into memory; the limit also keeps the cast to 32 bits
        // lossless.
        if (m_dataSize > kMaxStaticBytes)
            return fail("the sound decodes to more than 64 MiB");
        bytes = static_cast<uint32_t>(m_dataSize);
        // A file that delivers less than it announced leaves silence, never stale memory.
        data.assign(bytes, silenceByte());
        m_decoder->read(bytes, data.data());
        // All samples are in data now; only streams keep their decoder.
        m_decoder.reset();
    }

    platform::audio::VoiceControls controls;
    controls.volume = (flags & SNDF_STATIC) == 0;
    controls.pan = (flags & (SNDF_STATIC | SNDF_NOPAN)) == 0;
    platform::audio::PcmFormat pcm;
    pcm.channels = m_format.channels;
    pcm.bitsPerSample = m_format.bitsPerSample;
    pcm.sampleRate = m_format.samplesPerSec;
    m_voice = device->mixer()->createVoice(pcm, bytes, controls);
    if (m_voice && !stream) {
        uint8_t* target = nullptr;
        if (m_voice->lock(0, bytes, &target)) {
            std::memcpy(target, data.data(), bytes);
            m_voice->unlock();
        }
    }

    // State bits passed in by the caller are dropped, so a loaded sound does not count as playing
    // until play sets the state.
    m_flags = flags & ~SNDF_STATEMASK;
    if (stream) {
        m_value = static_cast<int32_t>(kStreamBytes);
        m_nextHalf = 0;
        // A negative marker means the end of the data has not been met.
        m_endMarker = -1;
        m_lastPosition = 0;
    }
    setVolume(1.0f, 0.0f);
    return true;
}

// Volume and pan are also remembered, since play applies them again after starting the voice.
void CSoundBuffer::setVolume(float factor, float pan)
{
    km::CSlotLock lock(0);
    if (!m_voice)
        return;
    m_volume = VolumeOfFactor(factor);
    m_voice->setVolume(m_volume);
    if (!(m_flags & SNDF_NOPAN)) {
        // NaN is caught separately because clamp would let it through and converting it to an
        // integer is undefined. The range -1 to 1 becomes -10000 to 10000, so 0.25 gives 2500.
        const float p = std::isnan(pan) ? 0.0f : std::clamp(pan, -1.0f, 1.0f);
        m_pan = static_cast<int32_t>(p * 10000.0f);
        m_voice->setPan(m_pan);
    }
}

// Starts the voice from the beginning of its buffer, even when it is already playing. The decoder
// is not rewound: a stream goes on from where its decoder stands, and rewind is a separate call.
bool CSoundBuffer::play()
{
    km::CSlotLock lock(0);
    if (!m_voice)
        return false;
    if (m_voice->isPlaying())
        m_voice->stop();
    m_voice->setPosition(0);
    if (m_flags & SNDF_STREAM) {
        // The second half gets silence without consuming decoder data, then the first half takes
        // the next samples. The second half is then due, and update fills it while the first one
        // plays.
        fillHalf(1, true);
        fillHalf(0, false);
        m_nextHalf = 1;
    }
    // A stream's voice always loops, because its buffer is a ring; whether the sound itself
    // repeats is decided in fillHalf.
    m_voice->play((m_flags & (SNDF_LOOP | SNDF_STREAM)) != 0);
    m_voice->setVolume(m_volume);
    if (!(m_flags & SNDF_NOPAN))
        m_voice->setPan(m_pan);
    m_flags = (m_flags & ~SNDF_STATEMASK) | SNDF_PLAYING;
    return true;
}

void CSoundBuffer::stop()
{
    km::CSlotLock lock(0);
    if (m_voice) {
        m_voice->stop();
        m_voice->setPosition(0);
    }
    m_flags = (m_flags & ~SNDF_STATEMASK) | SNDF_STOPPED;
}

// Asks the voice only while the flags hold a state other than stopped, and writes the answer back,
// so a sound that ran out by itself is marked stopped.
bool CSoundBuffer::isPlaying()
{
    const uint32_t state = m_flags & SNDF_STATEMASK;
    if (state == 0 || state == SNDF_STOPPED)
        return false;
    km::CSlotLock lock(0);
    if (!m_voice)
        return false;
    const bool playing = m_voice->isPlaying();
    m_flags = (m_flags & ~SNDF_STATEMASK) | (playing ? SNDF_PLAYING : SNDF_STOPPED);
    return playing;
}

uint32_t CSoundBuffer::getPosition()
{
    km::CSlotLock lock(0);
    uint32_t position = 0;
    if (m_voice)
        m_voice->getPosition(&position);
    return position;
}

bool CSoundBuffer::setPosition(int32_t sample)
{
    km::CSlotLock lock(0);
    if (!m_voice || sample < 0)
        return false;
    return m_voice->setPosition(static_cast<uint32_t>(sample) * 2);
}

void CSoundBuffer::rewind()
{
    km::CSlotLock lock(0);
    if ((m_flags & SNDF_STREAM) && m_decoder)
        m_decoder->rewind();
}

// Drives streams: first the fades, then the end marker, then the refill. It must run at least once
// while each half plays, or the voice reaches a half that still holds old samples.
void CSoundBuffer::update(int32_t elapsedMs)
{
    if (!(m_flags & SNDF_STREAM))
        return;
    // A fade time of 0 or less completes the fade at once.
    const float step = m_fadeTime > 0 ? static_cast<float>(elapsedMs) / static_cast<float>(m_fadeTime) : 1.0f;
    if (m_flags & SNDF_FADEOUT) {
        m_fadeLevel = Clamp01(m_fadeLevel - step);
        // The group volume is read on each step, so a change to it during the fade takes effect.
        setVolume(GetGroupVolume(m_flags) * m_fadeLevel, 0.0f);
        if (m_fadeLevel <= 0.0f) {
            m_flags = (m_flags & ~SNDF_FADEOUT) | SNDF_FADEDOUT;
            stop();
        }
    }
    if (m_flags & SNDF_FADEIN) {
        m_fadeLevel = Clamp01(m_fadeLevel + step);
        setVolume(GetGroupVolume(m_flags) * m_fadeLevel, 0.0f);
        if (m_fadeLevel >= 1.0f)
            m_flags = (m_flags & ~SNDF_FADEIN) | SNDF_FADEDIN;
    }

    km::CSlotLock lock(0);
    if (!m_voice)
        return;
    uint32_t p = 0;
    m_voice->getPosition(&p);
    const uint32_t q = m_lastPosition;
    if (m_endMarker >= 0) {
        const uint32_t m = static_cast<uint32_t>(m_endMarker);
        const bool passed = q < p ? (q <= m && m <= p) : (m >= q || m <= p);
        if (passed)
            stop();
    }
    m_lastPosition = p;
    // A half is refilled only while the play position is in the other one. fillHalf then flips
    // m_nextHalf, so the same half is not filled twice in one pass.
    if (m_nextHalf == 1 && p < kHalfBytes)
        fillHalf(1, false);
    else if (m_nextHalf == 0 && p >= kHalfBytes)
        fillHalf(0, false);
}

// Fills one half from the decoder. At the end of the file a repeating stream rewinds and continues
// within the same half, leaving no gap; a SNDF_ONCE stream stops reading and marks the end.
void CSoundBuffer::fillHalf(int half, bool silence)
{
    km::CSlotLock lock(0);
    uint8_t* bytes = nullptr;
    const uint32_t offset = static_cast<uint32_t>(half) * kHalfBytes;
    // On failure m_nextHalf stays as it is, so the half remains due and a later update tries
    // again.
    if (!m_voice || !m_voice->lock(offset, kHalfBytes, &bytes))
        return;
    uint32_t delivered = 0;
    bool justRewound = false;
    while (!silence && m_decoder && delivered < kHalfBytes) {
        const uint32_t got = m_decoder->read(kHalfBytes - delivered, bytes + delivered);
        delivered += got;
        if (delivered >= kHalfBytes)
            break;
        if (m_flags & SNDF_ONCE) {
            m_decoder->close();
            // The byte offset in the ring where the samples end: 100 bytes delivered into the
            // second half give kHalfBytes + 100. The first end stays recorded if later fills come
            // through here.
            if (m_endMarker < 0)
                m_endMarker = static_cast<int32_t>(offset + delivered);
            break;
        }
        // A file without samples would rewind forever: nothing right after a rewind ends this fill.
        if (got == 0 && justRewound)
            break;
        justRewound = m_decoder->rewind();
        if (!justRewound)
            break;
    }
    // Overwrites whatever the decoder did not fill, so samples from the previous pass are not
    // heard again.
    std::memset(bytes + delivered, silenceByte(), kHalfBytes - delivered);
    m_voice->unlock();
    m_nextHalf = 1 - half;
}

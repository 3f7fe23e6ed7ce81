// The software mixer: linear resampling, volume and pan in hundredths of a decibel, saturating sums.
#include "platform/audio/Mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform::audio {
namespace {

// Turns the PCM blocks of the playing voices into 22050 Hz stereo. Voice calls enter through
// enterVoiceCall, which takes the mixer's one mutex and lets a clock sink mix up to now before any
// state changes. An output then calls mix, or mixLocked when it already holds the mutex; there the
// voices add scaled samples to a float buffer that is rounded and clamped at the end. The mixer
// keeps raw voice pointers while each voice shares ownership of the mixer, so a voice takes itself
// off the list when it dies.
constexpr size_t kChunkFrames = 512;

// The ends are answered without pow: kVolumeMin gives exact silence and 0 or more gives 1. In
// between, -600 gives 10^-0.3, about 0.5, and -2000 gives 0.1.
float Attenuation(int32_t mB)
{
    if (mB <= kVolumeMin)
        return 0.0f;
    if (mB >= 0)
        return 1.0f;
    return static_cast<float>(std::pow(10.0, mB / 2000.0));
}

// Written so that NaN fails the first comparison and becomes 0 instead of reaching lrint. A sum of
// 40000 clamps to 32767, and -40000 to -32768.
int16_t Saturate(float v)
{
    if (!(v < 32767.0f))
        return v != v ? 0 : 32767;
    if (v <= -32768.0f)
        return -32768;
    return static_cast<int16_t>(std::lrint(v));
}

} // namespace

bool PcmFormat::valid() const
{
    return (channels == 1 || channels == 2) && (bitsPerSample == 8 || bitsPerSample == 16) &&
           sampleRate >= 1 && sampleRate <= 192000;
}

float GainOfVolume(int32_t mB)
{
    return Attenuation(mB);
}

// ---- Voice ----

Voice::Voice(std::shared_ptr<Mixer> mixer, const PcmFormat& format, uint32_t bytes, VoiceControls controls)
    : m_mixer(std::move(mixer)), m_format(format), m_controls(controls)
{
    m_frames = bytes / format.blockAlign();
    // Silence is 128 in unsigned 8-bit data and 0 in signed 16-bit data, so a voice played before
    // it is filled makes no sound.
    m_data.assign(bytes, format.bitsPerSample == 8 ? 128 : 0);
    m_staging.assign(bytes, 0);
    // A 44100 Hz voice gets a step of 2.0 and an 11025 Hz voice 0.5. The shift is done in 64 bits
    // because the rate would not survive it in 32.
    m_step = (static_cast<uint64_t>(format.sampleRate) << 32) / kOutputRate;
}

Voice::~Voice()
{
    // Once this lock is held no mix is running, so the raw pointer leaves the list before the
    // voice's data goes. The lock ends with the body, before m_mixer is released and perhaps takes
    // the mutex with it.
    std::lock_guard<std::mutex> lock(m_mixer->m_mutex);
    auto& list = m_mixer->m_voices;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

// Pan only weakens the side it moves away from: volume -600 with pan 600 gives about 0.25 on the
// left and 0.5 on the right.
void Voice::updateGains()
{
    const float gain = Attenuation(m_volume);
    m_gainLeft = gain * (m_pan > 0 ? Attenuation(-m_pan) : 1.0f);
    m_gainRight = gain * (m_pan < 0 ? Attenuation(m_pan) : 1.0f);
}

// The caller writes to the staging copy without holding the mutex, while the mixer goes on reading
// m_data. The range test subtracts instead of adding, so a huge offset plus count cannot wrap
// around: of 100 bytes, offset 90 with count 11 is refused.
bool Voice::lock(uint32_t offset, uint32_t count, uint8_t** bytes)
{
    bool open = false;
    auto guard = m_mixer->enterVoiceCall(&open);
    if (!open || m_locked || !bytes || count == 0 || offset > m_data.size() || count > m_data.size() - offset)
        return false;
    // Bytes the caller leaves alone are copied back by unlock, so the staging area must hold their
    // current values first.
    std::memcpy(m_staging.data() + offset, m_data.data() + offset, count);
    m_locked = true;
    m_lockOffset = offset;
    m_lockCount = count;
    *bytes = m_staging.data() + offset;
    return true;
}

bool Voice::unlock()
{
    bool open = false;
    auto guard = m_mixer->enterVoiceCall(&open);
    if (!m_locked)
        return false;
    // The lock is given up even when the mixer has closed; only the copy is left out then.
    m_locked = false;
    if (!open)
        return false;
    std::memcpy(m_data.data() + m_lockOffset, m_staging.data() + m_lockOffset, m_lockCount);
    return true;
}

bool Voice::play(bool loop)
{
    bool open = false;
    auto guard = m_mixer->enterVoiceCall(&open);
    if (!open)
        return false;
    m_playing = m_frames > 0;
    m_looping = loop;
    return true;
}

bool Voice::stop()
{
    bool open = false;
    auto guard = m_mixer->enterVoiceCall(&open);
    if (!open)
        return false;
    m_playing = false;
    return true;
}

bool Voice::isPlaying()
{
    bool open = false;
    auto guard = m_mixer->enterVoiceCall(&open);
    return open && m_playing;
}

bool Voice::getPosition(uint32_t* bytes)
{
    bool open = false;
    auto guard = m_mixer->enterVoiceCall(&open);
    if (!open || !bytes)
        return false;
    *bytes = static_cast<uint32_t>(m_position >> 32) * m_format.blockAlign();
    return true;
}

// A byte inside a frame is rounded down: byte 7 of a 16-bit stereo voice selects frame 1, which
// starts at byte 4. The fraction of the cursor is cleared.
bool Voice::setPosition(uint32_t bytes)
{
    bool open = false;
    auto guard = m_mixer->enterVoiceCall(&open);
    if (!open || bytes >= m_data.size())
        return false;
    m_position = static_cast<uint64_t>(bytes / m_format.blockAlign()) << 32;
    return true;
}

bool Voice::setVolume(int32_t mB)
{
    bool open = false;
    auto guard = m_mixer->enterVoiceCall(&open);
    if (!open || !m_controls.volume || mB < kVolumeMin || mB > kVolumeMax)
        return false;
    // Positional sounds set the same level again and again: the gains only change with it.
    if (mB != m_volume) {
        m_volume = mB;
        updateGains();
    }
    return true;
}

bool Voice::setPan(int32_t pan)
{
    bool open = false;
    auto guard = m_mixer->enterVoiceCall(&open);
    if (!open || !m_controls.pan || pan < kPanLeft || pan > kPanRight)
        return false;
    if (pan != m_pan) {
        m_pan = pan;
        updateGains();
    }
    return true;
}

bool Voice::getVolume(int32_t* mB)
{
    bool open = false;
    auto guard = m_mixer->enterVoiceCall(&open);
    if (!open || !mB || !m_controls.volume)
        return false;
    *mB = m_volume;
    return true;
}

bool Voice::getPan(int32_t* pan)
{
    bool open = false;
    auto guard = m_mixer->enterVoiceCall(&open);
    if (!open || !pan || !m_controls.pan)
        return false;
    *pan = m_pan;
    return true;
}

// Both sample sizes come back on the 16-bit scale: 8-bit 0 becomes -32768 and 255 becomes 32512.
// The 16-bit value is put together from bytes, so neither alignment nor the host's byte order
// matters.
int32_t Voice::sampleAt(uint32_t frame, uint32_t channel) const
{
    const uint8_t* p = m_data.data() + static_cast<size_t>(frame) * m_format.blockAlign();
    if (m_format.bitsPerSample == 8)
        return (static_cast<int32_t>(p[channel]) - 128) * 256;
    p += channel * 2;
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

// Adds to acc and never clears it, so that voices sum up; mixLocked zeroes it beforehand.
void Voice::mixInto(float* acc, size_t frames)
{
    const uint32_t right = m_format.channels == 2 ? 1 : 0;
    for (size_t i = 0; i < frames && m_playing; ++i) {
        const uint32_t frame = static_cast<uint32_t>(m_position >> 32);
        // The low 32 bits are the fraction between two source frames; 0x80000000 is 0.5.
        const float frac = static_cast<float>(static_cast<uint32_t>(m_position)) * (1.0f / 4294967296.0f);
        uint32_t next = frame + 1;
        // The last frame of a loop blends into frame 0 to avoid a click at the seam; a voice that
        // ends blends with itself.
        if (next >= m_frames)
            next = m_looping ? 0 : frame;
        float left = static_cast<float>(sampleAt(frame, 0));
        float rightValue = right ? static_cast<float>(sampleAt(frame, 1)) : left;
        if (frac != 0.0f) {
            const float left1 = static_cast<float>(sampleAt(next, 0));
            const float right1 = right ? static_cast<float>(sampleAt(next, 1)) : left1;
            left += (left1 - left) * frac;
            rightValue += (right1 - rightValue) * frac;
        }
        acc[2 * i] += left * m_gainLeft;
        acc[2 * i + 1] += rightValue * m_gainRight;
        m_position += m_step;
        // One step can be longer than a very short loop, so the length may have to come off
        // several times. Clearing m_playing ends this loop and the outer one.
        while ((m_position >> 32) >= m_frames && m_playing) {
            if (m_looping) {
                m_position -= static_cast<uint64_t>(m_frames) << 32;
            } else {
                m_playing = false;
                m_position = 0;
            }
        }
    }
}

// Reaches in one calculation the cursor that stepping frame by frame would: a loop of 100 frames
// at 90 with step 1.0, moved by 250, lands on 340 % 100 = 40.
void Voice::advance(uint64_t frames)
{
    if (!m_playing)
        return;
    const uint64_t end = static_cast<uint64_t>(m_frames) << 32;
    // Wide enough: frames are bounded by a clock sink's catch-up, steps by 192000 / 22050.
    const unsigned __int128 moved = static_cast<unsigned __int128>(m_step) * frames + m_position;
    if (moved < end) {
        m_position = static_cast<uint64_t>(moved);
        return;
    }
    if (m_looping) {
        m_position = static_cast<uint64_t>(moved % end);
        return;
    }
    m_playing = false;
    m_position = 0;
}

// ---- Mixer ----

std::shared_ptr<Mixer> Mixer::Create()
{
    return std::shared_ptr<Mixer>(new Mixer());
}

Mixer::~Mixer() = default;

std::shared_ptr<Voice> Mixer::createVoice(const PcmFormat& format, uint32_t bytes, VoiceControls controls)
{
    if (!format.valid() || bytes < format.blockAlign())
        return nullptr;
    // The voice is built before the lock is taken, so on the closed path the lock is released
    // first. The voice's destructor takes the same mutex and would otherwise deadlock.
    std::shared_ptr<Voice> voice(new Voice(shared_from_this(), format, bytes, controls));
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_closed)
        return nullptr;
    m_voices.push_back(voice.get());
    return voice;
}

// The returned lock keeps the mutex for the rest of the caller's scope, even when open is false.
// Catching up first means that frames due before the call are mixed with the old state.
std::unique_lock<std::mutex> Mixer::enterVoiceCall(bool* open)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_voiceCalls.fetch_add(1, std::memory_order_relaxed);
    if (m_sink && !m_closed)
        m_sink->catchUp(*this);
    *open = !m_closed;
    return lock;
}

void Mixer::mix(int16_t* out, size_t frames)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    mixLocked(out, frames);
}

void Mixer::mixLocked(int16_t* out, size_t frames)
{
    // A fixed stack buffer avoids allocation; a request for 1024 frames is done as two rounds of
    // 512.
    float acc[kChunkFrames * kOutputChannels];
    while (frames > 0) {
        const size_t n = std::min(frames, kChunkFrames);
        std::fill(acc, acc + n * kOutputChannels, 0.0f);
        if (!m_closed) {
            for (Voice* voice : m_voices)
                if (voice->m_playing)
                    voice->mixInto(acc, n);
        }
        for (size_t i = 0; i < n * kOutputChannels; ++i)
            out[i] = Saturate(acc[i]);
        out += n * kOutputChannels;
        frames -= n;
    }
}

void Mixer::skipLocked(uint64_t frames)
{
    for (Voice* voice : m_voices)
        voice->advance(frames);
}

void Mixer::pump()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_sink && !m_closed)
        m_sink->catchUp(*this);
}

void Mixer::setClockSink(ClockSink* sink)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sink = sink;
}

void Mixer::close()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The sink is dropped together with the flag, and the voices stay listed until their own
    // destructors remove them.
    m_closed = true;
    m_sink = nullptr;
    for (Voice* voice : m_voices)
        voice->m_playing = false;
}

bool Mixer::isClosed()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_closed;
}

} // namespace platform::audio

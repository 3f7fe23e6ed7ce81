// The null output: mixes on the monotonic clock into a capture ring, for tests and silent runs.
#include "platform/audio/AudioOutput.h"
#include "platform/Clock.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace platform::audio {

// Plays the part of a sound device by turning elapsed time into frames. It registers as the
// mixer's clock sink, so each voice call or pump leads to catchUp, which mixes the frames due and
// hands them to store for the ring and the counters. The reading methods pump first and take the
// ring lock only afterwards, because catchUp runs under the mixer's mutex and then takes the ring
// lock itself.
NullOutput::NullOutput(std::shared_ptr<Mixer> mixer) : m_mixer(std::move(mixer))
{
    m_startUs = MonotonicUs();
    m_chunk.resize(1024 * kOutputChannels);
    m_ring.resize(kCaptureFrames * kOutputChannels);
    m_mixer->setClockSink(this);
}

NullOutput::~NullOutput()
{
    // A run without a device still tells what it would have let the player hear: the frames due
    // until now are mixed, then one line when any of them was not silent.
    const OutputStats played = stats();
    // Waits for the mixer's mutex, so no catchUp is running or can start once the members are
    // destroyed.
    m_mixer->setClockSink(nullptr);
    if (played.nonSilentFrames > 0) {
        char line[160];
        std::snprintf(line, sizeof line, "(i) sound: the null output mixed %llu frames, %llu not silent, peak %d\n",
                      static_cast<unsigned long long>(played.frames),
                      static_cast<unsigned long long>(played.nonSilentFrames), static_cast<int>(played.peak));
        AudioLog(line);
    }
}

void NullOutput::catchUp(Mixer& mixer)
{
    const uint64_t now = MonotonicUs();
    const uint64_t elapsed = now > m_startUs ? now - m_startUs : 0;
    // Counted from the start time, so rounding does not add up from call to call. 1,500,000 us
    // give 22050 + 11025 = 33075 frames.
    const uint64_t due = elapsed / 1000000 * kOutputRate + elapsed % 1000000 * kOutputRate / 1000000;
    if (due <= m_framesDone)
        return;
    uint64_t pending = due - m_framesDone;
    m_framesDone = due;
    // After 10 s without a call 220500 frames are due: 132300 are skipped and 88200 mixed. Skipped
    // frames do not enter the counters.
    if (pending > kMaxCatchUpFrames) {
        mixer.skipLocked(pending - kMaxCatchUpFrames);
        pending = kMaxCatchUpFrames;
    }
    const size_t chunkFrames = m_chunk.size() / kOutputChannels;
    while (pending > 0) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(pending, chunkFrames));
        mixer.mixLocked(m_chunk.data(), n);
        store(m_chunk.data(), n);
        pending -= n;
    }
}

void NullOutput::store(const int16_t* frames, size_t count)
{
    std::lock_guard<std::mutex> lock(m_ringLock);
    for (size_t i = 0; i < count; ++i) {
        const int16_t l = frames[2 * i];
        const int16_t r = frames[2 * i + 1];
        // Widened first because the absolute value of -32768 does not fit in 16 bits.
        const int32_t peak = std::max(std::abs(static_cast<int32_t>(l)), std::abs(static_cast<int32_t>(r)));
        m_stats.peak = std::max(m_stats.peak, peak);
        if (peak != 0)
            ++m_stats.nonSilentFrames;
        ++m_stats.frames;
        // In a full ring this is the slot of the oldest frame, which is overwritten before the
        // start moves on.
        const size_t at = (m_ringStart + m_ringCount) % kCaptureFrames;
        m_ring[2 * at] = l;
        m_ring[2 * at + 1] = r;
        if (m_ringCount < kCaptureFrames)
            ++m_ringCount;
        else
            m_ringStart = (m_ringStart + 1) % kCaptureFrames;
    }
}

OutputStats NullOutput::stats()
{
    m_mixer->pump();
    std::lock_guard<std::mutex> lock(m_ringLock);
    return m_stats;
}

size_t NullOutput::readCapture(int16_t* out, size_t maxFrames)
{
    m_mixer->pump();
    std::lock_guard<std::mutex> lock(m_ringLock);
    // An empty ring gives 0 at once; the call does not wait for more frames.
    const size_t n = std::min(maxFrames, m_ringCount);
    for (size_t i = 0; i < n; ++i) {
        const size_t at = (m_ringStart + i) % kCaptureFrames;
        out[2 * i] = m_ring[2 * at];
        out[2 * i + 1] = m_ring[2 * at + 1];
    }
    m_ringStart = (m_ringStart + n) % kCaptureFrames;
    m_ringCount -= n;
    return n;
}

void NullOutput::resetCapture()
{
    m_mixer->pump();
    std::lock_guard<std::mutex> lock(m_ringLock);
    m_ringStart = 0;
    m_ringCount = 0;
    m_stats = OutputStats{};
}

} // namespace platform::audio

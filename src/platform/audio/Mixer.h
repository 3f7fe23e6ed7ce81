// Our software mixer: voices that behave like the secondary buffers the game's sound code expects.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace platform::audio {

// What every output plays: 22050 Hz, 16-bit signed, stereo interleaved.
constexpr uint32_t kOutputRate = 22050;
constexpr uint32_t kOutputChannels = 2;

// Volume limits in hundredths of a decibel, pan limits in the same unit of attenuation.
constexpr int32_t kVolumeMin = -10000;
constexpr int32_t kVolumeMax = 0;
constexpr int32_t kPanLeft = -10000;
constexpr int32_t kPanRight = 10000;

struct PcmFormat
{
    uint16_t channels = 0;      // 1 or 2
    uint16_t bitsPerSample = 0; // 8 (unsigned) or 16 (signed little-endian)
    uint32_t sampleRate = 0;    // 1..192000

    uint32_t blockAlign() const { return static_cast<uint32_t>(channels) * bitsPerSample / 8; }
    uint32_t bytesPerSecond() const { return sampleRate * blockAlign(); }
    bool valid() const;
};

// The linear gain of a volume in hundredths of a decibel: 10^(mB / 2000); -10000 and below are silence.
float GainOfVolume(int32_t mB);

// Which controls a voice accepts; a voice without one refuses that call, as the buffers the
// game's code was written against do.
struct VoiceControls
{
    bool volume = true;
    bool pan = true;
};

class Mixer;

// One sound's PCM block and its play state. Every call fails once the mixer is closed; the
// voice then stays silent, but the object stays valid for its owners.
class Voice
{
public:
    ~Voice();
    Voice(const Voice&) = delete;
    Voice& operator=(const Voice&) = delete;

    const PcmFormat& format() const { return m_format; }
    uint32_t size() const { return static_cast<uint32_t>(m_data.size()); }

    // Opens bytes [offset, offset + count) for writing and hands out their current contents.
    // One lock at a time; false when out of range or the mixer is closed.
    bool lock(uint32_t offset, uint32_t count, uint8_t** bytes);
    // Copies the locked bytes in under the mixer's mutex, so the output never reads half-written data.
    bool unlock();

    // Starts at the current cursor; a voice that does not loop stops at its end (cursor back to 0).
    bool play(bool loop);
    // Stops; the cursor stays where it is.
    bool stop();
    bool isPlaying();
    // The play cursor in bytes.
    bool getPosition(uint32_t* bytes);
    // Moves the cursor (to the start of the frame holding that byte); false past the end.
    bool setPosition(uint32_t bytes);
    bool setVolume(int32_t mB);
    bool setPan(int32_t pan);
    bool getVolume(int32_t* mB);
    bool getPan(int32_t* pan);

private:
    friend class Mixer;
    Voice(std::shared_ptr<Mixer> mixer, const PcmFormat& format, uint32_t bytes, VoiceControls controls);
    void updateGains();
    // Mix helpers, called with the mixer's mutex held.
    int32_t sampleAt(uint32_t frame, uint32_t channel) const;
    void mixInto(float* acc, size_t frames);
    void advance(uint64_t frames);

    std::shared_ptr<Mixer> m_mixer;
    PcmFormat m_format;
    VoiceControls m_controls;
    uint32_t m_frames = 0;
    std::vector<uint8_t> m_data;
    std::vector<uint8_t> m_staging;
    bool m_locked = false;
    uint32_t m_lockOffset = 0;
    uint32_t m_lockCount = 0;

    // Guarded by the mixer's mutex.
    bool m_playing = false;
    bool m_looping = false;
    uint64_t m_position = 0; // source frames, 32.32 fixed point
    uint64_t m_step = 0;     // source frames per output frame, 32.32
    int32_t m_volume = 0;
    int32_t m_pan = 0;
    float m_gainLeft = 1.0f;
    float m_gainRight = 1.0f;
};

// Mixes every playing voice into the output format. Outputs pull with mix(); an output that
// follows a clock instead of a device registers as the clock sink and catches up whenever a
// voice's state is touched.
class Mixer : public std::enable_shared_from_this<Mixer>
{
public:
    class ClockSink
    {
    public:
        virtual ~ClockSink() = default;
        // Called with the mixer's mutex held: mix what the clock says is due through mixLocked().
        virtual void catchUp(Mixer& mixer) = 0;
    };

    static std::shared_ptr<Mixer> Create();
    ~Mixer();
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    // A voice of the format and size; null for a format the mixer cannot play or a size of 0.
    std::shared_ptr<Voice> createVoice(const PcmFormat& format, uint32_t bytes, VoiceControls controls = {});

    // Mixes frames of interleaved stereo into out. Never allocates; silence once closed.
    void mix(int16_t* out, size_t frames);
    // The same with the mutex already held (clock sinks).
    void mixLocked(int16_t* out, size_t frames);
    // Moves every playing voice on by frames without producing output (a clock sink that fell far behind).
    void skipLocked(uint64_t frames);
    // Lets the clock sink catch up now.
    void pump();

    void setClockSink(ClockSink* sink);
    // Every voice falls silent and every later voice call fails; outputs must be gone first.
    void close();
    bool isClosed();

    // Calls made on voices so far (tests check that a question was answered without the mixer).
    uint64_t voiceCalls() const { return m_voiceCalls.load(std::memory_order_relaxed); }

private:
    friend class Voice;
    Mixer() = default;
    // Takes the mutex, lets the clock sink catch up and counts the call; false when closed.
    std::unique_lock<std::mutex> enterVoiceCall(bool* open);

    std::mutex m_mutex;
    std::vector<Voice*> m_voices;
    ClockSink* m_sink = nullptr;
    bool m_closed = false;
    std::atomic<uint64_t> m_voiceCalls{0};
};

} // namespace platform::audio

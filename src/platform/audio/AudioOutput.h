// Where the mixer's output goes: SDL2 audio, a null output that mixes on the clock, or nothing.
#pragma once
#include "platform/audio/Mixer.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace platform::audio {

enum class OutputChoice {
    Auto, // SDL when it opens (and no KM_HEADLESS), else the null output
    Sdl,  // SDL or nothing
    Null, // the null output
    None, // no output: the device has no sound object
};

// The choice the next sound device uses (tests, the "nosound"-like modes); Auto by default.
void SetOutputChoice(OutputChoice choice);
OutputChoice GetOutputChoice();

// Information lines of the audio layer ("(i) ..."); stderr unless a sink is set. Empty restores it.
void SetAudioLogSink(std::function<void(const char*)> sink);
void AudioLog(const char* text);

// What an output has played so far.
struct OutputStats
{
    uint64_t frames = 0;
    uint64_t nonSilentFrames = 0;
    int32_t peak = 0; // largest absolute sample
};

class Output
{
public:
    virtual ~Output() = default;
    virtual const char* name() const = 0;
    virtual OutputStats stats() = 0;
};

// Mixes on platform::MonotonicUs: whenever the mixer is read or pumped, the frames the clock says
// have passed are mixed into a bounded capture ring. No thread, no sleep. When it closes after
// mixing anything but silence it says so in one "(i)" line with its counters (frames, non-silent,
// peak).
class NullOutput : public Output, private Mixer::ClockSink
{
public:
    static constexpr size_t kCaptureFrames = 4 * kOutputRate;
    // Beyond this much lag the older frames are skipped unheard instead of mixed.
    static constexpr uint64_t kMaxCatchUpFrames = kCaptureFrames;

    explicit NullOutput(std::shared_ptr<Mixer> mixer);
    ~NullOutput() override;

    const char* name() const override { return "null"; }
    OutputStats stats() override;
    // Takes up to maxFrames of the oldest captured stereo frames out of the ring (after catching up).
    size_t readCapture(int16_t* out, size_t maxFrames);
    // Drops whatever is captured and starts the counters afresh.
    void resetCapture();

private:
    void catchUp(Mixer& mixer) override;
    void store(const int16_t* frames, size_t count);

    std::shared_ptr<Mixer> m_mixer;
    uint64_t m_startUs = 0;
    uint64_t m_framesDone = 0;    // guarded by the mixer's mutex
    std::vector<int16_t> m_chunk; // mixing scratch, guarded by the mixer's mutex
    std::mutex m_ringLock;        // taken after the mixer's mutex, never before it
    std::vector<int16_t> m_ring;  // kCaptureFrames stereo frames
    size_t m_ringStart = 0;
    size_t m_ringCount = 0;
    OutputStats m_stats;
};

// Opens the output for the choice: null for None and for an output that cannot open (then
// nothing is left behind). Auto falls back to the null output with one "(i)" line.
std::unique_ptr<Output> OpenOutput(const std::shared_ptr<Mixer>& mixer, OutputChoice choice);

// SDL2 audio with a pull callback; null when SDL has no audio device.
std::unique_ptr<Output> OpenSdlOutput(const std::shared_ptr<Mixer>& mixer);

} // namespace platform::audio

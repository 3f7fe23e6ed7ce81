// SDL2 audio output: SDL's thread pulls mixed frames through a callback that never allocates.
#include "platform/audio/AudioOutput.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace platform::audio {
namespace {

// Chooses where mixed sound goes, drives the SDL device and passes on the audio layer's log lines.
// OpenOutput maps the choice to an output; for an SDL one, open starts the device, and SDL's
// thread then calls Pull, which has the mixer fill the buffer and counts what was heard. The
// choice and the counters are atomics because different threads may touch them, while the log sink
// has its own mutex.
std::mutex g_logLock;
std::function<void(const char*)> g_logSink;
std::atomic<OutputChoice> g_choice{OutputChoice::Auto};

class SdlOutput : public Output
{
public:
    explicit SdlOutput(std::shared_ptr<Mixer> mixer) : m_mixer(std::move(mixer)) {}
    ~SdlOutput() override
    {
        // m_device is set only after a successful open, so a failed one is not undone twice. The
        // device closes first, which ends the callbacks that use this object.
        if (m_device) {
            SDL_CloseAudioDevice(m_device);
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
    }

    bool open()
    {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            return false;
        SDL_AudioSpec want{};
        want.freq = static_cast<int>(kOutputRate);
        want.format = AUDIO_S16LSB;
        want.channels = static_cast<Uint8>(kOutputChannels);
        want.samples = 1024;
        want.callback = &SdlOutput::Pull;
        want.userdata = this;
        SDL_AudioSpec have{};
        // No changes allowed: SDL converts to whatever the device plays.
        m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (m_device == 0) {
            // SDL counts subsystem starts, so this one is paired here when the device fails.
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
        // SDL opens a device paused; without this call the callback would never run.
        SDL_PauseAudioDevice(m_device, 0);
        return true;
    }

    const char* name() const override { return "sdl"; }

    OutputStats stats() override
    {
        OutputStats s;
        // Read first, with acquire, to pair with the release in pull: the other two counters then
        // cover at least the frames reported here.
        s.frames = m_frames.load(std::memory_order_acquire);
        s.nonSilentFrames = m_nonSilent.load(std::memory_order_relaxed);
        s.peak = m_peak.load(std::memory_order_relaxed);
        return s;
    }

private:
    static void Pull(void* self, Uint8* stream, int len)
    {
        // len is in bytes and a stereo frame takes four, so 4096 bytes are 1024 frames.
        static_cast<SdlOutput*>(self)->pull(reinterpret_cast<int16_t*>(stream),
                                            static_cast<size_t>(len) / (2 * kOutputChannels));
    }

    void pull(int16_t* out, size_t frames)
    {
        m_mixer->mix(out, frames);
        uint64_t nonSilent = 0;
        // Only the callback writes the peak, so a plain load and store is enough.
        int32_t peak = m_peak.load(std::memory_order_relaxed);
        for (size_t i = 0; i < frames; ++i) {
            const int32_t l = std::abs(static_cast<int32_t>(out[2 * i]));
            const int32_t r = std::abs(static_cast<int32_t>(out[2 * i + 1]));
            if (l | r)
                ++nonSilent;
            peak = std::max(peak, std::max(l, r));
        }
        m_peak.store(peak, std::memory_order_relaxed);
        m_nonSilent.fetch_add(nonSilent, std::memory_order_relaxed);
        // Added last, so that a reader who sees these frames also sees their peak and non-silent
        // count.
        m_frames.fetch_add(frames, std::memory_order_release);
    }

    std::shared_ptr<Mixer> m_mixer;
    SDL_AudioDeviceID m_device = 0;
    std::atomic<uint64_t> m_frames{0};
    std::atomic<uint64_t> m_nonSilent{0};
    std::atomic<int32_t> m_peak{0};
};

// Unset, empty and exactly "0" mean no; other values, even "false", mean yes.
bool HeadlessRequested()
{
    const char* v = std::getenv("KM_HEADLESS");
    return v && *v && std::string(v) != "0";
}

} // namespace

void SetOutputChoice(OutputChoice choice)
{
    g_choice.store(choice);
}

OutputChoice GetOutputChoice()
{
    return g_choice.load();
}

void SetAudioLogSink(std::function<void(const char*)> sink)
{
    std::lock_guard<std::mutex> lock(g_logLock);
    g_logSink = std::move(sink);
}

// The sink runs with g_logLock held, so it must not call AudioLog or SetAudioLogSink itself.
void AudioLog(const char* text)
{
    std::lock_guard<std::mutex> lock(g_logLock);
    if (g_logSink)
        g_logSink(text);
    else
        std::fputs(text, stderr);
}

std::unique_ptr<Output> OpenSdlOutput(const std::shared_ptr<Mixer>& mixer)
{
    auto output = std::make_unique<SdlOutput>(mixer);
    if (!output->open())
        return nullptr;
    return output;
}

// Only Auto leaves the switch and can fall back; Sdl returns null on failure, and None does so
// without touching the mixer.
std::unique_ptr<Output> OpenOutput(const std::shared_ptr<Mixer>& mixer, OutputChoice choice)
{
    switch (choice) {
    case OutputChoice::None:
        return nullptr;
    case OutputChoice::Null:
        return std::make_unique<NullOutput>(mixer);
    case OutputChoice::Sdl:
        return OpenSdlOutput(mixer);
    case OutputChoice::Auto:
        break;
    }
    if (!HeadlessRequested()) {
        if (auto sdl = OpenSdlOutput(mixer))
            return sdl;
        AudioLog("(i) sound: no audio device could be opened, sound is mixed silently\n");
    } else {
        AudioLog("(i) sound: headless run, sound is mixed silently\n");
    }
    return std::make_unique<NullOutput>(mixer);
}

} // namespace platform::audio

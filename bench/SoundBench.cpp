// Sound costs: one second of output from 32 voices, and one half of a stream refilled from Ogg.
#include "media/SoundBuffer.h"
#include "media/SoundDevice.h"
#include "media/SoundWriters.h"
#include "platform/Clock.h"
#include "platform/audio/AudioOutput.h"
#include "platform/audio/Mixer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

using namespace platform::audio;

// Times the mixer by calling it directly, and stream refilling through CSoundBuffer on the null
// output. The first benchmark needs no device or file. The second writes its own Ogg file and
// swaps the global clock and output choice, both of which it puts back at the end.
static void BM_MixOneSecondOf32Voices(benchmark::State& state)
{
    auto mixer = Mixer::Create();
    const uint32_t rates[] = {11025, 22050, 44100, 48000};
    std::vector<std::shared_ptr<Voice>> voices;
    for (int i = 0; i < 32; ++i) {
        // Channels, sample size and rate cycle at different lengths, giving twelve formats: voice
        // 5 is stereo, 16 bits, 22050.
        PcmFormat f{static_cast<uint16_t>(1 + i % 2), static_cast<uint16_t>(i % 3 == 0 ? 8 : 16),
                    rates[i % 4]};
        auto v = mixer->createVoice(f, f.bytesPerSecond());
        uint8_t* p = nullptr;
        v->lock(0, v->size(), &p);
        for (uint32_t b = 0; b < v->size(); ++b)
            p[b] = static_cast<uint8_t>(b * 37 + i);
        v->unlock();
        // Volumes run from -600 to -2150 and pans from -5000 to 4300, so no two voices share their
        // settings.
        v->setVolume(-600 - 50 * i);
        v->setPan(-5000 + 300 * i);
        v->play(true);
        voices.push_back(v);
    }
    std::vector<int16_t> out(kOutputRate * kOutputChannels);
    for (auto _ : state) {
        mixer->mix(out.data(), kOutputRate);
        benchmark::DoNotOptimize(out.data());
    }
    mixer->close();
}
BENCHMARK(BM_MixOneSecondOf32Voices)->Unit(benchmark::kMillisecond);

static void BM_StreamHalfFillFromOgg(benchmark::State& state)
{
    char folder[] = "/tmp/kmbench.XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("no scratch folder");
        return;
    }
    const std::string path = std::string(folder) + "/music.ogg";
    const int rate = 44100;
    // Four seconds of stereo, 176400 frames. The left channel peaks at no more than 9000 + 3000 =
    // 12000, well inside 16 bits.
    std::vector<int16_t> samples(static_cast<size_t>(rate) * 2 * 4);
    for (size_t i = 0; i < samples.size() / 2; ++i) {
        const double t = static_cast<double>(i) / rate;
        samples[2 * i] = static_cast<int16_t>(9000 * std::sin(2 * 3.14159265 * 220 * t) +
                                              3000 * std::sin(2 * 3.14159265 * 1375 * t));
        samples[2 * i + 1] = static_cast<int16_t>(9000 * std::sin(2 * 3.14159265 * 330 * t));
    }
    WriteOggFile(path, 2, rate, samples.data(), samples.size() / 2, 0.5f);

    uint64_t now = 1;
    // The clock stands still at 1. The lambda refers to the local variable, so the override must
    // be cleared before this function returns.
    platform::SetClockOverride([&now] { return now; });
    SetOutputChoice(OutputChoice::Null);
    {
        // The scope destroys the buffer before the device is released below.
        CSoundBuffer buffer;
        if (!buffer.load(path.c_str(), SNDF_STREAM | SndGroupBits(2), 0)) {
            state.SkipWithError(buffer.getErrorText().c_str());
        } else {
            // Each play fills the first half from the decoder (the second with silence, which costs nothing).
            for (auto _ : state)
                buffer.play();
        }
    }
    ReleaseSoundDevice();
    SetOutputChoice(OutputChoice::Auto);
    platform::SetClockOverride({});
    std::remove(path.c_str());
    rmdir(folder);
}
BENCHMARK(BM_StreamHalfFillFromOgg)->Unit(benchmark::kMillisecond);

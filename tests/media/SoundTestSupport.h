// Shared set-up of the sound tests: a null output on a clock the test moves, and generated sound files.
#pragma once
#include "media/SoundBuffer.h"
#include "media/SoundDevice.h"
#include "media/SoundFlags.h"
#include "media/SoundWriters.h"
#include "platform/Clock.h"
#include "platform/FileReplace.h"
#include "platform/audio/AudioOutput.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace soundtest {

// A sine of the amplitude, interleaved over the channels (the right one a little quieter in stereo
// so channel mix-ups show).
inline std::vector<int16_t> Tone(int channels, int rate, double hz, double seconds, int amplitude)
{
    const size_t frames = static_cast<size_t>(rate * seconds);
    std::vector<int16_t> out(frames * static_cast<size_t>(channels));
    for (size_t i = 0; i < frames; ++i) {
        const double v = std::sin(2.0 * 3.14159265358979 * hz * static_cast<double>(i) / rate) * amplitude;
        for (int c = 0; c < channels; ++c)
            out[i * static_cast<size_t>(channels) + static_cast<size_t>(c)] =
                static_cast<int16_t>(std::lrint(c == 0 ? v : v * 0.5));
    }
    return out;
}

// Samples that tell their own index: 7 x (i mod 4000) - 14000.
inline std::vector<int16_t> Ramp(size_t n)
{
    std::vector<int16_t> out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<int16_t>(7 * static_cast<int>(i % 4000) - 14000);
    return out;
}

class SoundTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::SetClockOverride([this] { return m_now; });
        platform::audio::SetOutputChoice(platform::audio::OutputChoice::Null);
        ReleaseSoundDevice();
        ResetSoundVolumes();
        SetSoundDedicatedServer(false);
    }
    void TearDown() override
    {
        ReleaseSoundDevice();
        SetSoundDedicatedServer(false);
        platform::audio::SetOutputChoice(platform::audio::OutputChoice::Auto);
        platform::SetClockOverride({});
    }

    platform::audio::NullOutput& output() { return *GetSoundDevice()->nullOutput(); }

    // Moves the clock on by the output frames and returns the stereo frames mixed meanwhile.
    std::vector<int16_t> run(size_t frames)
    {
        output(); // the device and its clock start before the time moves
        m_frames += frames;
        m_now = (m_frames * 1000000 + platform::audio::kOutputRate - 1) / platform::audio::kOutputRate + 1;
        std::vector<int16_t> out(frames * 2);
        out.resize(output().readCapture(out.data(), frames) * 2);
        return out;
    }

    // The left channel of the frames.
    static std::vector<int16_t> Left(const std::vector<int16_t>& stereo)
    {
        std::vector<int16_t> out(stereo.size() / 2);
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = stereo[2 * i];
        return out;
    }

    std::string wave(const std::string& name, uint16_t channels, uint16_t bits, uint32_t rate,
                     const std::vector<uint8_t>& pcm)
    {
        const std::string path = m_dir / name;
        EXPECT_TRUE(WriteWaveFile(path, WaveFormat::Pcm(channels, bits, rate), pcm.data(), pcm.size()));
        return path;
    }
    std::string wave16(const std::string& name, uint16_t channels, uint32_t rate,
                       const std::vector<int16_t>& samples)
    {
        std::vector<uint8_t> pcm(samples.size() * 2);
        for (size_t i = 0; i < samples.size(); ++i) {
            pcm[2 * i] = static_cast<uint8_t>(samples[i]);
            pcm[2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(samples[i]) >> 8);
        }
        return wave(name, channels, 16, rate, pcm);
    }
    std::string ogg(const std::string& name, int channels, int rate, const std::vector<int16_t>& samples)
    {
        const std::string path = m_dir / name;
        std::string error;
        EXPECT_TRUE(WriteOggFile(path, channels, rate, samples.data(),
                                 samples.size() / static_cast<size_t>(channels), 0.6f, &error))
            << error;
        return path;
    }

    uint64_t m_now = 1;
    uint64_t m_frames = 0;
    testsupport::TempDir m_dir;
};

} // namespace soundtest

// Sound manager costs: one service step of the sound thread with four Ogg streams playing beside
// 200 loaded effects, and loading a sound table of 200 effects of three copies (start-up time).
#include "media/GameSoundManager.h"
#include "media/SoundDevice.h"
#include "media/SoundFlags.h"
#include "media/SoundWriters.h"
#include "platform/Clock.h"
#include "platform/audio/AudioOutput.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Drives CGameSoundManager through stream refills and table loading, with sounds generated on the
// spot. Scratch owns a temporary folder, and NullSoundSetup swaps the global clock and output for
// as long as it lives. Both benchmarks declare folder, setup and manager in that order, so the
// manager is destroyed first, then the device is released and the clock restored, and the files go
// last. Check ok() before using a path, since a failed mkdtemp leaves the folder name empty.
class Scratch
{
public:
    Scratch()
    {
        char name[] = "/tmp/kmbench-snd.XXXXXX";
        if (mkdtemp(name))
            m_path = name;
    }
    ~Scratch()
    {
        // The error code overload reports a failed removal here instead of throwing out of the
        // destructor.
        std::error_code ec;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ec);
    }
    bool ok() const { return !m_path.empty(); }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// A clock the benchmark moves, on the null output, for the time of one benchmark.
class NullSoundSetup
{
public:
    NullSoundSetup()
    {
        // The lambda holds this object's address, so the object must stay where it is; changing
        // now moves the time for all readers of the clock.
        platform::SetClockOverride([this] { return now; });
        platform::audio::SetOutputChoice(platform::audio::OutputChoice::Null);
        // Drops a device opened earlier, so that the next one is made under the Null choice.
        ReleaseSoundDevice();
    }
    ~NullSoundSetup()
    {
        ReleaseSoundDevice();
        platform::audio::SetOutputChoice(platform::audio::OutputChoice::Auto);
        platform::SetClockOverride({});
    }
    // In microseconds: a step of 150 ms adds 150000.
    uint64_t now = 1;
};

// Returns interleaved samples, each channel 110 Hz above the one before. Tone(2, 44100, 6.0, 180)
// gives 264600 frames, or 529200 samples, with 180 Hz left and 290 Hz right.
std::vector<int16_t> Tone(int channels, int rate, double seconds, double hz)
{
    const size_t frames = static_cast<size_t>(rate * seconds);
    std::vector<int16_t> out(frames * static_cast<size_t>(channels));
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            out[i * static_cast<size_t>(channels) + static_cast<size_t>(c)] = static_cast<int16_t>(
                9000 * std::sin(2 * 3.14159265 * (hz + 110 * c) * static_cast<double>(i) / rate));
    return out;
}

bool WriteEffect(const std::string& path, double hz)
{
    const std::vector<int16_t> samples = Tone(1, 22050, 0.4, hz);
    // The size goes in as bytes, two per sample: 0.4 s at 22050 is 8820 samples, 17640 bytes.
    // WriteOggFile takes frames instead.
    return WriteWaveFile(path, WaveFormat::Pcm(1, 16, 22050), samples.data(), samples.size() * 2);
}

} // namespace

static void BM_ServiceStreamsFourOggBeside200Effects(benchmark::State& state)
{
    Scratch dir;
    if (!dir.ok()) {
        state.SkipWithError("no scratch folder");
        return;
    }
    NullSoundSetup setup;
    {
        CGameSoundManager m;
        for (int s = 0; s < 4; ++s) {
            const std::vector<int16_t> music = Tone(2, 44100, 6.0, 180 + 60 * s);
            const std::string path = dir / ("music" + std::to_string(s) + ".ogg");
            if (!WriteOggFile(path, 2, 44100, music.data(), music.size() / 2, 0.4f) ||
                !m.load(1 + s, path.c_str(), SndGroupBits(2), 1, 50, 0)) {
                state.SkipWithError("the music does not load");
                return;
            }
            m.startStream(1 + s, 1.0f);
        }
        const std::string effect = dir / "fx.wav";
        WriteEffect(effect, 660);
        // Rows 100 to 299 stay clear of the music in rows 1 to 4. They share one file and are
        // never started, so they are only loaded beside the streams.
        for (int row = 100; row < 300; ++row)
            m.load(row, effect.c_str(), SndGroupBits(1), 3, 50, 0);
        // Each step is one period of the sound thread: 150 ms of playing, then the refills due.
        for (auto _ : state) {
            setup.now += 150000;
            m.serviceStreams(150);
        }
        m.releaseGroup(0);
    }
}
BENCHMARK(BM_ServiceStreamsFourOggBeside200Effects)->Unit(benchmark::kMillisecond);

static void BM_LoadSoundTableOf200EffectsWithThreeCopies(benchmark::State& state)
{
    Scratch dir;
    if (!dir.ok()) {
        state.SkipWithError("no scratch folder");
        return;
    }
    NullSoundSetup setup;
    std::vector<std::string> files;
    for (int row = 0; row < 200; ++row) {
        files.push_back(dir / ("fx" + std::to_string(row) + ".wav"));
        // Each row has a file of its own with its own pitch, 200 to 1195 Hz, written before the
        // timing starts.
        WriteEffect(files.back(), 200 + 5 * row);
    }
    CGameSoundManager m;
    for (auto _ : state) {
        // As the sound table loads at start-up: the group goes, every row comes back with its copies.
        m.releaseGroup(SndGroupBits(1));
        for (int row = 0; row < 200; ++row) {
            // Every fourth row also gets the loop flag, 50 of the 200.
            m.load(row, files[static_cast<size_t>(row)].c_str(), SndGroupBits(1) | (row % 4 == 0 ? SNDF_LOOP : 0),
                   3, 50, 0);
            m.setBaseVolume(row, 0.8f);
        }
    }
    m.releaseGroup(0);
}
BENCHMARK(BM_LoadSoundTableOf200EffectsWithThreeCopies)->Unit(benchmark::kMillisecond);

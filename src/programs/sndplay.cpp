// sndplay: plays a sound file through the game's sound buffer and reports its format and level.
#include "media/SoundBuffer.h"
#include "media/SoundDevice.h"
#include "media/SoundFlags.h"
#include "platform/Clock.h"
#include "platform/audio/AudioOutput.h"
#include "programs/ToolMain.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Plays one sound file for a set time and prints its format, either aloud or mixed on the null
// output with the level measured. The arguments choose the buffer flags and the output, then the
// file is loaded, started and driven in steps of 150 ms, in which time passes, captured samples
// are read and the buffer is updated. The output choice and the clock override are set before the
// load, and the sound device is released on each way out after it. Bad arguments end with status
// 2, a failed load or start with 1.
int Usage()
{
    std::fputs("usage: sndplay [--stream] [--loop] [--null] [--seconds n] <file>\n"
               "  --stream   stream the file through the double buffer instead of decoding it whole\n"
               "  --loop     play looping (a stream without it plays once)\n"
               "  --null     mix on the null output and report peak and RMS instead of playing aloud\n"
               "  --seconds  how long to play (default: the sound's length)\n",
               stderr);
    return 2;
}

// Full scale is 32768, so 32768 gives 0 dB and 16384 about -6.02 dB. Silence gets minus infinity
// without taking the logarithm of 0.
double Dbfs(double value)
{
    return value > 0.0 ? 20.0 * std::log10(value / 32768.0) : -INFINITY;
}

} // namespace

static int ProgramMain(int argc, char** argv)
{
    bool stream = false, loop = false, null = false;
    double seconds = -1.0;
    const char* file = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--stream")
            stream = true;
        else if (arg == "--loop")
            loop = true;
        else if (arg == "--null")
            null = true;
        else if (arg == "--seconds" && i + 1 < argc) {
            char* end = nullptr;
            const char* value = argv[++i];
            seconds = std::strtod(value, &end);
            // Rejects text without a number, characters left over after it ("5x") and values out
            // of range. The negated comparison also catches NaN, which compares false with
            // everything.
            if (end == value || *end || !(seconds > 0.0) || seconds > 3600.0) {
                std::fprintf(stderr, "sndplay: --seconds wants a number of seconds above 0 and up to 3600, not '%s'\n",
                             value);
                return 2;
            }
        } else if (!arg.empty() && arg[0] != '-' && !file)
            file = argv[i];
        else
            return Usage();
    }
    if (!file)
        return Usage();

    // On the null output the clock is ours: the whole time is mixed at once, nobody waits.
    uint64_t virtualUs = 1;
    if (null) {
        // The lambda holds a reference, so each addition to virtualUs in the loop below moves the
        // clock that it reports.
        platform::SetClockOverride([&virtualUs] { return virtualUs; });
        platform::audio::SetOutputChoice(platform::audio::OutputChoice::Null);
    }

    uint32_t flags = SndGroupBits(2);
    if (stream)
        flags |= SNDF_STREAM | (loop ? 0u : SNDF_ONCE);
    else if (loop)
        flags |= SNDF_LOOP;
    CSoundBuffer buffer;
    if (!buffer.load(file, flags, 0)) {
        std::fprintf(stderr, "sndplay: cannot load '%s': %s\n", file, buffer.getErrorText().c_str());
        ReleaseSoundDevice();
        return 1;
    }
    const WaveFormat& f = buffer.getFormat();
    std::printf("format: %u Hz, %u ch, %u bit; data: %llu bytes\n", f.samplesPerSec, f.channels,
                f.bitsPerSample, static_cast<unsigned long long>(buffer.getDataSize()));
    // A value still at -1 means that no --seconds was given. The length is then data bytes over
    // bytes per second: 352800 bytes at 176400 per second play for 2 s. A rate of 0 gives 0
    // instead of a division by zero.
    if (seconds <= 0.0)
        seconds = f.avgBytesPerSec ? static_cast<double>(buffer.getDataSize()) / f.avgBytesPerSec : 0.0;
    // Raises very short sounds to one full step, so the loop below runs at least once.
    seconds = std::max(seconds, 0.15);

    platform::audio::NullOutput* capture = GetSoundDevice()->nullOutput();
    if (!null && capture)
        std::puts("(no audio device: mixing silently)");
    if (!buffer.play()) {
        std::fputs("sndplay: the sound has no samples to play\n", stderr);
        ReleaseSoundDevice();
        return 1;
    }

    double peak = 0.0, squares = 0.0;
    uint64_t samples = 0;
    // Two values for each frame: readCapture is given its limit in frames and returns frames,
    // hence the halving and doubling below.
    std::vector<int16_t> block(2 * platform::audio::NullOutput::kCaptureFrames);
    const int stepMs = 150;
    // Time moves in whole steps, so the length is rounded up: 0.4 s takes three steps, 0.45 s in
    // all.
    for (double elapsed = 0.0; elapsed < seconds; elapsed += stepMs / 1000.0) {
        if (null)
            virtualUs += stepMs * 1000;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
        if (capture) {
            const size_t n = capture->readCapture(block.data(), block.size() / 2);
            for (size_t i = 0; i < 2 * n; ++i) {
                const double v = block[i];
                peak = std::max(peak, std::fabs(v));
                squares += v * v;
            }
            samples += 2 * n;
        }
        // Updated only after the step's time has passed; a sound that is no longer playing then
        // ends the loop early.
        buffer.update(stepMs);
        if (!buffer.isPlaying())
            break;
    }
    buffer.stop();
    // RMS is the root of the mean square over both channels together. With no samples it is taken
    // as 0, which avoids 0/0 and prints as minus infinity.
    if (null)
        std::printf("peak: %.2f dBFS, rms: %.2f dBFS\n", Dbfs(peak),
                    Dbfs(samples ? std::sqrt(squares / static_cast<double>(samples)) : 0.0));
    ReleaseSoundDevice();
    return 0;
}

int main(int argc, char** argv)
{
    return RunToolMain("sndplay", [&] { return ProgramMain(argc, argv); });
}

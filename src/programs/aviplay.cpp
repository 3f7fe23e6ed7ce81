// aviplay: reports a video's format or writes one of its frames as a TGA image.
#include "gfx/PureGfx.h"
#include "gfx/TGAUtility.h"
#include "kmgen_lib/_file.h"
#include "media/AviPlayer.h"
#include "platform/audio/AudioOutput.h"
#include "programs/ToolMain.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Does one of two jobs on a video: prints its format on one line, or saves the frame at a given
// time as a TGA. ProgramMain checks the whole command line before it opens anything, then the open
// player serves either job. Exit code 2 means a bad command line, 1 a video, frame or output file
// that failed, 0 success; main turns an escaping exception into 1.
int Usage()
{
    std::fputs("usage: aviplay --info <file.avi>\n"
               "       aviplay --frame <ms> --out <image.tga> <file.avi>\n",
               stderr);
    return 2;
}

} // namespace

static int ProgramMain(int argc, char** argv)
{
    bool info = false;
    // Stays -1 without --frame; accepted times start at 0, so frameMs >= 0 also means that a frame
    // was asked for.
    long frameMs = -1;
    const char* out = nullptr;
    const char* file = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--info")
            info = true;
        else if (arg == "--frame" && i + 1 < argc) {
            char* end = nullptr;
            frameMs = std::strtol(argv[++i], &end, 10);
            // Trailing text such as "40x" is refused, and the upper bound keeps the later cast to
            // int32_t lossless.
            if (!end || *end || frameMs < 0 || frameMs > 0x7FFFFFFF)
                return Usage();
        } else if (arg == "--out" && i + 1 < argc)
            out = argv[++i];
        else if (!arg.empty() && arg[0] != '-' && !file)
            file = argv[i];
        else
            return Usage();
    }
    // Exactly one job must be chosen: the comparison holds for both (true == true) and for neither
    // (false == false).
    if (!file || info == (frameMs >= 0) || (frameMs >= 0 && !out))
        return Usage();

    // The tool only reads the file: its audio is never heard, but its format is reported.
    platform::audio::SetOutputChoice(platform::audio::OutputChoice::None);
    CAviPlayer player;
    if (!player.open(file, false)) {
        std::fprintf(stderr, "aviplay: '%s' cannot be played: %s\n", file, player.getErrorText().c_str());
        return 1;
    }
    if (info) {
        std::printf("%d frames, %d ms, %d ms, %d x %d", player.getFrameCount(), player.getFrameTime(),
                    player.getDuration(), player.getWidth(), player.getHeight());
        const WaveFormat& a = player.getAudioFormat();
        if (a.channels)
            std::printf(", audio %u Hz %u ch %u bit\n", a.samplesPerSec, a.channels, a.bitsPerSample);
        else
            std::printf(", no audio\n");
        return 0;
    }
    bool changed = false;
    const uint32_t* pixels = player.getFrame(static_cast<int32_t>(frameMs), &changed);
    if (!pixels) {
        std::fprintf(stderr, "aviplay: no frame at %ld ms (the video lasts %d ms)\n", frameMs,
                     player.getDuration());
        return 1;
    }
    // Four bytes per pixel: 320 x 240 needs 307200.
    const size_t bytes = static_cast<size_t>(player.getWidth()) * static_cast<size_t>(player.getHeight()) * 4;
    uint8_t* data = pureGfx_allocData(bytes);
    std::memcpy(data, pixels, bytes);
    PureGfx* image = pureGfx_create(4, static_cast<int16_t>(player.getWidth()),
                                    static_cast<int16_t>(player.getHeight()), data);
    km::_file target;
    // The close counts too, so a file that fails only on closing is reported as not written.
    const bool written = target.open(out, "wb") && pureGfx_writeTGA(image, target) && target.close();
    delete image;
    if (!written) {
        std::fprintf(stderr, "aviplay: cannot write '%s'\n", out);
        return 1;
    }
    std::printf("frame %d written to %s\n", player.getCurrentFrame(), out);
    return 0;
}

int main(int argc, char** argv)
{
    return RunToolMain("aviplay", [&] { return ProgramMain(argc, argv); });
}

// The sound and video developer tools run as programs on files the tests generate.
#include "media/AviWriter.h"
#include "media/RiffReader.h"
#include "media/SoundWriters.h"
#include "platform/ChildProcess.h"
#include "support/CheckoutPaths.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

using testsupport::ReadFile;

// Each sample is pushed twice, so left and right carry the same 440 Hz sine and the vector holds
// two entries per frame. One second gives 22050 frames, 44100 entries and 88200 bytes; callers
// must convert to whichever of these a writer counts in.
std::vector<int16_t> StereoTone(double seconds, int amplitude)
{
    const int rate = 22050;
    std::vector<int16_t> out;
    for (int i = 0; i < static_cast<int>(rate * seconds); ++i) {
        const auto v =
            static_cast<int16_t>(std::lrint(std::sin(2 * 3.14159265358979 * 440 * i / rate) * amplitude));
        out.push_back(v);
        out.push_back(v);
    }
    return out;
}

} // namespace

TEST(SndplayTool, NullOutputReportsFormatAndPeakAndRefusesStereoWav)
{
    testsupport::TempDir dir;
    const auto tone = StereoTone(1.0, 16384); // -6.02 dBFS
    std::string error;
    // The Ogg writer counts frames, so the 44100 interleaved samples are halved to 22050. The WAV
    // writer further down counts bytes and gets the samples times two.
    ASSERT_TRUE(WriteOggFile(dir / "tone.ogg", 2, 22050, tone.data(), tone.size() / 2, 0.6f, &error))
        << error;
    const std::string log = dir / "out.txt";
    for (const char* mode : {"", "--stream"}) {
        std::vector<std::string> argv = {SNDPLAY_PROGRAM, "--null", "--seconds", "1"};
        // The empty mode stands for a run without the switch; pushing it would hand the program an
        // empty argument.
        if (*mode)
            argv.push_back(mode);
        argv.push_back(dir / "tone.ogg");
        ASSERT_EQ(platform::RunToCompletion(argv, "/dev/null", log), 0) << ReadFile(log);
        const std::string out = ReadFile(log);
        // 22050 frames of 2 channels at 2 bytes each make the 88200 bytes, in either mode.
        EXPECT_NE(out.find("format: 22050 Hz, 2 ch, 16 bit; data: 88200 bytes"), std::string::npos) << out;
        double peak = 0, rms = 0;
        const size_t at = out.find("peak: ");
        // Must stop the test when the text is absent, since the next line uses the position as an
        // offset into the output.
        ASSERT_NE(at, std::string::npos) << out;
        ASSERT_EQ(std::sscanf(out.c_str() + at, "peak: %lf dBFS, rms: %lf dBFS", &peak, &rms), 2) << out;
        // Half of full scale is 20 * log10(0.5), about -6.02 dBFS. The half decibel of tolerance
        // leaves room for the lossy Vorbis coding.
        EXPECT_NEAR(peak, 20 * std::log10(16384.0 / 32768.0), 0.5) << out;
        // The RMS of a sine is its peak divided by the square root of 2, which is 3.01 dB lower:
        // about -9.03 dBFS here.
        EXPECT_NEAR(rms, peak - 3.01, 0.5) << out;
    }

    ASSERT_TRUE(
        WriteWaveFile(dir / "stereo.wav", WaveFormat::Pcm(2, 16, 22050), tone.data(), tone.size() * 2));
    EXPECT_EQ(platform::RunToCompletion({SNDPLAY_PROGRAM, "--null", dir / "stereo.wav"}, "/dev/null", log),
              1);
    EXPECT_NE(ReadFile(log).find("WAV files must be mono"), std::string::npos) << ReadFile(log);
    // A bad command line exits with 2, while a file that is refused, like the stereo WAV above,
    // exits with 1.
    EXPECT_EQ(platform::RunToCompletion({SNDPLAY_PROGRAM, "--bogus"}, "/dev/null", log), 2);
    // One value for each way to fail: no number at all, a number not above 0, and a number with
    // trailing characters.
    for (const char* seconds : {"abc", "0", "2x"}) {
        EXPECT_EQ(platform::RunToCompletion({SNDPLAY_PROGRAM, "--null", "--seconds", seconds, dir / "tone.ogg"},
                                            "/dev/null", log),
                  2);
        EXPECT_EQ(ReadFile(log),
                  "sndplay: --seconds wants a number of seconds above 0 and up to 3600, not '" + std::string(seconds) +
                      "'\n");
    }
}

TEST(AviplayTool, InfoFrameAndSkippedFormats)
{
    testsupport::TempDir dir;
    AviWriteSettings s;
    s.width = 320;
    s.height = 240;
    s.withAudio = true;
    s.audioFormat = WaveFormat::Pcm(1, 16, 22050);
    // One picture, then empty chunks that repeat it: 250 frames without 57 MB of pixels.
    std::vector<uint32_t> pixels(320 * 240, 0xFF102030u);
    pixels[0] = 0xFFA0B0C0u;
    std::vector<std::vector<uint8_t>> frames(250);
    frames[0] = EncodeAviFrame(s, pixels.data());
    // Ten seconds of silence, 22050 mono samples of 2 bytes per second, as long as the 250
    // pictures of 40 ms.
    const std::vector<uint8_t> audio(22050 * 2 * 10, 0);
    ASSERT_TRUE(WriteAviFile(dir / "f.avi", s, frames, audio));
    const std::string log = dir / "out.txt";

    ASSERT_EQ(platform::RunToCompletion({AVIPLAY_PROGRAM, "--info", dir / "f.avi"}, "/dev/null", log), 0)
        << ReadFile(log);
    EXPECT_EQ(ReadFile(log), "250 frames, 40 ms, 10000 ms, 320 x 240, audio 22050 Hz 1 ch 16 bit\n");

    // The frame is chosen by time in milliseconds: 4000 falls on picture 100, whose chunk is
    // empty, so the tool has to show the picture it repeats.
    ASSERT_EQ(
        platform::RunToCompletion({AVIPLAY_PROGRAM, "--frame", "4000", "--out", dir / "f.tga", dir / "f.avi"},
                                  "/dev/null", log),
        0)
        << ReadFile(log);
    const std::string tga = ReadFile(dir / "f.tga");
    ASSERT_GT(tga.size(), 18u);
    // A TGA header is 18 bytes, with width and height as little-endian words at 12 and 14: 320 is
    // stored as 64, 1. The casts matter because a plain char may be signed, and the 240 of the
    // height would then turn negative.
    EXPECT_EQ(static_cast<uint8_t>(tga[12]) | static_cast<uint8_t>(tga[13]) << 8, 320);
    EXPECT_EQ(static_cast<uint8_t>(tga[14]) | static_cast<uint8_t>(tga[15]) << 8, 240);
    // The film covers 0 to 9999 ms and its last picture starts at 9960, so 10000 is the first time
    // past the end.
    EXPECT_EQ(
        platform::RunToCompletion(
            {AVIPLAY_PROGRAM, "--frame", "10000", "--out", dir / "g.tga", dir / "f.avi"}, "/dev/null", log),
        1);

    // The chunk needs no real picture data, as the format alone gets the video skipped; with no
    // video left, --info exits with 1.
    s.handler = RiffFourCC("MJPG");
    ASSERT_TRUE(WriteAviFile(dir / "m.avi", s, {std::vector<uint8_t>(100, 1)}, {}));
    EXPECT_EQ(platform::RunToCompletion({AVIPLAY_PROGRAM, "--info", dir / "m.avi"}, "/dev/null", log), 1);
    EXPECT_NE(ReadFile(log).find("[W] video '" + (dir / "m.avi") +
                                 "': format 'MJPG' is not supported, video skipped\n"),
              std::string::npos)
        << ReadFile(log);
}

// The intro videos read back through the game's AVI reader: uncompressed 24-bit frames and PCM
// sound that lasts as long as the frames.
#include "tools/DemoVideo.h"

#include "media/AviReader.h"
#include "media/WaveFormat.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

// Writes both intro videos into a temporary directory, opens each with CAviReader and compares the
// stream formats, the frame count, one frame's size and the length of the sound with the demo's
// constants. The fade test needs no file: it calls the frame drawing functions directly and adds
// up their colours.
TEST(DemoVideos, BothIntroVideosReadBackWithFramesAndSound)
{
    testsupport::TempDir dir;
    std::string error;
    ASSERT_TRUE(demo::WriteDemoVideos(dir.path(), &error)) << error;
    const struct
    {
        const char* file;
        size_t frames;
    } cases[] = {{"video/zov.avi", 18}, {"video/kmintro.avi", 24}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        CAviReader reader;
        ASSERT_TRUE(reader.open(dir / c.file)) << reader.getErrorText();
        const int video = reader.findStream(kAviVideoStream);
        const int audio = reader.findStream(kAviAudioStream);
        ASSERT_GE(video, 0);
        ASSERT_GE(audio, 0);
        const AviStream& v = reader.stream(static_cast<size_t>(video));
        AviBitmapFormat bitmap;
        ASSERT_TRUE(bitmap.decode(v.format.data(), static_cast<uint32_t>(v.format.size())));
        EXPECT_EQ(bitmap.width, demo::kVideoWidth);
        // A bitmap's height is negative when its rows run from top to bottom; either order is
        // accepted.
        EXPECT_EQ(std::abs(bitmap.height), demo::kVideoHeight);
        EXPECT_EQ(bitmap.compression, 0u);
        EXPECT_EQ(v.header.rate / v.header.scale, static_cast<uint32_t>(demo::kVideoRate));
        ASSERT_EQ(v.chunks.size(), c.frames);
        std::vector<uint8_t> frame;
        // The middle is read, frame 9 of 18 or 12 of 24, because the ends of a fade are black and
        // would fail the colour check.
        ASSERT_TRUE(reader.readChunk(static_cast<size_t>(video), c.frames / 2, frame));
        // Bitmap rows are padded to four bytes, so this size holds only for a width whose three
        // bytes per pixel need no padding.
        EXPECT_EQ(frame.size(), static_cast<size_t>(demo::kVideoWidth * 3 * demo::kVideoHeight));
        // The middle frame shows something: not all one colour.
        EXPECT_NE(std::count(frame.begin(), frame.end(), frame[0]), static_cast<long>(frame.size()));

        const AviStream& a = reader.stream(static_cast<size_t>(audio));
        WaveFormat sound;
        ASSERT_TRUE(sound.decode(a.format.data(), static_cast<uint32_t>(a.format.size())));
        std::string reason;
        EXPECT_TRUE(sound.checkPcm(&reason)) << reason;
        EXPECT_EQ(sound.samplesPerSec, static_cast<uint32_t>(demo::kVideoSoundRate));
        // Multiplying first keeps part seconds: 18 frames at 12 a second and 8000 samples give
        // 12000, while 18 / 12 first would leave 8000.
        EXPECT_EQ(a.totalBytes, c.frames * demo::kVideoSoundRate / demo::kVideoRate * sound.blockAlign);
    }
}

TEST(DemoVideos, FramesFadeInFromBlackAndOutToIt)
{
    for (auto draw : {demo::StudioFrame, demo::TitleFrame}) {
        const demo::Canvas first = draw(0, 24);
        const demo::Canvas middle = draw(12, 24);
        const demo::Canvas last = draw(23, 24);
        // Alpha is left out, so opaque black counts as 0. No term is negative, hence a sum of 0
        // means every pixel is black.
        auto brightness = [](const demo::Canvas& c) {
            long sum = 0;
            for (uint32_t p : c.pixels())
                sum += ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF);
            return sum;
        };
        EXPECT_EQ(brightness(first), 0);
        EXPECT_EQ(brightness(last), 0);
        EXPECT_GT(brightness(middle), 0);
    }
}

} // namespace

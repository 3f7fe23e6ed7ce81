// The video player on generated AVI files: timing, pixels, damaged frames, refusals and audio halves.
#include "SoundTestSupport.h"
#include "media/AviPlayer.h"
#include "media/AviWriter.h"
#include "media/MediaLog.h"

using namespace soundtest;

namespace {

// The tests drive CAviPlayer with AVI files made on the spot, so each expected pixel and sample
// can be worked out from the code. A test sets up AviWriteSettings, encodes its frames, has the
// fixture write them to disk, opens the player and asks for frames by time in milliseconds. The
// fixture also collects the media log, which shows why a video was refused or lost its sound. The
// sound tests instead run the captured output and refill the player's buffer between steps.
std::vector<uint32_t> Pattern(int w, int h, uint32_t seed)
{
    std::vector<uint32_t> px(static_cast<size_t>(w) * static_cast<size_t>(h));
    // Multiplying the seed scatters the start value, so pictures with different seeds differ from
    // the first pixel on. Alpha is fixed at FF because the player is expected to return opaque
    // pixels.
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = 0xFF000000u | ((seed * 2654435761u + static_cast<uint32_t>(i) * 40503u) & 0xFFFFFFu);
    return px;
}

class AviTest : public SoundTest
{
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        // The hook holds a pointer to this test object, so TearDown has to remove it before the
        // object is gone.
        SetMediaLogHook([this](const char* line) { m_log.emplace_back(line); });
    }
    void TearDown() override
    {
        SetMediaLogHook({});
        SoundTest::TearDown();
    }

    // Each call writes the same path, so a second video in a test replaces the first.
    std::string write(const AviWriteSettings& s, const std::vector<std::vector<uint8_t>>& frames,
                      const std::vector<uint8_t>& audio = {})
    {
        const std::string path = m_dir / "v.avi";
        // An ASSERT cannot be used in a function that returns a value, so a failed write is
        // recorded here and the test goes on.
        EXPECT_TRUE(WriteAviFile(path, s, frames, audio));
        return path;
    }
    // n frames of a solid colour each (frame i has colour i + 1).
    std::vector<std::vector<uint8_t>> solidFrames(const AviWriteSettings& s, int n)
    {
        std::vector<std::vector<uint8_t>> frames;
        for (int i = 0; i < n; ++i) {
            // Colours start at 1, so frame 0 is 0xFF000001 and even the first frame differs from
            // plain black.
            std::vector<uint32_t> px(static_cast<size_t>(s.width * s.height),
                                     0xFF000000u | static_cast<uint32_t>(i + 1));
            frames.push_back(EncodeAviFrame(s, px.data()));
        }
        return frames;
    }

    std::vector<std::string> m_log;
};

AviWriteSettings Small(int w = 2, int h = 2)
{
    AviWriteSettings s;
    s.width = w;
    s.height = h;
    return s;
}

} // namespace

// At 40 ms a frame, 250 frames last 10000 ms. The frame number is the time divided by 40 and
// rounded down: 39 gives 0, 40 gives 1 and 9999 gives 249. The end itself and negative times have
// no frame.
TEST_F(AviTest, FramesFollowTheTimeAndDecodeOnce)
{
    const AviWriteSettings s = Small();
    const std::string path = write(s, solidFrames(s, 250));
    CAviPlayer player;
    ASSERT_TRUE(player.open(path.c_str(), false)) << player.getErrorText();
    EXPECT_EQ(player.getFrameCount(), 250);
    EXPECT_EQ(player.getFrameTime(), 40);
    EXPECT_EQ(player.getDuration(), 10000);
    const struct
    {
        int32_t time;
        int32_t frame; // -1: none
    } table[] = {{0, 0}, {39, 0}, {40, 1}, {9999, 249}, {10000, -1}, {-1, -1}};
    for (const auto& row : table) {
        bool changed = false;
        const uint32_t* px = player.getFrame(row.time, &changed);
        if (row.frame < 0) {
            EXPECT_EQ(px, nullptr) << row.time;
            continue;
        }
        ASSERT_NE(px, nullptr) << row.time;
        EXPECT_EQ(px[0], 0xFF000000u | static_cast<uint32_t>(row.frame + 1)) << row.time;
    }
    const int32_t decodes = player.getDecodeCount();
    bool changed = true;
    // The last two rows of the table returned no picture, yet frame 249 is still the decoded one,
    // so asking for it again costs nothing and reports no change.
    player.getFrame(9999, &changed);
    EXPECT_FALSE(changed);
    EXPECT_EQ(player.getDecodeCount(), decodes) << "the same frame twice decodes once";
    // Time 80 is frame 2, far back from 249. The count grows by one, so going back does not decode
    // the frames in between.
    player.getFrame(80, &changed);
    EXPECT_TRUE(changed);
    EXPECT_EQ(player.getDecodeCount(), decodes + 1);
}

// Rows in the file are padded to a multiple of 4 bytes. At 24 bits, width 5 takes 15 bytes and 1
// of padding, and width 7 takes 21 and 3. The cases combine such widths with 32-bit rows, both row
// orders, a file without an index, and an index with absolute offsets.
TEST_F(AviTest, PixelsMatchForEveryRowLayout)
{
    struct Case
    {
        int width;
        uint16_t bits;
        bool topDown;
        bool index, absolute;
    };
    const Case cases[] = {
        {1, 24, false, true, false}, {3, 24, false, true, false},  {5, 24, false, true, false},
        {7, 24, false, true, false}, {5, 24, true, true, false},   {3, 32, false, true, false},
        {6, 32, true, true, false},  {5, 24, false, false, false}, {7, 24, false, true, true}};
    for (const Case& c : cases) {
        AviWriteSettings s = Small(c.width, 3);
        s.bitCount = c.bits;
        s.topDown = c.topDown;
        s.writeIndex = c.index;
        s.absoluteIndex = c.absolute;
        // The two frames differ, and the second one is read, so a wrong offset from the index or
        // the scan cannot pass by returning the first.
        const auto a = Pattern(c.width, 3, 1), b = Pattern(c.width, 3, 2);
        const std::string path = write(s, {EncodeAviFrame(s, a.data()), EncodeAviFrame(s, b.data())});
        CAviPlayer player;
        ASSERT_TRUE(player.open(path.c_str(), false)) << c.width << " " << player.getErrorText();
        bool changed = false;
        const uint32_t* px = player.getFrame(40, &changed);
        ASSERT_NE(px, nullptr);
        // The expected rows run from top to bottom in each case, so the player has to turn
        // bottom-up pictures over.
        EXPECT_EQ(std::vector<uint32_t>(px, px + b.size()), b)
            << c.width << " bits " << c.bits << " top " << c.topDown;
    }
}

TEST_F(AviTest, EmptyAndShortChunks)
{
    const AviWriteSettings s = Small(3, 2);
    auto frames = solidFrames(s, 4);
    frames[1].clear();                      // repeats frame 0
    frames[3].resize(frames[3].size() - 1); // damaged: frame 2 stays
    const std::string path = write(s, frames);
    CAviPlayer player;
    ASSERT_TRUE(player.open(path.c_str(), false));
    bool changed = false;
    // Time 40 falls on the empty frame 1, so the colour of frame 0 is still shown.
    EXPECT_EQ(player.getFrame(40, &changed)[0], 0xFF000001u);
    EXPECT_EQ(player.getFrame(80, &changed)[0], 0xFF000003u);
    // The log is cleared so that the single line counted below has to come from frame 3.
    m_log.clear();
    // Frame 2 was decoded just before and stays in place when frame 3, one byte short, is
    // rejected.
    EXPECT_EQ(player.getFrame(120, &changed)[0], 0xFF000003u);
    ASSERT_EQ(m_log.size(), 1u);
    EXPECT_NE(m_log[0].find("frame 3 is damaged"), std::string::npos) << m_log[0];

    // A damaged or empty first frame is no video at all.
    for (bool empty : {false, true}) {
        auto bad = solidFrames(s, 2);
        if (empty)
            bad[0].clear();
        else
            bad[0].resize(5);
        const std::string p = write(s, bad);
        CAviPlayer refused;
        EXPECT_FALSE(refused.open(p.c_str(), false)) << empty;
        EXPECT_FALSE(refused.isOpen());
    }
}

TEST_F(AviTest, UnplayableVideosAreRefusedWithAReason)
{
    struct Case
    {
        const char* what;
        AviWriteSettings settings;
        const char* logged; // the skip line's format name, or null when nothing is logged
    };
    // Each case starts from the small default video and changes one setting, so the refusal can be
    // traced to that setting.
    auto with = [](auto change) {
        AviWriteSettings s = Small();
        change(s);
        return s;
    };
    // An unsupported format is refused with one log line that names it. Bad timing or size is
    // refused through the error text alone. At half a millisecond a frame, the frame time in whole
    // milliseconds would be 0.
    const Case cases[] = {
        {"MJPG handler", with([](AviWriteSettings& s) { s.handler = RiffFourCC("MJPG"); }), "MJPG"},
        {"DIVX frames", with([](AviWriteSettings& s) { s.compression = RiffFourCC("DIVX"); }), "DIVX"},
        {"palettised", with([](AviWriteSettings& s) { s.bitCount = 8; }), "8-bit RGB"},
        {"zero rate", with([](AviWriteSettings& s) { s.rate = 0; }), nullptr},
        {"zero scale", with([](AviWriteSettings& s) { s.scale = 0; }), nullptr},
        {"half a millisecond", with([](AviWriteSettings& s) { s.rate = 2000; }), nullptr},
        {"too wide", with([](AviWriteSettings& s) { s.width = 4097; }), nullptr},
    };
    for (const Case& c : cases) {
        m_log.clear();
        std::vector<std::vector<uint8_t>> frames(3, std::vector<uint8_t>(64, 0x40));
        const std::string path = write(c.settings, frames);
        CAviPlayer player;
        EXPECT_FALSE(player.open(path.c_str(), false)) << c.what;
        EXPECT_FALSE(player.getErrorText().empty()) << c.what;
        if (c.logged) {
            ASSERT_EQ(m_log.size(), 1u) << c.what;
            EXPECT_EQ(m_log[0], "[W] video '" + path + "': format '" + c.logged +
                                    "' is not supported, video skipped\n");
        } else {
            EXPECT_TRUE(m_log.empty()) << c.what;
        }
    }
    CAviPlayer player;
    EXPECT_FALSE(player.open((m_dir / "missing.avi").c_str(), false));
    EXPECT_FALSE(player.open(nullptr, false));
}

TEST_F(AviTest, AudioHalvesReachTheOutputInOrder)
{
    // Over 80000 output samples the loop wraps at 30000 and again at 60000.
    const auto ramp = Ramp(30000); // not a whole number of halves: the loop wraps inside one
    std::vector<uint8_t> pcm(ramp.size() * 2);
    for (size_t i = 0; i < ramp.size(); ++i) {
        // The samples are stored low byte first. The cast to unsigned before the shift keeps the
        // sign of a negative sample out of the high byte.
        pcm[2 * i] = static_cast<uint8_t>(ramp[i]);
        pcm[2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(ramp[i]) >> 8);
    }
    for (bool loop : {false, true}) {
        AviWriteSettings s = Small();
        s.withAudio = true;
        s.audioFormat = WaveFormat::Pcm(1, 16, 22050);
        const std::string path = write(s, solidFrames(s, 75), pcm);
        CAviPlayer player;
        ASSERT_TRUE(player.open(path.c_str(), loop));
        ASSERT_TRUE(player.hasSound());
        output().resetCapture();
        ASSERT_TRUE(player.restart());
        std::vector<int16_t> heard;
        // 40 steps of 2000 samples give 80000. The player does not refill by itself here, so
        // fillAudio has to follow each step, well before a half of the buffer is used up, or old
        // data would be heard again.
        for (int step = 0; step < 40; ++step) {
            const auto out = Left(run(2000));
            heard.insert(heard.end(), out.begin(), out.end());
            player.fillAudio(false);
        }
        ASSERT_EQ(heard.size(), 80000u);
        for (size_t i = 0; i < heard.size(); ++i) {
            // Past the end, sample 30000 is ramp[0] again when looping and 0 when not. Comparing
            // each sample finds a half that is repeated, skipped or out of order.
            const int16_t expected = i < ramp.size() || loop ? ramp[i % ramp.size()] : 0;
            ASSERT_EQ(heard[i], expected) << "loop " << loop << " sample " << i;
        }
    }
}

TEST_F(AviTest, VideosWithoutUsableSoundPlaySilently)
{
    AviWriteSettings s = Small();
    CAviPlayer player;
    // A video without an audio stream opens normally. restart returns false because there is no
    // sound to start.
    ASSERT_TRUE(player.open(write(s, solidFrames(s, 3)).c_str(), false));
    EXPECT_FALSE(player.hasSound());
    EXPECT_FALSE(player.restart());

    s.withAudio = true;
    s.audioFormat = WaveFormat::Pcm(1, 16, 22050);
    // 16-bit mono at 22050 Hz takes 44100 bytes a second, so this value contradicts the rest of
    // the format. The sound is dropped with a log line, and the video still opens.
    s.audioFormat.avgBytesPerSec = 12345;
    m_log.clear();
    // The same player is opened again without a close, so open has to replace the state of the
    // previous video.
    ASSERT_TRUE(player.open(write(s, solidFrames(s, 3), std::vector<uint8_t>(600, 1)).c_str(), false));
    EXPECT_FALSE(player.hasSound());
    ASSERT_EQ(m_log.size(), 1u);
    EXPECT_NE(m_log[0].find("plays silently"), std::string::npos);

    // One sample a second: half a second of buffer would hold no sample at all.
    s.audioFormat = WaveFormat::Pcm(1, 8, 1);
    m_log.clear();
    ASSERT_TRUE(player.open(write(s, solidFrames(s, 3), std::vector<uint8_t>(4, 1)).c_str(), false));
    EXPECT_FALSE(player.hasSound());
    ASSERT_EQ(m_log.size(), 1u);
    EXPECT_NE(m_log[0].find("rate too low"), std::string::npos);

    // The format is valid again, so the missing device is the one reason left for silence. The
    // choice is set before the device is released, so that a device asked for afterwards follows
    // it.
    s.audioFormat = WaveFormat::Pcm(1, 16, 22050);
    platform::audio::SetOutputChoice(platform::audio::OutputChoice::None);
    ReleaseSoundDevice();
    ASSERT_TRUE(player.open(write(s, solidFrames(s, 3), std::vector<uint8_t>(600, 1)).c_str(), false));
    EXPECT_FALSE(player.hasSound()) << "no sound device";
    player.close();
    // After close the player reports no length, so nothing of the last video remains visible here.
    EXPECT_EQ(player.getDuration(), 0);
}

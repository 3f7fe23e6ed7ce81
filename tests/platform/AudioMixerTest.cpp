// The mixer's voices and the null and SDL outputs, driven by an injected clock.
#include "platform/Clock.h"
#include "platform/audio/AudioOutput.h"
#include "platform/audio/Mixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

using namespace platform::audio;

namespace {

// A mixer with a null output on a clock that moves only when the test says so.
class MixerTest : public ::testing::Test
{
protected:
    // The clock is replaced before the mixer and the output exist, so neither of them sees real
    // time.
    void SetUp() override
    {
        platform::SetClockOverride([this] { return m_now; });
        m_mixer = Mixer::Create();
        m_output = std::make_unique<NullOutput>(m_mixer);
    }
    // The output goes first, while the clock function it may still ask is in place; that function
    // reads a member of this fixture.
    void TearDown() override
    {
        m_output.reset();
        platform::SetClockOverride({});
    }

    // Advances the clock by a number of output frames and returns what was mixed in that time.
    std::vector<int16_t> run(size_t frames)
    {
        m_frames += frames;
        m_now = (m_frames * 1000000 + kOutputRate - 1) / kOutputRate + 1;
        // The capture buffer is bounded, so a long run returns at most kCaptureFrames frames.
        // Samples are interleaved left and right, hence the factor 2.
        const size_t keep = std::min<size_t>(frames, NullOutput::kCaptureFrames);
        std::vector<int16_t> out(keep * 2);
        out.resize(m_output->readCapture(out.data(), keep) * 2);
        return out;
    }

    // Creates a voice just large enough for the samples, two bytes each, and fills it through one
    // lock and unlock. It is not started.
    std::shared_ptr<Voice> voice16(uint16_t channels, uint32_t rate, const std::vector<int16_t>& samples,
                                   VoiceControls controls = {})
    {
        PcmFormat f{channels, 16, rate};
        auto v = m_mixer->createVoice(f, static_cast<uint32_t>(samples.size() * 2), controls);
        uint8_t* p = nullptr;
        EXPECT_TRUE(v->lock(0, v->size(), &p));
        std::memcpy(p, samples.data(), v->size());
        EXPECT_TRUE(v->unlock());
        return v;
    }

    uint64_t m_now = 1;
    uint64_t m_frames = 0;
    std::shared_ptr<Mixer> m_mixer;
    std::unique_ptr<NullOutput> m_output;
};

} // namespace

TEST_F(MixerTest, VolumeAndPanAttenuateInHundredthsOfADecibel)
{
    struct Case
    {
        int32_t volume, pan;
        int left, right; // expected output for a constant 16000 mono source
    };
    // The gain is 10^(value/2000): -602 gives about one half, -2000 one tenth. A positive pan
    // lowers only the left side, a negative one only the right. In the last case volume halves
    // both sides to 8000 and pan halves the right again to 4000.
    const Case cases[] = {
        {0, 0, 16000, 16000}, {-602, 0, 8000, 8000}, {-2000, 0, 1600, 1600}, {-10000, 0, 0, 0},
        {0, 10000, 0, 16000}, {0, -10000, 16000, 0}, {0, 602, 8000, 16000},  {-602, -602, 8000, 4000},
    };
    auto v = voice16(1, kOutputRate, std::vector<int16_t>(1000, 16000));
    ASSERT_TRUE(v->play(true));
    for (const Case& c : cases) {
        ASSERT_TRUE(v->setVolume(c.volume));
        ASSERT_TRUE(v->setPan(c.pan));
        const auto out = run(100);
        ASSERT_EQ(out.size(), 200u);
        // Indexes 100 and 101 are the left and right samples of frame 50, in the middle of the
        // block. The tolerance is needed because -602 is not exactly one half.
        EXPECT_NEAR(out[100], c.left, 2) << c.volume << " " << c.pan;
        EXPECT_NEAR(out[101], c.right, 2) << c.volume << " " << c.pan;
    }
    EXPECT_FALSE(v->setVolume(1)) << "no amplification";
    EXPECT_FALSE(v->setPan(10001));
}

TEST_F(MixerTest, FormatsResampleAndMixSaturating)
{
    // 8-bit: 128 is silence, 255 the top.
    PcmFormat f8{1, 8, kOutputRate};
    auto quiet = m_mixer->createVoice(f8, 100);
    ASSERT_TRUE(quiet->play(true));
    EXPECT_EQ(m_output->stats().peak, 0);
    run(50);
    EXPECT_EQ(m_output->stats().nonSilentFrames, 0u) << "a fresh 8-bit voice holds silence (128)";
    uint8_t* p = nullptr;
    ASSERT_TRUE(quiet->lock(0, 100, &p));
    std::memset(p, 255, 100);
    ASSERT_TRUE(quiet->unlock());
    auto out = run(10);
    // The top value 255 lies 127 above silence and is scaled by 256, giving 32512.
    EXPECT_EQ(out[0], 127 * 256);
    // A looping voice would otherwise be added to the results of the steps below.
    quiet->stop();

    // A ramp at half the output rate is interpolated linearly; at twice the rate every other frame plays.
    auto slow = voice16(1, kOutputRate / 2, {0, 1000, 2000, 3000, 4000, 5000});
    ASSERT_TRUE(slow->play(false));
    out = run(6);
    // Each output frame moves half a source frame on, so every second value lies midway between
    // two samples.
    const int16_t expectedSlow[] = {0, 500, 1000, 1500, 2000, 2500};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(out[2 * i], expectedSlow[i]) << i;
    slow->stop();
    // Six stereo frames at twice the rate last three output frames: source frames 0, 2 and 4 are
    // heard. The extra run afterwards carries the voice past its end.
    auto fast = voice16(2, kOutputRate * 2, {1, -1, 2, -2, 3, -3, 4, -4, 5, -5, 6, -6});
    ASSERT_TRUE(fast->play(false));
    out = run(3);
    EXPECT_EQ((std::vector<int16_t>(out.begin(), out.end())), (std::vector<int16_t>{1, -1, 3, -3, 5, -5}));
    run(3);
    EXPECT_FALSE(fast->isPlaying()) << "a one-shot voice stops at its end";

    // Two loud voices saturate instead of wrapping.
    auto a = voice16(1, kOutputRate, std::vector<int16_t>(100, 30000));
    auto b = voice16(1, kOutputRate, std::vector<int16_t>(100, 30000));
    a->play(true);
    b->play(true);
    out = run(4);
    // The sum is 60000, which would turn negative if it wrapped in 16 bits.
    EXPECT_EQ(out[0], 32767);
}

TEST_F(MixerTest, CursorLoopsAndLockedBytesStayUnheardUntilUnlock)
{
    auto v = voice16(1, kOutputRate, std::vector<int16_t>(100, 1000));
    // Positions are in bytes: 40 is frame 20 of this mono 16-bit voice. After 30 more frames the
    // cursor is at frame 50, byte 100.
    ASSERT_TRUE(v->setPosition(40));
    ASSERT_TRUE(v->play(true));
    run(30);
    uint32_t cursor = 0;
    ASSERT_TRUE(v->getPosition(&cursor));
    EXPECT_EQ(cursor, 100u);
    run(80);
    ASSERT_TRUE(v->getPosition(&cursor));
    EXPECT_EQ(cursor, 60u) << "(20 + 30 + 80) frames mod 100, in bytes";
    // The voice is 200 bytes long, so 200 is already one past the last valid position.
    EXPECT_FALSE(v->setPosition(200));

    uint8_t* bytes = nullptr;
    ASSERT_TRUE(v->lock(0, 200, &bytes));
    std::memset(bytes, 0, 200);
    EXPECT_FALSE(v->lock(0, 2, &bytes)) << "one lock at a time";
    auto out = run(10);
    EXPECT_EQ(out[0], 1000) << "the staged bytes are not played before the unlock";
    ASSERT_TRUE(v->unlock());
    out = run(10);
    EXPECT_EQ(out[0], 0);
    EXPECT_FALSE(v->lock(150, 100, &bytes)) << "a lock past the end";
}

TEST_F(MixerTest, ControlsAClosedMixerAndALongClockJump)
{
    // A voice created without these controls must refuse the calls, even with values that are in
    // range.
    VoiceControls none;
    none.volume = false;
    none.pan = false;
    auto fixed = voice16(1, kOutputRate, std::vector<int16_t>(100, 500), none);
    EXPECT_FALSE(fixed->setVolume(-100));
    EXPECT_FALSE(fixed->setPan(100));

    auto v = voice16(1, kOutputRate, std::vector<int16_t>(kOutputRate, 700));
    ASSERT_TRUE(v->play(true));
    // An hour without anyone reading: the ring keeps its bound and the cursor its place in the loop.
    run(3600 * static_cast<size_t>(kOutputRate) + 123);
    uint32_t cursor = 0;
    ASSERT_TRUE(v->getPosition(&cursor));
    EXPECT_EQ(cursor, 123u * 2);

    m_output.reset();
    m_mixer->close();
    EXPECT_FALSE(v->isPlaying());
    EXPECT_FALSE(v->play(true));
    uint8_t* p = nullptr;
    EXPECT_FALSE(v->lock(0, 2, &p));
    // Filled with ones so that the zeros expected later prove that a closed mixer writes silence
    // and does not just leave the buffer alone.
    std::vector<int16_t> out(64, 1);
    m_mixer->mix(out.data(), 32);
    EXPECT_EQ(out, std::vector<int16_t>(64, 0));
    EXPECT_EQ(m_mixer->createVoice(PcmFormat{1, 16, 100}, 10), nullptr);
    // The size of 12 bytes is two whole frames of three channels, so the refusal is due to the
    // channel count and not the size.
    EXPECT_EQ(Mixer::Create()->createVoice(PcmFormat{3, 16, 100}, 12), nullptr);
}

TEST(AudioOutput, SdlDummyDriverPullsMixedFrames)
{
    // The last argument 0 keeps a driver already chosen in the environment.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    auto mixer = Mixer::Create();
    auto output = OpenOutput(mixer, OutputChoice::Sdl);
    if (!output)
        GTEST_SKIP() << "SDL could not open its dummy audio driver here";
    auto v = mixer->createVoice(PcmFormat{1, 16, kOutputRate}, 200);
    uint8_t* p = nullptr;
    ASSERT_TRUE(v->lock(0, 200, &p));
    // Stores 0x1234 low byte first in all 100 frames, so the peak is known whatever moment SDL
    // pulls at.
    for (int i = 0; i < 200; i += 2) {
        p[i] = 0x34;
        p[i + 1] = 0x12;
    }
    ASSERT_TRUE(v->unlock());
    ASSERT_TRUE(v->play(true));
    // SDL's own thread pulls in real time: wait for its first non-silent frame, not for a duration.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (output->stats().nonSilentFrames == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_GT(output->stats().nonSilentFrames, 0u);
    EXPECT_EQ(output->stats().peak, 0x1234);
    output.reset();
    mixer->close();
}

TEST(AudioOutput, ChoicesAndTheHeadlessFallback)
{
    std::vector<std::string> lines;
    // The sink refers to a local vector and must be removed before the test returns.
    SetAudioLogSink([&](const char* t) { lines.emplace_back(t); });
    auto mixer = Mixer::Create();
    EXPECT_EQ(OpenOutput(mixer, OutputChoice::None), nullptr);
    EXPECT_STREQ(OpenOutput(mixer, OutputChoice::Null)->name(), "null");
    EXPECT_TRUE(lines.empty());
    const char* old = std::getenv("KM_HEADLESS");
    // The value is copied because setenv may invalidate the pointer that getenv returned.
    const std::string saved = old ? old : "";
    setenv("KM_HEADLESS", "1", 1);
    EXPECT_STREQ(OpenOutput(mixer, OutputChoice::Auto)->name(), "null");
    ASSERT_EQ(lines.size(), 1u);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(lines[0].rfind("(i) ", 0), 0u);
    if (old)
        setenv("KM_HEADLESS", saved.c_str(), 1);
    else
        unsetenv("KM_HEADLESS");
    SetAudioLogSink({});
}

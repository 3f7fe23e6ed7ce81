// Sound buffers on the null output: decoder choice, format checks, volume, streams and their refills.
#include "SoundTestSupport.h"
#include "kmgen_lib/ByteCodec.h"
#include "media/RiffWriter.h"

#include <cmath>
#include <limits>

using namespace soundtest;

namespace {

std::vector<uint8_t> Bytes16(const std::vector<int16_t>& samples)
{
    // Sample i takes the bytes 2 * i and 2 * i + 1, written through the byte codec rather than
    // copied from memory.
    std::vector<uint8_t> out(samples.size() * 2);
    for (size_t i = 0; i < samples.size(); ++i)
        km::bytes::putI16(out.data() + 2 * i, samples[i]);
    return out;
}

// A WAV file whose format record is given field by field, so that bad formats can be written.
std::vector<uint8_t> WaveWithFormat(const WaveFormat& format, uint32_t fmtSize,
                                    const std::vector<uint8_t>& data, uint32_t declaredDataSize)
{
    // The file is first written with its true sizes; afterwards the size field of the data chunk
    // is overwritten, so the declared size may disagree with the bytes present.
    CRiffWriter riff;
    riff.beginList(RiffFourCC("RIFF"), RiffFourCC("WAVE"));
    uint8_t fmt[WaveFormat::kStoredSize] = {};
    format.encode(fmt);
    // A fmtSize below the stored size cuts the record short. It must not exceed
    // WaveFormat::kStoredSize, the length of the buffer.
    riff.chunk(RiffFourCC("fmt "), fmt, fmtSize);
    riff.chunk(RiffFourCC("data"), data.data(), data.size());
    riff.endList();
    std::vector<uint8_t> bytes = riff.bytes();
    // 12 bytes of RIFF header, 8 of format chunk header, the record with its pad byte if odd, then
    // 4 for the "data" id. A 16-byte record puts the field at 40, an 18-byte one at 42.
    const size_t dataSizeField = 12 + 8 + fmtSize + (fmtSize & 1) + 4;
    km::bytes::putU32(bytes.data() + dataSizeField, declaredDataSize);
    return bytes;
}

} // namespace

TEST_F(SoundTest, DecoderIsChosenByNameAndFormatsAreChecked)
{
    const auto mono = Tone(1, 22050, 440, 0.2, 12000);
    const auto stereo = Tone(2, 22050, 440, 0.2, 12000);
    struct Case
    {
        std::string name;
        enum { Ogg, Wav } content;
        // 0 means that no file is written, so the path leads nowhere.
        int channels;
        uint32_t flags;
        bool loads;
    };
    const Case cases[] = {
        {"upper.OGG", Case::Ogg, 1, 0, true},   // the name is compared in lower case
        {"x.ogg.wav", Case::Ogg, 1, 0, true},   // ".ogg" anywhere picks the Ogg decoder
        {"x.wav", Case::Wav, 1, 0, true},       //
        {"stereo.wav", Case::Wav, 2, 0, false}, // WAV files must be mono
        {"stereo.ogg", Case::Ogg, 2, 0, true},  // static
        {"stream.ogg", Case::Ogg, 2, SNDF_STREAM, true},
        {"ogg-named.wav", Case::Ogg, 1, 0, false}, // Ogg content through the WAV decoder
        {"missing.ogg", Case::Ogg, 0, 0, false},
    };
    for (const Case& c : cases) {
        std::string path = m_dir / c.name;
        if (c.channels > 0)
            path = c.content == Case::Ogg ? ogg(c.name, c.channels, 22050, c.channels == 1 ? mono : stereo)
                                          : wave16(c.name, static_cast<uint16_t>(c.channels), 22050,
                                                   c.channels == 1 ? mono : stereo);
        CSoundBuffer buffer;
        EXPECT_EQ(buffer.load(path.c_str(), c.flags | SndGroupBits(2), 0), c.loads) << c.name;
        // The error text is empty exactly when the load succeeded.
        EXPECT_EQ(buffer.getErrorText().empty(), c.loads) << c.name << ": " << buffer.getErrorText();
        if (c.loads) {
            EXPECT_EQ(buffer.getFormat().channels, c.channels) << c.name;
            // Ogg sounds also arrive as 16-bit PCM, so both decoders give the same sample format.
            EXPECT_EQ(buffer.getFormat().bitsPerSample, 16);
            EXPECT_TRUE(buffer.hasVoice());
        }
    }
}

TEST_F(SoundTest, WaveFormatsFromTheFileAreChecked)
{
    // 100 samples of 2 bytes make the 200 bytes that the cases declare.
    const std::vector<uint8_t> data = Bytes16(std::vector<int16_t>(100, 1000));
    struct Case
    {
        const char* what;
        WaveFormat format;
        uint32_t fmtSize;
        uint32_t declaredData;
        bool loads;
        // Compared for the cases that load; for the others just the error text matters.
        uint64_t dataSize;
    };
    auto pcm = [](uint16_t ch, uint16_t bits, uint32_t rate) { return WaveFormat::Pcm(ch, bits, rate); };
    WaveFormat adpcm = pcm(1, 16, 22050);
    adpcm.formatTag = 2;
    // 16-bit mono needs a block align of 2, so 4 contradicts the other fields although each value
    // looks plausible alone.
    WaveFormat badAlign = pcm(1, 16, 22050);
    badAlign.blockAlign = 4;
    const Case cases[] = {
        {"plain", pcm(1, 16, 22050), 16, 200, true, 200},
        {"18-byte format", pcm(1, 16, 22050), 18, 200, true, 200},
        {"data size beyond the file is cut", pcm(1, 16, 22050), 16, 0xFFFFFFF0u, true, 200},
        {"8-bit", pcm(1, 8, 11025), 16, 200, true, 200},
        {"short format chunk", pcm(1, 16, 22050), 14, 200, false, 0},
        {"not PCM", adpcm, 16, 200, false, 0},
        {"three channels", pcm(3, 16, 22050), 16, 200, false, 0},
        {"24 bits", pcm(1, 24, 22050), 16, 200, false, 0},
        {"block align", badAlign, 16, 200, false, 0},
        {"rate 0", pcm(1, 16, 0), 16, 200, false, 0},
        {"rate 192001", pcm(1, 16, 192001), 16, 200, false, 0},
    };
    for (const Case& c : cases) {
        const auto bytes = WaveWithFormat(c.format, c.fmtSize, data, c.declaredData);
        const std::string path = m_dir / "f.wav";
        ASSERT_TRUE(platform::ReplaceFileAtomically(path, std::string(bytes.begin(), bytes.end())));
        CSoundBuffer buffer;
        EXPECT_EQ(buffer.load(path.c_str(), SndGroupBits(1), 0), c.loads) << c.what;
        if (c.loads)
            EXPECT_EQ(buffer.getDataSize(), c.dataSize) << c.what;
        else
            EXPECT_FALSE(buffer.getErrorText().empty()) << c.what;
    }
}

TEST_F(SoundTest, VolumeIsTwoThousandLog10TruncatedAndReachesTheOutput)
{
    // Hundredths of a decibel: 2000 * log10(0.5) = -602.06 becomes -602. Factors above 1 are held
    // at 0. Zero, negative factors and NaN give the floor of -10000, and so does 1e-6, whose
    // -12000 lies below it.
    const struct
    {
        float factor;
        int32_t mB;
    } table[] = {
        {0.0f, -10000}, {0.5f, -602},    {1.2f, 0},       {1.0f, 0},
        {0.25f, -1204}, {-1.0f, -10000}, {1e-6f, -10000}, {std::numeric_limits<float>::quiet_NaN(), -10000}};
    for (const auto& row : table)
        EXPECT_EQ(CSoundBuffer::VolumeOfFactor(row.factor), row.mB) << row.factor;

    // A constant level makes any sample comparable, and the loop keeps the sound from ending
    // between the rows.
    const std::string path = wave16("flat.wav", 1, 22050, std::vector<int16_t>(22050, 16000));
    CSoundBuffer buffer;
    ASSERT_TRUE(buffer.load(path.c_str(), SNDF_LOOP | SndGroupBits(1), 0));
    ASSERT_TRUE(buffer.play());
    // Full pan silences the opposite side and leaves the near side at its level. The tolerance of
    // 2 covers the rounding to whole hundredths of a decibel.
    const struct
    {
        float factor, pan;
        int left, right;
    } heard[] = {
        {0.5f, 0.0f, 8000, 8000}, {1.0f, 1.0f, 0, 16000}, {1.0f, -1.0f, 16000, 0}, {0.0f, 0.0f, 0, 0}};
    for (const auto& row : heard) {
        buffer.setVolume(row.factor, row.pan);
        const auto out = run(200);
        // Output is interleaved, so 200 and 201 are the left and right samples of frame 100.
        EXPECT_NEAR(out[200], row.left, 2) << row.factor << " " << row.pan;
        EXPECT_NEAR(out[201], row.right, 2) << row.factor << " " << row.pan;
    }
    EXPECT_EQ(buffer.getVolumeMb(), -10000);
}

TEST_F(SoundTest, PlayStateIsAnsweredWithoutTheMixerUntilStarted)
{
    const std::string path = wave16("short.wav", 1, 22050, std::vector<int16_t>(441, 9000));
    CSoundBuffer buffer;
    ASSERT_TRUE(buffer.load(path.c_str(), SndGroupBits(1), 0));
    // The mixer counts the calls made to voices, which shows whether isPlaying answered from the
    // buffer's own state.
    const uint64_t calls = GetSoundDevice()->mixer()->voiceCalls();
    EXPECT_FALSE(buffer.isPlaying());
    EXPECT_EQ(GetSoundDevice()->mixer()->voiceCalls(), calls) << "a never-started buffer asks nobody";

    ASSERT_TRUE(buffer.play());
    EXPECT_TRUE(buffer.isPlaying());
    run(300);
    // Positions are in bytes: 300 frames of 16-bit mono are 600.
    EXPECT_EQ(buffer.getPosition(), 600u);
    run(300);
    // 600 frames have now run and the sound has 441. This call notices the end and stores the
    // stopped state, so the next one needs no mixer.
    EXPECT_FALSE(buffer.isPlaying()) << "a one-shot static sound ends by itself";
    EXPECT_EQ(buffer.m_flags & SNDF_STATEMASK, SNDF_STOPPED);
    const uint64_t after = GetSoundDevice()->mixer()->voiceCalls();
    EXPECT_FALSE(buffer.isPlaying());
    EXPECT_EQ(GetSoundDevice()->mixer()->voiceCalls(), after);
    // The position is set in samples but read in bytes, so 100 comes back as 200.
    EXPECT_TRUE(buffer.setPosition(100));
    EXPECT_EQ(buffer.getPosition(), 200u);
}

TEST_F(SoundTest, OnceStreamPlaysItsDataThenSilenceAndStopsPastItsEnd)
{
    // 16-bit and 8-bit: what follows the data must be silence for both (128 for unsigned 8-bit).
    for (int bits : {16, 8}) {
        // Both variants hold 10000 bytes: 5000 samples of 16 bits or 10000 of 8 bits.
        std::vector<uint8_t> pcm;
        if (bits == 16)
            pcm = Bytes16(std::vector<int16_t>(5000, 3000));
        else
            pcm.assign(10000, 200);
        const std::string path = wave("once.wav", 1, static_cast<uint16_t>(bits), 22050, pcm);
        CSoundBuffer buffer;
        ASSERT_TRUE(buffer.load(path.c_str(), SNDF_STREAM | SNDF_ONCE | SndGroupBits(3), 0));
        output().resetCapture();
        ASSERT_TRUE(buffer.play());
        // An unsigned 8-bit 200 is 72 above its midpoint of 128, and 72 * 256 = 18432 on the
        // 16-bit output.
        const int expected = bits == 16 ? 3000 : (200 - 128) * 256;
        const size_t frames = bits == 16 ? 5000 : 10000;
        std::vector<int16_t> heard;
        for (int step = 0; step < 8; ++step) {
            const auto out = Left(run(3000));
            heard.insert(heard.end(), out.begin(), out.end());
            // 3000 frames at 22050 per second last about 136 ms. Running and updating in turn lets
            // the stream refill what has been played.
            buffer.update(136);
        }
        // The marker is the byte position at which the data ended, 10000 for both variants.
        EXPECT_EQ(buffer.getEndMarker(), static_cast<int32_t>(pcm.size()));
        // Fatal, because the ranges below reach begin() + frames.
        ASSERT_GE(heard.size(), 24000u);
        EXPECT_EQ(std::count(heard.begin(), heard.begin() + frames, expected), static_cast<long>(frames))
            << bits;
        // A single repeated sample or a wrap back to the start would show up here.
        EXPECT_TRUE(std::all_of(heard.begin() + frames, heard.end(), [](int16_t s) { return s == 0; }))
            << bits;
        EXPECT_FALSE(buffer.isPlaying()) << bits;
    }
}

TEST_F(SoundTest, LoopingStreamWrapsInsideOneFillWithoutAGap)
{
    const auto ramp = Ramp(1000);
    const std::string path = wave16("loop.wav", 1, 22050, ramp);
    CSoundBuffer buffer;
    // Without SNDF_ONCE a stream loops.
    ASSERT_TRUE(buffer.load(path.c_str(), SNDF_STREAM | SndGroupBits(2), 0));
    ASSERT_TRUE(buffer.play());
    std::vector<int16_t> heard;
    for (int step = 0; step < 20; ++step) {
        const auto out = Left(run(3000));
        heard.insert(heard.end(), out.begin(), out.end());
        buffer.update(136);
    }
    ASSERT_EQ(heard.size(), 60000u);
    // The 60000 frames are 60 turns of the 1000-sample ramp. A gap or a repeated sample at any
    // wrap would shift all that follows, so the first mismatch ends the test.
    for (size_t i = 0; i < heard.size(); ++i)
        ASSERT_EQ(heard[i], ramp[i % ramp.size()]) << "frame " << i;
    EXPECT_TRUE(buffer.isPlaying());

    // The starting sample skips into the file.
    CSoundBuffer late;
    ASSERT_TRUE(late.load(path.c_str(), SNDF_STREAM | SndGroupBits(2), 250));
    // Both buffers share one output, so the first must be silent before the second is measured.
    buffer.stop();
    ASSERT_TRUE(late.play());
    EXPECT_EQ(Left(run(1))[0], ramp[250]);
}

TEST_F(SoundTest, EmptyLoopingStreamFillsSilenceAndReturns)
{
    const std::string path = wave("empty.wav", 1, 16, 22050, {});
    CSoundBuffer buffer;
    ASSERT_TRUE(buffer.load(path.c_str(), SNDF_STREAM | SndGroupBits(5), 0));
    ASSERT_TRUE(buffer.play());
    // With no data, wrapping to the start yields nothing to copy. The fill has to give up and
    // write silence, or play and update would not return.
    run(30000);
    buffer.update(1000);
    EXPECT_EQ(output().stats().nonSilentFrames, 0u);
    // A loop has no end to reach, so the empty stream still counts as playing.
    EXPECT_TRUE(buffer.isPlaying());

    CSoundBuffer silentStatic;
    EXPECT_TRUE(silentStatic.load(path.c_str(), SndGroupBits(1), 0))
        << "an empty static sound loads and stays silent";
    EXPECT_FALSE(silentStatic.play());
}

TEST_F(SoundTest, FadesStepWithTheElapsedTimeAndZeroTimesCompleteAtOnce)
{
    const std::string path = wave16("music.wav", 1, 22050, Ramp(4000));
    CSoundBuffer buffer;
    ASSERT_TRUE(buffer.load(path.c_str(), SNDF_STREAM | SndGroupBits(2), 0));
    ASSERT_TRUE(buffer.play());
    // Sets the fade state by hand, so that the steps of update can be measured without a manager.
    buffer.m_flags |= SNDF_FADEIN;
    buffer.m_fadeTime = 1000;
    buffer.m_fadeLevel = 0.0f;
    run(100);
    buffer.update(500);
    // 500 of 1000 ms raise the level from 0 to 0.5.
    EXPECT_FLOAT_EQ(buffer.m_fadeLevel, 0.5f);
    // The output volume is the music volume, 0.9 by default, times the fade level.
    EXPECT_EQ(buffer.getVolumeMb(), CSoundBuffer::VolumeOfFactor(0.9f * 0.5f));
    run(100);
    buffer.update(700);
    // 700 more ms would bring the level to 1.2. Passing 1 ends the fade: the running flag is
    // swapped for the finished one.
    EXPECT_EQ(buffer.m_flags & (SNDF_FADEIN | SNDF_FADEDIN), SNDF_FADEDIN);

    // Dividing the elapsed time by a fade time of 0 has no useful result, so zero and negative
    // times have to finish at the next update, even one of 0 ms.
    for (int32_t fadeTime : {0, -5}) {
        buffer.m_flags = (buffer.m_flags & ~SNDF_FADEDIN) | SNDF_FADEOUT;
        buffer.m_fadeTime = fadeTime;
        buffer.m_fadeLevel = 1.0f;
        // The finished fade of the first pass stopped the stream, so the second pass has to start
        // it again.
        ASSERT_TRUE(buffer.play());
        run(100);
        buffer.update(0);
        EXPECT_EQ(buffer.m_flags & (SNDF_FADEOUT | SNDF_FADEDOUT), SNDF_FADEDOUT) << fadeTime;
        EXPECT_FALSE(buffer.isPlaying()) << fadeTime;
    }
}

TEST_F(SoundTest, StereoOggToneKeepsItsLevelStaticAndStreamed)
{
    const auto tone = Tone(2, 22050, 440, 1.0, 16384);
    const std::string path = ogg("tone.ogg", 2, 22050, tone);
    // SNDF_LOOP without SNDF_STREAM loads the sound as a static one; the second pass streams the
    // same file.
    for (uint32_t flags : {SNDF_LOOP, SNDF_STREAM}) {
        CSoundBuffer buffer;
        ASSERT_TRUE(buffer.load(path.c_str(), flags | SndGroupBits(2), 0));
        output().resetCapture();
        ASSERT_TRUE(buffer.play());
        int peakLeft = 0, peakRight = 0;
        for (int step = 0; step < 6; ++step) {
            const auto out = run(3000);
            // Left and right samples alternate, so the peaks are taken in steps of two.
            for (size_t i = 0; i + 1 < out.size(); i += 2) {
                peakLeft = std::max(peakLeft, std::abs(static_cast<int>(out[i])));
                peakRight = std::max(peakRight, std::abs(static_cast<int>(out[i + 1])));
            }
            buffer.update(136);
        }
        // Ogg coding is lossy, so the peak is compared in decibels: within 0.5 dB of 16384 means
        // about 15468 to 17354. The right channel is expected at half the left one's level.
        EXPECT_NEAR(20 * std::log10(peakLeft / 16384.0), 0.0, 0.5) << flags;
        EXPECT_NEAR(20 * std::log10(peakRight / 8192.0), 0.0, 0.5) << flags;
        buffer.stop();
    }
}

TEST_F(SoundTest, DedicatedServerLoadsEverythingAndPlaysNothing)
{
    SetSoundDedicatedServer(true);
    CSoundBuffer stream, missing;
    // Neither file exists; with the dedicated server switch on, loading succeeds all the same.
    EXPECT_TRUE(stream.load((m_dir / "none.ogg").c_str(), SNDF_STREAM | SndGroupBits(2), 0));
    // The stream size is filled in although no data is read.
    EXPECT_EQ(stream.m_value, static_cast<int32_t>(CSoundBuffer::kStreamBytes));
    EXPECT_TRUE(missing.load("no such file.wav", SndGroupBits(1), 0));
    EXPECT_FALSE(stream.play());
    EXPECT_FALSE(stream.isPlaying());
    stream.update(150);
    // The switch is process-wide. The checks above are non-fatal, so a failure among them still
    // gets here and the next test has sound again.
    SetSoundDedicatedServer(false);
    EXPECT_EQ(output().stats().nonSilentFrames, 0u);
}

TEST_F(SoundTest, WithoutAnOutputEveryLoadFails)
{
    platform::audio::SetOutputChoice(platform::audio::OutputChoice::None);
    // The device made so far would keep its output; once released, the next GetSoundDevice call
    // makes one with the new choice.
    ReleaseSoundDevice();
    const std::string path = wave16("a.wav", 1, 22050, std::vector<int16_t>(100, 1));
    CSoundBuffer buffer;
    EXPECT_FALSE(GetSoundDevice()->hasObject());
    EXPECT_FALSE(buffer.load(path.c_str(), SndGroupBits(1), 0));
    EXPECT_EQ(buffer.getErrorText(), "no sound device");
}

TEST_F(SoundTest, ReleasingTheDeviceSilencesLiveBuffers)
{
    const std::string path = wave16("a.wav", 1, 22050, std::vector<int16_t>(22050, 5000));
    // On the heap, so that the buffer can be destroyed at a chosen moment, after its device is
    // gone.
    auto buffer = std::make_unique<CSoundBuffer>();
    ASSERT_TRUE(buffer->load(path.c_str(), SNDF_LOOP | SndGroupBits(1), 0));
    ASSERT_TRUE(buffer->play());
    CSoundDevice* first = GetSoundDevice();
    ReleaseSoundDevice();
    EXPECT_FALSE(buffer->isPlaying());
    // Calls on a buffer whose device was released must do nothing, and must not bring the sound
    // back.
    buffer->play();
    buffer->setVolume(0.5f, 0.0f);
    EXPECT_FALSE(buffer->isPlaying());
    CSoundDevice* second = GetSoundDevice();
    EXPECT_TRUE(second->hasObject());
    (void)first;
    // The new device has to be fully usable while the old buffer still exists.
    CSoundBuffer fresh;
    ASSERT_TRUE(fresh.load(path.c_str(), SNDF_LOOP | SndGroupBits(1), 0));
    ASSERT_TRUE(fresh.play());
    EXPECT_EQ(Left(run(10))[5], 5000);
    buffer.reset(); // a buffer of the old device goes after the device without harm
}

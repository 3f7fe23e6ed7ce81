// Fuzz target: the RIFF "AVI " reader and the video player on it. A refused file leaves no stream
// and plays nothing; every indexed chunk lies inside the file and a stream reads the same by chunk
// and by byte position; a playing video hands out whole pictures; a file our writer made plays its
// written pixels and sound.
#include "FuzzTarget.h"
#include "FuzzScratch.h"
#include "media/AviPlayer.h"
#include "media/AviReader.h"
#include "media/AviWriter.h"
#include "media/MediaLog.h"
#include "media/SoundDevice.h"
#include "platform/Clock.h"
#include "platform/audio/AudioOutput.h"
#include "platform/audio/Mixer.h"

#include <algorithm>
#include <map>

namespace {

// What went into a generated file, kept so that the decoded pictures and sound can be compared
// with it.
struct Written
{
    AviWriteSettings settings;
    std::vector<std::vector<uint32_t>> pictures; // empty: the chunk was empty
    std::vector<uint8_t> audio;
};

// Maps the complete bytes of each generated file to its contents. It is built on the first call
// and then stays put, so pointers to its entries remain valid between runs.
const std::map<std::string, Written>& Seeds()
{
    static const std::map<std::string, Written> seeds = [] {
        std::map<std::string, Written> out;
        auto add = [&](const AviWriteSettings& s, size_t frames, size_t emptyFrame, size_t audioBytes) {
            Written w;
            w.settings = s;
            std::vector<std::vector<uint8_t>> chunks;
            for (size_t f = 0; f < frames; ++f) {
                std::vector<uint32_t> px(static_cast<size_t>(s.width) * static_cast<size_t>(s.height));
                // Alpha is always FF and the colour depends on both pixel and frame: pixel 1 of
                // frame 0 is FF1F3D5B, pixel 0 of frame 1 is FF405060. A shifted pixel or a wrong
                // frame therefore shows up in the comparison.
                for (size_t i = 0; i < px.size(); ++i)
                    px[i] = 0xFF000000u | static_cast<uint32_t>((i * 0x1F3D5Bu + f * 0x405060u) & 0xFFFFFFu);
                // An emptied picture is written as a chunk of no bytes. Passing SIZE_MAX as
                // emptyFrame matches no frame, so all pictures stay.
                if (f == emptyFrame)
                    px.clear();
                chunks.push_back(px.empty() ? std::vector<uint8_t>() : EncodeAviFrame(s, px.data()));
                w.pictures.push_back(std::move(px));
            }
            w.audio.resize(audioBytes);
            for (size_t i = 0; i < audioBytes; ++i)
                w.audio[i] = static_cast<uint8_t>(i * 37 + 11);
            const std::string path = kmfuzz::ScratchFolder() + "/seed.avi";
            if (!WriteAviFile(path, s, chunks, w.audio))
                KmFuzzFail(__FILE__, __LINE__, "WriteAviFile");
            // Every seed reuses the same path, so its bytes are read back as the key before the
            // next call overwrites the file.
            out[kmfuzz::ReadAll(path)] = std::move(w);
        };
        // Three pictures with the middle one empty, plus 300 bytes of 8-bit mono sound: the case
        // where a frame has to repeat the one before.
        AviWriteSettings s;
        s.width = 3;
        s.height = 2;
        s.withAudio = true;
        s.audioFormat = WaveFormat::Pcm(1, 8, 8000);
        add(s, 3, 1, 300);

        // Top-down 32-bit pictures with absolute index offsets and no sound. Rate 10 over scale 1
        // is ten frames a second.
        s = AviWriteSettings{};
        s.width = 5;
        s.height = 3;
        s.bitCount = 32;
        s.topDown = true;
        s.absoluteIndex = true;
        s.scale = 1;
        s.rate = 10;
        add(s, 2, SIZE_MAX, 0);

        // A file without an index, so its chunks have to be found another way. The sound is 100
        // stereo samples of 4 bytes each.
        s = AviWriteSettings{};
        s.width = 1;
        s.height = 1;
        s.writeIndex = false;
        s.withAudio = true;
        s.audioFormat = WaveFormat::Pcm(2, 16, 11025);
        add(s, 4, SIZE_MAX, 4 * 100);

        // 30000 over 1001 is about 29.97 frames a second, so a frame does not last a whole number
        // of milliseconds.
        s = AviWriteSettings{};
        s.width = 7;
        s.height = 2;
        s.scale = 1001;
        s.rate = 30000;
        s.withAudio = true;
        s.audioFormat = WaveFormat::Pcm(1, 16, 22050);
        add(s, 2, SIZE_MAX, 2 * 50);
        return out;
    }();
    return seeds;
}

// Reads each stream twice, chunk by chunk and then by byte position, and wants the same bytes both
// ways. A generated file must open; other input may be refused, but then with an error text and no
// streams.
void CheckReader(const uint8_t* data, size_t size, bool isSeed)
{
    CRiffMemorySource source(data, size);
    CAviReader reader;
    if (!reader.openSource(source)) {
        KM_FUZZ_CHECK(!reader.getErrorText().empty());
        KM_FUZZ_CHECK(reader.streamCount() == 0);
        KM_FUZZ_CHECK(!isSeed);
        return;
    }
    KM_FUZZ_CHECK(reader.streamCount() <= CAviReader::kMaxStreams);
    std::vector<uint8_t> chunk;
    for (size_t i = 0; i < reader.streamCount(); ++i) {
        const AviStream& st = reader.stream(i);
        KM_FUZZ_CHECK(st.starts.size() == st.chunks.size());
        std::vector<uint8_t> byChunk;
        for (size_t n = 0; n < st.chunks.size(); ++n) {
            KM_FUZZ_CHECK(st.chunks[n].offset + st.chunks[n].size <= size);
            // A chunk starts at the sum of the sizes before it: sizes 300 and 20 give starts 0 and
            // 300.
            KM_FUZZ_CHECK(st.starts[n] == byChunk.size());
            KM_FUZZ_CHECK(reader.readChunk(i, n, chunk));
            KM_FUZZ_CHECK(chunk.size() == st.chunks[n].size);
            byChunk.insert(byChunk.end(), chunk.begin(), chunk.end());
        }
        KM_FUZZ_CHECK(st.totalBytes == byChunk.size());
        std::vector<uint8_t> byPosition;
        // A small odd size makes reads begin and end inside chunks. A 300-byte stream needs at
        // least five reads, four of 61 bytes and one of 56.
        uint8_t piece[61];
        while (uint32_t got = reader.readBytes(i, byPosition.size(), sizeof piece, piece)) {
            KM_FUZZ_CHECK(got <= sizeof piece);
            byPosition.insert(byPosition.end(), piece, piece + got);
            // Checked inside the loop so that a reader which went on returning bytes past the end
            // fails here instead of looping forever.
            KM_FUZZ_CHECK(byPosition.size() <= byChunk.size());
        }
        KM_FUZZ_CHECK(byPosition == byChunk);
    }
}

// Plays the input from a scratch file, since the player opens a path. The seed is null unless the
// input is exactly a generated file; without it only the general rules are checked.
void CheckPlayer(const uint8_t* data, size_t size, const Written* seed)
{
    const std::string path = kmfuzz::Write("input.avi", data, size);
    CAviPlayer player;
    if (!player.open(path.c_str(), false)) {
        KM_FUZZ_CHECK(!player.isOpen());
        KM_FUZZ_CHECK(!player.hasSound());
        KM_FUZZ_CHECK(player.getFrame(0, nullptr) == nullptr);
        KM_FUZZ_CHECK(!player.getErrorText().empty());
        KM_FUZZ_CHECK(seed == nullptr);
        return;
    }
    const int32_t w = player.getWidth();
    const int32_t h = player.getHeight();
    KM_FUZZ_CHECK(w >= 1 && w <= CAviPlayer::kMaxSide && h >= 1 && h <= CAviPlayer::kMaxSide);
    KM_FUZZ_CHECK(player.getFrameTime() >= 1 && player.getFrameCount() >= 1);
    // Integer division: the duration covers every frame and runs over by less than one frame time.
    KM_FUZZ_CHECK(player.getDuration() / player.getFrameTime() == player.getFrameCount());
    const size_t pixels = static_cast<size_t>(w) * static_cast<size_t>(h);
    // The cap bounds the run time for files that claim many frames. The generated files have at
    // most four, so theirs are all compared.
    const int32_t frames = std::min(player.getFrameCount(), 64);
    const std::vector<uint32_t>* last = nullptr;
    for (int32_t f = 0; f < frames; ++f) {
        const uint32_t* px = player.getFrame(f * player.getFrameTime(), nullptr);
        // The first picture decoded, so every later frame has one: its own or the one before.
        KM_FUZZ_CHECK(px != nullptr);
        for (size_t i = 0; i < pixels; ++i)
            KM_FUZZ_CHECK((px[i] >> 24) == 0xFF);
        if (seed) {
            // An empty picture leaves the pointer on the last one written, so frame 1 of the first
            // seed is compared with frame 0.
            if (!seed->pictures[static_cast<size_t>(f)].empty())
                last = &seed->pictures[static_cast<size_t>(f)];
            KM_FUZZ_CHECK(last && std::equal(last->begin(), last->end(), px));
        }
    }
    // The duration itself is already past the last frame, so no picture may come back.
    KM_FUZZ_CHECK(player.getFrame(player.getDuration(), nullptr) == nullptr);

    if (seed)
        KM_FUZZ_CHECK(player.hasSound() == seed->settings.withAudio);
    if (!player.hasSound())
        return;
    KM_FUZZ_CHECK(player.restart());
    platform::audio::Voice* voice = player.getVoice();
    KM_FUZZ_CHECK(voice != nullptr);
    const uint32_t half = voice->size() / 2;
    uint8_t* bytes = nullptr;
    KM_FUZZ_CHECK(voice->lock(0, half, &bytes));
    if (seed) {
        // The first half holds the written sound, then the format's silence.
        const WaveFormat& format = seed->settings.audioFormat;
        const size_t sound = std::min<size_t>(seed->audio.size(), half);
        KM_FUZZ_CHECK(std::equal(seed->audio.begin(), seed->audio.begin() + static_cast<long>(sound), bytes));
        // 8-bit PCM is unsigned with its middle at 128, while 16-bit PCM is signed and rests at 0.
        const uint8_t silence = format.bitsPerSample == 8 ? 128 : 0;
        KM_FUZZ_CHECK(std::all_of(bytes + sound, bytes + half, [&](uint8_t b) { return b == silence; }));
    }
    voice->unlock();
    for (int i = 0; i < 4; ++i)
        player.fillAudio(i % 2 == 0);
}

} // namespace

void KmFuzzSeeds(std::vector<std::string>& seeds)
{
    for (const auto& [bytes, written] : Seeds())
        seeds.push_back(bytes);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The video's sound plays on the null output of a clock that stands still.
    static const bool ready = [] {
        platform::SetClockOverride([] { return uint64_t(1); });
        platform::audio::SetOutputChoice(platform::audio::OutputChoice::Null);
        platform::audio::SetAudioLogSink([](const char*) {});
        SetMediaLogHook([](const char*) {}); // damaged frames log a line each
        return true;
    }();
    (void)ready;
    const std::map<std::string, Written>& seeds = Seeds();
    // The lookup compares the whole input, so a seed changed by a single byte no longer matches
    // and may be refused.
    const auto seed = seeds.find(std::string(reinterpret_cast<const char*>(data), size));
    CheckReader(data, size, seed != seeds.end());
    CheckPlayer(data, size, seed != seeds.end() ? &seed->second : nullptr);
    return 0;
}

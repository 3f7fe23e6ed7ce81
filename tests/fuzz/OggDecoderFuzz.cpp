// Fuzz target: the Ogg Vorbis decoder. A refused file delivers nothing; an accepted one reports a
// playable format and delivers whole sample frames no larger than asked; a file our writer made
// reads back with its channels, rate, length and level, the same again after a rewind.
#include "FuzzTarget.h"
#include "FuzzScratch.h"
#include "media/SoundDecoder.h"
#include "media/SoundWriters.h"

#include <cmath>
#include <cstdlib>
#include <map>

namespace {

struct Written
{
    int channels;
    int rate;
    size_t frames;
    int peak;
};

const std::map<std::string, Written>& Seeds()
{
    static const std::map<std::string, Written> seeds = [] {
        std::map<std::string, Written> out;
        auto add = [&](int channels, int rate, size_t frames, int amplitude) {
            std::vector<int16_t> samples(frames * static_cast<size_t>(channels));
            for (size_t i = 0; i < frames; ++i)
                for (int c = 0; c < channels; ++c)
                    samples[i * static_cast<size_t>(channels) + static_cast<size_t>(c)] = static_cast<int16_t>(
                        std::lrint(amplitude * std::sin(2 * 3.14159265358979 * 440.0 * static_cast<double>(i) / rate)));
            const std::string path = kmfuzz::ScratchFolder() + "/seed.ogg";
            std::string error;
            if (!WriteOggFile(path, channels, rate, samples.data(), frames, 0.4f, &error))
                KmFuzzFail(__FILE__, __LINE__, error.c_str());
            out[kmfuzz::ReadAll(path)] = Written{channels, rate, frames, amplitude};
        };
        add(1, 8000, 1600, 12000);
        add(2, 11025, 1200, 20000);
        add(1, 22050, 100, 8000);
        add(2, 8000, 0, 0);
        return out;
    }();
    return seeds;
}

// Decodes from the current position up to limit bytes, checking every read.
std::vector<int16_t> Decode(COggDecoder& decoder, const WaveFormat& format, size_t limit)
{
    std::vector<int16_t> out;
    std::vector<uint8_t> block(3000);
    while (out.size() * 2 < limit) {
        const uint32_t got = decoder.read(static_cast<uint32_t>(block.size()), block.data());
        KM_FUZZ_CHECK(got <= block.size());
        KM_FUZZ_CHECK(got % format.blockAlign == 0);
        if (got == 0)
            break;
        for (uint32_t i = 0; i + 1 < got; i += 2)
            out.push_back(static_cast<int16_t>(block[i] | block[i + 1] << 8));
    }
    return out;
}

} // namespace

void KmFuzzSeeds(std::vector<std::string>& seeds)
{
    for (const auto& [bytes, written] : Seeds())
        seeds.push_back(bytes);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::map<std::string, Written>& seeds = Seeds();
    const std::string input(reinterpret_cast<const char*>(data), size);
    const auto seed = seeds.find(input);

    // The decoder first reads a good file, so a refused one must not leave that one readable.
    const std::string goodPath = kmfuzz::Write("good.ogg", reinterpret_cast<const uint8_t*>(seeds.begin()->first.data()),
                                                  seeds.begin()->first.size());
    COggDecoder decoder;
    KM_FUZZ_CHECK(decoder.open(goodPath.c_str(), nullptr, nullptr));

    const std::string path = kmfuzz::Write("input.ogg", data, size);
    WaveFormat format;
    uint64_t bytes = 0;
    if (!decoder.open(path.c_str(), &format, &bytes)) {
        KM_FUZZ_CHECK(!decoder.getErrorText().empty());
        uint8_t b[4];
        KM_FUZZ_CHECK(decoder.read(sizeof b, b) == 0);
        KM_FUZZ_CHECK(!decoder.rewind());
        KM_FUZZ_CHECK(seed == seeds.end());
        return 0;
    }
    KM_FUZZ_CHECK(format.checkPcm(nullptr));
    KM_FUZZ_CHECK(format.bitsPerSample == 16);
    KM_FUZZ_CHECK(bytes % format.blockAlign == 0);

    // Damaged streams may announce any length: decode a bounded part of them.
    const std::vector<int16_t> samples = Decode(decoder, format, 1 << 18);
    if (seed != seeds.end()) {
        const Written& w = seed->second;
        KM_FUZZ_CHECK(format.channels == w.channels);
        KM_FUZZ_CHECK(static_cast<int>(format.samplesPerSec) == w.rate);
        KM_FUZZ_CHECK(bytes == w.frames * format.blockAlign);
        KM_FUZZ_CHECK(samples.size() == w.frames * format.channels);
        int peak = 0;
        for (int16_t s : samples)
            peak = std::max(peak, std::abs(static_cast<int>(s)));
        // Vorbis is lossy: the level stays within 1 dB of the written one.
        KM_FUZZ_CHECK(std::abs(20 * std::log10((peak + 1.0) / (w.peak + 1.0))) < 1.0);
        KM_FUZZ_CHECK(decoder.rewind());
        KM_FUZZ_CHECK(Decode(decoder, format, 1 << 18) == samples);
    }
    decoder.close();
    uint8_t b[4];
    KM_FUZZ_CHECK(decoder.read(sizeof b, b) == 0);
    return 0;
}

// Fuzz target: the RIFF chunk reader and the WAV decoder. Every chunk lies inside its parent and the
// file; a refused file delivers nothing; an accepted one decodes exactly its announced bytes, the
// same after a rewind or a seek, and writes back into a file that reads the same.
#include "FuzzTarget.h"
#include "FuzzScratch.h"
#include "media/RiffReader.h"
#include "media/RiffWriter.h"
#include "media/SoundDecoder.h"
#include "media/SoundWriters.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace {

struct Written
{
    WaveFormat format;
    std::vector<uint8_t> pcm;
};

std::vector<uint8_t> Pattern(size_t n, uint32_t seed)
{
    std::vector<uint8_t> out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<uint8_t>((i * 2654435761u + seed) >> 13);
    return out;
}

// The seeds and what was written into each.
const std::map<std::string, Written>& Seeds()
{
    static const std::map<std::string, Written> seeds = [] {
        std::map<std::string, Written> out;
        auto add = [&](const WaveFormat& format, std::vector<uint8_t> pcm) {
            const std::string path = kmfuzz::ScratchFolder() + "/seed.wav";
            if (!WriteWaveFile(path, format, pcm.data(), pcm.size()))
                KmFuzzFail(__FILE__, __LINE__, "WriteWaveFile");
            out[kmfuzz::ReadAll(path)] = Written{format, std::move(pcm)};
        };
        add(WaveFormat::Pcm(1, 8, 11025), Pattern(301, 1)); // odd data: a pad byte follows
        add(WaveFormat::Pcm(1, 16, 22050), Pattern(400, 2));
        add(WaveFormat::Pcm(2, 16, 44100), Pattern(256, 3));
        add(WaveFormat::Pcm(2, 8, 8000), {});

        // A 16-byte format record behind an odd-sized list, as other tools write them.
        const WaveFormat format = WaveFormat::Pcm(1, 16, 16000);
        const std::vector<uint8_t> pcm = Pattern(64, 4);
        CRiffWriter riff;
        riff.beginList(RiffFourCC("RIFF"), RiffFourCC("WAVE"));
        riff.beginList(RiffFourCC("LIST"), RiffFourCC("INFO"));
        riff.chunk(RiffFourCC("INAM"), "abc", 3);
        riff.endList();
        uint8_t fmt[WaveFormat::kStoredSize];
        format.encode(fmt);
        riff.chunk(RiffFourCC("fmt "), fmt, WaveFormat::kMinStoredSize);
        riff.chunk(RiffFourCC("data"), pcm.data(), pcm.size());
        riff.endList();
        const std::vector<uint8_t>& bytes = riff.bytes();
        out[std::string(bytes.begin(), bytes.end())] = Written{format, pcm};
        return out;
    }();
    return seeds;
}

void WalkChunks(CRiffReader& reader, const RiffChunk& parent, int depth, int& visited)
{
    RiffChunk child, last;
    const RiffChunk* previous = nullptr;
    while (visited < 4096 && reader.nextChild(parent, previous, &child)) {
        ++visited;
        KM_FUZZ_CHECK(child.headerOffset >= parent.childrenBegin());
        KM_FUZZ_CHECK(child.dataOffset == child.headerOffset + 8);
        KM_FUZZ_CHECK(child.size <= child.declaredSize);
        KM_FUZZ_CHECK(child.end() <= parent.end());
        KM_FUZZ_CHECK(child.end() <= reader.source().size());
        if (previous)
            KM_FUZZ_CHECK(child.headerOffset >= previous->end());
        if (child.isList() && depth < 16)
            WalkChunks(reader, child, depth + 1, visited);
        last = child;
        previous = &last;
    }
}

bool SameFormat(const WaveFormat& a, const WaveFormat& b)
{
    return a.formatTag == b.formatTag && a.channels == b.channels && a.samplesPerSec == b.samplesPerSec &&
           a.avgBytesPerSec == b.avgBytesPerSec && a.blockAlign == b.blockAlign &&
           a.bitsPerSample == b.bitsPerSample;
}

// Everything from the decoder's position on, in uneven pieces.
std::vector<uint8_t> ReadRest(CWaveDecoder& decoder, uint64_t limit)
{
    std::vector<uint8_t> out;
    uint8_t piece[97];
    while (uint32_t got = decoder.read(sizeof piece, piece)) {
        KM_FUZZ_CHECK(got <= sizeof piece);
        out.insert(out.end(), piece, piece + got);
        KM_FUZZ_CHECK(out.size() <= limit);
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
    CRiffMemorySource source(data, size);
    CRiffReader reader(source);
    RiffChunk root;
    if (reader.openForm(RiffFourCC("WAVE"), &root)) {
        KM_FUZZ_CHECK(root.end() <= size);
        int visited = 0;
        WalkChunks(reader, root, 0, visited);
    }

    // The decoder first reads a good file, so a refused one must not leave that one readable.
    const std::string& good = seeds.begin()->first;
    CRiffMemorySource goodSource(reinterpret_cast<const uint8_t*>(good.data()), good.size());
    CWaveDecoder decoder;
    KM_FUZZ_CHECK(decoder.openSource(goodSource, nullptr, nullptr));

    WaveFormat format;
    uint64_t bytes = 0;
    if (!decoder.openSource(source, &format, &bytes)) {
        KM_FUZZ_CHECK(!decoder.getErrorText().empty());
        uint8_t b[4];
        KM_FUZZ_CHECK(decoder.read(sizeof b, b) == 0);
        KM_FUZZ_CHECK(!decoder.rewind());
        KM_FUZZ_CHECK(seeds.count(std::string(reinterpret_cast<const char*>(data), size)) == 0);
        return 0;
    }
    std::string reason;
    KM_FUZZ_CHECK(format.checkPcm(&reason));
    KM_FUZZ_CHECK(bytes <= size);
    KM_FUZZ_CHECK(bytes % format.blockAlign == 0);

    const std::vector<uint8_t> pcm = ReadRest(decoder, bytes);
    KM_FUZZ_CHECK(pcm.size() == bytes);
    KM_FUZZ_CHECK(decoder.rewind());
    KM_FUZZ_CHECK(ReadRest(decoder, bytes) == pcm);
    const uint64_t middle = bytes / 3;
    KM_FUZZ_CHECK(decoder.seek(middle));
    KM_FUZZ_CHECK(ReadRest(decoder, bytes) == std::vector<uint8_t>(pcm.begin() + static_cast<long>(middle), pcm.end()));
    KM_FUZZ_CHECK(decoder.seek(bytes + 1000));
    uint8_t b[4];
    KM_FUZZ_CHECK(decoder.read(sizeof b, b) == 0);

    // What was read writes back into a file that reads the same.
    const std::vector<uint8_t> again = MakeWaveFile(format, pcm.data(), pcm.size());
    CRiffMemorySource againSource(again.data(), again.size());
    CWaveDecoder second;
    WaveFormat againFormat;
    uint64_t againBytes = 0;
    KM_FUZZ_CHECK(second.openSource(againSource, &againFormat, &againBytes));
    KM_FUZZ_CHECK(SameFormat(againFormat, format));
    KM_FUZZ_CHECK(ReadRest(second, againBytes) == pcm);

    // A seed reads back what was written into it.
    const auto seed = seeds.find(std::string(reinterpret_cast<const char*>(data), size));
    if (seed != seeds.end()) {
        KM_FUZZ_CHECK(SameFormat(format, seed->second.format));
        KM_FUZZ_CHECK(pcm == seed->second.pcm);
    }
    return 0;
}

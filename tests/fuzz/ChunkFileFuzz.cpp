// Fuzz target: the chunk file reader. Whatever the bytes, every walk a reader writes ends, no read
// leaves the chunk's data, and a file the library wrote reads back as written.
#include "FuzzScratch.h"
#include "FuzzTarget.h"
#include "kmgen_lib/ChunkFile.h"

#include <cstdio>
#include <cstdlib>
#include <string>

using km::CChunkFile;

namespace {

// The scratch file, in the process's scratch folder (removed at exit).
const std::string& ScratchFile()
{
    static const std::string path = kmfuzz::ScratchFolder() + "/chunk.bin";
    return path;
}

void Write(const uint8_t* data, size_t size)
{
    kmfuzz::Write("chunk.bin", data, size);
}

std::string ReadScratch()
{
    std::string bytes;
    FILE* f = std::fopen(ScratchFile().c_str(), "rb");
    KM_FUZZ_CHECK(f != nullptr);
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.append(buffer, n);
    std::fclose(f);
    return bytes;
}

// A small tree with data, a late sub-chunk and a deleted chunk, written by the library.
std::string Baseline()
{
    {
        CChunkFile f;
        KM_FUZZ_CHECK(f.open(ScratchFile().c_str(), CChunkFile::kCreate));
        KM_FUZZ_CHECK(f.addChunk("info") && f.writeChunkString("baseline", 0));
        KM_FUZZ_CHECK(f.addSubChunk("one") && f.writeInt32(1));
        KM_FUZZ_CHECK(f.addChunk("two") && f.writeFloat(2.5f));
        KM_FUZZ_CHECK(f.gotoParentChunk() && f.addChunk("gone"));
        KM_FUZZ_CHECK(f.addChunk("last") && f.writeInt16(-3));
        KM_FUZZ_CHECK(f.gotoFirstChunk() && f.addSubChunk("late") && f.writeUInt16(7));
    }
    CChunkFile f;
    KM_FUZZ_CHECK(f.open(ScratchFile().c_str(), CChunkFile::kUpdate));
    KM_FUZZ_CHECK(f.findChunk("gone") && f.deleteChunk());
    f.close();
    return ReadScratch();
}

// The whole tree depth first, as readers walk a level: names and sizes of the chunks met. Returning
// to a parent steps backwards, so this walk keeps a budget of its own (a damaged file may link a
// chunk under a parent that does not list it).
std::string Walk(CChunkFile& f, size_t size)
{
    int budget = 4 * (static_cast<int>(size / km::ChunkHeader::kSize) + 1);
    std::string names;
    if (!f.gotoChunkAtPos(4))
        return names;
    int depth = 0;
    while (--budget > 0) {
        names += f.getChunkName() + ":" + std::to_string(f.getChunkDataSize()) + " ";
        char buffer[64];
        const int32_t n = f.getChunkDataSize();
        if (n > 0 && n <= static_cast<int32_t>(sizeof buffer))
            KM_FUZZ_CHECK(f.readChunkData(n, buffer));
        if (f.gotoSubChunk()) {
            ++depth;
            continue;
        }
        while (!f.gotoNextChunk()) {
            if (depth == 0 || !f.gotoParentChunk())
                return names;
            --depth;
        }
    }
    return names;
}

// A reader's loops of single steps and its descent along first sub-chunks and siblings, bounded by
// nothing but the library: more steps than the file can hold chunks would mean a cycle.
void SingleStepLoops(CChunkFile& f, size_t size)
{
    const int limit = static_cast<int>(size / km::ChunkHeader::kSize) + 1;
    using Step = bool (CChunkFile::*)();
    for (Step step : {&CChunkFile::gotoNextChunk, &CChunkFile::gotoPrevChunk, &CChunkFile::gotoSubChunk,
                      &CChunkFile::gotoParentChunk}) {
        if (!f.gotoChunkAtPos(4))
            return;
        int steps = 0;
        while ((f.*step)())
            KM_FUZZ_CHECK(++steps <= limit);
    }
    if (f.gotoChunkAtPos(4)) {
        int steps = 0;
        for (;;) {
            while (f.gotoNextChunk())
                KM_FUZZ_CHECK(++steps <= limit);
            if (!f.gotoSubChunk())
                break;
            KM_FUZZ_CHECK(++steps <= limit);
        }
    }
    if (f.gotoChunkAtPos(4)) {
        f.gotoLastChunk();
        f.gotoFirstChunk();
        f.getChunkCount();
        f.getSubChunkCount();
        f.findChunk("last");
        f.gotoChunkPath("info", "late");
    }
}

} // namespace

void KmFuzzSeeds(std::vector<std::string>& seeds)
{
    seeds.push_back(Baseline());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string baseline = Baseline();
    static const std::string baselineWalk = [] {
        Write(reinterpret_cast<const uint8_t*>(baseline.data()), baseline.size());
        CChunkFile f;
        KM_FUZZ_CHECK(f.open(ScratchFile().c_str(), CChunkFile::kRead));
        return Walk(f, baseline.size());
    }();
    KM_FUZZ_CHECK(baselineWalk == "info:9 one:4 two:4 late:2 last:2 ");

    Write(data, size);
    for (int mode : {CChunkFile::kRead, CChunkFile::kMemoryImage}) {
        CChunkFile f;
        if (!f.open(ScratchFile().c_str(), mode))
            continue;
        const std::string names = Walk(f, size);
        SingleStepLoops(f, size);
        // What the library wrote reads back as written.
        if (std::string(reinterpret_cast<const char*>(data), size) == baseline)
            KM_FUZZ_CHECK(names == baselineWalk);
    }
    return 0;
}

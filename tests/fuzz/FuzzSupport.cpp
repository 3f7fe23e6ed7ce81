// Shared by every fuzz target: the failure report, the guard around each entry, and for the
// coverage-guided build the real entry and the seed export.
#define KM_FUZZ_ENTRY
#include "FuzzTarget.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

void KmFuzzFail(const char* file, int line, const char* condition)
{
    std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", condition, file, line);
    std::abort();
}

// A reader reports bad input through its own result; anything thrown out of it is a finding.
int KmFuzzRunGuarded(KmFuzzEntry entry, const uint8_t* data, size_t size)
{
    try {
        return entry(data, size);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fuzz check failed: an exception escaped the reader: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "fuzz check failed: an exception of unknown type escaped the reader\n");
    }
    std::abort();
}

#ifdef KM_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return KmFuzzRunGuarded(&KmFuzzTestOneInput, data, size);
}

// With KM_FUZZ_WRITE_SEEDS=<folder> the program writes its seeds there and ends, so
// scripts/fuzz can start a corpus from what our writers make.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const char* folder = std::getenv("KM_FUZZ_WRITE_SEEDS");
    if (!folder)
        return 0;
    std::vector<std::string> seeds;
    KmFuzzSeeds(seeds);
    for (size_t i = 0; i < seeds.size(); ++i) {
        const std::string path = std::string(folder) + "/seed-" + std::to_string(i);
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f || std::fwrite(seeds[i].data(), 1, seeds[i].size(), f) != seeds[i].size()) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            std::exit(1);
        }
        std::fclose(f);
    }
    std::exit(0);
}
#endif

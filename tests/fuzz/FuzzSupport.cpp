// Shared by every fuzz target: the failure report, and seed export for the coverage-guided build.
#include "FuzzTarget.h"

#include <cstdio>
#include <cstdlib>
#include <string>

void KmFuzzFail(const char* file, int line, const char* condition)
{
    std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", condition, file, line);
    std::abort();
}

#ifdef KM_LIBFUZZER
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

// The fuzz targets in the ordinary test build: every seed, then deterministic mutants of the seeds
// for a few seconds; with file arguments it replays those inputs instead (faulting inputs found by
// the coverage-guided fuzzers are kept this way).
#define KM_FUZZ_ENTRY
#include "FuzzTarget.h"
#include "support/Mutation.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

int Run(const std::vector<uint8_t>& bytes)
{
    // A block of exactly the input's size, so the sanitizer sees every read past its end.
    std::vector<uint8_t> exact(bytes.begin(), bytes.end());
    return LLVMFuzzerTestOneInput(exact.empty() ? nullptr : exact.data(), exact.size());
}

int Replay(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            return 1;
        }
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Run(bytes);
        std::printf("%s: ok\n", argv[i]);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1)
        return Replay(argc, argv);

    std::vector<std::string> seeds;
    KmFuzzSeeds(seeds);
    if (seeds.empty()) {
        std::fprintf(stderr, "no seeds\n");
        return 1;
    }
    for (const std::string& seed : seeds)
        Run(std::vector<uint8_t>(seed.begin(), seed.end()));

    // The mutants are the same on every run; the count decides how many run, the seconds only
    // stop a slow machine early (under ctest the count binds, so every machine runs the same set).
    const char* secondsText = std::getenv("KM_FUZZ_SECONDS");
    const double seconds = secondsText ? std::atof(secondsText) : 2.0;
    const char* limitText = std::getenv("KM_FUZZ_MUTANTS");
    const long limit = limitText ? std::atol(limitText) : 200000;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);

    testsupport::MutationRandom random(0x5EED);
    long runs = 0;
    while (runs < limit && std::chrono::steady_clock::now() < deadline) {
        const std::string& seed = seeds[random.below(seeds.size())];
        std::vector<uint8_t> bytes(seed.begin(), seed.end());
        std::string what;
        if (random.below(8) == 0) {
            bytes.resize(random.below(bytes.size() + 1));
        } else {
            const size_t edits = 1 + random.below(4);
            for (size_t e = 0; e < edits; ++e)
                testsupport::mutation_detail::edit(bytes, random, what);
        }
        Run(bytes);
        ++runs;
    }
    std::printf("%zu seeds and %ld mutants: ok\n", seeds.size(), runs);
    return 0;
}

// The fuzz targets in the ordinary test build, all in one program: "fuzz_seeds <Target>" runs every
// seed of the target, then deterministic mutants of the seeds for a few seconds; with file
// arguments after the target it replays those inputs instead (faulting inputs found by the
// coverage-guided fuzzers are kept this way). Without arguments it lists the targets.
#define KM_FUZZ_ENTRY
#include "FuzzTarget.h"
#include "support/Mutation.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>

struct KmFuzzTarget
{
    KmFuzzEntry entry;
    KmFuzzSeedMaker seeds;
};

static std::map<std::string, KmFuzzTarget>& Targets()
{
    static std::map<std::string, KmFuzzTarget> targets;
    return targets;
}

bool KmFuzzRegister(const char* name, KmFuzzEntry entry, KmFuzzSeedMaker seeds)
{
    Targets()[name] = {entry, seeds};
    return true;
}

namespace {

KmFuzzEntry g_entry = nullptr;

int Run(const std::vector<uint8_t>& bytes)
{
    // A block of exactly the input's size, so the sanitizer sees every read past its end.
    std::vector<uint8_t> exact(bytes.begin(), bytes.end());
    return KmFuzzRunGuarded(g_entry, exact.empty() ? nullptr : exact.data(), exact.size());
}

int Replay(int argc, char** argv)
{
    for (int i = 2; i < argc; ++i) {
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
    if (argc < 2) {
        std::printf("usage: %s <target> [input file...]\ntargets:\n", argv[0]);
        for (const auto& [name, target] : Targets())
            std::printf("  %s\n", name.c_str());
        return 2;
    }
    const auto found = Targets().find(argv[1]);
    if (found == Targets().end()) {
        std::fprintf(stderr, "no fuzz target %s (run without arguments for the list)\n", argv[1]);
        return 2;
    }
    g_entry = found->second.entry;
    if (argc > 2)
        return Replay(argc, argv);

    std::vector<std::string> seeds;
    found->second.seeds(seeds);
    if (seeds.empty()) {
        std::fprintf(stderr, "no seeds\n");
        return 1;
    }
    for (const std::string& seed : seeds)
        Run(std::vector<uint8_t>(seed.begin(), seed.end()));

    // The mutants are the same on every run. A count alone (KM_FUZZ_MUTANTS, as ctest gives it)
    // runs exactly that many, so every machine checks the same inputs however fast it is; seconds
    // (KM_FUZZ_SECONDS) stop a run early, for a quick look by hand (two seconds when neither is set).
    const char* secondsText = std::getenv("KM_FUZZ_SECONDS");
    const char* limitText = std::getenv("KM_FUZZ_MUTANTS");
    const double seconds = secondsText ? std::atof(secondsText) : limitText ? 0.0 : 2.0;
    const long limit = limitText ? std::atol(limitText) : 200000;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    const auto inTime = [&] { return seconds <= 0.0 || std::chrono::steady_clock::now() < deadline; };

    testsupport::MutationRandom random(0x5EED);
    long runs = 0;
    while (runs < limit && inTime()) {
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

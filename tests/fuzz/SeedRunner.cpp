// The fuzz targets in the ordinary test build, all in one program: "fuzz_seeds <Target>" runs every
// seed of the target, then deterministic mutants of the seeds for a few seconds; with file
// arguments after the target it replays those inputs instead (faulting inputs found by the
// coverage-guided fuzzers are kept this way). Without arguments it lists the targets. An input
// that ends in a fault is written to fuzz-fault-<Target> in the current folder (KM_FUZZ_FAULT_FILE
// names another file), so that it can be replayed.
#define KM_FUZZ_ENTRY
#include "FuzzTarget.h"
#include "support/Mutation.h"

#if defined(__SANITIZE_ADDRESS__)
#define KM_SEEDS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KM_SEEDS_ASAN 1
#endif
#endif
#if KM_SEEDS_ASAN
#include <sanitizer/asan_interface.h>
#endif

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

// A report of the undefined-behaviour sanitizer ends the program through abort, as a failed check
// does, so the faulting input is written out: its own way out passes every handler by.
extern "C" const char* __ubsan_default_options()
{
    return "abort_on_error=1";
}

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

// The input's block, kept from input to input: a fresh block of a megabyte per input cost the
// sanitised runner more in page faults than most readers spend on it. Past the input's end the
// block is poisoned, so the sanitizer sees every read past the end as it would in a block of
// exactly the input's size.
class InputBlock
{
public:
    const uint8_t* hold(const std::vector<uint8_t>& bytes)
    {
        release();
        if (bytes.size() > m_capacity) {
            m_capacity = bytes.size() + bytes.size() / 8;
            m_block.reset(new uint8_t[m_capacity]);
        }
        if (!bytes.empty())
            std::memcpy(m_block.get(), bytes.data(), bytes.size());
        m_size = bytes.size();
#if KM_SEEDS_ASAN
        ASAN_POISON_MEMORY_REGION(m_block.get() + m_size, m_capacity - m_size);
#endif
        return m_size == 0 ? nullptr : m_block.get();
    }
    ~InputBlock() { release(); }

private:
    void release()
    {
#if KM_SEEDS_ASAN
        if (m_block)
            ASAN_UNPOISON_MEMORY_REGION(m_block.get(), m_capacity);
#endif
    }
    std::unique_ptr<uint8_t[]> m_block;
    size_t m_capacity = 0;
    size_t m_size = 0;
};

// The input that runs now, and where it goes should the run end in a fault: a mutant is made by
// the runner, so without this copy a fault found by a long run could not be replayed.
const std::vector<uint8_t>* g_running = nullptr;
std::string g_faultFile;

void WriteFaultingInput()
{
    if (!g_running || g_faultFile.empty())
        return;
    const int fd = ::open(g_faultFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return;
    for (size_t at = 0; at < g_running->size();) {
        const ssize_t n = ::write(fd, g_running->data() + at, g_running->size() - at);
        if (n <= 0)
            break;
        at += static_cast<size_t>(n);
    }
    ::close(fd);
    const char note[] = "the faulting input is in ";
    [[maybe_unused]] ssize_t w = ::write(2, note, sizeof note - 1);
    w = ::write(2, g_faultFile.c_str(), g_faultFile.size());
    w = ::write(2, "\n", 1);
    g_running = nullptr;
}

void OnAbort(int)
{
    WriteFaultingInput();
    std::signal(SIGABRT, SIG_DFL);
    std::raise(SIGABRT);
}

// A failed check aborts; a sanitizer's report ends the program through its death callback.
void KeepFaultingInputs(const char* target)
{
    const char* chosen = std::getenv("KM_FUZZ_FAULT_FILE");
    std::error_code ec;
    g_faultFile = chosen && *chosen ? std::string(chosen)
                                    : (std::filesystem::current_path(ec) / ("fuzz-fault-" + std::string(target)))
                                          .string();
    std::signal(SIGABRT, OnAbort);
#if KM_SEEDS_ASAN
    __sanitizer_set_death_callback(WriteFaultingInput);
#endif
}

int Run(const std::vector<uint8_t>& bytes)
{
    static InputBlock block;
    const uint8_t* data = block.hold(bytes);
    g_running = &bytes;
    const int result = KmFuzzRunGuarded(g_entry, data, bytes.size());
    g_running = nullptr;
    return result;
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
    KeepFaultingInputs(argv[1]);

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
    // One block for every mutant: it takes the seed's bytes again each time, with room for what
    // the edits add (at most four times 64 bytes).
    std::vector<uint8_t> bytes;
    size_t largest = 0;
    for (const std::string& seed : seeds)
        largest = std::max(largest, seed.size());
    bytes.reserve(largest + 256);
    std::string what;
    const auto started = std::chrono::steady_clock::now();
    while (runs < limit && inTime()) {
        const std::string& seed = seeds[random.below(seeds.size())];
        // Copied as bytes: a copy that converts each character costs a large seed a millisecond.
        const auto* first = reinterpret_cast<const uint8_t*>(seed.data());
        bytes.assign(first, first + seed.size());
        what.clear();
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
    const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("%zu seeds and %ld mutants: ok (%.1f mutants a second)\n", seeds.size(), runs,
                spent > 0.0 ? static_cast<double>(runs) / spent : 0.0);
    return 0;
}

// What every fuzz target defines: the entry the fuzzers call and the seeds it starts from.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Runs the reader on one input and checks what it promises; returns 0 (inputs are never rejected
// from the corpus). A broken promise aborts, so both the fuzzer and the seed runner report it.
// A target writes its entry as LLVMFuzzerTestOneInput and its seeds as KmFuzzSeeds; the names
// below give each target names of its own, and FuzzSupport.cpp runs every entry inside a guard,
// so an exception escaping a reader aborts with its text instead of passing unseen.
using KmFuzzEntry = int (*)(const uint8_t* data, size_t size);
using KmFuzzSeedMaker = void (*)(std::vector<std::string>& seeds);

// Runs an entry on one input; aborts when an exception escapes it.
int KmFuzzRunGuarded(KmFuzzEntry entry, const uint8_t* data, size_t size);

// Aborts with a message when a promise of the reader does not hold.
#define KM_FUZZ_CHECK(condition)                                                                             \
    do {                                                                                                     \
        if (!(condition))                                                                                    \
            KmFuzzFail(__FILE__, __LINE__, #condition);                                                      \
    } while (0)

[[noreturn]] void KmFuzzFail(const char* file, int line, const char* condition);

#if defined(KM_FUZZ_TARGET)
// The seed runner links every target into one program: each target's entry and seeds get names
// of their own (KM_FUZZ_TARGET is the file's name) and register under that name.
#define KM_FUZZ_JOIN2(a, b) a##b
#define KM_FUZZ_JOIN(a, b) KM_FUZZ_JOIN2(a, b)
#define KM_FUZZ_TEXT2(a) #a
#define KM_FUZZ_TEXT(a) KM_FUZZ_TEXT2(a)
#define LLVMFuzzerTestOneInput KM_FUZZ_JOIN(KmFuzzEntry_, KM_FUZZ_TARGET)
#define KmFuzzSeeds KM_FUZZ_JOIN(KmFuzzSeeds_, KM_FUZZ_TARGET)
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
void KmFuzzSeeds(std::vector<std::string>& seeds);
bool KmFuzzRegister(const char* name, KmFuzzEntry entry, KmFuzzSeedMaker seeds);
namespace {
[[maybe_unused]] const bool kmFuzzRegistered =
    KmFuzzRegister(KM_FUZZ_TEXT(KM_FUZZ_TARGET), &LLVMFuzzerTestOneInput, &KmFuzzSeeds);
}
#elif !defined(KM_FUZZ_ENTRY)
// A libFuzzer program holds one target: FuzzSupport.cpp defines the real entry around this one.
extern "C" int KmFuzzTestOneInput(const uint8_t* data, size_t size);
#define LLVMFuzzerTestOneInput KmFuzzTestOneInput
void KmFuzzSeeds(std::vector<std::string>& seeds);
#else
void KmFuzzSeeds(std::vector<std::string>& seeds);
extern "C" int KmFuzzTestOneInput(const uint8_t* data, size_t size);
#endif

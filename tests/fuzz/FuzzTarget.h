// What every fuzz target defines: the entry the fuzzers call and the seeds it starts from.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Runs the reader on one input and checks what it promises; returns 0 (inputs are never rejected
// from the corpus). A broken promise aborts, so both the fuzzer and the seed runner report it.
// Each target writes its entry under this name; FuzzSupport.cpp defines the real entry around it,
// so an exception escaping a reader aborts with its text instead of passing unseen.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int KmFuzzTestOneInput(const uint8_t* data, size_t size);
#ifndef KM_FUZZ_ENTRY
#define LLVMFuzzerTestOneInput KmFuzzTestOneInput
#endif

// Valid inputs made with the project's own writers; the fuzzers start from them.
void KmFuzzSeeds(std::vector<std::string>& seeds);

// Aborts with a message when a promise of the reader does not hold.
#define KM_FUZZ_CHECK(condition)                                                                             \
    do {                                                                                                     \
        if (!(condition))                                                                                    \
            KmFuzzFail(__FILE__, __LINE__, #condition);                                                      \
    } while (0)

[[noreturn]] void KmFuzzFail(const char* file, int line, const char* condition);

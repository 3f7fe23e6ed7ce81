// Processor faults (bad memory access, division by zero, illegal instructions, stack overflow)
// turned into one report callback that runs on an alternate stack; the process never resumes.
#pragma once
#include "platform/Clock.h"

#include <cstddef>
#include <cstdint>

namespace platform {

enum class FaultKind {
    Other,
    AccessViolation,
    StackOverflow,
    IntDivideByZero,
    IntOverflow,
    FltDivideByZero,
    FltOverflow,
    FltUnderflow,
    FltInexactResult,
    FltInvalidOperation,
    ArrayBoundsExceeded,
    IllegalInstruction,
    PrivInstruction,
    DatatypeMisalignment,
    InPageError,
};

// The general registers of the faulting thread (x86-64 names; zero where the machine has none).
struct FaultRegisters
{
    uint64_t rip = 0, rax = 0, rbx = 0, rcx = 0, rdx = 0, rsi = 0, rdi = 0, rbp = 0, rsp = 0;
    uint64_t r8 = 0, r9 = 0, r10 = 0, r11 = 0, r12 = 0, r13 = 0, r14 = 0, r15 = 0;
};

struct FaultInfo
{
    int signal = 0;
    FaultKind kind = FaultKind::Other;
    uint64_t address = 0; // the address an access violation touched
    bool write = false;   // the access violation was a write
    bool hasRegisters = false;
    FaultRegisters registers;
    // 64-bit words from the stack pointer upwards, never beyond the end of the thread's stack;
    // none when the stack is unknown or overflowed.
    const uint64_t* stack = nullptr;
    size_t stackWords = 0;
};

// Runs inside the signal handler: it may only use async-signal-safe calls (plain descriptor
// writes, no allocation, no locks, no stdio).
using FaultCallback = void (*)(const FaultInfo& fault);

// Installs the handler for SIGSEGV, SIGBUS, SIGFPE and SIGILL with an alternate stack for the
// calling thread, so that a stack overflow can still be reported. In sanitizer builds SIGSEGV
// stays with the sanitizer. After the callback the process ends by the signal's default action.
// At most maxStackWords (up to 512) words of the stack are passed on.
bool InstallFaultHandler(FaultCallback callback, size_t maxStackWords);
// Puts the previous handlers back.
void RemoveFaultHandler();
// True when this build leaves SIGSEGV to a sanitizer.
bool FaultHandlerLeavesSegvToSanitizer();

// The local wall clock from async-signal-safe calls only: the real time plus the time zone's
// offset as it was when the handler was installed.
LocalTime SignalSafeLocalTime();

} // namespace platform

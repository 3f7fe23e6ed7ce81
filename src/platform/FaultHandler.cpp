// Signal handlers for processor faults, on an alternate stack, ending the process afterwards.
#include "platform/FaultHandler.h"

#include <atomic>
#include <csignal>
#include <ctime>

#include <pthread.h>
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define KM_SEGV_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || __has_feature(thread_sanitizer)
// Clang announces its sanitizers through __has_feature, which is asked in a nested #if because a
// preprocessor without that operator could not parse the call on the #elif line.
#define KM_SEGV_SANITIZER 1
#endif
#endif
#ifndef KM_SEGV_SANITIZER
#define KM_SEGV_SANITIZER 0
#endif

namespace platform {
namespace {

// The index into this array is shared by g_previous and g_installed, so the three belong together.
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];

// Instrumented builds need more room on the alternate stack; static so that nothing is allocated
// when it is needed.
alignas(16) char g_altStack[256 * 1024];

// The stack words are copied here first, so that the callback reads ordinary memory.
constexpr size_t kMaxStackWords = 512;
// One static buffer is enough because g_handling lets a single report through; FaultInfo::stack
// points into it.
uint64_t g_stackCopy[kMaxStackWords];

FaultCallback g_callback = nullptr;
size_t g_maxStackWords = 0;
// An entry holds a real action only while the g_installed flag of the same index is true.
struct sigaction g_previous[kSignalCount];
bool g_installed[kSignalCount] = {};
std::atomic<bool> g_handling{false};
// Seconds to add to UTC. It is worked out at installation because localtime_r may not be called in
// a signal handler, and it stays 0 when that call fails.
long g_zoneOffsetSeconds = 0;
// The main thread's stack, [low, high); both 0 when unknown.
uintptr_t g_stackLow = 0;
uintptr_t g_stackHigh = 0;

bool IsSegvLeftToSanitizer()
{
    return KM_SEGV_SANITIZER != 0;
}

// Without a siginfo the code is 0, so SIGFPE becomes Other, SIGBUS InPageError and SIGILL
// IllegalInstruction. Stack overflow is not decided here: it arrives as a plain SIGSEGV, and
// Handler overrides the kind once the registers are known.
FaultKind KindOf(int sig, int code)
{
    switch (sig) {
    case SIGSEGV:
        return FaultKind::AccessViolation;
    case SIGBUS:
        return code == BUS_ADRALN ? FaultKind::DatatypeMisalignment : FaultKind::InPageError;
    case SIGILL:
        return (code == ILL_PRVOPC || code == ILL_PRVREG) ? FaultKind::PrivInstruction
                                                          : FaultKind::IllegalInstruction;
    case SIGFPE:
        switch (code) {
        case FPE_INTDIV:
            return FaultKind::IntDivideByZero;
        case FPE_INTOVF:
            return FaultKind::IntOverflow;
        case FPE_FLTDIV:
            return FaultKind::FltDivideByZero;
        case FPE_FLTOVF:
            return FaultKind::FltOverflow;
        case FPE_FLTUND:
            return FaultKind::FltUnderflow;
        case FPE_FLTRES:
            return FaultKind::FltInexactResult;
        case FPE_FLTINV:
            return FaultKind::FltInvalidOperation;
        case FPE_FLTSUB:
            return FaultKind::ArrayBoundsExceeded;
        default:
            return FaultKind::Other;
        }
    default:
        return FaultKind::Other;
    }
}

// On other machines hasRegisters stays false, which also turns off the overflow test and the stack
// copy in Handler.
void ReadRegisters(const void* context, FaultInfo& info)
{
#if defined(__x86_64__) && defined(__linux__)
    if (!context)
        return;
    const mcontext_t& m = static_cast<const ucontext_t*>(context)->uc_mcontext;
    FaultRegisters& r = info.registers;
    r.rip = static_cast<uint64_t>(m.gregs[REG_RIP]);
    r.rax = static_cast<uint64_t>(m.gregs[REG_RAX]);
    r.rbx = static_cast<uint64_t>(m.gregs[REG_RBX]);
    r.rcx = static_cast<uint64_t>(m.gregs[REG_RCX]);
    r.rdx = static_cast<uint64_t>(m.gregs[REG_RDX]);
    r.rsi = static_cast<uint64_t>(m.gregs[REG_RSI]);
    r.rdi = static_cast<uint64_t>(m.gregs[REG_RDI]);
    r.rbp = static_cast<uint64_t>(m.gregs[REG_RBP]);
    r.rsp = static_cast<uint64_t>(m.gregs[REG_RSP]);
    r.r8 = static_cast<uint64_t>(m.gregs[REG_R8]);
    r.r9 = static_cast<uint64_t>(m.gregs[REG_R9]);
    r.r10 = static_cast<uint64_t>(m.gregs[REG_R10]);
    r.r11 = static_cast<uint64_t>(m.gregs[REG_R11]);
    r.r12 = static_cast<uint64_t>(m.gregs[REG_R12]);
    r.r13 = static_cast<uint64_t>(m.gregs[REG_R13]);
    r.r14 = static_cast<uint64_t>(m.gregs[REG_R14]);
    r.r15 = static_cast<uint64_t>(m.gregs[REG_R15]);
    info.hasRegisters = true;
    // Page-fault error code: bit 1 is set for a write.
    if (info.signal == SIGSEGV)
        info.write = (m.gregs[REG_ERR] & 0x2) != 0;
#else
    (void)context;
    (void)info;
#endif
}

// A fault just below the stack pointer (a push, a call, a large frame) is the stack running out.
bool IsStackOverflow(const FaultInfo& info)
{
    if (info.signal != SIGSEGV || !info.hasRegisters)
        return false;
    const uint64_t sp = info.registers.rsp;
    // Both tests add to the address instead of subtracting from the other side, so a small stack
    // pointer cannot wrap below zero. With sp = 0x100000, addresses 0xF0000 to 0x100FFF count as
    // near.
    const bool nearPointer = info.address + 65536 >= sp && info.address < sp + 4096;
    // Catches a frame so large that the address is far from the pointer: up to 1 MiB below the
    // recorded stack still counts.
    const bool belowMainStack = g_stackLow != 0 && info.address < g_stackLow && info.address + (1u << 20) >= g_stackLow;
    return nearPointer || belowMainStack;
}

// Raw reads of the faulting thread's stack: an instrumented build keeps poisoned red zones there,
// which are part of the picture, not faults of this copy.
__attribute__((no_sanitize("address", "hwaddress"))) size_t CopyStack(uintptr_t from, size_t words)
{
    // The volatile reads keep the compiler from replacing the loop with a memcpy call, which a
    // sanitizer would check.
    const volatile uint64_t* source = reinterpret_cast<const volatile uint64_t*>(from);
    for (size_t i = 0; i < words; ++i)
        g_stackCopy[i] = source[i];
    return words;
}

// Runs on the alternate stack and fills the whole FaultInfo before the callback sees it. The order
// matters: registers first, then the overflow test that needs them, and the stack copy only when
// there was no overflow and the pointer is aligned and inside the recorded stack. A fault on
// another thread has its pointer outside those bounds and is reported without stack words.
void Handler(int sig, siginfo_t* si, void* context)
{
    if (g_handling.exchange(true)) {
        // Another thread is already writing the report; it ends the process.
        for (;;)
            ::pause();
    }
    FaultInfo info;
    info.signal = sig;
    info.kind = KindOf(sig, si ? si->si_code : 0);
    info.address = si ? reinterpret_cast<uintptr_t>(si->si_addr) : 0;
    ReadRegisters(context, info);
    if (IsStackOverflow(info)) {
        info.kind = FaultKind::StackOverflow;
    } else if (info.hasRegisters && g_stackLow != 0 && info.registers.rsp >= g_stackLow &&
               info.registers.rsp < g_stackHigh && info.registers.rsp % 8 == 0) {
        // Words left up to the top of the stack: with the pointer 80 bytes below g_stackHigh this
        // is 10, and no more than 10 are copied however large the limit is.
        const size_t available = (g_stackHigh - info.registers.rsp) / 8;
        info.stackWords = CopyStack(static_cast<uintptr_t>(info.registers.rsp),
                                    available < g_maxStackWords ? available : g_maxStackWords);
        info.stack = g_stackCopy;
    }
    if (g_callback)
        g_callback(info);

    // Never resume: the default action ends the process with this signal, whether the fault comes
    // back when the instruction is retried or the raised copy is delivered on return.
    struct sigaction dfl = {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    ::raise(sig);
}

// Records the bounds of the calling thread's stack, so InstallFaultHandler has to run on the
// thread whose stack words are wanted. On failure the bounds keep their earlier values.
void FindMainStack()
{
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0)
        return;
    void* address = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&attr, &address, &size) == 0 && address && size) {
        g_stackLow = reinterpret_cast<uintptr_t>(address);
        g_stackHigh = g_stackLow + size;
    }
    pthread_attr_destroy(&attr);
}

} // namespace

bool FaultHandlerLeavesSegvToSanitizer()
{
    return IsSegvLeftToSanitizer();
}

bool InstallFaultHandler(FaultCallback callback, size_t maxStackWords)
{
    // Puts an earlier installation's handlers back first; otherwise g_previous would save our own
    // Handler as the one to restore.
    RemoveFaultHandler();
    g_callback = callback;
    // The clamp keeps CopyStack inside g_stackCopy: a request for 1000 words becomes 512.
    g_maxStackWords = maxStackWords < kMaxStackWords ? maxStackWords : kMaxStackWords;
    // Everything Handler reads is set before the first sigaction below, since a fault may arrive
    // as soon as that returns.
    g_handling = false;
    FindMainStack();

    const time_t now = ::time(nullptr);
    struct tm local = {};
    if (::localtime_r(&now, &local))
        g_zoneOffsetSeconds = local.tm_gmtoff;

    stack_t alt = {};
    alt.ss_sp = g_altStack;
    alt.ss_size = sizeof g_altStack;
    alt.ss_flags = 0;
    // The alternate stack belongs to the calling thread alone; other threads do not inherit it.
    if (::sigaltstack(&alt, nullptr) != 0)
        return false;

    bool ok = true;
    for (int i = 0; i < kSignalCount; ++i) {
        if (kSignals[i] == SIGSEGV && IsSegvLeftToSanitizer())
            continue;
        struct sigaction action = {};
        action.sa_sigaction = Handler;
        // SA_ONSTACK lets Handler run when the normal stack is exhausted. SA_NODEFER is left out,
        // so the signal stays blocked during Handler and the copy raised at its end waits until
        // the return.
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        g_installed[i] = ::sigaction(kSignals[i], &action, &g_previous[i]) == 0;
        // One failure makes the result false, but the loop goes on and the handlers that did
        // install stay in place.
        ok = ok && g_installed[i];
    }
    return ok;
}

void RemoveFaultHandler()
{
    for (int i = 0; i < kSignalCount; ++i) {
        // Signals that were skipped or failed have no saved action, so they are left alone.
        // Clearing the flag makes a second call do nothing.
        if (g_installed[i])
            ::sigaction(kSignals[i], &g_previous[i], nullptr);
        g_installed[i] = false;
    }
    g_callback = nullptr;
}

LocalTime SignalSafeLocalTime()
{
    struct timespec ts = {};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    const long long seconds = static_cast<long long>(ts.tv_sec) + g_zoneOffsetSeconds;
    long long days = seconds / 86400;
    long long rest = seconds % 86400;
    // Division rounds towards zero, so a time before 1970 needs a floor: -1 second gives day 0 and
    // rest -1, corrected to day -1 and 86399, which is 23:59:59 on 1969-12-31.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    LocalTime t;
    t.hour = static_cast<int>(rest / 3600);
    t.minute = static_cast<int>(rest / 60 % 60);
    t.second = static_cast<int>(rest % 60);
    t.millisecond = static_cast<int>(ts.tv_nsec / 1000000);
    t.weekday = static_cast<int>(((days % 7) + 11) % 7); // 1970-01-01 was a Thursday
    // Civil date from days since 1970-01-01 (proleptic Gregorian calendar).
    const long long z = days + 719468;
    // Eras are 400 years of 146097 days, counted from a 1 March; the subtraction makes negative
    // days round down, so doe stays within 0 to 146096.
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    // Years start in March here, which puts the leap day last. For day 0, z = 719468 gives era 4,
    // doe 135080, yoe 369, doy 306 and mp 10, hence 1 January.
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the March-based year before, so they add one: 369 + 1600 + 1
    // = 1970.
    t.year = static_cast<int>(yoe + era * 400 + (t.month <= 2 ? 1 : 0));
    return t;
}

} // namespace platform

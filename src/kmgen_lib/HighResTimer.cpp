// The high-resolution clock on the platform's microsecond monotonic clock.
#include "kmgen_lib/HighResTimer.h"

#include "kmgen_lib/SmallServices.h"

#include "platform/Clock.h"
#include "platform/Process.h"

#include <atomic>

namespace km {
namespace {
// The platform clock counts microseconds: 1000 ticks per millisecond.
constexpr double kTicksPerMs = 1000.0;
std::atomic<uint64_t> g_start{0};
// Separate from the start count, which may legitimately be 0 on the first reading.
std::atomic<bool> g_started{false};

void WaitForNextMs(uint32_t from)
{
    while (platform::MonotonicMs() == from) {
    }
}
} // namespace

void InitHighResTimer()
{
    g_start = platform::MonotonicUs();
    g_started = true;
}

uint64_t GetHighResTicks()
{
    if (!g_started)
        InitHighResTimer();
    const uint64_t now = platform::MonotonicUs();
    const uint64_t start = g_start;
    return now < start ? 0 : now - start;
}

double GetTicksPerMs()
{
    return kTicksPerMs;
}

double GetTimeMs()
{
    return static_cast<double>(static_cast<int64_t>(GetHighResTicks())) / kTicksPerMs;
}

double GetCpuMHz()
{
    const double reported = platform::ReportedCpuMHz();
    if (reported > 0)
        return reported;
    uint64_t mhz = 0;
    for (int attempt = 0; attempt < 4 && mhz <= 100; ++attempt) {
        WaitForNextMs(platform::MonotonicMs());
        const uint32_t tick = platform::MonotonicMs();
        const uint64_t first = ReadTimeStampCounter();
        WaitForNextMs(tick);
        const uint64_t second = ReadTimeStampCounter();
        // Cycles in one millisecond, rounded, in thousands; in 64 bits so fast processors do not
        // overflow.
        mhz = ((second - first + 500) * 1000) / 1000000;
    }
    return static_cast<double>(mhz);
}

} // namespace km

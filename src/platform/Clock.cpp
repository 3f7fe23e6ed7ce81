// Monotonic and wall clocks with test overrides.
#include "platform/Clock.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <mutex>

namespace platform {
namespace {
// Serves elapsed time from the steady clock and calendar time from the system clock, each
// replaceable by a function. One lock guards both replacements and is held while they run, so a
// replacement must not call the setters.
std::mutex g_overrideLock;
std::function<uint64_t()> g_usOverride;
// The scheduler reads the clock before every script line: without an override no lock is taken.
std::atomic<bool> g_hasUsOverride{false};
std::function<LocalTime()> g_localOverride;

uint64_t RealMonotonicUs()
{
    using namespace std::chrono;
    // The first reading fixes the zero point, so times count from there.
    static const steady_clock::time_point start = steady_clock::now();
    return static_cast<uint64_t>(duration_cast<microseconds>(steady_clock::now() - start).count());
}
} // namespace

uint64_t MonotonicUs()
{
    if (g_hasUsOverride.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> lock(g_overrideLock);
        // Tested again under the lock, as the override may have been removed since the flag was
        // read.
        if (g_usOverride)
            return g_usOverride();
    }
    return RealMonotonicUs();
}

uint32_t MonotonicMs()
{
    // Wraps to 0 after 2^32 ms, about 49.7 days; unsigned differences stay right across one wrap.
    return static_cast<uint32_t>(MonotonicUs() / 1000);
}

void SetClockOverride(std::function<uint64_t()> microsecondsSource)
{
    std::lock_guard<std::mutex> lock(g_overrideLock);
    g_usOverride = std::move(microsecondsSource);
    // Stored after the function is in place, so a reader seeing true finds it set.
    g_hasUsOverride.store(static_cast<bool>(g_usOverride), std::memory_order_release);
}

int64_t GetSecondsSince1970()
{
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

LocalTime GetLocalTime()
{
    {
        std::lock_guard<std::mutex> lock(g_overrideLock);
        if (g_localOverride)
            return g_localOverride();
    }
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    LocalTime lt;
    // tm counts years from 1900 and months from 0: 126 and 0 become 2026 and 1.
    lt.year = tm.tm_year + 1900;
    lt.month = tm.tm_mon + 1;
    lt.day = tm.tm_mday;
    lt.hour = tm.tm_hour;
    lt.minute = tm.tm_min;
    lt.second = tm.tm_sec;
    lt.weekday = tm.tm_wday;
    lt.millisecond = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    return lt;
}

void SetLocalTimeOverride(std::function<LocalTime()> source)
{
    std::lock_guard<std::mutex> lock(g_overrideLock);
    g_localOverride = std::move(source);
}

} // namespace platform

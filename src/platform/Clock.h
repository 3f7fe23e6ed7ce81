// Monotonic millisecond clock and local time parts; tests inject their own clock.
#pragma once
#include <cstdint>
#include <functional>

namespace platform {

// Milliseconds since an arbitrary start, never going backwards.
uint32_t MonotonicMs();
// Microsecond resolution reading of the same clock.
uint64_t MonotonicUs();

// Replaces the clock (tests); an empty function restores the real one.
void SetClockOverride(std::function<uint64_t()> microsecondsSource);

struct LocalTime
{
    int year = 0;  // e.g. 2026
    int month = 0; // 1..12
    int day = 0;   // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    int weekday = 0; // 0 = Sunday
};

LocalTime GetLocalTime();
// The wall clock in whole seconds since 1970-01-01 00:00 UTC.
int64_t GetSecondsSince1970();
// Replaces the wall clock (tests); an empty function restores the real one.
void SetLocalTimeOverride(std::function<LocalTime()> source);

} // namespace platform

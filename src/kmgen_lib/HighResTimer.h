// The high-resolution clock, the frame clock's millisecond reading and the processor clock.
#pragma once
#include <cstdint>

namespace km {

// Takes the start count and the ticks per millisecond.
void InitHighResTimer();
// Ticks since the start count (initialising the clock on first use); 0 should the counter ever
// read below the start.
uint64_t GetHighResTicks();
double GetTicksPerMs();
// Milliseconds since the start count.
double GetTimeMs();

// The processor clock in MHz as the system reports it, else measured over one millisecond of the
// monotonic clock with the time-stamp counter (up to 4 tries, ending once above 100).
double GetCpuMHz();

} // namespace km

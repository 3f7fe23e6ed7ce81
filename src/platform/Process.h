// Child processes without a shell, process queries, threads and the processor's cycle counter.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Splits a Windows-style command line into arguments: blanks separate, double quotes group,
// backslashes are literal except before a quote (2n backslashes + quote: n backslashes and the
// quote toggles grouping; 2n+1: n backslashes and a literal quote).
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

// Starts argv[0] (searched in PATH when it has no '/') with the arguments, inheriting the
// standard streams; no shell is involved. With wait, returns once the child has ended and, when
// exitStatus is given, stores its exit status there (128 + the signal for a child that a signal
// ended). Returns the child's process id, 0 when it could not be started (exitStatus untouched).
// Children that are not waited for are reaped in the background when they end.
int SpawnProcess(const std::vector<std::string>& argv, bool wait, int* exitStatus = nullptr);

bool IsProcessAlive(int pid);

// Resident memory of the process in bytes; 0 when it cannot be read.
uint64_t ProcessResidentBytes(int pid);

// Runs the routine on a new detached thread; returns a non-zero id, 0 when no thread started.
uint32_t StartDetachedThread(std::function<void()> routine);

// The processors this process may run on (its affinity mask, as `taskset` sets it), at least 1.
// std::thread::hardware_concurrency counts every processor of the machine instead.
unsigned UsableProcessors();

// The processor's cycle (time-stamp) counter; a nanosecond clock where there is none.
uint64_t ReadCycleCounter();

// The processor clock as the system reports it ("cpu MHz" of /proc/cpuinfo); 0 when unknown.
double ReportedCpuMHz();

} // namespace platform

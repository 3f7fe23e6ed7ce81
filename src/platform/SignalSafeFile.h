// Appending to a file with async-signal-safe calls only (crash reports from a signal handler).
#pragma once
#include <cstddef>

namespace platform {

// Opens the file for appending (creating it), writes every byte and closes it; false on failure.
bool SignalSafeAppendFile(const char* path, const char* data, size_t size);

} // namespace platform

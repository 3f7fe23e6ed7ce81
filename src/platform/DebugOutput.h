// The debugger output channel: developer messages that go neither to the player nor to the log.
#pragma once
#include <functional>

namespace platform {

// Writes the text as it is to standard error (or to the sink a test installed).
void DebugOutput(const char* text);

// Replaces the channel (tests); an empty function restores standard error.
void SetDebugOutputSink(std::function<void(const char*)> sink);

} // namespace platform

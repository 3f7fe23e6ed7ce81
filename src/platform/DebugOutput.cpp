// The debugger output channel on standard error, replaceable in tests.
#include "platform/DebugOutput.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace platform {

namespace {

std::mutex sinkLock;
std::function<void(const char*)> sink;

} // namespace

void DebugOutput(const char* text)
{
    if (!text)
        return;
    std::lock_guard<std::mutex> hold(sinkLock);
    if (sink) {
        sink(text);
        return;
    }
    std::fputs(text, stderr);
    std::fflush(stderr);
}

void SetDebugOutputSink(std::function<void(const char*)> newSink)
{
    std::lock_guard<std::mutex> hold(sinkLock);
    sink = std::move(newSink);
}

} // namespace platform

// The log hook of the sound and video code.
#include "media/MediaLog.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {
std::mutex g_lock;
std::function<void(const char*)> g_hook;
} // namespace

void SetMediaLogHook(std::function<void(const char*)> hook)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_hook = std::move(hook);
}

void MediaLog(const char* format, ...)
{
    // Longer messages are cut to 1023 characters plus the terminating null.
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // Held while the hook runs, so hook calls never overlap; the hook must not call MediaLog
    // itself, as the mutex is not recursive.
    std::lock_guard<std::mutex> lock(g_lock);
    if (g_hook)
        g_hook(line);
    else
        std::fputs(line, stderr);
}

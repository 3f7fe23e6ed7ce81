// The two text logs. Several threads write them, so each message is handled whole under its
// log's lock.
#include "services/Log.h"

#include "platform/SignalSafeFile.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

// Formats each message and sends it, by the mode of its log, to the console writer or through a
// memory buffer to a text file. The public functions pick one of two LogState records and pass it
// to the shared helpers, where Handle formats first and then takes that log's lock to deliver. The
// file modes need log_open first, because text is dropped while there is no buffer; console mode
// works without one. log_close frees the buffers without flushing, so call the flush functions
// before it to keep an unfinished line. log_flushFromSignal is the one path that reads this state
// without the locks.
int16_t g_sLogMode = LOG_MODE_CONSOLE;
int16_t g_sNetLogMode = LOG_MODE_OFF;

namespace {

// One log's state. The mode is a pointer because the setting itself is a global that other code
// assigns directly, so a new value takes effect at the next message.
struct LogState
{
    LogState(int16_t* m, const char* name) : mode(m) { std::snprintf(fileName, sizeof fileName, "%s", name); }
    int16_t* mode;
    char fileName[256] = {};
    char* buffer = nullptr; // kLogBufferSize bytes once the logs are open
    // Characters waiting in the buffer, not counting the terminating zero that Append puts after
    // them.
    size_t used = 0;
    std::mutex lock;
};

LogState s_game(&g_sLogMode, "TKLog.txt");
LogState s_net(&g_sNetLogMode, "TKNetLog.txt");
// Shared by both logs, while each log has a lock of its own, so two threads can be inside the
// writer at once, one for each log.
LogConsoleWriter s_consoleWriter = nullptr;

// The caller must already hold the log's lock: Handle calls this in the middle of a message, and a
// std::mutex cannot be locked twice by the same thread. In the off and console modes it returns
// early and leaves the buffer as it is.
void FlushLocked(LogState& log)
{
    if (log.buffer == nullptr || (*log.mode != LOG_MODE_FILE && *log.mode != LOG_MODE_FILE_THROUGH))
        return;
    if (log.used > 0) {
        // Text that cannot be written is dropped: the log must never stop the game. The file is
        // open only while it is written, so the log holds no descriptor between its lines.
        if (FILE* f = std::fopen(log.fileName, "a")) {
            std::fwrite(log.buffer, 1, log.used, f);
            std::fclose(f);
        }
    }
    log.used = 0;
    log.buffer[0] = '\0';
}

// Does no bounds check of its own. The caller holds the lock and must make sure that used + n
// stays below kLogBufferSize, so that the terminating zero still fits.
void Append(LogState& log, const char* text, size_t n)
{
    if (log.buffer == nullptr)
        return;
    std::memcpy(log.buffer + log.used, text, n);
    log.used += n;
    log.buffer[log.used] = '\0';
}

// Formatting goes into a buffer on the caller's stack, so the lock is needed just for the delivery
// and threads do not wait for each other's formatting.
void Handle(LogState& log, const char* format, va_list args)
{
    if (*log.mode == LOG_MODE_OFF)
        return;
    char message[kLogMessageSize];
    const int written = std::vsnprintf(message, sizeof message, format, args);
    if (written < 0)
        return;
    // vsnprintf returns the length the full text would have had, so the kept length is measured
    // again. A message of 2500 characters gives written = 2500 but n = 1999.
    const size_t n = std::strlen(message);
    std::lock_guard<std::mutex> guard(log.lock);
    switch (*log.mode) {
    case LOG_MODE_CONSOLE:
        // The writer runs with this log's lock held, so it must not write to the same log itself:
        // that would wait for a lock its own thread owns.
        if (s_consoleWriter != nullptr)
            s_consoleWriter(message);
        break;
    case LOG_MODE_FILE:
        // With 4000 characters waiting, a message of 999 reaches 4999 and flushes first, while one
        // of 998 is still added and leaves used at 4998, with its zero at index 4998 of 5000.
        if (n + log.used >= static_cast<size_t>(kLogFlushAt))
            FlushLocked(log);
        Append(log, message, n);
        // Whole lines reach the file as they are written, so a killed game leaves its log.
        if (n > 0 && message[n - 1] == '\n')
            FlushLocked(log);
        break;
    case LOG_MODE_FILE_THROUGH:
        // Every message is written out before the call returns, even one that does not end a line.
        Append(log, message, n);
        FlushLocked(log);
        break;
    default:
        break;
    }
}

// A buffer that already exists is kept and emptied, so opening twice allocates once, but text
// still waiting from before is lost.
void Open(LogState& log)
{
    std::lock_guard<std::mutex> guard(log.lock);
    if (log.buffer == nullptr)
        log.buffer = new char[kLogBufferSize];
    log.used = 0;
    log.buffer[0] = '\0';
}

// Waiting text is thrown away here, not written. With the buffer null, Append and both flush paths
// return early until Open runs again.
void Close(LogState& log, const char* defaultName, int16_t defaultMode)
{
    std::lock_guard<std::mutex> guard(log.lock);
    delete[] log.buffer;
    log.buffer = nullptr;
    log.used = 0;
    std::snprintf(log.fileName, sizeof log.fileName, "%s", defaultName);
    *log.mode = defaultMode;
}

// Takes no lock, so it may run while another thread is halfway through changing the same record.
void FlushFromSignal(LogState& log)
{
    const int16_t mode = *log.mode;
    if (log.buffer == nullptr || (mode != LOG_MODE_FILE && mode != LOG_MODE_FILE_THROUGH))
        return;
    size_t used = log.used;
    // Since the count is read without the lock, a value outside the buffer is treated as nothing
    // to write instead of being used as a length.
    if (used >= static_cast<size_t>(kLogBufferSize))
        used = 0;
    if (used > 0)
        platform::SignalSafeAppendFile(log.fileName, log.buffer, used);
    // Clears the count so that a second call does not append the same text again.
    log.used = 0;
}

} // namespace

// Both buffers must exist before the banner, or Append would drop it. With the network log off,
// Handle discards the banner, so the mode has to be set before this call.
void log_open()
{
    Open(s_game);
    Open(s_net);
    log_netPrintf("\n\n\n************************************************\n");
    log_netPrintf("*** Start:\n");
    log_netPrintf("************************************************\n\n");
}

void log_printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Handle(s_game, format, args);
    va_end(args);
}

void log_netPrintf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Handle(s_net, format, args);
    va_end(args);
}

void log_flush()
{
    std::lock_guard<std::mutex> guard(s_game.lock);
    FlushLocked(s_game);
}

void log_netFlush()
{
    std::lock_guard<std::mutex> guard(s_net.lock);
    FlushLocked(s_net);
}

// Passing null detaches the view; Handle then drops console text instead of calling through the
// pointer.
void log_setConsoleWriter(LogConsoleWriter writer)
{
    s_consoleWriter = writer;
}

// Each name is changed under its own log's lock, and the inner block releases the first lock
// before the second is taken, so the two are never held together. Text already waiting goes to the
// new file, because the name is read when the buffer is flushed.
void log_setFileNames(const char* gameLog, const char* netLog)
{
    {
        std::lock_guard<std::mutex> guard(s_game.lock);
        std::snprintf(s_game.fileName, sizeof s_game.fileName, "%s", gameLog ? gameLog : "");
    }
    std::lock_guard<std::mutex> guard(s_net.lock);
    std::snprintf(s_net.fileName, sizeof s_net.fileName, "%s", netLog ? netLog : "");
}

void log_flushFromSignal()
{
    FlushFromSignal(s_game);
    FlushFromSignal(s_net);
}

void log_close()
{
    Close(s_game, "TKLog.txt", LOG_MODE_CONSOLE);
    Close(s_net, "TKNetLog.txt", LOG_MODE_OFF);
}

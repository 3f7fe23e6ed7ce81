// The game log and the network log: off, to the console view, buffered into a file, or through.
#pragma once
#include <cstdint>

// Modes of a log.
constexpr int16_t LOG_MODE_OFF = 0;
constexpr int16_t LOG_MODE_CONSOLE = 1;
constexpr int16_t LOG_MODE_FILE = 2;
constexpr int16_t LOG_MODE_FILE_THROUGH = 3;

// Messages are formatted into this many bytes; longer ones are cut to one less.
constexpr int kLogMessageSize = 2000;
// Buffered text; a message that would make it reach kLogFlushAt bytes flushes first.
constexpr int kLogBufferSize = 5000;
constexpr int kLogFlushAt = 4999;

// The command line sets these before log_open; the game log starts at the console, the
// network log off.
extern int16_t g_sLogMode;
extern int16_t g_sNetLogMode;

// Allocates and empties both buffers and writes the start banner into the network log.
void log_open();
void log_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void log_netPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes the buffered text to the log's file (modes 2 and 3) and empties the buffer.
void log_flush();
void log_netFlush();

// Where mode 1 writes: the debug console view's text window. Null (no view) drops the text.
using LogConsoleWriter = void (*)(const char* text);
void log_setConsoleWriter(LogConsoleWriter writer);

// The files ("TKLog.txt", "TKNetLog.txt" in the working folder); at most 255 characters.
void log_setFileNames(const char* gameLog, const char* netLog);

// For the crash handler: writes both buffers to their files with plain descriptor writes only
// and without taking the logs' locks (another thread may hold one while the process dies).
void log_flushFromSignal();

// Frees the buffers and restores the starting modes and file names (tests).
void log_close();

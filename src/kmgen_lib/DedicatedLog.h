// The dedicated server's log text: a bounded buffer that drops its oldest lines to make room.
#pragma once
#include <cstdint>

namespace km {

constexpr int16_t kDedicatedLogDefaultCapacity = 5000;

// A fresh buffer of capacity bytes (terminator included) holding the banner.
void DedicatedLogCreate(int16_t capacity = kDedicatedLogDefaultCapacity);
// Drops the oldest lines until the text fits; a text longer than the whole buffer keeps only its
// newest part. Nothing happens without a buffer.
void DedicatedLogAppend(const char* text);
// Removes the first line with its newline; without a newline the buffer becomes empty.
void DedicatedLogDropLine();
// The lines that fit the window: the text after the hidden lines; null when there are fewer
// lines than hidden ones, or no buffer.
const char* DedicatedLogGetText();
void DedicatedLogSetVisibleLines(int16_t n);
// 1 + the newlines after the first character; 0 without a buffer.
int32_t DedicatedLogCountLines();
int16_t DedicatedLogHiddenLines();
void DedicatedLogFree();

// Every byte that entered the buffer since it was made, counted on (a terminal shows the log by
// writing what came after its last mark).
uint64_t DedicatedLogWrittenTotal();
// The text that entered after the mark (a value of DedicatedLogWrittenTotal), as far as the
// buffer still holds it; empty without a buffer.
const char* DedicatedLogTextSince(uint64_t mark);

} // namespace km

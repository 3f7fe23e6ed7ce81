// Clock texts, key state, the time-stamp counter, integer texts and the OEM-to-ANSI key map.
#pragma once
#include <cstdint>

namespace km {

// Current local time "hh:mm:ss", with milliseconds "hh:mm:ss:mmmm", and date "mm/dd/yyyy". Each
// returns a buffer that the next call of the same function (on the same thread) overwrites.
const char* GetTimeText();
const char* GetTimeTextMs();
const char* GetDateText();

// True while the key with the Windows virtual-key code is down.
bool IsKeyDown(int virtualKey);

uint64_t ReadTimeStampCounter();

// The value's text in the radix (2..36; negative values get a '-' in radix 10 only), in the next
// of 20 ring buffers, so 20 results stay valid at once. An empty text for a bad radix.
const char* IntToTextRing(int32_t value, int32_t radix);

// Key codes 127..254 of the OEM code page mapped to the ANSI code page; others unchanged.
int32_t OemToAnsiKey(int32_t keyCode);

} // namespace km

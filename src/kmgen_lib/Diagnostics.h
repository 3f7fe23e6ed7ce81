// Debugging aids: the heap check, the memory guard over the guarded table, unknown error texts.
#pragma once
#include <cstdint>

namespace km {

// There is no process heap to walk here; the sanitizer build checks every heap access, so this
// always reports a sound heap.
bool CheckHeap();

constexpr int32_t kMemGuardEntries = 8192;
// The table the memory guard protects: 8192 four-byte entries.
int32_t* MemGuardTable();
// Makes the table read-only, so that a stray write stops in the debugger; Release undoes it.
bool MemGuardProtect();
bool MemGuardRelease();

// "Unknown Error: 0x%08X" in a static buffer overwritten by the next call.
const char* FormatUnknownError(uint32_t code);

} // namespace km

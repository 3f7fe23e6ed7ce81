// Page protection of memory blocks, for debugging aids that catch stray writes.
#pragma once
#include <cstddef>

namespace platform {

// The size of a memory page; blocks given below must start on a page and span whole pages.
size_t MemoryPageSize();
// Makes the block read-only (a write then faults) or readable and writable again.
bool ProtectMemoryReadOnly(void* block, size_t size);
bool ProtectMemoryReadWrite(void* block, size_t size);

} // namespace platform

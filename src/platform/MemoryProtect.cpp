// Page protection through mprotect.
#include "platform/MemoryProtect.h"

#include <sys/mman.h>
#include <unistd.h>

namespace platform {

size_t MemoryPageSize()
{
    const long size = sysconf(_SC_PAGESIZE);
    // sysconf returns -1 when it cannot tell the size; cast to size_t that would become a huge
    // number, so such answers give 4096.
    return size > 0 ? static_cast<size_t>(size) : 4096;
}

bool ProtectMemoryReadOnly(void* block, size_t size)
{
    return mprotect(block, size, PROT_READ) == 0;
}

bool ProtectMemoryReadWrite(void* block, size_t size)
{
    return mprotect(block, size, PROT_READ | PROT_WRITE) == 0;
}

} // namespace platform

// Debugging aids: heap check, memory guard, unknown error texts.
#include "kmgen_lib/Diagnostics.h"

#include "platform/MemoryProtect.h"

#include <cstdio>
#include <cstdlib>

namespace km {
namespace {

constexpr size_t kTableBytes = sizeof(int32_t) * kMemGuardEntries;

// Page protection works on whole pages, so the table gets pages of its own.
struct GuardedTable
{
    size_t bytes = 0;
    int32_t* entries = nullptr;

    GuardedTable()
    {
        const size_t page = platform::MemoryPageSize();
        bytes = (kTableBytes + page - 1) / page * page;
        entries = static_cast<int32_t*>(std::aligned_alloc(page, bytes));
        if (entries)
            for (size_t i = 0; i < bytes / sizeof(int32_t); ++i)
                entries[i] = 0;
    }
};

GuardedTable& Table()
{
    static GuardedTable table; // never freed: a protected block must not go back to the heap
    return table;
}

} // namespace

bool CheckHeap()
{
    return true;
}

int32_t* MemGuardTable()
{
    return Table().entries;
}

bool MemGuardProtect()
{
    GuardedTable& t = Table();
    return t.entries && platform::ProtectMemoryReadOnly(t.entries, t.bytes);
}

bool MemGuardRelease()
{
    GuardedTable& t = Table();
    return t.entries && platform::ProtectMemoryReadWrite(t.entries, t.bytes);
}

const char* FormatUnknownError(uint32_t code)
{
    static char text[32];
    std::snprintf(text, sizeof text, "Unknown Error: 0x%08X", code);
    return text;
}

} // namespace km

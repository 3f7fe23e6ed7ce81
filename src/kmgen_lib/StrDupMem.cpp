// Counted text duplicates on the C heap.
#include "kmgen_lib/StrDupMem.h"

#include <cstdlib>
#include <cstring>

namespace km {
namespace {

int32_t g_byteCount = 0;

} // namespace

char* StrDupMem(const char* text)
{
    if (!text)
        return nullptr;
    // The length stays a size_t: a long text must never turn into a short or negative block.
    const size_t size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(size));
    if (!copy)
        return nullptr;
    std::memcpy(copy, text, size);
    g_byteCount += static_cast<int32_t>(size);
    return copy;
}

void StrDupMemReplace(const char* text, char*& holder)
{
    // Copied before the old text goes, so a holder may be given its own text.
    char* copy = StrDupMem(text);
    if (holder) {
        g_byteCount -= static_cast<int32_t>(std::strlen(holder) + 1);
        std::free(holder);
    }
    holder = copy;
}

int32_t StrDupMemByteCount()
{
    return g_byteCount;
}

} // namespace km

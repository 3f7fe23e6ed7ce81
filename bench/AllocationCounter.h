// Counts the heap allocations a benchmark makes while `s_counting` is on, by replacing the global
// operator new of the program. Include it in exactly one file of a benchmark program. Under the
// address sanitizer nothing is counted: it keeps the allocator to itself.
#pragma once

#include <cstdlib>
#include <new>

namespace {

bool s_counting = false;
long s_allocations = 0;

} // namespace

#if !defined(__SANITIZE_ADDRESS__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size)
{
    if (s_counting)
        ++s_allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
#endif

// A small linear congruential generator for the rasteriser tests' random texels and colours: the
// same sequence on every machine.
#pragma once
#include <cstdint>

namespace platformtest {

inline uint32_t NextRandom(uint32_t& seed)
{
    seed = seed * 1664525u + 1013904223u;
    return seed;
}

} // namespace platformtest

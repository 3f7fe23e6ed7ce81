// The project's pseudo-random generator: a 32-bit linear congruential sequence, upper 15 bits out.
#include "kmgen_lib/ProjectRand.h"

namespace km {

namespace {
uint32_t g_randState = 1;
}

int32_t ProjectRand()
{
    g_randState = g_randState * 214013u + 2531011u;
    return static_cast<int32_t>((g_randState >> 16) & 0x7FFF);
}

void ProjectSeedRand(uint32_t seed)
{
    g_randState = seed;
}

} // namespace km

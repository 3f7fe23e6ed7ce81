// The project's pseudo-random generator: a 32-bit linear congruential sequence, upper 15 bits out.
#include "kmgen_lib/ProjectRand.h"

namespace km {

namespace {
uint32_t g_randState = 1;
uint32_t g_drawRandState = 1;

int32_t Next(uint32_t& state)
{
    state = state * 214013u + 2531011u;
    return static_cast<int32_t>((state >> 16) & 0x7FFF);
}
} // namespace

int32_t ProjectRand()
{
    return Next(g_randState);
}

int32_t DrawRand()
{
    return Next(g_drawRandState);
}

void DrawSeedRand(uint32_t seed)
{
    g_drawRandState = seed;
}

void ProjectSeedRand(uint32_t seed)
{
    g_randState = seed;
}

uint32_t ProjectRandState()
{
    return g_randState;
}

} // namespace km

// The project's one pseudo-random generator: 15-bit results, the same sequence on every machine.
#pragma once
#include <cstdint>

namespace km {

// Largest value ProjectRand returns.
constexpr int32_t kProjectRandMax = 32767;

// Next value of the sequence, 0 to 32767. Use this wherever the game draws a random number, so
// that a seed gives the same draws on every machine and build.
int32_t ProjectRand();

// Restarts the sequence; the shell seeds it once at start-up. Before any seed the sequence
// starts as if seeded with 1.
void ProjectSeedRand(uint32_t seed);
// Where the sequence stands: seeding with it goes on from here (a saved game keeps it).
uint32_t ProjectRandState();

// A second sequence of the same kind for what only one machine's drawing uses (smoke puffs, trails,
// effects): drawing differs between machines, so it never draws from the game's sequence and host,
// clients and replays keep drawing the same game numbers.
int32_t DrawRand();
void DrawSeedRand(uint32_t seed);

} // namespace km

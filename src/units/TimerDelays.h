// Random start delays for one-shot object timers.
#pragma once
#include "kmgen_lib/ProjectRand.h"

#include <algorithm>
#include <cstdint>

namespace km {

// A delay drawn below `range` ms that a timer really runs: a timer started with 0 ms never
// expires, so a draw of 0 (or a range of 1 or less) becomes 1 ms.
inline int32_t RandomTimerDelay(int32_t range)
{
    return range > 1 ? std::max(1, ProjectRand() % range) : 1;
}

// A fixed delay a timer really runs: at least 1 ms.
inline int32_t TimerDelay(int32_t ms)
{
    return std::max(1, ms);
}

} // namespace km

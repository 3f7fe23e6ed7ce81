// The animation counter.
#include "objects/record/AnimCounter.h"

#include <algorithm>
#include <cstdint>

namespace km {

// Steps a frame number between two limits by elapsed milliseconds. A set loads range, kind and
// timing; a running counter's advance then has takeSteps turn the time into whole steps, moves the
// frame and, past a limit, restarts, turns round or stops as sKind says. A stopped counter keeps
// its frame until the next set.
void CAnimCounter::set(int16_t start, int16_t end, int16_t timePerStep, int16_t kind, bool startAtOnce)
{
    if (sKind == ANIM_IDLE) {
        sKind = ANIM_STOPPED_AT_END;
        sCurrent = sPrevious = start;
    }
    sCurrent = start;
    sStart = start;
    sEnd = end;
    sStep = end < start ? -1 : 1;
    sTimePerStep = timePerStep;
    sKind = kind;
    lAccumulated = startAtOnce ? timePerStep : 0;
}

int32_t CAnimCounter::takeSteps(int32_t elapsedMs)
{
    if (sTimePerStep <= 0)
        return 1;
    // The sum is formed in 64 bits and clamped, so a huge elapsed time cannot overflow. With 100
    // ms per step, 30 saved and 250 elapsed, 2 steps are due and 80 ms stay saved.
    const int64_t accumulated = std::clamp<int64_t>(int64_t{lAccumulated} + elapsedMs, INT32_MIN, INT32_MAX);
    if (accumulated < sTimePerStep) {
        lAccumulated = static_cast<int32_t>(accumulated);
        return 0;
    }
    lAccumulated = static_cast<int32_t>(accumulated % sTimePerStep);
    return static_cast<int32_t>(accumulated / sTimePerStep);
}

bool CAnimCounter::advance(int32_t elapsedMs)
{
    if (sKind == ANIM_IDLE)
        return false;
    sPrevious = sCurrent;
    if (isStopped())
        return true;
    const int32_t steps = takeSteps(elapsedMs);
    if (steps == 0)
        return false;
    // 16-bit arithmetic: a long pause wraps the frame rather than overflowing.
    sCurrent = static_cast<int16_t>(static_cast<uint16_t>(sCurrent + static_cast<int64_t>(steps) * sStep));
    const int16_t lo = std::min(sStart, sEnd);
    const int16_t hi = std::max(sStart, sEnd);
    // lo and hi are ordered by value, so a range set backwards runs down and meets its end here.
    if (sCurrent < lo) {
        if (sKind == ANIM_LOOP) {
            sCurrent = sStart;
        } else if (sKind == ANIM_PINGPONG) {
            sStep = 1;
            sCurrent = static_cast<int16_t>(lo + 1);
        } else {
            sCurrent = lo;
            sKind = ANIM_STOPPED_AT_END;
            return true;
        }
    }
    if (sCurrent <= hi)
        return false;
    switch (sKind) {
    case ANIM_LOOP:
        sCurrent = sStart;
        return false;
    case ANIM_PINGPONG_ONCE_SLOW_BACK:
        // Capped because the doubled value must still fit 16 bits: 20000 becomes 32767, not 40000.
        sTimePerStep = static_cast<int16_t>(std::min(2 * sTimePerStep, 32767));
        [[fallthrough]];
    case ANIM_PINGPONG:
    case ANIM_PINGPONG_ONCE:
        sCurrent = static_cast<int16_t>(hi - 1);
        sStep = -1;
        return false;
    default:
        sCurrent = hi;
        sKind = ANIM_STOPPED_AT_END;
        return true;
    }
}

} // namespace km

// Advancing, wrapping and progress of the cyclic counter.
#include "kmgen_lib/_cyclicCounter.h"

#include <cstdint>
#include <limits>

namespace km {

void _cyclicCounter::init(int32_t p, bool l)
{
    period = p;
    looped = l;
    position = 0;
}

void _cyclicCounter::reset()
{
    // A position of -1 marks the counter as not started, and advance() returns 0 until init() puts
    // it back to 0.
    position = -1;
    period = 0;
    looped = false;
    paused = false;
}

float _cyclicCounter::getProgress() const
{
    if (position == -1 || period <= 0)
        return 0.0f;
    // A stopped counter keeps the full sum as its position, so the plain quotient could exceed 1.
    if (!looped && position >= period)
        return 1.0f;
    return static_cast<float>(position) / static_cast<float>(period);
}

int16_t _cyclicCounter::advance(int32_t ticks)
{
    // Cleared before the early return, so a paused or finished counter does not show the wraps of
    // an earlier call.
    wraps = 0;
    if (position == -1 || period <= 0 || paused || (!looped && position >= period))
        return 0;
    // In 64 bits, so a huge step cannot overflow the position.
    const int64_t sum = static_cast<int64_t>(position) + ticks;
    if (sum < period) {
        position = static_cast<int32_t>(sum);
        return 0;
    }
    if (looped) {
        // With period 10, position 7 and 25 ticks the sum is 32: 3 wraps, new position 2.
        const int64_t w = sum / period;
        position = static_cast<int32_t>(sum % period);
        wraps = static_cast<int16_t>(
            w > std::numeric_limits<int16_t>::max() ? std::numeric_limits<int16_t>::max() : w);
        return wraps;
    }
    position = static_cast<int32_t>(
        sum > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max() : sum);
    wraps = 1;
    return 1;
}

} // namespace km

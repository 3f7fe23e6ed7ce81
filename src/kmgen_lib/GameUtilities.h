// Small game-side helpers: the frame-rate test, the map flag lookup, timer ticks, point rotation.
#pragma once
#include "kmgen_lib/_cyclicCounter.h"

#include <cstdint>

namespace km {

// The measured frames per second are above 32.
bool IsFrameRateAbove32();

// The cell of the map's flag grid at (x, y), y limited to the last row; x runs on into the next
// rows as in the grid's memory. 0 without a map or for a cell outside the grid.
uint32_t GetMapFlagCell(int32_t x, int32_t y);

// A timer: a counter that restarts with the stored period, and a notification when it runs out.
class TimerObject
{
public:
    virtual ~TimerObject() = default;
    virtual void notify(int32_t code) = 0;

    _cyclicCounter counter;
    int32_t period = 0;
};

// Advances the timer's counter; when it runs out, notifies with 1 and restarts it (position 0,
// not looped, the stored period).
void TimerObjectTick(TimerObject& timer, int32_t ticks);

// A map point of 16-bit coordinates with a third field carried along.
struct ShortPoint3
{
    int16_t x = 0;
    int16_t y = 0;
    int16_t z = 0;
};

// The point turned by the angle in whole degrees about the origin ((0, 0) for null), from the
// degree tables and truncated to 16 bits; z is copied.
ShortPoint3 RotateShortPointByDegrees(const ShortPoint3* origin, int32_t angle, const ShortPoint3& point);

} // namespace km

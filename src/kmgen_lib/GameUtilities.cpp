// Small game-side helpers beside the general library.
#include "kmgen_lib/GameUtilities.h"

#include "kmgen_lib/MapServices.h"
#include "kmgen_lib/ShellServices.h"
#include "kmgen_lib/_mrb.h"
#include "kmgen_lib/geometry.h"

namespace km {

// Answers small questions for the game side: whether the frame rate is high enough, which flags a
// map cell has, when a timer is due and where a point lands after a turn.
bool IsFrameRateAbove32()
{
    return MeasuredFrameRate > 32;
}

uint32_t GetMapFlagCell(int32_t x, int32_t y)
{
    _mrb* grid = GetMapCellFlagGrid();
    if (!grid || grid->getWidth() <= 0 || grid->getHeight() <= 0)
        return 0;
    const int64_t width = grid->getWidth();
    if (y > grid->getHeight() - 1)
        y = grid->getHeight() - 1;
    // Only a large y is clamped; x runs on through the rows. With width 10, x 12 and y 3 give
    // index 42, which is cell 2 of row 4.
    const int64_t index = static_cast<int64_t>(y) * width + x;
    if (index < 0 || index >= width * grid->getHeight())
        return 0;
    return grid->cell_get(static_cast<int32_t>(index % width), static_cast<int32_t>(index / width));
}

void TimerObjectTick(TimerObject& timer, int32_t ticks)
{
    if (timer.counter.advance(ticks) == 0)
        return;
    timer.notify(1);
    // The period is read after the notification, so a change made there already applies to the
    // next round.
    timer.counter.init(timer.period, false);
}

ShortPoint3 RotateShortPointByDegrees(const ShortPoint3* origin, int32_t angle, const ShortPoint3& point)
{
    const float ox = origin ? origin->x : 0.0f;
    const float oy = origin ? origin->y : 0.0f;
    const float dx = point.x - ox;
    const float dy = point.y - oy;
    const float s = SinDeg(static_cast<float>(angle));
    const float c = CosDeg(static_cast<float>(angle));
    ShortPoint3 out;
    // The cast drops the fraction towards zero: 7.9 becomes 7 and -7.9 becomes -7.
    out.x = static_cast<int16_t>(static_cast<int32_t>(ox + dx * c - dy * s));
    out.y = static_cast<int16_t>(static_cast<int32_t>(oy + dx * s + dy * c));
    out.z = point.z;
    return out;
}

} // namespace km

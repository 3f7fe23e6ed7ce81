// The five easing curves.
#include "services/TransFunc.h"

#include "kmgen_lib/geometry.h"

#include <cmath>

namespace {

// Entry of the whole-degree sine table for the integer part of 360 t.
long double sineOf(float t)
{
    const long double degrees = static_cast<long double>(t) * 360.0L;
    long double index = 0.0L;
    if (std::isfinite(degrees)) {
        // fmod keeps the sign, hence the correction below: t = -0.25 gives -90 degrees and then
        // entry 270.
        index = std::fmod(std::trunc(degrees), 360.0L);
        if (index < 0.0L)
            index += 360.0L;
    }
    return km::SinDeg(static_cast<float>(index));
}

// 2x - x², written as the curves compute it.
long double easeOut(long double x)
{
    return x * 20.0L / 10.0L - x * x * 10.0L / 10.0L;
}

} // namespace

float TransFunc(int16_t kind, float start, float end, float t)
{
    const long double s = start;
    const long double range = static_cast<long double>(end) - s;
    const long double x = t;
    switch (kind) {
    case TRANSFUNC_LINEAR:
        return static_cast<float>(s + range * x);
    case TRANSFUNC_LINEAR_AFTER_4_5THS:
        if (x < 0.8L)
            return start;
        // The last fifth covers the whole range: x = 0.9 gives 0.1 * 5, half way.
        return static_cast<float>(s + range * (x - 0.8L) * 5.0L);
    case TRANSFUNC_SINUS:
        // The sine is moved from -1..1 to 0..1, so t = 0 and t = 1 both give the midpoint, 0.25
        // the end value and 0.75 the start value.
        return static_cast<float>(s + range * (sineOf(t) + 1.0L) / 2.0L);
    case TRANSFUNC_EASEOUT:
        return static_cast<float>(s + range * easeOut(x));
    case TRANSFUNC_EASEIN:
        // The mirrored ease-out equals x squared: x = 0.5 gives 1 - 0.75 = 0.25.
        return static_cast<float>(s + range * (1.0L - easeOut(1.0L - x)));
    default:
        return 0.0f;
    }
}

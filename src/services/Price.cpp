// An amount of the four resource kinds with the arithmetic of building, refunds and networks.
#include "services/Price.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace km {

namespace {

// Adding, netting and comparing work slot by slot on two amounts and keep the floats as computed.
// Only multiply and divide go through Snap, so scaling does not leave a price a hair beside a
// whole number. Results of sub and difference may be negative and stay so until clampNonNegative
// is called.
constexpr float kSnap = 0.001f;

// With kSnap at 0.001, both 2.9995 and 3.0004 become 3 while 2.5 stays; infinity and NaN pass
// through unchanged.
float Snap(float v)
{
    if (!std::isfinite(v))
        return v;
    const float up = std::ceil(v);
    if (up - v < kSnap)
        return up;
    const float down = std::floor(v);
    if (v - down < kSnap)
        return down;
    return v;
}

template <class Fn> CPrice Map(const CPrice& p, Fn fn)
{
    CPrice out;
    for (int i = 0; i < 4; ++i)
        out.amounts[i] = fn(p.amounts[i], i);
    return out;
}

} // namespace

void CPrice::add(const CPrice& o)
{
    for (int i = 0; i < 4; ++i)
        amounts[i] += o.amounts[i];
}

void CPrice::sub(const CPrice& o)
{
    for (int i = 0; i < 4; ++i)
        amounts[i] -= o.amounts[i];
}

CPrice CPrice::sum(const CPrice& o) const
{
    return Map(*this, [&](float v, int i) { return v + o.amounts[i]; });
}

CPrice CPrice::difference(const CPrice& o) const
{
    return Map(*this, [&](float v, int i) { return v - o.amounts[i]; });
}

CPrice CPrice::plusScalar(float value) const
{
    return Map(*this, [&](float v, int) { return v + value; });
}

CPrice CPrice::multiply(float factor) const
{
    return Map(*this, [&](float v, int) { return Snap(v * factor); });
}

CPrice CPrice::divide(float divisor) const
{
    if (divisor == 0.0f)
        return CPrice{};
    return Map(*this, [&](float v, int) { return Snap(v / divisor); });
}

void CPrice::clampNonNegative()
{
    // A NaN stays, because std::max returns its first argument when the comparison fails.
    for (float& v : amounts)
        v = std::max(v, 0.0f);
}

void CPrice::cancelOut(CPrice& a, CPrice& b)
{
    for (int i = 0; i < 4; ++i) {
        // Both values are copied first, since writing a would spoil the result for b: 5 and 3
        // become 2 and 0.
        const float x = a.amounts[i], y = b.amounts[i];
        a.amounts[i] = std::max(x - y, 0.0f);
        b.amounts[i] = std::max(y - x, 0.0f);
    }
}

void CPrice::fillUpTo(CPrice& target, CPrice& source, float capacity)
{
    for (int i = 0; i < 4; ++i) {
        // Target 80, source 50 and capacity 100 give 100 and 30; a target already at 120 is cut to
        // 100 and its surplus goes to the source.
        const float total = target.amounts[i] + source.amounts[i];
        const float filled = std::min(total, capacity);
        source.amounts[i] = std::max(total - filled, 0.0f);
        target.amounts[i] = filled;
    }
}

// Not the opposite of isLE: two amounts that each lead in one kind fail both tests, and so does a
// NaN.
bool CPrice::isGE(const CPrice& o) const
{
    for (int i = 0; i < 4; ++i)
        if (!(amounts[i] >= o.amounts[i]))
            return false;
    return true;
}

bool CPrice::isLE(const CPrice& o) const
{
    for (int i = 0; i < 4; ++i)
        if (!(amounts[i] <= o.amounts[i]))
            return false;
    return true;
}

bool CPrice::anyLess(const CPrice& o) const
{
    for (int i = 0; i < 4; ++i)
        if (amounts[i] < o.amounts[i])
            return true;
    return false;
}

float CPrice::getMax() const
{
    return *std::max_element(std::begin(amounts), std::end(amounts));
}

} // namespace km

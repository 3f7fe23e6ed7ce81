// An amount of the four resource kinds with the arithmetic of building, refunds and networks.
#pragma once
#include <cstdint>

namespace km {

// Players, scripts and the extractors' load words count the kinds blue, green, yellow, red
// (kinds 0-3); a price holds them as green, red, blue, yellow. The slot of a kind, -1 outside 0-3.
constexpr int32_t kResourceKinds = 4;
constexpr int32_t PriceSlotOfKind(int32_t kind)
{
    constexpr int32_t kSlots[kResourceKinds] = {2, 0, 3, 1};
    return kind >= 0 && kind < kResourceKinds ? kSlots[kind] : -1;
}

// Amounts in resource order (a type's cost is item-db columns 80-83).
struct CPrice
{
    float amounts[4] = {};

    void add(const CPrice& other);
    void sub(const CPrice& other);
    CPrice sum(const CPrice& other) const;
    CPrice difference(const CPrice& other) const;
    CPrice plusScalar(float value) const;
    // Each result within 0.001 of an integer becomes that integer (the one above is tried
    // first); dividing by 0 gives 0.
    CPrice multiply(float factor) const;
    CPrice divide(float divisor) const;
    void clampNonNegative();
    // The two net each other: each keeps max(own - other, 0).
    static void cancelOut(CPrice& a, CPrice& b);
    // Moves from the source into the target up to the capacity per kind; the source keeps the
    // rest, never below 0.
    static void fillUpTo(CPrice& target, CPrice& source, float capacity);
    bool isGE(const CPrice& other) const;
    bool isLE(const CPrice& other) const;
    bool anyLess(const CPrice& other) const;
    float getMax() const;
};

} // namespace km

// An effect record as an item data base list holds it: weight, kind, and the join flag and count
// of effects that join the parent's; the other fields of the 18 are 0.
#pragma once
#include "kmgen_lib/itemDbWriter.h"

#include <cstdint>
#include <vector>

namespace objtest {

// The column of a type's effect records.
constexpr int16_t COL_FX = 450;

inline std::vector<km::ItemDbValue> FxRecord(int32_t weight, int32_t kind, int32_t joins = 0)
{
    using V = km::ItemDbValue;
    std::vector<V> r{V::Int(weight), V::Int(kind)};
    r.resize(18, V::Int(0));
    r[3] = V::Int(joins ? 1 : 0);
    r[11] = V::Int(joins);
    return r;
}

} // namespace objtest

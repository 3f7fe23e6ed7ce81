// List cells of the tests' item data bases: a list of integers or of floats.
#pragma once
#include "kmgen_lib/itemDbWriter.h"

#include <cstdint>
#include <vector>

namespace testsupport {

inline km::ItemDbValue IntList(const std::vector<int32_t>& values)
{
    std::vector<km::ItemDbValue> e;
    for (int32_t v : values)
        e.push_back(km::ItemDbValue::Int(v));
    return km::ItemDbValue::List(e);
}

inline km::ItemDbValue FloatList(const std::vector<float>& values)
{
    std::vector<km::ItemDbValue> e;
    for (float v : values)
        e.push_back(km::ItemDbValue::Float(v));
    return km::ItemDbValue::List(e);
}

} // namespace testsupport

// The type row of a main-network building for the HUD tests: a building on the resource network
// that stores 800.
#pragma once
#include "kmgen_lib/itemDbWriter.h"

#include <cstdint>
#include <map>

namespace apptest {

constexpr int16_t ROW_MAIN = 13;

inline std::map<int, km::ItemDbValue> MainNetworkCells()
{
    using km::ItemDbValue;
    return {{98, ItemDbValue::Int(1)}, {96, ItemDbValue::Int(1)}, {107, ItemDbValue::Int(1)}, {117, ItemDbValue::Int(800)}};
}

} // namespace apptest

// The game's type rows of the Human buildings that the construction and complex tests give cells of
// their own.
#pragma once
#include <cstdint>

namespace unittest {

constexpr int16_t ROW_BARRACK = 16; // GROUP_HU_BARRACK, class 4
constexpr int16_t ROW_LAB = 21;     // GROUP_HU_LAB, class 4
constexpr int16_t ROW_HQ = 866;     // GROUP_HU_HQ, class 1

} // namespace unittest

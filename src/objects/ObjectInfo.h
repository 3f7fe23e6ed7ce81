// Figures of objects and types that the info panel, the estimates and the weapon figures show.
#pragma once
#include <cstdint>

namespace km {

// A weapon row's figure: 0 damage per second, 1 splash damage per second, 2 toxic, 3 plasma per
// second; 0 for other kinds and for per-second figures of a weapon without a reload time.
float do_stat_getWeaponValue(int32_t kind, int16_t weaponRow);

} // namespace km

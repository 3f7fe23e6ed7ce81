// Figures of objects and types for the info panel and the estimates.
#include "objects/ObjectInfo.h"

#include "services/GameData.h"

namespace km {

namespace {

constexpr int16_t COL_SHOTS = 128;
constexpr int16_t COL_SPLASH = 131;
constexpr int16_t COL_PLASMA = 473;
constexpr int16_t COL_TOXIC = 478;

} // namespace

// Kinds 0 and 1 share one calculation. With 3 at index 2, 10 at index 0 and a reload of 1500 ms,
// kind 0 gives 3 * 10 / 1.5 = 20; kind 1 multiplies that by the splash factor.
float do_stat_getWeaponValue(int32_t kind, int16_t weaponRow)
{
    const float reloadSeconds = static_cast<float>(g_ItemDb.getInt(weaponRow, COL_SHOTS, 1)) / 1000.0f;
    switch (kind) {
    case 0:
    case 1: {
        // Must come before the division by reloadSeconds, which would be 0 here.
        if (g_ItemDb.getInt(weaponRow, COL_SHOTS, 1) == 0)
            return 0.0f;
        const float perSecond = static_cast<float>(g_ItemDb.getInt(weaponRow, COL_SHOTS, 2)) *
                                static_cast<float>(g_ItemDb.getInt(weaponRow, COL_SHOTS, 0)) / reloadSeconds;
        return kind == 0 ? perSecond : perSecond * g_ItemDb.getFloat(weaponRow, COL_SPLASH, 1);
    }
    // Taken as it stands, without dividing by the reload time.
    case 2:
        return g_ItemDb.getFloat(weaponRow, COL_TOXIC, 1);
    case 3:
        if (g_ItemDb.getInt(weaponRow, COL_SHOTS, 1) == 0)
            return 0.0f;
        return g_ItemDb.getFloat(weaponRow, COL_PLASMA, 1) / reloadSeconds;
    default:
        return 0.0f;
    }
}

} // namespace km

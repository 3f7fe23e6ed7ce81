// Small questions about an object.
#include "objects/ObjectPredicates.h"

#include "objects/GroupQueries.h"
#include "objects/ObjectStore.h"
#include "objects/ObjectType.h"
#include "services/GameData.h"

namespace km {

namespace {

// Answers yes-or-no questions about an object from its record and its type row's cells; a null
// object gives false.
constexpr int16_t COL_RACE = 355;
// Indexed by race less one, so the race must be checked to lie in 1-3 first.
constexpr int16_t kCarrierOfRace[3] = {4, 579, 715};

} // namespace

bool do_obj_isAirborne(const _OBJECT* obj)
{
    if (!obj)
        return false;
    // Every other class must also want to stay up: a unit at height 80 with a wanted height of 0
    // already counts as grounded.
    if (GetObjectTypeInt(obj, COL_CLASS) == 2)
        return obj->sObjHeight >= kAirborneHeight;
    return obj->sObjHeight >= kAirborneHeight && obj->sObjHeightWanted >= kAirborneHeight;
}

bool do_obj_isAttr96Type(const _OBJECT* obj)
{
    if (!obj)
        return false;
    return GetObjectTypeInt(obj, COL_TYPE_SECTORS) != 0 || (obj->sGroup == 1 && obj->sOperatingMode == 1);
}

bool TypeHasColumn(int16_t row, int16_t column)
{
    return g_ItemDb.getCell(row, column) != nullptr;
}

bool do_obj_isTransportableByGroup(const _OBJECT* obj, int16_t transporterRow)
{
    if (!obj)
        return false;
    const int32_t race = GetObjectTypeInt(obj, COL_RACE);
    if (race < 1 || race > 3 || transporterRow != kCarrierOfRace[race - 1])
        return false;
    // One member of another class, or one in the air, refuses the whole group.
    for (const _OBJECT* member : GroupMembers(const_cast<_OBJECT*>(obj)))
        if (GetObjectTypeInt(member, COL_CLASS) != 3 || do_obj_isAirborne(member))
            return false;
    return true;
}

} // namespace km

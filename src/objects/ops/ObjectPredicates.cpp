// Small questions about an object.
#include "objects/ops/ObjectPredicates.h"

#include "objects/ops/GroupQueries.h"
#include "objects/store/ObjectStore.h"
#include "objects/store/ObjectType.h"
#include "services/GameData.h"

namespace km {

namespace {

// Answers yes-or-no questions from an object's live fields and its type's row in the item
// database, and changes nothing. The type tests take a bare row; the group tests run over the
// members and stop at the first that fails. Tests that take an object answer false for null.
constexpr int16_t COL_RACE = 355;
constexpr int16_t COL_TARGET_CLASS = 467;
constexpr int16_t COL_TARGET_LAYER = 468;
constexpr int16_t kCarrierOfRace[3] = {4, 579, 715};

} // namespace

bool do_obj_isAirborne(const _OBJECT* obj)
{
    if (!obj)
        return false;
    // A shot counts by its present height alone. For other classes, a unit at 80 whose wanted
    // height is 0 is already on its way down and does not count.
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
    // The range check must come before the lookup: race 2 reads entry 1, so only row 579 passes.
    if (race < 1 || race > 3 || transporterRow != kCarrierOfRace[race - 1])
        return false;
    for (const _OBJECT* member : GroupMembers(const_cast<_OBJECT*>(obj)))
        if (GetObjectTypeInt(member, COL_CLASS) != 3 || do_obj_isAirborne(member))
            return false;
    return true;
}

bool do_type_isTargetClass(int16_t row, TargetClassTest test)
{
    const int32_t cls = g_ItemDb.getInt(row, COL_TARGET_CLASS);
    const int32_t layer = g_ItemDb.getInt(row, COL_TARGET_LAYER);
    switch (test) {
    case TARGETCLASS_SET:
        // Looks for the cell itself, since cls is 0 both for a missing cell and for a stored 0.
        return TypeHasColumn(row, COL_TARGET_CLASS);
    case TARGETCLASS_0_OR_1:
        return cls == 0 || cls == 1;
    case TARGETLAYER_0_OR_2:
        return layer == 0 || layer == 2;
    case TARGETLAYER_1:
        return layer == 1;
    case TARGETLAYER_REACHED:
        return layer == 0 || layer == 2 || cls == 0;
    }
    return false;
}

bool do_group_isTargetClass(const _OBJECT* obj, TargetClassTest test)
{
    if (!obj)
        return false;
    for (const _OBJECT* member : GroupMembers(const_cast<_OBJECT*>(obj)))
        if (!do_type_isTargetClass(member->sGroup, test))
            return false;
    return true;
}

} // namespace km

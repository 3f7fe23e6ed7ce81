// Small questions about an object.
#include "objects/ObjectPredicates.h"

#include "objects/ObjectStore.h"
#include "objects/ObjectType.h"
#include "services/GameData.h"

namespace km {

bool do_obj_isAirborne(const _OBJECT* obj)
{
    if (!obj)
        return false;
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

} // namespace km

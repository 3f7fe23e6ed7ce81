// Small questions about an object that behaviours, aiming and the target choice ask.
#pragma once
#include "objects/Object.h"

#include <cstdint>

namespace km {

constexpr int16_t kAirborneHeight = 64;

// Flying: height and wanted height at least 64 (a shot: its height alone).
bool do_obj_isAirborne(const _OBJECT* obj);
// Filed in the type grid: the type has column 96, or it is type row 1 in operating mode 1.
bool do_obj_isAttr96Type(const _OBJECT* obj);

// The anchor: the map position plus the type's offset.
inline float ObjectAnchorX(const _OBJECT* obj)
{
    return obj->fX + static_cast<float>(obj->sOffsetX);
}
inline float ObjectAnchorY(const _OBJECT* obj)
{
    return obj->fY + static_cast<float>(obj->sOffsetY);
}
// The row has a cell in the column, whatever its value.
bool TypeHasColumn(int16_t row, int16_t column);

// The object and every member of its group are units (class 3) on the ground, and the transporter
// row is the carrier of the object's race (column 355: 1, 2, 3 carried by rows 4, 579, 715).
bool do_obj_isTransportableByGroup(const _OBJECT* obj, int16_t transporterRow);

} // namespace km

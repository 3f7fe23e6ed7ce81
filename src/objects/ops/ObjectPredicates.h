// Small questions about an object that behaviours, aiming and the target choice ask.
#pragma once
#include "objects/record/Object.h"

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

// The target-class tests on a type's target class (column 467) and layer (column 468); a
// missing cell reads 0.
enum TargetClassTest : uint8_t {
    TARGETCLASS_SET,     // the type has a target class
    TARGETCLASS_0_OR_1,  // its target class is 0 or 1
    TARGETLAYER_0_OR_2,  // its layer is 0 or 2
    TARGETLAYER_1,       // its layer is 1
    TARGETLAYER_REACHED, // its layer is 0 or 2, or else its target class is 0 (what layer weapons reach)
};
bool do_type_isTargetClass(int16_t row, TargetClassTest test);
// The test holds for every member of the object's group (the object alone without a group);
// false without an object.
bool do_group_isTargetClass(const _OBJECT* obj, TargetClassTest test);

} // namespace km

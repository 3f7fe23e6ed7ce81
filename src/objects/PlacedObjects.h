// Level placements become objects: the parent flags of the ops table, one record's object, the
// whole level's objects with their groups and formation slots, and background objects.
#pragma once
#include "map/LevelObjects.h"
#include "objects/events/ObjectTimers.h" // GROUP_CU_HUB

#include <cstdint>

namespace km {

struct _OBJECT;

// Type rows the placements treat specially.
constexpr int16_t GROUP_RES_EB_GREEN = 9;
constexpr int16_t GROUP_RES_EB_BLUE = 10;
constexpr int16_t GROUP_RES_EB_RED = 11;
constexpr int16_t GROUP_RES_EB_YELLOW = 12;
constexpr int16_t GROUP_NAVIGATION_POINT = 72;
constexpr int16_t GROUP_BGOBJECT = 76;
constexpr int16_t GROUP_MAP = 81;
constexpr int16_t GROUP_RES_YB_YELLOW = 697;
constexpr int16_t GROUP_RES_YB_RED = 698;
constexpr int16_t GROUP_RES_YB_GREEN = 699;
constexpr int16_t GROUP_RES_YB_BLUE = 700;

// The tile set whose presence keeps the earth resources 9-12.
constexpr const char* kEarthResourceTileSet = "earthresource.tsn";
// A complex building's position snaps to the midpoints of tiles of this size.
constexpr int32_t kComplexSnapTileW = 128;
constexpr int32_t kComplexSnapTileH = 64;

// Flag bit 3 from the parent links; a parent that names no record is dropped.
void UpdateOpsParentFlags(OpsTable& table);
// The object of one record; null for records that make none (empty, navigation point, map, flag
// bit 1 clear, a party outside 0-8).
_OBJECT* CreatePlacedObject(_OPSRECORD& record);
// The level's objects from gOpsTable: every object is deleted first (the level's 3D shapes are
// kept), groups are joined by the parent links and placed in formation.
void CreatePlacedObjects();
// A background object takes its tile group, slot and four values from its placement (goid = opsid).
void InitBgObjectFromOps(_OBJECT* obj);
// The amount of a resource placement: the number after the first ',' of the name or, without a
// comma, the name's number when nonzero; otherwise the fallback. Clamped to 0-65535.
int32_t ResourceAmountOfName(const char* name, int32_t fallback);
// Points the object model's placement seams (count, opsid, value) at gOpsTable.
void InstallPlacedObjects();

} // namespace km

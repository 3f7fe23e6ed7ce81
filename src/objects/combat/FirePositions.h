// The type points a weapon fires from: the point sets of the type tables, the muzzle distance of
// the lead and the fire slot that moves on with each shot.
#pragma once
#include "objects/record/Object.h"
#include "objects/store/ObjectHooks.h"

#include <span>

namespace km {

// The shot points of the object's operating mode: "ShotDps" in mode 0, "ShotDps_om1" (or
// "ShotDps" when the type has none) in mode 1; none in other modes.
std::span<const TypePoint> GetShotPoints(const _OBJECT* obj);
// How far ahead of the pivot the current muzzle sits, in map units: the depth of shot point
// `sMuzzleIndex` (modulo the count) less the depth of the type's "ShotPivot"; 0 without points.
float GetMuzzleDistance(const _OBJECT* obj);
// Moves `sFireSlot` to the next of the type's fire positions (at most six), wrapping to 0.
void NextFirePosition(_OBJECT* obj);
// Fills the type seams of point sets, muzzle distance and fire-slot step from the type tables.
void InstallTypePointSets();

} // namespace km

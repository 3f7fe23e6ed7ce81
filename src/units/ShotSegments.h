// The shield test that walls and shielded units answer request 60 with: blocking segments laid
// through the blocker's map position, crossed by a hostile shot's last flight line.
#pragma once
#include "objects/record/Object.h"

#include <cstdint>

namespace km {

// Whether a blocker may stop this shot at all: the caller's parameter is not 1 and the blocker's
// party is hostile to the shot's.
bool ShotMayBeStoppedBy(const _OBJECT* blocker, const _OBJECT* shot, intptr_t param);

// Whether the shot's last flight line (its motion line, y doubled) crosses the segment laid through
// the map point (x, y) along the 32-step direction, reaching `reach` times the direction's unit
// vector (y halved, as the map is drawn) to both sides. Touching counts as crossing.
bool ShotCrossesSegment(const _OBJECT* shot, float x, float y, int16_t dir32, float reach);

} // namespace km

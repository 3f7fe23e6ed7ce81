// The Cult hub: built on a resource, it takes slaves in, turns the slaves inside into resources
// for its party every few seconds while draining the resource, and sets released slaves down one
// by one.
#pragma once
#include "objects/record/Object.h"
#include "objects/store/ObjectRoutines.h"

#include <cstdint>

namespace km {

// Collections of a hub: the slaves inside, the places reserved for slaves on their way, and the
// slaves released and waiting to be set down.
constexpr int32_t kHubInsideCol = 0;
constexpr int32_t kHubReservedCol = 1;
constexpr int32_t kHubReleasedCol = 2;
// The release orders of the hub's menu (request 21's parameter).
constexpr int32_t kHubReleaseSquad = 1168;
constexpr int32_t kHubReleaseAll = 1169;

// The hub's level for a number of slaves inside: one level per the type's slaves per level (a
// row without that number counts one slave a level; a data base load says so with a "[W]" line).
int32_t HubLevelFor(const _OBJECT* hub, int32_t slavesInside);

bool evtCuHub(_OBJECT* obj, int32_t event);
RequestResult reqCuHub(_OBJECT* self, _OBJECT* other, int32_t code, intptr_t param);

// Registers both routines under their names.
void InstallCultHub();

} // namespace km

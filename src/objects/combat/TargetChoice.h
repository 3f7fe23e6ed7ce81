// The choice of the best target for an attacker: candidates near it (or near its path's end, for
// probes), filtered, scored and tested, so that the members of a group spread over the best ones.
#pragma once
#include "objects/record/Object.h"

#include <cstdint>

namespace km {

class CObjectSet;

// Score parts (lSortScore); the band of a score is its bits 20-27.
constexpr int32_t kScoreBase = 4096;
constexpr int32_t kScoreArmour = 8192;
constexpr int32_t kScorePreferredGoid = 0x4000000;
constexpr int32_t kScorePreferredType = 0x2000000;
constexpr int32_t kScoreSplashTarget = 0x800000;
constexpr int32_t kScoreLayerTarget = 0x400000;
constexpr int32_t kScoreGroundTarget = 0x200000;
constexpr int32_t kScoreProbe = 0x10000000;
constexpr int32_t kScorePreferredObject = 0x8000000;
constexpr int32_t kMaxBestTargets = 10;

// The target for the attacker: with goid -1 the hostile objects within its weapon range (and its
// group's preferred group), else the group of that goid; with the path flag the probes near the end
// of its path, which are counted at the attacker and never chosen. A preferred object (ignored
// when a goid is given) is the only candidate. Null when none passes.
_OBJECT* FindBestTarget(_OBJECT* attacker, int32_t goid, _OBJECT* preferred, bool pathFlag);
// The targets the last search collected, best first (at most 10).
const CObjectSet& GetBestTargetSet();

} // namespace km

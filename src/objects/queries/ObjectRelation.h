// How an object stands to the local player: own or allied, neutral or hostile.
#pragma once
#include <cstdint>

namespace km {
struct _OBJECT;
}

// 0 no object, 1 own or allied, 2 neutral, 3 hostile. The party relations come from the shell's
// game services, the local party from its network side.
int32_t GetRelationToPlayer(bool useSecondParty, const km::_OBJECT* obj);

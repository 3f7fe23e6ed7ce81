// The events objects fired, in order, as the object tests record them: through the fire watch
// (WatchFired as gEventFireWatcher) or as the types' event routine (RecordUnhandledEvent). A test
// clears FiredEvents() when it starts.
#pragma once
#include "objects/record/Object.h"

#include <cstdint>
#include <vector>

namespace objtest {

inline std::vector<int32_t>& FiredEvents()
{
    static std::vector<int32_t> events;
    return events;
}

inline void WatchFired(const km::_OBJECT*, int32_t event)
{
    FiredEvents().push_back(event);
}

// Records the event and leaves it to the default handling.
inline bool RecordUnhandledEvent(km::_OBJECT*, int32_t event)
{
    FiredEvents().push_back(event);
    return false;
}

} // namespace objtest

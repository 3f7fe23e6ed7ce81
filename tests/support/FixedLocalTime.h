// The wall clock fixed to one time while the object lives, so dated texts are predictable.
#pragma once
#include "platform/Clock.h"

namespace testsupport {

class FixedLocalTime
{
public:
    explicit FixedLocalTime(const platform::LocalTime& time)
    {
        platform::SetLocalTimeOverride([time] { return time; });
    }
    ~FixedLocalTime() { platform::SetLocalTimeOverride({}); }
    FixedLocalTime(const FixedLocalTime&) = delete;
    FixedLocalTime& operator=(const FixedLocalTime&) = delete;
};

} // namespace testsupport

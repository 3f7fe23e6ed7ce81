// The clock overrides used by every headless test.
#include "platform/Clock.h"

#include <gtest/gtest.h>

TEST(Clock, OverrideDrivesMillisecondsAndRestores)
{
    // The clock callback counts in microseconds: 5,000,000 reads as 5000 ms, and 1500 more make
    // 5001.5 ms, which is cut to 5001.
    uint64_t now = 5'000'000;
    platform::SetClockOverride([&] { return now; });
    EXPECT_EQ(platform::MonotonicMs(), 5000u);
    now += 1500;
    EXPECT_EQ(platform::MonotonicMs(), 5001u);
    // An empty function removes the override. The lambda refers to the local variable now, so it
    // must not stay installed after the test returns.
    platform::SetClockOverride({});
    const uint32_t a = platform::MonotonicMs();
    EXPECT_GE(platform::MonotonicMs(), a);
}

TEST(Clock, LocalTimeOverride)
{
    platform::SetLocalTimeOverride([] {
        platform::LocalTime t;
        t.year = 2003;
        t.month = 7;
        t.day = 4;
        return t;
    });
    EXPECT_EQ(platform::GetLocalTime().year, 2003);
    platform::SetLocalTimeOverride({});
    EXPECT_GE(platform::GetLocalTime().year, 2024);
}

// Debugging aids: unknown error texts and the memory guard's read-only table.
#include "kmgen_lib/Diagnostics.h"

#include <gtest/gtest.h>

// Checks that unknown error numbers appear as eight uppercase hex digits, that the heap check
// succeeds, and that the guarded table stays readable but not writable between protect and
// release.
TEST(Diagnostics, UnknownErrorTextAndHeapCheck)
{
    EXPECT_STREQ(km::FormatUnknownError(0x8007000E), "Unknown Error: 0x8007000E");
    EXPECT_STREQ(km::FormatUnknownError(42), "Unknown Error: 0x0000002A");
    EXPECT_TRUE(km::CheckHeap());
}

TEST(DiagnosticsDeathTest, MemGuardStopsWritesIntoTheTableUntilReleased)
{
    int32_t* table = km::MemGuardTable();
    ASSERT_NE(table, nullptr);
    table[km::kMemGuardEntries - 1] = 3;
    // The statement runs in a child process, so its protection does not reach this one and is
    // switched on again below.
    EXPECT_DEATH(
        {
            km::MemGuardProtect();
            table[10] = 1;
        },
        "");
    ASSERT_TRUE(km::MemGuardProtect());
    EXPECT_EQ(table[km::kMemGuardEntries - 1], 3); // reads still work
    ASSERT_TRUE(km::MemGuardRelease());
    table[10] = 1;
    EXPECT_EQ(table[10], 1);
}

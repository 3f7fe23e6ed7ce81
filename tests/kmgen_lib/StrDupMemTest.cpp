// StrDupMem: the byte counter through copies and replacements, long texts, self-replacement.
#include "kmgen_lib/StrDupMem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using km::StrDupMem;
using km::StrDupMemByteCount;
using km::StrDupMemReplace;

TEST(StrDupMem, CounterFollowsTheHeldTexts)
{
    // Other texts may already be held, so every check is relative to this starting count.
    const int32_t start = StrDupMemByteCount();
    char* holder = nullptr;
    StrDupMemReplace("abc", holder);
    EXPECT_STREQ(holder, "abc");
    // The terminator is counted: "abc" adds 4, and "hello" later makes it 6 because the old 4 come
    // off.
    EXPECT_EQ(StrDupMemByteCount(), start + 4);

    StrDupMemReplace("hello", holder);
    EXPECT_EQ(StrDupMemByteCount(), start + 6);

    // Replacing a text with itself must copy before it frees.
    StrDupMemReplace(holder, holder);
    EXPECT_STREQ(holder, "hello");
    EXPECT_EQ(StrDupMemByteCount(), start + 6);

    // A null text frees the held one, sets the holder to null and brings the counter back.
    StrDupMemReplace(nullptr, holder);
    EXPECT_EQ(holder, nullptr);
    EXPECT_EQ(StrDupMemByteCount(), start);
    EXPECT_EQ(StrDupMem(nullptr), nullptr);
}

TEST(StrDupMem, TextsBeyondThe16BitRangeAreCopiedWhole)
{
    // A length kept in 16 bits would come out as 70000 - 65536 = 4464.
    const std::string text(70000, 'q');
    const int32_t start = StrDupMemByteCount();
    char* copy = StrDupMem(text.c_str());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::string(copy), text);
    EXPECT_EQ(StrDupMemByteCount(), start + 70001);
    // The caller owns the copy, so it is released here to bring the counter back.
    StrDupMemReplace(nullptr, copy);
    EXPECT_EQ(StrDupMemByteCount(), start);
}

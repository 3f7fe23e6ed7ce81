// The pair list's removal of the last match, and SmallKeyMap's five places.
#include "kmgen_lib/PairList.h"

#include <gtest/gtest.h>

// Checks which of several equal keys PairListRemoveLast removes and which one SmallKeyMap finds.
TEST(PairList, RemoveLastTakesTheLastMatchAndMovesLaterPairsUp)
{
    km::PairList().clear();
    km::PairListPush(5, 1);
    km::PairListPush(6, 2);
    km::PairListPush(5, 3);
    km::PairListPush(7, 4);
    km::PairListRemoveLast(5);
    // Key 42 is not in the list, so this call must change nothing.
    km::PairListRemoveLast(42);
    const auto& pairs = km::PairList();
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs[0].tag, 1);
    EXPECT_EQ(pairs[1].tag, 2);
    EXPECT_EQ(pairs[2].tag, 4);
    km::PairList().clear();
}

TEST(SmallKeyMap, HoldsFivePairsAndFindsTheFirst)
{
    km::SmallKeyMap map;
    EXPECT_EQ(map.find(1), 0);
    // Keys run 0, 1, 2, 0, 1 with values 100 to 104; key 1 holds 101 and 104, and find must answer
    // the earlier.
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_TRUE(map.add(i % 3, 100 + i));
    EXPECT_FALSE(map.add(9, 9));
    EXPECT_EQ(map.count, 5);
    EXPECT_EQ(map.find(1), 101);
    EXPECT_EQ(map.find(2), 102);
    EXPECT_EQ(map.find(9), 0);
}

// Party hostility from the relation table: the entries that count, their order, bad parties.
#include "kmgen_lib/PartyRelations.h"

#include <gtest/gtest.h>

// Checks which entries of a square party table make a pair hostile, and in which order of the two.
TEST(PartyRelations, HostileEntriesAndTheirOrder)
{
    // Parties 0-3; row a, column b.
    const uint8_t table[16] = {
        0, 0,   0,   0,   //
        0, 'x', ' ', '!', //
        0, ' ', 'x', 0,   //
        0, '!', 'y', 'x', //
    };
    km::SetPartyRelationTable(4, table);
    // The blank between 1 and 2 is hostile both ways but ordered only as 1, 2; the exclamation
    // mark between 1 and 3 is ordered only as 3, 1. Party numbers -1, 4 and 40 lie outside the
    // table.
    const struct
    {
        int32_t a, b;
        bool hostile, ordered;
    } cases[] = {
        {1, 2, true, true},   {2, 1, true, false},   {1, 3, true, false},  {3, 1, true, true},
        {2, 3, true, true},   {3, 2, false, false},  {1, 1, false, false}, {0, 3, false, false},
        {3, 0, false, false}, {-1, 2, false, false}, {4, 1, false, false}, {1, 40, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << "," << c.b);
        EXPECT_EQ(km::IsPartyRelationHostile(c.a, c.b), c.hostile);
        EXPECT_EQ(km::IsPartyRelationHostileOrdered(c.a, c.b), c.ordered);
    }
    km::SetPartyRelationTable(0, nullptr);
    EXPECT_FALSE(km::IsPartyRelationHostile(2, 3));
}

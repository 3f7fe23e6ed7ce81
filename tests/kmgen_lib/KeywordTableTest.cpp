// Keyword and named-value tables: case-sensitive lookups, the end pair, id -1 with a text.
#include "kmgen_lib/KeywordTable.h"

#include <gtest/gtest.h>

namespace {

const km::KeywordPair kStates[] = {{3, "idle"}, {7, "move"}, {-1, "none"}, {9, "move"}, {-1, nullptr}};
const km::NamedValue kValues[] = {{"gold", 10}, {"wood", 20}, {"gold", 30}};

} // namespace

TEST(KeywordTable, Lookups)
{
    EXPECT_EQ(km::LookupKeyword("idle", kStates), 3);
    EXPECT_EQ(km::LookupKeyword("Idle", kStates), -1);
    EXPECT_EQ(km::LookupKeyword("move", kStates), 7);
    EXPECT_EQ(km::LookupKeyword("none", kStates), -1); // the id -1 pair is compared like any other
    EXPECT_EQ(km::LookupKeyword(nullptr, kStates), -1);

    EXPECT_STREQ(km::LookupKeywordName(kStates, 9), "move");
    EXPECT_STREQ(km::LookupKeywordName(kStates, -1), "none");
    EXPECT_EQ(km::LookupKeywordName(kStates, 4), nullptr);

    EXPECT_EQ(km::LookupNamedValue("gold", kValues, 3), 10);
    EXPECT_EQ(km::LookupNamedValue("wood", kValues, 1), 0); // beyond the count
    EXPECT_EQ(km::LookupNamedValue("Wood", kValues, 3), 0);
}

// Name tables: lookups by name and value, first match wins, nameless entries never match.
#include "kmgen_lib/_enumTable.h"

#include <gtest/gtest.h>

#include <string>

using km::_enumTable;

namespace {

// Built like the game's global tables: one argument list ended by a null name.
const _enumTable alignTable("tl", 1, "tc", 2, "tr", 3, "cl", 4, "cc", 5, "cr", 6, "bl", 7, "bc", 8, "br", 9,
                            nullptr, 0);

int routineA()
{
    return 1;
}

} // namespace

// Both text lookups answer -1 for a miss. "b" and "brr" miss although "br" is in the table, so the
// whole name has to agree, not just a prefix, and an empty or null text is a plain miss too.
TEST(EnumTable, LookupsByNameAndValue)
{
    struct Case
    {
        const char* text;
        bool ignoreCase;
        intptr_t value;
        int index;
    } cases[] = {
        {"br", false, 9, 8}, {"BR", true, 9, 8},    {"BR", false, -1, -1}, {"Tl", true, 1, 0},
        {"b", true, -1, -1}, {"brr", true, -1, -1}, {"", true, -1, -1},    {nullptr, true, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        EXPECT_EQ(alignTable.getValue(c.text, c.ignoreCase), c.value);
        EXPECT_EQ(alignTable.findName(c.text, c.ignoreCase), c.index);
    }
    EXPECT_STREQ(alignTable.getName(5), "cc");
    EXPECT_EQ(alignTable.getName(10), nullptr);
    EXPECT_EQ(alignTable.findValue(3), 2);
    ASSERT_EQ(alignTable.getCount(), 9);
    EXPECT_STREQ(alignTable.getEntryName(8), "br");
    EXPECT_EQ(alignTable.getEntryValue(8), 9);
}

TEST(EnumTable, FirstMatchWinsAndNamelessEntriesNeverMatch)
{
    // The order of the adds fixes the indexes: the nameless 7 is 0, "same" is 1, "SAME" is 2 and
    // "other" is 3.
    _enumTable t;
    t.add(nullptr, 7);
    t.add("same", 1);
    t.add("SAME", 2);
    t.add("other", 1);
    EXPECT_EQ(t.getValue("same", true), 1);
    // With case respected the scan passes "same" and reaches "SAME", so the same table answers 2
    // here and 1 above.
    EXPECT_EQ(t.getValue("SAME", false), 2);
    EXPECT_EQ(t.getName(1), std::string("same"));
    EXPECT_EQ(t.getName(7), nullptr); // found, but the entry has no name
    EXPECT_EQ(t.findValue(7), 0);
    // An empty text must not be taken for the null name at index 0.
    EXPECT_EQ(t.findName("", true), -1);
}

TEST(EnumTable, EmptyTableAnswersMisses)
{
    _enumTable t;
    EXPECT_EQ(t.getName(0), nullptr);
    EXPECT_EQ(t.getValue("x", true), -1);
    EXPECT_EQ(t.findName("x", false), -1);
    EXPECT_EQ(t.findValue(0), -1);
    EXPECT_EQ(t.getCount(), 0);
}

TEST(EnumTable, ConstructStopsAtTheNullNameAndCopiesNames)
{
    _enumTable one;
    // The null in name position ends the list, so 99 is not added as an entry.
    one.construct("straight", 0, nullptr, 99);
    EXPECT_EQ(one.getCount(), 1);

    _enumTable nameless;
    nameless.construct(nullptr, 4, "pingpong", 1, nullptr);
    ASSERT_EQ(nameless.getCount(), 2); // the first pair is always added
    EXPECT_EQ(nameless.getEntryName(0), nullptr);
    EXPECT_EQ(nameless.getValue("pingpong", false), 1);

    char buffer[] = "opendoor";
    _enumTable copied("x", 0, buffer, 2, nullptr);
    // Changing the caller's array after construction must not reach the table.
    buffer[0] = 'X';
    EXPECT_EQ(copied.getValue("opendoor", false), 2);
}

TEST(EnumTable, HoldsRoutineReferences)
{
    const _enumTable handlers("fn:a", &routineA, nullptr);
    // Values are intptr_t, wide enough to carry a function's address and to be cast back to the
    // same signature before the call.
    auto fn = reinterpret_cast<int (*)()>(handlers.getValue("FN:A", true));
    ASSERT_NE(fn, nullptr);
    EXPECT_EQ(fn(), 1);
}

// GroupTable files: the packed 16-byte entry layout, 1 - u and 1 - v, damaged counts.
#include "kmgen_lib/GroupTable.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Checks km::GroupTable against byte strings built by hand. Put16 and PutFloat append values low
// byte first, and PutEntry joins them into one entry. The tests save such strings in a temporary
// directory and read them back, once expecting an exact copy on writing, once expecting refusal
// with nothing left in the table.
void Put16(std::string& s, int16_t v)
{
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}

void PutFloat(std::string& s, float f)
{
    uint32_t u;
    // Copies the bits, since a pointer cast would break aliasing rules. 0.25f is 0x3E800000,
    // stored as 00 00 80 3E.
    std::memcpy(&u, &f, 4);
    for (int i = 0; i < 4; ++i)
        s += static_cast<char>((u >> (8 * i)) & 0xFF);
}

void PutEntry(std::string& s, int16_t a, int16_t b, int16_t c, float u, float v, int16_t d)
{
    Put16(s, a);
    Put16(s, b);
    Put16(s, c);
    PutFloat(s, u);
    PutFloat(s, v);
    Put16(s, d);
}

} // namespace

TEST(GroupTable, ReadsPackedEntriesAndWritesThemBackByteForByte)
{
    std::string bytes;
    // After the two totals, each group is its own count followed directly by its entries.
    Put16(bytes, 2); // groups
    Put16(bytes, 3); // entries
    Put16(bytes, 1);
    PutEntry(bytes, 1, 2, 3, 0.25f, 0.75f, -4);
    Put16(bytes, 2);
    PutEntry(bytes, 5, 6, 7, 0.5f, 0.0f, 8);
    PutEntry(bytes, -9, 10, 11, 1.0f, 0.125f, 12);
    ASSERT_EQ(bytes.size(), 4u + 2 + 16 + 2 + 32);

    testsupport::TempDir dir;
    const std::string path = dir.write("groups.bin", bytes);
    km::GroupTable table;
    // Non-default state set beforehand, so the checks after read() prove that it resets pair,
    // angle and factor.
    table.setPair(3, 4);
    table.setValueAndAngle(5, 400);
    EXPECT_EQ(table.angle(), 40);
    table.factor = 2.0f;
    ASSERT_TRUE(table.read(path.c_str()));
    EXPECT_EQ(table.pairFirst(), 0);
    EXPECT_EQ(table.angle(), 0);
    EXPECT_EQ(table.factor, 1.0f);

    ASSERT_EQ(table.groups().size(), 2u);
    // first indexes the flat entry list: group 0 holds one entry, so group 1 starts at 1.
    EXPECT_EQ(table.groups()[1].first, 1);
    EXPECT_EQ(table.groups()[1].count, 2);
    ASSERT_EQ(table.entries().size(), 3u);
    const km::GroupTable::Entry& e = table.entries()[0];
    EXPECT_EQ(e.a, 1);
    EXPECT_EQ(e.c, 3);
    // Stored 0.25 reads as 1 - 0.25. These fractions are exact in binary, so writing can restore
    // identical bytes.
    EXPECT_EQ(e.u, 0.75f);
    EXPECT_EQ(e.v, 0.25f);
    EXPECT_EQ(e.d, -4);
    EXPECT_EQ(table.entries()[2].a, -9);
    EXPECT_EQ(table.entries()[2].v, 0.875f);

    const std::string out = dir / "copy.bin";
    ASSERT_TRUE(table.write(out.c_str()));
    std::ifstream in(out, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), bytes);
}

TEST(GroupTable, DamagedFilesAreRefusedWithEmptyTables)
{
    testsupport::TempDir dir;
    std::string more; // a group of 2 entries where the header announces 1
    Put16(more, 1);
    Put16(more, 1);
    Put16(more, 2);
    PutEntry(more, 1, 1, 1, 0, 0, 1);
    PutEntry(more, 1, 1, 1, 0, 0, 1);
    std::string cut; // an entry cut short
    Put16(cut, 1);
    Put16(cut, 1);
    Put16(cut, 1);
    Put16(cut, 1);
    std::string negative;
    Put16(negative, 1);
    Put16(negative, -1);
    for (const std::string& bytes : {more, cut, negative}) {
        km::GroupTable table;
        EXPECT_FALSE(table.read(dir.write("bad.bin", bytes).c_str()));
        EXPECT_TRUE(table.groups().empty());
        EXPECT_TRUE(table.entries().empty());
    }
    km::GroupTable table;
    EXPECT_FALSE(table.read((dir / "missing.bin").c_str()));
}

// Pointer registry: blocks written once under 32-bit ids and read back by id; damaged tables.
#include "kmgen_lib/PtrRecords.h"
#include "kmgen_lib/_file.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Checks the pointer registry in both directions: memory blocks are written to a file under ids
// counted from 1, then the table is read back and the blocks are looked up by id. The registry is
// shared by the whole program, so it has to be emptied between writing and reading and again after
// each test. Damaged tables must fail the read but keep the records completed before the damage.
std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class PtrRecords : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The data blocks are freed first, while the records can still be found by id. Written
        // records hold a null data pointer, which free ignores.
        for (uint32_t id = 1; id < 10; ++id)
            if (km::PtrRecord* r = km::FindPtrRecordById(id))
                std::free(r->data);
        km::FreePtrRecords();
    }
    testsupport::TempDir dir;
};

} // namespace

TEST_F(PtrRecords, BlocksAreWrittenOnceAndReadBackById)
{
    const int32_t first[3] = {10, 20, 30};
    const char second[] = "ab";
    const std::string path = dir / "ptr.bin";
    {
        km::_file f;
        ASSERT_TRUE(f.open(path.c_str(), "wb"));
        // The record count in front of the table is written by the caller; WritePointerRecordOnce
        // adds just the record.
        f.writeShort(2);
        EXPECT_EQ(km::WritePointerRecordOnce(12, first, f), 1u);
        EXPECT_EQ(km::WritePointerRecordOnce(3, second, f), 2u);
        EXPECT_EQ(km::WritePointerRecordOnce(12, first, f), 1u); // already written
        EXPECT_EQ(km::WritePointerRecordOnce(4, nullptr, f), 0u);
        ASSERT_TRUE(f.close());
    }
    // Each record is a 4-byte id, a 4-byte size and the data, low byte first. The repeated and the
    // null pointer have left no bytes.
    const std::vector<uint8_t> expected{2, 0, // count
                                        1, 0, 0, 0, 12, 0, 0, 0, 10,  0,   0, 0, 20, 0, 0, 0, 30, 0, 0, 0, //
                                        2, 0, 0, 0, 3,  0, 0, 0, 'a', 'b', 0};
    EXPECT_EQ(FileBytes(path), expected);
    EXPECT_EQ(km::FindPtrRecord(second)->id, 2u);
    EXPECT_EQ(km::FindPtrRecord(second)->data, nullptr);

    // Forgets the written records, so the ids found below can come only from the file.
    km::FreePtrRecords();
    EXPECT_EQ(km::FindPtrRecord(first), nullptr);
    km::_file f;
    ASSERT_TRUE(f.open(path.c_str(), "rb"));
    ASSERT_TRUE(km::ReadPtrRecords(f));
    const km::PtrRecord* r1 = km::FindPtrRecordById(1);
    const km::PtrRecord* r2 = km::FindPtrRecordById(2);
    ASSERT_TRUE(r1 && r2);
    EXPECT_EQ(r1->size, 12);
    EXPECT_EQ(std::memcmp(r1->data, first, 12), 0);
    EXPECT_STREQ(static_cast<const char*>(r2->data), "ab");
    EXPECT_EQ(km::FindPtrRecordById(3), nullptr);
}

TEST_F(PtrRecords, DamagedTablesFailTheRead)
{
    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"negative count", {0xFF, 0xFF}},
        {"size beyond the data", {1, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 1, 2}},
        {"negative size", {1, 0, 1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF}},
        {"fewer records than counted", {2, 0, 1, 0, 0, 0, 1, 0, 0, 0, 9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.write("bad.bin", std::string(c.bytes.begin(), c.bytes.end()));
        km::_file f;
        ASSERT_TRUE(f.open(path.c_str(), "rb"));
        EXPECT_FALSE(km::ReadPtrRecords(f));
    }
    // The complete record before the failure stays registered.
    const km::PtrRecord* r = km::FindPtrRecordById(1);
    ASSERT_NE(r, nullptr);
    // The 9 is the single data byte of the last case, whose count promised a second record.
    EXPECT_EQ(static_cast<const uint8_t*>(r->data)[0], 9);
}

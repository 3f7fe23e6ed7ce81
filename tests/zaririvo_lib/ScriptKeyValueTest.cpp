// keyvalue maps: ordered keys, adding with wrap-around, the saved record and refused records.
#include "zaririvo_lib/ScriptKeyValue.h"
#include "kmgen_lib/csb.h"

#include "zaririvo_lib/RaisedErrors.h"
#include "zaririvo_lib/RegisteredCall.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// Exercises a map from int32 keys to int32 values that keeps its keys in ascending order, first by
// direct calls and then through the members bound for scripts. Missing keys and positions outside
// the map read as 0, so has() and size() are needed to tell a stored 0 from nothing. For saving,
// the map writes a count and its pairs to a stream; a second stream over the bytes written so far
// feeds load() or is read field by field. A count that the stream cannot back is refused with one
// raised error and leaves the map empty.
TEST(KeyValue, EmptyMapAnswersZero)
{
    CScriptKeyValue map;
    EXPECT_EQ(map.size(), 0);
    EXPECT_EQ(map.get(3), 0);
    EXPECT_FALSE(map.has(3));
    EXPECT_EQ(map.getKeyAt(0), 0);
}

TEST(KeyValue, KeysInAscendingOrder)
{
    CScriptKeyValue map;
    map.set(5, 1);
    map.set(2, 7);
    map.set(9, 3);
    // Setting an existing key replaces its value, so the size stays 3 and key 5 reads 4.
    map.set(5, 4);
    EXPECT_EQ(map.size(), 3);
    EXPECT_EQ(map.getKeyAt(0), 2);
    EXPECT_EQ(map.getKeyAt(1), 5);
    EXPECT_EQ(map.getKeyAt(2), 9);
    EXPECT_EQ(map.getKeyAt(3), 0);
    EXPECT_EQ(map.getKeyAt(-1), 0);
    EXPECT_EQ(map.get(5), 4);
}

TEST(KeyValue, AddInsertsThenAccumulatesWithWrapAround)
{
    CScriptKeyValue map;
    map.add(4, 10);
    map.add(4, -3);
    EXPECT_EQ(map.get(4), 7);
    // INT32_MAX + 1 must wrap to INT32_MIN. Plain signed addition would be undefined behaviour
    // here, so the sum has to be formed in another way.
    map.set(1, INT32_MAX);
    map.add(1, 1);
    EXPECT_EQ(map.get(1), INT32_MIN);
}

TEST(KeyValue, SaveAndLoadReplaceTheContent)
{
    CScriptKeyValue map;
    map.set(-4, 40);
    map.set(8, -80);
    km::_datastream stream(64);
    ASSERT_TRUE(map.save(stream));
    // Four bytes of count plus two pairs of 8 bytes: 20 in all.
    EXPECT_EQ(stream.getPos(), 4 + 2 * 8);

    CScriptKeyValue loaded;
    // This key is absent from the record, so its disappearance proves that load replaces the
    // content and does not merge.
    loaded.set(100, 1);
    km::_datastream in(stream.getBuffer(), stream.getPos());
    ASSERT_TRUE(loaded.load(in));
    EXPECT_EQ(loaded.size(), 2);
    EXPECT_EQ(loaded.get(-4), 40);
    EXPECT_EQ(loaded.get(8), -80);
    EXPECT_FALSE(loaded.has(100));
}

TEST(KeyValue, OrderAndSavedRecordAscendAfterInsertsInAnyOrder)
{
    // Keys go in descending, ascending and scattered; the order shows between inserts, after a
    // clear, in a copy and in the saved record (count, then pairs by ascending key).
    CScriptKeyValue map;
    map.set(30, 3);
    map.set(10, 1);
    // Reading between inserts requires the order to hold at once, not just after the last insert.
    EXPECT_EQ(map.getKeyAt(0), 10);
    map.add(40, 4);
    map.add(20, 2);
    map.set(-5, 9);
    const std::vector<int32_t> expected = {-5, 10, 20, 30, 40};
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(map.getKeyAt(static_cast<int32_t>(i)), expected[i]) << i;
    CScriptKeyValue copy;
    // Key 7 must vanish in assignFrom; the saved count of 5 further down confirms it.
    copy.set(7, 7);
    ASSERT_TRUE(copy.assignFrom(&map));
    // Clearing the source after the copy shows that the copy keeps its own pairs.
    map.clear();
    map.set(2, 0);
    EXPECT_EQ(map.getKeyAt(0), 2);
    EXPECT_EQ(map.size(), 1);
    km::_datastream stream(128);
    ASSERT_TRUE(copy.save(stream));
    km::_datastream in(stream.getBuffer(), stream.getPos());
    // The record is read raw because loading it into a map would sort the keys again and hide a
    // wrong order in the stream.
    int32_t count = 0;
    ASSERT_TRUE(in.readLong(count));
    EXPECT_EQ(count, 5);
    for (const int32_t key : expected) {
        int32_t savedKey = 0;
        int32_t value = 0;
        ASSERT_TRUE(in.readLong(savedKey) && in.readLong(value));
        EXPECT_EQ(savedKey, key);
        EXPECT_EQ(value, copy.get(key));
    }
}

TEST(KeyValue, LoadRefusesCountsTheStreamCannotHold)
{
    // Only one pair, 8 bytes, follows the count. A count of 3 would need 24, -1 is negative, and
    // INT32_MAX times 8 overflows 32 bits, so a size check multiplied in int32 could be fooled.
    for (int32_t count : {-1, 3, INT32_MAX}) {
        km::_datastream stream(64);
        stream.writeLong(count).writeLong(1).writeLong(2);
        km::_datastream in(stream.getBuffer(), stream.getPos());
        RaisedErrors errors;
        CScriptKeyValue map;
        EXPECT_FALSE(map.load(in)) << count;
        EXPECT_EQ(map.size(), 0);
        EXPECT_EQ(errors.texts().size(), 1u);
    }
}

TEST(KeyValue, BoundMembers)
{
    CScriptContext context(0);
    CScriptKeyValue map;
    for (auto [key, value] : {std::pair{5, 1}, {2, 7}, {9, 3}})
        RegisteredCall(context, "keyvalue.set", {key, value}).run(&map);
    EXPECT_EQ(RegisteredCall(context, "keyvalue.getKeyAt", {1}).result(&map), 5);
    EXPECT_EQ(RegisteredCall(context, "keyvalue.getKeyAt", {3}).result(&map), 0);
    EXPECT_EQ(RegisteredCall(context, "keyvalue.size", {}).result(&map), 3);
    // The float argument is cut to 2, not rounded to 3, so key 9 goes from 3 to 5.
    RegisteredCall(context, "keyvalue.add", {9, 2.9f}).run(&map);
    EXPECT_EQ(RegisteredCall(context, "keyvalue.get", {9}).result(&map), 5);
    EXPECT_EQ(RegisteredCall(context, "keyvalue.has", {4}).result(&map), 0);
    RegisteredCall(context, "keyvalue.clear", {}).run(&map);
    EXPECT_EQ(map.size(), 0);

    RegisteredCall clearWithArgument(context, "keyvalue.clear", {1});
    EXPECT_FALSE(clearWithArgument.check());
    EXPECT_STREQ(clearWithArgument.line().get(), "0 parameters expected...");
    RegisteredCall setOne(context, "keyvalue.set", {1});
    EXPECT_FALSE(setOne.check());
    EXPECT_STREQ(setOne.line().get(), "2 parameters expected...");
    EXPECT_STREQ(UsageOf(context, "keyvalue.getKeyAt"), "(iIndex)");
}

// Key combinations: sorted key bytes, the repeat rule, the 20-byte record and a set's key mask.
#include "kmgen_lib/ShortcutBinding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

using km::CShortcutBinding;

namespace {

// Copies the keys into a std::array because == on plain arrays would compare addresses instead of
// contents.
std::array<uint8_t, 4> Keys(const CShortcutBinding& b)
{
    return {b.keys[0], b.keys[1], b.keys[2], b.keys[3]};
}

} // namespace

TEST(ShortcutBinding, KeysAreStoredInAscendingOrder)
{
    CShortcutBinding b;
    b.set('V', '4', 'D', 'E', 7, 0);
    EXPECT_EQ(Keys(b), (std::array<uint8_t, 4>{'4', 'D', 'E', 'V'}));
    EXPECT_EQ(b.usActionId, 7);
    // The same binding is reused on purpose: the place that held 'V' must become 0. Unused places
    // stay at the end, although 0 would sort first.
    b.set(0xA2, 0x10, 0x80, 8, 0);
    EXPECT_EQ(Keys(b), (std::array<uint8_t, 4>{0x10, 0x80, 0xA2, 0}));
    b.set('D', '4', 9, 0);
    EXPECT_EQ(Keys(b), (std::array<uint8_t, 4>{'4', 'D', 0, 0}));
    b.set(0x70, 10, 0);
    EXPECT_EQ(Keys(b), (std::array<uint8_t, 4>{0x70, 0, 0, 0}));
    const uint8_t packed[4] = {0x11, 0x41, 0, 0};
    b.set(packed, 11, 0);
    EXPECT_EQ(Keys(b), (std::array<uint8_t, 4>{0x11, 0x41, 0, 0}));
}

TEST(ShortcutBinding, EveryInputOrderGivesTheSameCombination)
{
    // Has to start in ascending order, because std::next_permutation returns false after the last
    // ordering; only from here does the loop visit all 24.
    uint8_t keys[4] = {0x11, 0x12, 0x41, 0xA0};
    CShortcutBinding first;
    first.set(keys[0], keys[1], keys[2], keys[3], 1, 0);
    do {
        CShortcutBinding b;
        b.set(keys[0], keys[1], keys[2], keys[3], 1, 0);
        EXPECT_EQ(b.keyCode(), first.keyCode());
    } while (std::next_permutation(keys, keys + 4));

    // A repeated key must not make the code depend on where the duplicate was passed.
    CShortcutBinding twice, other;
    twice.set(0x41, 0x41, 0x11, 2, 0);
    other.set(0x11, 0x41, 0x41, 2, 0);
    EXPECT_EQ(twice.keyCode(), other.keyCode());
}

TEST(ShortcutBinding, RepeatPeriodStartsALoopingCounter)
{
    CShortcutBinding fresh;
    fresh.set('A', 1, 0);
    // Position -1 stands for a counter that is not started, and a period of 0 leaves it that way.
    // With 250 the position becomes 0 and the counter loops.
    EXPECT_EQ(fresh.repeat.position, -1);
    EXPECT_EQ(fresh.repeat.period, 0);
    EXPECT_FALSE(fresh.repeat.isStarted());

    CShortcutBinding repeating;
    repeating.set('A', 1, 250);
    EXPECT_EQ(repeating.repeat.period, 250);
    EXPECT_EQ(repeating.repeat.position, 0);
    EXPECT_TRUE(repeating.repeat.looped);
    EXPECT_TRUE(repeating.repeat.isStarted());
}

TEST(ShortcutBinding, CompareKeyCodesNeverAnswersEqual)
{
    // These values sit on either side of the sign bit: compared as signed bytes, 0x80 would be
    // -128 and come out lower.
    const uint8_t low = 0x7F, high = 0x80;
    EXPECT_EQ(km::CompareKeyCodes(&high, &low), 1);
    EXPECT_EQ(km::CompareKeyCodes(&low, &high), -1);
    // Equal keys answer -1, so the result cannot serve as an equality test, and swapping equal
    // arguments does not flip the sign.
    EXPECT_EQ(km::CompareKeyCodes(&low, &low), -1);
}

TEST(ShortcutBinding, RecordIsTwentyBytesFieldByField)
{
    CShortcutBinding b;
    b.set('Q', 0x11, 0x1234, 250);
    // Negative values check that the sign survives the trip through bytes.
    b.repeat.position = -2;
    b.repeat.paused = true;
    b.repeat.wraps = -3;
    uint8_t bytes[CShortcutBinding::kRecordSize];
    // The filler makes a byte that toBytes leaves unwritten show up as 0xEE in the comparison.
    std::fill(std::begin(bytes), std::end(bytes), 0xEE);
    b.toBytes(bytes);
    // Numbers are stored low byte first: keys in bytes 0 to 3, action id from 4, period 250 as
    // 0xFA at 8, position -2 as 0xFE 0xFF 0xFF 0xFF at 12, two flag bytes at 16 and 17, and wraps
    // -3 as 0xFD 0xFF at 18.
    const uint8_t expected[20] = {0x11, 'Q', 0,    0,    0x34, 0x12, 0, 0, 0xFA, 0,
                                  0,    0,   0xFE, 0xFF, 0xFF, 0xFF, 1, 1, 0xFD, 0xFF};
    EXPECT_TRUE(std::equal(std::begin(bytes), std::end(bytes), std::begin(expected)));

    CShortcutBinding back;
    back.fromBytes(bytes);
    EXPECT_EQ(back.keyCode(), b.keyCode());
    EXPECT_EQ(back.usActionId, 0x1234);
    EXPECT_EQ(back.repeat.period, 250);
    EXPECT_EQ(back.repeat.position, -2);
    EXPECT_TRUE(back.repeat.looped);
    EXPECT_TRUE(back.repeat.paused);
    EXPECT_EQ(back.repeat.wraps, -3);

    // A fresh binding: no keys, counter reset.
    CShortcutBinding().toBytes(bytes);
    const uint8_t fresh[20] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    EXPECT_TRUE(std::equal(std::begin(bytes), std::end(bytes), std::begin(fresh)));
}

TEST(ShortcutSetKeys, MaskRangesIncludeBothEnds)
{
    struct Case
    {
        uint8_t first, last;
        int marked;
    };
    // A range ending at 255 has to stop there, though a uint8_t counter would wrap to 0. When
    // first lies above last, as in 10 to 9, nothing is marked.
    const Case cases[] = {{0, 255, 256}, {10, 9, 0}, {65, 65, 1}, {250, 255, 6}};
    for (const Case& c : cases) {
        km::CShortcutSetKeys set;
        set.markKeyRange(c.first, c.last);
        EXPECT_EQ(std::count(std::begin(set.keyMask), std::end(set.keyMask), 1), c.marked);
        // The only case that marks a single key uses 65, so this index is fixed; a new single-key
        // case would need its own.
        if (c.marked == 1) {
            EXPECT_EQ(set.keyMask[65], 1);
        }
        set.clearKeyRange(c.first, c.last);
        EXPECT_EQ(std::count(std::begin(set.keyMask), std::end(set.keyMask), 1), 0);
    }
    km::CShortcutSetKeys set;
    set.setId(3);
    set.markKey(0xA0);
    set.markKey(0x41);
    // Clearing one key must leave the other mark in place.
    set.clearKey(0xA0);
    EXPECT_EQ(set.usId, 3);
    EXPECT_EQ(set.keyMask[0x41], 1);
    EXPECT_EQ(set.keyMask[0xA0], 0);
}

// Triggers and sub-missions: ids, waiter counts, the fired flag, growing the record table, the
// limits of both and their save forms.
#include "objects/commands/Triggers.h"

#include "services/Log.h"
#include "services/SaveGameStream.h"

#include <gtest/gtest.h>

using namespace km;

namespace {

// Removing a trigger does not free its id: after 0, 1 and 2 the next is 3, even though 1 is gone.
// Clearing the list is what restarts the count at 0.
TEST(Triggers, IdsCountUpAndStartAgainAfterAClear)
{
    CTriggerList list;
    EXPECT_EQ(list.create(), 0);
    EXPECT_EQ(list.create(), 1);
    EXPECT_EQ(list.create(), 2);
    EXPECT_TRUE(list.remove(1));
    EXPECT_FALSE(list.remove(1));
    EXPECT_EQ(list.create(), 3) << "ids are never reused within a level";
    list.clear();
    EXPECT_TRUE(list.entries.empty());
    EXPECT_EQ(list.create(), 0);
}

TEST(Triggers, TheLastWaiterErasesTheTriggerAndAMissingOneCountsAsFired)
{
    CTriggerList list;
    const int16_t id = list.create();
    list.addToCount(id, 1);
    list.addToCount(id, 1);
    EXPECT_FALSE(list.isFired(id));
    list.fire(id);
    EXPECT_TRUE(list.isFired(id));
    // Two waiters were counted, so the first step goes from 2 to 1 and the trigger stays for the
    // other one. The second reaches 0 and erases it.
    list.addToCount(id, -1);
    ASSERT_NE(list.find(id), nullptr) << "survives the first fired wait";
    list.addToCount(id, -1);
    EXPECT_EQ(list.find(id), nullptr);
    // An erased trigger still counts as fired, so a late wait on its id ends instead of hanging.
    EXPECT_TRUE(list.isFired(id));
    EXPECT_TRUE(list.isFired(99)) << "never created";
    // Counting or firing an unknown id must not create an entry for it.
    list.addToCount(99, 1);
    list.fire(99);
    EXPECT_TRUE(list.entries.empty());
}

TEST(Triggers, IdsStopAtTheI16LimitInsteadOfWrapping)
{
    CTriggerList list;
    // Starting two ids below the end avoids creating thousands of triggers. 32767 is still handed
    // out; after that create() returns -1 and adds no entry.
    list.nextId = 32766;
    EXPECT_EQ(list.create(), 32766);
    EXPECT_EQ(list.create(), 32767);
    EXPECT_EQ(list.create(), -1);
    EXPECT_EQ(list.create(), -1);
    EXPECT_EQ(list.entries.size(), 2u);
    // The used-up state survives the save form.
    SaveWriter w;
    list.write(w);
    CTriggerList back;
    SaveReader r(w.bytes);
    ASSERT_TRUE(back.read(r, true));
    EXPECT_EQ(back.create(), -1);
    log_close();
}

TEST(Triggers, SaveFormRoundTripsAndRefusesDamage)
{
    CTriggerList list;
    for (int i = 0; i < 4; ++i)
        list.create();
    list.remove(0);
    list.addToCount(2, 3);
    list.fire(3);
    SaveWriter w;
    list.write(w);
    // Four bytes of count, two of next id, then five per trigger with the fired flag last: 4 + 2 +
    // 3 * 5 = 21.
    ASSERT_EQ(w.bytes.size(), 4u + 2u + 3u * 5u);
    CTriggerList back;
    // The list starts with a trigger of its own, so a check that wrongly took over the data would
    // show.
    back.create();
    SaveReader check(w.bytes);
    ASSERT_TRUE(back.read(check, false));
    EXPECT_EQ(back.entries.size(), 1u) << "a check changes nothing";
    // The check has consumed its reader, so the real read needs a new one from the first byte.
    SaveReader r(w.bytes);
    ASSERT_TRUE(back.read(r, true));
    EXPECT_EQ(r.left(), 0u);
    ASSERT_EQ(back.entries.size(), 3u);
    EXPECT_EQ(back.nextId, 4);
    EXPECT_EQ(back.find(2)->waiters, 3);
    EXPECT_EQ(back.find(3)->fired, 1);

    // Each case breaks one byte of a valid form. Offset 6 is the first trigger's id: 9 is refused
    // because the saved next id is 4. Its fired flag follows at 6 + 4.
    struct Damage
    {
        size_t at;
        uint8_t value;
        const char* what;
    } damages[] = {{0, 200, "count beyond the bytes"}, {4, 0xFF, "negative next id"},
                   {6, 9, "an id the next id has not reached"}, {6 + 4, 2, "fired neither 0 nor 1"}};
    for (const Damage& d : damages) {
        std::vector<uint8_t> bad = w.bytes;
        bad[d.at] = d.value;
        // The next id takes two bytes. Changing the first alone would give 255, which is a valid
        // id; both at 0xFF give -1.
        if (d.at == 4)
            bad[5] = 0xFF;
        // A refused read must leave the target as it was, with its one trigger and next id 1.
        CTriggerList target;
        target.create();
        SaveReader in(bad);
        EXPECT_FALSE(target.read(in, true)) << d.what;
        EXPECT_EQ(target.entries.size(), 1u) << d.what;
        EXPECT_EQ(target.nextId, 1) << d.what;
    }
}

TEST(SubMissions, GetGrowsTheTableAndKeepsRecordsItMade)
{
    CSubMissionList list;
    CSubMission* five = list.get(5);
    ASSERT_NE(five, nullptr);
    ASSERT_EQ(list.records.size(), 6u);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(list.records[i], nullptr) << i;
    // Filling the record shows later that growing or asking again neither moved nor replaced it,
    // since callers may keep the pointer.
    five->results = {1, 2};
    CSubMission* three = list.get(3);
    EXPECT_NE(three, nullptr);
    EXPECT_EQ(list.get(5), five);
    EXPECT_EQ(five->results.size(), 2u);
    EXPECT_EQ(list.records.size(), 6u);
    // The range is checked before the table grows, so a wrong index returns null and leaves the
    // size at 6.
    EXPECT_EQ(list.get(-1), nullptr);
    EXPECT_EQ(list.get(32768), nullptr);
    EXPECT_EQ(list.records.size(), 6u) << "an index outside 0-32767 grows nothing";
    list.clear();
    EXPECT_TRUE(list.records.empty());
}

TEST(SubMissions, SaveFormRoundTripsAndRefusesDamage)
{
    CSubMissionList list;
    list.current = 2;
    // Asking for 2 and 0 leaves a gap at 1, which the save form has to keep as an empty slot.
    list.get(2)->parameters = {7, -8};
    list.get(0)->results = {1};
    SaveWriter w;
    list.write(w);
    CSubMissionList back;
    SaveReader r(w.bytes);
    ASSERT_TRUE(back.read(r, true));
    EXPECT_EQ(r.left(), 0u);
    EXPECT_EQ(back.current, 2);
    ASSERT_EQ(back.records.size(), 3u);
    EXPECT_EQ(back.records[1], nullptr);
    EXPECT_EQ(back.records[2]->parameters, (std::vector<int32_t>{7, -8}));
    EXPECT_EQ(back.records[0]->results, (std::vector<int32_t>{1}));
    SaveWriter again;
    back.write(again);
    // Writing the restored list must give the same bytes, which also covers what the single checks
    // above leave out.
    EXPECT_EQ(again.bytes, w.bytes);

    // Every shorter beginning of the form, from no bytes to one byte short, must be refused, and
    // the target must keep the two slots it had.
    for (size_t cut = 0; cut < w.bytes.size(); ++cut) {
        std::vector<uint8_t> shortBytes(w.bytes.begin(), w.bytes.begin() + static_cast<long>(cut));
        CSubMissionList target;
        target.get(1);
        SaveReader in(shortBytes);
        EXPECT_FALSE(target.read(in, true)) << cut;
        EXPECT_EQ(target.records.size(), 2u);
    }
    std::vector<uint8_t> huge = w.bytes;
    // Bytes 4 to 7 hold the table size, low byte first, here 0x7FFFFFFF. It has to be refused for
    // its size before it is used to allocate.
    huge[4] = 0xFF, huge[5] = 0xFF, huge[6] = 0xFF, huge[7] = 0x7F;
    CSubMissionList target;
    SaveReader in(huge);
    EXPECT_FALSE(target.read(in, true)) << "a table larger than the index range";
}

} // namespace

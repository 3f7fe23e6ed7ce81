// The animation counter's steps and ends, the placed-item list and the notification texts.
#include "kmgen_lib/ProjectRand.h"
#include "units/AnimCounter.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace km;

// Each row sets up a fresh counter, puts it at a chosen position and direction, advances it once
// and compares its whole state, so a row shows one boundary without a run up to it.
TEST(AnimCounter, StepsAndEndsByKind)
{
    struct Case
    {
        const char* what;
        int16_t start, end, timePerStep, kind;
        bool atOnce;
        int16_t from, step; // the position and direction to advance from
        // Milliseconds handed to one advance; a single call may cover several steps, as 350 ms at
        // 100 per step moves from 0 to 3.
        int32_t elapsed;
        // After the advance:
        int16_t current, newStep, newKind, newTimePerStep;
        // The time left after whole steps: 1250 ms at 100 per step is twelve steps with 50 over.
        // Rows that stop expect 0, even where time remained.
        int32_t accumulated;
        // Expected both from advance and from isStopped. In these rows it goes together with
        // newKind 4, the kind a counter takes on when it ends.
        bool stopped;
    };
    // Ends are clamped or reflected: the downward row goes from 3 by two steps to 1, is held at 2
    // and stops, while ping-pong at 3 would reach 4 and lands on 2 with its direction reversed.
    const Case cases[] = {
        {"a loop restarts at its start, not at the excess", 0, 9, 100, 1, false, 0, 1, 1250, 0, 1, 1, 100, 50,
         false},
        {"a loop within its limits", 0, 9, 100, 1, false, 0, 1, 350, 3, 1, 1, 100, 50, false},
        {"ping-pong reflects above the top", 0, 3, 100, 2, false, 3, 1, 100, 2, -1, 2, 100, 0, false},
        {"ping-pong reflects below the bottom", 0, 3, 100, 2, false, 0, -1, 100, 1, 1, 2, 100, 0, false},
        {"a once counter with equal ends stops at once", 5, 5, 10, 0, false, 5, 1, 10, 5, 1, 4, 10, 0, true},
        {"a once counter stops at its top", 0, 4, 10, 0, false, 3, 1, 50, 4, 1, 4, 10, 0, true},
        {"a downward once counter stops at its low end", 8, 2, 10, 7, false, 3, -1, 20, 2, -1, 4, 10, 0,
         true},
        {"kind 5 turns at the top", 0, 4, 10, 5, false, 4, 1, 10, 3, -1, 5, 10, 0, false},
        {"kind 5 stops at the low end", 0, 4, 10, 5, false, 1, -1, 20, 0, -1, 4, 10, 0, true},
        {"kind 6 turns and goes back slower", 0, 4, 10, 6, false, 4, 1, 10, 3, -1, 6, 20, 0, false},
        {"kind 6 stops at the low end", 0, 4, 10, 6, false, 0, -1, 20, 0, -1, 4, 10, 0, true},
        {"the start-at-once flag makes 1 ms enough", 0, 9, 100, 1, true, 0, 1, 1, 1, 1, 1, 100, 1, false},
        {"no time per step: one step per advance", 0, 9, 0, 1, false, 2, 1, 5000, 3, 1, 1, 0, 0, false},
        {"too little time: no step", 0, 9, 100, 1, false, 2, 1, 99, 2, 1, 1, 100, 99, false},
    };
    for (const Case& c : cases) {
        CAnimCounter counter;
        counter.set(c.start, c.end, c.timePerStep, c.kind, c.atOnce);
        // Position and direction are written after set, because set picks a direction of its own
        // from the two ends.
        counter.sCurrent = c.from;
        counter.sStep = c.step;
        EXPECT_EQ(counter.advance(c.elapsed), c.stopped) << c.what;
        EXPECT_EQ(counter.sCurrent, c.current) << c.what;
        // The previous position is the one before the whole advance, not before its last step:
        // moving from 0 to 3 leaves 0 here, not 2.
        EXPECT_EQ(counter.sPrevious, c.from) << c.what;
        EXPECT_EQ(counter.sStep, c.newStep) << c.what;
        EXPECT_EQ(counter.sKind, c.newKind) << c.what;
        EXPECT_EQ(counter.sTimePerStep, c.newTimePerStep) << c.what;
        EXPECT_EQ(counter.lAccumulated, c.accumulated) << c.what;
        EXPECT_EQ(counter.isStopped(), c.stopped) << c.what;
    }
}

TEST(AnimCounter, IdleAndStoppedCountersStay)
{
    CAnimCounter idle;
    EXPECT_FALSE(idle.advance(1000));
    EXPECT_FALSE(idle.isRunning());
    // An idle counter is neither running nor stopped, so one query is not the negation of the
    // other.
    EXPECT_FALSE(idle.isStopped());

    CAnimCounter first;
    first.set(7, 2, 50, 2, false);
    EXPECT_EQ(first.sPrevious, 7) << "an idle counter first stops at the start value";
    // The start lies above the end, 7 against 2, so the direction is downward.
    EXPECT_EQ(first.sStep, -1);
    EXPECT_TRUE(first.isRunning());

    for (int16_t kind : {3, 4}) {
        CAnimCounter stopped;
        stopped.set(0, 9, 10, kind, false);
        // A position between the ends shows that a stopped counter stays put rather than jumping
        // to its start or end.
        stopped.sCurrent = 4;
        EXPECT_TRUE(stopped.advance(1000));
        EXPECT_EQ(stopped.sCurrent, 4);
        EXPECT_EQ(stopped.sPrevious, 4);
        EXPECT_FALSE(stopped.isRunning());
    }

    // A ping-pong counter keeps going back and forth over many advances.
    CAnimCounter pingpong;
    pingpong.set(0, 3, 10, 2, false);
    std::vector<int16_t> frames;
    for (int i = 0; i < 8; ++i) {
        pingpong.advance(10);
        frames.push_back(pingpong.sCurrent);
    }
    // The end positions 3 and 0 appear once per turn, not twice.
    EXPECT_EQ(frames, (std::vector<int16_t>{1, 2, 3, 2, 1, 0, 1, 2}));
}

TEST(AnimCounter, PlacedItemsFollowTheCursorUpToTheListSize)
{
    PlacedItemList list;
    // The last two values are the offset added after each item: 10 + 32 gives x 42 and 20 - 4
    // gives y 16 for the second one.
    PlacedItemCursor cursor{10, 20, 32, -4};
    for (int i = 0; i < kPlacedItems; ++i)
        ASSERT_TRUE(AddPlacedItem(cursor, list, static_cast<int16_t>(i))) << i;
    EXPECT_EQ(list.sCount, 256);
    EXPECT_EQ(list.items[0].x, 10);
    EXPECT_EQ(list.items[1].x, 42);
    EXPECT_EQ(list.items[1].y, 16);
    EXPECT_EQ(list.items[255].value, 255);
    // A refused item must not move the cursor either, so its position is kept for comparison.
    const PlacedItemCursor before = cursor;
    EXPECT_FALSE(AddPlacedItem(cursor, list, 999)) << "the 257th item is refused";
    EXPECT_EQ(list.sCount, 256);
    EXPECT_EQ(cursor.x, before.x);
    EXPECT_EQ(cursor.y, before.y);
}

TEST(EventTexts, BothWordingsComeFromTheGameGenerator)
{
    struct Case
    {
        int32_t kind;
        std::set<std::string> wordings;
    };
    const Case cases[] = {
        {1, {"'%s' ready.", "'%s' has been built."}},
        {2, {"'%s': research complete.", "'%s' has been researched."}},
    };
    for (const Case& c : cases) {
        ProjectSeedRand(1234);
        std::vector<std::string> drawn;
        // Enough draws for both wordings to turn up; the set drops repeats, and the fixed seed
        // makes the outcome repeatable.
        for (int i = 0; i < 32; ++i)
            drawn.emplace_back(GetEventTextTemplate(c.kind));
        EXPECT_EQ(std::set<std::string>(drawn.begin(), drawn.end()), c.wordings) << c.kind;
        // The same seed draws the same texts on every machine.
        ProjectSeedRand(1234);
        for (const std::string& text : drawn)
            EXPECT_EQ(GetEventTextTemplate(c.kind), text);
    }
    // Kinds without a text yield null, so a caller has to check before formatting.
    for (int32_t kind : {0, 3, -1})
        EXPECT_EQ(GetEventTextTemplate(kind), nullptr) << kind;
}

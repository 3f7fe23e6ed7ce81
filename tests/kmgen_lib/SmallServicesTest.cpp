// Links, numbered locks, clock texts, integer texts and the small system services.
#include "kmgen_lib/SlotLock.h"
#include "kmgen_lib/SmallServices.h"
#include "kmgen_lib/_link.h"

#include "platform/KeyState.h"
#include "support/FixedLocalTime.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace km;

namespace {
// Keeps each call in arrival order, so comparing the whole list catches a repeated or missing
// notification as well as a wrong value.
struct RecordingPeer : _linkPeer
{
    std::vector<std::pair<int32_t, intptr_t>> seen;
    void notify(int32_t code, intptr_t value) override { seen.emplace_back(code, value); }
};
} // namespace

TEST(Link, BothSidesStayInStep)
{
    // The peers are declared outside the block so that they outlive the node and can be checked
    // after its destructor has run.
    RecordingPeer a, b, c;
    {
        _linkNode node;
        for (RecordingPeer* p : {&a, &b, &c})
            _linkNode::connect(&node, p);
        node.notifyAll(7, 42);
        for (RecordingPeer* p : {&a, &b, &c})
            EXPECT_EQ(p->seen, (std::vector<std::pair<int32_t, intptr_t>>{{7, 42}}));

        // With true the link goes on both sides. The false below clears only a's list, so the node
        // still counts a and c, which makes 2.
        node.disconnect(&b, true);
        EXPECT_TRUE(b.nodes().empty());
        a.disconnect(&node, false); // one side only
        EXPECT_EQ(node.peers().size(), 2u);
        EXPECT_TRUE(a.nodes().empty());
        // Gives a its pointer back before the node dies, so the check after the block covers a
        // relinked peer as well as c, which was never unlinked.
        _linkNode::connect(&node, &a);
    }
    for (RecordingPeer* p : {&a, &b, &c})
        EXPECT_TRUE(p->nodes().empty()) << "a destroyed node leaves no peer pointing at it";

    _linkNode n1, n2;
    {
        // The opposite direction: here the peer dies first, and both nodes must drop it.
        RecordingPeer p;
        _linkNode::connect(&n1, &p);
        _linkNode::connect(&n2, &p);
    }
    EXPECT_TRUE(n1.peers().empty());
    EXPECT_TRUE(n2.peers().empty());
}

TEST(SlotLock, TwoThreadsRecursivelyKeepCountsBalanced)
{
    InitSlotCriticalSection(0);
    constexpr int kRounds = 20000;
    int64_t shared = 0; // guarded by slot 0 only
    // Written only while slot 0 is held; the main thread reads it after both joins.
    int32_t maxSeen = 0;
    auto work = [&] {
        for (int i = 0; i < kRounds; ++i) {
            CSlotLock outer(0);
            CSlotLock inner(0); // re-entrant on the same thread
            ++shared;
            // outer brings the count to 1 and inner to 2, so a second thread getting in would show
            // up as more than 2.
            maxSeen = std::max(maxSeen, GetSlotLockCount(0));
        }
    };
    std::thread t1(work), t2(work);
    t1.join();
    t2.join();
    EXPECT_EQ(shared, 2 * kRounds);
    EXPECT_EQ(maxSeen, 2) << "only one thread at a time holds the slot, twice";
    EXPECT_EQ(GetSlotLockCount(0), 0);

    // The plain calls must be paired by hand, unlike CSlotLock, which leaves the slot at the end
    // of its scope.
    EnterSlotCriticalSection(255);
    EXPECT_EQ(GetSlotLockCount(255), 1);
    LeaveSlotCriticalSection(255);
    EXPECT_EQ(GetSlotLockCount(255), 0);
    CSlotLock ignored(256); // out of range: no lock, no crash
    EXPECT_EQ(GetSlotLockCount(256), 0);
}

TEST(SmallServices, ClockTexts)
{
    testsupport::FixedLocalTime time(
        {.year = 2003, .month = 7, .day = 4, .hour = 9, .minute = 5, .second = 3, .millisecond = 42});
    EXPECT_STREQ(GetTimeText(), "09:05:03");
    // Milliseconds are padded to four digits, so 42 becomes 0042.
    EXPECT_STREQ(GetTimeTextMs(), "09:05:03:0042");
    EXPECT_STREQ(GetDateText(), "07/04/2003");
}

TEST(SmallServices, IntToTextRingKeepsTwentyResults)
{
    // This call and the 19 in the loop give 20 results that must all stay readable at once.
    const char* first = IntToTextRing(-42, 10);
    std::vector<const char*> texts{first};
    for (int i = 1; i < 20; ++i)
        texts.push_back(IntToTextRing(i, 10));
    EXPECT_STREQ(first, "-42");
    EXPECT_STREQ(texts[19], "19");
    // EXPECT_EQ compares the addresses here, not the characters; the old -42 is gone after this
    // call.
    EXPECT_EQ(IntToTextRing(255, 16), first) << "the 21st call reuses the first buffer";
    EXPECT_STREQ(first, "ff");
    // Outside base 10 the 32-bit pattern is printed without a sign: -1 gives eight f digits, or 32
    // ones in base 2.
    EXPECT_STREQ(IntToTextRing(-1, 16), "ffffffff");
    EXPECT_STREQ(IntToTextRing(INT32_MIN, 10), "-2147483648");
    EXPECT_STREQ(IntToTextRing(-1, 2), "11111111111111111111111111111111");
    EXPECT_STREQ(IntToTextRing(5, 1), "");
}

TEST(SmallServices, OemToAnsiKeyAndKeyState)
{
    struct Case
    {
        // Values that change, such as 132 to 228, stand beside values that must come back as they
        // are, including 300, which does not fit in a byte.
        int32_t in, out;
    } cases[] = {{65, 65},   {126, 126}, {127, 202}, {132, 228}, {149, 149},
                 {221, 128}, {254, 207}, {255, 255}, {300, 300}};
    for (const Case& c : cases)
        EXPECT_EQ(OemToAnsiKey(c.in), c.out) << c.in;

    platform::SetKeyDown(0x41, true);
    EXPECT_TRUE(IsKeyDown(0x41));
    platform::SetKeyDown(0x41, false);
    EXPECT_FALSE(IsKeyDown(0x41));
}

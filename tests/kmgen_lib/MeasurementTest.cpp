// The high-resolution clock, the measurement manager and the random value table.
#include "kmgen_lib/HighResTimer.h"
#include "kmgen_lib/ProjectRand.h"
#include "kmgen_lib/RandomTable.h"
#include "kmgen_lib/_exception.h"
#include "kmgen_lib/_rtmMgr.h"

#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace km;

namespace {
// Drives the clock by hand and collects what the error model reports.
class Measurement : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The override has to come before InitHighResTimer, which takes its start from the current
        // reading. This way tick 0 lies at 7,000,000 on the hand-driven clock.
        platform::SetClockOverride([this] { return now; });
        InitHighResTimer();
        raised().clear();
        _exception::setErrorHook([](const _string& text, bool) { raised().push_back(text.c_str()); });
    }
    // The override refers to this fixture's member now, so it must be removed before the fixture
    // is destroyed.
    void TearDown() override
    {
        _exception::setErrorHook(nullptr);
        platform::SetClockOverride({});
    }
    // Static because the error hook captures nothing and so cannot reach a member. The texts
    // outlast a test, hence the clear in SetUp.
    static std::vector<std::string>& raised()
    {
        static std::vector<std::string> texts;
        return texts;
    }
    // Runs one complete measurement of the given number of microseconds; 1000 of them appear as
    // 1.0 in the node's times.
    void measure(_rtmNode* node, uint64_t us)
    {
        node->begin();
        now += us;
        mgr.end(node);
    }

    uint64_t now = 7'000'000;
    _rtmMgr mgr;
};
} // namespace

TEST_F(Measurement, HighResClockCountsFromItsStart)
{
    EXPECT_EQ(GetHighResTicks(), 0u);
    now += 1500;
    EXPECT_EQ(GetHighResTicks(), 1500u);
    EXPECT_DOUBLE_EQ(GetTimeMs(), 1.5);
    EXPECT_DOUBLE_EQ(GetTicksPerMs(), 1000.0);
    // The reading is now 500 below the start. A plain unsigned subtraction would wrap round to a
    // huge tick count.
    now -= 2000; // a reading below the start counts as 0
    EXPECT_EQ(GetHighResTicks(), 0u);
}

TEST(CpuClock, ReportedOrMeasuredOnTheRealClock)
{
    // Any processor this runs on is faster than 100 MHz; 0 would mean neither source answered.
    EXPECT_GT(GetCpuMHz(), 100.0);
}

TEST_F(Measurement, AddBuildsTheTreeByPath)
{
    // One call creates the missing parents as well and returns the last node. Each node's name
    // holds the path from the root, not just its own part.
    _rtmNode* leaf = mgr.add("script/label/get");
    ASSERT_NE(leaf, nullptr);
    ASSERT_EQ(mgr.roots.size(), 1u);
    _rtmNode* root = mgr.roots[0].get();
    EXPECT_STREQ(root->getName(), "script");
    ASSERT_EQ(root->children.size(), 1u);
    EXPECT_STREQ(root->children[0]->getName(), "script/label");
    EXPECT_EQ(root->children[0]->children[0].get(), leaf);

    // The parent made along the way counts as present, so adding it by name is reported as a
    // duplicate and returns null, leaving the tree as it was.
    EXPECT_EQ(mgr.add("script/label"), nullptr);
    EXPECT_EQ(raised(), (std::vector<std::string>{"_rtmMgr::add => script/label already present..."}));
    EXPECT_EQ(root->children.size(), 1u);
    EXPECT_EQ(mgr.find("SCRIPT/Label/GET"), leaf);
    EXPECT_EQ(mgr.find("script/none"), nullptr);

    // Inside a km try the duplicate is thrown.
    _exception::TryScope scope;
    EXPECT_THROW(mgr.add("Script"), _exception);
}

TEST_F(Measurement, NestedBeginsMeasureOnceAndTotalsFollow)
{
    _rtmNode* node = mgr.add("frame");
    node->begin();
    now += 1000;
    // The outer begin starts the time and the matching end stops it: 1000 + 500 + 500 microseconds
    // make one call of 2.0, not two calls.
    node->begin();
    now += 500;
    mgr.end(node);
    EXPECT_EQ(node->calls, 0) << "the inner end closes nothing";
    now += 500;
    mgr.end(node);
    EXPECT_EQ(node->calls, 1);
    EXPECT_FLOAT_EQ(node->total, 2.0f);

    measure(node, 4000);
    measure(node, 1000);
    EXPECT_EQ(node->calls, 3);
    EXPECT_FLOAT_EQ(node->maximum, 4.0f);
    EXPECT_FLOAT_EQ(node->minimum, 1.0f);
    EXPECT_FLOAT_EQ(node->total, 7.0f);
    EXPECT_EQ(node->timeRing[0], 0.0f) << "no frame open: no sample";

    mgr.end(node);
    EXPECT_EQ(raised(), (std::vector<std::string>{"_rtmMgr::end => frame already closed..."}));
    // The surplus end must not push the nesting below zero, or the next begin would not count as
    // the outermost and its time would be lost.
    EXPECT_EQ(node->nesting, 0);
    measure(node, 3000);
    EXPECT_EQ(node->calls, 4);

    mgr.reset();
    EXPECT_EQ(node->calls, 0);
    measure(node, 2500);
    EXPECT_FLOAT_EQ(node->minimum, 2.5f) << "the first measurement after a reset sets both bounds";
    EXPECT_FLOAT_EQ(node->maximum, 2.5f);

    mgr.enabled = false;
    measure(node, 1000);
    EXPECT_EQ(node->calls, 1);
}

TEST_F(Measurement, FramesFillTheRingsAndGraphsStartAtTheOldest)
{
    mgr.setHistoryLength(4);
    _rtmNode* node = mgr.add("draw");
    for (int frame = 0; frame < 5; ++frame) {
        mgr.beginFrame();
        mgr.beginFrame(); // nested frames count once
        // Frame f takes f + 1 measurements of f + 1 milliseconds, so the frame times are 1, 4, 9,
        // 16 and 25 and the counts 1 to 5.
        for (int k = 0; k <= frame; ++k)
            measure(node, 1000 * static_cast<uint64_t>(frame + 1));
        mgr.endFrame();
        mgr.endFrame();
    }
    EXPECT_EQ(node->samplePos, 1);
    // Frame 4 overwrote slot 0; the oldest sample (slot 1) is frame 1.
    EXPECT_EQ(node->countRing, (std::vector<int32_t>{5, 2, 3, 4}));
    EXPECT_EQ(node->lastCount(), 5);

    _rtmGraphPoint points[4];
    // The returned 25 is not limited by the scale of 20, but the points are: 4 gives y = 0.8, and
    // 25 is cut to 20 and gives 0.
    EXPECT_FLOAT_EQ(mgr.getTimeGraph("draw", 20.0f, points), 25.0f);
    const float times[] = {4, 9, 16, 25};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(points[i].x, i * 0.25f);
        EXPECT_FLOAT_EQ(points[i].y, 1.0f - std::min(times[i], 20.0f) / 20.0f);
    }
    EXPECT_FLOAT_EQ(mgr.getCountGraph("DRAW", 10.0f, points), 5.0f);
    EXPECT_FLOAT_EQ(points[0].y, 0.8f);
    EXPECT_EQ(mgr.getTimeGraph("missing", 1.0f, points), 0.0f);

    mgr.setHistoryLength(3);
    EXPECT_EQ(node->timeRing.size(), 3u);
    EXPECT_EQ(node->samplePos, 1);
}

TEST(RandomTable, RedrawsOnWrapsOnly)
{
    ProjectSeedRand(7);
    RandomTable table;
    table.init(4, 0);
    EXPECT_FALSE(table.counter.isStarted());
    EXPECT_EQ(table.get(0), 0);

    table.init(4, 100);
    // The same seed is set twice, once to work out the expected values and once for restart, which
    // must draw them in the same order.
    ProjectSeedRand(7);
    std::vector<int16_t> expect;
    for (int i = 0; i < 4; ++i)
        expect.push_back(static_cast<int16_t>(ProjectRand()));
    ProjectSeedRand(7);
    table.restart(100);
    EXPECT_EQ(table.values, expect);

    // After 99 of 100 the values stand unchanged; the one step that completes the period draws new
    // ones.
    RandomTable_advance(table, 99);
    EXPECT_EQ(table.values, expect);
    RandomTable_advance(table, 1);
    EXPECT_NE(table.values, expect);
    // Indexes outside 0 to 3 give 0 instead of reading past the values, and so does index 0 once
    // the table is freed.
    EXPECT_EQ(table.get(4), 0);
    EXPECT_EQ(table.get(-1), 0);
    table.free();
    EXPECT_EQ(table.get(0), 0);
}

// Game-side helpers: map flag cells, timer ticks, point rotation, the frame-rate test.
#include "kmgen_lib/GameUtilities.h"
#include "kmgen_lib/MapServices.h"
#include "kmgen_lib/ShellServices.h"
#include "kmgen_lib/_mrb.h"

#include <gtest/gtest.h>

#include <vector>

// Each cell holds its own place, row in the high byte and column in the low one, so a wrong lookup
// shows which cell was read. The row is limited first, then y x 4 + x is used as a flat index. So
// (5, 0) gives index 5, cell 0x101, while (4, 2) gives 12, past the last index 11, and reads 0.
TEST(GameUtilities, MapFlagCellLimitsTheRowAndStaysInsideTheGrid)
{
    EXPECT_EQ(km::GetMapFlagCell(0, 0), 0u); // no map
    km::_mrb grid(4, 3, 4);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            grid.cell_set(x, y, 0x100 * y + x);
    km::SetMapCellFlagGrid(&grid);
    const struct
    {
        int32_t x, y;
        uint32_t cell;
    } cases[] = {
        {1, 1, 0x101}, {3, 2, 0x203}, {2, 9, 0x202}, {5, 0, 0x101}, {3, 9, 0x203}, {4, 2, 0}, {-1, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(km::GetMapFlagCell(c.x, c.y), c.cell) << c.x << "," << c.y;
    EXPECT_EQ(grid.getError(), 0);
    // The grid is local to this test, so the shared pointer must not outlive it.
    km::SetMapCellFlagGrid(nullptr);
}

TEST(GameUtilities, TimerTickNotifiesAndRestartsWithTheStoredPeriod)
{
    struct Timer : km::TimerObject
    {
        void notify(int32_t code) override { codes.push_back(code); }
        std::vector<int32_t> codes;
    } timer;
    // The stored period differs from the running counter's 5, so the checks below can tell which
    // one the restart uses.
    timer.period = 10;
    timer.counter.init(5, true);
    km::TimerObjectTick(timer, 3);
    EXPECT_TRUE(timer.codes.empty());
    km::TimerObjectTick(timer, 13); // two wraps of the looped counter: one notification
    EXPECT_EQ(timer.codes, std::vector<int32_t>{1});
    // The restart begins at 0: time beyond the end is dropped, not carried over. The looped
    // counter also becomes a one-shot.
    EXPECT_EQ(timer.counter.position, 0);
    EXPECT_EQ(timer.counter.period, 10);
    EXPECT_FALSE(timer.counter.looped);
    // Reaching the period exactly, 10 of 10, already counts as expired.
    km::TimerObjectTick(timer, 10);
    EXPECT_EQ(timer.codes.size(), 2u);
}

// Positive angles turn +x towards +y, and z passes through unchanged. With origin (5, 5), the
// point (6, 5) has offset (1, 0); half a turn makes it (-1, 0), hence (4, 5). A null origin means
// rotation about zero. The exact comparison also catches coordinates lost by cutting off 9.999 to
// 9.
TEST(GameUtilities, RotateShortPointByDegrees)
{
    const km::ShortPoint3 origin{5, 5, 0};
    const struct
    {
        const km::ShortPoint3* origin;
        int32_t angle;
        km::ShortPoint3 point, result;
    } cases[] = {
        {nullptr, 0, {10, 3, 7}, {10, 3, 7}},    {nullptr, 90, {10, 0, 7}, {0, 10, 7}},
        {nullptr, -90, {10, 0, 1}, {0, -10, 1}}, {&origin, 180, {6, 5, 2}, {4, 5, 2}},
        {nullptr, 450, {10, 0, 0}, {0, 10, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.angle);
        const km::ShortPoint3 r = km::RotateShortPointByDegrees(c.origin, c.angle, c.point);
        EXPECT_EQ(r.x, c.result.x);
        EXPECT_EQ(r.y, c.result.y);
        EXPECT_EQ(r.z, c.result.z);
    }
}

TEST(GameUtilities, FrameRateAbove32)
{
    // The limit itself does not count as above.
    km::MeasuredFrameRate = 32.0f;
    EXPECT_FALSE(km::IsFrameRateAbove32());
    km::MeasuredFrameRate = 33.0f;
    EXPECT_TRUE(km::IsFrameRateAbove32());
    // The rate is a global, so it is set back to 0 for the tests that follow.
    km::MeasuredFrameRate = 0.0f;
}

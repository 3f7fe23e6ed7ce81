// Fog of war: reveals, fading over the frame tick, the view's approach, queries and the saved state.
#include "kmgen_lib/_exception.h"
#include "kmgen_lib/ByteCodec.h"
#include "kmgen_lib/csb.h"
#include "map/FogOfWarMap.h"
#include "map/MapLayers.h"
#include "services/PartyRecord.h"
#include "services/ShellRoutines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// The stamp cache and the tick's counters are shared by the whole program, so they are reset
// before each test; otherwise the slots and the phase of the timer would depend on the tests run
// earlier.
struct FogTest : ::testing::Test
{
    void SetUp() override
    {
        gFowStampCache.clear();
        ResetFogOfWarTick();
        // 1025 / 128 = 8 and 769 / 128 = 6 in whole numbers, and a border cell on each side makes
        // 10 x 8.
        fog.create(128, 16 * 64 + 1, 16 * 48 + 1); // a 64 x 48 cell map: 10 x 8 fog cells
    }
    void TearDown() override
    {
        gFowStampCache.clear();
        // The pointers may lead to the fixture's own map, which dies with it, so none may be left
        // behind.
        for (PartyRecord& p : g_Parties)
            p.pFogOfWar = nullptr;
        gFogOfWarView.reset();
    }
    // A cell's low byte is its cover: 255 is unexplored, 127 explored but out of sight, 0 in
    // sight. Bits 8 to 14 hold the time left in sight, and 0x8000 marks a cell that has faded
    // back.
    uint16_t raw(int32_t c, int32_t r) { return static_cast<uint16_t>(fog.cell_get(c, r)); }
    CFogOfWarMap fog;
};

} // namespace

TEST_F(FogTest, FreshMapIsUnexploredAndCoveredEverywhere)
{
    EXPECT_EQ(fog.getWidth(), 10);
    EXPECT_EQ(fog.getHeight(), 8);
    for (float x : {150.0f, 300.0f, 700.0f})
        for (float y : {150.0f, 500.0f}) {
            EXPECT_FALSE(fog.isExplored(x, y));
            EXPECT_TRUE(fog.isCovered(x, y));
            EXPECT_TRUE(fog.isAreaUnexplored(x, y));
        }
}

// The soft reveal lowers the cover to 127 without a hold. The full one that follows lowers it to 0
// and stores the hold of 10 in the high byte.
TEST_F(FogTest, SoftRevealExploresButKeepsCovered)
{
    CFogOfWarMap::revealCircle(10, &fog, 400.0f, 300.0f, 300.0f, true);
    EXPECT_TRUE(fog.isExplored(400.0f, 300.0f));
    EXPECT_TRUE(fog.isCovered(400.0f, 300.0f));
    EXPECT_FALSE(fog.isAreaUnexplored(400.0f, 300.0f));
    EXPECT_EQ(raw(fog.cellColumn(400.0f), fog.cellRow(300.0f)), 127); // the hold is untouched

    CFogOfWarMap::revealCircle(10, &fog, 400.0f, 300.0f, 300.0f, false);
    EXPECT_FALSE(fog.isCovered(400.0f, 300.0f));
    EXPECT_EQ(raw(fog.cellColumn(400.0f), fog.cellRow(300.0f)), 10 << 8);
}

TEST_F(FogTest, RadiusBelowOneCellStampsOneCell)
{
    CFogOfWarMap::revealCircle(3, &fog, 300.0f, 200.0f, 127.0f, false);
    int32_t opened = 0;
    for (int32_t r = 0; r < fog.getHeight(); ++r)
        for (int32_t c = 0; c < fog.getWidth(); ++c)
            opened += (raw(c, r) & 0xFF) != 255;
    EXPECT_EQ(opened, 1);
    // Dividing by 128 and adding 1 for the border gives column 3 and row 2.
    EXPECT_EQ(raw(300 / 128 + 1, 200 / 128 + 1), 3 << 8);
    // A radius of 127 pixels is 0 whole cells, and a stamp is 2 x radius + 3 cells wide, so 3
    // here, although a single cell is opened.
    EXPECT_EQ(gFowStampCache.slots[0].stamp->getWidth(), 3);
}

TEST_F(FogTest, HoldTenKeepsFiveSecondsThenFadesInSteps)
{
    g_Parties[2].pFogOfWar = &fog;
    const int32_t c = 5, r = 4;
    // The inverse of the cell calculation: 4 x 128 + 10 = 522 lies 10 pixels inside column 5,
    // clear of its edges.
    const float x = (c - 1) * 128.0f + 10.0f, y = (r - 1) * 128.0f + 10.0f;
    // Reveals every second keep the cell in sight.
    for (int second = 0; second < 4; ++second) {
        CFogOfWarMap::revealCircle(10, &fog, x, y, 64.0f, false);
        for (int step = 0; step < 10; ++step)
            FogOfWarTick(100, 2);
        EXPECT_EQ(raw(c, r) & 0xFF, 0);
    }
    // Starts the count of fog steps afresh, because the hold goes down at each fifth step and the
    // exact number of steps is checked below.
    ResetFogOfWarTick();
    CFogOfWarMap::revealCircle(10, &fog, x, y, 64.0f, false);
    std::vector<int32_t> covers;
    for (int step = 0; step < 70; ++step) {
        FogOfWarTick(100, 2);
        covers.push_back(raw(c, r) & 0xFF);
    }
    // Ten timer steps (every fifth fog step) hold the cell: 49 steps of 0, then 8 per step.
    for (int i = 0; i < 49; ++i)
        ASSERT_EQ(covers[i], 0) << i;
    std::vector<int32_t> fade(covers.begin() + 49, covers.begin() + 66);
    // 120 + 8 would be 128; the fade stops at 127, the value of explored ground, and does not
    // return to 255.
    EXPECT_EQ(fade, (std::vector<int32_t>{8, 16, 24, 32, 40, 48, 56, 64, 72, 80, 88, 96, 104, 112, 120, 127, 127}));
    EXPECT_EQ(raw(c, r), 0x8000 | 127);
    EXPECT_TRUE(fog.isCovered(x, y));
}

TEST_F(FogTest, OneLongFrameDoesOneStepAndViewApproachesByEight)
{
    g_Parties[3].pFogOfWar = &fog;
    gFogOfWarView = std::make_unique<CFogOfWarMap>();
    gFogOfWarView->create(128, 16 * 64 + 1, 16 * 48 + 1);
    CFogOfWarMap::revealCircle(10, &fog, 300.0f, 300.0f, 400.0f, false);
    const int32_t c = fog.cellColumn(300.0f), r = fog.cellRow(300.0f);
    // The view starts at 255 and moves by 8 a step towards the party's map, so one step gives 247.
    FogOfWarTick(950, 3); // one step only, however long the frame
    EXPECT_EQ(gFogOfWarView->cell_get(c, r), 247u);
    // Of the 950 ms the rest of 50 is kept, and with these 50 it makes the next full step. The 99
    // ms after that fall one short.
    FogOfWarTick(50, 3);
    EXPECT_EQ(gFogOfWarView->cell_get(c, r), 239u);
    FogOfWarTick(99, 3);
    EXPECT_EQ(gFogOfWarView->cell_get(c, r), 239u);
    int32_t last = 239;
    // From 239 the view needs 30 steps to reach 0. The whole test takes 42, fewer than the 49 for
    // which the party's own cell stays open.
    for (int i = 0; i < 40; ++i) {
        FogOfWarTick(100, 3);
        const int32_t now = static_cast<int32_t>(gFogOfWarView->cell_get(c, r));
        EXPECT_LE(std::abs(now - last), 8);
        last = now;
    }
    EXPECT_EQ(last, 0);
}

TEST_F(FogTest, TwentyFirstStampReplacesOldestSlot)
{
    // The key is the radius in cells together with the soft flag: ten radii without it and ten
    // with it fill all 20 slots, and next is back at 0.
    for (int32_t i = 0; i < 20; ++i)
        CFogOfWarMap::revealCircle(1, &fog, 100.0f, 100.0f, static_cast<float>(i % 10 * 128), i >= 10);
    EXPECT_EQ(gFowStampCache.next, 0);
    CFogOfWarMap::revealCircle(1, &fog, 100.0f, 100.0f, 1280.0f, false); // a new key: (10, 0)
    EXPECT_EQ(gFowStampCache.slots[0].radius, 10);
    // 2 x 10 + 3 = 23: the new stamp has taken the place of the old one with radius 0.
    EXPECT_EQ(gFowStampCache.slots[0].stamp->getWidth(), 23);
    EXPECT_EQ(gFowStampCache.slots[1].radius, 1);
    EXPECT_EQ(gFowStampCache.next, 1);
    CFogOfWarMap::revealCircle(1, &fog, 100.0f, 100.0f, 128.0f, true); // still cached
    // A hit leaves next alone; had the stamp been made anew, it would have moved on.
    EXPECT_EQ(gFowStampCache.next, 1);
}

TEST_F(FogTest, ExtremeArgumentsStayInsideAndHoldIsBounded)
{
    // Infinite, NaN and huge values cannot be turned into cell numbers as they are. They have to
    // be limited first, or the reveal would write outside the map.
    const float inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
    const struct
    {
        int32_t hold;
        float x, y, radius;
    } cases[] = {
        {500, 300.0f, 300.0f, 200.0f}, {-5, 300.0f, 300.0f, 200.0f}, {10, inf, -inf, 1e30f},
        {10, nan, nan, nan},           {10, 1e20f, 5.0f, -1e9f},     {10, 300.0f, 300.0f, inf},
    };
    for (const auto& c : cases) {
        CFogOfWarMap::revealCircle(c.hold, &fog, c.x, c.y, c.radius, false);
        (void)fog.isCovered(c.x, c.y);
        (void)fog.isAreaUnexplored(c.x, c.y);
    }
    // Shifted by 8, an unlimited hold of 500 would be 0xF400 in 16 bits and would set 0x8000.
    for (int32_t r = 0; r < fog.getHeight(); ++r)
        for (int32_t col = 0; col < fog.getWidth(); ++col)
            EXPECT_EQ(raw(col, r) & 0x8000, 0) << "hold spilled into the faded flag";
    EXPECT_EQ(raw(fog.cellColumn(300.0f), fog.cellRow(300.0f)) >> 8, 10); // the last reveal's hold
    CFogOfWarMap::revealCircle(500, &fog, 300.0f, 300.0f, 10.0f, false);
    // 127 is the largest hold that fits below the flag.
    EXPECT_EQ(raw(fog.cellColumn(300.0f), fog.cellRow(300.0f)) >> 8, 127);
}

TEST_F(FogTest, StateRoundTripsAndDamagedStateKeepsTheMap)
{
    CFogOfWarMap::revealCircle(7, &fog, 300.0f, 300.0f, 300.0f, false);
    km::_datastream saved(256);
    ASSERT_TRUE(fog.state_get(saved));

    CFogOfWarMap back;
    // Writing left the position at the end, so reading has to start over.
    saved.rewind();
    ASSERT_TRUE(back.state_set(saved));
    EXPECT_EQ(back.fCellWidth, 128.0f);
    ASSERT_EQ(back.getWidth(), fog.getWidth());
    for (int32_t r = 0; r < fog.getHeight(); ++r)
        for (int32_t c = 0; c < fog.getWidth(); ++c)
            EXPECT_EQ(back.cell_get(c, r), fog.cell_get(c, r));

    // The cell width float sits 10 bytes before the end ("/fowmap": 2 + 7 bytes, then 4 of height).
    const int32_t end = saved.getPos();
    for (float bad : {0.0f, -128.0f, std::nanf(""), std::numeric_limits<float>::infinity()}) {
        // Each bad value goes into a fresh copy, so one field at a time is wrong.
        km::_datastream damaged(256);
        damaged.writeBlock(saved.getBuffer(), end);
        // From the end, 9 bytes are the closing mark and 8 are two floats, width before height, so
        // the width starts 17 bytes back.
        km::bytes::putF32(damaged.getBuffer() + end - 9 - 8, bad);
        damaged.rewind();
        CFogOfWarMap kept;
        kept.create(128, 300, 300);
        // A mark in a map of another size: if the failed read had touched anything, the width of 4
        // or this cell would have changed.
        kept.cell_set(1, 1, 42);
        EXPECT_FALSE(kept.state_set(damaged));
        EXPECT_EQ(kept.getWidth(), 4);
        EXPECT_EQ(kept.cell_get(1, 1), 42u);
        EXPECT_EQ(kept.fCellWidth, 128.0f);
    }
}

// A party taking part gets a fog map over the whole loaded map (one cell of 128 pixels more on
// each side), not over the empty map the shell knew before the level.
TEST_F(FogTest, APartysMapCoversTheLoadedMap)
{
    InstallFogOfWarServices();
    // The size has to be known before the party's map is switched on, because the map is measured
    // at that moment: 2048 / 128 + 2 = 18 columns.
    km::gMapLayers.width = 2048;
    km::gMapLayers.height = 1024;
    party_enableFow(2, true);
    ASSERT_NE(g_Parties[2].pFogOfWar, nullptr);
    EXPECT_EQ(g_Parties[2].pFogOfWar->getWidth(), 2048 / 128 + 2);
    EXPECT_EQ(g_Parties[2].pFogOfWar->getHeight(), 1024 / 128 + 2);
    party_enableFow(2, false);
    EXPECT_EQ(g_Parties[2].pFogOfWar, nullptr);
    // TearDown resets the fog pointers but not the party's flag, the map size or the installed
    // services, so the test puts those back itself.
    g_Parties[2].bInUse = false;
    km::gMapLayers.width = km::gMapLayers.height = 0;
    GetShellGame() = ShellGameServices{};
}

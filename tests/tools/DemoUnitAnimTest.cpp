// The demo's units walk through their pictures' steps while they move and stand on the first step
// while they stand, by the anim states and tick lines of their item rows.
#include "tools/ItemDbText.h"

#include "TestSourceDir.h"
#include "objects/effects/AnimStates.h"
#include "objects/events/EventLines.h"
#include "support/ObjectWorld.h"

#include <gtest/gtest.h>

#include <vector>

using namespace km;

namespace {

constexpr int32_t kTickEvent = 350;
constexpr int16_t kStand = 590, kWalk = 591, kDeploy = 592, kUndeploy = 594;
constexpr int32_t kStartEvent = 299;
constexpr int32_t kSwitchEvent = 304;
constexpr int16_t kArtillery = 7;

class DemoUnitAnim : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        ObjectWorld::SetUp();
        const std::string text = std::string(KM_TEST_SOURCE_DIR) + "/../../data/items/tkdb.txt";
        std::string error;
        ASSERT_TRUE(demo::BuildItemDbFile(text, dir / "demo.idb", &error)) << error;
        ASSERT_TRUE(g_ItemDb.load((dir / "demo.idb").c_str())) << g_ItemDb.getErrorText();
        InstallAnimStates();
    }

    // The layer frames of channel 0 over the ticks, the tick lines run before each.
    std::vector<int16_t> frames(_OBJECT* unit, int ticks, int32_t ms)
    {
        std::vector<int16_t> seen;
        g_lFrameTicks = ms;
        for (int i = 0; i < ticks; ++i) {
            do_event_fire(unit, kTickEvent, true);
            do_animstate_advance(unit, false);
            seen.push_back(unit->sLayerFrame[0]);
        }
        return seen;
    }
};

} // namespace

TEST_F(DemoUnitAnim, AMovingUnitStepsThroughItsWalkAndAStandingOneRestsOnTheFirstStep)
{
    for (const int16_t row : {1, 3, 13, 324, 328, 687, 707, 709}) {
        SCOPED_TRACE(g_ItemDb.getRowName(row));
        _OBJECT* unit = NewMain(1, row, 300.0f, 300.0f);
        ASSERT_NE(unit, nullptr);
        unit->sPathPoints = 2;
        EXPECT_EQ(frames(unit, 5, 120), (std::vector<int16_t>{1, 2, 3, 0, 1}));
        EXPECT_EQ(unit->sAnimState, kWalk);
        unit->sPathPoints = 0;
        EXPECT_EQ(frames(unit, 3, 120), (std::vector<int16_t>{0, 0, 0}));
        EXPECT_EQ(unit->sAnimState, kStand);
        // The walk starts again from its first step.
        unit->sPathPoints = 1;
        EXPECT_EQ(frames(unit, 1, 60), (std::vector<int16_t>{0}));
        EXPECT_EQ(unit->sAnimState, kWalk);
    }
}

// The artillery stands as the rolling gun from its start and turns its wheels with the distance it
// drives, resting where it stopped. Its switch out of the normal mode plays the deployment from the
// deployed draw set, frame by frame over its second, and the deployed gun keeps the last frame while
// it stands in its alternate mode; the way back plays the deployment backwards, then it stands as
// the rolling gun again.
TEST_F(DemoUnitAnim, TheArtilleryDeploysFrameByFrameAndKeepsTheLastFrameWhileDeployed)
{
    _OBJECT* gun = NewMain(1, kArtillery, 300.0f, 300.0f);
    ASSERT_NE(gun, nullptr);
    do_event_fire(gun, kStartEvent, false);
    EXPECT_EQ(frames(gun, 2, 100), (std::vector<int16_t>{0, 0}));
    EXPECT_EQ(gun->sAnimState, kStand);
    EXPECT_EQ(do_anim_getDrawSet(gun), 0);
    // Rolling: a wheel step every 6 pixels driven, whatever the time; stopped, it rests.
    gun->sPathPoints = 2;
    gun->lnMove = CLine3D(300.0f, 300.0f, 0.0f, 306.0f, 300.0f, 0.0f);
    EXPECT_EQ(frames(gun, 5, 100), (std::vector<int16_t>{1, 2, 3, 0, 1}));
    EXPECT_EQ(gun->sAnimState, kWalk);
    gun->sPathPoints = 0;
    gun->lnMove = CLine3D(306.0f, 300.0f, 0.0f, 306.0f, 300.0f, 0.0f);
    EXPECT_EQ(frames(gun, 3, 100), (std::vector<int16_t>{1, 1, 1}));
    // The switch fires its event in the normal mode, then the mode flips.
    do_event_fire(gun, kSwitchEvent, false);
    gun->sOperatingMode = 1;
    EXPECT_EQ(gun->sAnimState, kDeploy);
    EXPECT_EQ(do_anim_getDrawSet(gun), 1);
    EXPECT_EQ(frames(gun, 12, 100), (std::vector<int16_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 9, 9}));
    EXPECT_EQ(gun->sAnimState, kDeploy);
    // The way back: the event comes while the mode is still the alternate one. The deployment plays
    // backwards in the deployed draw set, and nothing in the normal mode cuts it short.
    do_event_fire(gun, kSwitchEvent, false);
    gun->sOperatingMode = 0;
    EXPECT_EQ(gun->sAnimState, kUndeploy);
    EXPECT_EQ(do_anim_getDrawSet(gun), 1);
    EXPECT_EQ(frames(gun, 9, 100), (std::vector<int16_t>{8, 7, 6, 5, 4, 3, 2, 1, 0}));
    EXPECT_EQ(gun->sAnimState, kUndeploy);
    EXPECT_EQ(frames(gun, 2, 100), (std::vector<int16_t>{0, 0}));
    EXPECT_EQ(gun->sAnimState, kStand);
    EXPECT_EQ(do_anim_getDrawSet(gun), 0);
}

// Damage smoke by energy level from the drawing sequence, navigation points and sound emitters,
// clearing the order menu, and the client's animation-start message.
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/ProjectRand.h"
#include "net/NetObjects.h"
#include "objects/effects/Effects.h"
#include "services/ShellRoutines.h"
#include "units/DamageSmoke.h"

#include "support/UnitWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace km;
using objtest::ROW_UNIT;

namespace {

// Runs the damage smoke emitter and a few small object routines in a simulated world and checks
// their results. For the smoke, one hook hands out a single smoke point and another records the
// requested effects as Puff entries instead of making them. smokeGaps steps the emitter through
// time with the member now, which the recording hook reads to stamp a puff, so puffs holds the
// latest run. The later tests use the same fixture for navigation points, sound emitters, the
// order menu and the client's animation message.
const TypePoint kSmokePoints[] = {{50.0f, 0.0f, 0.0f}};

struct Puff
{
    int32_t time;
    int32_t typeWord;
    float x;
    float y;
};

class DamageSmoke : public unittest::UnitWorld
{
protected:
    void SetUp() override
    {
        UnitWorld::SetUp();
        GetObjectHooks().types.pointSet = [](int16_t, const char* key) {
            return std::string(key) == "SmokeDps" ? std::span<const TypePoint>(kSmokePoints)
                                                  : std::span<const TypePoint>{};
        };
        GetObjectStepHooks().AddOtao = [this](int32_t typeWord, float x, float y, int32_t kind) {
            EXPECT_EQ(kind, OTAO_SMOKE);
            puffs.push_back({now, typeWord, x, y});
            return true;
        };
        // The map from host numbers to local objects is emptied here and again in TearDown; a
        // leftover entry for 77 would spoil the test that expects no such object.
        net_resetClientObjNrs();
    }
    void TearDown() override
    {
        net_resetClientObjNrs();
        UnitWorld::TearDown();
    }
    // Smokes for the given ms in 1 ms frames; the gaps between puffs. The first puff goes out one
    // frame past its time (the countdown starts at 0), which shortens the first gap by that frame,
    // so the gaps are taken from the second puff on.
    std::vector<int32_t> smokeGaps(_OBJECT* obj, int32_t ms)
    {
        puffs.clear();
        frame(1);
        // Counts in the member rather than a local variable, because the AddOtao hook takes a
        // puff's time from it.
        for (now = 0; now < ms; ++now)
            EmitDamageSmoke(obj, 0);
        std::vector<int32_t> gaps;
        // Starting at 2 makes the first gap the one between puffs 1 and 2, so a run with fewer
        // than three puffs gives an empty list.
        for (size_t i = 2; i < puffs.size(); ++i)
            gaps.push_back(puffs[i].time - puffs[i - 1].time);
        return gaps;
    }
    _OBJECT* damaged(int32_t energyPercent)
    {
        _OBJECT* obj = make(ROW_UNIT, CMD_STOP);
        // With a maximum of 100 the energy value equals the percentage.
        obj->usMaxEnergy = 100;
        obj->usEnergy = static_cast<uint16_t>(energyPercent);
        obj->bVisibleTo[0] = 1;
        return obj;
    }

    std::vector<Puff> puffs;
    int32_t now = 0;
};

TEST_F(DamageSmoke, IntervalFollowsTheEnergyLevel)
{
    struct Case
    {
        int32_t energy;
        int32_t shortest;
        int32_t longest;
    };
    for (const Case& c : {Case{30, 31, 50}, Case{50, 106, 125}}) {
        const std::vector<int32_t> gaps = smokeGaps(damaged(c.energy), 5000);
        // Even at the longest gap of 125 ms, 5000 ms hold about 40 puffs, so more than 30 gaps
        // must come. The check also keeps min_element and max_element from being dereferenced on
        // an empty list.
        ASSERT_GT(gaps.size(), 30u) << c.energy;
        EXPECT_GE(*std::min_element(gaps.begin(), gaps.end()), c.shortest) << c.energy;
        EXPECT_LE(*std::max_element(gaps.begin(), gaps.end()), c.longest) << c.energy;
    }
    EXPECT_TRUE(smokeGaps(damaged(70), 5000).empty());
    // Needed beside the empty gap list, which one or two puffs would also give.
    EXPECT_TRUE(puffs.empty());
}

TEST_F(DamageSmoke, NothingForTheDeadTheUnseenAndTypesWithoutPoints)
{
    _OBJECT* dead = damaged(10);
    dead->bDead = 1;
    _OBJECT* unseen = damaged(10);
    unseen->bVisibleTo[0] = 0;
    smokeGaps(dead, 500);
    EXPECT_TRUE(puffs.empty());
    smokeGaps(unseen, 500);
    EXPECT_TRUE(puffs.empty());
    GetObjectHooks().types.pointSet = nullptr;
    smokeGaps(damaged(10), 500);
    EXPECT_TRUE(puffs.empty());
}

TEST_F(DamageSmoke, DrawsFromTheDrawingSequenceOnly)
{
    _OBJECT* firstUnit = damaged(10);
    _OBJECT* secondUnit = damaged(10);
    // The same seed gives the same sequence, so after the second seeding the next ProjectRand must
    // again return gameFirst unless smoking drew from it.
    ProjectSeedRand(99);
    const int32_t gameFirst = ProjectRand();
    ProjectSeedRand(99);
    DrawSeedRand(5);
    smokeGaps(firstUnit, 300);
    // A copy, because the second run clears puffs.
    const std::vector<Puff> first = puffs;
    EXPECT_EQ(ProjectRand(), gameFirst) << "smoking never moves the game's sequence";
    DrawSeedRand(5);
    smokeGaps(secondUnit, 300);
    ASSERT_EQ(puffs.size(), first.size());
    for (size_t i = 0; i < puffs.size(); ++i) {
        EXPECT_EQ(puffs[i].time, first[i].time);
        EXPECT_EQ(puffs[i].typeWord, first[i].typeWord);
        EXPECT_FLOAT_EQ(puffs[i].x, first[i].x);
        // Point x 50 tenths: 5 from the position plus the type's offset, jittered by -10..9.
        EXPECT_GE(puffs[i].x, 100.0f + 5 + 5 - 10);
        EXPECT_LE(puffs[i].x, 100.0f + 5 + 5 + 9);
        EXPECT_GE(puffs[i].typeWord >> 16, 70);
        EXPECT_LE(puffs[i].typeWord >> 16, 99);
        EXPECT_EQ(puffs[i].typeWord & 0xFFFF, 3);
    }
    EXPECT_TRUE(net.bytes.empty());
}

TEST_F(DamageSmoke, NavigationPointLivesForOneProcessing)
{
    for (int16_t state : {CMD_INIT_YOURSELF, CMD_STOP}) {
        unittest::Fired().clear();
        _OBJECT* point = make(ROW_UNIT, state);
        ProcessNavigationPoint(point);
        EXPECT_EQ(point->bDeleteMark, 1) << state;
        EXPECT_EQ(point->sState, CMD_STOP);
        if (state == CMD_INIT_YOURSELF) {
            EXPECT_EQ(eventsOf(point), (std::vector<int32_t>{EVENT_STARTED, EVENT_OFF_GROUND_TINT}));
            EXPECT_EQ(point->sParty, 0);
            EXPECT_EQ(point->sDDir, 2);
        }
        // Read before the deletion, which takes the point off the list; the address is then found
        // again from the pool's array.
        const int16_t number = point->sObjNr;
        DeleteDeadObjects(gObjectPool, gObjectList);
        EXPECT_FALSE(gObjectList->contains(&gObjectArray[number]));
    }
}

TEST_F(DamageSmoke, SoundEmitterTakesOnlyItsEntryStep)
{
    _OBJECT* emitter = make(ROW_UNIT, CMD_INIT_YOURSELF);
    ProcessSoundEmitter(emitter);
    ProcessSoundEmitter(emitter);
    EXPECT_EQ(emitter->sState, CMD_STOP);
    EXPECT_EQ(emitter->bDeleteMark, 0);
    EXPECT_EQ(eventsOf(emitter), (std::vector<int32_t>{EVENT_STARTED, EVENT_OFF_GROUND_TINT}));
}

TEST_F(DamageSmoke, ClearOrderMenuReturnsBothRowsToThePool)
{
    const int32_t freeBefore = gInterfacePool->lObjectCnt;
    for (int16_t row : {ROW_ORDER_MENU_ITEM, ROW_ORDER_MENU_FRAME, ROW_ORDER_MENU_ITEM, int16_t{ROW_UNIT}})
        ASSERT_TRUE(AllocObject(gInterfacePool, 0, row, 0.0f, 0.0f, nullptr, nullptr, gInterfaceList));
    g_lHudState = 0;
    ClearOrderMenu();
    ASSERT_EQ(gInterfaceList->lObjectCnt, 1);
    EXPECT_EQ(static_cast<_OBJECT*>(gInterfaceList->first()->pObj)->sGroup, ROW_UNIT);
    // Four objects were taken and three came back, so the pool is one short of its old count.
    EXPECT_EQ(gInterfacePool->lObjectCnt, freeBefore - 1);
    EXPECT_EQ(g_lHudState, HUD_ORDER_MENU_CHANGED);
}

TEST_F(DamageSmoke, AnimationMessageReachesOnlyAKnownObject)
{
    net.beClient();
    _OBJECT* obj = make(ROW_UNIT, CMD_STOP);
    // The leading 56 is not counted in the length: the seven values after it make 14 bytes, from
    // the object number 77 to the step of -1.
    const std::vector<uint8_t> message = le16({56, 77, 4, 2, 1, 9, 40, -1});
    OnStartObjectAnimation(message.data(), 14);
    EXPECT_EQ(obj->sAnimMode, 0) << "host number 77 names no object yet";
    ASSERT_TRUE(net_mapClientObject(77, obj->sObjNr));
    OnStartObjectAnimation(message.data(), 10);
    EXPECT_EQ(obj->sAnimMode, 0) << "a short message is dropped";
    OnStartObjectAnimation(message.data(), 14);
    EXPECT_EQ(obj->sAnimFrame, 4);
    EXPECT_EQ(obj->sAnimMode, 2);
    EXPECT_EQ(obj->sAnimFirst, 1);
    EXPECT_EQ(obj->sAnimLast, 9);
    EXPECT_EQ(obj->sAnimPeriod, 40);
    EXPECT_EQ(obj->sAnimStep, -1);
    // Had this message been applied to the object, its frame would have become 1 instead of
    // staying 4.
    const std::vector<uint8_t> outside = le16({56, 9000, 1, 1, 1, 1, 1, 1});
    OnStartObjectAnimation(outside.data(), 14);
    EXPECT_EQ(obj->sAnimFrame, 4);
}

} // namespace

// Dropping path points, stopping on the spot and stopping a group: where the path is cut, what the
// clients are told, and that the object then comes to rest where the prediction said.
#include "objects/commands/PathStop.h"
#include "objects/ObjectModel.h"

#include "kmgen_lib/ObjectList.h"
#include "objects/commands/CmdProcess.h"
#include "objects/MessageSplit.h"
#include "objects/motion/ObjectPath.h"
#include "objects/record/MovCmdQueue.h"
#include "services/GameClock.h"
#include "support/ObjectWorld.h"

#include <vector>

using namespace km;

namespace {

class PathStop : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        // Acceleration 20 and braking 40 units per second squared.
        extraCells[objtest::ROW_UNIT] = {{14, ItemDbValue::Float(20.0f)}, {16, ItemDbValue::Float(40.0f)}};
        ObjectWorld::SetUp();
        g_lGameTick = 0;
    }
    void TearDown() override
    {
        ClearPendingRouteCounts();
        ObjectWorld::TearDown();
    }

    // A unit at (100, 200) driving at speed 50 east through (130, 200) and (200, 200) to (400, 200).
    _OBJECT* Driving()
    {
        _OBJECT* obj = NewMain(1, objtest::ROW_UNIT, 100.0f, 200.0f);
        obj->sOffsetX = obj->sOffsetY = 0;
        const int16_t points[] = {400, 200, 200, 200, 130, 200}; // index 0 is the final point
        do_path_reserve(obj, 3);
        do_path_copyPoints(obj, points, 3);
        obj->fSpeed = 50.0f;
        do_obj_setSpeed(obj, 50.0f);
        obj->lCmdFlags &= ~CMDFLAG_KEEP_SPEED; // the test type's flags keep speeds
        net.bytes.clear();
        return obj;
    }
    static void RunTicks(_OBJECT* obj, int32_t ticks)
    {
        for (int32_t i = 0; i < ticks; ++i) {
            CMovCmdQueue::insertRepeated(g_lGameTick, 100, 16, obj->movQueue, MOVCMD_ROUTESTEP);
            CMovCmdQueue::executeUntil(obj, obj->movQueue, 16, false);
            g_lGameTick += 16;
        }
    }
};

TEST_F(PathStop, DroppingPointsTakesThemFromTheFinalEnd)
{
    struct Case
    {
        int32_t n;
        bool client;
        int16_t stored;
        int16_t left;
        int16_t firstX;
        float firstLength;
    };
    // Lengths of the driving path: 200 (400 -> 200), 70 (200 -> 130), 0.
    const Case cases[] = {
        {0, false, 3, 3, 400, 200.0f}, {1, false, 2, 2, 200, 70.0f},     {2, false, 1, 1, 130, 0.0f},
        {9, false, 0, 0, 0, 0.0f},     {1, true, 2, 2, 200, 200.0f}, // a client keeps its lengths
    };
    for (const Case& c : cases) {
        InitObjectStore();
        c.client ? net.beClient() : net.beHost();
        _OBJECT* obj = Driving();
        do_path_drop(obj, c.n);
        EXPECT_EQ(obj->sPathPointsStored, c.stored) << c.n;
        EXPECT_EQ(obj->sPathPoints, c.left) << c.n;
        if (c.stored > 0) {
            EXPECT_EQ(obj->aPathPoints[0], c.firstX) << c.n;
            EXPECT_FLOAT_EQ(obj->aPathSegLengths[0], c.firstLength) << c.n;
        }
    }
}

TEST_F(PathStop, AGroupStopCutsThePathWhereTheUnitComesToRest)
{
    net.beHost();
    _OBJECT* parked = NewMain(1, objtest::ROW_UNIT, 50.0f, 50.0f);
    _OBJECT* obj = Driving();
    Group({obj, parked});
    do_group_stop(obj, false, true, 4000);

    EXPECT_EQ(obj->fNormalSpeed, 0.0f);
    EXPECT_TRUE(obj->lAttrs3 & ATTR3_SPEED_HELD);
    EXPECT_FALSE(parked->lAttrs3 & ATTR3_SPEED_HELD) << "a member at rest is not held";
    const auto sent = objtest::SplitMessages(net.bytes);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].id, NETMSG_STOPMOVING);
    EXPECT_EQ(sent[0].i16(0), obj->sObjNr);
    EXPECT_EQ(sent[1].id, NETMSG_CUTPATH);
    EXPECT_EQ(sent[1].i16(0), obj->sObjNr);
    // Braking from 50 at 40 takes about 31 units: past (130, 200), short of (200, 200).
    EXPECT_EQ(sent[1].i16(2), 2) << "the two points beyond the stop are dropped";
    const int16_t stopX = sent[1].i16(4);
    EXPECT_GT(stopX, 130);
    EXPECT_LT(stopX, 140);
    EXPECT_EQ(sent[1].i16(6), 200);
    ASSERT_EQ(obj->sPathPointsStored, 2);
    EXPECT_EQ(obj->aPathPoints[0], stopX) << "the stop point ends the path";
    EXPECT_EQ(obj->aPathPoints[2], 130) << "the point passed while braking stays ahead of it";
    EXPECT_FLOAT_EQ(obj->aPathSegLengths[0], static_cast<float>(stopX - 130));

    RunTicks(obj, 200);
    EXPECT_EQ(obj->fSpeed, 0.0f);
    EXPECT_NEAR(obj->fX, stopX, 1.5f);
    EXPECT_EQ(obj->fY, 200.0f);
}

TEST_F(PathStop, AClientOnlyPredictsAndAKeptSpeedIsNotTouched)
{
    net.beClient();
    _OBJECT* obj = Driving();
    do_group_stop(obj, false, false, 4000);
    EXPECT_EQ(obj->sPathPointsStored, 3) << "a client's path waits for the host's cut";
    EXPECT_TRUE(net.bytes.empty());

    InitObjectStore();
    net.beHost();
    _OBJECT* kept = Driving();
    kept->lCmdFlags |= CMDFLAG_KEEP_SPEED;
    do_group_stop(kept, false, false, 400);
    EXPECT_EQ(kept->fNormalSpeed, 50.0f);
    EXPECT_FALSE(kept->lAttrs3 & ATTR3_SPEED_HELD);
    const auto sent = objtest::SplitMessages(net.bytes);
    ASSERT_EQ(sent.size(), 1u) << "no 450 for a kept speed";
    EXPECT_EQ(sent[0].id, NETMSG_CUTPATH);
    // Still at full speed after 400 ms it is short of (130, 200): the whole path goes and the
    // point reached becomes its only point.
    EXPECT_EQ(sent[0].i16(2), 3);
    ASSERT_EQ(kept->sPathPointsStored, 1);
    EXPECT_EQ(kept->aPathPoints[0], sent[0].i16(4));
    EXPECT_EQ(kept->ptWaypoint[0], sent[0].i16(4));

    // A path that ends before the object could stop is left alone.
    _OBJECT* shortPath = NewMain(1, objtest::ROW_UNIT, 100.0f, 200.0f);
    shortPath->sOffsetX = shortPath->sOffsetY = 0;
    do_path_setSinglePoint(shortPath, 110, 200);
    shortPath->fSpeed = 50.0f;
    net.bytes.clear();
    EXPECT_EQ(do_obj_stopOnSpot(shortPath, 4000), 0);
    EXPECT_EQ(shortPath->sPathPointsStored, 1);
    EXPECT_TRUE(net.bytes.empty());
}

} // namespace

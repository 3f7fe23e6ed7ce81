// The movement queue: ordering and capacity, the commands, the motion along a path with arrival,
// stopping and acceleration, and predictions that agree with the live object and change nothing.
#include "objects/record/MovCmdQueue.h"

#include "kmgen_lib/geometry.h"

#include "objects/MessageSplit.h"
#include "objects/motion/ObjectPath.h"
#include "objects/RecordedEvents.h"
#include "support/ObjectWorld.h"

#include <cmath>
#include <vector>

using namespace km;

namespace {

using objtest::FiredEvents;
using objtest::RecordUnhandledEvent;

// Queue values are raw 32-bit words, so a float operand has to go through MovCmdEntry::FromFloat
// before it is queued. The plain integers in the ordering test are stored as they are.
uint32_t F(float f)
{
    return MovCmdEntry::FromFloat(f);
}

// Runs objects on fixed rates and records the events they raise, so a test can calculate speed and
// distance by hand and count the stops.
class MovCmdQueueTest : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        // The cells are set before the base SetUp runs; a test that changes them later has to call
        // rewriteTypes() itself. Cell 14 is the acceleration, 20 units per second squared, and
        // cell 16 the braking rate, 40. The expected 3.2 after 160 ms and the stopping distance of
        // 31.25 rest on these two.
        extraCells[objtest::ROW_UNIT] = {{14, km::ItemDbValue::Float(20.0f)},
                                         {16, km::ItemDbValue::Float(40.0f)},
                                         {326, km::ItemDbValue::Int(1)}};
        ObjectWorld::SetUp();
        // Whatever handler number a type names, it gets the recording routine, so the events land
        // in FiredEvents(). The list is shared by all tests and is emptied here after the base
        // setup.
        GetObjectHooks().types.eventRoutineOfHandler = [](int32_t) { return &RecordUnhandledEvent; };
        FiredEvents().clear();
        // RunTicks moves this global forward, and the phase of the route steps depends on it, so
        // each test starts from 0.
        g_lGameTick = 0;
    }

    // A unit at (100, 200) sent to (x, y) at the speed.
    _OBJECT* Driving(float speed, int16_t x = 400, int16_t y = 300)
    {
        _OBJECT* obj = NewMain(1, objtest::ROW_UNIT, 100.0f, 200.0f);
        obj->sOffsetX = obj->sOffsetY = 0;
        do_path_setSinglePoint(obj, x, y);
        do_obj_setSpeed(obj, speed);
        // Setting the speed raises an event of its own (305), so events and bytes are dropped
        // last. What a test finds afterwards comes from the motion alone.
        FiredEvents().clear();
        net.bytes.clear();
        return obj;
    }

    // The game frame's way: route steps every 100 ms of game time, then the queue, 16 ms a tick.
    static void RunTicks(_OBJECT* obj, int32_t ticks)
    {
        for (int32_t i = 0; i < ticks; ++i) {
            // Queue ticks count from the start of the frame, not from the start of the game. At
            // game tick 96 the next multiple of 100 is 4 ms away, so this frame gets a step at
            // tick 4; at game tick 16 it gets none. The insert has to precede executeUntil, which
            // works through the queue for this frame.
            CMovCmdQueue::insertRepeated(g_lGameTick, 100, 16, obj->movQueue, MOVCMD_ROUTESTEP);
            CMovCmdQueue::executeUntil(obj, obj->movQueue, 16, false);
            g_lGameTick += 16;
        }
    }
};

// The third insert with the earlier tick 50 must slide between 0 and 100 and take its value 40
// along. Later inserts at tick 100 go behind those already there.
TEST_F(MovCmdQueueTest, InsertKeepsTickOrderAndDropsWhenFull)
{
    CObjectMovCmdQueue q;
    EXPECT_TRUE(q.insert(0, 1, 10));
    EXPECT_TRUE(q.insert(100, 2, 20));
    EXPECT_TRUE(q.insert(200, 4, 30));
    EXPECT_TRUE(q.insert(50, 5, 40));
    const std::vector<std::pair<int32_t, int16_t>> want{{0, 1}, {50, 5}, {100, 2}, {200, 4}};
    ASSERT_EQ(q.sCount, 4);
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(q.entry(static_cast<int32_t>(i)).lTick, want[i].first);
        EXPECT_EQ(q.entry(static_cast<int32_t>(i)).sOpcode, want[i].second);
    }
    EXPECT_EQ(q.entry(1).value, 40u);
    // Equal ticks stay in insertion order.
    EXPECT_TRUE(q.insert(100, 6, 1));
    EXPECT_TRUE(q.insert(100, 7, 2));
    EXPECT_EQ(q.entry(2).sOpcode, 2);
    EXPECT_EQ(q.entry(3).sOpcode, 6);
    EXPECT_EQ(q.entry(4).sOpcode, 7);
    // Six entries are queued by now, so these two fill the eight slots. The refused command at
    // tick 1 would have gone to index 1; finding tick 50 still there shows that a refusal shifts
    // and evicts nothing.
    EXPECT_TRUE(q.insert(300, 1, 0));
    EXPECT_TRUE(q.insert(400, 1, 0));
    EXPECT_FALSE(q.insert(1, 1, 99)) << "a ninth command is dropped";
    EXPECT_EQ(q.sCount, 8);
    EXPECT_EQ(q.entry(1).lTick, 50);
    // Ticks past 32767 keep their order (they never wrap into earlier slots).
    CPredictionMovCmdQueue big;
    big.insert(70000, 1, 0);
    big.insert(40000, 2, 0);
    EXPECT_EQ(big.entry(0).lTick, 40000);
    EXPECT_EQ(big.entry(1).lTick, 70000);
}

// Steps fall where start plus tick is a multiple of the period, not at multiples of the period
// from the frame's start.
TEST_F(MovCmdQueueTest, RepeatedCommandsAlignToThePeriod)
{
    struct Case
    {
        int32_t start, period, end;
        std::vector<int32_t> ticks;
    };
    // From 250 with period 100 the first step comes at 50, since 250 + 50 = 300, while a start of
    // 300 is aligned already and gives 0. From 7 with period 5 the steps are 3 and 8; the next,
    // 13, lies past the end at 12. A period of 0 inserts nothing instead of dividing by it or
    // looping.
    const Case cases[] = {
        {250, 100, 1000, {50, 150, 250, 350, 450, 550, 650, 750, 850, 950}},
        {300, 100, 350, {0, 100, 200, 300}},
        {7, 5, 12, {3, 8}},
        {0, 0, 100, {}},
    };
    for (const Case& c : cases) {
        CPredictionMovCmdQueue q;
        CMovCmdQueue::insertRepeated(c.start, c.period, c.end, q, MOVCMD_ROUTESTEP);
        std::vector<int32_t> got;
        for (int32_t i = 0; i < q.sCount; ++i) {
            got.push_back(q.entry(i).lTick);
            EXPECT_EQ(q.entry(i).value, 0u);
        }
        EXPECT_EQ(got, c.ticks) << c.start << "/" << c.period;
    }
}

// ExecuteMovCmd works on references, so every case checks all five values: the one the command may
// change and those it must leave alone. A refused opcode must leave everything as it was.
TEST_F(MovCmdQueueTest, CommandsChangeTheirValue)
{
    struct Case
    {
        // Opcodes 1 and 102 set the speed, 2 and 101 the wanted direction, 4 and 5 the x and y
        // position, and 6 and 100 turn one step. Directions are cut towards zero and not wrapped:
        // -3.7 gives -3 and 9.9 gives 9. A position counts only when it is more than 10 away: 110
        // against 100 is ignored, 110.5 is taken. The ignored one still returns true, so the
        // result means a known opcode, not a change.
        int16_t opcode;
        uint32_t value;
        bool accepted;
        float x, y, speed;
        int16_t dir, wanted;
    };
    // Start: x 100, y 200, drive direction 31, wanted 1, wanted speed 5.
    const Case cases[] = {
        {1, F(12.5f), true, 100, 200, 12.5f, 31, 1},
        {102, F(3.0f), true, 100, 200, 3.0f, 31, 1},
        {2, F(-3.7f), true, 100, 200, 5, 31, -3},
        {101, F(9.9f), true, 100, 200, 5, 31, 9},
        {4, F(110.0f), true, 100, 200, 5, 31, 1},
        {4, F(110.5f), true, 110.5f, 200, 5, 31, 1},
        {5, F(189.5f), true, 100, 189.5f, 5, 31, 1},
        {5, F(195.0f), true, 100, 200, 5, 31, 1},
        {6, 0, true, 100, 200, 5, 0, 1},
        {100, 0, true, 100, 200, 5, 0, 1},
        {7, 0, false, 100, 200, 5, 31, 1},
        {3, F(1.0f), false, 100, 200, 5, 31, 1},
        {8, 0, false, 100, 200, 5, 31, 1},
        {99, 0, false, 100, 200, 5, 31, 1},
        {0, 0, false, 100, 200, 5, 31, 1},
        {103, 0, false, 100, 200, 5, 31, 1},
        {-1, 0, false, 100, 200, 5, 31, 1},
    };
    for (const Case& c : cases) {
        float x = 100, y = 200, speed = 5;
        int16_t dir = 31, wanted = 1;
        EXPECT_EQ(ExecuteMovCmd(c.opcode, c.value, x, y, dir, wanted, speed), c.accepted) << c.opcode;
        EXPECT_EQ(x, c.x) << c.opcode;
        EXPECT_EQ(y, c.y) << c.opcode;
        EXPECT_EQ(speed, c.speed) << c.opcode;
        EXPECT_EQ(dir, c.dir) << c.opcode;
        EXPECT_EQ(wanted, c.wanted) << c.opcode;
    }
    // Turning goes the shorter way.
    float x = 0, y = 0, speed = 0;
    // The 32 directions form a ring. From 2 to 30 it is 4 steps down through 0 but 28 steps up, so
    // one step gives 1. In the table 31 turns to 0 on its way to 1 for the same reason.
    int16_t dir = 2, wanted = 30;
    ExecuteMovCmd(6, 0, x, y, dir, wanted, speed);
    EXPECT_EQ(dir, 1);
    dir = 30, wanted = 30;
    ExecuteMovCmd(6, 0, x, y, dir, wanted, speed);
    EXPECT_EQ(dir, 30);
}

// With no path the queued speed of 40 must not start the object. It halts where it is, the queue
// is still emptied, and the stop is reported once as event 300.
TEST_F(MovCmdQueueTest, WithoutPathPointsTheObjectStopsAtOnce)
{
    net.beHost();
    _OBJECT* obj = NewMain(1, objtest::ROW_UNIT);
    obj->fSpeed = 30.0f;
    obj->fNormalSpeed = 30.0f;
    FiredEvents().clear();
    net.bytes.clear();
    const float x = obj->fX;
    obj->movQueue.insert(8, MOVCMD_SETSPEEDWANTED, F(40.0f));
    CMovCmdQueue::executeUntil(obj, obj->movQueue, 16, false);
    EXPECT_EQ(obj->fSpeed, 0.0f);
    EXPECT_EQ(obj->fX, x);
    EXPECT_EQ(obj->movQueue.sCount, 0);
    EXPECT_EQ(FiredEvents(), std::vector<int32_t>{300});
    // Splitting by the catalogue's sizes also checks the length of both messages. The payload of
    // 500 begins with the object number, that of 504 with the wanted direction.
    const auto sent = objtest::SplitMessages(net.bytes);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].id, 500);
    EXPECT_EQ(sent[0].i16(0), obj->sObjNr);
    EXPECT_EQ(sent[1].id, 504);
    EXPECT_EQ(sent[1].i16(0), obj->sDDWanted);
}

// Commands of a package stamped far behind or ahead of the clock lie as far from the frame as 32
// bits reach: the spans between them are measured without overflow, and the unit drives what is
// left of its way and stops.
TEST_F(MovCmdQueueTest, CommandsAtTheFarEndsOfTheTickRangeDriveTheRestOfTheWay)
{
    // From INT32_MIN to 8 is 2147483656 ms, already more than a signed 32-bit difference can hold.
    // The second case queues a command beyond the end of the frame, and the queue must be empty
    // afterwards all the same.
    const struct
    {
        int32_t first, second, end;
    } cases[] = {
        {INT32_MIN, 8, 16},
        {INT32_MIN, INT32_MAX, 16},
        {-16, INT32_MAX, INT32_MAX},
        {INT32_MIN + 1, INT32_MIN + 2, INT32_MAX},
    };
    for (const auto& c : cases) {
        _OBJECT* obj = Driving(50.0f);
        obj->movQueue.insert(c.first, MOVCMD_SETSPEEDWANTED, F(50.0f));
        obj->movQueue.insert(c.second, MOVCMD_SETSPEEDWANTED, F(50.0f));
        CMovCmdQueue::executeUntil(obj, obj->movQueue, c.end, false);
        EXPECT_EQ(obj->movQueue.sCount, 0);
        EXPECT_EQ(obj->fSpeed, 0.0f) << c.first << " " << c.second << " " << c.end;
        EXPECT_NEAR(obj->fX, 400.0f, 0.5f) << c.first << " " << c.second << " " << c.end;
        EXPECT_NEAR(obj->fY, 300.0f, 0.5f);
    }
}

// After 160 ms the speed is 20 * 0.16 = 3.2 and the way 0.256 units. The whole way is about 316
// units: 2.5 s of speeding up, 1.25 s of braking and some 4.5 s between them, well inside the 16 s
// of the second run. The many idle ticks after arrival must not raise event 300 again.
TEST_F(MovCmdQueueTest, AUnitAcceleratesDrivesAndArrivesWithinHalfAUnit)
{
    _OBJECT* obj = Driving(50.0f);
    EXPECT_EQ(obj->sDDWanted, VectorToDir32(300.0f, 100.0f));
    RunTicks(obj, 10); // 160 ms at 20 per second squared
    EXPECT_NEAR(obj->fSpeed, 3.2f, 1e-4f);
    const float moved = std::hypot(obj->fX - 100.0f, obj->fY - 200.0f);
    EXPECT_NEAR(moved, 0.5f * 20.0f * 0.16f * 0.16f, 1e-3f);
    EXPECT_TRUE(FiredEvents().empty());
    RunTicks(obj, 1000);
    EXPECT_NEAR(obj->fX, 400.0f, 0.5f);
    EXPECT_NEAR(obj->fY, 300.0f, 0.5f);
    EXPECT_EQ(obj->fSpeed, 0.0f);
    EXPECT_EQ(obj->fNormalSpeed, 0.0f);
    EXPECT_EQ(obj->sPathPoints, 0);
    EXPECT_EQ(std::count(FiredEvents().begin(), FiredEvents().end(), 300), 1);
}

TEST_F(MovCmdQueueTest, MissingRatesChangeTheSpeedAtOnce)
{
    // Cell 14 is left out and cell 16 is negative; both count as no rate, so the speed jumps. 100
    // ms at 50 per second is then exactly 5 units.
    extraCells[objtest::ROW_UNIT] = {{326, km::ItemDbValue::Int(1)}, {16, km::ItemDbValue::Float(-1.0f)}};
    rewriteTypes();
    _OBJECT* obj = Driving(50.0f);
    CMovCmdQueue::executeUntil(obj, obj->movQueue, 100, false);
    EXPECT_EQ(obj->fSpeed, 50.0f);
    EXPECT_NEAR(std::hypot(obj->fX - 100.0f, obj->fY - 200.0f), 5.0f, 1e-4f);
    obj->movQueue.insert(0, MOVCMD_SETSPEEDWANTED, F(0.0f));
    CMovCmdQueue::executeUntil(obj, obj->movQueue, 100, false);
    EXPECT_EQ(obj->fSpeed, 0.0f);
    EXPECT_FALSE(std::isnan(obj->fX) || std::isnan(obj->fY));
    EXPECT_EQ(std::count(FiredEvents().begin(), FiredEvents().end(), 300), 1) << "both speeds 0 is a stop";
    // A wanted speed of 0 by a boost of 0 with nothing to brake: no distance, no endless loop.
    _OBJECT* idle = Driving(50.0f);
    idle->fGpeBoost = 0.0f;
    CMovCmdQueue::executeUntil(idle, idle->movQueue, 1000, false);
    EXPECT_EQ(idle->fSpeed, 0.0f);
    EXPECT_EQ(idle->fX, 100.0f);
}

// A speed factor queued in the middle of the run drives the second half faster only, and stays; a
// prediction over the same queue leaves the object's factor alone.
TEST_F(MovCmdQueueTest, AQueuedSpeedFactorTakesEffectAtItsTick)
{
    // Without rates the speed jumps at tick 500, so each half second runs at constant speed: 25
    // units at 50, then 30 units at 60. The total stays far short of the path's end, so no arrival
    // disturbs the sum.
    extraCells[objtest::ROW_UNIT] = {{326, km::ItemDbValue::Int(1)}, {16, km::ItemDbValue::Float(-1.0f)}};
    rewriteTypes();
    _OBJECT* obj = Driving(50.0f);
    CMovCmdQueue::executeUntil(obj, obj->movQueue, 100, false); // up to speed: 5 units
    const float x = obj->fX, y = obj->fY;

    CPredictionMovCmdQueue predicted;
    predicted.insert(500, MOVCMD_SETSPEEDFACTOR, F(1.2f));
    // The prediction runs on this copy and must come before the live run, so that both start from
    // the same place and speed.
    ObjMotion motion = LoadMotion(obj);
    CMovCmdQueue::executeUntil(motion, obj, predicted, 1000);
    EXPECT_EQ(obj->fGpeBoost, 1.0f) << "a prediction changes nothing";

    obj->movQueue.insert(500, MOVCMD_SETSPEEDFACTOR, F(1.2f));
    CMovCmdQueue::executeUntil(obj, obj->movQueue, 1000, false);
    EXPECT_NEAR(std::hypot(obj->fX - x, obj->fY - y), 50.0f * 0.5f + 60.0f * 0.5f, 1e-3f);
    EXPECT_NEAR(std::hypot(motion.fX - x, motion.fY - y), 55.0f, 1e-3f);
    EXPECT_EQ(obj->fGpeBoost, 1.2f);
}

TEST_F(MovCmdQueueTest, APredictionMatchesTheLiveObjectAndChangesNothing)
{
    net.beHost();
    std::vector<int32_t> routeSteps;
    // The second argument tells the two runs apart: a prediction passes its own motion, the live
    // object passes null. Each branch lowers the wanted speed only on its own side, otherwise the
    // prediction would alter the object.
    GetMotionHooks().routeStep = [&](_OBJECT* obj, ObjMotion* prediction) {
        routeSteps.push_back(prediction ? 1 : 0);
        // The route step lowers the wanted speed after the first half second.
        if (g_lGameTick >= 0 && prediction == nullptr && obj->fNormalSpeed > 20.0f && obj->fSpeed > 9.0f)
            obj->fNormalSpeed = 20.0f;
        if (prediction && prediction->fNormalSpeed > 20.0f && prediction->fSpeed > 9.0f)
            prediction->fNormalSpeed = 20.0f;
    };
    _OBJECT* obj = Driving(50.0f, 300, 200);
    // Starting off the 100 ms grid puts the first route step 60 ms into the run. The speed passes
    // 9 after 450 ms, so the step at game tick 500 (460 ms in, speed 9.2) is the one that lowers
    // the wanted speed to 20. Prediction and live run have to agree on that step to end at the
    // same place.
    g_lGameTick = 40;
    const ObjMotion before = LoadMotion(obj);
    const PredictedPos p = PredictPosition(obj, 160 * 16);
    const PredictedPos stop = PredictStopPosition(obj);
    // Nothing of the object, the events, the messages or the queue changed.
    const ObjMotion after = LoadMotion(obj);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    EXPECT_TRUE(FiredEvents().empty());
    EXPECT_TRUE(net.bytes.empty());
    EXPECT_EQ(obj->movQueue.sCount, 0);
    EXPECT_FALSE(gMovPredictionRunning);
    EXPECT_FALSE(routeSteps.empty());
    EXPECT_EQ(routeSteps.front(), 1);
    EXPECT_EQ(stop.x, 300);
    EXPECT_EQ(stop.y, 200);
    EXPECT_EQ(stop.sDDir, VectorToDir32(1.0f, 0.0f));

    // The same 2560 ms as the prediction. Reaching 20 takes 1 s and 10 units, the remaining 1.56 s
    // add about 31, so the unit ends near x 141, still short of its target at 300.
    RunTicks(obj, 160);
    EXPECT_NEAR(obj->fX, static_cast<float>(p.x), 1.0f);
    EXPECT_EQ(static_cast<int32_t>(obj->fY), p.y);
    EXPECT_EQ(obj->sDDir, p.sDDir);
    EXPECT_GT(p.x, 120) << "it drove on";
}

TEST_F(MovCmdQueueTest, AStopPredictionBrakesToRest)
{
    _OBJECT* obj = Driving(0.0f, 1000, 200);
    // The speed is set directly, with a wanted speed of 0, so braking begins at once. It lasts 50
    // / 40 = 1.25 s, in which the direction must get through the four steps from 4 to 8. The
    // path's end, 900 units off, is too far away to cause the stop.
    obj->fSpeed = 50.0f;
    obj->sDriveTurnTime = 10;
    obj->sDDir = 4;
    obj->sDDWanted = 8;
    const PredictedPos p = PredictStopPosition(obj);
    // v^2 / (2 b) = 2500 / 80.
    EXPECT_NEAR(static_cast<float>(p.x), 100.0f + 31.25f, 1.0f);
    EXPECT_EQ(p.y, 200);
    EXPECT_EQ(p.sDDir, 8) << "the turning steps run while it brakes";
    EXPECT_EQ(obj->fSpeed, 50.0f);
}

TEST_F(MovCmdQueueTest, ASpeedIncreaseFollowsTheBrakingRules)
{
    _OBJECT* obj = NewMain(1, objtest::ROW_UNIT);
    FiredEvents().clear();
    EXPECT_TRUE(do_obj_setSpeed(obj, 30.0f));
    EXPECT_EQ(FiredEvents(), std::vector<int32_t>{305});
    // Held refuses only an increase: 40 is above the current 30 and fails, 10 passes.
    obj->lAttrs3 |= ATTR3_SPEED_HELD;
    EXPECT_FALSE(do_obj_setSpeed(obj, 40.0f));
    EXPECT_TRUE(do_obj_setSpeed(obj, 10.0f));
    // While both braking flags are set, a request for 40 is accepted but cut to the lower of the
    // two limits, 15.
    obj->lAttrs3 = ATTR3_BRAKING_FOR_ROUTE | ATTR3_BRAKING_FOR_OTHER;
    obj->fSpeedLimitRoute = 25.0f;
    obj->fSpeedLimitAvoid = 15.0f;
    EXPECT_TRUE(do_obj_setSpeed(obj, 40.0f));
    EXPECT_EQ(obj->fNormalSpeed, 15.0f);
    // Locked refuses even a lower speed such as 5; a full stop still gets through.
    obj->lAttrs3 = ATTR3_SPEED_LOCKED;
    EXPECT_FALSE(do_obj_setSpeed(obj, 5.0f));
    EXPECT_TRUE(do_obj_setSpeed(obj, 0.0f));
    EXPECT_EQ(obj->fNormalSpeed, 0.0f);
}

} // namespace
